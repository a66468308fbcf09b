/*
 * Gives byte access to x86 I/O ports through an object from MakeIoPorts, which an installed
 * factory can replace. Open must succeed first: until then In returns 0 and Out does nothing, and
 * on other processors this is always so.
 */
#include "platform/IoPorts.h"

#include <chrono>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define POS_HAVE_IOPORTS 1
#endif

namespace {

class TRealIoPorts : public TIoPorts {
public:
    ~TRealIoPorts() override { Close(); }
    bool Open() override {
#ifdef POS_HAVE_IOPORTS
        // Permission is asked port by port; the Super-I/O pair tells whether we have any.
        FOpen = ::ioperm(0x2E, 2, 1) == 0;
#endif
        return FOpen;
    }
    void Close() override {
#ifdef POS_HAVE_IOPORTS
        if (FOpen) ::ioperm(0x2E, 2, 0);
#endif
        FOpen = false;
    }
    uint8_t In(uint16_t Port) override {
#ifdef POS_HAVE_IOPORTS
        // Permission is asked for the very port on each access; a refusal reads as 0.
        if (FOpen && ::ioperm(Port, 1, 1) == 0) return ::inb(Port);
#endif
        (void)Port;
        return 0;
    }
    void Out(uint16_t Port, uint8_t Value) override {
#ifdef POS_HAVE_IOPORTS
        // outb takes the value first and the port second.
        if (FOpen && ::ioperm(Port, 1, 1) == 0) ::outb(Value, Port);
#endif
        (void)Port;
        (void)Value;
    }
    void Pause(int Ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

private:
    bool FOpen = false;
};

// Guards gFactory, and is held while the factory runs, so a factory must not call MakeIoPorts or
// SetIoPortsFactory itself.
std::mutex gLock;
std::function<std::unique_ptr<TIoPorts>()> gFactory;

} // namespace

std::unique_ptr<TIoPorts> MakeIoPorts() {
    std::lock_guard<std::mutex> l(gLock);
    if (gFactory) return gFactory();
    return std::make_unique<TRealIoPorts>();
}

void SetIoPortsFactory(std::function<std::unique_ptr<TIoPorts>()> Factory) {
    std::lock_guard<std::mutex> l(gLock);
    gFactory = std::move(Factory);
}
