// The printers and ports of the hardware page, docked in the navigator of a terminal
// started through the program's wiring on an mkstore store: the store-server peer lists
// the printers and logs every request, pseudo-terminals stand in for serial ports and a
// file for a parallel port, a loopback TCP sink is the network printer, and PRNTPORT is
// read back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <thread>

#include "CupsServer.h"
#include "HeldRecord.h"
#include "PtyDevice.h"
#include "ScreenTestGuard.h"
#include "SetupFixture.h"
#include "TcpSink.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "ui/print/P_Status.h"
#include "ui/setup/Hardware.h"
#include "TestValues.h"

using namespace setuptest;

namespace {

// The tests share one path. Seed puts printers into the peer's list, and Open starts the terminal
// if needed and brings up the hardware page. The helpers then act on its widgets, and Ports and
// Count read back the table file and the peer's log. Seeding comes before the page opens because
// the printer table is filled from the peer's list at that point. Ports, environment variables and
// the description prompt are process-wide or hooked, so TearDown and Open set them up afresh for
// the next test.
struct HardwarePrinters : SetupFixture {
    // Taken from the front, one for each prompt. An empty list means the prompt is left by its
    // exit, since the hook in Open then throws EAbort.
    std::vector<std::string> answers;   // the description prompt's answers, in order
    // Filled before an answer is looked up, so a prompt that ends in EAbort is recorded too.
    std::vector<std::string> prompts;   // "title|text" of each description prompt

