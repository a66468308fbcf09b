/*
 * Turns the unsent part of a sale into kitchen dockets, one for each active slot, where a slot is
 * a printer, a screen or both. A run picks the slots, works on a copy of the sale, arranges its
 * lines by kitchen order, writes the dockets, closes them, and last records in the caller's sale
 * what got through. These steps share the slot records, so Route must come first, and PrintFooter
 * must follow PrintHeader because it hands on or withdraws the opened jobs. The table-moved notice
 * goes through the same channel without a sale.
 */
#include "bpl/print/ZelKitchen.h"

#include <algorithm>
#include <exception>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

namespace {

// Starts a markup command inside a line: a letter and, for switches, 1 to turn it on and 0 to turn
// it off. Each switch turned on here is turned off in the same line.
const std::string kSep = "\xA6";
constexpr size_t kWidth = 40;
constexpr int kHeadingWidth = 38;
// Built from kSep, so it has to stay below it: objects at namespace scope in one source file are
// initialised in the order they are defined.
const std::string kRefund = kSep + "R1" + kSep + "T1  * * * * * REFUND NEXT ITEM * * * * *" + kSep + "T0" + kSep + "R0";

TfP_Kitchen* gRunning = nullptr;

// The process-wide reference to the job's object, while the job runs.
struct TRunningJob {
    TfP_Kitchen* Was;
    // Keeps the previous job and puts it back on destruction, so a nested run, an early return or
    // an exception leaves gRunning as it was found.
    explicit TRunningJob(TfP_Kitchen* Now) : Was(gRunning) { gRunning = Now; }
    ~TRunningJob() { gRunning = Was; }
    TRunningJob(const TRunningJob&) = delete;
    TRunningJob& operator=(const TRunningJob&) = delete;
};

bool KpNumbers() { return Config().Debug.KpNumbers; }
void Log(const std::string& Text) { TDM::BugTrack(Text); }

// Without a settings object every switch reads as off, and StoreInt gives 0.
bool StoreBool(const char* Section, const char* Key) { return Ini && Ini->ReadBool(Section, Key, false); }
int StoreInt(const char* Section, const char* Key) { return Ini ? Ini->ReadInteger(Section, Key, 0) : 0; }

// "None" matches neither the screen nor the printer test, so without a Store no slot becomes
// active.
std::string SlotOutput(int N) { return Store ? Store->GetKitchenPrinterOutput(N) : std::string("None"); }
std::string SlotPrinter(int N) { return Store ? zelprint::Trim(Store->GetKitchenPrinterPort(N)) : std::string(); }
bool ShowsOnScreen(const std::string& Output) { return Output == "Screen" || Output == "Both"; }
bool ShowsOnPrinter(const std::string& Output) { return Output == "Printer" || Output == "Both"; }

std::string SaleID() { return PosGlobals ? PosGlobals->SaleID() : std::string(); }
bool Training() { return Clerk && Clerk->HasRight(1); }
// Negative when the quantity was lowered after sending: 3 on the line with 5 already sent gives
// -2, which is later printed as 2 under the refund heading.
Currency Unsent(const TSellItem& Line) { return Line.QTY - Line.KPQTY; }
// Slot n is bit n, not bit n - 1, so flags for slots 1 and 3 give 2 + 8 = 10 and bit 0 stays
// clear. Every slot mask in this unit uses the same numbering.
uint32_t Mask(const std::array<bool, TSellItem::KitchenPrinters>& Flags) {
    uint32_t m = 0;
    for (int n = 1; n <= TSellItem::KitchenPrinters; ++n)
        if (Flags[static_cast<size_t>(n - 1)]) m |= 1u << n;
    return m;
}

// A quantity as it was sold, to the last of its four places: the kitchen makes 0.333 of
// an item, not 0.33.
std::string ExactQty(Currency Qty) {
    // The loop stops once the point is gone, so zeros of the whole part survive: 1.5000 becomes
    // "1.5" and 10.0000 becomes "10", not "1".
    std::string t = FormatFixed(Qty, 4);
    while (t.find('.') != std::string::npos && (t.back() == '0' || t.back() == '.')) t.pop_back();
    return t;
}

// "hh:nn AM" on the twelve-hour clock.
std::string Time12(TDateTime When) {
    const auto t = DecodeTime(When);
    // Hours 0 and 12 both show as 12: 00:05 gives "12:05 AM" and 13:07 gives "01:07 PM".
    const int h = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
    return Format("%.2d:%.2d ", {h, t.Minute}) + (t.Hour < 12 ? "AM" : "PM");
}

// "hh:nn:ss - d mmm yyyy".
std::string MovedTime(TDateTime When) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto d = DecodeDate(When);
    return FormatDateTime("hh:nn:ss - d ", When) + months[std::clamp(d.Month, 1, 12) - 1] + " " + std::to_string(d.Year);
}

