// The receipt of a whole sale without a screen: a clerk signs on, items are sold by code,
// by a price-embedded barcode and by a menu button, the sale is totalled, paid in cash and
// handed to the receipt printer. (What a sale posts is checked through the program's
// wiring in tests/ui/sale/WholeSale_peer.cpp.)
#include "SellStore.h"
#include "TestMenu.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/settings/ZelIni.h"
#include <filesystem>
#include <thread>
#include "common/MainThread.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelMoney.h"

using namespace selltest;

namespace {

// Strips blanks only, not tabs or line ends. An empty or all-blank text has no first non-blank and
// gives an empty string; " 2 " gives b = 1 and a length of 1 - 1 + 1 = 1, so "2".
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

class TReceiptPrinter : public TPosPrinter {
public:
    void AddToJournal(const std::string&) override {}
    bool ReprintLastReceipt() override { return false; }
    void OpenDrawer() override {}
    int GetPrinterList(std::vector<std::string>*, bool) override { return 0; }
    // Keeps one text per call: transaction 7 with one copy of kind 2 becomes "7x1k2". The line
    // count is taken at the moment of printing, and -1 marks a call made with no current sale.
    void PrintSale(const std::string& TransNum, int, int Copies, int Kind) override {
        Printed.push_back(TransNum + "x" + std::to_string(Copies) + "k" + std::to_string(Kind));
        Lines = CurrentSale ? CurrentSale->ItemCount() : -1;
    }
    void PrintEventDocket(TEventDocketKind, const std::string&, bool, const TEventDocketDetails&, Currency,
                          const std::string&) override {}
    bool PrintKitchenOrder(TSell&, bool) override { return false; }
    std::vector<std::string> Printed;
    int Lines = 0;
};

struct WholeSale : TSellStore {
    TTestMenu menu;
    TReceiptPrinter printer;
    void SetUp() override {
        // The base store must be up before anything is hung on it. The hooks and the two items are
        // then in place before StartPeer and Open run.
        TSellStore::SetUp();
        Menu = &menu;
        // The printer is fetched through this callback, so a derived fixture can put in another
        // one by setting it again after this SetUp.
        hub->OnGetPosPrinter = [this]() -> TPosPrinter* { return &printer; };
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        SaleHooks.StoreNumber = SetupLinks.StoreNumber;
        Item("1234", "Loaf", "3.20");
        Item("92", "Cheese", "5.00");
        StartPeer();
        Open();
    }
    void TearDown() override {
        // main goes first, while Menu still points at a live object. The hooks are cleared next
        // because they are globals that would carry over into the following test, and the base
        // store comes down last.
        main.reset();
        Menu = nullptr;
        SetupLinks = TSetupLinks{};
        SaleHooks.StoreNumber = nullptr;
        TSellStore::TearDown();
    }
    std::unique_ptr<TDbfTable> Table(const std::string& name) {
        auto t = std::make_unique<TDbfTable>();
        t->SetTableName(JoinPath(data, name));
        t->Open();
        return t;
    }
    // Signs clerk 2 on and rings up the sale: a loaf by code, a price-embedded barcode
    // (12.34) and cheese by a menu button, totalled and paid with $50 cash.
    Currency RingUpAndTender() {
        Clerk->SignOn("2");
        EXPECT_EQ(Trim(Clerk->ClerkNumber()), "2");

        EXPECT_TRUE(Sell("1234"));             // by code
        EXPECT_TRUE(Sell("0212340012345"));    // price-embedded barcode: 12.34
        // No menu is loaded for this: the two fields set here are what make the button sell code
        // 92.
        TPosMenuItem button;                   // a menu button selling an item
        button.L_PLU = true;
        button.PLU_NUM = "92";
        main->SelectMenuItem(&button);
        EXPECT_EQ(Sale().ItemCount(), 3);
        EXPECT_EQ(Last().CODE, "92");

        main->RecalcTotals();
        // 3.20 + 12.34 + 5.00 = 20.54, so a barcode price that was lost or misread shows up here.
        const Currency total = C("20.54");
        EXPECT_EQ(SaleMoney->CalcTotal(), total);
        // The grid holds two rows beyond the sale lines, here 3 + 2 = 5.
        EXPECT_EQ(grid.RowCount(), Sale().ItemCount() + 2);

        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        SaleMoney->SetCashAmt(C("50"));
        // 50.00 - 20.54 = 29.46, which rounds to 29.45.
        EXPECT_EQ(SaleMoney->GetChange(), C("29.45"));   // cash rounds to 5 cents
        return total;
    }
};

// The sale printed by the receipt printer of the process through the store server.
struct WholeSaleReceipt : WholeSale {
    // The separator is written as an escape so that it is a single byte whatever encoding the
    // source is saved in.
    const std::string S = "\xA6";
    TPosPrinter receipt;
    std::vector<std::string> kicked;   // pushed "PRINT¦<printer>": what wakes KickPrinter
    bool killBeforePrint = false;
    void SetUp() override {
        WholeSale::SetUp();
        // Replaces the recording printer set by the base fixture, so FinaliseSale reaches a real
        // TPosPrinter.
        hub->OnGetPosPrinter = [this]() -> TPosPrinter* { return &receipt; };
        receipt.OnAddToMemo = [](const std::string&) {};
        receipt.OnShowPreview = [] {};
        receipt.OnHidePreview = [] {};
        // The layout is supplied here, so the test decides the receipt's body. Sale lines count
        // from 1, and Expected must build the same text in the same order.
        receipt.OnSaleLayout = [this](TPosPrinter& p, const TPosPrinter::TSaleLayout& sale) {
            p.PrintReceiptHeader(false);
            for (int i = 1; i <= CurrentSale->ItemCount(); ++i) p.WriteLn(PrintableText(CurrentSale->Line(i).DESC));
            p.PrintMoneyLine("Total", true, SaleMoney->CalcTotal());
            p.PrintReceiptFooter(sale.Kind == 2);
            // The flag is read when the layout runs, not in SetUp. By then the whole text has been
            // written, so the server is lost between laying out the receipt and asking for the
            // print.
            if (killBeforePrint) peer->Kill();
            return 0;
        };
        link.OnPrintJob = [this](const std::string& printer) { kicked.push_back(printer); };
        LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        Ini->SetInvMsg(1, "Corner Bakery");
        Ini->WriteBoolSetting(84, true);   // Receipt:Barcode
        // A preview left by an earlier run could otherwise pass for this one's. Removing a file
        // that does not exist is no error.
        std::filesystem::remove(receipt.PreviewFile);
    }
    std::string BugLog() { return postest::ReadFile(hub->GetStatusFileName()); }
    // What the receipt holds, worked by hand: header, the layout's lines, the receipt end.
    std::string Expected(const std::string& trans) {
        std::string code("\x1B\x61\x01\x1D\x68\x50\x1D\x48\x02\x1D\x6B\x04", 12);
        // The zero bytes belong to the text. The last piece is given its length of 3 because a
        // plain literal would end at its zero and lose it.
        code += Trim(trans) + std::string(1, '\0') + std::string("\x1B\x61\x00", 3);
        std::string body;
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) body += PrintableText(CurrentSale->Line(i).DESC) + "\r\n";
        // The item lines come from the current sale but the total is a fixed 20.54, so this fits
        // only the sale made by RingUpAndTender.
        return S + "L\r\nCorner Bakery\r\n\r\n" + body + "                   Total   $     20.54\r\n" + code +
               "\r\n\r\n\r\n\r\n\r\n\r\n" + S + "C\r\n";
    }
};

