// Laybys after the sale: the outstanding report's ages and arrears, the payment history,
// and payments posted into a real store (row, LPY record and running totals together).
#include <sys/wait.h>
#include <unistd.h>

#include "HeldRecord.h"
#include "LaybyStore.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "common/FileNames.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"

namespace {

// Checks laybys after the sale at two levels. The first tests hand fixed dates and amounts
// straight to the report and history functions, so each expected line can be worked out by hand.
// The rest make laybys with the sale engine in a real store, pay them in the order open, lock,
// tender, take a number, post, and read the layby row, the POSHEAD records and the running totals
// back to see that they agree. Forked child processes play a terminal that dies in mid-posting or
// holds a row, and resuming the posting journal must then finish the work exactly once. The last
// tests renumber a member across the store's tables under the same journal.
TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// ---- the outstanding report ------------------------------------------------------------

TEST(LaybyOutstanding, AgesFallIntoTheirMonthByDaysSinceTheSale) {
    // The time of day matters: sales are dated at midnight, so at 14:05 a sale of 30 days ago is
    // about 30.59 days old, which is more than 30 and falls in bucket 1, while 29 days gives 29.59
    // and stays in bucket 0.
    const TDateTime now = EncodeDateTime(2026, 12, 14, 14, 5);
    const struct {
        int Days;
        int Bucket;
    } cases[] = {{0, 0}, {29, 0}, {30, 1}, {31, 1}, {60, 2}, {61, 2}, {90, 3}, {91, 3}};
    for (const auto& c : cases) {
        const TDateTime sold{Day(2026, 12, 14).Value - c.Days};
        EXPECT_EQ(layby::AgeBucket(sold, now), c.Bucket) << c.Days << " days";
    }
    // At midnight a whole number of days is not "more than" itself.
    EXPECT_EQ(layby::AgeBucket(TDateTime{Day(2026, 12, 14).Value - 30}, Day(2026, 12, 14)), 0);
}

TEST(LaybyOutstanding, AmountBehindFollowsThePlanAndNeverPassesWhatIsOwed) {
    // With 20% down on 300.00, 240.00 is left to spread over 3 months. After 45 days, half of 90,
    // 120.00 is expected. What was paid since the deposit comes off that: owing 200.00 means
    // 240.00 - 200.00 = 40.00 paid, so 80.00 behind. The result stays between zero and the amount
    // owed.
    const TDateTime now = Day(2026, 12, 14);
    const struct {
        int Days, Max, Deposit;
        const char *Total, *Owing, *Behind;
    } cases[] = {
        {45, 3, 20, "300.00", "240.00", "120.00"},   // expected 120, nothing paid since the deposit
        {45, 3, 20, "300.00", "200.00", "80.00"},    // 40 paid since
        {45, 3, 20, "300.00", "100.00", "0.00"},     // ahead of the plan
        {400, 3, 20, "300.00", "50.00", "50.00"},    // long overdue: at most what is owed
        {10, 0, 20, "300.00", "240.00", "0.00"},     // no plan
    };
    // The age is taken from the same midnight as now, so the days are whole and the expected
    // amounts come out exact.
    for (const auto& c : cases)
        EXPECT_EQ(layby::AmountBehind(TDateTime{now.Value - c.Days}, Currency::Parse(c.Total), Currency::Parse(c.Owing),
                                      c.Max, c.Deposit, now),
                  Currency::Parse(c.Behind))
            << c.Days << " days, owing " << c.Owing;
}

// The 20% deposit matches the arrears cases above, so the same sums apply. A max of 0 means there
// is no payment plan.
layby::TOutstandingHeader Header(TDateTime now, int max = 3) {
    layby::TOutstandingHeader h;
    h.Naming = "Layby";
    h.Terminal = "2";
    h.Store = "100";
    h.ClerkName = "Mary";
    h.Now = now;
    h.LaybyMax = max;
    h.DepositPercent = 20;
    return h;
}

// Pins the layout and the sums together. The first two rows belong to one account and the third to
// another, whose number only begins with the same digits.
TEST(LaybyOutstanding, TheWholeReportOfThreeLaybys) {
    const TDateTime now = Day(2026, 12, 14);
    // An empty last-paid date makes the report show the sale date instead, as for 1001 (30/10) and
    // 1010 (10/09). An empty name is printed as Unknown Shopper.
    std::vector<layby::TOutstandingRow> rows = {
        {"     1001", "100", "Ann Lee", TDateTime{now.Value - 45}, Currency::Parse("300"), Currency::Parse("240"), {}},
        {"     1007", "100", "Ann Lee", TDateTime{now.Value - 10}, Currency::Parse("90"), Currency::Parse("60"),
         TDateTime{now.Value - 3}},
        {"     1010", "1001", "", TDateTime{now.Value - 95}, Currency::Parse("50"), Currency::Parse("25.50"), {}},
    };
    // The ages 45, 10 and 95 days put 240.00 in the second month, 60.00 in the first and 25.50 in
    // the remainder, 325.50 in all. Layby 1007 should have paid 72.00 * 10/90 = 8.00 since its
    // deposit and has paid 12.00, so it is not behind. Layby 1010 is past its plan, so all of its
    // 25.50 is behind. The blank line separates shoppers, not laybys.
    const std::vector<std::string> want = {
        "Outstanding Laybys",
        "------------------",
        "Terminal : 2   Store : 100",
        "Printed : 14/12/26 00:00:00",
        "Clerk: Mary",
        "----------------------------------------",
        "Layby#      Customer",
        "Start Date  Layby Amt      Outstanding",
        "----------------------------------------",
        "1001        Ann Lee",
        "30/10/2026  $     300.00   $     240.00",
        "Last paid: 30/10. Amt behind:    120.00",
        "1007        Ann Lee",
        "04/12/2026  $      90.00   $      60.00",
        "Last paid: 11/12. Amt behind:      0.00",
        "",
        "1010        Unknown Shopper",
        "10/09/2026  $      50.00   $      25.50",
        "Last paid: 10/09. Amt behind:     25.50",
        "----------------------------------------",
        "Amount in First Month      $      60.00",
        "Amount in Second Month     $     240.00",
        "Amount in Third Month      $       0.00",
        "Remainder                  $      25.50",
        "                           ------------",
        "Total Outstanding          $     325.50",
        "                           ------------",
    };
    EXPECT_EQ(layby::OutstandingLines(Header(now), rows), want);

    // Without a plan there is no arrears line.
    auto lines = layby::OutstandingLines(Header(now, 0), rows);
    // rfind from position 0 can match only at the start of the line, so this counts the lines that
    // begin with the words.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Last paid", 0) == 0; }),
              0);
}

