/*
 * Prints two side papers for the current sale: stubs, spooled through FPrinter as one queue job
 * per sale line, and one slip, written straight to a serial port through FSlip. Both walk the
 * sale's lines and take those flagged for them. The stub writers send to whatever job FStubJob
 * names, so PrnConnect must have filled it first. The slip writers reach the port only while FSlip
 * is open, which StartSlip sees to at the first validated line.
 */
#include "bpl/print/ZelPrintValidation.h"

#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMiscFuncs.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

namespace {

constexpr int sidGiveAwayName = 170;

using zelprint::Trim;

std::string P(std::string_view s) { return PrintableText(s); }

bool StoreBool(const std::string& Section, const std::string& Key, bool Default) {
    return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
}
int StoreInt(const std::string& Section, const std::string& Key, int Default) {
    return Ini ? Ini->ReadInteger(Section, Key, Default) : Default;
}
// Reads LIni where the two helpers above read Ini, so line feeds and the baud rate can differ from
// the settings held there.
int TerminalInt(const std::string& Section, const std::string& Key, int Default) {
    return LIni ? LIni->ReadInteger(Section, Key, Default) : Default;
}

// A tender line of the slip: the label made 23 characters, then the amount.
std::string TenderText(const std::string& Label, Currency Amount) { return FixWidth(Label, 23) + MoneyToStr(true, Amount); }

} // namespace

// Defined here because the header only declares TZELCommDriver, and unique_ptr needs the complete
// type to delete it.
TPrintValidation::~TPrintValidation() = default;

void TPrintValidation::PosPrinterPrintValidation() {
    PrintStubs();
    PrintValidationSlip();
}

std::string TPrintValidation::QuantityText(Currency Qty) {
    std::string q = Format("%.3f", {Qty});
    // The point stops the loop, so only decimals are lost: 10.000 becomes "10." and then "10",
    // keeping the zero of the ten.
    if (q.find('.') != std::string::npos) {
        while (!q.empty() && q.back() == '0') q.pop_back();
        if (!q.empty() && q.back() == '.') q.pop_back();
    }
    return q;
}

std::string TPrintValidation::StubSizeText(const std::string& Text) {
    switch (StoreInt("Print", "StubSize", 0)) {
    // The code ending in 1 is undone by its partner ending in 0, so the size does not run on into
    // the next line. The literals are split because D and B are hex digits and would otherwise be
    // read as part of the \x escape.
    case 1: return "\xA6" "D1" + Text + "\xA6" "D0";
    case 2: return "\xA6" "B1" + Text + "\xA6" "B0";
    case 3: return "\xA6" "T1" + Text + "\xA6" "T0";
    default: return Text;
    }
}

// ---------------------------------------------------------------- stubs

void TPrintValidation::PrintStubHeaderLine(int N) {
    const std::string text = Ini ? P(Ini->GetInvMsg(N)) : std::string();
    const bool tall = Ini && Ini->GetInvEx(N);
    FPrinter.WriteSpoolLine(FStubJob, tall ? "\xA6" "T1" + text + "\xA6" "T0" : text);
}

void TPrintValidation::PrintStubHeader() {
    FPrinter.WriteSpoolLine(FStubJob, "\xA6L");
    // Searching from the end finds the last message with text. Blank ones before it still print as
    // empty lines, blank ones after it do not: with 1 and 3 filled, three lines print.
    int last = 0;
    for (int n = 5; n >= 1 && !last; --n)
        if (Ini && !IsBlank(Ini->GetInvMsg(n))) last = n;
    for (int n = 1; n <= last; ++n) PrintStubHeaderLine(n);
    FPrinter.WriteSpoolLine(FStubJob, "");
}

void TPrintValidation::PrintStubs() {
    // A port of blanks only counts as no stub printer, and the whole step is skipped.
    const std::string printer = Store ? Trim(Store->GetPrinterPort(11)) : std::string();
    if (printer.empty() || !CurrentSale) return;
    const bool header = StoreBool("Print", "StubHeader", false);
    const bool trans = StoreBool("Print", "StubTrans", true);
    const bool item = StoreBool("Print", "StubItem", false);
    const int before = TerminalInt("Kitchen", "LinesBefore", 0);
    const int after = TerminalInt("Kitchen", "LinesAfter", 0);
    for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
        TSellItem& line = CurrentSale->Line(i);
        if (line.Stubs < 1) continue;
        FStubJob = FPrinter.PrnConnect(printer);
        if (FStubJob.empty()) continue;   // the queue gave no job: this stub stays unprinted
        if (header) PrintStubHeader();
        for (int n = 0; n < before; ++n) FPrinter.WriteSpoolLine(FStubJob, "");
        if (trans) FPrinter.WriteSpoolLine(FStubJob, StubSizeText("#" + P(Trim(PosGlobals ? PosGlobals->TransNum() : ""))));
        if (item) FPrinter.WriteSpoolLine(FStubJob, StubSizeText(P(line.DESC)));
        for (int n = 0; n < after; ++n) FPrinter.WriteSpoolLine(FStubJob, "");
        FPrinter.WriteSpool(FStubJob, "\xA6" "C");
        // The text is spooled once however many stubs are wanted; a line with Stubs 3 passes 3
        // here as the copies.
        FPrinter.PrnDisconnect(printer, FStubJob, line.Stubs);
    }
}

