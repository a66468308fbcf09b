// The setup page base, the setup navigator and the store options page, on a terminal
// started through the program's wiring on an mkstore store; what the page saves is read
// back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QScreen>
#include <QTabWidget>
#include <filesystem>
#include <map>
#include <sstream>

#include "ui/accounts/Club.h"
#include "ui/accounts/Debtors.h"
#include "ui/accounts/FreqShop.h"
#include "../shell/TerminalFixture.h"
#include "../shell/UiDriver.h"
#include "SetupFixture.h"
#include "bpl/setup/ZelStoreList.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelStore.h"
#include "common/SecretBox.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfWriteHook.h"
#include "ui/setup/General.h"
#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

namespace fs = std::filesystem;
using namespace setuptest;

namespace {

// A page that counts what is done to it.
struct TCounts {
    int Opens = 0, Saves = 0, Frees = 0;
};

class TFakePage : public TfZelChild {
public:
    TFakePage(QWidget* Host, TCounts& c, int width = 300, bool throwOnSave = false)
        : TfZelChild(InPanel{}, "Fake", Host), C(c), Throw(throwOnSave) {
        resize(width, 200);
    }
    TFakePage(TCounts& c, QWidget* Owner = nullptr) : TfZelChild("Fake", Owner), C(c) {}
    ~TFakePage() override { ++C.Frees; }
    void OpenPage() override {
        ++C.Opens;
        TfZelChild::OpenPage();
    }
    void ClosePage() override {
        ++C.Saves;
        if (Throw) throw EPosError("save failed");
        TfZelChild::ClosePage();
    }
    TCounts& C;
    bool Throw = false;
};

} // namespace


// ------------------------------------------------------------------ page base

TEST(PageBase, DockedShownAtTheCornerFreeStandingCentredAndHidden) {
    TCounts c;
    QWidget host;
    host.resize(800, 600);
    host.show();
    TFakePage docked(&host, c);
    EXPECT_TRUE(docked.Embedded());
    EXPECT_FALSE(docked.isVisible());
    docked.move(30, 40);
    docked.OpenPage();
    EXPECT_TRUE(docked.isVisible());
    EXPECT_EQ(docked.pos(), QPoint(0, 0));

    TFakePage alone(c);
    alone.resize(400, 300);
    EXPECT_FALSE(alone.Embedded());
    alone.OpenPage();
    EXPECT_FALSE(alone.isVisible());
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(alone.pos(), QPoint((s.width() - 400) / 2, (s.height() - 300) / 2));
    EXPECT_EQ(c.Opens, 2);
}

