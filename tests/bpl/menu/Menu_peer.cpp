// The touch-menu model against its peers: the menu table read back by dbfread and Perl's
// XBase, saves from another process racing the copy, menus built from the departments,
// and the count-down table against the store-server peer and a scripted server.
#include <sys/wait.h>
#include <unistd.h>

#include "ScriptedServer.h"
#include "MenuStore.h"
#include "TestValues.h"

namespace {

using namespace selltest;

// The closing status line of the scripted replies below, with S between the fields.
const std::string kOk = "STAT" + S + "OK" + S + "\r\n";

// Live records of a table in file order, one line each: "MENU_NO|ITEM_NO|TITLE|L_PLU|PLU_NUM|CAPTION|MIN|MAX|PIZZA".
std::vector<std::string> DbfreadMenus(const std::string& path) {
    // The path goes in as a program argument, so it needs no quoting. dbfread gives None for a
    // blank number or logical field, which is why the expected lines hold that word, while a blank
    // text field prints as nothing.
    auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                  "import dbfread,sys\n"
                                  "for r in dbfread.DBF(sys.argv[1], encoding='cp437'):\n"
                                  "    print('|'.join(str(r[f]) for f in ('MENU_NO','ITEM_NO','TITLE','L_PLU','PLU_NUM','CAPTION','MIN','MAX','PIZZA')))\n",
                                  path});
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the caller gets whatever lines were printed.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Perl's XBase walks the NTX: "" when every key names its record's MENU_NO + ITEM_NO, the
// keys ascend and every live record is keyed once; else what is wrong.
std::string NtxDisagrees(const std::string& dbf, const std::string& ntx) {
    // The index stores record numbers from 1 and get_record counts from 0, hence the $v - 1. The
    // expected key is padded to 5 and 3 characters, so menu 00001 with item 001 must be keyed
    // 00001001. Equal neighbouring keys pass the order check. A deleted record may be keyed or
    // not, but a key that points to it must still match its fields.
    auto r = postest::RunProgram({"/usr/bin/perl", "-e",
                                  "use strict; use XBase; use XBase::Index;\n"
                                  "my $t = XBase->new(name => $ARGV[0]) or die XBase->errstr;\n"
                                  "my $ix = XBase::Index->new($ARGV[1], 'type' => 'C') or die XBase::Index->errstr;\n"
                                  "$ix->prepare_select; my %seen; my $last = '';\n"
                                  "while (my ($k, $v) = $ix->fetch) {\n"
                                  "  my ($d, $m, $i) = $t->get_record($v - 1, 'MENU_NO', 'ITEM_NO');\n"
                                  "  my $f = sprintf('%-5s%-3s', $m, $i);\n"
                                  "  print \"key $k names $f\\n\" if $k ne $f;\n"
                                  "  print \"$k after $last\\n\" if $k lt $last;\n"
                                  "  $last = $k; $seen{$v}++ }\n"
                                  "for my $n (0 .. $t->last_record) { my ($d) = $t->get_record($n);\n"
                                  "  print 'record ', $n + 1, \" keyed \", ($seen{$n + 1} // 0), \"\\n\" if !$d && ($seen{$n + 1} // 0) != 1 }\n",
                                  dbf, ntx});
    // A failed run gets a prefix, so that a script that died without printing cannot pass for the
    // empty string that means agreement.
    return r.exitCode == 0 ? r.out : "perl failed: " + r.out;
}

struct MenuPeer : TMenuStore {
    // The names are resolved against the folder because the copy's letter case on disk may differ
    // from the one asked for.
    std::string LocalDbf() { return ResolveFileName(TerminalDir(), "tovnmenu.dbf"); }
    std::string LocalNtx() { return ResolveFileName(TerminalDir(), "tovnmenu.ntx"); }
};

