/*
 * Builds the device tabs of the hardware page, plus extra rows on its receipt tab, and ties their
 * controls to stored settings. The constructor creates the widgets, adds the binder rows, then
 * hangs Load and Values on the page's DeviceLoad and DeviceValues lists. A control, its row and
 * its saved value find each other by one string, the widget's object name, so a renamed widget
 * loses its setting. Serial ports are shared: Load, the port handlers and the device tests claim
 * and release them under fixed owner names, and a test gives the port up to the device and then
 * takes it back. The tests save their own controls before they open the device.
 */
#include "ui/setup/HardwareDevices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/FileNames.h"
#include "common/IniObjectStorage.h"
#include "common/MiscFuncs.h"
#include "ui/print/RearDisplay.h"
#include "ui/sale/Main.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/Hardware.h"

namespace {

// These strings are the identities under which ports are claimed. Loading, the drop-down, the
// change handler and the test of one device must use the same one, or the device would meet its
// own claim as somebody else's.
const char* const kScanner = "Barcode Scanner";
const char* const kScales = "Scales";
const char* const kCamera = "Camera";
const char* const kWristband = "Wristband";
const char* const kEftpos = "EFTPOS Connection";
const char* const kRear = "Rear Display";
const char* const kStub = "Stub Printer";
// Setting numbers of the Ingenico ticks, in the order of the captions in BuildEftpos. They do not
// run on: ID_Ingenico3 is setting 68 but ID_Ingenico4 is 86, so the number cannot be worked out
// from the index.
const TSettingId kIngenico[5] = {66, 67, 68, 86, 87};

// Without PosGlobals the message is dropped without a word, so nothing may depend on the user
// having seen it.
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// A port can be missing in two ways: blank as stored, or "None" as the boxes show it. Both must
// count, because Load passes stored text here and the handlers pass shown text.
bool NoPort(const std::string& Port) { return Port.empty() || Port == "None"; }

// The page refuses what these boxes cannot hold before it reads them (RefuseUntypable).
std::string Text(const QComboBox* Box) { return zeldata::TrimText(TypedText(Box->currentText(), "").Text); }
// Unlike the combo box version this keeps leading and trailing spaces, which may belong to a
// display message or a prefix. Callers that need a bare value, such as the merchant and the
// copies, trim it themselves.
std::string Text(const QLineEdit* Edit) { return TypedText(Edit->text(), "").Text; }

// A port box: its drop-down lists the ports again first.
class TPortBox : public QComboBox {
public:
    // The callback usually names a member that is still being assigned while this constructor
    // runs. That works because the lambda captures the owning object and reads the member when the
    // list is opened.
    TPortBox(QWidget* Parent, std::function<void()> DropDown) : QComboBox(Parent), FDropDown(std::move(DropDown)) {}
    void showPopup() override {
        // The refill comes before the base call, so the list that opens already holds the ports
        // that are free at this moment.
        if (FDropDown) FDropDown();
        QComboBox::showPopup();
    }

private:
    std::function<void()> FDropDown;
};

// Name must equal the control name of the binder row. The order of Items matters for lists saved
// by position (ID_Itemise, ID_StubSize, ID_RearType, cbEftposType, cbScaleType); the others are
// saved by their text or by a code.
QComboBox* List(QWidget* Parent, const char* Name, const QStringList& Items) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    c->addItems(Items);
    c->setMinimumWidth(160);
    return c;
}

// A list of numbered items: the number is stored, the text shown.
QComboBox* NumberedList(QWidget* Parent, const char* Name, const QStringList& Items) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    c->setMinimumWidth(160);
    // The item's data is its number, so the second comms mode, "E,7,1", carries 1. SelectNumber
    // finds an item by this data and Values saves it.
    for (int i = 0; i < Items.size(); ++i) c->addItem(Items[i], i);
    return c;
}

QCheckBox* Tick(QWidget* Parent, const char* Name, const QString& Caption) {
    auto* t = new QCheckBox(Caption, Parent);
    t->setObjectName(Name);
    return t;
}

// Length also cuts text set by the program: a longer stored value is shown shortened. That alone
// is no change, since the page compares with what the box showed after loading.
QLineEdit* Edit(QWidget* Parent, const char* Name, int Length) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(Name);
    e->setMaxLength(Length);
    return e;
}

// A stored value outside Low..High is shown at the nearer limit, for example 0 as 1 in a 1 to 13
// box. The page sees a change only when the shown number moves after loading.
QSpinBox* Spin(QWidget* Parent, const char* Name, int Low, int High) {
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    s->setRange(Low, High);
    return s;
}

// The item showing Text, or no choice.
void Select(QComboBox* Box, const std::string& Text) {
    QSignalBlocker quiet(Box);
    // findText gives -1 for a text the list lacks, which leaves the box without a choice. Values
    // then skips the control, so an unlisted baud rate stays stored as it is.
    Box->setCurrentIndex(Box->findText(AnsiToQ(Text)));
}

// Looks for the number in the item data, not in the text. An unknown number, say 7 with four
// protocols, selects nothing and is left out of the save.
void SelectNumber(QComboBox* Box, int Number) {
    QSignalBlocker quiet(Box);
    Box->setCurrentIndex(Box->findData(Number));
}

// A choice's index (-1 for none) or a number from Lo to Hi.
TBindRow ConfigInt(std::string Control, std::string Field, int32_t& Property, int Lo = -1, int Hi = kMostWhole) {
    // Both lambdas hold a reference to Property, so the configuration field must stay in place for
    // as long as the binder keeps the row. The default lower limit of -1 lets "no choice" through
    // the range check.
    TBindRow r = NumberRow(
        std::move(Control), std::move(Field), [&Property] { return std::to_string(Property); },
        [&Property](int n) { Property = n; }, Lo, Hi, false);
    r.InConfig = true;
    return r;
}

// Rows over the typed getters and setters of TStore (the terminal's unless InStore).
TBindRow TypedText(std::string Control, std::string Field, std::string (TStore::*Get)(),
                   void (TStore::*Set)(const std::string&), std::string Default, bool InStore = false) {
    // The lambdas copy the member pointers and the default, because the row outlives this call.
    // Reading falls back to Default while there is no Store; writing needs Store to be set.
    TBindRow r = CustomRow(
        std::move(Control), std::move(Field), [=] { return Store ? (Store->*Get)() : Default; },
        [=](const std::string& v) { (Store->*Set)(v); }, InStore);
    r.Rule = SettingRule(TDBFIni::kValueWidth);   // a settings table's VALUE either way
    return r;
}

// Carries the number itself as text: a scanner rate of 9600 reads as "9600", which Select can
// match against the list. Positions such as ID_RearType travel the same way, and -1 is within the
// accepted range.
TBindRow TypedInt(std::string Control, std::string Field, int32_t (TStore::*Get)(), void (TStore::*Set)(int32_t),
                  int Default) {
    // a choice's index or a baud rate: letters would become the default without a word
    return NumberRow(
        std::move(Control), std::move(Field), [=] { return std::to_string(Store ? (Store->*Get)() : Default); },
        [=](int n) { (Store->*Set)(n); }, -1, kMostWhole, false);
}

// Only the exact text "1" is written as true, the same form that Load tests for; other text is
// written as false.
TBindRow TypedBool(std::string Control, std::string Field, bool (TStore::*Get)(), void (TStore::*Set)(bool),
                   bool Default) {
    return CustomRow(
        std::move(Control), std::move(Field), [=] { return BoolText(Store ? (Store->*Get)() : Default); },
        [=](const std::string& v) { (Store->*Set)(v == "1"); }, false);
}

// For a value kept under a named section and key of the terminal's own settings. While LIni is
// null the row reads as blank and a write does nothing.
TBindRow TerminalKeyText(std::string Control, std::string Field, std::string Section, std::string Key) {
    return CustomRow(
        std::move(Control), std::move(Field), [=] { return LIni ? LIni->ReadString(Section, Key, "") : std::string(); },
        [=](const std::string& v) {
            if (LIni) LIni->WriteString(Section, Key, v);
        },
        false);
}

} // namespace

// Turns a negative scale result into words. The index is -Code - 1, so -1 gives the first text, -3
// gives index 2, "No DSR -> No Scale", and -10 gives the last, "Scale in motion".
std::string THardwareDevices::ScaleErrorText(int Code) {
    static const char* const kTexts[] = {"Undefined Error",        "Weight did not change", "No DSR -> No Scale",
                                         "Comms port invalid",     "Scale units invalid",   "Too many comms retries",
                                         "Over/under weight",      "Over Weight",           "Under Weight",
                                         "Scale in motion"};
    // The range test comes before the lookup, so 0, positive codes and anything below -10 never
    // reach the array. A new text needs the lower limit moved with it.
    if (Code <= -1 && Code >= -10) return kTexts[-Code - 1];
    return "Unknown Error Code";
}

