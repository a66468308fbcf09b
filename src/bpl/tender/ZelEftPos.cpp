// The EFTPOS form's request cycle: the serial terminals (Cadmus, Skyzer, Verifone), the
// PC-EFTPOS client, and the recovery of requests whose outcome was never heard.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelPrintServices.h"
#include "common/CardMask.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/ZelEftSeam.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "dbf/DbfTable.h"

namespace {

const char* const kOwner = "EFTPOS Connection";
// Visible puts these tags in place of the control bytes. Approval and Decline search for the tags,
// so they work only on text that has passed through Visible.
const std::string kStx = "<stx>";
const std::string kEtx = "<etx>";

// Every line this unit logs passes here: card data never reaches a log.
void Log(const std::string& Text) {
    // Masked before the choice of target, so both ways out get the same masked line.
    const std::string line = MaskCardData(Text);
    if (PosGlobals && PosGlobals->OnBugTrack) PosGlobals->BugTrack(line);
    else TDM::BugTrack(line);
}
void DebugLog(const std::string& Text) {
    // Unlike Log, this has no second target: without a bug-track handler the text is dropped.
    if (PosGlobals && PosGlobals->OnBugTrack) PosGlobals->DebugLog(MaskCardData(Text));
}

void Say(const std::string& Text, const std::string& Caption) {
    // The plain dialogs stand in when the global state has not been made, so messages and
    // questions work without it.
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
    else PlainDialogs().Information(Text, Caption);
}
bool Ask(const std::string& Text, const std::string& Caption) {
    return PosGlobals ? PosGlobals->MessageYesNo(Text, Caption) : PlainDialogs().Confirm(Text, Caption);
}

const char* BoolText(bool b) { return b ? "True" : "False"; }

// Without the settings object the setting's declared default is used. StoreBool and StoreInt read
// the store's settings, TermBool the terminal's.
bool StoreBool(int Id) { return Ini ? Ini->ReadBoolSetting(Id) : SettingDefaultToBool(SettingDef(Id).Default); }
int StoreInt(int Id) { return Ini ? Ini->ReadIntSetting(Id) : SettingDefaultToInt(SettingDef(Id).Default); }
bool TermBool(int Id) { return LIni ? LIni->ReadBoolSetting(Id) : SettingDefaultToBool(SettingDef(Id).Default); }

std::string StoreCode() { return Store ? Store->GetCadmusMerchant() : std::string("1"); }

// Whole cents of a money value, rounded half away from zero.
int64_t Cents(Currency Amount) { return Amount.Round(2).Raw() / 100; }

bool Contains(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// "APPROVED" or "ACCEPTED" that is not part of "NOT APPROVED" or "NOT ACCEPTED".
bool PlainApproval(const std::string& s) {
    for (const std::string word : {"APPROVED", "ACCEPTED"}) {
        // Looks at each occurrence: in "NOT APPROVED, APPROVED" the first is skipped and the
        // second counts. Below position 4 there is no room for "NOT ", so the word stands alone.
        for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + 1))
            if (at < 4 || s.compare(at - 4, 4, "NOT ") != 0) return true;
    }
    return false;
}

// Leaves in at the earliest of the decline words, wherever it stands in the list; Decline looks
// for the end of the message from there.
bool SaysDeclined(const std::string& s, size_t& at) {
    at = std::string::npos;
    for (const std::string word : {"DECLINED", "CANCELLED", "NOT APPROVED", "NOT ACCEPTED"}) {
        const size_t p = s.find(word);
        if (p != std::string::npos && (at == std::string::npos || p < at)) at = p;
    }
    return at != std::string::npos;
}

// The line break after the end tag lets the reply be split into lines at each message: 02 "D00" 03
// becomes "<stx>D00<etx>" and a new line.
std::string Visible(const std::string& Chunk) {
    std::string out;
    for (char c : Chunk) {
        if (c == '\x02') out += kStx;
        else if (c == '\x03') out += kEtx + "\r\n";
        else out += c;
    }
    return out;
}

// The card type's sign flag.
bool CardSigns(int Card) {
    // No card list, a number outside 1 to 6 or a card type that cannot be read all count as a card
    // without signature.
    if (!Cards || Card < 1 || Card > 6) return false;
    try {
        return Cards->Items(Card).Sign();
    } catch (const std::exception&) {
        return false;
    }
}

void SayUnknown() {
    Say("The EFTPOS terminal did not answer in time, so its answer is unknown.\r\n"
        "Check the terminal before trying again.",
        "Eftpos");
}

std::string Money(Currency Value) { return FormatMoney(Value, true); }

// Null without the global state or without a printer handler; callers must test it.
TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }

std::string TipTablePath() {
    const std::string folder = PosGlobals ? PosGlobals->DataPath() : std::string();
    return ResolveFileName(folder, "INGENICO.DBF");
}

} // namespace

// ---------------------------------------------------------------- request texts and frames

std::string FormatDollars(Currency Amount) {
    // Dollars with a point, filled with zeros to 9 characters: 12.5 gives "000012.50". A longer
    // text is not cut.
    std::string s = Amount.Round(2).ToString(2);
    if (s.size() < 9) s.insert(0, 9 - s.size(), '0');
    return s;
}

std::string FormatCents(Currency Amount) {
    // Cents without a point, filled to 12 digits: 12.50 gives "000000001250". The zeros go in
    // front of a minus sign too, so the amount must not be negative.
    std::string s = std::to_string(Cents(Amount));
    if (s.size() < 12) s.insert(0, 12 - s.size(), '0');
    return s;
}

