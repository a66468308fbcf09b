#pragma once
// The layby life cycle after the sale engine made the layby: the shopper's open laybys,
// payments against a layby (LAYBYHED row, POSHEAD "LPY" record and running totals as one
// journalled posting), the payment history and the outstanding-layby report. The texts
// are built here without Qt; the layby screen shows them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfTable;

namespace layby {

// A typed layby number as stored: right-aligned in 9 with leading blanks ("57" finds
// "       57").
std::string PadNumber(const std::string& Typed);
// The open laybys of one shopper, matched exactly (member "100" never sees "1001"'s).
std::string ShopperFilter(const std::string& Account);
// A remainder below 0.03 (or below 0) closes the layby.
Currency RemainderAfter(Currency Owing, Currency Paid);
// The payment sequence after Stored (SALENUMBER as text; 1 when it is not a number).
int NextSequence(const std::string& Stored);

// ---- the outstanding report ------------------------------------------------------------

// 0 first month, 1 second, 2 third, 3 the remainder, by days from InvDate to Now.
int AgeBucket(TDateTime InvDate, TDateTime Now);
// What the shopper is behind the LaybyMax-month plan (never below 0 nor above Owing).
Currency AmountBehind(TDateTime InvDate, Currency InvTotal, Currency Owing, int LaybyMax, int DepositPercent,
                      TDateTime Now);

struct TOutstandingRow {
    std::string Number, Customer;
    std::string Name;            // empty: the shopper is not known
    TDateTime InvDate;
    Currency InvTotal, Owing;
    std::optional<TDateTime> LastPaid;   // the last LPY record's date
};
struct TOutstandingHeader {
    std::string Naming = "Layby";
    std::string Terminal, Store, ClerkName;
    TDateTime Now;
    int LaybyMax = 3;
    int DepositPercent = 20;
};
std::vector<std::string> OutstandingLines(const TOutstandingHeader& Header, const std::vector<TOutstandingRow>& Rows);
// The laybys still owing, in sale-date order, with the date of each one's last payment;
// NameOf gives a customer's name (empty: unknown) and is asked once per customer.
std::vector<TOutstandingRow> ReadOutstanding(const std::function<std::string(const std::string& Account)>& NameOf);

// ---- the payment history ---------------------------------------------------------------

// The tenders of one POSHEAD record.
struct TTenderRecord {
    TDateTime Date;
    Currency Cash, Change, Cheque, Fs, Voucher;
    Currency Cards[6];
    Currency CashOut, Others;   // cash out; give-aways and custom tenders
    // What the store kept: everything tendered less change and cash out.
    Currency Kept() const;
    // What it earns the member's points on (ShopperEarning of what was kept).
    Currency Earning(bool FSDollarsEarn) const;
    // Another record's tenders added to these, dated the earlier of the two.
    void Add(const TTenderRecord& Other);
    static TTenderRecord Read(TDbfTable& Head);
};

// The layby's payments (the LPY records of its number), as stored.
std::vector<TTenderRecord> ReadPayments(const std::string& Number);
struct THistory {
    std::string Naming = "Layby";
    std::string Number, ShopperName;
    TDateTime InvDate;
    Currency InvTotal, Owing;
    std::optional<TTenderRecord> Deposit;
    std::vector<TTenderRecord> Payments;
    std::vector<std::string> CardNames;   // cards 1 to 6
};
std::vector<std::string> HistoryLines(const THistory& History);
// The history of the layby tLaybyHead stands on: its sale's tenders and its payments'.
THistory ReadHistory(const std::string& Naming, const std::string& ShopperName, std::vector<std::string> CardNames);

// ---- a payment -------------------------------------------------------------------------

struct TPaymentResult {
    std::string TransNum;
    Currency Owing;       // after the payment
    int Sequence = 0;
};

// Posts a payment of Paid to the layby the data module's tLaybyHead stands on, whose row
// the caller holds locked (TDM.RLock on that same table object) from before the tender;
// the run writes the row through it and so releases the lock. The transaction number is
// taken first (TakeNumber): when that fails nothing is written and the caller retries.
// The LAYBYHED row, the POSHEAD "LPY" record and the running totals (tenders, layby
// payment, on cash-basis GST the layby's tax at the completing payment) are one posting.
std::string TakeNumber();
TPaymentResult PostPayment(Currency Paid, const std::string& TransNum);

// What the layby tLaybyHead stands on owes, read under its row's lock (the caller's): its
// OWING less the payments other terminals took and had not written to it when they stopped
// (their claims), so a balance is never paid twice.
Currency OwingNow();

// The LAYBYHED lock for a payment; false when another terminal holds the row.
bool LockRow();
void UnlockRow();

} // namespace layby
