// The receipt printer as the program wires it: owned by the print form, reached through
// the global state, printing a training sale through the store-server peer.
#include <filesystem>
#include <regex>

#include "TestSupport.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/print/PrintStore.h"
#include "ui/print/PrintForms.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"

#include <QPushButton>
#include "TestValues.h"

namespace {

// Follows a receipt from the finalised sale to the bytes that reach the store's Print folder. The
// fixture starts a terminal for each test, and the local settings then pick the route: Output
// "Screen" opens the print form, while "Printer" makes a numbered job for port NRECEIPT. A printed
// job shows up in the job file, the terminal's INVOICE.WPI and the peer's log, and the tests check
// these against each other or against a golden receipt. The settings have to be written before the
// sale is finalised, because that call prints.
struct ReceiptPrinter : TTerminalFixture {
    void SetUp() override {
        TTerminalFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // terminal without checking it again.
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    }
    std::string Preview() { return postest::ReadFile(JoinPath(TerminalDir(), "INVOICE.WPI")); }
};

TEST_F(ReceiptPrinter, IsThePrintFormsAndAnswersItsEvents) {
    TPosPrinter* p = Hub().GetPosPrinter();
    ASSERT_EQ(p, &terminal->Forms->Print->PosPrinter);
    LIni->WriteIndexedString("Print", "Output", 1, "Screen");
    bool shown = false;
    // The answer is armed before PrintText, because the form opens modally inside that call and
    // the click on CM_Close is what lets it return.
    uitest::WhenModal([&](QWidget* w) {
        shown = w == terminal->Forms->Print;
        terminal->Forms->Print->CM_Close->click();
    });
    p->PrintText("Specials today", false, false);
    EXPECT_TRUE(shown);
    EXPECT_EQ(terminal->Forms->Print->MemoLines(), (std::vector<std::string>{"Specials today", "", "", "", "", "", S + "C"}));
}

TEST_F(ReceiptPrinter, ATrainingSaleFinalisesAndPrintsItsReceiptThroughTheServer) {
    printtest::LetStaffTrain(data);
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Clerk->SignOn("2");
    ASSERT_TRUE(Clerk->HasRight(1));
    Calc->FinaliseSale(1);
    EXPECT_TRUE(Said("Training Mode: Draw just opened."));
    EXPECT_FALSE(Said("not sent to the printer"));
    const std::string job = postest::ReadFile(JoinPath(JoinPath(data, "Print"), "NRECEIPT.1"));
    EXPECT_NE(job.find("* TRAINING RECPT - NO VALUE *\r\n"), std::string::npos);
    // The preview file must hold the same bytes as the job, markup and line ends included.
    EXPECT_EQ(Preview(), job);
    EXPECT_NE(postest::ReadFile(peer->LogFile()).find("PRINT" + S + "PRINT" + S + "NRECEIPT.1"), std::string::npos);
}

// Lines of a printout against a golden one; the sale-number line and the barcode's
// number are compared as patterns, since the store server numbers the sale.
void ExpectReceipt(const std::string& Golden, const std::string& Printed) {
    auto lines = [](const std::string& t) {
        std::vector<std::string> out;
        // A final CR LF adds no empty line, but one in the middle does: "a\r\n\r\nb\r\n" gives
        // "a", "" and "b".
        for (size_t from = 0; from < t.size();) {
            const auto end = t.find("\r\n", from);
            out.push_back(t.substr(from, end == std::string::npos ? std::string::npos : end - from));
            from = end == std::string::npos ? t.size() : end + 2;
        }
        return out;
    };
    const auto want = lines(Golden), got = lines(Printed);
    // Equal counts keep got[i] in range below. The fatal assert leaves only this helper, so the
    // caller still goes on to its next check.
    ASSERT_EQ(got.size(), want.size()) << Printed;
    const std::string code("\x1B\x61\x01\x1D\x68\x50\x1D\x48\x02\x1D\x6B\x04", 12);
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        if (want[i].rfind("Sale No. ", 0) == 0) {
            // The line stays 40 wide whatever the number: "Sale No. " is 9 characters and date
            // with time 16, so a one-digit number gets 14 spaces between them.
            EXPECT_TRUE(std::regex_match(got[i], std::regex(R"(Sale No\. \d+ +\d\d/\d\d/\d{4} \d\d:\d\d)"))) << got[i];
            EXPECT_EQ(got[i].size(), 40u);
        } else if (want[i].rfind(code, 0) == 0) {
            ASSERT_EQ(got[i].rfind(code, 0), 0u);
            // The length is given because the tail begins with a NUL, where a plain C string would
            // end.
            const std::string tail("\0\x1B\x61\x00", 4), number = got[i].substr(code.size());
            // Requires at least one byte of number, and keeps the subtractions below from wrapping
            // around.
            ASSERT_GT(number.size(), tail.size());
            EXPECT_EQ(number.substr(number.size() - tail.size()), tail);
            EXPECT_TRUE(std::regex_match(number.substr(0, number.size() - tail.size()), std::regex(R"(\d+)")));
        } else {
            EXPECT_EQ(got[i], want[i]);
        }
    }
}