    void TearDown() override {
        // Claims are reached through static calls and would outlive the test that made them. An
        // entry reads "port=owner", for example "/dev/pts/3=Scales", and is split at its first '='
        // to release it for that same owner.
        for (const std::string& c : TPortUsage::Claims()) {
            const auto eq = c.find('=');
            TPortUsage::Release(c.substr(0, eq), c.substr(eq + 1), false);
        }
        // The environment belongs to the whole test process. Left set, these would give the next
        // test ports of devices already closed, or a print server that no longer runs.
        unsetenv("POS_SERIAL_PORTS");
        unsetenv("POS_PARALLEL_PORTS");
        unsetenv("CUPS_SERVER");
        SetupFixture::TearDown();
    }
    // Registers a printer in the peer's list as a terminal would, without touching PRNTPORT.
    // Location is the six-digit terminal number, of which the page shows the last three digits.
    // The ASSERT ends this helper alone, so a failed Seed does not stop the test that called it.
    void Seed(const std::string& Name, const std::string& Description, const std::string& Location) {
        TRxTx r;
        r.AddTxFields({"PEER", "SET", "PRINTER", Name, "=", Description, Location, "", "IDLE"});
        ASSERT_TRUE(Hub().SendQuery(r, 3));
    }
    // Starts a terminal just when the test has not done so. Tests that need their own rows or
    // extra printers on the page call Start or StartOnStore and Seed first, then Open. Seeding
    // ahead of OpenEntry matters, because a printer seeded later shows up after the list is read
    // again.
    TfHardware* Open() {
        if (!terminal) Start();
        Seed("NRECEIPT", "Receipt printer", "100001");
        Seed("NKITCHEN", "Kitchen printer", "100001");
        // Stands in for the on-screen keyboard of the description prompt. It captures this, so the
        // answers can be changed between two clicks of Create and the next prompt sees them.
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            prompts.push_back(title + "|" + in);
            if (answers.empty()) throw EAbort();
            const std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        // At the screen's size, as the pictures show it.
        if (!nav) OpenSetup();
        nav->setGeometry(0, 0, 1024, 768);
        return OpenEntry<TfHardware>("Hardware");
    }
    // Reads the table from its file, not from the page, so it proves what was written. A row is
    // one string of "FIELD=value" parts joined by '|', in the order of Fields. Deleted rows are
    // left out and rows come in table order, so a row just added is the last one, taken with
    // back().
    std::vector<std::string> Ports(const std::string& Fields = "FILENAME,PORTTYPE,PORTNAME,PORTDESC,PORTSTATUS,PORTPAR1,"
                                                               "PORTPAR2,PORTPAR3,REDIR,MAXCASH,PORTID") {
        return ReadRows(JoinPath(data, "PRNTPORT.DBF"), Fields);
    }
    std::string Requests() { return postest::ReadFile(peer->LogFile()); }
    // The log covers the whole run, start-up included. Tests therefore take a count before an
    // action and compare with that count plus the expected number, not with a fixed total.
    size_t Count(const std::string& Text) {
        const std::string all = Requests();
        size_t n = 0;
        for (auto at = all.find(Text); at != std::string::npos; at = all.find(Text, at + 1)) ++n;
        return n;
    }
    static QStringList Items(QComboBox* b) {
        QStringList l;
        for (int i = 0; i < b->count(); ++i) l << b->itemText(i);
        return l;
    }
    // Entry i of the result is row i of the table, which SelectPrinter relies on to turn a name
    // into a row number. A cell must have an item, as the pointer is not checked.
    static QStringList Column(QTableWidget* g, int c) {
        QStringList l;
        for (int r = 0; r < g->rowCount(); ++r) l << g->item(r, c)->text();
        return l;
    }
    // Changing the check state is enough: the page stores the tick from the item's change, without
    // a call to a handler. The size check guards found[0], which would be out of range for a port
    // that is not listed.
    static void Tick(QListWidget* l, const QString& Port, bool On) {
        const auto found = l->findItems(Port, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << Port.toStdString();
        found[0]->setCheckState(On ? Qt::Checked : Qt::Unchecked);
    }
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the page's handler is
    // called here. Without it the port list and the name preview would still belong to the former
    // type.
    static void ChooseType(TfHardware* p, const QString& Type) {
        const int i = p->ID_DriverType->findText(Type);
        ASSERT_GE(i, 0) << Type.toStdString();
        p->ID_DriverType->setCurrentIndex(i);
        p->ID_DriverTypeChange();
    }
    // Chooses as a user does: activated is emitted by hand because setCurrentIndex does not emit
    // it, and the page saves on that signal.
    static void Choose(QComboBox* b, const QString& Text) {
        const int i = b->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        b->setCurrentIndex(i);
        emit b->activated(i);
    }
    // Neither setText nor code that moves on emits editingFinished, so it is emitted here. No key
    // is pressed and no focus moves, so tests about focus type with QTest instead.
    static void Enter(QLineEdit* e, const QString& Text) {
        e->setText(Text);
        emit e->editingFinished();
    }
    void SelectPrinter(TfHardware* p, const QString& Name) {
        const int row = Column(p->PrinterGrid, 0).indexOf(Name);
        ASSERT_GE(row, 0) << Name.toStdString();
        p->PrinterGrid->selectRow(row);
    }
    // Serves the event loop until Done holds (the spooler's threads post to it).
    template <class F> bool WaitFor(F Done, int ms = 15000) {
        // The steady clock keeps the limit right even if the machine's time is set during the
        // wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The condition is tested before the time limit, so one that already holds passes without
        // serving any event, even with a limit of 0.
        while (!Done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            // The call returns as soon as no event is pending, or after about 20 ms of work, so
            // Done is polled often and the limit is overrun by little.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
};

TEST_F(HardwarePrinters, TheEntryAndTheKeyOpenThePageWithThePeersPrinters) {
    Start();
    Seed("NBAR", "Bar printer", "100002");
    TfHardware* p = Open();
    EXPECT_TRUE(nav->Status().isEmpty()) << nav->Status().toStdString();
    // Sorted by name: the peer was given NBAR, NRECEIPT and NKITCHEN in that order.
    EXPECT_EQ(Column(p->PrinterGrid, 0), (QStringList{"NBAR", "NKITCHEN", "NRECEIPT"}));
    // The place is the end of the terminal number: 100002 shows as 002 and this terminal's 100001
    // as 001.
    EXPECT_EQ(Column(p->PrinterGrid, 3), (QStringList{"002", "001", "001"}));
    SelectPrinter(p, "NBAR");
    EXPECT_FALSE(p->CM_AllEdit->isEnabled());   // another terminal's printer
    SelectPrinter(p, "NRECEIPT");
    EXPECT_TRUE(p->CM_AllEdit->isEnabled());
    SavePicture(nav, "hardware-printers.png");

    // The page is closed along with Setup, so the key press below has to build a new one and
    // cannot pass on the page that was already open.
    nav->OpenPage("Close Setup");
    OpenSetup();
    // The event carries the text "h" beside the key code, as a real key press does. sendEvent
    // delivers it before returning, so the current page can be checked on the next line.
    QKeyEvent h(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
    QApplication::sendEvent(nav, &h);
    EXPECT_NE(dynamic_cast<TfHardware*>(nav->CurrentPage()), nullptr);
    EXPECT_TRUE(nav->Status().isEmpty()) << nav->Status().toStdString();
}

// Follows a port through its states: listed on this machine, ticked as available, claimed by an
// owner, and offered for a new printer just while ticked and unclaimed. Two pseudo-terminals are
// used so that one can be taken while the other stays free.
TEST_F(HardwarePrinters, OnlyTickedFreePresentPortsAreOfferedAndDeviceBoxesKeepTheirClaims) {
    postest::TPtyDevice free, scanner;
    const std::string lpt = dir.path() + "/lpt1.bin";
    postest::WriteFile(lpt, "");
    // The variable is a list separated by ':'. It is set before the page opens, since the page
    // lists the ports then.
    setenv("POS_SERIAL_PORTS", (free.Path() + ":" + scanner.Path() + ":relative/tty").c_str(), 1);
    setenv("POS_PARALLEL_PORTS", lpt.c_str(), 1);
    TfHardware* p = Open();
    const QString com = QString::fromStdString(free.Path()), taken = QString::fromStdString(scanner.Path());
    // The relative path is refused; of COM1..COM6 only those on this machine are listed.
    QStringList paths;
    for (int i = 0; i < p->ID_AvComm->count(); ++i)
        if (p->ID_AvComm->item(i)->text().startsWith('/')) paths << p->ID_AvComm->item(i)->text();
    ASSERT_EQ(paths, (QStringList{com, taken})) << paths.join(",").toStdString();
    Tick(p->ID_AvComm, com, true);
    Tick(p->ID_AvComm, taken, true);
    Tick(p->ID_AvLpt, QString::fromStdString(lpt), true);
    // The tick is stored at once, in section "Port" under the device's path, without saving the
    // page.
    EXPECT_TRUE(LIni->ReadBool("Port", free.Path(), false));
    // Claimed directly, as the scanner's own driver would do it. The port stays ticked, so its
    // absence from the lists below comes from the claim alone.
    TPortUsage::Claim(scanner.Path(), "Barcode Scanner");
    p->Pages1->setCurrentIndex(1);
    EXPECT_EQ(p->lbClaims->item(0)->text(), taken + "=Barcode Scanner");

    p->CM_AllAddNew->click();
    // "Serial Port" and "Printer Port" are there because a ticked, free port of each kind exists.
    // The end of this test shows the same list without them.
    EXPECT_EQ(Items(p->ID_DriverType), (QStringList{"File", "IO Port", "Windows", "Network", "Serial Port", "Printer Port"}));
    ChooseType(p, "Serial Port");
    EXPECT_EQ(Items(p->ID_NewPort), QStringList{com});
    ChooseType(p, "Printer Port");
    EXPECT_EQ(Items(p->ID_NewPort), QStringList{QString::fromStdString(lpt)});
    p->ID_NewName->setText("slip");
    // The stored name is the type's letter followed by the typed name in capitals: "Printer Port"
    // and "slip" give PSLIP.
    EXPECT_EQ(p->lNewName->text(), "=> PSLIP");
    EXPECT_FALSE(p->gTest->isVisible());
    SavePicture(nav, "hardware-add-printer.png");

    // A device's box: a port another owner holds is refused back to "None"; the drop-down
    // lets go of the owner's own port only while it lists, and saving lets go for good.
    QComboBox box;
    // The box belongs to no page. The calls take the box and the owner's name, so any combo box
    // can play a device's port box.
    p->PortBoxDropDown(&box, "Scales");
    EXPECT_EQ(Items(&box), (QStringList{"None", com}));
    // Added by hand because the drop-down leaves out a port with another owner. This is the case
    // of a port that was claimed after the list was shown.
    box.addItem(taken);
    box.setCurrentText(taken);
    p->PortBoxChange(&box, "Scales");
    EXPECT_EQ(box.currentText(), "None");
    box.setCurrentText(com);
    // An accepted change claims the port for "Scales", which is why the next drop-down has to let
    // go of it to list it and then claim it again.
    p->PortBoxChange(&box, "Scales");
    EXPECT_EQ(TPortUsage::PortOf("Scales"), free.Path());
    p->PortBoxDropDown(&box, "Scales");
    EXPECT_EQ(Items(&box), (QStringList{"None", com}));
    EXPECT_EQ(box.currentText(), com);
    EXPECT_EQ(TPortUsage::PortOf("Scales"), free.Path());
    p->SaveSettings();
    EXPECT_EQ(TPortUsage::PortOf("Scales"), "");
    EXPECT_TRUE(p->isEnabled());

    // Nothing ticked and free: the four kinds without a port.
    Tick(p->ID_AvComm, com, false);
    Tick(p->ID_AvLpt, QString::fromStdString(lpt), false);
    p->CM_AllAddNew->click();
    // The scanner's port is still ticked, but its claim keeps it from counting, so unticking the
    // other one is enough to remove "Serial Port".
    EXPECT_EQ(Items(p->ID_DriverType), (QStringList{"File", "IO Port", "Windows", "Network"}));
}

// Works through Create in the order of its checks: type and name first, then the description
// prompt, then the row, then the message to the peer. A refusal at one step must leave the later
// ones untouched.
TEST_F(HardwarePrinters, CreateChecksNameAndDescriptionThenWritesTheRowAndTellsThePeer) {
    TfHardware* p = Open();
    p->CM_AllAddNew->click();
    struct Case {
        const char* Type;
        QString Name;
        const char* Said;
    };
    // "receipt" is refused since Network makes it NRECEIPT, which exists. The others cover the
    // empty name, the blank, the dot, both slashes, the separator of the peer's lines and a letter
    // outside ASCII.
    const Case cases[] = {
        {"Network", "receipt", "Sorry: Printer with this name already exists"},
        {"File", "log", "Contact Supplier: Selected driver type will be available soon!"},
        {"Network", "", "Try Again: An illegal character"},
        {"Network", "a b", "Try Again: An illegal character"},
        {"Network", "a.b", "Try Again: An illegal character"},
        {"Network", QString("a") + QChar(0xA6) + "b", "Try Again: An illegal character"},
        {"Network", "a/b", "Try Again: An illegal character"},
        {"Network", "a\\b", "Try Again: An illegal character"},
        {"Network", QString("caf") + QChar(0xE9), "Try Again: An illegal character"},
    };
    const auto before = Ports();
    for (const Case& c : cases) {
        messages.clear();
        ChooseType(p, c.Type);
        p->ID_NewName->setText(c.Name);
        p->CM_DriverCreate->click();
        EXPECT_TRUE(Said(c.Said)) << c.Name.toStdString() << ": " << (messages.empty() ? "" : messages[0]);
        // A bad name or type is refused before the description is asked for, so the manager does
        // not type one in vain.
        EXPECT_TRUE(prompts.empty());
    }
    EXPECT_EQ(Ports(), before);

    messages.clear();
    ChooseType(p, "Network");
    p->ID_NewName->setText("bar");
    const size_t redirects = Count("PRINT" + S + "REDIRECT");
    // Three refusals and then a success: a description in use, the word "None", which the printer
    // lists use for no printer, and blanks. "Bar printer" is accepted.
    answers = {"Receipt printer", "None", "  ", "Bar printer"};
    p->CM_DriverCreate->click();
    // A prompt after a refusal offers the last answer for correction. The last text is empty
    // because the two blanks are trimmed away.
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Printer Description|Enter Printer Description",
                                                 "Enter Printer Description|Receipt printer",
                                                 "Enter Printer Description|None", "Enter Printer Description|"}));
    // One message for each refused description and none for the accepted one.
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(Said("Please Try Again: The printer description just entered is already in use."));
    // The defaults of a new network printer: type letter N, the loopback address in PORTPAR1, "F"
    // in PORTPAR2, and this terminal's number in PORTID. The other fields stay empty.
    EXPECT_EQ(Ports().back(), "FILENAME=NBAR|PORTTYPE=N|PORTNAME=|PORTDESC=Bar printer|PORTSTATUS=I|PORTPAR1=127.0.0.1|"
                              "PORTPAR2=F|PORTPAR3=|REDIR=|MAXCASH=|PORTID=100001");
    // The peer is told once for the one printer made. The refused descriptions sent nothing.
    EXPECT_EQ(Count("PRINT" + S + "REDIRECT"), redirects + 1);
    EXPECT_EQ(p->PrnPages->currentWidget(), p->tsTcp);
    EXPECT_EQ(p->lTcpName->text(), "NBAR");

    // Exit of the prompt abandons the creation.
    p->CM_AllAddNew->click();
    ChooseType(p, "IO Port");
    p->ID_NewName->setText("drawer");
    p->CM_DriverCreate->click();
    // The four answers are used up, so the prompt throws EAbort. The one row more than at the
    // start is NBAR, and no row for the drawer was added.
    EXPECT_EQ(Ports().size(), before.size() + 1);
}

// Creates the printer, then changes it on its own page, comparing the page's boxes with the row in
// the file after a step. Ports().back() stays this printer's row throughout, as no other row is
// added.
TEST_F(HardwarePrinters, ASerialPrinterIsCreatedOnItsPortAndEditedOnItsPage) {
    postest::TPtyDevice port;
    setenv("POS_SERIAL_PORTS", port.Path().c_str(), 1);
    TfHardware* p = Open();
    Tick(p->ID_AvComm, QString::fromStdString(port.Path()), true);
    p->CM_AllAddNew->click();
    ChooseType(p, "Serial Port");
    p->ID_NewName->setText("slip");
    answers = {"Slip" + S + "A", "Slip printer"};   // the separator of the server's lines is asked again
    messages.clear();
    p->CM_DriverCreate->click();
    // The whole list is compared, so the first answer is refused exactly once and the second
    // passes without a word.
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Description cannot hold the character '\xA6'"});
    // The port chosen in the add page goes to PORTNAME as its full device path. The serial
    // defaults are 9600 in PORTPAR1 and "F" in PORTPAR2, which the boxes below show as the baud
    // rate and an unticked flow box.
    EXPECT_EQ(Ports().back(), "FILENAME=CSLIP|PORTTYPE=C|PORTNAME=" + port.Path() +
                                  "|PORTDESC=Slip printer|PORTSTATUS=I|PORTPAR1=9600|PORTPAR2=F|PORTPAR3=|REDIR=|MAXCASH=|"
                                  "PORTID=100001");
    ASSERT_EQ(p->PrnPages->currentWidget(), p->tsCom);
    EXPECT_EQ(p->cbComBaud->currentText(), "9600");
    EXPECT_FALSE(p->cbComFlow->isChecked());
    EXPECT_EQ(p->cbComPort->currentText(), QString::fromStdString(port.Path()));
    // isVisibleTo asks whether the group is shown within the page, whatever the state of the
    // windows around it.
    EXPECT_TRUE(p->gTest->isVisibleTo(p));

    // A description another printer has saves nothing of that change.
    messages.clear();
    Enter(p->eComDesc, "Kitchen printer");
    EXPECT_TRUE(Said("Try Again: The printer description is already in use."));
    // For a duplicate the box goes back to the stored description. The refusals further down
    // differ: there the box keeps what was typed.
    EXPECT_EQ(p->eComDesc->text(), "Slip printer");
    EXPECT_NE(Ports().back().find("PORTDESC=Slip printer|"), std::string::npos);
    // Each choice saves at once.
    Choose(p->cbComBaud, "19200");
    Choose(p->cbComCodes, "ESC/POS");
    Enter(p->eCashLimit, "150");
    // The chosen code set is kept in PORTPATH. MAXCASH is a numeric field, so 150 is read back as
    // 150.0.
    EXPECT_EQ(Ports("FILENAME,PORTPAR1,PORTPATH,MAXCASH").back(), "FILENAME=CSLIP|PORTPAR1=19200|PORTPATH=ESC/POS|MAXCASH=150.0");
    SavePicture(nav, "hardware-printer-edit.png");

    // What the row cannot hold as typed is refused by its label and saves nothing: never a
    // limit of 0 for letters, a negative one, a rounded one, the table's own words, nor a
    // description with the separator of the server's printer lines.
    const struct {
        QLineEdit* box;
        QString typed;
        std::string said;
    } refused[] = {
        {p->eCashLimit, "abc", "Sorry: Cash in drawer limit must be a number"},
        {p->eCashLimit, "-5", "Sorry: Cash in drawer limit cannot be negative"},
        {p->eCashLimit, "1.005", "Sorry: Cash in drawer limit takes at most 2 decimals"},
        {p->eCashLimit, QString("9").repeated(12), "Sorry: Cash in drawer limit must be at most 999999999.99"},
        {p->eComDesc, QString("Slip") + QChar(0xA6) + "A", "Sorry: Description cannot hold the character '\xA6'"},
    };
    // Taken after the valid changes, so a refused value that wrote even one field shows up as a
    // difference.
    const auto kept = Ports();
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed.toStdString());
        messages.clear();
        r.box->setFocus();
        // The selection makes the first key replace the old text. Without it "abc" would be added
        // to "150.00" and another value would be tested.
        r.box->selectAll();
        QTest::keyClicks(r.box, r.typed);
        QTest::keyClick(r.box, Qt::Key_Return);
        // Exactly one message: Return must not have the same text refused a second time.
        EXPECT_EQ(messages, std::vector<std::string>{r.said});
        EXPECT_EQ(Ports(), kept);
        EXPECT_EQ(r.box->text(), r.typed) << "the box keeps what was typed";
        // The box gets its valid value back before the next case moves the focus. Otherwise
        // leaving it with the refused text could add a message of its own to the next case's list.
        r.box->setText(r.box == p->eCashLimit ? "150.00" : "Slip printer");
    }
}

