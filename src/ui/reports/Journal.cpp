/*
 * Shows the POSHEAD records in a modal dialog, with the lines and tenders of the record chosen,
 * and lets the user step, search, move money between tenders and reprint. The current record lives
 * in the cursor of the shared table DM->tPosHead: the navigation methods move that cursor and then
 * call ShowRecord, which redraws the details from it. TJournalRows feeds the grid from a list of
 * record numbers and its own reader, so painting does not disturb the cursor. ShowJournal is the
 * entry point: it opens both tables, fills the grid through eSaleNumChange, runs the dialog and
 * closes the tables again. Changing the filter goes through eSaleNumChange, which either refills
 * the grid by walking the index or hands over to FindRows.
 */
#include "ui/reports/Journal.h"
#include "common/Echo.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/ZelIni.h"
#include "common/TextCodec.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/sale/DialogLook.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/shell/KeyEntryModel.h"

using zeldata::TrimText;

namespace {

// Head and Lines return the data module's own tables, not copies: a cursor move, range or filter
// set through them stays in force for other code using those tables until it is undone.
TDMTable& Head() { return DM->tPosHead; }
TDMTable& Lines() { return DM->tejPosLine; }
std::string Text(TDbfTable& T, const char* Field) { return T.FieldByName(Field).AsString(); }
std::string Dollars(Currency V) { return "$" + V.ToString(2); }
// Empty text counts as not numeric, so a blank sale number is never looked up.
bool AllDigits(const std::string& Text) {
    if (Text.empty()) return false;
    for (char c : Text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits at each separator and keeps empty pieces: "a;;b" gives "a", "" and "b", and text without
// a separator comes back as one piece.
std::vector<std::string> Pieces(const std::string& Text, char Sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = Text.find(Sep, start)) != std::string::npos; start = at + 1) out.push_back(Text.substr(start, at - start));
    out.push_back(Text.substr(start));
    return out;
}

// The shop can rename the layby feature, so captions take the word from the settings and fall back
// to "Layby" when there are none.
std::string LaybyName() { return Ini ? Ini->ReadString("Layby", "Naming", "Layby") : std::string("Layby"); }

// Does nothing when PosGlobals is not set, so a caller cannot count on the user having seen the
// message.
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

QTableWidgetItem* Cell(const std::string& Text, bool Left) {
    auto* item = new QTableWidgetItem(AnsiToQ(Text));
    item->setTextAlignment((Left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// A read-only grid chosen by whole rows.
void RowGridLook(QTableView* g, const char* Name) {
    g->setObjectName(Name);
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setStretchLastSection(true);
}

QTableWidget* MakeGrid(QWidget* Parent, const char* Name, const QStringList& Titles) {
    auto* g = new QTableWidget(Parent);
    g->setColumnCount(Titles.size());
    g->setHorizontalHeaderLabels(Titles);
    RowGridLook(g, Name);
    return g;
}

QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    b->setMinimumHeight(40);
    MainButtonLook(b);
    return b;
}

// The money panel's rows: POSHEAD column and caption (cards and custom tenders by name).
std::vector<std::pair<std::string, std::string>> MoneyRows() {
    // The field names serve twice: ShowRecord reads these columns from POSHEAD, and the
    // constructor keys MoneyLabels by them. A name that is not a column would therefore fail at
    // display time, not here.
    std::vector<std::pair<std::string, std::string>> rows = {{"CASH_AMT", "Cash"}, {"CHQ_AMT", "Cheque"}};
    // A card slot without a name still gets a row, captioned by its number, so that an amount
    // stored under it can be seen.
    for (int n = 1; n <= 6; ++n) {
        std::string name = TrimText(CalcCardName(n));
        rows.push_back({"CCARD" + std::to_string(n) + "_AMT", name.empty() ? "C/Card " + std::to_string(n) : name});
    }
    rows.insert(rows.end(), {{"VOUCH_AMT", "Voucher"}, {"FS_AMT", "FS Dollars"}, {"CASHOUT", "Cash Out"},
                             {"CHANGE_AMT", "Change"}, {"SURCH_AMT", "Surcharge"}, {"TIP_AMT", "Tip"},
                             {"giveaw_amt", "Give Away"}});
    for (int n = 1; n <= 10; ++n) {
        std::string name = TrimText(CalcCustomTenderName(n));
        // The column name has room for one character only, so the tenth custom tender uses a
        // letter: n = 9 gives custm9_AMT and n = 10 gives custmA_AMT.
        const char digit = n < 10 ? char('0' + n) : 'A';
        rows.push_back({std::string("custm") + digit + "_AMT", name.empty() ? "Custom " + std::to_string(n) : name});
    }
    return rows;
}

}  // namespace

// The record grid's rows: the record numbers in the order in use, found by walking the
// index; a row's cells are read from POSHEAD only when the grid shows it, through a
// reader of its own so that the form's cursor stays where it is.
class TJournalRows : public QAbstractTableModel {
public:
    // Clerk turns a stored clerk number into the text to show. It is called while rows are
    // painted, so whatever it captures must live as long as the model.
    TJournalRows(QObject* Parent, std::function<std::string(const std::string&)> Clerk)
        : QAbstractTableModel(Parent), FClerk(std::move(Clerk)) {}

    // The visible records of the table in its order; the cursor is left where it was.
    void Fill(TDMTable& T) {
        // Walks the whole table in its current order and under its current filter, which is why
        // both must be set before this is called. A starting record number of 0 means there was no
        // current record, and then nothing is restored.
        std::vector<uint32_t> recs;
        const uint32_t current = T.RecNo();
        for (T.First(); !T.Eof(); T.Next()) recs.push_back(T.RecNo());
        if (current) T.GoTo(current);
        Assign(T, std::move(recs));
    }
    // The rows given: the records in the table's order, found by the caller.
    void Assign(TDMTable& T, std::vector<uint32_t> Recs) {
        // The row list, the cache and the reverse map change together between beginResetModel and
        // endResetModel, so that the view drops its old indexes and does not ask for rows that are
        // gone.
        beginResetModel();
        FRecs = std::move(Recs);
        FCache.clear();
        // Indexed by record number, which starts at 1, hence the extra element. With 5 records the
        // vector has slots 0 to 5, and slot 0 stays -1.
        FRowOf.assign(T.RecordCount() + 1, -1);
        for (size_t i = 0; i < FRecs.size(); ++i) {
            // Covers a record number above the count just taken, which would otherwise write past
            // the end of the vector.
            if (FRecs[i] >= FRowOf.size()) FRowOf.resize(FRecs[i] + 1, -1);
            FRowOf[FRecs[i]] = static_cast<int>(i);
        }
        // The reader is only pointed at the table here; RowTexts opens it when the first row is
        // needed. Closing it first makes the next read start from a fresh open.
        FReader.Close();
        FReader.SetDatabaseName(T.DatabaseName());
        FReader.SetTableName(T.TableName());
        FReader.SetTranslateASCII(T.TranslateASCII());
        FReader.SetReadOnly(true);
        endResetModel();
    }
    bool Empty() const { return FRecs.empty(); }
    // Returns 0, which the callers treat as no record, for a row outside the list.
    uint32_t RecAt(int Row) const { return Row >= 0 && Row < static_cast<int>(FRecs.size()) ? FRecs[Row] : 0; }
    // Returns -1 for a record that the present filter or find left out of the grid.
    int RowOf(uint32_t Rec) const { return Rec < FRowOf.size() ? FRowOf[Rec] : -1; }

    int rowCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : static_cast<int>(FRecs.size()); }
    int columnCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : kColumns; }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
        static const char* titles[kColumns] = {"Date", "Time", "ID", "Trans ID", "Total", "Type", "Clerk", "Term"};
        if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < kColumns)
            return QString::fromLatin1(titles[Section]);
        return {};
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (!Index.isValid() || Index.column() >= kColumns) return {};
        const int c = Index.column();
        // Time, transaction number, total and terminal are right-aligned; the other columns are
        // left-aligned.
        if (Role == Qt::TextAlignmentRole)
            return QVariant::fromValue((c == 1 || c == 3 || c == 4 || c == 7 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (Role != Qt::DisplayRole) return {};
        return AnsiToQ(RowTexts(Index.row())[c]);
    }

private:
    static constexpr int kColumns = 8;
    using TTexts = std::array<std::string, kColumns>;

    // Returns a reference into the cache, good only until the cache is next cleared, so the caller
    // must copy what it needs at once, as data() does.
    const TTexts& RowTexts(int Row) const {
        auto it = FCache.find(Row);
        if (it != FCache.end()) return it->second;
        // The clearing has to come before the new entry is made, since clearing afterwards would
        // destroy the row about to be returned.
        if (FCache.size() > 512) FCache.clear();   // a screenful or two is all that is shown
        // The entry exists before the read starts. If the read throws, the row stays blank in the
        // cache and is not read again on each repaint, which also keeps the error from being
        // logged over and over.
        TTexts& t = FCache[Row];
        try {
            if (!FReader.Active()) FReader.Open();
            FReader.GoTo(RecAt(Row));
            const TDateTime date = FReader.FieldByName("INVDATE").AsDateTime();
            // A date value of zero means no date was stored and is shown as blank rather than as a
            // formatted day.
            t = {date.Value == 0 ? std::string() : FormatDateTime("dd/mm/yyyy", date),
                 TfJournal::FormatTrnTime(Text(FReader, "TRN_TIME")),
                 Text(FReader, "SALE_ID"),
                 TrimText(Text(FReader, "NUMBER")),
                 FReader.FieldByName("INVTOTAL").AsCurrency().ToString(2),
                 Text(FReader, "TR_TYPE"),
                 FClerk(Text(FReader, "CLERK")),
                 Text(FReader, "TERMINAL")};
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("TfJournal - reading a row: ") + e.what());
        }
        return t;
    }

    std::function<std::string(const std::string&)> FClerk;
    std::vector<uint32_t> FRecs;   // record number of each row
    std::vector<int> FRowOf;       // row of each record number, -1 when not shown
    // Mutable because Qt calls data() on a const model, while reading a row has to open and move
    // the reader and fill the cache.
    mutable TDbfTable FReader;
    mutable std::map<int, TTexts> FCache;
};

