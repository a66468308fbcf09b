#pragma once
// What the core and the sale engine call of debtor accounts, frequent shoppers and
// laybys. The accounts area implements these; TDMR (the remote data module) and the
// forms TfFreqShop, TfFreqRemote and TfDebtorPayment are made once by the start-up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Currency.h"

class TDbfTable;
struct TPostStep;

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
// The accounts area implements it (ZelShopper.cpp) on TRACKER, CLUB and TRACKLOG of the
// data module or, with Store:ShopLocal off, the frequent-shopper server.
class TPosShopper {
public:
    virtual ~TPosShopper() = default;
    std::string SelectedAccount;   // the member chosen, as its row spells it once found; empty: none
    std::string AccountNum;        // the same, trimmed
    std::string DisplayName;
    bool HasOtherNames = false;
    std::string Title;
    std::string Message;           // MESSAGE, the club's name in front when the club says so
    std::string Club;              // CLUB
    int ClubRecNo = 0;             // the club's record number, 0 = none
    std::string ClubDescription;   // CLUBDESC
    std::string ClubOffer;         // the offer of the shopper's club
    std::string ClubMessage1, ClubMessage2, ClubMessage3, ClubMessage4, ClubMessage5;
    std::string DebtorShortName;   // DEBTOR
    Currency ClubDiscount;         // DISC of the club, percent
    int ClubPriceLevel = 0;        // PRICELEVEL of the club
    int OfferItems = 0;            // OFFRITEM
    int LastDocket = 0;            // LST_PU_NUM
    Currency DollarsAvailable;     // DOLLAVAIL: dollars the shopper may spend
    Currency BonusDollars;         // the bonus of the last accrual
    Currency ClubDollars;          // CLUBDOLL: dollars per reward
    std::string Phone, Addr1, Addr2, City, PostCode, Delivery;
    Currency Points;               // TTL_PU_AMT
    int DollarsPerPoint = 0;       // CLUBPTS; 0: the club gives no points
    int RewardPoints = 0;          // CLUBREWRD; 0 or less: no reward
    // Fired after SelectAccount has loaded another shopper.
    std::function<void()> OnChange;

    // The next docket number (locally or "SHOPPER¦SEQ¦" + account); aborts silently on failure.
    virtual int NextDocketNumber() = 0;
    // The member's work of the sale being posted (offers, points, history) as one job
    // line, which the posting queues with the sale; empty: no member.
    virtual std::string SaleJob(Currency) { return {}; }
    // The job of a layby deleted for its member Account: taking back what its sale earned
    // (the points of Earned, less voucher lines, as its job reckoned them, and the rewards
    // they reached) and giving back the frequent-shopper dollars paid into it; empty when
    // there is nothing to take back or give.
    virtual std::string TakeBackJob(const std::string& /*Account*/, Currency /*Earned*/, Currency /*VoucherLines*/,
                                    Currency /*NetSale*/, Currency /*DollarsBack*/) {
        return {};
    }
    // Runs the sale's job (queued first when the posting did not): offers, points, reload
    // and track log; may show "Frequent Shopper Bonus!!!" (caption "Beep Beep") and print
    // a bonus docket.
    virtual void ProcessSale(Currency Amount) = 0;
    // A job line from the outbox; true when it is done (or can never be).
    virtual bool RunJob(const std::string&) { return false; }
    // An empty account drops the shopper.
    virtual void SelectAccount(const std::string& Account) = 0;
    virtual void Reload() = 0;
    // The member's dollars as they stand now (another terminal may have spent some since the
    // member was loaded); false when that cannot be told.
    virtual bool DollarsNow(Currency& /*Dollars*/) { return false; }

    // The rest of the unit (ZelShopper.cpp); each aborts silently where the shopper
    // server or the member cannot be reached.
    void LoadLocal(const std::string& Account);
    void LoadRemote(const std::string& Account);
    // Member and club records (either may be null: nothing loaded from it).
    void LoadFields(const std::string& Account, TDbfTable* Member, TDbfTable* ClubRecord, bool Remote);
    // Dollars bought by the member, as steps of the deposit's posting: locally the member's
    // dollars and a history row, remotely the request for the shopper outbox, which sends
    // it with the posting's id until the server has applied it once. The caller reloads.
    void DepositDollars(Currency Amount, std::vector<TPostStep>& Steps);
    // "SHOPPER¦EDIT_NUMBER": false (and the server's word shown) when refused.
    bool ChangeCardNumber(const std::string& OldNumber, const std::string& NewNumber);
};

// How CreateGlobals makes the two; the accounts area sets them.
using TPosDebtorsFactory = std::unique_ptr<TPosDebtors> (*)();
using TPosShopperFactory = std::unique_ptr<TPosShopper> (*)();
extern TPosDebtorsFactory CreatePosDebtors;
extern TPosShopperFactory CreatePosShopper;

// The debtor picker: lets the operator choose the sale's debtor (Debtors); CloseAfter
// closes it once one is chosen. Unset: no debtor can be chosen.
extern std::function<void(bool CloseAfter)> SelectDebtor;
// The shopper picker: lets the operator choose the sale's frequent shopper (Shopper);
// false when the shopper server cannot be reached. Unset: no shopper can be chosen.
extern std::function<bool()> PickShopper;

// The layby screen's entries: the misc payment menu's shopper laybys (the modal result,
// 7 when nothing is owing), the sales screen's payment by number, the start menu's report.
class TfLayby {
public:
    virtual ~TfLayby() = default;
    virtual int ShowShopperLaybys() = 0;
    virtual void PayLaybyNumber(const std::string& Number) = 0;
    virtual void PrintOutstanding() = 0;
};

// The local debtor table the posting seeks by padded account number.
namespace DebtorsLocal {
inline constexpr const char* kTable = "DEBTORS";
inline constexpr const char* kTag = "ACCTNUM";
} // namespace DebtorsLocal
