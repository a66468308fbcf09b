/*
 * Runs the hardware setup page, which stacks two views: the option tabs and the editor of a single
 * printer. Opening the page loads the options and takes a snapshot of what the controls show;
 * closing it first settles the printer being edited, then writes the options that differ from that
 * snapshot. Printer edits do not wait for the close: they go to the spooler as a box's editing
 * ends. FGrid is the printer list both views share, and it turns the descriptions shown in the
 * boxes into printer names. Ports tried out here are claimed through TPortUsage and given back
 * after the save.
 */
#include "ui/setup/Hardware.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "platform/PortNames.h"
#include "ui/print/P_Status.h"
#include "ui/services/FailureText.h"
#include "ui/setup/HardwareDevices.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/TypedWrite.h"

namespace {

constexpr TSettingId kKitchenInGeneral = 124;
constexpr TSettingId kOpenDrawer = 190;
constexpr TSettingId kAvoidSmb = 199;
constexpr int kTxSeconds = 3;
// These texts are both what the box shows and what is stored: ShownValues reports the current text
// and LoadSettings finds the stored text again with SelectText. Changing a spelling here would
// leave rows already stored without a match, and they would show as the first entry.
const char* const kReceiptOutputs[] = {"Printer", "Screen", "Both", "None", "A4Screen", "A4Direct", "Ask"};
const char* const kKitchenOutputs[] = {"Printer", "Screen", "Both", "None"};
// The baud rate is stored as text in PortPar1. A new serial printer starts with "9600", so that
// entry has to stay in the list; without it the box would fall back to its first entry, "1200".
const char* const kBauds[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
// Here the position is stored, not the text: "DesirePos" is kept as 2 and "Nexa1651" as 4. The
// reserved entry holds place 3, so removing it or inserting a mode before the end would give
// printers already stored another mode.
const char* const kIoModes[] = {"PT-6000", "PT-6212", "DesirePos", "(Reserved)", "Nexa1651"};

// Says nothing on a terminal without PosGlobals. It returns void, so a handler can tell its
// refusal and leave in one statement, as in "return Tell(...)".
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// A printer box's text: what it cannot hold is refused first (TypedComplaint).
std::string Trimmed(const QString& s) { return zeldata::TrimText(TypedText(s, "").Text); }

// The refusal of Value for a field of the printer's row, "" when the row holds it.
std::string PrinterComplaint(const char* Field, const std::string& Label, const std::string& Value, bool Unsigned = false) {
    if (!DM) return {};
    TFieldRule rule = FieldRuleOfClosed(DM->tPrntPort, Field);
    // The caller can add the unsigned rule but cannot lift it: a field whose own rule is already
    // unsigned stays so whatever is passed.
    rule.Unsigned = rule.Unsigned || Unsigned;
    return FieldComplaint(Label, rule, Value);
}

// What the printer's row cannot hold of the page's typed boxes, one a line; "" when it
// holds all of them.
std::string TypedComplaint(TfHardware& H, QWidget* Page) {
    std::string out;
    auto add = [&](const std::string& c) {
        if (!c.empty()) out += (out.empty() ? "" : "\r\n") + c;
    };
    const std::pair<QWidget*, const char*> typed[] = {
        {H.eComDesc, "Description"},    {H.eLptDesc, "Description"},    {H.eIoDesc, "Description"},
        {H.eTcpDesc, "Description"},    {H.eWinDesc, "Description"},    {H.eCashLimit, "Cash in drawer limit"},
        {H.eTcpAddress, "Address"},     {H.cbComBaud, "Baud rate"},     {H.cbComPort, "Port"},
        {H.cbLptPort, "Port"},          {H.cbComCodes, "Printer codes"}, {H.cbLptCodes, "Printer codes"},
        {H.cbTcpCodes, "Printer codes"}, {H.cbWinCodes, "Printer codes"}};
    for (auto [w, label] : typed)
        if (Page->isAncestorOf(w)) add(UntypableComplaint(w, label));
    // The untypable characters are reported first and end the check. The rules below read the
    // boxes through Trimmed, which keeps the converted text and drops the complaint, so they are
    // worth applying only once each box on the page has converted cleanly.
    if (!out.empty()) return out;
    // Each description box is a direct child of its own page, so comparing the parent picks the
    // box of the page being checked out of the five. The other pages may still hold texts of
    // printers shown earlier.
    for (QLineEdit* e : {H.eComDesc, H.eLptDesc, H.eIoDesc, H.eTcpDesc, H.eWinDesc})
        if (e->parentWidget() == Page) add(PrinterComplaint("PORTDESC", "Description", Trimmed(e->text())));
    if (Page == H.tsCom) add(PrinterComplaint("MAXCASH", "Cash in drawer limit", Trimmed(H.eCashLimit->text()), true));
    return out;
}

// Device paths from the environment: absolute, no "..", and for serial ports under /dev.
QStringList PathsFrom(const char* Variable, bool DevOnly) {
    QStringList out;
    const char* v = std::getenv(Variable);
    if (!v) return out;
    // The list is separated by colons, so a path that contains one cannot be given. With DevOnly,
    // "/dev/ttyS0:ttyS1:/dev/../x" yields just "/dev/ttyS0": the second entry has no leading slash
    // and the third holds "..". Each entry left out is logged, and an unset variable gives an
    // empty list.
    for (const QString& p : QString::fromLocal8Bit(v).split(':', Qt::SkipEmptyParts)) {
        if (!p.startsWith('/') || p.split('/').contains("..") || (DevOnly && !p.startsWith("/dev/"))) {
            TDM::BugTrack(std::string(Variable) + ": \"" + p.toStdString() + "\" is not a device path; left out");
            continue;
        }
        out << p;
    }
    return out;
}

// The typed part of a printer name: the name is the key of its row and part of the job
// file names, so it holds printable ASCII only, with no blank, ".", "¦", "/" or "\".
bool LegalPrinterName(const std::string& Name) {
    // An empty name passes, since there is no character to refuse; CM_DriverCreateClick tests for
    // that case itself.
    for (unsigned char c : Name)
        if (c <= ' ' || c >= 0x7F || c == '.' || c == '/' || c == '\\') return false;
    return Name.find('\xA6') == std::string::npos;
}

// An IPv4 address or a host name, optionally with ":port".
bool PrinterAddress(const std::string& Address) {
    std::string host = Address;
    // The last colon splits off the port: "kitchen-1:9101" gives the host "kitchen-1" and the port
    // "9101". An earlier colon stays in the host and is refused below, as no label may hold one.
    const auto colon = Address.rfind(':');
    if (colon != std::string::npos) {
        const std::string port = Address.substr(colon + 1);
        // The length is tested before the conversion, so atol sees at most five digits. The
        // largest value it can return is 99999, which the range test then refuses without an
        // overflow.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        const long n = std::atol(port.c_str());
        if (n < 1 || n > 65535) return false;
        host = Address.substr(0, colon);
    }
    if (host.empty() || host.size() > 253) return false;
    bool digitsAndDots = host.find_first_not_of("0123456789.") == std::string::npos;
    QStringList labels = QString::fromStdString(host).split('.');
    if (digitsAndDots) {
        if (labels.size() != 4) return false;
        for (const QString& l : labels) {
            bool ok = false;
            const int n = l.toInt(&ok);
            if (!ok || l.isEmpty() || l.size() > 3 || n > 255) return false;
        }
        return true;
    }
    // Each label of a host name needs 1 to 63 characters and no hyphen at either end. A trailing
    // dot leaves an empty last label and is refused. isLetterOrNumber accepts letters of other
    // scripts, hence the extra limit to ASCII.
    for (const QString& l : labels) {
        if (l.isEmpty() || l.size() > 63 || l.startsWith('-') || l.endsWith('-')) return false;
        for (QChar c : l)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != '-') return false;
    }
    return true;
}

// The object name is more than a label: SaveControls finds a control by it with findChild, using
// the same name as the control's binder row.
QComboBox* Combo(QWidget* Parent, const char* Name) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(Name);
    c->setMinimumWidth(220);
    return c;
}

// The length given here also limits the touch-screen prompt, because eventFilter passes the box's
// maxLength on to it.
QLineEdit* Line(QWidget* Parent, const char* Name, int Length) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(Name);
    e->setMaxLength(Length);
    e->setMinimumWidth(220);
    return e;
}

// A text the list does not hold shows as the first entry. That is why the loaders take a snapshot
// of the boxes afterwards: the substitute then counts as unchanged and does not overwrite the
// stored value.
void SelectText(QComboBox* Box, const QString& Text) {
    const int i = Box->findText(Text);
    Box->setCurrentIndex(i < 0 ? 0 : i);
}

} // namespace