// The boxes show descriptions while the settings hold printer names, and this test checks the
// translation both ways: a stored name shown as its description, and a chosen description stored
// as the name.
TEST_F(HardwarePrinters, ChoicesByDescriptionWriteTheTerminalsPrinterNames) {
    Start();
    Seed("SSLIP", "Slip printer", "100001");
    TfHardware* p = Open();
    Store->SetKitchenPrinterPort(1, "NKITCHEN");
    Store->SetDrawerPort("NRECEIPT");
    p->Pages1->setCurrentIndex(p->Pages1->indexOf(p->tsKitchen));
    // The store values were set after the page had opened, so the tab's handler is run to read
    // them into the boxes.
    p->Pages1Change(p->Pages1->indexOf(p->tsKitchen));
    EXPECT_EQ(p->ID_KPPort[0]->currentText(), "Kitchen printer");
    EXPECT_EQ(Items(p->ID_KPPort[0]), (QStringList{"None", "Kitchen printer", "Receipt printer", "Slip printer"}));
    Choose(p->ID_KPPort[0], "None");
    // The default "?" tells a key stored empty from a missing one: "None" must write an empty
    // name.
    EXPECT_EQ(LIni->ReadString("Print", "Port11", "?"), "");
    p->Pages1->setCurrentIndex(4);
    // "Slip printer" (SSLIP) is offered for kitchen printing above but not for a cash drawer.
    EXPECT_EQ(Items(p->ID_Drawer1), (QStringList{"None", "Kitchen printer", "Receipt printer"}));
    EXPECT_EQ(p->ID_Drawer1->currentText(), "Receipt printer");
    Choose(p->ID_Drawer1, "Kitchen printer");
    EXPECT_EQ(Store->GetDrawerPort(), "NKITCHEN");
    p->ID_Output1->setCurrentText("Both");
    p->ID_CutPaper->setChecked(true);
    // The output and the paper cut are set without a user's signal. They are read from the store
    // after the page has closed, which is when they must have been written at the latest.
    nav->ClosePage();
    EXPECT_EQ(Store->GetPrinterOutput(1), "Both");
    EXPECT_TRUE(Store->GetKitchenCutPaper());
}