TEST_F(MenuPeer, MkstoreMenusReadBackWithCaptions) {
    const auto lines = DbfreadMenus(LocalDbf());   // copied when the model was made
    ASSERT_GE(lines.size(), 27u);
    // A title record has no code and a blank L_PLU and PIZZA, while a button has "." as its title
    // and blank MIN and MAX.
    EXPECT_EQ(lines[0], "00001|000|Main|None|||0|1|None");
    EXPECT_EQ(lines[1], "00001|001|.|True|1|Flat White|None|None|0");
    EXPECT_EQ(NtxDisagrees(LocalDbf(), LocalNtx()), "");
    std::vector<std::string> names;
    model->LoadMenuNames(names, true, false);
    EXPECT_EQ(names, (std::vector<std::string>{"00001=Main\t0\t1\t64", "00002=Bar\t0\t1\t64", "00003=Bakery\t0\t1\t0",
                                               "00004=Sides\t1\t2\t0"}));
    TPosMenuList list;
    model->LoadMenu("00001", list);
    ASSERT_EQ(list.size(), 15u);
    // With L_PLU false, PLU_NUM holds a menu number instead of an item code, so this button leads
    // to menu 00003, which is loaded next.
    EXPECT_FALSE(list[13]->L_PLU);   // opens the sub-menu
    EXPECT_EQ(list[13]->PLU_NUM, "00003");
    model->LoadMenu("00003", list);
    EXPECT_EQ(list[1]->PizzaNo, "1");   // Toast opens the builder
    model->ReleaseItems(list);
}

TEST_F(MenuPeer, SwappedAndRemovedButtonsAreRenumbered) {
    WriteMenus(MenuRecords("00001", "Main", {"1", "2", "3"}));
    // Field 1 is ITEM_NO and field 4 is PLU_NUM. getline yields no field after a final bar, but
    // PIZZA is last and prints at least None, so nothing is lost when a line is joined again.
    auto split = [](const std::string& line) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, '|');) f.push_back(x);
        return f;
    };
    const auto before = DbfreadMenus(SharedTable());
    TPosMenuList list;
    model->LoadMenu("00001", list);
    // Just the list order changes here. SaveMenu takes the item numbers from the positions in the
    // list, so the second button becomes 001.
    std::swap(list[1], list[2]);
    model->SaveMenu(list, nullptr);
    auto expected = before;
    for (int i : {1, 2}) {   // the contents trade places, the positions stay
        // 3 - i swaps the two rows: for i = 1 the contents come from row 2 and the ITEM_NO from
        // row 1. The title in row 0 stays as it was.
        auto f = split(before[static_cast<size_t>(3 - i)]);
        f[1] = split(before[static_cast<size_t>(i)])[1];
        std::string line;
        for (size_t k = 0; k < f.size(); ++k) line += (k ? "|" : "") + f[k];
        expected[static_cast<size_t>(i)] = line;
    }
    EXPECT_EQ(DbfreadMenus(SharedTable()), expected);
    EXPECT_EQ(DbfreadMenus(LocalDbf()), expected);   // and copied

    TPosMenuList removed;
    // After the swap the list runs title, 2, 1, 3, so this takes out code 2. The rest closes up:
    // code 1 becomes 001 and code 3 becomes 002.
    removed.Add(list[1]);
    list.erase(list.begin() + 1);
    model->SaveMenu(list, &removed);
    // SaveMenu leaves the removed list empty, so the same buttons are not handed over for deletion
    // a second time.
    EXPECT_TRUE(removed.empty());
    std::vector<std::string> items;
    for (const auto& l : DbfreadMenus(SharedTable())) items.push_back(split(l)[1] + "=" + split(l)[4]);
    // Sorting keeps the check to numbers and codes, whatever places the records hold in the file.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"000=", "001=1", "002=3"}));
    EXPECT_EQ(NtxDisagrees(LocalDbf(), LocalNtx()), "");
    model->ReleaseItems(list);
    model->DeleteMenu("00001");
    // The table can be empty because WriteMenus left this one menu in it. The title record goes
    // together with the buttons.
    EXPECT_TRUE(DbfreadMenus(SharedTable()).empty());
    EXPECT_FALSE(model->MenuExists("00001"));
}

// One version of menu 00002: a title and five buttons captioned with the version's letter.
void SaveVersion(TZelMenu& m, char letter, const std::string& menu = "00002") {
    TPosMenuList list;
    m.LoadMenu(menu, list);
    if (list.empty()) {
        m.AddMenu({}, list, "Racing");
        // AddMenu with no names picks 00001, so the title is given the wanted number before the
        // save.
        list[0]->MENU_NO = menu;
    }
    // Buttons are added but not taken away. Whole wants exactly six entries, so the menu must not
    // start with more than five buttons.
    while (list.size() < 6) {
        TPosMenuItem* b = m.NewItem();
        b->MENU_NO = menu;
        b->L_PLU = true;
        list.Add(b);
    }
    for (size_t i = 1; i < list.size(); ++i) {
        list[i]->Caption = std::string(1, letter) + std::to_string(i);
        list[i]->PLU_NUM = std::to_string(i);
    }
    m.SaveMenu(list, nullptr);
    m.ReleaseItems(list);
}