TEST(LaybyOutstanding, NumbersAndFiltersMatchExactly) {
    // Blanks are trimmed before padding to nine places, the width in which layby numbers are
    // stored and sought. A number that arrives already padded must give the same key.
    EXPECT_EQ(layby::PadNumber("57"), "       57");
    EXPECT_EQ(layby::PadNumber(" 57 "), "       57");
    // The double equals sign asks for the whole account, so 100 does not bring in 1001. The OWING
    // condition leaves out laybys that are paid off.
    EXPECT_EQ(layby::ShopperFilter("100"), "ALLTRIM(CUSTOMER)==\"100\" .AND. OWING > 0");
    // A quote in the account cannot end the literal.
    EXPECT_EQ(layby::ShopperFilter("1\"0").find("\"1\"0\""), std::string::npos);
    EXPECT_EQ(layby::NextSequence("1"), 2);
    EXPECT_EQ(layby::NextSequence(" 7"), 8);
    // Text that is not a number counts as sequence 1, the deposit's, so the next payment still
    // gets 2.
    EXPECT_EQ(layby::NextSequence("x"), 2);
    // Two cents left over are written off and the layby counts as paid, while three cents are
    // still owed.
    EXPECT_EQ(layby::RemainderAfter(Currency::Parse("100"), Currency::Parse("99.98")), Currency());
    EXPECT_EQ(layby::RemainderAfter(Currency::Parse("100"), Currency::Parse("99.97")), Currency::Parse("0.03"));
}