// Builds the bare text that EftFrame later wraps. An empty result means that the type has no text
// for the operation.
std::string EftRequestText(int Type, TEftOperation Operation, Currency Amount, Currency CashOut, Currency Tip,
                           const std::string& Code) {
    const std::string zero = FormatCents(Currency());
    if (Operation == TEftOperation::Reprint) return Type == eftNone ? std::string() : "REP," + Code;
    if (Operation == TEftOperation::Refund) {
        // The sign is dropped because the operation itself says that money goes back.
        const Currency a = Amount.Abs();
        switch (Type) {
        case eftCadmus: return "REF," + Code + "," + FormatDollars(a);
        case eftSkyzer: return "TR009" + zero + zero + FormatCents(a);
        case eftVerifone: return "RF,1,0," + std::to_string(Cents(a));
        default: return {};
        }
    }
    switch (Type) {
    case eftCadmus:
        // A zero amount turns the purchase into a cash-out alone, with a command of its own; the
        // other types below make the same choice.
        if (Amount.IsZero()) return "CSH," + Code + "," + FormatDollars(CashOut);
        // Tip is part of the purchase figure here, though MoneyRequest lets no tip through to the
        // serial types.
        return "PUR," + Code + "," + FormatDollars(Amount + Tip) + "," + FormatDollars(CashOut);
    case eftSkyzer:
        if (Amount.IsZero()) return "TC009" + zero + FormatCents(CashOut) + zero;
        // 25.00 with 10.00 cash-out gives "TP009" followed by 000000002500, 000000001000 and
        // twelve zeros.
        return "TP009" + FormatCents(Amount) + FormatCents(CashOut) + zero;
    case eftVerifone:
        if (Amount.IsZero()) return "CO,1,0," + std::to_string(Cents(CashOut));
        // Three commands share this case: cash-out alone, purchase alone, and both together, where
        // 25.00 with 10.00 gives "PC,1,0,2500,1000".
        if (CashOut.IsZero()) return "PR,1,0," + std::to_string(Cents(Amount));
        return "PC,1,0," + std::to_string(Cents(Amount)) + "," + std::to_string(Cents(CashOut));
    default: return {};
    }
}

uint8_t EftXorChecksum(const std::string& Text) {
    uint8_t x = 0;
    for (char c : Text) x ^= static_cast<uint8_t>(c);
    return x;
}

// Wraps a request for the wire. A Verifone frame carries a two-byte length, high byte first (300
// is 01 2C), and a checksum over the text alone; the others mark start and end with control bytes.
std::string EftFrame(int Type, const std::string& Text) {
    if (Type == eftVerifone) {
        std::string f = "V2";
        f += static_cast<char>((Text.size() >> 8) & 0xFF);
        f += static_cast<char>(Text.size() & 0xFF);
        return f + Text + static_cast<char>(EftXorChecksum(Text));
    }
    // The checksum covers the text and the end byte but not the start byte. For "D00" it is 44 xor
    // 30 xor 30 xor 03 = 47 in hex.
    return "\x02" + Text + "\x03" + static_cast<char>(EftXorChecksum(Text) ^ 0x03);
}

// ---------------------------------------------------------------- the form's business side

TEftPosPlain::TEftPosPlain() {
    // Only a message: the object is still made, and each later request looks for the client again.
    if (EftposType() == eftIngenico && !EftTerminal())
        Say("Failed to create Eftpos ActiveX control. Probably PC client was not properly installed",
            "Ingenico Eftpos error");
}

TEftPosPlain::~TEftPosPlain() {
    // The handlers hold a pointer to this object and the client is shared, so it may live longer;
    // a late event must not reach a destroyed form.
    if (FClient) {
        FClient->OnTransactionEvent = nullptr;
        FClient->OnPrintReceiptEvent = nullptr;
        FClient->OnReprintReceiptEvent = nullptr;
        FClient->OnGetLastTransactionEvent = nullptr;
        FClient->OnGetLastReceiptEvent = nullptr;
    }
    FDriver.reset();
}

int TEftPosPlain::EftposType() const { return LIni ? LIni->ReadIntSetting(58) : 0; }

bool TEftPosPlain::Purchase(Currency Amount, Currency CashOut, Currency Tip) {
    const bool approved = MoneyRequest(TEftOperation::Purchase, Amount, CashOut, Tip);
    Log(std::string("Eftpos result: ") + BoolText(approved));
    return approved;
}

bool TEftPosPlain::Refund(Currency Amount) {
    return MoneyRequest(TEftOperation::Refund, Amount, Currency(), Currency());
}

// Common path of purchase and refund. The refusals come before Recovered, so a request that cannot
// go out does not use up the remembered one. True only for result 1, or when an earlier approval
// answers this request.
bool TEftPosPlain::MoneyRequest(TEftOperation Operation, Currency Amount, Currency CashOut, Currency Tip) {
    const int type = EftposType();
    const bool refund = Operation == TEftOperation::Refund;
    if (type != eftIngenico && !Tip.IsZero()) {
        Say("Tips are not allowed in current configuration", "Sorry");
        return false;
    }
    if (Amount.IsZero() && CashOut.IsZero()) {
        Say("Zero EFTPOS transaction: aborted", "Sorry");
        return false;
    }
    std::shared_ptr<TEftTerminal> client;
    if (type == eftIngenico) {
        client = Client();
        if (!client) return false;
        // Asked for purchases only; a refund is sent with no cash-out at all.
        if (!refund && !CashOut.IsZero() && !TermBool(67)) {
            Say("Cashout is not allowed in current configuration", "Sorry");
            return false;
        }
    }
    TEftPending next;
    next.Refund = refund;
    next.Amount = Amount;
    next.CashOut = CashOut;
    next.Tip = Tip;
    bool answer = false;
    // Must come before anything is sent: a repeated request that the terminal had approved unheard
    // would otherwise be charged twice.
    if (Recovered(next, answer)) return answer;

    FCurrent = next;
    if (type == eftIngenico) {
        // Emptied first, so no value of the previous transaction stays in the properties set
        // below.
        client->Clear();
        // A purchase of 0 with 20.00 cash-out goes out as "C"; as soon as there is an amount it is
        // "P", with the cash-out beside it.
        client->Props.TxnType = refund ? "R" : (Amount.IsZero() ? "C" : "P");
        client->Props.AmtPurchase = Amount;
        client->Props.EnableTip = TermBool(66);
        client->Props.AmtCash = CashOut;
        // The client takes its request from Props, so the text stays empty.
        return SendMessage(std::string()) == 1;
    }
    return SendMessage(EftRequestText(type, Operation, Amount, CashOut, Tip, StoreCode())) == 1;
}

