/*
 * A tabbed dialog finds a stock item and shows its prices, stock figures, notes and picture.
 * ShowItem and ShowSearch open the item and stock tables, choose the first page and run the dialog
 * through Modal, which closes the tables afterwards. LoadItem reads one record into FDetails, and
 * the other pages, the printout, the stock query and the sale work from that copy. Searches fill
 * FFound, whose order matches the grid rows, so a clicked row number leads straight to an item
 * code.
 */
#include "ui/sale/ItemInfo.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/NtxDbfIndex.h"
#include "platform/StockDatabase.h"
#include "ui/print/PrintPreview.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/shell/Welcome.h"

namespace {

constexpr int kManagerRight = 15;
// Counted up at the end of the constructor and down in the destructor, so nested forms are
// handled; ItemInfoIsOpen tests it.
int gOpen = 0;   // forms open now

// The order of both caption lists is binding: ShowDetails fills the labels by position, not by
// caption. A caption added or moved here needs the same change in its value array there.
const char* const kDetailCaptions[] = {"PLU Code -", "Price 1 -", "Price 2 -", "Price 3 -", "Price 4 -",
                                       "Price 5 -", "Price 6 -", "Sales MTD -", "Sales YTD -", "Qty on Hand -"};
const char* const kStockCaptions[] = {"Stock Code -", "Stock Qty on Hand -", "On Order -", "Supplier -",
                                      "Location -", "Item Cost -", "Description -", "Purchase Units -"};

QLabel* AddValue(QFormLayout* form, QWidget* parent, const QString& caption) {
    auto* v = new QLabel(parent);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, v);
    return v;
}

} // namespace

