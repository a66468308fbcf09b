// A4 invoices: the feed tables of sales worked by hand, read back by three independent
// readers; the invoice kind, the payment rows, the template choice and the report job's
// calling order and boxes (the engine is a recording double of its seam).
#include "CrystalStore.h"
#include "bpl/print/ZelPrintText.h"
#include "dbf/DbfAliases.h"
#include "dbf/NtxDbfIndex.h"

using namespace printtest;

namespace {

// A case's name as a test name.
std::string CaseName(std::string Name) {
    // GoogleTest builds the full test name from this, and two cases of one suite must not end up
    // alike: names that differ only in punctuation would collide. "debtor's own first" becomes
    // debtor_s_own_first. The cast matters because isalnum is undefined for a negative char.
    for (char& ch : Name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return Name;
}

// The fixture under all the tests here but the CleanFormulaText one, directly or through a derived
// struct. A test sets up the store, rings a sale, prints it, and then reads the report tables from
// disk or looks at the calls the engine double recorded.
struct CrystalFeed : TCrystalStore {
    // The rows one table holds, as every reader read them (they must agree); row 0 is the
    // field list.
    TDbfRows Rows(const std::string& Name) {
        auto all = ReadWithPeers(Feed(Name));
        TDbfRows rows = all["dbfread"];
        // Without this return an empty result would make begin() + 1 below run past the end.
        // Callers that index a row therefore check the size first or rely on the field list being
        // there.
        if (rows.empty()) return rows;
        // Only dbfread's result starts with the field list; the other two hold values alone, so
        // row 0 is cut off before the comparison. A difference fails the test but the rows are
        // still returned, since the ASSERT macros cannot be used in a function that returns a
        // value.
        TDbfRows values(rows.begin() + 1, rows.end());
        EXPECT_EQ(all["dbf"], values) << Name << ": python3-dbf differs from dbfread";
        EXPECT_EQ(all["perl"], values) << Name << ": Perl's XBase differs from dbfread";
        return rows;
    }
    // Brings a table's definitions into the form the field list is read back in: "code;C;16;0"
    // becomes "CODE:C:16:0". Only the name before the first colon is put in capitals. Each
    // definition needs a separator, because its position bounds that loop.
    static std::vector<std::string> FieldList(const TCrystalInvoice::TDefs& Defs) {
        std::vector<std::string> out;
        for (std::string d : Defs) {
            for (char& c : d)
                if (c == ';') c = ':';
            const auto colon = d.find(':');
            for (size_t i = 0; i < colon; ++i)
                if (d[i] >= 'a' && d[i] <= 'z') d[i] = static_cast<char>(d[i] - 'a' + 'A');
            out.push_back(d);
        }
        return out;
    }
    // The payment rows as "text=amount".
    std::vector<std::string> Payments() {
        std::vector<std::string> out;
        TDbfRows rows = Rows("payment.dbf");
        // Starts at 1 to leave out the field list, so an empty table gives an empty vector. An
        // amount without a value reads as "-", which is how a row of text alone ends in "=-".
        for (size_t i = 1; i < rows.size(); ++i) out.push_back(rows[i][0] + "=" + rows[i][1]);
        return out;
    }
    // Writes the unit names straight into the stock table on disk. Each record whose code equals
    // Code exactly is changed; a code that is not there changes nothing and raises no failure, so
    // a mistyped code shows up only in the expected rows.
    void SetStock(const std::string& Code, const std::string& Sales, const std::string& Stock) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "STOCK10_.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("STOKCODE").AsString() == Code) {
                // The field writes belong between Edit and Post: Edit puts the record into edit
                // state and Post stores it.
                t.Edit();
                t.FieldByName("SALESUNITS").SetAsString(Sales);
                t.FieldByName("STOKUNITS").SetAsString(Stock);
                t.Post();
            }
        t.Close();
    }
    // Prints one copy. The result is true when the report was shown as a preview and false when it
    // went straight to the printer. The charge tests pass their invoice number instead of the
    // default sale number.
    bool Print(const std::string& InvNo = "123") { return CrystalInvoice().PrintTransaction(InvNo, 1, false, false); }
};

// Adds nothing to CrystalFeed; it gives the GST test a suite name of its own.
struct OneGst : CrystalFeed {};

