/*
 * Holds the shared EFT terminal behind a lock and implements a simulator that plays one with
 * scripted answers. The simulator's operations log themselves with a copy of Props, and those that
 * reply do so through Fire, so handlers run later and read results from Props. DoTransaction
 * settles the outcome and keeps it in FLast, which the reprint and last-transaction calls read
 * back. FLock guards the answer queue and the two logs.
 */
#include "bpl/tender/ZelEftSeam.h"

#include "bpl/shell/ZelGlobals.h"
#include "common/MainThread.h"

TfEftPos* fEftPos = nullptr;
std::function<std::unique_ptr<TfEftPos>()> CreateEftPosForm;

namespace {
std::mutex gTerminalLock;
std::shared_ptr<TEftTerminal> gTerminal;
} // namespace

void SetEftTerminal(std::shared_ptr<TEftTerminal> Terminal) {
    std::lock_guard<std::mutex> l(gTerminalLock);
    gTerminal = std::move(Terminal);
}

// Returns its own shared reference, so a caller's terminal stays alive even if SetEftTerminal
// swaps it meanwhile. Null until one is set.
std::shared_ptr<TEftTerminal> EftTerminal() {
    std::lock_guard<std::mutex> l(gTerminalLock);
    return gTerminal;
}

void TEftSimulator::Queue(TAnswer Answer) {
    std::lock_guard<std::mutex> l(FLock);
    FAnswers.push_back(Answer);
}

std::vector<TEftRequest> TEftSimulator::Requests() const {
    std::lock_guard<std::mutex> l(FLock);
    return FRequests;
}

std::vector<std::pair<std::string, TEftProperties>> TEftSimulator::Calls() const {
    std::lock_guard<std::mutex> l(FLock);
    return FCalls;
}

void TEftSimulator::Record(const std::string& Method) {
    std::lock_guard<std::mutex> l(FLock);
    FCalls.emplace_back(Method, Props);
}

// Events come later, on the main thread, as the client's do.
void TEftSimulator::Fire(std::function<void(TEftSimulator&)> Event) {
    // A pending event must not keep the simulator alive; if it is gone by then, the event is
    // dropped. The simulator must be owned by a shared_ptr, or lock() yields null and no event
    // arrives.
    std::weak_ptr<TEftSimulator> self = weak_from_this();
    MainThread::Post([self, Event] {
        if (auto s = self.lock()) Event(*s);
    });
}

void TEftSimulator::DoTransaction() {
    // Applies only when the queue is empty; otherwise each transaction uses up one queued answer.
    TAnswer a = DefaultApprove ? TAnswer::Approve : TAnswer::Decline;
    {
        std::lock_guard<std::mutex> l(FLock);
        if (!FAnswers.empty()) {
            a = FAnswers.front();
            FAnswers.pop_front();
        }
        TEftRequest r;
        r.Amount = Props.AmtPurchase;
        r.CashOut = Props.AmtCash;
        r.Refund = Props.TxnType == "R";
        r.TxnType = Props.TxnType;
        r.TxnRef = Props.TxnRef;
        // Logged before the outcome is acted on, so Offline and Lost attempts show up too.
        FRequests.push_back(r);
        FCalls.emplace_back("Transaction", Props);
    }
    if (a == TAnswer::Offline) throw EZelGeneralError("EFTPOS terminal not responding");
    // Leaves FLast alone, so a later GetLastTransaction still reports the transaction before this
    // one.
    if (a == TAnswer::Lost) return;
    const bool approved = a == TAnswer::Approve || (a == TAnswer::Silent && SilentApproves);
    TEftProperties out = Props;
    out.Success = approved;
    out.ResponseCode = approved ? "00" : "51";
    out.ResponseText = approved ? "APPROVED" : "DECLINED";
    out.Receipt = ReceiptText;
    if (approved || a == TAnswer::Silent) {
        // With FNextRrn at 5 this gives "000000001005" and moves the counter to 6.
        out.Rrn = "00000000" + std::to_string(1000 + FNextRrn++);
        out.AuthCode = "123456";
        out.AccountType = "CREDIT";
        out.Pan = CardNumber;
        out.Track2 = ";" + CardNumber + "=25121010000000000?";
        out.DateExpiry = "1225";
    }
    // Stored before the Silent return, so a result whose events never came can still be recovered.
    FLast = out;
    FHasLast = true;
    FLastSilent = a == TAnswer::Silent;
    if (a == TAnswer::Silent) return;
    for (const std::string& type : ReceiptEvents)
        Fire([out, type](TEftSimulator& s) {
            s.Props.Receipt = out.Receipt;
            if (s.OnPrintReceiptEvent) s.OnPrintReceiptEvent(type);
        });
    Fire([out](TEftSimulator& s) {
        s.Props = out;
        if (s.OnTransactionEvent) s.OnTransactionEvent();
    });
}

void TEftSimulator::DoReprintReceipt() {
    Record("ReprintReceipt");
    Fire([](TEftSimulator& s) {
        s.Props.Receipt = s.FLast.Receipt;
        if (s.OnReprintReceiptEvent) s.OnReprintReceiptEvent();
    });
}

void TEftSimulator::DoGetLastTransaction() {
    Record("GetLastTransaction");
    if (!AnswerLastTransaction) return;
    Fire([](TEftSimulator& s) {
        const bool has = s.FHasLast;
        s.Props = s.FLast;
        // SilentApproves is read when the event runs, so changing it after a silent transaction
        // changes the reported result. With no stored transaction this is false.
        s.Props.LastTxnSuccess = has && (s.FLastSilent ? s.SilentApproves : s.FLast.Success);
        if (s.OnGetLastTransactionEvent) s.OnGetLastTransactionEvent();
    });
}

void TEftSimulator::DoGetLastReceipt() {
    Record("GetLastReceipt");
    Fire([](TEftSimulator& s) {
        s.Props.Receipt = s.FLast.Receipt;
        if (s.OnGetLastReceiptEvent) s.OnGetLastReceiptEvent();
    });
}

void TEftSimulator::DoSettlement() { Record("Settlement"); }

void TEftSimulator::DoLogon() {
    Record("Logon");
    // Logon replies through the reprint event and leaves FLast untouched.
    Fire([](TEftSimulator& s) {
        s.Props.Receipt = "LOGON OK";
        if (s.OnReprintReceiptEvent) s.OnReprintReceiptEvent();
    });
}

void TEftSimulator::DoControlPanel() { Record("ControlPanel"); }