TfItemInfo::TfItemInfo(QWidget* parent) : QDialog(parent) {
    setObjectName("fItemInfo");
    setWindowTitle(QStringLiteral("Stock Item Information"));
    resize(721, 553);
    auto* layout = new QVBoxLayout(this);
    PC = new QTabWidget(this);
    PC->setObjectName("PC");
    layout->addWidget(PC);

    // Search page
    TB_Search = new QWidget;
    TB_Search->setObjectName("TB_Search");
    auto* sl = new QVBoxLayout(TB_Search);
    auto* by = new QHBoxLayout;
    rbName = new QRadioButton(QStringLiteral("Name"));
    rbCode = new QRadioButton(QStringLiteral("Code"));
    rbStyle = new QRadioButton(QStringLiteral("Style"));
    rbName->setChecked(true);
    ID_Desc = new QLineEdit;
    ID_Desc->setObjectName("ID_Desc");
    CM_SearchD = new QPushButton(QStringLiteral("Search"));
    CM_SearchD->setObjectName("CM_SearchD");
    for (QWidget* w : std::initializer_list<QWidget*>{rbName, rbCode, rbStyle}) by->addWidget(w);
    by->addWidget(ID_Desc, 1);
    by->addWidget(CM_SearchD);
    sl->addLayout(by);
    auto* filt = new QHBoxLayout;
    ID_DeptFilter = new QRadioButton(QStringLiteral("Department"));
    ID_GroupFilter = new QRadioButton(QStringLiteral("Group"));
    // Qt makes radio buttons exclusive among siblings. The separate box keeps the department and
    // group choice from releasing Name, Code or Style.
    auto* filterBox = new QGroupBox;
    auto* fb = new QVBoxLayout(filterBox);
    fb->addWidget(ID_DeptFilter);
    fb->addWidget(ID_GroupFilter);
    ID_Group = new QListWidget;
    ID_Group->setObjectName("ID_Group");
    ID_Group->setMaximumHeight(90);
    filt->addWidget(filterBox);
    filt->addWidget(ID_Group, 1);
    sl->addLayout(filt);
    sl->addWidget(new QLabel(QStringLiteral("Items Found")));
    DBGrid = new QTableWidget(0, 5);
    DBGrid->setObjectName("DBGrid");
    DBGrid->setHorizontalHeaderLabels({QStringLiteral("PLU_NUM"), QStringLiteral("Caption"), QStringLiteral("Color"),
                                       QStringLiteral("Size"), QStringLiteral("Qty On Hand")});
    const int widths[] = {80, 290, 96, 96, 80};
    for (int i = 0; i < 5; ++i) DBGrid->setColumnWidth(i, widths[i]);
    DBGrid->verticalHeader()->hide();
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    sl->addWidget(DBGrid, 1);
    PC->addTab(TB_Search, QStringLiteral("&Search"));
    // the search radio buttons search at once, as the button does
    for (QRadioButton* r : {rbName, rbCode, rbStyle})
        connect(r, &QRadioButton::clicked, this, [this] { CM_SearchDClick(); });
    connect(CM_SearchD, &QPushButton::clicked, this, [this] { CM_SearchDClick(); });
    connect(ID_Desc, &QLineEdit::returnPressed, this, [this] { CM_SearchDClick(); });
    connect(ID_DeptFilter, &QRadioButton::clicked, this, [this] { rbNameClick(); });
    connect(ID_GroupFilter, &QRadioButton::clicked, this, [this] { rbCodeClick(); });
    // A single click loads the item and stays on the search page; a double click also turns to the
    // details.
    connect(DBGrid, &QTableWidget::cellClicked, this, [this](int r, int) { DBGridCellClick(r); });
    connect(DBGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { SrchGridDblClick(r); });

    // Details page
    TB_Details = new QWidget;
    TB_Details->setObjectName("TB_Details");
    auto* dl = new QHBoxLayout(TB_Details);
    auto* left = new QVBoxLayout;
    auto* itemForm = new QFormLayout;
    for (const char* c : kDetailCaptions) DetailLabels.emplace_back(c, AddValue(itemForm, TB_Details, c));
    left->addLayout(itemForm);
    GRP_Special = new QGroupBox(QStringLiteral(" Special Price "));
    GRP_Special->setObjectName("GRP_Special");
    auto* spl = new QFormLayout(GRP_Special);
    lSpecial = AddValue(spl, GRP_Special, QStringLiteral("Special -"));
    left->addWidget(GRP_Special);
    left->addStretch();
    dl->addLayout(left, 1);
    gbStock = new QGroupBox(QStringLiteral(" Stock Details "));
    gbStock->setObjectName("gbStock");
    auto* stockCol = new QVBoxLayout(gbStock);
    auto* stockForm = new QFormLayout;
    for (const char* c : kStockCaptions) {
        // The key keeps the longer caption because the item's own quantity already uses "Qty on
        // Hand -"; with equal keys, Value would find just the first label.
        const std::string shown = std::string(c) == "Stock Qty on Hand -" ? "Qty on Hand -" : c;
        DetailLabels.emplace_back(c, AddValue(stockForm, gbStock, QString::fromLatin1(shown.c_str())));
    }
    stockCol->addLayout(stockForm);
    RzBitBtn1 = new QPushButton(QStringLiteral("Check other stores stock"));
    RzBitBtn1->setObjectName("RzBitBtn1");
    stockCol->addWidget(RzBitBtn1);
    stockCol->addStretch();
    dl->addWidget(gbStock, 1);
    PC->addTab(TB_Details, QStringLiteral("Det&ails"));
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });

    // Notes page
    TB_Notes = new QWidget;
    TB_Notes->setObjectName("TB_Notes");
    auto* nl = new QVBoxLayout(TB_Notes);
    Notes = new QPlainTextEdit;
    Notes->setObjectName("Notes");
    Notes->setReadOnly(true);
    nl->addWidget(Notes, 1);
    auto* nb = new QHBoxLayout;
    CM_PrintNotes = new QPushButton(QStringLiteral("&Print"));
    NotesPgDown = new QPushButton(QStringLiteral("Page Do&wn"));
    NotesPgUp = new QPushButton(QStringLiteral("Page &Up"));
    for (auto* b : {CM_PrintNotes, NotesPgDown, NotesPgUp}) nb->addWidget(b);
    nl->addLayout(nb);
    PC->addTab(TB_Notes, QStringLiteral("N&otes"));
    connect(CM_PrintNotes, &QPushButton::clicked, this, [this] { CM_PrintNotesClick(); });
    connect(NotesPgDown, &QPushButton::clicked, this, [this] {
        Notes->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    });
    connect(NotesPgUp, &QPushButton::clicked, this, [this] {
        Notes->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    });

    // Media page
    TB_Media = new QWidget;
    TB_Media->setObjectName("TB_Media");
    auto* ml = new QVBoxLayout(TB_Media);
    lNoMedia = new QLabel(QStringLiteral("There is no picture or instructional media available for this PLU item."));
    lNoMedia->setWordWrap(true);
    lNoMedia->setAlignment(Qt::AlignCenter);
    Image1 = new QLabel;
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    ml->addWidget(new QLabel(QStringLiteral("Item picture")));
    ml->addWidget(Image1, 1);
    ml->addWidget(lNoMedia, 1);
    PC->addTab(TB_Media, QStringLiteral("Me&dia"));
    // The picture is looked up when the Media page is turned to, so loading an item does not wait
    // for an image file.
    connect(PC, &QTabWidget::currentChanged, this, [this](int i) {
        if (PC->widget(i) == TB_Media) TB_MediaShow();
    });

    // bottom panel
    auto* bottom = new QHBoxLayout;
    ID_StockItem = new QLabel;
    ID_StockItem->setObjectName("ID_StockItem");
    QFont big = ID_StockItem->font();
    big.setPointSize(14);
    big.setBold(true);
    ID_StockItem->setFont(big);
    bottom->addWidget(ID_StockItem, 1);
    CM_SellItem = new QPushButton(QStringLiteral("Sell This Item"));
    CM_SellItem->setObjectName("CM_SellItem");
    // Stays hidden unless the form is opened by OpenItemInfoFromSale, which shows it.
    CM_SellItem->hide();
    CM_Done = new QPushButton(QStringLiteral("&Done"));
    CM_Done->setObjectName("CM_Done");
    for (auto* b : {CM_SellItem, CM_Done}) {
        b->setMinimumSize(130, 44);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
    connect(CM_SellItem, &QPushButton::clicked, this, [this] { CM_SellItemClick(); });
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::reject);
    ++gOpen;
}

