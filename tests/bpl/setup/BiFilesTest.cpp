// The business-intelligence files: the lines a posted sale writes, worked by hand, and
// the sharing of the files between terminals and the send.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "bpl/setup/ZelBiFiles.h"
#include "bpl/setup/ZelSetupServices.h"
#include "bpl/data/DataFixture.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"

namespace {

struct BiFiles : TDataFixture {
    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        std::filesystem::remove(BiPendingFile());
        TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
        LIni = new TLIni;
        LIni->SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        LIni->WriteBoolSetting(14, true);
        LIni->WriteStringSetting(71, " S1 ");
        LIni->WriteString("Store", "TermID", "001");
        dm->OnAppendBiTransaction = [](TDbfTable& t) { AppendBiTransaction(t); };
        dm->OnAppendBiDetail = [](TDbfTable& t) { AppendBiDetail(t); };
    }
    void TearDown() override {
        delete LIni;
        LIni = nullptr;
        std::filesystem::remove(BiPendingFile());
        TDataFixture::TearDown();
    }
    std::string File(const char* name) { return postest::ReadFile(data + "/" + name); }
    bool Exists(const char* name) { return std::filesystem::exists(data + "/" + name); }
    // A sale headed NUMBER with the given type, total and tenders.
    void PostHead(const std::string& number, const std::string& type, const std::string& total,
                  std::vector<std::string> names = {}, std::vector<TFieldValue> values = {}) {
        names.insert(names.end(), {"NUMBER", "TR_TYPE", "INVTOTAL", "INVDATE", "CLERK", "STORNUM"});
        values.insert(values.end(), {number, type, total, "20250131", "7", "100"});
        dm->AppendRecord(dm->tPosHead, names, values);
    }
};

// Worked by hand: two teas at 4.25 and a cake at 8.00 make 16.50; $20 cash, $3.50 change.
TEST_F(BiFiles, CashSaleWithChangeGivesTheLinesWorkedByHand) {
    dm->AppendRecord(dm->tPosLine, {"TRSNUM", "CODE", "QTY", "PRICE", "DISCOUNT"}, {"12345", "TEA", "2", "4.25", "0"});
    dm->AppendRecord(dm->tPosLine, {"TRSNUM", "CODE", "QTY", "PRICE", "DISCOUNT"}, {"12345", "CAKE", "1", "8", "0"});
    dm->AppendRecord(dm->tPosLine, {"TRSNUM", "CODE", "QTY", "PRICE"}, {"12345", "NOTE", "0", "0"});
    PostHead("    12345", "pur", "16.50", {"CASH_AMT", "CHANGE_AMT"}, {"20", "3.50"});
    EXPECT_EQ(File(kBiDetailsFile), "S100112345,TEA,2,4.25,0,,,S1\r\nS100112345,CAKE,1,8,0,,,S1\r\n");
    EXPECT_EQ(File(kBiTransactionFile), "S100112345,1,001,,16.5,20250131000000,,7,,,,100\r\n");
    EXPECT_EQ(File(kBiPaymentsFile), "S100112345,0,,16.5,S1\r\n");
    EXPECT_FALSE(std::filesystem::exists(BiPendingFile()));
}

