/*
 * Writes the layby, shopper, open-sales and attendance slips line by line to one shared receipt
 * printer. A slip starts with StartFrame, its body runs inside Guarded so that a failure still
 * hands on what was written, and HandOn ends the job with the number of copies. Bodies take their
 * figures from the process globals (sale money, shopper, clerk, store, tables), so these must
 * already describe the sale being printed. Two lists outlive a frame: FNames carries the suspended
 * sales into their report, and FReported carries the attendance entries into PackClerkLog, which
 * deletes just those.
 */
#include "bpl/print/ZelPrintReports.h"

#include <cmath>
#include <filesystem>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/print/ZelInvoice.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/zelCards.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// The ruler's width in characters; PrintMoneyLine fills the same width with 28 for the label, 4
// for the dollar sign and 8 for the amount.
constexpr int kWidth = 40;
constexpr int sidLaybyNaming = 72, sidPickupNaming = 81, sidAskForPickupDT = 82, sidGiveAwayName = 170;

using zelprint::Trim;
using zelprint::Upper;

std::string P(std::string_view s) { return PrintableText(s); }

// Unlike the Ini, Store and Clerk helpers below, which fall back to a default, this accessor and
// the next two have no substitute for a missing global.
TPosGlobals& G() {
    ZelAssert(PosGlobals != nullptr, "PosGlobals", TPrintReports::kUnit);
    return *PosGlobals;
}
TPosMoney& Money() {
    ZelAssert(SaleMoney != nullptr, "SaleMoney", TPrintReports::kUnit);
    return *SaleMoney;
}
TDM& Data() {
    ZelAssert(DM != nullptr, "DM", TPrintReports::kUnit);
    return *DM;
}

// The default stands in only for a missing Ini. When Ini is there its answer is used as it is,
// even if it is empty.
std::string StoreText(int Id, const std::string& Default) { return Ini ? Ini->ReadStringSetting(Id) : Default; }
std::string LaybyName() { return P(StoreText(sidLaybyNaming, "Layby")); }
// Without a Store the answer is "None", which is neither a screen nor an A4 choice, so slips take
// the plain receipt path without preview.
std::string Output1() { return Store ? Store->GetPrinterOutput(1) : std::string("None"); }
std::string ClerkDisplayName() { return Clerk ? P(Clerk->DisplayName()) : std::string(); }
bool Training() { return Clerk && Clerk->HasRight(1); }

// Gives an empty name when there is no data module, so callers that need some text must supply
// their own, as the attendance report does with the code. The name is raw; pass it through P
// before it goes on a print line.
std::string ClerkNameOf(const std::string& Code) {
    std::string name;
    if (DM) DM->GetClerkName(Code, name);
    return name;
}

// The description of the shopper's club (CLUB.DBF); the code when the club is not there.
std::string ClubDescription(const std::string& Code) {
    if (!DM || Trim(Code).empty()) return Code;
    TDMTable& club = DM->tClub;
    // The club table is shared, so its state is remembered: it is closed at the end only if this
    // function opened it, and a caller who had it open keeps it open.
    const bool wasOpen = club.Active();
    std::string text = Code;
    try {
        if (!wasOpen) club.Open();
        if (NtxFindKey(club, Trim(Code), true)) text = Trim(club.FieldByName("CLUBDESC").AsString());
    } catch (const std::exception& e) {
        // A failed lookup is logged and goes no further, because a receipt can still be printed
        // with the club code in place of its description.
        TDM::BugTrack(std::string("TPrintReports.ClubDescription ") + e.what());
    }
    if (!wasOpen && club.Active()) club.Close();
    return text;
}

// "dd mmm yyyy" with the English month names.
std::string LongDate(TDateTime When) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const TDateParts d = DecodeDate(When);
    // Adding 11 modulo 12 turns the month into an index from 0: January gives 12 % 12 = 0 and
    // December 23 % 12 = 11. A month of 0 would give 11, still inside the array.
    return Format("%.2d %s %d", {d.Day, std::string(kMonths[(d.Month + 11) % 12]), d.Year});
}

