// The payment settings page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store: POSSETUP, the settings tables and the card and
// custom tender rows read back by dbfread; the next headless sale after a change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "../shell/UiDriver.h"
#include "SetupFixture.h"
#include "../sale/HeadlessSale.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/MiscFuncs.h"
#include "ui/setup/PaymentSettings.h"
#include "ui/setup/ReportsEditor.h"

using namespace setuptest;
using namespace headless;

namespace {
struct PaymentPage : SetupFixture {
    std::vector<std::string> prompts;   // titles of the money and percent prompts, in order
    Currency answer;

    TfPaymentSettings* Open() {
        if (!terminal) Start();
        Hub().OnKeyBoardMoney = [this](Currency, const std::string& title) {
            prompts.push_back(title);
            return answer;
        };
        Hub().OnKeyBoardPercent = [this](Currency, bool, const std::string& title) {
            prompts.push_back(title);
            return answer;
        };
        return OpenEntry<TfPaymentSettings>("Payment");
    }
    // The first record's field of a table in the data folder, written by another program.
    void SetField(const char* Table, const char* Field, const std::string& Value) {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                            "import dbf,sys\n"
                                            "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
                                            "with t[0] as r: r[sys.argv[2].lower()]=sys.argv[3]\n"
                                            "t.close()\n",
                                            JoinPath(data, Table), Field, Value});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    std::string PosSetup() {
        auto rows = ReadRows(JoinPath(data, "POSSETUP.DBF"), "ROOMCHTYPE,ROOMCHGPTH");
        return rows.empty() ? std::string() : rows[0];
    }
    int Chosen(TfPaymentSettings* p) {
        const auto radios = p->ID_RoomChType->findChildren<QRadioButton*>();
        for (int i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked()) return i;
        return -1;
    }
    static bool Shown(TfPaymentSettings* p, const char* name) {
        return !p->findChild<QWidget*>(name)->isHidden();
    }
    static void Click(QWidget* w) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // Card n's set-up row as dbfread reads it.
    std::string CardRow(const char* Numbr, const std::string& Fields) {
        const auto rows = PythonLines("import dbfread,sys\n"
                                      "for r in dbfread.DBF(sys.argv[1]):\n"
                                      "  if r['CATEG']=='3' and r['NUMBR'].strip()==sys.argv[2]:\n"
                                      "    print('|'.join(f+'='+str(r[f]).strip() for f in sys.argv[3].split(',')))\n",
                                      {JoinPath(data, "TRSUM100.DBF"), Numbr, Fields});
        return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
    }
};
} // namespace

