/*
 * Keeps the terminal linked to a server over TCP. A lasting connection carries lines pushed by the
 * server: a reader thread cuts them out of the stream and posts them to the main thread. Requests
 * travel apart from it, on a fresh connection to the next higher port that is closed after the
 * reply, and FBusy lets one such exchange run at a time per link. ConnectToServer must have run
 * first, as it resolves both addresses and requests are refused while FConnected is false.
 * TChatLinks holds two such links and ties their hooks to the hub.
 */
#include "ZelChat.h"
#include "bpl/shell/FailureText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/link/ZelProtocol.h"
#include "common/CardMask.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/IniObjectStorage.h"
#include "common/MainThread.h"
#include "common/TextCodec.h"

// ---------------------------------------------------------------- LastServerStatus

namespace {
// Exchanges may end on worker threads as well as on the main thread, so the status is replaced
// under this lock and handed out as a copy.
std::mutex gStatusLock;
std::string gLastServerStatus;
} // namespace

std::string LastServerStatus() {
    std::lock_guard<std::mutex> l(gStatusLock);
    return gLastServerStatus;
}

void SetLastServerStatus(const std::string& status) {
    std::lock_guard<std::mutex> l(gStatusLock);
    gLastServerStatus = status;
}

bool IsSelfConnection(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return false;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return false;
    return localLen == peerLen && std::memcmp(&local, &peer, localLen) == 0;
}

// ---------------------------------------------------------------- TPosChat

struct TPosChat::TConn {
    // The main thread and the reader thread share the connection through a shared_ptr, so the
    // descriptors close when the last holder lets go and not under a running poll.
    int fd = -1;
    uint64_t generation = 0; // events of an older connection are ignored
    // The reader polls wake[0] next to the socket; a byte written to wake[1] ends a wait that has
    // no timeout.
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    ~TConn() {
        if (fd >= 0) close(fd);
        if (wake[0] >= 0) close(wake[0]);
        if (wake[1] >= 0) close(wake[1]);
    }
};

namespace {
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Resolves host and port, preferring IPv4 as the store servers listen there.
std::vector<unsigned char> Resolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    // An empty host means this machine.
    int rc = getaddrinfo(host.empty() ? "localhost" : host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0 || !res)
        ThrowTold<EPosError>("The server's address in the settings could not be found. The details are in the log.",
                             "Cannot resolve server address " + host + ": " + gai_strerror(rc));
    // Without an IPv4 entry the first address found is used.
    const addrinfo* pick = res;
    for (const addrinfo* a = res; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            pick = a;
            break;
        }
    // The address is copied out as bytes, since freeaddrinfo releases the memory that pick points
    // into.
    std::vector<unsigned char> out(reinterpret_cast<const unsigned char*>(pick->ai_addr),
                                   reinterpret_cast<const unsigned char*>(pick->ai_addr) + pick->ai_addrlen);
    freeaddrinfo(res);
    return out;
}

// Starts a connection without waiting for it. EINPROGRESS counts as started, so the caller has to
// wait for POLLOUT and then read SO_ERROR for the outcome. On -1 err holds the errno and no
// descriptor is left open.
int StartConnect(const std::vector<unsigned char>& addr, int& err) {
    const auto* sa = reinterpret_cast<const sockaddr*>(addr.data());
    int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    int one = 1;
    // Sends short requests at once instead of holding them back to be joined with later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, sa, static_cast<socklen_t>(addr.size())) != 0 && errno != EINPROGRESS) {
        err = errno;
        close(fd);
        return -1;
    }
    err = 0;
    return fd;
}

// Gives poll's own result: 0 on a timeout, below 0 on a failure. A wait cut short by a signal
// starts again.
int PollOne(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int rc = poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        return rc;
    }
}

std::string Quote(const std::vector<std::string>& tx) { return "\"" + (tx.empty() ? std::string() : tx.front()) + "\""; }

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}
} // namespace

TPosChat::TPosChat() : FSelf(std::make_shared<std::atomic<TPosChat*>>(this)) {
    // ServerName is read when the hook runs, so the name TChatLinks sets after construction is the
    // key written.
    OnSaveServerAddress = [this](const std::string& Address) { WriteServerIni(ServerName, Address); };
}

