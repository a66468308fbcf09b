#pragma once
// The rules behind the sales screen's smaller commands (cancel, discount keys, the status
// line, quick pay, price levels, idle log-off), kept free of the screen so that they are
// checked as plain tables.
#include <string>

#include "common/Currency.h"
#include "common/DateTime.h"

class TSell;
class TSellItem;

namespace SaleCommands {

// ---- cancel
// The first line came from a suspended sale and the last did not: items were added since
// the resume, so the clerk may cancel only those.
bool OffersRecentItems(const TSell& Sale);
// Options:RecordVoids: 2 always, 1 for a resumed sale, 0 never.
bool KeepsVoidRecords(int RecordVoids, bool FirstResumed);
// The "C" record of a cancel: RecordVoids 2, or 1 when the whole sale goes.
bool WritesCancelRecord(int RecordVoids, bool RecentOnly);

// ---- discount keys
struct TDiscountKey {
    int Number = 0;          // 1..10
    std::string Name;
    Currency Rate;           // percent
    int Days = 127;          // Sunday 64 .. Saturday 1
    int Apply = 0;           // 0 last item, 1 all items so far, 2 and the rest of the sale
};
// Offered when the clerk's right for the key ("0"/"1" per key) is "1", it has a name and
// today's weekday is in its mask.
bool DiscountOffered(const TDiscountKey& Key, const std::string& ClerkRights, TDateTime Today);
// One key on one line; a line at its special price only with Options:SpecialDiscount.
void ApplyDiscountKey(TSellItem& Line, const TDiscountKey& Key, bool SpecialDiscount);
// Key 0 removes the keys of every line not in an offer. Returns the active key after the
// choice: the key itself for apply mode 2, else 0. Totals are the caller's.
int ChooseDiscount(TSell& Sale, const TDiscountKey& Key, bool SpecialDiscount);
// STAT bits 1 and 2.
bool InOffer(const TSellItem& Line);

// ---- the status line
// "Tare Weight for Scales: " and the tare with the quantity decimals.
std::string TareText(Currency Tare, int QtyDecimals);
// The debtor's two names (each "&" doubled), " [balance]" with PrtBal; a result shorter
// than 16 characters gets "Debtor: " in front.
std::string DebtorText(const std::string& Name1, const std::string& Name2, bool PrtBal, Currency Balance);
// "title name [dollars]"; shorter than 16 characters gets "Shopper: " in front.
std::string ShopperText(const std::string& Title, const std::string& Name, Currency Dollars);

// ---- quick pay
// The amount of a quick-pay caption ("$20" -> 20); false when it is not money.
bool QuickAmount(const std::string& Caption, Currency& Amount);
// "bQuick10" and longer names whose 7th character is a digit take the currency symbol.
bool TakesCurrencySymbol(const std::string& ComponentName);
// "Due": a code cell holding money above the total due tenders it, else the total due. Money
// the tender keypad could not type (past the cent, past its most) is refused: Complaint says
// why and nothing is to be tendered.
Currency DueAmount(const std::string& CodeCell, Currency TotalDue, std::string& Complaint);

// ---- price levels and idle time
// Options:FixedPriceLevel outside 1..6 and Options:FixedPriceLength outside 1..3 count as
// unset (0): the menus offer no more.
int FixedPriceLevel(int Setting);
int FixedPriceLength(int Setting);
// LengthPopup tag of the duration item "miLengthPopup<n>": 1 this item (0), 2 the rest of
// the sale (1), 3 until cleared (2).
int LengthTag(int FixedLength);
// Options:LogonTimeout (minutes, 0 or less off) reached after IdleMinutes.
bool LogonTimedOut(double TimeoutMinutes, double IdleMinutes);
// Options:AutosaveTimeout (whole minutes, 0 off): only table industries, never "OTC".
bool AutoSuspendDue(int TimeoutMinutes, double IdleMinutes, bool TableService, const std::string& SaleID);

// ---- layby button
std::string LaybyCaption(const std::string& Naming, int ItemCount);

}  // namespace SaleCommands