TfJournalView::TfJournalView(QWidget* parent) : QDialog(parent) {
    setObjectName("fJournal");
    setWindowTitle(QStringLiteral("Electronic Journal"));
    auto* top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    top->addWidget(Pages);

    auto* journal = new QWidget;
    journal->setObjectName("tsJournal");
    auto* jl = new QVBoxLayout(journal);
    // The model calls back into ClerkName, so the clerk names may be loaded after construction, as
    // ShowJournal does, provided that happens before the rows are painted.
    Rows = new TJournalRows(this, [this](const std::string& Number) { return ClerkName(Number); });
    DBGrid1 = new QTableView(journal);
    DBGrid1->setModel(Rows);
    RowGridLook(DBGrid1, "DBGrid1");
    jl->addWidget(DBGrid1, 3);
    // Seven of the eight columns get a width; the last one stretches to fill the grid.
    for (int c = 0; c < 7; ++c) DBGrid1->setColumnWidth(c, c == 0 ? 110 : 100);
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& i) { GoToRow(i.row()); });

    auto* detail = new QHBoxLayout;
    // The page numbers matter to ShowRecord: 0 holds the sale lines, 1 the X or Z report caption
    // and 2 the table move text, in the order the pages are added below.
    Inner = new QStackedWidget(journal);
    Inner->setObjectName("Inner");
    auto* linePage = new QWidget;
    auto* ll = new QVBoxLayout(linePage);
    ll->setContentsMargins(0, 0, 0, 0);
    ID_TransType = new QLabel(linePage);
    ID_TransType->setObjectName("ID_TransType");
    lLayby = new QLabel(linePage);
    lLayby->setObjectName("lLayby");
    PLGrid = MakeGrid(linePage, "PLGrid", {"Code", "Description", "QTY", "Price", "Clerk"});
    for (int c = 0; c < 4; ++c) PLGrid->setColumnWidth(c, c == 1 ? 220 : 70);
    ll->addWidget(ID_TransType);
    ll->addWidget(lLayby);
    ll->addWidget(PLGrid);
    lReport = new QLabel;
    lReport->setObjectName("lReport");
    lReport->setAlignment(Qt::AlignCenter);
    lMove = new QLabel;
    lMove->setObjectName("lMove");
    lMove->setAlignment(Qt::AlignCenter);
    Inner->addWidget(linePage);
    Inner->addWidget(lReport);
    Inner->addWidget(lMove);
    detail->addWidget(Inner, 3);

    MoneyPanel = new QWidget(journal);
    MoneyPanel->setObjectName("MoneyPanel");
    auto* money = new QGridLayout(MoneyPanel);
    money->setContentsMargins(0, 0, 0, 0);
    money->setVerticalSpacing(1);
    lTrnType = new QLabel(MoneyPanel);
    lTrnType->setObjectName("lTrnType");
    money->addWidget(lTrnType, 0, 0, 1, 4);
    int i = 0;
    for (const auto& [field, caption] : MoneyRows()) {
        auto* value = new QLabel(MoneyPanel);
        value->setObjectName(QString::fromStdString("l" + field));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Fills downwards, 14 rows to a column pair, below the type label in row 0. Item 13 lands
        // in row 14, column 0, and item 14 starts again at row 1, column 2; each value sits one
        // column right of its caption.
        const int row = 1 + i % 14, col = (i / 14) * 2;
        money->addWidget(new QLabel(AnsiToQ(caption), MoneyPanel), row, col);
        money->addWidget(value, row, col + 1);
        MoneyLabels[field] = value;
        ++i;
    }
    detail->addWidget(MoneyPanel, 2);
    jl->addLayout(detail, 2);
    Pages->addTab(journal, QStringLiteral("Journal"));

    PartPayList = new QListWidget;
    PartPayList->setObjectName("PartPayList");
    PartPayList->setAlternatingRowColors(true);
    Pages->addTab(PartPayList, QStringLiteral("Part Payments"));

    // Stepping, jumps and finds.
    auto* nav = new QHBoxLayout;
    // Auto-repeat lets the user hold the button to keep stepping; each repeat runs BackClick
    // again, with a full ShowRecord.
    Back = Button(this, "Back", QStringLiteral("<< Back"));
    Back->setAutoRepeat(true);
    Forward = Button(this, "Forward", QStringLiteral("Forward >>"));
    Forward->setAutoRepeat(true);
    DatePicker = new QDateEdit(QDate::currentDate(), this);
    DatePicker->setObjectName("DatePicker");
    DatePicker->setCalendarPopup(true);
    DatePicker->setDisplayFormat("dd/MM/yyyy");
    CM_JumpDate = Button(this, "CM_JumpDate", QStringLiteral("Jump to Date"));
    cbFilter = new QComboBox(this);
    cbFilter->setObjectName("cbFilter");
    cbFilter->addItem(QStringLiteral("Go To Sale#"));
    cbFilter->addItem(QStringLiteral("Find Cheque#"));
    // Runs parallel to the entries of cbFilter: the entry chosen there is the index of the field
    // to search. Entry 0 is the sale number jump, which uses no filter field, so its place is held
    // by an empty name.
    FFilterFields = {"", "CHQ_NUM"};
    if (LIni && Ini && LIni->ReadBoolSetting(8)) {
        const char* fields[] = {"USERDEF1", "CARRIER", "CARDOCKET"};
        int n = 0;
        for (const std::string& name : Pieces(Ini->RefNoName.GetValue(), ';')) {
            // Only three reference fields exist to search, so a fourth name in the setting is
            // ignored. "Job;Van;Docket;More" adds finds for the first three, on USERDEF1, CARRIER
            // and CARDOCKET in that order.
            if (n == 3) break;
            cbFilter->addItem(AnsiToQ("Find " + name));
            FFilterFields.push_back(fields[n++]);
        }
    }
    eSaleNum = new QLineEdit(this);
    eSaleNum->setObjectName("eSaleNum");
    eSaleNum->setMaximumWidth(140);
    btnJumpNum = Button(this, "btnJumpNum", QStringLiteral("Go"));
    chOnlyStore = new QCheckBox(QStringLiteral("Show only current store"), this);
    chOnlyStore->setObjectName("chOnlyStore");
    for (QWidget* w : std::initializer_list<QWidget*>{Back, Forward, DatePicker, CM_JumpDate, cbFilter, eSaleNum,
                                                      btnJumpNum, chOnlyStore})
        nav->addWidget(w);
    top->addLayout(nav);
    connect(Back, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(Forward, &QPushButton::clicked, this, [this] { ForwardClick(); });
    connect(CM_JumpDate, &QPushButton::clicked, this, [this] {
        const QDate d = DatePicker->date();
        JumpToDate(d.year(), d.month(), d.day());
    });
    connect(btnJumpNum, &QPushButton::clicked, this, [this] { btnJumpNumClick(); });
    connect(eSaleNum, &QLineEdit::returnPressed, this, [this] { btnJumpNumClick(); });
    // textEdited fires for typing but not for setText, so code that fills the field itself has to
    // call eSaleNumChange, as eSaleNumClick does.
    connect(eSaleNum, &QLineEdit::textEdited, this, [this] { eSaleNumChange(); });
    // Connected after the entries were added; earlier, adding the first entry would have changed
    // the index and started a search before the form was ready.
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this] { eSaleNumChange(); });
    connect(chOnlyStore, &QCheckBox::toggled, this, [this] { eSaleNumChange(); });

    // Media change and the closing buttons.
    auto* bottom = new QHBoxLayout;
    auto* mediaBox = new QGroupBox(QStringLiteral("Media Change"), this);
    auto* media = new QHBoxLayout(mediaBox);
    auto* fromBox = new QVBoxLayout;
    fromBox->addWidget(new QLabel(QStringLiteral("Move from"), this));
    ID_MoveFrom = new QListWidget(this);
    ID_MoveFrom->setObjectName("ID_MoveFrom");
    fromBox->addWidget(ID_MoveFrom);
    auto* toBox = new QVBoxLayout;
    toBox->addWidget(new QLabel(QStringLiteral("Move to"), this));
    ID_MoveTo = new QListWidget(this);
    ID_MoveTo->setObjectName("ID_MoveTo");
    toBox->addWidget(ID_MoveTo);
    for (QListWidget* l : {ID_MoveFrom, ID_MoveTo}) l->setFixedSize(200, 110);
    fromBox->addStretch();
    toBox->addStretch();
    auto* amountBox = new QVBoxLayout;
    amountBox->addWidget(new QLabel(QStringLiteral("Amount"), this));
    ID_MoveAmt = new QLineEdit(QStringLiteral("$0.00"), this);
    ID_MoveAmt->setObjectName("ID_MoveAmt");
    amountBox->addWidget(ID_MoveAmt);
    CM_Move = Button(this, "CM_Move", QStringLiteral("&Move"));
    amountBox->addWidget(CM_Move);
    amountBox->addStretch();
    media->addLayout(fromBox);
    media->addLayout(toBox);
    media->addLayout(amountBox);
    bottom->addWidget(mediaBox);
    bottom->addStretch();
    CM_Print = Button(this, "CM_Print", QStringLiteral("&Print"));
    CM_Print->setMinimumWidth(110);
    CM_Print->setEnabled(false);
    btnIngTips = Button(this, "btnIngTips", QStringLiteral("Add &Tips"));
    btnIngTips->setMinimumWidth(110);
    // only on a terminal paying cards through Ingenico with tips allowed
    btnIngTips->setVisible(LIni && LIni->ReadIntSetting(58) == 1 && LIni->ReadBoolSetting(66));
    bottom->addWidget(btnIngTips, 0, Qt::AlignBottom);
    CM_Close = Button(this, "CM_Close", QStringLiteral("&Close"));
    CM_Close->setMinimumWidth(110);
    bottom->addWidget(CM_Print, 0, Qt::AlignBottom);
    bottom->addWidget(CM_Close, 0, Qt::AlignBottom);
    top->addLayout(bottom);
    connect(ID_MoveFrom, &QListWidget::itemClicked, this, [this] { ID_MoveFromClick(); });
    connect(CM_Move, &QPushButton::clicked, this, [this] { CM_MoveClick(); });
    connect(CM_Print, &QPushButton::clicked, this, [this] { CM_PrintClick(); });
    connect(btnIngTips, &QPushButton::clicked, this, [this] { btnIngTipsClick(); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // The first step makes the clicked row the current record and lets ShowRecord set the
        // Print button for it, so the test that follows concerns this row and not the one shown
        // before.
        GoToRow(i.row());
        if (CM_Print->isEnabled()) CM_PrintClick();
    });
    connect(CM_Close, &QPushButton::clicked, this, &QDialog::accept);
    // A QLineEdit has no clicked signal, so presses on these two fields are caught in eventFilter
    // to bring up the touch keyboard or money pad.
    ID_MoveAmt->installEventFilter(this);
    eSaleNum->installEventFilter(this);
    resize(1000, 740);
}

