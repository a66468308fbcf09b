// Settings tables written by the engine, read back by an independent reader (dbfread).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "common/SecretBox.h"
#include "dbf/DbfLocks.h"
#include "dbf/DbfTable.h"

namespace {

using postest::TTempDir;
using TRows = std::vector<std::pair<std::string, std::string>>;

// The visible records of a table as dbfread sees them.
TRows PeerRows(const std::string& path, const std::string& keyField = "SECTION", const std::string& valueField = "VALUE") {
    // Prints the two named fields of each record as a JSON list in table order. dbfread leaves out
    // deleted records, so a removed row simply disappears from the result.
    const std::string script =
        "import sys, json\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='cp437')\n"
        "print(json.dumps([[r[sys.argv[2]], r[sys.argv[3]]] for r in t]))\n";
    auto res = postest::RunProgram({"/usr/bin/python3", "-c", script, path, keyField, valueField});
    EXPECT_EQ(res.exitCode, 0) << res.out;
    TRows rows;
    for (auto& r : nlohmann::json::parse(res.out)) rows.emplace_back(r[0].get<std::string>(), r[1].get<std::string>());
    return rows;
}

// Appends rows straight through the table engine, bypassing the settings classes and their caches.
// The first field takes the key and the second the value, whatever they are called, so it serves
// both the settings and the printer port tables. The path must contain a slash, as it is split at
// the last one.
void AddRows(const std::string& path, const TRows& rows) {
    TDbfTable t;
    t.SetTranslateASCII(true);
    t.SetDatabaseName(path.substr(0, path.rfind('/')));
    t.SetTableName(path.substr(path.rfind('/') + 1));
    t.Open();
    for (const auto& [k, v] : rows) {
        t.Append();
        t.FieldByName(t.Fields(0).FieldName()).SetAsString(k);
        t.Fields(1).SetAsString(v);
        t.Post();
    }
    t.Close();
}

// Gives each test an empty shared settings table in its own data folder. A TIni bound to it reads
// from a copy in the terminal folder and writes to the shared table, which is why tests look at
// shared() for what was stored and at copy() for what is read.
class SettingsTables : public ::testing::Test {
protected:
    void SetUp() override {
        TDBFIni::CreateSettingsTable(shared());
        IniLinks() = {};
    }
    // The hooks are global and capture the fixture or locals of a test, so they are dropped before
    // those objects go away.
    void TearDown() override { IniLinks() = {}; }
    std::string shared() const { return data.file("Tovrin.dbf"); }
    std::string copy() const { return JoinPath(TerminalDir(), "Tovrin.dbf"); }
    // The settings classes are given an .INI name and work on the .dbf of the same base name
    // beside it.
    void Bind(TDBFIni& ini) { ini.SetFileName(data.file("Tovrin.INI")); }
    TTempDir data;
};

TEST_F(SettingsTables, ADefaultIsWrittenOnlyByABatchFlush) {
    TIni ini;
    Bind(ini);
    EXPECT_EQ(ini.ReadString("Reg", "Phone", "555 1234"), "555 1234");
    EXPECT_EQ(ini.ReadString("Reg", "Phone", "other"), "other");   // each reader's own default
    EXPECT_EQ(ini.ReadInteger("Decimals", "Quantity", 3), 3);
    EXPECT_TRUE(PeerRows(shared()).empty());

    ini.SetBatchMode(false);   // already off: nothing happens
    EXPECT_TRUE(PeerRows(shared()).empty());
    // Leaving batch mode writes the defaults that were read while their keys were absent. The
    // first reader's default is the one kept, so Phone becomes "555 1234" and not "other".
    ini.SetBatchMode(true);
    ini.SetBatchMode(false);
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Phone", "555 1234"}, {"Decimals:Quantity", "3"}}));
}

TEST_F(SettingsTables, TheCacheIgnoresCaseWhileATableScanIsExact) {
    AddRows(shared(), {{"options:beep", "1"}});
    TIni ini;
    Bind(ini);
    EXPECT_TRUE(ini.ReadBool("Options", "Beep", false));
    // The write looks for the exact key "Options:Beep", finds none and appends a second record.
    // The cache treats both spellings as one key, so the next read gives the value just written.
    ini.WriteBool("Options", "Beep", false);   // the scan does not find options:beep
    EXPECT_EQ(PeerRows(shared()), (TRows{{"options:beep", "1"}, {"Options:Beep", "0"}}));
    EXPECT_FALSE(ini.ReadBool("Options", "Beep", true));
    std::string v;
    // FindKey scans the table too, so only the spelling that is stored matches.
    EXPECT_FALSE(ini.FindKey("OPTIONS:BEEP", v));
    EXPECT_TRUE(ini.FindKey("options:beep", v));
}

TEST_F(SettingsTables, SettersWriteOnlyChangedValuesAndEmptyingWritesAtOnce) {
    TIni ini;
    Bind(ini);
    ini.SetCust1("123 Anystreet");                // the default: nothing to write
    ini.Beep.SetValue(false);
    EXPECT_TRUE(PeerRows(shared()).empty());
    ini.SetCust1("1 Main Rd");
    ini.Beep.SetValue(true);
    // Comparing the whole file's bytes shows that setting an equal value does not touch the table
    // at all. Comparing rows would miss a rewrite of the same text.
    const std::string before = postest::ReadFile(shared());
    ini.SetCust1("1 Main Rd");
    ini.Beep.SetValue(true);
    EXPECT_EQ(postest::ReadFile(shared()), before);
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Cust1", "1 Main Rd"}, {"Options:Beep", "1"}}));

    ini.SetBatchMode(true);
    ini.SetPhone("02 5550 1000");
    // The phone number waits for the end of the batch, while the emptied line is already in the
    // table. The old record is kept with an empty value and not deleted.
    ini.SetCust1("");                               // emptied: written at once, batch or not
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Cust1", ""}, {"Options:Beep", "1"}}));
    ini.SetBatchMode(false);
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Cust1", ""}, {"Options:Beep", "1"}, {"Reg:Phone", "02 5550 1000"}}));
}

TEST_F(SettingsTables, TooLongAValueIsRefusedAndNothingChanges) {
    TIni ini;
    Bind(ini);
    ini.SetPhone("1");
    EXPECT_THROW(ini.SetPhone(std::string(TDBFIni::kValueWidth + 1, 'x')), EOverflow);
    // The stored key is the section, a colon and the name, so a name as long as the whole field is
    // too long by the four characters of "Reg:".
    EXPECT_THROW(ini.WriteString("Reg", std::string(TDBFIni::kSectionWidth, 'K'), "v"), EOverflow);
    // The refusal comes before the cache changes, so the old value is still what is read.
    EXPECT_EQ(ini.GetPhone(), "1");
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Phone", "1"}}));
    ini.SetPhone(std::string(TDBFIni::kValueWidth, 'y'));   // exactly fits
    EXPECT_EQ(PeerRows(shared())[0].second, std::string(TDBFIni::kValueWidth, 'y'));
}

TEST_F(SettingsTables, TwoTerminalsInBatchModeKeepEachOthersChanges) {
    AddRows(shared(), {{"Reg:Phone", "old phone"}, {"Reg:Fax", "old fax"}});
    TIni ini;
    Bind(ini);
    ini.SetBatchMode(true);
    ini.SetPhone("new phone");
    // This puts the old fax number in the first terminal's cache. Its flush must not write that
    // number back over the other terminal's change.
    EXPECT_EQ(ini.GetFax(), "old fax");   // only read here

    // The child process plays the second terminal, with caches and a terminal folder of its own,
    // while this process stays in batch mode with an unsaved phone number.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int rc = 1;
        try {
            TTempDir otherTerminal;
            // The copy of the shared table is kept in the terminal folder, so the two terminals
            // need different ones.
            setenv("POS_TERMINAL_DIR", otherTerminal.path().c_str(), 1);
            TIni other;
            other.SetFileName(data.file("Tovrin.INI"));
            other.SetBatchMode(true);
            other.SetFax("new fax");
            // The first terminal has not flushed yet, so its new phone number is not visible here.
            EXPECT_EQ(other.GetPhone(), "old phone");
            other.SetBatchMode(false);
            rc = 0;
        } catch (...) {
        }
        // Leaves at once, so that the child does not carry on with the parent's remaining tests or
        // remove the parent's temporary folders.
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Only the phone number was changed here, so only that is written, and the fax number stored
    // by the child stays.
    ini.SetBatchMode(false);
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Phone", "new phone"}, {"Reg:Fax", "new fax"}}));
    // The cache still holds the old fax number until it is reloaded.
    ini.Reload();
    EXPECT_EQ(ini.GetFax(), "new fax");
}

TEST_F(SettingsTables, ReceiptMessageLinesCarryOneLeadingQuote) {
    // The leading quote protects the spaces at the start of the line. One quote is taken off on
    // reading, and a line stored without one is read as it stands.
    AddRows(shared(), {{"Message:InvMsg1", "\"  Thank you"}, {"Message:InvMsg2", "Plain line"}});
    TIni ini;
    Bind(ini);
    EXPECT_EQ(ini.GetInvMsg(0), "");
    EXPECT_EQ(ini.GetInvMsg(1), "  Thank you");
    EXPECT_EQ(ini.GetInvMsg(2), "Plain line");
    EXPECT_EQ(ini.GetInvMsg(3), "");
    EXPECT_THROW(ini.GetInvMsg(14), ERangeError);

    ini.SetInvMsg(1, "  Thank you");   // unchanged
    // The text starts with a quote of its own and gets one more in front, so two are stored.
    // Reading removes just one, which gives the text back unchanged.
    ini.SetInvMsg(3, "\"Quoted\" again");
    EXPECT_EQ(ini.GetInvMsg(3), "\"Quoted\" again");
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Message:InvMsg1", "\"  Thank you"},
                                         {"Message:InvMsg2", "Plain line"},
                                         {"Message:InvMsg3", "\"\"Quoted\" again"}}));
}