// Settles a request whose outcome was never heard before the next one goes out. True
// when Next is answered without a request (Answer holds the answer).
bool TEftPosPlain::Recovered(const TEftPending& Next, bool& Answer) {
    if (!FPending.Active) return false;
    // A late approval may already have settled the request, and then nobody is asked.
    if (!FPending.Approved) {
        bool known = false;
        // The client is asked first; the clerk is asked only when it gives no answer or when the
        // terminal is a serial one.
        if (EftposType() == eftIngenico && Client()) {
            known = AskClientLastTransaction();
            if (!known) Log("Eftpos: the client did not report its last transaction");
        }
        if (!known) {
            if (Ask("The EFTPOS terminal did not answer the last request of " + Money(FPending.Total()) +
                        ". Was it approved on the terminal?",
                    "Eftpos")) {
                FPending.Approved = true;
                Log("Eftpos: the clerk confirmed the last request approved " + FPending.TxnRef);
            } else {
                Log("Eftpos: the clerk confirmed the last request not approved " + FPending.TxnRef);
                // Forgotten after a "no", so the next request goes out normally.
                FPending = TEftPending();
            }
        }
    }
    // The client's answer may have cleared the pending request above, so it is tested again.
    if (!FPending.Active || !FPending.Approved) return false;
    const TEftPending earlier = FPending;
    // Cleared before use: one approval answers at most one request.
    FPending = TEftPending();
    // If 40.00 timed out and was approved, a second try of 40.00 is answered here without being
    // sent. A request of 55.00 instead gets the message below and then goes out.
    if (earlier.Refund == Next.Refund && earlier.Amount == Next.Amount && earlier.CashOut == Next.CashOut &&
        earlier.Tip == Next.Tip) {
        Log("Eftpos: the earlier approved request answers this one " + earlier.TxnRef);
        if (PosGlobals && !earlier.TxnRef.empty()) PosGlobals->EftTxnRef = earlier.TxnRef;
        Answer = true;
        return true;
    }
    Say("The earlier EFTPOS request of " + Money(earlier.Total()) + " was approved.", "Eftpos");
    return false;
}

// Asks the client for its last transaction and settles the pending request by its
// reference; false when no answer came.
bool TEftPosPlain::AskClientLastTransaction() {
    auto client = Client();
    if (!client) return false;
    // Tells GetLastTransactionEvent that this is a recovery, so it only notes the answer and does
    // not offer a reprint.
    FRecovering = true;
    // Cleared before the call, as the answer may come while the call is still running.
    FLastTxnAnswered = false;
    try {
        client->DoGetLastTransaction();
    } catch (const std::exception& e) {
        Log(std::string("Eftpos: last transaction not asked: ") + e.what());
        FRecovering = false;
        return false;
    }
    WaitUntil([this] { return FLastTxnAnswered; }, ClientWaitSeconds);
    FRecovering = false;
    if (!FLastTxnAnswered) return false;
    const TEftProperties& p = client->Props;
    // The success must carry the pending reference; an approved transaction with another reference
    // says nothing for this one.
    if (p.LastTxnSuccess && p.TxnRef == FPending.TxnRef) {
        Log("Eftpos: last transaction " + p.TxnRef + " was approved");
        FPending.Approved = true;
        // Writes the row that the missed transaction event would have written, so a tip can still
        // be added to the sale.
        SaveIngenicoTransaction();
    } else {
        Log("Eftpos: last transaction " + p.TxnRef + " is not " + FPending.TxnRef);
        // The client has answered, so anything else settles the request as not approved. When no
        // answer came, FPending stays as it was.
        FPending = TEftPending();
    }
    return true;
}

// Sends one request and returns when it has a result: 1 approved; 2 no answer, the window closed
// or a refused signature; 3 declined, failed or not sent. FResult is 0 while it is open, and
// FKnown tells whether the terminal or the clerk supplied the result. A serial request that ends
// without such an answer is kept in FPending for Recovered.
int TEftPosPlain::SendMessage(const std::string& Request) {
    DebugLog("TfEftPos.SendMessage");
    FResponseLines.clear();
    FResult = 0;
    FKnown = false;
    FLateBuffer.clear();
    FLateMask.Reset();
    const int type = EftposType();
    bool sent = false;
    if (type == eftIngenico) {
        try {
            RunIngenicoTransaction();
            sent = true;
        } catch (const std::exception& e) {
            Log(std::string("Eftpos: ") + e.what());
            // No event is expected any more, so one that still comes is treated as late.
            FAwaitingTxn = false;
            throw;
        }
    } else {
        while (!(sent = StartRequest(Request))) {
            if (!Ask("Could not send data to a serial port.\r\nRetry?", "Error")) {
                // The clerk gave up: nothing was sent, so nothing is remembered as unknown either.
                FResult = 3;
                break;
            }
        }
    }
    if (sent) {
        if (StoreBool(19)) {
            const bool yes = Ask("Was the transaction approved?", "All OK?");
            // With this setting the clerk's word is the result. Listening stops, so bytes that
            // still come take the late path and cannot change it.
            FListening = false;
            FResult = yes ? 1 : 0;
            FKnown = true;
        } else if (StoreBool(21) && !Ask("Wait for terminal response?", "Card payment")) {
            FListening = false;
            // The clerk chose not to wait, and the payment counts as approved.
            FResult = 1;
            FKnown = true;
        }
    }
    DebugLog("TfEftPos.SendMessage " + std::to_string(FResult));
    // The answer may already have come during the sending or the questions above; then there is
    // nothing to wait for.
    if (sent && FResult == 0 && !FKnown) {
        if (type == eftIngenico) {
            if (!WaitUntil([this] { return FResult != 0; }, ClientWaitSeconds)) {
                Log("Eftpos: no transaction event in " + std::to_string(ClientWaitSeconds) + " seconds");
                FAwaitingTxn = false;
                // Recorded before the client is asked, because AskClientLastTransaction compares
                // its answer with the reference in FPending.
                FPending = FCurrent;
                FPending.Active = true;
                FPending.TxnRef = FTxnRef;
                // Three ends: approved stays pending and gives 1, any other answer clears it and
                // gives 3, no answer gives 2 and leaves it for Recovered.
                if (AskClientLastTransaction()) FResult = FPending.Active && FPending.Approved ? 1 : 3;
                else FResult = 2;
                // This approval is reported to the caller now; left in place it would also answer
                // the next equal request.
                if (FResult == 1) FPending = TEftPending();
                if (FResult == 2) SayUnknown();
            }
        } else {
            Wait();
        }
    }
    FAwaitingTxn = false;
    FListening = false;
    // FKnown is set by an answer of the terminal or the clerk, so this takes the requests that ran
    // out of time, were cancelled or had their window closed.
    if (type != eftIngenico && sent && !FKnown && FResult != 1) {
        // Nobody knows what the terminal did: settled before the next request.
        if (!FCurrent.Total().IsZero()) {
            // Reprint empties FCurrent first, so an unanswered reprint never becomes a pending
            // payment.
            FPending = FCurrent;
            FPending.Active = true;
            // A serial request has no reference of its own, so its text serves as one.
            FPending.TxnRef = FLastRequest;
        }
        // Said only when the count-down ran out, not when the clerk closed the window early.
        if (FResult == 2 && FSecondsLeft <= 0) SayUnknown();
    }
    DebugLog("Exit " + std::to_string(FResult));
    return FResult;
}

