// One whole sale without a screen: a clerk signs on, items are sold by code, by a
// price-embedded barcode and by a menu button, the sale is totalled, paid in cash,
// numbered by the store server, posted to the store's tables and handed to the printer.
#include "SellStore.h"
#include "TestMenu.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/ZelCalc.h"
#include "bpl/sale/ZelClerk.h"
#include "bpl/sale/zelCards.h"
#include "bpl/shell/ZelMoney.h"

using namespace selltest;

namespace {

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
        TSellStore::SetUp();
        Menu = &menu;
        hub->OnGetPosPrinter = [this]() -> TPosPrinter* { return &printer; };
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        SaleHooks.StoreNumber = SetupLinks.StoreNumber;
        Item("1234", "Loaf", "3.20");
        Item("92", "Cheese", "5.00");
        StartPeer();
        Open();
    }
    void TearDown() override {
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
};

TEST_F(WholeSale, SignOnSellTotalTenderPostAndPrint) {
    Clerk->SignOn("2");
    ASSERT_EQ(Trim(Clerk->ClerkNumber()), "2");

    ASSERT_TRUE(Sell("1234"));             // by code
    ASSERT_TRUE(Sell("0212340012345"));    // price-embedded barcode: 12.34
    TPosMenuItem button;                   // a menu button selling an item
    button.L_PLU = true;
    button.PLU_NUM = "92";
    main->SelectMenuItem(&button);
    ASSERT_EQ(Sale().ItemCount(), 3);
    EXPECT_EQ(Last().CODE, "92");

    main->RecalcTotals();
    const Currency total = C("20.54");
    ASSERT_EQ(SaleMoney->CalcTotal(), total);
    EXPECT_EQ(grid.RowCount(), Sale().ItemCount() + 2);

    SaleMoney->ResetTotal(total);
    SaleMoney->SetNetSale(total);
    SaleMoney->SetCashAmt(C("50"));
    ASSERT_EQ(SaleMoney->GetChange(), C("29.45"));   // cash rounds to 5 cents

    Calc->FinaliseSale(1);

    // Numbered by the store server, not made up locally.
    const std::string trans = PosGlobals->TransNum();
    ASSERT_FALSE(Trim(trans).empty());
    EXPECT_NE(Requests().find("GLOBAL\xA6TRANS"), std::string::npos);
    // Handed to the receipt printer once, with its lines.
    EXPECT_EQ(printer.Printed, (std::vector<std::string>{trans + "x1k0"}));
    EXPECT_EQ(printer.Lines, 3);

    auto head = Table("POSHEAD.DBF");
    int heads = 0;
    for (head->First(); !head->Eof(); head->Next()) {
        ++heads;
        EXPECT_EQ(head->FieldByName("NUMBER").AsString(), trans);
        EXPECT_EQ(head->FieldByName("TR_TYPE").AsString(), "PUR");
        EXPECT_EQ(head->FieldByName("CASH_AMT").AsCurrency(), C("50"));
        EXPECT_EQ(head->FieldByName("CHANGE_AMT").AsCurrency(), C("29.45"));
    }
    EXPECT_EQ(heads, 1);

    auto lines = Table("POSLINE.DBF");
    std::vector<std::string> codes;
    Currency sum;
    for (lines->First(); !lines->Eof(); lines->Next()) {
        codes.push_back(Trim(lines->FieldByName("CODE").AsString()));
        sum += lines->FieldByName("LINETOT").AsCurrency();
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"1234", "1234", "92"}));
    EXPECT_EQ(sum, total);

    // The day's sales in the running totals add up to the sale.
    auto trsum = Table("TRSUM100.DBF");
    Currency daySales;
    bool found = false;
    for (trsum->First(); !trsum->Eof(); trsum->Next())
        if (trsum->FieldByName("CATEG").AsString() == "2" && Trim(trsum->FieldByName("NUMBR").AsString()) == "01") {
            found = true;
            daySales = trsum->FieldByName("DYES").AsCurrency();
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(daySales, total);
}

} // namespace