// Adds a printer port table and a terminal table to the shared one. A PORTID is the store number
// followed by the terminal id, so store 100 and terminal 001 own the records "100001". Changing
// either number through TLIni can rename those records, and the hooks stand in for the question
// box, the server requests and the printer count.
class PrinterPorts : public SettingsTables {
protected:
    void SetUp() override {
        SettingsTables::SetUp();
        TDbfTable::CreateTable(ports(), {{"PORTID", 'C', 10, 0}, {"NAME", 'C', 20, 0}});
        // Receipt and Kitchen belong to this terminal. Bar belongs to another terminal of the same
        // store and the last record to another store, so a rename that matches too much will show.
        AddRows(ports(), {{"100001", "Receipt"}, {"100002", "Bar"}, {"100001", "Kitchen"}, {"200001", "Other store"}});
        TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
        AddRows(JoinPath(TerminalDir(), "TovrinL.dbf"), {{"Store:Number", "100"}, {"Store:TermID", "001"}});
        local.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        auto& l = IniLinks();
        l.MessageYesNo = [this](const std::string& text, const std::string& caption) {
            // Questions are recorded and answered from a field, so a test can choose Yes or No
            // beforehand.
            questions.push_back(caption + ": " + text);
            return answer;
        };
        l.Tx = [this](const std::string& r) { requests.push_back(r); };
        l.PrinterCount = [this] { return printers; };
        l.DataPath = [this] { return data.path(); };
    }
    std::string ports() const { return data.file("PRNTPORT.DBF"); }
    TLIni local;
    bool answer = true;
    int printers = 0;
    std::vector<std::string> questions, requests;
};