TEST_F(ReceiptPrinter, TheDemoSaleLeavesTheDemoReceiptInTheJobAndThePreviewFile) {
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Ini->SetInvMsg(1, "Demo Store 100");
    Ini->SetInvMsg(2, "1 Main Street");
    Ini->SetInvMsg(6, "Thank you, come again");
    Ini->WriteBoolSetting(84, true);   // the receipt barcode
    Clerk->SignOn("2");

    // The grid and vip are declared before main, which holds pointers to them, so they are
    // destroyed after it.
    TMemoryGrid grid;
    int vip = 0;
    TPosMain main;
    main.SellGrid = &grid;
    main.CM_VIP = &vip;
    // These handlers take the place of a sale screen. Those that return a value answer with a zero
    // weight, no shopper and an accepted password, so nothing waits for input.
    main.OnSetStatusMsgEvent = [](TStatMsg) {};
    main.OnJournal = [](const std::string&) {};
    main.OnRedrawMenu = [] {};
    main.OnCountDown = [] {};
    main.OnSearchPLU = [](const std::string&) {};
    main.OnShowItemInfo = [](const std::string&) {};
    main.OnGetWeight = [] { return Currency(); };
    main.OnShowPopupMenu = [](TPosMenuItem*) {};
    main.OnHidePopupMenu = [] {};
    main.OnChangeClerk = [] {};
    main.OnHospitalityDone = [] {};
    main.OnNewFreqShopper = [] {};
    main.OnGetFrequentShopper = [] { return std::string(); };
    main.OnSetFrequentShopper = [](const std::string&) {};
    main.OnClerkPassword = [](const TPermArray&) { return true; };
    main.OnManagerPassword = [](const TPermArray&) { return true; };
    main.ResetForNewSale();
    for (const std::string code : {"1", "3", "9"}) main.SellCode(code);   // Flat White, Latte, Toast
    ASSERT_EQ(CurrentSale->ItemCount(), 3);
    main.RecalcTotals();
    // Flat White 4.50, Latte 4.80 and Toast 6.50 make 15.80; the 20.00 cash below leaves 4.20
    // change.
    ASSERT_EQ(SaleMoney->CalcTotal(), Currency::Parse("15.80"));
    SaleMoney->ResetTotal(SaleMoney->CalcTotal());
    SaleMoney->SetNetSale(SaleMoney->CalcTotal());
    SaleMoney->SetCashAmt(Currency(20));
    Calc->FinaliseSale(1);

    const std::string log = postest::ReadFile(peer->LogFile());
    const auto at = log.rfind("PRINT" + S + "PRINT" + S + "NRECEIPT.");
    ASSERT_NE(at, std::string::npos);
    // Skips the 12 characters of "PRINT", separator, "PRINT", separator and reads up to the line
    // end, which leaves the job's file name, such as NRECEIPT.1. Searching from the end of the log
    // finds the latest job, so its number need not be known.
    const std::string job = log.substr(at + 12, log.find('\n', at) - at - 12);
    const std::string golden = postest::ReadFile(postest::TestDataDir() + "/receipt-demo.txt");
    ExpectReceipt(golden, postest::ReadFile(JoinPath(JoinPath(data, "Print"), job)));
    ExpectReceipt(golden, Preview());
    EXPECT_FALSE(Said("not sent to the printer"));
}

} // namespace
