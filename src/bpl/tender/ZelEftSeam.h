#pragma once
// The EFTPOS terminal behind TfEftPos: a small interface of our own in place of the bank's
// control, a simulated terminal that tests drive, and the plain business form that the
// "eftpay" job uses until the tender screens provide their own.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bpl/tender/ZelTenderServices.h"
#include "common/Currency.h"

struct TEftRequest {
    Currency Amount;
    Currency CashOut;
    Currency Tip;
    int Card = 0;
    bool Refund = false;
};

struct TEftResult {
    bool Approved = false;
    std::string ResponseText;  // the terminal's answer ("APPROVED", "DECLINED 51" ...)
    std::string TxnRef;        // its transaction reference
};

class TEftTerminal {
public:
    virtual ~TEftTerminal() = default;
    // Runs one purchase and waits for the answer; raises when the terminal cannot be reached.
    virtual TEftResult Purchase(const TEftRequest& Request) = 0;
};

// The terminal in use; null when none is configured.
void SetEftTerminal(std::shared_ptr<TEftTerminal> Terminal);
std::shared_ptr<TEftTerminal> EftTerminal();

// A simulated terminal: answers from a queue that the test fills (approved when the queue
// is empty and DefaultApprove is on), and keeps every request it saw.
class TEftSimulator : public TEftTerminal {
public:
    enum class TAnswer { Approve, Decline, Offline };
    void Queue(TAnswer Answer);
    bool DefaultApprove = true;
    std::vector<TEftRequest> Requests() const;

    TEftResult Purchase(const TEftRequest& Request) override;

private:
    mutable std::mutex FLock;
    std::deque<TAnswer> FAnswers;
    std::vector<TEftRequest> FRequests;
    int FNextRef = 1;
};

// The business side of the EFTPOS form: the refusals of TfEftPos.Purchase, then the
// configured terminal. Messages go through the global state.
class TEftPosPlain : public TfEftPos {
public:
    bool Purchase(Currency Amount, Currency CashOut, Currency Tip) override;
    bool Refund(Currency Amount) override;
    void CheckLastTransaction() override {}
    void BankCommand(int Command) override;
    bool AllowTips = false;
    bool AllowCashOut = false;
    TEftResult LastResult;
};
