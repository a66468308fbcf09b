/*
 * Turns server reply lines into the slots of a table map and answers questions of place and time
 * about them. LoadGroupReply cuts out the data block with ReplyDataBlock and fills the caller's
 * slots; hit testing, drag targets and the kitchen release then read those slots, while MoveTable
 * and ResizeTable change a single one. ParseLockedTables takes its own reply through the same
 * block reader but fills a separate list. Apart from the fSuspend pointer, which starts null, no
 * state is kept between calls.
 */
#include "bpl/tender/ZelTables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "bpl/sale/ZelSaleText.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/MiscFuncs.h"

TfSuspend* fSuspend = nullptr;

// Same order as kTableStates, so a result of TableStateIndex picks the text: 'R' gives 4,
// "Reserved". Change both together.
const char* const kTableLegend[7] = {"Available", "Busy", "Used", "Needs Cleaning", "Reserved", "Receipt Printed", "Bistro"};

namespace {

int ToInt(const std::string& s) {
    const std::string t = SaleTrim(s);
    int v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole trimmed text must be a number; "12a", an empty field or an overflow gives 0.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0;
}

// Fields count from 1, and one past the end reads as empty, so short reply lines need no length
// checks.
std::string FieldAt(const std::vector<std::string>& f, size_t n) { return n >= 1 && n <= f.size() ? f[n - 1] : std::string(); }

} // namespace

std::string TableUpper(std::string_view s) {
    std::string out = SaleTrim(s);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
        else if (u >= 0xE0 && u != 0xF7 && u != 0xFF) c = static_cast<char>(u - 32);
    }
    return out;
}

int TableStateIndex(char State) {
    for (int i = 0; i < 7; ++i)
        if (kTableStates[i] == State) return i;
    return -1;
}

void ResetSlots(TTableSlots& Slots) {
    for (TTableSlot& s : Slots) s = TTableSlot();
}

bool ReplyDataBlock(const std::vector<std::string>& Reply, std::vector<std::string>& Lines) {
    Lines.clear();
    size_t i = 0;
    while (i < Reply.size() && Reply[i].rfind("DATA", 0) != 0) ++i;
    if (i == Reply.size()) return false;
    for (++i; i < Reply.size(); ++i) {
        // The literal is in two pieces because D and A are hex digits and would be read as part of
        // the \xA6 escape.
        if (Reply[i].rfind("\xA6" "DATA", 0) == 0) return true;
        Lines.push_back(Reply[i]);
    }
    // Without the end mark the reply counts as cut short, and the lines gathered so far are
    // dropped.
    Lines.clear();
    return false;
}

bool LoadGroupReply(const std::vector<std::string>& Reply, TTableSlots& Slots, int Columns) {
    // A table absent from the reply keeps its other values, but the empty name makes HasTable
    // false, so hit testing passes over it.
    for (TTableSlot& s : Slots) s.Name.clear();
    std::vector<std::string> lines;
    if (!ReplyDataBlock(Reply, lines)) return false;
    // Columns divides the slot number below, so it must not be 0.
    if (Columns < 1) Columns = 1;
    for (const std::string& line : lines) {
        const auto f = ZelProtocol::SplitFields(line);
        if (f.empty() || SaleTrim(f[0]).empty()) continue;
        const int number = ToInt(f[0]);
        // Only the last two digits choose the slot: 305 goes to slot 5, while 349 gives 49 and is
        // skipped.
        const int slot = number % 100;
        if (slot < 0 || slot >= kTableSlots) continue;
        TTableSlot& s = Slots[static_cast<size_t>(slot)];
        s.Name = SaleTrim(FieldAt(f, 2));
        const std::string a = TableUpper(FieldAt(f, 3)), b = TableUpper(FieldAt(f, 4));
        // The first letter of field 3 wins, then that of field 4; with both empty the table is
        // available.
        s.State = !a.empty() ? a[0] : !b.empty() ? b[0] : ' ';
        s.Caption = TableUpper(FieldAt(f, 6));
        s.Left = ToInt(FieldAt(f, 7));
        s.Top = ToInt(FieldAt(f, 8));
        // A place of 0,0 means none was given, so the slot's grid cell is used: slot 9 with 8
        // columns lands at 112,60.
        if (s.Left + s.Top == 0) {
            s.Left = (slot % Columns) * kTableWidth;
            s.Top = (slot / Columns) * kTableHeight;
        }
        s.Width = ToInt(FieldAt(f, 9));
        s.Height = ToInt(FieldAt(f, 10));
        // One missing measure replaces both. This precedes the shape rule, so a round table
        // without a size becomes 60 by 60.
        if (s.Width * s.Height == 0) {
            s.Width = kTableWidth;
            s.Height = kTableHeight;
        }
        const int shape = ToInt(FieldAt(f, 11));
        s.Shape = static_cast<uint8_t>(shape >= 0 && shape <= 255 ? shape : 0);
        if (s.Shape == tsSquare || s.Shape == tsRound) s.Width = s.Height;
        const std::string time = SaleTrim(FieldAt(f, 12));
        s.Time = time.empty() ? TDateTime() : StrToDateTimeSafe(time);
        s.DragTarget = TableUpper(FieldAt(f, 13));
        const std::string note = TableUpper(FieldAt(f, 14));
        if (!note.empty()) s.Caption += (s.Caption.empty() ? "" : " ") + std::string("<") + note + ">";
        s.Covers = ToInt(FieldAt(f, 15));
    }
    return true;
}