// The room-charge system, its path, server and categories as stored and as shown.
TEST_F(PaymentPage, RoomChargeSystemsServerAndCategoriesRoundTrip) {
    struct TCase {
        const char* Stored;     // ROOMCHTYPE before the page opens
        int Choose;             // the system then clicked, -1 none
        int Shown;              // the system selected at load
        const char* Saved;      // ROOMCHTYPE after the close
        bool Hirum, RoomMaster, Path, Ozwiz;   // groups shown after the choice
    };
    const TCase cases[] = {
        {"hirum", -1, 3, "HIRUM", true, false, true, false},
        {"Nobody", -1, 0, "", false, false, true, false},
        {"", 7, 0, "RPS", false, true, false, false},
        {"RPS", 1, 7, "OZWIZ", false, false, true, true},
        {"RoomMaster", -1, 6, "RoomMaster", false, true, true, false},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        SetField("POSSETUP.DBF", "ROOMCHTYPE", c.Stored);
        TfPaymentSettings* p = Open();
        EXPECT_EQ(Chosen(p), c.Shown);
        if (c.Choose >= 0) p->ID_RoomChType->findChildren<QRadioButton*>()[c.Choose]->click();
        EXPECT_EQ(Shown(p, "gbHirum"), c.Hirum);
        EXPECT_EQ(Shown(p, "gbRoomMaster"), c.RoomMaster);
        EXPECT_EQ(Shown(p, "ID_RoomChPath"), c.Path);
        EXPECT_EQ(Shown(p, "grCategories"), c.Path);
        EXPECT_EQ(Shown(p, "gbOzwiz"), c.Ozwiz);
        nav->ClosePage();
        EXPECT_EQ(PosSetup(), std::string("ROOMCHTYPE=") + c.Saved + "|ROOMCHGPTH=");
    }

    // The server: address and port at the first ":"; none saves ":" and loads back empty.
    TfPaymentSettings* p = Open();
    EXPECT_EQ(Control<QLineEdit>(p, "eRoomMasterAddress")->text(), "");
    Type(p, "eRoomMasterAddress", "10.0.0.5");
    Type(p, "eRoomMasterPort", "4000");
    Type(p, "ID_RoomChPath", "\\\\hotel\\rooms\\");
    auto* cats = Control<QTableWidget>(p, "grCategories");
    EXPECT_EQ(cats->item(1, 0)->text(), "Breakfast");
    EXPECT_EQ(cats->item(1, 4)->text(), "Drinks");
    EXPECT_EQ(cats->item(1, 5)->text(), "");
    for (int i = 0; i < 12; ++i) cats->item(1, i)->setText(i == 10 ? QString() : QString("Cat %1").arg(i + 1));
    nav->ClosePage();
    EXPECT_EQ(Stored("RoomCharge:RoomMasterServer"), "10.0.0.5:4000");
    EXPECT_EQ(PosSetup(), "ROOMCHTYPE=RoomMaster|ROOMCHGPTH=\\\\hotel\\rooms\\");
    std::string lines;
    for (int i = 0; i < 12; ++i) lines += (i == 10 ? std::string() : "Cat " + std::to_string(i + 1)) + "\r\n";
    EXPECT_EQ(Ini->ReadStringSetting(191), lines);
    p = Open();
    EXPECT_EQ(Control<QLineEdit>(p, "eRoomMasterAddress")->text(), "10.0.0.5");
    EXPECT_EQ(Control<QLineEdit>(p, "eRoomMasterPort")->text(), "4000");
    cats = Control<QTableWidget>(p, "grCategories");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(cats->item(1, i)->text(), i == 10 ? QString() : QString("Cat %1").arg(i + 1));
    Type(p, "eRoomMasterAddress", "");
    Type(p, "eRoomMasterPort", "");
    // Hirum: unclassified sales go to the department chosen by name.
    p->ID_RoomChType->findChildren<QRadioButton*>()[3]->click();
    Control<QRadioButton>(p, "ID_Dept")->click();
    auto* hirum = Control<QComboBox>(p, "ID_Hirum");
    ASSERT_GE(hirum->findText("Drinks"), 0);
    hirum->setCurrentIndex(hirum->findText("Drinks"));
    nav->ClosePage();
    EXPECT_EQ(Stored("RoomCharge:RoomMasterServer"), ":");
    EXPECT_EQ(Stored("Hirum:Sort"), "1");
    EXPECT_EQ(Stored("Hirum:Default"), "2");
    p = Open();
    EXPECT_EQ(Control<QLineEdit>(p, "eRoomMasterAddress")->text(), "");
    EXPECT_EQ(Control<QLineEdit>(p, "eRoomMasterPort")->text(), "");
    EXPECT_EQ(Control<QComboBox>(p, "ID_Hirum")->currentText(), "Drinks");
    EXPECT_TRUE(Control<QRadioButton>(p, "ID_Dept")->isChecked());
    nav->ClosePage();
}

// 4.53 paid with 5.00 cash: due 4.55 and change 0.45 by 5 cents, due 4.50 and change 0.50
// once the page has set 10 cents, in the same process.
TEST_F(PaymentPage, CashRoundingTakesEffectAtTheNextSale) {
    Start();
    SetItem("1", {{"PRICE1", "4.53"}});
    THeadlessSale sale;
    auto pay = [&] {
        sale.NewSale();
        EXPECT_EQ(sale.SellOne("1"), C("4.53"));
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
        SaleMoney->SetCashAmt(C("5.00"));
        const Currency change = SaleMoney->GetChange();
        Calc->FinaliseSale(1);
        return change;
    };
    EXPECT_EQ(pay(), C("0.45"));
    TfPaymentSettings* p = Open();
    EXPECT_EQ(Control<QComboBox>(p, "cbCashRounding")->currentText(), "5 Cent");
    Control<QComboBox>(p, "cbCashRounding")->setCurrentIndex(1);
    nav->ClosePage();
    EXPECT_EQ(Stored("Options:Cash Payment Rounding"), "1");
    EXPECT_EQ(pay(), C("0.50"));
    EXPECT_EQ(ReadRows(JoinPath(data, "POSHEAD.DBF"), "INVTOTAL,CHANGE_AMT"),
              (std::vector<std::string>{"INVTOTAL=4.53|CHANGE_AMT=0.45", "INVTOTAL=4.53|CHANGE_AMT=0.5"}));
}