void TEftPosPlain::OpenPort() {
    // The old driver goes first, so it does not hold the port that is about to be opened.
    FDriver.reset();
    const std::string port = LIni ? LIni->ReadString("Store", "EFTPOS Port", "") : std::string();
    if (!TPortUsage::CanUse(port, kOwner, true)) throw EZelCommDriver("No EFTPOS port is set");
    auto d = std::make_unique<TZELCommDriver>(port, true, kOwner);
    d->SetBaudRate(9600);
    d->SetDataBits(3);
    d->SetParity(0);
    d->SetStopBits(0);
    d->SetHardwareHandshake(false);
    d->SetXonXoff(false);
    // Set before opening, so the first bytes already find their handler.
    d->OnData = [this](const uint8_t* b, int n) { OnEftposResponse(b, n); };
    if (!d->Open()) throw EZelCommDriver("Cannot open " + port);
    // Kept only after a successful open. StartRequest relies on this: a driver that is set needs
    // no new opening.
    FDriver = std::move(d);
}

void TEftPosPlain::ClosePort() {
    if (FDriver) FDriver->Close();
    FDriver.reset();
}

// Starts a request from a clean state, also for the repeat from Timer1. False leads SendMessage to
// offer a retry.
bool TEftPosPlain::StartRequest(const std::string& Request) {
    // The port stays open from one request to the next.
    if (EftposType() != eftNone && !FDriver) {
        try {
            OpenPort();
        } catch (const std::exception& e) {
            Log(std::string("Eftpos: ") + e.what());
            FDriver.reset();
            Say("Could not connect to Cadmus EFTPOS terminal.", "Sorry");
            return false;
        }
    }
    FSecondsLeft = StoreInt(17);
    FTimerOn = true;
    FNextTickMs = TClock::TickMs() + 1000;
    FAnyByte = false;
    // The buffer, both masks, the line position and the finished lines describe the same reply and
    // must be reset together; a position left from the old reply would point past the new buffer.
    FReplyBuffer.clear();
    FReplyMask.Reset();
    FLineMask.Reset();
    FLinesDone = 0;
    FDoneLines.clear();
    FOpenLine.clear();
    const bool sent = SendFrame(Request);
    FListening = true;
    // Kept for the repeat in Timer1 and as the reference of an unanswered request.
    FLastRequest = Request;
    if (OnUpdate) OnUpdate();
    return sent;
}

