/*
 * Decides what the sales screen's smaller commands do from values the caller passes in, keeping no
 * state between calls. Most functions only answer a question or build a text, while
 * ApplyDiscountKey and ChooseDiscount change the lines of the sale. ChooseDiscount does not check
 * rights, name or weekday, so DiscountOffered has to be asked before it.
 */
#include "bpl/sale/ZelSaleCommands.h"

#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/zelDiscount.h"
#include "common/Cents.h"
#include "common/Format.h"

namespace SaleCommands {

bool OffersRecentItems(const TSell& Sale) {
    const int n = Sale.ItemCount();
    return n > 0 && Sale.Line(1).Resumed && !Sale.Line(n).Resumed;
}

bool KeepsVoidRecords(int RecordVoids, bool FirstResumed) {
    return RecordVoids == 2 || (RecordVoids == 1 && FirstResumed);
}

bool WritesCancelRecord(int RecordVoids, bool RecentOnly) {
    return RecordVoids == 2 || (RecordVoids == 1 && !RecentOnly);
}

bool DiscountOffered(const TDiscountKey& Key, const std::string& ClerkRights, TDateTime Today) {
    const size_t i = static_cast<size_t>(Key.Number - 1);
    // Key 3 needs the third character of the rights to be "1"; a rights text too short for the key
    // refuses it.
    if (Key.Number < 1 || i >= ClerkRights.size() || ClerkRights[i] != '1') return false;
    if (Key.Name.find_first_not_of(' ') == std::string::npos) return false;
    return (Key.Days & TPosDiscount::DayBit(DayOfWeek(Today))) != 0;
}

bool InOffer(const TSellItem& Line) { return Line.StatBit(1) || Line.StatBit(2); }

void ApplyDiscountKey(TSellItem& Line, const TDiscountKey& Key, bool SpecialDiscount) {
    if (Line.SpecialPriced && !SpecialDiscount) return;
    Line.SetDiscountKey(Key.Number);
    Line.SetDiscount(Key.Rate);
    Line.DISCNAME = Key.Name;
}

int ChooseDiscount(TSell& Sale, const TDiscountKey& Key, bool SpecialDiscount) {
    const int n = Sale.ItemCount();
    if (Key.Number == 0) {
        for (int i = 1; i <= n; ++i) {
            TSellItem& l = Sale.Line(i);
            if (l.DISCRATE == 0 || InOffer(l)) continue;
            l.SetDiscountKey(0);
            l.SetDiscount(Currency());
            l.DISCNAME.clear();
        }
        return 0;
    }
    if (Key.Apply == 0) {
        // The last line, then up through its condiments to the main line they belong to.
        for (int i = n; i >= 1; --i) {
            TSellItem& l = Sale.Line(i);
            ApplyDiscountKey(l, Key, SpecialDiscount);
            // Tested after the discount is set, so the main line takes the key too before the walk
            // stops: an item followed by two condiments has all three lines discounted.
            if (!l.LCOND && !l.LPREP) break;
        }
        return 0;
    }
    for (int i = 1; i <= n; ++i) {
        TSellItem& l = Sale.Line(i);
        // A line that already has a discount amount keeps it, so a later key does not replace the
        // first; a rate whose amount came to zero can still be replaced.
        if (InOffer(l) || (l.DISCRATE != 0 && !l.DISCOUNT.IsZero())) continue;
        ApplyDiscountKey(l, Key, SpecialDiscount);
    }
    return Key.Apply == 2 ? Key.Number : 0;
}

namespace {
std::string DoubleAmps(const std::string& s) {
    std::string r;
    for (char c : s) {
        r += c;
        if (c == '&') r += '&';
    }
    return r;
}
}  // namespace

std::string TareText(Currency Tare, int QtyDecimals) {
    return "Tare Weight for Scales: " + FormatFixed(Tare, QtyDecimals);
}

std::string DebtorText(const std::string& Name1, const std::string& Name2, bool PrtBal, Currency Balance) {
    std::string s = DoubleAmps(Name1) + " " + DoubleAmps(Name2);
    if (PrtBal) s += Format(" [%s]", {Format("%m", {Balance})});
    // Measured after the ampersands are doubled and the balance added: "A&B" and "Lee" give "A&&B
    // Lee", 8 characters, so the prefix goes on.
    return s.size() < 16 ? "Debtor: " + s : s;
}

std::string ShopperText(const std::string& Title, const std::string& Name, Currency Dollars) {
    std::string s = Format("%s %s [%s]", {Title, Name, Format("%m", {Dollars})});
    return s.size() < 16 ? "Shopper: " + s : s;
}

bool QuickAmount(const std::string& Caption, Currency& Amount) {
    if (Caption.size() < 2) return false;
    return Currency::TryParse(Caption.substr(1), Amount);
}

bool TakesCurrencySymbol(const std::string& ComponentName) {
    // The name needs 8 characters or more: "bQuick10" passes, "bQuick5" with 7 does not.
    return ComponentName.size() > 7 && ComponentName[6] >= '0' && ComponentName[6] <= '9';
}

Currency DueAmount(const std::string& CodeCell, Currency TotalDue, std::string& Complaint) {
    Complaint.clear();
    Currency typed;
    // With 29.18 due, a cell reading 50 goes on to the keypad check, while 20, or text that is no
    // amount, tenders 29.18.
    if (!Currency::TryParse(CodeCell, typed) || typed <= TotalDue) return TotalDue;
    Complaint = KeypadAmountComplaint("Cash Amount", typed);
    return Complaint.empty() ? typed : Currency();
}

int FixedPriceLevel(int Setting) { return Setting >= 1 && Setting <= 6 ? Setting : 0; }
int FixedPriceLength(int Setting) { return Setting >= 1 && Setting <= 3 ? Setting : 0; }

int LengthTag(int FixedLength) {
    switch (FixedLength) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
    }
}

bool LogonTimedOut(double TimeoutMinutes, double IdleMinutes) {
    // Without the first test a timeout of 0 would count as reached at once.
    return TimeoutMinutes > 0 && IdleMinutes >= TimeoutMinutes;
}

bool AutoSuspendDue(int TimeoutMinutes, double IdleMinutes, bool TableService, const std::string& SaleID) {
    return TimeoutMinutes > 0 && TableService && SaleID != "OTC" && IdleMinutes >= TimeoutMinutes;
}

std::string LaybyCaption(const std::string& Naming, int ItemCount) {
    return ItemCount != 0 ? Naming + " Pay" : "Find " + Naming;
}

}  // namespace SaleCommands