// The page must already have built its receipt tab and Pages1, because the Build calls add to
// them. Their order is the order of the new tabs. Being a child of the page, this object lives as
// long as the page does.
THardwareDevices::THardwareDevices(TfHardware& Page) : QObject(&Page), P(Page) {
    BuildReceiptPart();
    BuildScanner();
    BuildRearDisplay();
    BuildEftpos();
    BuildScales();
    BuildCamera();
    BuildCustomerPanel();
    BuildClerkLogon();
    AddRows();
    // The page calls these two hooks itself: Load when it loads its settings, and Values when it
    // gathers what the controls show.
    P.DeviceLoad.push_back([this] { Load(); });
    P.DeviceValues.push_back([this](TBindValues& V) { Values(V); });
    // On a touch screen a click on a text box asks for its text with the on-screen prompt,
    // limited to the box.
    struct TTouch : QObject {
        TfHardware& P;
        TTouch(QObject* Owner, TfHardware& Page) : QObject(Owner), P(Page) {}
        // Returning false lets the click go on to the box as usual; returning true swallows it.
        // Other widgets, other events and disabled boxes pass through untouched.
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* edit = qobject_cast<QLineEdit*>(o);
            if (!edit || e->type() != QEvent::MouseButtonPress || !edit->isEnabled()) return false;
            try {
                return TouchTextEntry(P.Links, edit);
            } catch (const EAbort&) {
                return true;   // the prompt's Exit: the box keeps its text
            } catch (const std::exception& ex) {
                Tell(FailureText(ex, "The text", "entered"), "POS");
                return true;
            }
        }
    };
    auto* touch = new TTouch(this, P);
    // These are the free text boxes of the tabs, so they must exist by now. The copies box is left
    // out because it has its own filter, which asks for a number.
    for (QLineEdit* e : {ID_PEPrefix, ID_PEPrefix2, ID_RearEndSale, ID_RearClosed, ID_WccpDir, ID_PanelImage,
                         ID_PanelImageBk, ID_PanelCustom, ID_PanelFolder, ID_PanelSwf})
        e->installEventFilter(touch);
}

// ---------------------------------------------------------------- building

void THardwareDevices::BuildReceiptPart() {
    // The controls go on the tab that holds the page's ID_Receipt. That tab must have a
    // QFormLayout, as the cast would otherwise give null and the first addRow would fail.
    QWidget* tab = P.ID_Receipt->parentWidget();
    auto* form = qobject_cast<QFormLayout*>(tab->layout());
    ID_PrPort2 = new TPortBox(tab, [this] { P.PortBoxDropDown(ID_PrPort2, kStub); });
    ID_PrPort2->setObjectName("ID_PrPort2");
    ID_ValidBaud = List(tab, "ID_ValidBaud", {"2400", "4800", "9600", "19200"});
    ID_Output2 = List(tab, "ID_Output2", {"Printer", "None"});
    auto* valid = new QHBoxLayout;
    valid->addWidget(ID_PrPort2);
    valid->addWidget(ID_ValidBaud);
    valid->addWidget(ID_Output2);
    form->addRow("Validation slip printer", valid);
    ID_Output3 = List(tab, "ID_Output3", {"POS", "A4"});
    form->addRow("Suspend Printer", ID_Output3);
    ID_Itemise = List(tab, "ID_Itemise", {"Never print", "Print to screen", "Print to printer", "Ask"});
    form->addRow("Suspend print mode", ID_Itemise);
    auto* bill = new QGroupBox(" Bill Print on Suspend ", tab);
    auto* bf = new QFormLayout(bill);
    // One character allows 0 to 9, the same range that the row for ID_SuspendCopies checks.
    ID_SuspendCopies = Edit(bill, "ID_SuspendCopies", 1);
    ID_SuspendCopies->setMaximumWidth(40);
    bf->addRow("# of copies - 0 to suppress", ID_SuspendCopies);
    form->addRow(bill);
    auto* stub = new QGroupBox(" Stub size ", tab);
    auto* sf = new QHBoxLayout(stub);
    ID_StubSize = List(stub, "ID_StubSize", {"Normal", "Wide", "Double", "High"});
    sf->addWidget(ID_StubSize);
    sf->addWidget(ID_StubTrans = Tick(stub, "ID_StubTrans", "Transaction number"));
    sf->addWidget(ID_StubItem = Tick(stub, "ID_StubItem", "Item name"));
    sf->addWidget(ID_StubHeader = Tick(stub, "ID_StubHeader", "Header"));
    form->addRow(stub);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so loading
    // the page does not run the port handler. The same holds for the other boxes connected this
    // way.
    connect(ID_PrPort2, &QComboBox::activated, this, [this] { P.PortBoxChange(ID_PrPort2, kStub); });
    // The copies box takes its number from the keyboard on a touch screen.
    struct TClick : QObject {
        THardwareDevices* D;
        explicit TClick(THardwareDevices* d) : QObject(d), D(d) {}
        bool eventFilter(QObject*, QEvent* e) override {
            // The filter checks PosGlobals here because ID_PrintSuspendClick uses it without a
            // test. Without a touch screen the click falls through and the box is typed in as
            // normal.
            if (e->type() != QEvent::MouseButtonPress || !PosGlobals || !Store || !Store->GetTouchScreen()) return false;
            D->ID_PrintSuspendClick();
            return true;
        }
    };
    ID_SuspendCopies->installEventFilter(new TClick(this));
}

void THardwareDevices::BuildScanner() {
    tsScanner = new QWidget;
    tsScanner->setObjectName("tsScanner");
    auto* box = new QVBoxLayout(tsScanner);
    auto* top = new QFormLayout;
    ID_ScanEnabled = Tick(tsScanner, "ID_ScanEnabled", "Scanner Enabled");
    top->addRow(ID_ScanEnabled);
    ID_ScanPort = new TPortBox(tsScanner, [this] { P.PortBoxDropDown(ID_ScanPort, kScanner); });
    ID_ScanPort->setObjectName("ID_ScanPort");
    top->addRow("Comm Port", ID_ScanPort);
    ID_ScanBaud = List(tsScanner, "ID_ScanBaud", {"4800", "9600", "19200"});
    top->addRow(" Baud rate", ID_ScanBaud);
    // Shown for information only: it has no object name and no row, so it is neither loaded nor
    // saved.
    auto* fixed = new QLineEdit("8,n,1", tsScanner);
    fixed->setReadOnly(true);
    fixed->setMaximumWidth(80);
    top->addRow(" Fixed settings ", fixed);
    box->addLayout(top);
    auto* embed = new QGroupBox(" Price embedded barcodes ", tsScanner);
    auto* g = new QGridLayout(embed);
    g->addWidget(new QLabel("Price embed barcodes are assumed to be 13 characters long.", embed), 0, 0, 1, 5);
    g->addWidget(new QLabel("Prefix Characters", embed), 1, 1);
    g->addWidget(new QLabel("PLU Start Position", embed), 1, 2);
    g->addWidget(new QLabel("Length", embed), 1, 3);
    g->addWidget(new QLabel("Price Start Position", embed), 1, 4);
    g->addWidget(new QLabel("Length", embed), 1, 5);
    // Builds one row of the barcode plan and fills the member pointers through references. The
    // suffix makes the names, "ID_PluStart" for Plan A and "ID_PluStart2" for Plan B, and these
    // must match the rows in AddRows.
    auto plan = [&](int Row, const char* Name, QLineEdit*& Prefix, QSpinBox*& PluStart, QSpinBox*& PluLength,
                    QSpinBox*& PriceStart, QSpinBox*& PriceLength, const char* Suffix) {
        g->addWidget(new QLabel(Name, embed), Row, 0);
        Prefix = Edit(embed, (std::string("ID_PEPrefix") + Suffix).c_str(), 2);
        Prefix->setMaximumWidth(50);
        g->addWidget(Prefix, Row, 1);
        // Positions count from 1 and stop at 13, the barcode length given in the label above. Each
        // box is limited on its own; nothing here compares a start with its length.
        PluStart = Spin(embed, (std::string("ID_PluStart") + Suffix).c_str(), 1, 13);
        PluLength = Spin(embed, (std::string("ID_PluLength") + Suffix).c_str(), 1, 13);
        PriceStart = Spin(embed, (std::string("ID_PriceStart") + Suffix).c_str(), 1, 13);
        PriceLength = Spin(embed, (std::string("ID_PriceLength") + Suffix).c_str(), 1, 13);
        g->addWidget(PluStart, Row, 2);
        g->addWidget(PluLength, Row, 3);
        g->addWidget(PriceStart, Row, 4);
        g->addWidget(PriceLength, Row, 5);
    };
    plan(2, "Plan A", ID_PEPrefix, ID_PluStart, ID_PluLength, ID_PriceStart, ID_PriceLength, "");
    plan(3, "Plan B", ID_PEPrefix2, ID_PluStart2, ID_PluLength2, ID_PriceStart2, ID_PriceLength2, "2");
    box->addWidget(embed);
    box->addStretch();
    P.Pages1->addTab(tsScanner, "Scanner");
    // The scanner holds a port only while it is ticked, so the port box and the tick share one
    // handler that looks at both.
    auto change = [this] { TickedPortChange(ID_ScanPort, ID_ScanEnabled, kScanner); };
    connect(ID_ScanPort, &QComboBox::activated, this, change);
    // The clicked signal is not sent by setChecked, so when the handler clears a refused tick it
    // does not call itself again. Loading the tick does not run it either.
    connect(ID_ScanEnabled, &QCheckBox::clicked, this, change);
}

