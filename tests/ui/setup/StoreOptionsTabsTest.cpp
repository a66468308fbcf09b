// The store options tabs for shoppers, tax and discounts, clerks, tables, printing,
// messages and layby, on a terminal started through the program's wiring on an mkstore
// store; what they save is read back by dbfread and Perl's XBase.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../../support/StorePeerProcess.h"
#include "SetupFixture.h"
#include "bpl/link/ZelChat.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "common/ColorNames.h"
#include "ui/shell/Chat.h"

namespace fs = std::filesystem;
using namespace setuptest;

namespace {

struct StoreOptionsTabs : SetupFixture {
    std::string TrSum() { return JoinPath(data, "TRSUM100.DBF"); }
    // The discount key row of key N as Perl's XBase reads it: name|rate|limit|mask.
    std::string KeyRow(int N) {
        const int numbr = N <= 5 ? N * 100 + 89 : N * 100 + 189;
        return PerlXBase("for my $i (0 .. $t->last_record) { my ($d,$c,$n,$s,$q,$l,$m) = $t->get_record($i, qw(CATEG NUMBR "
                         "DESCRIP QLY P2 GLACCT1)); next if $d; $n =~ s/^\\s+//; $s =~ s/\\s+$//; $q =~ s/\\s+//g; "
                         "$l =~ s/\\s+//g; $m =~ s/\\s+//g; print \"$s|$q|$l|$m\" if $c eq '3' && $n eq '" +
                             std::to_string(numbr) + "'; }",
                         TrSum());
    }
    // The editor's controls.
    void EditKey(TfGeneral* g, const QString& name, const QString& rate, const QString& limit, int mask) {
        Type(g, "ID_DiscName", name);
        Type(g, "ID_DiscRate", rate);
        Type(g, "eDiscLimit", limit);
        auto* days = Control<QListWidget>(g, "ID_DiscDays");
        for (int i = 0; i < 7; ++i) days->item(i)->setCheckState(mask & (1 << (6 - i)) ? Qt::Checked : Qt::Unchecked);
    }
    void PressKey(TfGeneral* g, int n) {
        Control<QPushButton>(g, (n <= 5 ? QString("SB_Disc%1").arg(n) : QString("RzBitBtn%1").arg(n - 5)).toLatin1())->click();
    }
    std::string Setting(const std::string& key) { return ReadSettings(StoreTable())[key]; }
    // Every table file of the store and of the terminal, by name.
    std::map<std::string, std::string> Tables() {
        std::map<std::string, std::string> out;
        for (const std::string& d : {data, TerminalDir()})
            for (auto& e : fs::directory_iterator(d)) {
                std::string ext = e.path().extension().string();
                for (auto& c : ext) c = char(std::tolower(c));
                if (e.is_regular_file() && (ext == ".dbf" || ext == ".dbt" || ext == ".ntx"))
                    out[e.path().string()] = postest::ReadFile(e.path().string());
            }
        return out;
    }
};

// ------------------------------------------------------------------ discount keys

TEST_F(StoreOptionsTabs, DiscountKeysAreStoredWhenLeftWithTheirWeekdayMask) {
    Start();
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Tax / Discounts"));
    EXPECT_EQ(g->DiscKey(), 1);
    // Each day alone, and Sunday with Saturday, give the mask the sale reads.
    const std::pair<std::vector<int>, int> masks[] = {{{0}, 64}, {{1}, 32}, {{2}, 16}, {{3}, 8},
                                                      {{4}, 4},  {{5}, 2},  {{6}, 1},  {{0, 6}, 65}};
    for (const auto& [days, mask] : masks) {
        PressKey(g, 2);
        auto* list = Control<QListWidget>(g, "ID_DiscDays");
        for (int i = 0; i < 7; ++i) list->item(i)->setCheckState(Qt::Unchecked);
        for (int d : days) list->item(d)->setCheckState(Qt::Checked);
        PressKey(g, 1);
        EXPECT_EQ(KeyRow(2).substr(KeyRow(2).rfind('|') + 1), std::to_string(mask)) << mask;
    }
    // Key 3 edited, then key 7: key 3 is saved with its edits before key 7 shows.
    PressKey(g, 3);
    EditKey(g, "Staff", "12.5", "$40.00", 65);
    PressKey(g, 7);
    EXPECT_EQ(KeyRow(3), "Staff|12.5|40|65");
    EXPECT_EQ(g->DiscKey(), 7);
    EXPECT_EQ(Control<QLineEdit>(g, "ID_DiscName")->text(), "");
    // A bad rate keeps the stored key whole and says why.
    PressKey(g, 3);
    EXPECT_EQ(Control<QLineEdit>(g, "ID_DiscName")->text(), "Staff");
    EditKey(g, "Half done", "1x", "$40.00", 127);
    messages.clear();
    PressKey(g, 4);
    EXPECT_EQ(KeyRow(3), "Staff|12.5|40|65");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("not a valid percentage"), std::string::npos) << messages[0];
    // Closing the page saves the key in the editor.
    EditKey(g, "Seniors", "10", "$0.00", 127);
    nav->ClosePage();
    EXPECT_EQ(KeyRow(3), "Seniors|10|0|127");
}

