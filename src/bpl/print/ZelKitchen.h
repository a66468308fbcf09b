#pragma once
// Kitchen dockets: the part of a sale the kitchen has not been told about yet goes to the
// terminal's kitchen slots 1..8 (Print:Output11..18 "Printer", "Screen" or "Both" with the
// printer Print:Port11..18), each docket a job of the store's print queue; and the
// "Table Moved" slip. A plain object made by the receipt printer for one job.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Currency.h"

class TPosPrinter;
class TSell;
class TSellItem;

// One docket item, made for one run.
struct TKPItem {
    int Order = 0;                  // KPORDER
    uint32_t PrinterMask = 0;       // bit N: made at slot N
    uint32_t SympatheticMask = 0;   // bit N: also shown at slot N
    std::string Text;
    int ParentIndex = -1;           // list position a linked item follows, -1 for a main item
    bool Linked = false;            // condiment or preparation line
    bool ShowQty = false;           // a linked item's quantity differs from its main line's
    Currency Qty;                   // unsent quantity
    std::string Seats;
    std::string PriceText;
    TSellItem* Line = nullptr;      // the line of the private copy
};

class TfP_Kitchen {
public:
    static constexpr int Slots = 8;

    TfP_Kitchen();
    ~TfP_Kitchen();
    TfP_Kitchen(const TfP_Kitchen&) = delete;
    TfP_Kitchen& operator=(const TfP_Kitchen&) = delete;

    // The unsent part of Sale to every active slot; the lines a docket carried are marked
    // sent on Sale. True when a slot's docket was handed to the print queue; false with
    // nothing to send, and when a line's own dockets all failed (it stays unsent).
    bool PrintDockets(TPosPrinter& Printer, TSell& Sale, bool Reprint);
    void PrintTableMoved(TPosPrinter& Printer, const std::string& FromTable, const std::string& ToTable);

    // The ready-by text of the docket's footer; unset: none.
    std::function<std::string()> OnReadyTime;

    // The object of the job that runs now, else null.
    static TfP_Kitchen* Running();
    // Bit N for each slot that takes dockets on this terminal; none in an area with NoKP.
    static uint32_t ActiveSlots();

private:
    struct TSlot {
        bool Active = false, ToScreen = false, NoPrinter = true;
        int LinesPrinted = 0;
        int OwnLines = 0;
        bool Delivered = false;     // handed to the queue, or shown on screen
        bool Broken = false;        // its job could not be written
        std::string Printer, PendingText, SpoolFile;
        std::array<bool, 256> OrderUsed{};
    };

    bool Route();
    void StartDocket(int N);
    void Write(int N, const std::string& Text);
    void WriteLine(int N, const std::string& Text);
    bool FinishDocket(int N);
    void CancelDocket(int N);
    void WrapLine(int N, std::string Text, size_t Width);
    void PrintNotes(int N, const std::string& Code);
    void ShowPreview();
    void HidePreview();
    void PrintHeader(bool WithHeader, bool Reprint);
    bool PrintFooter(bool AskReadyTime);
    void BuildItems();
    void PrintItems();
    void PrintItemLine(const TKPItem& Item, const std::string& Text, bool WithNotes);
    void AllActive(const std::function<void(int N)>& Step);
    bool MarkSent(TSell& Sale);
    TSlot& Slot(int N);

    TPosPrinter* FPrinter = nullptr;
    std::array<TSlot, Slots + 1> FSlots;   // 1-based
    bool AnyScreen = false;
    std::unique_ptr<TSell> FSale;
    std::vector<std::string> FNotes;
    std::vector<TKPItem> FItems;
};
