#pragma once
// The posting of a finished sale as one journalled unit (see ZelPostJournal.h): the
// finalisation first builds every change of the sale into a TSalePosting (item and stock
// records, POSLINE rows, the running-totals plan, invoice and layby records, the POSHEAD
// record, and the records of an earlier version to remove), then hands the whole list to
// the journal runner. Messages to the frequent-shopper server wait until the posting is
// written and go through TShopperOutbox.
#include <functional>
#include <string>
#include <vector>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelPostJournal.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TDM;
class TDMTable;
class TDbfTable;
class TPosGlobals;
class TPosMoney;
class TSell;

// The settings the finalisation units read.
struct TFinaliseSettings {
    bool OnHandBelowZero = true;       // Options:OnHandBelowZero (169)
    int AllocateOldestInvoices = 1;    // Options:AllocateOldestInvoices (10)
    bool DebtorsRemote = false;        // Debtors:Remote (202)
    int GSTMethod = 0;                 // 0 cash, 1 accruals
    bool ShopLocal = true;             // Store:ShopLocal
    bool PrintRefund = false;          // Minus:PrintRefund (105)
    std::string LaybyName = "Layby";   // Layby:Naming (72)
    bool FreqShopCredAccrue = false;   // client configuration Payment.FreqShopCredAccrue
    std::string StoreID = "001";       // Store:ID
};

struct TFinaliseLinks {
    std::function<TFinaliseSettings()> Settings;   // unset: the settings tables
    std::function<std::string(const std::string& OfferId)> OfferName;   // unset: Offers
    std::function<std::string(int Key)> DiscountKeyName;                // unset: DiscountKeys
    // The next debtor invoice number, kept locked until released (TDM.GetInvoiceNo1 and
    // TDM.ReleaseInvoiceNo). Unset: the data module's.
    std::function<std::string()> GetInvoiceNo;
    std::function<void()> ReleaseInvoiceNo;
    // The accounting package's import file of the sale (ExportSaleToMyob): the steps that
    // append the sale's rows, the posting's last (none when the export is off).
    std::function<std::vector<TPostStep>(TSell& Sale)> ExportSale;
    // The journal file (empty: beside the program).
    std::string JournalPath;
};
extern TFinaliseLinks FinaliseLinks;
TFinaliseSettings FinaliseSettings();

struct TSalePosting {
    std::vector<TPostStep> Numbers;    // first: the debtor's balance (its record held till then), the invoice counter
    std::vector<TPostStep> Items;      // item and stock records, SERIALS
    std::vector<TPostStep> Lines;      // POSLINE
    TPostingPlan Totals;               // the running totals (and the drawer cash)
    std::vector<TPostStep> Accounts;   // INVHEAD, INVLINE, LAYBYHED
    std::vector<TPostStep> Head;       // POSHEAD
    std::vector<TPostStep> Cleanup;    // records of the earlier version, removed last
    std::vector<TPostStep> Exports;    // text files for other programs, after the tables
    // Lines for the frequent-shopper server: queued by the posting's last steps, sent
    // once it is written.
    std::vector<std::string> ShopperLines;
    // Whether row records (POSLINE, SERIALS, invoices, laybys) are built; a reversal
    // builds only the additions.
    bool Records = true;
    // The sale and money being posted, and when (the hour rows).
    TSell* Sale = nullptr;
    TPosMoney* Money = nullptr;
    TDateTime When;
    TSaleFacts Facts;
    // When the earlier version of the transaction was finished (from its POSHEAD record).
    TDateTime PreviousWhen;
    // Work with effects outside the tables that must happen once, after the posting is
    // written (debtor balance, invoice sync, export), and work for every path (the
    // invoice number's release).
    std::vector<std::function<void()>> After;
    std::vector<std::function<void()>> Finally;

    // Every step in posting order.
    std::vector<TPostStep> Steps() const;
};

// The running-totals rows of a plan as journal steps; the drawer cash of the plan
// becomes a step on the clerk's PRNTPORT record.
std::vector<TPostStep> TotalSteps(const TPostingPlan& Plan);
// DrawerOverLimit of the hub from drawer Drawer's PRNTPORT row (its cash against maxcash).
void CheckDrawerLimitOf(const std::string& Drawer);
// The record Fill writes into a table of the data module, as an Append step keyed by
// KeyField under Tag. Fill runs on an empty scratch copy of the table's structure.
TPostStep CaptureAppend(TDMTable& Table, const std::string& Tag, const std::string& KeyField,
                        const std::function<void(TDbfTable&)>& Fill);