TEST_F(PrinterPorts, ANewTerminalIdTakesItsPrintersAlong) {
    // The port id goes from "100001" to "100002" in records 1 and 3. Bar already has the new id
    // and is left as it was, so all three now belong to terminal 002.
    local.SetTermID("002");
    EXPECT_EQ(local.GetTermID(), "002");
    EXPECT_EQ(questions, (std::vector<std::string>{
                             "Printer Configuration: Do you want to transfer the printers associated with this terminal?"}));
    // One request is sent for the whole rename, not one for each record. The byte A6 separates its
    // parts.
    EXPECT_EQ(requests, (std::vector<std::string>{"PRINT\xA6REDIRECT"}));
    EXPECT_EQ(PeerRows(ports(), "PORTID", "NAME"),
              (TRows{{"100002", "Receipt"}, {"100002", "Bar"}, {"100002", "Kitchen"}, {"200001", "Other store"}}));

    answer = false;
    // Answering No refuses only the move of the printers. The new terminal id is stored all the
    // same.
    local.SetTermID("003");
    EXPECT_EQ(local.GetTermID(), "003");
    EXPECT_EQ(requests.size(), 1u);   // No: nothing moved, nothing sent
    EXPECT_EQ(PeerRows(ports(), "PORTID", "NAME")[0].first, "100002");
}

