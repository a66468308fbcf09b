// The item editor, the size and colour matrix and the picture browser on a terminal started
// through the program's wiring (mkstore store, storepeer), with a second process where
// another terminal holds or adds records, and the tables read back by python3-dbfread.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <set>
#include <deque>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../shell/UiDriver.h"
#include "SetupFixture.h"
#include "../accounts/DropElsewhere.h"
#include "bpl/setup/ZelItemEdit.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "common/Errors.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/sale/Main.h"
#include "ui/services/AnsiText.h"
#include "ui/setup/ImageBrowser.h"
#include "ui/setup/Matrix.h"
#include "ui/setup/PLUEdit.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/ProgramWiring.h"

namespace {
using namespace setuptest;

const char* kItemIndexes[] = {"CAPTN100.NTX", "PSTCD100.NTX", "UPDFL100.NTX", "PLNUM100.NTX",
                              "PLNML100.NTX", "PLNUL100.NTX", "RNDID100.NTX", "PLCHG100.NTX"};

// Another terminal: a child process that runs Work on its own file handles and then
// holds what it took until the test lets it go.
struct TOtherTerminal {
    pid_t pid = -1;
    int ready[2] = {-1, -1}, release[2] = {-1, -1};
    explicit TOtherTerminal(const std::function<void()>& Work) {
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);
            char c = 'y';
            try {
                Work();
            } catch (const std::exception& e) {
                fprintf(stderr, "other terminal: %s\n", e.what());
                c = 'n';
            }
            if (write(ready[1], &c, 1) != 1) _exit(5);
            if (read(release[0], &c, 1) < 0) _exit(6);   // held until the test closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
    }
    ~TOtherTerminal() {
        close(release[1]);
        close(ready[0]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

struct ItemEditor : SetupFixture {
    std::deque<std::string> texts, scans;
    std::deque<Currency> amounts;
    std::vector<std::string> titles;
    std::unique_ptr<TfPLUEdit> editor;

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        Hub().OnKeyBoardText = [this](const std::string&, int, const std::string& title, bool) {
            titles.push_back(title);
            if (texts.empty()) throw EAbort();
            std::string t = texts.front();
            texts.pop_front();
            return t;
        };
        auto amount = [this](const std::string& title) {
            titles.push_back(title);
            if (amounts.empty()) throw EAbort();
            Currency c = amounts.front();
            amounts.pop_front();
            return c;
        };
        Hub().OnKeyBoardMoney = [amount](Currency, const std::string& title) { return amount(title); };
        Hub().OnKeyBoardFloat = [amount](Currency, bool, const std::string& title) { return amount(title); };
        PLUEditLinks.EnterScanner = [this](const std::string&, int, const std::string& title) {
            titles.push_back(title);
            if (scans.empty()) throw EAbort();
            std::string t = scans.front();
            scans.pop_front();
            return t;
        };
    }
    void TearDown() override {
        editor.reset();
        SetupFixture::TearDown();
    }
    TfPLUEdit& Open() {
        editor = std::make_unique<TfPLUEdit>();
        editor->OpenTable();
        editor->show();
        return *editor;
    }
    std::string Path(const char* name) { return JoinPath(data, name); }
    // "code|field..." of the item table, in record order.
    std::vector<std::string> Items(const std::string& fields) { return ReadRows(Path("PLU__100.DBF"), "PLU_NUM," + fields); }
    std::string Item(const std::string& code, const std::string& fields) {
        for (const auto& r : Items(fields))
            if (r.rfind("PLU_NUM=" + code + "|", 0) == 0) return r.substr(r.find('|') + 1);
        return "(none)";
    }
    int Count(const std::vector<std::string>& rows, const std::string& part) {
        return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](auto& r) { return r.find(part) != std::string::npos; }));
    }
    // The item notices the store server received, in order.
    std::vector<std::string> Notices() {
        std::vector<std::string> out;
        std::istringstream in(postest::ReadFile(peer->LogFile()));
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find("STORE\xA6" "100\xA6PLU\xA6ONE\xA6");
            if (at != std::string::npos) out.push_back(line.substr(at + std::string("STORE\xA6" "100\xA6PLU\xA6ONE\xA6").size()));
        }
        return out;
    }
    uint32_t RecordOf(const char* table, const std::string& field, const std::string& value, int nth = 1) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            std::string v = t.FieldByName(field).AsString();
            v.erase(0, v.find_first_not_of(' '));
            if (v == value && --nth == 0) return t.RecNo();
        }
        return 0;
    }
};

// ------------------------------------------------------------------------- the matrix

TEST_F(ItemEditor, VariantsAreEditedInTheEditorAndSoldOnTheSalesScreen) {
    Ini->WriteBoolSetting(126, true);   // Fashion:Enabled
    TfPLUEdit& ed = Open();
    EXPECT_TRUE(ed.btnMatrix->isVisibleTo(&ed));
    texts = {"Red", "XL", "Blue", "S", "Navy"};
    amounts = {Currency(5)};
    bool editing = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* m = qobject_cast<TfMatrix*>(w);
        ASSERT_NE(m, nullptr);
        editing = m->Editing() && m->Navigator->isVisible() && !m->btnSell->isVisible() && m->btnCancel->text() == "Close";
        m->InsertClick();
        m->InsertClick();
        m->CellClicked(0, 0);   // Red
        m->CellClicked(0, 2);   // XL, VAL2 left empty
        m->CellClicked(0, 3);   // on hand 5
        m->CellClicked(1, 0);   // Blue
        m->CellClicked(1, 1);   // S
        m->CellClicked(1, 2);   // Navy
        SavePicture(m, "size-colour-matrix-editing.png");
        m->btnCancel->click();
    });
    ed.MatrixClick();
    EXPECT_TRUE(editing);
    EXPECT_EQ(ReadRows(Path("PluSub100.DBF"), "PLUNUM,ID,VAL1,VAL2,VAL3,ONHAND"),
              (std::vector<std::string>{"PLUNUM=1|ID=1|VAL1=Red|VAL2=|VAL3=XL|ONHAND=5.0",
                                        "PLUNUM=1|ID=2|VAL1=Blue|VAL2=S|VAL3=Navy|ONHAND="}));
    ed.close();
    editor.reset();
    ASSERT_EQ(fPLUEdit, nullptr);

    // Selling mode: the first row sold, its stock down by one; "On Hand" hidden.
    std::string chosen;
    uitest::WhenModal([&](QWidget* w) {
        auto* m = qobject_cast<TfMatrix*>(w);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->Grid->isColumnHidden(3));
        EXPECT_FALSE(m->Navigator->isVisible());
        SavePicture(m, "size-colour-matrix.png");
        m->Grid->selectRow(0);
        m->btnSell->click();
    });
    ASSERT_NE(fMain, nullptr);
    EXPECT_EQ(fMain->Seams.Matrix("1", "Flat White", chosen), 1);
    EXPECT_EQ(chosen, "Red/XL");
    EXPECT_EQ(ReadRows(Path("PluSub100.DBF"), "ID,ONHAND").at(0), "ID=1|ONHAND=4.0");

    // Without Fashion:Enabled the choice is still made, the stock stays.
    Ini->WriteBoolSetting(126, false);
    uitest::WhenModal([](QWidget* w) { qobject_cast<TfMatrix*>(w)->btnSell->click(); });
    EXPECT_EQ(fMain->Seams.Matrix("1", "Flat White", chosen), 1);
    EXPECT_EQ(ReadRows(Path("PluSub100.DBF"), "ID,ONHAND").at(0), "ID=1|ONHAND=4.0");

    // Cancel gives -1; an item without variants shows nothing and gives 0.
    uitest::WhenModal([](QWidget* w) { qobject_cast<TfMatrix*>(w)->btnCancel->click(); });
    EXPECT_EQ(fMain->Seams.Matrix("1", "Flat White", chosen), -1);
    EXPECT_EQ(fMain->Seams.Matrix("2", "Cappuccino", chosen), 0);
    EXPECT_EQ(chosen, "");
}