TEST_F(PaymentPage, AcceptNoTenderIsWrittenAtTheClick) {
    TfPaymentSettings* p = Open();
    Control<QCheckBox>(p, "ID_NoCashDraw")->click();
    EXPECT_TRUE(Store->GetCashDrawer());
    EXPECT_EQ(ReadSettings(TerminalTable())["Store:CashDrawer"], "1");
    nav->ClosePage();
    EXPECT_TRUE(Store->GetCashDrawer());
}

// The type beside a surcharge chooses the prompt; the stored type changes at the close.
TEST_F(PaymentPage, ACardsSurchargeTypeChangesOnlyTheNextPrompt) {
    TfPaymentSettings* p = Open();
    auto* surch = Control<QLineEdit>(p, "idCardSurch1");
    auto* type = Control<QComboBox>(p, "idSurchType1");
    ASSERT_EQ(type->currentText(), "%");
    answer = C("2.5");
    Click(surch);
    EXPECT_EQ(surch->text(), "2.50");
    type->setCurrentIndex(1);
    EXPECT_EQ(CardRow("76", "P2,P3"), "P2=|P3=");   // nothing stored before the close
    answer = C("0.755");   // a third decimal: the box takes it as typed and the close refuses it
    Click(surch);
    EXPECT_EQ(surch->text(), "0.755");
    messages.clear();
    EXPECT_THROW(p->ClosePage(), ESetupValue);
    EXPECT_TRUE(Said("Surcharge 1 takes at most 2 decimals")) << ::testing::PrintToString(messages);
    EXPECT_EQ(CardRow("76", "P2,P3"), "P2=|P3=");
    answer = C("0.75");
    Click(surch);
    EXPECT_EQ(surch->text(), "0.75");
    answer = C("20");
    Click(Control<QLineEdit>(p, "idCardMin1"));
    EXPECT_EQ(Control<QLineEdit>(p, "idCardMin1")->text(), "$20.00");
    Click(Control<QLineEdit>(p, "idCheckSurcharge"));
    EXPECT_EQ(prompts,
              (std::vector<std::string>{"Surcharge %", "Surcharge $", "Surcharge $", "Minimum Spend", "Surcharge %"}));
    Control<QLineEdit>(p, "idCheckSurcharge")->setText("0.00");
    nav->ClosePage();
    EXPECT_EQ(CardRow("76", "P1,P2,P3"), "P1=20|P2=0.75|P3=1");
}

// A receipt count that is not a whole number names its key and writes nothing at all.
TEST_F(PaymentPage, AReceiptCountThatIsNoNumberWritesNothing) {
    TfPaymentSettings* p = Open();
    const std::string store = postest::ReadFile(StoreTable());
    const std::string card = CardRow("76", "DESCRIP");
    Type(p, "ID_PM1", "2");
    Type(p, "ID_Card1", "Visa Gold");
    Tick(p, "ID_OptPartPay", true);
    Type(p, "ID_PM3", "x");
    messages.clear();
    EXPECT_THROW(p->ClosePage(), ESetupValue);
    EXPECT_TRUE(Said("Sorry: Receipts for Layby/Order must be a whole number from 0 to 9")) << ::testing::PrintToString(messages);
    EXPECT_EQ(postest::ReadFile(StoreTable()), store);
    EXPECT_EQ(CardRow("76", "DESCRIP"), card);
    EXPECT_TRUE(p->isEnabled());
    Type(p, "ID_PM3", "3");
    nav->ClosePage();
    EXPECT_EQ(Stored("Print:NumRcpt1"), "2");
    EXPECT_EQ(Stored("Print:NumRcpt3"), "3");
    EXPECT_EQ(CardRow("76", "DESCRIP"), "DESCRIP=Visa Gold");
}

