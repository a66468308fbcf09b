/*
 * Runs the item editor dialog over the data module's edit table, one locked record at a time.
 * Controls are built once and registered under their field name; LoadRecord fills them from the
 * record, and a change goes through BeginEdit into the table's edit, where it waits for
 * PostPending. Moving keeps one order: post, release the lock, move, take the new lock, load.
 * FGridRecs ties grid rows to record numbers, FLocked names the locked record and FShownCode the
 * item on screen, so a record replaced by another terminal is noticed. OpenTable has to run before
 * the dialog is executed.
 */
#include "ui/setup/PLUEdit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>

#include "bpl/menu/ZelMenu.h"
#include "bpl/setup/ZelItemEdit.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/print/PrinterPort.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/ImageBrowser.h"
#include "ui/setup/Matrix.h"
#include "ui/setup/RecordHolds.h"

// Hooks to the surrounding program: scanner and date prompts, image browser, menu names, sending
// and copying. Each one is tested before it is called, so an action whose hook is unset does
// nothing or leaves that step out.
TPLUEditLinks PLUEditLinks;
// Points at the editor constructed last. The destructor clears it only when it still points at
// that same editor, so a second one opened meanwhile keeps its entry.
TfPLUEdit* fPLUEdit = nullptr;

namespace {
constexpr TSettingId kDevMode = 22, kKitchenInGeneral = 124, kFashionEnabled = 126, kSympathetic = 163;
// Vertical distance between rows of fields. Buttons and lists are made kRow - 4 high, so 34 gives
// controls of 30 with a gap of 4 between them.
constexpr int kRow = 34;

// The code of a "code=text" entry: "12=Tea" gives "12". Without '=' the search returns npos and
// substr hands back the whole entry.
std::string Before(const std::string& Entry) { return Entry.substr(0, Entry.find('=')); }

// For prompts that cannot go on without the global state: a missing one becomes an exception that
// the callers' handlers can report, instead of a null dereference.
TPosGlobals& Hub() {
    if (!PosGlobals) throw EPosError("The global state is not made");
    return *PosGlobals;
}
// Silent when the global state is missing, unlike Hub, so error handlers can call it without
// raising a second error.
void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The order matters: after a price is entered, EditField moves the focus to the next name in this
// list and wraps from the last to the first.
std::vector<std::string> PriceFields() { return {"PRICE1", "PRICE2", "PRICE3", "PRICE4", "PRICE5", "PRICE6"}; }
} // namespace

// ------------------------------------------------------------------------------ TDBCheckBox

TDBCheckBox::TDBCheckBox(const QString& Caption, QWidget* Parent) : QCheckBox(Caption, Parent) {
    connect(this, &QCheckBox::toggled, this, [this] { update(); });
}

// Draws the box as a push button whose face carries the state: green when checked, red when not.
// The fill leaves 2 pixels around it so the raised or sunken frame stays visible; disabling shows
// only in the text colour, and focus adds a solid outer and a dotted inner rectangle.
void TDBCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton o;
    o.initFrom(this);
    o.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, this);
    const QRect face = rect().adjusted(2, 2, -2, -2);
    p.fillRect(face, isChecked() ? QColor(0xAA, 0xFF, 0xAA) : QColor(0xFF, 0xAA, 0xAA));
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(4, 4, -5, -5));
    }
}

// ------------------------------------------------------------------------------ the form