TfItemInfo::~TfItemInfo() {
    --gOpen;
    // Covers a form destroyed while its tables are still marked open; after a normal Modal the
    // flag is already false.
    if (FTablesOpen) CloseTables();
}

bool ItemInfoIsOpen() { return gOpen > 0; }

// Looks a label up by its key caption, which for the stock quantity differs from the text on
// screen. An unknown caption gives null, so callers must check.
QLabel* TfItemInfo::Value(const std::string& Caption) const {
    for (const auto& [c, l] : DetailLabels)
        if (c == Caption) return l;
    return nullptr;
}

void TfItemInfo::showEvent(QShowEvent* e) {
    // Read again whenever the form is shown, so a changed setting takes effect the next time. The
    // Color and Size columns are hidden, not removed, and the column numbers used in the search
    // stay valid.
    const bool menus = MainSettings::StoreBool("Options", "ShowMenuInItems", true);
    DBGrid->setColumnHidden(2, !menus);
    DBGrid->setColumnHidden(3, !menus);
    QDialog::showEvent(e);
}

// The index is chosen before a closed table is opened. For store "0102" the names are "PLNUL0102"
// and "STCOD01_": items are indexed by the full store number, stock by its first two characters.
// The flag is set last, when both tables are open.
void TfItemInfo::OpenTables() {
    const std::string store = Store->GetStoreNumber();
    DM->SetIndexName(DM->tEditPLU, "PLNUL" + store);
    if (!DM->tEditPLU.Active()) DM->tEditPLU.Open();
    DM->SetIndexName(DM->tStock, "STCOD" + store.substr(0, 2) + "_");
    if (!DM->tStock.Active()) DM->tStock.Open();
    FTablesOpen = true;
}

