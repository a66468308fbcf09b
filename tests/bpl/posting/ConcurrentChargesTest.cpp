// Two terminals taking money from the same rows of one debtor at once: a credit note two
// charges use, an invoice two payments pay, a credit a payment draws on while a charge
// uses it, a limit two charges reach. Each terminal is a child process with its own
// journal; the first is slowed at its intent (after it planned, before it writes), or
// killed after one of its writes and resumed after the second terminal posted. The
// documents must end at the owings worked by hand.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "CalcTestStore.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/posting/ZelPostJournal.h"
#include "dbf/DbfWriteHook.h"
#include "SweepSample.h"

namespace {

const std::string kAccount = PadLeft("1001", 16);

// The debtor as the screens left it: what they showed, nothing sent anywhere.
struct TShownDebtor : TPosDebtors {
    void SelectAccount(const std::string& A) override { AccountNum = A; }
    void Reload() override {}
    bool RemoteOK() override { return true; }
    void FetchOwingInvoices() override {}
    void SyncInvoices() override {}
    void SwitchToLocalMode() override {}
};

// About a dozen kill points spread over a posting of Total writes; with
// POS_TEST_CRASH_ALL=1 (the "crash" label) a sample of each kind of write besides
// (SweepSample.h: every one with POS_FULL_SWEEPS=1).
std::vector<long> KillPoints(const std::string& Sweep, const std::vector<std::string>& Kinds) {
    const long total = static_cast<long>(Kinds.size());
    std::vector<long> points;
    for (long n = 1; n <= total; n += std::max(1L, total / 12)) points.push_back(n);
    if (points.empty() || points.back() != total) points.push_back(total);
    if (std::getenv("POS_TEST_CRASH_ALL"))
        for (size_t i : postest::SweepSample(Sweep, Kinds, 2)) points.push_back(static_cast<long>(i) + 1);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

class ConcurrentCharges : public CalcStoreTest {
public:
    void SetUp() override {
        CalcStoreTest::SetUp();
        // the store's own invoice counter, shared by the terminals
        FinaliseLinks.GetInvoiceNo = nullptr;
        FinaliseLinks.ReleaseInvoiceNo = nullptr;
        DebtorAccount = "1001";
        Debtor.AccountNum = kAccount;
        Debtor.ShortName = "ACME";
        Debtor.TradeName = "Acme Pty Ltd";
        Debtor.Limit = C("1000");
        Debtors = &Debtor;
    }
    void TearDown() override {
        Debtors = nullptr;
        PostingStageHook = nullptr;
        DbfWriteHook = nullptr;
        CalcStoreTest::TearDown();
    }

    // An open document of the debtor.
    void Doc(const std::string& Number, const std::string& Type, const char* Owing) {
        AppendTo(Dm->tInvHead, [&](TDbfTable& t) {
            t.FieldByName("NUMBER").SetAsString(Number);
            t.FieldByName("CUSTOMER").SetAsString(kAccount);
            t.FieldByName("TR_TYPE").SetAsString(Type);
            t.FieldByName("INVTOTAL").SetAsCurrency(C(Owing));
            t.FieldByName("OWING").SetAsCurrency(C(Owing));
            t.FieldByName("INVDATE").SetAsDateTime(EncodeDateTime(2026, 12, 1, 9, 0));
        });
    }
    // A charge sale of one line.
    void Charge(const char* Amount) {
        Line("1", Amount);
        Globals->SetSaleType("CHG");
        SaleMoney->ResetTotal(C(Amount));
        SaleMoney->SetNetSale(C(Amount));
        SaleMoney->SetChargeAmt(C(Amount));
        Globals->GrossSale = C(Amount);
        Posting.FinaliseSale(1);
    }
    // A cash payment with its allocations by document number, as the allocation form
    // left them when it was read.
    void Pay(const char* Amount, const std::map<std::string, const char*>& Allocations) {
        std::vector<TDebtorDoc> docs = LoadDebtorDocs(kAccount);
        for (auto& d : docs)
            if (Allocations.count(d.Number)) d.Allocation = Allocations.at(d.Number);
        SaleMoney->SetTotalDue(C(Amount));
        SaleMoney->SetCashAmt(C(Amount));
        const std::string trans = PadLeft(std::to_string(++LastTrans), 9);
        PostDebtorPayment(C(Amount), docs, trans, {});
    }

    void CloseAll() {
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
    }
    std::string Journal(int N) { return Dir.path() + "/T" + std::to_string(N) + ".jrnl"; }
    std::string ErrorFile(int N) { return Dir.path() + "/T" + std::to_string(N) + ".err"; }

    // Terminal N in a child process: its own journal and transaction numbers. Its error,
    // if any, is left in ErrorFile(N).
    pid_t Terminal(int N, const std::function<void()>& Work, std::function<void(const std::string&)> Hook = {}) {
        CloseAll();   // no open file shared with the child: its locks are its own
        std::filesystem::remove(ErrorFile(N));
        const pid_t pid = fork();
        if (pid == 0) {
            FinaliseLinks.JournalPath = Journal(N);
            LastTrans = 1000 * (N + 1);
            PostingStageHook = std::move(Hook);
            int rc = 0;
            try {
                Work();
            } catch (const std::exception& e) {
                postest::WriteFile(ErrorFile(N), e.what());
                rc = 2;
            }
            std::fflush(nullptr);
            _exit(rc);
        }
        return pid;
    }
    static int Wait(pid_t Pid) {
        int status = 0;
        if (waitpid(Pid, &status, 0) != Pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Error(int N) { return std::filesystem::exists(ErrorFile(N)) ? postest::ReadFile(ErrorFile(N)) : ""; }

    // Terminal 1 runs First and is slowed when its posting reaches Stage (planned, its
    // documents not written); terminal 2 runs Second meanwhile. Held: terminal 1 goes on
    // only once terminal 2 ended (it holds no lock terminal 2 needs there); else it goes
    // on after a while (a slow disk) and terminal 2 waits for what it holds. Returns both
    // exit codes.
    std::pair<int, int> Slowed(const std::function<void()>& First, const std::function<void()>& Second,
                               const std::string& Stage = "intent", bool Held = false) {
        int signal[2], go[2];
        EXPECT_EQ(pipe(signal), 0);
        EXPECT_EQ(pipe(go), 0);
        const pid_t one = Terminal(1, First, [=, once = false](const std::string& At) mutable {
            if (At != Stage || once) return;
            once = true;
            close(go[1]);   // the parent's copy alone keeps it open
            close(signal[0]);
            const char c = 'i';
            if (write(signal[1], &c, 1) != 1) _exit(5);
            if (Held) {
                // the parent closes its end once terminal 2 ended (a minute at most)
                pollfd p{go[0], POLLIN, 0};
                if (poll(&p, 1, 60000) != 1) _exit(6);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the slow disk, not a check
            }
        });
        close(signal[1]);
        close(go[0]);
        char c = 0;
        const bool reached = read(signal[0], &c, 1) == 1;   // 0: it ended before the stage
        close(signal[0]);
        EXPECT_TRUE(reached) << Error(1);
        const pid_t two = Terminal(2, Second);
        const int b = Wait(two);
        close(go[1]);   // terminal 1 goes on
        const int a = Wait(one);
        return {a, b};
    }

    // Every INVHEAD record of the debtor: "TYPE total owing", in record order.
    std::vector<std::string> Documents() {
        std::vector<std::string> out;
        auto t = Table("INVHEAD.DBF");
        for (t->First(); !t->Eof(); t->Next()) {
            if (t->FieldByName("CUSTOMER").AsString() != kAccount) continue;
            TDbfField& owing = t->FieldByName("OWING");
            out.push_back(CalcTrim(t->FieldByName("TR_TYPE").AsString()) + " " +
                          t->FieldByName("INVTOTAL").AsCurrency().ToString(2) + " " +
                          (owing.IsNull() ? std::string("-") : owing.AsCurrency().ToString(2)));
        }
        return out;
    }
    std::vector<std::string> PayLog() {
        std::vector<std::string> out;
        auto t = Table("ARPAYLOG.DBF");
        for (t->First(); !t->Eof(); t->Next()) {
            TDbfField& a = t->FieldByName("AMOUNT");
            out.push_back(CalcTrim(t->FieldByName("PAYNUMBER").AsString()) + " " +
                          CalcTrim(t->FieldByName("INVNUMBER").AsString()) + " " +
                          (a.IsNull() ? std::string("-") : a.AsCurrency().ToString(2)));
        }
        return out;
    }
    void SetBalance(const char* Amount) {
        auto t = Table("DEBTORS.DBF");
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName("ACCOUNTNUM").AsString() == kAccount) {
                ASSERT_TRUE(t->RLock());
                t->Edit();
                t->FieldByName("CURRENTBAL").SetAsCurrency(C(Amount));
                t->Post();
                t->Unlock();
            }
    }
    Currency Balance() {
        auto t = Table("DEBTORS.DBF");
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName("ACCOUNTNUM").AsString() == kAccount) return t->FieldByName("CURRENTBAL").AsCurrency();
        return C("-999999");
    }

    // Terminal 1 runs Work and is killed after each of its writes in turn; terminal 2
    // charges 1.25 Charges times before terminal 1's restart. The debtor's documents
    // (sorted) end as First (terminal 1 wrote the shared document first) or Second, its
    // balance at Balanced; Also checks more.
    void KilledSweep(const std::string& Sweep, const std::function<void()>& Work, int Charges,
                     const std::vector<std::string>& First, const std::vector<std::string>& Second, Currency Balanced,
                     const std::function<void()>& Also = {});
    // Terminal 2's work in KilledSweep instead of its 1.25 charges, with the exit it must end
    // with (2: refused), and how many invoice numbers the debtor ends with (-1: Charges + 2).
    std::function<void()> SecondWork;
    int SecondExit = 0;
    int Numbers = -1;
    // Distinct INVHEAD numbers of the debtor.
    int InvoiceNumbers() {
        std::set<std::string> numbers;
        auto t = Table("INVHEAD.DBF");
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName("CUSTOMER").AsString() == kAccount) numbers.insert(t->FieldByName("NUMBER").AsString());
        return static_cast<int>(numbers.size());
    }

    TShownDebtor Debtor;
};

using V = std::vector<std::string>;

// A 5.00 credit note; terminal 1 charges 11.00 and is slowed, terminal 2 charges 1.25.
// By hand: terminal 1's invoice takes the whole note and owes 6.00, the note 0.00,
// terminal 2's invoice owes 1.25: 5.00 of credit, used once. Terminal 2 waits only for the
// debtor's booking, among terminal 1's first steps; on a loaded machine it may then write
// the note first: its invoice owes 0.00, terminal 1's 7.25, the note still used once.
TEST_F(ConcurrentCharges, ACreditNoteIsUsedOnce) {
    Doc("CN1", "PCR", "5.00");
    const auto [a, b] = Slowed([&] { Charge("11.00"); }, [&] { Charge("1.25"); });
    EXPECT_EQ(a, 0) << Error(1);
    EXPECT_EQ(b, 0) << Error(2);
    V docs = Documents();
    std::sort(docs.begin(), docs.end());
    EXPECT_TRUE(docs == (V{"INV 1.25 1.25", "INV 11.00 6.00", "PCR 5.00 0.00"}) ||
                docs == (V{"INV 1.25 0.00", "INV 11.00 7.25", "PCR 5.00 0.00"}))
        << ::testing::PrintToString(Documents());
    EXPECT_EQ(Balance(), C("12.25"));
}

// One invoice owing 100.00; terminal 1 pays 100.00 against it and is slowed, terminal 2
// pays 60.00 against it meanwhile. By hand: terminal 2's 60.00 is written first and pays
// 60.00; terminal 1's payment finds 40.00 owing, pays that, and keeps 60.00 unallocated on
// its PAY record. The invoice owes 0.00, never -60.00; the log says what each paid.
TEST_F(ConcurrentCharges, AnOpenInvoiceIsPaidOnce) {
    Doc("400", "INV", "100.00");
    const auto [a, b] = Slowed([&] { Pay("100.00", {{"400", "100.00"}}); }, [&] { Pay("60.00", {{"400", "60.00"}}); },
                               "begin:tInvHead", true);
    EXPECT_EQ(a, 0) << Error(1);
    EXPECT_EQ(b, 0) << Error(2);
    // the PAY records in the order they were written: terminal 2's first
    EXPECT_EQ(Documents(), (V{"INV 100.00 0.00", "PAY 60.00 -", "PAY 100.00 60.00"}));
    EXPECT_EQ(PayLog(), (V{"3001 PAYMENT -", "3001 400 60.00", "2001 PAYMENT -", "2001 400 40.00"}));
    EXPECT_EQ(Balance(), C("-160.00"));
}

// A 20.00 credit note and an invoice owing 50.00. Terminal 1 takes a payment of 30.00,
// drawing on the note to pay the invoice whole, and is slowed; terminal 2 charges 48.04,
// which uses the note. By hand: the charge's invoice owes 28.04 and the note 0.00; the
// payment draws nothing from the note, pays the invoice 30.00 (it owes 20.00), and owes
// nothing itself. No credit is used twice, no document goes below 0.
TEST_F(ConcurrentCharges, ACreditAPaymentDrawsOnIsUsedOnce) {
    Doc("CN1", "PCR", "20.00");
    Doc("400", "INV", "50.00");
    const auto [a, b] = Slowed([&] { Pay("30.00", {{"CN1", "-20.00"}, {"400", "50.00"}}); }, [&] { Charge("48.04"); },
                               "begin:tInvHead", true);
    EXPECT_EQ(a, 0) << Error(1);
    EXPECT_EQ(b, 0) << Error(2);
    EXPECT_EQ(Documents(), (V{"PCR 20.00 0.00", "INV 50.00 20.00", "INV 48.04 28.04", "PAY 30.00 -"}));
    EXPECT_EQ(PayLog(), (V{"2001 PAYMENT -", "2001 CN1 0.00", "2001 400 30.00"}));
    EXPECT_EQ(Balance(), C("18.04"));
}

// A limit of 100.00 on a balance the screens showed as 40.00: terminal 1 charges 50.00 and
// is slowed, terminal 2 charges 30.00, which the screen let through on 40.00. Under the
// account's lock terminal 2 finds 90.00 and is refused before it writes anything; the
// account ends at 90.00 with one invoice, under its limit.
TEST_F(ConcurrentCharges, TheLimitIsCheckedOnTheBalanceTheChargeIsAddedTo) {
    SetBalance("40");
    Debtor.Balance = C("40");
    Debtor.Limit = C("100");
    const auto [a, b] = Slowed([&] { Charge("50.00"); }, [&] { Charge("30.00"); });
    EXPECT_EQ(a, 0) << Error(1);
    EXPECT_EQ(b, 2);
    EXPECT_NE(Error(2).find("ACCOUNT OVERSPENT"), std::string::npos) << Error(2);
    EXPECT_EQ(Documents(), (V{"INV 50.00 50.00"}));
    EXPECT_EQ(Balance(), C("90.00"));
    EXPECT_EQ(Count("POSHEAD.DBF"), 1);
    // a limit the screen already passed over (a manager's override) is not asked again
    Debtor.Balance = C("90");
    const pid_t again = Terminal(2, [&] { Charge("30.00"); });
    EXPECT_EQ(Wait(again), 0) << Error(2);
    EXPECT_EQ(Balance(), C("120.00"));
}

// The same limit with terminal 1 stopped between its intent and its booking (the account's
// lock gone with it), or before its intent was whole. Its 50.00 is claimed on the account
// before its intent ends, so terminal 2's 30.00, shown 40.00, is refused on 40 + 50 + 30 =
// 120 > 100 either way. The restart posts the first (90.00, one invoice) or takes back the
// second's claim (40.00, nothing posted); then terminal 2 charges up to the limit, shown the
// balance as it is: 100.00, nothing of the claim left over.
TEST_F(ConcurrentCharges, TheLimitCountsAChargeStoppedBeforeItsBooking) {
    struct TCase {
        const char* Stage;
        const char* Restarted;
        V Docs;
        const char* UpTo;
    };
    const std::string start = Dir.path() + "/start";
    CloseAll();
    std::filesystem::copy(DataDir, start, std::filesystem::copy_options::recursive);
    for (const TCase& c : {TCase{"intent", "90.00", {"INV 50.00 50.00"}, "10.00"},
                           TCase{"claim:tDebtorsLocal", "40.00", {}, "60.00"}}) {
        SCOPED_TRACE(c.Stage);
        const std::string folder = Dir.path() + "/" + (c.Stage[0] == 'i' ? "intent" : "claim");
        std::filesystem::copy(start, folder, std::filesystem::copy_options::recursive);
        UseStoreAt(folder);
        std::filesystem::remove(Journal(1));
        std::filesystem::remove(Journal(2));
        SetBalance("40");
        Debtor.Balance = C("40");
        Debtor.Limit = C("100");
        const std::string stage = c.Stage;
        ASSERT_EQ(Wait(Terminal(1, [&] { Charge("50.00"); },
                                [stage](const std::string& At) {
                                    if (At == stage) _exit(3);
                                })),
                  3)
            << Error(1);
        EXPECT_EQ(Balance(), C("40.00"));
        EXPECT_EQ(Wait(Terminal(2, [&] { Charge("30.00"); })), 2);
        EXPECT_NE(Error(2).find("ACCOUNT OVERSPENT"), std::string::npos) << Error(2);
        EXPECT_EQ(Balance(), C("40.00"));
        ASSERT_EQ(Wait(Terminal(1, [&] { Posting.ResumePostings(); })), 0) << Error(1);
        EXPECT_EQ(Balance(), C(c.Restarted));
        EXPECT_EQ(Documents(), c.Docs);
        Debtor.Balance = C(c.Restarted);
        EXPECT_EQ(Wait(Terminal(2, [&] { Charge(c.UpTo); })), 0) << Error(2);
        EXPECT_EQ(Balance(), C("100.00"));
        EXPECT_EQ(Count("POSHEAD.DBF"), static_cast<int>(c.Docs.size()) + 1);
        // every claim went with its posting
        const std::string marks = folder + "/DEBTORS.PND";
        if (std::filesystem::exists(marks)) {
            std::istringstream in(postest::ReadFile(marks));
            for (std::string line; std::getline(in, line);) EXPECT_EQ(line.substr(0, 1), "x") << line;
        }
        CloseAll();
    }
}

// The limit case with terminal 1 killed after each of its writes from its intent on, terminal 2
// charging 30.00 on the 40.00 its screen shows before terminal 1's restart: refused at every
// point (terminal 1's 50.00 is claimed, or booked), and the account ends at 90.00 with
// terminal 1's one invoice, within its limit of 100.00.
TEST_F(ConcurrentCharges, TheLimitHoldsWhenATerminalIsKilled) {
    SetBalance("40");
    Debtor.Balance = C("40");
    Debtor.Limit = C("100");
    SecondWork = [&] { Charge("30.00"); };
    SecondExit = 2;
    Numbers = 1;
    const V docs{"INV 50.00 50.00"};
    KilledSweep("ConcurrentCharges.limit", [&] { Charge("50.00"); }, 1, docs, docs, C("90.00"),
                [&] { EXPECT_NE(Error(2).find("ACCOUNT OVERSPENT"), std::string::npos) << Error(2); });
}

// The credit note case with terminal 1 killed after each of its writes in turn, terminal 2
// charging before terminal 1's restart completes its posting. Whichever wrote to the note
// first took the credit; by hand the pair ends in one of two states, never with the note
// used twice.
TEST_F(ConcurrentCharges, ACreditNoteIsUsedOnceWhenATerminalIsKilled) {
    // terminal 1 first, terminal 2 first (sorted)
    Doc("CN1", "PCR", "5.00");
    KilledSweep("ConcurrentCharges.credit_note", [&] { Charge("11.00"); }, 1,
                {"INV 1.25 1.25", "INV 11.00 6.00", "PCR 5.00 0.00"}, {"INV 1.25 0.00", "INV 11.00 7.25", "PCR 5.00 0.00"},
                C("12.25"));
}

// The same with terminal 2 charging twice before terminal 1's restart: its second charge
// takes a number past terminal 1's open claim on the counter and tidies that claim away.
// By hand: terminal 1 first, its invoice owes 6.00 and terminal 2's two owe 1.25 each;
// terminal 2 first, its two take 2.50 of the note and terminal 1's owes 8.50. The balance is
// 13.50 either way, every invoice has its own number.
TEST_F(ConcurrentCharges, ACreditNoteIsUsedOnceWhenATerminalIsKilledAndTheOtherChargesTwice) {
    Doc("CN1", "PCR", "5.00");
    KilledSweep("ConcurrentCharges.credit_note_twice", [&] { Charge("11.00"); }, 2,
                {"INV 1.25 1.25", "INV 1.25 1.25", "INV 11.00 6.00", "PCR 5.00 0.00"},
                {"INV 1.25 0.00", "INV 1.25 0.00", "INV 11.00 8.50", "PCR 5.00 0.00"}, C("13.50"));
}

// A debtor payment of 30.00 against an invoice owing 50.00, killed at each write of the
// invoice counter its PAY record takes a number from (and at its first and last write),
// terminal 2 charging 1.25 twice before the restart. By hand: the invoice owes 20.00, the
// PAY record 30.00 is wholly allocated, terminal 2's invoices owe 1.25 each; the balance
// 50.00 - 30.00 + 2.50 = 22.50; the log says the payment paid 30.00 of invoice 400.
TEST_F(ConcurrentCharges, APaymentKilledAtTheCounterIsCompletedOnceWhenTheOtherChargesTwice) {
    Doc("400", "INV", "50.00");
    SetBalance("50");
    const V docs{"INV 1.25 1.25", "INV 1.25 1.25", "INV 50.00 20.00", "PAY 30.00 -"};
    KilledSweep("ConcurrentCharges.payment_twice", [&] { Pay("30.00", {{"400", "30.00"}}); }, 2, docs, docs, C("22.50"),
                [&] { EXPECT_EQ(PayLog(), (V{"2001 PAYMENT -", "2001 400 30.00"})); });
}

void ConcurrentCharges::KilledSweep(const std::string& Sweep, const std::function<void()>& Work, int Charges, const V& First,
                                    const V& Second, Currency Balanced, const std::function<void()>& Also) {
    CloseAll();
    const std::string start = Dir.path() + "/start";
    std::filesystem::copy(DataDir, start, std::filesystem::copy_options::recursive);
    // the writes of terminal 1's posting from its intent on, counted once uninterrupted
    const std::string counted = Dir.path() + "/writes";
    // and each one's kind (the stage and the file), one a line
    auto counting = [&](long KillAt) {
        return [&, KillAt] {
            long writes = 0;
            bool posting = false;
            std::string stage, kinds;
            PostingStageHook = [&](const std::string& s) {
                posting = posting || s == "intent";
                stage = s;
            };
            DbfWriteHook = [&](const std::string& path, TDbfWriteKind kind) {
                if (kind != TDbfWriteKind::Write || !posting) return;
                if (++writes == KillAt) _exit(3);
                kinds += stage + " " + path.substr(path.rfind('/') + 1) + "\n";
            };
            Work();
            DbfWriteHook = nullptr;
            postest::WriteFile(counted, kinds);
        };
    };
    ASSERT_EQ(Wait(Terminal(1, counting(0))), 0) << Error(1);
    std::vector<std::string> kinds;
    {
        std::istringstream in(postest::ReadFile(counted));
        for (std::string line; std::getline(in, line);) kinds.push_back(line);
    }
    const long total = static_cast<long>(kinds.size());
    ASSERT_GT(total, 10);
    int firsts = 0, seconds = 0;
    std::vector<long> points = KillPoints(Sweep, kinds);
    if (Charges > 1) {
        // the counter's writes (the claim terminal 2 tidies away), the first and the last
        points = {1, total};
        for (long i = 0; i < total; ++i)
            if (kinds[i].find("K7SETUP") != std::string::npos) points.push_back(i + 1);
    }
    ASSERT_GT(points.size(), 2u);
    for (long at : points) {
        SCOPED_TRACE("terminal 1 killed at write " + std::to_string(at) + " of " + std::to_string(total));
        const std::string folder = Dir.path() + "/at" + std::to_string(at);
        std::filesystem::copy(start, folder, std::filesystem::copy_options::recursive);
        UseStoreAt(folder);
        std::filesystem::remove(Journal(1));
        std::filesystem::remove(Journal(2));
        ASSERT_EQ(Wait(Terminal(1, counting(at))), 3) << Error(1);
        for (int n = 0; n < Charges; ++n) {
            ASSERT_EQ(Wait(Terminal(2, [&] {
                          LastTrans += n;
                          if (SecondWork) SecondWork();
                          else Charge("1.25");
                      })),
                      SecondExit)
                << Error(2);
        }
        ASSERT_EQ(Wait(Terminal(1, [&] { Posting.ResumePostings(); })), 0) << Error(1);
        FinaliseLinks.JournalPath = Journal(1);
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        FinaliseLinks.JournalPath.clear();
        // the invoices in either order of appending
        V docs = Documents();
        std::sort(docs.begin(), docs.end());
        const bool isFirst = docs == First;
        EXPECT_TRUE(isFirst || docs == Second) << ::testing::PrintToString(Documents());
        (isFirst ? firsts : seconds)++;
        EXPECT_EQ(Balance(), Balanced);
        if (Also) Also();
        EXPECT_EQ(InvoiceNumbers(), Numbers >= 0 ? Numbers : Charges + 2);
        CloseAll();
        std::filesystem::remove_all(folder);
    }
    // a kill early in the posting leaves the note to terminal 2, a late one to terminal 1
    if (First == Second) return;
    EXPECT_GT(firsts, 0);
    EXPECT_GT(seconds, 0);
}

}  // namespace