TEST_F(ItemEditor, VariantIdsAreTheItemsOwnAndNeverSharedBetweenTerminals) {
    // Rows of another item and of a code holding a quote are kept apart.
    DM->tPluSub.Open();
    EXPECT_EQ(AddVariant(DM->tPluSub, "2"), 1);
    EXPECT_EQ(AddVariant(DM->tPluSub, "7'X"), 1);
    EXPECT_EQ(AddVariant(DM->tPluSub, "7'X"), 2);
    EXPECT_EQ(LoadVariants(DM->tPluSub, "7'X").size(), 2u);
    EXPECT_EQ(LoadVariants(DM->tPluSub, "7").size(), 0u);
    DM->tPluSub.Close();
    // Two terminals adding variants of one item at once.
    const pid_t child = fork();
    if (child == 0) {
        try {
            TDbfTable t;
            t.SetDatabaseName(data);
            t.SetTableName("PluSub100.DBF");
            t.Open();
            for (int i = 0; i < 20; ++i) AddVariant(t, "5");
            _exit(0);
        } catch (...) {
            _exit(3);
        }
    }
    DM->tPluSub.Open();
    for (int i = 0; i < 20; ++i) AddVariant(DM->tPluSub, "5");
    DM->tPluSub.Close();
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<std::string> ids;
    int rows = 0;
    for (const auto& r : ReadRows(Path("PluSub100.DBF"), "PLUNUM,ID"))
        if (r.rfind("PLUNUM=5|", 0) == 0) {
            ++rows;
            ids.insert(r);
        }
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(ids.count("PLUNUM=5|ID=40"), 1u);
}

// Another terminal deletes the first variant of the item, or packs the table so that the
// second sits at its record, while the matrix shows them: Delete on the first row is told
// in words and deletes nothing, neither the second variant nor the deleted row again.
TEST_F(ItemEditor, AVariantDeletedElsewhereIsToldAndNotDeletedAgain) {
    Ini->WriteBoolSetting(126, true);   // Fashion:Enabled
    DM->tPluSub.Open();
    AddVariant(DM->tPluSub, "1");
    AddVariant(DM->tPluSub, "1");
    DM->tPluSub.Close();
    const std::string file = Path("PluSub100.DBF");
    const std::string start = postest::ReadFile(file);
    for (const char* how : {"mark", "pack"}) {
        SCOPED_TRACE(how);
        postest::WriteFile(file, start);
        TfPLUEdit& ed = Open();
        std::string left;   // the file as the other terminal left it
        uitest::WhenModal([&](QWidget* w) {
            auto* m = qobject_cast<TfMatrix*>(w);
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(m->Grid->rowCount(), 2);
            // the first row chosen (its option's prompt left with Exit)
            QTest::mouseClick(m->Grid->viewport(), Qt::LeftButton, {}, m->Grid->visualItemRect(m->Grid->item(0, 0)).center());
            ASSERT_EQ(m->Grid->currentRow(), 0);
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, how, "1"});
            ASSERT_EQ(run.exitCode, 0) << run.out;
            left = postest::ReadFile(file);
            messages.clear();
            QTest::mouseClick(m->btnDelete, Qt::LeftButton);
            EXPECT_EQ(messages, std::vector<std::string>{"Error: The variant could not be deleted: the record was removed "
                                                         "at another terminal meanwhile. Nothing was changed."});
            m->btnCancel->click();
        });
        ed.MatrixClick();
        EXPECT_FALSE(left.empty());
        EXPECT_TRUE(postest::ReadFile(file) == left) << ::testing::PrintToString(ReadRows(file, "PLUNUM,ID,ONHAND", true));
        ed.close();
        editor.reset();
    }
}

TEST(VariantText, JoinsTheValuesThatAreNotBlank) {
    EXPECT_EQ(VariantText("Red", "", "XL"), "Red/XL");
    EXPECT_EQ(VariantText(" ", "M", " "), "M");
    EXPECT_EQ(VariantText("", "", ""), "");
}

// ------------------------------------------------------------------------- renumbering

TEST_F(ItemEditor, RenumberingMovesMenusAndHistoryAndTellsTheServerNewThenOld) {
    {   // sales history of items 1 and 2, its index kept
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("Plusa100.dbf");
        t.Open();
        NtxOpenIndex(t, JoinPath(data, "PLUSA100.NTX"));
        for (const auto& row : {std::pair{"1", "20261201"}, {"1", "20261202"}, {"2", "20261202"}})
            PostRecord(t, true, [&] {
                t.FieldByName("PLU_NUM").SetAsString(std::string(15, ' ') + row.first);
                t.FieldByName("TR_DATE").SetAsString(row.second);
            });
        t.Close();
    }
    const auto menusBefore = ReadRows(Path("TOVNMENU.DBF"), "PLU_NUM");
    const auto buttons = std::count(menusBefore.begin(), menusBefore.end(), "PLU_NUM=1");
    ASSERT_GT(buttons, 0);
    TfPLUEdit& ed = Open();
    ASSERT_EQ(ed.CurrentCode(), "1");
    scans = {"a100"};
    ed.ChangeCode();
    EXPECT_EQ(ed.CurrentCode(), "A100") << (messages.empty() ? std::string() : messages.back()) << titles.size();
    const auto menus = ReadRows(Path("TOVNMENU.DBF"), "PLU_NUM");
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "PLU_NUM=A100"), buttons);
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "PLU_NUM=1"), 0);
    EXPECT_EQ(ReadRows(Path("Plusa100.dbf"), "PLU_NUM"),
              (std::vector<std::string>{"PLU_NUM=A100", "PLU_NUM=A100", "PLU_NUM=2"}));
    EXPECT_EQ(Item("A100", "CAPTION,UPDATEFLAG"), "CAPTION=Flat White|UPDATEFLAG=U");
    EXPECT_EQ(Item("1", "CAPTION"), "(none)");
    EXPECT_EQ(Notices(), (std::vector<std::string>{"A100", "1"}));
    // The same code again: nothing changes, nothing is sent.
    scans = {" A100 "};
    ed.ChangeCode();
    EXPECT_EQ(Notices().size(), 2u);
    // The item table keeps its code index: the editor finds the item by its new code.
    ed.close();
    editor.reset();
    headless::THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("A100"), C("4.50"));
}