// The address is saved first, because the two test jobs then have to arrive at the sink's port.
// Their bytes are read from the sink, so the path through page, peer and spooler is covered as a
// whole.
TEST_F(HardwarePrinters, ANetworkPrinterSavesItsAddressOnceAndItsTestsReachTheSink) {
    postest::TTcpSink sink;
    MakeStore();
    // The row is added before the terminal starts, so the spooler finds it at start-up. Its
    // address names port 1, not the sink's, so a job can reach the sink just after the new address
    // is in force.
    AppendRow(JoinPath(data, "PRNTPORT.DBF"), {{"PORTID", "100001"}, {"FILENAME", "NTEST"}, {"PORTTYPE", "N"},
                                               {"PORTNAME", "NTEST"}, {"PORTDESC", "Test printer"},
                                               {"PORTPATH", "ESC/POS"}, {"PORTSTATUS", "I"}, {"PORTPAR1", "127.0.0.1:1"}});
    ASSERT_TRUE(StartOnStore());
    Welcome().show();
    // The page lists what the peer knows, so the printer is needed there as well as in the table.
    Seed("NTEST", "Test printer", "100001");
    TfHardware* p = Open();
    SelectPrinter(p, "NTEST");
    p->CM_AllEdit->click();
    ASSERT_EQ(p->PrnPages->currentWidget(), p->tsTcp);
    messages.clear();
    Enter(p->eTcpAddress, "999.1.1.1");
    EXPECT_TRUE(Said("Try Again: \"999.1.1.1\" is not a printer address"));
    // 999 is no valid part of an IPv4 address. The box returns to the stored address and the row
    // keeps it.
    EXPECT_EQ(p->eTcpAddress->text(), "127.0.0.1:1");
    const size_t redirects = Count("PRINT" + S + "REDIRECT");
    const std::string address = "127.0.0.1:" + std::to_string(sink.Port);
    p->eTcpAddress->setText(QString::fromStdString(address));   // typing alone saves nothing
    EXPECT_EQ(Count("PRINT" + S + "REDIRECT"), redirects);
    emit p->eTcpAddress->editingFinished();
    // The signal also comes when the box is left without a change. It must not send a second
    // redirect, so the count stays at one more than before.
    emit p->eTcpAddress->editingFinished();   // left again unchanged
    EXPECT_EQ(Count("PRINT" + S + "REDIRECT"), redirects + 1);
    EXPECT_EQ(Ports("FILENAME,PORTPAR1").back(), "FILENAME=NTEST|PORTPAR1=" + address);

    const std::string init("\x1B\x40\x1B\x74\x10", 5);
    // The length is given because the bytes contain a zero, at which a string made from the bare
    // literal would end.
    const std::string drawer("\x1B\x70\x00\x19\xFA", 5);
    p->CM_TestDrawer->click();
    // The spooler sends from its own thread, so the bytes are waited for. They are compared whole:
    // the drawer test sends nothing but the start sequence and the drawer code.
    EXPECT_TRUE(WaitFor([&] { return sink.All() == init + drawer; })) << sink.All();
    // The job goes by way of the peer, whose log shows both its announcement and its printing.
    EXPECT_GE(Count("PRINT" + S + "REQUEST"), 1u);
    EXPECT_GE(Count("PRINT" + S + "PRINT"), 1u);
    p->CM_TestMessage->click();
    // The message comes over a connection of its own, so two connections are expected. The text is
    // waited for too, as a connection exists before its data has arrived.
    EXPECT_TRUE(WaitFor([&] { return sink.Connections().size() >= 2 && sink.All().find("Double Size") != std::string::npos; }));
    const std::string page = sink.Connections().back();
    // rfind with position 0 can match at the very start alone, so this asks whether the page
    // begins with the start sequence.
    EXPECT_EQ(page.rfind(init, 0), 0u);
    for (const char* code : {"\x1B\x21\x10", "\x1B\x21\x20", "\x1B\x21\x30"}) EXPECT_NE(page.find(code), std::string::npos);
}