// Lists the six COM names, then the device paths found on the machine, then those named in the
// environment, where a path already listed is skipped. ID_DriverTypeChange calls this again to
// tell the serial candidates from the parallel ones.
QStringList TfHardware::ComPortNames() {
    QStringList l{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
    for (const std::string& p : PresentSerialPorts())
        if (!p.empty() && p[0] == '/') l << QString::fromStdString(p);
    for (const QString& p : PathsFrom("POS_SERIAL_PORTS", true))
        if (!l.contains(p)) l << p;
    return l;
}

QStringList TfHardware::LptPortNames() {
    QStringList l{"LPT1", "LPT2", "LPT3"};
    for (const QString& p : PathsFrom("POS_PARALLEL_PORTS", false))
        if (!l.contains(p)) l << p;
    return l;
}

TfHardware::TfHardware(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, "Hardware Setup Options", Host), Links(std::move(L)) {
    setObjectName("fHardware");
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel("Hardware Setup Options", this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(20);
    title->setFont(tf);
    outer->addWidget(title);
    Pages = new QStackedWidget(this);
    Pages->setObjectName("Pages");
    outer->addWidget(Pages, 1);
    BuildOptions();
    BuildPrinterView();
    Pages->setCurrentWidget(tsHardware);
    // The camera's text port is let go while the page exists, so that it may be tested and
    // claimed here.
    if (TPosPrinter* p = PosPrinter()) p->CloseCameraPort();

    // Only the ports present on the machine are listed.
    for (QListWidget* list : {ID_AvComm, ID_AvLpt})
        for (int i = list->count() - 1; i >= 0; --i)
            if (!TPortUsage::IsPresent(QToAnsi(list->item(i)->text()))) delete list->takeItem(i);   // not typed: a listed port

    // The first argument is the key that ties three places together: the binder row, FShown in
    // LoadSettings and the entry made in ShownValues. A control renamed in one of them has to be
    // renamed in the others.
    FBinder.Add(SettingRow("ID_AvoidSMB", "Avoid SMB", kAvoidSmb));
    FBinder.Add(SettingRow("ID_OpenDrawer", "Open Drawer After Sale", kOpenDrawer));
    FBinder.Add(CustomRow(
        "ID_Output1", "Output", [] { return Store ? Store->GetPrinterOutput(1) : std::string("None"); },
        [](const std::string& v) { Store->SetPrinterOutput(1, v); }, false));
    // The number is captured by value because these functions run on later loads and saves, long
    // after the loop variable is gone.
    for (int n = 1; n <= 8; ++n)
        FBinder.Add(CustomRow(
            "ID_KPOutput" + std::to_string(n), "Kitchen Printer #" + std::to_string(n) + " Output",
            [n] { return Store ? Store->GetKitchenPrinterOutput(n) : std::string("None"); },
            [n](const std::string& v) { Store->SetKitchenPrinterOutput(n, v); }, false));
    // The limits 0 and 20 are the same as the range of the spin boxes made in BuildOptions; change
    // them together.
    FBinder.Add(NumberRow(
        "ID_LinesBefore", "Blank Lines Before Details", [] { return std::to_string(Store ? Store->GetKitchenLinesBefore() : 0); },
        [](int n) { Store->SetKitchenLinesBefore(n); }, 0, 20));
    FBinder.Add(NumberRow(
        "ID_LinesAfter", "Blank Lines After Details", [] { return std::to_string(Store ? Store->GetKitchenLinesAfter() : 0); },
        [](int n) { Store->SetKitchenLinesAfter(n); }, 0, 20));
    FBinder.Add(CustomRow(
        "ID_CutPaper", "Cut Paper Between Prints", [] { return BoolText(Store && Store->GetKitchenCutPaper()); },
        [](const std::string& v) { Store->SetKitchenCutPaper(v == "1"); }));
    Devices = new THardwareDevices(*this);
    // The rows are laid out after the device helper has been built, so that tabs it adds to Pages1
    // are already there.
    BuildTabRows();
    resize(760, 560);
}

// Undoes the CloseCameraPort of the constructor. A destructor must not let an exception out, as
// that would end the program, so a failed reopening is logged instead.
TfHardware::~TfHardware() {
    try {
        if (TPosPrinter* p = PosPrinter()) p->OpenCameraPort();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Reopening the camera port: ") + e.what());
    }
}

// Returns null both without PosGlobals and when fetching the print form throws, so each caller
// tests the pointer and simply does less on such a terminal.
TPosPrinter* TfHardware::PosPrinter() const {
    try {
        return PosGlobals ? PosGlobals->GetPosPrinter() : nullptr;
    } catch (const std::exception&) {
        return nullptr;   // a terminal without its print form
    }
}

void TfHardware::BuildOptions() {
    tsHardware = new QWidget(Pages);
    tsHardware->setObjectName("tsHardware");
    Pages->addWidget(tsHardware);
    auto* box = new QVBoxLayout(tsHardware);
    box->setContentsMargins(0, 0, 0, 0);
    Pages1 = new QTabWidget(tsHardware);
    Pages1->setObjectName("Pages1");
    box->addWidget(Pages1);

    // All Printers
    auto* all = new QWidget;
    auto* ab = new QVBoxLayout(all);
    PrinterGrid = new QTableWidget(0, 4, all);
    PrinterGrid->setObjectName("PrinterGrid");
    PrinterGrid->setHorizontalHeaderLabels({"Name", "Description", "Redirect", "Location"});
    PrinterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PrinterGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PrinterGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    PrinterGrid->verticalHeader()->hide();
    const int widths[] = {84, 180, 180, 66};
    for (int c = 0; c < 4; ++c) PrinterGrid->setColumnWidth(c, widths[c]);
    PrinterGrid->horizontalHeader()->setStretchLastSection(true);
    ab->addWidget(PrinterGrid, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, all);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    CM_AllAddNew = button("Add New Printer", "CM_AllAddNew");
    CM_AllEdit = button("View / Edit Printer", "CM_AllEdit");
    CM_AllDelete = button("Delete Printer", "CM_AllDelete");
    CM_Status = button("Printer Status", "CM_Status");
    ab->addLayout(buttons);
    ID_AvoidSMB = new QCheckBox("Avoid SMB", all);
    ID_AvoidSMB->setObjectName("ID_AvoidSMB");
    ab->addWidget(ID_AvoidSMB);
    Pages1->addTab(all, "All Printers");
    connect(CM_AllAddNew, &QPushButton::clicked, this, &TfHardware::CM_AllAddNewClick);
    connect(CM_AllEdit, &QPushButton::clicked, this, &TfHardware::CM_AllEditClick);
    connect(CM_AllDelete, &QPushButton::clicked, this, &TfHardware::CM_AllDeleteClick);
    connect(CM_Status, &QPushButton::clicked, this, &TfHardware::CM_StatusClick);
    connect(PrinterGrid, &QTableWidget::itemSelectionChanged, this, &TfHardware::UpdateEditButton);
    connect(PrinterGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { CM_AllEditClick(); });

    // Comms Ports
    auto* comms = new QWidget;
    auto* cg = new QGridLayout(comms);
    cg->addWidget(new QLabel("Select hardware items to scan for availability", comms), 0, 0, 1, 2);
    ID_AvComm = new QListWidget(comms);
    ID_AvComm->setObjectName("ID_AvComm");
    ID_AvLpt = new QListWidget(comms);
    ID_AvLpt->setObjectName("ID_AvLpt");
    for (const QString& p : ComPortNames()) ID_AvComm->addItem(p);
    for (const QString& p : LptPortNames()) ID_AvLpt->addItem(p);
    for (QListWidget* l : {ID_AvComm, ID_AvLpt}) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setCheckState(Qt::Unchecked);
        // Connected after the ticks have been cleared. The handler writes ticks that differ from
        // the stored ones, so with the connection made earlier the clearing would itself erase the
        // stored choice of ports.
        connect(l, &QListWidget::itemChanged, this, [this] { ID_AvCommClickCheck(); });
    }
    cg->addWidget(ID_AvComm, 1, 0);
    cg->addWidget(ID_AvLpt, 1, 1);
    cg->addWidget(new QLabel("These are the current printer associations", comms), 2, 0, 1, 2);
    lbClaims = new QListWidget(comms);
    lbClaims->setObjectName("lbClaims");
    cg->addWidget(lbClaims, 3, 0, 1, 2);
    Pages1->addTab(comms, "Comms Ports");

    // Receipt Printer
    auto* receipt = new QWidget;
    auto* rf = new QFormLayout(receipt);
    ID_Receipt = Combo(receipt, "ID_Receipt");
    rf->addRow("Main P.O.S. Printer", ID_Receipt);
    ID_Output1 = Combo(receipt, "ID_Output1");
    for (const char* o : kReceiptOutputs) ID_Output1->addItem(o);
    rf->addRow("Output", ID_Output1);
    Pages1->addTab(receipt, "Receipt Printer");
    // The activated signal comes from a choice by the user and not from code that refills the box.
    // ChoosePrinter can therefore rebuild the list without a printer being stored.
    connect(ID_Receipt, &QComboBox::activated, this, [this] { PrinterChosen(ID_Receipt); });

    // Kitchen Printers
    tsKitchen = new QWidget;
    auto* kg = new QGridLayout(tsKitchen);
    // The arrays count from 0 while the captions, object names and store settings count from 1:
    // ID_KPPort[0] is "ID_KPPort1", for kitchen printer 1. Code that goes from one to the other
    // has to shift by one.
    for (int i = 0; i < 8; ++i) {
        kg->addWidget(new QLabel(QString("Kitchen Printer #%1").arg(i + 1), tsKitchen), i, 0);
        ID_KPPort[i] = Combo(tsKitchen, "");
        ID_KPPort[i]->setObjectName(QString("ID_KPPort%1").arg(i + 1));
        kg->addWidget(ID_KPPort[i], i, 1);
        ID_KPOutput[i] = new QComboBox(tsKitchen);
        ID_KPOutput[i]->setObjectName(QString("ID_KPOutput%1").arg(i + 1));
        for (const char* o : kKitchenOutputs) ID_KPOutput[i]->addItem(o);
        kg->addWidget(ID_KPOutput[i], i, 2);
        QComboBox* b = ID_KPPort[i];
        connect(b, &QComboBox::activated, this, [this, b] { PrinterChosen(b); });
    }
    auto spin = [&](const char* name) {
        auto* s = new QSpinBox(tsKitchen);
        s->setObjectName(name);
        s->setRange(0, 20);
        return s;
    };
    ID_LinesBefore = spin("ID_LinesBefore");
    ID_LinesAfter = spin("ID_LinesAfter");
    kg->addWidget(new QLabel("Blank Lines Before Details", tsKitchen), 8, 0);
    kg->addWidget(ID_LinesBefore, 8, 1);
    kg->addWidget(new QLabel("Blank Lines After Details", tsKitchen), 9, 0);
    kg->addWidget(ID_LinesAfter, 9, 1);
    ID_CutPaper = new QCheckBox("Cut Paper Between Prints", tsKitchen);
    ID_CutPaper->setObjectName("ID_CutPaper");
    kg->addWidget(ID_CutPaper, 10, 1);
    Pages1->addTab(tsKitchen, "Kitchen Printers");

    // Cash Drawers
    auto* drawers = new QWidget;
    auto* df = new QFormLayout(drawers);
    ID_Drawer1 = Combo(drawers, "ID_Drawer1");
    df->addRow("Default Drawer", ID_Drawer1);
    CM_TestNow = new QPushButton("Test Now", drawers);
    CM_TestNow->setObjectName("CM_TestNow");
    df->addRow(QString(), CM_TestNow);
    ID_OpenDrawer = new QCheckBox("Open Drawer After Sale", drawers);
    ID_OpenDrawer->setObjectName("ID_OpenDrawer");
    df->addRow(QString(), ID_OpenDrawer);
    auto* explain = new QLabel("Each of the clerks can be set up with their own drawer in the clerk settings screen. If no "
                               "drawer is selected against a clerk then the drawer selected here will be used for that clerk.",
                               drawers);
    explain->setWordWrap(true);
    df->addRow(explain);
    Pages1->addTab(drawers, "Cash Drawers");
    connect(ID_Drawer1, &QComboBox::activated, this, &TfHardware::ID_Drawer1Change);
    connect(CM_TestNow, &QPushButton::clicked, this, &TfHardware::TestNowClick);

    // Connected once the tabs above exist. Adding the first tab to an empty QTabWidget makes it
    // current and emits this signal, which would run Pages1Change while the page is still being
    // built.
    connect(Pages1, &QTabWidget::currentChanged, this, &TfHardware::Pages1Change);
}

void TfHardware::BuildPrinterView() {
    tsEditPrinter = new QWidget(Pages);
    tsEditPrinter->setObjectName("tsEditPrinter");
    Pages->addWidget(tsEditPrinter);
    auto* box = new QVBoxLayout(tsEditPrinter);
    PrnPages = new QStackedWidget(tsEditPrinter);
    PrnPages->setObjectName("PrnPages");
    box->addWidget(PrnPages, 1);
    auto page = [&](const char* name) {
        auto* w = new QWidget(PrnPages);
        w->setObjectName(name);
        PrnPages->addWidget(w);
        return w;
    };
    // Connects a box to the common save handler and hands it back, so that it can be created,
    // wired and added to its row in one expression. The signals chosen do not fire when code sets
    // a value, which lets ShowPrinter fill the boxes.
    auto changes = [this](QWidget* w) {
        // Text saves when its editing ends; a choice or a tick at once.
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            connect(e, &QLineEdit::editingFinished, this, &TfHardware::ID_CommDescChange);
            e->installEventFilter(this);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            connect(c, &QComboBox::activated, this, &TfHardware::ID_CommDescChange);
        } else if (auto* t = qobject_cast<QCheckBox*>(w)) {
            connect(t, &QCheckBox::clicked, this, &TfHardware::ID_CommDescChange);
        }
        return w;
    };

    // This has to stay the first page. Index 0 is how the rest of the code recognises the
    // new-printer form, where the test group is hidden; the order of the driver pages after it
    // does not matter.
    tsNew = page("tsNew");
    auto* nf = new QFormLayout(tsNew);
    ID_DriverType = Combo(tsNew, "ID_DriverType");
    nf->addRow("Driver Type", ID_DriverType);
    ID_NewPort = Combo(tsNew, "ID_NewPort");
    nf->addRow("Port", ID_NewPort);
    // Seven typed characters and the driver letter in front make a printer name of at most eight.
    ID_NewName = Line(tsNew, "ID_NewName", 7);
    ID_NewName->installEventFilter(this);
    nf->addRow("Printer Name", ID_NewName);
    lNewName = new QLabel("=> F", tsNew);
    lNewName->setObjectName("lNewName");
    nf->addRow(QString(), lNewName);
    CM_DriverCreate = new QPushButton("Create", tsNew);
    CM_DriverCreate->setObjectName("CM_DriverCreate");
    nf->addRow(QString(), CM_DriverCreate);
    connect(ID_DriverType, &QComboBox::activated, this, &TfHardware::ID_DriverTypeChange);
    // Previews the name exactly as CM_DriverCreateClick will build it: "bar1" typed with the
    // driver letter N shows "=> NBAR1". KeepTypedPrinter reads the name back by cutting the first
    // three characters, so the "=> " prefix must keep its length.
    connect(ID_NewName, &QLineEdit::textChanged, this,
            [this] { lNewName->setText(QString("=> %1%2").arg(QChar(FDriver), ID_NewName->text().toUpper())); });
    connect(CM_DriverCreate, &QPushButton::clicked, this, &TfHardware::CM_DriverCreateClick);

    tsCom = page("tsCom");
    auto* cf = new QFormLayout(tsCom);
    cf->addRow("Description", changes(eComDesc = Line(tsCom, "eComDesc", 40)));
    cf->addRow("Redirect", changes(cbComRedirect = Combo(tsCom, "cbComRedirect")));
    cf->addRow("Port", changes(cbComPort = Combo(tsCom, "cbComPort")));
    cf->addRow("Baud Rate", changes(cbComBaud = Combo(tsCom, "cbComBaud")));
    for (const char* b : kBauds) cbComBaud->addItem(b);
    cf->addRow("Cash in drawer limit", changes(eCashLimit = Line(tsCom, "eCashLimit", 12)));
    lCashNow = new QLabel(tsCom);
    lCashNow->setObjectName("lCashNow");
    cf->addRow(QString(), lCashNow);
    cf->addRow(QString(), changes(cbComFlow = new QCheckBox("Hardware Flow Control", tsCom)));
    cbComFlow->setObjectName("cbComFlow");
    cf->addRow(QString(), changes(cbComDsr = new QCheckBox("Ignore DSR", tsCom)));
    cbComDsr->setObjectName("cbComDsr");
    cf->addRow("Printer Codes", changes(cbComCodes = Combo(tsCom, "cbComCodes")));

    tsLpt = page("tsLpt");
    auto* lf = new QFormLayout(tsLpt);
    lf->addRow("Description", changes(eLptDesc = Line(tsLpt, "eLptDesc", 40)));
    lf->addRow("Redirect", changes(cbLptRedirect = Combo(tsLpt, "cbLptRedirect")));
    lf->addRow("Port", changes(cbLptPort = Combo(tsLpt, "cbLptPort")));
    lf->addRow("Printer Codes", changes(cbLptCodes = Combo(tsLpt, "cbLptCodes")));

    // This page has no boxes to save. ShowPrinter also falls back to it for a name whose first
    // letter belongs to no other page.
    tsFile = page("tsFile");
    auto* ff = new QVBoxLayout(tsFile);
    ff->addWidget(new QLabel("A file printer has nothing to set here.", tsFile));
    ff->addStretch();

    tsIo = page("tsIo");
    auto* iof = new QFormLayout(tsIo);
    iof->addRow("Description", changes(eIoDesc = Line(tsIo, "eIoDesc", 40)));
    iof->addRow(" I/O mode", changes(cbIoMode = Combo(tsIo, "cbIoMode")));
    for (const char* m : kIoModes) cbIoMode->addItem(m);

    tsWin = page("tsWin");
    auto* wf = new QFormLayout(tsWin);
    lWinQueue = new QLabel(tsWin);
    lWinQueue->setObjectName("lWinQueue");
    wf->addRow("Print queue", lWinQueue);
    wf->addRow("Description", changes(eWinDesc = Line(tsWin, "eWinDesc", 40)));
    wf->addRow("Printer Codes", changes(cbWinCodes = Combo(tsWin, "cbWinCodes")));
    wf->addRow(new QLabel("Please configure printer queues in the print server (CUPS)", tsWin));

    tsTcp = page("tsTcp");
    auto* tcf = new QFormLayout(tsTcp);
    lTcpName = new QLabel(tsTcp);
    lTcpName->setObjectName("lTcpName");
    tcf->addRow("Printer", lTcpName);
    tcf->addRow("Printer IP address", changes(eTcpAddress = Line(tsTcp, "eTcpAddress", 40)));
    tcf->addRow("Description", changes(eTcpDesc = Line(tsTcp, "eTcpDesc", 40)));
    tcf->addRow("Redirect", changes(cbTcpRedirect = Combo(tsTcp, "cbTcpRedirect")));
    tcf->addRow("Printer Codes", changes(cbTcpCodes = Combo(tsTcp, "cbTcpCodes")));
    tcf->addRow(new QLabel("This printer uses tcp port 9100", tsTcp));

    auto* bottom = new QHBoxLayout;
    // One test group serves all the driver pages and acts on FPrinter. On the new-printer form
    // FPrinter may still be the printer shown before, which is why the group must be hidden there.
    gTest = new QGroupBox(" Test ", tsEditPrinter);
    gTest->setObjectName("gTest");
    auto* tb = new QHBoxLayout(gTest);
    CM_TestDrawer = new QPushButton("Test Drawer", gTest);
    CM_TestDrawer->setObjectName("CM_TestDrawer");
    CM_TestMessage = new QPushButton("Test Message", gTest);
    CM_TestMessage->setObjectName("CM_TestMessage");
    tb->addWidget(CM_TestDrawer);
    tb->addWidget(CM_TestMessage);
    bottom->addWidget(gTest);
    bottom->addStretch();
    CM_Back = new QPushButton("Back to Hardware Options", tsEditPrinter);
    CM_Back->setObjectName("CM_Back");
    bottom->addWidget(CM_Back);
    box->addLayout(bottom);
    connect(CM_TestDrawer, &QPushButton::clicked, this, &TfHardware::TestDrawerClick);
    connect(CM_TestMessage, &QPushButton::clicked, this, &TfHardware::TestMessageClick);
    connect(CM_Back, &QPushButton::clicked, this, &TfHardware::BackClick);
    // The test group only on a driver page.
    connect(PrnPages, &QStackedWidget::currentChanged, this, [this](int i) { gTest->setVisible(i > 0); });
}