// True when the menu has five buttons 001..005 all captioned with one letter.
bool Whole(TZelMenu& m, const std::string& menu = "00002") {
    TPosMenuList list;
    m.LoadMenu(menu, list);
    // The size is checked first, because list[1] below must exist. Each button is then held
    // against the first one's letter: A1, A2, B3 fails at the third. An empty caption fails too,
    // since its [0] is a zero character.
    bool ok = list.size() == 6;
    for (size_t i = 1; ok && i < list.size(); ++i)
        ok = list[i]->Caption == std::string(1, list[1]->Caption[0]) + std::to_string(i) &&
             list[i]->ITEM_NO == "00" + std::to_string(i);
    m.ReleaseItems(list);
    return ok;
}

// Forks a process that saves the menu in a loop from its own terminal folder.
pid_t SaverProcess(const std::string& terminal, const std::string& menu, int rounds) {
    std::filesystem::create_directories(terminal);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    int code = 0;
    try {
        // The folder is set before the model is made, because making a model already copies the
        // table there. The variable changes in the child alone, so the parent keeps its own
        // terminal folder.
        setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
        TZelMenu m(true);
        for (int i = 0; i < rounds; ++i) SaveVersion(m, i % 2 ? 'B' : 'A', menu);
    } catch (...) {
        // An exception must not leave the child's code, so it is turned into exit status 3, which
        // the parent reads from waitpid.
        code = 3;
    }
    // _exit ends the child on the spot. Returning would run the rest of the test a second time,
    // and a normal exit would run the exit handlers and static destructors inherited from the
    // parent.
    _exit(code);
}

TEST_F(MenuPeer, CopiesNeverSeeHalfASaveOfAnotherProcess) {
    // The first save is done before the fork, so that the menu is already whole when the earliest
    // copy is checked.
    SaveVersion(*model, 'A');
    const pid_t child = SaverProcess(dir.path() + "/other", "00002", 40);
    ASSERT_GT(child, 0);
    int torn = 0;
    for (int i = 0; i < 100; ++i) {
        model->CopyMenuTable();
        // The title and buttons may be from either version, A or B, but must all be from one. The
        // copy is read here through its index.
        if (!Whole(*model)) ++torn;
        // The index of the copy walks every live record once.
        TDbfTable t;
        t.SetTableName(LocalDbf());
        t.SetReadOnly(true);
        t.Open();
        NtxOpenIndex(t, "TOVNMENU.NTX");
        uint32_t physical = 0, keyed = 0;
        // Index -1 walks the records in file order and index 0 walks them by key. A table and an
        // index from different moments would give different counts.
        t.SetActiveIndex(-1);
        for (t.First(); !t.Eof(); t.Next()) ++physical;
        t.SetActiveIndex(0);
        for (t.First(); !t.Eof(); t.Next()) ++keyed;
        t.Close();
        if (physical != keyed) ++torn;
    }
    int status = 0;
    // The child is waited for before the checks, so that it is gone when they run and the last
    // copy below meets no more saves.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(torn, 0);
    model->CopyMenuTable();
    EXPECT_TRUE(Whole(*model));
    EXPECT_EQ(NtxDisagrees(LocalDbf(), LocalNtx()), "");
}

TEST_F(MenuPeer, TwoProcessesSavingDifferentMenusKeepBoth) {
    const pid_t child = SaverProcess(dir.path() + "/other", "00002", 25);
    ASSERT_GT(child, 0);
    // Menu 00005 is not among the four that mkstore makes, so the first round adds it while the
    // child rewrites 00002 in the same shared table.
    for (int i = 0; i < 25; ++i) SaveVersion(*model, i % 2 ? 'D' : 'C', "00005");
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The copy made by the parent's last save may be older than the child's last one, so the table
    // is copied once more before both menus are checked.
    model->CopyMenuTable();
    EXPECT_TRUE(Whole(*model, "00002"));
    EXPECT_TRUE(Whole(*model, "00005"));
    EXPECT_TRUE(model->MenuExists("00001"));
    EXPECT_EQ(NtxDisagrees(LocalDbf(), LocalNtx()), "");
}