void THardwareDevices::BuildRearDisplay() {
    tsRearDisplay = new QWidget;
    tsRearDisplay->setObjectName("tsRearDisplay");
    auto* f = new QFormLayout(tsRearDisplay);
    f->addRow(ID_RearD = Tick(tsRearDisplay, "ID_RearD", "Use Rear Display"));
    ID_RearType = List(tsRearDisplay, "ID_RearType", {"Generic", "Citizen C220x-PD", "DSP800", "PosiFlex FD302"});
    f->addRow("Display Type", ID_RearType);
    ID_RearDispPort = new TPortBox(tsRearDisplay, [this] { P.PortBoxDropDown(ID_RearDispPort, kRear); });
    ID_RearDispPort->setObjectName("ID_RearDispPort");
    f->addRow("Comm Port", ID_RearDispPort);
    ID_RearBaud = List(tsRearDisplay, "ID_RearBaud", {"4800", "9600", "19200", "38400", "115200"});
    f->addRow(" Baud Rate ", ID_RearBaud);
    ID_RearEndSale = Edit(tsRearDisplay, "ID_RearEndSale", 40);
    f->addRow("Message for End of Sale", ID_RearEndSale);
    ID_RearClosed = Edit(tsRearDisplay, "ID_RearClosed", 40);
    f->addRow("Message for Closed Terminal", ID_RearClosed);
    f->addRow(ID_RearShowQty = Tick(tsRearDisplay, "ID_RearShowQty", "Show quantity"));
    CM_TestRear = new QPushButton("Test Rear Display Now", tsRearDisplay);
    CM_TestRear->setObjectName("CM_TestRear");
    f->addRow(QString(), CM_TestRear);
    P.Pages1->addTab(tsRearDisplay, "Rear Display");
    auto change = [this] { TickedPortChange(ID_RearDispPort, ID_RearD, kRear); };
    connect(ID_RearDispPort, &QComboBox::activated, this, change);
    connect(ID_RearD, &QCheckBox::clicked, this, change);
    // The quantity tick has no bearing on the port; its click merely releases the display's claim
    // and takes it again.
    connect(ID_RearShowQty, &QCheckBox::clicked, this, change);
    connect(CM_TestRear, &QPushButton::clicked, this, &THardwareDevices::TestRearClick);
}

void THardwareDevices::BuildEftpos() {
    tsEftpos = new QWidget;
    tsEftpos->setObjectName("tsEftpos");
    auto* box = new QVBoxLayout(tsEftpos);
    auto* top = new QFormLayout;
    // The position in this list is what the setting stores and is also the page number in
    // EftPages. Items may not be reordered or inserted without moving the pages and converting
    // stored values.
    cbEftposType = List(tsEftpos, "cbEftposType", {"Cadmus", "Ingenico", "None", "Skyzer", "Verifone"});
    top->addRow("Eftpos Type", cbEftposType);
    top->addRow(ID_EftOneWay = Tick(tsEftpos, "ID_EftOneWay", "One way comms"));
    top->addRow(ID_EftAskTwoWay = Tick(tsEftpos, "ID_EftAskTwoWay",
                                       "In case of two way comms ask whether to send to EFTPOS or not"));
    box->addLayout(top);
    EftPages = new QStackedWidget(tsEftpos);
    EftPages->setObjectName("EftPages");
    auto* cadmus = new QWidget;
    cadmus->setObjectName("tsCadmus");
    auto* cf = new QFormLayout(cadmus);
    // The EFTPOS link closes its port first, since the page offers only ports that can be opened
    // now and an open link could hide its own.
    ID_EftPort = new TPortBox(cadmus, [this] {
        if (fEftPos) fEftPos->ClosePort();
        P.PortBoxDropDown(ID_EftPort, kEftpos);
    });
    ID_EftPort->setObjectName("ID_EftPort");
    cf->addRow("Comm Port", ID_EftPort);
    ID_Merchant = Edit(cadmus, "ID_Merchant", 1);
    ID_Merchant->setMaximumWidth(40);
    cf->addRow("What is the Cadmus Merchant ID for this terminal? (1 to 9)", ID_Merchant);
    ID_EftTimeout = Spin(cadmus, "ID_EftTimeout", 1, 600);
    cf->addRow("Timeout terminal, sec (time to wait for response)", ID_EftTimeout);
    cf->addRow(ID_EftPrint = Tick(cadmus, "ID_EftPrint", "Print EFTPOS receipts to POS printer"));
    cf->addRow(ID_EftLog = Tick(cadmus, "ID_EftLog", "Save EFTPOS receipts to file EFTPOS.log"));
    EftPages->addWidget(cadmus);
    auto* ingenico = new QWidget;
    ingenico->setObjectName("tsIngenico");
    auto* iv = new QVBoxLayout(ingenico);
    // Caption i belongs to kIngenico[i]: the fourth, the duplicate receipt option, is saved in
    // setting 86. Keep both lists in step.
    const char* const captions[5] = {"Allow Tips with Ingenico EFTPOS", "Allow Cashout with Ingenico EFTPOS",
                                     "Combine EFTPOS and POS Receipt",
                                     "Duplicate EFTPOS Receipt option if only a customer copy is printed",
                                     "Prompt if settlement hasn't been printed"};
    for (int i = 0; i < 5; ++i)
        iv->addWidget(ID_Ingenico[i] = Tick(ingenico, ("ID_Ingenico" + std::to_string(i + 1)).c_str(), captions[i]));
    iv->addStretch();
    EftPages->addWidget(ingenico);
    // These types have no options of their own, but their blank pages keep page numbers equal to
    // list positions: None is 2, Skyzer 3 and Verifone 4.
    for (const char* name : {"tsEftNone", "tsSkyzer", "tsVerifone"}) {
        auto* empty = new QWidget;
        empty->setObjectName(name);
        EftPages->addWidget(empty);
    }
    box->addWidget(EftPages, 1);
    P.Pages1->addTab(tsEftpos, "EFTPOS");
    connect(cbEftposType, &QComboBox::activated, this, &THardwareDevices::cbEftposTypeChange);
    // The form's link lets go of the port before another is chosen.
    connect(ID_EftPort, &QComboBox::activated, this, [this] {
        if (fEftPos) fEftPos->ClosePort();
        P.PortBoxChange(ID_EftPort, kEftpos);
    });
}

