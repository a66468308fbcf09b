#pragma once
// The serving loop of the line servers (storepeer, fsserver): terminals keep one socket
// open on port P for pushed lines and open one connection on P + 1 for each exchange.
// A request is gathered with the client's own framing (ZelProtocol::TRequestReader) and
// handed over whole; a malformed or oversized block header or an endless line is answered
// with a STAT error. A reply may be built on another thread (Defer, Deliver). One thread serves every socket without blocking on any: replies and pushes are
// queued and written as each socket takes them, so a caller that stops reading, floods
// the ports or sends an endless line costs only itself.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lineserver {

// A listening socket on address:port (an IPv4 address; empty: 127.0.0.1); -1 on failure.
int Listen(int port, const std::string& address = {});
// Writes every byte; false when the peer went away.
bool SendAll(int fd, const char* data, size_t len);

// The callers a server takes: IPv4 networks, and always this host (127.0.0.1).
class TAllowList {
public:
    // Adds entries "ADDR" or "ADDR/BITS" separated by commas, blanks or line breaks ('#'
    // starts a comment to the end of its line); false, naming the bad entry in error.
    bool Add(std::string_view text, std::string& error);
    // addr in network byte order.
    bool Allows(uint32_t addr) const;

private:
    struct TNet {
        uint32_t Addr, Mask;   // host byte order
    };
    std::vector<TNet> FNets;
};

// Bytes waiting for a socket.
struct TOutput {
    std::string Bytes;
    size_t At = 0;
    std::chrono::steady_clock::time_point Progress;   // when a byte was last taken
    bool Empty() const { return At >= Bytes.size(); }
};

class TLineServer {
public:
    // An exchange connection was accepted; false closes it before reading.
    std::function<bool(int fd)> OnAccept;
    // A whole request arrived on fd: answer it with Reply(fd, ...) (the server writes it
    // and closes fd), or take fd over (close it, or hand it to a thread of its own).
    std::function<void(int fd, std::vector<std::string> lines)> OnRequest;
    // When set, a caller on either port that it does not allow is closed at accept.
    const TAllowList* Callers = nullptr;
    // A line for the server's operator (a refused caller); stderr when unset.
    std::function<void(const std::string&)> OnLog;
    // A request still incomplete after this long is dropped.
    int RequestTimeoutSeconds = 30;
    // A caller that takes no byte of its reply or pushes for this long is dropped.
    int SendTimeoutSeconds = 30;
    // Pushed bytes a terminal may have waiting before it is dropped.
    size_t MaxPushQueueBytes = 1u << 20;
    // A main-port connection with no traffic either way for this long is closed; 0: never.
    int IdleTimeoutSeconds = 0;
    // Connections held at once on each port, and from one address on each port. The
    // descriptor limit lowers the first: a port at its cap is not accepted from until one
    // closes, and a further connection from a full address is closed at accept.
    int MaxConnections = 256;
    int MaxPerAddress = 32;
    // Delivered reply bytes one address may have waiting on its exchanges, those the kernel
    // holds unacknowledged included; a reply beyond it is refused with a STAT error and
    // logged. 0: no bound.
    size_t MaxReplyBytesPerAddress = 0;

    // Serves until poll fails; returns 1 then.
    int Serve(int mainFd, int exchangeFd);
    // Sends the line to every terminal on the main port (from any thread).
    void PushToAll(const std::string& line);
    // Answers an exchange from within OnRequest: bytes are written as the caller takes
    // them, then fd is closed.
    void Reply(int fd, std::string bytes);
    // From within OnRequest: the reply is built elsewhere and given by Deliver later. The
    // exchange stays counted against the caps meanwhile; its reply is its own, whole.
    void Defer(int fd);
    // The reply of a deferred exchange (from any thread): written as Reply writes it.
    void Deliver(int fd, std::string bytes);

private:
    using TClock = std::chrono::steady_clock;
    struct TClient {
        uint32_t Addr = 0;
        TOutput Out;
        TClock::time_point Active;
    };

    // Accepts a connection on a listening socket; -1 when none, or when the caller is
    // refused (addrs: the addresses the port holds now).
    int Accept(int listenFd, const std::vector<uint32_t>& addrs, uint32_t& addr);
    void Log(const std::string& line);
    // Writes what the socket takes now; false when the caller is gone or stalled.
    bool Flush(int fd, TOutput& out, TClock::time_point now) const;
    // Reads an exchange's request; false when the connection is done with here.
    struct TExchange;
    bool ReadExchange(TExchange& x, TClock::time_point now);
    size_t WaitingBytes(const TExchange& x) const;
    bool Sent(TExchange& x, TClock::time_point now);
    bool Drain(TExchange& x, short events, TClock::time_point now);
    void Wake();

    std::mutex FClientsLock;
    std::map<int, TClient> FClients;   // main port
    std::map<int, std::string> FReplies;   // given by OnRequest, taken by the loop
    std::map<int, bool> FDeferred;          // exchanges whose reply Deliver gives
    std::mutex FDeliveredLock;
    std::map<int, std::string> FDelivered;  // given by Deliver, taken by the loop
    int FWake[2] = {-1, -1};
    TClock::time_point FAcceptPause;   // accepting stopped until then (out of descriptors)
};

} // namespace lineserver