// ------------------------------------------------------------------ stored forms

TEST_F(StoreOptionsTabs, TimeoutTaxAndLaybyLinesAreStoredAsTheStoreKeepsThem) {
    Start();
    TfGeneral* g = OpenGeneral();
    Control<QSpinBox>(g, "spLogonTimeout")->setValue(90);
    Type(g, "ID_TaxRate1", "15.0%");
    Type(g, "ID_Layby2", "Pay within 30 days");
    const auto before = ReadRows(JoinPath(data, "POSSETUP.DBF"), "LBYCOFSAL1,LBYCOFSAL2,LBYCOFSAL3,ROOMCHTYPE");
    nav->ClosePage();
    EXPECT_EQ(Setting("Options:LogonTimeout"), "1.5");
    EXPECT_EQ(ReadRows(JoinPath(data, "K7SETUP.DBF"), "TAX1").at(0), "TAX1=15.0");
    // Only the changed line is written.
    auto after = ReadRows(JoinPath(data, "POSSETUP.DBF"), "LBYCOFSAL1,LBYCOFSAL2,LBYCOFSAL3,ROOMCHTYPE");
    ASSERT_EQ(after.size(), 1u);
    std::string expected = before.at(0);
    expected.replace(expected.find("LBYCOFSAL2=") + 11, 0, "Pay within 30 days");
    EXPECT_EQ(after[0], expected);
    g = OpenGeneral();
    EXPECT_EQ(Control<QSpinBox>(g, "spLogonTimeout")->value(), 90);
    EXPECT_EQ(Control<QLineEdit>(g, "ID_TaxRate1")->text(), "15.0%");
    EXPECT_EQ(Control<QLineEdit>(g, "ID_Layby2")->text(), "Pay within 30 days");
}

TEST_F(StoreOptionsTabs, HiddenPointsKeepTheirValuesAndTheLaybyNamingRetitlesItsTab) {
    Start();
    Ini->WriteCurrencySetting(98, Currency::FromRaw(25000));
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Frequent Shopper"));
    EXPECT_EQ(Control<QComboBox>(g, "cbFsProvider")->currentIndex(), 0);
    EXPECT_FALSE(Control<QWidget>(g, "pFsPoints")->isVisible());
    Control<QComboBox>(g, "cbFsProvider")->setCurrentIndex(1);
    EXPECT_TRUE(Control<QWidget>(g, "pFsPoints")->isVisible());
    Control<QComboBox>(g, "cbFsProvider")->setCurrentIndex(0);
    Type(g, "eLaybyNaming", "Order");
    EXPECT_EQ(g->TabIndex("Layby"), -1);
    EXPECT_GE(g->TabIndex("Order"), 0);
    nav->ClosePage();
    EXPECT_EQ(Setting("FreqShop:PointsCreated"), "2.5");
    EXPECT_EQ(Setting("Layby:Naming"), "Order");
}