void THardwareDevices::BuildScales() {
    tsScales = new QWidget;
    tsScales->setObjectName("tsScales");
    auto* box = new QVBoxLayout(tsScales);
    auto* weighing = new QGroupBox(" Weighing scales ", tsScales);
    auto* wf = new QFormLayout(weighing);
    ID_ScalePort = new TPortBox(weighing, [this] { P.PortBoxDropDown(ID_ScalePort, kScales); });
    ID_ScalePort->setObjectName("ID_ScalePort");
    wf->addRow("Comm Port", ID_ScalePort);
    ID_ScaleBaud = List(weighing, "ID_ScaleBaud", {"1200", "2400", "9600", "19200"});
    wf->addRow(" Baud Rate ", ID_ScaleBaud);
    // The number behind the chosen item is handed to ScaleReading as the protocol, and that of
    // ID_ScaleCommsMode to OpenScale, so the item order is part of the scale interface.
    ID_ScaleMode = NumberedList(weighing, "ID_ScaleMode",
                                {"'W' protocol", "DS-640 protocol", "DS-770 protocol", "CAS SW-1C - Type 4"});
    wf->addRow("Scale Protocol", ID_ScaleMode);
    ID_ScaleCommsMode = NumberedList(weighing, "ID_ScaleCommsMode", {"N,8,1", "E,7,1"});
    wf->addRow("Comms Mode", ID_ScaleCommsMode);
    CM_Weigh = new QPushButton("Test Scale Now", weighing);
    CM_Weigh->setObjectName("CM_Weigh");
    lWeight = new QLabel("Untested", weighing);
    lWeight->setObjectName("lWeight");
    wf->addRow(CM_Weigh, lWeight);
    box->addWidget(weighing);

    auto* printing = new QGroupBox(" Printing scales ", tsScales);
    auto* pv = new QVBoxLayout(printing);
    auto* pt = new QFormLayout;
    cbScaleType = List(printing, "cbScaleType", {"None", "Wedderburn"});
    pt->addRow("Scale type", cbScaleType);
    pv->addLayout(pt);
    ScalePages = new QStackedWidget(printing);
    ScalePages->setObjectName("ScalePages");
    // Page 0 is blank and stands for scale type "None"; the Wedderburn page added below is page 1.
    ScalePages->addWidget(new QWidget);
    auto* wedderburn = new QWidget;
    wedderburn->setObjectName("tsWedderburn");
    auto* wb = new QFormLayout(wedderburn);
    ID_WccpDir = Edit(wedderburn, "ID_WccpDir", 250);
    wb->addRow("WCCPSYS directory", ID_WccpDir);
    // The format is stored as 4 or 8, not as a position. Load and Values each translate, so a
    // third format needs a change in both.
    cbScaleBarcodeFmt = List(wedderburn, "cbScaleBarcodeFmt", {"04: FF-CCCCC-PCD-PPPP-CD", "08: FF-CCCC-PCD-PPPPP-CD"});
    wb->addRow("Barcode format", cbScaleBarcodeFmt);
    ID_PluCodeLength = Edit(wedderburn, "ID_PluCodeLength", 2);
    // The user cannot type here. The text comes from the stored length on loading and from
    // ShowFormat when another format is chosen.
    ID_PluCodeLength->setReadOnly(true);
    ID_PluCodeLength->setMaximumWidth(40);
    wb->addRow("PLUCODE length", ID_PluCodeLength);
    cbFlagCode = new QComboBox(wedderburn);
    cbFlagCode->setObjectName("cbFlagCode");
    // Codes are padded to two digits, so 7 appears as "07". Load pads in the same way before it
    // searches, otherwise codes below 10 would not be found.
    for (int i = 1; i <= 99; ++i) cbFlagCode->addItem(QString("%1").arg(i, 2, 10, QChar('0')));
    wb->addRow("Flag code", cbFlagCode);
    ScalePages->addWidget(wedderburn);
    pv->addWidget(ScalePages);
    box->addWidget(printing, 1);
    P.Pages1->addTab(tsScales, "Scales Interface");
    connect(ID_ScalePort, &QComboBox::activated, this, [this] { P.PortBoxChange(ID_ScalePort, kScales); });
    connect(CM_Weigh, &QPushButton::clicked, this, &THardwareDevices::CM_WeighClick);
    connect(cbScaleType, &QComboBox::activated, this, &THardwareDevices::cbScaleTypeChange);
    connect(cbScaleBarcodeFmt, &QComboBox::activated, this, &THardwareDevices::cbScaleBarcodeFmtChange);
}

// The camera has no enabling tick, so choosing a port is enough to claim it, and refusing the
// claim puts the box back to "None".
void THardwareDevices::BuildCamera() {
    tsCamera = new QWidget;
    tsCamera->setObjectName("tsCamera");
    auto* f = new QFormLayout(tsCamera);
    ID_CameraPort = new TPortBox(tsCamera, [this] { P.PortBoxDropDown(ID_CameraPort, kCamera); });
    ID_CameraPort->setObjectName("ID_CameraPort");
    f->addRow("Comm Port", ID_CameraPort);
    ID_CameraBaud = List(tsCamera, "ID_CameraBaud", {"1200", "2400", "9600", "19200"});
    f->addRow("Baud Rate", ID_CameraBaud);
    f->addRow(new QLabel("Note: Local options\nChanges will take effect after POS restart", tsCamera));
    P.Pages1->addTab(tsCamera, "Security Camera");
    connect(ID_CameraPort, &QComboBox::activated, this, [this] { P.PortBoxChange(ID_CameraPort, kCamera); });
}

void THardwareDevices::BuildCustomerPanel() {
    tsCustomerPanel = new QWidget;
    tsCustomerPanel->setObjectName("tsCustomerPanel");
    auto* f = new QFormLayout(tsCustomerPanel);
    f->addRow(ID_PanelEnabled = Tick(tsCustomerPanel, "ID_PanelEnabled", "Enable customer panel feature (requires restart)"));
    const QString bitmaps = "Windows bitmaps (*.bmp)";
    // Adds a captioned path box with a "..." button and returns the box. The click lambda copies
    // the box pointer, filter and folder flag because it runs long after this function's locals
    // are gone.
    auto path = [&](const char* Caption, const char* Name, const QString& Filter, bool Folder) {
        QLineEdit* e = Edit(tsCustomerPanel, Name, 250);
        auto* row = new QHBoxLayout;
        row->addWidget(e, 1);
        auto* b = new QPushButton("...", tsCustomerPanel);
        b->setObjectName(QString(Name) + "Browse");
        b->setMaximumWidth(32);
        row->addWidget(b);
        f->addRow(Caption, row);
        connect(b, &QPushButton::clicked, this, [this, e, Filter, Folder] { Browse(e, Filter, Folder); });
        return e;
    };
    ID_PanelImage = path("Topmost bitmap image", "ID_PanelImage", bitmaps, false);
    ID_PanelImageBk = path("Background bitmap image", "ID_PanelImageBk", bitmaps, false);
    ID_PanelCustom = path("Custom message", "ID_PanelCustom", bitmaps, false);
    auto* run = new QGroupBox(" Run presentation ", tsCustomerPanel);
    auto* rf = new QFormLayout(run);
    rbSlides = new QRadioButton("Slides", run);
    rbSlides->setObjectName("rbSlides");
    rbSwf = new QRadioButton("Swf file", run);
    rbSwf->setObjectName("rbSwf");
    // The two radio buttons end up under different parents, rbSlides in the group box and rbSwf on
    // the tab itself. Qt excludes by parent only among siblings, so the button group is what makes
    // them a pair.
    auto* group = new QButtonGroup(run);
    group->addButton(rbSlides);
    group->addButton(rbSwf);
    rf->addRow(rbSlides);
    f->addRow(run);
    ID_PanelFolder = path("Folder", "ID_PanelFolder", QString(), true);
    ID_PanelDelay = Spin(tsCustomerPanel, "ID_PanelDelay", 1, 60);
    f->addRow("Delay between slides (sec)", ID_PanelDelay);
    f->addRow(rbSwf);
    ID_PanelSwf = path("Swf file", "ID_PanelSwf", "Shockwave Flash (*.swf)", false);
    // The range equals the one checked by the row for ID_PanelIdle; widen both together.
    ID_PanelIdle = Spin(tsCustomerPanel, "ID_PanelIdle", 0, 99999);
    f->addRow("Idle mode after inactivity, sec", ID_PanelIdle);
    f->addRow(ID_PanelFullscreen = Tick(tsCustomerPanel, "ID_PanelFullscreen", "Fullscreen presentation "));
    f->addRow(ID_PanelShowQty = Tick(tsCustomerPanel, "ID_PanelShowQty", "Show item quantity and price"));
    f->addRow(ID_PanelPicture = Tick(tsCustomerPanel, "ID_PanelPicture", "Display item picture during a sale"));
    P.Pages1->addTab(tsCustomerPanel, "Customer Panel");
}