// Both helper threads use members of this object, so they are joined before it goes. Emptying
// FSelf first turns tasks still queued on the main thread into no-ops.
TPosChat::~TPosChat() {
    FWantConnected = false;
    FSelf->store(nullptr);
    {
        std::lock_guard<std::mutex> l(FReconnectLock);
        // Set under the lock, so that the helper cannot miss it between testing the flag and going
        // to sleep.
        FReconnectCancel = true;
    }
    FReconnectCv.notify_all();
    if (FReconnectThread.joinable()) FReconnectThread.join();
    StopMainSocket();
}

std::string TPosChat::LastSocketError() const {
    std::lock_guard<std::mutex> l(FStateLock);
    return FLastSocketError;
}

// The task reaches the link through the shared cell FSelf and not through this: the cell outlives
// the link, and a task that runs after the destructor finds null there and does nothing.
void TPosChat::PostToMain(std::function<void(TPosChat&)> task) {
    auto self = FSelf;
    MainThread::Post([self, task = std::move(task)] {
        if (TPosChat* p = self->load()) task(*p);
    });
}

void TPosChat::BugTrack(const std::string& text) {
    if (OnBugTrack) OnBugTrack(text);
}

void TPosChat::DebugLog(const std::string& text) {
    if (OnDebugLog) OnDebugLog(text);
}

// Waits through the hook if one is set. Otherwise it sleeps, and on the main thread then handles
// waiting messages; a worker leaves the messages alone.
void TPosChat::Yield(int ms) {
    if (OnYieldFor) {
        OnYieldFor(ms);
        return;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (MainThread::IsMain()) AppLock().ProcessMessages();
}

// The order matters: stop is set before the byte is written, so the woken reader sees it and
// returns. FConnected is cleared after the join, when the reader can no longer set it. Without a
// connection the call does no harm and may be repeated.
void TPosChat::StopMainSocket() {
    if (FConn) {
        FConn->stop = true;
        char b = 1;
        ssize_t w = write(FConn->wake[1], &b, 1);
        (void)w;
    }
    if (FReaderThread.joinable()) FReaderThread.join();
    FConn.reset();
    FConnected = false;
}

// Replaces the main connection and returns before the new one stands; the reader thread then sets
// FConnected or FErrorSeen. Throws when the address cannot be resolved or the pipe cannot be made,
// in which case no reader thread is running.
void TPosChat::ConnectToServer() {
    StopMainSocket();
    FErrorSeen = false;
    FConnected = false;
    FCurrentAddress = ServerAddress;
    auto mainAddr = Resolve(ServerAddress, FClientPort);
    // Requests use the port above the main one: 7524 for pushed lines gives 7525 for requests.
    // Resolving it here spares a name lookup for each exchange.
    auto exchangeAddr = Resolve(ServerAddress, FClientPort + 1);
    {
        std::lock_guard<std::mutex> l(FStateLock);
        FExchangeAddr = std::move(exchangeAddr);
    }
    auto conn = std::make_shared<TConn>();
    // Reports still queued from an earlier connection carry a lower number and are dropped on the
    // main thread.
    conn->generation = ++FGeneration;
    if (pipe2(conn->wake, O_CLOEXEC | O_NONBLOCK) != 0) throw EPosError("Cannot make a pipe for the server link");
    int err = 0;
    conn->fd = StartConnect(mainAddr, err);
    FConn = conn;
    FReaderThread = std::thread(&TPosChat::MainSocketThread, this, conn);
    (void)err; // a failed start is reported by the reader thread like any other
}

// Body of the reader thread, for one connection: waits for the connect to end, checks its outcome,
// then reads until the connection is lost or stop is set. Hooks are not called from here; what
// concerns them is posted to the main thread.
void TPosChat::MainSocketThread(std::shared_ptr<TConn> conn) {
    const uint64_t generation = conn->generation;
    auto report = [&](TSocketErrorKind kind, int code) {
        // Set at once on this thread, so that the wait in TryConnect ends without depending on the
        // posted task.
        FErrorSeen = true;
        PostToMain([kind, code, generation](TPosChat& c) {
            if (generation == c.FGeneration) c.ClientSocketError(kind, code);
        });
    };
    if (conn->fd < 0) {
        report(TSocketErrorKind::Connect, ECONNREFUSED);
        return;
    }
    // POLLOUT reports the end of the connect attempt; the pipe lets StopMainSocket break off the
    // wait.
    pollfd p[2] = {{conn->fd, POLLOUT, 0}, {conn->wake[0], POLLIN, 0}};
    for (;;) {
        int rc = poll(p, 2, -1);
        if (rc < 0 && errno == EINTR) continue;
        break;
    }
    if (conn->stop) return;
    // A writable socket tells that the attempt is over, not that it succeeded. SO_ERROR gives the
    // outcome, 0 meaning connected.
    int soErr = 0;
    socklen_t len = sizeof soErr;
    getsockopt(conn->fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) {
        report(TSocketErrorKind::Connect, soErr);
        return;
    }
    // With the server down, a reconnect may join its socket to itself and would hold the
    // server's port: that is no connection.
    if (IsSelfConnection(conn->fd)) {
        report(TSocketErrorKind::Connect, ECONNREFUSED);
        return;
    }
    FConnected = true;

    // Holds the bytes after the last CR LF from one read to the next, as a read may end inside a
    // line: "STO" followed by "RE" and CR LF yields one line.
    std::string pending;
    char buf[4096];
    p[0].events = POLLIN;
    for (;;) {
        int rc = poll(p, 2, -1);
        if (rc < 0 && errno == EINTR) continue;
        if (conn->stop) return;
        ssize_t n = recv(conn->fd, buf, sizeof buf, 0);
        // The socket is non-blocking, so a wake-up without data is no loss; the loop goes back to
        // poll.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n > 0) {
            pending.append(buf, static_cast<size_t>(n));
            size_t at;
            while ((at = pending.find("\r\n")) != std::string::npos) {
                std::string piece = pending.substr(0, at);
                pending.erase(0, at + 2);
                if (!piece.empty()) PostToMain([piece](TPosChat& c) { c.HandlePushedLine(piece); });
            }
            // Measured after the complete lines have been cut off, so the limit applies to the
            // unfinished rest.
            if (pending.size() <= ZelProtocol::kMaxLineBytes) continue;
            // an endless line: the connection is lost, and found again by the reconnect
            PostToMain([](TPosChat& c) {
                c.BugTrack("TPosChat: a pushed line longer than " + std::to_string(ZelProtocol::kMaxLineBytes) + " bytes from " +
                         c.FCurrentAddress + "; connection dropped");
            });
            // Emptied so that the cut-off text is not posted as a final line below.
            pending.clear();
        }
        // closed or failed: a final piece without CR LF is a line too
        if (!pending.empty()) PostToMain([pending](TPosChat& c) { c.HandlePushedLine(pending); });
        if (conn->stop) return;
        // The exchange marks the link as down before the main thread hears of it, so requests are
        // refused from here on. The generation test then ignores the loss if a newer connection
        // has taken over or Disconnect was called.
        if (FConnected.exchange(false))
            PostToMain([generation](TPosChat& c) {
                if (generation == c.FGeneration) c.LostConnection();
            });
        return;
    }
}