bool TfJournalView::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress) {
        if (Watched == ID_MoveAmt) ID_MoveAmtClick();
        else if (Watched == eSaleNum) eSaleNumClick();
    }
    // The press is passed on to the base class, so the field still takes the focus and places its
    // caret as usual.
    return QDialog::eventFilter(Watched, Event);
}

bool TfJournalView::Empty() const { return Rows->Empty(); }

// A number not in the clerk list is shown as it is, so records of clerks no longer listed remain
// readable. The keys are stored trimmed, hence the trim before the lookup.
std::string TfJournalView::ClerkName(const std::string& Number) const {
    auto it = FClerks.find(TrimText(Number));
    return it == FClerks.end() ? TrimText(Number) : it->second;
}

void TfJournalView::FillGrid() {
    TDMTable& h = Head();
    // Taken before Fill because 0 here means the table had no current record. In that case Fill
    // leaves the cursor past the end, and the last record is chosen instead.
    const uint32_t current = h.RecNo();
    Rows->Fill(h);
    if (!Rows->Empty() && (h.RecNo() == 0 || !current)) h.Last();
}

void TfJournalView::SelectCurrentRow() {
    const int row = Rows->RowOf(Head().RecNo());
    // The current record may not be among the listed rows; the grid selection is then left alone.
    if (row < 0) return;
    DBGrid1->selectRow(row);
    DBGrid1->scrollTo(Rows->index(row, 0));
}

