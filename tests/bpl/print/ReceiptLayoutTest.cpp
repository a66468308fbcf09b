// The receipt, bill, quote and docket layout against golden printouts: sales rung up by
// the sale engine on a mkstore store, printed to the preview file only (no server).
#include "ReceiptStore.h"

using namespace printtest;

namespace {

// Rings up sales, prints them and compares the preview file with stored printouts, then checks
// rules that a single stored printout cannot show. A table row names its golden file, the kind of
// printout, a function that rings the sale, and the id to print. The parameterised test calls that
// function on a fresh store and passes the result of Printed to MatchesGolden. Within a row,
// settings come before the sale, items before Pay, and card, charge or part payments after Pay,
// which totals the sale. The later tests cover missing tenders, item counts, consolidation,
// failure during printing and second invoices.
struct TGoldenCase {
    std::string Golden;
    int Kind;
    std::function<void(TReceiptStore&)> Ring;
    std::string Id = "123";
};

// GoogleTest finds this function through the parameter's namespace and uses it to name a case in
// failure messages, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.Golden; }

// The functions capture nothing and receive the store as an argument, because the table is built
// before a fixture exists. Two rows may share a golden file, which states that their printouts
// must be identical.
const TGoldenCase kCases[] = {
    {"one-item-40", 0,
     [](TReceiptStore& t) {
         Ini->WriteBoolSetting(43, false);   // Options:ReceiptDetailsOnLeft off
         t.Sell("1");
         t.Pay("5.00");
     }},
    {"one-item-42", 0,
     [](TReceiptStore& t) {
         t.Sell("1");
         t.Pay();
     }},
    {"one-item-42", 0,   // a sale flag "-" prints no flag block
     [](TReceiptStore& t) {
         t.hub->SaleFlag = "-";
         t.Sell("1");
         t.Pay();
     }},
    {"flag", 0,
     [](TReceiptStore& t) {
         t.hub->SaleFlag = "7";
         t.Sell("1");
         t.Pay();
     }},
    {"quantity-3", 0,
     [](TReceiptStore& t) {
         // Three pies at 2.50 make 7.50, so the 10.00 tendered leaves 2.50 in change.
         t.Sell("96", "3");
         t.Pay("10.00");
     }},
    {"weighed-tare", 0,
     [](TReceiptStore& t) {
         // 1.350 less the tare of 0.100 is 1.250, which at 4.00 for Apples comes to the 5.00
         // tendered.
         t.hub->TareWeight = C("0.100");
         t.weights = {C("1.350")};
         t.Sell("94");
         t.Pay("5.00");
     }},
    {"condiment", 0,
     [](TReceiptStore& t) {
         t.Sell("1", "2");
         t.Sell("95", "2");
         t.Pay("10.00");
     }},
    {"refund", 0,
     [](TReceiptStore& t) {
         // Set before the item is rung up, so the sale is a refund from its first line; the cash
         // is negative to match.
         t.hub->SetRefund(true);
         t.Sell("3");
         t.Pay("-4.80");
     }},
    {"card-surcharge", 0,
     [](TReceiptStore& t) {
         Cards->Items(1).SetName("VISA");
         Cards->Items(1).SetSurcharge(Currency(2));
         t.Sell("9");
         // Totals the sale without cash, so that the card amount on the next line is the only
         // tender.
         t.Pay("");
         SaleMoney->SetCardAmount(1, C("6.50"));
     }},
    {"bill-split-3", 2,
     [](TReceiptStore& t) {
         // The three items come to 15.80, which does not divide evenly by 3, so the split has to
         // be rounded.
         t.hub->BillSplit = 3;
         t.Sell("1");
         t.Sell("3");
         t.Sell("9");
         t.Pay("");
     },
     "T12"},
    {"charge-docket", 0,
     [](TReceiptStore& t) {
         t.DebtorOn();
         t.hub->SetSaleType("CHG");
         t.hub->InvoiceNo = "1001";
         t.hub->OrderNo = "PO-77";
         LIni->WriteInteger("Crystal", "ForInvoices", 20);   // the docket without asking
         LIni->WriteIntSetting(204, 4);                       // no second invoice
         t.Sell("1", "2");
         t.Item("97", "Bag of cement, general purpose, grey, 20 kg", "12.00");
         // Items 94 to 96 were added before the store opened, but this one comes later, so the
         // item cache must be refreshed before it can be sold.
         t.dms->Refresh(false, false);
         t.Sell("97");
         t.Pay("");
         // Has to follow Pay, which sets the net sale that is read here.
         SaleMoney->SetChargeAmt(SaleMoney->NetSale());
     }},
    {"quote-ask", 3,
     [](TReceiptStore& t) {
         // The only difference between this case and the next one, which rings up the same quote
         // without the option.
         Ini->WriteBool("Options", "Ask Quotation", true);
         t.hub->SetSaleID("Q5");
         t.Sell("9", "2");
         t.Pay("");
     },
     "55"},
    {"quote-ref", 3,
     [](TReceiptStore& t) {
         t.hub->SetSaleID("Q5");
         t.Sell("9", "2");
         t.Pay("");
     },
     "55"},
    {"bill-two-dates", 2,
     [](TReceiptStore& t) {
         t.Sell("1");
         t.Sell("9");
         // Changed after the item is rung up, so that the two lines of one bill carry different
         // dates.
         t.Sale().Line(1).DATE = "20261213";
         t.Pay("");
     },
     "T4"},
    {"bill-summary", 2,
     [](TReceiptStore& t) {
         t.hub->BillSplitMode = true;
         t.Sell("1");
         t.Sell("3");
         t.Sell("9");
         t.Sale().Line(3).PRTPRICE = false;
         t.Pay("");
     },
     "T4"},
    {"part-payments", 0,
     [](TReceiptStore& t) {
         t.Sell("1");
         t.Sell("3");
         t.Sell("9");
         TIPartPay& a = t.Sale().AddPartPay();
         a.CODE = "CA";
         a.DESC = "Cash";
         a.CLERK = "2";
         a.TIME = "1015";
         a.Amount = C("5.00");
         TIPartPay& b = t.Sale().AddPartPay();
         b.CODE = "CA";
         b.DESC = "Cash";
         b.CLERK = "1";
         b.TIME = "1020";
         b.Amount = C("4.00");
         t.Pay("");
         // The two part payments, 5.00 and 4.00, make 9.00. Of the 15.80 total that leaves 6.80,
         // which is the cash set on the next line.
         SaleMoney->SetPartPaid(C("9.00"));
         SaleMoney->SetCashAmt(C("6.80"));
     }},
    {"shopper-points", 0,
     [](TReceiptStore& t) {
         t.ShopperOn();
         t.shopper.Points = C("152.75");
         t.shopper.DollarsPerPoint = 1;
         t.shopper.ClubOffer = "7";
         t.shopper.OfferItems = 3;
         Ini->WriteBool("Options", "PrtFSPoints", true);
         TDbfTable o;
         o.SetTableName(JoinPath(t.data, "offers.dbf"));
         o.Open();
         o.Append();
         // Every weekday is switched on, so the printout does not depend on the day the test runs.
         for (const char* d : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}) o.FieldByName(d).SetAsString("T");
         o.FieldByName("STORE").SetAsString("100");
         // Matches the shopper's ClubOffer, as the store number above matches the one the fixture
         // reports.
         o.FieldByName("OFFERID").SetAsString("7");
         o.FieldByName("TYPE").SetAsString("1");
         o.FieldByName("OFFERNAME").SetAsString("Coffee club");
         o.FieldByName("AFTER").SetAsString("5");
         o.Post();
         o.Close();
         // Read again only after the table is posted and closed, and before the sale, so that the
         // new offer is known when the item is rung up.
         Offers->Load();
         t.Sell("1");
         t.Pay();
     }},
};