// Keeps and logs the error, then starts the recovery if the link reconnects by itself and is still
// wanted. Without AutoReconnect it ends there, and TryConnect notices the failure through
// FErrorSeen.
void TPosChat::ClientSocketError(TSocketErrorKind kind, int code) {
    FErrorSeen = true;
    std::string text;
    switch (kind) {
    case TSocketErrorKind::General: text = "General Error"; break;
    case TSocketErrorKind::Send: text = "Send Error"; break;
    case TSocketErrorKind::Receive: text = "Receive Error"; break;
    case TSocketErrorKind::Connect: text = "Error connecting to: " + FCurrentAddress; break;
    case TSocketErrorKind::Disconnect: text = "Disconnect Error"; break;
    }
    {
        std::lock_guard<std::mutex> l(FStateLock);
        FLastSocketError = text;
    }
    BugTrack("TPosChat.ClientSocketError: " + std::to_string(code) + " " + text);
    if (AutoReconnect && kind != TSocketErrorKind::Disconnect && FWantConnected) {
        AppLock().RestoreHandler();
        HandleConnectError();
    }
}

// With AutoReconnect the loss is repaired by a delayed attempt and OnDisconnect is not called;
// without it the owner is told and has to act.
void TPosChat::LostConnection() {
    if (!AutoReconnect) {
        if (OnDisconnect) OnDisconnect();
        return;
    }
    if (FWantConnected) ScheduleReconnect();
}