// Each receipt row sets its own tender's count: typed into the box beside its label and
// saved when the navigator leaves the page.
TEST_F(PaymentPage, EachReceiptRowSetsItsTendersCount) {
    const std::pair<const char*, const char*> rows[] = {{"Cash", "Print:NumRcpt1"},         {"Cheque", "Print:NumRcpt2"},
                                                        {"Layby/Order", "Print:NumRcpt3"},  {"Voucher", "Print:NumRcpt4"},
                                                        {"Charge Account", "Print:NumRcpt5"}, {"Frequent Shopper", "Print:NumRcpt6"}};
    TfPaymentSettings* p = Open();
    auto* box = p->findChild<QLineEdit*>("ID_PM1")->parentWidget();
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    ASSERT_NE(grid, nullptr);
    int n = 2;
    for (auto& [label, key] : rows) {
        QLineEdit* e = nullptr;
        for (int r = 1; r < grid->rowCount() && !e; ++r) {
            auto* l = grid->itemAtPosition(r, 0) ? qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget()) : nullptr;
            if (l && l->text() == label) e = qobject_cast<QLineEdit*>(grid->itemAtPosition(r, 1)->widget());
        }
        ASSERT_NE(e, nullptr) << label;
        e->selectAll();
        QTest::keyClicks(e, QString::number(n++));
    }
    nav->Button("Reports")->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    n = 2;
    for (auto& [label, key] : rows) EXPECT_EQ(Stored(key), std::to_string(n++)) << label;
}

// A page whose save is refused is not lost when the navigator leaves it: the manager is
// asked, and keeping it leaves the page up with everything typed and nothing written;
// leaving it writes nothing. Close Setup asks the same way.
TEST_F(PaymentPage, LeavingARefusedPageAsksAndKeepsItWithWhatWasTyped) {
    TfPaymentSettings* p = Open();
    const std::string store = postest::ReadFile(StoreTable());
    Type(p, "ID_PM1", "2");
    Type(p, "ID_PM3", "x");
    for (const char* leave : {"Reports", "Customers", "Close Setup"}) {
        SCOPED_TRACE(leave);
        messages.clear();
        yesNoAnswer = false;
        nav->Button(leave)->click();
        EXPECT_TRUE(Said("Unsaved Changes: The changes on this page were not saved.")) << ::testing::PrintToString(messages);
        EXPECT_TRUE(nav->isVisible());
        EXPECT_EQ(nav->CurrentEntry(), "Payment");
        EXPECT_EQ(nav->CurrentPage(), p);
        EXPECT_TRUE(p->isVisible());
        EXPECT_TRUE(p->isEnabled());
        EXPECT_EQ(nav->Status(), "");
        EXPECT_EQ(Control<QLineEdit>(p, "ID_PM1")->text(), "2");
        EXPECT_EQ(Control<QLineEdit>(p, "ID_PM3")->text(), "x");
        EXPECT_EQ(postest::ReadFile(StoreTable()), store);
    }
    SavePicture(nav, "payment-page-kept.png");
    yesNoAnswer = true;
    nav->Button("Reports")->click();
    EXPECT_EQ(nav->CurrentEntry(), "Reports");
    EXPECT_EQ(postest::ReadFile(StoreTable()), store);
}