// ------------------------------------------------------------------- departments

struct DepartmentMenus : MenuPeer {
    void SetUp() override {
        MenuPeer::SetUp();
        // Department 0 is added with one item in it, so that the tests can show it gets neither a
        // menu nor a button. The number is right-aligned in five characters.
        dm->AppendRecord(dm->tTrSum, {"CATEG", "NUMBR", "DESCRIP"}, {"1", "    0", "Loose"});
        Item("60", "Loose tea", "1.00", {{"DEPT", "0"}});
        hub->OnSplashMessage = [this](const std::string& t) { splashes.push_back(t); };
    }
    std::vector<std::string> splashes;
    std::vector<std::string> Names() {
        std::vector<std::string> n;
        model->LoadMenuNames(n, false, false);
        return n;
    }
    // Gives the codes behind the title. A menu that does not exist gives an empty result just like
    // one without buttons, so the tests check Names as well.
    std::vector<std::string> Codes(const std::string& menu) {
        TPosMenuList list;
        model->LoadMenu(menu, list);
        std::vector<std::string> c;
        for (size_t i = 1; i < list.size(); ++i) c.push_back(list[i]->PLU_NUM);
        model->ReleaseItems(list);
        return c;
    }
};

TEST_F(DepartmentMenus, UpdateCreatesOnlyTheMissingMenus) {
    // The existing name differs from the department Coffee in its first letter's case and still
    // counts as its menu. Only Drinks and Food are added, with the next numbers 00003 and 00004.
    std::vector<TMenuRecord> r = {{"00001", "000", "Main"}, {"00002", "000", "coffee"}};
    r[0].Flags = 64;
    WriteMenus(r);
    const auto files = Files(data);
    model->CreateMainMenu(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"00001=Main", "00002=coffee", "00003=Drinks", "00004=Food"}));
    EXPECT_TRUE(Codes("00001").empty());   // the main menu is not touched
    EXPECT_EQ(splashes.front(), "Creating menus...");
    EXPECT_EQ(Files(data), files);
}

TEST_F(DepartmentMenus, StartNewThenItemsIntoTheirMenus) {
    const auto files = Files(data);
    // With true the old menus are dropped and numbering starts again at 00001. The main menu gets
    // one button for each department menu, with the menu's number as its code, and those menus
    // stay empty until UpdateDepartmentMenus.
    model->CreateMainMenu(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"00001=Main Menu", "00002=Coffee", "00003=Drinks", "00004=Food"}));
    EXPECT_EQ(Codes("00001"), (std::vector<std::string>{"00002", "00003", "00004"}));
    for (const char* m : {"00002", "00003", "00004"}) EXPECT_TRUE(Codes(m).empty()) << m;
    std::vector<std::string> main;
    model->LoadMenuNames(main, true, true);
    EXPECT_EQ(main, (std::vector<std::string>{"00001=Main Menu\t0\t0\t64"}));

    model->UpdateDepartmentMenus();
    // mkstore's items: departments 1, 2, 3 repeat every twelve items.
    EXPECT_EQ(Codes("00002"), (std::vector<std::string>{"1", "2", "3", "4", "5", "13", "14", "15", "16", "17"}));
    EXPECT_EQ(Codes("00003"), (std::vector<std::string>{"6", "7", "8", "18", "19", "20"}));
    EXPECT_EQ(Codes("00004"), (std::vector<std::string>{"9", "10", "11", "12"}));
    TPosMenuList list;
    model->LoadMenu("00004", list);
    EXPECT_EQ(list[1]->Caption, "Toast");
    EXPECT_EQ(list[1]->Title, "Toast");
    EXPECT_TRUE(list[1]->L_PLU);
    model->ReleaseItems(list);
    const auto once = DbfreadMenus(SharedTable());
    // A second run must find the items already in their menus and leave the table as it was,
    // record for record.
    model->UpdateDepartmentMenus();
    EXPECT_EQ(DbfreadMenus(SharedTable()), once);
    // The bars on both sides make the match exact, so a longer code that contains 60 would not be
    // hit.
    for (const auto& l : once) EXPECT_EQ(l.find("|60|"), std::string::npos) << l;   // department 0: no button
    EXPECT_EQ(Files(data), files);   // no index or other file left beside the tables
}

// ------------------------------------------------------------------- count-down

