// Event dockets, reprints, the debtor payment receipt and the test page, as jobs through
// the store-server peer.
#include "ReceiptStore.h"

using namespace printtest;

namespace {

// Runs the print form's dockets and receipts and compares the bytes that reach the store-server
// peer, in several tests together with the preview file. SetUp sets output 1 to the printer before
// it starts the peer. A test builds a sale or a Details record, calls a print method, then reads
// the result through LastJob or PreviewBytes. The hub, SaleMoney and Cards are shared by all steps
// of a test, so a value set for one print still holds for the next unless it is overwritten.
struct Dockets : TReceiptStore {
    void SetUp() override {
        TReceiptStore::SetUp();
        Terminal("Print", "Output", 1, "Printer");
        StartPrintPeer();
    }
    TEventDocketDetails Details(const std::string& table = "") {
        TEventDocketDetails d;
        d.TransNum = "77";
        d.Clerk = "2";
        d.Table = table;
        return d;
    }
    // The last job the receipt printer was sent.
    std::string LastJob() {
        // The prefix is 5 + 1 + 5 + 1 = 12 characters with a one-character S, so substr(12) leaves
        // the job's name, which Job turns into its bytes.
        const auto printed = Sent("PRINT" + S + "PRINT" + S);
        // With nothing printed this gives an empty string instead of calling back() on an empty
        // list. A check that some text is absent passes on an empty string, so pair it with one
        // for text that must be present.
        return printed.empty() ? std::string() : Job(printed.back().substr(12));
    }
    void StaffTrain() {
        // The store data changes first, and clerk 2 signs on after it.
        LetStaffTrain(data);
        Clerk->SignOn("2");
    }
};

TEST_F(Dockets, ANegativePaidOutIsAPayOutRefundWithTheMinusBeforeTheDollar) {
    printer->PrintEventDocket(TEventDocketKind::PaidOut, "Bob's Bakery", false, Details(), C("-12.50"), "5555 1234");
    // The whole job is compared, so spacing, the order of lines and the feed before the cut all
    // count. The -12.50 selects the refund title in B1 print.
    const std::string expected = S + "L\r\n\r\n" +
                                 "Store 100                       Till 001\r\n"
                                 "Trans No.77      14/12/2026 10:30\r\n"
                                 "Clerk: Sam\r\n"
                                 "\r\n"
                                 "Name: Bob's Bakery\r\n"
                                 "Phone: 5555 1234\r\n" +
                                 S + "B1PAY OUT REFUND: -$12.50" + S + "B0\r\n"
                                 "\r\n"
                                 "\r\n\r\n\r\n\r\n"   // three line ends and the end of the text
                                 "\r\n\r\n\r\n\r\n\r\n\r\n" +
                                 S + "C\r\n";
    EXPECT_EQ(LastJob(), expected);
    EXPECT_EQ(PreviewBytes(), expected);   // the docket replaced the preview file

    // A positive amount takes the other title, "Paid Out:" in D1 print.
    printer->PrintEventDocket(TEventDocketKind::PaidOut, "", false, Details(), C("3.00"), "");
    EXPECT_NE(LastJob().find(S + "D1Paid Out: $3.00" + S + "D0\r\n"), std::string::npos);
}

TEST_F(Dockets, TitlesReasonsAndTheTableLineByKind) {
    struct TCase {
        TEventDocketKind kind;
        std::string reason;
        std::vector<std::string> present, absent;
    } cases[] = {
        {TEventDocketKind::NoSale, "Float", {S + "T1NON SALE - Float" + S + "T0\r\n"}, {"Reason:", "Table:"}},
        {TEventDocketKind::Refund, "Damaged", {S + "T1REFUND - Damaged" + S + "T0\r\n", S + "T1Reason: Damaged" + S + "T0", "Table: 12"}, {}},
        {TEventDocketKind::DrawerPickup, "", {S + "D1Drawer Pickup: $200.00" + S + "D0"}, {"Table:", "Reason:"}},
        {TEventDocketKind::CancelledSale, "", {S + "T1SALE CANCELLED" + S + "T0\r\n", "Table: 12"}, {"Reason:"}},
    };
    // One sale stays open through every row. The total checked after the loop is this sale's 4.50,
    // not the 200.00 passed in, and it is read from the last job, so a kind that lists the sale
    // must stay the last row.
    Sell("1");
    for (const auto& c : cases) {
        // The first expected text doubles as the row's label, so each row needs at least one entry
        // in present.
        SCOPED_TRACE(c.present.front());
        // Written on each pass, even when empty, so that "Damaged" from the refund cannot carry
        // over into the drawer pickup, which must show no reason.
        hub->Reason = c.reason;
        // Each kind is given table 12, so a missing "Table:" means the kind leaves the line out,
        // not that there was no table.
        printer->PrintEventDocket(c.kind, "", false, Details("12"), C("200.00"), "");
        const std::string job = LastJob();
        for (const auto& p : c.present) EXPECT_NE(job.find(p), std::string::npos) << p << "\n" << job;
        for (const auto& a : c.absent) EXPECT_EQ(job.find(a), std::string::npos) << a << "\n" << job;
    }
    // A refund or cancelled sale lists the sale's lines and their total.
    EXPECT_NE(LastJob().find(S + "T1                     TOTAL   $      4.50" + S + "T0"), std::string::npos);
}

TEST_F(Dockets, ATrainingClerksDocketStartsWithTheBannerAndADeletedItemShowsTheLine) {
    StaffTrain();
    // Stops here if the sign-on did not bring the right, since the banner check would then fail
    // for a misleading reason.
    ASSERT_TRUE(Clerk->HasRight(1));
    TEventDocketDetails d = Details();
    d.Description = "Flat White";
    d.LineTotal = C("4.50");
    // The amount argument is zero, so the $4.50 on the docket can only come from LineTotal.
    printer->PrintEventDocket(TEventDocketKind::DeletedItem, "", false, d, Currency(), "");
    const std::string job = LastJob();
    const std::string banner = "************ TRAINING MODE ************";
    ASSERT_EQ(banner.size(), 39u);
    // Position 0 means that nothing, not even the store line, comes before the banner.
    EXPECT_EQ(job.find(S + "L\r\n\r\n" + banner + "\r\n\r\n"), 0u) << job;
    EXPECT_NE(job.find(S + "T1DELETED ITEM" + S + "T0\r\n"), std::string::npos);
    EXPECT_NE(job.find("Flat White                    $4.50\r\n"), std::string::npos) << job;
}

TEST_F(Dockets, TheLastReceiptIsSentAgainUnchangedEveryTime) {
    Sell("1");
    Pay("5.00");
    printer->PrintSale("123", 0, 1, 0);
    // Held in memory before any reprint, so that both the later jobs and the preview file itself
    // can be compared with the first printing.
    const std::string receipt = PreviewBytes();
    ASSERT_EQ(LastJob(), receipt);
    EXPECT_TRUE(printer->ReprintLastReceipt());
    const std::string first = LastJob();
    EXPECT_TRUE(printer->ReprintLastReceipt());
    // The second reprint must equal the first, which would fail if a reprint added a mark of its
    // own to the saved text.
    EXPECT_EQ(LastJob(), first);
    EXPECT_EQ(first, receipt);
    EXPECT_EQ(PreviewBytes(), receipt);
    // One original and two reprints make three jobs.
    EXPECT_EQ(Sent("PRINT" + S + "PRINT").size(), 3u);
}

TEST_F(Dockets, WithoutAPreviewFileOrAnA4InvoiceThereIsNothingToReprint) {
    std::filesystem::remove(Preview());
    EXPECT_FALSE(printer->ReprintLastReceipt());
    // The short prefix matches any print request, so not even a job may have been asked for.
    EXPECT_TRUE(Sent("PRINT").empty());
}

TEST_F(Dockets, AJournalReprintAsksNothingForTextInvoicesAndKeepsThePreviewFile) {
    LIni->WriteInteger("Crystal", "ForInvoices", 0);
    LIni->WriteIntSetting(204, 0);
    // A known text is planted here, so that a reprint writing to the preview file would show at
    // the end of the test.
    postest::WriteFile(Preview(), "the last receipt\r\n");
    Sell("1");
    Pay();
    printer->ReprintJournalSale("123");
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(Said("Print Delivery Docket?"));
    const std::string job = LastJob();
    EXPECT_NE(job.find("- - - REPRINT on 14/12/2026 10:30 - - -\r\n"), std::string::npos) << job;
    EXPECT_NE(job.find("Tax Invoice\r\n"), std::string::npos);
    EXPECT_EQ(PreviewBytes(), "the last receipt\r\n");
    // The form must not be left with a spool file set after the reprint.
    EXPECT_TRUE(printer->SpoolFile.empty());
}

TEST_F(Dockets, ATestPageForAPrinterTheServerRefusesWritesNothing) {
    postest::WriteFile(Preview(), "the last receipt\r\n");
    // The folder's listing is taken before the call, so a file left behind by the refused request
    // would show as a difference.
    const auto before = PrintFolder();
    printer->PrintTestPage("NO SUCH");
    EXPECT_EQ(PrintFolder(), before);
    EXPECT_TRUE(Sent("PRINT" + S + "PRINT").empty());
    EXPECT_EQ(PreviewBytes(), "the last receipt\r\n");

    // BAR is a printer the server accepts, so the same call now makes a job. It is read by name as
    // that printer's first, and the preview file is still untouched.
    printer->PrintTestPage("BAR");
    EXPECT_EQ(Job("BAR.1"), S + "L\r\n\r\nNormal Print\r\n" + S + "T1Tall Print" + S + "T0\r\n" + S + "D1Wide Print" + S +
                                "D0\r\n" + S + "B1Double Size" + S + "B0\r\n\r\n\r\n\r\n\r\n\r\n" + S + "C\r\n");
    EXPECT_EQ(PreviewBytes(), "the last receipt\r\n");
}

TEST_F(Dockets, ADebtorPaymentReceiptInCashAndByCardWithItsSurcharge) {
    DebtorOn();
    SaleMoney->ResetTotal(C("100.00"));
    SaleMoney->SetNetSale(C("100.00"));
    SaleMoney->SetCashAmt(C("100.00"));
    printer->PrintPaymentReceipt(1, false, false, false);
    std::string job = LastJob();
    EXPECT_NE(job.find("Customer: Acme Builders\r\n          Acme Pty Ltd\r\nAcc Code: ACME\r\n"), std::string::npos) << job;
    EXPECT_NE(job.find("        Payment Received   $    100.00\r\n"), std::string::npos) << job;
    EXPECT_NE(job.find("           CASH Tendered   $    100.00\r\n"), std::string::npos) << job;
    EXPECT_NE(job.find("       TOTAL OUTSTANDING   $    250.00\r\n"), std::string::npos) << job;
    EXPECT_EQ(job.find("Surcharge"), std::string::npos);
    EXPECT_EQ(PreviewBytes(), job);

    // With 100.00 on the card and a surcharge of 3, the tendered line shows 100.00 + 3.00 =
    // 103.00, and the 3.00 also has a line of its own.
    Cards->Items(2).SetName("AMEX");
    Cards->Items(2).SetSurcharge(Currency(3));
    // The cash from the first receipt is cleared, so the card alone pays the 100.00.
    SaleMoney->SetCashAmt(Currency());
    SaleMoney->SetCardAmount(2, C("100.00"));
    printer->PrintPaymentReceipt(1, false, false, false);
    job = LastJob();
    EXPECT_NE(job.find("           AMEX Tendered   $    103.00\r\n               Surcharge   $      3.00\r\n"),
              std::string::npos)
        << job;
}

} // namespace