void TfItemInfo::CloseTables() {
    FTablesOpen = false;
    DM->tStock.Close();
    DM->tEditPLU.Close();
}

// Needs the tables opened by OpenTables, and replaces FDetails as a whole before the labels are
// refreshed.
void TfItemInfo::LoadItem(const std::string& Code) {
    TDbfTable& items = DM->tEditPLU;
    // A code that is not found moves to the first record of the index, so the form then shows that
    // item instead of an empty page.
    if (!DM->FindKey(items, ItemInfoKey(Code), true, false)) items.First();
    // The cost needs both the clerk's right and the store's setting; without a clerk or a store it
    // is withheld.
    const bool cost = Clerk && Clerk->HasRight(kManagerRight) && Store && Store->GetItemCost();
    FDetails = ReadItemDetails(items, DM->tStock, cost, TClock::Today());
    ShowDetails();
}

void TfItemInfo::ShowDetails() {
    const TItemDetails& d = FDetails;
    ID_StockItem->setText(AnsiToQ(d.Caption));
    const std::string values[] = {d.PluNum, d.Prices[0], d.Prices[1], d.Prices[2], d.Prices[3], d.Prices[4],
                                  d.Prices[5], d.SalesMTD, d.SalesYTD, d.PluQtyOnHand};
    // Labels 0 to 9 belong to the item, in the order of kDetailCaptions.
    for (size_t i = 0; i < std::size(values); ++i) DetailLabels[i].second->setText(AnsiToQ(values[i]));
    const std::string stock[] = {d.StockCode, d.QtyOnHand, d.OnOrder, d.Supplier, d.Location, d.ItemCost,
                                 d.Description, d.PurchaseUnits};
    // The stock labels follow the ten item labels, so stock entry 0 goes to label 10. Without a
    // stock record they are blanked, and no figures remain from the item shown before.
    for (size_t i = 0; i < std::size(stock); ++i)
        DetailLabels[std::size(values) + i].second->setText(d.HasStock ? AnsiToQ(stock[i]) : QString());
    gbStock->setVisible(d.HasStock);
    GRP_Special->setVisible(d.Special);
    lSpecial->setText(AnsiToQ(d.SpecialPrice));
    std::string notes = d.Notes;
    // Drops the carriage return of a CR LF pair, so "a\r\nb" becomes "a\nb", while a lone carriage
    // return stays. After the erase, p is on the line feed and the search goes on from there. The
    // work is done on a copy; FDetails.Notes keeps its line ends.
    for (size_t p = 0; (p = notes.find("\r\n", p)) != std::string::npos;) notes.erase(p, 1);
    Notes->setPlainText(AnsiToQ(notes));
}

// Runs the dialog and closes the tables on both ways out, normal return and exception, so callers
// that have opened them need no clean-up after this call.
int TfItemInfo::Modal() {
    try {
        const int r = exec();
        CloseTables();
        return r;
    } catch (...) {
        CloseTables();
        throw;
    }
}

void TfItemInfo::ShowItem(const std::string& Code) {
    // This block covers opening and loading alone. Modal is called after it because it does its
    // own closing.
    try {
        OpenTables();
        LoadItem(Code);
    } catch (...) {
        CloseTables();
        throw;
    }
    // An item with notes opens on them; one whose notes are blank opens on the details.
    PC->setCurrentWidget(IsBlank(FDetails.Notes) ? TB_Details : TB_Notes);
    Modal();
}

void TfItemInfo::ShowSearch() {
    OpenTables();
    PC->setCurrentWidget(TB_Search);
    Modal();
}

