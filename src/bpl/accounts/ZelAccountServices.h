#pragma once
// What the core and the sale engine call of debtor accounts, frequent shoppers and
// laybys. The accounts area implements these; TDMR (the remote data module) and the
// forms TfFreqShop, TfFreqRemote and TfDebtorPayment are made once by the start-up.
#include <functional>
#include <memory>
#include <string>

#include "common/Currency.h"
#include "common/Errors.h"

// The debtor (charge account) of the sale; made by TPosGlobals.CreateGlobals. The
// accounts area implements it (ZelDebtor.cpp) on DEBTORS, INVHEAD and INVLINE of the data
// module and, with Debtors:Remote on, the frequent-shopper server; tests derive doubles.
class TPosDebtors {
public:
    TPosDebtors() = default;
    virtual ~TPosDebtors() = default;
    // The loaded debtor (empty AccountNum: none), as DEBTORS holds it.
    std::string AccountNum;     // ACCOUNTNUM as stored (right-aligned in 16)
    std::string ShortName;      // SHRTNAME
    Currency Balance;           // CURRENTBAL + DLOCBAL, and what this terminal still has to send
    bool RemoteOKFlag = false;  // the last exchange with the shopper server went through
    std::string Contact, CustomerName, TradeName, Notes, InvoicePrompt;
    std::string Addr1, Addr2, City, PostCode, Terms, Phone, Fax, InvoiceName;
    std::string PostalAddr1, PostalAddr2, PostalCity, PostalCode, Email;
    int PriceLevel = 0;         // PRICELVL
    Currency Discount;          // DISC, percent; negative is a mark-up
    Currency InvoiceBalance;    // set by the journal viewer for a recalled invoice
    Currency Limit;             // LIMIT
    bool StopCredit = false;    // STOPCREDIT

    // Loads the debtor whose trimmed ACCOUNTNUM (ByAccount) or SHRTNAME equals the trimmed
    // key; a blank key clears the debtor. KeepRecord: reloads the table's current record.
    virtual void LoadDebtor(const std::string& Key, bool ByAccount, bool KeepRecord);
    // Makes the account the sale's debtor; nothing when it already is; blank drops it; an
    // account no record has drops it too (a charge must never land on the last one).
    virtual void SelectAccount(const std::string& Account);
    virtual void SelectShortName(const std::string& Name);
    virtual void Reload();
    // DEBTORS open on the current debtor's record; false (and closed) when none holds it.
    virtual bool LocateCurrent();
    // Charge (a refund is negative) or payment: the local booking, then with Debtors:Remote
    // the balance sync. The result is the local booking's.
    virtual bool Sell(Currency Amount);
    virtual bool Pay(Currency Amount);
    virtual bool SellLocal(Currency Amount);
    virtual bool Paylocal(Currency Amount);
    virtual void SyncSale();
    virtual void SyncPayment();
    // Sends every pending local balance to the shopper server, each with its own tail.
    virtual void SyncRemoteBalance(const std::string& Tail);
    // True unless Debtors:Remote is on and the last shopper-server exchange failed.
    virtual bool RemoteOK();
    virtual void FetchOwingInvoices();
    virtual void SyncInvoices();
    // Adds every non-zero local balance into the current balance and logs it.
    virtual void SwitchToLocalMode();
};

// The frequent shopper of the sale; made by TPosGlobals.CreateGlobals (all fields empty).
class TPosShopper {
public:
    virtual ~TPosShopper() = default;
    std::string Account;        // empty: the sale has no frequent shopper
    std::string AccountNumber;  // trimmed
    std::string Name;
    std::string Note;           // MESSAGE
    std::string CLUB;
    int ClubNumber = 0;         // the club's record number, 0 = none
    std::string ClubOffer;      // the offer of the shopper's club
    Currency ClubDiscount;      // DISC of the club, percent
    int ClubPriceLevel = 0;     // PRICELEVEL of the club
    int OfferCount = 0;         // OFFRITEM
    int DocketNumber = 0;       // LST_PU_NUM
    Currency DollarsAvailable;  // bonus dollars the shopper may spend
    std::string PHONE, ADDR1, ADDR2, CITY, PCODE, DELIVERY;
    Currency Points;            // accrued points
    Currency ClubPoints;        // the club's points setting; 0: the club gives no points

    // The next docket number (locally or "SHOPPER¦SEQ¦" + account); aborts silently on failure.
    virtual int NextDocketNumber() = 0;
    // Offers, points on the amount, reload and track log; may show "Frequent Shopper
    // Bonus!!!" (caption "Beep Beep") and print a bonus docket.
    virtual void ProcessSale(Currency Amount) = 0;
    // An empty account drops the shopper.
    virtual void SelectAccount(const std::string& Account) = 0;
    virtual void Reload() = 0;
    // Credits the shopper's dollars with a deposit already recorded under the sale's
    // transaction number. A deposit the server does not take is never lost: it waits in
    // the shopper outbox with that number. Raises when it can be neither sent nor kept.
    virtual void DepositDollars(Currency Amount) {
        (void)Amount;
        throw EZelGeneralError("Shopper deposits are not available in this version");
    }
};

// How CreateGlobals makes the two; the accounts area sets them.
using TPosDebtorsFactory = std::unique_ptr<TPosDebtors> (*)();
using TPosShopperFactory = std::unique_ptr<TPosShopper> (*)();
extern TPosDebtorsFactory CreatePosDebtors;
extern TPosShopperFactory CreatePosShopper;

// The debtor picker: lets the operator choose the sale's debtor (Debtors); CloseAfter
// closes it once one is chosen. Unset: no debtor can be chosen.
extern std::function<void(bool CloseAfter)> SelectDebtor;

// The layby screen's outstanding-layby report, used by the start menu.
class TfLayby {
public:
    virtual ~TfLayby() = default;
    virtual void PrintOutstanding() = 0;
};

// The local debtor table the posting seeks by padded account number.
namespace DebtorsLocal {
inline constexpr const char* kTable = "DEBTORS";
inline constexpr const char* kTag = "ACCTNUM";
} // namespace DebtorsLocal
