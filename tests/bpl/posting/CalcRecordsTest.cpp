// The sales header and line records: a sale's header, its lines and part payments, a
// drawer opening, a cancelled sale and a table move.
#include <gtest/gtest.h>

#include "CalcFixture.h"

using namespace calctest;

namespace {

// Adds one reader to the shared fixture. It opens the table afresh after the posting object has
// run, so a test sees what reached the file and not what a table of the data module holds in
// memory.
class CalcRecords : public CalcFixture {
public:
    // Every record of a table as "FIELD=value" for the named fields.
    std::vector<std::map<std::string, std::string>> Records(const std::string& table,
                                                            const std::vector<std::string>& fields) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.SetTranslateASCII(true);
        t.Open();
        std::vector<std::map<std::string, std::string>> out;
        // No index is selected, so the records come in the order they were appended; the tests
        // rely on this when they check heads[0] or lines[1] by position.
        for (t.First(); !t.Eof(); t.Next()) {
            std::map<std::string, std::string> r;
            // Numbers come back as short text, 9.00 as "9" and 1.50 as "1.5". A numeric column
            // left blank gives "", which is not the same as "0".
            for (const std::string& f : fields) r[f] = t.FieldByName(f).AsString();
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(CalcRecords, OpenDrawerTakesItsOwnNumberFirst) {
    // A sale already holds number 77. The drawer opening must take a fresh one for its record, 501
    // here, and leave 77 on the sale, or the sale would go on under the wrong number.
    hub->SetTransNum("      77");
    calc->OpenDrawer();
    EXPECT_EQ(hub->TransNum(), "      77");
    auto heads = Records("POSHEAD.DBF", {"NUMBER", "TR_TYPE", "TERMINAL", "CLERK", "STORNUM", "INVDATE", "TRN_TIME",
                                         "CASH_AMT", "COMMENT"});
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]["NUMBER"], "      501");
    EXPECT_EQ(heads[0]["TR_TYPE"], "NS");
    EXPECT_EQ(heads[0]["TERMINAL"], "004");
    EXPECT_EQ(heads[0]["CLERK"], "    7");
    EXPECT_EQ(heads[0]["STORNUM"], "100");
    EXPECT_EQ(heads[0]["INVDATE"], "14/12/2026");
    EXPECT_EQ(heads[0]["TRN_TIME"], FormatTime(TClock::Now()));
    EXPECT_EQ(heads[0]["CASH_AMT"], "");
    EXPECT_EQ(Row("3", "95").QYes, Currency(1));

    // Without a number nothing at all is written.
    serverUp = false;
    EXPECT_THROW(calc->OpenDrawer(), EAbort);
    EXPECT_EQ(Records("POSHEAD.DBF", {"NUMBER"}).size(), 1u);
    EXPECT_EQ(Row("3", "95").QYes, Currency(1));
}

TEST_F(CalcRecords, CancelledSaleLeavesOutResumedLines) {
    AddLine("A", "4.50", "2", "1405");
    // The lines come to 9.00 + 3.00 + 1.25 = 13.25. Line B was resumed, so it gets no line record
    // and its 3.00 comes off the header's total: 13.25 - 3.00 = 10.25.
    AddLine("B", "3.00", "1", "1350").Resumed = true;
    AddLine("C", "1.25", "1", "1406");
    SaleMoney->ResetTotal(C("13.25"));
    hub->Reason = "Customer left";
    hub->ReasonName = "Jo";
    hub->ReasonPhone = "0400 000 000";
    hub->SetSaleID("12");
    calc->CancelSale(true);
    EXPECT_EQ(hub->TransNum(), "      501");
    auto heads = Records("POSHEAD.DBF", {"NUMBER", "TR_TYPE", "COMMENT", "INVTOTAL", "SALE_ID", "NAME", "PHONE"});
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]["TR_TYPE"], "C");
    EXPECT_EQ(heads[0]["INVTOTAL"], "10.25");
    EXPECT_EQ(heads[0]["COMMENT"], "Customer left");
    EXPECT_EQ(heads[0]["SALE_ID"], "12");
    EXPECT_EQ(heads[0]["NAME"], "Jo");
    EXPECT_EQ(heads[0]["PHONE"], "0400 000 000");
    auto lines = Records("POSLINE.DBF", {"CODE", "TRSNUM", "LINETOT"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["CODE"], "A");
    EXPECT_EQ(lines[1]["CODE"], "C");
    EXPECT_EQ(lines[1]["TRSNUM"], "      501");
    TRowRead cancelled = Row("2", "20");
    EXPECT_EQ(cancelled.Descrip, "Cancelled Sales");
    EXPECT_EQ(cancelled.QYes, Currency(1));
    // The totals row takes the full 13.25, resumed line included, so it does not match the
    // header's 10.25.
    EXPECT_EQ(cancelled.DYes, C("13.25"));
}

