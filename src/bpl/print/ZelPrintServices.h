#pragma once
// What the core and the sale engine call of receipt printing, the spooler, the port
// drivers and the kitchen dockets. The printing area implements these. TfPrint (whose
// PosPrinter is the receipt printer of the process), TfPrinterPort, TfRearDisplay and
// TfCustomerPanel are made once by the start-up; business code gets the receipt printer
// through TPosGlobals.GetPosPrinter.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bpl/print/PrinterPort.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/link/ZelChat.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TSell;
class TDbfTable;

// Kinds of TPosPrinter.PrintEventDocket.
enum class TEventDocketKind { PaidOut = 0, NoSale = 1, CancelledSale = 2, DeletedItem = 3, Refund = 4, DrawerPickup = 5 };

// The details a docket prints beside its kind.
struct TEventDocketDetails {
    std::string TransNum;
    TDateTime When;
    std::string Clerk;
    std::string Table;
    std::string Description;  // the deleted line's (kind 3)
    Currency LineTotal;       // the deleted line's (kind 3)
};

// The receipt printer component (unit ZelPrint): it never talks to a printer. It asks the
// store server for a job file name, writes the job into the data folder's "Print" folder
// in the print markup and tells the server to print or drop it; the terminal owning the
// printer prints it. Every line also goes to the preview file "INVOICE.WPI", the preview
// (or a capture list) and, while an entry is collected, the journal and the camera port.
// One instance exists, owned by the print preview form. The operations callers reach
// through TPosGlobals.GetPosPrinter are virtual so their tests can stand in for it.
class TPosPrinter {
public:
    static constexpr const char* kUnit = "ZelPrint";
    using TLines = std::vector<std::string>;
    // A choice box: 1 for Choice1, 2 for Choice2, 3 for Choice3.
    using TChoiceEvent = std::function<int(const std::string& Text, const std::string& Heading,
                                           const std::string& Choice1, const std::string& Choice2,
                                           const std::string& Choice3)>;
    // What the sale layout is given (TInvoicePrinter.PrintSale).
    struct TSaleLayout {
        std::string SaleID;
        int Kind = 0;
        int Copies = 0;
        bool DeliveryDocket = false;
        bool A4 = false;
        bool Direct = false;
    };
    // The layout: 0 text printout, 1 A4 invoice shown, 2 nothing to show.
    using TSaleLayoutEvent = std::function<int(TPosPrinter& Printer, const TSaleLayout& Sale)>;

    TPosPrinter();
    virtual ~TPosPrinter();
    TPosPrinter(const TPosPrinter&) = delete;
    TPosPrinter& operator=(const TPosPrinter&) = delete;

    // One journal entry to the store server's journal (nothing when it is switched off).
    virtual void AddToJournal(const std::string& Text);
    // The last receipt again (else the last A4 invoice); the preview with output Screen or Both.
    virtual bool ReprintLastReceipt();
    // "PRINT¦STATUS¦GET" (3 s): the lines of the reply's DATA block, only the names with
    // NamesOnly; List may be null (count only). 0 when the query fails or has no block.
    virtual int GetPrinterList(std::vector<std::string>* List, bool NamesOnly);
    // The sale through the receipt printer, the preview or an A4 form. Source forces the
    // receipt printer when non-zero; Kind 0 receipt, 1 reprint, 2 bill, 3 quote.
    virtual void PrintSale(const std::string& TransNum, int Source, int Copies, int Kind);
    virtual void PrintEventDocket(TEventDocketKind Kind, const std::string& Name, bool Reprint,
                                  const TEventDocketDetails& Details, Currency Amount, const std::string& Phone);
    // The sale's kitchen dockets unless its area has NoKP; true when printing went ahead.
    virtual bool PrintKitchenOrder(TSell& Sale, bool Flag);
    // The signed-on clerk's cash drawer.
    virtual void OpenDrawer();
    // The sale the journal viewer loaded into the current sale, as a reprint.
    void ReprintJournalSale(const std::string& SaleID);
    // The customer as a payment's sales record names it (its debtor no longer on file).
    struct TRecordedCustomer {
        std::string Account, Name;
    };
    // The receipt of a debtor (account) payment; Recorded prints that customer in place of
    // the current debtor (and no balance). True when its job went out (LastReceiptJob).
    bool PrintPaymentReceipt(int Copies, bool Bill, bool Reprint, bool ForceReceiptPrinter,
                             const TRecordedCustomer* Recorded = nullptr);
    // A page of each print size on the named printer; the preview file is left alone.
    void PrintTestPage(const std::string& Printer);

