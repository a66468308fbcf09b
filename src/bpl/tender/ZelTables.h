#pragma once
// The table map without widgets: the 49 slots of one area, their states, the GROUP and
// ALL replies, hit testing, drag targets, moving and resizing, the kitchen release choice
// and the clock face of a table's elapsed time.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

constexpr int kTableSlots = 49;
constexpr int kTableWidth = 112;   // a default table, and one cell of the default grid
constexpr int kTableHeight = 60;
constexpr int kTableIcon = 34;     // state icons and the clock

enum TTableShape : uint8_t { tsRect = 0, tsSquare = 1, tsOval = 2, tsRound = 3 };

// Trimmed, in upper case (Windows-1252 letters too), as the map shows names and captions.
std::string TableUpper(std::string_view s);

// " " available, B busy, U used, C needs cleaning, R reserved, P bill printed, K bistro;
// "?" no table in the slot, "!" the state could not be read.
constexpr const char* kTableStates = " BUCRPK";
// 0..6 for a drawn state, -1 for "?", "!" or anything else.
int TableStateIndex(char State);
extern const char* const kTableLegend[7];

struct TTableSlot {
    char State = '?';
    std::string Name = "  ";    // "  " never filled, " " removed, "" not in the last refresh
    std::string Caption;
    std::string DragTarget;
    int32_t Covers = 0;
    int32_t Left = 0, Top = 0, Width = kTableWidth, Height = kTableHeight;
    uint8_t Shape = tsRect;
    TDateTime Time;
    bool HasTable() const { return !Name.empty() && Name != "  " && Name != " "; }
};
using TTableSlots = std::array<TTableSlot, kTableSlots>;

// Every slot back to "never filled" (a change of area).
void ResetSlots(TTableSlots& Slots);

// The lines between the first line beginning "DATA" and the next beginning "¦DATA";
// false when either is missing.
bool ReplyDataBlock(const std::vector<std::string>& Reply, std::vector<std::string>& Lines);

// Fills the slots from a GROUP reply's lines; Columns is the map grid's column count (the
// default place of a table without one). Clears every Name first. False for a reply
// without its DATA block (the slots then have no names).
bool LoadGroupReply(const std::vector<std::string>& Reply, TTableSlots& Slots, int Columns);

// The highest slot holding a table whose rectangle holds the point strictly inside; -1.
int TableAt(const TTableSlots& Slots, int X, int Y);
// Follows drag targets from a slot to the table now holding it; a loop ends at the first
// table seen twice.
int ResolveDragTarget(const TTableSlots& Slots, int Slot);

// Resizing by the mouse: height at least 30, width at least 37; Square and Round stay square.
void ResizeTable(TTableSlot& Slot, int X, int Y, int CornerX, int CornerY);
// Moving by the mouse within a map of MapW x MapH; true when the table moved.
bool MoveTable(TTableSlot& Slot, int X, int Y, int OffsetX, int OffsetY, int MapW, int MapH);

// The bistro tab due for the kitchen: the first "K" slot stamped Delay minutes or more
// before Now; -1 when none (or Delay is 0).
int KitchenReleaseSlot(const TTableSlots& Slots, TDateTime Now, int DelayMinutes);

// The clock of a table open for Elapsed (days).
struct TTableClock {
    bool Yellow = false;    // over an hour: a yellow face
    bool HourText = false;  // an hour or more: "1 hr" instead of a hand
    bool Sector = false;    // a black sector from 12 o'clock clockwise to the hand
    int HandX = 0, HandY = 0;   // the hand's end, from the centre (y down)
    double SpanDegrees = 0;     // the sector's sweep
};
TTableClock TableClock(double ElapsedDays);

// One line of the unlock page.
struct TLockedTable {
    std::string Table, Terminal;
};
// The ALL reply's tables to unlock: busy, or held by a terminal; automatic use keeps only
// those held by TermId.
bool ParseLockedTables(const std::vector<std::string>& Reply, bool Automatic, const std::string& TermId,
                       std::vector<TLockedTable>& Out);

// The waiting time of a suspended line: Now minus an "hhnn" TIME as "hh:nn"; other texts as
// they are.
std::string WaitingTime(const std::string& Time, TDateTime Now);
