#pragma once
// The EFTPOS terminal behind TfEftPos: the PC-EFTPOS client as a small interface of our
// own in place of the bank's control, a simulated client that tests drive, and the
// business side of the EFTPOS form (TEftPosPlain: the request cycle of every terminal
// type, without widgets).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bpl/tender/ZelTenderServices.h"
#include "common/CardMask.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TZELCommDriver;
class TDbfTable;

// A transaction as the simulated client saw it.
struct TEftRequest {
    Currency Amount;
    Currency CashOut;
    bool Refund = false;
    std::string TxnType;   // "P", "C", "R" or "T"
    std::string TxnRef;
};

// The client's properties, set before a call and read after its event.
struct TEftProperties {
    std::string TxnType;
    Currency AmtPurchase;
    Currency AmtCash;
    bool EnableTip = false;
    std::string TxnRef;
    std::string PanSource;
    bool ReceiptAutoPrint = false;
    bool CutReceipt = false;
    bool Success = false;
    std::string ResponseCode;
    std::string ResponseText;
    std::string Receipt;
    bool LastTxnSuccess = false;
    std::string Rrn, AuthCode, AccountType, Pan, Track2, DateExpiry;
};

// The PC-EFTPOS client. The calls return at once; the outcome comes later through the
// events, which run on the main thread (posted through MainThread).
class TEftTerminal {
public:
    virtual ~TEftTerminal() = default;
    TEftProperties Props;
    virtual void Clear() { Props = TEftProperties(); }   // every new request starts here
    // Raise when the client cannot be reached.
    virtual void DoTransaction() = 0;
    virtual void DoReprintReceipt() = 0;
    virtual void DoGetLastTransaction() = 0;
    virtual void DoGetLastReceipt() = 0;
    virtual void DoSettlement() = 0;
    virtual void DoLogon() = 0;
    virtual void DoControlPanel() = 0;

    std::function<void()> OnTransactionEvent;
    std::function<void(const std::string& ReceiptType)> OnPrintReceiptEvent;
    std::function<void()> OnReprintReceiptEvent;   // also the logon's
    std::function<void()> OnGetLastTransactionEvent;
    std::function<void()> OnGetLastReceiptEvent;
};

// The PC-EFTPOS client in use; null when none is installed (always, on this platform,
// outside tests).
void SetEftTerminal(std::shared_ptr<TEftTerminal> Terminal);
std::shared_ptr<TEftTerminal> EftTerminal();

// A simulated client: answers transactions from a queue that the test fills (approved
// when the queue is empty and DefaultApprove is on), keeps every request, and remembers
// its last transaction for the last-transaction request.
class TEftSimulator : public TEftTerminal, public std::enable_shared_from_this<TEftSimulator> {
public:
    // Offline raises at the call; Silent sends no event (the transaction still happens;
    // asked for later, it was approved when SilentApproves is on by then); Lost sends
    // none either, and the client's last transaction stays the one before.
    enum class TAnswer { Approve, Decline, Offline, Silent, Lost };
    void Queue(TAnswer Answer);
    bool DefaultApprove = true;
    bool SilentApproves = false;
    bool AnswerLastTransaction = true;
    std::string CardNumber = "4111111111111111";
    std::string ReceiptText;                   // the receipt of each transaction
    std::vector<std::string> ReceiptEvents;    // print-receipt events sent before the result
    std::vector<TEftRequest> Requests() const;
    // Every call by name ("Transaction", "Settlement" ...) with the properties it saw.
    std::vector<std::pair<std::string, TEftProperties>> Calls() const;

    void DoTransaction() override;
    void DoReprintReceipt() override;
    void DoGetLastTransaction() override;
    void DoGetLastReceipt() override;
    void DoSettlement() override;
    void DoLogon() override;
    void DoControlPanel() override;

private:
    void Record(const std::string& Method);
    void Fire(std::function<void(TEftSimulator&)> Event);
    mutable std::mutex FLock;
    std::deque<TAnswer> FAnswers;
    std::vector<TEftRequest> FRequests;
    std::vector<std::pair<std::string, TEftProperties>> FCalls;
    TEftProperties FLast;
    bool FHasLast = false;
    bool FLastSilent = false;   // its outcome is SilentApproves when asked
    int FNextRrn = 1;
};

// Request texts and frames of the serial terminals (types 0, 3, 4).
enum TEftType { eftCadmus = 0, eftIngenico = 1, eftNone = 2, eftSkyzer = 3, eftVerifone = 4 };
enum class TEftOperation { Purchase, Refund, Reprint };
// "%0.2f" padded with "0" to 9 characters.
std::string FormatDollars(Currency Amount);
// Whole cents, rounded, padded with "0" to 12 digits.
std::string FormatCents(Currency Amount);
std::string EftRequestText(int Type, TEftOperation Operation, Currency Amount, Currency CashOut, Currency Tip,
                           const std::string& StoreCode);
