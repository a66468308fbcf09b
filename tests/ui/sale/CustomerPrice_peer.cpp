// The customer of a sale prices its lines, through the program's wiring: a member of a
// club at price level 2, a debtor at level 3 with a 5 % term, and a parked sale that comes
// back with its debtor.
#include "SalesScreenFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/ZelSaleText.h"
#include "dbf/DbfTable.h"

using namespace saletest;

namespace {

// Sets fields of the rows of a store table whose field Key trims to Value.
void SetFields(const std::string& folder, const std::string& table, const std::string& key, const std::string& value,
               const std::vector<std::pair<std::string, std::string>>& fields) {
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        std::string v = t.FieldByName(key).AsString();
        v.erase(0, v.find_first_not_of(' '));
        v.erase(v.find_last_not_of(' ') + 1);
        if (v != value) continue;
        t.Edit();
        for (const auto& [k, x] : fields) t.FieldByName(k).SetAsString(x);
        t.Post();
    }
    t.Close();
}

// Flat White (item 1) at 4.50, 4.00 and 3.60 for levels 1 to 3; the club VIP of member 1001
// at level 2; debtor 1001 at level 3 with 5 % off.
struct CustomerPrice : TSalesScreen {
    void OpenStore() {
        Open(true, true, [this] {
            SetFields(data, "PLU__100.DBF", "PLU_NUM", "1", {{"PRICE2", "4.00"}, {"PRICE3", "3.60"}});
            SetFields(data, "CLUB.DBF", "CLUB", "VIP", {{"PRICELEVEL", "2"}});
            SetFields(data, "DEBTORS.DBF", "ACCOUNTNUM", "1001", {{"PRICELVL", "3"}, {"DISC", "5"}});
        });
    }
};

// Worked by hand, one Flat White each:
//   no customer: level 1, 4.50
//   member 1001: the club's level 2, 4.00
//   debtor 1001: level 3 at 5 % off (3.60 x 95 % below 4.50), 3.60 - 0.18 = 3.42
TEST_F(CustomerPrice, TheCustomerPricesTheLine) {
    OpenStore();
    struct TCase {
        const char* Name;
        const char* Member;
        const char* Debtor;
        int Level;
        const char* Price;
        const char* Discount;
        const char* Total;
    };
    for (const TCase& c : {TCase{"no customer", "", "", 1, "4.50", "0", "4.50"},
                           TCase{"member", "1001", "", 2, "4.00", "0", "4.00"},
                           TCase{"debtor", "", "1001", 3, "3.60", "5", "3.42"}}) {
        SCOPED_TRACE(c.Name);
        Shopper->SelectAccount(c.Member);
        Debtors->SelectAccount(c.Debtor);
        Sell("1");
        ASSERT_EQ(Sale().ItemCount(), 1) << ::testing::PrintToString(messages);
        TSellItem& line = Sale().Line(1);
        EXPECT_EQ(line.LEVEL, c.Level);
        EXPECT_EQ(line.UnitPrice(), C(c.Price));
        EXPECT_EQ(line.DISCOUNT, C(c.Discount));
        EXPECT_EQ(line.LINETOT, C(c.Total));
        EXPECT_EQ(SaleMoney->CalcTotal(), C(c.Total));
        fMain->PosMain().ResetForNewSale();
        fMain->PosMain().RefreshGrid();
    }
}

// Parked with its debtor, the sale comes back as a charge to that debtor at its terms.
TEST_F(CustomerPrice, AParkedSaleComesBackWithItsDebtor) {
    OpenStore();
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string("SMITH"); };
    Debtors->SelectAccount("1001");
    Sell("1");
    ASSERT_EQ(Sale().Line(1).LINETOT, C("3.42"));
    fMain->PosMain().SuspendResumeButton();
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    EXPECT_TRUE(SaleTrim(Debtors->AccountNum).empty());

    fMain->PosMain().SuspendResumeButton();   // nothing on the screen: the parked sale comes back
    ASSERT_EQ(Sale().ItemCount(), 1) << ::testing::PrintToString(messages);
    EXPECT_EQ(SaleTrim(Debtors->AccountNum), "1001");
    EXPECT_EQ(Hub().SaleType(), "CHG");
    EXPECT_EQ(Sale().Line(1).LINETOT, C("3.42"));
    EXPECT_EQ(SaleMoney->CalcTotal(), C("3.42"));
}

}  // namespace