// The lines of a notes text; a last line end adds no empty line.
std::vector<std::string> SplitLines(const std::string& Text) {
    // Carriage returns are dropped and line feeds split, so both line-end styles work. Empty lines
    // inside the text are kept: "a", a blank line and "b" give three entries.
    std::vector<std::string> lines;
    std::string line;
    for (char c : Text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

TfP_Kitchen::TfP_Kitchen() = default;
TfP_Kitchen::~TfP_Kitchen() = default;

TfP_Kitchen* TfP_Kitchen::Running() { return gRunning; }

// Gives the usable slots as a mask without touching the slot records, so it can be asked outside a
// run. An area with NoKP set has none; a slot set to print counts only if it names a printer.
uint32_t TfP_Kitchen::ActiveSlots() {
    if (Ini && PosGlobals && Ini->ReadBool("Area." + PosGlobals->AreaName, "NoKP", false)) return 0;
    uint32_t m = 0;
    for (int n = 1; n <= Slots; ++n) {
        const std::string out = SlotOutput(n);
        if (ShowsOnScreen(out) || (ShowsOnPrinter(out) && !IsBlank(SlotPrinter(n)))) m |= 1u << n;
    }
    return m;
}

TfP_Kitchen::TSlot& TfP_Kitchen::Slot(int N) {
    // Slots are numbered from 1 and index the array directly, so element 0 is not reachable
    // through here.
    ZelAssert(N >= 1 && N <= Slots, "Kitchen slot out of range", TPosPrinter::kUnit);
    return FSlots[static_cast<size_t>(N)];
}

void TfP_Kitchen::AllActive(const std::function<void(int N)>& Step) {
    for (int n = 1; n <= Slots; ++n)
        if (Slot(n).Active) Step(n);
}

// Rebuilds every slot from the settings and returns whether any is active. Assigning a fresh TSlot
// clears the line counts, used orders, spool name and failure marks of the last run, which would
// otherwise decide what this run prints and delivers.
bool TfP_Kitchen::Route() {
    AnyScreen = false;
    bool any = false;
    for (int n = 1; n <= Slots; ++n) {
        TSlot& s = Slot(n);
        s = TSlot{};
        const std::string out = SlotOutput(n);
        s.Printer = SlotPrinter(n);
        if (ShowsOnScreen(out)) s.Active = s.ToScreen = AnyScreen = true;
        // A slot set to "Printer" with a blank port stays inactive, while "Both" with a blank port
        // still works as a screen. NoPrinter is cleared only here, and PrintFooter withdraws the
        // job of a slot where it is set.
        if (ShowsOnPrinter(out) && !IsBlank(s.Printer)) {
            s.Active = true;
            s.NoPrinter = false;
        }
        any = any || s.Active;
    }
    return any;
}

// ---------------------------------------------------------------- the docket channel

void TfP_Kitchen::StartDocket(int N) {
    TSlot& s = Slot(N);
    // The job is opened whenever a printer is named, even if the slot only shows on screen;
    // PrintFooter then withdraws it by NoPrinter.
    s.SpoolFile = IsBlank(s.Printer) ? std::string() : FPrinter->PrnConnect(s.Printer);
    s.PendingText.clear();
    Write(N, kSep + "I1");
}

// Sends text without a line end. The spool gets it at once, but the preview takes whole lines, so
// it waits in PendingText for the next WriteLine.
void TfP_Kitchen::Write(int N, const std::string& Text) {
    TSlot& s = Slot(N);
    FPrinter->WriteSpool(s.SpoolFile, Text);
    s.PendingText += Text;
}

void TfP_Kitchen::WriteLine(int N, const std::string& Text) {
    TSlot& s = Slot(N);
    FPrinter->WriteSpool(s.SpoolFile, Text + "\r\n");
    s.PendingText += Text;
    // The preview line carries its slot number in front, as in "2:text", and includes whatever
    // Write left pending. PendingText is cleared for printer-only slots too, or it would grow
    // through the whole docket.
    const std::string shown = std::to_string(N) + ":" + s.PendingText;
    s.PendingText.clear();
    if (s.ToScreen && AnyScreen) FPrinter->DoAddToMemo(shown);
}

bool TfP_Kitchen::FinishDocket(int N) {
    TSlot& s = Slot(N);
    // A spool name of one character or none means no job was opened, so there is nothing to hand
    // on and the docket counts as not delivered.
    if (s.SpoolFile.size() <= 1) return false;
    return FPrinter->PrnDisconnect(s.Printer, s.SpoolFile, 1, false);
}

void TfP_Kitchen::CancelDocket(int N) {
    TSlot& s = Slot(N);
    if (s.SpoolFile.size() > 1) FPrinter->CancelJob(s.SpoolFile);
    // Forgetting the name keeps a withdrawn job from being cancelled again or handed on later.
    s.SpoolFile.clear();
}

// Cuts at the last blank within the first Width characters and drops that blank. A word with no
// blank is cut after Width - 1 characters: at width 39, 45 unbroken characters give 38 and 7.
// Width must be at least 2, since at 1 that cut would remove nothing and the loop would not end.
void TfP_Kitchen::WrapLine(int N, std::string Text, size_t Width) {
    while (Text.size() > Width) {
        const auto blank = Text.rfind(' ', Width - 1);
        if (blank != std::string::npos) {
            WriteLine(N, Text.substr(0, blank));
            Text.erase(0, blank + 1);
        } else {
            WriteLine(N, Text.substr(0, Width - 1));
            Text.erase(0, Width - 1);
        }
    }
    if (!Text.empty()) WriteLine(N, Text);
}

void TfP_Kitchen::PrintNotes(int N, const std::string& Code) {
    // The notes come from the product record found by code; if it can't be found, not even the
    // surrounding blank lines are written.
    if (!DMS || !DMS->PluRecord().Find(Code)) return;
    FNotes = SplitLines(DMS->PluRecord().GetNotes());
    WriteLine(N, "");
    for (const auto& line : FNotes) WrapLine(N, PrintableText(line), 39);
    WriteLine(N, "");
}

void TfP_Kitchen::ShowPreview() {
    if (AnyScreen) FPrinter->DoShowPreview();
}

void TfP_Kitchen::HidePreview() {
    if (AnyScreen) FPrinter->DoHidePreview();
}

// ---------------------------------------------------------------- header and footer

void TfP_Kitchen::PrintHeader(bool WithHeader, bool Reprint) {
    // Opens the docket of each active slot and feeds the leading lines. With WithHeader false it
    // stops there, which is all the table-moved notice needs. The header texts are composed once,
    // before the slots are written, so all dockets carry the same time and details.
    const int before = Store ? Store->GetKitchenLinesBefore() : 0;
    AllActive([&](int n) {
        StartDocket(n);
        for (int i = 0; i < before; ++i) WriteLine(n, "");
    });
    if (!WithHeader) return;
    const TDateTime now = TClock::Now();
    const std::string name = PrintableText(Clerk ? Clerk->DisplayName() : std::string());
    std::string clerk;
    if (StoreBool("Kitchen", "NoDate")) {
        // The name is cut to 7, giving 5 + 7 + 8 = 20 characters, the longest text this header
        // sets in B size. The dated form below is 5 + 15 + 1 + 11 + 8 = 40, a full line.
        clerk = kSep + "B1Clk: " + PadRight(name, 7).substr(0, 7) + Time12(now) + kSep + "B0";
    } else {
        clerk = "Clk: " + PadRight(name, 15).substr(0, 15) + " " + FormatDateTime("dd/mm/yyyy ", now) + Time12(now);
        if (StoreBool("Options", "KPTall2ndLinet")) clerk = kSep + "T1" + clerk + kSep + "T0";
    }
    const std::string id = PrintableText(SaleID());
    std::string table;
    if (Store && Store->IsTableService()) {
        const std::string label = id == "OTC" ? PrintableText(Store->GetOTCName()) : "Table " + id;
        const int covers = PosGlobals ? PosGlobals->Covers : 0;
        table = kSep + "B1" + kSep + "R1" + label + (covers > 0 ? "  Covers " + std::to_string(covers) : "") + kSep + "B0" +
                kSep + "R0";
    }
    const bool retail = Store && Store->GetIndustry() == 0 && !IsBlank(id);
    const std::string flag = PosGlobals ? PrintableText(PosGlobals->SaleFlag) : std::string();
    std::string flagLine;
    // A flag of "-" counts as no flag, like a blank one.
    if (!IsBlank(flag) && zelprint::Trim(flag) != "-") {
        flagLine = PrintableText(Ini ? Ini->ReadString("UI", "FlagNaming", "Flag") : "Flag") + " " + flag;
        const std::string size = flagLine.size() <= 20 ? "B" : "T";
        flagLine = kSep + size + "1" + flagLine + kSep + size + "0";
    }
    std::vector<std::string> shopper;
    if (Shopper && !IsBlank(Shopper->SelectedAccount)) {
        const std::string sname = PrintableText(Shopper->DisplayName);
        if (StoreBool("Options", "KPFSName")) {
            // "Cust: " takes 6 characters, so a name of up to 14 keeps the line within 20 for B
            // size; longer names use T.
            const std::string size = sname.size() < 15 ? "B" : "T";
            shopper.push_back(kSep + size + "1Cust: " + sname + kSep + size + "0");
        }
        if (StoreBool("Options", "KPFSTelephone")) shopper.push_back("Phon: " + PrintableText(Shopper->Phone));
        if (StoreBool("Options", "KPFSAddress")) {
            shopper.push_back("Addr: " + PrintableText(Shopper->Addr1));
            shopper.push_back("      " + PrintableText(Shopper->Addr2));
            shopper.push_back("      " + PrintableText(Shopper->City));
        }
    }
    AllActive([&](int n) {
        WriteLine(n, "");
        if (Reprint) WriteLine(n, kSep + "T1 - - - - -  R E P R I N T  - - - - -" + kSep + "T0");
        WriteLine(n, clerk);
        if (!table.empty()) WriteLine(n, table);
        if (retail) WriteLine(n, kSep + "T1" + kSep + "R1Sale ID: " + id + kSep + "T0" + kSep + "R0");
        if (!flagLine.empty()) WriteLine(n, flagLine);
        for (const auto& l : shopper) WriteLine(n, l);
        WriteLine(n, "");
        if (Training()) {
            WriteLine(n, kSep + "T1TRAINING - NO VALUE" + kSep + "T0");
            WriteLine(n, "");
        }
    });
}

// Every docket that was opened is handed on or withdrawn, whatever fails on another slot.
bool TfP_Kitchen::PrintFooter(bool AskReadyTime) {
    // Asked once, before any slot is written, so every docket shows the same ready time. An empty
    // answer leaves the line out.
    const std::string ready = AskReadyTime && OnReadyTime ? PrintableText(OnReadyTime()) : std::string();
    const bool tableName = StoreBool("Kitchen", "TableName");
    const int after = Store ? Store->GetKitchenLinesAfter() : 0;
    const bool cut = Store ? Store->GetKitchenCutPaper() : true;
    // Runs one step for one slot and turns a failure into a log entry and the Broken mark. Later
    // steps skip that slot while the others carry on, and its job is withdrawn at the end.
    auto guarded = [&](int n, const std::function<void()>& Step) {
        TSlot& s = Slot(n);
        if (s.Broken) return;
        try {
            Step();
        } catch (const std::exception& e) {
            Log("Kitchen docket " + std::to_string(n) + ": " + e.what());
            s.Broken = true;
        }
    };
    AllActive([&](int n) {
        guarded(n, [&] {
            if (!ready.empty()) WriteLine(n, kSep + "B1Ready By " + ready + kSep + "B0");
            if (tableName) {
                WriteLine(n, "");
                WriteLine(n, std::string(kWidth, '-'));
                WriteLine(n, kSep + "B1Table " + PrintableText(SaleID()) + kSep + "B0");
            }
            if (Training()) {
                WriteLine(n, kSep + "T1TRAINING - NO VALUE" + kSep + "T0");
                WriteLine(n, "");
            }
        });
    });
    AllActive([&](int n) {
        guarded(n, [&] {
            for (int i = 0; i < after; ++i) WriteLine(n, "");
        });
    });
    bool result = false;
    AllActive([&](int n) {
        TSlot& s = Slot(n);
        guarded(n, [&] { WriteLine(n, cut ? kSep + "C" : std::string(kWidth, '-')); });
        if (s.LinesPrinted == 0 && FPrinter->OnKitchenPrinterUnused) FPrinter->OnKitchenPrinterUnused(n);
        bool handed = false;
        try {
            // A docket without item lines holds just header and footer, so it is withdrawn instead
            // of printed. This is why each writer of content must raise LinesPrinted.
            if (s.LinesPrinted == 0 || s.NoPrinter || s.Broken) CancelDocket(n);
            else handed = FinishDocket(n);
        } catch (const std::exception& e) {
            Log("Kitchen docket " + std::to_string(n) + ": " + e.what());
        }
        // A screen slot counts as delivered even when its printer job failed, since the kitchen
        // can read it there. The returned result covers only jobs handed to a printer.
        s.Delivered = s.ToScreen || handed;
        result = result || handed;
    });
    return result;
}

// ---------------------------------------------------------------- the docket run

bool TfP_Kitchen::PrintDockets(TPosPrinter& Printer, TSell& Sale, bool Reprint) {
    const TRunningJob run(this);
    FPrinter = &Printer;
    if (!Route()) return false;

    // Sorting, deleting, merging and zeroing prices all happen on this copy. The caller's sale is
    // changed only by MarkSent at the end.
    FSale = std::make_unique<TSell>();
    Sale.CopyTo(*FSale);
    // Kept from before the deletions below, for the log.
    const int total = FSale->ItemCount();
    // Groups whose unsent quantities cancel out have nothing for the kitchen.
    for (int i = 1; i <= FSale->ItemCount();) {
        int end = i + 1;
        Currency sum = Unsent(FSale->Line(i));
        while (end <= FSale->ItemCount() && !FSale->Line(end).IsMainLine()) sum += Unsent(FSale->Line(end++));
        if (!sum.IsZero()) {
            i = end;
            continue;
        }
        for (int k = i; k < end; ++k) FSale->DeleteItem(i);
    }
    if (KpNumbers()) Log(Format("KPrn: %d total, %d to go", {total, FSale->ItemCount()}));

    // A run needs at least one changed line flagged for an active slot. Checking first means that
    // otherwise no preview is shown, no job is opened and nothing is marked as sent.
    bool anything = false;
    for (int i = 1; i <= FSale->ItemCount() && !anything; ++i) {
        const TSellItem& l = FSale->Line(i);
        for (int n = 1; n <= Slots; ++n)
            if (l.KP[static_cast<size_t>(n - 1)] && Slot(n).Active && l.KPQTY != l.QTY) anything = true;
    }
    if (!anything) {
        if (KpNumbers()) Log("nothing to print");
        return false;
    }
    if (PosGlobals) PosGlobals->GetSaleFlag(true);
    ShowPreview();
    FSale->OrderByKeys(StoreInt("Order", "KP Primary"), StoreInt("Order", "KP Second"));
    if (StoreBool("Options", "ConsolidateKitchen")) {
        for (int i = 1; i <= FSale->ItemCount(); ++i) {
            FSale->Line(i).SetPrice(Currency());
            FSale->Line(i).SetDiscount(Currency());
        }
        FSale->Consolidate(0);
    }
    // Must come after sorting and merging, because the items hold pointers to lines of FSale, and
    // before PrintItems, which relies on the slot line counts and used orders set here.
    BuildItems();
    if (KpNumbers()) Log(std::string("DoKitchenHeader ") + (Reprint ? "True" : "False"));

    bool result = false;
    try {
        PrintHeader(true, Reprint);
        AllActive([&](int n) { Write(n, kSep + "P"); });
        if (KpNumbers()) Log(Format("KPrn list: %d", {static_cast<int>(FItems.size())}));
        PrintItems();
    } catch (...) {
        // After a failure the opened dockets are still closed before the error goes on to the
        // caller. MarkSent is not reached, so the sale's sent quantities stay as they were.
        FItems.clear();
        PrintFooter(true);
        throw;
    }
    FItems.clear();
    result = PrintFooter(true);
    HidePreview();
    // MarkSent stands first so that it runs even when no printer took a docket; swapped, the &&
    // would skip it.
    return MarkSent(Sale) && result;
}

void TfP_Kitchen::BuildItems() {
    FItems.clear();
    const bool alwaysQty = StoreBool("Options", "AlwaysShowQty");
    // P is the position of the item placed last, or -1 before the first. The two masks also
    // outlive the loop step, because a linked line goes to the slots of the line it follows and
    // not by its own flags.
    int P = -1;
    uint32_t printerMask = 0, sympatheticMask = 0;
    Currency mainQty;
    for (int i = 1; i <= FSale->ItemCount(); ++i) {
        TSellItem& l = FSale->Line(i);
        const Currency unsent = Unsent(l);
        // Lines the kitchen already has in full make no item; of a line raised from 2 to 5, only 3
        // are listed.
        if (unsent.IsZero()) continue;
        l.KPQTY = l.QTY;
        const bool linked = l.LineKind() == 2;
        const bool follows = linked && P >= 0;
        if (!follows) {
            printerMask = Mask(l.KP);
            sympatheticMask = Mask(l.KP_symp);
            for (int n = 1; n <= Slots; ++n)
                if (l.KP[static_cast<size_t>(n - 1)]) {
                    // Counted for the slot's own lines only, not for sympathetic ones. PrintItems
                    // shows a priority heading just on slots with an own line of that order, and
                    // PrintItemLine copies other slots' lines only to a slot with OwnLines above
                    // 0.
                    ++Slot(n).OwnLines;
                    Slot(n).OrderUsed[static_cast<size_t>(std::clamp(l.KPORDER, 0, 255))] = true;
                }
            if (printerMask == 0 && sympatheticMask == 0) continue;
        }
        TKPItem item;
        item.PrinterMask = printerMask;
        item.SympatheticMask = sympatheticMask;
        item.Text = PrintableText(l.KPCAPTION.empty() ? l.DisplayDescription() : l.KitchenCaption());
        item.Linked = linked;
        item.Qty = unsent;
        item.Line = &l;
        // The unit price; a line sent before is not priced by its unsent part alone.
        const Currency unit = l.QTY.IsZero() ? Currency() : l.LINETOT / l.QTY;
        item.PriceText = MoneyToStr(true, unit);
        if (KpNumbers()) {
            std::string flags;
            for (bool kp : l.KP) flags += kp ? '1' : '0';
            Log(Format("%d/KPrn%s: %s %f %f %d %d", {i, flags, l.DESC, l.QTY.ToDouble(), l.KPQTY.ToDouble(),
                                                     l.LineKind(), P}));
        }
        if (follows) {
            item.Order = FItems[static_cast<size_t>(P)].Order;
            item.ParentIndex = P;
            // An extra repeats its quantity only if it differs from the main line's: with 2 of the
            // main item, 2 of the extra show no number and 1 shows "+1".
            item.ShowQty = alwaysQty || unsent != mainQty;
            FItems.insert(FItems.begin() + P + 1, item);
            ++P;
            continue;
        }
        item.Order = l.KPORDER;
        // Drops the last character of the seat list; the empty test keeps the length from wrapping
        // below zero.
        item.Seats = l.SeatList.empty() ? std::string() : PrintableText(l.SeatList.substr(0, l.SeatList.size() - 1));
        item.ShowQty = alwaysQty;
        mainQty = unsent;
        // Goes in before the first item with a higher order, so items of equal order keep their
        // sale sequence: orders 2, 1, 2 come out as 1, 2, 2 with the two 2s as entered. P then
        // marks the new item for its linked lines.
        const auto at = std::find_if(FItems.begin(), FItems.end(), [&](const TKPItem& k) { return k.Order > item.Order; });
        P = static_cast<int>(at - FItems.begin());
        FItems.insert(at, item);
    }
}

void TfP_Kitchen::PrintItems() {
    const bool priorityNames = StoreBool("Options", "KPPriority");
    const int priorityPrint = StoreInt("Options", "KPPriorityPrint");
    const bool withPrice = StoreBool("Options", "PrintPriceForKitchen");
    const char pad = StoreBool("Kitchen", "NoDotsForSeats") ? ' ' : '.';
    int current = -1;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TKPItem& item = FItems[i];
        if (item.Order != current) {
            const std::string label =
                priorityNames && Ini ? " " + PrintableText(Ini->GetPriorityName(item.Order)) + " " : std::string();
            // Centres the label in 38 columns: a 7-character label gets (38 - 7) / 2 = 15 dashes
            // before it, and padding adds 16 after. A label wider than the heading gets none in
            // front.
            std::string heading(static_cast<size_t>(std::max(0, (kHeadingWidth - static_cast<int>(label.size())) / 2)), '-');
            heading = PadRight(heading + label, kHeadingWidth, '-');
            if (priorityPrint == 1) heading = kSep + "T1" + heading + kSep + "T0";
            else if (priorityPrint == 2) heading = kSep + "D1" + heading.substr(9, 20) + kSep + "D0";
            const size_t order = static_cast<size_t>(std::clamp(item.Order, 0, 255));
            AllActive([&](int n) {
                if (Slot(n).OrderUsed[order]) WriteLine(n, heading);
            });
            current = item.Order;
        }
        // Linked lines stand under the refund heading of their main line and get none of their
        // own, unless one is the first item of the list. Only the item's own slots are told.
        if (item.Qty < Currency() && (!item.Linked || i == 0))
            AllActive([&](int n) {
                if (item.PrinterMask & (1u << n)) WriteLine(n, kRefund);
            });
        const int kind = item.Line->LineKind();
        const std::string pizza = item.Line->IsPizzaPart() ? "  " : "";
        // Printed without a sign; the refund heading above tells that it is a return.
        const std::string qty = ExactQty(item.Qty.Abs());
        std::string text;
        if (kind == 3) text = item.Text;
        else if (item.Linked) text = pizza + (item.ShowQty ? " +" + qty + " " : "  ") + item.Text;
        else text = pizza + qty + " " + item.Text;

        // The seats, then the price, at the right of a 40-column line of their own if need be.
        auto column = [&](const std::string& Right) {
            if (text.size() + 1 + Right.size() < kWidth) {
                text += PadLeft(Right, static_cast<int>(kWidth - text.size()), pad);
                return;
            }
            PrintItemLine(item, text.substr(0, kWidth), false);
            const std::string rest = text.size() > kWidth ? text.substr(kWidth, kWidth) : std::string();
            text = rest + PadLeft(Right, static_cast<int>(kWidth - rest.size()), pad);
        };
        if (!IsBlank(item.Seats)) {
            column(item.Seats);
            if (withPrice) {
                PrintItemLine(item, text, false);
                text = PadLeft(item.PriceText, static_cast<int>(kWidth));
            }
        } else if (withPrice) {
            column(item.PriceText);
        }
        // Notes are asked for only with the last text line of an item, so they follow it once,
        // however many lines the item took.
        PrintItemLine(item, text, true);
        if (kind == 3) PrintItemLine(item, std::string(kWidth, '-'), false);
    }
}

void TfP_Kitchen::PrintItemLine(const TKPItem& Item, const std::string& Text, bool WithNotes) {
    const bool sympathetic = StoreBool("Kitchen", "Sympathetic");
    const bool noPrep = StoreBool("Kitchen", "SympatheticNoPrep");
    const bool notes = WithNotes && StoreBool("Options", "PrintNotes") && !IsBlank(Item.Line->Notes);
    std::string tall = kSep + "T1" + Text + kSep + "T0";
    if (Item.Line->LRED) tall = kSep + "R1" + tall + kSep + "R0";
    AllActive([&](int n) {
        TSlot& s = Slot(n);
        const bool own = Item.PrinterMask & (1u << n);
        // A slot that does not make the item gets it only as information: it must have own lines
        // in this run, and either the Sympathetic setting or the line's own sympathetic mask must
        // include it. With SympatheticNoPrep, linked lines are left out. Such copies are written
        // plain, while own lines are tall.
        if (!own && !(s.OwnLines > 0 && (sympathetic || (Item.SympatheticMask & (1u << n))) && !(Item.Linked && noPrep)))
            return;
        WriteLine(n, own ? tall : Text);
        if (notes) PrintNotes(n, Item.Line->CODE);
        ++s.LinesPrinted;
    });
}

// What the kitchen now knows of the caller's sale: a line is sent when a docket of one of
// its own active slots was handed on or shown; a line whose own dockets all failed stays
// unsent for the next run, and the clerk is told. Lines of slots that are off here count as
// sent once anything reached the kitchen.
bool TfP_Kitchen::MarkSent(TSell& Sale) {
    uint32_t active = 0, delivered = 0;
    for (int n = 1; n <= Slots; ++n) {
        if (Slot(n).Active) active |= 1u << n;
        if (Slot(n).Active && Slot(n).Delivered) delivered |= 1u << n;
    }
    uint32_t failed = 0, printerMask = 0;
    bool placed = false;
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        TSellItem& l = Sale.Line(i);
        if (Unsent(l).IsZero()) continue;
        // Repeats the mask carry-over of BuildItems on the caller's sale, so a linked line is
        // judged by the slots it was printed on.
        if (!(l.LineKind() == 2 && placed)) {
            printerMask = Mask(l.KP);
            placed = placed || printerMask != 0 || Mask(l.KP_symp) != 0;
        }
        const uint32_t own = printerMask & active;
        // One delivered docket is enough. With own slots 1 and 2 (mask 6) and only slot 2
        // delivered (mask 4), the line is sent and slot 1 is not reported. With neither delivered,
        // the line stays unsent and both slots are named in messages.
        if (own ? (own & delivered) != 0 : delivered != 0) l.KPQTY = l.QTY;
        else if (own) failed |= own & ~delivered;
    }
    for (int n = 1; n <= Slots; ++n)
        if (failed & (1u << n) && PosGlobals)
            PosGlobals->MessageOk("The kitchen docket for " + PrintableText(Slot(n).Printer) +
                                      " could not be sent. Its items are still unsent.",
                                  "Kitchen");
    return failed == 0;
}

void TfP_Kitchen::PrintTableMoved(TPosPrinter& Printer, const std::string& FromTable, const std::string& ToTable) {
    const TRunningJob run(this);
    FPrinter = &Printer;
    if (!Route()) return;
    ShowPreview();
    try {
        PrintHeader(false, false);
        const std::string when = MovedTime(TClock::Now());
        AllActive([&](int n) {
            WriteLine(n, "");
            WriteLine(n, kSep + "T1" + when + kSep + "T0");
            WriteLine(n, kSep + "T1Table Moved" + kSep + "T0");
            WriteLine(n, kSep + "T1From " + PrintableText(FromTable) + " to " + PrintableText(ToTable) + kSep + "T0");
            WriteLine(n, "");
            // Without this count PrintFooter would take the docket for an empty one and withdraw
            // it.
            ++Slot(n).LinesPrinted;
        });
    } catch (...) {
        // Closes the opened dockets before the error goes on, so no spool job is left open.
        PrintFooter(false);
        throw;
    }
    PrintFooter(false);
    HidePreview();
}