// Another terminal posts its totals to the card's row while the page is open: the save
// changes only the card's own columns, and the posting stays.
TEST_F(PaymentPage, ACardSavedWhileAnotherProcessPostsToItsRowKeepsBoth) {
    TfPaymentSettings* p = Open();
    Type(p, "ID_Card2", "Amex Blue");
    Type(p, "eCustomName1", "Gift Card");
    Type(p, "eCustomCopies1", "2");
    const auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                        "import dbf,sys\n"
                                        "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
                                        "for rec in t:\n"
                                        "  if rec.categ=='3' and rec.numbr.strip()=='77':\n"
                                        "    with rec as w: w.qyes=3; w.dyes=27.5\n"
                                        "t.close()\n",
                                        JoinPath(data, "TRSUM100.DBF")});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    nav->ClosePage();
    EXPECT_EQ(CardRow("77", "DESCRIP,QYES,DYES"), "DESCRIP=Amex Blue|QYES=3.0|DYES=27.5");
    EXPECT_EQ(CardRow("102", "DESCRIP,P1"), "DESCRIP=Gift Card|P1=2");
    EXPECT_EQ(CustomTenders->Items(1).Name(), "Gift Card");
}

// Opening and closing each page untouched leaves every file it reads as it was.
TEST_F(PaymentPage, UntouchedPagesChangeNoFile) {
    Start();
    OpenSetup();
    // What a first visit adds (the card rows a look-up appends, the navigator's own
    // defaults) is there before the comparison.
    OpenEntry<TfPaymentSettings>("Payment");
    nav->OpenPage("Reports");
    nav->OpenPage("Close Setup");
    Config().Save();
    nav = nullptr;
    OpenSetup();
    const std::vector<std::string> files = {JoinPath(data, "REPORTS.DBF"), JoinPath(data, "POSSETUP.DBF"),
                                            StoreTable(), TerminalTable(), JoinPath(TerminalDir(), "ClientConfig.ini"),
                                            JoinPath(data, "TRSUM100.DBF")};
    std::vector<std::string> before;
    for (auto& f : files) before.push_back(postest::ReadFile(f));
    OpenEntry<TfPaymentSettings>("Payment");
    nav->OpenPage("Reports");
    nav->OpenPage("Close Setup");
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(postest::ReadFile(files[i]), before[i]) << files[i];
}

// The navigator's entries and the "p" key open both pages.
TEST_F(PaymentPage, ReachedFromTheNavigatorAndTheKey) {
    Start();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    QApplication::sendEvent(nav, &key);
    EXPECT_EQ(nav->CurrentEntry(), "Payment");
    EXPECT_NE(dynamic_cast<TfPaymentSettings*>(nav->CurrentPage()), nullptr);
    EXPECT_EQ(nav->Status(), "");
    nav->Button("Reports")->click();
    EXPECT_TRUE(uitest::WaitFor([&] { return nav->CurrentEntry() == "Reports"; }));
    EXPECT_NE(dynamic_cast<TfReports*>(nav->CurrentPage()), nullptr);
    EXPECT_EQ(nav->Status(), "");
    nav->Button("Payment")->click();
    EXPECT_TRUE(uitest::WaitFor([&] { return nav->CurrentEntry() == "Payment"; }));
    auto* p = dynamic_cast<TfPaymentSettings*>(nav->CurrentPage());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Pages1->tabText(p->Pages1->currentIndex()), "Payment / Money");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

TEST_F(PaymentPage, PicturesOfTheFourTabs) {
    Start();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    SetField("POSSETUP.DBF", "ROOMCHTYPE", "HIRUM");
    TfPaymentSettings* p = Open();
    const std::pair<const char*, const char*> tabs[] = {
        {"Payment / Money", "payment-page.png"}, {"Credit Cards", "payment-cards.png"}, {"Room Charge", "payment-roomcharge.png"},
        {"Misc Tender", "payment-misc-tender.png"}};
    for (auto& [tab, file] : tabs) {
        for (int i = 0; i < p->Pages1->count(); ++i)
            if (p->Pages1->tabText(i) == tab) p->Pages1->setCurrentIndex(i);
        SavePicture(nav, file);
        EXPECT_EQ(CutTexts(nav), std::vector<std::string>{}) << tab;
    }
    nav->ClosePage();
}