void TfJournalView::GoToRow(int Row) {
    const uint32_t rec = Rows->RecAt(Row);
    if (!rec) return;
    // Moves the shared cursor first, because ShowRecord takes no argument and shows whatever
    // record POSHEAD stands on.
    Head().GoTo(rec);
    ShowRecord();
}

// Redraws everything that depends on the current record: the grid selection, money amounts, lines,
// part payments and the Print button. It must be called after each cursor move or change to the
// record, since nothing else refreshes these parts.
void TfJournalView::ShowRecord() {
    TDMTable& h = Head();
    PLGrid->setRowCount(0);
    PartPayList->clear();
    // With no record to show, reading the fields below would make no sense, so the method stops
    // once the line grid and part payments are empty and printing is off.
    if (Rows->Empty() || h.RecNo() == 0) {
        Pages->setTabVisible(1, false);
        CM_Print->setEnabled(false);
        return;
    }
    SelectCurrentRow();
    const std::string type = TrimText(Text(h, "TR_TYPE"));
    std::string upper = type;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // characters above 127 can be.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const std::string layby = LaybyName();
    std::string shown = type;
    if (upper == "C") shown = "Cancel";
    else if (upper == "LBY") shown = layby;
    else if (upper == "X") shown = "X Rep";
    else if (upper == "Z") shown = "Z Rep";
    lTrnType->setText(AnsiToQ(shown));
    for (auto& [field, label] : MoneyLabels) label->setText(AnsiToQ(Dollars(h.FieldByName(field).AsCurrency())));

    // Both start as true and are switched off by the record types that carry no tenders or cannot
    // be reprinted.
    bool money = true;
    bool print = true;
    // Reports have no sale lines, so the page with the caption takes the place of the line grid.
    if (upper == "Z" || upper == "X" || upper == "SHZ" || upper == "SHX") {
        Inner->setCurrentIndex(1);
        lReport->setText(AnsiToQ(shown));
        money = false;
        print = false;
    } else if (upper == "M") {
        Inner->setCurrentIndex(2);
        // For a table move the two table names are taken from COMMENT and CUSTOMER, fields that
        // hold other things for other record types; FSD, for one, shows COMMENT as the customer.
        lMove->setText(AnsiToQ("Table Moved\nfrom " + TrimText(Text(h, "COMMENT")) + " to " + TrimText(Text(h, "CUSTOMER"))));
        money = false;
        print = false;
    } else {
        Inner->setCurrentIndex(0);
        std::string what = "Purchase";
        std::string account;
        if (upper == "LBR" || upper == "LPY" || upper == "LPD" || upper == "FSD") {
            account = upper == "FSD" ? "Customer: " + TrimText(Text(h, "COMMENT")) : layby + " ID: " + TrimText(Text(h, "LAYBY_ACC"));
            if (upper == "LPY") what = layby + " Payment";
            else if (upper == "LBR") what = layby + " Refund Payment";
            else if (upper == "LPD") what = "Refunded " + layby + " Payment";
            else what = "Shopper Dollars Deposit";
            // Of the four types in this branch only a layby payment can be reprinted. The types in
            // the branches below keep printing enabled.
            print = upper == "LPY";
        } else if (upper == "CHG") {
            what = "Charge to Account";
        } else if (upper == "RCH") {
            what = "Charge to Room";
        } else if (upper == "LBY") {
            what = layby + " with Deposit";
        } else if (upper == "LBD") {
            what = "Refunded " + layby;
        } else if (upper == "DPY") {
            what = "Part Payment";
        }
        ID_TransType->setText(AnsiToQ(what));
        lLayby->setText(AnsiToQ(account));
        lLayby->setVisible(!account.empty());
        // The lines of the record; "PP" rows are part payments, one item per time and clerk.
        const std::string number = Text(h, "NUMBER");
        // Limits the line table to the lines of this one sale. This relies on the POSNUMLN index
        // that ShowJournal selects before opening the table. A blank number is skipped.
        if (!TrimText(number).empty() && NtxSetRange(Lines(), number, number)) {
            std::string runKey;
            for (Lines().First(); !Lines().Eof(); Lines().Next()) {
                TDbfTable& l = Lines();
                if (TrimText(Text(l, "PSTATUS")) == "PP") {
                    // Consecutive part payment rows with the same clerk and time belong to one
                    // payment. The separator keeps the two parts distinct: clerk "1" at "230" and
                    // clerk "12" at "30" would otherwise give the same key.
                    const std::string key = TrimText(Text(l, "CLERK")) + "\xA6" + TrimText(Text(l, "TIME"));
                    if (key != runKey || PartPayList->count() == 0) {
                        runKey = key;
                        const std::string time = TrimText(Text(l, "TIME"));
                        // Turns "1430" or "143055" into "14:30"; anything shorter than four
                        // characters is shown as stored.
                        const std::string at = time.size() >= 4 ? time.substr(0, 2) + ":" + time.substr(2, 2) : time;
                        PartPayList->addItem(AnsiToQ("Taken By: " + ClerkName(Text(l, "CLERK")) + "  At: " + at));
                    }
                    // The item for this payment is the last one in the list, and each further row
                    // is appended to it as another line of text.
                    QListWidgetItem* item = PartPayList->item(PartPayList->count() - 1);
                    item->setText(item->text() + "\n" +
                                  AnsiToQ("   " + TrimText(Text(l, "DESC")) + "  " + Dollars(l.FieldByName("PRICE").AsCurrency())));
                    // Part payments go on their own tab and must not show up among the goods sold.
                    continue;
                }
                const int r = PLGrid->rowCount();
                PLGrid->insertRow(r);
                PLGrid->setItem(r, 0, Cell(TrimText(Text(l, "CODE")), false));
                PLGrid->setItem(r, 1, Cell(Text(l, "DESC"), true));
                PLGrid->setItem(r, 2, Cell(l.FieldByName("QTY").AsCurrency().ToString(0), false));
                PLGrid->setItem(r, 3, Cell(Dollars(l.FieldByName("PRICE").AsCurrency()), false));
                PLGrid->setItem(r, 4, Cell(ClerkName(Text(l, "CLERK")), true));
            }
            // The range has to go again, because the line table is shared and would keep showing
            // this one sale to its next user.
            NtxClearRange(Lines());
        }
    }
    MoneyPanel->setVisible(money);
    CM_Print->setEnabled(print);
    const bool parts = PartPayList->count() > 0;
    // Leaves the part payments tab before it is hidden, so that the user is back on the journal
    // page when the new record has none.
    if (!parts && Pages->currentIndex() == 1) Pages->setCurrentIndex(0);
    Pages->setTabVisible(1, parts);
}

