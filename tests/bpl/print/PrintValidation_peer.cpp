// The validation slip on a serial printer played on a pseudo-terminal, and the item
// stubs as print-queue jobs through the store-server peer.
#include "PtyDevice.h"
#include "ReceiptStore.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelPrintValidation.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"

using namespace printtest;

namespace {

struct Validation : TReceiptStore {
    postest::TPtyDevice slip;
    std::unique_ptr<TPrintValidation> validation;
    void SetUp() override {
        TReceiptStore::SetUp();
        ASSERT_TRUE(slip.Ok());
        validation = std::make_unique<TPrintValidation>(*printer);
        Terminal("Print", "Output", 2, "Serial");
        Terminal("Print", "Port", 2, slip.Path());
    }
    void TearDown() override {
        validation.reset();
        TReceiptStore::TearDown();
    }
    // A flat white, and 1.5 pies at 10% off, both validated; $10 cash and a $5 cheque.
    void Ring() {
        Sell("1");
        Last().LVALD = true;
        Sell("96", "1.5");
        Last().LVALD = true;
        Last().DISCOUNT = C("10");
        Pay("");
        SaleMoney->SetCashAmt(C("10"));
        SaleMoney->SetCheckAmt(C("5"));
        hub->ChequeBranch = "Sale";
        hub->ChequeBank = "AN\x1BZ\xA6";
    }
    std::string Slip() {
        const std::string end = "\x1Bq\r";
        for (int i = 0; i < 300; ++i) {
            const std::string got = slip.Received();
            if (got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return slip.Received();
    }
};

// The slip's bytes, from ESC "c40" to ESC "q" CR: tenders, then each validated line
// with its code; typed control bytes and separators never reach the printer.
TEST_F(Validation, TheSlipCarriesTendersAndValidatedLines) {
    Ring();
    validation->PosPrinterPrintValidation();
    EXPECT_EQ(Slip(), "\x1B" "c40"
                      "Clerk: Sam\r\n"
                      "Cash                   $10.00\r\n"
                      "Chq                    $5.00 - Sale ANZ\r\n"
                      "\r\n"
                      "1\r\n"
                      "1 x Flat White           $     4.50\r\n"
                      "96\r\n"
                      "1.5 x Pie                $     3.75\r\n"
                      "                  -10.00%  0.38\r\n"
                      "\x1Bq\r");
    EXPECT_TRUE(Said("Validation: Please insert a validation slip into the validation printer."));
    // the sale number went onto the receipt
    EXPECT_NE(PreviewBytes().find("Sale No. 123"), std::string::npos);
}

TEST_F(Validation, AChargeSaleHasItsInvoiceNumberOnTheSlip) {
    Ring();
    hub->SetSaleType("CHG");
    hub->InvoiceNo = "INV42";
    validation->PosPrinterPrintValidation();
    EXPECT_EQ(Slip().substr(0, 49), "\x1B" "c40Sale No. INV42 14/12/2026 10:30\r\nClerk: Sam\r\n");
    EXPECT_EQ(PreviewBytes().find("Sale No."), std::string::npos);
}

// Quantities lose their trailing zeros; a blank-code line of no value stays off.
TEST_F(Validation, QuantitiesAndLinesLeftOut) {
    EXPECT_EQ(TPrintValidation::QuantityText(C("1.500")), "1.5");
    EXPECT_EQ(TPrintValidation::QuantityText(C("2.000")), "2");
    EXPECT_EQ(TPrintValidation::QuantityText(C("0.125")), "0.125");
    Sell("1");
    Last().LVALD = true;
    Sell("96");
    Last().LVALD = true;
    Last().CODE = "";
    Last().SetPrice(Currency());
    Pay();
    Ini->WriteBool("Options", "ShowPlu", false);
    validation->PosPrinterPrintValidation();
    const std::string got = Slip();
    EXPECT_NE(got.find("1 x Flat White"), std::string::npos);
    EXPECT_EQ(got.find("Pie"), std::string::npos);
    EXPECT_EQ(got.find("1\r\n1 x"), std::string::npos);
}

// Nothing validated: no port, no message; a port another device holds: its error, no slip.
TEST_F(Validation, NoValidatedLineOrAPortInUsePrintsNothing) {
    Sell("1");
    Pay();
    validation->PosPrinterPrintValidation();
    EXPECT_FALSE(Said("Validation"));
    EXPECT_FALSE(TPortUsage::IsClaimed(slip.Path()));

    Last().LVALD = true;
    TPortUsage::Claim(slip.Path(), "Scale");
    EXPECT_THROW(validation->PosPrinterPrintValidation(), std::exception);
    TPortUsage::Release(slip.Path(), "Scale", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slip.Received(), "");
    EXPECT_FALSE(Said("Validation"));
}

// Stubs: one job per line that asks, handed on with its count as copies.
TEST_F(Validation, StubsAreOneJobPerLineWithTheCountAsCopies) {
    StartPrintPeer();
    Terminal("Print", "Output", 2, "None");
    Terminal("Print", "Port", 11, "NKITCHEN");
    StoreValue("Print", "StubItem", "1");
    StoreValue("Print", "StubSize", "2");
    TerminalValue("Kitchen", "LinesBefore", "1");
    Sell("1");
    Last().Stubs = 3;
    Sell("96");
    Sell("3");
    Last().Stubs = 3;
    Last().DESC = "Latte\x1B\xA6" "C";
    Pay();
    validation->PosPrinterPrintValidation();
    EXPECT_EQ(Sent("PRINT" + S + "REQUEST" + S + "NKITCHEN").size(), 6u);
    const auto jobs = Sent("PRINT" + S + "PRINT");
    ASSERT_EQ(jobs.size(), 6u);
    const std::string last = jobs.back().substr(jobs.back().rfind('\xA6') + 1);
    EXPECT_EQ(Job(last), "\r\n\xA6" "B1#123\xA6" "B0\r\n\xA6" "B1LatteC\xA6" "B0\r\n\xA6" "C");
}

} // namespace
