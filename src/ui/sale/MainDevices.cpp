// The sales screen's devices: the barcode scanner with its pump tickets, the scale and
// the rear display, opened while the screen shows.
#include <QApplication>
#include <QLineEdit>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelPumpTicket.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/MiscFuncs.h"
#include "ui/print/RearDisplay.h"
#include "ui/print/Scales.h"
#include "ui/sale/Main.h"
#include "ui/shell/KeyBoard.h"

namespace {
bool NoPort(const std::string& Port) { return Port.empty() || Port == "None"; }
}  // namespace

void TfMain::StartDevices() {
    if (Seams.MakePopupMenu) Seams.MakePopupMenu(Ini && Ini->MainCols.GetValue() <= 0 ? nullptr : MenuPanel);
    // Pump tickets already taken stay pending across a hide and show.
    if (Ini) Ini->LoadFuelPumps();
    FScanner.reset();
    if (Store && Store->GetScannerEnabled() && !NoPort(Store->GetScannerPort())) {
        const std::string port = Store->GetScannerPort();
        TPortUsage::CanUse(port, "Barcode Scanner", true);
        FScanner = std::make_unique<TZELCommDriver>(port, true, "Barcode Scanner");
        FScanner->OnData = [this](const uint8_t* Buffer, int Count) {
            Guard([&] { ScannerPortReceiveData(Buffer, Count); });
        };
        FScanner->SetBaudRate(Store->GetScannerBaud());
        FScanner->Open();
    }
    if (fRearDisplay) {
        fRearDisplay->OpenDisplay();
        fRearDisplay->ShowLines("", "");
    }
    OpenScale(Store ? Store->GetScaleCommsMode() : 0);
}

void TfMain::StopScanner() {
    if (fRearDisplay) fRearDisplay->CloseDisplay();
    FScanner.reset();
    CloseScale();
    try {
        if (Seams.FreePopupMenu) Seams.FreePopupMenu();
    } catch (const std::exception&) {
        Tell("Internal error in TfMain.StopScanner", "Sorry");
    }
}

bool TfMain::ScannerOpen() const { return FScanner && FScanner->IsOpen(); }

void TfMain::ScannerPortReceiveData(const uint8_t* Buffer, int Count) {
    const std::string bytes(reinterpret_cast<const char*>(Buffer), static_cast<size_t>(Count));
    if (fKeyBoard && fKeyBoard->isVisible()) {
        // A scan replaces the keyboard's text; its pieces join up until its CR or LF.
        std::string text;
        bool ended = false;
        for (char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\r' || c == '\n') ended = true;
            else if (u >= 0x20 && u != 0x7F) text += c;
        }
        if (FKeyboardScanDone && !text.empty() && fKeyBoard->activeEdit()) fKeyBoard->activeEdit()->clear();
        if (!text.empty()) fKeyBoard->ScannerData(text.data(), static_cast<int>(text.size()));
        if (!text.empty() || ended) FKeyboardScanDone = ended;
        return;
    }
    if (QApplication::activeModalWidget() || QApplication::activeWindow() != this) {
        // Not taken while another form is over the screen: the bad beep once per code, so the
        // clerk knows to scan it again; a piece gathered before is not joined to the next scan.
        FStrayScan.clear();
        if (bytes.find_first_of("\r\n") != std::string::npos && PosGlobals) PosGlobals->BadBeep();
        return;
    }
    TSellGrid& g = *ID_Sell;
    auto onCodeCell = [&g] { return g.Row() == g.RowCount() - 1 && g.Col() == 2; };
    size_t at = 0;
    // A scan that begins anywhere but the entry row's code cell is gathered whole and then
    // sold or refused: it never vanishes, nor lands in a sold line's cell.
    while (at < bytes.size() && (!FStrayScan.empty() || !onCodeCell())) {
        const char c = bytes[at++];
        if (c != '\r' && c != '\n') {
            FStrayScan += c;
            continue;
        }
        std::string code;
        code.swap(FStrayScan);
        if (!IsBlank(code)) ScanOffTheCodeCell(code);
    }
    if (at == bytes.size()) return;
    std::string text = g.Cell(2, g.Row());
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c != '\r' && c != '\n') {
            text += c;
            continue;
        }
        const std::string code = text;
        text.clear();
        EnterScannedCode(code);
    }
    if (!text.empty()) g.SetCell(2, g.Row(), text);
}