// Twelve tabs in one row would scroll beside the navigator: they show in two rows.
void TfHardware::BuildTabRows() {
    // The cast relies on BuildOptions having given tsHardware a QVBoxLayout. It is not checked at
    // run time, so another kind of layout there would break this line without a compile error.
    TabRows = TabRowsFor(Pages1, static_cast<QBoxLayout*>(tsHardware->layout()), 0, 2);
}

void TfHardware::SyncTabRows() {
    // The leading "::" is needed because the member of the same name hides the free function.
    // LoadSettings calls this after showing or hiding the kitchen tab, so that the rows follow the
    // tabs.
    if (TabRows) ::SyncTabRows(TabRows, Pages1);
}

// Null when the link is not set or has no spooler to give, so callers test the result before using
// it.
TfPrinterPort* TfHardware::Spooler() const { return Links.PrinterPort ? Links.PrinterPort() : nullptr; }

// The link decides when it is set; the store's own setting counts only without one.
bool TfHardware::Touch() const { return Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen()); }

// ---------------------------------------------------------------- opening and closing

void TfHardware::OpenPage() {
    // The settings are read before the first view is shown. The test group is hidden by hand
    // because currentChanged does not fire when tsNew is already the current page.
    LoadSettings();
    PrnPages->setCurrentWidget(tsNew);
    gTest->setVisible(false);
    Pages1->setCurrentIndex(0);
    Pages->setCurrentWidget(tsHardware);
    TfZelChild::OpenPage();
}