TEST_F(PrinterPorts, ANewStoreNumberAsksOnlyWhenTheServerListsPrinters) {
    // The printer count is 0 here, so nothing is asked and the port records keep store 100, though
    // the store number itself changes.
    local.SetStoreNumber("200");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(local.GetStoreNumber(), "200");
    EXPECT_EQ(PeerRows(ports(), "PORTID", "NAME")[0].first, "100001");

    printers = 2;
    // The old number is now 200, so only "200001" matches and becomes "300001" with its terminal
    // part kept. The records of store 100 are not touched. Unlike a new terminal id, this sends no
    // request.
    local.SetStoreNumber("300");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(PeerRows(ports(), "PORTID", "NAME"),
              (TRows{{"100001", "Receipt"}, {"100002", "Bar"}, {"100001", "Kitchen"}, {"300001", "Other store"}}));
}

TEST_F(PrinterPorts, ALockedPortRecordStopsTheRenameWithAnError) {
    // Another station holds the lock of record 3.
    int fd = ::open(ports().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Record numbers start at 1, so this is the Kitchen record, the second one that the rename has
    // to change.
    ASSERT_TRUE(dbflock::Lock(fd, dbflock::kRecordBase + 3, 1));
    EXPECT_ANY_THROW(local.SetTermID("002"));
    ::close(fd);
    EXPECT_EQ(requests, (std::vector<std::string>{"PRINT\xA6REDIRECT"}));   // sent after a failure too
    const auto rows = PeerRows(ports(), "PORTID", "NAME");
    // The locked record keeps its old port id.
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"100001", "Kitchen"}));
}

// Writes down each call as a line of text, so one comparison checks which setters were called,
// with what and in which order. Amounts are shown with four decimals and Booleans as T or F.
struct TRecordingTarget : TSettingsMigrationTarget {
    std::vector<std::string> calls;
    void SetDiscountName(int n, const std::string& v) override { calls.push_back("DiscName" + std::to_string(n) + "=" + v); }
    void SetDiscountRate(int n, Currency v) override { calls.push_back("DiscRate" + std::to_string(n) + "=" + v.ToString(4)); }
    void SetDiscountApply(int n, int32_t v) override { calls.push_back("DiscApply" + std::to_string(n) + "=" + std::to_string(v)); }
    void SetDiscountDays(int n, int32_t v) override { calls.push_back("DiscDays" + std::to_string(n) + "=" + std::to_string(v)); }
    void SetCardName(int n, const std::string& v) override { calls.push_back("CardName" + std::to_string(n) + "=" + v); }
    void SetCardMinimum(int n, Currency v) override { calls.push_back("CardMin" + std::to_string(n) + "=" + v.ToString(4)); }
    void SetCardSurcharge(int n, Currency v) override { calls.push_back("CardSurch" + std::to_string(n) + "=" + v.ToString(4)); }
    void SetCardSurchargeType(int n, int32_t v) override { calls.push_back("CardSType" + std::to_string(n) + "=" + std::to_string(v)); }
    void SetCardSign(int n, bool v) override { calls.push_back("CardSign" + std::to_string(n) + "=" + (v ? "T" : "F")); }
    void SetCardCashOut(int n, bool v) override { calls.push_back("CardCashOut" + std::to_string(n) + "=" + (v ? "T" : "F")); }
};

