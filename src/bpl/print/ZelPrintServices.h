#pragma once
// What the core and the sale engine call of receipt printing, the spooler, the port
// drivers and the kitchen dockets. The printing area implements these. TfPrint (whose
// PosPrinter is the receipt printer of the process), TfPrinterPort, TfRearDisplay and
// TfCustomerPanel are made once by the start-up; business code gets the receipt printer
// through TPosGlobals.GetPosPrinter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
};

class TPosPrinter {
public:
    virtual ~TPosPrinter() = default;
    // One journal entry to the store server's journal (nothing when it is switched off).
    virtual void AddToJournal(const std::string& Text) = 0;
    // The last receipt again (else the last A4 invoice); the preview with output Screen or Both.
    virtual bool ReprintLastReceipt() = 0;
    // "PRINT¦STATUS¦GET" (3 s): the lines of the reply's DATA block, only the names with
    // NamesOnly; List may be null (count only). 0 when the query fails or has no block.
    virtual int GetPrinterList(std::vector<std::string>* List, bool NamesOnly) = 0;
    // The current sale through the receipt printer, the preview or an A4 form; Kind 0
    // receipt (as the finalisation calls it), 2 table bill, 3 parked sale. Failures propagate.
    virtual void PrintSale(const std::string& TransNum, int Source, int Copies, int Kind) = 0;
    virtual void PrintEventDocket(TEventDocketKind Kind, const std::string& Name, bool Reprint,
                                  const TEventDocketDetails& Details, Currency Amount, const std::string& Phone) = 0;
    // The sale's kitchen dockets unless its area has NoKP; true when printing went ahead.
    virtual bool PrintKitchenOrder(TSell& Sale, bool Flag) = 0;
    // Opens the cash drawer of the signed-on clerk.
    virtual void OpenDrawer() = 0;
};

// The print preview form's operations used by the start menu.
class TfPrint {
public:
    virtual ~TfPrint() = default;
    // Period report 1..6 with output "P", "C", "D", "S" or "N".
    virtual void RunEndOfDay(int Report, bool Crystal, char Output) = 0;
    virtual void PrintAttendanceReport() = 0;
    // The kitchen print's ready-time question (prompt TfReadyWhen, field eReadyAt).
    virtual TDateTime AskReadyTime() = 0;
};

// The printer-port form: one printer thread per port of this store and terminal.
class TfPrinterPort {
public:
    virtual ~TfPrinterPort() = default;
    virtual void StartPrinters() = 0;
    // Wakes the printer thread whose printer name equals JobName (trimmed, case ignored).
    virtual void KickPrinter(const std::string& JobName) = 0;
};

// The serial-port driver; data arrives on the main thread.
class TZELCommDriver {
public:
    using TDataHandler = std::function<void(const uint8_t* Buffer, int Count)>;
    TZELCommDriver(std::string Port, bool Flag, std::string Owner)
        : FPort(std::move(Port)), FFlag(Flag), FOwner(std::move(Owner)) {}
    virtual ~TZELCommDriver() = default;
    TDataHandler OnData;
    std::string HandlerOwner;
    virtual void SetBaudRate(int Rate) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;

protected:
    std::string FPort;
    bool FFlag;
    std::string FOwner;
};

// Which owner holds which port.
class TPortUsage {
public:
    // True when the port is free or already this owner's (then recorded for it); false for
    // an empty port name or another owner; with RaiseIfTaken it raises instead.
    static bool CanUse(const std::string& Port, const std::string& Owner, bool RaiseIfTaken);
};

// Builds "report.dbf" in the terminal folder (Table null) or Table's own file from
// FieldDefs "NAME;TYPE;LEN;DEC", replacing a file of that name; the table is left closed.
class TCrystalInvoice {
public:
    virtual ~TCrystalInvoice() = default;
    virtual void CreateReportTable(TDbfTable*& Table, const std::vector<std::string>& FieldDefs) = 0;
};

// The printer ports table PRNTPORT.DBF of the data folder, as the posting uses it.
namespace PrntPort {
inline constexpr const char* kTable = "PRNTPORT";
inline constexpr const char* kPortId = "PORTID";     // store number + terminal id, compared trimmed
inline constexpr const char* kFileName = "filename"; // a clerk drawer's name
inline constexpr const char* kCash = "cash";         // money in the drawer
inline constexpr const char* kMaxCash = "maxcash";   // its limit, 0 = none
} // namespace PrntPort