bool TEftPosPlain::SendFrame(const std::string& Text) {
    Log("Eftpos request: '" + Text + "'");
    const int type = EftposType();
    if (type == eftNone) return true;   // no terminal: nothing goes out
    if (!FDriver) return false;
    // Stale bytes go before a request; within one (polls, "PT,OK") they are its answer.
    uint8_t drain[4];
    // Reads four bytes at a time until a read comes back short, which means the port is empty.
    while (!FListening && FDriver->Read(drain, 4) == 4) {
    }
    const std::string frame = EftFrame(type, Text);
    try {
        // A frame that went out only in part counts as not sent.
        return FDriver->Write(frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
    } catch (const std::exception& e) {
        Log(std::string("Eftpos: ") + e.what());
        return false;
    }
}

// For a Skyzer terminal the word alone is not enough: the buffer must also hold the PAYMARK line
// and an end tag after it. A message cut into two reads thus approves only when its end has
// arrived.
bool TEftPosPlain::Approval(const std::string& Buffer) const {
    if (EftposType() != eftSkyzer) return PlainApproval(Buffer);
    const bool accepted = Contains(Buffer, std::string("F\x06") + kStx + "DACCEPTED") ||
                          Contains(Buffer, kStx + "DSIG ACCEPTED") || Contains(Buffer, kStx + "DACCEPTED");
    const size_t paymark = Buffer.find(kStx + "D    PAYMARK");
    return accepted && paymark != std::string::npos && Buffer.find(kEtx, paymark) != std::string::npos;
}

bool TEftPosPlain::Decline(const std::string& Buffer) const {
    size_t at = 0;
    if (!SaysDeclined(Buffer, at)) return false;
    // A Skyzer decline counts once the end tag follows the first decline word; for the other types
    // the word suffices.
    return EftposType() != eftSkyzer || Buffer.find(kEtx, at) != std::string::npos;
}

// The one place where an answer, a time-out or a cancel becomes the result. Any code but 0 stops
// the listening and the count-down, so later bytes go to the late buffer.
void TEftPosPlain::SetResult(int Code, bool FromTerminal) {
    FResult = Code;
    if (Code != 0) FListening = false;
    FKnown = FromTerminal;
    FTimerOn = Code == 0 && FTimerOn;
    // Ends the wait window only while Wait is running; an answer that came earlier has no window
    // to close.
    if (Code != 0 && FWaiting && OnEndWait) OnEndWait();
}

// Takes each piece the port delivers, however the reply is cut. The piece is added to the whole
// reply, and the decision is made on that each time, so a word split over two reads is still
// found.
void TEftPosPlain::OnEftposResponse(const uint8_t* Buffer, int Count) {
    const std::string chunk = Visible(std::string(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Count)));
    FAnyByte = FAnyByte || Count > 0;
    // A result already stands or nobody listens: such bytes can settle the pending request but
    // never change FResult.
    const bool late = FResult != 0 || !FListening;
    // Two masks, because late text and the current reply are separate streams.
    Log("Eftpos response: '" + (late ? FLateMask : FReplyMask).Next(chunk) + "'");
    const int type = EftposType();
    if (type == eftSkyzer && FDriver) {
        // Each message the terminal ends is acknowledged, also two in one read.
        const std::string reply = std::string("\x06") + EftFrame(type, "D00");
        try {
            for (size_t at = chunk.find(kEtx); at != std::string::npos; at = chunk.find(kEtx, at + 1))
                FDriver->Write(reply.data(), static_cast<int>(reply.size()));
        } catch (const std::exception& e) {
            Log(std::string("Eftpos: ") + e.what());
        }
    }
    if (late) {
        // A late approval settles a request whose outcome was unknown.
        FLateBuffer += chunk;
        // Judged on all late text together, so a decline anywhere in it withholds the approval.
        if (FPending.Active && !FPending.Approved && Approval(FLateBuffer) && !Decline(FLateBuffer)) {
            FPending.Approved = true;
            Log("Eftpos: late approval of the last request '" + FPending.TxnRef + "'");
        }
        return;
    }
    if (type == eftVerifone && Contains(chunk, "PT?,")) SendFrame("PT,OK");
    // The search for line ends starts one character before the new piece: if the last read ended
    // in "\r" and this one begins with "\n", the break is still found.
    const size_t had = FReplyBuffer.size();
    FReplyBuffer += chunk;
    // Each line is masked once when it ends; the open one grows by its masked pieces.
    FOpenLine += FLineMask.Next(chunk);
    for (size_t eol, from = std::max(FLinesDone, had > 0 ? had - 1 : 0);
         (eol = FReplyBuffer.find("\r\n", from)) != std::string::npos; from = FLinesDone) {
        FDoneLines.push_back(MaskCardData(FReplyBuffer.substr(FLinesDone, eol - FLinesDone)));
        // Takes the finished line and its break out of the open line. The limit covers a masked
        // text that is shorter than the raw one.
        FOpenLine.erase(0, std::min(FOpenLine.size(), eol + 2 - FLinesDone));
        FLinesDone = eol + 2;
    }
    if (FAsking) return;   // bytes that come while the clerk is asked wait for the answer
    // The screen gets the finished lines plus the open one, all of them masked.
    FResponseLines = FDoneLines;
    if (FLinesDone < FReplyBuffer.size()) FResponseLines.push_back(FOpenLine);
    int result = 0;
    // A Cadmus frame is read to its end before it approves: a decline or the reference may
    // follow "APPROVED" in a later read.
    if (Approval(FReplyBuffer) && (type != eftCadmus || Contains(FReplyBuffer, kEtx))) {
        result = 1;
        DebugLog("TfEftPos.OnEftposResponse 1");
    }
    if (Decline(FReplyBuffer)) result = 3;   // a decline beside an approval wins
    if (result == 0 && Contains(FReplyBuffer, "ACCEPT WITH SIG")) {
        FTimerOn = false;   // the count-down does not run out under the question
        // More bytes may arrive while the question is open and enter this method again; the flag
        // makes that inner call only collect them.
        FAsking = true;
        try {
            // A refused signature gives 2 but is reported as an answer below, so it is not kept as
            // a request of unknown outcome.
            result = Ask("Is signature OK?", "Eftpos") ? 1 : 2;
        } catch (...) {
            FAsking = false;
            throw;
        }
        FAsking = false;
    }
    DebugLog("TfEftPos.OnEftposResponse " + std::to_string(result));
    if (OnUpdate) OnUpdate();
    // Nothing decided yet: listening and the count-down go on.
    if (result == 0) return;
    const size_t tran = FReplyBuffer.find("TRAN ");
    if (tran != std::string::npos && PosGlobals) {
        const size_t end = FReplyBuffer.find(' ', tran + 5);
        // Takes the text between "TRAN " and the next blank, so "TRAN 004512 " gives "004512".
        // Without that blank the old reference stays.
        if (end != std::string::npos) PosGlobals->EftTxnRef = FReplyBuffer.substr(tran + 5, end - tran - 5);
    }
    if (StoreBool(36)) {
        if (TPosPrinter* p = Printer()) {
            std::string text;
            for (const std::string& line : FResponseLines) text += (text.empty() ? "" : "\r\n") + line;
            p->PrintText(text, false, false);
        }
    }
    // Comes last, since it ends the wait; by then the reference is stored and the reply is
    // printed.
    SetResult(result, true);
}