TEST_F(SettingsTables, MigrationMovesTheOldDiscountAndCardRows) {
    // Discount 3 has no name, so the migration stops there and never reaches number 4. Discount 2
    // has no rate, and its rate setter must not be called.
    AddRows(shared(), {{"Disc:Name1", "Staff"}, {"Disc:Rate1", "12.5"}, {"Disc:Apply1", "2"},
                       {"Disc:Name2", "Senior"}, {"Disc:Days2", "3"},
                       {"Disc:Name4", "Beyond the gap"},
                       {"Credit:CardName1", "Visa"}, {"Credit:CardMinimum1", "10"}, {"Credit:Surcharge1", "1.5"},
                       {"Credit:SType1", "1"}, {"Credit:Sign1", "1"}, {"Credit:CashOut1", "F"},
                       {"Credit:CardName2", "Amex"}, {"Credit:Sign2", "yes"}, {"Credit:CashOut2", "0"},
                       {"Reg:Phone", "kept"}});
    TIni ini;
    Bind(ini);
    int progress = 0;
    IniLinks().SplashProgress = [&] { ++progress; };
    TRecordingTarget target;
    ini.MigrateDiscountsAndCards(target);
    // Discounts come before cards, and each number is finished before the next begins. A setter is
    // called only for a row that exists. For the Booleans, "1" and "yes" give true, "F" and "0"
    // give false.
    EXPECT_EQ(target.calls, (std::vector<std::string>{
                                "DiscName1=Staff", "DiscRate1=12.5000", "DiscApply1=2", "DiscName2=Senior", "DiscDays2=3",
                                "CardName1=Visa", "CardMin1=10.0000", "CardSurch1=1.5000", "CardSType1=1", "CardSign1=T",
                                "CardCashOut1=F", "CardName2=Amex", "CardSign2=T", "CardCashOut2=F"}));
    // Progress is reported for numbers 1, 2 and 3 of each kind, the third being the one found
    // missing.
    EXPECT_EQ(progress, 3 + 3);
    // Moved rows are removed from the shared table. The one beyond the gap and the unrelated
    // setting remain.
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Disc:Name4", "Beyond the gap"}, {"Reg:Phone", "kept"}}));

    ini.Reload();   // the next start reads the refreshed copy: nothing left to move
    TRecordingTarget again;
    ini.MigrateDiscountsAndCards(again);
    EXPECT_TRUE(again.calls.empty());
}

TEST_F(SettingsTables, MigrationLetsABadAmountThrough) {
    AddRows(shared(), {{"Disc:Name1", "Staff"}, {"Disc:Rate1", "ten"}});
    TIni ini;
    Bind(ini);
    TRecordingTarget target;
    // The rate "ten" is no number, and the conversion error reaches the caller instead of being
    // skipped or replaced by zero.
    EXPECT_THROW(ini.MigrateDiscountsAndCards(target), EConvertError);
}

// No terminal table is linked through LIni here, so the sealed password stays in the shared table.
TEST_F(SettingsTables, PasswordsAreStoredSealedAndOldClearOnesStillRead) {
    AddRows(shared(), {{"OnlineUpdate:Password", "clear old"}});
    TIni ini;
    Bind(ini);
    EXPECT_EQ(ini.ReadStringSetting(sidOnlineUpdatePassword), "clear old");
    ini.WriteStringSetting(sidOnlineUpdatePassword, "n3w secret");
    const auto rows = PeerRows(shared());
    // The sealed text replaces the clear one in the same record, so no clear copy is left among
    // the visible rows.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(IsSealedSecret(rows[0].second));
    EXPECT_EQ(rows[0].second.find("n3w"), std::string::npos);
    // Without the reload the value could come from the cache, and opening the sealed text would go
    // untested.
    ini.Reload();
    EXPECT_EQ(ini.ReadStringSetting(sidOnlineUpdatePassword), "n3w secret");
}

