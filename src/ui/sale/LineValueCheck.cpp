#include "ui/sale/LineValueCheck.h"

#include <algorithm>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/data/ZelData.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "ui/sale/MainSettings.h"
#include "ui/shell/KeyEntryModel.h"

namespace {

bool ClerkHas(int N) { return Clerk && !Clerk->ClerkNumber().empty() && Clerk->HasRight(N); }

const char* Label(TLineValue What) {
    switch (What) {
    case TLineValue::Description: return "Description";
    case TLineValue::Quantity: return "Quantity";
    case TLineValue::Price: return "Price";
    case TLineValue::Discount: return "Discount";
    case TLineValue::Total: return "Total";
    }
    return "";
}

// The sale line column's own rule, as the table has it; the columns the program makes
// when the table cannot be read.
TFieldRule ColumnRule(const char* Field, int Width, int Decimals) {
    if (DM) {
        try {
            return FieldRuleOfClosed(DM->tPosLine, Field);
        } catch (const std::exception&) {
            // an unreadable table: the column as the program makes it
        }
    }
    TFieldRule r;
    r.Def.Name = Field;
    r.Def.Type = 'N';
    r.Def.Width = Width;
    r.Def.Decimals = Decimals;
    return r;
}

int DecimalsOf(Currency Value) {
    int64_t raw = Value.Raw();
    int d = 4;
    while (d > 0 && raw % 10 == 0) {
        raw /= 10;
        --d;
    }
    return d;
}

// The typed number without its "$" or "%" and blanks.
std::string Bare(TLineValue What, std::string_view Text) {
    std::string s(dbfvalue::Trim(Text));
    if (What == TLineValue::Price || What == TLineValue::Total) {
        if (const size_t p = s.find('$'); p != std::string::npos) s.erase(p, 1);
    } else if (What == TLineValue::Discount && !s.empty() && s.back() == '%') {
        s.pop_back();
    }
    return std::string(dbfvalue::Trim(s));
}

// What the line and the clerk allow beyond the column's rule.
std::string LimitComplaint(TLineValue What, Currency v) {
    const std::string label = Label(What);
    switch (What) {
    case TLineValue::Quantity:
        if (v > TSellItem::MaxQty) return label + " must be at most " + FormatQty(TSellItem::MaxQty);
        return {};
    case TLineValue::Price:
        if (v.Abs() > TSellItem::MaxPrice)
            return label + (v < Currency() ? " must be at least -" : " must be at most ") +
                   FormatMoneyDec(TSellItem::MaxPrice, false);
        return {};
    case TLineValue::Discount: {
        // the line dialog's limits: the clerk's manual discount, and never past the whole price
        const Currency limit = std::min(Clerk ? Clerk->MaxDiscount() : Currency(100), Currency(100));
        if (v > limit) return label + " must be at most " + FormatPercent(limit, true);
        return {};
    }
    case TLineValue::Description:
    case TLineValue::Total: return {};
    }
    return {};
}

}  // namespace

std::optional<TLineValue> LineValueOfColumn(int Col) {
    switch (Col) {
    case 3: return TLineValue::Description;
    case 4: return TLineValue::Quantity;
    case 5: return TLineValue::Price;
    case 6: return TLineValue::Discount;
    default: return std::nullopt;
    }
}

int LinePriceDecimals(TSellItem& Line) {
    const int money = MoneySettings().DollarDecimals;
    if (!Line.MeteredPrice) return money;
    return std::max({money, 3, DecimalsOf(Line.UnitPrice())});
}

namespace {

// Rule at Decimals, keeping the whole digits the column has.
TFieldRule AtDecimals(TFieldRule Rule, int Decimals) {
    const int whole = Rule.Def.Width - (Rule.Def.Decimals > 0 ? Rule.Def.Decimals + 1 : 0);
    Rule.Def.Decimals = Decimals;
    Rule.Def.Width = whole + (Decimals > 0 ? Decimals + 1 : 0);
    return Rule;
}

// The rule of What on Line; with no Line, of a line yet to be sold.
TFieldRule RuleOf(TLineValue What, TSellItem* Line) {
    TFieldRule r;
    switch (What) {
    case TLineValue::Description:
        r = TextRuleOf(DM ? &DM->tPosLine : nullptr, "DESC", 40);
        break;
    case TLineValue::Quantity:
        r = ColumnRule("QTY", 12, 4);
        // a refund line, or a clerk who may refund, takes a minus as the line does
        r.Unsigned = !(Line && Line->RefundLine) && !ClerkHas(14);
        // a line yet to be sold says itself when its quantity is too big
        if (!Line) r.Def.Width = 20;
        break;
    case TLineValue::Price:
        r = AtDecimals(ColumnRule("PRICE", 12, 2), Line ? LinePriceDecimals(*Line) : MoneySettings().DollarDecimals);
        r.Unsigned = !(Line && Line->NegativeItem);
        break;
    case TLineValue::Discount:
        r = ColumnRule("DISCOUNT", 8, 4);
        r.Unsigned = !MainSettings::Bool(6);
        break;
    case TLineValue::Total:
        // the line's total is charged at the money decimals (a refund's is below zero)
        r = AtDecimals(ColumnRule("LINETOT", 12, 2), MoneySettings().DollarDecimals);
        break;
    }
    r.Required = true;
    return r;
}

std::string Complaint(TLineValue What, TSellItem* Line, std::string_view Text) {
    const TFieldRule rule = RuleOf(What, Line);
    if (What == TLineValue::Description) return FieldComplaint(Label(What), rule, Text);
    if (What == TLineValue::Quantity && Line && Line->WeighItem) return "Qty cannot be changed for a weighed item";
    const std::string bare = Bare(What, Text);
    if (bare.empty()) return std::string(Label(What)) + " must be filled in";
    std::string why = What == TLineValue::Price || What == TLineValue::Total ? TypedMoneyComplaint(Label(What), bare, rule)
                                                : FieldComplaint(Label(What), rule, bare);
    if (!why.empty()) return why;
    Currency v;
    if (!Currency::TryParse(bare, v)) return std::string(Label(What)) + " must be a number";
    // a line yet to be sold is held to the sale's own limits when it is sold
    return Line ? LimitComplaint(What, v) : std::string();
}

}  // namespace

std::string LineValueComplaint(TLineValue What, TSellItem& Line, std::string_view Text) {
    return Complaint(What, &Line, Text);
}

std::string EntryQuantityComplaint(std::string_view Text) { return Complaint(TLineValue::Quantity, nullptr, Text); }

std::string LineAmountComplaint(TLineValue What, TSellItem& Line, Currency Value) {
    return LineValueComplaint(What, Line, FloatFieldText(Value));
}

std::string TakeLineValue(TLineValue What, TSellItem& Line, std::string_view Text) {
    std::string why = LineValueComplaint(What, Line, Text);
    if (!why.empty()) return why;
    Currency v;
    if (What != TLineValue::Description) Currency::TryParse(Bare(What, Text), v);
    switch (What) {
    case TLineValue::Description: Line.SetDescription(std::string(Text)); break;
    case TLineValue::Quantity: Line.SetQty(v); break;
    case TLineValue::Price: Line.SetPrice(v); break;
    case TLineValue::Total: Line.SetLineTotal(v); break;
    case TLineValue::Discount:
        Line.SetDiscount(v);
        // a line that takes no discount keeps its own, and the clerk is told
        if (Line.DISCOUNT != v) return "This item takes no discount";
        break;
    }
    Line.CalcLineTotal();
    return {};
}