// Muffin 5.50, Orange Juice 6.00 and 2 x Sparkling Water 3.50 (18.50, 10% inside each
// price), worked line by line as the running totals post it: 5.50 x 10/110 = 0.50,
// 6.00 x 10/110 = 0.5455 -> 0.55, 7.00 x 10/110 = 0.6364 -> 0.64; 1.69 (taken whole,
// 18.50 x 10/110 would be 1.68). The receipt, its reprint and the A4 invoice say 1.69.
TEST_F(OneGst, TheReceiptItsReprintAndTheA4InvoicePrintThePostedGst) {
    ASSERT_TRUE(Sell("10"));
    ASSERT_TRUE(Sell("6"));
    ASSERT_TRUE(Sell("8", "2"));
    Pay("20.00");
    ASSERT_EQ(SaleMoney->CalcTotal(), C("18.50"));
    EXPECT_EQ(CurrentSale->GetGST(0), C("1.69"));
    // The column padding and the line end are part of the text searched for, so the amount must
    // stand in its column and close the line.
    const std::string gst = "GST Amount   $      1.69\r\n";
    const std::string receipt = Printed();
    EXPECT_NE(receipt.find(gst), std::string::npos) << receipt;
    // The reprint of the sale the journal loaded, sent to the receipt printer as a job.
    StartPrintPeer();
    Terminal("Print", "Output", 1, "Printer");
    printer->ReprintJournalSale("123");
    const auto jobs = Sent("PRINT" + S + "PRINT" + S);
    ASSERT_FALSE(jobs.empty());
    // The last message is the newest job. The cut removes the prefix matched above, 5 + 1 + 5 + 1
    // = 12 characters with a one-character S, and leaves what Job needs to find the text.
    const std::string reprint = Job(jobs.back().substr(12));
    EXPECT_NE(reprint.find("REPRINT"), std::string::npos) << reprint;
    EXPECT_NE(reprint.find(gst), std::string::npos) << reprint;

    EXPECT_TRUE(Print());
    TDbfRows l = Rows("REPORT.DBF");
    // The field list and three sale lines. It has to be an ASSERT, as the lines are indexed below.
    ASSERT_EQ(l.size(), 4u);
    std::vector<std::string> lineGst;
    Currency sum;
    for (size_t i = 1; i < l.size(); ++i) {
        // Column 6 is the line's GST. The amounts are compared one by one and as a sum, so a wrong
        // split that still adds up to 1.69 fails too.
        lineGst.push_back(l[i][6]);
        sum += C(l[i][6].c_str());
    }
    EXPECT_EQ(lineGst, (std::vector<std::string>{"0.5000", "0.5500", "0.6400"}));
    EXPECT_EQ(sum, C("1.69"));
}

TEST_F(CrystalFeed, ACashSaleFillsEveryFieldOfTheThreeTablesAndEveryReaderReadsTheSame) {
    // Only the Flat White gets unit names: its row below ends with "cup" and "each" filled, while
    // the Muffin's two unit columns read "-".
    SetStock("S1", "cup", "each");
    Ini->SetInvMsg(1, "Welcome");
    Ini->SetInvMsg(6, "Goods remain ours until paid");
    ShopperOn();
    shopper.PostCode = "3850";
    shopper.Delivery = "Leave at door";
    shopper.Message = "Gate code 12";
    hub->OrderNo = "PO-9";
    // The two reference fields land far apart in the header row: the first in column 25, the
    // second in the carrier column 19.
    hub->RefField[0] = "REF1";
    hub->RefField[1] = "Courier";
    ASSERT_TRUE(Sell("1"));        // Flat White 4.50, 10% tax
    ASSERT_TRUE(Sell("10", "2"));  // Muffin 2 x 5.50
    Pay("20.00");
    EXPECT_TRUE(Print());          // shown: Print:Output1 is not "A4Direct"

    TCrystalInvoice::TDefs header = TCrystalInvoice::HeaderDefs();
    // The message fields are not part of HeaderDefs and are added here in order: 28 fixed fields +
    // 13 messages = 41. Message n is in column 27 + n, so message 1 is the 29th value of the row
    // and message 6 the 34th.
    for (int n = 1; n <= 13; ++n) header.push_back(TCrystalInvoice::MessageFieldName(n) + ";C;40;0");
    ASSERT_EQ(header.size(), 41u);
    TDbfRows h = Rows("REPORT1.DBF");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0], FieldList(header));
    // Values stand in the order of the header definitions, with "-" for an empty field. A new or
    // moved header field shifts the values after it, so this row and the column numbers in the
    // charge invoice test have to change together.
    const std::vector<std::string> row = {
        "PO-9", "S42", "123", "123", "-", "C.O.D.", "-", "-", "-", "Kim Lee", "3 High St", "-", "Sale, 3850",
        "3 High St", "-", "Sale, 3850", "Leave at door", "-", "-", "Courier", "Sam", "2026-12-14",
        "Thank you for your business", "Gate code 12", "12 345 678 901", "REF1", "001", "100",
        "Welcome", "-", "-", "-", "-", "Goods remain ours until paid", "-", "-", "-", "-", "-", "-", "-"};
    EXPECT_EQ(h[1], row);

    // GST of a line as posted: its total x 10 / 110 to the cent (4.50: 0.41).
    TDbfRows l = Rows("REPORT.DBF");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], FieldList(TCrystalInvoice::LineDefs()));
    EXPECT_EQ(l[1], (std::vector<std::string>{"1", "Flat White", "1.0000", "4.5000", "0.0000", "10.0000", "0.4100", "-",
                                              "4.5000", "0", "cup", "each", "1.0000", "4.5000"}));
    EXPECT_EQ(l[2], (std::vector<std::string>{"10", "Muffin", "2.0000", "5.5000", "0.0000", "10.0000", "1.0000", "-",
                                              "11.0000", "0", "-", "-", "1.0000", "5.5000"}));

    TDbfRows p = Rows("payment.dbf");
    EXPECT_EQ(p[0], FieldList(TCrystalInvoice::PaymentDefs()));
    // 4.50 + 11.00 = 15.50, so 20.00 tendered leaves 4.50 change. That this equals the price of
    // the Flat White is chance.
    EXPECT_EQ(Payments(), (std::vector<std::string>{"CASH Tendered=20.0000", "CHANGE=4.5000"}));
    // The default is false, so the check also fails when printing wrote no entry at all.
    EXPECT_TRUE(LIni->ReadBool("Options", "LastInvoiceWasTAX", false));
    // The formula's value is a quoted text, so the apostrophes are part of what is compared.
    EXPECT_EQ(engine.Formulas["InvOrAdj"], "'TAX INVOICE'");
}

