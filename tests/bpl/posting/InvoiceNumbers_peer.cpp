// Two terminals taking debtor invoice numbers from the store's counter (K7SETUP): terminal 1
// stopped between taking its number and raising the counter (its record lock dies with
// it), terminal 2 posting a charge sale before terminal 1 starts again. Read back by an
// independent reader (python3-dbfread): the invoice numbers are distinct and both sales
// whole, as the two sales posted one after the other leave them.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "CalcTestStore.h"
#include "dbf/DbfWriteHook.h"

namespace {

const char* kInvoiceNumbersReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
out = []
for r in rows('INVHEAD.DBF'):
    out.append('I|%s|%s|%s|%.2f|%.2f' % (r['NUMBER'].strip(), r['CUSTOMER'].strip(), r['TR_TYPE'], r['INVTOTAL'], r['OWING']))
for r in rows('INVLINE.DBF'):
    out.append('L|%s|%s|%.3f|%.2f' % (r['INVNUM'].strip(), r['ITEMCODE'].strip(), r['QTY'], r['PRICE']))
for r in rows('POSHEAD.DBF'):
    out.append('H|%s|%s|%.2f' % (r['NUMBER'].strip(), r['TR_TYPE'], r['INVTOTAL']))
for r in rows('DEBTORS.DBF'):
    if r['ACCOUNTNUM'].strip() == '1001':
        out.append('D|%.2f' % r['CURRENTBAL'])
for r in rows('K7SETUP.DBF'):
    out.append('K|%d' % r['NEXTINV'])
for r in rows('TRSUM100.DBF'):
    if r['CATEG'] == '2' and r['NUMBR'].strip() == '02':
        out.append('T|%.3f|%.2f' % (r['QYES'] or 0, r['DYES'] or 0))
print('\n'.join(sorted(out)))
)";

constexpr int kStopped = 3;

struct TStop {
    const char* Name;
    const char* Stage;   // the posting stage it is killed at; empty: at the counter's table write
    bool Fail;           // the counter's write fails (a full disk) instead
    bool Posted;         // the sale reached the journal: it is completed at the restart
};

void PrintTo(const TStop& Stop, std::ostream* Out) { *Out << Stop.Name; }