TfPLUEdit::TfPLUEdit(QWidget* Parent) : QDialog(Parent) {
    fPLUEdit = this;
    setObjectName("fPLUEdit");
    setWindowTitle("Orvane POS PLU Editor");
    resize(1024, 740);
    // The store number is the suffix of the index names used later: with "100" the code order is
    // PLNUL100 and the caption order CAPTN100.
    FStore = DM ? DM->StoreNo() : std::string("100");
    // The items and the navigator.
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName("Grid");
    Grid->setGeometry(8, 8, 250, 640);
    Grid->setHorizontalHeaderLabels({"PLU", "Description"});
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setWordWrap(false);
    Grid->verticalHeader()->setDefaultSectionSize(24);
    connect(Grid, &QTableWidget::cellClicked, this, [this](int r, int) {
        // Turns back to the field pages first, so a click in the grid also leaves the caption
        // search. The row is then looked up in FGridRecs, which LoadGrid keeps in the same order
        // as the rows.
        Book->setCurrentIndex(0);
        if (r >= 0 && r < static_cast<int>(FGridRecs.size())) GoToRecord(FGridRecs[static_cast<size_t>(r)]);
    });
    auto* nav = new QWidget(this);
    nav->setObjectName("Navigator");
    nav->setGeometry(8, 652, 250, 80);
    const char* navNames[] = {"Insert", "|<", "<", ">", ">|", "Find", "Delete", "Post"};
    for (int i = 0; i < 8; ++i) {
        auto* b = new QPushButton(navNames[i], nav);
        b->setObjectName(QString("nav") + QString::number(i));
        // Four buttons to a row: button 5 (Find) gets column 1 and row 1, that is x 62 and y 40.
        b->setGeometry((i % 4) * 62, (i / 4) * 40, 60, 36);
        connect(b, &QPushButton::clicked, this, [this, i] {
            switch (i) {
            case 0: AddItem(); break;
            case 5: Find(); break;
            case 6: DeleteClick(); break;
            case 7: PostPending(); break;
            // Buttons 1 to 4 are passed on as 0 to 3, the steps Move knows as first, prior, next
            // and last.
            default: Move(i - 1);
            }
        });
    }
    // The grid's headers "PLU" and "Description" are the order buttons.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OrderBy(c == 0); });

    BuildHeader()->setGeometry(266, 8, 750, 96);
    Book = new QStackedWidget(this);
    Book->setGeometry(266, 108, 750, 560);
    Pages = new QTabWidget(Book);
    Pages->setObjectName("Pages");
    KitchenPage = BuildKitchen();
    // The order of the tabs is relied on by number: showEvent hides tab 0, selects tab 1 and
    // treats widget 2 as the extras page. A page inserted before these would shift all three.
    Pages->addTab(KitchenPage, "Kitchen");
    Pages->addTab(BuildPrices(), "Prices");
    Pages->addTab(BuildExtras(), "Item Extras");
    Pages->addTab(BuildNotes(), "Notes");
    Pages->addTab(BuildPicture(), "Picture");
    Pages->addTab(BuildWeb(), "Web");
    // Page 0 of Book holds the field tabs; the caption search added below becomes page 1. The
    // click handlers and ShowCaptionHits switch between them by these numbers.
    Book->addWidget(Pages);
    auto* search = new QWidget(Book);
    search->setObjectName("Caption");
    lCaptionHead = new QLabel("Select PLU Caption to Edit the PLU Item ", search);
    lCaptionHead->setGeometry(20, 8, 700, 24);
    CaptionList = new QListWidget(search);
    CaptionList->setObjectName("CaptionList");
    CaptionList->setGeometry(20, 36, 750 - 40, 560 - 36 - 20);
    connect(CaptionList, &QListWidget::itemClicked, this, [this] { CaptionHitChosen(CaptionList->currentRow()); });
    Book->addWidget(search);

    lStatus = new QLabel(this);
    lStatus->setObjectName("lStatus");
    lStatus->setGeometry(266, 676, 300, 40);
    btnMatrix = new QPushButton("Matrix...", this);
    btnMatrix->setGeometry(570, 676, 110, 44);
    btnSend = new QPushButton("Send Plu's to other terminals", this);
    btnSend->setGeometry(686, 676, 200, 44);
    btnDone = new QPushButton("Done", this);
    btnDone->setObjectName("btnDone");
    btnDone->setGeometry(892, 676, 120, 44);
    QFont f = btnDone->font();
    f.setPointSize(12);
    btnDone->setFont(f);
    connect(btnMatrix, &QPushButton::clicked, this, [this] { MatrixClick(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { SendClick(); });
    connect(btnDone, &QPushButton::clicked, this, [this] { DoneClick(); });
}

TfPLUEdit::~TfPLUEdit() {
    // Does nothing when done() already closed the editor. It matters for a dialog destroyed
    // without having been finished, whose table and record lock would otherwise stay open.
    CloseEditor();
    TDM::BugTrack("TfPLUEdit.FormDestroy");
    if (fPLUEdit == this) fPLUEdit = nullptr;
}

// Returns null for a field that has no button. The two lookups below do the same for lists and
// check boxes.
QPushButton* TfPLUEdit::FieldButton(const std::string& Field) const {
    const auto it = FFields.find(Field);
    return it == FFields.end() ? nullptr : it->second.Button;
}

QComboBox* TfPLUEdit::FieldList(const std::string& Field) const {
    const auto it = FLists.find(Field);
    return it == FLists.end() ? nullptr : it->second;
}

TDBCheckBox* TfPLUEdit::FieldCheck(const std::string& Field) const {
    const auto it = FChecks.find(Field);
    return it == FChecks.end() ? nullptr : it->second;
}

// Entries "code=text": the text shown, the code kept with it.
static void FillList(QComboBox* List, const std::vector<std::string>& Entries) {
    List->clear();
    for (const std::string& e : Entries) {
        // Only the first '=' splits, so "01=01: Pcs" gives code "01" and text "01: Pcs", and "=No
        // Menu" gives an empty code that matches an empty field. An entry without '=' serves as
        // both code and text.
        const auto eq = e.find('=');
        List->addItem(AnsiToQ(eq == std::string::npos ? e : e.substr(eq + 1)), AnsiToQ(eq == std::string::npos ? e : e.substr(0, eq)));
    }
}

static void AddLabel(QWidget* Page, const QString& Label, int x, int y) {
    auto* l = new QLabel(Label, Page);
    l->setGeometry(x, y + 6, 110, 22);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Throws when the data module is missing, so callers get a reference they need not test.
// CloseEditor checks DM itself first, because it also runs from the destructor.
TDMTable& TfPLUEdit::Table() const {
    if (!DM) throw EPosError("The data module is not open");
    return DM->tEditPLU;
}

// Makes a button that shows a field's value and opens its prompt. Kind selects both the display in
// ShownValue and the prompt in EditField: 'M' money, 'N' number, 'D' date, and 'T' plain text.
QPushButton* TfPLUEdit::AddField(QWidget* Page, const QString& Label, const std::string& Field, char Kind, int x, int y,
                                 int w) {
    AddLabel(Page, Label, x, y);
    auto* b = new QPushButton(Page);
    b->setObjectName(QString::fromStdString("e" + Field));
    b->setGeometry(x + 116, y, w, kRow - 4);
    b->setStyleSheet("text-align: left; padding-left: 4px;");
    // The label is kept for messages without trailing blanks or colons: "Cost :" would be stored
    // as "Cost".
    FFields[Field] = {b, Kind, QToAnsi(Label).substr(0, QToAnsi(Label).find_last_not_of(" :") + 1)};
    // Code and caption have handlers of their own because changing them can also change menu rows,
    // which EditField does not touch.
    if (Field == "PLU_NUM")
        connect(b, &QPushButton::clicked, this, [this] { ChangeCode(); });
    else if (Field == "CAPTION")
        connect(b, &QPushButton::clicked, this, [this] { ChangeCaption(); });
    else
        connect(b, &QPushButton::clicked, this, [this, Field] { EditField(Field); });
    return b;
}

TDBCheckBox* TfPLUEdit::AddCheck(QWidget* Page, const QString& Caption, const std::string& Field, int x, int y, int w) {
    auto* c = new TDBCheckBox(Caption, Page);
    c->setObjectName(QString::fromStdString("c" + Field));
    c->setGeometry(x, y, w, 24);
    FChecks[Field] = c;
    connect(c, &QCheckBox::toggled, this, [this, c, Field](bool on) {
        // The signal also fires when LoadRecord sets the box. Without this test, merely showing an
        // item would start an edit and write its own values back.
        if (FLoading) return;
        if (!BeginEdit()) {
            const QSignalBlocker block(c);
            c->setChecked(!on);
            return;
        }
        Table().FieldByName(Field).SetAsBoolean(on);
        // The weigh flag decides whether the content fields are visible, so the record is loaded
        // again at once.
        if (Field == "WEIGHITEM") LoadRecord();
    });
    return c;
}

QComboBox* TfPLUEdit::AddList(QWidget* Page, const QString& Label, const std::string& Field,
                              const std::vector<std::string>& Entries, int x, int y, int w) {
    AddLabel(Page, Label, x, y);
    auto* c = new QComboBox(Page);
    c->setObjectName(QString::fromStdString("l" + Field));
    c->setGeometry(x + 116, y, w, kRow - 4);
    FillList(c, Entries);
    FLists[Field] = c;
    // This signal comes from the operator's choice only, not from setCurrentIndex, so filling or
    // positioning the list does not reach ListChosen.
    connect(c, &QComboBox::activated, this, [this, Field](int i) { ListChosen(Field, i); });
    return c;
}

QWidget* TfPLUEdit::BuildHeader() {
    auto* h = new QWidget(this);
    h->setObjectName("Header");
    AddField(h, "PLU Number", "PLU_NUM", 'T', 0, 0, 200);
    AddField(h, "Caption", "CAPTION", 'T', 0, kRow, 250);
    AddList(h, "Dept", "DEPT", {}, 380, 0, 200);
    AddList(h, "Group", "GROUP", {}, 380, kRow, 200);
    AddList(h, "Offer", "MIXMATCH", {}, 0, 2 * kRow, 250);
    AddList(h, "PLU Status", "PSTATUS",
            {"   .=Normal", "!=Recipe", "N=Voucher", "S=Set Menu", "K=Kitchen"}, 380, 2 * kRow, 200);
    return h;
}

QWidget* TfPLUEdit::BuildKitchen() {
    auto* p = new QWidget;
    for (int n = 1; n <= 8; ++n) {
        // Four boxes to a column: for n = 6 the column is 5 / 4 = 1 and the row 5 % 4 = 1, which
        // puts the box at x 180, y 50.
        AddCheck(p, QString("KP %1").arg(n), "KP" + std::to_string(n), 10 + ((n - 1) / 4) * 170, 10 + ((n - 1) % 4) * 40, 160);
        AddCheck(p, QString("Complimentary print %1").arg(n), "KP" + std::to_string(n) + "_SYMP",
                 360 + ((n - 1) / 4) * 190, 10 + ((n - 1) % 4) * 40, 180);
    }
    AddCheck(p, "Condiment", "CONDIMENT", 10, 180);
    AddCheck(p, "Red Print", "REDPRINT", 170, 180);
    AddCheck(p, "Prepare Item", "PREPITEM", 330, 180);
    AddField(p, "KP Caption", "KPCAPTION", 'T', 0, 230, 200);
    AddList(p, "Priority", "PRIORITY", {}, 0, 230 + kRow, 200);
    AddLabel(p, "Show Priorities", 330, 230 + kRow);
    cbShowPriorities = new QComboBox(p);
    cbShowPriorities->setObjectName("cbShowPriorities");
    cbShowPriorities->setGeometry(446, 230 + kRow, 120, kRow - 4);
    cbShowPriorities->addItems({"All", "Named Only"});
    // Unlike the field lists, this one reacts to changes made by code too. LoadRecord depends on
    // that when it switches to "All" to bring back a hidden priority.
    connect(cbShowPriorities, &QComboBox::currentIndexChanged, this, [this] { ShowPriorities(); });
    btnRenamePriority = new QPushButton("Rename Priority", p);
    btnRenamePriority->setObjectName("btnRenamePriority");
    btnRenamePriority->setGeometry(580, 230 + kRow, 130, kRow - 4);
    connect(btnRenamePriority, &QPushButton::clicked, this, [this] { RenamePriority(); });
    std::vector<std::string> stubs;
    // The entries run from 0 without gaps, so row and value are the same number; ListChosen stores
    // the row for this field.
    for (int i = 0; i <= 9; ++i) stubs.push_back(std::to_string(i));
    AddList(p, "Number of Stubs", "STUBS", stubs, 0, 230 + 2 * kRow, 80);
    return p;
}

QWidget* TfPLUEdit::BuildPrices() {
    auto* p = new QWidget;
    for (int n = 1; n <= 6; ++n) {
        AddField(p, QString("Level %1 name").arg(n), "PRICENAME" + std::to_string(n), 'T', 0, 6 + (n - 1) * kRow, 100);
        AddField(p, "Price", "PRICE" + std::to_string(n), 'M', 230, 6 + (n - 1) * kRow, 100);
    }
    const char* checks[][2] = {{"Discountable", "DISC"},   {"Ask for Description", "ASKDESC"},
                               {"Ask for Quantity", "ASKAMT"}, {"Ask for Price", "ASKPRICE"},
                               {"Zero Price", "ZEROPRICE"}, {"Weigh Item", "WEIGHITEM"},
                               {"Calc Qty", "CALCQTY"},    {"Negative Item", "NEGITEM"},
                               {"Ask for Price Level", "ASKPLEVEL"}, {"Double Quantity", "DBLQTY"},
                               {"Not surchargable", "NOSURCH"}, {"Ask for Serial Number", "ASKSN"}};
    // Two columns of six: entry 7 falls in column 1, row 1, at x 610 and y 36.
    for (int i = 0; i < 12; ++i) AddCheck(p, checks[i][0], checks[i][1], 470 + (i / 6) * 140, 6 + (i % 6) * 30, 134);
    auto* special = new QLabel(" Special Price  ", p);
    special->setGeometry(10, 220, 200, 20);
    AddField(p, "Start Date", "STARTDATE", 'D', 0, 242, 100);
    AddField(p, "End Date", "ENDDATE", 'D', 0, 242 + kRow, 100);
    AddField(p, "Price", "SPECIAL1", 'M', 0, 242 + 2 * kRow, 100);
    AddList(p, "This item", "TAX", {}, 250, 242, 100);
    cbDefaultTax = new QComboBox(p);
    cbDefaultTax->setObjectName("cbDefaultTax");
    AddLabel(p, "Default", 250, 242 + kRow);
    cbDefaultTax->setGeometry(366, 242 + kRow, 100, kRow - 4);
    // The default rate belongs to the settings, not to the item. It is written as soon as it is
    // chosen, without an edit or a post, and AddItem gives it to new items.
    connect(cbDefaultTax, &QComboBox::activated, this, [](int i) {
        if (Ini) Ini->WriteInteger("Default", "TaxRate", i);
    });
    AddList(p, "Timed Sale", "TIMESALE", {}, 250, 242 + 2 * kRow, 160);
    // The break fields sit in a container of their own so that showEvent can hide them together,
    // labels included.
    gbPriceBreaks = new QWidget(p);
    gbPriceBreaks->setObjectName("gbPriceBreaks");
    gbPriceBreaks->setGeometry(0, 360, 740, 2 * kRow + 30);
    auto* head = new QLabel("Price breaks", gbPriceBreaks);
    head->setGeometry(10, 0, 200, 20);
    for (int n = 1; n <= 5; ++n)
        AddField(gbPriceBreaks, QString("Break %1").arg(n), "PB" + std::to_string(n), 'N', ((n - 1) % 3) * 240,
                 22 + ((n - 1) / 3) * kRow, 100);
    AddField(p, "Pkg weight", "PKG_WEIGHT", 'N', 0, 470, 100);
    return p;
}

QWidget* TfPLUEdit::BuildExtras() {
    auto* p = new QWidget;
    AddCheck(p, "Countdown Stock Item", "COUNTDOWN", 10, 6, 180);
    AddCheck(p, "Message Item", "ISMSG", 200, 6, 150);
    AddCheck(p, "Check ID", "CHECK_ID", 360, 6, 150);
    // A container like the one for price breaks: showEvent hides the whole group when no scale
    // type is configured.
    gbScale = new QWidget(p);
    gbScale->setObjectName("gbScale");
    gbScale->setGeometry(0, 44, 740, 2 * kRow + 24);
    auto* head = new QLabel(" Printing Scale ", gbScale);
    head->setGeometry(10, 0, 200, 20);
    AddField(gbScale, "Use By (days)", "BESTBEFORE", 'N', 0, 22, 60);
    AddField(gbScale, "Tare Weight (g)", "TAREWEIGHT", 'N', 200, 22, 60);
    AddList(gbScale, "Use This PLU", "PRNSCALE", {"0=None", "1=Sell by Weight", "2=Sell by Quantity"}, 400, 22, 160);
    AddField(gbScale, "Content QTY", "CONTENT", 'N', 0, 22 + kRow, 60);
    AddList(gbScale, "Content Sym", "CSYM", {"00=00: Blank", "01=01: Pcs", "02=02: For", "06=06: Kg", "07=07: g"}, 200,
            22 + kRow, 120);
    for (int n = 1; n <= 4; ++n)
        AddList(p, QString("Menu %1").arg(n), "MENU" + std::to_string(n), {}, ((n - 1) % 2) * 360,
                150 + ((n - 1) / 2) * kRow, 200);
    AddField(p, "Stock Code", "STOKCODE", 'T', 0, 230, 160);
    AddField(p, "Supplier", "SUPPLIER", 'T', 0, 230 + kRow, 160);
    AddField(p, "Linked PLU", "LINK_PLU", 'T', 0, 230 + 2 * kRow, 160);
    AddField(p, "Cost", "COST", 'M', 360, 230, 100);
    AddField(p, "Qty on Hand", "PQTYONHAND", 'N', 360, 230 + kRow, 100);
    AddField(p, "Min Stock", "REORDER", 'N', 360, 230 + 2 * kRow, 100);
    AddField(p, "Max Stock", "MAXSTOCK", 'N', 360, 230 + 3 * kRow, 100);
    AddField(p, "Qty per Sale", "QTYPERSALE", 'N', 360, 230 + 4 * kRow, 100);
    return p;
}

QWidget* TfPLUEdit::BuildNotes() {
    auto* p = new QWidget;
    // The text is read-only because notes are changed line by line through prompts, with the two
    // buttons or by touching a line.
    Notes = new QPlainTextEdit(p);
    Notes->setObjectName("Notes");
    Notes->setReadOnly(true);
    Notes->setGeometry(10, 10, 720, 440);
    // Mouse events of a scrolling text box arrive at its viewport, not at the box, so the filter
    // has to be there for a touch on a line to be seen.
    Notes->viewport()->installEventFilter(this);
    auto* ins = new QPushButton("Insert Line", p);
    ins->setGeometry(10, 460, 140, 40);
    auto* del = new QPushButton("Delete Line", p);
    del->setGeometry(160, 460, 140, 40);
    connect(ins, &QPushButton::clicked, this, [this] { InsertNoteLine(); });
    connect(del, &QPushButton::clicked, this, [this] { DeleteNoteLine(); });
    return p;
}

QWidget* TfPLUEdit::BuildPicture() {
    auto* p = new QWidget;
    PictureBox = new QLabel(p);
    PictureBox->setObjectName("PictureBox");
    PictureBox->setGeometry(10, 10, 500, 440);
    PictureBox->setFrameShape(QFrame::Box);
    PictureBox->setAlignment(Qt::AlignCenter);
    auto* sel = new QPushButton("Select picture", p);
    sel->setGeometry(530, 10, 160, 40);
    auto* rem = new QPushButton("Remove picture", p);
    rem->setGeometry(530, 60, 160, 40);
    connect(sel, &QPushButton::clicked, this, [this] { SelectPicture(); });
    connect(rem, &QPushButton::clicked, this, [this] { RemovePicture(); });
    return p;
}

QWidget* TfPLUEdit::BuildWeb() {
    auto* p = new QWidget;
    AddCheck(p, "Web Item", "WEBITEM", 10, 10);
    AddField(p, "Short Description", "WEBSHORT", 'T', 0, 50, 320);
    return p;
}

// Fills the lists from the store's data. It has to run before LoadRecord, which finds each
// selection by its code and selects nothing when the code is not listed.
void TfPLUEdit::LoadLists() {
    auto fill = [this](const std::string& Field, const std::vector<std::string>& Entries) { FillList(FLists.at(Field), Entries); };
    std::vector<std::string> list;
    DM->AddDepartmentPairs(list);
    fill("DEPT", list);
    DM->AddGroupPairs(list);
    fill("GROUP", list);
    DM->AddOfferNamePairs(list);
    // The entry with the empty code comes first, so an item without an offer group has a row to
    // show, and choosing that row clears the field.
    list.insert(list.begin(), "=Not in Offer Group");
    fill("MIXMATCH", list);
    DM->GetTimedSaleNames(list);
    for (std::string& n : list) n = TrimmedText(n) + "=" + TrimmedText(n);
    list.insert(list.begin(), "=");
    fill("TIMESALE", list);
    list.clear();
    cbDefaultTax->clear();
    for (int i = 0; i < 6; ++i) {
        std::string rate = Store ? Store->GetTaxRate(i).ToString(4) : std::string("0");
        // Trailing zeros are cut only after a decimal point: "12.5000" becomes "12.5" and
        // "10.0000" first "10." and then "10". Without this test a rate of "10" would shrink to
        // "1". The loop stops at the point at the latest.
        if (rate.find('.') != std::string::npos) {
            while (rate.back() == '0') rate.pop_back();
            if (rate.back() == '.') rate.pop_back();
        }
        list.push_back(std::to_string(i) + "=" + rate + " %");
        cbDefaultTax->addItem(AnsiToQ(rate + " %"));
    }
    fill("TAX", list);
    // Setting the row here does not write the setting back, since that list listens only to the
    // operator's choice.
    cbDefaultTax->setCurrentIndex(Ini ? Ini->ReadInteger("Default", "TaxRate", 1) : 1);
    FPriorities.clear();
    const int priorities = LIni && LIni->ReadBoolSetting(kDevMode) ? 10 : 100;
    for (int n = 0; n < priorities; ++n) {
        std::string name = Ini ? TrimmedText(Ini->GetPriorityName(n)) : std::string();
        // A priority without a name gets its number as its name. ShowPriorities uses exactly that
        // match to tell the unnamed ones, so another placeholder here would make them all count as
        // named.
        FPriorities.emplace_back(n, name.empty() ? std::to_string(n) : name);
    }
    {
        // Blocked because the change would call ShowPriorities, which is called once directly
        // below in any case, also when the row was already 0.
        const QSignalBlocker quiet(cbShowPriorities);
        cbShowPriorities->setCurrentIndex(0);
    }
    ShowPriorities();
    list = {"=No Menu"};
    if (PLUEditLinks.MenuNames)
        for (const std::string& m : PLUEditLinks.MenuNames()) list.push_back(m);
    for (int n = 1; n <= 4; ++n) fill("MENU" + std::to_string(n), list);
}

// Opens the item table in code order and shows the first item. When opening fails, the error is
// told and the table stays closed; the methods that move or edit test for an active table or a
// current record, so the dialog can still be shown.
void TfPLUEdit::OpenTable() {
    LoadLists();
    TDMTable& t = Table();
    if (t.Active()) t.Close();
    t.IndexName = "PLNUL" + FStore;
    // Rows with status '#' are hidden from the editor. They never enter the grid, so RecordOfCode
    // answers 0 for them and Find reports them as not found.
    t.SetFilterText("PSTATUS<>'#'");
    t.SetFiltered(true);
    try {
        t.Open();
        t.First();
    } catch (const std::exception& e) {
        Say(FailureText(e, "The items", "read"), "Internal error");
        return;
    }
    btnMatrix->setVisible(Ini && Ini->ReadBoolSetting(kFashionEnabled));
    LoadGrid();
    // The lock comes before the load because LoadRecord writes the "in use" status line from
    // FReadOnly.
    TakeLock();
    LoadRecord();
}

void TfPLUEdit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Starts on the prices, since the kitchen tab may be hidden just below.
    Pages->setCurrentIndex(1);
    // The kitchen tab appears in every industry but general retail, and there only when the
    // setting turns it on.
    const bool kitchen = (Store && Store->GetIndustry() != indGeneralRetail) || (Ini && Ini->ReadBoolSetting(kKitchenInGeneral));
    Pages->setTabVisible(0, kitchen);
    const bool symp = Ini && Ini->ReadBoolSetting(kSympathetic);
    for (int n = 1; n <= 8; ++n) FChecks.at("KP" + std::to_string(n) + "_SYMP")->setVisible(!symp);
    gbPriceBreaks->setVisible(Config().PriceBreakEnabled);
    gbScale->setVisible(Config().PrintScale.ScaleType > 0);
    // Each kitchen flag names the printer on that kitchen port, as the server describes it.
    std::vector<std::string> ports;
    // One port per kitchen flag, in order, empty without a store. The answer is read by the same
    // positions further down, so it has to hold an entry for each of the eight ports.
    for (int n = 1; n <= 8; ++n) ports.push_back(Store ? Store->GetKitchenPrinterPort(n) : std::string());
    const std::vector<std::string> described = PrinterDescriptionsFromServer(ports);
    for (int n = 1; n <= 8; ++n)
        FChecks.at("KP" + std::to_string(n))->setText(AnsiToQ("KP " + std::to_string(n) + " - " + described[static_cast<size_t>(n - 1)]));
    // Kitchen and extras flags stand taller than the others.
    for (auto& [field, box] : FChecks) {
        const bool tall = KitchenPage->isAncestorOf(box) || Pages->widget(2)->isAncestorOf(box);
        box->resize(box->width(), tall ? 32 : 24);
    }
    // Every child control is filtered so that Ctrl+F opens the search wherever the focus is.
    // Installing the filter again on a later show does not double it, as Qt keeps one entry per
    // filter object.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    FitGridColumns();
    if (!Pages->currentWidget()) Pages->setCurrentIndex(1);
}

bool TfPLUEdit::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Taken here and swallowed, so a focused control does not also act on the key.
        // keyPressEvent covers the dialog itself.
        if (k->key() == Qt::Key_F && (k->modifiers() & Qt::ControlModifier)) {
            Find();
            return true;
        }
    }
    if (o == Notes->viewport() && e->type() == QEvent::MouseButtonRelease && Store && Store->GetTouchScreen()) {
        // A touch on a line prompts for it and replaces it.
        QTextCursor c = Notes->cursorForPosition(static_cast<QMouseEvent*>(e)->pos());
        const int line = c.blockNumber();
        QStringList lines = Notes->toPlainText().split('\n');
        std::string start;
        // BeginEdit stands last in the test, so a touch below the text or a line that cannot be
        // prompted for does not put the record in edit.
        if (line < lines.size() && TouchPromptStart(lines[line], start) && BeginEdit()) {
            try {
                // The prompt replaces one line of the array. The whole note is then joined with
                // "\r\n", the form it is stored in, while the box shows plain "\n".
                lines[line] = AnsiToQ(Hub().KeyBoardText(start, 250, "Enter String", true));
                if (const std::string c = CheckedSetTyped(Table(), "NOTES", "Notes", lines.join("\r\n")); !c.empty())
                    Say(c, "Sorry");
            } catch (const EAbort&) {
            }
            LoadRecord();
        }
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfPLUEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F && (e->modifiers() & Qt::ControlModifier)) {
        Find();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Qt holds back the resize event of a hidden widget until it is shown. The constructor's resize
// therefore does not reach this method before the grid and the pages exist.
void TfPLUEdit::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FitGridColumns();
    Rescale(width());
}

void TfPLUEdit::FitGridColumns() {
    // A third for the code, the rest for the caption, less the scroll bar's width.
    const int w = Grid->width() - Grid->verticalScrollBar()->sizeHint().width() - 17;
    Grid->setColumnWidth(0, w / 3);
    Grid->setColumnWidth(1, w - w / 3);
}

void TfPLUEdit::Rescale(int NewClientWidth) {
    // Changes of up to 30 pixels are ignored and not remembered, so small steps add up: from 1024,
    // a width of 1054 does nothing and 1055 rescales everything by 1055 / 1024.
    if (std::abs(NewClientWidth - FLayoutWidth) <= 30) return;
    const double ratio = static_cast<double>(NewClientWidth) / FLayoutWidth;
    FLayoutWidth = NewClientWidth;
    // The controls of the pages stretch with the form; labels and flags keep their width.
    std::vector<QWidget*> parents = {gbScale, gbPriceBreaks};
    for (int i = 0; i < Pages->count(); ++i) parents.push_back(Pages->widget(i));
    // Only direct children are scaled. The two group boxes are therefore listed as parents of
    // their own, and the inner parts of lists and text boxes are left to their owners. Heights and
    // vertical positions stay as they are.
    for (QWidget* parent : parents)
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect g = w->geometry();
            const bool keepWidth = qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w);
            w->setGeometry(static_cast<int>(g.left() * ratio), g.top(),
                           keepWidth ? g.width() : static_cast<int>(g.width() * ratio), g.height());
        }
}