uint8_t EftXorChecksum(const std::string& Text);
// STX text ETX LRC, or for Verifone "V2", the length (two bytes), text and check byte.
std::string EftFrame(int Type, const std::string& Text);

// A request whose outcome is not known (the terminal did not answer in time, or the
// wait was ended after the request went out), kept until it is settled.
struct TEftPending {
    bool Active = false;
    bool Approved = false;
    bool Refund = false;
    Currency Amount, CashOut, Tip;
    std::string TxnRef;
    Currency Total() const { return Amount + CashOut + Tip; }
};

// The business side of the EFTPOS form. The form shows the wait (OnShowWait) and the
// request's progress (OnUpdate); unset, the wait is a plain loop on the main thread.
class TEftPosPlain : public TfEftPos {
public:
    TEftPosPlain();
    ~TEftPosPlain() override;

    bool Purchase(Currency Amount, Currency CashOut, Currency Tip) override;
    bool Refund(Currency Amount) override;
    bool Reprint() override;
    bool AdjustTip(const std::string& SaleTxnRef) override;
    void CheckLastTransaction() override;
    void BankCommand(int Command) override;
    void OpenPort() override;
    void ClosePort() override;

    // Runs one request; 1 approved, 2 cancelled or unanswered, 3 declined or abandoned.
    int SendMessage(const std::string& Request);
    bool StartRequest(const std::string& Request);
    bool SendFrame(const std::string& Text);
    void OnEftposResponse(const uint8_t* Buffer, int Count);
    // One second of the count-down.
    void Timer1();
    // The wait's pulse: the main thread's queued work, and the count-down by the clock.
    void Poll();
    // The wait ended by the clerk: Cancel gives 3, closing the window 2.
    void CancelWait(int Code);
    // The wait window closes: the count-down stops, the reply goes to "Eftpos.log".
    void FormClose();

    int EftposType() const;
    int Result() const { return FResult; }
    int SecondsLeft() const { return FSecondsLeft; }
    bool Waiting() const { return FWaiting; }
    const std::string& ReplyBuffer() const { return FReplyBuffer; }
    const std::string& LastRequest() const { return FLastRequest; }
    const std::vector<std::string>& ResponseLines() const { return FResponseLines; }
    const TEftPending& Pending() const { return FPending; }
    // Seconds the PC-EFTPOS client has to answer before the outcome is taken as unknown.
    static constexpr int ClientWaitSeconds = 300;

    std::function<void()> OnShowWait;   // shows the wait window until the result is set
    std::function<void()> OnEndWait;    // the result is set: close it
    std::function<void()> OnUpdate;     // seconds left, bytes received or the reply lines changed

private:
    bool MoneyRequest(TEftOperation Operation, Currency Amount, Currency CashOut, Currency Tip);
    bool Recovered(const TEftPending& Next, bool& Answer);
    bool AskClientLastTransaction();
    void SetResult(int Code, bool FromTerminal);
    void Wait();
    bool WaitUntil(const std::function<bool()>& Done, int Seconds);
    bool Approval(const std::string& Buffer) const;
    bool Decline(const std::string& Buffer) const;
    void AddLine(const std::string& Line);
    // PC-EFTPOS
    std::shared_ptr<TEftTerminal> Client();
    void RunIngenicoTransaction();
    std::string NewTxnRef();
    void EFTTransactionEvent();
    void SaveIngenicoTransaction();
    void PrintEftReceipt(bool Force, const std::string& Kind);
    void PrintReceiptEvent(const std::string& ReceiptType);
    void ReprintReceiptEvent();
    void GetLastTransactionEvent();
    void GetLastReceiptEvent();
    void LogClientProperties();

    std::unique_ptr<TZELCommDriver> FDriver;
    std::shared_ptr<TEftTerminal> FClient;
    int FResult = 0;
    bool FKnown = false;       // the result came from the terminal or from the clerk's word
    bool FWaiting = false;
    bool FListening = false;
    bool FAsking = false;      // the signature question is up   // a serial request went out and its answer is awaited
    bool FTimerOn = false;
    int64_t FNextTickMs = 0;
    int FSecondsLeft = 0;
    bool FAnyByte = false;
    std::string FReplyBuffer;
    std::string FLateBuffer;
    std::string FLastRequest;
    std::vector<std::string> FResponseLines;
    // the reply masked as it comes: the pieces for the log, complete lines once each
    TCardMaskStream FReplyMask, FLateMask, FLineMask;
    size_t FLinesDone = 0;           // bytes of FReplyBuffer in FDoneLines
    std::vector<std::string> FDoneLines;
    std::string FOpenLine;           // the masked piece of the line not yet ended
    TEftPending FPending;
    TEftPending FCurrent;
    // PC-EFTPOS
    bool FAwaitingTxn = false;
    bool FRecovering = false;
    bool FLastTxnAnswered = false;
    std::string FTxnRef;       // the reference of the transaction last sent
    std::string LastReceiptType;
    bool MerchantPrinted = false;
    std::unique_ptr<TDbfTable> FTipTable;
};
