/*
 * Turns a table field's definition into a rule, tests typed text against it and writes the text
 * only when nothing was refused. FieldRuleOf reads width, decimals and code page from the table,
 * and FieldComplaint picks the test by field type and answers with a complaint or an empty string.
 * TCheckedWrite gathers values and complaints over several Set calls, and Store then writes them
 * all or throws. The prompt loop uses the same FieldComplaint, so a prompt and a write given the
 * same rule refuse the same text.
 */
#include "bpl/data/ZelFieldCheck.h"

#include <algorithm>

#include "common/DateTime.h"
#include "common/TextCodec.h"
#include "dbf/DbfErrors.h"
#include "dbf/DbfTable.h"

// Required, Unsigned and Lines stay false here because they are not read from the table; callers
// switch them on afterwards, as TCheckedWrite::Set does with its flags.
TFieldRule FieldRuleOf(TDbfTable& Table, std::string_view Field) {
    const int i = Table.FieldIndex(Field);
    if (i < 0) throw EDatabaseError("Field " + std::string(Field) + " not found in " + Table.TableName());
    TFieldRule r;
    r.Def = Table.FieldDefs()[size_t(i)];
    r.Oem = Table.TranslateASCII();
    return r;
}

// A table that was already open stays open. One opened here is closed on both the normal and the
// throwing path, so the caller gets it back as it was.
TFieldRule FieldRuleOfClosed(TDbfTable& Table, std::string_view Field) {
    if (Table.Active()) return FieldRuleOf(Table, Field);
    Table.Open();
    TFieldRule r;
    try {
        r = FieldRuleOf(Table, Field);
    } catch (...) {
        Table.Close();
        throw;
    }
    Table.Close();
    return r;
}

// Lines lifts only the ban on line breaks: each CR and LF inside the text still counts towards
// Width.
TFieldRule SettingRule(int Width) {
    TFieldRule r;
    r.Def.Name = "VALUE";
    r.Def.Width = Width;
    r.Oem = true;
    r.Lines = true;
    return r;
}

// A byte from 0x80 up passes only if converting it to code page 437 and back gives the same byte;
// otherwise storing it would change the character.
std::string FirstCharOutsideOem(std::string_view Text) {
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80 && Oem437ToCp1252Char(Cp1252ToOem437Char(c)) != c)
            return "'" + std::string(1, c) + "'";
    return {};
}

namespace {

// A negative count is clamped first, since as size_t it would become a huge length.
std::string Nines(int n) { return std::string(size_t(std::max(n, 0)), '9'); }

// The largest magnitude a field of this width and these decimals stores, as text.
std::string Largest(int IntDigits, int Decimals) {
    std::string s = IntDigits > 0 ? Nines(IntDigits) : "0";
    if (Decimals > 0) s += "." + Nines(Decimals);
    return s;
}

std::string NumberComplaint(const std::string& Label, const TFieldRule& R, std::string_view v) {
    const int w = R.Def.Width, d = R.Def.Decimals;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    std::string ip, fp;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ip += v[i++];
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') fp += v[i++];
    }
    if (i != v.size() || (ip.empty() && fp.empty())) return Label + " must be a number";
    // For "000" the search finds nothing and min() turns that into the full length, so all digits
    // go. Leading zeros and trailing decimal zeros therefore never count: "007.500" is measured as
    // 7.5.
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    while (!fp.empty() && fp.back() == '0') fp.pop_back();
    const bool zero = ip.empty() && fp.empty();
    if (negative && !zero && R.Unsigned) return Label + " cannot be negative";
    if (int(fp.size()) > d)
        return d == 0 ? Label + " must be a whole number" : Label + " takes at most " + std::to_string(d) + " decimals";
    // The stored text: sign, at least one integer digit, the point and the decimals.
    const int room = w - (d > 0 ? d + 1 : 0);
    // Width 11 with 2 decimals leaves 11 - 3 = 8 places before the point, so the limit is
    // 99999999.99. A minus sign takes one of them, giving -9999999.99; "-0" is treated as plain
    // zero and needs none.
    const int sign = negative && !zero ? 1 : 0;
    if (int(std::max<size_t>(ip.size(), 1)) + sign > room) {
        if (sign) return Label + " must be at least -" + Largest(room - 1, d);
        return Label + " must be at most " + Largest(room, d);
    }
    return {};
}

} // namespace