// Covers four deletes: another terminal's printer refused and then confirmed, this terminal's own,
// and one without a row. The question's wording depends on whose printer it is.
TEST_F(HardwarePrinters, DeletingTellsThePeerAndAnotherTerminalsPrinterAsksFirst) {
    MakeStore();
    AppendRow(JoinPath(data, "PRNTPORT.DBF"), {{"PORTID", "100002"}, {"FILENAME", "NBAR"}, {"PORTTYPE", "N"},
                                               {"PORTDESC", "Bar printer"}, {"PORTSTATUS", "I"}, {"PORTPAR1", "127.0.0.1"}});
    ASSERT_TRUE(StartOnStore());
    Welcome().show();
    Seed("NBAR", "Bar printer", "100002");
    TfHardware* p = Open();
    const size_t redirects = Count("PRINT" + S + "REDIRECT");
    SelectPrinter(p, "NBAR");
    yesNoAnswer = false;
    p->CM_AllDelete->click();
    EXPECT_TRUE(Said("Are you sure?: Printer NBAR belongs to terminal 002, which keeps running it until it restarts."));
    // Answering no leaves all three rows: NBAR and the two that Open's printers have.
    EXPECT_EQ(Ports("FILENAME").size(), 3u);
    yesNoAnswer = true;
    p->CM_AllDelete->click();
    EXPECT_EQ(Ports("FILENAME"), (std::vector<std::string>{"FILENAME=NRECEIPT", "FILENAME=NKITCHEN"}));
    // One redirect for two clicks on delete: the one answered with no told the peer nothing.
    EXPECT_EQ(Count("PRINT" + S + "REDIRECT"), redirects + 1);

    messages.clear();
    SelectPrinter(p, "NKITCHEN");
    p->CM_AllDelete->click();
    EXPECT_TRUE(Said("Are you sure?: Are you sure you want to delete this printer?"));
    EXPECT_EQ(Ports("FILENAME"), std::vector<std::string>{"FILENAME=NRECEIPT"});
    // A printer the peer lists but no row holds.
    Seed("NGHOST", "Ghost", "100001");
    // The printer was seeded with the page already open, so the first tab's handler is run to read
    // the peer's list again.
    p->Pages1Change(0);
    SelectPrinter(p, "NGHOST");
    p->CM_AllDelete->click();
    EXPECT_TRUE(Said("Warning: Could not delete this printer!"));
}

TEST_F(HardwarePrinters, WithoutAPrintServerNoQueueIsListedAndNoneCanBeSaved) {
    // A port nobody listens on makes the connection fail at once, on any machine, whether or not a
    // print server is installed there.
    const int closed = postest::FreeLoopbackPort();
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(closed)).c_str(), 1);
    TfHardware* p = Open();
    p->CM_AllAddNew->click();
    ChooseType(p, "Windows");
    // The type can still be chosen without a print server. It is the empty queue list that shows
    // there is none.
    EXPECT_EQ(p->ID_NewPort->count(), 0);
    p->ID_NewName->setText("office");
    const auto before = Ports();
    p->CM_DriverCreate->click();
    EXPECT_TRUE(Said("Sorry: No print server (CUPS) answers"));
    // The missing server is told before a description is asked for, and no row is written.
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(Ports(), before);
}

// A printer on the print server's raw queue: the Windows page lists the server's queue, the
// row names it, and the page's test message goes through the server into the queue.
TEST_F(HardwarePrinters, TheWindowsPageListsTheServersQueueAndItsTestReachesIt) {
    postest::TCupsServer cups(dir.path() + "/cups");
    // A server that did not start ends the test here with its log, not later with a wait that runs
    // out.
    ASSERT_TRUE(cups.Ready) << cups.Log();
    setenv("CUPS_SERVER", cups.Server.c_str(), 1);
    TfHardware* p = Open();
    p->CM_AllAddNew->click();
    ChooseType(p, "Windows");
    // Looks for the one queue needed and leaves room for others the server may list.
    ASSERT_GE(p->ID_NewPort->findText("POSRAW"), 0);
    p->ID_NewPort->setCurrentText("POSRAW");
    p->ID_NewName->setText("office");
    answers = {"Office printer"};
    p->CM_DriverCreate->click();
    // W stands before the name for the "Windows" type, and PORTNAME holds the queue's name where a
    // serial printer has its device path.
    ASSERT_EQ(Ports("FILENAME,PORTTYPE,PORTNAME,PORTDESC").back(),
              "FILENAME=WOFFICE|PORTTYPE=W|PORTNAME=POSRAW|PORTDESC=Office printer");
    ASSERT_EQ(p->PrnPages->currentWidget(), p->tsWin);
    EXPECT_EQ(p->lWinQueue->text(), "POSRAW");
    // Perl's XBase reads the same row.
    EXPECT_EQ(PerlXBase("for my $i (0 .. $t->last_record) { my %r = $t->get_record_as_hash($i); next if $r{_DELETED};"
                        " my @v = map { s/^\\s+|\\s+$//gr } @r{qw(FILENAME PORTTYPE PORTNAME PORTDESC PORTSTATUS)};"
                        " print join('|', @v) if $v[0] eq 'WOFFICE'; }",
                        JoinPath(data, "PRNTPORT.DBF")),
              "WOFFICE|W|POSRAW|Office printer|I");
    p->CM_TestMessage->click();
    // The limit is longer than the default because the job also has to pass through the print
    // server's own scheduling before its bytes arrive.
    EXPECT_TRUE(WaitFor([&] { return cups.Bytes().find("Double Size") != std::string::npos; }, 60000)) << cups.Log();
}

TEST_F(HardwarePrinters, PrinterStatusListsThePeersPrinters) {
    TfHardware* p = Open();
    QStringList shown;
    // Arranged before the click, as the status window is modal and the click does not return until
    // it closes. The callback runs inside that window's event loop, copies the names and presses
    // Done. Without that press the test would hang.
    uitest::WhenReady([] { return dynamic_cast<TfPrinterStatus*>(QApplication::activeModalWidget()) != nullptr; },
                      [&shown] {
                          auto* s = dynamic_cast<TfPrinterStatus*>(QApplication::activeModalWidget());
                          for (int r = 0; r < s->PrintGrid->rowCount(); ++r) shown << QString::fromStdString(s->Cell(r, 0));
                          s->CM_Done->click();
                      });
    p->CM_Status->click();
    EXPECT_TRUE(shown.contains("NRECEIPT"));
    EXPECT_TRUE(shown.contains("NKITCHEN"));
}

} // namespace