TEST_F(ItemEditor, ACaptionChangeUpdatesTheMenusWhenAsked) {
    TfPLUEdit& ed = Open();
    ed.Move(2);   // item 2, one button on the main menu
    ASSERT_EQ(ed.CurrentCode(), "2");
    texts = {"Cappuccino Large"};
    ed.ChangeCaption();
    EXPECT_TRUE(Said("Update Menus: Update the menus with the new caption?"));
    EXPECT_TRUE(Said("Update Menu: Update menu item \".\" to \"Cappuccino Large\" ?"));
    EXPECT_EQ(Item("2", "CAPTION"), "CAPTION=Cappuccino Large");
    for (const std::string& folder : {data, TerminalDir()}) {   // the shared table and this terminal's copy
        const auto menus = ReadRows(JoinPath(folder, "TOVNMENU.DBF"), "PLU_NUM,TITLE,CAPTION");
        EXPECT_EQ(std::count(menus.begin(), menus.end(), "PLU_NUM=2|TITLE=Cappuccino Large|CAPTION=Cappuccino Large"), 1)
            << folder;
    }
    // Declined: the item changes, the menus do not.
    yesNoAnswer = false;
    texts = {"Cappuccino Small"};
    ed.ChangeCaption();
    EXPECT_EQ(Item("2", "CAPTION"), "CAPTION=Cappuccino Small");
    const auto menus = ReadRows(Path("TOVNMENU.DBF"), "PLU_NUM,CAPTION");
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "PLU_NUM=2|CAPTION=Cappuccino Large"), 1);
    // A caption the item holds but the menus' narrower fields do not: refused by a click on
    // the caption before the item or any button changes, never cut on the buttons.
    yesNoAnswer = true;
    messages.clear();
    const std::string wide = "Cappuccino Large with Extra Shot and Oat";   // 40 of the item's 50
    texts = {wide};
    const std::string menusWere = postest::ReadFile(Path("TOVNMENU.DBF"));
    QTest::mouseClick(ed.FieldButton("CAPTION"), Qt::LeftButton);
    EXPECT_TRUE(Said("Sorry: Menu caption must be at most 30 characters")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Item("2", "CAPTION"), "CAPTION=Cappuccino Small");
    EXPECT_EQ(postest::ReadFile(Path("TOVNMENU.DBF")), menusWere);
}

TEST_F(ItemEditor, ACodeInUseAnywhereIsRefused) {
    TfPLUEdit& ed = Open();
    // Only another item's stock code.
    scans = {"S2"};
    ed.ChangeCode();
    EXPECT_TRUE(Said("Error: PLU Number already in use."));
    // Added by another terminal after this one's cache refresh.
    {
        TOtherTerminal other([this] {
            TDbfTable t;
            t.SetDatabaseName(data);
            t.SetTableName("PLU__100.DBF");
            t.Open();
            for (const char* i : kItemIndexes) NtxOpenIndex(t, JoinPath(data, i));
            PostRecord(t, true, [&] {
                t.FieldByName("PLU_NUM").SetAsString(std::string(12, ' ') + "NEW9");
                t.FieldByName("CAPTION").SetAsString("Added elsewhere");
            });
            t.Close();
        });
    }
    messages.clear();
    scans = {"new9"};
    ed.ChangeCode();
    EXPECT_TRUE(Said("Error: PLU Number already in use."));
    EXPECT_EQ(ed.CurrentCode(), "1");
    EXPECT_TRUE(Notices().empty());
    // Adding: a used code asks again, a blank caption is refused until one is given.
    messages.clear();
    scans = {"new9", "NEW10"};
    texts = {"  ", "New Thing"};
    ed.AddItem();
    EXPECT_TRUE(Said("Error: PLU Number already in use."));
    EXPECT_TRUE(Said("Enter Valid Caption: A Valid Caption is required before saving the PLU details"));
    EXPECT_EQ(ed.CurrentCode(), "NEW10");
    EXPECT_EQ(Item("NEW10", "CAPTION,TAX,UPDATEFLAG"), "CAPTION=New Thing|TAX=1|UPDATEFLAG=U");
    EXPECT_EQ(Notices(), (std::vector<std::string>{"NEW10"}));
    // An empty code ends the add without a record.
    scans = {""};
    ed.AddItem();
    EXPECT_EQ(Count(Items("CAPTION"), "PLU_NUM=|"), 0);
}

TEST_F(ItemEditor, AnItemIsAddedWithItsCodeFromTheScanner) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    LIni->WriteBool("Scanner", "Enabled", true);
    LIni->WriteString("Scanner", "Port", name);
    WireItemEditor(*terminal);   // the program's scanner prompt, not the test's
    TfPLUEdit& ed = Open();
    TfKeyBoard* kb = terminal->KeyBoard.get();
    uitest::WhenShown(kb, [&] {
        ASSERT_EQ(write(master, "scan77\r", 7), 7);
        EXPECT_TRUE(uitest::WaitFor([&] { return kb->activeEdit() && kb->activeEdit()->text() == "scan77"; }));
        kb->key("btnOK")->click();
    });
    texts = {"Scanned Item"};
    ed.AddItem();
    EXPECT_EQ(ed.CurrentCode(), "SCAN77");
    EXPECT_EQ(Item("SCAN77", "CAPTION"), "CAPTION=Scanned Item");
    close(master);
    close(slave);
}