void THardwareDevices::BuildClerkLogon() {
    tsClerkLogon = new QWidget;
    tsClerkLogon->setObjectName("tsClerkLogon");
    auto* f = new QFormLayout(tsClerkLogon);
    ID_WristbandPort = new TPortBox(tsClerkLogon, [this] { P.PortBoxDropDown(ID_WristbandPort, kWristband); });
    ID_WristbandPort->setObjectName("ID_WristbandPort");
    f->addRow("Comm port for Axeze device", ID_WristbandPort);
    ID_WristbandBaud = List(tsClerkLogon, "ID_WristbandBaud", {"1200", "2400", "9600", "19200"});
    ID_WristbandBaud->setCurrentIndex(2);
    f->addRow("Baud Rate", ID_WristbandBaud);
    CM_TestWristband = new QPushButton("Test", tsClerkLogon);
    CM_TestWristband->setObjectName("CM_TestWristband");
    lWristband = new QLabel("Untested", tsClerkLogon);
    lWristband->setObjectName("lWristband");
    f->addRow(CM_TestWristband, lWristband);
    P.Pages1->addTab(tsClerkLogon, "Clerk Logon");
    connect(ID_WristbandPort, &QComboBox::activated, this, [this] { P.PortBoxChange(ID_WristbandPort, kWristband); });
    connect(CM_TestWristband, &QPushButton::clicked, this, &THardwareDevices::TestWristbandClick);
}

// ---------------------------------------------------------------- rows, in the order they save

void THardwareDevices::AddRows() {
    // A row says how a setting is read, checked and written, and names its control as plain text.
    // Each name used here needs a matching entry in Values, or the page has no shown value to save
    // for it.
    TSettingsBinder& b = P.Binder();
    // The Cadmus requests carry the merchant as one digit: anything else is refused, not dropped.
    b.Add(TypedText("ID_Merchant", "Cadmus Merchant ID", &TStore::GetCadmusMerchant, &TStore::SetCadmusMerchant, "1"))
        .Check = [](const std::string& v) {
        // An empty answer means the value is accepted, any other text is the refusal shown to the
        // user. "5" passes, while "0" and "12" are refused. An emptied box does not get here as
        // blank, since Values turns it into "1".
        return v.size() == 1 && v[0] >= '1' && v[0] <= '9' ? std::string()
                                                             : std::string("Cadmus Merchant ID must be one digit from 1 to 9");
    };
    b.Add(SettingRow("ID_EftTimeout", "Timeout terminal", 17));
    b.Add(SettingRow("ID_EftOneWay", "One way comms", 19));
    b.Add(SettingRow("cbEftposType", "Eftpos Type", 58));
    b.Add(SettingRow("ID_EftAskTwoWay", "Ask two way comms", 21));
    b.Add(SettingRow("ID_EftPrint", "Print EFTPOS receipts", 36));
    b.Add(SettingRow("ID_EftLog", "Save EFTPOS receipts", 37));
    for (int i = 0; i < 5; ++i)
        b.Add(SettingRow("ID_Ingenico" + std::to_string(i + 1), "Ingenico option", kIngenico[i]));

    b.Add(TypedInt("ID_ValidBaud", "Validation printer baud", &TStore::GetValidBaud, &TStore::SetValidBaud, 4800));
    // The store numbers its printers: 2 is the validation printer, with a port and an output, and
    // 3 is the suspend printer, of which only the output is set here.
    b.Add(CustomRow(
        "ID_PrPort2", "Validation slip printer", [] { return Store ? Store->GetPrinterPort(2) : std::string(); },
        [](const std::string& v) { Store->SetPrinterPort(2, v); }, false));
    b.Add(CustomRow(
        "ID_Output2", "Validation printer output", [] { return Store ? Store->GetPrinterOutput(2) : std::string(); },
        [](const std::string& v) { Store->SetPrinterOutput(2, v); }, false));
    b.Add(CustomRow(
        "ID_Output3", "Suspend Printer", [] { return Store ? Store->GetPrinterOutput(3) : std::string(); },
        [](const std::string& v) { Store->SetPrinterOutput(3, v); }, false));
    b.Add(StoreKeyInt("ID_Itemise", "Suspend print mode", "Options", "Itemise", 1));
    // The default is 0, which the form describes as suppressing the copies, and the limits 0 to 9
    // fit the one-character box.
    b.Add(StoreKeyInt("ID_SuspendCopies", "# of copies", "Print", "SuspendCopies", 0, 0, 9));
    b.Add(SettingRow("ID_StubSize", "Stub size", 139));
    b.Add(SettingRow("ID_StubTrans", "Transaction number", 140));
    b.Add(SettingRow("ID_StubItem", "Item name", 141));
    b.Add(SettingRow("ID_StubHeader", "Header", 142));

    b.Add(TypedText("ID_ScanPort", "Scanner Comm Port", &TStore::GetScannerPort, &TStore::SetScannerPort, ""));
    b.Add(TypedInt("ID_ScanBaud", "Scanner baud rate", &TStore::GetScannerBaud, &TStore::SetScannerBaud, 9600));
    b.Add(TypedBool("ID_ScanEnabled", "Scanner Enabled", &TStore::GetScannerEnabled, &TStore::SetScannerEnabled, false));

    // This port lives under a named key of the terminal's settings, not behind a TStore getter or
    // a setting number.
    b.Add(TerminalKeyText("ID_EftPort", "EFTPOS Comm Port", "Store", "EFTPOS Port"));
    b.Add(SettingRow("ID_CameraPort", "Camera Comm Port", 20));
    b.Add(SettingRow("ID_CameraBaud", "Camera Baud Rate", 23));

    b.Add(TypedText("ID_ScalePort", "Scale Comm Port", &TStore::GetScalePort, &TStore::SetScalePort, ""));
    b.Add(TypedInt("ID_ScaleBaud", "Scale Baud Rate", &TStore::GetScaleBaud, &TStore::SetScaleBaud, 9600));
    b.Add(TypedInt("ID_ScaleMode", "Scale Protocol", &TStore::GetScaleMode, &TStore::SetScaleMode, 0));
    b.Add(TypedInt("ID_ScaleCommsMode", "Comms Mode", &TStore::GetScaleCommsMode, &TStore::SetScaleCommsMode, 0));

    b.Add(StoreKeyText("ID_PEPrefix", "Plan A Prefix Characters", "Options", "PE Prefix", "02"));
    b.Add(StoreKeyText("ID_PEPrefix2", "Plan B Prefix Characters", "Options", "PE Prefix2", "22"));
    // With the Plan A defaults the prefix "02" is followed by the PLU in positions 3 to 6 and the
    // price in positions 7 to 12. In 0212340005505 that gives PLU 1234 and price digits 000550,
    // with the 13th character left over.
    b.Add(StoreKeyInt("ID_PluStart", "Plan A PLU Start Position", "Options", "PLU Start", 3));
    b.Add(StoreKeyInt("ID_PluLength", "Plan A PLU Length", "Options", "PLU Length", 4));
    b.Add(StoreKeyInt("ID_PriceStart", "Plan A Price Start Position", "Options", "Price Start", 7));
    b.Add(StoreKeyInt("ID_PriceLength", "Plan A Price Length", "Options", "Price Length", 6));
    b.Add(SettingRow("ID_PriceStart2", "Plan B Price Start Position", 188));
    b.Add(SettingRow("ID_PriceLength2", "Plan B Price Length", 189));
    b.Add(SettingRow("ID_PluStart2", "Plan B PLU Start Position", 186));
    b.Add(SettingRow("ID_PluLength2", "Plan B PLU Length", 187));

    b.Add(TypedText("ID_RearDispPort", "Rear Display Comm Port", &TStore::GetRearPort, &TStore::SetRearPort, "COM1"));
    b.Add(TypedInt("ID_RearType", "Display Type", &TStore::GetRearType, &TStore::SetRearType, 0));
    // The two display messages are marked as belonging to the store, while the display's port,
    // type, rate and tick belong to the terminal.
    b.Add(TypedText("ID_RearEndSale", "Message for End of Sale", &TStore::GetRearEndSale, &TStore::SetRearEndSale,
                    "Thank You", true));
    b.Add(TypedText("ID_RearClosed", "Message for Closed Terminal", &TStore::GetRearClosed, &TStore::SetRearClosed,
                    "Closed", true));
    b.Add(TypedBool("ID_RearD", "Use Rear Display", &TStore::GetRearD, &TStore::SetRearD, true));
    b.Add(SettingRow("ID_RearShowQty", "Show quantity", 41));
    b.Add(TypedInt("ID_RearBaud", "Rear Display Baud Rate", &TStore::GetRearBaud, &TStore::SetRearBaud, 4800));

    b.Add(SettingRow("ID_PanelEnabled", "Enable customer panel", 44));
    b.Add(SettingRow("ID_PanelImage", "Topmost bitmap image", 45));
    b.Add(SettingRow("ID_PanelImageBk", "Background bitmap image", 52));
    b.Add(SettingRow("ID_PanelCustom", "Custom message", 46));
    b.Add(SettingRow("ID_PanelFolder", "Folder", 49));
    // One row serves both radio buttons: 1 runs the Swf file and 0 the slides. There is no row for
    // rbSlides.
    b.Add(SettingRow("rbSwf", "Run presentation", 47));
    b.Add(SettingRow("ID_PanelSwf", "Swf file", 48));
    b.Add(SettingRow("ID_PanelDelay", "Delay between slides", 50));
    b.Add(SettingRow("ID_PanelShowQty", "Show item quantity and price", 90));
    b.Add(SettingRow("ID_PanelPicture", "Display item picture", 131));
    b.Add(ConfigInt("ID_PanelIdle", "Idle mode after inactivity", Config().CustomerPanel.IdleTimeout, 0, 99999));
    b.Add(ConfigBool("ID_PanelFullscreen", "Fullscreen presentation", Config().CustomerPanel.IdleFullscreen));

    b.Add(SettingRow("ID_WristbandPort", "Comm port for Axeze device", 51));

    // A reference, not a copy: the rows below keep references to its fields and write straight
    // into the configuration. A local copy would be gone once this method returns.
    TCfgPrintScale& scale = Config().PrintScale;
    b.Add(ConfigInt("cbScaleType", "Scale type", scale.ScaleType));
    b.Add(ConfigText("ID_WccpDir", "WCCPSYS directory", scale.WedderburnDir));
    b.Add(ConfigInt("ID_PluCodeLength", "PLUCODE length", scale.PluLength, 1, 16));   // an item number's digits
    // Holds the code 4 or 8 that Values supplies, not the position in the list.
    b.Add(ConfigInt("cbScaleBarcodeFmt", "Barcode format", scale.BarcodeFmt));
    b.Add(ConfigInt("cbFlagCode", "Flag code", scale.FlagCode));
}