// The invoice kind and the signs of the lines.
struct TSignCase {
    std::string Name;
    // Rings up and pays the sale on the running fixture, including a change of mode or clerk where
    // the case needs one. The test itself only prints and checks.
    std::function<void(CrystalFeed&)> Ring;
    // 1 for a tax invoice and -1 for an adjustment note. With -1 the amounts of the lines are
    // shown with their signs turned round.
    int Sign;
    std::string Kind;                          // InvOrAdj
    std::vector<std::vector<std::string>> Lines;  // Qty, Price, GSTAMT, LINETOTAL
};
// GoogleTest finds this overload through the type's namespace and shows the case name in its
// messages instead of the bytes of the struct.
void PrintTo(const TSignCase& c, std::ostream* os) { *os << c.Name; }

// WithParamInterface adds the parameter to a fixture that already has a base class of its own.
struct CrystalSign : CrystalFeed, ::testing::WithParamInterface<TSignCase> {};

TEST_P(CrystalSign, KindAndSignsOfTheLines) {
    const TSignCase& c = GetParam();
    c.Ring(*this);
    // The result is not checked, as the kind and the signs are read from the formulas and the
    // table that printing leaves behind.
    Print();
    EXPECT_EQ(engine.Formulas["InvOrAdj"], "'" + c.Kind + "'");
    EXPECT_EQ(CrystalInvoice().Sign, c.Sign);
    // The default is the opposite of the expected value, so an entry that was never written fails
    // for either sign: with Sign 1 the default is false and true is expected, with Sign -1 the
    // reverse.
    EXPECT_EQ(LIni->ReadBool("Options", "LastInvoiceWasTAX", c.Sign < 0), c.Sign > 0);
    TDbfRows l = Rows("REPORT.DBF");
    ASSERT_EQ(l.size(), c.Lines.size() + 1);
    for (size_t i = 0; i < c.Lines.size(); ++i)
        EXPECT_EQ((std::vector<std::string>{l[i + 1][2], l[i + 1][3], l[i + 1][6], l[i + 1][8]}), c.Lines[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Crystal, CrystalSign,
    ::testing::Values(
        // Refund mode: an adjustment note; its lines, held negative, show positive.
        TSignCase{"refund", [](CrystalFeed& t) {
                      // Refund mode is set before the item is rung, so that the line is held as a
                      // refund. GST is 4.80 x 10/110 = 0.436, shown as 0.44.
                      t.hub->SetRefund(true);
                      t.Sell("3");   // Latte 4.80
                      t.Pay("-4.80");
                  }, -1, "ADJUSTMENT NOTE", {{"1.0000", "4.8000", "0.4400", "4.8000"}}},
        // Outside refund mode whole-unit totals 5 - 10 below 0: a returned line shows positive.
        TSignCase{"negative total", [](CrystalFeed& t) {
                      // 4.50 - 9.60 is below zero, so Sign is -1 and the whole document is turned
                      // round. The Latte rung as -2 shows 2 at 4.80 with GST 9.60 x 10/110 = 0.87;
                      // the Flat White keeps quantity 1 and takes the minus in its price, GST and
                      // total.
                      t.Sell("1");
                      t.Sell("3", "-2");
                      t.Pay("");
                  }, -1, "ADJUSTMENT NOTE", {{"1.0000", "-4.5000", "-0.4100", "-4.5000"}, {"2.0000", "4.8000", "0.8700", "9.6000"}}},
        // 4.50 and -4.80 round to 5 and -5: a tax invoice although the sale is -0.30.
        TSignCase{"rounds to 0", [](CrystalFeed& t) {
                      // The rounded total is 5 - 5 = 0, which is not below zero, so no sign is
                      // turned: the returned Latte keeps its quantity of -1, and its GST and total
                      // stay negative.
                      t.Sell("1");
                      t.Sell("3", "-1");
                      t.Pay("");
                  }, 1, "TAX INVOICE", {{"1.0000", "4.5000", "0.4100", "4.5000"}, {"-1.0000", "4.8000", "-0.4400", "-4.8000"}}},
        TSignCase{"training sale", [](CrystalFeed& t) {
                      LetStaffTrain(t.data);
                      // Clerk 2 signs on after training is allowed and before the item is rung.
                      // The training wording replaces the invoice kind, but Sign and the line
                      // amounts are those of a normal sale.
                      Clerk->SignOn("2");
                      t.Sell("1");
                      t.Pay();
                  }, 1, "Training Sale - No Value", {{"1.0000", "4.5000", "0.4100", "4.5000"}}},
        TSignCase{"training refund", [](CrystalFeed& t) {
                      LetStaffTrain(t.data);
                      Clerk->SignOn("2");
                      t.hub->SetRefund(true);
                      t.Sell("1");
                      t.Pay("-4.50");
                  }, -1, "Training Refund - No Value", {{"1.0000", "4.5000", "0.4100", "4.5000"}}}),
    [](const auto& info) { return CaseName(info.param.Name); });

// The payment rows of payment.dbf.
struct TPaymentCase {
    std::string Name;
    // Rings the sale and sets how it is paid. Several cases call Pay with an empty text and then
    // set the amounts themselves.
    std::function<void(CrystalFeed&)> Ring;
    std::vector<std::string> Rows;
    // Empty by default, so a case can leave it out; the test then does not look at the item rows.
    std::vector<std::string> Extra = {};   // REPORT rows' ItemCode and ItemDesc
};
void PrintTo(const TPaymentCase& c, std::ostream* os) { *os << c.Name; }

struct CrystalPayments : CrystalFeed, ::testing::WithParamInterface<TPaymentCase> {};

TEST_P(CrystalPayments, RowsInOrder) {
    const TPaymentCase& c = GetParam();
    c.Ring(*this);
    Print();
    EXPECT_EQ(Payments(), c.Rows);
    if (!c.Extra.empty()) {
        TDbfRows l = Rows("REPORT.DBF");
        std::vector<std::string> codes;
        // Code and description are joined with one blank, so the warranty row's code WARRANTY and
        // its text read as one string.
        for (size_t i = 1; i < l.size(); ++i) codes.push_back(l[i][0] + " " + l[i][1]);
        EXPECT_EQ(codes, c.Extra);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crystal, CrystalPayments,
    ::testing::Values(
        TPaymentCase{"cash without change", [](CrystalFeed& t) {
                         // Pay without an argument tenders exactly the total, so there is a tender
                         // row but no row for change.
                         t.Sell("1");
                         t.Pay();
                     }, {"CASH Tendered=4.5000"}},
        TPaymentCase{"card without surcharge", [](CrystalFeed& t) {
                         Cards->Items(1).SetName("VISA");
                         t.Sell("1");
                         t.Pay("");
                         // The index is that of the card type named above, and that name becomes
                         // the text of the payment row.
                         SaleMoney->SetCardAmount(1, C("4.50"));
                     }, {"VISA Tendered=4.5000"}},
        // Deposit 2.00 on a 4.50 layby; the rest due in Decimals:LaybyMax (3) x 30 days.
        TPaymentCase{"new layby", [](CrystalFeed& t) {
                         // The deposit is given twice, as deposit and as the cash that pays it,
                         // and gives a row for each. 4.50 - 2.00 = 2.50 remains; 90 days after
                         // 14/12/2026 is 14/03/2027. The due date is a row of text without an
                         // amount.
                         t.hub->SetSaleType("LBY");
                         t.Sell("1");
                         t.Pay("");
                         SaleMoney->SetDeposit(C("2.00"));
                         SaleMoney->SetCashAmt(C("2.00"));
                     }, {"Total Layby DEPOSIT=2.0000", "CASH DEPOSIT=2.0000", "LAYBY AMOUNT=2.5000",
                         "Full Payment due by: 14/03/2027=-"}},
        TPaymentCase{"change with cash out", [](CrystalFeed& t) {
                         t.Sell("1");
                         t.Pay("30.00");
                         // The cash out is handed over with the change: 30.00 - 4.50 = 25.50, of
                         // which 20.00 is the cash out. The row is then headed TOTAL CHANGE
                         // instead of CHANGE.
                         SaleMoney->SetCashOutAmt(C("20.00"));
                     }, {"CASH Tendered=30.0000", "TOTAL CHANGE=25.5000"}},
        TPaymentCase{"warranty", [](CrystalFeed& t) {
                         t.Sell("1");
                         // The warranty is set on the line just rung, before payment and printing.
                         // It adds a row of its own after the item, with serial and period parted
                         // by two blanks.
                         t.Last().W_USER1 = "Serial 42";
                         t.Last().W_PERIOD = "12 months";
                         t.Pay();
                     }, {"CASH Tendered=4.5000"}, {"1 Flat White", "WARRANTY Serial 42  12 months"}}),
    [](const auto& info) { return CaseName(info.param.Name); });

// ---------------------------------------------------------------- charge invoices

struct CrystalCharge : CrystalFeed {
    // Builds an account customer and invoice 77 on disk, then points the data module at them. The
    // base SetUp has to run first, since the debtor and the data folder used here come from it.
    void SetUp() override {
        CrystalFeed::SetUp();
        DebtorOn();
        // Postal and street address differ on purpose: the postal one is expected in the customer
        // block and the street one in the delivery block, so a mix-up of the two shows.
        debtor.PostalAddr1 = "PO Box 5";
        debtor.PostalAddr2 = "Port Town";
        debtor.PostalCity = "Sale";
        debtor.PostalCode = "3850";
        debtor.City = "Sale ";
        debtor.PostCode = "3851";
        debtor.Terms = "30";
        debtor.Notes = "Deliver mornings";
        TDbfTable h;
        h.SetTableName(JoinPath(data, "INVHEAD.DBF"));
        h.Open();
        h.Append();
        h.FieldByName("NUMBER").SetAsString("77");
        h.FieldByName("ORDERNO").SetAsString("PO-77");
        // A day before the date the cash sale test prints, so the test can tell the date of the
        // invoice head from the date of the sale.
        h.FieldByName("INVDATE").SetAsString("20261213");
        h.FieldByName("CARRIER").SetAsString("Truck");
        h.Post();
        h.Close();
        TDbfTable l;
        l.SetTableName(JoinPath(data, "INVLINE.DBF"));
        l.Open();
        // Adds one line to invoice 77. Price and RRP get the same value, so these lines cannot
        // show which of the two a report column was filled from.
        auto line = [&](const char* qty, const char* code, const char* desc, const char* price, const char* disc,
                        const char* tax) {
            l.Append();
            l.FieldByName("INVNUM").SetAsString("77");
            l.FieldByName("QTY").SetAsString(qty);
            l.FieldByName("ITEMCODE").SetAsString(code);
            l.FieldByName("DESC").SetAsString(desc);
            l.FieldByName("PRICE").SetAsString(price);
            l.FieldByName("DISCOUNT").SetAsString(disc);
            l.FieldByName("PTAX").SetAsString(tax);
            l.FieldByName("RRP").SetAsString(price);
            l.Post();
        };
        line("2", "B1", "Bricks", "10.00", "10", "10");
        line("1", "S2", "Sand", "5.55", "0", "0");
        l.Close();
        // The debtor folder is the data folder; the indexes of the two tables.
        auto& aliases = TDbfAliases::Instance();
        aliases.SetFileName(TDbfAliases::DefaultFileName());
        // Sends the data module's debtor tables to the folder where the records were just written;
        // without it the tables opened below would be looked for elsewhere.
        aliases.Write("DEBTORSPATH", data + "/");
        DM->tInvHead.Open();
        // The index is built after the records were added, so that invoice 77 is in it when it is
        // looked up.
        NtxReindex(DM->tInvHead);
        DM->tInvHead.Close();
        DM->tInvLine.Open();
        NtxReindex(DM->tInvLine);
        DM->tInvLine.Close();
        hub->SetSaleType("CHG");
        hub->InvoiceNo = "77";
        LIni->WriteString("Crystal", "InvoiceFile", "receipt");
    }
};

TEST_F(CrystalCharge, TheInvoiceLinesAndTheDebtorBlock) {
    // The Flat White rung here does not appear in the expected lines: a charge invoice takes its
    // lines from INVLINE by invoice number, not from the current sale.
    Sell("1");
    Pay("");
    Print("77");
    TDbfRows h = Rows("REPORT1.DBF");
    ASSERT_EQ(h.size(), 2u);
    // OrderNo, CustCode, InvNo, Terms, CustAdr1-4, DelvAdr1-4, Carrier, InvDate, NOTES
    for (const auto& [field, value] : std::vector<std::pair<int, std::string>>{
             {0, "PO-77"}, {1, "ACME"}, {2, "77"}, {5, "30 Days"}, {9, "Acme Pty Ltd"}, {10, "PO Box 5"},
             {11, "Port Town"}, {12, "Sale, 3850"}, {13, "Acme Builders Acme Pty Ltd"}, {14, "1 Dock Rd"},
             {15, "Port Town"}, {16, "Sale 3851"}, {19, "Truck"}, {21, "2026-12-13"}, {23, "Deliver mornings"}})
        EXPECT_EQ(h[1][static_cast<size_t>(field)], value) << h[0][static_cast<size_t>(field)];
    // 2 x 10.00 less 10% = 18.00, GST 18 x 10 / 110 = 1.64; 5.55 rounds to 5.55 x 1, no tax.
    TDbfRows l = Rows("REPORT.DBF");
    ASSERT_EQ(l.size(), 3u);
    // The four columns after the line total read "-" here, where a cash sale fills at least the
    // first and the last of them.
    EXPECT_EQ(l[1], (std::vector<std::string>{"B1", "Bricks", "2.0000", "10.0000", "10.0000", "10.0000", "1.6400", "-",
                                              "18.0000", "-", "-", "-", "-", "10.0000"}));
    EXPECT_EQ(l[2][8], "5.5500");
    EXPECT_EQ(l[2][6], "0.0000");
    // A charge invoice has no payment rows, and its payment table holds the field list alone.
    EXPECT_EQ(Payments(), std::vector<std::string>{});
    // The setting is "receipt" without an extension; the template is still found as receipt.rpt.
    EXPECT_EQ(engine.Calls.front(), "open receipt.rpt");
}

// The charge sale took a $2.00 dollar discount off 20.00 (ratio 0.9): the invoice's line
// GST is the posted one, 18.00 x 10/110 = 1.6364 x 0.9 = 1.4727 -> 1.47; the untaxed
// Sand 0.00.
TEST_F(CrystalCharge, TheInvoiceLinesCarryTheDollarDiscountsGstAsPosted) {
    Sell("1");
    Pay("");
    SaleMoney->SetNetSale(C("20.00"));
    SaleMoney->SetDollarDiscount(C("2.00"));
    // Comes after both amounts because the ratio is worked from them: (20.00 - 2.00) / 20.00 =
    // 0.9.
    SaleMoney->CalcDiscountRatio();
    Print("77");
    TDbfRows l = Rows("REPORT.DBF");
    ASSERT_EQ(l.size(), 3u);
    // The line total stays at 18.00; the dollar discount is carried by the GST alone.
    EXPECT_EQ(l[1][8], "18.0000");
    EXPECT_EQ(l[1][6], "1.4700");
    EXPECT_EQ(l[2][6], "0.0000");
}

TEST_F(CrystalCharge, AnInvoiceMissingFromINVHEADLeavesEmptyTablesAndRunsNoReport) {
    // An earlier document is in the tables.
    hub->SetSaleType("PUR");
    Sell("1");
    Pay();
    Print();
    // Forgets the calls of the first print, so that the empty list checked below speaks for the
    // failed one only.
    engine.Calls.clear();
    hub->SetSaleType("CHG");
    hub->InvoiceNo = "999";
    EXPECT_THROW(Print("999"), EAbort);
    EXPECT_TRUE(Said("POS: Failed to find current invoice in INVHEAD.DBF"));
    ASSERT_FALSE(bugs.empty());
    // The logged number is that of the sale, 123, and not the invoice number 999 that was asked
    // for.
    EXPECT_EQ(bugs.back(), "Failed to find current invoice in INVHEAD.DBF -      123");
    EXPECT_TRUE(engine.Calls.empty());
    // One row is the field list. The rows of the earlier document are gone, so a failed invoice
    // cannot leave another customer's data behind in the tables.
    for (const char* t : {"REPORT1.DBF", "REPORT.DBF", "payment.dbf"}) EXPECT_EQ(Rows(t).size(), 1u) << t;
}

// ---------------------------------------------------------------- the template

struct TTemplateCase {
    std::string Name;
    std::string SaleType;
    // True for a quote, which takes the suspend template before any other choice is looked at.
    bool Suspend;
    std::string InvName;        // the debtor's
    std::string InvoiceFile;    // Crystal:InvoiceFile
    std::vector<std::string> Files;   // made beside the program
    // The name as it is spelled on disk, which may differ in case from the setting.
    std::string Opened;         // "" when none opens
};
void PrintTo(const TTemplateCase& c, std::ostream* os) { *os << c.Name; }

struct CrystalTemplate : CrystalFeed, ::testing::WithParamInterface<TTemplateCase> {};

TEST_P(CrystalTemplate, Choice) {
    const TTemplateCase& c = GetParam();
    DebtorOn();
    debtor.InvoiceName = c.InvName;
    LIni->WriteString("Crystal", "InvoiceFile", c.InvoiceFile);
    // Each file is a copy of a working template, so only its name decides. The layby, receipt and
    // suspend templates are not listed in the cases, as they already lie in that folder.
    for (const auto& f : c.Files) postest::WriteFile(JoinPath(TerminalDir(), f), postest::ReadFile(Feed("receipt.rpt")));
    hub->SetSaleType(c.SaleType);
    const bool shown = CrystalInvoice().RunSaleReport(1, c.Suspend, false);
    // With no template found, the call returns false and tells the clerk, and the engine is not
    // touched.
    if (c.Opened.empty()) {
        EXPECT_FALSE(shown);
        EXPECT_TRUE(engine.Calls.empty());
        EXPECT_TRUE(Said("Sorry - Crystal File Missing: Could not find Crystal Reports (RPT) file in local path."));
    } else {
        EXPECT_TRUE(shown);
        ASSERT_FALSE(engine.Calls.empty());
        EXPECT_EQ(engine.Calls.front(), "open " + c.Opened);
    }
}

// For a charge sale the debtor's own template comes first, then the invoice file; there is no fall
// back to receipt.rpt. Other sales ignore the debtor's template. Of an absolute invoice file only
// the bare name counts: /nowhere/else/inv.frm finds inv.rpt beside the program.
INSTANTIATE_TEST_SUITE_P(
    Crystal, CrystalTemplate,
    ::testing::Values(TTemplateCase{"layby payment", "LPY", false, "", "", {}, "layby.rpt"},
                      TTemplateCase{"charge quote", "CHG", true, "acme", "", {"acme.rpt"}, "suspend.rpt"},
                      TTemplateCase{"debtor's own first", "CHG", false, "acme", "receipt", {"acme.rpt"}, "acme.rpt"},
                      TTemplateCase{"then the invoice file", "CHG", false, "nosuch", "Custom.rpt", {"custom.RPT"}, "custom.RPT"},
                      TTemplateCase{"absolute file by its name", "CHG", false, "", "/nowhere/else/inv.frm", {"inv.rpt"}, "inv.rpt"},
                      TTemplateCase{"none", "CHG", false, "nosuch", "", {}, ""},
                      TTemplateCase{"sale", "PUR", false, "acme", "", {"acme.rpt"}, "receipt.rpt"},
                      TTemplateCase{"quote", "PUR", true, "", "", {}, "suspend.rpt"}),
    [](const auto& info) { return CaseName(info.param.Name); });

TEST_F(CrystalFeed, TheCallingOrderOfAPreviewAndOfADirectPrint) {
    // Formulas given by the caller are sent after the table locations and before the company
    // details, as the expected list shows.
    CrystalInvoice().Formulas = {{"ShownPeriod", "Week"}};
    EXPECT_TRUE(CrystalInvoice().RunReport(Feed("receipt.rpt"), 2, false, false));
    const std::string folder = TerminalDir() + "/";
    std::vector<std::string> expected = {"open receipt.rpt", "table 0 " + folder + "REPORT1.dbf",
                                         "table 1 " + folder + "REPORT.dbf", "formula ShownPeriod"};
    for (int n = 1; n <= 7; ++n) expected.push_back("formula CompDetails" + std::to_string(n));
    expected.insert(expected.end(), {"formula InvMess", "formula InvOrAdj", "window", "start", "close job"});
    // Compares the whole list, so an extra call fails as much as a wrong order. Tables and
    // formulas must be set before start, and the job is closed last.
    EXPECT_EQ(engine.Calls, expected);
    EXPECT_EQ(shows, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(engine.Formulas["CompDetails1"], "'Demo Pty Ltd'");
    EXPECT_EQ(engine.Formulas["CompDetails4"], "'Sale  3850'");   // the comma goes
    EXPECT_EQ(engine.Formulas["CompDetails5"], "'Ph. 03 5144 0000'");
    EXPECT_EQ(engine.Formulas["CompDetails7"], "'eMail shop@example.com'");
    EXPECT_EQ(engine.Formulas["ShownPeriod"], "'Week'");

    engine.Calls.clear();
    shows.clear();
    // In small letters on purpose: the setting is matched with A4Direct regardless of case. False
    // then means that no preview was shown, not that printing failed.
    Terminal("Print", "Output", 1, "a4direct");
    EXPECT_FALSE(CrystalInvoice().RunReport(Feed("receipt.rpt"), 2, false, false));
    // The printer call stands where the preview has its window call, third from the end, and
    // carries the number of copies.
    EXPECT_EQ(engine.Calls[engine.Calls.size() - 3], "printer 2");
    EXPECT_TRUE(shows.empty());

    // No copies: nothing is printed and nothing runs.
    engine.Calls.clear();
    EXPECT_FALSE(CrystalInvoice().RunSaleReport(0, false, true));
    EXPECT_EQ(engine.Calls.back(), "close job");
    // rfind with position 0 matches only at the start of the call, which makes it a test for the
    // prefix.
    for (const auto& call : engine.Calls) EXPECT_NE(call.rfind("printer", 0), 0u) << call;
    EXPECT_EQ(std::count(engine.Calls.begin(), engine.Calls.end(), "start"), 0);
}

// ---------------------------------------------------------------- report tables

TEST_F(CrystalFeed, ReportTablesAreMadeFromFieldDefinitionsReplacingOlderFiles) {
    TDbfTable* none = nullptr;
    // Starts from a null pointer, which the call replaces with a table it makes itself.
    CrystalInvoice().CreateReportTable(none, {"code;C;16;0", "qty;N;12;3", "day;D;8;0"});
    ASSERT_NE(none, nullptr);
    // "report.dbf" is REPORT.DBF where that exists, as on the stores' file servers.
    EXPECT_EQ(printtext::Upper(none->FullPath()), printtext::Upper(JoinPath(TerminalDir(), "report.dbf")));
    EXPECT_EQ(Rows("report.dbf")[0], (std::vector<std::string>{"CODE:C:16:0", "QTY:N:12:3", "DAY:D:8:0"}));

    TDbfTable t;
    t.SetTableName("CERTIFICATE.DBF");
    // The fields of both lists go into one table, those of the first list in front. The table is
    // left open for exclusive use, so a test has to close it before the outside readers open the
    // file.
    CrystalInvoice().RecreateReportTable({"A;C;5;0"}, t, {"B;N;6;2"});
    ASSERT_TRUE(t.Active());
    EXPECT_TRUE(t.Exclusive());
    t.Append();
    t.FieldByName("A").SetAsString("x");
    t.Post();
    t.Close();
    CrystalInvoice().RecreateReportTable({"NAME;C;30;0"}, t);
    t.Close();
    // Comparing the whole result shows that the second call started afresh: fields A and B and the
    // record "x" are gone.
    EXPECT_EQ(Rows("CERTIFICATE.DBF"), (TDbfRows{{"NAME:C:30:0"}}));
    EXPECT_THROW(CrystalInvoice().CreateReportTable(none, {"bad;X;1;0"}), EZelGeneralError);
}

// ---------------------------------------------------------------- the report job object

TEST(VornCrystal, CleanFormulaText) {
    // Apostrophes, quotes, commas and bytes beyond ASCII each become one blank, and a line break
    // becomes the visible characters \r\n. Trimming comes before the replacing: in the quoted case
    // the outer blanks go, and the blanks left stand for the quotes. Trimming last would remove
    // those too.
    const std::pair<std::string, std::string> cases[] = {
        {"O'Brien's", "O Brien s"},
        {"Sale, 3850", "Sale  3850"},
        {"lower Case kept", "lower Case kept"},
        {"line one\r\nline two", "line one\\r\\nline two"},
        {"  \"quoted\"  ", " quoted "},
        {"Caf\xE9 & Co. (1/2) [x] = {y}; #5 $6 %7 ^8 *9 !@_+:?", "Caf  & Co. (1/2) [x] = {y}; #5 $6 %7 ^8 *9 !@_+:?"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TVornCrystal::CleanFormulaText(in), out) << in;
}

TEST_F(CrystalFeed, TheJobObjectLocatesTablesOpensClosesAndReportsEngineErrors) {
    TVornCrystal& vc = VornCrystal();
    // A table already in the folder, in other case, stays as it is.
    ASSERT_TRUE(vc.OpenReport(Feed("receipt.rpt")));
    engine.Calls.clear();
    vc.SetTableLocations("/DESIGN");
    EXPECT_TRUE(engine.Calls.empty());
    vc.SetTableLocations("/data/");
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"table 0 /data/REPORT1.dbf", "table 1 /data/REPORT.dbf"}));
    // A second report closes the first job before it opens.
    engine.Calls.clear();
    ASSERT_TRUE(vc.OpenReport(Feed("layby.rpt")));
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"close job", "open layby.rpt"}));
    // Ends the engine as well as the job, which is why both are checked.
    vc.CloseReport();
    EXPECT_FALSE(vc.JobOpen());
    EXPECT_FALSE(vc.EngineOpen());

    // A missing template: told, nothing runs.
    engine.Calls.clear();
    EXPECT_FALSE(CrystalInvoice().RunReport(Feed("nosuch.rpt"), 1, true, false));
    EXPECT_TRUE(Said("POS: File not found: " + Feed("nosuch.rpt")));
    EXPECT_TRUE(engine.Calls.empty());

    // A template the engine cannot read: OK goes on without a job, Cancel aborts silently.
    engine.OpenError = "receipt.rpt, line 3: unknown statement FOO";
    // 1 stands for OK and 0 for Cancel in the box that asks whether to go on.
    continueAnswers = 1;
    EXPECT_FALSE(vc.OpenReport(Feed("receipt.rpt")));
    ASSERT_EQ(continueBoxes.size(), 1u);
    EXPECT_EQ(continueBoxes[0], "receipt.rpt, line 3: unknown statement FOO\r\nContinue anyway?");
    continueAnswers = 0;
    EXPECT_THROW(CrystalInvoice().RunReport(Feed("receipt.rpt"), 1, false, false), EAbort);
    EXPECT_TRUE(shows.empty());

    // An engine failure while running is shown with the engine's text.
    engine.OpenError.clear();
    engine.StartResult = false;
    CrystalInvoice().RunReport(Feed("receipt.rpt"), 1, false, false);
    EXPECT_TRUE(Said("Print Engine Error: Engine failed"));
}