TEST_F(ItemEditor, AMenuRowHeldElsewhereStopsTheRenumberingBeforeAnythingChanges) {
    // Item 6 is on two menus; the second button is held by another terminal.
    const uint32_t second = RecordOf("TOVNMENU.DBF", "PLU_NUM", "6", 2);
    ASSERT_NE(second, 0u);
    auto other = std::make_unique<TOtherTerminal>([this, second] {
        static TDbfTable t;   // stays open in the child while it holds the lock
        t.SetDatabaseName(data);
        t.SetTableName("TOVNMENU.DBF");
        t.Open();
        if (!t.RLock(second)) throw EPosError("no lock");
    });
    TfPLUEdit& ed = Open();
    ed.GoToRecord(RecordOf("PLU__100.DBF", "PLU_NUM", "6"));
    ASSERT_EQ(ed.CurrentCode(), "6");
    scans = {"B6"};
    ed.ChangeCode();
    EXPECT_TRUE(Said("0 menu button(s) and 0 sales history row(s) already carry the new code."));
    EXPECT_EQ(ed.CurrentCode(), "6");
    EXPECT_EQ(Item("6", "CAPTION"), "CAPTION=Orange Juice");
    const auto menus = ReadRows(Path("TOVNMENU.DBF"), "PLU_NUM");
    EXPECT_EQ(std::count(menus.begin(), menus.end(), "PLU_NUM=6"), 2);   // nothing half done
    EXPECT_TRUE(Notices().empty());
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("stopped at the locks"), std::string::npos);
    // Once the other terminal lets go, the renumbering goes through whole.
    other.reset();
    scans = {"B6"};
    ed.ChangeCode();
    EXPECT_EQ(ed.CurrentCode(), "B6");
    const auto after = ReadRows(Path("TOVNMENU.DBF"), "PLU_NUM");
    EXPECT_EQ(std::count(after.begin(), after.end(), "PLU_NUM=B6"), 2);
}

// ------------------------------------------------------------------------- limits

TEST_F(ItemEditor, Limits) {
    TfPLUEdit& ed = Open();
    const std::string ten = "10000";
    struct TCase {
        int ScaleType;
        int UseThisPlu;
        const char* Price;
        const char* Stored;
    } cases[] = {{0, 1, "10000", "10000.0"}, {1, 0, "10000", "10000.0"}, {1, 1, "10000", "4.5"}, {1, 1, "9999.99", "9999.99"}};
    for (const TCase& c : cases) {
        Config().PrintScale.ScaleType = c.ScaleType;
        ed.ListChosen("PRNSCALE", c.UseThisPlu);
        amounts = {C("4.50")};
        ed.EditField("PRICE1");   // back to 4.50 first
        messages.clear();
        amounts = {C(c.Price)};
        ed.EditField("PRICE1");
        ASSERT_TRUE(ed.PostPending());
        EXPECT_EQ(Item("1", "PRICE1"), std::string("PRICE1=") + c.Stored) << c.ScaleType << c.UseThisPlu << c.Price;
        EXPECT_EQ(Said("Error: Printing scale is used. The PLU price must be less than $10,000"), c.Stored[0] == '4');
    }
    // The code length with the scale in use.
    Config().PrintScale.ScaleType = 1;
    scans = {"12345"};
    ed.ChangeCode();
    EXPECT_TRUE(Said("Error: Printing scale is used. The PLU number must be 4 digits long."));
    EXPECT_EQ(ed.CurrentCode(), "1");
    Config().PrintScale.ScaleType = 0;

    // Picture names.
    EXPECT_TRUE(PictureNameFits(std::string(30, 'p')));
    EXPECT_FALSE(PictureNameFits(std::string(31, 'p')));

    // Menu codes: padded to 5, "No Menu" 5 blanks.
    EXPECT_EQ(StoredMenuCode("12"), "12   ");
    ed.ListChosen("MENU1", 1);
    ASSERT_TRUE(ed.PostPending());
    ed.ListChosen("MENU2", 0);
    ASSERT_TRUE(ed.PostPending());
    const auto raw = PythonLines("import dbfread,sys\n"
                                 "r=list(dbfread.DBF(sys.argv[1],raw=True))[0]\n"
                                 "print(repr(r['MENU1'].decode()[:5])+repr(r['MENU2'].decode()[:5]))\n",
                                 {Path("PLU__100.DBF")});
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], "'00001''     '");

    // Ctrl+F from any control opens the find prompt.
    titles.clear();
    for (QWidget* w : std::vector<QWidget*>{ed.FieldButton("PRICE1"), ed.FieldList("DEPT"), ed.Grid, ed.btnDone}) {
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    }
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Scan PLU number or ? for caption"), 4);
}

TEST_F(ItemEditor, AWiderFormStretchesThePagesButNotTheirLabelsAndFlags) {
    TfPLUEdit& ed = Open();
    QPushButton* price = ed.FieldButton("PRICE1");
    TDBCheckBox* disc = ed.FieldCheck("DISC");
    const QRect p0 = price->geometry(), d0 = disc->geometry();
    ed.resize(1010, ed.height());   // within 30 pixels: nothing moves
    EXPECT_EQ(price->geometry(), p0);
    ed.resize(1280, ed.height());
    EXPECT_EQ(price->width(), p0.width() * 1280 / 1024);
    EXPECT_EQ(price->x(), p0.x() * 1280 / 1024);
    EXPECT_EQ(disc->width(), d0.width());
    EXPECT_EQ(disc->x(), d0.x() * 1280 / 1024);
}