// Collects the three choices of the search page, runs the search and fills the grid. Blank text
// returns before that, leaving the former results in place.
void TfItemInfo::CM_SearchDClick() {
    const std::string text = QToAnsi(ID_Desc->text());   // not stored: a search
    if (IsBlank(text)) return;
    const TInfoSearchBy by = rbCode->isChecked() ? TInfoSearchBy::Code
                             : rbStyle->isChecked() ? TInfoSearchBy::Style
                                                    : TInfoSearchBy::Name;
    const TInfoFilter filter = ID_DeptFilter->isChecked() ? TInfoFilter::Department
                               : ID_GroupFilter->isChecked() ? TInfoFilter::Group
                                                             : TInfoFilter::None;
    // The list item carries the whole "code=name" pair, not just the visible name. Before a filter
    // list has been filled there is no current item, and the no-filter pair stands in.
    const std::string entry = ID_Group->currentItem() ? QToAnsi(ID_Group->currentItem()->data(Qt::UserRole).toString())
                                                      : std::string("-1=No Filter");
    // The grid is rebuilt from this list in the same order, and the click handlers use the row
    // number as an index into it. Sorting the grid alone would load the wrong items.
    FFound = SearchItemInfo(*DMS, by, text, filter, entry);
    FSearched = true;
    DBGrid->setRowCount(static_cast<int>(FFound.size()));
    for (size_t i = 0; i < FFound.size(); ++i) {
        const auto& f = FFound[i];
        const std::string cells[] = {f.PluNum, f.Caption, f.Menu1, f.Menu2, f.QtyOnHand};
        for (int c = 0; c < 5; ++c)
            DBGrid->setItem(static_cast<int>(i), c, new QTableWidgetItem(AnsiToQ(cells[c])));
    }
    // A single hit is loaded and shown at once. With several, or none, the search page stays and
    // the details keep the item loaded before.
    if (FFound.size() == 1) {
        LoadItem(FFound[0].PluNum);
        PC->setCurrentWidget(TB_Details);
    }
}

void TfItemInfo::ID_DescClick() {
    // The on-screen keyboard is for stores set up with a touch screen; elsewhere the text is typed
    // into the field.
    if (!Store || !Store->GetTouchScreen()) return;
    const std::string text = PosGlobals->KeyBoardText(QToAnsi(ID_Desc->text()), ID_Desc->maxLength(), "Enter String", true);   // not stored: the prompt's start, its answer is a search; left: searched as it was
    ID_Desc->setText(AnsiToQ(text));
    CM_SearchDClick();
}

void TfItemInfo::FillFilter(bool Departments) {
    std::vector<std::string> pairs;
    try {
        if (Departments) DM->AddDepartmentPairs(pairs);
        else DM->AddGroupPairs(pairs);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Item information filter: ") + e.what());
    }
    // Inserted after the read, so it is the first entry even when the read failed and was logged.
    pairs.insert(pairs.begin(), "-1=No Filter");
    ID_Group->clear();
    for (const auto& p : pairs) {
        // The pair "12=Drinks" shows as "Drinks". Without an equals sign find gives npos, npos + 1
        // wraps to 0 and the whole text is shown.
        auto* item = new QListWidgetItem(AnsiToQ(p.substr(p.find('=') + 1)), ID_Group);
        item->setData(Qt::UserRole, AnsiToQ(p));
    }
    // Selects the no-filter entry, so switching between departments and groups does not carry an
    // old choice over.
    ID_Group->setCurrentRow(0);
}

// Called for the Department filter button, not for the Name search button.
void TfItemInfo::rbNameClick() { FillFilter(true); }
// Called for the Group filter button, not for the Code search button.
void TfItemInfo::rbCodeClick() { FillFilter(false); }

void TfItemInfo::DBGridCellClick(int Row) {
    // Before the first search, or for a row outside the results, there is no code to load: the
    // clerk hears the bad beep and the shown item stays.
    if (!FSearched || Row < 0 || Row >= static_cast<int>(FFound.size())) {
        PosGlobals->BadBeep();
        return;
    }
    LoadItem(FFound[static_cast<size_t>(Row)].PluNum);
}