struct ReceiptGolden : TReceiptStore, ::testing::WithParamInterface<TGoldenCase> {};

TEST_P(ReceiptGolden, PrintsByteForByte) {
    const TGoldenCase& c = GetParam();
    c.Ring(*this);
    // A failed ASSERT inside a helper returns from that helper only, so the test has to stop here
    // itself instead of comparing a half-rung sale.
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(MatchesGolden(c.Golden, Printed(c.Kind, c.Id)));
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores. The index tells the two one-item-42 rows apart, as
                             // one_item_42_1 and one_item_42_2, and the hyphens are replaced.
                             std::string n = info.param.Golden + "_" + std::to_string(info.index);
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

} // namespace

namespace {

struct ReceiptRules : TReceiptStore {
    // Counts lines equal to the text as a whole; a line that merely contains it does not count.
    int Count(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    // Each line as code, quantity, line total and rolled-up value.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale().ItemCount(); ++i) {
            TSellItem& l = Sale().Line(i);
            out.push_back(l.CODE + " " + l.QTY.ToString(3) + " " + l.LINETOT.ToString(2) + " " + l.RolledUpValue.ToString(2));
        }
        return out;
    }
};

TEST_F(ReceiptRules, ASaleReceiptWithoutTendersIsAProgrammingErrorUnlessChargeLaybyOrNothingToPay) {
    struct TCase {
        std::string type;
        bool items;
        bool refused;
    } cases[] = {{"PUR", true, true}, {"CHG", true, false}, {"LBY", true, false}, {"PUR", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + (c.items ? " with items" : " empty"));
        // The cases share one store, so the lines and tenders of the previous pass are cleared
        // first.
        main->ResetForNewSale();
        SaleMoney->Clear();
        hub->SetSaleType(c.type);
        if (c.items) Sell("1");
        Pay("");
        if (c.refused) EXPECT_THROW(printer->PrintSale("123", 0, 1, 0), EAssertionFailed);
        else EXPECT_NO_THROW(printer->PrintSale("123", 0, 1, 0));
    }
}

