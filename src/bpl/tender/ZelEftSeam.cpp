#include "bpl/tender/ZelEftSeam.h"

#include "bpl/shell/ZelGlobals.h"

TfEftPos* fEftPos = nullptr;
std::function<std::unique_ptr<TfEftPos>()> CreateEftPosForm;

namespace {
std::mutex gTerminalLock;
std::shared_ptr<TEftTerminal> gTerminal;

bool Say(const std::string& text, const std::string& caption) {
    if (PosGlobals) return PosGlobals->MessageOk(text, caption);
    PlainDialogs().Information(text, caption);
    return true;
}
} // namespace

void SetEftTerminal(std::shared_ptr<TEftTerminal> Terminal) {
    std::lock_guard<std::mutex> l(gTerminalLock);
    gTerminal = std::move(Terminal);
}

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

TEftResult TEftSimulator::Purchase(const TEftRequest& Request) {
    std::lock_guard<std::mutex> l(FLock);
    FRequests.push_back(Request);
    TAnswer a = DefaultApprove ? TAnswer::Approve : TAnswer::Decline;
    if (!FAnswers.empty()) {
        a = FAnswers.front();
        FAnswers.pop_front();
    }
    if (a == TAnswer::Offline) throw EZelGeneralError("EFTPOS terminal not responding");
    TEftResult r;
    r.Approved = a == TAnswer::Approve;
    r.ResponseText = r.Approved ? "APPROVED" : "DECLINED";
    r.TxnRef = "SIM" + std::to_string(FNextRef++);
    return r;
}

bool TEftPosPlain::Purchase(Currency Amount, Currency CashOut, Currency Tip) {
    if (!Tip.IsZero() && !AllowTips) {
        Say("Tips are not allowed in current configuration", "Sorry");
        return false;
    }
    if (Amount.IsZero() && CashOut.IsZero()) {
        Say("Zero EFTPOS transaction: aborted", "Sorry");
        return false;
    }
    if (!CashOut.IsZero() && !AllowCashOut) {
        Say("Cashout is not allowed in current configuration", "Sorry");
        return false;
    }
    auto terminal = EftTerminal();
    if (!terminal) throw EZelGeneralError("No EFTPOS terminal is configured");
    LastResult = terminal->Purchase(TEftRequest{Amount, CashOut, Tip, CurrentCard});
    if (PosGlobals && LastResult.Approved) PosGlobals->EftTxnRef = LastResult.TxnRef;
    return LastResult.Approved;
}

bool TEftPosPlain::Refund(Currency Amount) {
    if (Amount.IsZero()) {
        Say("Zero EFTPOS transaction: aborted", "Sorry");
        return false;
    }
    auto terminal = EftTerminal();
    if (!terminal) throw EZelGeneralError("No EFTPOS terminal is configured");
    TEftRequest request{Amount, Currency(), Currency(), CurrentCard};
    request.Refund = true;
    LastResult = terminal->Purchase(request);
    if (PosGlobals && LastResult.Approved) PosGlobals->EftTxnRef = LastResult.TxnRef;
    return LastResult.Approved;
}

void TEftPosPlain::BankCommand(int Command) {
    (void)Command;
    Say("Eftpos not accessible", "Sorry");
}