// Rebuilds the grid and FGridRecs together, so that row r always belongs to record FGridRecs[r].
// It walks the whole table and afterwards returns to the record it started on, or to the first one
// when there was none.
void TfPLUEdit::LoadGrid() {
    TDMTable& t = Table();
    const uint32_t here = t.RecNo();
    FGridRecs.clear();
    Grid->setRowCount(0);
    // The walk moves the record, which must not happen under a pending edit. Outside Browse the
    // grid is left empty, so callers post or cancel first.
    if (t.State() != TDataSetState::Browse) return;
    std::vector<std::pair<QString, QString>> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        FGridRecs.push_back(t.RecNo());
        rows.emplace_back(AnsiToQ(TrimmedText(t.FieldByName("PLU_NUM").AsString())), AnsiToQ(TrimmedText(t.FieldByName("CAPTION").AsString())));
    }
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        auto* code = new QTableWidgetItem(rows[static_cast<size_t>(r)].first);
        code->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Grid->setItem(r, 0, code);
        Grid->setItem(r, 1, new QTableWidgetItem(rows[static_cast<size_t>(r)].second));
    }
    if (here != 0) t.GoTo(here);
    else if (!FGridRecs.empty()) t.GoTo(FGridRecs.front());
}

// The text a field's button shows. Money follows the configured decimals, or 2 without settings:
// 2.5 shows as "$2.50". Numbers use the field's own decimals except the package weight, which has
// 3; an empty number or date shows as blank.
std::string TfPLUEdit::ShownValue(const std::string& Field, char Kind) const {
    TDbfField& f = Table().FieldByName(Field);
    switch (Kind) {
    case 'M': {
        const int decimals = Ini ? static_cast<int>(Ini->DollarDecimals.GetValue()) : 2;
        return "$" + f.AsCurrency().ToString(decimals);
    }
    case 'N': return f.IsNull() ? std::string() : f.AsCurrency().ToString(Field == "PKG_WEIGHT" ? 3 : f.Decimals());
    case 'D': return f.IsNull() ? std::string() : FormatDateTime("dd/mm/yyyy", f.AsDateTime());
    default: return TrimmedText(f.AsString());
    }
}