    // --- the job protocol ---
    std::string PrnConnect(const std::string& Printer);
    // Hands the job to the print queue; false when the queue did not take it (the clerk is
    // told unless TellClerk is off). An empty job is dropped.
    bool PrnDisconnect(const std::string& Printer, std::string& JobFile, int Copies, bool TellClerk = true);
    void CancelJob(const std::string& JobFile);
    bool WriteSpool(const std::string& JobFile, const std::string& Text);
    bool WriteSpoolLine(const std::string& JobFile, const std::string& Text);
    void ConnectReceiptPrinter();
    // Hands the receipt printer's job over; true when the queue took it, or when no receipt
    // printer is set (nothing was asked of one).
    bool DisconnectReceiptPrinter(int Copies);
    // What became of the receipt printer's last job: Why it did not go out, and whether the
    // clerk was told so already.
    struct TReceiptJob {
        bool Sent = true;
        bool Told = false;
        std::string Why;
        bool NothingOut = false;   // not sent, and surely nothing of it reached a printer
    };
    const TReceiptJob& LastReceiptJob() const { return FLastReceiptJob; }
    // On: a receipt job not sent is not told by the printer (its caller tells it, naming it).
    bool QuietReceiptFaults = false;

    // --- the line output every layout uses ---
    void Write(const std::string& Text);
    void WriteLn(const std::string& Text);
    bool WordWrap(std::string& Text, int Indent, int Width);
    void PrintReceiptHeader(bool Bill);
    void PrintHeaderLine(int N, bool Bill);
    void PrintReceiptFooter(bool Bill);
    void PrintReceiptEnd();
    void PrintTillLine(TLines* List);
    void PrintSaleNumberLine();
    void PrintReprintBanner();
    void PrintMoneyLine(const std::string& Label, bool Always, Currency Amount);
    void PrintText(const std::string& Text, bool WithHeader, bool WithFooter);
    void PrintLines(const TLines& List, bool WithHeader, bool WithFooter);
    void ShowLines(const TLines& List);
    void OpenAllDrawers();
    // Name, description, redirect and location of each printer, under a title row.
    void FillPrinterGrid(std::vector<TLines>& Grid, int Columns);

    // --- journal and camera ---
    void SetJournalActive(bool Active);
    bool IsJournalActive() const { return JournalActive; }
    void JournalLine(const std::string& Text);
    void OpenCameraPort();
    void CloseCameraPort();
    bool CameraPortOpen() const { return FCameraOpen; }
    // What the camera port was sent, newest last.
    const std::vector<std::string>& CameraLines() const { return FCameraLines; }
    std::unique_ptr<TZELCommDriver> CameraPort;   // nil when none

    static std::string StripMarkup(const std::string& Text);
    // Text for a reader, not a printer (an e-mailed invoice): StripMarkup without the
    // barcode line and without the printer's control sequences and bytes.
    static std::string PlainText(const std::string& Text);
    void ClearPreviewFile();
    void DeletePreviewFile();   // the file only; KeepPreview stays
    // While a batch is open the preview and job files get their lines in blocks: a long
    // printout (a report) costs a write per block, not a write and a stat per line. The
    // lines are out when the batch ends, a job is handed over or a block fills.
    class TBatch {
    public:
        explicit TBatch(TPosPrinter& Printer) : FPrinter(&Printer) { ++Printer.FBatch; }
        ~TBatch();
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;
        // Ends the batch, its lines written; a failure to write them propagates.
        void End();