struct CountDownPeer : MenuPeer {
    void SetUp() override {
        MenuPeer::SetUp();
        Item("50", "Pie", "5.00", {{"COUNTDOWN", "T"}});
        // The slice counts down item 50 through its link, with a factor of 0 per sale.
        Item("51", "Pie slice", "1.50", {{"LINK_PLU", "50"}, {"QTYPERSALE", "0"}});
        Ini->SetShopLocal(false);
        Open();
        StartPeer();
        ASSERT_TRUE(Peer({"PEER", "SET", "COUNTDOWN", "100", "50", "=", "10.000", "Pie", "2"}));
        ASSERT_TRUE(Peer({"PEER", "SET", "COUNTDOWN", "100", "52", "=", "3.000", "Cake", "0"}));
    }
    // Refreshes first, so the figure is the server's and not one remembered from before. -1 stands
    // for a code that is not in the table, which keeps it apart from a quantity of 0.
    Currency Left(const std::string& code) {
        model->RefreshCountDown();
        Currency q, r;
        return model->GetCountDown(code, q, r) ? q : Currency(-1);
    }
};

TEST_F(CountDownPeer, SummaryFillsTheTableAndDropsCodesItNoLongerHas) {
    model->RefreshCountDown();
    const auto& t = model->CountDownTable();
    ASSERT_EQ(t.size(), 3u);
    // Row 0 holds the column headings, so the data starts at row 1 with a running number in its
    // first column.
    EXPECT_EQ(t[0], (TCountDownRow{"", "PLU #", "Caption", "Quantity", "Reorder"}));
    EXPECT_EQ(t[1], (TCountDownRow{"1", "50", "Pie", "10.000", "2"}));
    Currency q, r;
    // Blanks around the code are ignored, and an empty code is not found.
    EXPECT_TRUE(model->GetCountDown(" 52 ", q, r));
    EXPECT_EQ(q, Currency(3));
    EXPECT_FALSE(model->GetCountDown("", q, r));
    // A server that no longer lists 52.
    std::filesystem::create_directories(dir.path() + "/peer2");
    postest::TStorePeerProcess other(dir.path() + "/peer2");
    // The link is closed before the port changes and then connected again. From here the Peer
    // commands reach the second server, which starts without the first one's quantities.
    link.Disconnect();
    link.SetClientPort(other.Port());
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(Peer({"PEER", "SET", "COUNTDOWN", "100", "50", "=", "9.000", "Pie", "2"}));
    model->RefreshCountDown();
    // The summary replaces the table instead of being merged into it: code 52 is gone and the
    // header and one row are left.
    ASSERT_EQ(model->CountDownTable().size(), 2u);
    EXPECT_EQ(model->CountDownTable()[1][3], "9.000");
    EXPECT_FALSE(model->GetCountDown("52", q, r));
}

TEST_F(CountDownPeer, LinkedRefundAndPlainReductions) {
    TSellItem& slice = Sale().Items(1);
    slice.CODE = "51";
    slice.LinkPlu = "50";
    slice.QtyPerSale = Currency();
    // The requests so far are kept so that the comparison shows that nothing was sent. 2 sold
    // times a factor of 0 is 0, which needs no exchange, yet the line still counts as a count-down
    // item.
    const std::string before = Requests();
    EXPECT_EQ(model->ReduceCountDownForItem(slice, Currency(2)), Currency());
    EXPECT_EQ(Requests(), before);   // factor 0: nothing sent
    EXPECT_TRUE(model->IsCountDownItem(slice));

    TSellItem& pie = Sale().Items(2);
    pie.CODE = "50";
    EXPECT_EQ(model->ReduceCountDown("50", Currency(3)), Currency(3));
    EXPECT_EQ(Left("50"), Currency(7));
    hub->SetRefund(true);
    // In a refund the sign is turned twice: 2 goes out as -2, and the -2 granted comes back as 2.
    // The server's 7 thus rises to 9.
    EXPECT_EQ(model->ReduceCountDownForItem(pie, Currency(2)), Currency(2));   // -2 given back, negated
    hub->SetRefund(false);
    EXPECT_NE(Requests().find("COUNTDOWN" + S + "REDUCEBY" + S + "50" + S + "-2.000"), std::string::npos);
    EXPECT_EQ(Left("50"), Currency(9));
    // 20 is more than the 9 left, so nothing is granted and zero comes back. The unknown code
    // below gives zero as well, so the result alone does not tell a refusal from a failure.
    EXPECT_EQ(model->ReduceCountDown("50", Currency(20)), Currency());   // the peer grants all or nothing
    EXPECT_EQ(model->ReduceCountDown("77", Currency(1)), Currency());     // unknown: a failed exchange
}