// The order matters. KeepTypedPrinter throws EAbort when the printer view holds something that
// cannot be kept, and SaveSettings passes its own failures on; in both cases the base class is not
// reached and the page does not close.
void TfHardware::ClosePage() {
    KeepTypedPrinter();
    SaveSettings();
    TfZelChild::ClosePage();
}

void TfHardware::LoadSettings() {
    FLoadForced.clear();
    try {
        if (Ini) Ini->Reload();
        // The kitchen tab shows for a non-zero industry, or when the setting asks for it in a
        // store with industry 0. The tab is hidden, not removed, so its boxes still exist and
        // ShownValues can read them.
        const bool kitchen = (Store && Store->GetIndustry() != 0) || (Ini && Ini->ReadBoolSetting(kKitchenInGeneral));
        Pages1->setTabVisible(Pages1->indexOf(tsKitchen), kitchen);
        SyncTabRows();
        FillPrinterGrid();
        FShown.clear();
        FBinder.Load(FShown);
        ID_AvoidSMB->setChecked(FShown["ID_AvoidSMB"] == "1");
        FillCodeLists();
        for (QListWidget* l : {ID_AvComm, ID_AvLpt}) {
            // Without the blocker the first changed tick would run ID_AvCommClickCheck, which
            // compares both lists with the stored ticks. With COM1 and COM2 stored as ticked,
            // ticking COM1 would find COM2 still clear on screen and write it as off before the
            // loop got there.
            QSignalBlocker quiet(l);
            for (int i = 0; i < l->count(); ++i)
                l->item(i)->setCheckState(LIni && LIni->ReadBool("Port", QToAnsi(l->item(i)->text()), false) ? Qt::Checked   // not typed: a listed port
                                                                                                               : Qt::Unchecked);
        }
        ID_OpenDrawer->setChecked(FShown["ID_OpenDrawer"] == "1");
        for (int n = 1; n <= 8; ++n) SelectText(ID_KPOutput[n - 1], AnsiToQ(FShown["ID_KPOutput" + std::to_string(n)]));
        ID_LinesBefore->setValue(NumberOr(FShown["ID_LinesBefore"], 0));
        ID_LinesAfter->setValue(NumberOr(FShown["ID_LinesAfter"], 0));
        ID_CutPaper->setChecked(FShown["ID_CutPaper"] == "1");
        SelectText(ID_Output1, AnsiToQ(FShown["ID_Output1"]));
        for (auto& step : DeviceLoad) step();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The hardware settings", "read"), "POS");
    }
    // The snapshot is taken even after a failed load, from whatever the controls show by then.
    // Controls nobody touches afterwards count as unchanged, so SaveSettings leaves their stored
    // values alone.
    FLoadedView = ShownValues();
    // A control without an entry in the snapshot counts as changed. Erasing the names in
    // FLoadForced thus makes the next save write those controls even when nobody has touched them.
    for (const std::string& c : FLoadForced) FLoadedView.erase(c);
}

// Gives the controls as text under the names of their binder rows, with DeviceValues adding
// further entries. The same function feeds the snapshot and the save, so equal control states
// compare as equal text.
TBindValues TfHardware::ShownValues() {
    TBindValues values;
    values["ID_AvoidSMB"] = BoolText(ID_AvoidSMB->isChecked());
    values["ID_OpenDrawer"] = BoolText(ID_OpenDrawer->isChecked());
    values["ID_Output1"] = QToAnsi(ID_Output1->currentText());   // not typed: a listed printer
    for (int n = 1; n <= 8; ++n) values["ID_KPOutput" + std::to_string(n)] = QToAnsi(ID_KPOutput[n - 1]->currentText());   // not typed: a listed printer
    values["ID_LinesBefore"] = std::to_string(ID_LinesBefore->value());
    values["ID_LinesAfter"] = std::to_string(ID_LinesAfter->value());
    values["ID_CutPaper"] = BoolText(ID_CutPaper->isChecked());
    for (auto& add : DeviceValues) add(values);
    return values;
}

namespace {
// Values the controls showed when loaded are no change: a stored value a control cannot
// show (an output in other letters, a baud rate it does not list) stays as stored.
void DropUnchanged(TBindValues& Values, const TBindValues& Loaded) {
    // If 25 blank lines were read, the spin box would show its limit of 20 and the snapshot would
    // hold "20". An untouched box still gives "20" at the save, so the entry is dropped here and
    // the 25 stays. A key missing from Loaded is kept and written.
    std::erase_if(Values, [&](const auto& v) {
        const auto at = Loaded.find(v.first);
        return at != Loaded.end() && at->second == v.second;
    });
}
} // namespace

// Saves the named controls at once, without waiting for the page to close. The refusals of all of
// them are collected first and thrown together, so nothing is written when one of them fails.
// Names that ShownValues does not report are passed over.
void TfHardware::SaveControls(const std::vector<std::string>& Controls) {
    std::vector<std::string> refused;
    for (const std::string& c : Controls) {
        const TBindRow* row = FBinder.Find(c);
        const QWidget* w = findChild<QWidget*>(QString::fromStdString(c));
        if (row && w)
            if (std::string why = UntypableComplaint(w, row->Field); !why.empty()) refused.push_back(why);
    }
    if (!refused.empty()) throw ESetupValue(RefusalText(refused));
    TBindValues values, shown = ShownValues();
    for (const std::string& c : Controls)
        if (auto at = shown.find(c); at != shown.end()) values.insert(*at);
    DropUnchanged(values, FLoadedView);
    // The snapshot follows after this call. If Save throws, the values still count as changed and
    // a later save tries them again; if it succeeds, closing the page does not write them a second
    // time.
    FBinder.Save(values);
    for (const auto& [k, v] : values) {
        FLoadedView[k] = v;
        FLoadForced.erase(k);
    }
}

// The page is disabled while it saves, so that no input changes a control halfway. The check for
// untypable text comes before the first write. On failure the page is enabled again and the
// exception goes on to ClosePage, which then does not finish; the port claims are released either
// way.
void TfHardware::SaveSettings() {
    setEnabled(false);
    try {
        RefuseUntypable(this, FBinder);
        TBindValues values = ShownValues();
        DropUnchanged(values, FLoadedView);
        // Without steps of its own no batch is opened, whose flush would add the defaults read.
        std::function<void()> steps;
        if (!DeviceSave.empty())
            steps = [this] {
                for (auto& step : DeviceSave) step();
            };
        FBinder.Save(values, steps);
        for (auto& [k, v] : values) {
            FShown[k] = v;
            FLoadedView[k] = v;
        }
        FLoadForced.clear();
        // The devices open their ports again once the page lets go.
        ReleaseClaims();
    } catch (...) {
        ReleaseClaims();
        setEnabled(true);
        throw;
    }
    setEnabled(true);
}

// ---------------------------------------------------------------- the printer list