void TPosChat::HandleConnectError() {
    FWantConnected = true;
    // While the dialogs are held the question is put off to a later failure. The flag goes up
    // before the dialog opens, so an error arriving meanwhile does not open a second one.
    if (!FAddressAsked && !Dialogs.IsHeld()) {
        FAddressAsked = true;
        const std::string text = "Is the " + FriendlyServerName + " server address valid?\r\n\r\nPress YES to confirm.\r\n"
                                 "Press NO to enter server address.";
        // The question is whether the address is valid, so a No leads to the entry of a new one.
        // With no dialog set the address stays.
        if (Dialogs.YesNo && !Dialogs.YesNo(text, "Cannot find server " + FriendlyServerName)) AskServerAddress();
    }
    ScheduleReconnect();
}

// A cancelled or blank entry leaves both the address in use and the saved one alone. A new address
// takes effect at the next ConnectToServer.
void TPosChat::AskServerAddress() {
    std::string address = ServerAddress;
    if (!OnGetServerName || !OnGetServerName(address)) return;
    address = Trim(address);
    if (address.empty()) return;
    ServerAddress = address;
    SaveServerAddress();
}

void TPosChat::SaveServerAddress() {
    if (OnSaveServerAddress) OnSaveServerAddress(ServerAddress);
}

// The connect helper: waits, then hands one attempt to the main thread. One is
// pending at a time; destroying the link cancels it.
void TPosChat::ScheduleReconnect() {
    std::thread old;
    {
        std::lock_guard<std::mutex> l(FReconnectLock);
        // Further losses during the delay add no attempts, and after the destructor has begun no
        // new helper starts.
        if (FReconnectPending || FReconnectCancel) return;
        FReconnectPending = true;
        old = std::move(FReconnectThread);
    }
    // The previous helper has already cleared FReconnectPending, so this join is short. It is
    // needed because a std::thread destroyed while joinable ends the program.
    if (old.joinable()) old.join();
    const int delay = ReconnectDelayMs;
    FReconnectThread = std::thread([this, delay] {
        std::unique_lock<std::mutex> l(FReconnectLock);
        // Gives false when the delay has run out and true when the destructor cancels the wait.
        bool cancelled = FReconnectCv.wait_for(l, std::chrono::milliseconds(delay), [this] { return FReconnectCancel; });
        FReconnectPending = false;
        if (cancelled) return;
        l.unlock();
        PostToMain([](TPosChat& c) {
            // Disconnect may have been called during the delay or while this task was queued.
            if (!c.FWantConnected) return;
            try {
                c.ConnectToServer();
            } catch (const std::exception& e) {
                c.BugTrack(std::string("TPosChat.ConnectToServer: ") + e.what());
                // Leads back to ScheduleReconnect, so the attempts go on for as long as
                // AutoReconnect and FWantConnected hold.
                c.ClientSocketError(TSocketErrorKind::Connect, 0);
            }
        });
    });
}

// With AutoReconnect the result true means that connecting has begun, not that it has succeeded;
// test FConnected for that. Without it the call waits for the outcome in TryConnect.
bool TPosChat::Connect() {
    if (!AutoReconnect) return TryConnect();
    FWantConnected = true;
    try {
        ConnectToServer();
    } catch (const std::exception& e) {
        BugTrack(std::string("TPosChat.ConnectToServer: ") + e.what());
        ClientSocketError(TSocketErrorKind::Connect, 0);
    }
    return true;
}

// Tries again until the link stands or ConnectWindowMs has passed since the first try. An
// exception, such as an address that does not resolve, ends the tries at once. A connection
// refused after 10 ms is stretched to 250 ms, which makes about four tries a second.
bool TPosChat::TryConnect() {
    const int64_t first = TClock::TickMs();
    do {
        const int64_t attempt = TClock::TickMs();
        try {
            ConnectToServer();
        } catch (const std::exception& e) {
            BugTrack(std::string("TPosChat.ConnectToServer: ") + e.what());
            return false;
        }
        // Up to 100 waits of 10 ms, about a second, cut short as soon as the reader thread sets
        // either flag.
        for (int i = 0; i < 100 && !FConnected && !FErrorSeen; ++i) Yield(10);
        if (!FConnected) FCurrentAddress.clear();
        DebugLog("TPosChat.ConnectToServer");
        if (FConnected) break;
        // a refused connection comes back at once; do not spin through the window
        while (TClock::TickMs() - attempt < 250 && TClock::TickMs() - first <= ConnectWindowMs) Yield(10);
    } while (!FConnected && TClock::TickMs() - first <= ConnectWindowMs);
    return FConnected;
}

