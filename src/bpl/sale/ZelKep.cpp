/*
 * Waits on a serial port for one wristband read and passes it on as hexadecimal text. Listen opens
 * the driver, whose data event runs ReaderData, which calls the callback and then Stop. FInData
 * marks that event, so that Stop can tell whether it may destroy the driver at once.
 */
#include "bpl/sale/ZelKep.h"

#include "bpl/print/ZelCommDrv.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "common/MainThread.h"

TZelKep::TZelKep() = default;
TZelKep::~TZelKep() = default;

TZelKep& PosKep() {
    static TZelKep kep;
    return kep;
}

void TZelKep::Stop() {
    FCallback = nullptr;
    if (!FDriver) return;
    if (FInData) {
        // The driver is still inside its own data event: it goes once that returns.
        std::shared_ptr<TZELCommDriver> doomed(FDriver.release());
        MainThread::Post([doomed] {});
        return;
    }
    FDriver.reset();
}

void TZelKep::Listen(std::function<void(const std::string& Code)> Callback) {
    const std::string port = LIni ? LIni->ReadStringSetting(51) : std::string();
    // Runs before any check, so Listen with an empty callback simply ends the current listening.
    Stop();
    if (!Callback || port.empty() || port == "None") return;
    FDriver = std::make_unique<TZELCommDriver>(port, true, "Wristband");
    FDriver->OnData = [this](const uint8_t* Buffer, int Count) { ReaderData(Buffer, Count); };
    FDriver->Open();
    FCallback = std::move(Callback);
    TDM::BugTrack("KEP: Set to " + port);
}

void TZelKep::ReaderData(const uint8_t* Buffer, int Count) {
    // The code is a credential: the log gets its length only.
    TDM::BugTrack("KEP: Got response size=" + std::to_string(Count));
    if (!FCallback || Count <= 0) return;
    static const char kHex[] = "0123456789ABCDEF";
    std::string code;
    for (int i = 0; i < Count; ++i) {
        code += kHex[Buffer[i] >> 4];
        code += kHex[Buffer[i] & 0x0F];
    }
    // A copy is called because Stop, reached from within the callback, clears FCallback. Bytes 0A
    // 1F arrive there as "0A1F".
    auto callback = FCallback;
    FInData = true;
    try {
        callback(code);
    } catch (...) {
        FInData = false;
        Stop();
        throw;
    }
    // FInData is still set here, so Stop posts the driver away instead of deleting it inside its
    // own event.
    Stop();
    FInData = false;
}