// Reads the present stored value through the control's own row, so defaults are applied in one
// place. A name without a row gives blank, which Load would show as unticked or as empty text, so
// check the spelling of new names.
std::string THardwareDevices::Stored(const std::string& Control) const {
    const TBindRow* r = P.Binder().Find(Control);
    return r ? r->Read() : std::string();
}

// ---------------------------------------------------------------- loading

void THardwareDevices::LoadPort(QComboBox* Box, const std::string& Port, const std::string& Owner, QCheckBox* Tick) {
    // Fills a device's port box, shows the stored port and claims it for the owner. Tick is the
    // device's enabling box, or null for a device that has none.
    QStringList ports;
    P.FillDevicePorts(ports);
    QSignalBlocker quiet(Box);
    Box->clear();
    Box->addItems(ports);
    const QString stored = AnsiToQ(Port);
    // A stored port that is unticked, claimed or not opening now is missing from the list, so it
    // is added. With COM5 stored and only "None" and COM1 on offer, the box still shows COM5
    // instead of losing it.
    if (!NoPort(Port) && Box->findText(stored) < 0) Box->addItem(stored);
    // Index 0 is "None", which FillDevicePorts puts first.
    Box->setCurrentIndex(NoPort(Port) ? 0 : Box->findText(stored));
    // A disabled device shows its port without claiming it, leaving the port free for another
    // owner.
    if (NoPort(Port) || (Tick && !Tick->isChecked())) return;
    if (P.ClaimPort(Port, Owner)) return;
    // the device cannot have its port: stored so when the page saves
    if (Tick) Tick->setChecked(false);
    else Box->setCurrentIndex(0);
    // The page takes its picture of the controls after loading, so this correction would look
    // unchanged and never be written. Marking the control forces it into the save: the tick when
    // there is one, otherwise the box.
    P.LoadChanged((Tick ? static_cast<QWidget*>(Tick) : Box)->objectName().toStdString());
}

// The order of the port loads decides conflicts, as the first claim wins. If an enabled scanner
// and the scales both have COM2 stored, the scanner keeps it and the scales drop to "None". The
// wristband reader comes last.
void THardwareDevices::Load() {
    auto number = [this](const char* Control) { return NumberOr(Stored(Control), 0); };
    auto on = [this](const char* Control) { return Stored(Control) == "1"; };
    auto text = [this](const char* Control) { return AnsiToQ(Stored(Control)); };
    ID_SuspendCopies->setText(text("ID_SuspendCopies"));
    ID_PEPrefix->setText(text("ID_PEPrefix"));
    ID_PEPrefix2->setText(text("ID_PEPrefix2"));
    for (auto [box, control] : std::initializer_list<std::pair<QSpinBox*, const char*>>{
             {ID_PluStart, "ID_PluStart"}, {ID_PluLength, "ID_PluLength"},
                                {ID_PriceStart, "ID_PriceStart"}, {ID_PriceLength, "ID_PriceLength"},
                                {ID_PluStart2, "ID_PluStart2"}, {ID_PluLength2, "ID_PluLength2"},
                                {ID_PriceStart2, "ID_PriceStart2"}, {ID_PriceLength2, "ID_PriceLength2"}})
        box->setValue(number(control));

    // The tick is set before the port is loaded because LoadPort reads it to decide whether to
    // claim. The rear display below needs the same order.
    ID_ScanEnabled->setChecked(on("ID_ScanEnabled"));
    LoadPort(ID_ScanPort, Stored("ID_ScanPort"), kScanner, ID_ScanEnabled);
    Select(ID_ScanBaud, Stored("ID_ScanBaud"));

    Select(ID_ScaleBaud, Stored("ID_ScaleBaud"));
    SelectNumber(ID_ScaleMode, number("ID_ScaleMode"));
    SelectNumber(ID_ScaleCommsMode, number("ID_ScaleCommsMode"));
    LoadPort(ID_ScalePort, Stored("ID_ScalePort"), kScales);
    lWeight->setText("Untested");

    Select(ID_CameraBaud, Stored("ID_CameraBaud"));
    LoadPort(ID_CameraPort, Stored("ID_CameraPort"), kCamera);

    LoadPort(ID_PrPort2, Stored("ID_PrPort2"), kStub);
    Select(ID_ValidBaud, Stored("ID_ValidBaud"));
    Select(ID_Output2, Stored("ID_Output2"));
    Select(ID_Output3, Stored("ID_Output3"));
    // A stored number outside the list selects nothing. Values leaves out a list without a choice,
    // so the odd number stays stored until the user picks an item.
    ID_Itemise->setCurrentIndex(number("ID_Itemise") >= 0 && number("ID_Itemise") < 4 ? number("ID_Itemise") : -1);
    ID_StubSize->setCurrentIndex(number("ID_StubSize") >= 0 && number("ID_StubSize") < 4 ? number("ID_StubSize") : -1);
    ID_StubTrans->setChecked(on("ID_StubTrans"));
    ID_StubItem->setChecked(on("ID_StubItem"));
    ID_StubHeader->setChecked(on("ID_StubHeader"));

    ID_RearD->setChecked(on("ID_RearD"));
    LoadPort(ID_RearDispPort, Stored("ID_RearDispPort"), kRear, ID_RearD);
    ID_RearShowQty->setChecked(on("ID_RearShowQty"));
    ID_RearType->setCurrentIndex(number("ID_RearType") >= 0 && number("ID_RearType") < 4 ? number("ID_RearType") : -1);
    ID_RearEndSale->setText(text("ID_RearEndSale"));
    ID_RearClosed->setText(text("ID_RearClosed"));
    Select(ID_RearBaud, Stored("ID_RearBaud"));

    // The EFTPOS port keeps showing what is stored when another owner holds it.
    {
        QStringList ports;
        P.FillDevicePorts(ports);
        QSignalBlocker quiet(ID_EftPort);
        ID_EftPort->clear();
        ID_EftPort->addItems(ports);
        const std::string port = Stored("ID_EftPort");
        if (!NoPort(port) && ID_EftPort->findText(AnsiToQ(port)) < 0) ID_EftPort->addItem(AnsiToQ(port));
        // A blank port is not in the list, so findText gives -1 and max turns that into 0, "None".
        ID_EftPort->setCurrentIndex(std::max(0, ID_EftPort->findText(AnsiToQ(port))));
        // The result is not used, in contrast to LoadPort: a refused claim neither resets the box
        // nor marks it for saving, so the stored port stays as it was.
        if (!NoPort(port)) P.ClaimPort(port, kEftpos);
    }
    ID_Merchant->setText(text("ID_Merchant"));
    ID_EftTimeout->setValue(number("ID_EftTimeout"));
    ID_EftOneWay->setChecked(on("ID_EftOneWay"));
    ID_EftAskTwoWay->setChecked(on("ID_EftAskTwoWay"));
    ID_EftPrint->setChecked(on("ID_EftPrint"));
    ID_EftLog->setChecked(on("ID_EftLog"));
    {
        QSignalBlocker quiet(cbEftposType);
        const int type = number("cbEftposType");
        cbEftposType->setCurrentIndex(type >= 0 && type < 5 ? type : -1);
    }
    // Called by hand because setting the index in code does not send activated. It has to follow
    // the loading of the two comms ticks, since for any type after Cadmus it clears them.
    cbEftposTypeChange();
    for (int i = 0; i < 5; ++i) ID_Ingenico[i]->setChecked(on(("ID_Ingenico" + std::to_string(i + 1)).c_str()));

    ID_PanelEnabled->setChecked(on("ID_PanelEnabled"));
    ID_PanelImage->setText(text("ID_PanelImage"));
    ID_PanelImageBk->setText(text("ID_PanelImageBk"));
    ID_PanelCustom->setText(text("ID_PanelCustom"));
    ID_PanelFolder->setText(text("ID_PanelFolder"));
    {
        // Another mode ticks neither choice.
        const int mode = number("rbSwf");
        rbSlides->setAutoExclusive(false);
        rbSwf->setAutoExclusive(false);
        rbSlides->setChecked(mode == 0);
        rbSwf->setChecked(mode == 1);
        rbSlides->setAutoExclusive(true);
        rbSwf->setAutoExclusive(true);
    }
    ID_PanelSwf->setText(text("ID_PanelSwf"));
    ID_PanelDelay->setValue(number("ID_PanelDelay"));
    ID_PanelIdle->setValue(number("ID_PanelIdle"));
    ID_PanelFullscreen->setChecked(on("ID_PanelFullscreen"));
    ID_PanelShowQty->setChecked(on("ID_PanelShowQty"));
    ID_PanelPicture->setChecked(on("ID_PanelPicture"));

    LoadPort(ID_WristbandPort, Stored("ID_WristbandPort"), kWristband);
    lWristband->setText("Untested");

    {
        QSignalBlocker quiet(cbScaleType);
        const int type = number("cbScaleType");
        cbScaleType->setCurrentIndex(type == 0 || type == 1 ? type : -1);
    }
    // Called by hand to bring up the right page, for the same reason as the EFTPOS type above.
    cbScaleTypeChange();
    ID_WccpDir->setText(text("ID_WccpDir"));
    {
        QSignalBlocker quiet(cbScaleBarcodeFmt);
        // Only 8 selects the second format; 4 and anything else show the first.
        cbScaleBarcodeFmt->setCurrentIndex(number("cbScaleBarcodeFmt") == 8 ? 1 : 0);
    }
    // The stored length is shown; the format's own length follows only a change.
    ID_PluCodeLength->setText(text("ID_PluCodeLength"));
    // Select matches text, so the number is padded first: 7 becomes "07" and is found, while 0
    // becomes "00" and is not, as the list starts at "01".
    Select(cbFlagCode, QToAnsi(QString("%1").arg(number("cbFlagCode"), 2, 10, QChar('0'))));
    // a code the list lacks is saved as 1
    if (cbFlagCode->currentIndex() < 0) P.LoadChanged("cbFlagCode");
}

