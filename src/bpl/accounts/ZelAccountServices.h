#pragma once
// What the core and the sale engine call of debtor accounts, frequent shoppers and
// laybys. The accounts area implements these; TDMR (the remote data module) and the
// forms TfFreqShop, TfFreqRemote and TfDebtorPayment are made once by the start-up.
#include <memory>
#include <string>

#include "common/Currency.h"

// The debtor (charge account) of the sale; made by TPosGlobals.CreateGlobals.
class TPosDebtors {
public:
    virtual ~TPosDebtors() = default;
    // Fields read by the core and the sale engine (empty AccountNumber: no debtor).
    std::string AccountNumber;
    std::string SHRTNAME, ADDR1, ADDR2, CITY, PCODE;
    std::string CNAME, TNAME;   // the customer's and the trading name
    std::string Email, Contact;
    std::string PADDR1, PADDR2, PCITY, PPCODE;   // the postal address
    std::string TERMS, INVNAME, COMMENT;         // INVNAME: the debtor's own A4 template
    Currency Balance;    // CURRENTBAL + DLOCBAL as loaded
    int PriceLevel = 0;  // PRICELVL
    Currency Discount;   // DISC, percent; negative is a mark-up

    // Makes the account the sale's debtor; nothing when it already is; blank drops it.
    virtual void SelectAccount(const std::string& AccountNumber) = 0;
    // Charges the amount to the debtor (locally; with Debtors:Remote also remotely).
    virtual bool Sell(Currency Amount) = 0;
    // False only when Debtors:Remote is on and the last shopper-server exchange failed.
    virtual bool RemoteOK() = 0;
    virtual void FetchOwingInvoices() = 0;
    virtual void SyncInvoices() = 0;
    // Adds every non-zero local balance into the current balance and logs it.
    virtual void SwitchToLocalMode() = 0;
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
};

// How CreateGlobals makes the two; the accounts area sets them.
using TPosDebtorsFactory = std::unique_ptr<TPosDebtors> (*)();
using TPosShopperFactory = std::unique_ptr<TPosShopper> (*)();
extern TPosDebtorsFactory CreatePosDebtors;
extern TPosShopperFactory CreatePosShopper;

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