void TEftPosPlain::Timer1() {
    if (!FTimerOn) return;
    // Off while the question below is open, so a Poll in the meantime cannot start a second tick.
    FTimerOn = false;
    const int timeout = StoreInt(17);
    // Met on the third tick only: with 60 seconds the ticks see 60, 59 and 58 left. One byte
    // received is enough to drop the question.
    if (timeout - FSecondsLeft == 2 && !FAnyByte && EftposType() == eftSkyzer && FResult == 0 &&
        Ask("Eftpos machine has not responded. Try again?", "Warning")) {
        // Starts over with a full count-down, hence the return before the counting below.
        StartRequest(FLastRequest);
        return;
    }
    FTimerOn = true;
    FNextTickMs = TClock::TickMs() + 1000;
    --FSecondsLeft;
    if (OnUpdate) OnUpdate();
    // A Verifone terminal is asked for its state on each tick until there is a result.
    if (EftposType() == eftVerifone && FResult == 0) SendFrame("RS?,1,0");
    if (FSecondsLeft <= 0) {
        FTimerOn = false;
        // An answer may have arrived during this tick, and it is not replaced by the time-out.
        if (FResult == 0) {
            DebugLog("TfEftPos.Timer1Timer 2");
            SetResult(2, false);
        }
    }
}

void TEftPosPlain::Poll() {
    // Queued main-thread work runs before the tick, so an answer waiting there comes ahead of the
    // time-out.
    MainThread::Pump();
    if (FTimerOn && TClock::TickMs() >= FNextTickMs) Timer1();
}

void TEftPosPlain::CancelWait(int Code) {
    // Does nothing once a result stands. The code is marked as not coming from the terminal, so a
    // serial request cancelled this way stays pending.
    if (FResult == 0) SetResult(Code, false);
}

