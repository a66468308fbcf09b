#pragma once
// The link to the store servers: the exchange object TRxTx (request lines out, reply
// lines in) and the link TPosChat, which keeps one socket open for the lines a server
// pushes (port P) and opens a second socket for each request and reply (port P + 1).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bpl/link/ZelRequest.h"
#include "common/Fifo.h"

class TPosGlobals;

// One request and its reply.
class TRxTx {
public:
    std::vector<std::string> Rx; // reply lines
    std::vector<std::string> Tx; // request lines
    int Cursor = 0;
    // The whole request went out, and the server's status line came back. A request that
    // went out without an answer may or may not have been carried out: ask the server what
    // it holds before sending it again.
    bool Sent = false;
    bool Answered = false;
    bool OutcomeUnknown() const { return Sent && !Answered; }

    void Clear();
    // Appends a request line; a line holding CR or LF raises ERequestField. Build the
    // line with RequestLine or FormatRequest so field text is checked as well.
    void AddTx(std::string line);
    void AddTxFmt(std::string_view pattern, std::initializer_list<TRequestArg> args);
    void AddTxFields(std::initializer_list<std::string_view> fields);

    // The value of the first reply line that begins with name and 0xA6; empty when none.
    std::string GetValue(std::string_view name) const;
    std::string GetStat() const { return GetValue("STAT"); }
    // Index of the first reply line beginning with prefix, which becomes Cursor; -1
    // (Cursor unchanged) when none does.
    int FindLine(std::string_view prefix);
    // Moves Cursor to the next non-empty line and returns it; empty when lines run out.
    std::string NextLine();
    // The line at Cursor, or NextLine when that line is empty.
    std::string CurrentLine();
    TRxTx& AsRxTx() { return *this; }
};

// The status of the last failed exchange of any link; empty after a successful one.
std::string LastServerStatus();
void SetLastServerStatus(const std::string& status);
// True when the connected socket fd is joined to itself: a connect to a port of this host
// with no listener can pick that very port as its own and "succeed".
bool IsSelfConnection(int fd);

using TSendQueryEvent = std::function<bool(TRxTx& rxTx, int timeOutSeconds)>;
using TTxEvent = std::function<bool(const std::string& query, int timeOutSeconds, bool bugTrack)>;

// Cutting received bytes into reply lines.
enum class TReplyProgress { NeedMore, Complete, Malformed };
// Takes whole lines and blocks out of fifo into rxTx.Rx: lines of one or two bytes are
// skipped, "PROGRESS¦" lines go to progress (may be empty) without their prefix, a block
// header "B¦<n>¦C" waits for its n bytes and then replaces the lines so far. Complete
// once a "STAT" line with a value is there; Malformed for a block header whose count is
// not a number within bounds.
TReplyProgress ProcessReplyBytes(TFifo& fifo, TRxTx& rxTx, const std::function<void(const std::string&)>& progress);

// The questions a link asks the operator. Modal answers: 6 Yes, 7 No, 2 Cancel.
struct TChatDialogs {
    std::function<int(const std::string& text, const std::string& caption)> YesNoCancel;
    std::function<bool(const std::string& text, const std::string& caption)> YesNo;
    std::function<void(const std::string& text, const std::string& caption)> MessageOk;
    std::function<void(const std::string& text, const std::string& caption)> ShowWait;
    std::function<void()> HideWait;
    std::function<void()> Terminate;
    // True while nothing may be asked (the sales screen has a sale on its way to its
    // posting): a failed exchange then fails at once, and a connect question waits.
    std::function<bool()> Held;
    bool IsHeld() const { return Held && Held(); }
};

class TPosChat {
public:
    TPosChat();
    ~TPosChat();
    TPosChat(const TPosChat&) = delete;
    TPosChat& operator=(const TPosChat&) = delete;

    // Published settings.
    int ClientPort() const { return FClientPort; }
    void SetClientPort(int port) { FClientPort = port; }
    std::string ServerName = "Server";       // key under which the address is stored
    std::string FriendlyServerName = "POS";  // used in messages
    std::string ServerAddress = "localhost";
    bool AutoReconnect = false;              // reconnect mode (the shopper link)
    int ReconnectDelayMs = 4444;             // pause before a reconnect attempt
    int ConnectWindowMs = 20000;             // how long TryConnect keeps trying