void TfHardware::FillPrinterGrid() {
    FGrid.clear();
    if (TPosPrinter* p = PosPrinter()) p->FillPrinterGrid(FGrid, 4);
    // Row 0 of FGrid is the heading and printers start at row 1, which the lookups in this class
    // rely on. The search below starts at begin() + 1, so the heading must exist even when no
    // printer list could be had.
    if (FGrid.empty()) FGrid.push_back({"Name", "Description", "Redirect", "Location"});
    // A printer the store server knows only by name (or not yet), as one just created here:
    // its row as the spooler holds it, so that its terminal edits it at once.
    if (TfPrinterPort* spooler = Spooler()) {
        const std::string store = Store ? Store->GetStoreNumber() : std::string();
        const std::string me = PosGlobals ? PosGlobals->TerminalID : std::string();
        for (const auto& rec : spooler->Printers()) {
            if (rec->Name.empty() || rec->PortId.empty()) continue;
            // The spooler's PortId may carry the store number in front. With store "12", the
            // PortId "12T3" belongs to terminal "T3"; an id without that prefix is taken whole.
            const std::string terminal = !store.empty() && rec->PortId.rfind(store, 0) == 0 ? rec->PortId.substr(store.size())
                                                                                            : rec->PortId;
            auto row = std::find_if(FGrid.begin() + 1, FGrid.end(), [&](const auto& g) { return g[0] == rec->Name; });
            if (row == FGrid.end()) {
                if (terminal != me) continue;   // another terminal's: the server's list is the store's
                FGrid.push_back({rec->Name, "", "", ""});
                // Appending may move the vector's storage, which makes the earlier iterator
                // invalid, so it is taken again from the end.
                row = FGrid.end() - 1;
            }
            // The spooler only fills gaps. A row that already has a description keeps it together
            // with its redirect, and the location is filled in separately when it is blank.
            if (zeldata::TrimText((*row)[1]).empty()) {
                (*row)[1] = rec->PortDesc;
                (*row)[2] = rec->Redir;
            }
            if (zeldata::TrimText((*row)[3]).empty()) (*row)[3] = terminal;
        }
    }
    // The selection is remembered by printer name, since a refill can put the printer in another
    // row. When that printer is gone, the first row is selected instead.
    const QString selected = PrinterGrid->currentRow() >= 0 && PrinterGrid->item(PrinterGrid->currentRow(), 0)
                                 ? PrinterGrid->item(PrinterGrid->currentRow(), 0)->text()
                                 : QString();
    PrinterGrid->setRowCount(0);
    for (size_t r = 1; r < FGrid.size(); ++r) {
        const int row = PrinterGrid->rowCount();
        PrinterGrid->insertRow(row);
        for (int c = 0; c < 4; ++c) PrinterGrid->setItem(row, c, new QTableWidgetItem(AnsiToQ(FGrid[r][size_t(c)])));
        if (AnsiToQ(FGrid[r][0]) == selected) PrinterGrid->selectRow(row);
    }
    if (PrinterGrid->currentRow() < 0 && PrinterGrid->rowCount() > 0) PrinterGrid->selectRow(0);
    // Called directly because an empty grid has no row to select; both buttons must then still be
    // switched off.
    UpdateEditButton();
}

void TfHardware::UpdateEditButton() {
    const int row = PrinterGrid->currentRow();
    // A printer can be edited only on the terminal named in its location column, while deleting
    // needs nothing more than a selected row.
    const bool own = row >= 0 && PrinterGrid->item(row, 3) && PosGlobals &&
                     QToAnsi(PrinterGrid->item(row, 3)->text()) == PosGlobals->TerminalID;   // not typed: the grid's own rows
    CM_AllEdit->setEnabled(own);
    CM_AllDelete->setEnabled(row >= 0);
}

// Also reached by a double click on the grid, which does not ask whether the button is enabled;
// the test here keeps another terminal's printer from opening.
void TfHardware::CM_AllEditClick() {
    const int row = PrinterGrid->currentRow();
    if (!CM_AllEdit->isEnabled() || row < 0) return;
    ShowPrinter(QToAnsi(PrinterGrid->item(row, 0)->text()));   // not typed: the grid's own rows
}

void TfHardware::CM_AllDeleteClick() {
    const int row = PrinterGrid->currentRow();
    if (row < 0 || !PosGlobals) return;
    const std::string name = QToAnsi(PrinterGrid->item(row, 0)->text());   // not typed: the grid's own rows
    const std::string owner = QToAnsi(PrinterGrid->item(row, 3)->text());   // not typed: the grid's own rows
    std::string question = "Are you sure you want to delete this printer?";
    // Another terminal runs it: it goes on printing there until that terminal restarts.
    if (owner != PosGlobals->TerminalID)
        question = "Printer " + name + " belongs to terminal " + owner + ", which keeps running it until it restarts. " +
                   question;
    if (!PosGlobals->MessageYesNo(question, "Are you sure?")) return;
    TfPrinterPort* spooler = Spooler();
    // There are three outcomes. A deletion sends the redirect message and refills the grid. An
    // exception is told and the grid stays as it is. A false result or a missing spooler refills
    // the grid, in case the list has changed, and then warns.
    try {
        if (spooler && spooler->DeletePrinter(name)) {
            SendRedirect();
            FillPrinterGrid();
            return;
        }
    } catch (const std::exception& e) {
        Tell(FailureText(e, "Printer " + name, "deleted"), "Warning");   // the printer stays, here and in the table
        return;
    }
    FillPrinterGrid();
    Tell("Could not delete this printer!", "Warning");
}

void TfHardware::CM_StatusClick() {
    if (TPosPrinter* p = PosPrinter()) ShowPrinterStatus(*p);
}

void TfHardware::SendRedirect() {
    // The byte A6 separates the two words of the message. A hex escape runs on over every hex
    // digit that follows it: "R" ends it here, but a word starting with a digit or with A to F
    // would need the literal split in two.
    if (PosGlobals) PosGlobals->Tx("PRINT\xA6REDIRECT", kTxSeconds, true);
}

// The tabs are told apart by their captions, apart from the kitchen tab, so a caption changed in
// BuildOptions has to be changed here too. The grid is refilled before a printer box, because the
// choices come from FGrid. For an index without a tab the caption is empty and nothing happens.
void TfHardware::Pages1Change(int Index) {
    QWidget* tab = Pages1->widget(Index);
    const QString text = Pages1->tabText(Index);
    if (text == "All Printers") {
        FillPrinterGrid();
    } else if (text == "Comms Ports") {
        ShowClaims();
    } else if (text == "Receipt Printer") {
        FillPrinterGrid();
        ChoosePrinter(ID_Receipt);
    } else if (tab == tsKitchen) {
        FillPrinterGrid();
        for (QComboBox* b : ID_KPPort) ChoosePrinter(b);
    } else if (text == "Cash Drawers") {
        FillPrinterGrid();
        ID_Drawer1DropDown();
    }
}

// ---------------------------------------------------------------- ports

QStringList TfHardware::Ticked(QListWidget* List) const {
    QStringList out;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked) out << List->item(i)->text();
    return out;
}

// One handler serves both lists and goes through every port, but writes only the ticks that differ
// from the stored ones. A single click therefore writes one value.
void TfHardware::ID_AvCommClickCheck() {
    try {
        for (QListWidget* l : {ID_AvComm, ID_AvLpt})
            for (int i = 0; i < l->count(); ++i)
                if (const std::string port = QToAnsi(l->item(i)->text());   // not typed: a listed port
                    LIni && LIni->ReadBool("Port", port, false) != (l->item(i)->checkState() == Qt::Checked))
                    LIni->WriteBool("Port", port, l->item(i)->checkState() == Qt::Checked);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The ports", "saved"), "POS");
    }
}

void TfHardware::ShowClaims() {
    lbClaims->clear();
    for (const std::string& c : TPortUsage::Claims()) lbClaims->addItem(AnsiToQ(c));
}

// Offers the ticked serial ports that nobody has claimed and that answer as available. "None" has
// to stay at index 0, as PortBoxDropDown falls back to that index.
void TfHardware::FillDevicePorts(QStringList& List) {
    List.clear();
    List << "None";
    for (const QString& p : Ticked(ID_AvComm)) {
        const std::string port = QToAnsi(p);
        if (!TPortUsage::IsClaimed(port) && TZELCommDriver::PortAvailable(port)) List << p;
    }
}

// The owner's own port is released while the list is built; otherwise it would count as claimed
// and be missing from the list. An owner holding COM2 thus still finds COM2 there, and the claim
// is taken again once the box is filled.
void TfHardware::PortBoxDropDown(QComboBox* Box, const std::string& Owner) {
    const QString was = Box->currentText();
    const std::string held = TPortUsage::PortOf(Owner);
    try {
        if (!held.empty()) TPortUsage::Release(held, Owner, false);
        QStringList ports;
        FillDevicePorts(ports);
        QSignalBlocker quiet(Box);
        Box->clear();
        Box->addItems(ports);
        const int at = Box->findText(was);
        Box->setCurrentIndex(at > 0 ? at : 0);
        if (!held.empty()) TPortUsage::Claim(held, Owner);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The ports", "read"), "POS");
    }
}

// The old port is given up before the new one is tried, so choosing "None" simply frees it. When
// the new port cannot be used the box goes back to "None", which matches the owner then holding
// nothing. A successful claim is noted in FOwners for ReleaseClaims.
void TfHardware::PortBoxChange(QComboBox* Box, const std::string& Owner) {
    try {
        const std::string held = TPortUsage::PortOf(Owner);
        if (!held.empty()) TPortUsage::Release(held, Owner, false);
        const std::string port = Trimmed(Box->currentText());
        if (port.empty() || port == "None") return;
        if (TPortUsage::CanUse(port, Owner, false)) {
            TPortUsage::Claim(port, Owner);
            FOwners.insert(Owner);
        } else {
            QSignalBlocker quiet(Box);
            SelectText(Box, "None");
        }
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The port", "taken"), "POS");
    }
}

// The owner is recorded only after the claim has succeeded, so FOwners names just those with
// something to give back.
bool TfHardware::ClaimPort(const std::string& Port, const std::string& Owner) {
    if (!TPortUsage::CanUse(Port, Owner, false)) return false;
    TPortUsage::Claim(Port, Owner);
    FOwners.insert(Owner);
    return true;
}

// Asks TPortUsage which port each owner holds now, because an owner may have changed or dropped
// its port since it was recorded. An owner without a port is skipped.
void TfHardware::ReleaseClaims() {
    for (const std::string& owner : FOwners) {
        const std::string port = TPortUsage::PortOf(owner);
        if (!port.empty()) TPortUsage::Release(port, owner, false);
    }
    FOwners.clear();
}