// An "LBR" record: a layby's sales taken back out, on this clerk's drawer at When, with the
// money given back (none when a redone layby's earlier version is taken back).
struct TLaybyTakeBack {
    std::string Number, LaybyAcc, Customer, Comment;
    Currency Total, Cash, Dollars;
    TDateTime When;
};
TPostStep LaybyTakeBackRecord(const TLaybyTakeBack& R);
// Field Name of an append step becomes a chain field (see TPostField): its value is
// decided by the posting's earlier takes when the record is written.
void SetChainField(TPostStep& Step, const std::string& Name, char Op, const std::string& Value);
// While set, the sale's record writers (POSHEAD, POSLINE) hand their records to it
// instead of appending them (the finalisation collects them into its posting).
extern std::function<void(TDMTable& Table, const std::function<void(TDbfTable&)>& Fill)> CalcAppendCapture;
// The plan's running totals, the POSHEAD record WriteHead writes and the steps of More, as
// one posting of the journal (What is the running-totals check's caller name): a failure
// between them leaves the posting to be completed at the next posting or start.
void PostPlanWithHead(const TPostingPlan& Plan, const std::string& TransNum, const std::string& What,
                      const std::function<void()>& WriteHead, const std::vector<TPostStep>& More = {});
// At a full start: every record of the running totals is in each of their indexes (an
// append cut between its record and its entries before any journal knew of it, as a Z
// killed before its intent leaves). The number of entries added.
int IndexTotalsWhole();
// The invoice numbers unfinished postings hold (the marks of their counter raises), for
// TDM::ReserveInvoiceNo to pass over.
std::set<int64_t> InvoiceNumbersTaken(TDbfTable& Counter);
// The journal runner on the data module's tables.
TPostRunner::TLinks DataModuleRunnerLinks();
TPostJournal& PostingJournal();

// "VOUCHER¦ADD¦" lines and other shopper-server messages of a posted sale. Each carries
// the transaction number, so the server can take a repeat as done. A line the server did
// not take stays in "SHOPOUT.DAT" beside the program and is sent again before the next
// posting; the operator is told once. A voucher change that went out without an answer is
// sent again only when the voucher's balance shows the server did not take it.
class TShopperOutbox {
public:
    explicit TShopperOutbox(std::string Path = {});
    const std::string& Path() const { return FPath; }
    // A line already waiting (the same message, id and all) is not added again.
    void Add(const std::vector<std::string>& Lines);
    // Takes one waiting line out (a reply that was stored).
    void Remove(const std::string& Line);
    // Puts With in the place of a waiting Line, in one write (a credit has no id to be
    // known by, so a cut must never leave both).
    void Replace(const std::string& Line, const std::string& With);
    // Sends every waiting line; false when any stays waiting.
    bool Flush();
    // After a Flush that left lines waiting: whether the server answered one of them with
    // a refusal (else it did not answer, or its reply was lost).
    bool Refused() const { return FRefused; }
    std::vector<std::string> Waiting() const;

private:
    struct TEntry {
        std::string Line;
        bool Unanswered = false;   // went out without an answer
        std::string Before;        // the voucher's balance before it went out
    };
    std::vector<TEntry> Entries() const;
    void Save(const std::vector<TEntry>& Entries);
    std::string FPath;
    bool FRefused = false;
};

// Money as the shopper server's text: shortest decimal form ("-10", "-12.5").
std::string ShopperMoneyText(Currency Value);

// ---- Small helpers of the finalisation units.
TPosGlobals& CalcHub();   // the global state; EZelGeneralError when it is not made
TDM& CalcData();          // the data module; likewise
std::string CalcTrim(std::string_view Text);

// A data-module table on a tag for the length of a scope: opened with it when closed (and
// closed again), else switched to it and back.
class TTableOnTag {
public:
    TTableOnTag(TDMTable& Table, const std::string& Tag);
    ~TTableOnTag();
    TTableOnTag(const TTableOnTag&) = delete;
    TTableOnTag& operator=(const TTableOnTag&) = delete;

private:
    TDMTable& FTable;
    std::string FKeep, FKeepActive;
    bool FOpened = false;
};