// The history prints only tenders that have an amount, each under its own name, with the deposit
// first and the payments after it.
TEST(LaybyOutstanding, PaymentHistoryAsText) {
    layby::THistory h;
    h.Number = "     1001";
    h.ShopperName = "Ann Lee";
    h.InvDate = Day(2026, 10, 30);
    h.InvTotal = Currency::Parse("300");
    h.Owing = Currency::Parse("140");
    h.CardNames = {"Visa", "Master", "Amex", "Diners", "Bankcard", "Eftpos"};
    layby::TTenderRecord dep;
    dep.Date = Day(2026, 10, 30);
    dep.Cash = Currency::Parse("100");
    // Change is taken off the cash, so 100.00 handed over with 40.00 back prints as 60.00
    // tendered.
    dep.Change = Currency::Parse("40");
    layby::TTenderRecord pay;
    pay.Date = Day(2026, 12, 14);
    // Cards are counted from zero in the order of CardNames, so index 1 prints as Master.
    pay.Cards[1] = Currency::Parse("100");
    // A zero amount must not produce a line of its own.
    pay.Voucher = Currency::Parse("0");
    h.Deposit = dep;
    h.Payments = {pay};
    const std::vector<std::string> want = {
        "Layby Number : 1001",
        "Layby Account: Ann Lee",
        "Sale Date    : 30/10/2026",
        "   Original Layby Amount   $      300.00",
        "      Amount Still Owing   $      140.00",
        "----------------------------------------",
        "D E P O S I T",
        "-------------",
        "Payment Date : 30/10/2026",
        "           CASH Tendered   $       60.00",
        "----------------------------------------",
        "P A Y M E N T",
        "-------------",
        "Payment Date : 14/12/2026",
        "                  Master   $      100.00",
    };
    EXPECT_EQ(layby::HistoryLines(h), want);
}

// ---- payments ------------------------------------------------------------------------------

class LaybyPayment : public LaybyStoreTest {};