// ---------------------------------------------------------------- printer choices

QStringList TfHardware::Descriptions(bool ForDrawer) const {
    // "None" comes first, so SelectText falls back to it. The drawer list leaves out printers with
    // a blank description or one that starts with "S" in either case; a stored drawer printer of
    // that kind shows as "None" but stays stored until another is chosen.
    QStringList out{"None"};
    for (size_t r = 1; r < FGrid.size(); ++r) {
        const QString d = AnsiToQ(FGrid[r][1]);
        if (ForDrawer && (d.trimmed().isEmpty() || d.startsWith('S') || d.startsWith('s'))) continue;
        out << d;
    }
    return out;
}

// The boxes hold descriptions while the settings hold names, and the first match wins. This is why
// creating and editing a printer both refuse a description already in use. "None", matching no
// printer, comes back as the empty name.
std::string TfHardware::NameOfDescription(const QString& Description) const {
    const std::string d = QToAnsi(Description);
    for (size_t r = 1; r < FGrid.size(); ++r)
        if (FGrid[r][1] == d) return FGrid[r][0];
    return {};
}

// An empty name and one no longer in the grid both show as "None". Showing it does not change the
// setting, which is written only when the user makes a choice.
QString TfHardware::DescriptionOfName(const std::string& Name) const {
    for (size_t r = 1; r < FGrid.size(); ++r)
        if (!Name.empty() && FGrid[r][0] == Name) return AnsiToQ(FGrid[r][1]);
    return "None";
}

// Finds the stored printer name for the given box, then rebuilds the list and selects that
// printer. The three redirect boxes share FRedirect, so ShowPrinter must set it first, and FGrid
// must be current because both the list and the lookup come from it.
void TfHardware::ChoosePrinter(QComboBox* Box) {
    std::string current;
    if (Box == ID_Receipt) current = Store ? Store->GetPrinterPort(1) : std::string();
    for (int n = 1; n <= 8; ++n)
        if (Box == ID_KPPort[n - 1]) current = Store ? Store->GetKitchenPrinterPort(n) : std::string();
    if (Box == cbComRedirect || Box == cbLptRedirect || Box == cbTcpRedirect) current = FRedirect;
    QSignalBlocker quiet(Box);
    Box->clear();
    Box->addItems(Descriptions(false));
    SelectText(Box, DescriptionOfName(current));
}

// The choice is stored at once and not through FBinder, which is why these boxes do not appear in
// ShownValues.
void TfHardware::PrinterChosen(QComboBox* Box) {
    const std::string name = NameOfDescription(Box->currentText());
    try {
        if (Box == ID_Receipt && Store) Store->SetPrinterPort(1, name);   // not typed: a choice
        for (int n = 1; n <= 8; ++n)
            if (Box == ID_KPPort[n - 1] && Store) Store->SetKitchenPrinterPort(n, name);   // not typed: a choice
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The printer", "chosen"), "POS");
    }
}

void TfHardware::FillRedirect(QComboBox* Box) { ChoosePrinter(Box); }

void TfHardware::ID_Drawer1DropDown() {
    QSignalBlocker quiet(ID_Drawer1);
    ID_Drawer1->clear();
    ID_Drawer1->addItems(Descriptions(true));
    SelectText(ID_Drawer1, DescriptionOfName(Store ? Store->GetDrawerPort() : std::string()));
}

void TfHardware::ID_Drawer1Change() {
    try {
        if (Store) Store->SetDrawerPort(NameOfDescription(ID_Drawer1->currentText()));   // not typed: a choice
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The cash drawer", "chosen"), "POS");
    }
}

void TfHardware::FillCodeLists() {
    // The blank first entry stands for a printer without a code set. A stored set that the table
    // does not list shows as blank too, since SelectText falls back to the first entry.
    QStringList names{QString()};
    if (DM) {
        TDMTable& t = DM->tPrntCode;
        if (!t.Active()) {
            TDM::BugTrack("Had to open tPrntCode in S_Hardware");
            t.Open();
        }
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string n = zeldata::TrimText(t.FieldByName("NAME").AsString());
            if (!n.empty()) names << AnsiToQ(n);
        }
    }
    for (QComboBox* b : {cbComCodes, cbLptCodes, cbTcpCodes, cbWinCodes}) {
        QSignalBlocker quiet(b);
        b->clear();
        b->addItems(names);
    }
}

// ---------------------------------------------------------------- tests

void TfHardware::DrawerTest(const std::string& Printer) {
    TPosPrinter* p = PosPrinter();
    if (!p || Printer.empty()) return;
    try {
        // The test goes through the spool like other jobs: PrnConnect returns the job, WriteSpool
        // adds the line to it and PrnDisconnect closes it, so the three calls must keep this
        // order. Without a drawer printer the name is empty and the test ends before this point.
        std::string job = p->PrnConnect(Printer);
        p->WriteSpool(job, "\xA6O\r\n");
        p->PrnDisconnect(Printer, job, 1);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The drawer", "tested"), "POS");
    }
}

// Tests the drawer as stored, not as shown. ID_Drawer1Change stores a choice as soon as it is
// made, so the two agree unless that write failed. On the printer view the test goes to the
// printer being edited instead.
void TfHardware::TestNowClick() { DrawerTest(Store ? Store->GetDrawerPort() : std::string()); }

void TfHardware::TestDrawerClick() { DrawerTest(FPrinter.Name); }

void TfHardware::TestMessageClick() {
    TPosPrinter* p = PosPrinter();
    if (!p || FPrinter.Name.empty()) return;
    try {
        p->PrintTestPage(FPrinter.Name);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The test page", "printed"), "POS");
    }
}

void TfHardware::BackClick() {
    FillPrinterGrid();
    Pages->setCurrentWidget(tsHardware);
}

bool TfHardware::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    // Only a mouse press on a line edit of a touch-screen terminal opens a prompt; other events
    // take the normal path. A handled press is swallowed by the "true" at the end, whether the
    // prompt was filled in or left.
    if (!edit || e->type() != QEvent::MouseButtonPress || !PosGlobals || !Touch()) return TfZelChild::eventFilter(o, e);
    try {
        if (edit == eCashLimit) {
            Currency now;
            // An amount that cannot be read starts the prompt at zero. Afterwards an entry of 12.5
            // is shown with two decimals, while 12.345 is shown with four so that the extra digit
            // stays visible.
            if (!Currency::TryParse(Trimmed(edit->text()), now)) now = Currency();
            const Currency v = PosGlobals->KeyBoardFloat(now, false, "Enter Number");
            // as entered: a third decimal is for the box's check to refuse, never rounded here
            ShowWhole(edit, AnsiToQ(v.ToString(v == v.Round(2) ? 2 : 4)));
        } else {
            if (std::string start; TouchPromptStart(edit->text(), start))
                edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, edit->maxLength(), "Enter String", true)));
        }
        // Setting the text from code does not emit editingFinished, so the save handler is called
        // by hand. The new printer's name is left out, as it belongs to no stored printer until
        // Create is pressed.
        if (edit != ID_NewName) ID_CommDescChange();
    } catch (const EAbort&) {
        // the prompt's Exit: the box keeps its text
    } catch (const std::exception& ex) {
        Tell(WriteFailure("The printer", ex), "POS");
    }
    return true;
}

// ---------------------------------------------------------------- the printer view

void TfHardware::CM_AllAddNewClick() {
    FCandidates.clear();
    ID_NewPort->clear();
    ID_DriverType->clear();
    ID_DriverType->addItems({"File", "IO Port", "Windows", "Network"});
    // The serial and printer port types are offered only when at least one ticked port of that
    // kind is free. FCandidates keeps those ports, and ID_DriverTypeChange sorts them by kind when
    // a type is chosen.
    bool com = false, lpt = false;
    for (const QString& p : Ticked(ID_AvComm)) {
        const std::string port = QToAnsi(p);
        // The claim is tested first, so a port already claimed is not probed for availability.
        if (TPortUsage::IsClaimed(port) || !TZELCommDriver::PortAvailable(port)) continue;
        FCandidates << p;
        com = true;
    }
    for (const QString& p : Ticked(ID_AvLpt)) {
        const std::string port = QToAnsi(p);
        if (TPortUsage::IsClaimed(port) || !TZELLptDriver::PortAvailable(port)) continue;
        FCandidates << p;
        lpt = true;
    }
    if (com) ID_DriverType->addItem("Serial Port");
    if (lpt) ID_DriverType->addItem("Printer Port");
    ID_DriverType->setCurrentIndex(0);
    // Selecting the first type from code does not emit activated, so the driver letter and the
    // name preview are set by hand to match "File".
    FDriver = 'F';
    ID_NewName->clear();
    lNewName->setText("=> F");
    FLastDescription.clear();
    PrnPages->setCurrentWidget(tsNew);
    gTest->setVisible(false);
    Pages->setCurrentWidget(tsEditPrinter);
}

// Sets the driver letter that becomes the first character of the printer's name; ShowPrinter later
// picks the page by that letter. Serial and printer ports come from the candidates and Windows
// printers from the print queues. The remaining types leave the port box empty.
void TfHardware::ID_DriverTypeChange() {
    const QString type = ID_DriverType->currentText();
    ID_NewPort->clear();
    if (type == "Printer Port") {
        FDriver = 'P';
        for (const QString& p : FCandidates)
            if (LptPortNames().contains(p)) ID_NewPort->addItem(p);
    } else if (type == "Serial Port") {
        FDriver = 'C';
        for (const QString& p : FCandidates)
            if (ComPortNames().contains(p)) ID_NewPort->addItem(p);
    } else if (type == "Windows") {
        FDriver = 'W';
        bool reached = false;
        for (const std::string& q : TZelWindowsDriver::Queues(reached)) ID_NewPort->addItem(AnsiToQ(q));
    } else {
        FDriver = type.isEmpty() ? 'F' : type[0].toLatin1();
    }
    if (ID_NewPort->count() > 0) ID_NewPort->setCurrentIndex(0);
    lNewName->setText(QString("=> %1%2").arg(QChar(FDriver), ID_NewName->text().toUpper()));
}