// Copies the current record into the controls. FLoading stays set meanwhile so that the change
// signals do not write back. Called after a refused change, it also restores what the table really
// holds.
void TfPLUEdit::LoadRecord() {
    TDMTable& t = Table();
    if (!t.OnRecord()) return;
    FLoading = true;
    for (auto& [field, f] : FFields) f.Button->setText(AnsiToQ(ShownValue(field, f.Kind)));
    for (auto& [field, c] : FChecks) c->setChecked(t.FieldByName(field).AsBoolean());
    for (auto& [field, c] : FLists) {
        std::string code;
        // These fields are numeric, so their code is compared as plain digits, such as "3",
        // without the padding the text form may carry.
        if (field == "TAX" || field == "PRIORITY" || field == "DEPT" || field == "STUBS" || field == "PRNSCALE")
            code = std::to_string(t.FieldByName(field).AsInteger());
        else code = TrimmedText(t.FieldByName(field).AsString());
        if (field == "PSTATUS") {
            const std::string s = t.FieldByName(field).AsString();
            // An empty or blank status, or a letter the list does not offer, is shown as normal;
            // otherwise the first character is the code. This affects the display only and writes
            // nothing to the record.
            code = s.empty() || s == " " || std::string("!NSK").find(s[0]) == std::string::npos ? "   ." : s.substr(0, 1);
        }
        if (field == "CSYM" && code.empty()) code = "00";
        if (field == "PRIORITY" && c->findData(AnsiToQ(code)) < 0 && cbShowPriorities->currentIndex() != 0)
            cbShowPriorities->setCurrentIndex(0);   // a priority hidden as unnamed is shown with all
        c->setCurrentIndex(c->findData(AnsiToQ(code)));   // a code not listed selects nothing
    }
    const bool weigh = t.FieldByName("WEIGHITEM").AsBoolean();
    FFields.at("CONTENT").Button->setVisible(!weigh);
    FLists.at("CSYM")->setVisible(!weigh);
    Notes->setPlainText(AnsiToQ(t.FieldByName("NOTES").AsString()).replace("\r\n", "\n"));
    const std::string picture = TrimmedText(t.FieldByName("PICTURE").AsString());
    QPixmap pm;
    if (!picture.empty() && PosGlobals) pm.load(AnsiToQ(PosGlobals->MediaPath() + picture));
    if (pm.isNull()) PictureBox->clear();
    else PictureBox->setPixmap(pm.scaled(PictureBox->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Selecting the row by code does not raise the grid's click signal, so this does not lead back
    // into GoToRecord.
    const auto at = std::find(FGridRecs.begin(), FGridRecs.end(), t.RecNo());
    if (at != FGridRecs.end()) Grid->selectRow(static_cast<int>(at - FGridRecs.begin()));
    SetStatus(FReadOnly ? AnsiToQ("Item " + CurrentCode() + " is in use at another terminal.") : QString());
    // Remembers which item the operator is looking at. StillShown compares the record with this
    // code before a change or a post.
    FShownCode = CurrentCode();
    FLoading = false;
}

void TfPLUEdit::SetStatus(const QString& Text) { lStatus->setText(Text); }

// The trimmed code of the current record, or an empty string when the table is closed or on no
// record.
std::string TfPLUEdit::CurrentCode() const {
    TDMTable& t = Table();
    return t.Active() && t.RecNo() != 0 ? TrimmedText(t.FieldByName("PLU_NUM").AsString()) : std::string();
}

// Locks the current record and notes its number. When another terminal holds it, the item is still
// shown but FReadOnly makes BeginEdit refuse every change. FLocked has room for one record, so
// ReleaseLock has to come before a move to another.
void TfPLUEdit::TakeLock() {
    TDMTable& t = Table();
    FReadOnly = false;
    if (!t.OnRecord()) return;
    if (DM->RLock(t)) {
        FLocked = t.RecNo();
        return;
    }
    FReadOnly = true;
    Say("Item " + CurrentCode() + " is in use at another terminal.", "Sorry");
}

void TfPLUEdit::ReleaseLock() {
    // Unlocks by the remembered number and not by the current record, so it also works after the
    // table has already moved, as in EditPLU.
    if (FLocked != 0 && Table().Active()) Table().RUnlock(FLocked);
    FLocked = 0;
}

// The gate for changing a field of the shown item. It answers false, with nothing for the caller
// to write, when there is no record, when the item is locked elsewhere, or when the record no
// longer holds the item on screen.
bool TfPLUEdit::BeginEdit() {
    TDMTable& t = Table();
    if (!t.OnRecord()) return false;
    if (FReadOnly) {
        Say("Item " + CurrentCode() + " is in use at another terminal.", "Sorry");
        return false;
    }
    // An edit already open is kept, so several changes collect in it until one post.
    if (t.State() == TDataSetState::Browse) {
        // A record that has vanished is swallowed here because StillShown below finds the same
        // thing, tells the operator and shows another item.
        try {
            t.Edit();
        } catch (const EDbfRecordGone&) {
        }
    }
    return StillShown();
}

// Checks that the record still holds the code on screen, since a delete or a pack at another
// terminal can put a different item at the same number. If not, the edit is dropped, the lock
// released and the grid rebuilt. The answer is false even when the item is found again elsewhere,
// because what was typed is lost.
bool TfPLUEdit::StillShown() {
    TDMTable& t = Table();
    if (!t.Active() || FShownCode.empty()) return true;
    // The locked record is the one being edited; the current one is used only when no lock is
    // held, as for a read-only item.
    const uint32_t rec = FLocked ? FLocked : t.RecNo();
    try {
        records::EnsureRecordHolds(t, rec, "PLU_NUM", PadPluNum(FShownCode));
        return true;
    } catch (const EDbfRecordGone& e) {
        TDM::BugTrack(std::string("Item editor: ") + e.what());
    }
    const std::string code = FShownCode;
    // Cancelled before LoadGrid, which fills the grid only in Browse.
    if (t.State() != TDataSetState::Browse) t.Cancel();
    ReleaseLock();
    FShownCode.clear();
    Say("Item " + code + " was removed or moved at another terminal while it was shown here. What was typed was "
        "not saved, and no other item was changed.",
        "Sorry");
    // Shown again where it is now, or the first item when it is gone; the record left may
    // be past the end of the file now.
    t.GoNowhere();
    LoadGrid();
    // Codes are compared in their padded form, as the field holds them, so the text on screen has
    // to be padded first.
    const std::string stored = PadPluNum(code);
    uint32_t now = 0;
    for (const uint32_t r : FGridRecs) {
        t.GoTo(r);
        if (t.FieldByName("PLU_NUM").AsString() == stored) {
            now = r;
            break;
        }
    }
    if (now) t.GoTo(now);
    else if (!FGridRecs.empty()) t.GoTo(FGridRecs.front());
    TakeLock();
    LoadRecord();
    return false;
}

// A typed value into the record through the checked write; a refusal is told and the
// record left as it was.
bool TfPLUEdit::WriteTyped(const std::string& Field, const std::string& Label, const std::string& Value) {
    // The value is checked before BeginEdit, so a refused one does not leave the record in edit.
    if (const std::string c = FieldComplaint(Label, FieldRuleOf(Table(), Field), Value); !c.empty()) {
        Say(c, "Sorry");
        return false;
    }
    if (!BeginEdit()) return false;
    TCheckedWrite(Table()).Set(Field, Label, Value).Store();
    return true;
}

// Writes the pending edit; anything that moves the table calls this first. True means the caller
// may go on: nothing was pending, the post succeeded, or the edit was dropped because the item is
// gone. False means the record is still in edit and the caller must stay on it.
bool TfPLUEdit::PostPending() {
    TDMTable& t = Table();
    if (!t.Active() || t.State() == TDataSetState::Browse) return true;
    // Dropped and told when the record no longer holds the item: the editor can be left.
    if (!StillShown()) return true;
    try {
        TDbfField& code = t.FieldByName("PLU_NUM");
        // The code is put into its stored form before the post, so later comparisons with padded
        // codes find it.
        code.SetAsString(StoredPluCode(code.AsString()));
        t.Post();
    } catch (const EAbort&) {
        return false;   // the rules told the operator; the record stays in edit
    } catch (const std::exception& e) {
        Say(WriteFailure("The item", e), "Error");
        return false;
    }
    // Only the row of this record is refreshed, which avoids walking the whole table after each
    // post. A record not in the grid is passed over.
    const auto at = std::find(FGridRecs.begin(), FGridRecs.end(), t.RecNo());
    if (at != FGridRecs.end()) {
        const int r = static_cast<int>(at - FGridRecs.begin());
        Grid->item(r, 0)->setText(AnsiToQ(TrimmedText(t.FieldByName("PLU_NUM").AsString())));
        Grid->item(r, 1)->setText(AnsiToQ(TrimmedText(t.FieldByName("CAPTION").AsString())));
    }
    return true;
}

// Moves to a record number. A refused post stops it before the lock is given up, so the operator
// stays on the item with the edit still open.
void TfPLUEdit::GoToRecord(uint32_t RecNo) {
    if (!PostPending()) return;
    ReleaseLock();
    Table().GoTo(RecNo);
    TakeLock();
    LoadRecord();
}

void TfPLUEdit::Move(int How) {
    TDMTable& t = Table();
    if (!t.Active() || !PostPending()) return;
    ReleaseLock();
    switch (How) {
    case 0: t.First(); break;
    // Stepping past either end comes back to the end record, so the table is not left before the
    // first or after the last item.
    case 1: t.Prior(); if (t.Bof()) t.First(); break;
    case 2: t.Next(); if (t.Eof()) t.Last(); break;
    default: t.Last();
    }
    TakeLock();
    LoadRecord();
}

// Changes the order but not the item: the same record is current afterwards, so its lock is kept.
// The grid is rebuilt because its rows follow the index.
void TfPLUEdit::OrderBy(bool Code) {
    TDMTable& t = Table();
    if (!t.Active() || !PostPending()) return;
    const uint32_t here = t.RecNo();
    DM->SetIndexName(t, (Code ? "PLNUL" : "CAPTN") + FStore);
    if (here) t.GoTo(here);
    LoadGrid();
    LoadRecord();
}

// Both are needed: a scale type in the configuration and an item marked for the scale. Only then
// do the limits on price and code length apply.
bool TfPLUEdit::ScaleInUse() const {
    return Config().PrintScale.ScaleType > 0 && Table().FieldByName("PRNSCALE").AsInteger() != 0;
}

// Prompts for one field according to its kind. A cancelled prompt leaves the screen as it is, a
// failed write is told, and otherwise the record is loaded again. The value stays in the pending
// edit and is not posted here.
void TfPLUEdit::EditField(const std::string& Field) {
    const auto it = FFields.find(Field);
    if (it == FFields.end()) return;
    const char kind = it->second.Kind;
    TDMTable& t = Table();
    if (!t.Active() || t.RecNo() == 0) return;
    try {
        TDbfField& f = t.FieldByName(Field);
        if (kind == 'M') {
            const Currency was = f.AsCurrency();
            const Currency now = Hub().KeyBoardMoney(was, "Enter Money");
            // An unchanged amount returns before WriteTyped, so looking at a price and confirming
            // it does not open an edit.
            if (now == was) return;
            if (ScaleInUse() && !ScalePriceFits(now)) {
                Say("Printing scale is used. The PLU price must be less than $10,000", "Error");
                return;
            }
            if (!WriteTyped(Field, it->second.Label, now.ToString(4))) return;
            const auto prices = PriceFields();
            const auto p = std::find(prices.begin(), prices.end(), Field);
            // The focus moves to the next level only once the price is accepted. PRICE2 has
            // position 1 and leads to 2, PRICE3; PRICE6 gives (5 + 1) % 6 = 0 and returns to
            // PRICE1.
            if (p != prices.end()) FFields.at(prices[static_cast<size_t>((p - prices.begin() + 1) % 6)]).Button->setFocus();
        } else if (kind == 'N') {
            const Currency was = f.AsCurrency();
            const Currency now = Hub().KeyBoardFloat(was, false, "Enter Number");
            if (now == was) return;
            if (!WriteTyped(Field, it->second.Label, now.ToString(4))) return;
        } else if (kind == 'D') {
            // An empty date starts the prompt at the current day.
            TDateTime d = f.IsNull() ? TClock::Now() : f.AsDateTime();
            if (!PLUEditLinks.EnterDate || !PLUEditLinks.EnterDate(d, "Select date")) return;
            if (!BeginEdit()) return;
            // Only the day is kept: floor cuts the time of day, so 45000.75 is stored as 45000.
            t.FieldByName(Field).SetAsDateTime(TDateTime(std::floor(d.Value)));
        } else {
            const std::string now = Hub().KeyBoardText(TrimmedText(f.AsString()), FieldPromptWidth(t, Field), "Enter String", true);
            if (Field == "WEBSHORT" && now == TrimmedText(f.AsString())) return;
            if (!WriteTyped(Field, it->second.Label, now)) return;
        }
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        Say(WriteFailure("The item", e), "Error");
    }
    LoadRecord();
}

// Refills the priority list, with or without the unnamed ones, and selects the former priority
// again by its number, since its row may have changed. If it is no longer listed, nothing is
// selected.
void TfPLUEdit::ShowPriorities() {
    QComboBox* list = FLists.at("PRIORITY");
    const QVariant kept = list->currentData();
    const bool namedOnly = cbShowPriorities->currentIndex() == 1;
    std::vector<std::string> entries;
    for (const auto& [n, name] : FPriorities)
        if (!namedOnly || name != std::to_string(n)) entries.push_back(std::to_string(n) + "=" + name);
    // The former value is put back rather than false, because LoadRecord can trigger this refill
    // while it is still loading.
    const bool loading = FLoading;
    FLoading = true;
    FillList(list, entries);
    list->setCurrentIndex(kept.isValid() ? list->findData(kept) : -1);
    FLoading = loading;
}

// Renames the selected priority in the settings. This is written at once and applies to every item
// with that priority; it is no part of the item's pending edit.
void TfPLUEdit::RenamePriority() {
    QComboBox* list = FLists.at("PRIORITY");
    if (list->currentIndex() < 0 || !Ini) return;
    const int n = list->currentData().toInt();
    const std::string old = QToAnsi(list->currentText());   // not typed: the list's own row, a stored name
    std::string name;
    try {
        name = TrimmedText(Hub().KeyBoardText(old, 30, "Enter New Priority Name", true));
    } catch (const EAbort&) {
        return;
    }
    if (name.empty() || name == old) return;
    // kept in the settings' VALUE, whose code page has no "€"; one line of a kitchen ticket
    TFieldRule rule = SettingRule(TDBFIni::kValueWidth);
    rule.Lines = false;
    if (const std::string c = FieldComplaint("Priority Name", rule, name); !c.empty()) {
        Say(c, "Sorry");
        return;
    }
    try {
        Ini->SetPriorityName(n, name);   // checked above
    } catch (const std::exception& e) {
        Say(WriteFailure("The priority name", e), "Error");
        return;
    }
    // The list in memory is corrected as well, so ShowPriorities can show the new name without
    // reading the settings again.
    for (auto& [code, shown] : FPriorities)
        if (code == n) shown = name;
    ShowPriorities();
}

void TfPLUEdit::ListChosen(const std::string& Field, int Index) {
    if (FLoading || Index < 0) return;
    QComboBox* c = FLists.at(Field);
    // On refusal the record is loaded again, which puts the list back to the stored choice.
    if (!BeginEdit()) {
        LoadRecord();
        return;
    }
    const std::string code = QToAnsi(c->itemData(Index).toString());
    TDbfField& f = Table().FieldByName(Field);
    // Departments and priorities are stored by code, since their row need not equal it: with only
    // named priorities shown, row 2 may be priority 7. The fields on the next line are listed from
    // 0 without gaps, so there the row is the value.
    if (Field == "DEPT" || Field == "PRIORITY") f.SetAsInteger(std::atoi(code.c_str()));
    else if (Field == "TAX" || Field == "STUBS" || Field == "PRNSCALE") f.SetAsInteger(Index);
    else if (Field.rfind("MENU", 0) == 0) f.SetAsString(StoredMenuCode(code));
    else if (Field == "PSTATUS") f.SetAsString(code == "   ." ? " " : code);   // "Normal" is kept as a blank
    else f.SetAsString(code);
    LoadRecord();
}

// A code typed for an item: its field, the store server's lines and the menus carry it.
std::string TfPLUEdit::CodeComplaint(const std::string& Code) {
    return FieldComplaint("PLU Number", FieldRuleOf(Table(), "PLU_NUM"), Code);
}

// Asks for a free code and a caption before the table is touched, so leaving either prompt changes
// nothing. An empty code ends the action; the caption is asked again until it is accepted or the
// prompt is cancelled.
void TfPLUEdit::AddItem() {
    if (!PLUEditLinks.EnterScanner) return;
    TDMTable& t = Table();
    try {
        std::string code;
        for (;;) {
            code = UpperText(TrimmedText(PLUEditLinks.EnterScanner("", 16, "Enter/Scan a unique PLU number")));
            if (code.empty()) return;
            if (const std::string c = CodeComplaint(code); !c.empty()) {
                Say(c, "Sorry");
                continue;
            }
            if (!ItemCodeInUse(*DMS, t, code)) break;
            Say("PLU Number already in use.", "Error");
        }
        std::string caption;
        for (;;) {
            caption = Hub().KeyBoardText("", FieldPromptWidth(t, "CAPTION"), "Enter product Caption", true);
            if (TrimmedText(caption).empty()) {
                Say("A Valid Caption is required before saving the PLU details", "Enter Valid Caption");
                continue;
            }
            const std::string c = FieldComplaint("Caption", FieldRuleOf(t, "CAPTION"), caption);
            if (c.empty()) break;
            Say(c, "Sorry");
        }
        // The item on screen is posted and unlocked before the append, which leaves its record.
        if (!PostPending()) return;
        ReleaseLock();
        t.Append();
        try {
            t.FieldByName("PLU_NUM").SetAsString(StoredPluCode(code));   // checked above: a scanned code
            TCheckedWrite(t).Set("CAPTION", "Caption", caption).Store();
            // No selected default rate gives -1, which is raised to rate 0.
            t.FieldByName("TAX").SetAsInteger(std::max(0, cbDefaultTax->currentIndex()));
            t.Post();
        } catch (...) {
            // A failed append is cancelled so that no half-filled record stays in edit; the error
            // then goes on to the handlers below.
            if (t.State() != TDataSetState::Browse) t.Cancel();
            throw;
        }
        const uint32_t added = t.RecNo();
        LoadGrid();
        t.GoTo(added);
        TakeLock();
        LoadRecord();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The item", "added"), "Error");
    }
}

// Gives the item a new code. The typed code has to fit the field, have the scale's length when a
// scale is used, differ from the old one and be free. RenumberItem then also gets the menu table,
// and the menus are copied only when the report counts changed rows.
void TfPLUEdit::ChangeCode() {
    if (!PLUEditLinks.EnterScanner || !DMS) return;
    TDMTable& t = Table();
    if (!t.Active() || t.RecNo() == 0) return;
    try {
        // Read before renumbering, because the record holds the new code afterwards and the
        // request to the server names the old one.
        const std::string old = CurrentCode();
        const std::string code = UpperText(TrimmedText(PLUEditLinks.EnterScanner(old, 16, "Enter / Scan PLU Number")));
        if (code.empty()) return;
        if (const std::string c = CodeComplaint(code); !c.empty()) {
            Say(c, "Sorry");
            return;
        }
        if (ScaleInUse() && !ScaleCodeFits(code, Config().PrintScale.PluLength)) {
            Say("Printing scale is used. The PLU number must be " + std::to_string(Config().PrintScale.PluLength) +
                    " digits long.",
                "Error");
            return;
        }
        if (code == old) return;
        if (ItemCodeInUse(*DMS, t, code)) {
            Say("PLU Number already in use.", "Error");
            return;
        }
        if (FReadOnly) {
            Say("Item " + old + " is in use at another terminal.", "Sorry");
            return;
        }
        // Other pending changes are posted under the old code first; if they are refused, the code
        // is not changed.
        if (!PostPending()) return;
        TRenumberReport report;
        RenumberItem(t, DM->tTOVNMenu, DM->tPLUSA_, code, report, [](const std::string& s) { TDM::BugTrack(s); });
        Hub().Tx(RequestLine({"STORE", FStore, "PLU", "ONE", old}), 3, false);
        if (report.MenuRows > 0 && PLUEditLinks.CopyMenuTable) PLUEditLinks.CopyMenuTable();
        const uint32_t here = t.RecNo();
        LoadGrid();
        t.GoTo(here);
        LoadRecord();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The item", "renumbered"), "Error");
        LoadRecord();
    }
}

void TfPLUEdit::ChangeCaption() {
    TDMTable& t = Table();
    if (!t.Active() || t.RecNo() == 0) return;
    try {
        const std::string was = TrimmedText(t.FieldByName("CAPTION").AsString());
        const std::string now = Hub().KeyBoardText(was, FieldPromptWidth(t, "CAPTION"), "Enter String", true);
        if (now == was) return;
        // Checked before the menus take it too.
        if (const std::string c = FieldComplaint("Caption", FieldRuleOf(t, "CAPTION"), now); !c.empty()) {
            Say(c, "Sorry");
            LoadRecord();
            return;
        }
        if (FReadOnly) {
            Say("Item " + CurrentCode() + " is in use at another terminal.", "Sorry");
            return;
        }
        // Menu rows are updated only after this general question, and each one is asked about
        // again by its title.
        if (Hub().MessageYesNo("Update the menus with the new caption?", "Update Menus")) {
            UpdateMenuCaptions(DM->tTOVNMenu, CurrentCode(), now, [&](const std::string& Title) {
                return Hub().MessageYesNo("Update menu item \"" + Title + "\" to \"" + now + "\" ?", "Update Menu");
            });
            if (PLUEditLinks.CopyMenuTable) PLUEditLinks.CopyMenuTable();
        }
        // Unlike other fields, the caption is posted at once instead of waiting in the edit, which
        // also updates its grid row.
        if (WriteTyped("CAPTION", "Caption", now)) PostPending();
    } catch (const EAbort&) {
    } catch (const EFieldValue& e) {
        Say(FailureText(e, "The caption", "saved"), "Sorry");   // the menus' narrower fields: nothing written
    } catch (const std::exception& e) {
        Say(WriteFailure("The item", e), "Error");
    }
    LoadRecord();
}

// Looks up an item by code, or by caption when the answer starts with '?': "?tea" is turned to
// upper case and searched as "TEA". One or more caption hits open the list page, while a code goes
// straight to its record.
void TfPLUEdit::Find() {
    if (!PLUEditLinks.EnterScanner || !DMS) return;
    try {
        const std::string answer = UpperText(TrimmedText(PLUEditLinks.EnterScanner("", 16, "Scan PLU number or ? for caption")));
        if (answer.empty()) return;
        if (answer[0] == '?') {
            const auto hits = FindItemsByCaption(*DMS, answer.substr(1));
            if (hits.empty()) {
                Say("No matching items found.", "Sorry!");
                return;
            }
            ShowCaptionHits(hits);
            return;
        }
        TSQL_PLU probe(*DMS);
        if (!probe.Find(answer)) {
            Say("PLU Number not found.", "Sorry");
            return;
        }
        // The search ran on the data connection, not on the edit table, so the code it found still
        // has to be turned into a record number there.
        const uint32_t rec = RecordOfCode(probe.GetPLUNum());
        if (rec == 0) {   // hidden from the editor
            Say("PLU Number not found.", "Sorry");
            return;
        }
        GoToRecord(rec);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The item", "found"), "Error");
    }
}

void TfPLUEdit::ShowCaptionHits(const std::vector<std::string>& Entries) {
    CaptionList->clear();
    for (const std::string& e : Entries) {
        // Entries are "code=caption": the row shows the caption and carries the code for
        // CaptionHitChosen. Without '=', npos + 1 is 0, so the whole text is shown.
        auto* item = new QListWidgetItem(AnsiToQ(e.substr(e.find('=') + 1)), CaptionList);
        item->setData(Qt::UserRole, AnsiToQ(Before(e)));
    }
    Book->setCurrentIndex(1);
}

void TfPLUEdit::CaptionHitChosen(int Row) {
    // The field pages come back first, so they also return when the row is not valid or the item
    // has no record in the grid.
    Book->setCurrentIndex(0);
    if (Row < 0 || Row >= CaptionList->count()) return;
    if (const uint32_t rec = RecordOfCode(QToAnsi(CaptionList->item(Row)->data(Qt::UserRole).toString())))
        GoToRecord(rec);
}

// Finds a code by stepping through the records of the grid, so hidden items are not found and 0 is
// returned. The steps move the table, so pending changes are posted before and the former record
// is made current again; the lock is not touched.
uint32_t TfPLUEdit::RecordOfCode(const std::string& Code) {
    TDMTable& t = Table();
    if (!PostPending()) return 0;
    const std::string stored = PadPluNum(Code);
    const uint32_t here = t.RecNo();
    uint32_t found = 0;
    for (size_t i = 0; i < FGridRecs.size() && found == 0; ++i) {
        t.GoTo(FGridRecs[i]);
        if (t.FieldByName("PLU_NUM").AsString() == stored) found = FGridRecs[i];
    }
    if (here) t.GoTo(here);
    return found;
}

void TfPLUEdit::MatrixClick() {
    TDMTable& t = Table();
    // Posted first, so the matrix opens on an item whose changes are already stored.
    if (!t.Active() || t.RecNo() == 0 || !PostPending()) return;
    TfMatrix m(this);
    m.ShowMatrix(t.FieldByName("PLU_NUM").AsString(), TrimmedText(t.FieldByName("CAPTION").AsString()));
}

void TfPLUEdit::SelectPicture() {
    TfImageBrowser* b = PLUEditLinks.ImageBrowser ? PLUEditLinks.ImageBrowser() : nullptr;
    if (!b || b->Execute() != QDialog::Accepted) return;
    std::string file = b->SelectedFile();
    // Only the name after the last '/' is kept, so "media/tea.png" is stored as "tea.png".
    // LoadRecord puts the media path in front again when it loads the picture.
    const auto slash = file.find_last_of('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    if (file.empty()) return;
    if (!PictureNameFits(file)) {
        Say("Image file names are limited to 30 chars.", "Sorry!");
        return;
    }
    if (!BeginEdit()) return;
    Table().FieldByName("PICTURE").SetAsString(file);
    LoadRecord();
}

void TfPLUEdit::RemovePicture() {
    if (!PosGlobals || !PosGlobals->MessageYesNo("Remove picture for this PLU?", "Confirm")) return;
    if (!BeginEdit()) return;
    // Only the item's reference is cleared; the image file itself is not touched here.
    Table().FieldByName("PICTURE").SetAsString("");
    LoadRecord();
}

void TfPLUEdit::InsertNoteLine() {
    try {
        // The prompt comes before BeginEdit, so cancelling it opens no edit.
        const std::string line = Hub().KeyBoardText("", 250, "Enter String", true);
        if (!BeginEdit()) return;
        TDbfField& f = Table().FieldByName("NOTES");
        std::string text = f.AsString();
        // Leading blanks and tabs are removed. For a note of nothing but blanks the search gives
        // npos, which min reduces to the length, so the text becomes empty and the new line is
        // stored without a line break before it.
        text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
        if (const std::string c = CheckedSet(Table(), "NOTES", "Notes", text.empty() ? line : text + "\r\n" + line); !c.empty())
            Say(c, "Sorry");
    } catch (const EAbort&) {
    }
    LoadRecord();
}

void TfPLUEdit::DeleteNoteLine() {
    // A block is one line of the stored note even when it is wrapped on screen, so its number is
    // the index into the split text.
    const int line = Notes->textCursor().blockNumber();
    QStringList lines = Notes->toPlainText().split('\n');
    if (lines.isEmpty() || line >= lines.size() || !BeginEdit()) return;
    lines.removeAt(line);
    Table().FieldByName("NOTES").SetAsString(QToAnsi(lines.join("\r\n")));   // not typed: the stored lines less one
    LoadRecord();
}

void TfPLUEdit::SendClick() {
    if (!PostPending() || !PLUEditLinks.SendItems) return;
    // The send copies the item table under its table lock: this editor's record lock
    // waits meanwhile.
    ReleaseLock();
    PLUEditLinks.SendItems();
    // Another terminal may have locked the item during the send. TakeLock then turns the editor
    // read-only, and LoadRecord shows that along with the current values.
    TakeLock();
    LoadRecord();
}

void TfPLUEdit::DoneClick() {
    // Disabled during the post so that a second press cannot start another one while a message is
    // open.
    btnDone->setEnabled(false);
    const bool posted = PostPending();
    btnDone->setEnabled(true);
    if (posted) accept();
}

// Deletes the shown item. Pending changes are cancelled rather than posted, as they would be lost
// with the record anyway, and the item the table stands on afterwards is locked and shown.
void TfPLUEdit::DeleteClick() {
    TDMTable& t = Table();
    if (!t.Active() || t.RecNo() == 0) return;
    if (FReadOnly) {
        Say("Item " + CurrentCode() + " is in use at another terminal.", "Sorry");
        return;
    }
    try {
        if (t.State() != TDataSetState::Browse) t.Cancel();
        if (!StillShown()) return;   // a pack at another terminal put another item at this record
        const uint32_t gone = t.RecNo();
        t.Delete();
        // The lock is released by the number noted before the delete, because the table may stand
        // on another record by now.
        if (FLocked == gone) {
            t.RUnlock(gone);
            FLocked = 0;
        }
        const uint32_t here = t.RecNo();
        LoadGrid();
        if (here) t.GoTo(here);
        TakeLock();
        LoadRecord();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The item", "deleted"), "Error");
    }
}

void TfPLUEdit::closeEvent(QCloseEvent* e) {
    // A change not yet posted is posted by every way of closing; one the rules refuse
    // keeps the editor open.
    if (!PostPending()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfPLUEdit::done(int r) {
    // Repeated here because Done and Escape arrive without closeEvent. After an earlier successful
    // post it finds nothing pending and goes on.
    if (!PostPending()) return;
    CloseEditor();
    QDialog::done(r);
}

// Gives back the lock, closes the table and refreshes the data connection. FClosed makes it run
// once, whether done() or the destructor comes first, and is set before the work so a failure is
// not tried again. Errors are only logged, since none may leave a destructor.
void TfPLUEdit::CloseEditor() {
    if (FClosed || !DM) return;
    FClosed = true;
    TDMTable& t = Table();
    try {
        if (t.Active() && t.State() != TDataSetState::Browse) t.Cancel();   // refused on the way out
        // Has to precede Close: ReleaseLock unlocks only while the table is active.
        ReleaseLock();
        if (t.Active()) t.Close();
        if (DMS && DMS->Connected()) DMS->Refresh(true, true);
        if (PLUEditLinks.CopyMenuTable) PLUEditLinks.CopyMenuTable();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Closing the item editor: ") + e.what());
    }
}

void EditPLUs(QWidget* Owner) {
    TfPLUEdit f(Owner);
    f.OpenTable();
    if (f.height() < 620) f.setWindowFlag(Qt::FramelessWindowHint);
    f.exec();
}

// Opens the editor on one item. OpenTable shows and locks the first item, then the code is
// searched in its stored form. When it is not found, this is told and the editor still opens on
// the first item.
void EditPLU(const std::string& Code, QWidget* Owner) {
    TfPLUEdit f(Owner);
    f.OpenTable();
    TDMTable& t = DM->tEditPLU;
    const std::string stored = StoredPluCode(Code);
    bool found = false;
    if (t.Active()) {
        const uint32_t here = t.RecNo();
        found = DM->FindKey(t, stored, true);
        // A failed search may have moved the table, so it is put back on the record that is shown
        // and locked.
        if (!found && here) t.GoTo(here);
    }
    if (!found) {
        Say("Could not find the requested PLU: \"" + Code + "\"", "Sorry");
    } else {
        // The table already stands on the item, but going through GoToRecord releases the first
        // item's lock, takes this one's and fills the controls.
        f.GoToRecord(t.RecNo());
    }
    f.exec();
}
