// A layby of 300.00 with 60.00 down, paid 100.00 and then 140.00, as python3-dbfread sees
// the store after each step: the row's balance and sequence, its LPY records and the
// layby-payment and drawer totals agree with the tenders.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "KillAtStage.h"
#include "KillAtWrite.h"
#include "LaybyStore.h"

namespace {

const char* kReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('LAYBYHED.DBF'):
    print('L|%s|%s|%.2f|%.2f|%s' % (r['NUMBER'], r['CUSTOMER'].strip(), r['INVTOTAL'], r['OWING'], r['SALENUMBER']))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%s|%s|%.2f|%.2f' % (r['NUMBER'], r['TR_TYPE'], r['LAYBY_ACC'], r['CASH_AMT'], r['CHANGE_AMT']))
for r in rows('TRSUM100.DBF'):
    if (r['CATEG'], r['NUMBR'].strip()) in (('3', '91'), ('2', '04'), ('3', '80')):
        print('T|%s|%s|%.0f|%.2f' % (r['CATEG'], r['NUMBR'].strip(), r['QYES'] or 0, r['DYES'] or 0))
)";

class LaybyPaymentPeer : public LaybyStoreTest {
public:
    std::vector<std::string> Read() {
        const std::string script = Dir.file("read.py");
        postest::WriteFile(script, kReader);
        auto r = postest::RunProgram({"/usr/bin/python3", script, DataDir});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(LaybyPaymentPeer, ThreeHundredPaidOffInTwoPaymentsReadBackWithDbfread) {
    const std::string number = MakeLayby("300.00", "60.00");
    const struct {
        const char* cash;
        std::vector<std::string> want;
    } steps[] = {
        {nullptr,
         {"L|     1001|S77|300.00|240.00|1", "H|     1001|LBY||60.00|0.00", "T|2|04|1|60.00", "T|3|80|1|60.00",
          "T|3|91|1|60.00"}},
        {"100.00",
         {"L|     1001|S77|300.00|140.00|2", "H|     1001|LBY||60.00|0.00", "H|     1002|LPY|     1001|100.00|0.00",
          "T|2|04|2|160.00", "T|3|80|2|160.00", "T|3|91|2|160.00"}},
        {"140.00",
         {"L|     1001|S77|300.00|0.00|3", "H|     1001|LBY||60.00|0.00", "H|     1002|LPY|     1001|100.00|0.00",
          "H|     1003|LPY|     1001|140.00|0.00", "T|2|04|3|300.00", "T|3|80|3|300.00", "T|3|91|3|300.00"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.cash ? s.cash : "the deposit");
        if (s.cash) PayCash(number, s.cash);
        auto got = Read();
        std::sort(got.begin(), got.end());
        auto want = s.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// Two terminals paying one layby of 300.00 with 60.00 down (owing 240.00). Terminal 1 pays
// 100.00 and is stopped: at its intent (the row not written, its lock gone with it), before
// its intent was whole, or before each of its table writes. Terminal 2 then takes the row,
// is shown what it owes and pays exactly that; terminal 1 restarts. By hand: a payment of
// terminal 1 that is posted is counted in what terminal 2 is shown (140.00, or 240.00 when
// terminal 1 never got so far as to claim it), so the layby ends owing 240.00 less the LPY
// records posted, never below 0.00, each payment once (dbfread): 0.00 after 100.00 + 140.00,
// 0.00 after 240.00 alone, 100.00 after 140.00 alone (terminal 1 stopped before its intent was
// whole: nothing of it posted). No payment number is given twice: terminal 2's is 3 when
// terminal 1 had claimed 2 before its stop (posted at its restart, or taken back when its
// intent was not whole: then 2 is left out), else 2; the row ends at terminal 2's number.
TEST_F(LaybyPaymentPeer, APaymentStoppedBeforeItsRowIsWrittenIsNotPaidTwice) {
    const std::string number = MakeLayby("300.00", "60.00");
    for (TDMTable* t : Dm->Tables())
        if (t->Active()) t->Close();
    const std::string start = Dir.path() + "/start";
    std::filesystem::copy(DataDir, start, std::filesystem::copy_options::recursive);
    const std::string shown = Dir.path() + "/shown", sequence = Dir.path() + "/sequence";
    auto terminal = [&](int N) {
        FinaliseLinks.JournalPath = Dir.path() + "/T" + std::to_string(N) + ".jrnl";
        LastTrans = 1000 * (N + 1);
    };
    auto payFirst = [&](const std::function<void()>& Arm) {
        terminal(1);
        EXPECT_TRUE(OpenOn(number));
        if (!layby::LockRow()) return 7;
        TenderCash(layby::OwingNow(), "100.00");
        Arm();
        layby::PostPayment(C("100.00"), layby::TakeNumber());
        return 0;
    };
    auto paySecond = [&] {
        terminal(2);
        if (!OpenOn(number) || !layby::LockRow()) _exit(7);
        const Currency owing = layby::OwingNow();
        postest::WriteFile(shown, owing.ToString(2));
        TenderCash(owing, owing.ToString(2).c_str());
        postest::WriteFile(sequence, std::to_string(layby::PostPayment(owing, layby::TakeNumber()).Sequence));
    };
    auto child = [](const std::function<void()>& Work) {
        const pid_t pid = fork();
        if (pid == 0) {
            int rc = 0;
            try {
                Work();
            } catch (...) {
                rc = 5;
            }
            _exit(rc);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // the writes of terminal 1's payment, counted once whole
    long total = 0;
    {
        const std::string folder = Dir.path() + "/count";
        std::filesystem::copy(start, folder, std::filesystem::copy_options::recursive);
        UseStoreAt(folder);
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
        ASSERT_EQ(postest::RunKilledAtWrite(0, payFirst, &total), 0);
    }
    ASSERT_GT(total, 5);
    std::vector<std::string> points = {"intent", "claim:tLaybyHead"};
    const long every = std::getenv("POS_TEST_CRASH_ALL") ? 1 : 4;
    for (long n = 1; n <= total; n += every) points.push_back(std::to_string(n));
    std::set<std::string> outcomes;
    for (const std::string& at : points) {
        SCOPED_TRACE("terminal 1 stopped at " + at);
        const std::string folder = Dir.path() + "/at" + at.substr(0, at.find(':'));
        std::filesystem::remove_all(folder);
        std::filesystem::copy(start, folder, std::filesystem::copy_options::recursive);
        UseStoreAt(folder);
        for (int n : {1, 2}) std::filesystem::remove(Dir.path() + "/T" + std::to_string(n) + ".jrnl");
        for (TDMTable* t : Dm->Tables())   // no open file shared with the terminals: their locks are their own
            if (t->Active()) t->Close();
        const bool stage = !std::isdigit(static_cast<unsigned char>(at[0]));
        const int killed = stage ? postest::RunKilledAtStage(at, [&] { payFirst([] {}); })
                                 : postest::RunKilledAtWrite(std::stol(at), payFirst);
        ASSERT_EQ(killed, stage ? postest::kKilledAtStage : postest::kKilledAtWrite);
        ASSERT_EQ(child(paySecond), 0);
        ASSERT_EQ(child([&] {
                      terminal(1);
                      Posting.ResumePostings();
                  }),
                  0);
        // read back by dbfread: the row, the LPY records, the layby payments' total
        Currency owing = C("-1"), lpy, payments;
        int count = 0;
        std::string last;
        for (const std::string& line : Read()) {
            std::vector<std::string> f;
            std::istringstream in(line);
            for (std::string x; std::getline(in, x, '|');) f.push_back(x);
            if (f[0] == "L") owing = C(f[4].c_str());
            if (f[0] == "L") last = f[5];
            if (f[0] == "H" && f[2] == "LPY") {
                lpy += C(f[4].c_str());
                ++count;
            }
            if (f[0] == "T" && f[1] == "3" && f[2] == "91") payments = C(f[4].c_str());
        }
        const Currency second = C(postest::ReadFile(shown).c_str());
        EXPECT_TRUE(second == C("140.00") || second == C("240.00")) << second.ToString(2);
        if (at == "intent") EXPECT_EQ(lpy, C("240.00"));   // both posted
        EXPECT_EQ(owing, C("240.00") - lpy);
        EXPECT_GE(owing, Currency());
        EXPECT_EQ(payments, C("60.00") + lpy);
        const std::string number2 = postest::ReadFile(sequence);
        EXPECT_TRUE(number2 == "3" || (number2 == "2" && count == 1)) << number2 << " with " << count << " payments";
        EXPECT_EQ(last, number2);
        outcomes.insert(lpy.ToString(2) + " owing " + owing.ToString(2));
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
        std::filesystem::remove_all(folder);
    }
    // terminal 1 posted, stopped before it claimed, stopped before its intent was whole
    EXPECT_EQ(outcomes, (std::set<std::string>{"240.00 owing 0.00", "140.00 owing 100.00"}))
        << ::testing::PrintToString(outcomes);
}

} // namespace