void TfItemInfo::SrchGridDblClick(int Row) {
    if (!FSearched || Row < 0 || Row >= static_cast<int>(FFound.size())) {
        PosGlobals->BadBeep();
        return;
    }
    LoadItem(FFound[static_cast<size_t>(Row)].PluNum);
    PC->setCurrentWidget(TB_Details);
}

void TfItemInfo::CM_PrintNotesClick() {
    std::vector<std::string> lines = {"\xA6T1" + FDetails.Caption + "\xA6T0", ""};
    std::string notes = FDetails.Notes;
    // Splits at line feeds and strips one carriage return from the end of a line, so "A\r\nB"
    // gives "A" and "B". Blank lines are kept. The test with <= lets empty notes, or notes ending
    // in a line feed, add a last empty line; the break ends the loop after the final piece.
    for (size_t p = 0; p <= notes.size();) {
        size_t q = notes.find('\n', p);
        std::string l = notes.substr(p, q == std::string::npos ? std::string::npos : q - p);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        if (q == std::string::npos) break;
        p = q + 1;
    }
    // Without the welcome form, or when its print link is not a TfPrintForm, the pointer is null
    // and the button does nothing.
    auto* print = fWelcome ? dynamic_cast<TfPrintForm*>(fWelcome->Links.Print) : nullptr;
    if (print) print->ShowAndPrintReport(lines);
}

void TfItemInfo::TB_MediaShow() {
    // The page starts out as "no picture" and changes over after a successful load. Each early
    // return below therefore leaves the notice showing and no picture of an earlier item.
    lNoMedia->show();
    Image1->hide();
    if (FDetails.Picture.empty() || !PosGlobals) return;
    std::string file;
    std::string folder = PosGlobals->DataPath();
    std::string media;
    // The Media folder and the picture are both matched without regard to case, so a stored name
    // may differ in case from the file on disk.
    if (!FindFileNoCase(folder, "Media", media) || !FindFileNoCase(media, FDetails.Picture, file)) return;
    QPixmap pic;
    if (!pic.load(QString::fromLocal8Bit(file.c_str()))) return;
    // The picture is fitted to the label, but to no more than 680 by 400, keeping its proportions:
    // 800 by 400 in a 400 by 400 label becomes 400 by 200.
    Image1->setPixmap(pic.scaled(Image1->size().boundedTo(QSize(680, 400)), Qt::KeepAspectRatio));
    Image1->show();
    lNoMedia->hide();
}

// Asks the stock database for the loaded item's stock code, with the login from the online-update
// settings. A database failure is logged in its own words and shown to the clerk as a readable
// message instead of the stock text.
void TfItemInfo::RzBitBtn1Click() {
    const auto& cfg = Config().OnlineUpdate;
    TStockDbLogin login{cfg.StockSqlHost, cfg.StockSqlDb, cfg.StockSqlUser, cfg.StockSqlPassword};
    std::string text;
    try {
        text = OtherStoresStockText(login, FDetails.StockCode);
    } catch (const EStockDatabase& e) {
        TDM::BugTrack(std::string("Stock database: ") + e.what());
        PosGlobals->MessageOk(FailureText(e, "The stock at other stores", "read"), "Error");
        return;
    }
    PosGlobals->MessageOk(text, "POS");
}

void TfItemInfo::CM_SellItemClick() {
    const std::string code = FDetails.PluNum;
    // accept hides the dialog and tells exec to end, but this handler finishes first. The item is
    // therefore sold before Modal gets control back and closes the tables.
    accept();
    if (TPosMain* c = PosGlobals->GetPosMain()) c->SellCode(code);
}

// The form lives for this one call. With a code on the current sale line it opens on that item,
// otherwise on the search page; Sell This Item is made visible before either is shown.
void OpenItemInfoFromSale(QWidget* Parent, const std::string& CurrentLineCode) {
    TfItemInfo f(Parent);
    f.CM_SellItem->show();
    if (!IsBlank(CurrentLineCode)) f.ShowItem(CurrentLineCode);
    else f.ShowSearch();
}