void TfJournalView::BackClick() {
    if (Head().RecNo() == 0 && Rows->Empty()) return;
    Head().Prior();
    // Stepping back from the first record leaves the table before its start; First puts it on a
    // real record again, so the button simply stops there.
    if (Head().Bof()) Head().First();
    ShowRecord();
}

void TfJournalView::ForwardClick() {
    if (Rows->Empty()) return;
    Head().Next();
    // Past the last record the record number is 0, and going to Last keeps the final sale on
    // screen.
    if (Head().RecNo() == 0) Head().Last();
    ShowRecord();
}

void TfJournalView::JumpToDate(int Year, int Month, int Day) {
    TDMTable& h = Head();
    if (Rows->Empty()) return;
    char key[9];
    // Eight digits as dates are stored in the index, so 5 March 2024 becomes "20240305"; the ninth
    // byte of the buffer is the terminator.
    snprintf(key, sizeof key, "%04d%02d%02d", Year, Month, Day);
    uint32_t found = 0;
    {
        // The date index is used just for this lookup, inside its own block. The record number is
        // saved before the block ends, because the return to the former order may move the cursor.
        TTableOnTag byDate(h, "POSDATE1");
        NtxFindKey(h, key, false, true);
        // A date later than the last sale finds nothing, and the jump then ends on the last
        // record.
        if (h.RecNo() == 0) h.Last();
        found = h.RecNo();
    }
    if (h.RecNo() != found) h.GoTo(found);
    auto onDate = [&] { return DateToDbf(h.FieldByName("INVDATE").AsDateTime()) == key; };
    // When the record found has another date, there was no sale on the day asked for, and that
    // record is shown as it is.
    if (onDate()) {
        // the first record of the date in the order in use
        while (true) {
            // Steps back as long as the previous record has the same date. The position is
            // remembered because, once Prior has run into the beginning, the table no longer tells
            // which record it came from.
            const uint32_t at = h.RecNo();
            h.Prior();
            if (h.Bof()) {
                h.GoTo(at);
                break;
            }
            if (!onDate()) {
                h.Next();   // back on the record before: no seek
                break;
            }
        }
    }
    ShowRecord();
}

