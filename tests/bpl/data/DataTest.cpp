/*
 * Runs the data module on real store files, from opening a store to locking its records. A test
 * first has MakeStore write the files, then OpenModule build the module, and then OpenStore point
 * the module's tables at one store's files and indexes; failures are checked both in what the
 * person is told and in what the log holds. The lock tests need a second process, because they
 * check how long the module waits for a lock held by someone else. That helper is forked, reports
 * over a pipe once it has the lock, and is steered by a second pipe.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DataFixture.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfLocks.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// The replacement goes by position, not by looking for digits, so "10_" in STOCK10_ can become
// "20_". A name without a dot has its last three characters replaced, and the case of the rest is
// kept.
TEST(DataHelpers, RenameForStoreReplacesTheThreeCharactersBeforeTheDot) {
    EXPECT_EQ(RenameForStore("PLU__100.DBF", "205"), "PLU__205.DBF");
    EXPECT_EQ(RenameForStore("CAPTN100.NTX", "205"), "CAPTN205.NTX");
    EXPECT_EQ(RenameForStore("STOCK10_.DBF", "20_"), "STOCK20_.DBF");
    EXPECT_EQ(RenameForStore("PluSub100.DBF", "205"), "PluSub205.DBF");
    EXPECT_EQ(RenameForStore("TRSUM100", "205"), "TRSUM205");
}

TEST(DataHelpers, ServerClockIsReadAndComparedBeyondTwoSeconds) {
    // The server sends the day first: 07/03/2026 is 7 March. Each part needs its full number of
    // digits, so 7/3/2026 is refused.
    TDateTime t = ServerDateTime("07/03/2026", "09:05:04");
    EXPECT_EQ(t, EncodeDateTime(2026, 3, 7, 9, 5, 4));
    EXPECT_THROW(ServerDateTime("7/3/2026", "09:05:04"), EConvertError);
    EXPECT_THROW(ServerDateTime("07/03/2026", "09:0x:04"), EConvertError);
    EXPECT_THROW(ServerDateTime("", ""), EConvertError);
    TDateTime local = EncodeDateTime(2026, 3, 7, 9, 5, 4);
    // Two seconds apart still counts as the same time, three does not, and the sign makes no
    // difference: 4 to 6 passes, while 4 to 7 and 4 to 1 are reported.
    EXPECT_FALSE(ClockDiffers(local, EncodeDateTime(2026, 3, 7, 9, 5, 6)));
    EXPECT_TRUE(ClockDiffers(local, EncodeDateTime(2026, 3, 7, 9, 5, 7)));
    EXPECT_TRUE(ClockDiffers(local, EncodeDateTime(2026, 3, 7, 9, 5, 1)));
}

using DataModule = TDataFixture;

TEST_F(DataModule, OpensAStoreMadeByMkstore) {
    MakeStore();
    OpenModule();
    EXPECT_TRUE(dm->tPrntCode.DatabaseName().empty() == false);
    ASSERT_TRUE(dm->OpenStore("100"));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(hub->StoreIdent, "Demo Store 100");   // STORE_ID holds the store's name
    dm->tPLU_.Open();
    EXPECT_EQ(NtxActiveTag(dm->tPLU_), "PLNML100");
    EXPECT_EQ(dm->tPLU_.IndexCount(), 8);
    // The index key is the padded number, so the search needs 15 spaces before the 3 to make up 16
    // characters.
    EXPECT_TRUE(NtxFindKey(dm->tPLU_, std::string(15, ' ') + "3"));
    EXPECT_EQ(dm->tPLU_.FieldByName("CAPTION").AsString(), "Latte");
    dm->tPLU_.Close();
    dm->tDepartment.Open();
    EXPECT_EQ(dm->tDepartment.ExactCount(), 3u);
    dm->tDepartment.Close();
    dm->tGroup.Open();
    EXPECT_EQ(dm->tGroup.ExactCount(), 2u);
    dm->tGroup.Close();
    dm->tClerkGrp.Open();
    EXPECT_EQ(dm->tClerkGrp.FilterText(), "STORE=\"100\"");
    EXPECT_EQ(dm->tClerkGrp.ExactCount(), 2u);
    dm->tClerkGrp.Close();
}

TEST_F(DataModule, Store205After100RenamesFilesIndexesAndTags) {
    MakeStore("100");
    MakeStore("205", false);
    OpenModule();
    ASSERT_TRUE(dm->OpenStore("100"));
    // The second opening starts from names already set for store 100, so the renaming has to work
    // on its own earlier result as well as on the initial names.
    ASSERT_TRUE(dm->OpenStore("205"));
    EXPECT_EQ(dm->tPLU_.TableName(), "PLU__205.DBF");
    EXPECT_EQ(dm->tPLU_.IndexName, "PLNML205");
    EXPECT_EQ(dm->tPLU_.IndexFiles.front(), "CAPTN205.NTX");
    EXPECT_EQ(dm->tPLU_.IndexFiles.back(), "PLCHG205.NTX");
    EXPECT_EQ(dm->tEditPLU.IndexName, "CAPTN205");
    // Stock tables are named by the first two digits and an underscore, so store 205 uses the
    // files ending in 20_.
    EXPECT_EQ(dm->tStock.TableName(), "STOCK20_.DBF");
    EXPECT_EQ(dm->tStock.IndexName, "STCOD20_");
    EXPECT_EQ(dm->tStock.IndexFiles.front(), "SDESC20_.NTX");
    EXPECT_EQ(dm->tSTLOG_.TableName(), "Stlog20_.dbf");
    EXPECT_EQ(dm->tSTLOG_.IndexName, "STLOG20_");
    EXPECT_EQ(dm->tGlSuspend.TableName(), "SUSP_205");
    EXPECT_EQ(dm->tTrSum.TableName(), "TRSUM205.DBF");
    EXPECT_EQ(dm->tTrSum.IndexName, "TRNUM205");
    for (auto* t : {&dm->tTRSSA_, &dm->tPLUSA_, &dm->tPluSub, &dm->tClerk})
        EXPECT_NE(t->TableName().find("205"), std::string::npos) << t->Name();
    // Departments and groups do not follow the store. They stay on the TRSUM file and index of
    // store 100 while tTrSum moves to 205.
    EXPECT_EQ(dm->tDepartment.TableName(), "TRSUM100.DBF");
    EXPECT_EQ(dm->tGroup.TableName(), "TRSUM100.DBF");
    EXPECT_EQ(dm->tDepartment.IndexName, "TRNUM100");
    EXPECT_EQ(dm->StoreNo(), "205");
}

TEST_F(DataModule, StoreNumbersOtherThanThreeDigitsAreRefused) {
    MakeStore();
    OpenModule();
    // Checking the length alone would accept "1a0", "10 " and "../". As the number becomes part of
    // file names, each character has to be a digit.
    for (const char* bad : {"10", "1000", "", "1a0", "10 ", "../"}) {
        EXPECT_FALSE(dm->OpenStore(bad)) << bad;
        // A refused number must leave the tables as they were, not half renamed.
        EXPECT_EQ(dm->tPLU_.TableName(), "PLU__100.DBF");
    }
}

TEST_F(DataModule, MissingTableStopsTheOpeningWithItsName) {
    MakeStore();
    OpenModule();
    // Removed only after the module is built, so the failure comes from OpenStore and not from the
    // constructor.
    std::filesystem::remove(data + "/CLUB.DBF");
    // A command-line job has no program to end: the reason goes up to its store message.
    try {
        dm->OpenStore("100");
        ADD_FAILURE() << "opened without CLUB.DBF";
    } catch (const EZelGeneralError& e) {
        // the table's name for the person, its path and the engine's reason for the log
        EXPECT_EQ(std::string(e.what()).rfind("Could not open DB CLUB.DBF: the details are in the log. ", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).find(data), std::string::npos) << e.what();
        const std::string logged = postest::ReadFile(TDM::StatusFileName());
        EXPECT_NE(logged.find("Could not open DB CLUB.DBF: "), std::string::npos) << logged;
        // The second search starts where the message was found, so the path must follow the
        // message and cannot be matched in an earlier log line.
        EXPECT_NE(logged.find(data, logged.find("Could not open DB CLUB.DBF: ")), std::string::npos) << logged;
    }
    // The error leaves OpenStore as an exception only. No message box is shown and the program is
    // not asked to end.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(terminated, 0);
}

// With no store where the alias points and "No" to the server question, the operator
// picks the folder: the module's hooks are there before it looks.
TEST_F(DataModule, TheOperatorChoosesTheDataFolderWhenNoneIsFound) {
    MakeStore();
    // The alias is changed both in memory and where it is stored, so neither leads the module to
    // the real store.
    TDbfAliases::Instance().Set("POSPATH", dir.path() + "/nowhere/");
    TDbfAliases::Instance().Write("POSPATH", dir.path() + "/nowhere/");
    std::vector<std::string> asked;
    // The callback gets the module while it is still being constructed. A hook set after
    // make_unique returned would come too late, as the search for the folder is over by then.
    dm = std::make_unique<TDM>([&](TDM& m) {
        m.OnLocateFile = [&](std::string& file) {
            asked.push_back("locate");
            file = data + "/POSSETUP.DBF";
            return true;
        };
    });
    EXPECT_EQ(asked, std::vector<std::string>{"locate"});
    EXPECT_TRUE(Said("Cannot find data path: Has the server machine been started?"));
    EXPECT_EQ(hub->DataPath(), data + "/");
    // The folder of the file picked becomes the data path and is kept in the alias as well.
    EXPECT_EQ(TDbfAliases::Instance().Get("POSPATH"), data + "/");
}

TEST_F(DataModule, DebtorAccountsArePaddedTo16) {
    MakeStore();
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("DEBTORS.DBF");
        t.Open();
        // The indexes are opened before the append so that the new account's keys go into them
        // too. An index that is closed at that point would miss the record.
        for (const char* index : {"ACCTNUM", "SHRTNME", "LONGNAME"}) NtxOpenIndex(t, index);
        t.Append();
        t.FieldByName("ACCOUNTNUM").SetAsString("1234");
        t.Post();
        t.Close();
    }
    OpenModule();
    ASSERT_TRUE(dm->OpenStore("100"));
    dm->tDebtorsLocal.Open();
    std::vector<std::string> accounts;
    for (dm->tDebtorsLocal.First(); !dm->tDebtorsLocal.Eof(); dm->tDebtorsLocal.Next())
        accounts.push_back(std::string(dm->tDebtorsLocal.FieldByName("ACCOUNTNUM").RawText()));
    dm->tDebtorsLocal.Close();
    // Four digits need 12 spaces to fill 16 places. The account added above was stored as plain
    // "1234", so opening the store is what padded it.
    EXPECT_EQ(accounts, (std::vector<std::string>{std::string(12, ' ') + "1001", std::string(12, ' ') + "1234"}));
}

TEST_F(DataModule, MissingDebtorFolderIsReportedAndTheStoreStillOpens) {
    MakeStore();
    OpenModule();
    // Set between building the module and opening the store, as OpenStore is the step that looks
    // for the debtor tables.
    TDbfAliases::Instance().Set("DEBTORSPATH", dir.path() + "/nowhere/");
    EXPECT_TRUE(dm->OpenStore("100"));
    EXPECT_TRUE(Said("Error: POS cannot find the debtor tables: the details are in the log."));
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("Debtor tables not found at " + dir.path() + "/nowhere/: "),
              std::string::npos);
}

TEST_F(DataModule, ADamagedDebtorTableIsReportedWithItsReason) {
    MakeStore();
    // Forty equal bytes do not form a table header, so the file exists but cannot be read as a
    // table.
    postest::WriteFile(data + "/INVHEAD.DBF", std::string(40, '\x5A'));
    OpenModule();
    EXPECT_TRUE(dm->OpenStore("100"));
    // Exactly one message: the damage must not also be reported as a missing folder. ASSERT keeps
    // the next check from reading an empty list.
    ASSERT_EQ(messages.size(), 1u);
    // damaged, not missing as if the folder were; the file is named in the log, not to the person
    EXPECT_EQ(messages[0], "Error: POS cannot read the debtor table: it is damaged. the details are in the log.");
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("Debtor table " + data + "/INVHEAD.DBF is damaged: "),
              std::string::npos);
}

TEST_F(DataModule, CheckTrSumGuardsOpenTableAndLostTag) {
    MakeStore();
    OpenModule();
    ASSERT_TRUE(dm->OpenStore("100"));
    EXPECT_NO_THROW(dm->CheckTrSum("Test"));
    dm->tTrSum.Open();
    try {
        dm->CheckTrSum("TCalc.Post");
        FAIL();
    } catch (const EZelGeneralError& e) {
        EXPECT_STREQ(e.what(), "TRSUM unexpectedly active in TCalc.Post");
    }
    dm->tTrSum.Close();
    // The table is closed again, so only the index name is wrong now: it belongs to store 205
    // while store 100 is open.
    dm->tTrSum.IndexName = "TRNUM205";
    try {
        dm->CheckTrSum("TCalc.Post");
        FAIL();
    } catch (const EZelGeneralError& e) {
        EXPECT_STREQ(e.what(), "TRSUM lost index  in TCalc.Post");
    }
}

TEST_F(DataModule, OldTisFilesOfTheTerminalFolderAreDeleted) {
    MakeStore();
    OpenModule();
    namespace fs = std::filesystem;
    const std::string term = TerminalDir();
    // Writes a small file and sets its modification time back by the given hours, since the
    // clean-up goes by the age of the file.
    auto make = [&](const std::string& name, int hoursOld) {
        postest::WriteFile(JoinPath(term, name), "x");
        fs::last_write_time(JoinPath(term, name), fs::file_time_type::clock::now() - std::chrono::hours(hoursOld));
    };
    // The files of 72 and 50 hours go and the one of 40 stays, so the limit lies between 40 and 50
    // hours. The prefix is matched in either case, and OTHER.TMP survives although it is old.
    make("TIS_1.TMP", 72);
    make("tis_2.tmp", 50);
    make("TIS_3.TMP", 40);
    make("OTHER.TMP", 72);
    dm->DeleteOldTempFiles();
    EXPECT_FALSE(fs::exists(JoinPath(term, "TIS_1.TMP")));
    EXPECT_FALSE(fs::exists(JoinPath(term, "tis_2.tmp")));
    EXPECT_TRUE(fs::exists(JoinPath(term, "TIS_3.TMP")));
    EXPECT_TRUE(fs::exists(JoinPath(term, "OTHER.TMP")));
    EXPECT_NE(BugLog().find("  Deleted 2 old TIS_ file(s).\r\n"), std::string::npos);
    fs::remove(JoinPath(term, "TIS_3.TMP"));
    fs::remove(JoinPath(term, "OTHER.TMP"));
}

// ---------------------------------------------------------------- locks against another process

// A child process that holds a Clipper lock on a file for holdMs after it got it (and,
// with untilDone, until the parent says it is done). Ready is signalled on a pipe.
class THolder {
public:
    // Forks the helper and returns only once the lock is held, so a test can try for the lock
    // without a race. The hold time does not start until Go is called.
    THolder(const std::string& path, off_t start, off_t length, int holdMs, bool untilDone) {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            close(ready[0]);
            // The child must give up its copy of the parent's writing end. Otherwise its reads
            // would never see the end of the pipe after the parent closes it.
            close(done[1]);
            int fd = open(path.c_str(), O_RDWR);
            // The empty braces zero the whole structure. Locks of this kind require l_pid to be 0.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = start;
            fl.l_len = length;
            // F_OFD_SETLK does not wait: if the range is taken it fails at once and the child
            // reports E. The lock goes with the open file, so it is released when the child exits.
            char c = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'L' : 'E';
            // _exit ends the child without running the exit handlers or flushing the buffers it
            // copied from the test program.
            if (write(ready[1], &c, 1) != 1) _exit(3);
            char go;
            if (read(done[0], &go, 1) != 1) _exit(3);   // the parent starts the clock
            // Splits milliseconds into seconds and nanoseconds: 300 gives 0 s and 300000000 ns.
            timespec ts{holdMs / 1000, (holdMs % 1000) * 1000000L};
            nanosleep(&ts, nullptr);
            // Waits for a second byte. If the parent closes the pipe instead, read returns 0 and
            // the child ends normally.
            if (untilDone && read(done[0], &go, 1) < 0) _exit(3);
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        FDone = done[1];
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c != 'L') throw std::runtime_error("the helper could not lock");
        close(ready[0]);
    }
    // Go and Signal write the same byte, and the child tells them apart by order: the first starts
    // the hold time, the second ends a hold made with untilDone.
    void Go() { Signal(); }
    void Signal() {
        char c = 'g';
        if (write(FDone, &c, 1) != 1) throw std::runtime_error("pipe");
    }
    ~THolder() {
        // Closing comes before waiting. A child still blocked in read then sees the end of the
        // pipe and exits; the other way round, waitpid could block for good.
        close(FDone);
        int status = 0;
        waitpid(FPid, &status, 0);
    }

private:
    pid_t FPid = -1;
    int FDone = -1;
};

// Opens RPCONSEC on its first record, the one whose lock the helper takes in the record tests.
struct LockTest : TDataFixture {
    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        dm->tRpConsec.Open();
        dm->tRpConsec.First();
    }
    void TearDown() override {
        dm->tRpConsec.Close();
        TDataFixture::TearDown();
    }
    std::string Path() { return dm->tRpConsec.FullPath(); }
};

TEST_F(LockTest, RecordHeldForAShortWhileIsGrantedOnALaterTry) {
    // One byte at kRecordBase + 1 is the lock of record 1. It is freed after 300 ms, while the
    // module's tries go on for at least 450 ms, as the next test shows.
    THolder holder(Path(), dbflock::kRecordBase + 1, 1, 300, false);
    holder.Go();
    EXPECT_TRUE(dm->RLock(dm->tRpConsec));
    dm->tRpConsec.Unlock();
}

TEST_F(LockTest, RecordHeldTooLongIsRefusedAfterTenTries) {
    // With untilDone set, the lock outlasts the 600 ms until Signal is called, so a slow machine
    // cannot make the refusal turn into a success.
    THolder holder(Path(), dbflock::kRecordBase + 1, 1, 600, true);
    holder.Go();
    const int64_t start = TClock::TickMs();
    EXPECT_FALSE(dm->RLock(dm->tRpConsec));
    // Only a lower limit is checked. It shows that RLock kept trying and did not give up at the
    // first refusal.
    EXPECT_GE(TClock::TickMs() - start, 450);
    holder.Signal();
    EXPECT_NE(BugLog().find("TDM.RLock - Failed on RPCONSEC.DBF"), std::string::npos);
}

TEST_F(LockTest, TableLockGivesUpAfterTheBoundedWait) {
    // Sets a short limit so that the test does not sit through a longer wait. The helper below
    // holds the lock until told, so the wait is sure to run out.
    dm->FLockTimeoutMs = 700;
    THolder holder(Path(), dbflock::kTableStart, dbflock::kTableLength, 0, true);
    holder.Go();
    try {
        dm->FLock(dm->tRpConsec);
        FAIL() << "locked";
    } catch (const EDataModule& e) {
        EXPECT_NE(std::string(e.what()).find("Could not lock the table RPCONSEC.DBF"), std::string::npos);
    }
    holder.Signal();
    EXPECT_NE(BugLog().find("TDM.FLock - Failed on RPCONSEC.DBF"), std::string::npos);
}

TEST_F(LockTest, FreeTableLocksAtOnce) {
    EXPECT_TRUE(dm->FLock(dm->tRpConsec));
    dm->tRpConsec.Unlock();
}

} // namespace