// The kitchen flags name the printers on this terminal's kitchen ports as the store server
// describes them; the priorities show all or the named ones, and are renamed in place.
TEST_F(ItemEditor, KitchenFlagsNameTheirPrintersAndPrioritiesShowAllOrNamed) {
    TRxTx set;
    set.AddTxFields({"PEER", "SET", "PRINTER", "NKITCHEN", "=", "Kitchen printer", "00 Back", "", "IDLE"});
    ASSERT_TRUE(Hub().SendQuery(set, 3));
    TRxTx bar;
    bar.AddTxFields({"PEER", "SET", "PRINTER", "NBAR", "=", "Bar docket printer", "00 Bar", "", "IDLE"});
    ASSERT_TRUE(Hub().SendQuery(bar, 3));
    Store->SetKitchenPrinterPort(1, "NKITCHEN");
    Store->SetKitchenPrinterPort(3, "NBAR");
    Store->SetKitchenPrinterPort(4, "NGONE");   // not known to the server
    Ini->SetPriorityName(2, "Starters");
    Ini->SetPriorityName(5, "Mains");
    headless::SetItem("1", {{"PRIORITY", "5"}});
    headless::SetItem("2", {{"PRIORITY", "7"}});

    TfPLUEdit& ed = Open();
    const std::vector<QString> want = {"KP 1 - Kitchen printer", "KP 2 - ", "KP 3 - Bar docket printer", "KP 4 - "};
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(ed.FieldCheck("KP" + std::to_string(n))->text(), want[static_cast<size_t>(n - 1)]);

    QComboBox* list = ed.FieldList("PRIORITY");
    auto shown = [list] {
        QStringList l;
        for (int i = 0; i < list->count(); ++i) l << list->itemText(i);
        return l;
    };
    ASSERT_EQ(ed.CurrentCode(), "1");
    EXPECT_EQ(ed.cbShowPriorities->currentText(), "All");
    EXPECT_EQ(list->count(), 100);
    EXPECT_EQ(list->currentText(), "Mains");
    ed.cbShowPriorities->setCurrentIndex(1);   // "Named Only": the selection is kept by its code
    EXPECT_EQ(shown(), (QStringList{"Starters", "Mains"}));
    EXPECT_EQ(list->currentText(), "Mains");

    ed.Move(2);   // item 2's priority 7 is unnamed: "All" again
    ASSERT_EQ(ed.CurrentCode(), "2");
    EXPECT_EQ(ed.cbShowPriorities->currentText(), "All");
    EXPECT_EQ(list->currentText(), "7");

    texts = {"Desserts"};
    ed.btnRenamePriority->click();
    EXPECT_EQ(titles.back(), "Enter New Priority Name");
    EXPECT_EQ(Ini->GetPriorityName(7), "Desserts");
    EXPECT_EQ(list->currentText(), "Desserts");
    texts = {"   "};   // a blank answer renames nothing
    ed.btnRenamePriority->click();
    EXPECT_EQ(Ini->GetPriorityName(7), "Desserts");
    ed.cbShowPriorities->setCurrentIndex(1);
    EXPECT_EQ(shown(), (QStringList{"Starters", "Mains", "Desserts"}));
    EXPECT_EQ(Item("2", "PRIORITY"), "PRIORITY=7");   // the item keeps its priority
    ed.Pages->setCurrentIndex(0);
    SavePicture(&ed, "item-editor-kitchen-printers.png");
}

TEST_F(ItemEditor, HiddenItemsStayHidden) {
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        t.GoTo(RecordOf("PLU__100.DBF", "PLU_NUM", "3"));
        PostRecord(t, false, [&] { t.FieldByName("PSTATUS").SetAsString("#"); });
        t.Close();
    }
    TfPLUEdit& ed = Open();
    for (int r = 0; r < ed.Grid->rowCount(); ++r) EXPECT_NE(ed.Grid->item(r, 0)->text(), "3");
    scans = {"3"};   // the cache still knows it; the editor does not show it
    ed.Find();
    EXPECT_TRUE(Said("Sorry: PLU Number not found."));
    EXPECT_EQ(ed.CurrentCode(), "1");
    EXPECT_EQ(QToAnsi(ed.FieldButton("PLU_NUM")->text()), "1");
}

// ------------------------------------------------------------------------- find

TEST_F(ItemEditor, FindByCaptionMatchesTextLiterallyAndByCode) {
    TfPLUEdit& ed = Open();
    for (const char* c : {"Cafe Latte", "50% Off", "500 Club", "a_b", "axb"}) {
        scans = {std::string("X") + std::to_string(ed.Grid->rowCount())};
        texts = {c};
        ed.AddItem();
    }
    ed.close();
    editor.reset();
    Open();
    auto hits = [&](const char* typed) {
        scans = {typed};
        editor->Find();
        std::vector<std::string> out;
        if (editor->Book->currentIndex() == 1)
            for (int i = 0; i < editor->CaptionList->count(); ++i) out.push_back(QToAnsi(editor->CaptionList->item(i)->text()));
        editor->Book->setCurrentIndex(0);
        return out;
    };
    EXPECT_EQ(hits("?caf"), (std::vector<std::string>{"Cafe Latte"}));
    EXPECT_EQ(hits("?50%"), (std::vector<std::string>{"50% Off"}));
    EXPECT_EQ(hits("?a_b"), (std::vector<std::string>{"a_b"}));
    messages.clear();
    EXPECT_TRUE(hits("?zzz").empty());
    EXPECT_TRUE(Said("Sorry!: No matching items found."));
    // A hit chosen positions the editor on it.
    scans = {"?latte"};
    editor->Find();
    const auto cafe = editor->CaptionList->findItems("Cafe Latte", Qt::MatchExactly);
    ASSERT_EQ(cafe.size(), 1);
    SavePicture(editor.get(), "item-editor-header.png");
    editor->CaptionHitChosen(editor->CaptionList->row(cafe.at(0)));
    EXPECT_EQ(editor->Book->currentIndex(), 0);
    EXPECT_EQ(QToAnsi(editor->FieldButton("CAPTION")->text()), "Cafe Latte");
    // By code and by stock code.
    scans = {"S7"};
    editor->Find();
    EXPECT_EQ(editor->CurrentCode(), "7");
    messages.clear();
    scans = {"NOPE"};
    editor->Find();
    EXPECT_TRUE(Said("Sorry: PLU Number not found."));
}

// ------------------------------------------------------------------------- close and locks

TEST_F(ItemEditor, APriceChangedAndClosedWithTheCloseBoxIsSavedAndSold) {
    TfPLUEdit& ed = Open();
    amounts = {C("7.25")};
    ed.EditField("PRICE1");
    EXPECT_EQ(QToAnsi(ed.FieldButton("PRICE1")->text()), "$7.25");
    EXPECT_EQ(Item("1", "PRICE1"), "PRICE1=4.5");   // not posted yet
    ed.close();   // the close box
    EXPECT_FALSE(ed.isVisible());
    EXPECT_EQ(Item("1", "PRICE1,UPDATEFLAG"), "PRICE1=7.25|UPDATEFLAG=U");
    EXPECT_FALSE(DM->tEditPLU.Active());
    editor.reset();
    headless::THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("1"), C("7.25"));
}

TEST_F(ItemEditor, AnItemHeldByAnotherTerminalOpensReadOnly) {
    const uint32_t rec = RecordOf("PLU__100.DBF", "PLU_NUM", "1");
    TOtherTerminal other([this, rec] {
        static TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        if (!t.RLock(rec)) throw EPosError("no lock");
    });
    TfPLUEdit& ed = Open();
    EXPECT_TRUE(Said("Item 1 is in use at another terminal."));
    EXPECT_TRUE(ed.ReadOnly());
    amounts = {C("9.99")};
    ed.EditField("PRICE1");
    ed.close();
    EXPECT_EQ(Item("1", "PRICE1"), "PRICE1=4.5");
    // The next item is free.
    editor.reset();
    TfPLUEdit& again = Open();
    again.Move(2);
    EXPECT_FALSE(again.ReadOnly());
}

