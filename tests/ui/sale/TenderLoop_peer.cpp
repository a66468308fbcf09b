// Total and the tender loop on the real terminal with the tender screen's result
// scripted: the value limits, a sale of nothing, quick pay, a negative sale tendered as a
// refund, the tender results 1, 2 and 3, and the order of references, change, drawer and
// posting.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <deque>
#include <fstream>
#include <iterator>

#include "SalesScreenFixture.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "ui/tender/SplitBill.h"

using namespace saletest;

namespace {

struct TenderLoop : TSalesScreen {
    // Line Row priced as Price x Qty, bypassing the rights a clerk would need.
    void Price(int row, const char* price, const char* qty = "1") {
        TSellItem& line = Sale().Line(row);
        line.ManualPrice = C(price);
        line.PriceOverridden = true;
        line.QTY = C(qty);
        line.CalcLineTotal();
        fMain->PosMain().RecalcTotals();
    }
    Currency Total() { return SaleMoney->CalcTotal(); }
};

TEST_F(TenderLoop, TheSaleValueLimitsAreInclusive) {
    Open();
    struct {
        const char* price;
        const char* qty;
        const char* extra;   // a second line, or none
        bool tendered;
    } cases[] = {
        {"10000", "100", nullptr, true},      //  1,000,000.00
        {"10000", "100", "0.01", false},      //  1,000,000.01
        {"10000", "-10", nullptr, true},      //   -100,000.00
        {"10000", "-10", "-0.01", false},     //   -100,000.01
    };
    for (const auto& c : cases) {
        fMain->NewSale();
        Sell("1");
        Price(1, c.price, c.qty);
        if (c.extra) {
            Sell("1");
            Price(2, c.extra);
        }
        messages.clear();
        payCalls.clear();
        payResults = {1};
        EXPECT_EQ(fMain->FinalizeSale(true), 1);
        EXPECT_EQ(payCalls.size(), c.tendered ? 1u : 0u) << FormatMoney(Total(), true);
        EXPECT_EQ(Said("Sorry: Sale value too large"), !c.tendered) << FormatMoney(Total(), true);
    }
}

TEST_F(TenderLoop, ASaleOfNothingIsPostedWithoutTenderOrDrawer) {
    Open();
    Sell("1");
    Price(1, "0");
    ASSERT_TRUE(Total().IsZero());
    Press(Qt::Key_F12);
    EXPECT_TRUE(payCalls.empty());
    ASSERT_EQ(printer.Steps.size(), 1u) << ::testing::PrintToString(printer.Steps);
    EXPECT_EQ(printer.Steps[0].rfind("print ", 0), 0u);
    EXPECT_EQ(Sale().ItemCount(), 0);
}

TEST_F(TenderLoop, QuickPayThatCoversTheTotalSkipsTheTenderScreen) {
    Open();
    Sell("1");
    Price(1, "42.30");
    SaleMoney->SetQuickPay(C("50"));
    codes = {"2"};   // the clerk pad after the sale: no line is sold without a clerk
    Press(Qt::Key_F12);
    EXPECT_TRUE(payCalls.empty());
    EXPECT_EQ(Message(), "Change   $7.70");
    EXPECT_EQ(printer.Steps.size(), 2u);   // drawer, print
    // the program builds the customer panel: no posted sale calls it missing
    ASSERT_NE(fMain->CustomerPanel, nullptr);
    std::ifstream log(TDM::StatusFileName(), std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find("customer panel"), std::string::npos) << logged;

    Sell("1");
    Price(1, "42.30");
    SaleMoney->SetQuickPay(C("20"));
    payResults = {1};
    Press(Qt::Key_F12);
    EXPECT_EQ(payCalls, (std::vector<bool>{true}));
    EXPECT_EQ(Sale().ItemCount(), 1);   // cancelled: the sale stays
}

TEST_F(TenderLoop, ANegativeSaleIsTenderedAsARefundAndTurnsBack) {
    Open();
    Sell("1");
    Price(1, "12.00", "-1");
    ASSERT_EQ(Total(), C("-12.00"));
    Currency seenTotal, seenLine;
    fMain->PaySale = [&](bool allowSplit) {
        payCalls.push_back(allowSplit);
        seenTotal = SaleMoney->CalcTotal();
        seenLine = Sale().Line(1).LINETOT;
        return 1;
    };
    Press(Qt::Key_F12);
    EXPECT_EQ(payCalls, (std::vector<bool>{false}));   // no split in refund mode
    EXPECT_EQ(seenTotal, C("12.00"));
    EXPECT_EQ(seenLine, C("12.00"));
    EXPECT_EQ(Sale().Line(1).LINETOT, C("-12.00"));
    EXPECT_FALSE(Hub().Refund());

    // Even when the posting throws, the lines turn back.
    fMain->PaySale = [&](bool) {
        SaleMoney->SetCashAmt(C("12.00"));
        return 0;
    };
    // The server refuses the sale's number (the link itself stays up: a lost server would
    // ask the operator to reconnect, a question of its own).
    ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
    Press(Qt::Key_F12);
    EXPECT_TRUE(Said("Failed to finalize sale: "));
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).LINETOT, C("-12.00"));
    EXPECT_FALSE(Hub().Refund());
}