void TfHardware::CM_DriverCreateClick() {
    if (!PosGlobals) return;
    const TTypedText typedName = TypedText(ID_NewName->text().toUpper(), "Printer name");
    if (!typedName.Ok()) return Tell(typedName.Complaint, "Sorry");
    const TTypedText port = TypedText(ID_NewPort->currentText(), "Port");
    if (!port.Ok()) return Tell(port.Complaint, "Sorry");
    const std::string typed = typedName.Text;
    const std::string name = std::string(1, FDriver) + typed;
    // The comparison is made on the full name, letter included, so "NBAR" and "WBAR" can exist
    // side by side.
    for (size_t r = 1; r < FGrid.size(); ++r)
        if (FGrid[r][0] == name) return Tell("Printer with this name already exists", "Sorry");
    if (FDriver == 'F') return Tell("Selected driver type will be available soon!", "Contact Supplier");
    if (typed.empty() || !LegalPrinterName(typed))
        return Tell("An illegal character \" \", \".\" or \"\xA6\" was used in the printer name. A printer name is made "
                    "of letters, digits and signs, without \"/\" or \"\\\".",
                    "Try Again");
    if (FDriver == 'W' && ID_NewPort->count() == 0) {
        // The queues are asked for again only to learn whether the print server answered, which
        // decides the message; the list itself is not used.
        bool reached = false;
        TZelWindowsDriver::Queues(reached);
        return Tell(reached ? "The print server (CUPS) has no print queue to use."
                            : "No print server (CUPS) answers: a printer queue cannot be chosen.",
                    "Sorry");
    }
    // The prompt starts with the description entered last and comes back until the entry is
    // accepted or Exit is pressed. FLastDescription is kept across attempts, so pressing Create
    // again offers the same text; opening the form anew clears it.
    std::string description = FLastDescription.isEmpty() ? "Enter Printer Description" : QToAnsi(FLastDescription);
    for (;;) {
        try {
            description = zeldata::TrimText(PosGlobals->KeyBoardText(description, 40, "Enter Printer Description", true));
        } catch (const EAbort&) {
            return;   // Exit: no printer
        }
        FLastDescription = AnsiToQ(description);
        try {
            if (const std::string c = PrinterComplaint("PORTDESC", "Description", description); !c.empty()) {
                Tell(c, "Sorry");
                continue;
            }
        } catch (const std::exception& e) {
            return Tell(WriteFailure("The printer", e), "POS");
        }
        TfPrinterPort* spooler = Spooler();
        const std::string holder = spooler && !description.empty() ? spooler->FindPrinterByDescription(description) : "";
        // "None" is refused because the printer lists use that word for no printer, and an empty
        // description could not be told apart in them. A description already held under this same
        // name is accepted.
        if (!description.empty() && description != "None" && (holder.empty() || holder == name)) break;
        Tell("The printer description just entered is already in use. Please try another description.",
             "Please Try Again");
    }
    TPrinterRecord r;
    r.Name = name;
    r.PortType = FDriver;
    r.PortName = port.Text;
    r.PortDesc = description;
    r.PortStatus = "I";
    // PortPar1 means something different for each driver: the baud rate for C, the address for N
    // and the mode's position for I, where an empty text reads as mode 0. A new network printer
    // points to the local machine until its address is entered.
    r.PortPar1 = FDriver == 'C' ? "9600" : FDriver == 'N' ? "127.0.0.1" : "";
    r.PortPar2 = "F";
    r.MaxCash = Currency();
    TfPrinterPort* spooler = Spooler();
    if (!spooler) return;
    try {
        spooler->SavePrinter(name, r);
    } catch (const std::exception& e) {
        return Tell(WriteFailure("The printer", e), "POS");
    }
    // The grid is refilled and the new printer opened only after the row is saved, so a failed
    // save leaves the form as it was, ready for another try.
    FillPrinterGrid();
    ShowPrinter(name);
    SendRedirect();
}

void TfHardware::FillPortBox(QComboBox* Box, const QStringList& Ticked, const std::string& Current) {
    QSignalBlocker quiet(Box);
    Box->clear();
    // The printer's present port is listed first without being tested, since a port in use by this
    // very printer might not count as available. The other ticked ports have to pass the test, and
    // the present one is not listed twice.
    if (!Current.empty()) Box->addItem(AnsiToQ(Current));
    const bool serial = Box == cbComPort;
    for (const QString& p : Ticked) {
        const std::string port = QToAnsi(p);
        if (port == Current) continue;
        if (serial ? TZELCommDriver::PortAvailable(port) : TZELLptDriver::PortAvailable(port)) Box->addItem(p);
    }
    Box->setCurrentIndex(Box->count() > 0 ? 0 : -1);
}

void TfHardware::ShowPrinter(const std::string& Name) {
    // While this is set ID_CommDescChange returns at once, so filling the boxes cannot save a
    // half-loaded printer.
    FLoading = true;
    FPrinter = TPrinterRecord();
    if (TfPrinterPort* spooler = Spooler()) spooler->GetPrinterRecord(Name, FPrinter);
    FPrinter.Thread.reset();
    // When the spooler has no record of this name the page shows an empty one. It still needs the
    // name, because the tests and the save address the printer by it.
    if (FPrinter.Name.empty()) FPrinter.Name = Name;
    const char letter = Name.empty() ? ' ' : Name[0];
    // PortPath holds the name of the printer's code set, not a path.
    auto codes = [this](QComboBox* Box) { SelectText(Box, AnsiToQ(zeldata::TrimText(FPrinter.PortPath))); };
    // Must come before the boxes are filled, as FillRedirect selects the printer named here.
    FRedirect = zeldata::TrimText(FPrinter.Redir);
    switch (letter) {
    case 'C':
        FillPrinterGrid();
        FillRedirect(cbComRedirect);
        eComDesc->setText(AnsiToQ(FPrinter.PortDesc));
        FillPortBox(cbComPort, Ticked(ID_AvComm), zeldata::TrimText(FPrinter.PortName));
        eCashLimit->setText(AnsiToQ(FPrinter.MaxCash.ToString(2)));
        lCashNow->setText(AnsiToQ("Current amount: $" + FPrinter.Cash.ToString(2)));
        // An empty flow setting is off, as the spooler runs it.
        cbComFlow->setChecked(!FPrinter.PortPar2.empty() && FPrinter.PortPar2[0] == 'T');
        cbComDsr->setChecked(zeldata::TrimText(FPrinter.PortPar3) == "True");
        SelectText(cbComBaud, AnsiToQ(zeldata::TrimText(FPrinter.PortPar1)));
        codes(cbComCodes);
        PrnPages->setCurrentWidget(tsCom);
        break;
    case 'I':
        // The stored text is a position in kIoModes. With five modes, a stored "7" shows the last
        // one, position 4, and text that is no number shows position 0. The stored value stays
        // until the user changes the mode.
        cbIoMode->setCurrentIndex(std::clamp(NumberOr(zeldata::TrimText(FPrinter.PortPar1), 0), 0, cbIoMode->count() - 1));
        eIoDesc->setText(AnsiToQ(FPrinter.PortDesc));
        PrnPages->setCurrentWidget(tsIo);
        break;
    case 'N':
        FillPrinterGrid();
        lTcpName->setText(AnsiToQ(FPrinter.Name));
        eTcpAddress->setText(AnsiToQ(zeldata::TrimText(FPrinter.PortPar1)));
        eTcpDesc->setText(AnsiToQ(FPrinter.PortDesc));
        codes(cbTcpCodes);
        FillRedirect(cbTcpRedirect);
        PrnPages->setCurrentWidget(tsTcp);
        break;
    case 'P':
        FillPrinterGrid();
        FillRedirect(cbLptRedirect);
        eLptDesc->setText(AnsiToQ(FPrinter.PortDesc));
        FillPortBox(cbLptPort, Ticked(ID_AvLpt), zeldata::TrimText(FPrinter.PortName));
        codes(cbLptCodes);
        PrnPages->setCurrentWidget(tsLpt);
        break;
    case 'W':
        codes(cbWinCodes);
        eWinDesc->setText(AnsiToQ(FPrinter.PortDesc));
        lWinQueue->setText(AnsiToQ(FPrinter.PortName));
        PrnPages->setCurrentWidget(tsWin);
        break;
    default: PrnPages->setCurrentWidget(tsFile); break;
    }
    // Set directly because currentChanged fires only when the page changes, and the printer shown
    // before may have used the same page.
    gTest->setVisible(PrnPages->currentIndex() > 0);
    Pages->setCurrentWidget(tsEditPrinter);
    // Has to follow the last box being filled. ID_CommDescChange compares the boxes with this
    // snapshot, so a box filled later would look like an edit by the user.
    FPrinterShown = PrinterBoxes(PrnPages->currentWidget());
    NoteBoxRefusal(this, "");
    FLoading = false;
}

