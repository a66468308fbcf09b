#pragma once
// What the receipt printer's OnPrintValidation asks of the print preview form while a
// sale's receipt prints: item stubs (one print-queue job per line that asks for them, the
// stub count as copies, on the printer of Print:Port11) and the validation slip (tenders
// and validated lines on the serial slip printer of Print:Port2, written directly).
#include <memory>
#include <string>

#include "common/Currency.h"

class TPosPrinter;
class TSellItem;
class TZELCommDriver;

class TPrintValidation {
public:
    static constexpr const char* kUnit = "ZelPrintValidation";
    // The slip printer's owner in the port registry.
    static constexpr const char* kSlipOwner = "PrintValidationSlip";

    explicit TPrintValidation(TPosPrinter& Printer) : FPrinter(Printer) {}
    ~TPrintValidation();

    // Stubs, then the slip, for the current sale.
    void PosPrinterPrintValidation();
    void PrintStubs();
    void PrintValidationSlip();

    // Print:StubSize applied to a stub text.
    static std::string StubSizeText(const std::string& Text);
    // The quantity as "%.3f" without trailing zeros and point: 1.500 "1.5", 2.000 "2".
    static std::string QuantityText(Currency Qty);

private:
    void PrintStubHeader();
    void PrintStubHeaderLine(int N);
    void WriteSlipLine(const std::string& Text);
    void WriteSlipRaw(const std::string& Text);
    void StartSlip();
    void SlipItem(TSellItem& Line);

    TPosPrinter& FPrinter;
    std::string FStubJob;
    std::unique_ptr<TZELCommDriver> FSlip;
    bool FSlipWritten = false;
};