// A printer's box typed into and the page left by the navigator at once (no Enter, no
// other box clicked): what was typed is saved, or refused by its label with the page kept;
// a printer name typed without Create is told before the page goes.
TEST_F(HardwarePrinters, WhatIsTypedOnAPrinterIsKeptOrToldWhenThePageIsLeft) {
    postest::TPtyDevice port;
    setenv("POS_SERIAL_PORTS", port.Path().c_str(), 1);
    TfHardware* p = Open();
    Tick(p->ID_AvComm, QString::fromStdString(port.Path()), true);
    p->CM_AllAddNew->click();
    ChooseType(p, "Serial Port");
    p->ID_NewName->setText("slip");
    answers = {"Slip printer"};
    p->CM_DriverCreate->click();
    ASSERT_EQ(p->PrnPages->currentWidget(), p->tsCom);
    // Focus events reach the boxes in an active window alone, and the saving tested here depends
    // on a box losing its focus.
    nav->activateWindow();
    QApplication::setActiveWindow(nav);

    // Types with real keys and clicks another entry of the navigator without pressing Return. The
    // messages are cleared after the typing, so what remains was said on leaving. The answer no
    // makes a question about unsaved changes keep the page open.
    auto typeAndLeave = [&](QLineEdit* Box, const QString& Typed) {
        Box->setFocus();
        Box->selectAll();
        QTest::keyClicks(Box, Typed);
        messages.clear();
        yesNoAnswer = false;
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    };
    // not held: told by its label once (as the box loses its focus to the navigator, not
    // again at the close), the page stays with what was typed, nothing written
    const auto kept = Ports("FILENAME,PORTDESC,MAXCASH");
    typeAndLeave(p->eCashLimit, "abc");
    // The label's refusal comes first, then the question, which the helper answers with no.
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Cash in drawer limit must be a number",
                                                  "Unsaved Changes: The changes on this page were not saved.\r\n\r\n"
                                                  "Leave it without saving them?"}));
    ASSERT_EQ(nav->CurrentPage(), p);
    // left again as it is: the close is still refused, and the refusal is not said again
    messages.clear();
    QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    // The text has not changed since it was refused, so the question comes alone.
    EXPECT_EQ(messages, (std::vector<std::string>{"Unsaved Changes: The changes on this page were not saved.\r\n\r\n"
                                                  "Leave it without saving them?"}));
    ASSERT_EQ(nav->CurrentPage(), p);
    EXPECT_EQ(p->eCashLimit->text(), "abc");
    EXPECT_EQ(p->eCashLimit->text(), "abc");
    EXPECT_EQ(Ports("FILENAME,PORTDESC,MAXCASH"), kept);
    // held by the row: saved
    p->eCashLimit->setFocus();
    p->eCashLimit->selectAll();
    QTest::keyClicks(p->eCashLimit, "250");
    // Moving the focus to the description saves the limit typed before it, and the click on the
    // navigator saves the description. The row checked below must hold both.
    typeAndLeave(p->eComDesc, "Slip two");
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(nav->CurrentEntry(), "General");
    EXPECT_EQ(Ports("FILENAME,PORTDESC,MAXCASH").back(), "FILENAME=CSLIP|PORTDESC=Slip two|MAXCASH=250.0");

    // a new printer's name typed and not created
    p = OpenEntry<TfHardware>("Hardware");
    const auto created = Ports();
    p->CM_AllAddNew->click();
    ChooseType(p, "Serial Port");
    typeAndLeave(p->ID_NewName, "bar");
    // The message gives the name as it would have been stored: C for a serial port and "bar" in
    // capitals.
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: The printer CBAR was not created: press Create to add it.",
                                                  "Unsaved Changes: The changes on this page were not saved.\r\n\r\n"
                                                  "Leave it without saving them?"}));
    ASSERT_EQ(nav->CurrentPage(), p);
    EXPECT_EQ(p->ID_NewName->text(), "bar");
    EXPECT_EQ(Ports(), created);
    SavePicture(nav, "hardware-printer-left-uncreated.png");
    // and left without it when the manager says so
    messages.clear();
    yesNoAnswer = true;
    QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    EXPECT_EQ(nav->CurrentEntry(), "General");
    EXPECT_EQ(Ports(), created);
}

namespace {

// A row of the printer list clicked as the manager clicks it.
void ClickPrinterRow(QTableWidget* Grid, const QString& Name) {
    // Scrolling comes first, since a row outside the visible part has no place where it could be
    // clicked. The item's rectangle is in the viewport's coordinates, so the click goes to the
    // viewport and not to the table.
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (Grid->item(r, 0)->text() == Name) {
            Grid->scrollToItem(Grid->item(r, 0));
            QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualItemRect(Grid->item(r, 1)).center());
            return;
        }
    ADD_FAILURE() << Name.toStdString() << " is not listed";
}

// A tick box clicked on its box, where the manager clicks it.
void TickByClick(QCheckBox* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(8, Box->height() / 2)); }

// Replaces the box's text by real keys and ends with Return, which makes the line edit emit
// editingFinished. A box saved on that signal has been saved, or refused, when this returns.
void TypeIntoPrinterBox(QLineEdit* Box, const QString& Text) {
    Box->setFocus();
    Box->selectAll();
    QTest::keyClicks(Box, Text);
    QTest::keyClick(Box, Qt::Key_Return);
}

} // namespace