    // Events. All of them run on the main thread except OnBugTrack and OnDebugLog,
    // which any thread running an exchange may raise.
    std::function<void()> OnDisconnect;
    std::function<bool(std::string& address)> OnGetServerName; // false: the operator gave nothing
    std::function<void(int ms)> OnYieldFor;                    // default: sleep, then AppLock pump
    std::function<void(const std::string&)> OnSplashMessage;   // "PROGRESS¦" lines
    std::function<void(const std::string&)> OnPrintJob;        // pushed "PRINT¦<printer>"
    std::function<std::string()> OnGetStoreNumber;
    std::function<void()> OnItemCacheStale;                    // pushed "STORE¦<store>¦PLU_MANY"
    std::function<void(const std::string&)> OnBugTrack;
    std::function<void(const std::string&)> OnDebugLog;        // timing lines
    std::function<void(const std::string& address)> OnSaveServerAddress; // the link's own: Server.INI
    TChatDialogs Dialogs;

    bool Connected() const { return FConnected; }
    bool WantConnected() const { return FWantConnected; }
    std::string LastSocketError() const;

    // Plain mode: TryConnect. Reconnect mode: keeps trying from now on; one attempt,
    // true at once.
    bool Connect();
    // Attempts for up to ConnectWindowMs; each waits up to 100 x 10 ms for the outcome.
    bool TryConnect();
    // One attempt; its outcome arrives later (Connected, or a socket error).
    void ConnectToServer();
    // Asks the operator until connected; false when the program is to end.
    bool ConnectInteractive();
    void Disconnect();

    // One serialised exchange; timeOut in seconds.
    bool SendQuery(TRxTx& rxTx, int timeOut);
    // Query cut at its line breaks, as one exchange; only its success.
    bool Tx(const std::string& query, int timeOut, bool bugTrack);
    // Runs request as one exchange and hands the reply to load (which rebuilds a table
    // from its DATA block); false when not connected or the exchange failed.
    bool QueryDataSet(const std::string& request, const std::function<bool(const TRxTx&)>& load, int timeOut);

    // The handling of a pushed line (main thread).
    void HandlePushedLine(const std::string& line);
    // Asks for a new server address (OnGetServerName) and keeps it.
    void AskServerAddress();

private:
    struct TConn;
    enum class TSocketErrorKind { General, Send, Receive, Connect, Disconnect };

    void StopMainSocket();
    void MainSocketThread(std::shared_ptr<TConn> conn);
    void ClientSocketError(TSocketErrorKind kind, int code);
    void LostConnection();
    void HandleConnectError();
    void ScheduleReconnect();
    void Yield(int ms);
    void BugTrack(const std::string& text);
    void DebugLog(const std::string& text);
    void SaveServerAddress();
    bool SendQueryInt(TRxTx& rxTx, int timeOut);
    int OpenExchangeSocket(int timeOutMs, std::string& error);
    void PostToMain(std::function<void(TPosChat&)> task);

    int FClientPort = 7524;
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FErrorSeen{false};
    std::atomic<bool> FWantConnected{false};
    bool FAddressAsked = false;
    std::string FCurrentAddress;
    mutable std::mutex FStateLock;      // guards FLastSocketError and the exchange address
    std::string FLastSocketError;
    std::vector<unsigned char> FExchangeAddr; // resolved address of the exchange socket

    std::shared_ptr<TConn> FConn;       // the main socket and its reader thread
    uint64_t FGeneration = 0;           // main thread only
    std::thread FReaderThread;

    std::mutex FBusyLock;
    bool FBusy = false;
    TRxTx* FCurrentRxTx = nullptr;
    TFifo FRxFifo;

    // the pending reconnect (TConnectHelperThread)
    std::mutex FReconnectLock;
    std::condition_variable FReconnectCv;
    bool FReconnectCancel = false;
    bool FReconnectPending = false;
    std::thread FReconnectThread;

    std::shared_ptr<std::atomic<TPosChat*>> FSelf; // lets posted tasks see a destroyed link
};

// The two links of the terminal: the store server (plain mode, port 7524) and the
// frequent-shopper server (reconnect mode, port 7522). Requests of the business layer
// go to the store link; nothing is sent once the program is ending.
class TChatLinks {
public:
    TChatLinks();
    TPosChat PosChat;  // store server
    TPosChat PosShopO; // frequent-shopper server
    std::function<bool()> IsTerminating;

    bool SendQuery(TRxTx& rxTx, int timeOut);
    bool Tx(const std::string& query, int timeOut, bool bugTrack);
    bool TxFmt(std::string_view pattern, std::initializer_list<TRequestArg> args, int timeOut, bool bugTrack);

    // Serves the hub's server events with these links (SendQuery, Tx, GetPosServer,
    // GetPosShopper) and lets both links log, yield, show progress, announce print jobs
    // and ask the operator through the hub. The address prompt (OnGetServerName), the
    // store number and the item-cache flag are set by their owners.
    void AttachTo(TPosGlobals& hub);
};

// Writes address under key in section "Store" of "Server.INI" in the terminal folder.
void WriteServerIni(const std::string& key, const std::string& address);