// A points rate is taken as typed: a fifth decimal or letters are refused by the label
// with nothing written, never rounded or turned into the default.
TEST_F(StoreOptionsTabs, APointsRateIsTakenAsTypedOrRefusedByItsLabel) {
    Start();
    Ini->WriteCurrencySetting(98, Currency::FromRaw(25000));
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Frequent Shopper"));
    Control<QComboBox>(g, "cbFsProvider")->setCurrentIndex(1);
    const std::string store = postest::ReadFile(StoreTable());
    const struct {
        const char* Typed;
        const char* Told;
    } refused[] = {
        {"2.34567", "Sorry: Points Created / Dollar for Purchases: A number takes at most 4 decimals"},
        {"two", "Sorry: Points Created / Dollar for Purchases must be a number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Typed);
        Type(g, "eFsPointsCreated", c.Typed);
        messages.clear();
        EXPECT_THROW(g->ClosePage(), ESetupValue);
        EXPECT_TRUE(Said(c.Told)) << ::testing::PrintToString(messages);
        EXPECT_EQ(postest::ReadFile(StoreTable()), store);
    }
    Type(g, "eFsPointsCreated", "2.3456");
    nav->ClosePage();
    EXPECT_EQ(Setting("FreqShop:PointsCreated"), "2.3456");
}

// A pad's answer goes into a rate or limit box as typed: what its store keeps is saved as
// typed (a tax rate keeps four decimals), more is refused by the box's label with nothing
// written, never rounded into the box; a stored rate shows every decimal it has.
TEST_F(StoreOptionsTabs, APadsAnswerIsKeptAsTypedOrRefusedByTheBoxsLabel) {
    Start();
    TfGeneral* g = OpenGeneral();
    g->Links.TouchScreen = [] { return true; };
    std::string pad;
    Hub().OnKeyBoardMoney = [&](Currency, const std::string&) { return Currency::Parse(pad); };
    Hub().OnKeyBoardPercent = [&](Currency, bool, const std::string&) { return Currency::Parse(pad); };
    auto touch = [&](const char* Box, const char* Answer) {
        pad = Answer;
        QTest::mouseClick(Control<QLineEdit>(g, Box), Qt::LeftButton);
        return Control<QLineEdit>(g, Box)->text().toStdString();
    };

    // Settings saved with the page: refused whole, the store unchanged.
    g->Pages->setCurrentIndex(g->TabIndex("Frequent Shopper"));
    const std::string store = postest::ReadFile(StoreTable()), terminal = postest::ReadFile(TerminalTable());
    const struct {
        const char* Answer;   // by the pad, or typed when Typed
        bool Typed;
        const char* Shown;
        const char* Told;
    } refused[] = {
        {"2.555", false, "2.555", "Sorry: Limit F/S deposits to takes at most 2 decimals"},
        {"ten", true, "ten", "Sorry: Limit F/S deposits to must be an amount of money"},
        {"-5", true, "-5", "Sorry: Limit F/S deposits to cannot be negative"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Answer);
        if (c.Typed) Type(g, "ID_FSLimit", c.Answer);
        else EXPECT_EQ(touch("ID_FSLimit", c.Answer), c.Shown);
        messages.clear();
        EXPECT_THROW(g->ClosePage(), ESetupValue);
        EXPECT_TRUE(Said(c.Told)) << ::testing::PrintToString(messages);
        EXPECT_EQ(postest::ReadFile(StoreTable()), store);
        EXPECT_EQ(postest::ReadFile(TerminalTable()), terminal);
    }
    EXPECT_EQ(touch("ID_FSLimit", "2.5"), "$2.50");
    g->Pages->setCurrentIndex(g->TabIndex("Tax / Discounts"));
    EXPECT_EQ(touch("ID_TaxRate1", "12.345"), "12.345%");
    EXPECT_EQ(touch("ID_TaxRate2", "7.5"), "7.5%");

    // A discount key is saved when another is pressed: its rate and limit keep cents.
    PressKey(g, 3);
    EditKey(g, "Staff", "10.0%", "$0.00", 127);
    PressKey(g, 4);
    PressKey(g, 3);
    const std::string kept = KeyRow(3);
    EXPECT_EQ(kept, "Staff|10|0|127");
    const struct {
        const char* Box;
        const char* Answer;
        const char* Shown;
        const char* Told;
    } key[] = {
        {"ID_DiscRate", "12.345", "12.345%", "Sorry: Rate % takes at most 2 decimals"},
        {"eDiscLimit", "40.125", "40.125", "Sorry: Limit $ takes at most 2 decimals"},
    };
    for (const auto& c : key) {
        SCOPED_TRACE(c.Box);
        EXPECT_EQ(touch(c.Box, c.Answer), c.Shown);
        messages.clear();
        PressKey(g, 4);
        EXPECT_TRUE(Said(c.Told)) << ::testing::PrintToString(messages);
        EXPECT_EQ(KeyRow(3), kept);
        EXPECT_EQ(g->DiscKey(), 3);
        touch(c.Box, "1");
    }
    EXPECT_EQ(touch("ID_DiscRate", "12.34"), "12.34%");
    EXPECT_EQ(touch("eDiscLimit", "40.12"), "$40.12");
    PressKey(g, 4);
    EXPECT_EQ(KeyRow(3), "Staff|12.34|40.12|127");
    PressKey(g, 3);
    EXPECT_EQ(Control<QLineEdit>(g, "ID_DiscRate")->text(), "12.34%");
    QApplication::processEvents();
    SavePicture(g, "general-rates-as-typed.png");

    nav->ClosePage();
    EXPECT_EQ(ReadRows(JoinPath(data, "K7SETUP.DBF"), "TAX1,TAX2").at(0), "TAX1=12.345|TAX2=7.5");
    EXPECT_EQ(Ini->DepositLimit.GetValue(), Currency::Parse("2.5"));
    g = OpenGeneral();
    EXPECT_EQ(Control<QLineEdit>(g, "ID_TaxRate1")->text(), "12.345%");
}

// A text box's touch prompt starts from the box's text only when each character of it can
// be held: "\u03a9" is told and no prompt opens (it would show and accept "?").
TEST_F(StoreOptionsTabs, ATouchPromptNeverStartsFromAQuestionMark) {
    Start();
    TfGeneral* g = OpenGeneral();
    g->Links.TouchScreen = [] { return true; };
    g->Pages->setCurrentIndex(g->TabIndex("Frequent Shopper"));
    std::vector<std::string> starts;
    Hub().OnKeyBoardText = [&](const std::string& In, int, const std::string&, bool) {
        starts.push_back(In);
        return In;   // accepted as shown
    };
    auto* box = Control<QLineEdit>(g, "eFsPrefix");
    box->setText(QString::fromUtf8("A\u03a9"));
    messages.clear();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(starts.empty()) << ::testing::PrintToString(starts);
    EXPECT_TRUE(Said("Sorry: The box cannot hold the character U+03A9")) << ::testing::PrintToString(messages);
    EXPECT_EQ(box->text(), QString::fromUtf8("A\u03a9"));
    box->setText(QString::fromUtf8("A\u20ac"));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(starts, std::vector<std::string>{"A\x80"});
    EXPECT_EQ(box->text(), QString::fromUtf8("A\u20ac"));
}

// ------------------------------------------------------------------ shopper server

TEST_F(StoreOptionsTabs, TheShopperServerAddressConnectsOnceTypedAndLocalStorageIsWrittenAtTheClick) {
    Start();
    postest::TTempDir fsDir;
    mkstore::MakeFsServerFolder(fsDir.path(), 1);
    postest::TFsServerProcess server(fsDir.path());
    TPosChat& link = fChat->PosShopO();
    link.Disconnect();
    link.SetClientPort(server.Port());
    link.ReconnectDelayMs = 50;
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Frequent Shopper"));
    auto* local = Control<QCheckBox>(g, "ID_ShopperLocal");
    ASSERT_TRUE(local->isChecked());
    EXPECT_FALSE(Control<QWidget>(g, "gbShopperServer")->isVisible());
    // Stored locally: an address typed connects nothing.
    Type(g, "ID_ShopperAddress", "127.0.0.1");
    emit Control<QLineEdit>(g, "ID_ShopperAddress")->editingFinished();
    EXPECT_FALSE(link.WantConnected());
    // Cleared: written at once, and the link goes to the address.
    local->click();
    EXPECT_EQ(Setting("Store:ShopLocal"), "0");
    EXPECT_TRUE(Control<QWidget>(g, "gbShopperServer")->isVisible());
    auto* status = Control<QLabel>(g, "ID_ShopperStatus");
    for (int i = 0; i < 3000 && status->text() != "Connected"; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status->text(), "Connected");
    EXPECT_EQ(link.ServerAddress, "127.0.0.1");
    // Leaving the field again on the same host keeps the link as it is.
    emit Control<QLineEdit>(g, "ID_ShopperAddress")->editingFinished();
    EXPECT_TRUE(link.Connected());
    server.Kill();
    for (int i = 0; i < 3000 && status->text() != "NOT Connected"; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status->text(), "NOT Connected");
    local->click();
    nav->ClosePage();
    link.Disconnect();
}

// ------------------------------------------------------------------ tables and messages

TEST_F(StoreOptionsTabs, CenteredLinesAndTheReceiptQuote) {
    Start();
    TfGeneral* g = OpenGeneral();
    const struct {
        const char* text;
        QString centred;
    } cases[] = {{"Thank you", QString(16, ' ') + "Thank you"},
                 {"  Thank you  ", QString(16, ' ') + "Thank you"},
                 {"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"}};
    for (const auto& c : cases) {
        Type(g, "ID_InvMsg2", c.text);
        g->CenterLine(2);
        EXPECT_EQ(Control<QLineEdit>(g, "ID_InvMsg2")->text(), c.centred) << c.text;
        g->CenterLine(2);
        EXPECT_EQ(Control<QLineEdit>(g, "ID_InvMsg2")->text(), c.centred) << c.text;
    }
    Type(g, "eBillMsg3", "Tip");
    g->CenterLine(16);
    EXPECT_EQ(Control<QLineEdit>(g, "eBillMsg3")->text(), QString(19, ' ') + "Tip");
    // Lines 1-5 carry the bill flag; 6-13 do not.
    for (int n = 1; n <= 13; ++n)
        EXPECT_EQ(g->findChild<QCheckBox*>(QString("ID_InvBill%1").arg(n)) != nullptr, n <= 5) << n;
    Tick(g, "ID_InvBill4", false);
    Tick(g, "chBillTall3", true);
    nav->ClosePage();
    auto s = ReadSettings(StoreTable());
    EXPECT_EQ(s["Message:InvMsg2"], "\"0123456789012345678901234567890123456789");
    EXPECT_EQ(s["Message:InvBill4"], "0");
    EXPECT_EQ(s["Message:BillBottomTall3"], "1");
    g = OpenGeneral();
    EXPECT_EQ(Control<QLineEdit>(g, "ID_InvMsg2")->text(), "0123456789012345678901234567890123456789");
    EXPECT_EQ(Control<QLineEdit>(g, "eBillMsg3")->text(), QString(19, ' ') + "Tip");
}

TEST_F(StoreOptionsTabs, AreaOptionsAreWrittenAtTheClickAndAreaNamesAreKeys) {
    Start();
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Tables"));
    auto* areas = Control<QComboBox>(g, "cbArea");
    ASSERT_GE(areas->count(), 2);
    EXPECT_EQ(areas->itemText(0), "OTC");
    EXPECT_EQ(areas->itemText(1), "Main");
    Tick(g, "chAreaFs", true);
    Control<QComboBox>(g, "cbAreaFlags")->setCurrentIndex(2);
    EXPECT_EQ(Setting("Area.OTC:FS"), "1");
    EXPECT_EQ(Setting("Area.OTC:TableFlags"), "2");
    areas->setCurrentIndex(1);
    EXPECT_FALSE(Control<QCheckBox>(g, "chAreaFs")->isChecked());
    Tick(g, "ID_OptGetSeat", true);
    EXPECT_EQ(Setting("Area.Main:GetSeat"), "1");
    // A name that is no key is refused at the save; what was clicked stays stored.
    auto* memo = Control<QPlainTextEdit>(g, "mTableAreas");
    memo->setPlainText(memo->toPlainText() + "\na:b");
    messages.clear();
    EXPECT_ANY_THROW(nav->ClosePage());
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("'a:b'"), std::string::npos) << messages.back();
    EXPECT_EQ(Setting("Options:TableAreas").find("a:b"), std::string::npos);
    EXPECT_EQ(Setting("Area.Main:GetSeat"), "1");
    // The page stays with what was typed until the name is mended.
    EXPECT_EQ(nav->CurrentPage(), g);
    EXPECT_NE(memo->toPlainText().indexOf("a:b"), -1);
    memo->setPlainText(memo->toPlainText().remove("\na:b"));
    // An area added shows in the selector at the next opening.
    g = OpenGeneral();
    memo = Control<QPlainTextEdit>(g, "mTableAreas");
    EXPECT_EQ(memo->toPlainText().indexOf("a:b"), -1);
    memo->setPlainText(memo->toPlainText() + "\nDeck 2");
    nav->ClosePage();
    g = OpenGeneral();
    areas = Control<QComboBox>(g, "cbArea");
    EXPECT_EQ(areas->itemText(areas->count() - 1), "Deck 2");
}