TEST_F(CalcRecords, ATrainingClerkCancelsWithoutARecord) {
    // For a training clerk the cancellation must stop before a number is requested, so that no
    // number is used up and neither a header nor a totals row appears.
    training = true;
    AddLine("A", "4.50", "1", "1405");
    calc->CancelSale(false);
    EXPECT_EQ(numbersTaken, 0);
    EXPECT_TRUE(Records("POSHEAD.DBF", {"NUMBER"}).empty());
    EXPECT_FALSE(Row("2", "20").Found);
}

TEST_F(CalcRecords, LinesThenPartPayments) {
    // WritePosLines takes no number of its own: the records carry the one already on the sale.
    hub->SetTransNum("      88");
    CalcLinks.StoreNumber = [] { return std::string("100"); };
    AddLine("A", "4.50", "2", "1405");
    TSellItem& empty = sale->Items(2);   // a line without a code is not a sales record
    empty.DESC = "note";
    // Part payments go into the same table after the sale lines. One coded line plus two payments
    // gives three records; the slot without a code gives none.
    for (int i = 0; i < 2; ++i) {
        TIPartPay& pp = sale->AddPartPay();
        pp.CODE = i == 0 ? "PPCASH" : "PPCARD1";
        pp.DESC = "Part " + std::to_string(i + 1);
        pp.Amount = i == 0 ? C("5.00") : C("4.00");
        pp.CLERK = "    3";
        pp.TIME = "1401";
    }
    calc->WritePosLines(false);
    auto lines = Records("POSLINE.DBF", {"CODE", "TRSNUM", "DESC", "QTY", "PRICE", "STORENUM", "TERMINAL", "CLERK",
                                         "TIME", "PSTATUS", "LINETOT"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["CODE"], "A");
    EXPECT_EQ(lines[0]["QTY"], "2");
    EXPECT_EQ(lines[0]["LINETOT"], "9");
    EXPECT_EQ(lines[1]["CODE"], "PPCASH");
    EXPECT_EQ(lines[1]["PSTATUS"], "PP");
    // A payment has no line quantity: its amount goes into PRICE and QTY stays blank, with PSTATUS
    // "PP" marking the record.
    EXPECT_EQ(lines[1]["PRICE"], "5");
    EXPECT_EQ(lines[1]["TRSNUM"], "      88");
    EXPECT_EQ(lines[1]["CLERK"], "    3");
    EXPECT_EQ(lines[1]["STORENUM"], "100");
    EXPECT_EQ(lines[1]["TERMINAL"], "004");
    EXPECT_EQ(lines[1]["QTY"], "");
    EXPECT_EQ(lines[2]["CODE"], "PPCARD1");
    EXPECT_EQ(lines[2]["DESC"], "Part 2");
    EXPECT_FALSE(dm->tPosLine.Active());
}

TEST_F(CalcRecords, SaleHeader) {
    struct Case {
        const char* type;
        const char* saleId;
        const char* wantSaleId;
        const char* wantDebtor;
    };
    // A sale without an ID of its own takes the SaleFlag text, T1, except for CSH, where it stays
    // blank; an ID already set, such as OTC, is kept. The debtor column takes the room for RCH and
    // the debtor account for CHG, and is blank for the other two.
    const Case cases[] = {{"CSH", "", "", ""},
                          {"PUR", "", "T1", ""},
                          {"RCH", "", "T1", "Room 12"},
                          {"CHG", "OTC", "OTC", "      D42"}};
    CalcLinks.SaleFlag = [] { return std::string("T1"); };
    CalcLinks.DebtorAccount = [] { return std::string("      D42"); };
    CalcLinks.Shopper = [](std::string& Account, std::string& Club, int& ClubNumber) {
        Account = "1001";
        Club = "Gold";
        ClubNumber = 5;
    };
    hub->RoomNo = "Room 12";
    hub->SetWhen(EncodeDateTime(2026, 12, 14, 14, 5, 30));
    hub->SetTransNum("      90");
    hub->CardNo[1] = "4111 1111 1111 1234";
    hub->RefField = {"ref one", "carrier", "docket"};
    hub->InvoiceNo = "INV7";
    hub->VouchBuy = C("15.00");
    hub->SetSurchAmt(C("1.50"));
    SaleMoney->ResetTotal(C("41.50"));
    // The half cent is there for the rounding: 41.505 must be stored as 41.51, and the change is
    // worked out from that figure.
    SaleMoney->SetNetSale(C("41.505"));
    // Card 20.00, cash 30.00 and custom 2.00 make up the 52.00 tendered. Less 41.51 that leaves
    // 10.49, which cash rounding lifts to 10.50.
    SaleMoney->SetCardAmount(2, C("20.00"));
    SaleMoney->SetCashAmt(C("30.00"));
    SaleMoney->SetCustomAmt(10, C("2.00"));
    for (const Case& c : cases) {
        hub->SetSaleType(c.type);
        hub->SetSaleID(c.saleId);
        calc->WritePosHead("", "");
    }
    auto heads = Records("POSHEAD.DBF", {"NUMBER", "SALE_ID", "TR_TYPE", "DEBTOR_ACC", "CUSTOMER", "CCARD2_AMT",
                                         "CCARD2_NUM", "CASH_AMT", "CHANGE_AMT", "INVTOTAL", "custmA_AMT", "VOUCHSOLD",
                                         "SURCH_AMT", "ORDERNO", "USERDEF1", "CARRIER", "CARDOCKET", "INVDATE",
                                         "TRN_TIME", "PICKDATE"});
    ASSERT_EQ(heads.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(heads[i]["TR_TYPE"], cases[i].type);
        EXPECT_EQ(heads[i]["SALE_ID"], cases[i].wantSaleId) << cases[i].type;
        EXPECT_EQ(heads[i]["DEBTOR_ACC"], cases[i].wantDebtor) << cases[i].type;
    }
    auto& h = heads[1];
    EXPECT_EQ(h["NUMBER"], "       90");
    EXPECT_EQ(h["CUSTOMER"], "1001");
    EXPECT_EQ(h["CCARD2_AMT"], "20");
    EXPECT_EQ(h["CCARD2_NUM"], "1234");   // never the whole card number
    EXPECT_EQ(h["CASH_AMT"], "30");
    EXPECT_EQ(h["CHANGE_AMT"], "10.5");   // 52.00 tendered against 41.51, cash-rounded
    EXPECT_EQ(h["INVTOTAL"], "41.51");
    // Custom tender 10 has its column under the letter A in place of the number.
    EXPECT_EQ(h["custmA_AMT"], "2");
    EXPECT_EQ(h["VOUCHSOLD"], "15");
    EXPECT_EQ(h["SURCH_AMT"], "1.5");
    EXPECT_EQ(h["ORDERNO"], "INV7");
    EXPECT_EQ(h["USERDEF1"], "ref one");
    EXPECT_EQ(h["CARDOCKET"], "docket");
    EXPECT_EQ(h["INVDATE"], "14/12/2026");
    EXPECT_EQ(h["TRN_TIME"], FormatTime(hub->When()));
    EXPECT_EQ(h["PICKDATE"], "");

    // Layby records carry the caller's comment and layby account.
    hub->SetSaleType("LPY");
    // A cancelled sale takes its comment from Reason. A layby must ignore it and use the caller's
    // text, so a decoy is set here.
    hub->Reason = "not this";
    calc->WritePosHead("Paid 10", "      66");
    auto last = Records("POSHEAD.DBF", {"COMMENT", "LAYBY_ACC"}).back();
    EXPECT_EQ(last["COMMENT"], "Paid 10");
    EXPECT_EQ(last["LAYBY_ACC"], "      66");
}

TEST_F(CalcRecords, TableMove) {
    // A move is kept as a header of type M: the first table goes into COMMENT and the second into
    // CUSTOMER. It takes a number and leaves it on the sale.
    calc->WriteTableMove("12", "14");
    EXPECT_EQ(hub->TransNum(), "      501");
    auto heads = Records("POSHEAD.DBF", {"NUMBER", "TR_TYPE", "COMMENT", "CUSTOMER", "CLERK", "TERMINAL"});
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0]["TR_TYPE"], "M");
    EXPECT_EQ(heads[0]["COMMENT"], "12");
    EXPECT_EQ(heads[0]["CUSTOMER"], "14");
    EXPECT_EQ(heads[0]["CLERK"], "    7");
}

}  // namespace
