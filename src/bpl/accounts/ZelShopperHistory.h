#pragma once
// The printed history of a frequent shopper (the shopper history report): the rows of the
// member's recent dockets, from the store's TRACKLOG or from the shopper server, as receipt
// lines.
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

struct TShopperHistoryRow {
    std::string ProdCode;
    int Group = 0;
    TDateTime SaleDate;
    Currency Amount;
    std::string Docket;
    std::string Description;
    Currency Qty;
};

struct TShopperHistoryHeader {
    TDateTime Printed;
    bool PrintStoreNumber = true;   // Options "PrintStoreNumber"
    std::string Store, Terminal;
};

// The report's lines: the header, a docket heading at each change of docket, item rows and
// the points or dollars rows (group 99), then a closing rule.
std::vector<std::string> ShopperHistoryLines(const TShopperHistoryHeader& Header,
                                             const std::vector<TShopperHistoryRow>& Rows);

// The rows of the last Count runs of consecutive rows with the same docket (0: all), as the
// local copy takes them from the member's rows in table order.
std::vector<TShopperHistoryRow> LastDockets(const std::vector<TShopperHistoryRow>& Rows, int Count);

// The member's rows of its last Count dockets (0: all): from the store's TRACKLOG when the
// store keeps its shoppers (Store:ShopLocal), else asked of the shopper server into this
// terminal's copy. False with no rows; Reached is false when the server was not connected.
bool LoadShopperHistory(const std::string& Account, int Count, std::vector<TShopperHistoryRow>& Rows, bool& Reached);