TEST_F(BiFiles, KindsTendersAndSkippedRecords) {
    PostHead("1", "PUR", "-16.50", {"CASH_AMT"}, {"-16.50"});                        // a refund
    PostHead("2", "CHG", "30", {"CUSTOMER", "CCARD2_AMT", "CCARD2_NUM", "CHQ_AMT", "CHQ_NUM"},
             {"Smith, J", "10", "1234", "20", "000551"});
    PostHead("3", "LBY", "5", {"VOUCH_AMT"}, {"5"});
    PostHead("4", "X", "0");                                                         // an X or Z record
    // Money out of the drawer is never a tender taken: a paid-out of 12.00 and a pickup of
    // 40.00 are other records with their cash going out; a sale of 10.00 paid 30.00 by
    // card with 20.00 cash out leaves 20.00 less cash, so its tenders add up to its 10.00.
    PostHead("5", "PO", "12", {"CASH_AMT"}, {"12"});
    PostHead("6", "DP", "40", {"CASH_AMT"}, {"40"});
    PostHead("7", "PUR", "10", {"CCARD1_AMT", "CASHOUT"}, {"30", "20"});
    // A layby payment of 3.00 (5.00 handed over) and a part payment of 8.00 by card are
    // no sale (INVTOTAL 0) but money taken; a no sale takes none.
    PostHead("8", "LPY", "0", {"CASH_AMT", "CHANGE_AMT"}, {"5", "2"});
    PostHead("9", "DPY", "0", {"CCARD1_AMT"}, {"8"});
    PostHead("10", "NS", "0");
    EXPECT_EQ(File(kBiTransactionFile),
              "S10011,1,001,,-16.5,20250131000000,,7,,,,100\r\n"
              "S10012,2,001,Smith  J,30,20250131000000,,7,,,,100\r\n"
              "S10013,3,001,,5,20250131000000,,7,,,,100\r\n"
              "S10015,3,001,,12,20250131000000,,7,,,,100\r\n"
              "S10016,3,001,,40,20250131000000,,7,,,,100\r\n"
              "S10017,1,001,,10,20250131000000,,7,,,,100\r\n"
              "S10018,3,001,,0,20250131000000,,7,,,,100\r\n"
              "S10019,3,001,,0,20250131000000,,7,,,,100\r\n");
    EXPECT_EQ(File(kBiPaymentsFile),
              "S10011,0,,-16.5,S1\r\n"
              "S10012,1,000551,20,S1\r\nS10012,4,1234,10,S1\r\n"
              "S10013,2,,5,S1\r\n"
              "S10015,0,,-12,S1\r\n"
              "S10016,0,,-40,S1\r\n"
              "S10017,0,,-20,S1\r\nS10017,3,,30,S1\r\n"
              "S10018,0,,3,S1\r\n"
              "S10019,3,,8,S1\r\n");
    EXPECT_NE(BugLog().find("Smith, J"), std::string::npos);  // the changed value is logged
}

TEST_F(BiFiles, ExportOffWritesNothingAndAnEditedHeaderAppendsAgain) {
    LIni->WriteBoolSetting(14, false);
    PostHead("1", "PUR", "10", {"CASH_AMT"}, {"10"});
    dm->AppendRecord(dm->tPosLine, {"TRSNUM", "CODE", "QTY"}, {"1", "TEA", "1"});
    EXPECT_FALSE(Exists(kBiTransactionFile));
    EXPECT_FALSE(Exists(kBiPaymentsFile));
    EXPECT_FALSE(Exists(kBiDetailsFile));

    LIni->WriteBoolSetting(14, true);
    PostHead("2", "PUR", "10", {"CASH_AMT"}, {"10"});
    dm->tPosHead.Open();
    dm->tPosHead.Last();
    PostRecord(dm->tPosHead, false, [&] {   // a media change in the journal
        dm->tPosHead.FieldByName("CASH_AMT").SetAsString("0");
        dm->tPosHead.FieldByName("CCARD1_AMT").SetAsString("10");
    });
    dm->tPosHead.Close();
    EXPECT_EQ(File(kBiPaymentsFile), "S10012,0,,10,S1\r\nS10012,3,,10,S1\r\n");
    EXPECT_EQ(File(kBiTransactionFile).size(), 2 * std::string("S10012,1,001,,10,20250131000000,,7,,,,100\r\n").size());
}

// The store id is typed in the settings: a comma or a line break in it would add a field
// or split the line for the importers, so it is written as every other value is.
TEST_F(BiFiles, TheStoreIdNeverAddsAFieldOrALine) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {{" S1 ", "S1"}, {"S,1", "S 1"}, {"S1\r\nX", "S1  X"}, {"A,B\n", "A B"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const char* f : {kBiTransactionFile, kBiPaymentsFile, kBiDetailsFile}) std::filesystem::remove(data + "/" + f);
        LIni->WriteStringSetting(71, c.typed);
        const std::string number = std::to_string(++n);
        dm->AppendRecord(dm->tPosLine, {"TRSNUM", "CODE", "QTY", "PRICE", "DISCOUNT"}, {number, "TEA", "1", "4", "0"});
        PostHead(number, "PUR", "4", {"CASH_AMT"}, {"4"});
        const std::string key = std::string(c.written) + "001" + number;
        EXPECT_EQ(File(kBiDetailsFile), key + ",TEA,1,4,0,,," + c.written + "\r\n");
        EXPECT_EQ(File(kBiTransactionFile), key + ",1,001,,4,20250131000000,,7,,,,100\r\n");
        EXPECT_EQ(File(kBiPaymentsFile), key + ",0,,4," + c.written + "\r\n");
    }
}