std::string FieldComplaint(const std::string& Label, const TFieldRule& R, std::string_view Value) {
    const std::string_view v = dbfvalue::Trim(Value);
    // Blank input ends here for every type, so an optional number or date may be left empty
    // without failing its format test.
    if (v.empty()) return R.Required ? Label + " must be filled in" : std::string();
    switch (R.Def.Type) {
    case 'N':
    case 'F':
        return NumberComplaint(Label, R, v);
    case 'D': {
        TDateTime d;
        return TryParseShortDate(v, d) ? std::string() : Label + " must be a date (dd/mm/yyyy)";
    }
    case 'L':
        return {};
    default:
        break;
    }
    const bool memo = R.Def.Type == 'M';
    // The untrimmed Value is scanned because Set stores texts untrimmed.
    for (char c : Value)
        if (!memo && !R.Lines && (c == '\r' || c == '\n')) return Label + " cannot hold a line break";
    // Blanks at the end do not use up the width, but leading ones do.
    if (!memo && int(dbfvalue::TrimRight(Value).size()) > R.Def.Width)
        return Label + " must be at most " + std::to_string(R.Def.Width) + " characters";
    if (R.Oem) {
        const std::string c = FirstCharOutsideOem(Value);
        if (!c.empty()) return Label + " cannot hold the character " + c;
    }
    // The separator of the server's lines and the mirror files, whatever the code page.
    if (!memo && Value.find('\xA6') != std::string_view::npos) return Label + " cannot hold the character '\xA6'";
    return {};
}

// Flags can only tighten the rule. A refused value is queued too, which is harmless because Store
// checks the complaints before it writes.
TCheckedWrite& TCheckedWrite::Set(std::string_view Field, const std::string& Label, std::string_view Value, unsigned Flags) {
    TFieldRule rule = FieldRuleOf(FTable, Field);
    rule.Required = rule.Required || (Flags & kRequired);
    rule.Unsigned = rule.Unsigned || (Flags & kUnsigned);
    const std::string c = FieldComplaint(Label, rule, Value);
    if (!c.empty()) FComplaints.push_back(c);
    const bool text = rule.Def.Type == 'C' || rule.Def.Type == 'M';
    FItems.push_back({std::string(Field), std::string(text ? Value : dbfvalue::Trim(Value))});
    return *this;
}

std::string TCheckedWrite::Message() const {
    std::string out;
    for (const auto& c : FComplaints) out += (out.empty() ? "" : "\r\n") + c;
    return out;
}

void TCheckedWrite::Store() const {
    if (!Ok()) throw EFieldValue(Message());
    for (const TItem& i : FItems) FTable.FieldByName(i.Field).SetAsString(i.Value);
}

std::string CheckedSet(TDbfTable& Table, std::string_view Field, const std::string& Label, std::string_view Value,
                       unsigned Flags) {
    TCheckedWrite w(Table);
    w.Set(Field, Label, Value, Flags);
    if (!w.Ok()) return w.Message();
    w.Store();
    return {};
}

int FieldPromptWidth(TDbfTable& Table, std::string_view Field) {
    const TFieldRule r = FieldRuleOf(Table, Field);
    return r.Def.Type == 'M' ? 0 : r.Def.Width;
}

TFieldRule TextRuleOf(TDbfTable* Table, std::string_view Field, int Width) {
    TFieldRule r;
    r.Def.Name = std::string(Field);
    r.Def.Width = Width;
    try {
        // The assignment happens only if the look-up succeeds, so after an exception r still holds
        // the plain rule built above.
        if (Table) r = FieldRuleOfClosed(*Table, Field);
    } catch (const std::exception&) {
        // a table that cannot be read is told by its own write; the prompt keeps its width
    }
    // The smaller limit wins: a 30-character field behind a 20-character prompt gives 20, a
    // 10-character field gives 10.
    r.Def.Width = std::min(r.Def.Width, Width);
    return r;
}

std::optional<std::string> AskTextUntilTakenCore(const std::string& Label, const TFieldRule& Rule, std::string Start,
                                                 const std::function<std::optional<std::string>(const std::string&)>& Ask,
                                                 const std::function<void(const std::string& Refusal)>& Say) {
    for (;;) {
        std::optional<std::string> answer = Ask(Start);
        if (!answer) return std::nullopt;
        // The check must come before the answer is moved into Start, which becomes the text the
        // next round offers for correction.
        const std::string why = FieldComplaint(Label, Rule, *answer);
        if (why.empty()) return answer;
        Say(why);
        Start = std::move(*answer);
    }
}