// The item count of a receipt is its own: one without lines after a sale of two counts none.
TEST_F(ReceiptRules, AReceiptWithoutLinesCountsNoItemsAfterASaleOfTwo) {
    Sell("1");
    Sell("1");
    Pay();
    EXPECT_NE(Printed().find("Total Items: 2\r\n"), std::string::npos) << PreviewBytes();
    main->ResetForNewSale();
    SaleMoney->Clear();
    Pay("");
    EXPECT_NE(Printed(0, "124").find("Total Items: 0\r\n"), std::string::npos) << PreviewBytes();
}

TEST_F(ReceiptRules, TheSaleIsTheSameAfterPrintingEvenWhenALineFails) {
    Ini->WriteBool("Options", "ConsolidateReceipt", true);
    Ini->WriteInteger("Order", "Receipt Primary", 2);
    Sell("9");
    Sell("1", "2");
    Sell("95", "2");
    Sell("9");
    Pay("30.00");
    // Taken after Pay, so the totals are settled and a later difference can come only from
    // printing.
    const auto before = Lines();
    printer->PrintSale("123", 0, 1, 0);
    EXPECT_EQ(Lines(), before);
    // The receipt consolidated the two toasts.
    EXPECT_NE(PreviewBytes().find("  2.00 @ $6.50                      $13.00\r\n"), std::string::npos);

    // Throws when the total line reaches the memo, part way through printing. The sale lines must
    // be put back and the journal switched off on this path too.
    printer->OnAddToMemo = [](const std::string& l) {
        if (l.find("TOTAL") != std::string::npos) throw EZelGeneralError("preview gone");
    };
    EXPECT_THROW(printer->PrintSale("123", 0, 1, 0), EZelGeneralError);
    EXPECT_EQ(Lines(), before);
    EXPECT_FALSE(printer->IsJournalActive());
}

TEST_F(ReceiptRules, TheSecondTextInvoiceOfAChargeSaleReplacesThePreviewFileUnlessSwitchedOff) {
    DebtorOn();
    hub->SetSaleType("CHG");
    hub->InvoiceNo = "1001";
    Sell("1");
    Pay("");
    // 0 prints the second text invoice and 4 leaves it out. The memo collects both printouts and
    // so counts two headings against one, while the preview file holds one receipt either way.
    for (int second : {0, 4}) {
        SCOPED_TRACE(second);
        LIni->WriteIntSetting(204, second);
        memo.clear();
        printer->PrintSale("123", 0, 1, 0);
        EXPECT_EQ(Count(memo, "Tax Invoice"), second == 0 ? 2 : 1);
        const std::string preview = PreviewBytes();
        EXPECT_EQ(preview.find("Tax Invoice"), preview.rfind("Tax Invoice"));   // one receipt in the file
    }
}

} // namespace

namespace {

TEST_F(ReceiptRules, WarrantyVoucherNotesAndDepartmentTotals) {
    Ini->WriteBool("Options", "RcptNotes", true);
    Ini->WriteBool("Options", "Inv Dept", true);
    Sell("1");
    Sell("9");
    // Warranty, voucher and note details are set on the lines directly, after the items are rung
    // up and before the printout reads them.
    Sale().Line(1).W_USER1 = "SN 4471";
    Sale().Line(1).W_PERIOD = "12 months";
    Sale().Line(2).VOUCHNUM = "V77";
    Sale().Line(2).Notes = "no butter";
    Pay();
    const std::string printed = Printed();
    for (const std::string part : {" *9 Toast\r\n", "no butter", "Voucher No V77\r\n",
                                   "WARRANTY\r\nFlat White\r\nSN 4471    12 months\r\n\r\n",
                                   "                    Coffee   $      4.50\r\n                      Food   $      6.50\r\n"})
        EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;
}

} // namespace