TEST(PageBase, CommandLineMainWindowHasNoMinMaxBoxAndSavesOnceOnClose) {
    TPosGlobals g;
    g.CommandLineMode = true;
    TPosGlobals* was = PosGlobals;
    PosGlobals = &g;
    TCounts c;
    {
        TFakePage page(c);
        page.OpenPage();
        page.show();
        EXPECT_FALSE(page.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(page.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(page.windowFlags() & Qt::WindowSystemMenuHint);
        page.close();
        EXPECT_EQ(c.Saves, 1);
        EXPECT_FALSE(page.isVisible());
    }
    // Docked pages lose the boxes too, and a docked page is saved by its holder only.
    QWidget host;
    TFakePage docked(&host, c);
    docked.OpenPage();
    EXPECT_FALSE(docked.windowFlags() & Qt::WindowMaximizeButtonHint);
    PosGlobals = was;
}

// ------------------------------------------------------------------ navigator

struct Navigator : SetupFixture {
    TCounts counts;
    int wide = 300;
    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        OpenSetup();
        for (const char* e : {"Reasons", "Reports"})
            nav->Pages[e] = [this](QWidget* host, const TSetupLinksUi&) { return new TFakePage(host, counts, wide); };
    }
};

TEST_F(Navigator, EachPageIsSavedAndFreedOnceWhateverEndsIt) {
    nav->OpenPage("Reasons");
    EXPECT_EQ(counts.Opens, 1);
    EXPECT_TRUE(nav->pParent->isVisible());
    nav->OpenPage("Reasons");   // the same entry: nothing
    EXPECT_EQ(counts.Opens, 1);
    EXPECT_EQ(counts.Saves, 0);
    nav->OpenPage("Reports");   // switching saves and frees the first
    EXPECT_EQ(counts.Saves, 1);
    EXPECT_EQ(counts.Frees, 1);
    nav->OpenPage("Reasons");   // and again after another entry reopens it
    EXPECT_EQ(counts.Opens, 3);
    nav->OpenPage("Items");     // a group saves the page in hand
    EXPECT_EQ(counts.Saves, 3);
    EXPECT_EQ(counts.Frees, 3);
    EXPECT_FALSE(nav->pParent->isVisible());
    nav->OpenPage("Reports");
    nav->OpenPage("Close Setup");
    EXPECT_EQ(counts.Saves, 4);
    EXPECT_EQ(counts.Frees, 4);
    EXPECT_FALSE(nav->isVisible());
    EXPECT_TRUE(Welcome().isVisible());
    // The start menu lets go of the navigator.
    EXPECT_TRUE(uitest::WaitFor([&] { return !Welcome().fSetup; }));

    // Destroying a navigator with a page open saves and frees it once.
    OpenSetup();
    nav->Pages["Reasons"] = [this](QWidget* host, const TSetupLinksUi&) { return new TFakePage(host, counts); };
    nav->OpenPage("Reasons");
    Welcome().fSetup.reset();
    EXPECT_EQ(counts.Saves, 5);
    EXPECT_EQ(counts.Frees, 5);
}

TEST_F(Navigator, GroupsSeamsAndMissingEntries) {
    nav->OpenPage("Customers");
    auto subs = [&] {
        QStringList s;
        for (auto* b : nav->pSubmenu->findChildren<TOwnerDrawBB*>()) s << b->text();
        return s;
    };
    EXPECT_EQ(subs(), (QStringList{"Frequent Shoppers", "Clubs", "Debtors"}));
    Ini->SetShopLocal(false);
    nav->OpenPage("Items");
    nav->OpenPage("Customers");
    EXPECT_EQ(subs(), QStringList{"Debtors"});
    EXPECT_TRUE(nav->pSubmenu->isVisible());
    // A sub-entry is opened once its click has been handled.
    nav->Button("Debtors")->click();
    EXPECT_EQ(nav->CurrentEntry(), "Customers");
    EXPECT_TRUE(uitest::WaitFor([&] { return nav->CurrentEntry() == "Debtors"; }));
    EXPECT_NE(dynamic_cast<TfDebtors*>(nav->CurrentPage()), nullptr);
    EXPECT_TRUE(nav->pSubmenu->isVisible());
    nav->OpenPage("Clubs");
    EXPECT_NE(dynamic_cast<TfClub*>(nav->CurrentPage()), nullptr);
    nav->OpenPage("Frequent Shoppers");
    EXPECT_NE(dynamic_cast<TfFreqShop*>(nav->CurrentPage()), nullptr);
    nav->OpenPage("Nothing Here");
    EXPECT_EQ(nav->Status(), "Configuration Item NOT Found");
    EXPECT_FALSE(nav->pParent->isVisible());
}

TEST_F(Navigator, KeysOnlyWithoutAPageAndAPageWiderThanThePanelScrolls) {
    nav->Pages["General"] = [this](QWidget* host, const TSetupLinksUi&) { return new TFakePage(host, counts, wide); };
    nav->Pages["Hardware"] = nullptr;   // an entry without a page: the next key still counts
    wide = 1400;
    QKeyEvent h(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
    QApplication::sendEvent(nav, &h);
    EXPECT_EQ(nav->CurrentEntry(), "Hardware");
    QKeyEvent g(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, "g");
    QApplication::sendEvent(nav, &g);
    EXPECT_EQ(nav->CurrentEntry(), "General");
    // The host stays inside the panel; the page scrolls in it.
    EXPECT_GE(nav->pParent->x(), 0);
    EXPECT_LE(nav->pParent->geometry().right(), nav->SetupPanel->width());
    auto* scroll = nav->findChild<QScrollArea*>("PageScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), nav->CurrentPage());
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(nav->CurrentPage()->width(), 1400);
    QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    QApplication::sendEvent(nav, &p);
    EXPECT_EQ(nav->CurrentEntry(), "General");   // ignored while a page is open
    EXPECT_EQ(counts.Saves, 0);
}

// On a screen smaller than a page, the page scrolls inside the panel: nothing falls off.
TEST_F(Navigator, OnASmallScreenTheOffersPageScrollsInsideThePanel) {
    // a terminal forced to 800 x 600, as its configuration does it
    struct TForced {
        std::string Was = Config().Debug.ForceResolution;
        TForced() { Config().Debug.ForceResolution = "800x600"; }
        ~TForced() { Config().Debug.ForceResolution = Was; }
    } forced;
    nav->ShowSetup();
    ASSERT_EQ(nav->size(), QSize(800, 600));
    nav->Button("$ Modifiers")->click();
    nav->OpenPage("Offers");
    ASSERT_NE(nav->CurrentPage(), nullptr);
    EXPECT_TRUE(nav->rect().contains(QRect(nav->pParent->mapTo(nav, QPoint(0, 0)), nav->pParent->size())));
    auto* scroll = nav->findChild<QScrollArea*>("PageScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), nav->CurrentPage());
    // Its scroll area goes with it.
    nav->ClosePage();
    EXPECT_EQ(nav->findChild<QScrollArea*>("PageScroll"), nullptr);
}

TEST_F(Navigator, ClosingWithAnUnsavedStoreOptionsEditSavesItAndShowsTheStartMenu) {
    nav->setGeometry(0, 0, 1024, 768);   // the pictures are of a 1024 x 768 screen
    TfGeneral* g = OpenGeneral();
    EXPECT_FALSE(Welcome().isVisible());
    Type(g, "ID_RegPhone", "07 5555 1234");
    nav->Button("$ Modifiers")->click();
    nav->OpenPage("Offers");
    SavePicture(nav, "setup-navigator.png");
    EXPECT_EQ(CutTexts(nav), std::vector<std::string>{});
    nav->OpenPage("General");
    g = dynamic_cast<TfGeneral*>(nav->CurrentPage());
    Type(g, "ID_RegFax", "07 5555 9999");
    nav->Button("Close Setup")->click();
    EXPECT_TRUE(Welcome().isVisible());
    const auto s = ReadSettings(StoreTable());
    EXPECT_EQ(s.at("Reg:Phone"), "07 5555 1234");
    EXPECT_EQ(s.at("Reg:Fax"), "07 5555 9999");
}

// ------------------------------------------------------------------ store options saves

struct StoreOptions : SetupFixture {};

TEST_F(StoreOptions, TerminalIdIsPaddedAndThePrintersFollowTheServer) {
    Start();
    AppendRow(JoinPath(data, "PRNTPORT.DBF"), {{"PORTID", "100001"}, {"PORT", "LPT1"}});
    TfGeneral* g = OpenGeneral();
    Type(g, "ID_PSID", "7");
    yesNoAnswer = true;
    nav->ClosePage();
    EXPECT_EQ(ReadSettings(TerminalTable())["Store:TermID"], "007");
    EXPECT_EQ(Hub().TerminalID, "007");
    EXPECT_TRUE(Said("Do you want to transfer the printers"));
    // mkstore's receipt and kitchen printers NRECEIPT and NKITCHEN, and the row added here.
    EXPECT_EQ(ReadRows(JoinPath(data, "PRNTPORT.DBF"), "PORTID"),
              (std::vector<std::string>{"PORTID=100007", "PORTID=100007", "PORTID=100007"}));
    EXPECT_TRUE(uitest::WaitFor([&] {
        return postest::ReadFile(peer->LogFile()).find("PRINT\xA6REDIRECT") != std::string::npos;
    }));
}

TEST_F(StoreOptions, OtherTerminalsNeverWriteTheStoreList) {
    Start("002");
    const auto before = postest::ReadFile(JoinPath(data, "STORLIST.DBF"));
    TfGeneral* g = OpenGeneral();
    EXPECT_FALSE(g->TabShown("Online Update"));
    EXPECT_EQ(Control<QLineEdit>(g, "eStoreName")->text(), "Demo Store 100");
    Type(g, "eStoreName", "Renamed");
    Type(g, "ID_RegPhone", "1");
    nav->ClosePage();
    EXPECT_EQ(postest::ReadFile(JoinPath(data, "STORLIST.DBF")), before);
    EXPECT_EQ(Stored("Reg:Phone"), "1");

    // On terminal 001 the name and paths are written, each field as typed.
    nav = nullptr;
    terminal.reset();
    peer.reset();
    Start("001");
    g = OpenGeneral();
    EXPECT_TRUE(g->TabShown("Online Update"));
    Type(g, "eStoreName", "Corner Shop");
    Type(g, "eUpdatePath2", "C:\\Pos\\Media\\");
    nav->ClosePage();
    EXPECT_EQ(ReadRows(JoinPath(data, "STORLIST.DBF"), "STORENUM,STORE_ID,INI1,DIAL2"),
              std::vector<std::string>{"STORENUM=100|STORE_ID=Corner Shop|INI1=|DIAL2=C:\\Pos\\Media\\"});
}

TEST_F(StoreOptions, SwitchesSearchFieldsAndWholeNumbers) {
    Start();
    Ini->WriteString("Options", "OnHandBelowZero", "3");
    TfGeneral* g = OpenGeneral();
    EXPECT_TRUE(Control<QCheckBox>(g, "chOnHandBelowZero")->isChecked());   // a stored "3" reads as on
    auto* fields = Control<QListWidget>(g, "chlSearchFields");
    EXPECT_EQ(fields->item(0)->checkState(), Qt::Checked);
    for (int i = 0; i < fields->count(); ++i) fields->item(i)->setCheckState(Qt::Unchecked);
    Tick(g, "chPrintRefund", true);
    nav->ClosePage();
    auto s = ReadSettings(StoreTable());
    EXPECT_EQ(s["Options:SearchFields"], "");
    EXPECT_EQ(s["Minus:PrintRefund"], "1");
    EXPECT_EQ(s["Options:OnHandBelowZero"], "3");   // untouched, so left as it was
    nav->OpenPage("Items");
    g = OpenGeneral();
    EXPECT_EQ(Control<QListWidget>(g, "chlSearchFields")->item(0)->checkState(), Qt::Checked);

    // A bad whole number stops the save before anything is written, and says which field.
    const auto before = postest::ReadFile(StoreTable());
    Type(g, "ID_RegPhone", "999");
    Type(g, "ID_ColsMain", "x");
    messages.clear();
    EXPECT_THROW(nav->ClosePage(), EAbort);   // the page told why and stays
    EXPECT_TRUE(Said("Primary Menu must be a whole number from 1 to 9")) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(postest::ReadFile(StoreTable()), before);
}

TEST_F(StoreOptions, AFailedWriteStillFlushesTheBatchAndClosesTheStoreList) {
    Start();
    TfGeneral* g = OpenGeneral();
    Type(g, "ID_RegPhone", "555");
    Type(g, "eStoreName", "Will Fail");
    DbfWriteHook = [](const std::string& path, TDbfWriteKind) {
        if (path.find("STORLIST") != std::string::npos) throw EPosError("disk full");
    };
    EXPECT_ANY_THROW(g->ClosePage());
    DbfWriteHook = nullptr;
    EXPECT_TRUE(g->isEnabled());   // a failed save re-enables the page
    EXPECT_FALSE(DM->tStorList.Active());
    EXPECT_FALSE(Ini->BatchMode());
    EXPECT_EQ(Stored("Reg:Phone"), "555");
    EXPECT_EQ(ReadRows(JoinPath(data, "STORLIST.DBF"), "STORE_ID"), std::vector<std::string>{"STORE_ID=Demo Store 100"});
}

TEST_F(StoreOptions, AnUntouchedPageChangesNoFile) {
    Start();
    Config().Save();
    const std::vector<std::string> files = {StoreTable(), TerminalTable(), JoinPath(data, "STORLIST.DBF"),
                                            JoinPath(TerminalDir(), "ClientConfig.ini")};
    std::vector<std::string> before;
    for (auto& f : files) before.push_back(postest::ReadFile(f));
    OpenGeneral();
    nav->OpenPage("Close Setup");
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(postest::ReadFile(files[i]), before[i]) << files[i];
}

TEST_F(StoreOptions, ChoosingAnotherStoreSwitchesTheTerminalAtOnce) {
    Start();
    // A second store in the same data folder.
    postest::TTempDir other;
    mkstore::TOptions o;
    o.Store = "200";
    mkstore::MakeStore(other.path(), o);
    for (auto& e : fs::directory_iterator(other.path()))
        if (!fs::exists(JoinPath(data, e.path().filename().string()))) fs::copy(e.path(), JoinPath(data, e.path().filename().string()));
    AppendRow(JoinPath(data, "STORLIST.DBF"), {{"STORENUM", "200"}, {"STORE_ID", "Second Store"}});
    yesNoAnswer = false;
    TfGeneral* g = OpenGeneral();
    ASSERT_EQ(g->ID_StoreNum->count(), 2);
    g->ID_StoreNum->setCurrentIndex(1);
    emit g->ID_StoreNum->activated(1);
    EXPECT_EQ(ReadSettings(TerminalTable())["Store:Number"], "200");
    EXPECT_EQ(Store->GetStoreNumber(), "200");
    EXPECT_EQ(Control<QLineEdit>(g, "eStoreName")->text(), "Second Store");
}

TEST_F(StoreOptions, TheFtpPasswordIsNeverStoredInTheClear) {
    Start();
    TfGeneral* g = OpenGeneral();
    EXPECT_EQ(Control<QLineEdit>(g, "leFtpPassword")->echoMode(), QLineEdit::Password);
    Type(g, "leFtpPassword", "Hidden42");
    nav->ClosePage();
    for (const std::string& table : {StoreTable(), TerminalTable()})
        for (auto& [k, v] : ReadSettings(table)) EXPECT_EQ(v.find("Hidden42"), std::string::npos) << k;
    EXPECT_EQ(Ini->ReadStringSetting(sidOnlineUpdatePassword), "Hidden42");
    // Reopened, the field holds no password, only a mask; left blank, it keeps the stored one.
    nav->OpenPage("Items");
    g = OpenGeneral();
    EXPECT_EQ(Control<QLineEdit>(g, "leFtpPassword")->text(), "");
    EXPECT_FALSE(Control<QLineEdit>(g, "leFtpPassword")->placeholderText().isEmpty());
    EXPECT_EQ(Control<QLineEdit>(g, "leFtpPassword")->placeholderText().indexOf("Hidden42"), -1);
    nav->ClosePage();
    EXPECT_EQ(Ini->ReadStringSetting(sidOnlineUpdatePassword), "Hidden42");
    Type(OpenGeneral(), "leFtpPassword", "Other7");
    nav->ClosePage();
    EXPECT_EQ(Ini->ReadStringSetting(sidOnlineUpdatePassword), "Other7");
}

// The stored password is cleared by its own box (a blank field keeps it); reopened, the
// field shows no mask and the box is unticked again.
TEST_F(StoreOptions, TheStoredFtpPasswordCanBeCleared) {
    Start();
    Type(OpenGeneral(), "leFtpPassword", "Hidden42");
    nav->ClosePage();
    ASSERT_EQ(Ini->ReadStringSetting(sidOnlineUpdatePassword), "Hidden42");
    nav->OpenPage("Items");
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Online Update"));
    auto* clear = Control<QCheckBox>(g, "chFtpPasswordClear");
    ASSERT_TRUE(clear->isVisible());
    SavePicture(g, "general-online-update.png");
    clear->click();
    EXPECT_TRUE(clear->isChecked());
    nav->ClosePage();
    EXPECT_EQ(Ini->ReadStringSetting(sidOnlineUpdatePassword), "");
    nav->OpenPage("Items");
    g = OpenGeneral();
    EXPECT_TRUE(Control<QLineEdit>(g, "leFtpPassword")->placeholderText().isEmpty());
    EXPECT_FALSE(Control<QCheckBox>(g, "chFtpPasswordClear")->isChecked());
}

// The online update's file lists hold a name a line, as the update reads them: a name
// with a comma stays one name, stored with the breaks the configuration file keeps.
TEST_F(StoreOptions, FileListsKeepANameWithACommaWhole) {
    Start();
    TfGeneral* g = OpenGeneral();
    g->Pages->setCurrentIndex(g->TabIndex("Online Update"));
    auto* send = Control<QPlainTextEdit>(g, "mOnlineSendFiles");
    auto* receive = Control<QPlainTextEdit>(g, "mOnlineReceiveFiles");
    ASSERT_TRUE(send->isVisible());
    for (auto [box, lines] : {std::pair<QPlainTextEdit*, QStringList>{send, {"menu,v2.txt", "prices.txt"}},
                              {receive, {"rates, today.txt"}}}) {
        box->setFocus();
        for (int i = 0; i < lines.size(); ++i) {
            if (i) QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, lines[i]);
        }
    }
    nav->ClosePage();
    EXPECT_EQ(Config().OnlineUpdate.SentFiles, "menu,v2.txt\r\nprices.txt");
    EXPECT_EQ(Config().OnlineUpdate.ReceivedFiles, "rates, today.txt");
    const std::string ini = postest::ReadFile(JoinPath(TerminalDir(), "ClientConfig.ini"));
    EXPECT_NE(ini.find("SentFiles=menu,v2.txt<br>prices.txt\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ReceivedFiles=rates, today.txt\r\n"), std::string::npos) << ini;
    nav->OpenPage("Items");
    g = OpenGeneral();
    EXPECT_EQ(Control<QPlainTextEdit>(g, "mOnlineSendFiles")->toPlainText(), "menu,v2.txt\nprices.txt");
    EXPECT_EQ(Control<QPlainTextEdit>(g, "mOnlineReceiveFiles")->toPlainText(), "rates, today.txt");
}

// The built-in master code is public: a store replaces it here, sealed for this terminal;
// the page never shows it and a blank field keeps it.
TEST_F(StoreOptions, TheMasterCodeIsReplacedHere) {
    Start();
    TfGeneral* g = OpenGeneral();
    EXPECT_EQ(Control<QLineEdit>(g, "eMasterCode")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(g, "eMasterCode")->text(), "");
    Type(g, "eMasterCode", "Vault77");
    nav->ClosePage();
    for (const std::string& table : {StoreTable(), TerminalTable()})
        for (auto& [k, v] : ReadSettings(table)) EXPECT_EQ(v.find("VAULT77"), std::string::npos) << k;
    g = OpenGeneral();
    EXPECT_EQ(Control<QLineEdit>(g, "eMasterCode")->text(), "");
    nav->Button("Close Setup")->click();
    ASSERT_TRUE(Welcome().isVisible());
    // the start menu's Setup, as a clerk's prompt answered with each code
    for (const auto& [code, opens] : std::vector<std::pair<std::string, bool>>{{"zorb", false}, {"vault77", true}}) {
        SCOPED_TRACE(code);
        Welcome().fSetup.reset();
        nav = nullptr;
        codes = {code};
        Welcome().CM_SetupClick(false);
        auto* opened = dynamic_cast<TfSetupForm*>(Welcome().fSetup.get());
        EXPECT_EQ(opened && opened->isVisible(), opens);
    }
}

// ------------------------------------------------------------------ visibility and prompts

TEST_F(StoreOptions, TabsShownByIndustryKitchenSwitchTerminalAndMatrix) {
    struct TCase {
        int industry;
        bool generalKP, fashion;
        std::vector<QString> shown, hidden;
    };
    const TCase cases[] = {
        {0, false, false, {"General", "Minus", "Dealer"}, {"Tables", "Kitchen Printing", "Matrix"}},
        {0, true, true, {"Kitchen Printing", "Matrix"}, {"Tables"}},
        {1, false, false, {"Tables", "Kitchen Printing"}, {"Matrix"}},
        {2, false, false, {"Kitchen Printing"}, {"Tables"}},
        {3, false, true, {"Tables", "Kitchen Printing", "Matrix"}, {}},
    };
    Start();
    TfGeneral* g = OpenGeneral();
    EXPECT_TRUE(g->TabShown("Online Update"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.industry);
        Control<QComboBox>(g, "ID_Industry")->setCurrentIndex(c.industry);
        EXPECT_EQ(Control<QCheckBox>(g, "chGeneralKP")->isVisibleTo(g), c.industry == 0);
        if (c.industry == 0) Tick(g, "chGeneralKP", c.generalKP);
        Tick(g, "chFashionEnabled", c.fashion);
        for (auto& t : c.shown) EXPECT_TRUE(g->TabShown(t)) << t.toStdString();
        for (auto& t : c.hidden) EXPECT_FALSE(g->TabShown(t)) << t.toStdString();
    }
}

TEST_F(StoreOptions, PromptsFollowTheTouchScreenSwitch) {
    Start();
    TfGeneral* g = OpenGeneral();
    int texts = 0, folders = 0;
    Hub().OnKeyBoardText = [&](const std::string& in, int, const std::string& title, bool) {
        ++texts;
        EXPECT_EQ(title, "Network Address");
        return in + "1";
    };
    Hub().OnKeyBoardPercent = [](Currency, bool, const std::string&) { return Currency(150); };
    nav->Links.Prompts.BrowseFolder = [&](QWidget*, std::string& f) {
        ++folders;
        f = "/srv/pos/";
        return true;
    };
    g->Links.Prompts.BrowseFolder = nav->Links.Prompts.BrowseFolder;
    auto click = [&](const char* name) {
        QWidget* e = g->findChild<QWidget*>(name);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), e->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e, &press);
    };
    for (bool touch : {true, false}) {
        SCOPED_TRACE(touch);
        g->Links.TouchScreen = [touch] { return touch; };
        texts = folders = 0;
        Type(g, "ID_RegPhone", "5");
        click("ID_RegPhone");
        EXPECT_EQ(texts, touch ? 1 : 0);
        EXPECT_EQ(Control<QLineEdit>(g, "ID_RegPhone")->text(), touch ? "51" : "5");
        click("eUpdatePath3");
        EXPECT_EQ(folders, 1);
        EXPECT_EQ(Control<QLineEdit>(g, "eUpdatePath3")->text(), "/srv/pos\\");
    }
    QLineEdit percent;
    percent.setMaxLength(6);
    percent.setText("10.0%");
    messages.clear();
    g->PercentEditClick(&percent);
    EXPECT_TRUE(Said("Sorry: Wrong value for discount percent"));
    EXPECT_EQ(percent.text(), "10.0%");
    // longer than the box: asked again at what was typed, then taken as typed
    std::vector<Currency> starts, answers = {Currency::Parse("12.3456"), Currency::Parse("12.5")};
    Hub().OnKeyBoardPercent = [&](Currency start, bool, const std::string&) {
        starts.push_back(start);
        const Currency a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    messages.clear();
    g->PercentEditClick(&percent);
    EXPECT_EQ(starts, (std::vector<Currency>{Currency(10), Currency::Parse("12.3456")}));
    EXPECT_EQ(messages, std::vector<std::string>{"Invalid Number: Number entered is too large, try again."});
    EXPECT_EQ(percent.text(), "12.5%");
}

TEST_F(StoreOptions, PicturesOfTheSixTabs) {
    Start();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfGeneral* g = OpenGeneral();
    Tick(g, "chFashionEnabled", true);
    for (const char* tab : {"General", "Misc Options", "Online Update", "Minus", "Dealer", "Matrix"}) {
        g->Pages->setCurrentIndex(g->TabIndex(tab));
        QString file = QString("store-options-%1.png").arg(QString(tab).toLower().replace(' ', '-'));
        SavePicture(nav, file.toStdString());
        // Every text whole, the page inside the screen.
        EXPECT_EQ(CutTexts(nav), std::vector<std::string>{}) << tab;
        EXPECT_TRUE(nav->rect().contains(QRect(g->mapTo(nav, QPoint(0, 0)), g->size()))) << tab;
        // The FTP fields take a host name or a folder.
        if (std::string(tab) == "Online Update")
            for (const char* name : {"leFtpHost", "leFtpUser", "leFtpPassword", "leFtpFolder"})
                EXPECT_GE(Control<QLineEdit>(g, name)->width(), 200) << name;
    }
    Tick(g, "chFashionEnabled", false);
}

// ------------------------------------------------------------------ mkstore

TEST(StoreList, MkstoreWritesTheWidthsTheStoreOptionsPageKeeps) {
    postest::TTempDir dir;
    mkstore::MakeStore(dir.path());
    auto run = postest::RunProgram({"/usr/bin/python3", "-c",
                                    "import dbfread,sys\n"
                                    "t=dbfread.DBF(sys.argv[1])\n"
                                    "print(' '.join('%s:%s%d' % (f.name,f.type,f.length) for f in t.fields))\n"
                                    "print([r['STORE_ID'] for r in t])\n",
                                    dir.path() + "/STORLIST.DBF"});
    EXPECT_EQ(run.out,
              "STORENUM:C3 STORE_ID:C16 INI1:C150 DIAL2:C40 DIAL3:C40 DIAL4:C40 DIAL5:C40 DIAL6:C40\n"
              "['Demo Store 100']\n");
}