// A template or a table of the report folder that is a link to a file elsewhere is not
// followed: the template does not open, the table is not read, each told.
TEST_F(CrystalFeed, LinksOutOfTheReportFolderAreNotFollowed) {
    namespace fs = std::filesystem;
    TVornCrystal& vc = VornCrystal();
    postest::TTempDir dir;
    const std::string outside = dir.path() + "/outside";
    fs::create_directories(outside);
    // A copy of a good template, so the refusal can only come from the link and not from the
    // content.
    fs::copy_file(Feed("receipt.rpt"), outside + "/secret.rpt");
    postest::WriteFile(outside + "/secret.dbf", "not for the report");
    fs::create_symlink(outside + "/secret.rpt", JoinPath(TerminalDir(), "linked.rpt"));
    continueAnswers = 1;
    engine.Calls.clear();
    // Answering OK makes the call return false instead of throwing, so the test can go on to the
    // table.
    EXPECT_FALSE(vc.OpenReport(Feed("linked.rpt")));
    ASSERT_EQ(continueBoxes.size(), 1u);
    EXPECT_NE(continueBoxes[0].find("leads out of the report folder"), std::string::npos) << continueBoxes[0];
    EXPECT_TRUE(engine.Calls.empty());

    const std::string folder = dir.path() + "/reports/";
    fs::create_directories(folder);
    fs::create_symlink(outside + "/secret.dbf", folder + "REPORT.dbf");
    ASSERT_TRUE(vc.OpenReport(Feed("receipt.rpt")));
    engine.Calls.clear();
    vc.SetTableLocations(folder);
    ASSERT_EQ(continueBoxes.size(), 2u);
    EXPECT_NE(continueBoxes[1].find(folder + "REPORT.dbf leads out of the report folder"), std::string::npos) << continueBoxes[1];
    // The link's path is set first and then replaced by one in a .missing folder that the test
    // never creates, so the location the engine ends up with is not the link. REPORT1 is no link
    // and keeps its place.
    EXPECT_EQ(engine.Calls, (std::vector<std::string>{"table 0 " + folder + "REPORT1.dbf", "table 1 " + folder + "REPORT.dbf",
                                                      "table 1 " + folder + ".missing/REPORT.dbf"}));
    vc.CloseReport();
}

} // namespace