// Follows one layby to its end. The row, its sequence number, the LPY records and the totals are
// checked after each payment, since one posting has to move them all.
TEST_F(LaybyPayment, PaymentsBringTheLaybyDownAndTheLastClosesIt) {
    const std::string number = MakeLayby("300.00", "60.00");
    EXPECT_EQ(LaybyMoney(number, "OWING"), C("240"));

    auto r = PayCash(number, "100.00");
    EXPECT_EQ(r.Owing, C("140"));
    // The sale itself was sequence 1, so the first payment is 2.
    EXPECT_EQ(r.Sequence, 2);
    EXPECT_EQ(LaybyMoney(number, "OWING"), C("140"));
    EXPECT_EQ(LaybyMoney(number, "SALENUMBER"), C("2"));
    // The deposit's record has no layby number, while the payment's record names the layby it
    // belongs to.
    EXPECT_EQ(Heads(), (std::vector<std::string>{"LBY//60.00", "LPY/1001/100.00"}));
    EXPECT_EQ(QD("3", "91"), "2/160");   // deposit and payment
    EXPECT_EQ(QD("2", "04"), "2/160");

    // A cheque of 139.98 leaves 0.02: the layby is closed.
    r = PayCash(number, "139.98", true);
    // 140.00 - 139.98 leaves 0.02, which is written off, so the row goes to zero. The totals below
    // still show only the 299.98 that was really taken.
    EXPECT_EQ(r.Owing, Currency());
    EXPECT_EQ(LaybyMoney(number, "OWING"), Currency());
    EXPECT_EQ(LaybyMoney(number, "SALENUMBER"), C("3"));
    // CASH_AMT is zero because this payment was made by cheque.
    EXPECT_EQ(Heads().back(), "LPY/1001/0.00");
    EXPECT_EQ(QD("3", "91"), "3/299.98");
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// On a cash basis the tax of a layby is posted once, when it is paid out, and not in part with
// each payment.
TEST_F(LaybyPayment, CashBasisGstIsPostedOnlyByTheCompletingPayment) {
    Settings.GSTMethod = 0;
    // The engine's layby of a taxed and an untaxed line: 110.00 with 10.00 tax, 40.00 without.
    Sale.Clear();
    // The sale is built by hand here because MakeLayby makes a layby of one line, and this test
    // needs a taxed and an untaxed line together.
    Line("2", "110.00");
    TSellItem& free = Line("3", "40.00");
    free.TAX = 0;
    free.TaxRate = Currency();
    // The rate must follow the line's tax code, or the untaxed line would be given tax as well.
    SaleHooks.TaxRate = [](int code) { return code == 0 ? Currency() : Currency(10); };
    Globals->SetSaleType("LBY");
    ShopperAccount = "S77";
    SaleMoney->ResetTotal(C("150"));
    SaleMoney->SetNetSale(C("150"));
    SaleMoney->SetDeposit(C("50"));
    SaleMoney->SetCashAmt(C("50"));
    Globals->GrossSale = C("150");
    Globals->LaybySeq = 1;
    Posting.FinaliseSale(1);
    Sale.Clear();
    // FinaliseSale moves LastTrans on to the layby's own number, so it can be read only after the
    // sale is posted.
    const std::string number = PadLeft(std::to_string(LastTrans), 9);
    EXPECT_EQ(QD("2", "11"), "missing");

    // 150.00 less the deposit of 50.00 and this 60.00 leaves 40.00 owing, so no tax is due yet.
    // The next payment brings the layby to zero.
    PayCash(number, "60.00");
    EXPECT_EQ(QD("2", "11"), "missing");
    PayCash(number, "40.00");
    // The tax inside 110.00 at 10% is 10.00, posted whole although it was paid for in three parts.
    EXPECT_EQ(QD("2", "11"), "1/10");   // GSTAMOUNT of the layby
    EXPECT_EQ(QD("2", "15"), "1/40");   // the untaxed line
}

// The payment of 100.00 closes this layby, the very case that posts tax on a cash basis, so an
// unchanged total shows that the setting decides it.
TEST_F(LaybyPayment, AccrualGstPostsNoTaxAtPayments) {
    Settings.GSTMethod = 1;
    const std::string number = MakeLayby("110.00", "10.00");
    const std::string before = QD("2", "11");
    PayCash(number, "100.00");
    EXPECT_EQ(QD("2", "11"), before);
}

// The number is taken before anything is written, so a failure there leaves the totals, the
// records and the row as they were.
TEST_F(LaybyPayment, ANumberThatCannotBeHadWritesNothingAndTheRetryPostsOnce) {
    const std::string number = MakeLayby("300.00", "60.00");
    const auto totals = Totals();
    const auto heads = Heads();
    bool refuse = true;
    // The flag is captured by reference, so clearing it later lets the same hook hand out a number
    // for the retry.
    CalcLinks.NextTransNo = [&](bool) -> std::string {
        if (refuse) throw EZelGeneralError("PEER REFUSE");
        return PadLeft(std::to_string(++LastTrans), 9);
    };
    ASSERT_TRUE(OpenOn(number));
    ASSERT_TRUE(layby::LockRow());
    TenderCash(C("240"), "100.00");
    EXPECT_THROW(layby::TakeNumber(), EZelGeneralError);
    EXPECT_EQ(Totals(), totals);
    EXPECT_EQ(Heads(), heads);
    EXPECT_EQ(LaybyMoney(number, "OWING"), C("240"));
    // Giving the lock up here would let another terminal pay the layby between the failure and the
    // retry.
    EXPECT_TRUE(Dm->tLaybyHead.IsRecordLocked(Dm->tLaybyHead.RecNo())) << "still held for the retry";

    refuse = false;
    // The retry neither locks nor tenders again. It relies on the row still being held and on the
    // sale money set up before the failure.
    layby::PostPayment(C("100"), layby::TakeNumber());
    Dm->tLaybyHead.Close();
    EXPECT_EQ(LaybyMoney(number, "OWING"), C("140"));
    const auto after = Heads();
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string("LPY/1001/100.00")), 1);
}

