// The shopper history report's lines, worked by hand from two dockets.
#include <gtest/gtest.h>

#include "bpl/accounts/ZelShopperHistory.h"

namespace {

// Amounts and quantities are passed as text through Currency::Parse, so no floating-point literal
// is involved. The sale date is fixed, so dockets differ by number alone.
TShopperHistoryRow Row(const char* code, int group, const char* docket, const char* what, const char* amount,
                       const char* qty = "1") {
    TShopperHistoryRow r;
    r.ProdCode = code;
    r.Group = group;
    r.SaleDate = EncodeDate(2026, 12, 14);
    r.Amount = Currency::Parse(amount);
    r.Docket = docket;
    r.Description = what;
    r.Qty = Currency::Parse(qty);
    return r;
}

}   // namespace

TEST(ShopperHistory, TwoDocketsWorkedByHand) {
    // The first two docket texts differ only in trailing blanks and still form one docket. Group
    // 99 rows are operations chosen by ProdCode in either case, and their balance line comes from
    // the text after the '$'.
    const std::vector<TShopperHistoryRow> rows = {
        Row("12", 3, "0010042  ", " Flat White ", "9.00", "2"),
        Row("7", 3, "0010042", "Lemonade", "4.00"),
        Row("PTS", 99, "0010042", "Used - Balance $3.50", "-2.00"),
        Row("balance", 99, "0010042", "Balance $3.50", "0"),
        Row("DEPOSIT", 99, "0010043", "Recvd - Balance $13.50", "10.00"),
        Row("ODD", 99, "0010043", "no dollar sign", "1.25"),
        Row("9", 3, "0010044", "Refunded scone", "-4.50", "-1"),
    };
    TShopperHistoryHeader h{EncodeDateTime(2026, 12, 15, 9, 5), true, "100", "001"};
    // Labels are padded to 27 and amounts right-aligned in 12, 39 characters in all. Two Flat
    // Whites print 9.00, not 18.00: Amount is already the row's total. Points used lose their
    // minus sign, while a refund keeps it. The short underline only parts items from operations
    // that follow them.
    const std::vector<std::string> want = {
        "- - - PRINTED on 15/12/2026 09:05 - - -",
        "      Store: 100 Till 001",
        std::string(40, '-'),
        "Sale No: 0010042  - On: 14/12/2026",
        "2 x Flat White                     9.00",
        "Lemonade                           4.00",
        "                          --------------",
        "Used Shopper Dollars               2.00",
        "Shopper Dollar Balance             3.50",
        "Shopper Dollar Balance             3.50",   // the balance row: no label line
        std::string(40, '-'),
        "Sale No: 0010043  - On: 14/12/2026",   // no items: no underline
        "Deposit Shopper Dollars           10.00",
        "Shopper Dollar Balance            13.50",
        "Unknown operation code 'ODD'        1.25",   // a label over 27 is not cut
        std::string(40, '-'),
        "Sale No: 0010044  - On: 14/12/2026",
        "-1 x Refunded scone               -4.50",
        std::string(40, '-'),
    };
    EXPECT_EQ(ShopperHistoryLines(h, rows), want);

    // Without the store number the till gets its own line, and an empty history still prints the
    // header and one rule.
    h.PrintStoreNumber = false;
    const auto bare = ShopperHistoryLines(h, {});
    EXPECT_EQ(bare, (std::vector<std::string>{"- - - PRINTED on 15/12/2026 09:05 - - -", "       Till: 001",
                                              std::string(40, '-')}));
}

// The rows form four runs: 1 1, 2, 1, 3 3. Docket 1 returning after docket 2 counts as a new run.
TEST(ShopperHistory, TheLastDocketsAreRunsOfOneDocket) {
    std::vector<TShopperHistoryRow> rows;
    for (const char* d : {"1", "1", "2", "1", "3", "3"}) rows.push_back(Row("1", 1, d, d, "1.00"));
    auto dockets = [](const std::vector<TShopperHistoryRow>& r) {
        std::string s;
        for (const auto& x : r) s += x.Docket;
        return s;
    };
    // Count 2 keeps the single later 1 and both 3s, giving "133". A count of 0, or one above the
    // four runs, keeps all rows.
    const struct {
        int Count;
        const char* Want;
    } cases[] = {{1, "33"}, {2, "133"}, {3, "2133"}, {4, "112133"}, {9, "112133"}, {0, "112133"}};
    for (const auto& c : cases) EXPECT_EQ(dockets(LastDockets(rows, c.Count)), c.Want) << c.Count;
    EXPECT_TRUE(LastDockets({}, 3).empty());
}
