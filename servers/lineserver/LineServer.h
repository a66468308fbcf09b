#pragma once
// The serving loop of the line servers (storepeer, fsserver): terminals keep one socket
// open on port P for pushed lines and open one connection on P + 1 for each exchange.
// A request is gathered with the client's own framing (ZelProtocol::TRequestReader) and
// handed over whole; a malformed block header is answered with a STAT error.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lineserver {

// A listening socket on address:port (an IPv4 address; empty: 127.0.0.1); -1 on failure.
int Listen(int port, const std::string& address = {});
// Writes every byte; false when the peer went away.
bool SendAll(int fd, const char* data, size_t len);

class TLineServer {
public:
    // An exchange connection was accepted; false closes it before reading.
    std::function<bool(int fd)> OnAccept;
    // A whole request arrived on fd: answer it and close fd (the handler may hand both to a
    // thread of its own).
    std::function<void(int fd, std::vector<std::string> lines)> OnRequest;
    // A request still incomplete after this long is dropped.
    int RequestTimeoutSeconds = 30;

    // Serves until poll fails; returns 1 then.
    int Serve(int mainFd, int exchangeFd);
    // Sends the line to every terminal on the main port.
    void PushToAll(const std::string& line);

private:
    std::mutex FClientsLock;
    std::vector<int> FClients;
};

} // namespace lineserver