// Another process packs the item table, or deletes an item, while the editor shows it (a
// program that does not wait for this terminal): the record the editor holds is cut off the
// file, holds another item, or is deleted. Whether the price was typed before or after,
// the manager is told in words, the editor can be left, and nothing is written: the item
// moved into the record keeps its own price, and the index files are not touched.
TEST_F(ItemEditor, AnItemMovedOrCutOffByAPackElsewhereIsNeverWrittenOver) {
    const std::string file = Path("PLU__100.DBF");
    struct TCase {
        const char* shown;   // the item the editor shows
        const char* how;     // "pack": the table packed without target; "mark": target deleted
        const char* target;
        bool typedFirst;     // the price typed before the other process, else after it
        bool done;           // left by Done, else by the close box
    };
    const TCase cases[] = {{"2", "pack", "1", true, false}, {"2", "pack", "2", true, true},
                           {"2", "mark", "2", true, false}, {"2", "pack", "1", false, true},
                           {"", "pack", "", true, true}};   // "": the last item, cut off the file
    // each case starts from the store as made
    std::map<std::string, std::string> start{{file, postest::ReadFile(file)}};
    for (const char* n : kItemIndexes) start[Path(n)] = postest::ReadFile(Path(n));
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " " + c.how + " " + c.target + (c.typedFirst ? " typed first" : " typed after") +
                     (c.done ? " Done" : " close box"));
        editor.reset();
        for (const auto& [path, bytes] : start) postest::WriteFile(path, bytes);
        TfPLUEdit& ed = Open();
        const std::vector<std::string> all = Items("PRICE1");
        ASSERT_GE(all.size(), 3u);
        const std::string last = all.back().substr(8, all.back().find('|') - 8);
        const std::string shown = *c.shown ? c.shown : last, target = *c.target ? c.target : last;
        const uint32_t rec = RecordOf("PLU__100.DBF", "PLU_NUM", target);
        ASSERT_GT(rec, 0u);
        // the item chosen in the grid
        int row = -1;
        for (int r = 0; r < ed.Grid->rowCount(); ++r)
            if (QToAnsi(ed.Grid->item(r, 0)->text()) == shown) row = r;
        ASSERT_GE(row, 0);
        ed.Grid->scrollToItem(ed.Grid->item(row, 0));
        QTest::mouseClick(ed.Grid->viewport(), Qt::LeftButton, {}, ed.Grid->visualItemRect(ed.Grid->item(row, 0)).center());
        ASSERT_EQ(ed.CurrentCode(), shown);
        QPushButton* price = ed.FieldButton("PRICE1");
        for (int i = 0; i < ed.Pages->count(); ++i)
            if (ed.Pages->widget(i)->isAncestorOf(price)) ed.Pages->setCurrentIndex(i);
        std::map<std::string, std::string> indexes;
        for (const char* n : kItemIndexes) indexes[n] = postest::ReadFile(Path(n));
        auto typePrice = [&] {
            amounts = {C("77.77")};
            QTest::mouseClick(price, Qt::LeftButton, {}, price->rect().center());
        };
        messages.clear();
        if (c.typedFirst) typePrice();
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, c.how, std::to_string(rec)});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::string left = postest::ReadFile(file);
        const std::vector<std::string> rows = Items("PRICE1");
        if (!c.typedFirst) {
            typePrice();
            SavePicture(&ed, "item-editor-item-moved-elsewhere.png");   // the item shown where it is now
        }
        if (c.done) QTest::mouseClick(ed.btnDone, Qt::LeftButton, {}, ed.btnDone->rect().center());
        else ed.close();
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Item " + shown +
                                                     " was removed or moved at another terminal while it was shown here. "
                                                     "What was typed was not saved, and no other item was changed."});
        EXPECT_FALSE(ed.isVisible());
        EXPECT_FALSE(DM->tEditPLU.Active());
        EXPECT_TRUE(postest::ReadFile(file) == left);
        EXPECT_EQ(Items("PRICE1"), rows);
        EXPECT_EQ(Count(rows, "PRICE1=77.77"), 0);
        for (const char* n : kItemIndexes) EXPECT_TRUE(postest::ReadFile(Path(n)) == indexes[n]) << n;
    }
}

// Another process packs the item table while the editor shows item 2, so that item 3 now
// sits at its record: a renumber finds item 2 by its code where it is now, and a delete is
// told in words and deletes neither item 3 nor any other.
TEST_F(ItemEditor, AnItemMovedByAPackElsewhereIsNeitherRenumberedNorDeleted) {
    const std::string file = Path("PLU__100.DBF");
    std::map<std::string, std::string> start{{file, postest::ReadFile(file)}};
    for (const char* n : kItemIndexes) start[Path(n)] = postest::ReadFile(Path(n));
    const char* const actions[] = {"renumber", "delete"};
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        editor.reset();
        for (const auto& [path, bytes] : start) postest::WriteFile(path, bytes);
        TfPLUEdit& ed = Open();
        int row = -1;
        for (int r = 0; r < ed.Grid->rowCount(); ++r)
            if (QToAnsi(ed.Grid->item(r, 0)->text()) == "2") row = r;
        ASSERT_GE(row, 0);
        QTest::mouseClick(ed.Grid->viewport(), Qt::LeftButton, {}, ed.Grid->visualItemRect(ed.Grid->item(row, 0)).center());
        ASSERT_EQ(ed.CurrentCode(), "2");
        const uint32_t rec = RecordOf("PLU__100.DBF", "PLU_NUM", "1");
        ASSERT_GT(rec, 0u);
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, "pack", std::to_string(rec)});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::vector<std::string> rows = Items("PRICE1");
        messages.clear();
        if (std::string(action) == "renumber") {
            scans = {"B200"};
            QPushButton* code = ed.FieldButton("PLU_NUM");
            QTest::mouseClick(code, Qt::LeftButton, {}, code->rect().center());
        } else {
            QPushButton* del = ed.findChild<QPushButton*>("nav6");
            ASSERT_NE(del, nullptr);
            QTest::mouseClick(del, Qt::LeftButton, {}, del->rect().center());
        }
        if (std::string(action) == "renumber") {
            // found by its code where it is now
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
            std::vector<std::string> want = rows;
            for (auto& r : want)
                if (r.rfind("PLU_NUM=2|", 0) == 0) r.replace(0, 10, "PLU_NUM=B200|");
            EXPECT_EQ(Items("PRICE1"), want);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Item 2 was removed or moved at another terminal while it was "
                                                         "shown here. What was typed was not saved, and no other item was changed."});
            EXPECT_EQ(Items("PRICE1"), rows);
        }
        ed.close();
        EXPECT_FALSE(ed.isVisible());
    }
}