// With touch-screen operation the edits take their entries from the on-screen prompts; a
// number longer than its edit is asked again at what was typed.
TEST_F(PaymentPage, TouchScreenPromptsForTextAndNumbers) {
    TfPaymentSettings* p = Open();
    std::vector<std::string> texts;
    std::vector<Currency> numbers = {C("12"), C("3")};
    Hub().OnKeyBoardText = [&](const std::string&, int len, const std::string& title, bool cancel) {
        texts.push_back(title + " " + std::to_string(len) + (cancel ? " cancel" : ""));
        return std::string("Total");
    };
    std::vector<Currency> starts;
    Hub().OnKeyBoardFloat = [&](Currency start, bool, const std::string& title) {
        prompts.push_back(title);
        starts.push_back(start);
        const Currency v = numbers.front();
        numbers.erase(numbers.begin());
        return v;
    };
    Store->SetTouchScreen(false);
    Click(Control<QLineEdit>(p, "eDueBtnName"));
    EXPECT_TRUE(texts.empty());
    Store->SetTouchScreen(true);
    Click(Control<QLineEdit>(p, "eDueBtnName"));
    Click(Control<QLineEdit>(p, "eCustomMsg1"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Enter String 0 cancel", "Enter String 48 cancel"}));
    EXPECT_EQ(Control<QLineEdit>(p, "eDueBtnName")->text(), "Total");
    messages.clear();
    Click(Control<QLineEdit>(p, "ID_PM2"));
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Number", "Enter Number"}));
    EXPECT_EQ(messages, std::vector<std::string>{"Invalid Number: Number entered is too large, try again."});
    EXPECT_EQ(Control<QLineEdit>(p, "ID_PM2")->text(), "3");
    EXPECT_EQ(starts.back(), C("12"));   // asked again at what was typed
    Store->SetTouchScreen(false);
    nav->ClosePage();
    EXPECT_EQ(Stored("Print:NumRcpt2"), "3");
    EXPECT_EQ(Stored("Options:DueButtonWidth"), "Total");
}

// A box holding a character the on-screen keyboard cannot hold (pasted on a keyboard of its
// own) opens no prompt that would show and store "?" for it: the operator is told, the box
// keeps it, and the page refuses it by its label when left.
TEST_F(PaymentPage, ATouchPromptNeverStartsFromAQuestionMarkForAnUnheldCharacter) {
    TfPaymentSettings* p = Open();
    std::vector<std::string> starts;
    Hub().OnKeyBoardText = [&](const std::string& in, int, const std::string&, bool) {
        starts.push_back(in);
        return in;   // accepted as shown
    };
    Store->SetTouchScreen(true);
    auto* box = Control<QLineEdit>(p, "eCustomMsg1");
    box->setText(QString::fromUtf8("Pay X\u20ac \u03a9"));
    messages.clear();
    Click(box);
    EXPECT_TRUE(starts.empty()) << ::testing::PrintToString(starts);
    EXPECT_TRUE(Said("Sorry: The box cannot hold the character U+03A9")) << ::testing::PrintToString(messages);
    EXPECT_EQ(box->text(), QString::fromUtf8("Pay X\u20ac \u03a9"));
    Store->SetTouchScreen(false);
    const std::string store = postest::ReadFile(StoreTable());
    EXPECT_THROW(p->ClosePage(), ESetupValue);
    EXPECT_EQ(postest::ReadFile(StoreTable()), store);
    // mended, the prompt starts from the text as shown ("\u20ac" is held) and it is stored
    box->setText(QString::fromUtf8("Pay X\u20ac"));
    Store->SetTouchScreen(true);
    Click(box);
    EXPECT_EQ(starts, std::vector<std::string>{"Pay X\x80"});
    Store->SetTouchScreen(false);
}

// A table the page cannot read: it says so, and at the close writes only the settings it
// showed, none of the ones it never loaded.
TEST_F(PaymentPage, SettingsNotLoadedAreNotWritten) {
    Start();
    fs::remove(JoinPath(data, "POSSETUP.DBF"));
    messages.clear();
    TfPaymentSettings* p = Open();
    EXPECT_FALSE(messages.empty());
    Type(p, "ID_PM1", "4");
    nav->ClosePage();
    EXPECT_EQ(Stored("Print:NumRcpt1"), "4");
    const auto s = ReadSettings(StoreTable());
    EXPECT_EQ(s.count("RoomCharge:RoomMasterServer"), 0u);
    EXPECT_EQ(s.count("Hirum:Sort"), 0u);
}