TEST_F(TenderLoop, TheTenderResults) {
    Open();
    Sell("1");
    // 1: cancelled, the money totals are cleared and the sale stays.
    payResults = {1};
    Press(Qt::Key_F12);
    EXPECT_EQ(payCalls.size(), 1u);
    EXPECT_TRUE(SaleMoney->CashAmt().IsZero());
    EXPECT_EQ(Sale().ItemCount(), 1);
    // 2: a split bill cancelled in its dialog keeps the sale whole; the loop asks again.
    payCalls.clear();
    payResults = {2, 1};
    uitest::WhenModal([](QWidget*) { fSplitBill->btnCancel->click(); });
    Press(Qt::Key_F12);
    EXPECT_EQ(payCalls, (std::vector<bool>{true, true}));
    EXPECT_EQ(Sale().ItemCount(), 1);
    // The keys go to the sale grid once the sales screen is active again after the dialog.
    EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
    // 3: a part payment not made leaves the sale open.
    payCalls.clear();
    payResults = {3};
    int partPays = 0;
    fMain->Seams.PartPayment = [&] {
        ++partPays;
        return false;
    };
    Press(Qt::Key_F12);
    EXPECT_EQ(payCalls.size(), 1u);
    EXPECT_EQ(partPays, 1);
    EXPECT_EQ(Sale().ItemCount(), 1);
    EXPECT_TRUE(printer.Steps.empty());
    // Without a tender screen payment says so and nothing is posted.
    fMain->PaySale = nullptr;
    Press(Qt::Key_F12);
    EXPECT_TRUE(Said("POS: Payment is not available in this version."));
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// A part payment at the Total (the tender screen's result 3: 2.00 cash of the 4.50) is
// posted before the drawer opens: its own record is on the journal when the drawer opens.
// The store server refusing its number, nothing is taken: no drawer, no receipt, no record,
// the sale as it was.
TEST_F(TenderLoop, APartPaymentIsPostedBeforeTheDrawerOpensOrRefusedWithNothingTaken) {
    Open();
    Sell("1");
    auto partPayments = [this] {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "POSHEAD.DBF"));
        t.Open();
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next())
            if (CalcTrim(t.FieldByName("TR_TYPE").AsString()) == "DPY")
                out.push_back(t.FieldByName("CASH_AMT").AsCurrency().ToString(2) + "|" +
                              t.FieldByName("CHANGE_AMT").AsCurrency().ToString(2));
        return out;
    };
    fMain->Seams.PartPayment = [&] {
        SaleMoney->SetCashAmt(C("2.00"));
        return true;
    };
    std::vector<std::string> atDrawer;
    printer.OnDrawer = [&] { atDrawer = partPayments(); };
    payResults = {3};
    Press(Qt::Key_F12);
    EXPECT_EQ(atDrawer, std::vector<std::string>{"2.00|0.00"});
    EXPECT_EQ(printer.Steps.size(), 2u) << ::testing::PrintToString(printer.Steps);   // drawer, print
    ASSERT_EQ(Sale().PartPayCount, 1);
    EXPECT_EQ(Sale().PartPay(1).Amount, C("2.00"));
    EXPECT_EQ(Sale().ItemCount(), 1);

    printer.Steps.clear();
    messages.clear();
    ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
    payResults = {3};
    Press(Qt::Key_F12);
    EXPECT_TRUE(Said("POS: The part payment was not taken: ")) << ::testing::PrintToString(messages);
    EXPECT_TRUE(printer.Steps.empty()) << ::testing::PrintToString(printer.Steps);
    EXPECT_EQ(partPayments(), std::vector<std::string>{"2.00|0.00"});
    EXPECT_EQ(Sale().PartPayCount, 1);
    EXPECT_TRUE(SaleMoney->CashAmt().IsZero());
    EXPECT_EQ(Sale().ItemCount(), 1);
}