// Asks, connects and asks again until the link stands or the user gives up. True comes with a
// standing link and its address saved, false after Dialogs.Terminate has been called where set.
bool TPosChat::ConnectInteractive() {
    const std::string caption = "Cannot find server " + FriendlyServerName;
    auto terminate = [&] {
        if (Dialogs.Terminate) Dialogs.Terminate();
        return false;
    };
    for (;;) {
        const std::string ask = "Has the " + FriendlyServerName + " server been started?\r\n\r\n"
                                "Press YES once the server has started.\r\nPress NO to enter server address.\r\n"
                                "Press Cancel to quit program.";
        // 6 stands for yes and goes on with the present address, 7 for no and asks for another.
        // Other answers quit, among them the 2 used when no dialog is set.
        int answer = Dialogs.YesNoCancel ? Dialogs.YesNoCancel(ask, caption) : 2;
        if (answer != 6 && answer != 7) return terminate();
        if (answer == 7) {
            for (;;) {
                std::string address = ServerAddress;
                bool given = OnGetServerName && OnGetServerName(address);
                address = Trim(address);
                if (given && !address.empty()) {
                    ServerAddress = address;
                    break;
                }
                const std::string abort = "Abort program?\r\n\r\nPress YES to abort.\r\nPress NO to try again.";
                // With no dialog to ask, the entry loop ends here instead of repeating without
                // end.
                if (!Dialogs.YesNo || Dialogs.YesNo(abort, caption)) return terminate();
            }
        }
        if (Dialogs.ShowWait)
            Dialogs.ShowWait("Connecting to " + FriendlyServerName + " server at: \r\n" + ServerAddress, "Please Wait");
        bool ok = Connect();
        if (Dialogs.HideWait) Dialogs.HideWait();
        // Connect may return true while the attempt is still under way, hence the second test. An
        // address is saved here after it has led to a connection, so a mistyped one is not kept.
        if (ok && FConnected) {
            SaveServerAddress();
            return true;
        }
    }
}

void TPosChat::Disconnect() {
    // Makes a reconnect that is already waiting or posted give up when its turn comes.
    FWantConnected = false;
    ++FGeneration; // what the closed socket still reports is of no interest
    StopMainSocket();
}

// Runs on the main thread for a line from the reader. PRINT and STORE lines are acted on and
// others are dropped.
void TPosChat::HandlePushedLine(const std::string& raw) {
    std::string line = Trim(raw);
    if (line.empty()) return;
    auto fields = ZelProtocol::SplitFields(line);
    if (fields[0] == "PRINT") {
        // Hands over the whole rest after the first separator, so separators inside it are kept.
        if (fields.size() > 1 && OnPrintJob) OnPrintJob(line.substr(line.find(kFieldSep) + 1));
    } else if (fields[0] == "STORE") {
        // A STORE line counts when it has at least three fields and names this terminal's store.
        if (fields.size() < 3 || !OnGetStoreNumber || fields[1] != OnGetStoreNumber()) return;
        // Finds the second separator; the comparison then covers the whole rest of the line, so
        // PLU_MANY followed by a further field does not match.
        size_t second = line.find(kFieldSep, line.find(kFieldSep) + 1);
        if (line.substr(second + 1) == "PLU_MANY" && OnItemCacheStale) OnItemCacheStale();
    }
}

// Sends the lines of query as one request and reports whether the server said OK; the reply itself
// is discarded. When the link is down it returns before SendQuery, so the last server status stays
// as it was.
bool TPosChat::Tx(const std::string& query, int timeOut, bool bugTrack) {
    if (!FConnected) {
        if (bugTrack) BugTrack("TPosChat.Tx:Server not connected");
        return false;
    }
    TRxTx rxTx;
    for (auto& line : ZelProtocol::SplitLines(query)) rxTx.AddTx(std::move(line));
    return SendQuery(rxTx, timeOut);
}

bool TPosChat::QueryDataSet(const std::string& request, const std::function<bool(const TRxTx&)>& load, int timeOut) {
    if (!FConnected) return false;
    TRxTx rxTx;
    rxTx.AddTx(request);
    if (!SendQuery(rxTx, timeOut)) return false;
    // The exchange is over and FBusy is clear by now, so load may send a request of its own. Its
    // result becomes the result of the call.
    return load ? load(rxTx) : true;
}

