#pragma once
// What the core and the sale engine call of the tender screens, the EFTPOS terminals, the
// tables screen and the room-charge interfaces. The tender area implements these; the
// forms named here (TfPayment, TfSuspend, TfSplitBill, TfEftPos) are made once by the
// start-up and kept until the program ends.
#include <functional>
#include <memory>
#include <string>

#include "common/Currency.h"
#include "common/DateTime.h"

// The EFTPOS form as the business layer sees it.
class TfEftPos {
public:
    virtual ~TfEftPos() = default;
    // Card type 1..6 whose EFTPOS settings a purchase uses (the "eftpay" job sets it).
    int CurrentCard = 0;
    // When the bank's settlement was last asked for (the end-of-shift report skips its own
    // within 300 seconds).
    TDateTime LastSettlement;
    // One purchase on the configured terminal; true when approved. Shows its own
    // refusals ("Tips are not allowed in current configuration", "Zero EFTPOS
    // transaction: aborted", "Cashout is not allowed in current configuration", caption
    // "Sorry") and returns false for them.
    virtual bool Purchase(Currency Amount, Currency CashOut, Currency Tip) = 0;
    // One refund of Amount to the card; true when approved.
    virtual bool Refund(Currency Amount) = 0;
    // With the bank's control present, asks once per run for the last transaction.
    virtual void CheckLastTransaction() = 0;
    // 0 settlement, 1 logon, 2 control panel.
    virtual void BankCommand(int Command) = 0;
    // The last transaction's receipt again; true when done.
    virtual bool Reprint() { return false; }
    // A tip on the approved transaction whose reference is SaleTxnRef (a sale's ING_TXN);
    // true when approved.
    virtual bool AdjustTip(const std::string& SaleTxnRef) { (void)SaleTxnRef; return false; }
    // The serial link (the hardware setup closes it before it changes ports).
    virtual void OpenPort() {}
    virtual void ClosePort() {}
};
// The process-wide EFTPOS form (null until made).
extern TfEftPos* fEftPos;
// How a command-line job makes an EFTPOS form of its own; the tender screens set it.
// Unset, the plain business form of ZelEftSeam is made.
extern std::function<std::unique_ptr<TfEftPos>()> CreateEftPosForm;

// The tables screen.
class TfSuspend {
public:
    virtual ~TfSuspend() = default;
    // Automatic false (and Options:DevMode off) first asks "Locked Tables are possibly
    // just open on another terminal - have you checked?" and stops on No.
    virtual void UnlockTables(bool Automatic) = 0;
    // The table map, modal: the chosen table ("OTC" for the counter sale), empty for none.
    virtual std::string PickTable(bool CounterSale) = 0;
    // A parked sale by name: empty for none or Cancel.
    virtual std::string PickSuspendedSale() = 0;
    // Moves all or part of a table's sale onto another table.
    virtual void TransferTable(const std::string& Source, const std::string& Destination) = 0;
    // The current table's bill.
    virtual void PrintTableBill() = 0;
    // The value of a table's sale and its covers (-1 when the reply has none); 0 when the
    // exchange fails.
    virtual Currency GetTableValue(const std::string& Table, int Mode, int& Covers) = 0;
};
// The process-wide tables screen (null until made).
extern TfSuspend* fSuspend;

// The table picker in table mode: Flag receives the chosen table, blank for none.
void SelectTable(std::string& Flag);

// A hotel room-charge interface, one per system of kRoomChargeSystems (ZelTypes).
class TCustomRoomCharge {
public:
    virtual ~TCustomRoomCharge() = default;
    // The interface for a system name (case ignored); null for a name not in the list.
    static std::unique_ptr<TCustomRoomCharge> CreateForSystem(const std::string& SystemName);
    // OZWIZ: appends the sale's tender lines to "CHARGES.DAT" in RoomChargeFolder, or
    // keeps them in ".\CHARGES_loc.DAT" and says "Room charge file unavailable, will send
    // data next time." (caption "POS"). Raises nothing the data module handles.
    virtual void PostTenders() = 0;
};
// Folder of the file-based hotel system (POSSETUP field ROOMCHGPTH).
extern std::string RoomChargeFolder;