TEST_F(TenderLoop, ReferencesThenChangeThenDrawerThenPosting) {
    Open();
    LIni->WriteBoolSetting(8, true);   // Crystal:EnableRefField
    Hub().OnKeyBoardText = [this](const std::string&, int len, const std::string& title, bool) {
        printer.Steps.push_back("ref " + title + " shown '" + Message() + "'");
        EXPECT_EQ(len, 25);
        return std::string("PO-77");
    };
    printer.OnDrawer = [this] { printer.Steps.push_back("shown " + Message()); };
    Sell("1");
    codes = {"2"};   // the clerk pad after the sale: no line is sold without a clerk
    payResults = {0};
    tendered = C("5.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(printer.Steps.size(), 4u) << ::testing::PrintToString(printer.Steps);
    EXPECT_EQ(printer.Steps[0], "ref Please enter Reference No. shown ''");
    EXPECT_EQ(printer.Steps[1], "drawer");
    EXPECT_EQ(printer.Steps[2], "shown Change   $0.50");
    EXPECT_EQ(printer.Steps[3].rfind("print ", 0), 0u);

    // A cancel at the references leaves the sale open and the drawer shut.
    printer.Steps.clear();
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) -> std::string { throw EAbort(); };
    Sell("1");
    payResults = {0};
    Press(Qt::Key_F12);
    EXPECT_TRUE(printer.Steps.empty());
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// A reference its column cannot hold is said by its name and asked again at what was
// typed; the mended one is posted (read back by dbfread), the refused one nowhere.
TEST_F(TenderLoop, AReferenceItsColumnCannotHoldIsAskedAgainAtWhatWasTyped) {
    Open();
    LIni->WriteBoolSetting(8, true);   // Crystal:EnableRefField
    const std::string refused = "PO\xA6" "77";
    std::deque<std::string> answers = {refused, "PO-77"};
    std::vector<std::string> starts;
    Hub().OnKeyBoardText = [&](const std::string& in, int, const std::string&, bool) {
        starts.push_back(in);
        if (answers.empty()) throw EAbort();
        const std::string a = answers.front();
        answers.pop_front();
        return a;
    };
    Sell("1");
    codes = {"2"};
    payResults = {0};
    tendered = C("5.00");
    Press(Qt::Key_F12);
    EXPECT_EQ(starts, (std::vector<std::string>{"", refused}));
    EXPECT_TRUE(Said("Sorry: Reference No. cannot hold the character '\xA6'"));
    EXPECT_EQ(Sale().ItemCount(), 0);
    const auto run = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import dbfread,sys\nprint(list(dbfread.DBF(sys.argv[1],encoding='latin-1'))[-1]['USERDEF1'].strip())",
         JoinPath(data, "POSHEAD.DBF")});
    EXPECT_EQ(run.out, "PO-77\n");
}

TEST_F(TenderLoop, WithoutAPrinterTheDrawerIsSkippedAndTheSaleStillPosts) {
    Open(false);
    Welcome().Links.GetPosPrinter = []() -> TPosPrinter* { return nullptr; };
    Sell("1");
    payResults = {0};
    tendered = C("10.00");
    Press(Qt::Key_F12);
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(Message(), "Change   $5.50");
    const std::string log = postest::ReadFile(Hub().GetStatusFileName());
    EXPECT_NE(log.find("Cash drawer not opened"), std::string::npos);
    Press(Qt::Key_F4);
    EXPECT_TRUE(Said("POS: Reprint is not available in this version."));
}


// A split bill: the line moved to "Pay Now" is paid and posted on its own, without a
// further split; the line left under "Pay Later" stays on the screen for the next tender.
TEST_F(TenderLoop, ASplitBillPaysTheNowLinesAndKeepsTheRest) {
    Open();
    Sell("1");
    Price(1, "4.50");
    Sell("1");
    Price(2, "3.00");
    ASSERT_EQ(Total(), C("7.50"));
    tendered = C("5.00");
    payResults = {2, 0, 1};
    uitest::WhenModal([](QWidget*) {
        fSplitBill->ID_Later->setCurrentRow(0);
        fSplitBill->btnToNow->click();
        fSplitBill->btnAccept->click();
    });
    Press(Qt::Key_F12);
    EXPECT_EQ(payCalls, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(Said("Give Change: Sale: $4.50\r\nTender: $5.00\r\nChange: $0.50")) << ::testing::PrintToString(messages);
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).LINETOT, C("3.00"));
    EXPECT_EQ(Total(), C("3.00"));
    EXPECT_EQ(printer.Steps.size(), 2u) << ::testing::PrintToString(printer.Steps);   // drawer, print
}

}  // namespace
