#pragma once
// Byte reads and writes at x86 I/O ports, for the cash drawers wired to a Super-I/O or
// a board register. The program uses ioperm/inb/outb (root only); tests install a
// recording stand-in through SetIoPortsFactory.
#include <cstdint>
#include <functional>
#include <memory>

class TIoPorts {
public:
    virtual ~TIoPorts() = default;
    // True when the ports can be used (permission granted).
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual uint8_t In(uint16_t Port) = 0;
    virtual void Out(uint16_t Port, uint8_t Value) = 0;
    virtual void Pause(int Ms) = 0;
};

// A new access object: the factory set last, else the real ports.
std::unique_ptr<TIoPorts> MakeIoPorts();
// Empty restores the real ports.
void SetIoPortsFactory(std::function<std::unique_ptr<TIoPorts>()> Factory);