// A payment killed between its writes (a child process dies once the first tables are
// written) is completed once by the next start's resume: the balance is taken down once,
// one LPY record, the payment counted once.
TEST_F(LaybyPayment, APaymentKilledHalfWayCompletesOnceAtRestart) {
    const std::string number = MakeLayby("300.00", "60.00");
    for (const char* stage : {"write:tPosHead", "write:tLaybyHead", "end:tTrSum"}) {
        SCOPED_TRACE(stage);
        // Read afresh on each round, because each payment is taken from what the one before left:
        // 240.00, then 230.00, then 220.00.
        const Currency owing = LaybyMoney(number, "OWING");
        const size_t heads = Heads().size();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The hook is set only in the child, so the resume in the parent runs through the same
            // stages without stopping.
            PostingStageHook = [stage](const std::string& s) {
                if (s == stage) _exit(9);
            };
            PayCash(number, "10.00");
            // _exit ends the child without unwinding into the test runner. Status 0 would mean
            // that the payment passed the stage without being stopped, which the check for 9
            // catches.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 9);
        // The journal must still hold the payment here, as it is all the resume has to work from.
        EXPECT_FALSE(PostingJournal().Unfinished().empty());
        Posting.ResumePostings();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_EQ(LaybyMoney(number, "OWING"), owing - C("10"));
        // One more record, whether or not the child had written its own before it died: the resume
        // must neither repeat it nor leave it out.
        EXPECT_EQ(Heads().size(), heads + 1);
    }
    EXPECT_EQ(QD("3", "91"), "4/90");   // the deposit and three payments of 10
    // Sequence 1 for the sale and one more for each of the three payments.
    EXPECT_EQ(LaybyMoney(number, "SALENUMBER"), C("4"));
}

// Another terminal (a child process) holds the layby's row: no lock, no payment.
TEST_F(LaybyPayment, ARowHeldElsewhereIsNotLocked) {
    const std::string number = MakeLayby("300.00", "60.00");
    // Two pipes keep the processes in step: the child reports on the first once it has tried the
    // lock, then waits on the second, so the row stays held while the parent tries.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the table for itself rather than using one it got through the fork, so
        // the lock belongs to it alone.
        auto t = OpenTable(DataDir, "LAYBYHED.DBF");
        t->First();
        char c = t->TryRLock() ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, '1');
    ASSERT_TRUE(OpenOn(number));
    EXPECT_FALSE(layby::LockRow());
    // Posting refuses a row that this terminal has not locked, even when the caller ignores the
    // failed lock and brings a number of its own.
    EXPECT_THROW(layby::PostPayment(C("100"), "     1999"), EZelGeneralError);
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    Dm->tLaybyHead.Close();
    // Checked after the child has gone, so the balance is what both terminals left behind. The one
    // POSHEAD record is the sale's.
    EXPECT_EQ(LaybyMoney(number, "OWING"), C("240"));
    EXPECT_EQ(Heads().size(), 1u);
}

