/*
 * Builds the store options page: its tabs of controls, the rows that tie a control's name to the
 * reading and writing of one setting, and the prompts that a press on a box opens. OpenPage loads
 * the settings through the rows and then records in FShown what the controls show; ClosePage runs
 * Save, which checks and hands on the values that differ from that record. ValueOf and SetValue
 * translate between a control and its text for both. The current store and a few other choices are
 * written at once, and a store's name and update paths travel in FStoreRecord to the store list
 * instead of through the settings.
 */
#include "ui/setup/General.h"

#include "common/Cents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "bpl/menu/ZelMenu.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelStartup.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/setup/ZelExport.h"
#include "common/Errors.h"
#include "ui/controls/TabColours.h"
#include "ui/services/FailureText.h"
#include "ui/setup/BoundControls.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/shell/KeyEntryModel.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/shell/Welcome.h"

namespace {
// Object name first, caption second. The constructor finds a sheet by its object name, while
// TabIndex finds a tab by its caption, so a changed caption must also be changed where TabIndex or
// TabShown is asked for it. The order here is the order of the tabs, and OpenPage relies on
// General being first.
const char* const kTabs[15][2] = {
    {"General", "General"},           {"Registration", "Misc Options"}, {"tsFs", "Frequent Shopper"},
    {"Rates", "Tax / Discounts"},     {"tsClerks", "Clerks"},           {"tsTables", "Tables"},
    {"KitchenPrint", "Kitchen Printing"}, {"ReceiptPrint", "Receipt Printing"}, {"Receipt", "Receipt Msgs"},
    {"TabSheet1", "Bill Msgs"},       {"tsOnlineUpdate", "Online Update"}, {"tsLayby", "Layby"},
    {"TabSheet2", "Minus"},           {"TabSheet3", "Dealer"},          {"tabMatrix", "Matrix"}};

// These boxes belong to the store's record in the store list. EnableStoreList opens and shuts them
// together, and OpenPage and StoreChosen add them to FShown by name because AddRows gives them no
// row.
const char* const kStoreListBoxes[] = {"eStoreName",   "eUpdatePath1", "eUpdatePath2", "eUpdatePath3",
                                       "eUpdatePath4", "eUpdatePath5", "eUpdatePath6"};

// Without PosGlobals there is nothing to show the message with, so it is dropped and the caller
// carries on.
void Tell(const std::string& Text, const char* Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// Builders of the controls; each widget is named as the binder's row names it.
QGroupBox* Group(const QString& title, QWidget* parent) {
    auto* g = new QGroupBox(title, parent);
    return g;
}
} // namespace

// The order of the steps matters: the sheets are made first, then filled, then AddRows ties
// settings to them, and only then are the event filters and signals connected, since those look up
// controls that must already exist. No setting is loaded into the rows' controls here; that waits
// for OpenPage.
TfGeneral::TfGeneral(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, QStringLiteral("Setup Store Options"), Host), Links(std::move(L)) {
    setObjectName("fGeneral");
    QFont f(QStringLiteral("Tahoma"));
    // A size in pixels does not follow the screen's font scaling, which keeps the text in step
    // with the fixed page size set below.
    f.setPixelSize(13);
    setFont(f);
    resize(662, 613);
    // Settled once for the life of the page. A new Terminal ID saved from this page does not
    // change it, so the Online Update tab and the store list boxes keep the state they had when
    // the page was built.
    FTerminal001 = LIni && LIni->GetTermID() == "001";

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    outer->addWidget(Pages, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(47);
    auto* pl = new QHBoxLayout(Panel1);
    ID_TouchScreen = new QCheckBox(QStringLiteral("Touch Screen Operation"), Panel1);
    ID_TouchScreen->setObjectName("ID_TouchScreen");
    pl->addWidget(ID_TouchScreen);
    outer->addWidget(Panel1);

    // Looked up with operator[], which adds a null widget for a name that is not there. A sheet
    // name used below must therefore match the first column of kTabs letter for letter.
    std::map<QString, QWidget*> sheet;
    for (auto& t : kTabs) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(t[0]));
        Pages->addTab(w, QString::fromLatin1(t[1]));
        sheet[QString::fromLatin1(t[0])] = w;
    }
    // --- General
    {
        QWidget* p = sheet["General"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = Group("Global Options", p);
        auto* gl = new QGridLayout(g);
        auto* dataPath = b.Named(new QLineEdit(g), "ID_DataPath");
        // Shown for information only: it has no row in AddRows and gets no prompt, and the button
        // beside it opens the folder without changing the path.
        dataPath->setReadOnly(true);
        dataPath->setText(PosGlobals ? AnsiToQ(PosGlobals->DataPath()) : QString());
        auto* find = b.Named(new QPushButton(QStringLiteral("..."), g), "CM_FindPath");
        find->setFixedWidth(32);
        connect(find, &QPushButton::clicked, this, [this] { CM_FindPath(); });
        gl->addWidget(new QLabel("Data Path"), 0, 0);
        gl->addWidget(dataPath, 0, 1, 1, 3);
        gl->addWidget(find, 0, 4);
        gl->addWidget(new QLabel("HQ Store ID\n(Sales.ECR)"), 1, 0);
        gl->addWidget(b.Edit("ID_StoreID", 3), 1, 1);
        gl->addWidget(new QLabel("No."), 1, 2);
        // Left empty here because the choices are the stores of the store list, which Load reads
        // each time the page opens.
        ID_StoreNum = b.Combo("ID_StoreNum", {});
        gl->addWidget(ID_StoreNum, 1, 3);
        gl->addWidget(b.Edit("eStoreName", 16), 2, 1, 1, 3);
        SetBoxLabel(findChild<QLineEdit*>("eStoreName"), "Store Name");
        gl->addWidget(new QLabel("Phone"), 3, 0);
        gl->addWidget(b.Edit("ID_RegPhone", 0), 3, 1);
        gl->addWidget(new QLabel("Fax"), 3, 2);
        gl->addWidget(b.Edit("ID_RegFax", 0), 3, 3);
        gl->addWidget(new QLabel("Address"), 4, 0);
        gl->addWidget(b.Edit("ID_RegCust1", 0), 4, 1, 1, 3);
        gl->addWidget(b.Edit("ID_RegCust2", 0), 5, 1, 1, 3);
        // The position is the stored value and also the number of decimals: "0.12" is at index 2
        // and stands for two.
        const QStringList decs = {"0", "0.1", "0.12", "0.123"};
        gl->addWidget(new QLabel("Qty"), 6, 0);
        gl->addWidget(b.Combo("ID_QtyDecs", decs), 6, 1);
        gl->addWidget(new QLabel("$$$"), 6, 2);
        gl->addWidget(b.Combo("ID_DollarDecs", decs), 6, 3);
        gl->addWidget(new QLabel("Industry Type"), 7, 0);
        gl->addWidget(b.Combo("ID_Industry", {"General Retail", "Fine Dining", "Clerk Interrupt", "Bistro"}), 7, 1, 1, 3);
        gl->addWidget(new QLabel("Primary Menu"), 8, 0);
        gl->addWidget(b.Edit("ID_ColsMain", 1), 8, 1);
        gl->addWidget(new QLabel("Secondary Menu"), 8, 2);
        gl->addWidget(b.Edit("ID_ColsSecond", 1), 8, 3);
        gl->addWidget(new QLabel("Popup/Search Menu"), 9, 0);
        gl->addWidget(b.Edit("ID_ColsPopup", 1), 9, 1);
        gl->addWidget(new QLabel("Pizza Menu"), 9, 2);
        gl->addWidget(b.Edit("ePizzaColumns", 1), 9, 3);
        gl->addWidget(new QLabel("Update Stock and PLUs"), 10, 0);
        // As with the other fixed lists, the index of the choice is what gets stored: "After a
        // Sale" is 2. Putting a new choice in the middle would change the meaning of values
        // already stored; add it at the end.
        gl->addWidget(b.Combo("ID_Update", {"Manual Update - From Menu", "When DozAvidav Starts", "After a Sale",
                                            "After Completing Z Report", "Before a Sale"}),
                      10, 1, 1, 3);
        gl->addWidget(new QLabel("Search Fields"), 11, 0);
        auto* fields = b.Named(new QListWidget(g), "chlSearchFields");
        // These texts are themselves stored, joined by semicolons, and SetValue looks for them in
        // the stored text. Renaming one would lose its tick in stores that have it saved.
        for (const char* s : {"Caption", "Notes", "StockCode"}) {
            auto* it = new QListWidgetItem(QString::fromLatin1(s), fields);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
        fields->setFixedHeight(64);
        gl->addWidget(fields, 11, 1);
        gl->addWidget(b.Check("chSearchStart", QStringLiteral("\"Starts with\" search")), 11, 2, 1, 2);
        gl->addWidget(b.Check("chGeneralKP", "Enable Kitchen Printers In General Retail"), 12, 0, 1, 4);
        v->addWidget(g);
        auto* loc = Group("Local Options", p);
        auto* ll = new QGridLayout(loc);
        ll->addWidget(new QLabel("Terminal ID"), 0, 0);
        ll->addWidget(b.Edit("ID_PSID", 3), 0, 1);
        // Typed to replace the code; the stored one is never shown.
        ll->addWidget(new QLabel("New Master Code"), 0, 2);
        auto* master = b.Edit("eMasterCode", 16);
        master->setEchoMode(QLineEdit::Password);
        ll->addWidget(master, 0, 3);
        ll->setColumnStretch(4, 1);
        v->addWidget(loc);
        v->addStretch(1);
        // Below the General tab's boxes, where its room is: below the tabs it would push
        // the page past the screen.
        outer->removeWidget(Panel1);
        // removeWidget only takes the panel out of the layout; it stays a child of the page until
        // it is given its new parent here.
        Panel1->setParent(p);
        v->addWidget(Panel1);
    }
    // --- Misc Options
    {
        QWidget* p = sheet["Registration"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = Group("Global Options", p);
        auto* gl = new QGridLayout(g);
        int r = 0;
        // Puts two controls side by side and moves on to the next row; with a null second control
        // the first one spans both columns. The counter r is left at the first free row, where the
        // two forms below are placed.
        auto pair = [&](QWidget* a, QWidget* c) {
            gl->addWidget(a, r, 0, 1, c ? 1 : 2);
            if (c) gl->addWidget(c, r, 1);
            ++r;
        };
        pair(b.Check("ID_OptAllowQtySubMenu", "Allow Ask Quantity on SubMenu"), b.Check("ID_OptShowNotes", "Popup PLU Notes"));
        pair(b.Check("ID_OptHidePrice", "Hide Price on Price Edit Buttons"), b.Check("ID_OptVIP", "Allow VIP Sales"));
        // Qt takes a single ampersand in a caption as the mark of a shortcut key, so it is doubled
        // to show one. The row in AddRows names the same field with one ampersand because that
        // text is not a caption.
        pair(b.Check("chItemMenuDetails", "Show Menu1 && Menu2 on Item Details"),
             b.Check("ID_OptAskDelivery", "Ask If Being Delivered"));
        pair(b.Check("ID_OptVIPSurch", "Allow VIP Sales during Surcharge"), b.Check("ID_OptBeep", "Enable Sound"));
        pair(b.Check("ID_OptAskQuotation", "Ask if this is a quote before suspend"),
             b.Check("ID_OptItemCost", "Display item-cost Data"));
        pair(b.Check("chSpecialDiscount", "Allow a discount on Specials"), b.Check("chAlwaysShowQty", "Show Qty for modifiers"));
        pair(b.Check("chUseStokCode", "If Plu Item Not Found Use Stock Code"),
             b.Check("chFlagsKp", "Only ask if there is KP involved"));
        pair(b.Check("chEditPrepQty", "Edit condiment/prep item qty after save"),
             b.Check("chAddPLName", "Add the price level name to an item when it is sold"));
        // Two columns of prompts keep the tab within the page's height.
        auto* form = new QFormLayout;
        form->addRow("Backup Prompt", b.Combo("cbBackupPrompt", {"Daily", "Weekly", "Never"}));
        auto* flags = new QHBoxLayout;
        flags->addWidget(b.Spin("spFlagsY", 1, 20));
        flags->addWidget(new QLabel("x"));
        flags->addWidget(b.Spin("spFlagsX", 4, 20));
        form->addRow("Table flags number", flags);
        auto* seats = new QHBoxLayout;
        seats->addWidget(b.Spin("spSeatsY", 1, 20));
        seats->addWidget(new QLabel("x"));
        seats->addWidget(b.Spin("spSeatsX", 4, 20));
        form->addRow("Seats number", seats);
        form->addRow("Table save timeout", b.Spin("spAutosaveTimeout", 0, 999999));
        auto* form2 = new QFormLayout;
        form2->addRow("Fixed Price Level", b.Combo("cbFixedPriceLevel", {"Ask", "1", "2", "3", "4", "5", "6"}));
        form2->addRow("Persistance ", b.Combo("cbFixedPricePersistence",
                                               {"Ask", "This item only", "This sale only", "Continue until cleared"}));
        form2->addRow("Flag Naming", b.Edit("eFlagNaming", 25));
        form2->addRow(b.Check("ID_OptRefNo", "Enable \"Reference Field\""), b.Edit("ID_OptRefNoName", 25));
        gl->addLayout(form2, r, 1);
        gl->addLayout(form, r, 0);
        v->addWidget(g);
        auto* loc = Group("Local Options", p);
        auto* lf = new QGridLayout(loc);
        auto* lform = new QFormLayout;
        lform->addRow("If PLU Item Not Found",
                      b.Combo("ID_IfPLUNotFound", {"Do Nothing", "Beep", "Show Message", "Beep and Show Message"}));
        lform->addRow("Taskbar Pixels", b.Edit("idTaskBar", 2));
        lform->addRow("Manual Table Flags",
                      b.Combo("cbTakeAway", {"None", "Auto. Numbers", "Ask for Number", "Ask for Name"}));
        lf->addLayout(lform, 0, 0, 3, 1);
        lf->addWidget(b.Check("chKbdExtraPanel", "Extra keyboard panel"), 0, 1);
        lf->addWidget(b.Check("cbPriceBreak", "Use Price Breaks"), 1, 1);
        lf->addWidget(b.Check("cbShowItemCountPanel", "Show Item Count Panel"), 2, 1);
        lf->addWidget(b.Check("chItemCountForPrimes", "Item Count Panel Applies to Prime Items"), 3, 1);
        v->addWidget(loc);
        v->addStretch(1);
    }
    // --- Online Update
    {
        QWidget* p = sheet["tsOnlineUpdate"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = Group("Global Options (available only on terminal 001)", p);
        auto* gl = new QGridLayout(g);
        auto* form = new QFormLayout;
        // Wide enough for a host name or a folder path.
        auto ftp = [&](const char* name) {
            QLineEdit* e = b.Edit(name, 0);
            e->setMinimumWidth(240);
            return e;
        };
        form->addRow("Ftp host", ftp("leFtpHost"));
        form->addRow("User name", ftp("leFtpUser"));
        auto* pw = ftp("leFtpPassword");
        pw->setEchoMode(QLineEdit::Password);
        form->addRow("Password", pw);
        form->addRow(b.Check("chFtpPasswordClear", "Clear the stored password"));
        form->addRow("Ftp folder", ftp("leFtpFolder"));
        form->addRow(b.Check("chFtpPassive", "Passive ftp mode"));
        form->addRow(b.Check("chFtpRequireTls", "FTP requires TLS"));
        gl->addLayout(form, 0, 0);
        auto* note = new QLabel(
            "Attention!\n\nWhen adding DBF files please make sure to add all corresponding NTX files\n\nLinux FTP "
            "servers are case-sensitive",
            g);
        note->setWordWrap(true);
        gl->addWidget(note, 0, 1);
        gl->setColumnStretch(1, 1);
        auto* paths = Group(" Local paths to copy ", g);
        auto* pv = new QVBoxLayout(paths);
        // The numbers run from 1 while Paths in the store's record runs from 0, so eUpdatePath1
        // holds Paths[0]. The common start of the names is also how eventFilter knows to open the
        // folder dialog.
        for (int i = 1; i <= 6; ++i) {
            const std::string name = "eUpdatePath" + std::to_string(i);
            auto* e = b.Edit(name.c_str(), i == 1 ? 150 : 40);
            SetBoxLabel(e, QString("Update Path %1").arg(i));
            pv->addWidget(e);
        }
        gl->addWidget(paths, 1, 0, 1, 2);
        v->addWidget(g);
        auto* loc = Group("Local Options", p);
        auto* ll = new QGridLayout(loc);
        ll->addWidget(new QLabel("Files to send"), 0, 0);
        ll->addWidget(new QLabel("Files to receive"), 0, 1);
        ll->addWidget(b.Named(new QPlainTextEdit(loc), "mOnlineSendFiles"), 1, 0);
        ll->addWidget(b.Named(new QPlainTextEdit(loc), "mOnlineReceiveFiles"), 1, 1);
        v->addWidget(loc);
    }
    // --- Minus
    {
        QWidget* p = sheet["TabSheet2"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = Group("Global Options", p);
        auto* gl = new QGridLayout(g);
        gl->addWidget(new QLabel("Ask Reason"), 0, 1);
        gl->addWidget(new QLabel("Force Receipt"), 0, 2);
        gl->addWidget(new QLabel("Print on End of Day"), 0, 3);
        // The caption of the line, then the names of its three boxes in the order of the headings
        // above: ask a reason, force a receipt, print at end of day. Element c goes to grid column
        // c, and line i to grid row i + 1, since row 0 holds the headings. The five lines end at
        // row 5, which is why the form below starts at row 6.
        const char* rows[5][4] = {{"Cancelled Sales", "ID_OptCancelExplain", "chPrintCancelled", "chEodCancelled"},
                                  {"Non Sales", "ID_OptNSExplain", "chPrintNonSales", "chEodNonsales"},
                                  {"Deleted Items", "chExplainDelete", "chPrintDeleted", "chEodDeleted"},
                                  {"Refund", "chExplainRefund", "chPrintRefund", "chEodRefund"},
                                  {"Pay Out", "chExplainPayout", "chPrintPayout", "chEodPayout"}};
        for (int i = 0; i < 5; ++i) {
            gl->addWidget(new QLabel(QString::fromLatin1(rows[i][0])), i + 1, 0);
            for (int c = 1; c < 4; ++c) gl->addWidget(b.Check(rows[i][c], {}), i + 1, c, Qt::AlignCenter);
        }
        auto* form = new QFormLayout;
        form->addRow("Record Voids in The Electronic Journal", b.Combo("cbRecordVoid", {"Never", "After Suspend", "Always"}));
        gl->addLayout(form, 6, 0, 1, 4);
        v->addWidget(g);
        v->addStretch(1);
    }
    // --- Dealer
    {
        QWidget* p = sheet["TabSheet3"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = Group("Global Options", p);
        auto* gl = new QFormLayout(g);
        gl->addRow("PLU shift value", b.Edit("ePluShift", 0));
        gl->addRow(b.Check("chLocalStock", "Stock lookup at other stores for local operation"));
        gl->addRow(b.Check("chFashionEnabled", "Use Matrix (under development)"));
        gl->addRow(b.Check("chOnHandBelowZero", "Allow Stock On Hand to go Negative"));
        auto* create = b.Named(new QPushButton("Recreate menus by department", g), "btnCreateMenus");
        auto* put = b.Named(new QPushButton("Put PLU's into department menus", g), "Button2");
        connect(create, &QPushButton::clicked, this, [this] { CreateMenusClick(); });
        connect(put, &QPushButton::clicked, this, [this] { DepartmentMenusClick(); });
        gl->addRow(create);
        gl->addRow(put);
        v->addWidget(g);
        auto* loc = Group("Local Options", p);
        auto* ll = new QVBoxLayout(loc);
        ll->addWidget(b.Check("chNoJournal", "Do not send journal messages"));
        ll->addWidget(b.Check("chNoPluCache", "Do not use local PLU cache"));
        v->addWidget(loc);
        v->addStretch(1);
    }
    // --- Matrix
    {
        QWidget* p = sheet["tabMatrix"];
        TControlBuild b{p};
        auto* v = new QVBoxLayout(p);
        auto* g = Group("Global Options", p);
        auto* gl = new QFormLayout(g);
        gl->addRow("Option 1", b.Edit("eFashionOpt1", 0));
        gl->addRow("Option 2", b.Edit("eFashionOpt2", 0));
        gl->addRow("Option 3", b.Edit("eFashionOpt3", 0));
        v->addWidget(g);
        v->addStretch(1);
    }
    // Must come before AddRows and the loop over the line edits below: that loop gives prompts
    // only to boxes that exist by then.
    BuildLaterTabs(sheet);
    ColourTabSheets(Pages);
    AddRows();

    // Prompts: text, number and folder edits.
    for (auto* e : findChildren<QLineEdit*>()) {
        // The read-only data path and boxes without a name are passed over. eventFilter picks the
        // prompt by object name, so a box without one could not be told apart there.
        if (e->objectName() == "ID_DataPath" || e->parent() == Pages || !e->objectName().size()) continue;
        e->installEventFilter(this);
    }
    connect(Pages, &QTabWidget::currentChanged, this, [this](int i) {
        Panel1->setVisible(Pages->widget(i) && Pages->widget(i)->objectName() == "General");
        // This setting is written the moment its box is clicked, so it is read afresh each time
        // the Dealer tab comes up. SetValue ticks the box with setChecked, which does not send
        // clicked, so the value read is not written straight back.
        if (Pages->widget(i) && Pages->widget(i)->objectName() == "TabSheet3" && Ini) {
            FLoading = true;
            SetValue("chLocalStock", BoolText(Ini->ReadBoolSetting(203)));
            FLoading = false;
        }
    });
    // Stored at the click, without waiting for the page to close. The signal is clicked and not
    // toggled, so that Load can set the box without writing to the store.
    connect(ID_TouchScreen, &QCheckBox::clicked, this, [](bool on) {
        if (Store) Store->SetTouchScreen(on);
    });
    connect(findChild<QCheckBox*>("chLocalStock"), &QCheckBox::clicked, this,
            [this](bool on) { Binder.WriteNow("chLocalStock", BoolText(on)); });
    // Unlike clicked, this signal also comes when code changes the index, so Load can trigger
    // ApplyVisibility part way through, before the other boxes are set. OpenPage therefore calls
    // it again once everything is loaded.
    connect(findChild<QComboBox*>("ID_Industry"), &QComboBox::currentIndexChanged, this, [this] { ApplyVisibility(); });
    connect(findChild<QCheckBox*>("chGeneralKP"), &QCheckBox::clicked, this, [this] { ApplyVisibility(); });
    connect(findChild<QCheckBox*>("chFashionEnabled"), &QCheckBox::clicked, this, [this] { ApplyVisibility(); });
    // activated comes only from a choice by the user, so filling the list in Load does not select
    // a store.
    connect(ID_StoreNum, &QComboBox::activated, this, [this](int i) { StoreChosen(i); });
    // The tab is hidden, not removed, so its controls still exist and its rows are still loaded
    // and compared on every terminal.
    Pages->setTabVisible(TabIndex("Online Update"), FTerminal001);
    // Fifteen tabs in one row would run past the screen: they show in two rows.
    TabRows = TabRowsFor(Pages, static_cast<QBoxLayout*>(layout()), 0, 2);
}

// Each row gives a control's object name, the field name for messages, a reader and a writer.
// Nothing is read or written while the rows are being added; Load calls the readers, and a save or
// WriteNow leads to the writers. A control name that matches no widget fails quietly: SetValue
// does nothing and ValueOf gives an empty text.
void TfGeneral::AddRows() {
    auto& b = Binder;
    // General
    // From 1 (emptied it would become terminal 000); the number as three digits, never the
    // text around it ("+7" is terminal 007).
    b.Add(NumberRow(
        "ID_PSID", "Terminal ID", [] { return LIni->GetTermID(); },
        [](int n) {
            // The number is filled up with zeros from the left: 5 becomes "05" and then "005". The
            // range of 1 to 999 below keeps the result at exactly three characters.
            std::string id = std::to_string(n);
            while (id.size() < 3) id.insert(id.begin(), '0');
            LIni->SetTermID(id);
            // Keeps the running program's copy in step, taking the value back from LIni so that
            // both hold the same text.
            if (PosGlobals) PosGlobals->TerminalID = LIni->GetTermID();
        },
        1, 999, false));
    b.Add(CustomRow(
        "eMasterCode", "Master Code", [] { return std::string(); },
        [](const std::string& v) {
            // The box starts empty, as the reader gives no text, and an empty box or one of spaces
            // leaves the master code as it is. A code can be replaced here but not removed.
            if (v.find_first_not_of(' ') != std::string::npos) SetMasterCode(v);
        },
        false));
    b.Add(CustomRow(
        "ID_StoreID", "HQ Store ID", [] { return Store->GetStoreID().substr(0, 3); },
        [](const std::string& v) { Store->SetStoreID(TrimText(v)); }))
        .Check = [](const std::string& v) -> std::string {
        // a store's number at head office: up to three digits ("1 2" is none)
        const std::string n = TrimText(v);
        // Runs before anything is written. An empty box passes, since it has neither too many
        // characters nor a wrong one; "12" passes, "1234" fails on its length and "1a" on its
        // letter.
        if (n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
            return "HQ Store ID must be a number of at most 3 digits";
        return {};
    };
    {
        // Load skips this row, because its value can be shown only after the list is filled; the
        // row is there for its writer, which StoreChosen reaches through WriteNow.
        TBindRow r = CustomRow(
            "ID_StoreNum", "No.", [] { return Store->GetStoreNumber(); }, [](const std::string& v) { Store->Select(v); },
            false);
        r.When = TBindWhen::AtOnce;
        b.Add(r);
    }
    b.Add(CustomRow("ID_RegPhone", "Phone", [] { return Ini->GetPhone(); }, [](const std::string& v) { Ini->SetPhone(v); }));
    b.Add(CustomRow("ID_RegFax", "Fax", [] { return Ini->GetFax(); }, [](const std::string& v) { Ini->SetFax(v); }));
    b.Add(CustomRow("ID_RegCust1", "Address", [] { return Ini->GetCust1(); }, [](const std::string& v) { Ini->SetCust1(v); }));
    b.Add(CustomRow("ID_RegCust2", "Address", [] { return Ini->GetCust2(); }, [](const std::string& v) { Ini->SetCust2(v); }));
    // A choice's index (-1 for none) or a one-digit box of the columns.
    auto cached = [&b](const char* control, const char* field, TIniInteger TIni::*member, int lo, int hi) {
        // The row captures which member of TIni to use, not the address of a value. Each call goes
        // through Ini as it is at that moment.
        b.Add(NumberRow(
            control, field, [member] { return std::to_string((Ini->*member).GetValue()); },
            [member](int n) { (Ini->*member).SetValue(n); }, lo, hi));
    };
    cached("ID_QtyDecs", "Qty", &TIni::QuantityDecimals, -1, 9);
    cached("ID_DollarDecs", "$$$", &TIni::DollarDecimals, -1, 9);
    cached("ID_Industry", "Industry Type", &TIni::Industry, -1, 99);
    cached("ID_ColsMain", "Primary Menu", &TIni::MainCols, 1, 9);
    cached("ID_ColsSecond", "Secondary Menu", &TIni::SecCols, 1, 9);
    cached("ID_ColsPopup", "Popup/Search Menu", &TIni::PopupCols, 1, 9);
    cached("ID_Update", "Update Stock and PLUs", &TIni::UpdateStock, -1, 99);
    // One digit; letters are refused rather than leaving the stored value without a word.
    b.Add(NumberRow(
        "ePizzaColumns", "Pizza Menu", [] { return Ini->ReadStringSetting(3); },
        [](int n) { Ini->WriteIntSetting(3, n); }, 1, 9));
    b.Add(CustomRow(
        "chlSearchFields", "Search Fields", [] { return Ini->ReadStringSetting(100); },
        [](const std::string& v) { Ini->WriteStringSetting(100, v); }));
    b.Add(SettingRow("chSearchStart", "Starts with search", 42));
    b.Add(SettingRow("chGeneralKP", "Enable Kitchen Printers In General Retail", 124));
    // The click has already stored the value. The row is what lets Load show it, and as the box
    // then differs from FShown, a save hands the same value over once more.
    b.Add(CustomRow(
        "ID_TouchScreen", "Touch Screen Operation", [] { return BoolText(Store->GetTouchScreen()); },
        [](const std::string& v) { Store->SetTouchScreen(v == "1"); }));
    // Misc Options
    auto cachedBool = [&b](const char* control, const char* field, TIniBoolean TIni::*member) {
        // A box's value is the text "1" when on; any other text is written as off. The member
        // pointer works as in cached above.
        b.Add(CustomRow(
            control, field, [member] { return BoolText((Ini->*member).GetValue()); },
            [member](const std::string& v) { (Ini->*member).SetValue(v == "1"); }));
    };
    // For switches that TStore keeps behind a getter and a setter. The two must belong to the same
    // switch, as nothing here would notice a mixed pair.
    auto storeBool = [&b](const char* control, const char* field, bool (TStore::*get)(), void (TStore::*set)(bool)) {
        b.Add(CustomRow(
            control, field, [get] { return BoolText((Store->*get)()); },
            [set](const std::string& v) { (Store->*set)(v == "1"); }));
    };
    cachedBool("ID_OptAllowQtySubMenu", "Allow Ask Quantity on SubMenu", &TIni::AllowSubmenuAskQty);
    cachedBool("ID_OptHidePrice", "Hide Price on Price Edit Buttons", &TIni::HideLevelPrice);
    b.Add(SettingRow("chItemMenuDetails", "Show Menu1 & Menu2 on Item Details", 24));
    storeBool("ID_OptVIPSurch", "Allow VIP Sales during Surcharge", &TStore::GetVIPSurch, &TStore::SetVIPSurch);
    cachedBool("ID_OptAskQuotation", "Ask if this is a quote before suspend", &TIni::AskQuotation);
    // Four choices give the indexes 0 to 3, and -1 is what an empty selection gives. A fifth
    // choice in the list needs a higher limit here.
    b.Add(NumberRow(
        "ID_IfPLUNotFound", "If PLU Item Not Found", [] { return std::to_string(Store->GetPLUNotFound()); },
        [](int n) { Store->SetPLUNotFound(n); }, -1, 3, false));
    b.Add(SettingRow("cbBackupPrompt", "Backup Prompt", 151));
    b.Add(SettingRow("spFlagsY", "Table flags number", 159));
    b.Add(SettingRow("spFlagsX", "Table flags number", 160));
    b.Add(SettingRow("spSeatsY", "Seats number", 161));
    b.Add(SettingRow("spSeatsX", "Seats number", 162));
    b.Add(SettingRow("spAutosaveTimeout", "Table save timeout", 198));
    b.Add(SettingRow("chSpecialDiscount", "Allow a discount on Specials", 185));
    b.Add(SettingRow("chUseStokCode", "If Plu Item Not Found Use Stock Code", 208));
    b.Add(SettingRow("chEditPrepQty", "Edit condiment/prep item qty after save", 117));
    cachedBool("ID_OptShowNotes", "Popup PLU Notes", &TIni::ShowNotes);
    cachedBool("ID_OptVIP", "Allow VIP Sales", &TIni::VIPSales);
    storeBool("ID_OptAskDelivery", "Ask If Being Delivered", &TStore::GetAskDelivery, &TStore::SetAskDelivery);
    b.Add(SettingRow("cbFixedPriceLevel", "Fixed Price Level", 149));
    b.Add(SettingRow("cbFixedPricePersistence", "Persistance", 152));
    b.Add(SettingRow("chAddPLName", "Add the price level name to an item when it is sold", 201));
    b.Add(SettingRow("eFlagNaming", "Flag Naming", 146));
    cachedBool("ID_OptBeep", "Enable Sound", &TIni::Beep);
    storeBool("ID_OptItemCost", "Display item-cost Data", &TStore::GetItemCost, &TStore::SetItemCost);
    b.Add(SettingRow("chAlwaysShowQty", "Show Qty for modifiers", 5));
    b.Add(TerminalKeyInt("idTaskBar", "Taskbar Pixels", "General", "TaskBarPixels", 0, 0, 99));   // two digits
    b.Add(SettingRow("ID_OptRefNo", "Enable Reference Field", 8));
    b.Add(CustomRow(
        "ID_OptRefNoName", "Reference Field", [] { return Ini->RefNoName.GetValue(); },
        [](const std::string& v) { Ini->RefNoName.SetValue(v); }));
    tConfig& c = Config();
    b.Add(ConfigBool("chKbdExtraPanel", "Extra keyboard panel", c.UI.ExtraKbdPanel));
    b.Add(ConfigBool("cbPriceBreak", "Use Price Breaks", c.PriceBreakEnabled));
    b.Add(ConfigBool("chItemCountForPrimes", "Item Count Panel Applies to Prime Items", c.MainMenu.CountPanelForPrimes));
    b.Add(ConfigIntSwitch("cbShowItemCountPanel", "Show Item Count Panel", c.MainMenu.ShowItemCountPanel));
    b.Add(SettingRow("chFlagsKp", "Only ask if there is KP involved", 157));
    b.Add(SettingRow("cbTakeAway", "Manual Table Flags", sidTakeAway));
    // Online Update
    b.Add(SettingRow("leFtpHost", "Ftp host", 61));
    b.Add(SettingRow("leFtpUser", "User name", 62));
    {
        // The stored password never goes into the field: the field shows a mask while one
        // is stored, and a blank field keeps it.
        TBindRow r = SettingRow("leFtpPassword", "Password", sidOnlineUpdatePassword);
        // The capture copies the row's original reader, so this line has to stay above the next
        // one, which swaps in a reader that gives nothing. Afterwards this function is the only
        // way here to ask whether a password is stored, and it tells no more than that.
        FFtpPasswordStored = [read = r.Read] { return !read().empty(); };
        r.Read = [] { return std::string(); };
        // Kept before the row gets its guarded writer. The guarded one ignores an empty text,
        // while the clear box below needs the original, which can store an empty text.
        const auto write = r.Write;
        r.Write = [write](const std::string& v) {
            if (!v.empty()) write(v);
        };
        b.Add(r);
        // a blank keeps the stored password, so clearing it is a box of its own
        b.Add(CustomRow(
            "chFtpPasswordClear", "Clear the stored password", [] { return BoolText(false); },
            [write](const std::string& v) {
                // The reader always gives off, so the box opens without a tick and only a tick
                // made by the user can empty the password.
                if (v == BoolText(true)) write(std::string());
            }));
    }
    b.Add(SettingRow("leFtpFolder", "Ftp folder", 65));
    b.Add(SettingRow("chFtpPassive", "Passive ftp mode", 95));
    b.Add(StoreKeyBool("chFtpRequireTls", "FTP requires TLS", kFtpTlsSection, kFtpTlsKey, true));
    b.Add(ConfigText("mOnlineSendFiles", "Files to send", c.OnlineUpdate.SentFiles));
    b.Add(ConfigText("mOnlineReceiveFiles", "Files to receive", c.OnlineUpdate.ReceivedFiles));
    // Minus
    storeBool("ID_OptCancelExplain", "Cancelled Sales", &TStore::GetCancelExplain, &TStore::SetCancelExplain);
    b.Add(SettingRow("chPrintCancelled", "Cancelled Sales", 101));
    b.Add(SettingRow("chEodCancelled", "Cancelled Sales", 106));
    storeBool("ID_OptNSExplain", "Non Sales", &TStore::GetNSExplain, &TStore::SetNSExplain);
    storeBool("chPrintNonSales", "Non Sales", &TStore::GetNonSale, &TStore::SetNonSale);
    b.Add(SettingRow("chEodNonsales", "Non Sales", 108));
    b.Add(SettingRow("chExplainDelete", "Deleted Items", 92));
    b.Add(SettingRow("chPrintDeleted", "Deleted Items", 102));
    b.Add(SettingRow("chEodDeleted", "Deleted Items", 107));
    b.Add(SettingRow("chExplainRefund", "Refund", 93));
    b.Add(SettingRow("chPrintRefund", "Refund", 105));
    b.Add(SettingRow("chEodRefund", "Refund", 110));
    b.Add(SettingRow("chExplainPayout", "Pay Out", 111));
    b.Add(SettingRow("chPrintPayout", "Pay Out", 104));
    b.Add(SettingRow("chEodPayout", "Pay Out", 109));
    b.Add(SettingRow("cbRecordVoid", "Record Voids in The Electronic Journal", 91));
    // Dealer
    // added to an item's number: at most the eight digits the box shows
    b.Add(NumberRow(
        "ePluShift", "PLU shift value", [] { return Ini->ReadStringSetting(135); },
        [](int n) { Ini->WriteIntSetting(135, n); }, 0, 99999999));
    {
        TBindRow r = SettingRow("chLocalStock", "Stock lookup at other stores for local operation", 203);
        // The click handler connected in the constructor writes it through WriteNow.
        r.When = TBindWhen::AtOnce;
        b.Add(r);
    }
    b.Add(SettingRow("chFashionEnabled", "Use Matrix (under development)", 126));
    b.Add(SettingRow("chOnHandBelowZero", "Allow Stock On Hand to go Negative", 169));
    b.Add(ConfigBool("chNoJournal", "Do not send journal messages", c.Debug.NoJournal));
    b.Add(ConfigBool("chNoPluCache", "Do not use local PLU cache", c.Debug.NoPluCache));
    // Matrix
    b.Add(SettingRow("eFashionOpt1", "Option 1", 127));
    b.Add(SettingRow("eFashionOpt2", "Option 2", 128));
    b.Add(SettingRow("eFashionOpt3", "Option 3", 129));
    AddLaterRows();
}

// ------------------------------------------------------------------ values of controls

std::string TfGeneral::ValueOf(const QString& Control) const {
    // The type tests decide how a control's content becomes the text its row stores, and SetValue
    // has to undo the same form. A name without a widget gives an empty text and no error.
    QWidget* w = findChild<QWidget*>(Control);
    if (!w) return {};
    // Tested before any type: a control that carries this property keeps its value there, and
    // SetValue shows it as a colour panel.
    if (const QVariant v = w->property("boundValue"); v.isValid()) return QToAnsi(v.toString());
    if (auto* t = qobject_cast<QTimeEdit*>(w)) return QToAnsi(t->time().toString("HH:mm:ss"));
    if (auto* c = qobject_cast<QCheckBox*>(w)) return BoolText(c->isChecked());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c == ID_StoreNum) return QToAnsi(c->currentText().left(3));   // not typed: a listed store
        // The position and not the wording is stored, with -1 when nothing is selected.
        return std::to_string(c->currentIndex());
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) return TypedText(e->text(), "").Text;
    if (auto* s = qobject_cast<QSpinBox*>(w)) return std::to_string(s->value());
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        // One entry a line, as their readers split them (the online update's file lists
        // too: a comma belongs to a file name; the configuration file keeps the breaks).
        QStringList lines = m->toPlainText().split('\n', Qt::SkipEmptyParts);
        for (auto& l : lines) l = l.trimmed();
        // The split has dropped lines without a character, but a line of spaces becomes empty only
        // in the trim and goes here. Typed as "a.dbf", an empty line, a line of spaces and "
        // b.dbf", the box gives "a.dbf" and "b.dbf" with one CR LF between them.
        lines.removeAll(QString());
        return TypedText(lines.join("\r\n"), "").Text;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        // The ticked texts in the order of the list: with Caption and StockCode ticked the value
        // is "Caption;StockCode".
        QStringList on;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked) on << l->item(i)->text();
        return QToAnsi(on.join(';'));
    }
    return BoundValue(w);
}

// The counterpart of ValueOf, used for loading. A stored text that does not fit its control is
// brought to something the control can show, so reading the control back may give a different
// text; that is why FShown is taken from the controls and not from the stored values.
void TfGeneral::SetValue(const QString& Control, const std::string& Value) {
    QWidget* w = findChild<QWidget*>(Control);
    if (!w) return;
    if (w->property("boundValue").isValid()) ShowColourPanel(w, Value);
    else if (auto* t = qobject_cast<QTimeEdit*>(w)) {
        // Times are accepted with or without seconds and with a one-digit hour: "9:30" fails the
        // first pattern, matches the second and shows 09:30. Anything else, an empty text
        // included, shows 16:00.
        QTime v = QTime::fromString(AnsiToQ(Value).trimmed(), "H:mm:ss");
        if (!v.isValid()) v = QTime::fromString(AnsiToQ(Value).trimmed(), "H:mm");
        t->setTime(v.isValid() ? v : QTime(16, 0));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(AnsiToQ(Value).replace("\r\n", "\n"));
    else if (auto* c = qobject_cast<QCheckBox*>(w)) c->setChecked(Value == "1");
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A store that is not listed gives -1 from findText, which leaves nothing selected. The
        // other lists take the stored number as an index and limit it to the choices there are: a
        // 9 in a list of four shows index 3.
        if (c == ID_StoreNum) c->setCurrentIndex(c->findText(AnsiToQ(Value)));
        else c->setCurrentIndex(std::clamp(NumberOr(Value, 0), -1, c->count() - 1));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(AnsiToQ(Value));
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(NumberOr(Value, s->minimum()));
    else if (auto* l = qobject_cast<QListWidget*>(w)) {
        // With nothing stored, Caption alone is ticked. Otherwise a field is ticked if its text
        // occurs anywhere in the stored one, which works without splitting because none of the
        // three names is part of another; a new name must keep to that.
        const QString stored = AnsiToQ(Value);
        for (int i = 0; i < l->count(); ++i) {
            const QString t = l->item(i)->text();
            const bool on = stored.isEmpty() ? t == "Caption" : stored.contains(t);
            l->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    } else
        SetBoundValue(w, Value);
}

// Hidden tabs count as well, since they stay in Pages, so an index does not move when a tab is
// shown or hidden. The caption must match exactly; -1 means there is no such tab.
int TfGeneral::TabIndex(const QString& Caption) const {
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->tabText(i) == Caption) return i;
    return -1;
}

// Tells whether the tab is offered at all, not whether it is the one in front. An unknown caption
// counts as not shown.
bool TfGeneral::TabShown(const QString& Caption) const {
    const int i = TabIndex(Caption);
    return i >= 0 && Pages->isTabVisible(i);
}

// Works from what the controls show now and not from the stored settings, so the tabs follow a
// change of industry before it is saved. It only shows and hides; values on a hidden tab are kept
// and still take part in a save.
void TfGeneral::ApplyVisibility() {
    const int industry = findChild<QComboBox*>("ID_Industry")->currentIndex();
    auto* kp = findChild<QCheckBox*>("chGeneralKP");
    kp->setVisible(industry == indGeneralRetail);
    Pages->setTabVisible(TabIndex("Tables"), industry == indFineDining || industry == indBistro);
    // General Retail gets this tab only with the kitchen printer box ticked. For the other
    // industries that box is hidden and its tick does not count.
    Pages->setTabVisible(TabIndex("Kitchen Printing"), industry != indGeneralRetail || kp->isChecked());
    Pages->setTabVisible(TabIndex("Matrix"), findChild<QCheckBox*>("chFashionEnabled")->isChecked());
    // The rows of tabs are separate from Pages, so they have to be brought in line after its tabs
    // were shown or hidden. The test covers calls that come before the constructor has made them.
    if (TabRows) SyncTabRows(TabRows, Pages);
}

// ------------------------------------------------------------------ load and save

void TfGeneral::Load() {
    FLoading = true;
    // Clears the flag on every way out. A reader that throws would otherwise leave it set, and
    // StoreChosen would then ignore every choice.
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } done{FLoading};
    // Has to come before the readers run, as many of them take their value from Ini.
    if (Ini) Ini->Reload();
    for (const auto& r : Binder.Rows()) {
        // The list of stores is filled only further down; set here, the store would be looked for
        // in an empty or outdated list.
        if (r.Control == "ID_StoreNum") continue;
        std::string v = r.Read();
        SetValue(QString::fromStdString(r.Control), v);
    }
    ID_StoreNum->clear();
    const std::string current = Store ? Store->GetStoreNumber() : std::string();
    for (const auto& rec : ReadStoreList()) ID_StoreNum->addItem(AnsiToQ(rec.StoreNum));
    // A current store that is missing from the list leaves the box without a selection, and
    // ShowStoreRecord then empties and shuts the name and path boxes.
    ID_StoreNum->setCurrentIndex(ID_StoreNum->findText(AnsiToQ(current)));
    ShowStoreRecord(current);
    // The eight dots are a placeholder and not the box's text, so ValueOf still gives an empty
    // value and the mask can never be saved as a password. Their number is fixed and says nothing
    // of the real length.
    findChild<QLineEdit*>("leFtpPassword")->setPlaceholderText(FFtpPasswordStored() ? QString(8, QChar(0x25CF)) : QString());
    LoadLaterTabs();
}

void TfGeneral::ShowStoreRecord(const std::string& StoreNum) {
    // Emptied first, so that a store not found in the list leaves blank boxes and no StoreNum,
    // which EnableStoreList takes as the sign to shut them. If a number is listed twice, the later
    // record is the one shown.
    FStoreRecord = {};
    for (const auto& rec : ReadStoreList())
        if (rec.StoreNum == StoreNum) FStoreRecord = rec;
    SetValue("eStoreName", FStoreRecord.StoreName);
    for (int i = 0; i < 6; ++i) SetValue(QString("eUpdatePath%1").arg(i + 1), FStoreRecord.Paths[i]);
    EnableStoreList();
}

// Goes by FStoreRecord as it is at the call, so it must run again after StoreNum changes, as
// ShowStoreRecord and a failed save do.
void TfGeneral::EnableStoreList() {
    // The store list is the store's own: only terminal 001 writes it, and only a store it lists.
    const bool on = FTerminal001 && !FStoreRecord.StoreNum.empty();
    for (const char* n : kStoreListBoxes)
        if (auto* e = findChild<QLineEdit*>(n)) e->setEnabled(on);
}

void TfGeneral::OpenPage() {
    CheckEditsOnLeave(this, Binder);
    try {
        Load();
    } catch (const std::exception& e) {
        // The page still opens after a failed read, with whatever was loaded up to then. The
        // record taken below matches those controls, so values that were not loaded do not count
        // as changes by the user.
        Tell(FailureText(e, "The settings", "read"), "POS");
    }
    // What the controls show now is what a save compares with.
    FShown.clear();
    // Read back through ValueOf so that both sides of the later comparison have the same form. A
    // stored index of 9 shown as 3 is recorded as "3", and leaving the box alone writes nothing.
    for (const auto& r : Binder.Rows()) FShown[r.Control] = ValueOf(QString::fromStdString(r.Control));
    for (const char* n : kStoreListBoxes) FShown[n] = ValueOf(n);
    // Needed after Load because setting a check box from code does not send clicked, so the
    // kitchen printer and matrix boxes have not called it themselves.
    ApplyVisibility();
    Pages->setCurrentIndex(0);
    // setCurrentIndex sends no signal when the General tab is already in front, so the panel is
    // not left to the handler of currentChanged.
    Panel1->setVisible(true);
    if (Embedded()) TfZelChild::OpenPage();
}

// Does everything that can refuse before the first write: untypable text, the rows' checks, the
// store's record and its presence in the list. A refusal is thrown as an exception for ClosePage
// to tell. Steps added here that may refuse belong above StoreDiscKey.
void TfGeneral::Save() {
    RefuseUntypable(this, Binder,
                    {{"eStoreName", "Store Name"}, {"eUpdatePath1", "Update Path 1"}, {"eUpdatePath2", "Update Path 2"},
                     {"eUpdatePath3", "Update Path 3"}, {"eUpdatePath4", "Update Path 4"}, {"eUpdatePath5", "Update Path 5"},
                     {"eUpdatePath6", "Update Path 6"}});
    TBindValues values;
    for (const auto& r : Binder.Rows()) {
        const std::string v = ValueOf(QString::fromStdString(r.Control));
        auto it = FShown.find(r.Control);
        // Only differences from FShown are collected, so a setting altered elsewhere while this
        // page was open is not put back to its old value by a box nobody touched. A control
        // without an entry in FShown counts as changed.
        if (it == FShown.end() || it->second != v) values[r.Control] = v;
    }
    // Every box checked before the discount key in the editor is written; a bad value
    // keeps the page as typed and writes nothing.
    Binder.Check(values);
    // Starts from the record that was shown, so its number and whatever else the page has no box
    // for are carried over unchanged.
    TStoreListRecord rec = FStoreRecord;
    rec.StoreName = ValueOf("eStoreName");
    for (int i = 0; i < 6; ++i) rec.Paths[i] = ValueOf(QString("eUpdatePath%1").arg(i + 1));
    // The store list is the store's own: only terminal 001 writes it.
    const bool storeListChanged = FTerminal001 && !rec.StoreNum.empty() && !(rec == FStoreRecord);
    // A store row deleted at another terminal since it was shown takes nothing: told, and
    // its boxes are shut, so the page can be saved or left without them.
    auto gone = [this] {
        // The empty number is what lets the next save through: storeListChanged is then false and
        // the other settings are written without the store list.
        FStoreRecord.StoreNum.clear();
        EnableStoreList();
        return ESetupValue("Store Name and Update Paths cannot be saved: the store was removed from the store list at "
                           "another terminal");
    };
    if (storeListChanged) {
        if (const std::string c = StoreListComplaint(rec); !c.empty()) throw ESetupValue(c);
        if (!StoreListHolds(rec.StoreNum)) throw gone();
    }
    StoreDiscKey();
    // Stays empty when the record has not changed, and Binder.Save is then given no extra step.
    std::function<void()> storeList;
    if (storeListChanged)
        storeList = [shown = FStoreRecord, rec, gone] {
            // The row can still disappear between the check above and this write, so the result is
            // tested again. The record shown is captured as a copy because it is what the write
            // goes by, while gone changes the member itself.
            if (!WriteStoreList(shown, rec)) throw gone();   // checked above
        };
    Binder.Save(values, storeList);
    // Reached only when the writing went through. From here on the saved values are the ones to
    // compare with, so a second save hands on only later changes; after an exception the old
    // record stays and the next try collects the same values again.
    for (auto& [k, v] : values) FShown[k] = v;
    FStoreRecord = rec;
    FDiscKey = 0;
}

void TfGeneral::ClosePage() {
    // Takes no input while the save runs, so the controls cannot change between being read and
    // being written. Both ways out switch the page on again, and the failing one does so before
    // the message, leaving a page that can be corrected.
    setEnabled(false);
    try {
        Save();
    } catch (const std::exception& e) {
        setEnabled(true);
        TellSaveFailure(this, e, "The settings");
        // Passed on so that the caller learns the page did not close. The base class's ClosePage
        // is not reached, and the typed values stay in the controls.
        throw;
    }
    setEnabled(true);
    if (Embedded()) TfZelChild::ClosePage();
}

// ------------------------------------------------------------------ at once

void TfGeneral::StoreChosen(int Index) {
    // Nothing to do without a selection, or while Load is filling the controls.
    if (Index < 0 || FLoading) return;
    const std::string store = QToAnsi(ID_StoreNum->itemText(Index).left(3));
    try {
        // The store is switched first; if that throws, the name and path boxes still show the
        // former store's record.
        Binder.WriteNow("ID_StoreNum", store);
        ShowStoreRecord(store);
        // The boxes now hold another store's record, so their entries are renewed; otherwise the
        // difference between two stores would look like something the user typed.
        for (const char* n : kStoreListBoxes) FShown[n] = ValueOf(n);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The store", "changed"), "POS");
    }
}

void TfGeneral::CreateMenusClick() {
    // The cast gives null both when there is no menu and when it is of another kind; either way
    // the user is told and nothing is changed.
    auto* menu = dynamic_cast<TZelMenu*>(Menu);
    if (!menu) {
        Tell(QToAnsi(TfPlaceholderForm::NotYet("Recreate menus by department")), "POS");
        return;
    }
    // Without a prompt to ask with, the choice is 0 and nothing happens, the same as for a prompt
    // that returns 0. A 2 calls CreateMainMenu with true, any other choice with false.
    const int choice = Links.Prompts.Options2 ? Links.Prompts.Options2("Select operation mode", "POS", "Update", "Start new") : 0;
    if (choice == 0) return;
    menu->CreateMainMenu(choice == 2);
    Tell("All done", "POS");
}

void TfGeneral::DepartmentMenusClick() {
    auto* menu = dynamic_cast<TZelMenu*>(Menu);
    if (!menu) {
        Tell(QToAnsi(TfPlaceholderForm::NotYet("Put PLU's into department menus")), "POS");
        return;
    }
    menu->UpdateDepartmentMenus();
    Tell("All done", "POS");
}

void TfGeneral::CM_FindPath() {
    // The message comes only when opening was tried and failed; without PosGlobals no folder is
    // known and the click does nothing.
    if (PosGlobals && !ShellOpen(PosGlobals->DataPath())) Tell("The data folder could not be opened", "POS");
}

// ------------------------------------------------------------------ prompts

bool TfGeneral::eventFilter(QObject* o, QEvent* e) {
    // Sees a press before the box does. Returning true swallows it, so the prompt takes the place
    // of typing in the box; returning false lets the box react as usual. Events other than a press
    // go to the base class.
    if (e->type() != QEvent::MouseButtonPress) return TfZelChild::eventFilter(o, e);
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (!edit || !edit->isEnabled()) return false;
    const QString n = edit->objectName();
    // Path boxes open the folder dialog with or without a touch screen, so they are dealt with
    // before that test.
    if (n.startsWith("eUpdatePath")) {
        PathEditClick(edit);
        return true;
    }
    // The link decides when there is one, and the store's own setting is asked only otherwise.
    // With neither, the page counts as having no touch screen and the boxes are typed into
    // directly.
    const bool touch = Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen());
    if (!touch) return false;
    try {
        const TBindRow* row = Binder.Find(n.toStdString());
        // The first match wins, by object name. The last test before the text prompt catches rows
        // that have a check of their own, such as ID_StoreID, and gives them the number pad. A new
        // numeric box without a check has to be named here, or it gets the text keyboard.
        if (n.startsWith("ID_TaxRate") || n == "ID_DiscRate") PercentEditClick(edit);
        else if (n == "eDiscLimit" || n == "ID_FSLimit") MoneyEditClick(edit);
        else if (n == "ePluShift" || n == "ePizzaColumns" || n.startsWith("ID_Cols") || n == "idTaskBar" || (row && row->Check))
            NumEditClick(edit);
        else
            TextEditClick(edit);
    } catch (const EAbort&) {
        // the prompt's Exit: nothing changes
    }
    return true;
}

void TfGeneral::TextEditClick(QLineEdit* Edit) {
    if (!PosGlobals) return;
    const std::string title = Edit->objectName() == "eFsPrefix" ? "Code Prefix" : "Network Address";
    // 32767 is the length a QLineEdit has when none was set, so it is passed to the keyboard as 0;
    // a box limited to 25 characters passes 25.
    const int len = Edit->maxLength() >= 32767 ? 0 : Edit->maxLength();
    std::string start, text;
    // When no start text can be made from the box, no keyboard opens and the box keeps its
    // content.
    if (!TouchPromptStart(Edit->text(), start)) return;
    if (Edit->echoMode() == QLineEdit::Password && PosGlobals->OnKeyBoardPassword)
        text = PosGlobals->OnKeyBoardPassword(start, len, title);
    else
        text = PosGlobals->KeyBoardText(start, len, title, true);
    Edit->setText(AnsiToQ(text));
}

void TfGeneral::NumEditClick(QLineEdit* Edit) {
    if (!PosGlobals) return;
    Currency now;
    // Text that is not a number starts the pad at zero instead of stopping the prompt.
    if (!Currency::TryParse(QToAnsi(Edit->text()), now)) now = Currency();   // not stored: the pad's start
    const Currency v = PosGlobals->KeyBoardFloat(now, false, "Enter Number");
    std::string s = v.ToString(4);
    // Takes off the zeros that four fixed decimals add: "12.5000" becomes "12.5", and "7.0000"
    // becomes "7." and then "7". The test for a point matters, as without one the loop would
    // shorten "100" to "1"; with one, the point itself ends the loop at the latest.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    Edit->setText(AnsiToQ(s));
}

void TfGeneral::PercentEditClick(QLineEdit* Edit) {
    if (!PosGlobals || !PosGlobals->OnKeyBoardPercent) return;
    const int len = Edit->maxLength();
    const std::string text = QToAnsi(Edit->text());   // not stored: the pad's start
    if (int(text.size()) > len) Tell("Number entered is too large, try again.", "Invalid Number");
    Currency now;
    // Reads the part before the percent sign: "12.5%" gives 12.5. Without a sign find returns npos
    // and the whole text is read.
    if (!Currency::TryParse(text.substr(0, text.find('%')), now)) now = Currency();
    // a percent longer than the box is asked again at what was typed
    const Currency v = *AskUntilTaken(
        now, [](Currency s) { return std::optional<Currency>(PosGlobals->OnKeyBoardPercent(s, false, "Enter Percent")); },
        [len](Currency a) {
            // A number above 100 is let through whatever its length, so that it ends the loop and
            // meets the refusal below with the message that fits it. At 100 or less, a text longer
            // than the box is told and asked again.
            const bool fits = a > Currency(100) || int(PercentFieldText(a).size()) <= len;
            return fits ? std::string() : std::string("Number entered is too large, try again.");
        },
        [this](const std::string& why) { Tell(why, "Invalid Number"); });
    // Refused after the loop: the box keeps what it held, and 100 itself is accepted.
    if (v > Currency(100)) {
        Tell("Wrong value for discount percent", "Sorry");
        return;
    }
    ShowWhole(Edit, AnsiToQ(PercentFieldText(v)));   // every decimal typed: the save refuses what the rate cannot keep
}

void TfGeneral::PathEditClick(QLineEdit* Edit) {
    std::string folder = QToAnsi(Edit->text());   // not stored: the folder dialog's start
    // The dialog gets the present folder as its start and puts the chosen one in the same
    // variable. Without a dialog, or when it returns false, the box is left alone.
    if (Links.Prompts.BrowseFolder && Links.Prompts.BrowseFolder(this, folder)) {
        // Only a slash at the very end is turned into a backslash: "C:/Data/" becomes "C:/Data\",
        // with the inner slash kept.
        if (!folder.empty() && folder.back() == '/') folder.back() = '\\';
        ShowChosenFolder(Edit, folder);
    }
}