void TfJournalView::btnJumpNumClick() {
    // With one of the finds chosen, Go and Enter repeat the filter search instead of looking up a
    // sale number.
    if (cbFilter->currentIndex() > 0) {
        eSaleNumChange();
        return;
    }
    const std::string typed = TrimText(QToAnsi(eSaleNum->text()));   // not stored: a search
    bool found = false;
    // Numbers are stored nine characters wide, so "1234" is padded with five characters in front
    // to match the key. Longer input cannot exist as a key and is turned down without a search.
    if (AllDigits(typed) && typed.size() <= 9) {
        const uint32_t at = Head().RecNo();
        {
            // the journal's own order is the number's: no index to switch to and back
            std::optional<TTableOnTag> byNumber;
            if (NtxActiveTag(Head()) != "POSNUMHD") byNumber.emplace(Head(), "POSNUMHD");
            found = NtxFindKey(Head(), PadLeft(typed, 9), true) && Head().RecNo() != 0;
        }
        // A failed lookup may have moved the cursor, so the sale shown before is restored and the
        // screen still agrees with the table.
        if (!found && at) Head().GoTo(at);
    }
    if (!found) {
        Tell("Sale #" + EchoOf(typed) + " not found", "Sorry");
        return;
    }
    ShowRecord();
}

void TfJournalView::eSaleNumChange() {
    // Guards against a second run while the grid is being refilled. The form is disabled as well,
    // so that no click can move the cursor during the walk.
    if (FBusy) return;
    FBusy = true;
    setEnabled(false);
    TDMTable& h = Head();
    // The number of the sale on screen, kept so that the form can return to it after the rows have
    // changed.
    const std::string kept = h.RecNo() == 0 ? std::string() : Text(h, "NUMBER");
    const std::string typed = TrimText(QToAnsi(eSaleNum->text()));   // not stored: a search
    const int choice = cbFilter->currentIndex();
    std::string filter;
    if (choice > 0 && choice < static_cast<int>(FFilterFields.size()) && !typed.empty())
        filter = FFilterFields[choice] + " = " + DbfQuote(typed);
    else if (chOnlyStore->isChecked())
        filter = "STORNUM=" + DbfQuote(Store ? Store->GetStoreNumber() : std::string());
    // A find in the journal's number order: one block read of the journal, the find
    // tested on each raw record; the cursor stays on the sale shown when the find lists
    // it, else goes to the first listed, as the filtered walk placed it.
    const bool find = choice > 0 && !typed.empty() && (filter != h.FilterText() || Rows->Empty()) &&
                      NtxActiveTag(h) == "POSNUMHD";
    if (find) {
        FindRows(FFilterFields[choice], typed, kept);
    } else if (filter != h.FilterText() || Rows->Empty()) {
        // typing a sale number with no find chosen changes no filter: the grid stays
        h.SetFilterText(filter);
        h.SetFiltered(!filter.empty());
        FillGrid();
    }
    // FindRows places the cursor itself. After the other paths the sale shown before is looked up
    // by number, and the last record is used if the new filter hides it.
    if (!kept.empty() && !find) {
        TTableOnTag byNumber(h, "POSNUMHD");
        if (!NtxFindKey(h, kept, true) || h.RecNo() == 0) h.Last();
    }
    setEnabled(true);
    FBusy = false;
    // Runs even when the filter stayed the same, so the details are drawn again in each case.
    ShowRecord();
}

