#pragma once
// The wristband reader on its serial port (Options:WristbandPort; empty or "None": none).
// A read hands the code, the bytes as upper-case hexadecimal, to the callback and stops.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bpl/sale/ZelSalesScreenServices.h"

class TZELCommDriver;

class TZelKep : public TPosKep {
public:
    TZelKep();
    ~TZelKep() override;
    void Listen(std::function<void(const std::string& Code)> Callback) override;
    // The reader driver's data event.
    void ReaderData(const uint8_t* Buffer, int Count);
    bool Listening() const { return FDriver != nullptr; }

private:
    void Stop();
    std::unique_ptr<TZELCommDriver> FDriver;
    std::function<void(const std::string&)> FCallback;
    bool FInData = false;
};

// The one reader of the program.
TZelKep& PosKep();