void TfMain::ScanOffTheCodeCell(const std::string& Code) {
    TSellGrid& g = *ID_Sell;
    const int entry = g.RowCount() - 1;
    const std::string notSold = "The scanned code " + Code + " was not sold.";
    // the cell being typed goes first, as when the clerk leaves it; refused, it stays
    if (!TakeCellEdit(false)) {
        Refuse(FEditRefusal + "\r\n" + notSold);
        return;
    }
    // a code typed on the entry row and left there is not joined to the scan
    if (const std::string typed = g.Cell(2, entry); !IsBlank(typed)) {
        Refuse("The code cell holds \"" + typed + "\" typed; sell or clear it first.\r\n" + notSold);
        return;
    }
    g.SetRow(entry);
    g.SetCol(2);
    EnterScannedCode(Code);
}

void TfMain::EnterScannedCode(const std::string& Code) {
    // A long code came in pieces through the code cell: a ticket or "Total" taken leaves
    // it empty, so the next scan does not start with this one's text.
    if (Code.size() != 13 && Code.rfind("Total", 0) == 0) {
        ID_Sell->SetCell(2, ID_Sell->Row(), "");
        SellPendingFuel();
        return;
    }
    if (Code.size() != 13 && !IsBlank(Code) && IsPumpTicket(Code) && TakePumpTicket(Code)) {
        ID_Sell->SetCell(2, ID_Sell->Row(), "");
        return;
    }
    ID_Sell->SetCell(2, ID_Sell->Row(), Code);
    if (!IsBlank(Code)) EnterCode();
}

bool TfMain::TakePumpTicket(const std::string& Ticket) {
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& pumps = Ini ? Ini->FuelPumps : kNone;
    const std::string id = PumpId(Ticket);
    std::string item = PumpItem(pumps, id);
    if (item.empty()) {
        Tell("Sorry, but Pump with ID \"" + id + "\" does not have a PLU entry.", "Sorry");
        if (Seams.ShowFuelConfig) {
            Seams.ShowFuelConfig();
            if (Ini) Ini->LoadFuelPumps();
        } else {
            NotYet("The fuel pump set-up");
        }
        item = PumpItem(pumps, id);
        if (item.empty()) return false;
    }
    TPumpSale sale;
    if (!ReadPumpSale(Ticket, sale)) return false;
    if (sale.TotalDiffers() &&
        !PosGlobals->MessageYesNo("The total price from the fuel pump is not the same as the amount purchased "
                                  "multiplied by the purchase price. Do you still want it?",
                                  "Help . . ."))
        return false;
    PendingFuel.push_back(sale.PendingLine(item));
    return true;
}

void TfMain::SellPendingFuel() {
    std::vector<std::string> left;
    for (const std::string& line : PendingFuel) {
        TPendingFuel fuel;
        bool sold = false;
        if (ReadPendingFuel(line, fuel)) {
            const int before = CurrentSale->ItemCount();
            const int entry = ID_Sell->RowCount() - 1;
            ID_Sell->SetCell(4, entry, fuel.QtyText);
            FPosMain->FEmbeddedPrice = true;
            FPosMain->FEmbeddedMetered = true;
            FPosMain->FEmbeddedAmount = fuel.UnitPrice;
            Guard([&] { FPosMain->SellCode(fuel.Code); });
            FPosMain->FEmbeddedPrice = false;
            FPosMain->FEmbeddedMetered = false;
            sold = CurrentSale->ItemCount() > before;
        }
        if (!sold) left.push_back(line);
    }
    const size_t failed = left.size();
    PendingFuel = std::move(left);
    if (failed > 0)
        Tell(std::to_string(failed) + " fuel sale(s) could not be sold; they wait for the next \"Total\".", "Sorry");
}

// ------------------------------------------------------------------ the scale

void TfMain::OpenScale(int CommsMode) {
    CloseScale();
    const std::string port = Store ? Store->GetScalePort() : std::string();
    if (NoPort(port)) return;
    TPortUsage::CanUse(port, "Scales", true);
    FScale = std::make_unique<TZELCommDriver>(port, false, "Scales");
    FScale->SetBaudRate(Store->GetScaleBaud());
    FScale->SetParity(CommsMode == 1 ? 2 : 0);
    FScale->SetDataBits(CommsMode == 1 ? 2 : 3);
    FScale->SetStopBits(0);
    FScale->Open();
}

void TfMain::CloseScale() { FScale.reset(); }

double TfMain::ReadWeight(int Protocol) { return ::ReadWeight(FScale.get(), Protocol, this); }

double TfMain::ScaleReading(int Protocol) { return ::ScaleReading(FScale.get(), Protocol); }
