// The device tabs of the hardware page, docked in the navigator of a terminal started
// through the program's wiring on an mkstore store: pseudo-terminals play the scale, the
// rear display, the wristband reader and the Cadmus EFTPOS terminal; the settings tables
// are read back by dbfread and the client configuration and wccp.inf by configparser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <sys/ioctl.h>

#include "PtyDevice.h"
#include "ScreenTestGuard.h"
#include "SetupFixture.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "bpl/tender/EftPtyTerminal.h"
#include "bpl/tender/ZelTenderServices.h"
#include "platform/SerialPort.h"
#include "ui/sale/Main.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/UiDriver.h"
#include "ui/setup/Hardware.h"
#include "ui/setup/HardwareDevices.h"

using namespace setuptest;

namespace {

// The fixture keeps one terminal, navigator and hardware page per test. Ports, Open and Close may
// be called in turn more than once: Open starts or reuses what is there, and Close clears nav and
// page so that the next Open builds them again. A THardwareDevices reference belongs to the page
// it came from, so take a new one after each Close.
struct HardwareDevices : SetupFixture {
    TfHardware* page = nullptr;

    // Port claims, the modem line hook and the environment variable are process-wide, so what a
    // test leaves behind would reach the next one. The EFTPOS link is closed before the claims are
    // released, and the base class tears the terminal down last.
    void TearDown() override {
        if (fEftPos) fEftPos->ClosePort();
        // A claim reads "port=owner"; the cut at the first '=' gives back the two arguments that
        // Release takes.
        for (const std::string& c : TPortUsage::Claims()) {
            const auto eq = c.find('=');
            TPortUsage::Release(c.substr(0, eq), c.substr(eq + 1), false);
        }
        TSerialPort::ModemLinesHook = nullptr;
        unsetenv("POS_SERIAL_PORTS");
        SetupFixture::TearDown();
    }
    // The serial ports the page may offer: listed by the environment and ticked.
    void Ports(const std::vector<std::string>& Paths) {
        // The paths are joined with ':', so two ports give "/dev/pts/3:/dev/pts/4".
        std::string list;
        for (const auto& p : Paths) list += (list.empty() ? "" : ":") + p;
        setenv("POS_SERIAL_PORTS", list.c_str(), 1);
        // The variable is set before Start, so a terminal started here already finds the list. The
        // ticks below come after it because they are written through the running terminal's LIni.
        if (!terminal) Start();
        for (const auto& p : Paths) LIni->WriteBool("Port", p, true);
    }
    // Returns the device part of a freshly opened page. A running terminal and an open navigator
    // are reused, which lets a test prepare settings between Start and Open, or come back to the
    // page from another entry.
    THardwareDevices& Open() {
        if (!terminal) Start();
        if (!nav) OpenSetup();
        nav->setGeometry(0, 0, 1024, 768);
        page = OpenEntry<TfHardware>("Hardware");
        return *page->Devices;
    }
    // Leaves by the Close Setup entry, which also saves the page, then waits until the welcome
    // form reports setup as ended. The pointers are cleared before the wait. A failed wait ends
    // this helper but not the test that called it.
    void Close() {
        nav->OpenPage("Close Setup");
        nav = nullptr;
        page = nullptr;
        ASSERT_TRUE(uitest::WaitFor([&] { return !Welcome().fSetup; }));
    }
    void ShowTab(QWidget* Tab) { page->Pages1->setCurrentWidget(Tab); }
    // Picks an entry as a user would. Qt emits activated on user interaction and not on
    // setCurrentIndex, so the signal is sent by hand; without it a handler bound to activated
    // would not run. A text missing from the list gives index -1 and fails here instead of
    // clearing the box.
    static void Choose(QComboBox* b, const QString& Text) {
        const int i = b->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        b->setCurrentIndex(i);
        emit b->activated(i);
    }
    // Like Choose, but by position. The signal goes out even when the index is already current,
    // which the barcode format test needs to choose the same format twice.
    static void ChooseIndex(QComboBox* b, int i) {
        b->setCurrentIndex(i);
        emit b->activated(i);
    }
    // Uses click and not setChecked, so that handlers of clicked run as well. Qt ignores click on
    // a disabled box, so the tick then stays as it was.
    static void SetTick(QCheckBox* t, bool On) {
        if (t->isChecked() != On) t->click();
    }
    // Reads ClientConfig.ini into "Section:Key" entries, the same key form the settings tables
    // use. The script sets optionxform to str because configparser would otherwise lower the case
    // of the keys, and strict=False lets it accept a repeated key.
    std::map<std::string, std::string> ConfigIni() {
        std::map<std::string, std::string> out;
        for (const std::string& l : PythonLines("import configparser,sys\n"
                                                "c=configparser.ConfigParser(strict=False)\n"
                                                "c.optionxform=str\n"
                                                "c.read(sys.argv[1])\n"
                                                "for s in c.sections():\n"
                                                "  for k,v in c[s].items(): print(s+':'+k+'\\t'+v)\n",
                                                {JoinPath(TerminalDir(), "ClientConfig.ini")})) {
            // A tab parts key from value, so a ':' inside a value does no harm. Lines without a
            // tab are passed over.
            const auto tab = l.find('\t');
            if (tab != std::string::npos) out[l.substr(0, tab)] = l.substr(tab + 1);
        }
        return out;
    }
    // The value of pluno in the folder's wccp.inf, read by a second parser so that the page's
    // writing is not judged by its own reader. The name goes through ResolveFileName because the
    // test's file is called WCCP.INF. No output gives an empty string.
    std::string Pluno(const std::string& Folder) {
        const auto lines = PythonLines("import configparser,sys\n"
                                       "c=configparser.ConfigParser()\n"
                                       "c.read(sys.argv[1])\n"
                                       "print(c['compatibility']['pluno'])\n",
                                       {ResolveFileName(Folder, "wccp.inf")});
        return lines.empty() ? std::string() : lines.back();
    }
    // Every value control of the device tabs, by object name.
    std::map<std::string, std::string> Shown(THardwareDevices& d) {
        std::map<std::string, std::string> out;
        // The receipt tab is reached as the parent of one of its boxes; the other tabs are members
        // of the device part.
        for (QWidget* tab : {page->ID_Receipt->parentWidget(), d.tsScanner, d.tsRearDisplay, d.tsEftpos, d.tsScales,
                             d.tsCamera, d.tsCustomerPanel, d.tsClerkLogon})
            for (QWidget* w : tab->findChildren<QWidget*>()) {
                const std::string n = w->objectName().toStdString();
                // Unnamed widgets cannot be compared by key, and these two boxes belong to the
                // page itself, not to its device part.
                if (n.empty() || n == "ID_Receipt" || n == "ID_Output1") continue;
                // Combo boxes are recorded by their text, not their index, so the comparison is of
                // what the manager sees. Widgets of other kinds leave no entry.
                if (auto* c = qobject_cast<QComboBox*>(w)) out[n] = c->currentText().toStdString();
                else if (auto* t = qobject_cast<QCheckBox*>(w)) out[n] = t->isChecked() ? "on" : "off";
                else if (auto* r = qobject_cast<QRadioButton*>(w)) out[n] = r->isChecked() ? "on" : "off";
                else if (auto* e = qobject_cast<QLineEdit*>(w)) out[n] = e->text().toStdString();
                else if (auto* s = qobject_cast<QSpinBox*>(w)) out[n] = std::to_string(s->value());
            }
        return out;
    }
    // The raw bytes of both settings tables and the client configuration. Comparing bytes catches
    // a changed value, an added row or a reordered key alike, without a list of what might have
    // been written.
    std::vector<std::string> Files() {
        std::vector<std::string> out;
        for (const std::string& f : {StoreTable(), TerminalTable(), JoinPath(TerminalDir(), "ClientConfig.ini")})
            out.push_back(postest::ReadFile(f));
        return out;
    }
};

// Two rounds on one terminal: the first opens and closes the page and expects identical files, the
// second sets the controls of each tab, checks where each value was stored, and opens the page
// once more to compare what it shows.
TEST_F(HardwareDevices, AnUntouchedPageWritesNothingAndEveryTabRoundTrips) {
    postest::TPtyDevice scanner, rear, eft, scale, camera, band;
    Ports({scanner.Path(), rear.Path(), eft.Path(), scale.Path(), camera.Path(), band.Path()});
    // The configuration is saved before the snapshot, so that a difference found later comes from
    // the page and not from the file being written for the first time.
    Config().Save();
    const auto before = Files();
    Open();
    Close();
    EXPECT_EQ(Files(), before) << "opening and closing the page wrote a setting";

    THardwareDevices& d = Open();
    auto q = [](const postest::TPtyDevice& p) { return QString::fromStdString(p.Path()); };
    // receipt printer, device part
    Choose(d.ID_ValidBaud, "9600");
    Choose(d.ID_Output2, "Printer");
    Choose(d.ID_Output3, "A4");
    ChooseIndex(d.ID_Itemise, 3);
    d.ID_SuspendCopies->setText("2");
    ChooseIndex(d.ID_StubSize, 2);
    SetTick(d.ID_StubTrans, false);
    SetTick(d.ID_StubItem, true);
    SetTick(d.ID_StubHeader, true);
    // scanner and the two plans
    SetTick(d.ID_ScanEnabled, true);
    Choose(d.ID_ScanPort, q(scanner));
    Choose(d.ID_ScanBaud, "19200");
    d.ID_PEPrefix->setText("21");
    d.ID_PluStart->setValue(2);
    d.ID_PluLength->setValue(5);
    d.ID_PriceStart->setValue(8);
    d.ID_PriceLength->setValue(5);
    // Each number of the second plan differs from its counterpart in the first (starts 2 and 4,
    // lengths 5 and 6, price starts 8 and 10, price lengths 5 and 4), so a mix-up of the two plans
    // would show in the rows below.
    d.ID_PEPrefix2->setText("29");
    d.ID_PluStart2->setValue(4);
    d.ID_PluLength2->setValue(6);
    d.ID_PriceStart2->setValue(10);
    d.ID_PriceLength2->setValue(4);
    // rear display
    SetTick(d.ID_RearD, true);
    Choose(d.ID_RearDispPort, q(rear));
    ChooseIndex(d.ID_RearType, 2);
    Choose(d.ID_RearBaud, "9600");
    d.ID_RearEndSale->setText("Bye now");
    d.ID_RearClosed->setText("Shut");
    SetTick(d.ID_RearShowQty, true);
    // EFTPOS: Ingenico with three of its options
    Choose(d.ID_EftPort, q(eft));
    d.ID_Merchant->setText("7");
    d.ID_EftTimeout->setValue(90);
    SetTick(d.ID_EftPrint, true);
    SetTick(d.ID_EftLog, true);
    Choose(d.cbEftposType, "Ingenico");
    // These three ticks are looked for below as AllowTips, CombineReceipt and PromptSettlementIng
    // in the terminal's Eftpos section.
    for (int i : {0, 2, 4}) SetTick(d.ID_Ingenico[i], true);
    // weighing and printing scales
    Choose(d.ID_ScalePort, q(scale));
    Choose(d.ID_ScaleBaud, "19200");
    ChooseIndex(d.ID_ScaleMode, 2);
    ChooseIndex(d.ID_ScaleCommsMode, 1);
    Choose(d.cbScaleType, "Wedderburn");
    d.ID_WccpDir->setText("/srv/wccpsys");
    d.cbScaleBarcodeFmt->setCurrentIndex(1);   // shown, not chosen: no file, the length stays
    // The list shows two digits, but the setting is a number: "07" is expected back as 7.
    Choose(d.cbFlagCode, "07");
    // camera, customer panel, wristband
    Choose(d.ID_CameraPort, q(camera));
    Choose(d.ID_CameraBaud, "2400");
    // The panel is switched off while its other boxes are filled in; the rows below expect them
    // stored all the same, so disabling it loses nothing.
    SetTick(d.ID_PanelEnabled, false);
    d.ID_PanelImage->setText("top.bmp");
    d.ID_PanelImageBk->setText("back.bmp");
    d.ID_PanelCustom->setText("custom.bmp");
    d.ID_PanelFolder->setText("/slides");
    d.rbSwf->setChecked(true);
    d.ID_PanelSwf->setText("show.swf");
    d.ID_PanelDelay->setValue(5);
    d.ID_PanelIdle->setValue(30);
    SetTick(d.ID_PanelFullscreen, true);
    SetTick(d.ID_PanelShowQty, false);
    SetTick(d.ID_PanelPicture, true);
    Choose(d.ID_WristbandPort, q(band));
    // Taken before Close, because the controls go with the page; it is compared with a new page at
    // the end.
    const auto shown = Shown(d);
    Close();
    // The page lets go of its ports when it saves (the print form opens the camera's again).
    for (const char* owner : {"Barcode Scanner", "Scales", "Wristband", "EFTPOS Connection", "Rear Display", "Stub Printer"})
        EXPECT_EQ(TPortUsage::PortOf(owner), "") << owner;
    // The camera is the exception: after the save its port is held under its own name again.
    EXPECT_EQ(TPortUsage::PortOf("Camera"), camera.Path());

    const auto term = ReadSettings(TerminalTable());
    const auto store = ReadSettings(StoreTable());
    const auto config = ConfigIni();
    // Each row names the place a value must land in. The place matters as much as the value: the
    // panel's delay is a terminal setting, while its idle timeout goes to the client
    // configuration, and the price plans are shared by the store.
    const struct {
        const std::map<std::string, std::string>* From;
        const char* Key;
        std::string Value;
    } rows[] = {
        {&term, "Print:ValidBaud", "9600"},
        {&term, "Print:Output2", "Printer"},
        {&term, "Print:Output3", "A4"},
        {&store, "Options:Itemise", "3"},
        {&store, "Print:SuspendCopies", "2"},
        {&store, "Print:StubSize", "2"},
        {&store, "Print:StubTrans", "0"},
        {&store, "Print:StubItem", "1"},
        {&store, "Print:StubHeader", "1"},
        {&term, "Scanner:Enabled", "1"},
        {&term, "Scanner:Port", scanner.Path()},
        {&term, "Scanner:Baud", "19200"},
        {&store, "Options:PE Prefix", "21"},
        {&store, "Options:PLU Start", "2"},
        {&store, "Options:PLU Length", "5"},
        {&store, "Options:Price Start", "8"},
        {&store, "Options:Price Length", "5"},
        {&store, "Options:PE Prefix2", "29"},
        {&store, "PriceEmbed:PluStart2", "4"},
        {&store, "PriceEmbed:PluLength2", "6"},
        {&store, "PriceEmbed:PriceStart2", "10"},
        {&store, "PriceEmbed:PriceLength2", "4"},
        {&term, "Rear Display:Port", rear.Path()},
        {&term, "Rear Display:Type", "2"},
        {&term, "Rear Display:Baud", "9600"},
        {&store, "Rear Display:End Sale", "Bye now"},
        {&store, "Rear Display:Closed", "Shut"},
        {&term, "Options:RearShowQuantity", "1"},
        {&term, "Store:EFTPOS Port", eft.Path()},
        {&term, "Store:CadmusMerchant", "7"},
        {&store, "Options:EftposTimeout", "90"},
        {&store, "Options:EftposPrint", "1"},
        {&term, "Options:EftposLog", "1"},
        {&term, "Options:EftposIngenico", "1"},
        {&store, "Options:EftposOneWay", "0"},
        {&term, "Eftpos:AllowTips", "1"},
        {&term, "Eftpos:CombineReceipt", "1"},
        {&term, "Eftpos:PromptSettlementIng", "1"},
        {&term, "Scale:Port", scale.Path()},
        {&term, "Scale:Baud", "19200"},
        {&term, "Scale:Mode", "2"},
        {&term, "Scale:CommsMode", "1"},
        {&term, "Options:SecurCameraPort", camera.Path()},
        {&term, "Options:SecurCameraBaud", "2400"},
        {&term, "CustomerPanel:Enabled", "0"},
        {&term, "CustomerPanel:Image", "top.bmp"},
        {&term, "CustomerPanel:ImageBk", "back.bmp"},
        {&term, "CustomerPanel:CustomImage", "custom.bmp"},
        {&term, "CustomerPanel:SeriesFolder", "/slides"},
        {&term, "CustomerPanel:PresentationMode", "1"},
        {&term, "CustomerPanel:SwfFile", "show.swf"},
        {&term, "CustomerPanel:SeriesDelay", "5"},
        {&term, "CustomerPanel:ShowQty", "0"},
        {&term, "CustomerPanel:DisplayPicture", "1"},
        {&term, "Options:WristbandPort", band.Path()},
        {&config, "CustomerPanel:IdleTimeout", "30"},
        {&config, "CustomerPanel:IdleFullscreen", "True"},
        {&config, "PrintScale:ScaleType", "1"},
        {&config, "PrintScale:WedderburnDir", "/srv/wccpsys"},
        {&config, "PrintScale:BarcodeFmt", "8"},
        {&config, "PrintScale:PluLength", "4"},
        {&config, "PrintScale:FlagCode", "7"},
    };
    // A missing key is reported as "(none)", apart from a key stored with an empty value. EXPECT
    // lets the loop go on, so one run lists each row that is wrong.
    for (const auto& r : rows) {
        const auto it = r.From->find(r.Key);
        EXPECT_TRUE(it != r.From->end() && it->second == r.Value)
            << r.Key << ": " << (it == r.From->end() ? "(none)" : it->second) << ", wanted " << r.Value;
    }
    // The barcode format was set without the activated signal, so saving the page stores the
    // format but must not create the scale's own file.
    EXPECT_FALSE(fs::exists("/srv/wccpsys/wccp.inf"));

    // Opened again, every control shows what was saved.
    THardwareDevices& again = Open();
    EXPECT_EQ(Shown(again), shown);
}

// Six ports are stored as the devices' settings and then claimed by an owner named "Other"; the
// seventh stays free. The page must show the refused devices as off or None, yet keep that to
// itself until it is saved.
TEST_F(HardwareDevices, PortsHeldByOtherDevicesShowNoneAndNothingIsWrittenBeforeTheSave) {
    postest::TPtyDevice scanner, rear, scale, camera, band, slip, spare;
    Ports({scanner.Path(), rear.Path(), scale.Path(), camera.Path(), band.Path(), slip.Path(), spare.Path()});
    Store->SetScannerEnabled(true);
    Store->SetScannerPort(scanner.Path());
    Store->SetRearD(true);
    Store->SetRearPort(rear.Path());
    Store->SetScalePort(scale.Path());
    Store->SetPrinterPort(2, slip.Path());
    LIni->WriteStringSetting(20, camera.Path());
    LIni->WriteStringSetting(51, band.Path());
    // The claims are made before the page opens, because loading the page is what tries to take
    // the ports.
    for (const auto* p : {&scanner, &rear, &scale, &camera, &band, &slip}) TPortUsage::Claim(p->Path(), "Other");
    Config().Save();
    const auto before = Files();

    THardwareDevices& d = Open();
    EXPECT_FALSE(d.ID_ScanEnabled->isChecked());
    EXPECT_FALSE(d.ID_RearD->isChecked());
    for (QComboBox* b : {d.ID_ScalePort, d.ID_CameraPort, d.ID_WristbandPort, d.ID_PrPort2})
        EXPECT_EQ(b->currentText(), "None") << b->objectName().toStdString();
    EXPECT_EQ(Files(), before) << "a refused claim changed a setting before the save";

    // A port another device of the page holds is refused the same way.
    Choose(d.ID_ScalePort, QString::fromStdString(spare.Path()));
    // Choosing a free port claims it at once, before any save, which is what makes the camera's
    // choice of the same port below collide.
    EXPECT_EQ(TPortUsage::PortOf("Scales"), spare.Path());
    // The entry is added by hand so that Choose finds it whatever the list offers; the refusal has
    // to come from the claim, not from a missing entry.
    d.ID_CameraPort->addItem(QString::fromStdString(spare.Path()));
    Choose(d.ID_CameraPort, QString::fromStdString(spare.Path()));
    EXPECT_EQ(d.ID_CameraPort->currentText(), "None");
    SetTick(d.ID_RearD, true);
    EXPECT_FALSE(d.ID_RearD->isChecked()) << "the rear display's port is another owner's";
    // The part of a claim before '=' is the port. Inserting it into a set fails on the second
    // "port=..." with the same port, whoever the owners are.
    std::set<std::string> ports;
    for (const std::string& c : TPortUsage::Claims())
        EXPECT_TRUE(ports.insert(c.substr(0, c.find('='))).second) << "two owners of " << c;

    Close();
    // Once saved, the refusals become settings: what the page showed as off or None replaces the
    // stored ports, and the scale has the spare one.
    auto term = ReadSettings(TerminalTable());
    EXPECT_EQ(term["Scanner:Enabled"], "0");
    EXPECT_EQ(term["Options:RearD"], "0");
    EXPECT_EQ(term["Scale:Port"], spare.Path());
    EXPECT_EQ(term["Options:SecurCameraPort"], "None");
    EXPECT_EQ(term["Print:Port2"], "None");
}

// Covers two things that depend on each other: switching types clears the one-way ticks but keeps
// port and merchant, and a port changed on the page takes effect for the next purchase without a
// restart.
TEST_F(HardwareDevices, EftposTypesKeepTheCadmusPortAndAChangedPortCarriesTheNextPurchase) {
    efttest::TPtyTerminal old, moved;
    ASSERT_TRUE(old.Ok() && moved.Ok());
    for (auto* t : {&old, &moved})
        t->Script = [](const std::string& r) {
            // Approves a purchase and stays silent on other requests. The literal is split after
            // \x02 because the A of APPROVED is a hex digit and would be read as part of the
            // escape.
            return r.rfind("PUR", 0) == 0 ? std::vector<std::string>{"\x02" "APPROVED\x03"} : std::vector<std::string>{};
        };
    Ports({old.Name(), moved.Name()});
    LIni->WriteIntSetting(58, 0);
    LIni->WriteString("Store", "EFTPOS Port", old.Name());
    LIni->WriteString("Store", "CadmusMerchant", "3");
    Ini->WriteBoolSetting(19, false);
    Ini->WriteBoolSetting(21, true);
    Ini->WriteIntSetting(17, 30);
    // A purchase before the page is opened establishes the link to the old terminal. Without it
    // the last part of the test could not tell a dropped link from one that was never made.
    ASSERT_TRUE(fEftPos->Purchase(Currency::Parse("5"), {}, {}));
    const size_t oldFrames = old.Frames().size();

    THardwareDevices& d = Open();
    EXPECT_EQ(d.EftPages->currentIndex(), 0);
    EXPECT_TRUE(d.ID_EftAskTwoWay->isChecked());
    for (const char* type : {"Skyzer", "Verifone", "None"}) {
        // Both ticks are set again in each round, since the previous type cleared them; otherwise
        // the later rounds would pass without proving anything.
        SetTick(d.ID_EftOneWay, true);
        SetTick(d.ID_EftAskTwoWay, true);
        Choose(d.cbEftposType, type);
        EXPECT_EQ(d.EftPages->currentWidget()->findChildren<QWidget*>().size(), 0) << type << ": an empty sub-page";
        EXPECT_FALSE(d.ID_EftOneWay->isChecked()) << type;
        EXPECT_FALSE(d.ID_EftAskTwoWay->isChecked()) << type;
        EXPECT_EQ(d.ID_EftPort->currentText().toStdString(), old.Name()) << type;
        EXPECT_EQ(d.ID_Merchant->text(), "3") << type;
    }
    Choose(d.cbEftposType, "Cadmus");
    d.ID_Merchant->clear();
    Choose(d.ID_EftPort, QString::fromStdString(moved.Name()));
    ShowTab(d.tsEftpos);
    SavePicture(nav, "hardware-eftpos.png");
    Close();
    EXPECT_EQ(ReadSettings(TerminalTable())["Store:CadmusMerchant"], "1") << "an empty merchant box saves 1";
    EXPECT_EQ(ReadSettings(TerminalTable())["Store:EFTPOS Port"], moved.Name());
    // Stored as true at the start, shown ticked, then cleared by the type changes. Going back to
    // the first type does not bring the tick back, so 0 is saved.
    EXPECT_EQ(Stored("Options:EftposAskTwoWay"), "0");

    // The old link was let go: the next purchase goes to the terminal now set.
    ASSERT_TRUE(fEftPos->Purchase(Currency::Parse("6"), {}, {}));
    ASSERT_FALSE(moved.Frames().empty());
    // The frame carries the merchant number 1 that the empty box was saved as, and the amount 6
    // padded to six digits before the point: 000006.00.
    EXPECT_EQ(moved.Frames()[0], "PUR,1,000006.00,000000.00");
    // An unchanged count shows that the old terminal received nothing further.
    EXPECT_EQ(old.Frames().size(), oldFrames);
}

// The scale's file is written by a choice in the format list and not by loading the page. The
// settings are put straight into the running configuration, so the page opens on them without a
// save.
TEST_F(HardwareDevices, TheBarcodeFormatWritesWccpOnlyWhenTheUserChoosesIt) {
    const std::string folder = dir.path() + "/WCCPSYS";
    fs::create_directories(folder);
    // The general section is there to be preserved: after four rewrites its name must still be
    // found. The value 9 is one that neither format writes, so it marks an untouched file.
    postest::WriteFile(folder + "/WCCP.INF", "[general]\r\nname=shop\r\n[compatibility]\r\npluno=9\r\n");
    Start();
    TCfgPrintScale& cfg = Config().PrintScale;
    cfg.ScaleType = 1;
    cfg.WedderburnDir = folder;
    cfg.BarcodeFmt = 4;
    cfg.PluLength = 4;
    cfg.FlagCode = 150;   // not in the list
    THardwareDevices& d = Open();
    EXPECT_EQ(d.ScalePages->currentIndex(), 1);
    EXPECT_EQ(d.ID_PluCodeLength->text(), "4") << "the stored length is shown";
    EXPECT_EQ(d.cbFlagCode->currentIndex(), -1);
    EXPECT_EQ(postest::ReadFile(folder + "/WCCP.INF").find("pluno=9") != std::string::npos, true)
        << "loading wrote wccp.inf";

    // Index 0 writes a length of 6 and index 1 a length of 4. The repeated 1 checks that choosing
    // the format already shown writes the file again.
    const struct {
        int Format;
        const char* Pluno;
    } choices[] = {{0, "6"}, {1, "4"}, {1, "4"}, {0, "6"}};
    for (const auto& c : choices) {
        // Changed behind the page: a choice writes again even when it is the same.
        postest::WriteFile(folder + "/WCCP.INF", "[general]\r\nname=shop\r\n[compatibility]\r\npluno=9\r\n");
        messages.clear();
        ChooseIndex(d.cbScaleBarcodeFmt, c.Format);
        EXPECT_EQ(Pluno(folder), c.Pluno);
        EXPECT_EQ(d.ID_PluCodeLength->text().toStdString(), c.Pluno);
        EXPECT_EQ(messages, std::vector<std::string>{"Wedderburn Printing Scales: Wccp.inf updated successfully"});
    }
    EXPECT_NE(postest::ReadFile(folder + "/WCCP.INF").find("name=shop"), std::string::npos);
    // With no such folder the write fails; the user gets one message that starts with the failure
    // and does not give the path.
    d.ID_WccpDir->setText(QString::fromStdString(dir.path() + "/missing"));
    messages.clear();
    ChooseIndex(d.cbScaleBarcodeFmt, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Wedderburn Printing Scales: Failed to update Wccp.inf\r\n", 0), 0u) << messages[0];
    EXPECT_EQ(messages[0].find(dir.path()), std::string::npos) << "the folder is in the log only: " << messages[0];

    ShowTab(d.tsScales);
    SavePicture(nav, "hardware-printing-scale.png");
    Close();
    EXPECT_EQ(ConfigIni()["PrintScale:FlagCode"], "1") << "a flag code missing from the list saves 1";
    // The last choice, index 1, failed to write the file but still set the page: length 4 and
    // format 8 are saved, although the last successful write to the file had put 6 there.
    EXPECT_EQ(ConfigIni()["PrintScale:PluLength"], "4");
    EXPECT_EQ(ConfigIni()["PrintScale:BarcodeFmt"], "8");
}

// The missing settings are reported one at a time, port before baud rate, and a complete set gives
// a weight. The sales screen then has to read the same weight from the settings the page saved.
TEST_F(HardwareDevices, TheScaleTestReadsWhatTheSalesScreenReads) {
    // Answers the letter W with a start byte, the weight and a carriage return, and anything else
    // with nothing. The literal is split because the digit 1 would otherwise extend the \x02
    // escape.
    postest::TPtyDevice scale([](char c) { return c == 'W' ? std::string("\x02" "1.234\r") : std::string(); });
    Ports({scale.Path()});
    ASSERT_NE(fMain, nullptr);
    THardwareDevices& d = Open();
    ShowTab(d.tsScales);
    d.CM_Weigh->click();
    EXPECT_EQ(d.lWeight->text(), "Set Comm Port");
    Choose(d.ID_ScalePort, QString::fromStdString(scale.Path()));
    // Index -1 leaves the box without a choice, which is the state the next message is about.
    d.ID_ScaleBaud->setCurrentIndex(-1);
    d.CM_Weigh->click();
    EXPECT_EQ(d.lWeight->text(), "Set Baud Rate");
    Choose(d.ID_ScaleBaud, "9600");
    ChooseIndex(d.ID_ScaleMode, 0);
    d.CM_Weigh->click();
    EXPECT_EQ(d.lWeight->text(), "1.2340 kg");
    EXPECT_EQ(TPortUsage::PortOf("Scales"), scale.Path()) << "the page holds the scale's port again";
    SavePicture(nav, "hardware-scales.png");
    // Closing releases the page's claim on the port and stores the modes, both of which the sales
    // screen's OpenScale below relies on.
    Close();

    // The sales screen opens the scale the page set up and reads the same weight.
    fMain->OpenScale(Store->GetScaleCommsMode());
    EXPECT_DOUBLE_EQ(fMain->ReadWeight(Store->GetScaleMode()), 1.234);
    fMain->CloseScale();

    // A scale without DSR.
    TSerialPort::ModemLinesHook = [](int, int& bits) {
        bits = 0;
        return true;
    };
    THardwareDevices& again = Open();
    ChooseIndex(again.ID_ScaleMode, 1);
    again.CM_Weigh->click();
    EXPECT_EQ(again.lWeight->text(), "No DSR -> No Scale");
    TSerialPort::ModemLinesHook = nullptr;

    // Asked directly, without a device. -11 shows that a code without a text of its own falls back
    // to the unknown one.
    const struct {
        int Code;
        const char* Text;
    } codes[] = {{-1, "Undefined Error"}, {-3, "No DSR -> No Scale"}, {-10, "Scale in motion"}, {-11, "Unknown Error Code"}};
    for (const auto& c : codes) EXPECT_EQ(THardwareDevices::ScaleErrorText(c.Code), c.Text);
}

TEST_F(HardwareDevices, TheRearDisplayTestShowsATeaAndAnAmount) {
    postest::TPtyDevice display;
    Ports({display.Path()});
    THardwareDevices& d = Open();
    SetTick(d.ID_RearD, true);
    Choose(d.ID_RearDispPort, QString::fromStdString(display.Path()));
    EXPECT_EQ(TPortUsage::PortOf("Rear Display"), display.Path());
    d.CM_TestRear->click();
    const std::string got = display.WaitReceived(32);
    // The item number and the amount may be any digits, so text such as "Green Tea #3   $4.50"
    // matches. The outer parentheses belong to the raw string and are not a group.
    EXPECT_TRUE(QRegularExpression(R"(Green Tea #\d\s+\$\d\.\d\d)").match(QString::fromStdString(got)).hasMatch())
        << got;
    EXPECT_EQ(TPortUsage::PortOf("Rear Display"), display.Path()) << "the page holds the port again";
    // The page has not been saved at this point: running the test is what stored the port.
    EXPECT_EQ(Store->GetRearPort(), display.Path());
    ShowTab(d.tsRearDisplay);
    SavePicture(nav, "hardware-rear-display.png");
}

// The test button opens the clerk prompt and waits for it, so the band has to be sent from inside
// the prompt. The page gives its claim up for the reader and takes it back afterwards.
TEST_F(HardwareDevices, TheWristbandTestReadsABandThroughTheClerkPrompt) {
    postest::TPtyDevice reader;
    Ports({reader.Path()});
    THardwareDevices& d = Open();
    // The clerk prompt of the program, as the wiring gives it.
    TfKeyBoard* kb = terminal->KeyBoard.get();
    Hub().OnKeyBoardClerkNumber = [kb](const std::string& v, bool p, const std::string& t) {
        return kb->EnterClerkNumber(v, p, t);
    };
    Choose(d.ID_WristbandPort, QString::fromStdString(reader.Path()));
    bool heldDuringPrompt = false;
    // Arranged before the click, because the click does not return until the prompt is done. The
    // flag is recorded here, the one moment when the reader itself should hold the port.
    uitest::WhenShown(kb, [&] {
        heldDuringPrompt = !TPortUsage::PortOf("Wristband").empty();
        reader.Send("\x12\xAB");
    });
    d.CM_TestWristband->click();
    // The two bytes 0x12 and 0xAB are shown as hex digits.
    EXPECT_EQ(d.lWristband->text(), "12AB");
    EXPECT_EQ(LIni->ReadStringSetting(51), reader.Path());
    EXPECT_EQ(TPortUsage::PortOf("Wristband"), reader.Path()) << "claimed again after the test";
    EXPECT_TRUE(heldDuringPrompt) << "the reader holds its port while the prompt waits";

    // Without the page's claim the registry's error is told and nothing read.
    TPortUsage::Release(reader.Path(), "Wristband", true);
    messages.clear();
    d.CM_TestWristband->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("tried to free"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("which it did not own."), std::string::npos) << messages[0];
    ShowTab(d.tsClerkLogon);
}

// One box that cannot be saved must hold back the whole page. Two valid changes are made beside
// it, one kept in the store's table and one in the terminal's, so a save that wrote as it went
// would alter the files.
TEST_F(HardwareDevices, CopiesThatAreNoNumberStopTheSaveBeforeAnyWrite) {
    Start();
    Config().Save();
    THardwareDevices& d = Open();
    const auto before = Files();
    SetTick(d.ID_StubItem, !d.ID_StubItem->isChecked());
    SetTick(d.ID_ScanEnabled, !d.ID_ScanEnabled->isChecked());
    d.ID_SuspendCopies->setText("x");
    try {
        // Called directly to catch the exception itself; leaving by the navigator would turn it
        // into a message.
        page->SaveSettings();
        FAIL() << "saved";
    } catch (const ESetupValue& e) {
        EXPECT_STREQ(e.what(), "# of copies must be a whole number from 0 to 9");   // one digit
    }
    // The page must be usable after the refusal, so that the value can be corrected.
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(Files(), before);
    d.ID_SuspendCopies->setText("1");
    ShowTab(page->ID_Receipt->parentWidget());
    SavePicture(nav, "hardware-receipt-devices.png");
    ShowTab(d.tsScanner);
    SavePicture(nav, "hardware-scanner.png");
    EXPECT_EQ(CutTexts(page), std::vector<std::string>{});
}

// Stored values the page's controls show in their own way (an output in other letters, a
// baud rate or presentation mode its lists lack, line counts and delays out of the boxes'
// ranges, the one-way ticks that an Ingenico terminal's tab clears): the page opened, every
// tab clicked and left, by another entry and by Close Setup, writes no byte; a box the
// manager changes writes its own setting and leaves the others as stored.
TEST_F(HardwareDevices, ValuesTheControlsShowInTheirOwnWayAreNotWrittenUntouched) {
    Start();
    Store->SetPrinterOutput(1, "a4direct");
    Store->SetKitchenPrinterOutput(1, "printer");
    Store->SetKitchenLinesBefore(50);
    Store->SetScannerBaud(300);
    LIni->WriteIntSetting(58, 1);
    Ini->WriteBoolSetting(19, true);
    Ini->WriteBoolSetting(21, true);
    LIni->WriteIntSetting(47, 5);
    LIni->WriteIntSetting(50, 0);
    Config().Save();
    auto clickEveryTab = [&] {
        for (int i = 0; i < page->Pages1->count(); ++i) {
            // Hidden tabs are skipped because they have no button to click. The buttons are named
            // after the tab's index, so tab 3 is looked up as TabRow3.
            if (!page->Pages1->isTabVisible(i)) continue;
            auto* b = page->findChild<QPushButton*>(QString("TabRow%1").arg(i));
            ASSERT_NE(b, nullptr) << i;
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_EQ(page->Pages1->currentIndex(), i);
        }
    };
    const auto before = Files();
    // Leaving by another entry keeps the navigator open and Open reuses it; Close Setup comes last
    // because it ends the navigator.
    for (const char* away : {"General", "Close Setup"}) {
        SCOPED_TRACE(away);
        THardwareDevices& d = Open();
        EXPECT_FALSE(d.ID_EftOneWay->isChecked()) << "shown cleared for an Ingenico terminal";
        clickEveryTab();
        messages.clear();
        if (std::string(away) == "Close Setup") Close();
        else QTest::mouseClick(nav->Button(away), Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{});
        // Compared inside EXPECT_TRUE, so a failure prints the message and not the bytes of the
        // tables.
        EXPECT_TRUE(Files() == before) << "a setting the manager did not change was written";
    }

    THardwareDevices& d = Open();
    ShowTab(page->ID_Receipt->parentWidget());
    Choose(page->ID_Output1, "Both");
    SetTick(d.ID_StubItem, !d.ID_StubItem->isChecked());
    // Remembered before Close, after which the box is gone.
    const bool item = d.ID_StubItem->isChecked();
    Close();
    auto term = ReadSettings(TerminalTable());
    auto store = ReadSettings(StoreTable());
    EXPECT_EQ(term["Print:Output1"], "Both");
    EXPECT_EQ(store["Print:StubItem"], item ? "1" : "0");
    // The kitchen printer's output keeps its small letters although the receipt printer's output
    // was changed on the same page: only the touched box is normalised.
    EXPECT_EQ(term["Print:Output11"], "printer");
    EXPECT_EQ(term["Kitchen:LinesBefore"], "50");
    EXPECT_EQ(term["Scanner:Baud"], "300");
    EXPECT_EQ(store["Options:EftposOneWay"], "1");
    EXPECT_EQ(store["Options:EftposAskTwoWay"], "1");
    EXPECT_EQ(term["CustomerPanel:PresentationMode"], "5");
    EXPECT_EQ(term["CustomerPanel:SeriesDelay"], "0");
}

// A device box holding what its setting cannot (typed by keys on its tab) is told once, by
// its label, when the page is left, and the page stays as typed; its device's test refuses
// it the same way instead of storing the message without it.
TEST_F(HardwareDevices, ARefusedDeviceBoxIsToldOnceAndItsTestStoresNothing) {
    postest::TPtyDevice display;
    Ports({display.Path()});
    Config().Save();
    THardwareDevices& d = Open();
    ShowTab(d.tsRearDisplay);
    // Typing goes to the widget with the focus, which Qt gives to a window only when it is active.
    nav->activateWindow();
    QApplication::setActiveWindow(nav);
    const auto before = Files();
    d.ID_RearClosed->setFocus();
    d.ID_RearClosed->selectAll();
    // Typed over the selected text: "Shut " followed by a euro sign and a Greek capital omega.
    uitest::TypeText(d.ID_RearClosed, QString("Shut ") + QChar(0x20AC) + QChar(0x3A9));
    // Answers No to the question whether to leave without saving, which is what keeps the page
    // open.
    yesNoAnswer = false;
    messages.clear();
    QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 2u) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(messages[0].rfind("Sorry: Message for Closed Terminal cannot hold", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "Unsaved Changes: The changes on this page were not saved.\r\n\r\nLeave it without saving them?");
    ASSERT_EQ(nav->CurrentPage(), page);
    EXPECT_EQ(d.ID_RearClosed->text(), QString("Shut ") + QChar(0x20AC) + QChar(0x3A9));
    EXPECT_EQ(Files(), before);

    // A display and port are needed first, so that the refusal below is about the message text and
    // not about a missing device.
    SetTick(d.ID_RearD, true);
    Choose(d.ID_RearDispPort, QString::fromStdString(display.Path()));
    messages.clear();
    QTest::mouseClick(d.CM_TestRear, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    // The same refusal as on leaving, but under the caption POS, and with no question after it
    // because the page is not being left.
    EXPECT_EQ(messages[0].rfind("POS: Message for Closed Terminal cannot hold", 0), 0u) << messages[0];
    EXPECT_EQ(Files(), before) << "the test stored a setting of a refused page";
    ShowTab(d.tsRearDisplay);
    SavePicture(nav, "hardware-rear-display-refused.png");

    // Mended, the page goes and stores what was typed.
    d.ID_RearClosed->setText("Shut now");
    messages.clear();
    QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(nav->CurrentEntry(), "General");
    EXPECT_EQ(ReadSettings(StoreTable())["Rear Display:Closed"], "Shut now");
}

// ---------------------------------------------------------------- the navigator

struct NavigatorComplete : SetupFixture {};

// Walks through the navigator's entries with ShopLocal on and off. Failures are collected by name,
// so one run lists each entry that opens nothing.
TEST_F(NavigatorComplete, EveryEntryOpensAPageOrItsForm) {
    Start();
    int editors = 0, menus = 0;
    const struct {
        bool ShopLocal;
    } modes[] = {{true}, {false}};
    for (const auto& m : modes) {
        Ini->SetShopLocal(m.ShopLocal);
        OpenSetup();
        // the item and menu editors are modal forms of their own: their opening is counted
        nav->Links.EditItems = [&editors] { ++editors; };
        nav->Links.EditMenus = [&menus] { ++menus; };
        std::vector<std::string> missing;
        auto visit = [&](const QString& Entry) {
            nav->OpenPage(Entry);
            const QString status = nav->Status();
            // An entry counts as opened when it shows a page. The two modal editors show none, so
            // their counters are accepted instead; the totals at the end make sure that they
            // opened in both rounds.
            const bool opened = nav->CurrentPage() != nullptr || (Entry == "PLU Items" && editors > 0) ||
                                (Entry == "Setup Menus" && menus > 0);
            if (status.endsWith("is not available in this version.") || status == "Configuration Item NOT Found" ||
                !opened)
                missing.push_back(Entry.toStdString());
        };
        for (const QString& e : TfSetupForm::Entries()) {
            if (e == "Close Setup") continue;
            if (e == "Items" || e == "Customers" || e == "$ Modifiers") {
                nav->OpenPage(e);
                QStringList subs;
                // The button texts are copied before any is visited, because opening an entry may
                // rebuild the submenu. For the same reason the parent entry is opened again after
                // each visit.
                for (auto* b : nav->pSubmenu->findChildren<TOwnerDrawBB*>()) subs << b->text();
                EXPECT_FALSE(subs.isEmpty()) << e.toStdString();
                for (const QString& s : subs) {
                    visit(s);
                    nav->OpenPage(e);
                }
            } else {
                visit(e);
            }
        }
        EXPECT_EQ(missing, std::vector<std::string>{}) << "ShopLocal " << m.ShopLocal;
        nav->OpenPage("Close Setup");
        ASSERT_TRUE(uitest::WaitFor([&] { return !Welcome().fSetup; }));
        nav = nullptr;
    }
    // Two rounds with one opening each.
    EXPECT_EQ(editors, 2);
    EXPECT_EQ(menus, 2);
}

} // namespace
