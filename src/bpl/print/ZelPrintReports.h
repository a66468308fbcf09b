#pragma once
// The print preview form's own receipts and reports, without the form: the layby payment
// receipt and refund slip, the shopper membership and deposit receipts, the open-sales
// report and the time and attendance report with the clean-up of the clerk time log.
// They print on the receipt printer, 40 columns, and show in the preview through the
// printer's own preview events when Print:Output1 is "Screen" or "Both".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

class TPosPrinter;
class TDbfTable;

class TPrintReports {
public:
    static constexpr const char* kUnit = "ZelPrintReports";

    explicit TPrintReports(TPosPrinter& Printer);

    // The open sales' names in the server's order (the tables screen's list).
    std::function<std::vector<std::string>()> GetSuspendedNames;
    // Loads the current sale from a layby's POSLINE rows: the journal's loader.
    std::function<void(TDbfTable& Lines)> LoadSaleLines;

    // --- layby ---
    void ReprintSaleTo(int Copies, bool Reprint, TDbfTable& Lines);
    void ReprintSale(bool Reprint, TDbfTable& Lines);
    // The deleted layby as it stood before the refund took its row away.
    struct TLaybyRefundSlip {
        std::string Number;
        TDateTime Date;
        Currency Total;
        Currency Refund;    // all that was paid back
        Currency Dollars;   // of it, the shopper dollars given back to the member
    };
    void PrintLaybyRefund(int Copies, const TLaybyRefundSlip& Slip);
    void PrintLaybyRefundBody(const TLaybyRefundSlip& Slip);

    // --- frequent shopper ---
    void BeginShopperReceipt(int Copies, bool Reprint);
    void EndShopperReceipt(int Copies);
    void PrintShopperTenders();
    void PrintMembershipReceipt(int Copies, bool Reprint);
    void PrintShopperDepositReceipt(int Copies, bool Reprint);

    // --- open sales ---
    void PrintOpenSalesReport();
    void PrintOpenSalesBody();
    void PrintOpenSalesList(bool Fetch);

    // --- time and attendance ---
    void PrintAttendanceReport();
    // Export lines go to List instead of the printout when it is given.
    void PrintAttendanceLines(std::vector<std::string>* List = nullptr);
    // Deletes the closed entries the last report printed, then packs the log. The number
    // of them held by another process, left for the next time.
    int PackClerkLog();

    // "Open Tables Report", "Open Clerk Sales Report" or "Open Sales Report" by industry.
    static std::string OpenSalesCaption();
    // At least one blank.
    static std::string Spaces(int N) { return std::string(static_cast<size_t>(N < 1 ? 1 : N), ' '); }
    // "%.2f" of the money line, label padded to 28.
    void PrintMoneyLine(const std::string& Label, bool Always, Currency Amount);

private:
    void StartFrame(bool Printing);
    void EndFrame(int Copies);
    void HandOn(int Copies);
    void Guarded(int Copies, const std::function<void()>& Body);
    void InFrame(bool Printing, int Copies, const std::function<void()>& Body);
    bool ToScreen() const;
    void WriteLn(const std::string& Text);
    void TrainingLines();
    void Ruler();
    void TenderLines(bool Bonus);
    // A clerk time-log entry the last report counted: record number and its bytes.
    struct TReported {
        uint32_t RecNo = 0;
        std::string Key;
    };
    TPosPrinter& FPrinter;
    std::vector<std::string> FNames;
    std::vector<TReported> FReported;
};

// The open-sales money line: label padded to 24, "   $" and "%10.2f"; empty for an
// amount of 0 or below unless Always.
std::string FormatMoneyLine(const std::string& Label, bool Always, Currency Amount);