    private:
        TPosPrinter* FPrinter;
    };
    // The lines a batch holds, written now.
    void FlushBatch();
    bool IsEchoing() const { return Echo || CaptureList; }
    void DoAddToMemo(const std::string& Line);
    void DoShowPreview();
    void DoHidePreview();
    void DoPrintValidation();
    void PrintTableMovedSlip(const std::string& FromTable, const std::string& ToTable);

    // --- fields ---
    TRxTx Exchange;
    TLines PrinterList;
    std::function<void(const std::string& Line)> OnAddToMemo;  // required
    std::function<void()> OnHidePreview;                        // required
    std::function<void()> OnShowPreview;                        // required
    std::function<void()> OnPrintValidation;
    std::function<std::string()> OnAskReadyTime;
    std::function<void(int Slot)> OnKitchenPrinterUnused;
    TChoiceEvent OnChoice;          // "Print Receipt To - " and the second invoice's question
    TSaleLayoutEvent OnSaleLayout;  // TInvoicePrinter.PrintSale
    bool JournalActive = false;
    std::string JournalBuffer;
    bool Echo = false;
    bool KeepPreview = false;
    std::string PreviewFile;
    std::string SpoolFile;
    bool SpoolOutput = false;
    TLines* CaptureList = nullptr;
    std::string LineBuffer;
    std::string PendingFooter;

private:
    // A file written a line at a time stays open between its lines. In a batch its lines
    // wait in Pending (for the file named PendingPath) and go out in one write.
    struct TKeptFile {
        std::string Key;
        int Fd = -1;
        std::string Pending, PendingKey, PendingPath;
    };
    void AppendKept(TKeptFile& File, const std::string& Key, const std::function<std::string()>& PathOf,
                    const std::string& Bytes);
    void WriteKept(TKeptFile& File, const std::string& Key, const std::function<std::string()>& PathOf,
                   const std::string& Bytes);
    void FlushKept(TKeptFile& File);
    static void CloseKept(TKeptFile& File);
    TKeptFile FJobOut, FPreviewOut;
    TReceiptJob FLastReceiptJob;
    TReceiptJob FJobFault;   // why PrnDisconnect's last job did not go out
    bool FReceiptJobAsked = false;   // a receipt printer is set and a job was asked of the server
    int FBatch = 0;
    void AppendToPreviewFile(const std::string& Text);
    void DrawerJob(const std::string& Printer);
    void NoDrawer();
    bool FNoDrawerTold = false;
    unsigned FNoDrawerSignOn = 0;
    int AskDestination(const std::string& Text, const std::string& Heading);
    void PrintSaleRun(const TSaleLayout& Sale, bool ForceReceiptPrinter, const std::string& Output);
    bool FCameraOpen = false;
    std::vector<std::string> FCameraLines;
};

// The print preview form's operations used by the start menu.
class TfPrint {
public:
    virtual ~TfPrint() = default;
    // Period report 1..6 with output "P", "C", "D", "S" or "N".
    virtual void RunEndOfDay(int Report, bool Crystal, char Output) = 0;
    virtual void PrintAttendanceReport() = 0;
    // The kitchen print's ready-time question: the text of TfReadyWhen's eReadyAt, empty
    // when not asked.
    virtual std::string AskReadyTime() = 0;
    virtual void PrintShopperDepositReceipt(int Copies, bool Reprint) = 0;
};

// The A4 documents and report tables (TCrystalInvoice, CrystalInvoice()) are in
// bpl/print/ZelCrystal.h; the report job object TVornCrystal in bpl/print/VornCrystal.h.

// The printer ports table PRNTPORT.DBF of the data folder, as the posting uses it.
namespace PrntPort {
inline constexpr const char* kTable = "PRNTPORT";
inline constexpr const char* kPortId = "PORTID";     // store number + terminal id, compared trimmed
inline constexpr const char* kFileName = "filename"; // a clerk drawer's name
inline constexpr const char* kCash = "cash";         // money in the drawer
inline constexpr const char* kMaxCash = "maxcash";   // its limit, 0 = none
} // namespace PrntPort