// The navigator's last button (and next from there) shows the last item, which takes a
// price typed like any other: the end of the table is not taken for no item.
TEST_F(ItemEditor, TheLastItemIsShownAndTakesAPriceTyped) {
    TfPLUEdit& ed = Open();
    const int last = ed.Grid->rowCount() - 1;
    ASSERT_GT(last, 0);
    const std::string code = QToAnsi(ed.Grid->item(last, 0)->text());
    for (const char* button : {"nav4", "nav3"}) {   // ">|", then ">" on the last
        SCOPED_TRACE(button);
        QTest::mouseClick(ed.findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_EQ(ed.CurrentCode(), code);
        EXPECT_EQ(ed.FieldButton("CAPTION")->text(), ed.Grid->item(last, 1)->text());
        EXPECT_EQ(ed.Grid->currentRow(), last);
    }
    amounts = {C("8.75")};
    QTest::mouseClick(ed.FieldButton("PRICE1"), Qt::LeftButton);
    EXPECT_EQ(QToAnsi(ed.FieldButton("PRICE1")->text()), "$8.75");
    QTest::mouseClick(ed.btnDone, Qt::LeftButton);
    EXPECT_FALSE(ed.isVisible());
    EXPECT_EQ(Item(code, "PRICE1"), "PRICE1=8.75");
}

TEST_F(ItemEditor, TheNavigatorOpensTheEditorAndItsPagesAreDrawn) {
    Ini->WriteBoolSetting(126, true);
    Ini->WriteBoolSetting(124, true);   // the kitchen page in general retail too
    Config().PrintScale.ScaleType = 1;
    // Item 1 with notes and a picture for the pages' pictures.
    fs::create_directories(Hub().MediaPath());
    QImage cup(320, 240, QImage::Format_RGB32);
    cup.fill(QColor(110, 70, 40));
    {
        QPainter p(&cup);
        p.setBrush(QColor(240, 230, 210));
        p.drawEllipse(QPoint(160, 120), 90, 90);
    }
    ASSERT_TRUE(cup.save(AnsiToQ(Hub().MediaPath() + "cup.jpg"), "JPG"));
    headless::SetItem("1", {{"PICTURE", "cup.jpg"}, {"NOTES", "Served hot\r\nOat milk on request"}});
    OpenSetup();
    nav->OpenPage("Items");
    bool shown = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* ed = qobject_cast<TfPLUEdit*>(w);
        ASSERT_NE(ed, nullptr);
        shown = ed->windowTitle() == "Orvane POS PLU Editor";
        EXPECT_EQ(ed->Pages->tabText(ed->Pages->currentIndex()), "Prices");
        const char* names[] = {"kitchen", "prices", "item-extras", "notes", "picture", "web"};
        for (int i = 0; i < 6; ++i) {
            ed->Pages->setCurrentIndex(i);
            SavePicture(ed, std::string("item-editor-") + names[i] + ".png");
        }
        // Item 1 renumbered and priced, a new item added and priced, then "Done".
        Config().PrintScale.ScaleType = 0;
        scans = {"A1", "NEW5"};
        texts = {"Short Black"};
        amounts = {C("6.60"), C("2.20")};
        ed->ChangeCode();
        ed->EditField("PRICE1");
        ed->AddItem();
        ed->EditField("PRICE1");
        ed->btnDone->click();
    });
    nav->OpenPage("PLU Items");
    EXPECT_TRUE(shown);
    EXPECT_EQ(fPLUEdit, nullptr);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"A1", "1", "A1", "NEW5", "NEW5"}));
    // The terminal's copy of the menus follows, and the next sale prices both items.
    const auto local = ReadRows(JoinPath(TerminalDir(), "TOVNMENU.DBF"), "PLU_NUM");
    EXPECT_EQ(std::count(local.begin(), local.end(), "PLU_NUM=A1"), 1);
    EXPECT_EQ(std::count(local.begin(), local.end(), "PLU_NUM=1"), 0);
    headless::THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("A1"), C("6.60"));
    EXPECT_EQ(sale.SellOne("NEW5"), C("8.80"));
}

TEST_F(ItemEditor, EditPLUOpensOnTheItemOrSaysItIsNotThere) {
    std::string shownCode;
    auto closeWhenShown = [&] {
        uitest::WhenModal([&](QWidget* w) {
            auto* ed = qobject_cast<TfPLUEdit*>(w);
            ASSERT_NE(ed, nullptr);
            shownCode = ed->CurrentCode();
            ed->btnDone->click();
        });
    };
    closeWhenShown();
    EditPLU(" 7 ");
    EXPECT_EQ(shownCode, "7");
    closeWhenShown();
    EditPLU("zz9");
    EXPECT_TRUE(Said("Sorry: Could not find the requested PLU: \"zz9\""));
    EXPECT_EQ(shownCode, "1");
}

TEST_F(ItemEditor, NotesAndPicture) {
    TfPLUEdit& ed = Open();
    texts = {"First line", "Second line"};
    ed.InsertNoteLine();
    ed.InsertNoteLine();
    QTextCursor c = ed.Notes->textCursor();
    c.movePosition(QTextCursor::Start);
    ed.Notes->setTextCursor(c);
    ed.DeleteNoteLine();
    ASSERT_TRUE(ed.PostPending());
    EXPECT_EQ(PythonLines("import dbfread,sys\nprint(repr(list(dbfread.DBF(sys.argv[1]))[0]['NOTES']))\n",
                          {Path("PLU__100.DBF")}).at(0),
              "'Second line'");
    // A picture of the media folder chosen through the browser.
    const std::string media = Hub().MediaPath();
    fs::create_directories(media);
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(AnsiToQ(media + "cup.jpg"), "JPG"));
    ASSERT_TRUE(img.save(AnsiToQ(media + std::string(27, 'n') + ".jpg"), "JPG"));   // 31 characters
    for (const std::string& name : {std::string(27, 'n') + ".jpg", std::string("cup.jpg")}) {
        WhenBrowsingChoose(name);
        ed.SelectPicture();
    }
    EXPECT_TRUE(Said("Sorry!: Image file names are limited to 30 chars."));
    ASSERT_TRUE(ed.PostPending());
    EXPECT_EQ(Item("1", "PICTURE"), "PICTURE=cup.jpg");
    // Perl's XBase reads the memo through the DBT too.
    const auto perl = postest::RunProgram({"/usr/bin/perl", "-e",
                                           "use XBase; my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;"
                                           "my %r = $t->get_record_as_hash(0); print \"$r{NOTES}|$r{PICTURE}\";",
                                           Path("PLU__100.DBF")});
    EXPECT_EQ(perl.exitCode, 0) << perl.out;
    EXPECT_EQ(perl.out.substr(0, perl.out.find_last_not_of(' ') + 1), "Second line|cup.jpg");
    EXPECT_FALSE(ed.PictureBox->pixmap().isNull());
}

