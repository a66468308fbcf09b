/*
 * Splits the lines of a snapshot sale between two lists and rebuilds a sale from either one.
 * SplitLinesOf makes the starting list, MoveSplitLine and MoveSplitSeat shift groups between
 * lists, and LoadSaleFromSplitList copies the outcome into a target sale. A group is a main line
 * plus the linked lines right after it, so position alone ties them together. Entries refer back
 * by line number, so the snapshot must keep its lines and their order until the rebuild is done.
 */
#include "bpl/tender/ZelSplitBill.h"

#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"
#include "common/MiscFuncs.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& s) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

Currency WithSign(Currency size, Currency like) { return like < Currency() ? -size : size; }

// The line at Index with the linked lines after it: [Index, end).
int GroupEnd(const TSplitList& L, int Index) {
    int end = Index + 1;
    while (end < static_cast<int>(L.size()) && L[static_cast<size_t>(end)].Linked) ++end;
    return end;
}

// The quantity each list entry stands for: a linked line that of its main line.
std::vector<Currency> EffectiveQty(const TSplitList& L) {
    // A partial move copies linked lines with their old quantity, so that figure can't be relied
    // on. After moving 1 of 3, a linked line still says 3 on both sides; here it counts as 1 and
    // 2, like its main line.
    std::vector<Currency> out;
    Currency main;
    bool read = false;
    for (const TSplitLine& l : L) {
        if (!l.Linked || !read) {
            main = l.Qty;
            read = true;
        }
        out.push_back(main);
    }
    return out;
}

} // namespace

std::string TSplitLine::Text() const {
    return std::string(Linked ? "1" : "0") + "\t" + ShortDecimal(Qty) + "\t" + Descr + "\t" + Seat + "\t" + std::to_string(Number);
}

bool TSplitLine::Parse(const std::string& Text, TSplitLine& Out) {
    const auto f = SplitTabs(Text);
    // A tab inside the description or seat gives more than five fields, and the text is refused.
    // Out is written only at the end, so a failure leaves it untouched.
    if (f.size() != 5) return false;
    TSplitLine l;
    l.Linked = f[0] == "1";
    if (!ParseSplitQuantity(f[1], l.Qty)) return false;
    l.Descr = f[2];
    l.Seat = f[3];
    try {
        l.Number = std::stoi(f[4]);
    } catch (...) {
        return false;
    }
    Out = l;
    return true;
}

bool ParseSplitQuantity(const std::string& Text, Currency& Out) {
    std::string t;
    for (char c : Text)
        if (c != ' ') t += c;
    return !t.empty() && Currency::TryParse(t, Out);
}

TSplitList SplitLinesOf(TSell& Snapshot) {
    TSplitList out;
    for (int i = 1; i <= Snapshot.ItemCount(); ++i) {
        TSellItem& line = Snapshot.Line(i);
        TSplitLine l;
        l.Linked = line.LineKind() != 0;
        l.Qty = line.QTY;
        l.Descr = line.DESC;
        l.Seat = line.SEAT;
        l.Number = i;
        out.push_back(l);
    }
    return out;
}

int SplitMainIndex(const TSplitList& List, int Index) {
    if (Index < 0 || Index >= static_cast<int>(List.size())) return -1;
    while (Index > 0 && List[static_cast<size_t>(Index)].Linked) --Index;
    return Index;
}

bool SplitAsksQuantity(Currency Q, bool AlwaysAsk) {
    if (AlwaysAsk) return true;
    const Currency size = Q.Abs();
    // Raw counts ten-thousandths: 2.5 is 25000, remainder 5000, so no question. Using the size
    // lets -3 ask just as 3 does.
    return size.Raw() % 10000 == 0 && size > Currency(1);
}