// Another terminal holds the file: the sale posts, its line waits beside the program and
// goes out, in order, before the next one.
TEST_F(BiFiles, AFileHeldElsewhereLetsTheSalePostAndTheLineArrivesLater) {
    const std::string path = data + "/" + kBiTransactionFile;
    postest::WriteFile(path, "");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);   // never outlives a parent that failed
        close(release[1]);
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &fl);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    close(release[0]);
    struct TRelease {
        int fd;
        pid_t pid;
        void Now() {
            if (fd < 0) return;
            close(fd);   // the holder reads end of file and lets go
            fd = -1;
            waitpid(pid, nullptr, 0);
        }
        ~TRelease() { Now(); }
    } holder{release[1], child};
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    PostHead("1", "PUR", "10", {"CASH_AMT"}, {"10"});
    EXPECT_EQ(File(kBiTransactionFile), "");
    EXPECT_FALSE(Exists(kBiPaymentsFile));   // waits behind the transaction line
    EXPECT_NE(BugLog().find("Failed to update Summa Business Intelligence file \"sbiTransaction.txt\""), std::string::npos);
    dm->tPosHead.Open();
    EXPECT_EQ(dm->tPosHead.RecordCount(), 1u);   // the sale is posted
    dm->tPosHead.Close();

    holder.Now();
    PostHead("2", "PUR", "5", {"CASH_AMT"}, {"5"});
    EXPECT_EQ(File(kBiTransactionFile),
              "S10011,1,001,,10,20250131000000,,7,,,,100\r\nS10012,1,001,,5,20250131000000,,7,,,,100\r\n");
    EXPECT_EQ(File(kBiPaymentsFile), "S10011,0,,10,S1\r\nS10012,0,,5,S1\r\n");
    EXPECT_FALSE(std::filesystem::exists(BiPendingFile()));
}

// Two terminals append 1,000 lines each while the send takes batch after batch: every
// line is sent or still in the file, none twice.
TEST(BiFilesShared, TwoWritersAndTheSendLoseAndDoubleNothing) {
    postest::TTempDir dir;
    const std::string folder = dir.path() + "/";
    const std::string path = folder + kBiDetailsFile;
    std::vector<pid_t> writers;
    // A failure below must not leave the writers running: they hold the test's output
    // open, and the run would wait for them.
    struct TReap {
        std::vector<pid_t>& pids;
        ~TReap() {
            for (pid_t p : pids)
                if (p > 0) {
                    kill(p, SIGKILL);
                    waitpid(p, nullptr, 0);
                }
        }
    } reap{writers};
    for (int w = 0; w < 2; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string pending = dir.file("pending" + std::to_string(w));
            for (int i = 0; i < 1000; ++i)
                BiAppendLines(folder, pending, {{kBiDetailsFile, "w" + std::to_string(w) + "-" + std::to_string(i)}});
            _exit(std::filesystem::exists(pending) ? 1 : 0);
        }
        writers.push_back(pid);
    }
    std::string sent;
    auto sendOnce = [&] {
        const TBiBatch batch = BiTakeBatch(path);
        if (batch.Path.empty()) return;
        sent += postest::ReadFile(batch.Path);
        std::filesystem::remove(batch.Path);
    };
    int running = 2;
    while (running > 0) {
        sendOnce();
        usleep(2000);
        for (pid_t& p : writers) {
            int status = 0;
            if (p > 0 && waitpid(p, &status, WNOHANG) == p) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << "a line waited in a pending file";
                p = 0;
                --running;
            }
        }
    }
    sendOnce();
    std::map<std::string, int> seen;
    std::istringstream in(sent);
    for (std::string line; std::getline(in, line);) {
        ASSERT_EQ(line.back(), '\r');
        ++seen[line.substr(0, line.size() - 1)];
    }
    EXPECT_EQ(seen.size(), 2000u);
    for (const auto& [line, n] : seen) EXPECT_EQ(n, 1) << line;
}

TEST(BiFilesShared, AFailedSendKeepsItsBatchForTheNextSend) {
    postest::TTempDir dir;
    const std::string path = dir.file("sbiTransaction.txt");
    std::string error;
    ASSERT_TRUE(BiAppendLine(path, "a", error));
    const TBiBatch first = BiTakeBatch(path);
    EXPECT_TRUE(first.Fresh);
    ASSERT_TRUE(BiAppendLine(path, "b", error));   // after the move: a new file
    const TBiBatch again = BiTakeBatch(path);      // the first send failed
    EXPECT_EQ(again.Path, first.Path);
    EXPECT_FALSE(again.Fresh);
    EXPECT_EQ(postest::ReadFile(again.Path), "a\r\n");
    std::filesystem::remove(again.Path);
    EXPECT_EQ(postest::ReadFile(BiTakeBatch(path).Path), "b\r\n");
    EXPECT_TRUE(BiTakeBatch(dir.file("none.txt")).Path.empty());
}

} // namespace