class InvoiceNumbers : public CalcStoreTest {
public:
    std::string Fresh(const std::string& name) {
        const std::string folder = Dir.path() + "/" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(Template, folder, std::filesystem::copy_options::recursive);
        return folder;
    }
    void CloseAll() {
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
    }
    // Terminal Which's folder (journal, outboxes).
    std::string Own(int Which) {
        const std::string own = Dir.path() + "/terminal" + std::to_string(Which);
        std::filesystem::create_directories(own);
        return own;
    }
    void AsTerminal(int Which, const std::string& Store) {
        setenv("POS_TERMINAL_DIR", Own(Which).c_str(), 1);
        UseStoreAt(Store);
        FinaliseLinks.JournalPath = Own(Which) + "/POSTJRNL.DAT";
        FinaliseLinks.GetInvoiceNo = nullptr;   // the store's own counter, shared by both
        FinaliseLinks.ReleaseInvoiceNo = nullptr;
    }
    // A charge sale to debtor 1001: terminal 1 sells 3.00 x 2 + 5.00 = 11.00, terminal 2
    // 1.25.
    void ChargeSale(int Which) {
        Sale.Clear();
        SaleMoney->Clear();
        Globals->SetTransNum("");
        Globals->InvoiceNo.clear();
        Globals->SetSaleType("CHG");
        DebtorAccount = "1001";
        LastTrans = 1000 * Which;
        if (Which == 1) {
            Line("1", "3.00", "2");
            Line("2", "5.00");
        } else {
            Line("3", "1.25");
        }
        const Currency total = Sale.TotalLineTotals(false);
        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        SaleMoney->SetChargeAmt(total);
        Globals->GrossSale = total;
        Posting.FinaliseSale(1);
    }
    // Terminal 1's sale in a child process, stopped as Stop says (null: never).
    int FirstTerminal(const std::string& Store, const TStop* Stop) {
        CloseAll();
        std::filesystem::remove_all(Own(1));
        const pid_t pid = ::fork();
        if (pid == 0) {
            int rc = 0;
            try {
                AsTerminal(1, Store);
                if (Stop && *Stop->Stage) {
                    const std::string at = Stop->Stage;
                    PostingStageHook = [at](const std::string& s) {
                        if (s == at) _exit(kStopped);
                    };
                } else if (Stop) {
                    const bool fail = Stop->Fail;
                    DbfWriteHook = [fail](const std::string& path, TDbfWriteKind kind) {
                        if (kind != TDbfWriteKind::Write || path.size() < 11 ||
                            path.compare(path.size() - 11, 11, "K7SETUP.DBF") != 0)
                            return;
                        if (!fail) _exit(kStopped);
                        throw EDbfError(path, "write failed: No space left on device");
                    };
                }
                ChargeSale(1);
            } catch (const std::exception& e) {
                rc = Stop && Stop->Fail ? kStopped : 1;
                if (rc == 1) std::fprintf(stderr, "terminal 1: %s\n", e.what());
            }
            std::fflush(nullptr);
            _exit(rc);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void SecondTerminal(const std::string& Store) {
        AsTerminal(2, Store);
        ChargeSale(2);
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        CloseAll();
    }
    // Terminal 1 starts again.
    void Restart(const std::string& Store) {
        AsTerminal(1, Store);
        Posting.ResumePostings();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        CloseAll();
        unsetenv("POS_TERMINAL_DIR");
    }
    std::string Read(const std::string& Store) {
        const std::string script = Dir.file("read.py");
        postest::WriteFile(script, kInvoiceNumbersReader);
        auto r = postest::RunProgram({"/usr/bin/python3", script, Store});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    void SetUp() override {
        CalcStoreTest::SetUp();
        Template = DataDir;
    }
    void TearDown() override {
        PostingStageHook = nullptr;
        DbfWriteHook = nullptr;
        unsetenv("POS_TERMINAL_DIR");
        CalcStoreTest::TearDown();
    }
    std::string Template;
};

// Worked by hand: invoice 1 is terminal 1's 11.00 (two lines), invoice 2 terminal 2's 1.25;
// the debtor owes 12.25 more, Net Sales 2 / 12.25, the counter's next is 3.
const char* kBothSales = "D|12.25\n"
                         "H|1001|CHG|11.00\n"
                         "H|2001|CHG|1.25\n"
                         "I|1|1001|INV|11.00|11.00\n"
                         "I|2|1001|INV|1.25|1.25\n"
                         "K|3\n"
                         "L|1|1|2.000|3.00\n"
                         "L|1|2|1.000|5.00\n"
                         "L|2|3|1.000|1.25\n"
                         "T|2.000|12.25\n";

TEST_F(InvoiceNumbers, TheSalesPostedOneAfterTheOtherAreTheHandWorkedPair) {
    const std::string store = Fresh("pair");
    ASSERT_EQ(FirstTerminal(store, nullptr), 0);
    SecondTerminal(store);
    EXPECT_EQ(Read(store), kBothSales);
}

class InvoiceNumbersStopped : public InvoiceNumbers, public ::testing::WithParamInterface<TStop> {};

TEST_P(InvoiceNumbersStopped, AnotherTerminalNeverTakesTheNumberOfTheStoppedSale) {
    const TStop& stop = GetParam();
    const std::string store = Fresh("stopped");
    ASSERT_EQ(FirstTerminal(store, &stop), kStopped) << "the stop was never reached";
    SecondTerminal(store);
    Restart(store);
    if (stop.Posted) {
        EXPECT_EQ(Read(store), kBothSales);
    } else {
        // stopped after its number was claimed and before the sale was stored: the number
        // stays unused (a gap), never given to another sale
        EXPECT_EQ(Read(store), "D|1.25\n"
                               "H|2001|CHG|1.25\n"
                               "I|2|1001|INV|1.25|1.25\n"
                               "K|3\n"
                               "L|2|3|1.000|1.25\n"
                               "T|1.000|1.25\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Window, InvoiceNumbersStopped,
                         ::testing::Values(TStop{"KilledAfterItsClaim", "claim:tK7Setup", false, false},
                                           TStop{"KilledAfterItsIntent", "intent", false, true},
                                           TStop{"KilledBeforeTheCounterWrite", "", false, true},
                                           TStop{"TheCounterWriteFailed", "", true, true},
                                           TStop{"KilledAfterTheCounterWrite", "write:tK7Setup", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A sale refused before its intent (the journal cannot be written) gives its number back:
// the next charge sale takes invoice 1.
TEST_F(InvoiceNumbers, ASaleRefusedBeforeItsIntentTakesNoNumber) {
    const std::string store = Fresh("refused");
    AsTerminal(1, store);
    FinaliseLinks.JournalPath = Own(1);   // a folder: the intent cannot be written
    EXPECT_ANY_THROW(ChargeSale(1));
    CloseAll();
    AsTerminal(1, store);
    ChargeSale(1);
    CloseAll();
    const std::string got = Read(store);
    EXPECT_NE(got.find("I|1|1001|INV|11.00|11.00\n"), std::string::npos) << got;
    EXPECT_NE(got.find("K|2\n"), std::string::npos) << got;
    // every mark of the counter is cleared once its posting is done
    EXPECT_EQ(postest::ReadFile(store + "/K7SETUP.PND"), "");
}

} // namespace