// ---------------------------------------------------------------- slip

void TPrintValidation::WriteSlipRaw(const std::string& Text) {
    // Text is dropped without an error when the port is not open, yet FSlipWritten is still set:
    // it records that a write was asked for, not that it arrived.
    if (FSlip && FSlip->IsOpen()) FSlip->WriteString(Text);
    FSlipWritten = true;
}

void TPrintValidation::WriteSlipLine(const std::string& Text) { WriteSlipRaw(Text + "\r\n"); }

// Runs once per slip, before the first SlipItem. It uses PosGlobals, SaleMoney and FSlip
// unchecked, relying on the tests in PrintValidationSlip.
void TPrintValidation::StartSlip() {
    TPosGlobals& g = *PosGlobals;
    FSlip->Open();
    FSlip->SetPollInterval(100);
    g.MessageOk("Please insert a validation slip into the validation printer.", "Validation");
    WriteSlipRaw("\x1B" "c40");
    FPrinter.PrintTillLine(nullptr);
    // A "CHG" sale takes its number and time from InvoiceNo and When here; other types leave the
    // number line to FPrinter.
    if (g.SaleType() != "CHG")
        FPrinter.PrintSaleNumberLine();
    else
        WriteSlipLine("Sale No. " + P(g.InvoiceNo) + FormatDateTime(" dd/mm/yyyy hh:nn", g.When()));
    WriteSlipLine("Clerk: " + (Clerk ? P(Clerk->DisplayName()) : std::string()));
    const TPosMoney& m = *SaleMoney;
    // Tenders are tested for zero rather than for above zero, so a negative amount is listed too.
    if (!m.CashAmt().IsZero()) WriteSlipLine(TenderText("Cash", m.CashAmt()));
    if (!m.CheckAmt().IsZero())
        WriteSlipLine(TenderText("Chq", m.CheckAmt()) + " - " + P(g.ChequeBranch) + " " + P(g.ChequeBank));
    if (!m.VouchAmt().IsZero()) WriteSlipLine(TenderText("Voucher", m.VouchAmt()));
    if (!m.GiveAwayAmt().IsZero())
        WriteSlipLine(TenderText(P(Ini ? Ini->ReadStringSetting(sidGiveAwayName) : "Give Away"), m.GiveAwayAmt()));
    if (!m.FSAmt().IsZero()) WriteSlipLine(TenderText("FS Dollars", m.FSAmt()));
    for (int c = 1; c <= 6; ++c) {
        const Currency amount = m.GetCardAmount(c);
        if (amount.IsZero()) continue;
        const std::string name = Cards ? P(Cards->Items(c).Name()) : "Card " + std::to_string(c);
        // 22 characters and a blank put the amount in the same column as the 23-character labels
        // of TenderText.
        WriteSlipLine(FixWidth(name, 22) + " " + MoneyToStr(true, amount));
    }
    WriteSlipLine("");
}

void TPrintValidation::SlipItem(TSellItem& Line) {
    const Currency qty = Line.Qty();
    const Currency value = Line.UnitPrice() * qty;
    // Both conditions are needed to skip: a line without a code that carries a value still prints.
    if (IsBlank(Line.CODE) && value.IsZero()) return;
    if (StoreBool("Options", "ShowPlu", true)) WriteSlipLine(P(Trim(Line.CODE)));
    WriteSlipLine(FixWidth(QuantityText(qty) + " x " + P(Line.DESC), 23) + "  $" + Format("%9.2f", {value}));
    if (!Line.DISCOUNT.IsZero()) {
        // DISCOUNT is a percentage and the value printed above is before it: 3 at 2.50 shows 7.50,
        // and a DISCOUNT of 10 then shows 0.75.
        const Currency discount = value.MulDiv(Line.DISCOUNT, Currency(100));
        WriteSlipLine(Format("                  -%2.2f%% %5.2f", {Line.DISCOUNT, discount}));
    }
}

void TPrintValidation::PrintValidationSlip() {
    if (!Store || !CurrentSale || !PosGlobals || !SaleMoney) return;
    if (Trim(Store->GetPrinterOutput(2)) == "None") return;
    const std::string port = Store->GetPrinterPort(2);
    // A refusal by the port registry ends the slip quietly, before any driver is created.
    if (!TPortUsage::CanUse(port, kSlipOwner, true)) return;
    FSlipWritten = false;
    FSlip = std::make_unique<TZELCommDriver>(port, true, kSlipOwner);
    try {
        FSlip->SetBaudRate(TerminalInt("Print", "ValidBaud", 4800));
        // Opening the port and asking for paper wait for the first validated line, so a sale
        // without one never troubles the clerk.
        bool started = false;
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
            TSellItem& line = CurrentSale->Line(i);
            if (!line.LVALD) continue;
            if (!started) {
                StartSlip();
                started = true;
            }
            SlipItem(line);
        }
        // The closing sequence goes out only after slip text, and before the port closes.
        if (FSlipWritten) WriteSlipRaw("\x1B" "q\r");
        if (FSlip->IsOpen()) FSlip->Close();
    } catch (...) {
        // The driver is given up before the error travels on, so FSlip does not outlive the failed
        // slip.
        FSlip.reset();
        throw;
    }
    FSlip.reset();
}