TEST_F(WholeSaleReceipt, TheReceiptIsAJobOnTheReceiptPrinterAndThePreviewFile) {
    RingUpAndTender();
    // The EXPECT checks inside the helper do not stop the test, so this ends it before a wrong
    // sale is finalised.
    ASSERT_FALSE(HasFailure());
    Calc->FinaliseSale(1);
    const std::string trans = PosGlobals->TransNum();
    ASSERT_FALSE(Trim(trans).empty());

    const std::string log = Requests();
    // The request for the printer ends its log line with the bare name, while the print line
    // carries a job name that starts with the printer and a dot.
    const auto request = log.find("PRINT" + S + "REQUEST" + S + "NRECEIPT\n");
    const auto print = log.find("PRINT" + S + "PRINT" + S + "NRECEIPT.");
    ASSERT_NE(request, std::string::npos);
    ASSERT_NE(print, std::string::npos);
    EXPECT_LT(request, print);
    // The text before the job name is 5 + 1 + 5 + 1 = 12 bytes long, so the name starts at print +
    // 12 and runs up to the line end.
    const std::string job = log.substr(print + 12, log.find('\n', print) - print - 12);

    const std::string expected = Expected(trans);
    EXPECT_EQ(postest::ReadFile(JoinPath(JoinPath(data, "Print"), job)), expected);
    EXPECT_EQ(postest::ReadFile(receipt.PreviewFile), expected);
    // The push is seen only once the main thread's queue is pumped. The loop stops at the first
    // one and gives up after 200 rounds of 10 ms, about two seconds.
    for (int i = 0; i < 200 && kicked.empty(); ++i) {
        MainThread::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(kicked, std::vector<std::string>{"NRECEIPT"});
    EXPECT_FALSE(Said("The receipt was not sent"));
}

TEST_F(WholeSaleReceipt, AServerGoneBeforeThePrintRequestIsToldAndThePreviewKeepsTheReceipt) {
    RingUpAndTender();
    ASSERT_FALSE(HasFailure());
    killBeforePrint = true;
    Calc->FinaliseSale(1);
    EXPECT_TRUE(Said("POS: The receipt was not sent to the printer: ")) << ::testing::PrintToString(messages);
    EXPECT_NE(BugLog().find("was not sent to the printer"), std::string::npos);
    // The preview must hold the full receipt even though the job never reached the server.
    EXPECT_EQ(postest::ReadFile(receipt.PreviewFile), Expected(PosGlobals->TransNum()));
}

} // namespace