TEST_F(StoreOptionsTabs, TableColoursRoundTripAsNamesOrBgrNumbers) {
    Start();
    TfGeneral* g = OpenGeneral();
    // Available stays a name; Busy becomes a colour without one.
    int32_t picked = 0;
    g->Links.Prompts.PickColour = [&picked](QWidget*, int32_t& c) {
        c = picked;
        return true;
    };
    picked = 0x00FFFF;   // yellow: red and green, as the files keep it (BGR)
    Control<QPushButton>(g, "pTableColorA")->click();
    picked = 0x336699;   // blue 0x33, green 0x66, red 0x99
    Control<QPushButton>(g, "pTableColorB")->click();
    nav->ClosePage();
    EXPECT_EQ(Setting("Options:TableColorA"), "clYellow");
    TColor busy = 0;
    ASSERT_TRUE(TryStringToColor(Setting("Options:TableColorB"), busy)) << Setting("Options:TableColorB");
    EXPECT_EQ(busy, 0x336699);
    EXPECT_EQ(ColorToRGB(busy), 0x996633u);
    g = OpenGeneral();
    EXPECT_EQ(g->ValueOf("pTableColorB"), ColorToString(0x336699));
    EXPECT_EQ(g->ValueOf("pTableColorU"), "clLime");
}

