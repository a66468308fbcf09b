#pragma once
// The store server's clerk requests ("CLERK", store, "ALL" / "ON" / "OFF"), shared by the
// sales screen's log-on loop and the clerk log-on screen; the clerk-button grid's slot
// arithmetic; and the clerk rows of TRSUM<store> the screen shows when the server is away.
#include <optional>
#include <string>
#include <vector>

class TRxTx;

// A clerk the server lists as logged on: number (trimmed, upper case), name, position.
struct TClerkOnServer {
    std::string Number;
    std::string Name;
    int Position = -1;
};

enum class TClerkListResult { Failed, NoData, Ok };

namespace ClerkServer {

// The current store number, as every clerk request names it.
std::string StoreNo();
// "ALL": the DATA block's rows; Failed when the exchange failed, NoData when the reply has
// no whole DATA block. Rows whose position is not a number are skipped.
TClerkListResult All(std::vector<TClerkOnServer>& Out);
// Parses the reply lines of an "ALL" request (the same rules as All).
TClerkListResult ParseAll(const std::vector<std::string>& Rx, std::vector<TClerkOnServer>& Out);
// Whether the number (trimmed, any case) is among the rows.
bool IsListed(const std::vector<TClerkOnServer>& Rows, const std::string& Number);
// "ON" with the position, "OFF": true when the reply's status begins "OK".
bool On(const std::string& Number, const std::string& Position);
bool Off(const std::string& Number);

}  // namespace ClerkServer

// The grid of clerk buttons: columns x rows slots, slot = column + columns x row, and a
// clerk's position = tab x 100 + slot.
struct TClerkGrid {
    int Columns = 3;
    int Rows = 5;
    // Options:ClerkLogonButtonsX and Y; at least 2 columns and 3 rows.
    static TClerkGrid FromSettings(int X, int Y);
    int Slots() const { return Columns * Rows; }
    // The slot a position takes on a tab; nothing when it is on another tab or beyond the grid.
    std::optional<int> SlotOf(int Position, int Tab) const;
    // The same from a position's text; nothing when the text is not a whole number.
    std::optional<int> SlotOf(const std::string& Position, int Tab) const;
};

// A whole number of a text (blanks around allowed); nothing otherwise.
std::optional<int> ClerkPositionValue(const std::string& Text);

// A clerk's row of TRSUM<store> (category "5"), trimmed.
struct TClerkRow {
    std::string Number;
    std::string Name;
    std::string Code;      // P9 followed by P5
    std::string Sales;     // DYES as written
    std::string Store;     // STORE, empty when the table has none
    int Position = -1;     // P10; -1 when missing or not a number
    bool Active = false;
};

// The clerk rows in order of name.
std::vector<TClerkRow> ReadClerkRows();
// The password a clerk logs on and off with: the code, or the number when there is none.
inline std::string ClerkPassword(const TClerkRow& Row) { return Row.Code.empty() ? Row.Number : Row.Code; }
