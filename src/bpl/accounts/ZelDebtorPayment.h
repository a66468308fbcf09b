#pragma once
// A payment received from a debtor: the allocation of the money over the debtor's open
// documents, and the posting of the payment as one journalled unit (running totals, the
// POSHEAD "PAY" record, ARPAYLOG, the invoices' OWING, the INVHEAD "PAY" record, the
// banking row and the debtor's balance), so a crash or a lock half way never leaves it
// half posted nor posts it twice.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

// One open document of the debtor as the allocation list shows it.
struct TDebtorDoc {
    uint32_t RecNo = 0;        // INVHEAD record
    std::string Number;        // NUMBER, trimmed
    std::string Type;          // TR_TYPE, trimmed ("INV", "PAY", "PCR" ...)
    TDateTime Date;            // INVDATE
    Currency Owing;            // OWING
    std::string Allocation = "0";   // money text; positive pays, negative draws on a credit
};

// The allocation rules, pure functions over the rows (a text that is not money counts 0).
namespace DebtorAllocation {
Currency Allocated(const TDebtorDoc& Row);
Currency Unallocated(Currency Payment, const std::vector<TDebtorDoc>& Rows);
bool AnyAllocated(const std::vector<TDebtorDoc>& Rows);
// Every row back to 0, then the payment over the oldest documents, passing over "PAY" rows.
void Auto(Currency Payment, std::vector<TDebtorDoc>& Rows);
// A click on row Row.
void Click(Currency Payment, std::vector<TDebtorDoc>& Rows, size_t Row);
// A double click on row Row; Ask shows the proposal and returns the operator's amount.
// False when nothing happens (an invoice with nothing left to give it).
bool DoubleClick(Currency Payment, std::vector<TDebtorDoc>& Rows, size_t Row,
                 const std::function<Currency(Currency Proposal)>& Ask);
// Credits drawn on beyond what the payment leaves over are given back, last row first.
void ReleaseCredits(Currency Payment, std::vector<TDebtorDoc>& Rows);
}  // namespace DebtorAllocation

// Options:AllocateOldestInvoices (10): 0 none, 1 the oldest automatically, 2 chosen.
int DebtorAllocationMode();

// The debtor's open documents (trimmed CUSTOMER equal to the trimmed account, OWING
// above 0) of the local INVHEAD, oldest first.
std::vector<TDebtorDoc> LoadDebtorDocs(const std::string& Account);

// Why the current debtor cannot pay Payment, asked before any money is taken: a negative
// amount, a debtor no longer on file, a balance its column cannot hold. Empty when it can.
std::string DebtorPaymentRefusal(Currency Payment);

// Posts the payment of the current debtor (Debtors) with the tenders of SaleMoney under
// TransNum. Everything is one posting of the journal (when another terminal holds the
// invoice counter, the INVHEAD PAY record waits in DebtorPayRecordsPath() as a step of it,
// and PostWaitingPayRecords writes it once a number is had): when a record stays locked the
// posting waits in the journal, is completed at the next posting or start, Tell says so
// and the result is false. Afterwards, in remote debtor mode, the balance and the
// invoices go to the shopper server; Tell receives "Failed to connect ..." when not.
// Throws (and writes nothing) when the payment cannot be posted at all.
bool PostDebtorPayment(Currency Payment, const std::vector<TDebtorDoc>& Rows, const std::string& TransNum,
                       const std::function<void(const std::string& Text)>& Tell);

// A tendered payment whose posting failed before anything was written (the debtor deleted
// at another terminal, say): kept in the posting journal with its tenders, its sales record
// and its allocation, so a restart never loses it. Throws when it cannot be kept.
// Its mark (KeptPaymentMarks) says so to every terminal's Z; Copies are its receipt's, printed
// when it is posted.
void KeepDebtorPayment(Currency Payment, const std::vector<TDebtorDoc>& Rows, const std::string& TransNum,
                       int Copies = 1);
// The kept record of payment TransNum dropped once the payment is posted.
void ForgetKeptDebtorPayment(const std::string& TransNum);
// At a start: every kept payment posted as it was tendered, to its debtor as the tables hold
// it now (one whose posting the journal holds already is only dropped); one that still
// cannot be posted stays kept, with why for KeptDebtorPayments. The number posted.
// A posted one checks its drawer's limit and prints its receipt (the clerk had none at the
// counter) as soon as a printer is there.
int PostKeptDebtorPayments(const std::function<void(const std::string& Text)>& Tell);
// The receipts of kept payments posted and not printed yet; the number printed. They are
// owed in OwedReceiptsPath() from before the kept record ends until a printer has the job, so
// a stop meanwhile (or before a printer is there) loses none; one a stop caught while it was
// handed to a printer prints again marked as a reprint.
int PrintKeptPaymentReceipts();
std::string OwedReceiptsPath();

// A kept payment this terminal has not posted, as a manager sees it.
struct TKeptPayment {
    std::string TransNum;   // as journalled
    std::string Account;    // trimmed
    Currency Payment;
    std::string Why;        // why its last posting failed
    std::string Text;       // one line naming it
};
std::vector<TKeptPayment> KeptDebtorPayments();
// A manager's decisions (each throws with the reason and changes nothing when it cannot be
// carried out). Posted to debtor Account: as tendered (its allocation decided again) when
// it is the debtor it was tendered for, else unallocated (the PAY record owes it all).
void PostKeptDebtorPaymentTo(const std::string& TransNum, const std::string& Account);
// Set aside: its money is posted (its tenders, "Debtor Payments", its sales record, the
// drawer), no debtor is credited, and a POSTEXC.LOG line says so for the back office.
void SetAsideKeptDebtorPayment(const std::string& TransNum);

// A kept payment's mark in the folder of the running totals, one file a payment, so another
// terminal's Z can name what it does not close.
struct TKeptPaymentMark {
    std::string Terminal, TransNum, Account, When;
    Currency Payment;
    // A mark that cannot be read: its file's name (Terminal as far as it can be read, else
    // empty); the other fields are empty. A Z names it: a payment may be kept behind it.
    std::string Unreadable;
};
// The kept payments of the store whose sales record is not written yet, and the marks that
// cannot be read.
std::vector<TKeptPaymentMark> KeptPaymentMarks();

// A mark a manager may clear at this terminal: this terminal's mark of a payment its journal
// no longer keeps and that was never posted (its record lost with the journal), or a mark that
// cannot be read and names this terminal (by its file name, or inside) or none (a mark of
// the earlier file name, "KEPTPAY_<number>.DAT", garbled past telling).
struct TLostPaymentMark {
    std::string File;   // the mark's file name
    std::string Text;   // one line naming it
};
std::vector<TLostPaymentMark> LostPaymentMarks();
// Removes mark File when it is still one LostPaymentMarks lists (else throws, nothing
// removed); the posting log keeps what it said, the terminal and the clerk.
void ClearLostPaymentMark(const std::string& File);

// "DEBTINV.DAT" beside the program: PAY records of posted payments waiting for an invoice
// number.
std::string DebtorPayRecordsPath();
// Writes the waiting PAY records, each with the next invoice number as one run of the
// posting journal, in order, until the counter is refused; a record INVHEAD holds already
// (by TRNUM and CUSTOMER) is not written again. The number written.
int PostWaitingPayRecords();