// ------------------------------------------------------------------ the page as a whole

TEST_F(StoreOptionsTabs, EveryTabIsBuiltAndAnUntouchedPageLeavesEveryTableAsItWas) {
    Start();
    Config().Save();
    // The first read of a discount key adds its row (the sale's rule): read before, so
    // that what is compared is the page's own doing.
    DiscountKeys->Items(1).Load();
    const auto before = Tables();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfGeneral* g = OpenGeneral();
    const char* tabs[][2] = {{"Frequent Shopper", "frequent-shopper"}, {"Tax / Discounts", "tax-discounts"},
                             {"Clerks", "clerks"},                     {"Tables", "tables"},
                             {"Kitchen Printing", "kitchen-printing"}, {"Receipt Printing", "receipt-printing"},
                             {"Receipt Msgs", "receipt-msgs"},         {"Bill Msgs", "bill-msgs"},
                             {"Layby", "layby"}};
    // Fine Dining shows the Tables tab; put back before the close.
    Control<QComboBox>(g, "ID_Industry")->setCurrentIndex(1);
    for (const auto& t : tabs) {
        const int i = g->TabIndex(t[0]);
        ASSERT_GE(i, 0) << t[0];
        g->Pages->setCurrentIndex(i);
        for (QLabel* l : g->Pages->widget(i)->findChildren<QLabel*>())
            EXPECT_EQ(l->text().indexOf("not available", 0, Qt::CaseInsensitive), -1) << t[0];
        SavePicture(nav, std::string("store-options-") + t[1] + ".png");
        EXPECT_EQ(CutTexts(nav), std::vector<std::string>{}) << t[0];
    }
    Control<QComboBox>(g, "ID_Industry")->setCurrentIndex(0);
    nav->OpenPage("Close Setup");
    const auto after = Tables();
    for (const auto& [f, bytes] : before) EXPECT_TRUE(after.at(f) == bytes) << f;
}

} // namespace