// Callers on several threads share FRxFifo and FCurrentRxTx, so they queue here until FBusy is
// clear. The main thread goes on handling messages while it waits. After the exchange the status
// is kept for LastServerStatus: empty on success, the failure text otherwise.
bool TPosChat::SendQuery(TRxTx& rxTx, int timeOut) {
    const bool onMain = MainThread::IsMain();
    for (;;) {
        {
            std::lock_guard<std::mutex> l(FBusyLock);
            if (!FBusy) {
                FBusy = true;
                break;
            }
        }
        if (onMain) AppLock().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Releases the link on every way out, an exception included. FCurrentRxTx is cleared before
    // FBusy, so the next caller finds it null.
    struct TRelease {
        TPosChat& c;
        ~TRelease() {
            c.FCurrentRxTx = nullptr;
            std::lock_guard<std::mutex> l(c.FBusyLock);
            c.FBusy = false;
        }
    } release{*this};
    assert(FCurrentRxTx == nullptr);
    FCurrentRxTx = &rxTx;
    FRxFifo.Clear();
    // Clearing the reply and its marks lets the caller send the same TRxTx again.
    rxTx.Rx.clear();
    rxTx.Cursor = 0;
    rxTx.Sent = rxTx.Answered = false;

    if (SendQueryInt(rxTx, timeOut)) {
        SetLastServerStatus({});
        return true;
    }
    // a server's status of any length is cut before it is kept, logged or shown
    const std::string stat = BoundedLogText(rxTx.GetStat());
    SetLastServerStatus(stat);
    BugTrack(stat);
    // onMain is tested first, so a worker neither opens a dialog nor reads the configuration.
    if (onMain && Dialogs.MessageOk && !Dialogs.IsHeld() && Config().Debug.Enabled)
        Dialogs.MessageOk(stat, FriendlyServerName + " Server error");
    return false;
}

// Opens the connection for one exchange and waits up to timeOutMs for it. The caller owns the
// descriptor and must close it; on -1 nothing is left open and error holds the reason.
int TPosChat::OpenExchangeSocket(int timeOutMs, std::string& error) {
    std::vector<unsigned char> addr;
    {
        std::lock_guard<std::mutex> l(FStateLock);
        // Copied under the lock, as ConnectToServer may replace the address while a worker is
        // here.
        addr = FExchangeAddr;
    }
    if (addr.empty()) {
        error = "no server address";
        return -1;
    }
    int err = 0;
    int fd = StartConnect(addr, err);
    if (fd < 0) {
        error = std::strerror(err);
        return -1;
    }
    if (PollOne(fd, POLLOUT, std::max(timeOutMs, 1)) <= 0) {
        error = "connection timed out";
        close(fd);
        return -1;
    }
    int soErr = 0;
    socklen_t len = sizeof soErr;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) {
        error = std::strerror(soErr);
        close(fd);
        return -1;
    }
    return fd;
}