// ---------------------------------------------------------------- saving

void THardwareDevices::Values(TBindValues& V) {
    // The key must be the control name used in AddRows. The helpers below take it from the
    // widget's object name, so widget, row and value stay together without a second list of names.
    auto put = [&V](const char* Control, const std::string& Value) { V[Control] = Value; };
    auto tick = [&](QCheckBox* t) { put(t->objectName().toLatin1().constData(), BoolText(t->isChecked())); };
    // A list left without a choice keeps what is stored.
    auto choice = [&](QComboBox* b) {
        if (b->currentIndex() >= 0) put(b->objectName().toLatin1().constData(), Text(b));
    };
    // "None" shown for a blank port is no change.
    auto port = [&](QComboBox* b) {
        const std::string name = b->objectName().toStdString();
        // Stored() is asked again here, so a blank port shown as "None" is left out, whereas
        // "None" chosen in place of a stored COM3 is passed on and saved.
        if (b->currentIndex() >= 0 && !(Text(b) == "None" && Stored(name).empty())) put(name.c_str(), Text(b));
    };
    // For lists whose position is the stored value. Position -1 is skipped, which is how a number
    // the list does not know survives a save.
    auto index = [&](QComboBox* b) {
        if (b->currentIndex() >= 0) put(b->objectName().toLatin1().constData(), std::to_string(b->currentIndex()));
    };
    auto number = [&](QComboBox* b) {
        // Passes on the number attached to the item, the counterpart of SelectNumber.
        if (b->currentIndex() >= 0) put(b->objectName().toLatin1().constData(), std::to_string(b->currentData().toInt()));
    };
    auto spin = [&](QSpinBox* s) { put(s->objectName().toLatin1().constData(), std::to_string(s->value())); };
    // The text goes out with its spaces, so a display message can be padded on purpose.
    auto edit = [&](QLineEdit* e) { put(e->objectName().toLatin1().constData(), Text(e)); };

    // An empty merchant box saves "1"; what else it holds is checked by its row.
    const std::string merchant = zeldata::TrimText(Text(ID_Merchant));
    put("ID_Merchant", merchant.empty() ? std::string("1") : merchant);
    spin(ID_EftTimeout);
    tick(ID_EftOneWay);
    index(cbEftposType);
    tick(ID_EftAskTwoWay);
    tick(ID_EftPrint);
    tick(ID_EftLog);
    for (QCheckBox* t : ID_Ingenico) tick(t);

    choice(ID_ValidBaud);
    port(ID_PrPort2);
    choice(ID_Output2);
    choice(ID_Output3);
    index(ID_Itemise);
    put("ID_SuspendCopies", zeldata::TrimText(Text(ID_SuspendCopies)));
    index(ID_StubSize);
    tick(ID_StubTrans);
    tick(ID_StubItem);
    tick(ID_StubHeader);

    port(ID_ScanPort);
    choice(ID_ScanBaud);
    tick(ID_ScanEnabled);
    port(ID_EftPort);
    port(ID_CameraPort);
    choice(ID_CameraBaud);
    port(ID_ScalePort);
    choice(ID_ScaleBaud);
    number(ID_ScaleMode);
    number(ID_ScaleCommsMode);

    edit(ID_PEPrefix);
    edit(ID_PEPrefix2);
    for (QSpinBox* s : {ID_PluStart, ID_PluLength, ID_PriceStart, ID_PriceLength, ID_PriceStart2, ID_PriceLength2,
                        ID_PluStart2, ID_PluLength2})
        spin(s);

    port(ID_RearDispPort);
    index(ID_RearType);
    edit(ID_RearEndSale);
    edit(ID_RearClosed);
    tick(ID_RearD);
    tick(ID_RearShowQty);
    choice(ID_RearBaud);

    tick(ID_PanelEnabled);
    edit(ID_PanelImage);
    edit(ID_PanelImageBk);
    edit(ID_PanelCustom);
    edit(ID_PanelFolder);
    // The pair is saved as one value: "1" for the Swf file, "0" when rbSwf is not ticked.
    put("rbSwf", rbSwf->isChecked() ? "1" : "0");
    edit(ID_PanelSwf);
    spin(ID_PanelDelay);
    tick(ID_PanelShowQty);
    tick(ID_PanelPicture);
    spin(ID_PanelIdle);
    tick(ID_PanelFullscreen);

    port(ID_WristbandPort);

    index(cbScaleType);
    edit(ID_WccpDir);
    edit(ID_PluCodeLength);
    // Turns the position back into the stored code, first item 4 and second item 8, the reverse of
    // the choice made in Load.
    if (cbScaleBarcodeFmt->currentIndex() >= 0) put("cbScaleBarcodeFmt", cbScaleBarcodeFmt->currentIndex() == 0 ? "4" : "8");
    put("cbFlagCode", std::to_string(NumberOr(Text(cbFlagCode), 1)));   // not typed: a choice
}

// The tests write their device's settings through the page's save: checked, and only
// what the manager changed.
void THardwareDevices::SaveScaleSettings() {
    // A refused value throws before anything is written, and the exception ends the weighing test
    // in its own catch. A scale control added to the tab and used by the test belongs in this
    // list.
    P.SaveControls({"ID_ScalePort", "ID_ScaleBaud", "ID_ScaleMode", "ID_ScaleCommsMode"});
}

void THardwareDevices::SaveRearDisplaySettings() {
    // Includes the messages and the quantity tick as well as the port settings, so a test stores
    // everything on the tab that was changed.
    P.SaveControls({"ID_RearDispPort", "ID_RearType", "ID_RearEndSale", "ID_RearClosed", "ID_RearD", "ID_RearShowQty",
                    "ID_RearBaud"});
}

