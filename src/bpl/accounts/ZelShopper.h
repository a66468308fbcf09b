#pragma once
// The frequent shopper of the sale (TPosShopper, declared with the other account seams):
// the member and club of TRACKER and CLUB, or of the shopper server with Store:ShopLocal
// off, and what a sale books on them.
//
// A sale's member work (single-use offers, dollars and points, history rows) is one job
// line, "SHOPJOB¦key¦mode¦account¦amount¦dollars spent¦net sale¦offer change¦rows¦docket"
// followed by five fields a history row, keyed by store id + transaction number. The
// sale's posting queues it in the shopper outbox with the sale, so a crash after the
// posting or a server outage leaves it to be run again; it changes the member once:
// locally the TRACKER change and the TRACKLOG rows are one journalled run, done once
// TRACKLOG holds the sale's balance row; remotely every request carries the key, which
// the server applies once.
#include <functional>
#include <string>
#include <vector>

#include "bpl/accounts/ZelAccountServices.h"
#include "common/Currency.h"

class TSell;

// The history rows of one sale: its lines, then the balance row.
class TTrackLogUpdater {
public:
    struct TRow {
        std::string Code, Dept, Description;
        Currency Amount, Qty;
    };
    // Every line of the sale in order: amount = unit price x quantity x (1 - discount
    // / 100), four decimals.
    static void ForEachRow(TSell& Sale, const std::function<void(const TRow&)>& Row);
    // "BALANCE", "PTS" or "REFUND" by the dollars spent, told with the member's dollars.
    static TRow BalanceRow(Currency FSAmt, Currency DollarsAvailable);
    // The remote line of a row: RowPrefix + code¦department¦description¦amount¦quantity.
    static std::string AddRemoteRow(const std::string& RowPrefix, const TRow& Row);
};

// The lines of the bonus docket after the till line.
std::vector<std::string> BonusDocketLines(const std::string& TillLine, const std::string& ClerkName,
                                          const TPosShopper& Shopper, Currency Bonus);

std::unique_ptr<TPosShopper> MakePosShopper();

// The member work waiting in this terminal's shopper outbox for the card OldNumber names
// NewNumber (the card renumbered), so it runs on the card it was meant for.
void RepointShopperJobs(const std::string& OldNumber, const std::string& NewNumber);

// A waiting credit of dollars bought as it is to go out: naming the card its own sale names
// now (renumbered since at any terminal of the store); other lines as they are.
std::string ShopperLineNow(const std::string& Line);