// One whole exchange: check the request, connect, send, and read until the reply is complete. True
// means a reply whose status is OK. On false, Rx holds either the server's own status or the line
// made by fail, so SendQuery can read both through GetStat.
bool TPosChat::SendQueryInt(TRxTx& rxTx, int timeOut) {
    // Every failure without a status of the server's own carries one that names the request.
    auto fail = [&](const std::string& why) {
        rxTx.Rx.clear();
        rxTx.Rx.push_back("STAT" + std::string(kFieldSepStr) + Quote(rxTx.Tx) + ": " + why);
        return false;
    };
    if (rxTx.Tx.empty()) return fail("Empty request");
    for (const auto& line : rxTx.Tx)
        if (line.find_first_of("\r\n") != std::string::npos) return fail("Request line holds a line break");
    if (!FConnected) return fail("Server not connected");
    FErrorSeen = false;
    const bool onMain = MainThread::IsMain();
    // the client configuration belongs to the main thread; workers always block
    const bool nonBlocking = onMain && Config().Debug.UseNonBlockingSockets;
    // timeOut is in seconds, and a negative one counts as 0: 30 gives 30000 ms. Connecting,
    // sending and receiving get this span one after the other, so a call can last about three
    // times as long.
    const int timeOutMs = std::max(timeOut, 0) * 1000;

    int fd = -1;
    for (;;) {
        std::string error;
        fd = OpenExchangeSocket(timeOutMs, error);
        if (fd >= 0) break;
        BugTrack("TPosChat.SendQueryInt: " + error);
        // Repeats the connect for as long as the user answers yes. A worker, or a link whose
        // dialogs are held, has nobody to ask and fails at once.
        if (onMain && Dialogs.YesNo && !Dialogs.IsHeld() && Dialogs.YesNo("Failed to connect to server. Try again?", "Error"))
            continue;
        return fail("The server did not answer (the details are in the log)");   // the log has the reason
    }
    struct TCloser {
        int fd;
        ~TCloser() { close(fd); }
    } closer{fd};

    // sending
    const bool logTiming = rxTx.Tx.front().find("PRINT\xA6") == std::string::npos;
    const std::string bytes = ZelProtocol::EncodeRequest(rxTx.Tx);
    const int64_t sendDeadline = TClock::TickMs() + std::max(timeOutMs, 1);
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error code instead of a
        // signal that would end the program. A send may take part of the bytes, so sent marks
        // where the next one starts.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full send buffer shows as EAGAIN; the wait for room lasts no longer than what is
            // left of the deadline.
            int64_t left = sendDeadline - TClock::TickMs();
            if (left > 0 && PollOne(fd, POLLOUT, static_cast<int>(left)) > 0) continue;
        }
        break;
    }
    if (sent != bytes.size()) {
        BugTrack(rxTx.Tx.size() == 1 ? "SecondSocket.Socket.SendText failed" : "SecondSocket.Socket.SendStream failed");
        return fail("Send error");
    }
    // Sent without Answered tells the caller that the request went out but no complete reply came,
    // so the server may or may not have acted on it.
    rxTx.Sent = true;
    // Requests whose first line holds PRINT and the byte A6 stay out of the debug log, both here
    // and after the reply.
    if (logTiming) DebugLog("TPosChat.SendData " + JoinLines(rxTx.Tx));

    // receiving
    auto progress = [this](const std::string& text) {
        // A worker passes the text on to the main thread. The hook is tested again there, as it
        // may have been taken off in the meantime.
        if (!OnSplashMessage) return;
        if (MainThread::IsMain()) {
            OnSplashMessage(text);
        } else {
            PostToMain([text](TPosChat& c) {
                if (c.OnSplashMessage) c.OnSplashMessage(text);
            });
        }
    };
    // One deadline for the whole reply, which arriving bytes do not extend. With a timeOut of 0
    // the first pass already fails.
    const int64_t deadline = TClock::TickMs() + timeOutMs;
    char buf[16384];
    for (;;) {
        int64_t left = deadline - TClock::TickMs();
        if (left <= 0) {
            if (nonBlocking) BugTrack("Timeout occured in the non-blocking socket");
            return fail("Server timed out");
        }
        // In non-blocking mode the wait is cut into slices of up to 10 ms, with messages handled
        // in between. Otherwise one wait takes the time that is left.
        int slice = static_cast<int>(nonBlocking ? std::min<int64_t>(left, 10) : left);
        int rc = PollOne(fd, POLLIN, slice);
        if (rc == 0) {
            if (nonBlocking) AppLock().ProcessMessages();
            continue;
        }
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) {
            int e = errno;
            BugTrack("SecondSocket.Socket.ReceiveBuf error " + std::to_string(e));
            BugTrack(std::string("SecondSocket.Socket.ReceiveBuf: ") + std::strerror(e));
            return fail("The connection to the server failed during the reply (the details are in the log)");
        }
        // The end of a reply is told by its content, so a close that comes before Complete is a
        // failure.
        if (n == 0) return fail("Server closed the connection before the reply was complete");
        FRxFifo.Write(buf, static_cast<size_t>(n));
        // Bytes gather in FRxFifo across reads; a result other than Malformed or Complete means
        // that more are needed.
        TReplyProgress r = ProcessReplyBytes(FRxFifo, rxTx, progress);
        if (r == TReplyProgress::Malformed) return fail("Malformed server reply");
        if (r == TReplyProgress::Complete) break;
    }
    // Marks a complete reply, whether or not its status is OK.
    rxTx.Answered = true;
    if (logTiming) {
        if (rxTx.Rx.empty())
            DebugLog("TPosChat.EndReceive Empty");
        else
            DebugLog("TPosChat.EndReceive (" + std::to_string(rxTx.Rx.size()) + ")\r\n" + JoinLines(rxTx.Rx));
    }
    const std::string stat = rxTx.GetStat();
    // The byte after OK is part of the test, so a status such as OKAY is no success.
    return stat.compare(0, 3, "OK\xA6") == 0;
}