namespace {

// The voucher block asks the shopper server for the balance; an unknown voucher, or a
// server that does not answer, prints no balance line and never fails the receipt.
TEST_F(Dockets, AVoucherTenderPrintsItsBalanceWhenTheShopperServerKnowsIt) {
    ASSERT_TRUE(Peer({"VOUCHER", "ADD", "V100", "25.00"}));
    Ini->SetShopLocal(false);
    struct TCase {
        std::string voucher, golden;
    } cases[] = {{"V100", "voucher-balance"}, {"V999", "voucher-unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voucher);
        // Each voucher gets a fresh sale with cleared tenders and the same number, so the two
        // golden printouts differ through the voucher alone.
        main->ResetForNewSale();
        SaleMoney->Clear();
        hub->SetTransNum("     123");
        Sell("9");
        Pay("");
        SaleMoney->SetVouchAmt(C("6.50"));
        hub->VoucherNo = c.voucher;
        EXPECT_TRUE(MatchesGolden(c.golden, Printed()));
    }
    shopLink.Disconnect();   // the shopper server gone: still a receipt, without the balance
    // V100 is known to the server and printed a balance above, so its absence here comes from the
    // lost connection. The sale is still the one the last pass left.
    hub->VoucherNo = "V100";
    const std::string printed = Printed();
    EXPECT_NE(printed.find("Voucher No          V100\r\n"), std::string::npos);
    EXPECT_EQ(printed.find("Voucher Balance"), std::string::npos);
}

} // namespace