// Gives the boxes of one page as text under short keys. ID_CommDescChange asks for the same keys,
// and a key missing here makes its box count as unchanged without a word. The I/O mode is given by
// position because that is what is stored; pages without boxes give an empty map.
std::map<std::string, QString> TfHardware::PrinterBoxes(QWidget* Page) const {
    std::map<std::string, QString> b;
    auto tick = [](const QCheckBox* t) { return QString(t->isChecked() ? "1" : "0"); };
    if (Page == tsCom) {
        b = {{"desc", eComDesc->text()},          {"redirect", cbComRedirect->currentText()},
             {"baud", cbComBaud->currentText()},  {"cash", eCashLimit->text()},
             {"flow", tick(cbComFlow)},           {"dsr", tick(cbComDsr)},
             {"port", cbComPort->currentText()},  {"codes", cbComCodes->currentText()}};
    } else if (Page == tsLpt) {
        b = {{"desc", eLptDesc->text()}, {"redirect", cbLptRedirect->currentText()}, {"port", cbLptPort->currentText()},
             {"codes", cbLptCodes->currentText()}};
    } else if (Page == tsIo) {
        b = {{"desc", eIoDesc->text()}, {"mode", QString::number(cbIoMode->currentIndex())}};
    } else if (Page == tsTcp) {
        b = {{"desc", eTcpDesc->text()}, {"address", eTcpAddress->text()}, {"codes", cbTcpCodes->currentText()},
             {"redirect", cbTcpRedirect->currentText()}};
    } else if (Page == tsWin) {
        b = {{"desc", eWinDesc->text()}, {"codes", cbWinCodes->currentText()}};
    }
    return b;
}

void TfHardware::ID_CommDescChange() {
    // a page left without saving must not tell its refusals again as it goes
    if (FLoading || !isVisible() || Pages->currentWidget() != tsEditPrinter) return;
    QWidget* page = PrnPages->currentWidget();
    // nothing is taken from the page while a box holds what the row cannot
    try {
        if (const std::string c = TypedComplaint(*this, page); !c.empty()) {
            // The refusal is remembered so that KeepTypedPrinter, when the page is closed with the
            // same text still in the box, can stop the close without showing the message twice.
            NoteBoxRefusal(this, c);
            return Tell(c, "Sorry");
        }
    } catch (const std::exception& e) {
        return Tell(WriteFailure("The printer", e), "POS");
    }
    NoteBoxRefusal(this, "");
    // Only what the manager changed is taken: a box showing a stored value in its own way
    // (an empty "Ignore DSR" as off, a baud rate or code set it does not list) leaves the
    // field as stored.
    const std::map<std::string, QString> now = PrinterBoxes(page);
    // Compares a box with its state when the printer was shown or last saved. A box with no
    // earlier state counts as changed, and a key the page does not have counts as unchanged.
    auto changed = [&](const char* Box) {
        const auto at = now.find(Box);
        const auto was = FPrinterShown.find(Box);
        return at != now.end() && (was == FPrinterShown.end() || was->second != at->second);
    };
    // The edits are made on a copy. When a check below refuses something or the write fails,
    // FPrinter still matches the stored row and can be used to restore a box.
    TPrinterRecord r = FPrinter;
    bool differs = false;
    auto set = [&](std::string& Field, const std::string& Value) {
        if (Field != Value) {
            Field = Value;
            differs = true;
        }
    };
    auto redirect = [&](QComboBox* Box) {
        if (changed("redirect")) FRedirect = NameOfDescription(Box->currentText());
    };
    // Description and code set are gathered here and compared further down with the stored texts,
    // trimmed on both sides, so that padding in the row does not count as a change.
    std::string description = zeldata::TrimText(r.PortDesc), codes = zeldata::TrimText(r.PortPath);
    auto take = [&](QLineEdit* Desc, QComboBox* Codes) {
        if (changed("desc")) description = Trimmed(Desc->text());
        if (Codes && changed("codes")) codes = TypedText(Codes->currentText(), "").Text;
    };
    if (page == tsCom) {
        take(eComDesc, cbComCodes);
        redirect(cbComRedirect);
        if (changed("baud") && !cbComBaud->currentText().isEmpty()) set(r.PortPar1, TypedText(cbComBaud->currentText(), "").Text);
        if (changed("cash")) {
            Currency limit;
            // Text that has passed the page's checks but does not read as an amount becomes a
            // limit of zero. Comparing the amounts and not the texts keeps "50" and "50.00" from
            // counting as a change.
            if (!Currency::TryParse(Trimmed(eCashLimit->text()), limit)) limit = Currency();
            if (limit != r.MaxCash) {
                r.MaxCash = limit;
                differs = true;
            }
        }
        if (changed("flow")) set(r.PortPar2, cbComFlow->isChecked() ? "T" : "F");
        if (changed("dsr")) set(r.PortPar3, cbComDsr->isChecked() ? "True" : "False");
        if (changed("port") && !cbComPort->currentText().isEmpty()) set(r.PortName, TypedText(cbComPort->currentText(), "").Text);
    } else if (page == tsLpt) {
        take(eLptDesc, cbLptCodes);
        redirect(cbLptRedirect);
        if (changed("port") && !cbLptPort->currentText().isEmpty()) set(r.PortName, TypedText(cbLptPort->currentText(), "").Text);
    } else if (page == tsIo) {
        take(eIoDesc, nullptr);
        // any change of its mode is saved; an I/O-port printer has no code set
        if (changed("mode")) {
            r.PortPar1 = std::to_string(cbIoMode->currentIndex());
            differs = true;
        }
        // The code set is cleared only when the user has edited this page; merely looking at an
        // I/O printer does not rewrite its row.
        if (changed("mode") || changed("desc")) codes.clear();
    } else if (page == tsTcp) {
        take(eTcpDesc, cbTcpCodes);
        const std::string address = Trimmed(eTcpAddress->text());
        if (changed("address") && address != zeldata::TrimText(r.PortPar1)) {
            // A refused address returns before anything is saved. The address box gets its stored
            // value back, while other edits on the page still differ from the snapshot and are
            // taken the next time this runs.
            if (!PrinterAddress(address)) {
                eTcpAddress->setText(AnsiToQ(zeldata::TrimText(FPrinter.PortPar1)));
                return Tell("\"" + address + "\" is not a printer address: type an IPv4 address or a host name, "
                                             "with \":\" and a port when it is not 9100.",
                            "Try Again");
            }
            r.PortPar1 = address;
            differs = true;
        }
        redirect(cbTcpRedirect);
    } else if (page == tsWin) {
        take(eWinDesc, cbWinCodes);
    } else {
        return;
    }
    // The search for another holder is made only when the description has really changed. Finding
    // this same printer is no conflict; finding another puts the stored text back and saves
    // nothing in this pass.
    if (description != zeldata::TrimText(r.PortDesc)) {
        TfPrinterPort* spooler = Spooler();
        const std::string holder = spooler ? spooler->FindPrinterByDescription(description) : std::string();
        if (!holder.empty() && holder != r.Name) {
            // The box shows the stored description again, so that the next change saves.
            for (QLineEdit* e : {eComDesc, eLptDesc, eIoDesc, eTcpDesc, eWinDesc})
                if (e->parentWidget() == page) e->setText(AnsiToQ(FPrinter.PortDesc));
            Tell("The printer description is already in use.", "Try Again");
            return;
        }
        r.PortDesc = description;
        differs = true;
    }
    if (FRedirect != zeldata::TrimText(r.Redir)) {
        r.Redir = FRedirect;
        differs = true;
    }
    if (codes != zeldata::TrimText(r.PortPath)) {
        r.PortPath = codes;
        differs = true;
    }
    // The snapshot moves on only when there was nothing to write or the write succeeded. If
    // changing the baud rate from 9600 to 19200 fails, the snapshot still says 9600, so the next
    // edit on the page tries that change again.
    if (!differs || SaveEdited(r)) FPrinterShown = PrinterBoxes(page);
}

void TfHardware::KeepTypedPrinter() {
    // the holder may have hidden the page already
    if (Pages->currentWidget() != tsEditPrinter) return;
    // From here on EAbort is what keeps the page open: ClosePage calls this first, so the throw
    // skips both the saving of the settings and the close itself. Each throw follows a message,
    // unless the same refusal was told when the box was left.
    QWidget* page = PrnPages->currentWidget();
    if (page == tsNew) {
        // a name typed and never created would go without a word
        if (ID_NewName->text().trimmed().isEmpty()) return;
        Tell("The printer " + QToAnsi(lNewName->text().mid(3)) + " was not created: press Create to add it.", "Sorry");   // not typed: shown only
        throw EAbort();
    }
    // the box last typed into may not have ended its editing
    std::string c;
    try {
        c = TypedComplaint(*this, page);
    } catch (const std::exception& e) {
        Tell(WriteFailure("The printer", e), "POS");
        throw EAbort();
    }
    if (!c.empty()) {
        // told as the box was left: the close stays refused without telling it again
        if (!BoxRefusalTold(this, c)) Tell(c, "Sorry");
        NoteBoxRefusal(this, c);
        throw EAbort();
    }
    // With no refusal left, the usual handler saves the box whose editing had not ended. Edits
    // already saved match the snapshot, so in that case nothing is written again.
    ID_CommDescChange();
}

// The result tells ID_CommDescChange whether it may move its snapshot on. After a successful write
// the record is read back over R, and its Thread is let go as in ShowPrinter; the redirect message
// goes out last, once the row has been written.
bool TfHardware::SaveEdited(const TPrinterRecord& R) {
    TfPrinterPort* spooler = Spooler();
    if (!spooler) return false;
    try {
        spooler->SavePrinter(R.Name, R);
    } catch (const std::exception& e) {
        Tell(WriteFailure("The printer", e), "POS");
        return false;
    }
    // the page's copy follows the row only once it is written, as written (with what
    // another terminal changed meanwhile in the boxes left alone)
    FPrinter = R;
    spooler->GetPrinterRecord(R.Name, FPrinter);
    FPrinter.Thread.reset();
    SendRedirect();
    return true;
}