// The default date-time text: the date, and the time when there is one.
std::string DateTimeText(TDateTime When) {
    const TDateTime time = TimeOf(When);
    // A moment at exactly midnight cannot be told from a date without time, so it prints as the
    // date alone.
    return time.Value == 0 ? FormatShortDate(When) : FormatShortDate(When) + " " + FormatTime(When);
}

// A clerk log time "hhnn" on a date; the time counts as 0 when it is not four digits.
TDateTime LogMoment(TDateTime Date, const std::string& Time) {
    const std::string t = Trim(Time);
    if (t.size() != 4 || t.find_first_not_of("0123456789") != std::string::npos) return Date;
    const int h = std::stoi(t.substr(0, 2)), n = std::stoi(t.substr(2, 2));
    // Four digits are not yet a time: "2400" passes the test above but has hour 24, so it too
    // falls back to the bare date.
    if (h > 23 || n > 59) return Date;
    return TDateTime(Date.Value + EncodeTime(h, n, 0).Value);
}

// An export value: quoted, inner quotes doubled, when it holds a comma, a quote or a line end.
// A text cell of the attendance file: one that a spreadsheet would take for a formula is
// written as text (CsvTextCell), then quoted when it must be.
std::string CsvValue(const std::string& Text) {
    // The formula guard runs first so that the quoting test sees the final cell text. For example
    // Smith, "Jo" becomes "Smith, ""Jo""" with the outer quotes added and the inner ones doubled.
    const std::string Value = CsvTextCell(Text);
    if (Value.find_first_of(",\"\r\n") == std::string::npos) return Value;
    std::string out = "\"";
    for (char c : Value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Minutes as "h:mm" in the given width for the hours.
std::string HoursText(const char* Fmt, int64_t Minutes) {
    // 125 minutes split into 2 and 5, and the caller's two-digit minute format makes that 2:05.
    const int64_t h = Minutes / 60;
    const int64_t m = std::llabs(Minutes % 60);
    return Format(Fmt, {static_cast<int>(h), static_cast<int>(m)});
}

// The clerk log's index: CLERK<store>.NTX on CLKID, written when a store lacks it.
void EnsureClerkIndex(TDMTable& Log) {
    // A table with no index file named needs none. Otherwise this has to run while the clerk log
    // is closed, since a missing index is built through a second table object that opens the same
    // file exclusively.
    if (Log.IndexFiles.empty()) return;
    const std::string dir = std::filesystem::path(Log.FullPath()).parent_path().string();
    std::string found;
    // The search ignores case, so an index stored under another spelling of its name counts as
    // present and is not built again.
    if (FindFileNoCase(dir, Log.IndexFiles.front(), found)) return;
    TDbfTable t;
    t.SetTableName(Log.FullPath());
    t.SetTranslateASCII(true);
    t.SetExclusive(true);
    t.Open();
    try {
        NtxCreateIndex(t, Log.IndexFiles.front(), {"CLKID", "", false, false});
    } catch (...) {
        // The exclusive hold must end even when building the index fails, or the log would stay
        // locked for the other users of the file.
        t.Close();
        throw;
    }
    t.Close();
}

} // namespace

// An amount of zero or less gives an empty string unless Always is set; the open-sales list sets
// it so that a sale worth nothing still gets its line. The parts take 24 + 4 + 10 = 38 characters,
// and a longer label or amount widens the line.
std::string FormatMoneyLine(const std::string& Label, bool Always, Currency Amount) {
    if (Amount <= Currency() && !Always) return {};
    return PadLeft(Label, 24) + "   $" + Format("%10.2f", {Amount});
}

// ---------------------------------------------------------------- the frame

bool TPrintReports::ToScreen() const {
    const std::string out = Output1();
    return out == "Screen" || out == "Both";
}

TPrintReports::TPrintReports(TPosPrinter& Printer) : FPrinter(Printer) {
    // The journal's loader; the items it counts are a recalled sale's, not this print's.
    LoadSaleLines = [](TDbfTable& Lines) {
        const Currency items = PosGlobals ? PosGlobals->NumItems : Currency();
        TfJournal::LoadSaleLines(Lines, 0);
        if (PosGlobals) PosGlobals->NumItems = items;
    };
}

// Every StartFrame needs a matching HandOn, directly or through EndFrame or Guarded. Printing
// decides only whether the output is spooled; the echo is on in both cases. The line buffer is
// emptied so that text left from an earlier job cannot enter this one.
void TPrintReports::StartFrame(bool Printing) {
    if (ToScreen()) FPrinter.DoShowPreview();
    FPrinter.ConnectReceiptPrinter();
    FPrinter.Echo = true;
    FPrinter.SpoolOutput = Printing;
    FPrinter.LineBuffer.clear();
}

void TPrintReports::EndFrame(int Copies) {
    // Hiding the preview is guarded as well: if it throws, Guarded hands the job on and the call
    // below is skipped, so the job is handed on once either way.
    Guarded(Copies, [this] {
        if (ToScreen()) FPrinter.DoHidePreview();
    });
    HandOn(Copies);
}

// The body is written once; the copy count matters only here, where it goes to the disconnect.
void TPrintReports::HandOn(int Copies) {
    FPrinter.Echo = false;
    FPrinter.DisconnectReceiptPrinter(Copies);
}

// A failing body still hands on what was written and stops the echo.
void TPrintReports::Guarded(int Copies, const std::function<void()>& Body) {
    // On success the caller does the handing on. Body must therefore not call HandOn or EndFrame
    // itself, or a later failure would end the same job twice.
    try {
        Body();
    } catch (...) {
        HandOn(Copies);
        throw;
    }
}

void TPrintReports::InFrame(bool Printing, int Copies, const std::function<void()>& Body) {
    StartFrame(Printing);
    Guarded(Copies, Body);
    EndFrame(Copies);
}

void TPrintReports::WriteLn(const std::string& Text) { FPrinter.WriteLn(Text); }
void TPrintReports::Ruler() { WriteLn(std::string(kWidth, '-')); }

// Zero and negative amounts are left out unless Always is set, which is how unused tenders
// disappear from a receipt. An amount of 12.5 prints as "   12.50" in its 8 places.
void TPrintReports::PrintMoneyLine(const std::string& Label, bool Always, Currency Amount) {
    if (Amount <= Currency() && !Always) return;
    WriteLn(PadLeft(Label, 28) + "  $ " + Format("%8.2f", {Amount}));
}

void TPrintReports::TrainingLines() {
    if (!Training()) return;
    WriteLn("");
    WriteLn("          ** TRAINING MODE **");
    WriteLn("          NOT A VALID RECEIPT");
    WriteLn("");
}

// Tender lines above 0; the layby receipt has the bonus dollars among them.
void TPrintReports::TenderLines(bool Bonus) {
    const TPosMoney& m = Money();
    PrintMoneyLine("CASH Tendered", false, m.CashAmt());
    PrintMoneyLine("CHEQUE Tendered", false, m.CheckAmt());
    // Cards are counted from 1, and without the card settings the third one prints as "Card 3".
    for (int c = 1; c <= 6; ++c)
        PrintMoneyLine(Cards ? P(Cards->Items(c).Name()) : "Card " + std::to_string(c), false, m.GetCardAmount(c));
    if (Bonus) PrintMoneyLine("Bonus Dollars Tendered", false, m.FSAmt());
    PrintMoneyLine("Voucher Tendered", false, m.VouchAmt());
    PrintMoneyLine(P(StoreText(sidGiveAwayName, "Give Away")), false, m.GiveAwayAmt());
}

// ---------------------------------------------------------------- layby

void TPrintReports::ReprintSaleTo(int Copies, bool Reprint, TDbfTable& Lines) {
    // Zero means one copy here; a negative count is passed on unchanged.
    if (Copies == 0) Copies = 1;
    StartFrame(true);
    Guarded(Copies, [&] {
        const std::string out = Upper(Trim(Output1()));
        bool a4 = out == "A4DIRECT" || out == "A4SCREEN";
        if (!a4 && out == "ASK")
            a4 = !G().MessageYesNo("YES:\r\nPrint to POS Printer\r\n\r\nNO:\r\nPrint to A4", "Print receipt to printer?");
        if (a4) {
            // Only "A4DIRECT" makes the third argument true. "A4SCREEN" and an "ASK" answered with
            // No both pass false.
            CrystalInvoice().PrintTransaction(G().TransNum(), Copies, out == "A4DIRECT", false);
            FPrinter.DoHidePreview();
        } else {
            ReprintSale(Reprint, Lines);
            if (ToScreen()) FPrinter.DoHidePreview();
        }
    });
    // HandOn and not EndFrame, because the body has already hidden the preview.
    HandOn(Copies);
}

// Reads the layby head at its current record without searching, so the caller must have placed
// that table on the layby to be printed.
void TPrintReports::ReprintSale(bool Reprint, TDbfTable& Lines) {
    TDMTable& head = Data().tLaybyHead;
    const std::string layby = LaybyName();
    const TPosMoney& m = Money();
    FPrinter.PrintReceiptHeader(false);
    FPrinter.PrintTillLine(nullptr);
    FPrinter.PrintSaleNumberLine();
    WriteLn("Clerk: " + ClerkDisplayName());
    TrainingLines();
    if (Reprint) {
        WriteLn("");
        WriteLn("       * * *  R E P R I N T  * * *");
    }
    if (Shopper && !Shopper->DisplayName.empty()) {
        InvoicePrinter().Printer = &FPrinter;
        InvoicePrinter().PrintShopperDetails();
    }
    const TDateTime invDate = head.FieldByName("INVDATE").AsDateTime();
    const Currency total = head.FieldByName("INVTOTAL").AsCurrency();
    const Currency owing = head.FieldByName("OWING").AsCurrency();
    WriteLn(PadLeft(layby + " Number ", 16) + P(Trim(head.FieldByName("NUMBER").AsString())));
    WriteLn(PadLeft("Sale Date ", 16) + FormatShortDate(invDate));
    WriteLn(PadLeft("Sequence ", 16) + std::to_string(G().LaybySeq));
    WriteLn("");
    WriteLn(layby + " Details");
    WriteLn("");

    ZelAssert(CurrentSale != nullptr, "CurrentSale", kUnit);
    // The order counts: the sale lines are loaded, then rolled up, then printed. Rolling up before
    // loading would work on whatever the current sale held before.
    if (LoadSaleLines) LoadSaleLines(Lines);
    CurrentSale->RollupForReceipt();
    // Set again because the earlier assignment happens only for a shopper with a name; the shared
    // invoice printer must write to this printer's job.
    InvoicePrinter().Printer = &FPrinter;
    InvoicePrinter().PrintItemLines(0, false);
    Ruler();

    PrintMoneyLine("Original " + layby + " Total:", true, total);
    // Change is not a payment: 50.00 tendered with 12.00 change shows 38.00. With nothing paid
    // today the line is dropped, while the total paid below comes from the layby record, so 200.00
    // with 150.00 owing shows 50.00.
    PrintMoneyLine("Paid Today:", false, m.GetTenderTotal() - m.GetChange());
    PrintMoneyLine("Total Amt Paid:", true, total - owing);
    PrintMoneyLine("Balance Owing:", true, owing);
    if (owing <= Currency()) PrintMoneyLine("GST Paid:", true, head.FieldByName("GSTAMOUNT").AsCurrency());
    if (m.GetChange() > Currency()) {
        Ruler();
        PrintMoneyLine("C H A N G E :", true, m.GetChange());
    }
    Ruler();
    TenderLines(true);
    WriteLn("");

    if (owing > Currency()) {
        // The term is counted in blocks of 30 days and not in calendar months. Without a Store it
        // is 3 blocks, so a layby of 1 January falls due 90 days later, on 1 April in a common
        // year.
        const TDateTime due(invDate.Value + 30.0 * (Store ? Store->GetLaybyMax() : 3));
        // With the pickup setting on, the pickup moment replaces the due-date text altogether; if
        // no pickup time was entered, neither is printed.
        if (Ini && Ini->ReadBoolSetting(sidAskForPickupDT)) {
            if (G().PickupTime.Value != 0)
                WriteLn(P(StoreText(sidPickupNaming, "Pickup")) + ": " + DateTimeText(G().PickupTime));
        } else if (DateOf(TClock::Now()).Value >= due.Value) {
            WriteLn("");
            WriteLn("Please Note:  This " + layby + " should have");
            WriteLn("been paid out in full by " + LongDate(due));
        } else {
            WriteLn("Full payment due by -> " + LongDate(due));
        }
    } else {
        WriteLn(layby + " paid in full");
    }
    WriteLn("");
    FPrinter.PrintReceiptFooter(false);
}

void TPrintReports::PrintLaybyRefund(int Copies, const TLaybyRefundSlip& Slip) {
    if (Copies == 0) Copies = 1;
    // A negative count turns spooling off, so such a slip is echoed but not spooled; zero has
    // already become one copy.
    InFrame(Copies > 0, Copies, [&] { PrintLaybyRefundBody(Slip); });
}

void TPrintReports::PrintLaybyRefundBody(const TLaybyRefundSlip& Slip) {
    // The docket number only proves the customer is there; the slip prints either way.
    bool found = Shopper != nullptr;
    if (found) {
        try {
            Shopper->NextDocketNumber();
        } catch (const EAbort&) {
            // Only EAbort is read as a missing customer. Other exceptions leave the body, and
            // Guarded hands on the job before passing them up.
            found = false;
        }
    }
    if (!found) G().MessageOk("Print Layby Refund - Could not find customer - Printer", "Sorry!");
    const std::string layby = LaybyName();
    WriteLn("      Sequence : " + std::to_string(G().LaybySeq));
    FPrinter.PrintReceiptHeader(false);
    FPrinter.PrintTillLine(nullptr);
    FPrinter.PrintSaleNumberLine();
    WriteLn("Sale No & Date : " + P(Slip.Number) + " on " + FormatShortDate(Slip.Date));
    WriteLn(" " + layby + " Account : " + (Shopper ? P(Shopper->DisplayName) : std::string()));
    WriteLn("   Refund Date : " + FormatShortDate(TClock::Now()));
    WriteLn("    Your Clerk : " + P(ClerkNameOf(Clerk ? Clerk->ClerkNumber() : std::string())));
    WriteLn("");
    PrintMoneyLine("Original " + layby + " Total :", true, Slip.Total);
    PrintMoneyLine("Amt Paid so far :", true, Slip.Refund);
    Ruler();
    PrintMoneyLine("Amount refunded :", true, Slip.Refund);
    // the clerk hands over only the cash: the shopper dollars went back to the member
    if (!Slip.Dollars.IsZero()) {
        // With a refund of 80.00 of which 30.00 are shopper dollars, the cash line shows 50.00.
        PrintMoneyLine("  as Shopper $ :", true, Slip.Dollars);
        PrintMoneyLine("       as cash :", true, Slip.Refund - Slip.Dollars);
    }
    Ruler();
    WriteLn("");
    FPrinter.PrintReceiptFooter(false);
}

// ---------------------------------------------------------------- shopper receipts

void TPrintReports::BeginShopperReceipt(int Copies, bool Reprint) {
    // Zero copies still spool here, since only a negative count switches spooling off.
    StartFrame(Copies >= 0);
    FPrinter.PrintReceiptHeader(false);
    FPrinter.PrintTillLine(nullptr);
    WriteLn("Clerk   : " + ClerkDisplayName());
    if (Reprint) {
        WriteLn("");
        WriteLn("       * * *  R E P R I N T  * * *");
        WriteLn("");
    }
    FPrinter.PrintSaleNumberLine();
}

void TPrintReports::EndShopperReceipt(int Copies) {
    WriteLn("");
    FPrinter.PrintReceiptFooter(false);
    EndFrame(Copies);
}

void TPrintReports::PrintShopperTenders() {
    const TPosMoney& m = Money();
    // This is the gross amount handed over, change included. A fee of 45.00 paid with 50.00 shows
    // 45.00 as the fee, 50.00 as paid and 5.00 as change.
    PrintMoneyLine("Total Amt Paid:", true, m.GetTenderTotal());
    if (m.GetChange() > Currency()) {
        Ruler();
        PrintMoneyLine("C H A N G E :", true, m.GetChange());
    }
    Ruler();
    TenderLines(false);
}

void TPrintReports::PrintMembershipReceipt(int Copies, bool Reprint) {
    const TPosMoney& m = Money();
    BeginShopperReceipt(Copies, Reprint);
    Guarded(Copies, [&] {
        WriteLn("");
        WriteLn("Shopper Name : " + (Shopper ? P(Shopper->DisplayName) : std::string()));
        // The 0xA6 codes are joined on after the club text has passed through P. Sending the
        // finished line through P would remove that byte and break the codes.
        WriteLn("\xA6T1Membership - " + (Shopper ? P(ClubDescription(Shopper->Club)) : std::string()) + "\xA6T0");
        Ruler();
        PrintMoneyLine("Subscription Fee:", true, m.GetTenderTotal() - m.GetChange());
        PrintShopperTenders();
    });
    EndShopperReceipt(Copies);
}

void TPrintReports::PrintShopperDepositReceipt(int Copies, bool Reprint) {
    const TPosMoney& m = Money();
    BeginShopperReceipt(Copies, Reprint);
    Guarded(Copies, [&] {
        WriteLn("Shopper Name : " + (Shopper ? P(Shopper->DisplayName) : std::string()));
        WriteLn("Sale Date    : " + FormatShortDate(G().When()));
        WriteLn("Your Clerk   : " + ClerkDisplayName());
        TrainingLines();
        Ruler();
        PrintMoneyLine("Deposit Amount:", true, m.GetTenderTotal() - m.GetChange());
        if (Shopper && Ini && Ini->ReadBool("Options", "PrtFSPoints", false) && Shopper->DollarsPerPoint != 0)
            PrintMoneyLine("F/S Points:", true, Shopper->Points);
        PrintMoneyLine("New Balance:", true, Shopper ? Shopper->DollarsAvailable : Currency());
        PrintShopperTenders();
    });
    EndShopperReceipt(Copies);
}

// ---------------------------------------------------------------- open sales

std::string TPrintReports::OpenSalesCaption() {
    const int industry = Store ? Store->GetIndustry() : 0;
    if (industry == indFineDining) return "Open Tables Report";
    if (industry == indClerkInterrupt) return "Open Clerk Sales Report";
    return "Open Sales Report";
}

void TPrintReports::PrintOpenSalesReport() {
    // The names are fetched before the frame opens, so an empty list ends with a message and never
    // connects the printer. The body then lists these same names without fetching again.
    FNames = GetSuspendedNames ? GetSuspendedNames() : std::vector<std::string>();
    if (FNames.empty()) {
        G().MessageOk("There are no outstanding sales!", "No report required");
        return;
    }
    InFrame(true, 1, [this] { PrintOpenSalesBody(); });
}

void TPrintReports::PrintOpenSalesBody() {
    FPrinter.PrintReceiptHeader(false);
    FPrinter.PrintTillLine(nullptr);
    WriteLn("Clerk: " + PadRight(ClerkDisplayName(), 17) + FormatDateTime("dd/mm/yyyy hh:nn", TClock::Now()));
    WriteLn("");
    WriteLn(OpenSalesCaption());
    WriteLn("");
    PrintOpenSalesList(false);
    FPrinter.PrintReceiptEnd();
}

// Pass true when FNames has not just been filled; false prints the list as it stands.
void TPrintReports::PrintOpenSalesList(bool Fetch) {
    if (Fetch) FNames = GetSuspendedNames ? GetSuspendedNames() : std::vector<std::string>();
    const int industry = Store ? Store->GetIndustry() : 0;
    const bool tables = Store && Store->IsTableService();
    if (tables)
        WriteLn("         TABLE # (COVERS)  V A L U E");
    else if (industry == indClerkInterrupt)
        WriteLn("C L E R K   N A M E        V A L U E");
    else
        WriteLn("S A L E  I D               V A L U E");
    Ruler();
    const int mode = Store ? Store->GetSuspendTableNo() : 0;
    Currency total;
    int coverTotal = 0;
    for (const std::string& id : FNames) {
        int covers = 0;
        const Currency value = Data().GetTableValue(id, mode, covers);
        std::string name = id;
        if (industry == indClerkInterrupt) name = ClerkNameOf(id);
        if (tables) {
            // A negative cover count is taken as none, so it cannot lower the total of the other
            // tables.
            covers = std::max(covers, 0);
            WriteLn(FormatMoneyLine(P(name) + " (" + std::to_string(covers) + ")", true, value));
            coverTotal += covers;
        } else {
            WriteLn(FormatMoneyLine(P(name), true, value));
        }
        total += value;
    }
    Ruler();
    const std::string count = std::to_string(FNames.size());
    if (industry == indFineDining)
        WriteLn("              Open Tables  :     " + count);
    else if (industry == indClerkInterrupt)
        WriteLn("         Open Clerk Sales  :     " + count);
    else
        WriteLn("              Open Sales   :     " + count);
    // The covers line is printed for every kind of store, but the sum grows only with table
    // service, so elsewhere it shows 0.
    WriteLn("        Number of Covers   :     " + std::to_string(coverTotal));
    PrintMoneyLine("T O T A L   V A L U E ", true, total);
}

// ---------------------------------------------------------------- time and attendance

void TPrintReports::PrintAttendanceReport() {
    InFrame(true, 1, [this] { PrintAttendanceLines(nullptr); });
    // Asked only after the report's job has been handed on. FReported still holds the printed
    // entries at this point, and PackClerkLog works from that list.
    if (G().MessageYesNo("Do you want to delete the clerk entries that were reported on?", "Delete History?"))
        PackClerkLog();
}

// Without a List each entry goes to the printer. With one, the entries become comma-separated rows
// in it, while the heading, clerk names and totals are still printed.
void TPrintReports::PrintAttendanceLines(std::vector<std::string>* List) {
    FPrinter.PrintReceiptHeader(false);
    FPrinter.PrintTillLine(nullptr);
    WriteLn("Clerk: " + PadRight(ClerkDisplayName(), 16) + FormatDateTime("dd/mm/yyyy hh:nn", TClock::Now()));
    WriteLn("");
    WriteLn("Time and Attendance Report    (hours:min)");
    Ruler();

    TDMTable& log = Data().tClerk;
    FReported.clear();
    EnsureClerkIndex(log);
    log.Open();
    try {
        std::string clerk;
        bool named = false;
        int64_t clerkMinutes = 0;
        // Closes one clerk's block with the total and resets the counters. It runs at each change
        // of code and once more after the loop, without which the last clerk would get no total.
        // Its first call finds 0 minutes and prints nothing.
        auto endClerk = [&] {
            if (clerkMinutes > 0) {
                WriteLn(Spaces(33) + "-------");
                const std::string text = HoursText("%3d:%.2d", clerkMinutes);
                // Puts the colon in column 38, under the colons of the entry lines. For "  8:20"
                // the colon is the fourth character, so 34 spaces go before it; 1000 hours or more
                // take one space less and still line up.
                WriteLn(Spaces(38 - static_cast<int>(text.find(':') + 1)) + text);
                WriteLn("");
            }
            clerkMinutes = 0;
            named = false;
        };
        // Grouping relies on a clerk's entries following one another, which is what the index on
        // CLKID provides. In file order one clerk could appear in several blocks.
        for (log.First(); !log.Eof(); log.Next()) {
            const std::string id = log.FieldByName("CLKID").AsString();
            if (id != clerk) {
                endClerk();
                clerk = id;
            }
            const TDateTime offDate = log.FieldByName("OFF_DATE").AsDateTime();
            // An entry without an off date has no end yet. It is neither printed nor put in
            // FReported, so the later clean-up leaves it in the log. The clerk's name is also held
            // back until a finished entry turns up.
            if (offDate.Value <= 0) continue;
            std::string name = ClerkNameOf(Trim(id));
            if (IsBlank(name)) name = Trim(id);
            if (!named) {
                WriteLn(P(name));
                named = true;
            }
            const TDateTime start = LogMoment(log.FieldByName("ON_DATE").AsDateTime(), log.FieldByName("ON_TIME").AsString());
            const TDateTime end = LogMoment(offDate, log.FieldByName("OFF_TIME").AsString());
            // Date values count days, so the difference is multiplied by 1440. From 09:00 to 17:20
            // is about 0.34722 days, or 500 minutes; rounding stops a tiny binary error from
            // cutting that to 499. Shifts past midnight work because both ends include their date.
            const int64_t minutes = std::llround((end.Value - start.Value) * 24 * 60);
            const std::string from = FormatDateTime("dd/mm/yy hh:nn", start);
            const std::string to = FormatDateTime("dd/mm/yy hh:nn", end);
            if (List) {
                // The export gives hours as a decimal number: 500 minutes become 8.333, where the
                // printed line shows 8:20.
                List->push_back(CsvValue(name) + "," + CsvValue(Trim(id)) + "," + from + "," + to + "," +
                                Format("%.3f", {static_cast<double>(minutes) / 60.0}));
            } else {
                WriteLn("  " + from + "-" + to + "=" + HoursText(" %4d:%.2d", minutes));
            }
            clerkMinutes += minutes;
            // Record number and full record bytes are kept together, because the number alone
            // could later point to a changed or different record.
            FReported.push_back({log.RecNo(), std::string(log.CurrentRecord().Bytes())});
        }
        endClerk();
    } catch (...) {
        log.Close();
        throw;
    }
    log.Close();
    Ruler();
    FPrinter.PrintReceiptEnd();
}

// Returns how many reported entries stayed in the log because their record could not be locked. It
// needs the FReported list of the last attendance run; with an empty list nothing is marked for
// deletion.
int TPrintReports::PackClerkLog() {
    TDMTable& log = Data().tClerk;
    int held = 0;
    log.Open();
    try {
        // Only the entries just reported, unchanged since: one another terminal closed
        // meanwhile waits for the next report.
        for (const TReported& r : FReported) {
            // The file may have become shorter since the report, so a number past its end is
            // passed over.
            if (r.RecNo == 0 || r.RecNo > log.RecordCount()) continue;
            log.GoTo(r.RecNo);
            if (log.Deleted() || std::string(log.CurrentRecord().Bytes()) != r.Key) continue;
            if (!Data().RLock(log)) {
                ++held;
                continue;
            }
            // The record is read again under the lock and compared once more, since another
            // terminal could have changed it between the first comparison and the lock.
            log.Refresh();
            if (std::string(log.CurrentRecord().Bytes()) == r.Key) log.Delete();
            log.RUnlock(r.RecNo);
        }
    } catch (...) {
        log.Close();
        throw;
    }
    log.Close();
    // Emptied so that a second call cannot act on the old record numbers, which packing may have
    // given to other entries.
    FReported.clear();
    if (Data().SafePack(log)) G().MessageOk("Clerk file has been packed!", "Status");
    return held;
}