// A printer just created is listed with this terminal as its place (the store server knows
// it only by name until its spooler reports), so View / Edit takes it at once; leaving it
// untouched writes nothing, not even the "False" its empty "Ignore DSR" shows as.
TEST_F(HardwarePrinters, APrinterJustCreatedIsEditableAtOnceAndLeftUntouchedKeepsItsRow) {
    postest::TPtyDevice port;
    setenv("POS_SERIAL_PORTS", port.Path().c_str(), 1);
    TfHardware* p = Open();
    Tick(p->ID_AvComm, QString::fromStdString(port.Path()), true);
    QTest::mouseClick(p->CM_AllAddNew, Qt::LeftButton);
    // Here the type is chosen through the signal alone, without calling the page's handler as
    // ChooseType does.
    Choose(p->ID_DriverType, "Serial Port");
    p->ID_NewName->setFocus();
    QTest::keyClicks(p->ID_NewName, "slip");
    answers = {"Slip printer"};
    QTest::mouseClick(p->CM_DriverCreate, Qt::LeftButton);
    ASSERT_EQ(p->PrnPages->currentWidget(), p->tsCom);
    // The reference for the rest of the test: opening, showing and leaving the page must bring
    // back exactly these rows.
    const auto created = Ports();
    ASSERT_EQ(created.back(), "FILENAME=CSLIP|PORTTYPE=C|PORTNAME=" + port.Path() +
                                  "|PORTDESC=Slip printer|PORTSTATUS=I|PORTPAR1=9600|PORTPAR2=F|PORTPAR3=|REDIR=|MAXCASH=|"
                                  "PORTID=100001");
    // PORTPAR3 is empty in the row and shows as an unticked box. Writing the box back would turn
    // the empty field into "False".
    EXPECT_FALSE(p->cbComDsr->isChecked());

    QTest::mouseClick(p->CM_Back, Qt::LeftButton);
    ASSERT_EQ(p->Pages->currentWidget(), p->tsHardware);
    const int row = Column(p->PrinterGrid, 0).indexOf("CSLIP");
    ASSERT_GE(row, 0);
    EXPECT_EQ(p->PrinterGrid->item(row, 1)->text(), "Slip printer");
    // The place comes from this terminal's own number, 100001, and View / Edit is enabled because
    // of it.
    EXPECT_EQ(p->PrinterGrid->item(row, 3)->text(), "001");
    ClickPrinterRow(p->PrinterGrid, "CSLIP");
    EXPECT_TRUE(p->CM_AllEdit->isEnabled());
    SavePicture(nav, "hardware-new-printer-listed.png");
    QTest::mouseClick(p->CM_AllEdit, Qt::LeftButton);
    ASSERT_EQ(p->PrnPages->currentWidget(), p->tsCom);
    EXPECT_EQ(p->eComDesc->text(), "Slip printer");

    // Left by the navigator and by Back, untouched: the row keeps every field.
    messages.clear();
    QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    EXPECT_EQ(nav->CurrentEntry(), "General");
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Ports(), created);
    p = OpenEntry<TfHardware>("Hardware");
    ClickPrinterRow(p->PrinterGrid, "CSLIP");
    QTest::mouseClick(p->CM_AllEdit, Qt::LeftButton);
    QTest::mouseClick(p->CM_Back, Qt::LeftButton);
    nav->OpenPage("Close Setup");
    // Closing Setup ends the navigator's use, so the fixture's pointer is cleared and nothing
    // later goes through it.
    nav = nullptr;
    EXPECT_EQ(Ports(), created);
}