TEST_F(CountDownPeer, ADeletedLineGivesItsCountDownBackBeforeAnySummary) {
    EXPECT_EQ(model->CountDownTable().size(), 2u);   // the header and the empty row: never refreshed
    ASSERT_TRUE(Sell("50"));
    EXPECT_EQ(Left("50"), Currency(9));
    // The sale took one, from 10 to 9, and deleting its line gives that one back, so the next
    // reading is 10 again.
    main->DeleteItem(1, false, true);
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(Left("50"), Currency(10));
}

struct CountDownScripted : MenuPeer {
    std::unique_ptr<TScriptedServer> server;
    void SetUp() override {
        MenuPeer::SetUp();
        server = std::make_unique<TScriptedServer>();
        link.ServerAddress = "127.0.0.1";
        link.SetClientPort(server->Port());
        link.ConnectWindowMs = 2000;
        ASSERT_TRUE(link.Connect());
    }
    void TearDown() override {
        // The link is closed while the server still exists, and both are done with before the base
        // class takes down what they were set up on.
        link.Disconnect();
        server.reset();
        MenuPeer::TearDown();
    }
    int Shown() {
        return static_cast<int>(std::count(messages.begin(), messages.end(), "Refresh CountDown: Malformed server response"));
    }
};

TEST_F(CountDownScripted, AMalformedSummaryKeepsTheTableAndIsShownOncePerRun) {
    // The good reply has a data line with its fifth field and a closing DATA line before the
    // status. The cut one has neither, although its status still says OK, so the status alone does
    // not make a summary valid.
    const std::string good = "DATA\r\n50" + S + "Pie" + S + "4.000" + S + "1" + S + "x\r\n" + S + "DATA\r\n" + kOk;
    const std::string cut = "DATA\r\n50" + S + "Pie" + S + "1.000" + S + "1\r\n" + kOk;
    server->SetReply(good);
    model->RefreshCountDown();
    ASSERT_EQ(model->CountDownTable().size(), 2u);
    EXPECT_EQ(model->CountDownTable()[1][4], "1" + S + "x");   // the last field is the rest of the line
    const auto kept = model->CountDownTable();
    server->SetReply(cut);
    // Three bad replies in a row give one message to the user but three log lines. The quantity
    // 1.000 in them must not reach the table, which keeps its 4.000.
    for (int tick = 0; tick < 3; ++tick) model->RefreshCountDown();
    EXPECT_EQ(model->CountDownTable(), kept);
    EXPECT_EQ(Shown(), 1);
    size_t lines = 0;
    const std::string log = BugLog();
    // The step past the start of each match lets the next search go on. Without it the loop would
    // find the same line for ever.
    for (size_t at = 0; (at = log.find("TPosMenu.RefreshCountDown - Malformed server response", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u);
    // One good summary ends the run of failures, so the bad reply after it is shown again and the
    // count goes from 1 to 2.
    server->SetReply(good);
    model->RefreshCountDown();
    server->SetReply(cut);
    model->RefreshCountDown();
    EXPECT_EQ(Shown(), 2);   // a new run of bad replies is told again
}

TEST_F(CountDownScripted, APartialGrantReturnsWhatWasTaken) {
    // The server grants 1 of the 3 asked for. The return value is what was taken, so a caller has
    // to use it and not the quantity it requested.
    server->SetReply("QTY" + S + "1.000\r\n" + kOk);
    EXPECT_EQ(model->ReduceCountDown("50", Currency(3)), Currency(1));
    TSellItem& pie = Sale().Items(1);
    pie.CODE = "50";
    EXPECT_EQ(model->ReduceCountDownForItem(pie, Currency(3)), Currency(1));
    // The line has no link, so its quantity goes out unchanged as 3.000.
    EXPECT_NE(server->Requests().back().find("REDUCEBY" + S + "50" + S + "3.000"), std::string::npos);
    server->SetReply(kOk);   // no QTY: nothing counted as taken
    EXPECT_EQ(model->ReduceCountDown("50", Currency(3)), Currency());
}

} // namespace