// A secret store setting is sealed with the terminal's own key, so each terminal keeps its
// sealed copy in its terminal table; the store table never holds it.
TEST_F(SettingsTables, EachTerminalKeepsItsOwnSealedCopyOfASecretStoreSetting) {
    AddRows(shared(), {{"OnlineUpdate:Password", "clear old"}, {"Reg:Phone", "555"}});
    TLIni terminal;
    terminal.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
    // With this link set, a secret setting read through the store's TIni is kept in the terminal
    // table.
    LIni = &terminal;
    TIni ini;
    Bind(ini);
    // The first read returns the clear value and also moves it, so this read changes both tables.
    EXPECT_EQ(ini.ReadStringSetting(sidOnlineUpdatePassword), "clear old");
    // taken over once: sealed into the terminal table, gone from the store's
    const std::string local = JoinPath(TerminalDir(), "TovrinL.dbf");
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Phone", "555"}}));
    auto mine = PeerRows(local);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].first, "OnlineUpdate:Password");
    EXPECT_TRUE(IsSealedSecret(mine[0].second));
    EXPECT_EQ(ini.ReadStringSetting(sidOnlineUpdatePassword), "clear old");

    ini.WriteStringSetting(sidOnlineUpdatePassword, "n3w secret");
    EXPECT_EQ(PeerRows(shared()), (TRows{{"Reg:Phone", "555"}}));
    mine = PeerRows(local);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].second.find("n3w"), std::string::npos);
    // Both objects are reloaded, so that the secret has to come from the terminal table and not
    // from a cache.
    ini.Reload();
    terminal.Reload();
    EXPECT_EQ(ini.ReadStringSetting(sidOnlineUpdatePassword), "n3w secret");
    LIni = nullptr;
}

TEST_F(SettingsTables, TheReadCopyIsRefreshedOnlyFromAWholeTable) {
    AddRows(shared(), {{"Reg:Phone", "first"}});
    TIni ini;
    Bind(ini);
    // Reading through a bound TIni has made the terminal's copy, which the next line checks.
    EXPECT_EQ(ini.GetPhone(), "first");
    EXPECT_EQ(PeerRows(copy()), (TRows{{"Reg:Phone", "first"}}));

    // A shared table whose header counts a record the file does not hold yet.
    std::string bytes = postest::ReadFile(shared());
    AddRows(shared(), {{"Reg:Fax", "second"}});
    std::string grown = postest::ReadFile(shared());
    // The smaller file ends with a one-byte end mark, so the second record starts at bytes.size()
    // - 1. Keeping 20 bytes beyond that leaves a header that counts two records over a file
    // holding one and a part.
    std::string half = grown.substr(0, bytes.size() - 1 + 20);   // the new record cut short
    postest::WriteFile(shared(), half);
    TPosGlobals hub;   // the damaged table is logged, once while it stays damaged
    PosGlobals = &hub;
    std::vector<std::string> logged;
    hub.OnBugTrack = [&](const std::string& t) { logged.push_back(t); };
    // Both reloads meet the same damage. Each must keep the earlier copy, and only the first may
    // log.
    ini.Reload();
    ini.Reload();
    EXPECT_EQ(ini.GetPhone(), "first");
    EXPECT_EQ(PeerRows(copy()), (TRows{{"Reg:Phone", "first"}}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("could not be read"), std::string::npos) << logged[0];
    // The hub is a local object, so the global is cleared before the test ends.
    PosGlobals = nullptr;

    // The data folder lost its table: the last copy stays in use.
    ::unlink(shared().c_str());
    ini.Reload();
    EXPECT_EQ(ini.GetPhone(), "first");

    // Once the table is whole again, a reload takes it over and the second record appears.
    postest::WriteFile(shared(), grown);
    ini.Reload();
    EXPECT_EQ(ini.GetFax(), "second");
}

} // namespace