bool MoveSplitLine(TSplitList& From, TSplitList& To, int Index, Currency M) {
    Index = SplitMainIndex(From, Index);
    if (Index < 0 || M.IsZero()) return false;
    const Currency Q = From[static_cast<size_t>(Index)].Qty;
    // Sizes are compared so that negative lines can be split too: Q = -3 with M = -1 passes and
    // leaves -2.
    if (M.Abs() > Q.Abs()) return false;
    const int end = GroupEnd(From, Index);
    TSplitLine moved = From[static_cast<size_t>(Index)];
    moved.Qty = M;
    To.push_back(moved);
    for (int i = Index + 1; i < end; ++i) To.push_back(From[static_cast<size_t>(i)]);
    // After a partial move both lists hold the linked lines; after a full one the whole group
    // leaves From, or its linked lines would fall under the main line above.
    if (M != Q)
        From[static_cast<size_t>(Index)].Qty = Q - M;
    else
        From.erase(From.begin() + Index, From.begin() + end);
    return true;
}

void MoveSplitSeat(TSplitList& From, TSplitList& To, const std::string& Seat, TSell& Snapshot) {
    const std::string seat = SaleTrim(Seat);
    if (seat.empty()) return;
    // Going backwards matters because a move erases the group at i, which shifts only entries
    // already visited. The seat's groups therefore reach To last one first.
    for (int i = static_cast<int>(From.size()) - 1; i >= 0; --i) {
        const TSplitLine& l = From[static_cast<size_t>(i)];
        if (l.Linked || l.Number < 1 || l.Number > Snapshot.ItemCount()) continue;
        if (SaleTrim(Snapshot.Line(l.Number).SEAT) != seat) continue;
        MoveSplitLine(From, To, i, l.Qty);
    }
}

int SplitResult(const TSplitList& Left, const TSplitList& Right) {
    // Tested first, so two empty lists give 2.
    if (Right.empty()) return 2;
    if (Left.empty()) return 3;
    return 1;
}

void LoadSaleFromSplitList(TSell& Snapshot, const TSplitList& List, const TSplitList& Right, bool IsRight, TSell& Target) {
    // Kitchen shares: the right list's parts of a line first, then the left's.
    std::vector<Currency> sent(static_cast<size_t>(Snapshot.ItemCount()) + 1);
    for (int i = 1; i <= Snapshot.ItemCount(); ++i) sent[static_cast<size_t>(i)] = Snapshot.Line(i).KPQTY.Abs();
    // Hands out the sent quantity of one snapshot line until it is used up. With 3 sent of 5, a
    // right part of 2 gets 2 and a left part of 3 gets the remaining 1.
    auto share = [&](int number, Currency qty) {
        if (number < 1 || number > Snapshot.ItemCount()) return Currency();
        Currency& left = sent[static_cast<size_t>(number)];
        const Currency take = qty.Abs() < left ? qty.Abs() : left;
        left -= take;
        return WithSign(take, qty);
    };
    std::vector<Currency> mine;
    // The right list is walked even when the left sale is built, since its shares must be deducted
    // first; otherwise both sales could claim the same sent units.
    const auto rightQty = EffectiveQty(Right);
    for (size_t i = 0; i < Right.size(); ++i) {
        const Currency s = share(Right[i].Number, rightQty[i]);
        if (IsRight) mine.push_back(s);
    }
    if (!IsRight) {
        const auto qty = EffectiveQty(List);
        // Unknown numbers still push a zero share, which keeps mine in step with List for the loop
        // below.
        for (size_t i = 0; i < List.size(); ++i) mine.push_back(share(List[i].Number, qty[i]));
    }

    // Target must be a different sale from Snapshot, whose lines are still read below.
    Target.ClearItems();
    const auto qty = EffectiveQty(List);
    for (size_t i = 0; i < List.size(); ++i) {
        const TSplitLine& l = List[i];
        if (l.Number < 1 || l.Number > Snapshot.ItemCount()) continue;
        const Currency kp = Snapshot.Line(l.Number).KPQTY;
        const int at = Target.Append(Snapshot.Line(l.Number));
        TSellItem& line = Target.Line(at);
        line.SetQty(qty[i]);
        if (!kp.IsZero()) line.KPQTY = mine[i];
    }
}