void TEftPosPlain::Wait() {
    FWaiting = true;
    try {
        // With a wait window this method does no polling itself. The handler has to call Poll
        // while it is open and return when OnEndWait tells it to.
        if (OnShowWait) {
            OnShowWait();
        } else {
            while (FResult == 0) {
                Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    } catch (...) {
        FWaiting = false;
        // Also on an exception, so the count-down stops and the reply still reaches the log.
        FormClose();
        throw;
    }
    FWaiting = false;
    if (FResult == 0) FResult = 2;   // the window was closed
    FormClose();
}

// Runs the main-thread queue until Done holds or the time is up. Done is tested first, so a
// condition already met returns true even with no time left.
bool TEftPosPlain::WaitUntil(const std::function<bool()>& Done, int Seconds) {
    const int64_t until = TClock::TickMs() + static_cast<int64_t>(Seconds) * 1000;
    while (!Done()) {
        if (TClock::TickMs() >= until) return false;
        MainThread::Pump();
        // Tested again after the queue has run, which saves a sleep when the answer was just
        // handled.
        if (Done()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TEftPosPlain::FormClose() {
    FTimerOn = false;
    // The setting decides only about the log file; the count-down is stopped in either case.
    if (!TermBool(37)) return;
    std::string text = "\r\n";
    for (size_t i = 0; i < FReplyBuffer.size(); ++i) {
        const char c = FReplyBuffer[i];
        // A line feed without its carriage return gets one, while a "\r\n" already in the reply
        // stays as it is.
        if (c == '\n' && (i == 0 || FReplyBuffer[i - 1] != '\r')) text += '\r';
        text += c;
    }
    std::ofstream out(JoinPath(TPosGlobals::EXEPath(), "Eftpos.log"), std::ios::binary | std::ios::app);
    out << MaskCardData(text);
}

bool TEftPosPlain::Reprint() {
    const bool ingenico = EftposType() == eftIngenico;
    Log(std::string("Eftpos reprint. Using Ingenico? ") + BoolText(ingenico));
    if (ingenico) {
        auto client = Client();
        if (!client) return false;
        client->Clear();
        // Returns true once the client has been asked; the receipt itself comes later through
        // ReprintReceiptEvent.
        client->DoReprintReceipt();
        return true;
    }
    FCurrent = TEftPending();
    return SendMessage(EftRequestText(EftposType(), TEftOperation::Reprint, {}, {}, {}, StoreCode())) == 1;
}

// ---------------------------------------------------------------- the PC-EFTPOS client

std::shared_ptr<TEftTerminal> TEftPosPlain::Client() {
    auto client = EftTerminal();
    // The handlers are attached only when the client object changes. Each caller goes through
    // here, so a newly made client is wired before its first use.
    if (client != FClient) {
        FClient = client;
        if (client) {
            client->OnTransactionEvent = [this] { EFTTransactionEvent(); };
            client->OnPrintReceiptEvent = [this](const std::string& t) { PrintReceiptEvent(t); };
            client->OnReprintReceiptEvent = [this] { ReprintReceiptEvent(); };
            client->OnGetLastTransactionEvent = [this] { GetLastTransactionEvent(); };
            client->OnGetLastReceiptEvent = [this] { GetLastReceiptEvent(); };
        }
    }
    return client;
}

std::string TEftPosPlain::NewTxnRef() {
    // Terminal number and time to the second: terminal 003 at 09:30:05 gives a reference that
    // starts with 003 and ends with 093005. A late event is matched by it.
    return (LIni ? LIni->GetTermID() : std::string("000")) + FormatDateTime("yymmddhhnnss", TClock::Now());
}

void TEftPosPlain::RunIngenicoTransaction() {
    auto client = Client();
    // SendMessage logs this and passes it on to the caller.
    if (!client) throw EZelGeneralError("Eftpos not accessible");
    TEftProperties& p = client->Props;
    MerchantPrinted = false;
    Log(std::string("EftLog M_Printed = ") + BoolText(MerchantPrinted));
    p.ReceiptAutoPrint = false;
    p.CutReceipt = false;
    // The copy in FTxnRef outlasts changes to Props and becomes the pending reference if no event
    // comes.
    p.TxnRef = FTxnRef = NewTxnRef();
    if (CardSigns(CurrentCard)) p.PanSource = "1";
    if (PosGlobals) PosGlobals->EftTxnRef = p.TxnRef;
    if (PosGlobals && PosGlobals->ShowExceptions) {
        char text[160];
        std::snprintf(text, sizeof text, "Ingenico.AmtPurchase = %s. Ingenico.TxnType = %s",
                      p.AmtPurchase.ToString(6).c_str(), p.TxnType.c_str());
        Say(text, "Debug");
    }
    // Set before the call, as the event may arrive inside it and would otherwise be taken for a
    // late one.
    FAwaitingTxn = true;
    client->DoTransaction();
    LogClientProperties();
}

// The client's request as component text in the data folder's "Debug" folder: the card
// number masked, no track data, no expiry.
void TEftPosPlain::LogClientProperties() {
    if (!PosGlobals || !FClient) return;
    const TEftProperties& p = FClient->Props;
    std::string t = "object PCEFTPOS\r\n";
    auto add = [&t](const char* name, const std::string& v) { t += std::string("  ") + name + " = '" + v + "'\r\n"; };
    add("TxnType", p.TxnType);
    add("AmtPurchase", p.AmtPurchase.ToString(2));
    add("AmtCash", p.AmtCash.ToString(2));
    add("EnableTip", BoolText(p.EnableTip));
    add("TxnRef", p.TxnRef);
    add("PanSource", p.PanSource);
    add("Pan", MaskPan(p.Pan));
    add("Rrn", p.Rrn);
    add("AuthCode", p.AuthCode);
    t += "end\r\n";
    std::error_code ec;
    // A folder that cannot be made is ignored, so the trace never stops a payment.
    std::filesystem::create_directories(PosGlobals->DebugPath(), ec);
    std::ofstream out(JoinPath(PosGlobals->DebugPath(), "Eftpos.log"), std::ios::binary | std::ios::app);
    out << MaskCardData(t);
}

void TEftPosPlain::AddLine(const std::string& Line) {
    FResponseLines.push_back(Line);
    if (OnUpdate) OnUpdate();
}

// The first event after a request sets its result; any other is treated as late and can only
// settle the pending request.
void TEftPosPlain::EFTTransactionEvent() {
    if (!FClient) return;
    const TEftProperties& p = FClient->Props;
    if (!FAwaitingTxn) {
        // Heard after the wait gave up: the remembered request is settled by it.
        Log(std::string("EftTxn late ") + BoolText(p.Success) + " " + p.TxnRef);
        // A late failure changes nothing: the pending request stays open and is settled by
        // Recovered.
        if (!p.Success) return;
        SaveIngenicoTransaction();
        // Only the pending reference is approved; the success of another transaction leaves it
        // alone.
        if (FPending.Active && p.TxnRef == FPending.TxnRef) FPending.Approved = true;
        return;
    }
    // Cleared at once, so a second event for the same transaction cannot set the result again.
    FAwaitingTxn = false;
    AddLine("Response code: \"" + p.ResponseCode + "\"");
    AddLine("Response text: \"" + p.ResponseText + "\"");
    Log(std::string("EftTxn ") + BoolText(p.Success) + " " + p.TxnRef + " " + p.ResponseCode + " " + p.ResponseText);
    if (p.Success) {
        AddLine("SUCCESS");
        SaveIngenicoTransaction();
        DebugLog("TfEftPos.EFTTransactionEvent 1");
        SetResult(1, true);
        return;
    }
    TPosPrinter* printer = Printer();
    if (!p.Receipt.empty()) {
        PrintEftReceipt(true, "E");
        // The failure receipt has just been printed by itself, so a footer still waiting must not
        // appear on the next receipt.
        if (printer) printer->PendingFooter.clear();
    } else if (printer && !printer->PendingFooter.empty()) {
        // No failure receipt, but an earlier one was held back for the sale receipt: it is printed
        // alone now.
        const std::string footer = printer->PendingFooter;
        printer->PendingFooter.clear();
        printer->PrintText(footer, false, false);
    }
    DebugLog(p.ResponseCode + "\r\n" + p.ResponseText);
    AddLine("FAILED");
    DebugLog("TfEftPos.EFTTransactionEvent 3");
    SetResult(3, true);
}

void TEftPosPlain::SaveIngenicoTransaction() {
    if (!FClient) return;
    const TEftProperties& p = FClient->Props;
    // The table is set only during AdjustTip, and its current row is the sale found there. An
    // approved tip marks that row and adds none.
    if (FTipTable) {
        FTipTable->Edit();
        FTipTable->FieldByName("TIPPED").SetAsBoolean(true);
        FTipTable->Post();
        return;
    }
    try {
        TDbfTable t;
        t.SetDatabaseName(PosGlobals ? PosGlobals->DataPath() : std::string());
        t.SetTableName(TipTablePath());
        t.Open();
        t.Append();
        t.FieldByName("TXNREF").SetAsString(p.TxnRef);
        t.FieldByName("RRN").SetAsString(p.Rrn);
        t.FieldByName("AUTHCODE").SetAsString(p.AuthCode);
        // The card's track and expiry are never kept; the number only as its last four.
        t.FieldByName("PAN").SetAsString(MaskPan(p.Pan));
        t.FieldByName("ACCNTTYPE").SetAsString(p.AccountType);
        t.FieldByName("PANSOURCE").SetAsString(p.PanSource);
        t.FieldByName("AMTPURCHS").SetAsCurrency(p.AmtPurchase);
        t.FieldByName("TIPPED").SetAsBoolean(false);
        t.Post();
        t.Close();
    } catch (const std::exception& e) {
        // Only logged: the card has been charged, so a failed write must not turn the approval
        // into an error.
        Log(std::string("Eftpos: the tip table was not written: ") + e.what());
    }
}

void TEftPosPlain::PrintEftReceipt(bool Force, const std::string& Kind) {
    if (!FClient) return;
    const TEftProperties& p = FClient->Props;
    // Remembered so that a combined footer below does not add a second merchant copy.
    if (Kind == "M") MerchantPrinted = true;
    const bool combine = TermBool(68);
    Log("EftPrn " + Kind + " " + p.TxnRef + " " + BoolText(combine) + " " + BoolText(Force) + " " +
        std::to_string(p.Receipt.size()));
    TPosPrinter* printer = Printer();
    if (!printer) return;
    // Held back to be printed with the sale receipt. Force skips this for receipts that must come
    // out at once.
    if (!Force && combine) {
        std::string footer = p.Receipt;
        // The literal is split because "\xA6C" would be read as one longer hex number.
        if (TermBool(86) && !MerchantPrinted) footer += "\r\n\xA6" "C ** Merchant Copy ** \r\n" + p.Receipt;
        printer->PendingFooter = footer;
        return;
    }
    printer->SpoolOutput = true;
    printer->ConnectReceiptPrinter();
    printer->WriteLn(p.Receipt);
    printer->PrintReceiptEnd();
    printer->DisconnectReceiptPrinter(1);
}

void TEftPosPlain::PrintReceiptEvent(const std::string& ReceiptType) {
    const TEftProperties& p = FClient->Props;
    Log("EftMsg " + ReceiptType + " " + p.TxnRef + " " + BoolText(TermBool(68)) + " " + std::to_string(p.Receipt.size()));
    // The client announces the kind in one event and the finished text in the next: "C" followed
    // by "R" prints a "C" receipt, which may be held back, and "M" followed by "R" prints at once.
    // Other kinds print nothing.
    if (!ReceiptType.empty() && ReceiptType[0] == 'R' && !LastReceiptType.empty()) {
        const char kind = LastReceiptType[0];
        if (kind == 'C') PrintEftReceipt(false, "C");
        else if (kind == 'L' || kind == 'M' || kind == 'S' || kind == 'T') PrintEftReceipt(true, std::string(1, kind));
    }
    LastReceiptType = ReceiptType;
}

void TEftPosPlain::ReprintReceiptEvent() { PrintEftReceipt(true, "N"); }

void TEftPosPlain::GetLastReceiptEvent() { PrintEftReceipt(true, "Z"); }

void TEftPosPlain::GetLastTransactionEvent() {
    if (FRecovering) {
        // AskClientLastTransaction is waiting for this flag and reads the outcome from Props
        // itself.
        FLastTxnAnswered = true;
        return;
    }
    if (FClient->Props.LastTxnSuccess &&
        Ask("Last EFTPOS transaction was successful. Do you want to reprint receipt?", "Eftpos")) {
        Log("Ingenico.DoGetLastReceipt");
        FClient->DoGetLastReceipt();
    }
}

void TEftPosPlain::CheckLastTransaction() {
    if (EftposType() != eftIngenico) return;
    auto client = Client();
    if (!client) return;
    Log(std::string("Eftpos: check last transaction? ") + BoolText(true));
    // Only asks; the answer arrives in GetLastTransactionEvent, which then offers the reprint.
    client->DoGetLastTransaction();
}

void TEftPosPlain::BankCommand(int Command) {
    auto client = EftposType() == eftIngenico ? Client() : nullptr;
    if (!client) {
        Say("Eftpos not accessible", "Sorry");
        return;
    }
    Log("Ingenico Cmd: " + std::to_string(Command));
    client->Props.ReceiptAutoPrint = false;
    client->Props.CutReceipt = false;
    switch (Command) {
    case 0:
        client->DoSettlement();
        // The time at which the settlement was asked for; its outcome is not awaited here.
        LastSettlement = TClock::Now();
        break;
    case 1: client->DoLogon(); break;
    case 2: client->DoControlPanel(); break;
    default: break;
    }
}

// Adds a tip to a sale already paid, found by its reference in the tip table. It waits for the
// result itself instead of going through SendMessage, so a tip without an answer returns false and
// leaves no pending request.
bool TEftPosPlain::AdjustTip(const std::string& SaleTxnRef) {
    auto client = EftposType() == eftIngenico ? Client() : nullptr;
    if (!client) {
        Say("Eftpos not accessible", "Sorry");
        return false;
    }
    const Currency tip = PosGlobals ? PosGlobals->KeyBoardMoney(Currency(), "Tip Amount") : Currency();
    if (tip <= Currency()) {
        Say("Tip must be a positive value", "Sorry");
        return false;
    }
    if (const std::string why = CentsComplaint("Tip Amount", tip); !why.empty()) {
        Say(why, "Sorry");
        return false;
    }
    // While this is set, SaveIngenicoTransaction marks the sale's row instead of adding one, so it
    // must be reset on each way out.
    FTipTable = std::make_unique<TDbfTable>();
    bool approved = false;
    try {
        FTipTable->SetDatabaseName(PosGlobals ? PosGlobals->DataPath() : std::string());
        FTipTable->SetTableName(TipTablePath());
        FTipTable->Open();
        // Locate also makes the sale's row current, which the reads below and the later marking
        // depend on.
        if (SaleTxnRef.empty() || !FTipTable->Locate({"TXNREF"}, {SaleTxnRef})) {
            FTipTable.reset();
            Say("No EFTPOS transaction " + SaleTxnRef + " to add a tip to", "Sorry");
            return false;
        }
        client->Clear();
        client->Props.AmtPurchase = tip;
        // The tip gets a reference of its own; the sale is pointed to by the RRN and AUTHCODE
        // values from its row.
        client->Props.TxnRef = NewTxnRef();
        client->Props.TxnType = "T";
        // Only what finds the transaction goes back to the client: no card data.
        client->Props.Rrn = FTipTable->FieldByName("RRN").AsString();
        client->Props.AuthCode = FTipTable->FieldByName("AUTHCODE").AsString();
        // Left from the previous request, a result other than 0 would end the wait below at once.
        FResult = 0;
        FAwaitingTxn = true;
        client->DoTransaction();
        LogClientProperties();
        WaitUntil([this] { return FResult != 0; }, ClientWaitSeconds);
        approved = FResult == 1;
    } catch (...) {
        FAwaitingTxn = false;
        // The table is dropped before the exception goes on, so later payments add their own rows
        // again.
        FTipTable.reset();
        throw;
    }
    FAwaitingTxn = false;
    FTipTable.reset();
    return approved;
}