// ---------------------------------------------------------------- handlers

void THardwareDevices::TickedPortChange(QComboBox* Box, QCheckBox* Tick, const std::string& Owner) {
    try {
        // The old port is released before a new one is claimed. Moving from COM1 to COM3 therefore
        // frees COM1, and unticking the device frees its port with no new claim.
        const std::string held = TPortUsage::PortOf(Owner);
        if (!held.empty()) TPortUsage::Release(held, Owner, false);
        const std::string port = Text(Box);
        if (!Tick->isChecked() || NoPort(port)) return;
        // When another owner holds the port, only the tick is cleared. The box keeps showing the
        // wanted port, so the user can tick again once it is free.
        if (!P.ClaimPort(port, Owner)) Tick->setChecked(false);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The port", "changed"), "POS");
    }
}

// Runs on the user's choice and at the end of loading the EFTPOS options. With no choice, -1, the
// page stays as it is. The comms ticks are kept for Cadmus, position 0, and cleared for the other
// types.
void THardwareDevices::cbEftposTypeChange() {
    const int type = cbEftposType->currentIndex();
    if (type >= 0) EftPages->setCurrentIndex(type);
    if (type > 0) {
        ID_EftOneWay->setChecked(false);
        ID_EftAskTwoWay->setChecked(false);
    }
}

// Both "None" and no choice at all lead to the blank page, so -1 never reaches the stacked widget.
void THardwareDevices::cbScaleTypeChange() { ScalePages->setCurrentIndex(cbScaleType->currentIndex() == 1 ? 1 : 0); }

// Shows the PLU code length of a format: 6 for the first, 4 for the other. The handler below
// writes the same pair to wccp.inf, so the two must change together.
void THardwareDevices::ShowFormat(int Index) { ID_PluCodeLength->setText(Index == 0 ? "6" : "4"); }

// Choosing a format writes to the scale software's file at once and does not wait for the page to
// be saved. If that fails the user is told, but the new format and length remain on the page.
void THardwareDevices::cbScaleBarcodeFmtChange() {
    ShowFormat(cbScaleBarcodeFmt->currentIndex());
    const std::string caption = "Wedderburn Printing Scales";
    try {
        const std::string folder = NormalizeSeparators(Text(ID_WccpDir));
        // Thrown inside the try so that a missing directory is reported in the same way as a
        // failed write.
        if (folder.empty()) throw EPosError("The WCCPSYS directory is not set");
        TIniFile wccp(ResolveFileName(folder, "wccp.inf"));
        wccp.WriteInteger("compatibility", "pluno", cbScaleBarcodeFmt->currentIndex() == 0 ? 6 : 4);   // as just shown
        // Comes before the success message, so an exception raised here is reported as a failure.
        wccp.UpdateFile();
        Tell("Wccp.inf updated successfully", caption);
    } catch (const std::exception& e) {
        Tell("Failed to update Wccp.inf\r\n" + FailureReason(e, "Failed to update Wccp.inf"), caption);
    }
}

void THardwareDevices::CM_WeighClick() {
    // The four checks run before anything is saved or opened, and each answers in the label. A
    // list left without a choice by an unknown stored value is stopped here too.
    if (ID_ScalePort->currentIndex() < 0 || NoPort(Text(ID_ScalePort))) return lWeight->setText("Set Comm Port");
    if (ID_ScaleBaud->currentIndex() < 0) return lWeight->setText("Set Baud Rate");
    if (ID_ScaleMode->currentIndex() < 0) return lWeight->setText("Set Scale Protocol");
    if (ID_ScaleCommsMode->currentIndex() < 0) return lWeight->setText("Set Comms Mode");
    // Taken now because the claim at the end needs the name of the port that was tested.
    const std::string port = Text(ID_ScalePort);
    try {
        // OpenScale is passed only the comms mode, so a changed port or rate has to be stored
        // before the scale is opened.
        SaveScaleSettings();
        lWeight->setText(". . .");
        // Lets the label paint ". . ." before the reading blocks the window. User input is held
        // back, so a second click cannot start another test inside this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Stays at -4 when there is no main form, and the label then reads "Comms port invalid".
        double weight = -4;
        if (fMain) {
            fMain->OpenScale(ID_ScaleCommsMode->currentData().toInt());
            try {
                weight = fMain->ScaleReading(ID_ScaleMode->currentData().toInt());
            } catch (...) {
                // Closes the scale on a failed reading as well, then passes the exception to the
                // outer catch, which puts the reason in the label.
                fMain->CloseScale();
                throw;
            }
            fMain->CloseScale();
        }
        // Zero and above is a weight, so 1.25 reads "1.2500 kg". A negative result is an error
        // code: -10 reads "Scale in motion".
        lWeight->setText(weight >= 0 ? QString::asprintf("%0.4f", weight) + " kg"
                                     : AnsiToQ(ScaleErrorText(static_cast<int>(weight))));
    } catch (const std::exception& e) {
        lWeight->setText(AnsiToQ(FailureText(e, "The weight", "read")));
    }
    // The scale's driver let go of the port: the page holds it again until it saves.
    P.ClaimPort(port, kScales);
}

void THardwareDevices::TestRearClick() {
    if (!fRearDisplay) return;
    try {
        // A refused value throws here, before the port is released or the display opened.
        SaveRearDisplaySettings();
        // The page's claim gives way to the display's own for the test.
        const std::string held = TPortUsage::PortOf(kRear);
        if (!held.empty()) TPortUsage::Release(held, kRear, false);
        // The destructor closes the display however the block is left, including when opening or
        // showing throws. It runs at the end of the try block, so the display is shut before the
        // page claims the port again.
        struct TClose {
            ~TClose() { fRearDisplay->CloseDisplay(); }
        } close;
        fRearDisplay->OpenDisplay();
        // The digit runs from 0 to 9 and the raw amount from 0 to 99999, so two tests in a row
        // will usually show different lines.
        const int digit = QRandomGenerator::global()->bounded(10);
        const Currency amount = Currency::FromRaw(QRandomGenerator::global()->bounded(100000));
        fRearDisplay->ShowLines("Green Tea #" + std::to_string(digit), MoneyToStr(true, amount));
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The rear display", "tested"), "POS");
    }
    // Runs after success and failure alike. It goes by the tick and the box, so an unticked
    // display ends the test without a claim.
    TickedPortChange(ID_RearDispPort, ID_RearD, kRear);
}

void THardwareDevices::TestWristbandClick() {
    const std::string port = Text(ID_WristbandPort);
    if (ID_WristbandPort->currentIndex() < 0 || port == "None") return;
    lWristband->setText(QString());
    try {
        // The page gives up its claim so that the clerk prompt can use the port to listen to the
        // reader.
        TPortUsage::Release(port, kWristband, true);
        // Writes setting 51 directly, the same one the ID_WristbandPort row uses, and only when it
        // differs. The prompt is not given the port, so the choice has to be stored before it
        // opens.
        if (LIni && LIni->ReadStringSetting(51) != port) LIni->WriteStringSetting(51, port);
        const std::string got = PosGlobals ? PosGlobals->KeyBoardClerkNumber("", false, "Axeze test") : std::string();
        lWristband->setText(AnsiToQ(got));   // not a box: the label shows what was read
        P.ClaimPort(port, kWristband);
    } catch (const EAbort&) {
        // Leaving the prompt is not an error: the label stays blank, as cleared above, and the
        // page takes its claim back.
        P.ClaimPort(port, kWristband);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The wristband reader", "tested"), "POS");
    }
}

// Asks for the number of copies with the on-screen prompt, starting from what the box holds.
// PosGlobals must be set, which the click filter has checked. Leaving the prompt keeps the old
// number.
void THardwareDevices::ID_PrintSuspendClick() {
    try {
        ShowWhole(ID_SuspendCopies, AnsiToQ(PosGlobals->KeyBoardClerkNumber(Text(ID_SuspendCopies), false, "Enter value")));
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The copies", "set"), "POS");
    }
}

// The dialog opens at the path now in the box. Cancelling returns an empty string, which is
// ignored so the old path is not wiped. Only the box changes here; the setting is stored when the
// page saves.
void THardwareDevices::Browse(QLineEdit* Target, const QString& Filter, bool Folder) {
    const QString chosen = Folder ? QFileDialog::getExistingDirectory(&P, QString(), Target->text())
                                  : QFileDialog::getOpenFileName(&P, QString(), Target->text(), Filter);
    if (!chosen.isEmpty()) Target->setText(chosen);
}