// Expects a non-empty Value, as eSaleNumChange ensures: in a text field an empty one would match
// each record. Kept is the number of the sale shown before, or empty.
void TfJournalView::FindRows(const std::string& Field, const std::string& Value, const std::string& Kept) {
    TDMTable& h = Head();
    const std::string filter = Field + " = " + DbfQuote(Value);
    // The journal read a block at a time, each record not deleted tested as it lies in the
    // block; the found ones kept with their number, the number index's order.
    std::vector<std::pair<std::string, uint32_t>> found;
    const int number = h.FieldIndex("NUMBER");
    // A generic lambda, because it is called with two kinds of test: a byte comparison for text
    // fields and a compiled filter expression for the rest.
    const auto scan = [&](const auto& Test) {
        const uint32_t count = h.RecordCount(), per = h.RecordsPerBlock();
        const size_t length = h.RecordLength();
        for (uint32_t first = 1; first <= count;) {
            // Asks for no more than what is left. With 250 records and 100 to a block, the reads
            // start at 1, 101 and 201 and take 100, 100 and 50.
            const uint32_t got = h.ReadRecords(first, std::min(per, count - first + 1), FFindBlock);
            // A read that returns nothing ends the scan; without this the loop would never
            // advance.
            if (got == 0) break;
            for (uint32_t k = 0; k < got; ++k) {
                // The record is only a view into FFindBlock, which the next read overwrites. That
                // is why the sale number is copied into a string when a match is kept.
                const TDbfRecord r(h, first + k, std::string_view(FFindBlock).substr(k * length, length));
                if (!r.Deleted() && Test(r)) found.emplace_back(std::string(r.RawField(number)), first + k);
            }
            first += got;
        }
    };
    // A negative column means the field is not in the table, and the type must not be looked up
    // with it; the filter compiler gets the expression instead.
    const int column = h.FieldIndex(Field);
    if (column >= 0 && h.FieldDefs()[static_cast<size_t>(column)].Type == 'C') {
        // The filter's test on the stored bytes: a text field "=" a value (SET EXACT OFF)
        // holds when the field's text, as the program reads it, starts with the value.
        const bool translate = h.TranslateASCII();
        // Matches on the beginning of the field, so typing 104 also finds 1042. Value is in the
        // Windows code page, so each stored byte is converted before comparing when the table
        // holds OEM text.
        scan([&](const TDbfRecord& r) {
            const std::string_view raw = r.RawField(column);
            if (Value.size() > raw.size()) return false;
            for (size_t k = 0; k < Value.size(); ++k)
                if ((translate ? Oem437ToCp1252Char(raw[k]) : raw[k]) != Value[k]) return false;
            return true;
        });
    } else {
        scan(DbfCompileFilter(h, filter));
    }
    // Sorts by number and then by record number, which puts the hits in the order of the number
    // index although they were read in physical order.
    std::sort(found.begin(), found.end());
    std::vector<uint32_t> recs;
    recs.reserve(found.size());
    // The first hit is the fallback, and 0 means that there was none.
    uint32_t land = found.empty() ? 0 : found.front().second;
    bool landed = false;
    for (const auto& [n, rec] : found) {
        recs.push_back(rec);
        // The flag makes the first record with the kept number win when several records share that
        // number.
        if (!landed && !Kept.empty() && TrimText(n) == TrimText(Kept)) {
            land = rec;
            landed = true;
        }
    }
    // Leaves the table with the same filter text as the grid, so the next eSaleNumChange can tell
    // that this find is already in force and need not scan again.
    h.SetFilterTextInPlace(filter);
    Rows->Assign(h, std::move(recs));
    // Without a hit the table stands on no record, and ShowRecord then takes its empty path.
    if (land) h.GoTo(land);
    else h.GoNowhere();
}

void TfJournalView::FillMoveLists() {
    // The number paired with each name is the tender type that TenderAmount and MoveTender expect.
    // Both lists carry it as item data, because tenders that are switched off are left out and the
    // list position says nothing about the type.
    std::vector<std::pair<std::string, int>> tenders = {{"Cash", 0}};
    if (!Ini || Ini->AcceptCheques.GetValue()) tenders.push_back({"Cheque", 1});
    if (!Ini || Ini->VouchDoll.GetValue()) tenders.push_back({"Voucher", 2});
    if (!Ini || Ini->FreqDoll.GetValue()) tenders.push_back({"FS Dollars", 3});
    for (int n = 1; n <= 6; ++n) {
        const std::string name = TrimText(CalcCardName(n));
        // Cards follow the four fixed tenders, so card 1 is type 4 and card 6 is type 9. A card
        // without a name is not offered, but the types of the others stay the same.
        if (!name.empty()) tenders.push_back({name, 3 + n});
    }
    for (QListWidget* l : {ID_MoveFrom, ID_MoveTo}) {
        l->clear();
        for (const auto& [name, type] : tenders) {
            auto* item = new QListWidgetItem(AnsiToQ(name), l);
            item->setData(Qt::UserRole, type);
        }
    }
}

void TfJournalView::ID_MoveFromClick() {
    QListWidgetItem* item = ID_MoveFrom->currentItem();
    if (!item || Head().RecNo() == 0) return;
    // Proposes the whole amount held under the chosen tender; the user can lower it before moving.
    ID_MoveAmt->setText(AnsiToQ(Dollars(TfJournal::TenderAmount(Head(), item->data(Qt::UserRole).toInt()))));
}