int TableAt(const TTableSlots& Slots, int X, int Y) {
    // Where tables overlap, the higher slot wins.
    for (int i = kTableSlots - 1; i >= 0; --i) {
        const TTableSlot& s = Slots[static_cast<size_t>(i)];
        if (!s.HasTable()) continue;
        const int hw = s.Width / 2, hh = s.Height / 2;
        // Distances are taken from the centre with halved sizes, so edges don't count: at Left 0
        // and width 112, X hits from 1 to 111.
        if (std::abs(X - (s.Left + hw)) < hw && std::abs(Y - (s.Top + hh)) < hh) return i;
    }
    return -1;
}

int ResolveDragTarget(const TTableSlots& Slots, int Slot) {
    std::set<int> seen;
    // Inserting fails for a slot already visited, which ends a loop: A to B to A returns A. A slot
    // outside the map comes back unchanged.
    while (Slot >= 0 && Slot < kTableSlots && seen.insert(Slot).second) {
        const std::string& target = Slots[static_cast<size_t>(Slot)].DragTarget;
        if (target.empty()) break;
        int next = -1;
        for (int i = 0; i < kTableSlots && next < 0; ++i)
            if (TableUpper(Slots[static_cast<size_t>(i)].Name) == TableUpper(target)) next = i;
        if (next < 0 || next == Slot) break;
        Slot = next;
    }
    return Slot;
}

void ResizeTable(TTableSlot& Slot, int X, int Y, int CornerX, int CornerY) {
    Slot.Height = std::max(Y - CornerY, 30);
    Slot.Width = X - CornerX > 36 ? X - CornerX : 37;
    if (Slot.Shape == tsSquare || Slot.Shape == tsRound) Slot.Width = Slot.Height;
}

bool MoveTable(TTableSlot& Slot, int X, int Y, int OffsetX, int OffsetY, int MapW, int MapH) {
    // The far edge is limited first and 0 last, so a table wider than the map sits at 0 rather
    // than at a negative place.
    const int left = std::max(0, std::min(X + OffsetX, MapW - Slot.Width));
    const int top = std::max(0, std::min(Y + OffsetY, MapH - Slot.Height));
    const bool moved = left != Slot.Left || top != Slot.Top;
    Slot.Left = left;
    Slot.Top = top;
    return moved;
}

int KitchenReleaseSlot(const TTableSlots& Slots, TDateTime Now, int DelayMinutes) {
    if (DelayMinutes <= 0) return -1;
    // A second's slack: the stamp and the clock round to the millisecond.
    const double delay = DelayMinutes / 1440.0 - 0.5 / 86400.0;
    // Times are in days, and 0.5 / 86400 is half a second: a 10-minute delay is due after 599.5
    // seconds. The lowest due slot is returned, not the one waiting longest.
    for (int i = 0; i < kTableSlots; ++i) {
        const TTableSlot& s = Slots[static_cast<size_t>(i)];
        if (s.State == 'K' && s.Time.Value > 0 && s.Time.Value + delay <= Now.Value) return i;
    }
    return -1;
}

TTableClock TableClock(double ElapsedDays) {
    TTableClock c;
    double h = ElapsedDays * 24;
    // Capping h at 1 leads into the next test, so a table over an hour gets both the yellow face
    // and the text; exactly one hour gets the text only.
    if (h > 1) {
        c.Yellow = true;
        h = 1;
    }
    if (h >= 1) {
        c.HourText = true;
        return c;
    }
    if (h < 0) h = 0;
    const double a = h * 2 * M_PI;
    // The angle runs clockwise from 12 o'clock, hence sine for x and a negated cosine for y. At 15
    // minutes the hand ends at 14,0 (34 / 2.5 rounded) with a span of 90 degrees.
    c.HandX = static_cast<int>(std::lround(std::sin(a) * kTableIcon / 2.5));
    c.HandY = -static_cast<int>(std::lround(std::cos(a) * kTableIcon / 2.5));
    c.Sector = c.HandX != 0;
    c.SpanDegrees = h * 360;
    return c;
}

bool ParseLockedTables(const std::vector<std::string>& Reply, bool Automatic, const std::string& TermId,
                       std::vector<TLockedTable>& Out) {
    Out.clear();
    std::vector<std::string> lines;
    if (!ReplyDataBlock(Reply, lines)) return false;
    for (const std::string& line : lines) {
        const auto f = ZelProtocol::SplitFields(line);
        const std::string table = SaleTrim(FieldAt(f, 2)), state = TableUpper(FieldAt(f, 3)), terminal = SaleTrim(FieldAt(f, 7));
        if (table.empty()) continue;
        // A busy table is listed even with no terminal; in any other state it needs one. A true
        // result with Out empty means there is nothing to unlock.
        if (state != "B" && terminal.empty()) continue;
        if (Automatic && terminal != SaleTrim(TermId)) continue;
        Out.push_back({table, terminal});
    }
    return true;
}

std::string WaitingTime(const std::string& Time, TDateTime Now) {
    if (Time.size() != 4 || Time.find_first_not_of("0123456789") != std::string::npos) return Time;
    const int then = std::stoi(Time.substr(0, 2)) * 60 + std::stoi(Time.substr(2, 2));
    const auto parts = DecodeTime(Now);
    int minutes = parts.Hour * 60 + parts.Minute - then;
    // TIME has no date, so a negative difference is taken as past midnight: "2350" seen at 00:10
    // gives -1420 + 1440 = 20, shown as "00:20".
    if (minutes < 0) minutes += 24 * 60;
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d", minutes / 60, minutes % 60);
    return out;
}