// A serial printer whose row holds what the page shows in its own way (a baud rate and a
// code set its lists lack, a redirect to a printer no longer listed, no port, empty flow
// and DSR settings): each box the manager changes writes its own field, and nothing else
// of the row changes, on the box's change or when the page is left.
TEST_F(HardwarePrinters, OnlyTheBoxesTheManagerChangesWriteTheirFields) {
    postest::TPtyDevice port;
    setenv("POS_SERIAL_PORTS", port.Path().c_str(), 1);
    MakeStore();
    AppendRow(JoinPath(data, "PRNTPORT.DBF"), {{"PORTID", "100001"}, {"FILENAME", "CODD"}, {"PORTTYPE", "C"},
                                               {"PORTDESC", "Odd printer"}, {"PORTPATH", "GONE"}, {"PORTSTATUS", "I"},
                                               {"PORTPAR1", "300"}, {"REDIR", "NGHOST"}});
    ASSERT_TRUE(StartOnStore());
    Welcome().show();
    // Ticks the port in the settings before the page opens, so the page finds it available from
    // the start.
    LIni->WriteBool("Port", port.Path(), true);
    Seed("CODD", "Odd printer", "100001");
    TfHardware* p = Open();
    const std::string fields = "FILENAME,PORTTYPE,PORTNAME,PORTDESC,PORTPATH,PORTSTATUS,PORTPAR1,PORTPAR2,PORTPAR3,REDIR,MAXCASH";
    // Finds the row by name, not by position. The '|' after the name keeps a longer name with the
    // same beginning from matching, and "(none)" makes a lost row show up plainly in the
    // comparison.
    auto odd = [&] {
        for (const std::string& r : Ports(fields))
            if (r.rfind("FILENAME=CODD|", 0) == 0) return r;
        return std::string("(none)");
    };
    // The expected row, carried through all cases: a case changes one field of it and the later
    // ones build on the result.
    std::string want = odd();
    ASSERT_EQ(want, "FILENAME=CODD|PORTTYPE=C|PORTNAME=|PORTDESC=Odd printer|PORTPATH=GONE|PORTSTATUS=I|PORTPAR1=300|"
                    "PORTPAR2=|PORTPAR3=|REDIR=NGHOST|MAXCASH=");
    // Brings up the printer's edit page from wherever the last case ended, and renews p when the
    // page was closed. The cases' functions hold p by reference, so they act on the new page.
    auto edit = [&] {
        if (nav->CurrentEntry() != "Hardware") p = OpenEntry<TfHardware>("Hardware");
        if (p->Pages->currentWidget() != p->tsEditPrinter) {
            ClickPrinterRow(p->PrinterGrid, "CODD");
            QTest::mouseClick(p->CM_AllEdit, Qt::LeftButton);
        }
        ASSERT_EQ(p->PrnPages->currentWidget(), p->tsCom);
    };
    auto replace = [&](const std::string& Field, const std::string& Value) {
        // Steps past "FIELD=" to the start of the value, which runs to the next '|'. For MAXCASH,
        // the last field, there is no further '|'. The length is then huge and replace cuts it at
        // the end of the string.
        const auto at = want.find(Field + "=") + Field.size() + 1;
        want.replace(at, want.find('|', at) - at, Value);
    };
    struct TCase {
        const char* what;
        std::function<void()> change;
        const char* field;   // null: nothing changes
        const char* value;
    };
    // The order counts. "Ignore DSR" is first ticked and then cleared, so its field goes from
    // empty to "True" to "False" and does not become empty again, while a case that leaves the box
    // alone keeps what is there.
    const TCase cases[] = {
        {"shown and left", [] {}, nullptr, nullptr},
        {"description typed", [&] { TypeIntoPrinterBox(p->eComDesc, "Odd two"); }, "PORTDESC", "Odd two"},
        {"Ignore DSR ticked", [&] { TickByClick(p->cbComDsr); }, "PORTPAR3", "True"},
        {"Ignore DSR cleared", [&] { TickByClick(p->cbComDsr); }, "PORTPAR3", "False"},
        {"flow ticked", [&] { TickByClick(p->cbComFlow); }, "PORTPAR2", "T"},
        {"cash limit typed", [&] { TypeIntoPrinterBox(p->eCashLimit, "75"); }, "MAXCASH", "75.0"},
        {"baud chosen", [&] { Choose(p->cbComBaud, "4800"); }, "PORTPAR1", "4800"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        edit();
        messages.clear();
        c.change();
        if (c.field) replace(c.field, c.value);
        // Compared twice: here for the field saved by the change itself, and below to show that
        // leaving the page adds nothing, such as the 300 baud or the missing redirect replaced by
        // what the lists offer.
        EXPECT_EQ(odd(), want) << "on the change";
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(nav->CurrentEntry(), "General");
        EXPECT_EQ(messages, std::vector<std::string>{});
        EXPECT_EQ(odd(), want) << "when the page was left";
    }
}

// Another terminal (its own process, Perl's XBase) changes a printer's row while this
// terminal shows it for editing; the manager then changes the description. A row deleted
// or renamed meanwhile is told and never made again under the old name; a field another
// terminal changed meanwhile keeps its value, the description alone being written.
TEST_F(HardwarePrinters, APrinterChangedElsewhereWhileEditedIsNeverMadeAgainNorOverwritten) {
    MakeStore();
    for (const char* name : {"CDEL", "CREN", "CBAUD"})
        AppendRow(JoinPath(data, "PRNTPORT.DBF"), {{"PORTID", "100001"}, {"FILENAME", name}, {"PORTTYPE", "C"},
                                                   {"PORTDESC", std::string("Desc ") + name}, {"PORTSTATUS", "I"},
                                                   {"PORTPAR1", "9600"}, {"PORTPAR2", "F"}});
    ASSERT_TRUE(StartOnStore());
    Welcome().show();
    for (const char* name : {"CDEL", "CREN", "CBAUD"}) Seed(name, std::string("Desc ") + name, "100001");
    TfHardware* p = Open();
    const std::string fields = "FILENAME,PORTDESC,PORTPAR1,PORTPAR2";
    // The name filter leaves out the rows of the network printers, so the expected lists hold just
    // the serial printers this test made.
    auto serial = [&] {   // the serial printers' rows
        std::vector<std::string> rows;
        for (const std::string& r : Ports(fields))
            if (r.rfind("FILENAME=C", 0) == 0) rows.push_back(r);
        return rows;
    };
    const std::string gone = "POS: The printer could not be saved: the record was removed at another terminal "
                             "meanwhile. Nothing was changed.";
    struct TCase {
        const char* printer;
        const char* elsewhere;   // Perl, $i the printer's record
        std::vector<std::string> told;
        std::vector<std::string> rows;   // every printer row after the manager's change
    };
    // The cases share one table, so later ones contain the traces of earlier ones: CDEL is missing
    // from all the lists, and CRENAMED appears from the second on. In the third the page still
    // shows 9600 and "F", yet 4800 and "T" must survive the new description.
    const TCase cases[] = {
        {"CDEL", "$t->delete_record($i);", {gone},
         {"FILENAME=CREN|PORTDESC=Desc CREN|PORTPAR1=9600|PORTPAR2=F",
          "FILENAME=CBAUD|PORTDESC=Desc CBAUD|PORTPAR1=9600|PORTPAR2=F"}},
        {"CREN", "$t->update_record_hash($i, FILENAME => 'CRENAMED');", {gone},
         {"FILENAME=CRENAMED|PORTDESC=Desc CREN|PORTPAR1=9600|PORTPAR2=F",
          "FILENAME=CBAUD|PORTDESC=Desc CBAUD|PORTPAR1=9600|PORTPAR2=F"}},
        {"CBAUD", "$t->update_record_hash($i, PORTPAR1 => '4800', PORTPAR2 => 'T');", {},
         {"FILENAME=CRENAMED|PORTDESC=Desc CREN|PORTPAR1=9600|PORTPAR2=F",
          "FILENAME=CBAUD|PORTDESC=Typed here|PORTPAR1=4800|PORTPAR2=T"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.printer);
        if (nav->CurrentEntry() != "Hardware") p = OpenEntry<TfHardware>("Hardware");
        ClickPrinterRow(p->PrinterGrid, c.printer);
        QTest::mouseClick(p->CM_AllEdit, Qt::LeftButton);
        ASSERT_EQ(p->PrnPages->currentWidget(), p->tsCom);
        // The change is made after the page has read the row and before the manager types, which
        // is the moment under test. The script finds the record by name, skips deleted ones and
        // closes the table so that the change is in the file.
        PerlXBase(std::string("for my $i (0 .. $t->last_record) { my %h = $t->get_record_as_hash($i); "
                              "next if $h{_DELETED} || $h{FILENAME} ne '") +
                      c.printer + "'; " + c.elsewhere + " } $t->close;",
                  JoinPath(data, "PRNTPORT.DBF"));
        messages.clear();
        TypeIntoPrinterBox(p->eComDesc, "Typed here");
        // The two cases whose record is gone under its name tell so once. The third is saved
        // without a message.
        EXPECT_EQ(messages, c.told);
        EXPECT_EQ(serial(), c.rows);
        // left: the printer is not made again on the way out
        yesNoAnswer = true;
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(nav->CurrentEntry(), "General");
        EXPECT_EQ(serial(), c.rows);
    }
}

// A delete refused because another terminal holds the printer's row is told in words, and
// the printer stays: in the table, on the page and running here. Let go, it is deleted.
TEST_F(HardwarePrinters, ARefusedDeleteKeepsThePrinterHereAndInTheTable) {
    TfHardware* p = Open();
    // The page reaches the spooler through a link that may be unset, so the link is tested before
    // it is called.
    TfPrinterPort* spooler = p->Links.PrinterPort ? p->Links.PrinterPort() : nullptr;
    ASSERT_NE(spooler, nullptr);
    // The index counts from 1 for a known printer, and 0 means there is none of that name.
    ASSERT_GT(spooler->IndexOfPrinter("NKITCHEN"), 0);
    // Record numbers in the table start at 1, so list position i is record i + 1. This holds while
    // no deleted row comes before it, because Ports leaves deleted rows out.
    uint32_t rec = 0;
    {
        const std::vector<std::string> rows = Ports("FILENAME");
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == "FILENAME=NKITCHEN") rec = static_cast<uint32_t>(i + 1);
    }
    ASSERT_GT(rec, 0u);
    const std::vector<std::string> before = Ports();
    // Plays the other terminal by holding the record. It sits in a pointer so that the hold can be
    // ended in the middle of the test by reset.
    auto held = std::make_unique<postest::THeldRecord>(JoinPath(data, "PRNTPORT.DBF"), rec);
    ClickPrinterRow(p->PrinterGrid, "NKITCHEN");
    messages.clear();
    yesNoAnswer = true;
    QTest::mouseClick(p->CM_AllDelete, Qt::LeftButton);
    // The manager confirms first and the lock is met afterwards, so the question precedes the
    // warning.
    EXPECT_EQ(messages, (std::vector<std::string>{"Are you sure?: Are you sure you want to delete this printer?",
                                                  "Warning: Printer NKITCHEN could not be deleted: a record is in use at "
                                                  "another terminal. Try again in a moment."}));
    EXPECT_EQ(Ports(), before);
    // A refused delete must not stop the spooler's printer: the row, the list and the running
    // printer have to agree.
    EXPECT_GT(spooler->IndexOfPrinter("NKITCHEN"), 0);
    EXPECT_TRUE(Column(p->PrinterGrid, 0).contains("NKITCHEN"));
    held.reset();
    ClickPrinterRow(p->PrinterGrid, "NKITCHEN");
    messages.clear();
    QTest::mouseClick(p->CM_AllDelete, Qt::LeftButton);
    // The same click without the hold brings the question alone. The printer then leaves the table
    // and the spooler, whose index for it falls to 0.
    EXPECT_EQ(messages, std::vector<std::string>{"Are you sure?: Are you sure you want to delete this printer?"});
    EXPECT_EQ(Ports("FILENAME"), std::vector<std::string>{"FILENAME=NRECEIPT"});
    EXPECT_EQ(spooler->IndexOfPrinter("NKITCHEN"), 0);
}