// ------------------------------------------------------------------------- picture browser

struct PictureBrowser : ItemEditor {
    TfImageBrowser* b = nullptr;
    std::string media;
    void SetUp() override {
        ItemEditor::SetUp();
        b = PLUEditLinks.ImageBrowser();
        ASSERT_NE(b, nullptr);
        media = Hub().MediaPath();
        fs::create_directories(media);
    }
    void MakePicture(const std::string& name, int w, int h, const char* format) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        ASSERT_TRUE(img.save(AnsiToQ(media + name), format));
    }
    void Select(const char* name) {
        const auto found = b->FileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        b->FileList->setCurrentItem(found.at(0));
    }
    void Run(std::function<void()> steps) {
        uitest::WhenModal([this, steps](QWidget*) {
            steps();
            b->btnOK->click();
        });
        b->Execute();
    }
};

TEST_F(PictureBrowser, ResizedCopiesAndTheirQuestions) {
    MakePicture("a.bmp", 300, 200, "BMP");
    MakePicture("b.jpg", 300, 200, "JPG");
    MakePicture("c.jpeg", 90, 60, "JPG");
    postest::WriteFile(media + "d.jpg", "\xFF\xD8\xFF not really a picture");
    postest::WriteFile(media + "notes.txt", "x");
    const auto bmpBefore = postest::ReadFile(media + "a.bmp");
    Run([&] {
        QStringList names;
        for (int i = 0; i < b->FileList->count(); ++i) names << b->FileList->item(i)->text();
        names.sort();
        EXPECT_EQ(names, (QStringList{"a.bmp", "b.jpg", "c.jpeg", "d.jpg"}));
        // A BMP: a JPEG copy beside it, no question.
        Select("a.bmp");
        b->btnResize->click();
        EXPECT_TRUE(b->pResize->isVisible());
        EXPECT_EQ(b->btnResize->text(), "Save");
        b->SetScale(30);
        EXPECT_EQ(b->PreviewSize(), QSize(110, 74));   // 1/e of 300 x 200
        EXPECT_EQ(b->windowTitle().right(10), "(110 x 74)");
        SavePicture(b, "picture-browser.png");
        b->btnResize->click();
        EXPECT_EQ(b->Selected(), "a.jpg");
        EXPECT_FALSE(b->pResize->isVisible());
        // A JPEG: asked, then replaced; a width beyond 8000 is held there.
        messages.clear();
        Select("b.jpg");
        b->btnResize->click();
        EXPECT_TRUE(Said("Confirm: It can't be undone, and it will permanently change the picture file"));
        b->eWidth->setText("100000");
        b->WidthChanged();
        EXPECT_EQ(b->eWidth->text(), "8000");
        EXPECT_EQ(b->eHeight->text(), "5333");
        b->eWidth->setText("150");
        b->WidthChanged();
        EXPECT_EQ(b->eHeight->text(), "100");
        b->btnResize->click();
        // ".jpeg" is previewed like ".jpg".
        Select("c.jpeg");
        EXPECT_EQ(b->PreviewSize(), QSize(90, 60));
        // A damaged picture: told, and the one shown stays.
        messages.clear();
        Select("d.jpg");
        EXPECT_TRUE(Said("Sorry!: Cannot read picture d.jpg"));
        EXPECT_EQ(b->Selected(), "c.jpeg");
        Select("a.jpg");
    });
    EXPECT_EQ(b->SelectedFile(), media + "a.jpg");
    EXPECT_EQ(postest::ReadFile(media + "a.bmp"), bmpBefore);
    EXPECT_EQ(QImageReader(AnsiToQ(media + "a.jpg")).size(), QSize(110, 74));
    EXPECT_EQ(QImageReader(AnsiToQ(media + "b.jpg")).size(), QSize(150, 100));
}

TEST_F(PictureBrowser, SearchBringsAPictureInAndAsksBeforeReplacingOne) {
    MakePicture("e.jpg", 40, 30, "JPG");
    const std::string outside = dir.path() + "/outside";
    fs::create_directories(outside);
    QImage big(64, 48, QImage::Format_RGB32);
    big.fill(Qt::green);
    ASSERT_TRUE(big.save(AnsiToQ(outside + "/e.jpg"), "JPG"));
    ASSERT_TRUE(big.save(AnsiToQ(outside + "/f.bmp"), "BMP"));
    std::string pick;
    b->AskPictureFile = [&pick](QWidget*) { return AnsiToQ(pick); };
    Run([&] {
        pick = outside + "/f.bmp";
        b->btnSearch->click();
        EXPECT_EQ(b->Selected(), "f.bmp");
        yesNoAnswer = false;
        pick = outside + "/e.jpg";
        b->btnSearch->click();
        EXPECT_TRUE(Said("Confirm: Replace the picture e.jpg?"));
        EXPECT_EQ(QImageReader(AnsiToQ(media + "e.jpg")).size(), QSize(40, 30));
        yesNoAnswer = true;
        b->btnSearch->click();
        EXPECT_EQ(QImageReader(AnsiToQ(media + "e.jpg")).size(), QSize(64, 48));
    });
    EXPECT_EQ(QImageReader(AnsiToQ(media + "f.bmp")).size(), QSize(64, 48));
    EXPECT_EQ(b->SelectedFile(), media + "e.jpg");
}

TEST(PictureSizes, FactorsAndHeldSides) {
    EXPECT_NEAR(PreviewFactor(30), 0.3679, 0.0001);
    EXPECT_EQ(ScaledSide(1000, 0), 1000);
    EXPECT_EQ(ScaledSide(1000, 100), 36);
    EXPECT_EQ(LinkedSide(100000, 300, 200), 5333);
    EXPECT_EQ(SideFromText("abc"), 1);
    EXPECT_EQ(SideFromText("99999999999999"), kPictureSideMax);
    EXPECT_EQ(JpegNameOf("x.y/a.bmp"), "x.y/a.jpg");
    EXPECT_TRUE(IsPreviewablePicture("A.JPEG"));
    EXPECT_FALSE(IsListedPicture("a.gif"));
}

} // namespace