// The history and the outstanding rows as the layby screen reads them from the store.
TEST_F(LaybyPayment, HistoryAndOutstandingReadFromTheStore) {
    const std::string first = MakeLayby("300.00", "60.00", "100");
    // The clock moves on after the sale so that the payment's date differs from the sale's, and
    // the two cannot be mixed up in the output.
    TClock::SetFixed(EncodeDateTime(2026, 12, 20, 9, 0));
    PayCash(first, "100.00");
    MakeLayby("40.00", "40.00", "200");   // paid out: not outstanding
    const std::string third = MakeLayby("90.00", "30.00", "300");

    // ReadHistory takes no layby number: it works on the row where tLaybyHead stands, so the table
    // has to be positioned first.
    ASSERT_TRUE(OpenOn(first));
    const auto lines = layby::HistoryLines(layby::ReadHistory("Layby", "Ann Lee", {"Visa", "Master"}));
    Dm->tLaybyHead.Close();
    const std::vector<std::string> want = {
        "Layby Number : 1001",
        "Layby Account: Ann Lee",
        "Sale Date    : 14/12/2026",
        "   Original Layby Amount   $      300.00",
        "      Amount Still Owing   $      140.00",
        "----------------------------------------",
        "D E P O S I T",
        "-------------",
        "Payment Date : 14/12/2026",
        "           CASH Tendered   $       60.00",
        "----------------------------------------",
        "P A Y M E N T",
        "-------------",
        "Payment Date : 20/12/2026",
        "           CASH Tendered   $      100.00",
    };
    EXPECT_EQ(lines, want);

    std::vector<std::string> asked;
    // The caller supplies the names by account. Noting each question shows which accounts were
    // looked up.
    const auto rows = layby::ReadOutstanding([&](const std::string& a) {
        asked.push_back(a);
        return a == "100" ? std::string("Ann Lee") : std::string();
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Number, first);
    EXPECT_EQ(rows[0].Owing, C("140"));
    ASSERT_TRUE(rows[0].LastPaid.has_value());
    EXPECT_EQ(FormatDateTime("dd/mm", *rows[0].LastPaid), "20/12");
    EXPECT_EQ(rows[1].Number, third);
    // A deposit is not a payment: a layby with nothing paid since its sale has no last-paid date.
    EXPECT_FALSE(rows[1].LastPaid.has_value());
    // Account 200 is not asked for, because its layby owes nothing and gives no row.
    EXPECT_EQ(asked, (std::vector<std::string>{"100", "300"}));
}

// The member's list hides a layby once it owes nothing: the payment that closes it, taken
// from that filtered list, is still written whole.
TEST_F(LaybyPayment, TheClosingPaymentFromTheMembersListIsWrittenWhole) {
    const std::string number = MakeLayby("100.00", "20.00", "100");
    TDMTable& t = Dm->tLaybyHead;
    // The filter includes OWING > 0, so writing the new balance of zero takes the row out of the
    // view while it is still being posted. The sequence number has to reach the same row all the
    // same.
    t.SetFilterText(layby::ShopperFilter("100"));
    t.SetFiltered(true);
    t.Open();
    t.First();
    ASSERT_FALSE(t.Eof());
    ASSERT_TRUE(layby::LockRow());
    TenderCash(C("80"), "80.00");
    const auto r = layby::PostPayment(C("80"), layby::TakeNumber());
    t.Close();
    // tLaybyHead is shared, so the filter is cleared for whoever opens the table next.
    t.SetFilterText("");
    t.SetFiltered(false);
    EXPECT_EQ(r.Owing, Currency());
    EXPECT_EQ(LaybyMoney(number, "OWING"), Currency());
    EXPECT_EQ(LaybyMoney(number, "SALENUMBER"), C("2"));
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// Account 1001 begins with 100, and the third layby is the member's own but paid out. Only the
// first, 50.00 less 10.00, may be listed.
TEST_F(LaybyPayment, AMemberSeesOnlyHisOwnLaybys) {
    MakeLayby("50.00", "10.00", "100");
    MakeLayby("70.00", "10.00", "1001");
    MakeLayby("80.00", "80.00", "100");   // paid out
    TDMTable& t = Dm->tLaybyHead;
    t.SetFilterText(layby::ShopperFilter("100"));
    t.SetFiltered(true);
    t.Open();
    std::vector<std::string> seen;
    for (t.First(); !t.Eof(); t.Next()) seen.push_back(CalcTrim(t.FieldByName("CUSTOMER").AsString()) + "/" +
                                                      t.FieldByName("OWING").AsCurrency().ToString(2));
    t.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"100/40.00"}));
}

} // namespace

// ---- a member renumbered in the store's tables ---------------------------------------------

class ShopperAwards : public LaybyStoreTest {
public:
    // The member column of every row of a table that names S77 or S88, in file order.
    std::string Named(const char* file, const char* field) {
        std::string out;
        auto t = Table(file);
        for (t->First(); !t->Eof(); t->Next()) {
            const std::string v = CalcTrim(t->FieldByName(field).AsString());
            // Each match adds the account and a blank, so a result of one account means exactly
            // one such row. Rows of other accounts are passed over.
            if (v == "S77" || v == "S88") out += v + " ";
        }
        return out;
    }
};