void TfJournalView::eSaleNumClick() {
    // Only touch screen terminals get the on-screen keyboard; elsewhere the press just places the
    // caret.
    if (!Store || !Store->GetTouchScreen() || !PosGlobals) return;
    try {
        const std::string now = QToAnsi(eSaleNum->text());   // not stored: the prompt's start, its answer is a search
        const std::string typed = PosGlobals->KeyBoardText(now, eSaleNum->maxLength(), "Enter String", true);   // not stored: a search
        // An unchanged answer starts no new search.
        if (typed == now) return;
        eSaleNum->setText(AnsiToQ(typed));
    } catch (const EAbort&) {
        // The prompt was cancelled: the field and the grid stay as they were.
        return;
    }
    eSaleNumChange();   // as typing it does
}

void TfJournalView::ID_MoveAmtClick() {
    if (!Store || !Store->GetTouchScreen() || !PosGlobals) return;
    Currency start;
    // Text that cannot be read as an amount makes the pad start from zero.
    if (!TfJournal::ReadMoveAmount(QToAnsi(ID_MoveAmt->text()), start)) start = Currency();   // not stored: the pad's start
    const Currency v = PosGlobals->KeyBoardMoney(start, "Enter Money");
    ShowWhole(ID_MoveAmt, AnsiToQ(PadAnswerText(v, 2, Dollars(v))));   // a third decimal: Move refuses it
}

void TfJournalView::CM_MoveClick() {
    QListWidgetItem* from = ID_MoveFrom->currentItem();
    QListWidgetItem* to = ID_MoveTo->currentItem();
    if (Rows->Empty() || Head().RecNo() == 0) return;
    // Records of type PO are turned down before the tender choices are looked at.
    if (TrimText(Text(Head(), "TR_TYPE")) == "PO") {
        Tell("this is a bad idea", "POS");
        return;
    }
    if (!from || !to || ID_MoveAmt->text().isEmpty()) return;
    // Passes on the type numbers stored with the list items, not the names. The screen is redrawn
    // only when the move reports success, so that the new amounts appear.
    if (TfJournal::MoveTender(Head(), from->data(Qt::UserRole).toInt(), to->data(Qt::UserRole).toInt(),
                              QToAnsi(ID_MoveAmt->text())))   // not stored: an amount, refused unless digits
        ShowRecord();
}

void TfJournalView::btnIngTipsClick() {
    if (TfJournal::AddIngenicoTip(Head())) ShowRecord();
}

void TfJournalView::CM_PrintClick() {
    if (Rows->Empty() || Head().RecNo() == 0) return;
    const std::string number = Text(Head(), "NUMBER");
    bool printed = false;
    {
        struct TRange {
            // The destructor clears the range when the block is left, even if the reprint throws,
            // so the shared line table is not left limited to this sale.
            TDbfTable& L;
            ~TRange() { NtxClearRange(L); }
        } range{Lines()};
        NtxSetRange(Lines(), number, number);
        // Works on the current head record and on the lines just limited to its number, so the
        // range has to be set first.
        printed = TfJournal::ReprintTransaction(Head(), Lines());
    }
    // Comes after the block, so the range on the lines is already gone when the callback runs. It
    // is not called when nothing was printed.
    if (printed && NewSale) NewSale();
}

void TfJournalView::ShowJournal(QWidget* Parent, std::function<void()> NewSale) {
    ZelAssert(DM != nullptr, "the data module is not made", "Journal");
    TDMTable& h = Head();
    TDMTable& l = Lines();
    // Closes both tables and resets their settings on each way out, including the early return for
    // an empty journal. As it is declared before the form, it is destroyed after it, so the tables
    // stay open while the form exists.
    struct TCloseAfter {
        ~TCloseAfter() {
            try {
                if (DM->tejPosLine.Active()) NtxClearRange(DM->tejPosLine);
                DM->tejPosLine.Close();
                DM->tejPosLine.IndexName.clear();
                DM->tejPosLine.SetExactCount(false);
                DM->tPosHead.Close();
                DM->tPosHead.SetFilterText("");
                DM->tPosHead.SetFiltered(false);
            } catch (const std::exception& e) {
                // The error is logged and not passed on, because an exception leaving a destructor
                // would end the program.
                TDM::BugTrack(std::string("TfJournal.ShowJournal - closing: ") + e.what());
            }
        }
    } closeAfter;
    TfJournalView form(Parent);
    form.NewSale = std::move(NewSale);
    std::vector<std::string> clerks;
    DM->FillClerkList(clerks);
    for (const std::string& c : clerks) {
        // Entries look like "12=Front desk": the part before the first equals sign is the number,
        // the rest the name. An entry without the sign is skipped.
        const size_t eq = c.find('=');
        if (eq != std::string::npos) form.FClerks[TrimText(c.substr(0, eq))] = c.substr(eq + 1);
    }
    // Starts without a filter; one left over from earlier use of the table would hide sales.
    h.SetFilterText("");
    h.SetFiltered(false);
    h.Open();
    // Must be chosen before the table is opened; ShowRecord and CM_PrintClick set their ranges by
    // sale number and depend on this order.
    l.IndexName = "POSNUMLN";
    l.SetExactCount(true);
    l.Open();
    // Fills the grid for the first time. No rows are loaded yet, so it does so even though the
    // filter has not changed.
    form.eSaleNumChange();
    if (form.Empty()) {
        Tell("There are no transactions to display in the Electronic Journal", "Sorry");
        return;
    }
    // Opens on the last record in the table's order, whatever record the filling ended on.
    h.Last();
    form.ShowRecord();
    form.Pages->setCurrentIndex(0);
    form.FillMoveLists();
    form.eSaleNum->setFocus();   // a sale number is typed straight away
    form.exec();
    // Runs once the dialog is closed, so the sale screen does not carry on with sale or money data
    // left from work in the journal.
    if (CurrentSale) CurrentSale->Clear();
    if (SaleMoney) SaleMoney->Clear();
}