// ---------------------------------------------------------------- TChatLinks

TChatLinks::TChatLinks() {
    // With the request port one above the client port, the two links use 7524 and 7525, and 7522
    // and 7523, without overlap.
    PosChat.SetClientPort(7524);
    PosChat.ServerName = "Server";
    PosChat.FriendlyServerName = "POS";
    PosShopO.SetClientPort(7522);
    PosShopO.ServerName = "ShopServer";
    PosShopO.FriendlyServerName = "Shopper";
    // Connect on this link returns without waiting and retries in the background.
    PosShopO.AutoReconnect = true;
}

// Requests made here go to PosChat; PosShopO has to be called directly. Once the program is ending
// they are refused, and the last server status is left unchanged.
bool TChatLinks::SendQuery(TRxTx& rxTx, int timeOut) {
    if (IsTerminating && IsTerminating()) return false;
    return PosChat.SendQuery(rxTx, timeOut);
}

bool TChatLinks::Tx(const std::string& query, int timeOut, bool bugTrack) {
    if (IsTerminating && IsTerminating()) return false;
    return PosChat.Tx(query, timeOut, bugTrack);
}

bool TChatLinks::TxFmt(std::string_view pattern, std::initializer_list<TRequestArg> args, int timeOut, bool bugTrack) {
    return Tx(FormatRequest(pattern, args), timeOut, bugTrack);
}

// The hub's hooks hold this and the links' hooks hold the hub, as plain pointers, so both objects
// must live for as long as a hook can still be called.
void TChatLinks::AttachTo(TPosGlobals& hub) {
    hub.OnSendQuery = [this](TRxTx& rxTx, int timeOut) { return SendQuery(rxTx, timeOut); };
    hub.OnTx = [this](const std::string& query, int timeOut, bool bugTrack) { return Tx(query, timeOut, bugTrack); };
    hub.OnGetPosServer = [this] { return &PosChat; };
    hub.OnGetPosShopper = [this] { return &PosShopO; };
    TPosGlobals* h = &hub;
    for (TPosChat* link : {&PosChat, &PosShopO}) {
        link->OnBugTrack = [h](const std::string& text) { h->BugTrack(text); };
        link->OnDebugLog = [h](const std::string& text) {
            // Debug lines from worker threads are dropped here, while BugTrack above passes lines
            // on from whatever thread calls it.
            if (MainThread::IsMain()) h->DebugLog(text);
        };
        link->OnSplashMessage = [h](const std::string& text) { h->SplashMessage(text); };
        link->OnPrintJob = [h](const std::string& printer) {
            if (h->OnPrintJob) h->OnPrintJob(printer);
        };
        link->OnYieldFor = [h](int ms) { h->YieldFor(ms); };
        link->Dialogs.YesNo = [h](const std::string& text, const std::string& caption) { return h->MessageYesNo(text, caption); };
        link->Dialogs.YesNoCancel = [h](const std::string& text, const std::string& caption) {
            // ConnectInteractive takes the 2 as a wish to quit.
            return h->OnMessageCancelYesNo ? h->OnMessageCancelYesNo(text, caption) : 2;
        };
        link->Dialogs.MessageOk = [h](const std::string& text, const std::string& caption) { h->MessageOk(text, caption); };
        link->Dialogs.ShowWait = [h](const std::string& text, const std::string& caption) { h->MessageWait(text, caption); };
        link->Dialogs.HideWait = [h] { h->MessageHide(); };
        link->Dialogs.Terminate = [h] { h->Terminate(); };
    }
}

// ---------------------------------------------------------------- Server.INI

void WriteServerIni(const std::string& key, const std::string& address) {
    // A line break would end the value early and let the rest stand as a line of its own in the
    // file.
    if (address.find_first_of("\r\n") != std::string::npos)
        throw EPosError("A server address may not hold a line break");
    // The links share one file and one section, under different keys: PosChat saves under Server
    // and PosShopO under ShopServer.
    TIniFile ini(ResolveFileName(TerminalDir(), "Server.INI"));
    ini.WriteString("Store", key, address);
    ini.UpdateFile();
}