// Member S77 (a layby, its sale, a history row) renumbered to S88 and killed once its sale
// was moved, before its layby: the move is one journalled run, so the next posting finishes
// it, every row named S88 once; the 5 points a second terminal gave the member meanwhile stay.
TEST_F(ShopperAwards, ALocalRenumberKilledHalfWayIsFinishedAtTheNextPosting) {
    // The default shopper is S77, so this gives both the POSHEAD and the LAYBYHED row that the
    // renumber has to move.
    MakeLayby("300.00", "60.00");
    Dm->AppendRecord(Dm->tTracker, {"ACCOUNTNUM", "SURNAME", "TTL_PU_AMT"},
                     {std::string("S77"), std::string("Seven"), C("10")});
    Dm->AppendRecord(Dm->tTrackLog, {"ACCOUNTNUM", "PRODCODE", "DOCKET"},
                     {std::string("S77"), std::string("BALANCE"), std::string("1")});
    // The renumber and the second terminal both address the member by record number. Records count
    // from 1, so 0 means that the row was not found.
    uint32_t rec = 0;
    {
        auto t = Table("TRACKER.DBF");
        for (t->First(); !t->Eof(); t->Next())
            if (CalcTrim(t->FieldByName("ACCOUNTNUM").AsString()) == "S77") rec = t->RecNo();
    }
    ASSERT_GT(rec, 0u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PostingStageHook = [](const std::string& s) {
            if (s == "write:tLaybyHead") _exit(9);
        };
        freqshop::RenumberMember(*Dm, rec, "S77", "S88");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    // This is the half-done state the test needs: the sale already carries the new account while
    // the member's own row still has the old one.
    EXPECT_EQ(Named("POSHEAD.DBF", "CUSTOMER"), "S88 ");
    EXPECT_EQ(Named("TRACKER.DBF", "ACCOUNTNUM"), "S77 ");
    {
        // the second terminal
        TDbfTable t;
        t.SetTableName(JoinPath(DataDir, "TRACKER.DBF"));
        t.Open();
        t.GoTo(rec);
        // The row is locked and the balance read under that lock, as another terminal would do it,
        // so the 5 points are added to what is really stored.
        ASSERT_TRUE(t.RLock(rec));
        t.Edit();
        t.FieldByName("TTL_PU_AMT").SetAsCurrency(t.FieldByName("TTL_PU_AMT").AsCurrency() + C("5"));
        t.Post();
        t.RUnlock(rec);
        t.Close();
    }
    Posting.ResumePostings();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Named("POSHEAD.DBF", "CUSTOMER"), "S88 ");
    EXPECT_EQ(Named("LAYBYHED.DBF", "CUSTOMER"), "S88 ");
    EXPECT_EQ(Named("TRACKLOG.DBF", "ACCOUNTNUM"), "S88 ");
    EXPECT_EQ(Named("TRACKER.DBF", "ACCOUNTNUM"), "S88 ");
    auto t = Table("TRACKER.DBF");
    t->GoTo(rec);
    // 10 + 5 = 15: the resumed run changes the account in this row without putting back the points
    // as they stood when the run began.
    EXPECT_EQ(t->FieldByName("TTL_PU_AMT").AsCurrency(), C("15"));
}

// A debtor whose account reads like card S77 has an unfinished posting at this terminal (its
// invoice row held at another terminal): its invoice and its payment record name the debtor,
// not the member, so the card may still be renumbered.
TEST_F(ShopperAwards, ADebtorsUnfinishedPostingDoesNotHoldUpTheCardsRenumber) {
    Dm->AppendRecord(Dm->tInvHead, {"NUMBER", "CUSTOMER", "OWING"}, {std::string("501"), std::string("S77"), C("10")});
    uint32_t rec = 0;
    {
        auto t = Table("INVHEAD.DBF");
        for (t->First(); !t->Eof(); t->Next())
            if (CalcTrim(t->FieldByName("NUMBER").AsString()) == "501") rec = t->RecNo();
    }
    ASSERT_GT(rec, 0u);
    TPostStep invoice;
    invoice.Kind = TPostKind::Set;
    invoice.Table = Dm->tInvHead.Name();
    invoice.RecNo = rec;
    // The step carries the account it expects in the row as well as the record number. This is
    // where S77 appears in the invoice step, and it means the debtor.
    invoice.KeyField = "CUSTOMER";
    invoice.Key = "S77";
    invoice.Fields = {{'=', "OWING", "0"}};
    TPostStep pay;
    pay.Kind = TPostKind::Append;
    pay.Table = Dm->tPosHead.Name();
    // CUSTOMER is the column in which a member's sales are renumbered too, so the text S77 alone
    // cannot tell this record from one of the card's.
    pay.Fields = {{'=', "TR_TYPE", "PAY"}, {'=', "NUMBER", "      901"}, {'=', "CUSTOMER", "S77"}};
    // Begin is called without going on to apply the steps, so the posting stays unfinished in the
    // journal.
    PostingJournal().Begin("      901", "DebtorPayment", {invoice, pay});
    // With the invoice row held, the posting cannot be finished while the question below is asked,
    // so the answer has to come from what the steps name.
    postest::THeldRecord held(JoinPath(DataDir, "INVHEAD.DBF"), rec);
    // An empty answer means that nothing stands in the way of the renumber. The posting must still
    // be waiting afterwards.
    EXPECT_EQ(freqshop::RenumberWaitsFor("S77"), "");
    EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);
}
