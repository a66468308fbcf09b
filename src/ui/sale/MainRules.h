#pragma once
// The sales screen's layout and key rules, kept free of Qt so that they are checked as
// plain tables: the grid's column weights and widths, the speed-button strip, which cell
// a touch or a key may select, where the keys of the sell grid go, and the limits of the
// tender loop.
#include <array>
#include <string>
#include <vector>

#include "common/Currency.h"

namespace MainRules {

inline constexpr int kColumns = 8;
using TWeights = std::array<int, kColumns>;
using TWidths = std::array<int, kColumns>;
inline constexpr const char* kDefaultColumns = "5,5,20,75,20,20,20,20";

// MainForm:Columns as read: a 6-field value gains ",5" at its first comma, a 7-field one
// ",20" at its end. Stored receives each upgraded value (to be written back in turn).
std::string UpgradeColumns(const std::string& Value, std::vector<std::string>* Stored = nullptr);
// The eight weights of a value; fewer than eight fields, or a field that is not a whole
// number of at least 0, gives the default weights.
TWeights ParseWeights(const std::string& Value);
// Column 6 (discount) needs right 3, column 1 (seat) table service.
TWeights ApplyWeightRules(TWeights Weights, bool AllowDiscounts, bool TableService);
// Width of each column on a grid of GridWidth pixels: MulDiv(GridWidth - 20, weight, sum)
// - 2; a column that comes to nothing (and every column when the weights add up to 0) is 0.
TWidths ColumnWidths(int GridWidth, const TWeights& Weights);
// The weights the appearance page edits for a stored MainForm:Columns: upgraded as above,
// and the default weights for any other count than 8 fields, an unreadable field or
// weights that add up to 0. Store receives the text to write back when it differs.
TWeights SellAreaWeights(const std::string& Stored, std::string& Store);
std::string JoinWeights(const TWeights& Weights);
// ColumnWidths, with the default weights in place of weights that add up to 0 or less.
TWidths PreviewColumnWidths(int GridWidth, const TWeights& Weights);
// The resumed-items shade of Percent (held to 0..100): grey 255 - 255 x Percent / 100 in
// each channel, as a 0x00BBGGRR colour.
int ResumedShade(int Percent);

// The speed-button strip: gap 4, the pay button PayButtonSize units wide (stretched to end
// 2 px before the panel's right edge), hidden buttons take no room.
struct TButtonPlace {
    bool Visible = false;
    int Left = 0;
    int Width = 0;
};
inline constexpr int kButtonGap = 4;
std::vector<TButtonPlace> PlaceSpeedButtons(int PanelWidth, double PayButtonSize, const std::vector<bool>& Visible,
                                            int PayIndex);

// Selecting a cell of the sell grid (row 1..LineCount are sold lines, the row after
// them the entry row).
struct TCellQuery {
    bool Touch = false;
    int Col = 0;
    int Row = 0;
    int LineCount = 0;
    bool CodeBlank = true;      // the entry row's code cell is empty
    bool CalcQty = false;       // the line's item works its quantity out from the amount
    bool RightDiscounts = false;  // right 3
    bool RightModify = false;     // right 9
};
enum class TCellAnswer {
    Select,          // selected as asked
    NotPermitted,    // refused: status msNotPermit, bad beep, grid focused
    Refused,         // refused without a word
    AskQuantity,     // touch, entry row, quantity column, no code yet: "Enter Quantity"
    LineDialog,      // touch on a sold line: the sale line dialog on it
    ClearOffer,      // keyboard on a sold line's discount: offer marks cleared, selected
    AskPrice,        // keyboard on a sold line's price: offer marks cleared, "Enter Money"
};
TCellAnswer SelectCell(const TCellQuery& Q);

// Windows key codes the router reads (Qt's keys are mapped to them by the form).
enum TVirtualKey : int {
    vkBack = 8, vkReturn = 13, vkEscape = 27, vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkDelete = 46,
    vkMultiply = 106, vkF1 = 112, vkF12 = 123
};
enum class TKeyAction { None, EnterCode, Left, Up, Right, Down, DeleteLine, StarToQty, Function, Swallow };
struct TKeyQuery {
    int Key = 0;
    bool Alt = false;
    bool GridActive = false;   // the sell grid is the form's active control
    int Col = 0;
    int Row = 0;
    int EntryRow = 1;
};
struct TKeyRoute {
    TKeyAction Action = TKeyAction::None;
    int Function = 0;          // for TKeyAction::Function: 1..12
    bool Consumed() const { return Action != TKeyAction::None; }
};
TKeyRoute RouteKey(const TKeyQuery& Q);
// The column the Left and Right keys move to (Right only when the row has a code).
int LeftColumn(int Col);
int RightColumn(int Col);

// The tender loop's limits: 1,000,000.00 and -100,000.00 pass, a cent beyond does not.
bool SaleValueAllowed(Currency Total);
// A quick-pay amount that covers the whole (absolute) total finalises without the tender screen.
bool QuickPayCovers(Currency QuickPay, Currency Total);
// Function numbers refused while a layby is edited.
bool LaybyRefuses(int Function);

// The shopper prefix of a code typed on the entry row: true with the account to select
// when the upper-cased code begins with the (non-blank) prefix; the whole code with
// PrefixIsPart, else the rest after the prefix.
bool ShopperAccount(const std::string& Code, const std::string& Prefix, bool PrefixIsPart, std::string& Account);

// The text without leading and trailing blanks.
std::string Trimmed(const std::string& Text);

// "Sale: %s Tender: %s <red>Change: %s" of status panel 3, and the two halves it is drawn in.
std::string LastSaleText(const std::string& Sale, const std::string& Tender, const std::string& Change);
void SplitRed(const std::string& Text, std::string& Normal, std::string& Red);

}  // namespace MainRules
