/*
 * Works out the sell grid's column widths, the speed-button strip, the answers to cell and key
 * presses, and small tender, shopper-code and status-text rules, keeping no state between calls.
 * Stored column text is brought up to eight fields, parsed into weights and shared out as pixels;
 * SellAreaWeights also turns the weights back into text. SelectCell and RouteKey only return a
 * decision, which the caller has to carry out.
 */
#include "ui/sale/MainRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace MainRules {

namespace {

std::vector<std::string> SplitCommas(const std::string& Value) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = Value.find(',', start);
        out.push_back(Value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// SplitCommas returns one empty field for an empty text, so the empty value is counted as 0 here.
size_t FieldCount(const std::string& Value) { return Value.empty() ? 0 : SplitCommas(Value).size(); }

// MulDiv: the product over the divisor, rounded half away from zero, as Windows' does.
int MulDiv(int Number, int Numerator, int Denominator) {
    if (Denominator == 0) return 0;
    const long long p = static_cast<long long>(Number) * Numerator;
    const long long d = Denominator;
    // Doubling both sides adds half the divisor in whole numbers: 7 / 2 gives (14 + 2) / 4 = 4,
    // and -7 / 2 gives -4 once the sign is put back.
    const long long q = (2 * std::llabs(p) + std::llabs(d)) / (2 * std::llabs(d));
    return static_cast<int>(((p < 0) != (d < 0)) ? -q : q);
}

}  // namespace

std::string UpgradeColumns(const std::string& Value, std::vector<std::string>* Stored) {
    std::string v = Value;
    // The 6-field test must come first: its result has 7 fields and falls into the next step, so
    // "1,2,3,4,5,6" becomes "1,5,2,3,4,5,6" and then "1,5,2,3,4,5,6,20", with both put in Stored.
    if (FieldCount(v) == 6) {
        v.insert(v.find(','), ",5");
        if (Stored) Stored->push_back(v);
    }
    if (FieldCount(v) == 7) {
        v += ",20";
        if (Stored) Stored->push_back(v);
    }
    return v;
}

TWeights ParseWeights(const std::string& Value) {
    const auto fields = SplitCommas(Value);
    TWeights w{};
    auto fallback = [] { return ParseWeights(kDefaultColumns); };
    // Fields past the eighth are ignored. The fallback parses kDefaultColumns, which has eight
    // valid fields, so the recursion ends after one step.
    if (fields.size() < static_cast<size_t>(kColumns)) return fallback();
    for (int i = 0; i < kColumns; ++i) {
        std::string f = fields[static_cast<size_t>(i)];
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        // Digits only, so a sign or an inner blank rejects the whole value. Six digits at most
        // keep atoi and the sum of eight weights well inside an int.
        if (f.empty() || f.size() > 6 || !std::all_of(f.begin(), f.end(), [](unsigned char c) { return std::isdigit(c); }))
            return fallback();
        w[static_cast<size_t>(i)] = std::atoi(f.c_str());
    }
    return w;
}

TWeights ApplyWeightRules(TWeights Weights, bool AllowDiscounts, bool TableService) {
    // A zero weight gives its column width 0 in ColumnWidths and leaves its share to the others.
    if (!AllowDiscounts) Weights[6] = 0;
    if (!TableService) Weights[1] = 0;
    return Weights;
}

TWidths ColumnWidths(int GridWidth, const TWeights& Weights) {
    TWidths out{};
    int sum = 0;
    for (int w : Weights) sum += w;
    if (sum <= 0) return out;
    for (int i = 0; i < kColumns; ++i) {
        // With the default weights (sum 185) and a grid of 390, 370 pixels are shared: weight 5
        // gets 10 - 2 = 8 and weight 75 gets 150 - 2 = 148. A zero weight comes to -2, hence the
        // clamp below.
        const int width = MulDiv(GridWidth - 20, Weights[static_cast<size_t>(i)], sum) - 2;
        out[static_cast<size_t>(i)] = std::max(width, 0);
    }
    return out;
}

TWeights SellAreaWeights(const std::string& Stored, std::string& Store) {
    const std::string value = UpgradeColumns(Stored);
    TWeights w = ParseWeights(kDefaultColumns);
    // ParseWeights would accept nine fields, so the exact count is tested here. Store is always
    // filled, in plain form: " 05" is written back as "5".
    if (SplitCommas(value).size() == static_cast<size_t>(kColumns)) {
        const TWeights read = ParseWeights(value);
        int sum = 0;
        for (int v : read) sum += v;
        if (sum > 0) w = read;
    }
    Store = JoinWeights(w);
    return w;
}

std::string JoinWeights(const TWeights& Weights) {
    std::string s;
    for (int v : Weights) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

TWidths PreviewColumnWidths(int GridWidth, const TWeights& Weights) {
    int sum = 0;
    for (int v : Weights) sum += v;
    return ColumnWidths(GridWidth, sum > 0 ? Weights : ParseWeights(kDefaultColumns));
}

int ResumedShade(int Percent) {
    const int p = std::clamp(Percent, 0, 100);
    // 50 percent gives 255 - 128 = 127, the half being rounded up before the subtraction, so the
    // colour is 0x7F7F7F.
    const int g = 255 - MulDiv(255, p, 100);
    return g | (g << 8) | (g << 16);
}

std::vector<TButtonPlace> PlaceSpeedButtons(int PanelWidth, double PayButtonSize, const std::vector<bool>& Visible,
                                            int PayIndex) {
    std::vector<TButtonPlace> out(Visible.size());
    // One button counts as PayButtonSize units and the rest as one each. Four visible buttons with
    // a pay size of 2 make 5 units; on a 424 panel six gaps take 24, so a unit is 80 wide.
    double units = static_cast<double>(Visible.size()) + PayButtonSize - 1;
    for (bool v : Visible)
        if (!v) units -= 1;
    if (units <= 0) return out;   // nothing to share out
    const double g = kButtonGap;
    const double w = (PanelWidth - (units + 1) * g) / units;
    int k = 0;
    for (size_t i = 0; i < Visible.size(); ++i) {
        if (!Visible[i]) continue;
        out[i].Visible = true;
        out[i].Width = std::max(0, static_cast<int>(std::lround(w)));
        // k counts visible buttons only, so a hidden one leaves no hole. In the same example the
        // lefts are 4, 88, 172 and 256, and a pay button in last place is stretched to 424 - 2 -
        // 256 = 166.
        out[i].Left = static_cast<int>(std::lround(k * (w + g) + g));
        ++k;
    }
    if (PayIndex >= 0 && static_cast<size_t>(PayIndex) < out.size() && out[static_cast<size_t>(PayIndex)].Visible) {
        TButtonPlace& pay = out[static_cast<size_t>(PayIndex)];
        pay.Width = std::max(0, PanelWidth - 2 - pay.Left);
    }
    return out;
}

TCellAnswer SelectCell(const TCellQuery& Q) {
    const bool soldLine = Q.Row >= 1 && Q.Row <= Q.LineCount;
    const bool entryRow = Q.Row == Q.LineCount + 1;
    // Past this test the row is a sold line, or the column is 4, so the column 6 check below can
    // only meet sold lines.
    if (!soldLine && Q.Col != 4) return TCellAnswer::Select;
    if (Q.Col == 7 && soldLine && !Q.CalcQty) return TCellAnswer::NotPermitted;
    if (!Q.Touch) {
        if (Q.Col == 6 && !Q.RightDiscounts) return TCellAnswer::NotPermitted;
        // Column 2 of a sold line stays selectable without the modify right. This check must
        // precede the two answers below, so that neither is given without the right.
        if (Q.Col != 2 && soldLine && !Q.RightModify) return TCellAnswer::NotPermitted;
        if (soldLine && Q.Col == 6) return TCellAnswer::ClearOffer;
        if (soldLine && Q.Col == 5) return TCellAnswer::AskPrice;
        return TCellAnswer::Select;
    }
    if (entryRow && Q.Col == 4) return Q.CodeBlank ? TCellAnswer::AskQuantity : TCellAnswer::Refused;
    if (soldLine) return TCellAnswer::LineDialog;
    return TCellAnswer::Select;
}

// Grid keys are left unconsumed while the grid is not active, but F1 to F12 are routed either way.
// Alt with a function key passes through, so combinations such as Alt+F4 are not taken here.
TKeyRoute RouteKey(const TKeyQuery& Q) {
    TKeyRoute r;
    auto grid = [&](TKeyAction a) {
        if (Q.GridActive) r.Action = a;
        return r;
    };
    switch (Q.Key) {
    case vkReturn: return grid(TKeyAction::EnterCode);
    case vkLeft: return grid(TKeyAction::Left);
    case vkUp: return grid(TKeyAction::Up);
    case vkRight: return grid(TKeyAction::Right);
    case vkDown: return grid(TKeyAction::Down);
    case vkDelete:
        return (Q.Col == 2 && Q.Row != Q.EntryRow) ? grid(TKeyAction::DeleteLine) : r;
    case vkMultiply:
        return Q.Col == 2 ? grid(TKeyAction::StarToQty) : r;
    default: break;
    }
    if (Q.Key >= vkF1 && Q.Key <= vkF12) {
        if (Q.Alt) return r;
        r.Action = TKeyAction::Function;
        // Maps 112 (F1) to 1 and 123 (F12) to 12.
        r.Function = Q.Key - 111;
        return r;
    }
    // Typing over a sold line's code is blocked.
    if (Q.GridActive && Q.Col == 2 && Q.Row != Q.EntryRow) r.Action = TKeyAction::Swallow;
    return r;
}

int LeftColumn(int Col) {
    switch (Col) {
    case 2: case 3: case 4: return 2;
    case 5: return 4;
    case 6: return 5;
    default: return Col;
    }
}

// Column 3 is stepped over: Right goes 2, 4, 5, 6 and stays at 6, while Left goes back 6, 5, 4, 2.
int RightColumn(int Col) {
    switch (Col) {
    case 2: case 3: return 4;
    case 4: return 5;
    case 5: case 6: return 6;
    default: return Col;
    }
}

bool SaleValueAllowed(Currency Total) { return Total <= Currency(1000000) && Total >= Currency(-100000); }

// A total of -20 is covered by 20. Zero never covers, not even a zero total.
bool QuickPayCovers(Currency QuickPay, Currency Total) { return !QuickPay.IsZero() && QuickPay >= Total.Abs(); }

bool LaybyRefuses(int Function) { return std::abs(Function) == 1 || std::abs(Function) == 10 || std::abs(Function) == 11; }

bool ShopperAccount(const std::string& Code, const std::string& Prefix, bool PrefixIsPart, std::string& Account) {
    const std::string prefix = Trimmed(Prefix);
    if (prefix.empty()) return false;
    std::string upper = Code, up = prefix;
    for (auto* s : {&upper, &up})
        std::transform(s->begin(), s->end(), s->begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The code itself is not trimmed, so a leading blank stops the match. Prefix "fs" with code
    // "Fs12" gives "12", or "Fs12" with PrefixIsPart; on false Account is left untouched.
    if (upper.compare(0, up.size(), up) != 0) return false;
    Account = PrefixIsPart ? Code : Code.substr(up.size());
    return true;
}

std::string Trimmed(const std::string& Text) {
    const auto b = Text.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : Text.substr(b, Text.find_last_not_of(' ') - b + 1);
}

std::string LastSaleText(const std::string& Sale, const std::string& Tender, const std::string& Change) {
    return "Sale: " + Sale + " Tender: " + Tender + " <red>Change: " + Change;
}

void SplitRed(const std::string& Text, std::string& Normal, std::string& Red) {
    const size_t at = Text.find("<red>");
    Normal = Text.substr(0, at);
    // 5 is the length of "<red>", which lands in neither half. Without the marker the whole text
    // is Normal.
    Red = at == std::string::npos ? std::string() : Text.substr(at + 5);
}

}  // namespace MainRules
