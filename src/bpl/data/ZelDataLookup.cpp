// Look-ups and lists over the shared tables: departments, groups, offer names, clerks
// and timed sales for pick lists; one clerk with the rights of the clerk's group; key,
// index, range and count operations; money fields written only when they fit.
#include <cmath>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelTotalsNames.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/settings/ZelStore.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"

namespace {

using zeldata::Hub;
using zeldata::TrimText;

// A whole number written in decimal; false when the text is not one.
bool WholeNumber(const std::string& text, int64_t& out) {
    const std::string t = TrimText(text);
    // A text of 18 characters at most fits in 64 bits, so std::stoll cannot overflow. A lone sign
    // or a text such as "12.0" is refused, and out is then left untouched, which callers use as
    // their default.
    if (t.empty() || t.size() > 18) return false;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    out = std::stoll(t);
    return true;
}

int64_t WholeOr(const std::string& text, int64_t fallback) {
    int64_t v = 0;
    return WholeNumber(text, v) ? v : fallback;
}

bool BooleanText(const std::string& text, bool& out) {
    const std::string t = TrimText(text);
    if (t.empty()) return false;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    // 1 and 0 must be the whole text, but for words the first letter decides: "Yes" is true, "10"
    // is neither. When the function returns false, out was not set.
    if (t == "1" || c == 'T' || c == 'Y') return out = true, true;
    if (t == "0" || c == 'F' || c == 'N') return out = false, true;
    return false;
}

// Runs body with the table open from its first record; closes it again, also on error.
template <class F>
void Scan(TDMTable& table, F body) {
    // A return inside body skips just that record. The table is closed at the end, so a table that
    // somebody else holds open must not come through here.
    table.Open();
    try {
        for (table.First(); !table.Eof(); table.Next()) body();
    } catch (...) {
        table.Close();
        throw;
    }
    table.Close();
}

// The whole digits a numeric field holds for a value of that sign.
int WholeDigits(const TDbfField& field, bool negative) {
    // The decimals and their point come off the width, and the minus sign takes one more: width 8
    // with 2 decimals leaves 8 - 3 = 5 whole digits, or 4 for a negative value.
    int digits = field.Size();
    if (field.Decimals() > 0) digits -= field.Decimals() + 1;
    if (negative) --digits;
    return digits;
}

} // namespace

// ------------------------------------------------------------------- lists

namespace {

// Departments (category "1") or groups ("8") of the running totals in name order: number
// and name, as pairs or as two parallel lists. Open: the table is open already (a report
// holding it), read in place with its order put back after.
void AddTotalsRows(TDM& dm, const std::string& Store, const char* Caller, const char* Categ, bool Groups, bool Open,
                   std::vector<std::string>& Names, std::vector<std::string>* Numbers) {
    TDMTable& t = dm.tTrSum;
    auto add = [&] {
        if (TrimText(t.FieldByName("CATEG").AsString()) != Categ) return;
        int64_t number = 0;
        const bool whole = WholeNumber(t.FieldByName("NUMBR").AsString(), number);
        if (Groups && (!whole || number == -1)) return;   // departments read a bad number as 0
        const std::string name = t.FieldByName("DESCRIP").AsString();
        if (Numbers) {
            Numbers->push_back(std::to_string(number));
            Names.push_back(name);
        } else {
            Names.push_back(std::to_string(number) + "=" + name);
        }
    };
    Names.clear();
    if (Numbers) Numbers->clear();
    if (Open) {
        if (!t.Active()) throw EZelGeneralError(std::string("TRSUM not open in ") + Caller);
        // The caller's order is put back on success and on error alike, since the report goes on
        // reading by it; its record position is not put back.
        const std::string keep = NtxActiveTag(t);
        NtxSelectTag(t, "TRNAM" + Store);
        try {
            for (t.First(); !t.Eof(); t.Next()) add();
        } catch (...) {
            NtxSelectTag(t, keep);
            throw;
        }
        NtxSelectTag(t, keep);
        return;
    }
    dm.CheckTrSum(Caller);
    const std::string savedTag = t.IndexName;
    t.IndexName = "TRNAM" + Store;
    try {
        Scan(t, add);
    } catch (...) {
        t.IndexName = savedTag;
        throw;
    }
    t.IndexName = savedTag;
}

} // namespace

void TDM::AddDepartments(std::vector<std::string>& Names, std::vector<std::string>* Numbers) {
    AddTotalsRows(*this, CurrentStoreNumber(), "AddDepartments", "1", false, false, Names, Numbers);
}

void TDM::AddGroups(std::vector<std::string>& Names, std::vector<std::string>* Numbers) {
    AddTotalsRows(*this, CurrentStoreNumber(), "AddGroups", "8", true, false, Names, Numbers);
}

void AddOpenTotalsNames(TDM& Dm, bool Groups, std::vector<std::string>& Names, std::vector<std::string>* Numbers) {
    // the store's number as the open table's name order carries it ("TRNAM<store>")
    std::string store;
    // Tags are matched without regard to case and need at least one character after TRNAM:
    // "trnam04" gives store "04". If several match, the last wins; if none does, store stays empty
    // and the order asked for is plain TRNAM.
    for (int k = 0; k < Dm.tTrSum.IndexCount(); ++k) {
        const std::string tag = Dm.tTrSum.Index(k).TagName();
        std::string head = tag.substr(0, 5);
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tag.size() > 5 && head == "TRNAM") store = tag.substr(5);
    }
    AddTotalsRows(Dm, store, Groups ? "AddGroups" : "AddDepartments", Groups ? "8" : "1", Groups, true, Names, Numbers);
}

void TDM::AddOfferNames(std::vector<std::string>& Names, std::vector<std::string>* Ids) {
    Names.clear();
    if (Ids) Ids->clear();
    Scan(tOfferNames, [&] {
        const std::string id = TrimText(tOfferNames.FieldByName("MIXID").AsString());
        const std::string name = TrimText(tOfferNames.FieldByName("OFFERNAME").AsString());
        if (Ids) {
            Ids->push_back(id);
            Names.push_back(name);
        } else {
            Names.push_back(id + "=" + name);
        }
    });
}

void TDM::RefreshClerks() {
    CheckTrSum("RefreshClerks");
    // Unlike FillClerkList, this keeps a clerk whose number is blank, 0 or not numeric.
    Clerks.clear();
    Scan(tTrSum, [&] {
        if (tTrSum.FieldByName("CATEG").AsString() == "5")
            Clerks.push_back(TrimText(tTrSum.FieldByName("NUMBR").AsString()) + "=" +
                             tTrSum.FieldByName("DESCRIP").AsString());
    });
}

void TDM::FillClerkList(std::vector<std::string>& List, std::vector<std::string>* ActiveFlags) {
    CheckTrSum("FillClerkList");
    List.clear();
    if (ActiveFlags) ActiveFlags->clear();
    Scan(tTrSum, [&] {
        if (tTrSum.FieldByName("CATEG").AsString() != "5") return;
        TDbfField& numbr = tTrSum.FieldByName("NUMBR");
        int64_t number = 0;
        if (!WholeNumber(numbr.AsString(), number) || number == 0) return;
        List.push_back(numbr.AsString() + "=" + tTrSum.FieldByName("DESCRIP").AsString());   // as stored

        // The flag is added after the same checks as the list entry, so ActiveFlags has one entry
        // for each one in List.
        if (ActiveFlags) ActiveFlags->push_back(tTrSum.FieldByName("ACTIVE").AsBoolean() ? "1" : "0");
    });
}

// Finds the clerk in the totals by category and number, then the clerk's group by the number in
// P1, and fills Info from both. The result tells only whether the clerk was found: a missing group
// still gives true, with Info's group rights as they came in apart from the padding.
bool TDM::GetClerkDrawer(const std::string& ClerkNo, TClerkInfo& Info, bool UseStoreDrawer) {
    CheckTrSum("TDM.GetClerkDrawer");
    bool found = false;
    const std::string want = TrimText(ClerkNo);
    try {
        tTrSum.Open();
        try {
            for (tTrSum.First(); !tTrSum.Eof(); tTrSum.Next()) {
                if (tTrSum.FieldByName("CATEG").AsString() != "5" ||
                    TrimText(tTrSum.FieldByName("NUMBR").AsString()) != want)
                    continue;
                found = true;
                Info.Active = tTrSum.FieldByName("ACTIVE").AsBoolean();
                Info.Group = static_cast<int>(WholeOr(tTrSum.FieldByName("P1").AsString(), 0));
                Info.Drawer = tTrSum.FieldByName("P4").AsString();
                // P9 keeps its blanks to its width, so a code running on into P5 reads whole
                TDbfField& p9 = tTrSum.FieldByName("P9");
                Info.Code = std::string(p9.RawText()) + tTrSum.FieldByName("P5").AsString();
                Info.Code = TrimText(Info.Code);
                Info.P6 = tTrSum.FieldByName("P6").AsString();
                bool right = false;
                Info.RightHanded = BooleanText(tTrSum.FieldByName("P8").AsString(), right) && right;
                Info.WristBand = static_cast<int>(WholeOr(tTrSum.FieldByName("P10").AsString(), -1));
                break;
            }
        } catch (...) {
            tTrSum.Close();
            throw;
        }
        tTrSum.Close();

        if (found) {
            tClerkGrp.Open();
            try {
                for (tClerkGrp.First(); !tClerkGrp.Eof(); tClerkGrp.Next()) {
                    TDbfField& number = tClerkGrp.FieldByName("NUMBER");
                    // A null number is passed over before comparing, so that a record without one
                    // cannot match group 0, which is also what an unreadable P1 gives.
                    if (number.IsNull() || number.AsInteger() != Info.Group) continue;
                    std::string discounts = tClerkGrp.FieldByName("DISCOUNTS").AsString();
                    // Missing places are filled with '1' up to ten: "101" becomes "1011111111". A
                    // longer text is kept whole.
                    if (discounts.size() < 10) discounts += std::string(10 - discounts.size(), '1');
                    Info.Discounts = discounts;
                    Info.Options = tClerkGrp.FieldByName("OPTIONS").AsString();
                    Info.Reports = tClerkGrp.FieldByName("REPORTS").AsString();
                    Currency max;
                    TDbfField& maxdisc = tClerkGrp.FieldByName("MAXDISC");
                    // A blank or unreadable limit becomes 100, while a stored 0 stays 0.
                    Info.MaxDisc = !maxdisc.IsNull() && Currency::TryParse(TrimText(maxdisc.AsString()), max) ? max
                                                                                                        : Currency(100);
                    break;
                }
            } catch (...) {
                tClerkGrp.Close();
                throw;
            }
            tClerkGrp.Close();
        }
    } catch (...) {
        // The padding is repeated on the error path, so a caller that catches the exception still
        // gets padded Options and Reports.
        Info.Options = PadClerkOptions(Info.Options);
        Info.Reports = PadClerkReports(Info.Reports);
        throw;
    }
    Info.Options = PadClerkOptions(Info.Options);
    Info.Reports = PadClerkReports(Info.Reports);
    const bool commandLine = PosGlobals && PosGlobals->CommandLineMode;
    // This runs whether or not the clerk was found: a blank drawer takes the store's port if the
    // caller asked for it, except in command-line mode.
    if (TrimText(Info.Drawer).empty() && UseStoreDrawer && !commandLine && Store) Info.Drawer = Store->GetDrawerPort();
    return found;
}

void TDM::GetTimedSaleNames(std::vector<std::string>& List) {
    List.clear();
    Scan(tTimeSale, [&] { List.push_back(tTimeSale.FieldByName("NAME").AsString()); });
}

// ------------------------------------------------------------------- keys, indexes, ranges

bool TDM::FindKey(TDbfTable& Table, const std::string& Key, bool IsExact, bool IsNear) {
    // The remote debtor copy has no index of its own: its account is looked for.
    if (DMR && &Table == &DMR->tDebtors) return Table.Locate({"ACCOUNTNUM"}, {Key});
    return NtxFindKey(Table, Key, IsExact, IsNear);
}

void TDM::SetIndexName(TDMTable& Table, const std::string& Tag) {
    // IndexName counts for the next open; a table that is already open has to be switched as well
    // to change its order now.
    Table.IndexName = Tag;
    if (Table.Active()) NtxSelectTag(Table, Tag);
}

// An open table is asked for its real order, as NtxSelectTag is also called without IndexName
// being set, which AddTotalsRows does for a report.
std::string TDM::GetIndexName(TDMTable& Table) { return Table.Active() ? NtxActiveTag(Table) : Table.IndexName; }

bool TDM::SetRange(TDbfTable& Table, const std::string& Low, const std::string& High) {
    return NtxSetRange(Table, Low, High);
}

std::string TDM::Quote(const std::string& Text) { return DbfQuote(Text); }

// Puts the table on the first record whose field is not below the whole part of Value, by
// shrinking steps from the first record; the active order must be ascending on that field. False
// means that the table is empty or no such record was reached.
bool TDM::SeekNearest(TDMTable& Table, const std::string& FieldName, double Value) {
    // The fraction is dropped because a D field holds whole days: a value with a time of day must
    // still match its own date.
    const double want = std::trunc(Value);
    TDbfField& field = Table.FieldByName(FieldName);
    auto value = [&] { return field.DataType() == 'D' ? field.AsDateTime().Value : field.AsFloat(); };
    auto moveBy = [&](int64_t n) {
        for (; n > 0 && !Table.Eof(); --n) Table.Next();
        for (; n < 0 && !Table.Bof(); ++n) Table.Prior();
    };
    int64_t step = (static_cast<int64_t>(Table.Count()) + 1) / 2;
    if (step == 0) return false;
    Table.First();
    while (value() < want) {
        const int64_t was = step;
        moveBy(step);
        // With the values 10, 20 and so on to 100 and 25 wanted, steps 5, 3 and 2 land on 60, 40
        // and 30 and are each taken back to 10; step 1 stops on 20. That last step is not taken
        // back, and the single Next below moves from 20 to 30.
        if (was == 1) break;
        if (value() >= want) moveBy(-step);
        step = (step + 1) / 2;
    }
    if (value() < want) {
        Table.Next();
        return !Table.Eof();
    }
    return true;
}

void TDM::SetBlobFromLines(TDbfTable& Table, const std::string& FieldName, const std::vector<std::string>& Lines) {
    if (!Table.Active()) throw EAssertionFailed("Assertion failure");
    std::string text;
    // Every line gets a line break, the last one too, and an empty Lines leaves an empty text.
    // Posting the record is left to the caller.
    for (const auto& line : Lines) text += line + "\r\n";
    Table.FieldByName(FieldName).SetAsString(text);
}

// ------------------------------------------------------------------- money fields

bool TDM::SetCurrencyField(TDbfTable& Table, const std::string& FieldName, Currency Value) {
    TDbfField& field = Table.FieldByName(FieldName);
    const int digits = WholeDigits(field, Value < Currency());
    if (digits < 1 || digits > 15)
        throw ERangeError("The field " + FieldName + " of " + Table.TableName() + " holds " + std::to_string(digits) +
                          " whole digits; 1 to 15 are needed for money");
    int64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    // |Value| < 10^digits, compared on the whole units so the 64-bit raw value cannot overflow
    const int64_t raw = Value.Raw();
    // The lowest 64-bit value has no positive counterpart, so 1 is added before the sign is turned
    // and again afterwards: raw -50000 gives 49999 + 1 = 50000.
    const uint64_t magnitude = raw < 0 ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
    // Raw counts ten-thousandths, so the division leaves whole units. In a field of width 8 with 2
    // decimals the limit is 100000: 99999.99 goes in and 100000.00 is refused; for negative values
    // the limit is 10000, so -10000.00 is refused too.
    if (magnitude / 10000 >= static_cast<uint64_t>(limit)) return false;
    try {
        field.SetAsCurrency(Value);
    } catch (const EOverflow&) {
        return false;   // rounding to the field's decimals carried it past the width
    }
    return true;
}

bool TDM::AddCurrencyField(TDbfTable& Table, const std::string& FieldName, Currency Amount) {
    TDbfField& field = Table.FieldByName(FieldName);
    const Currency old = field.AsCurrency();
    Currency sum;
    bool stored = false;
    // An overflow in the addition and a total that is too wide end in the same refusal. At width 8
    // with 2 decimals, 99990.00 + 20.00 = 100010.00 needs six whole digits, so the field keeps
    // 99990.00 and the caller gets false.
    try {
        sum = old + Amount;
        stored = SetCurrencyField(Table, FieldName, sum);
    } catch (const EOverflow&) {
        stored = false;
    }
    if (stored) return true;
    const std::string text = "The amount " + Amount.ToString(2) + " could not be added to " + FieldName + " of " +
                             Table.TableName() + ": the total does not fit the field, which keeps " + old.ToString(2) + ".";
    BugTrack("TDM.AddCurrencyField - " + text);
    if (PosGlobals) PosGlobals->MessageOk(text, "Warning");
    return false;
}

void TDM::AddQuickPLU(const std::string& PluNum, Currency Price) {
    tPLU_.Open();
    try {
        tPLU_.Append();
        try {
            tPLU_.FieldByName("PLU_NUM").SetAsString(PluNum);
            tPLU_.FieldByName("PRICE1").SetAsCurrency(Price);
            // A blank caption is filled from the PLU_NUM field rather than from the argument, so
            // it shows the number as the field holds it.
            if (TrimText(tPLU_.FieldByName("CAPTION").AsString()).empty())
                tPLU_.FieldByName("CAPTION").SetAsString(tPLU_.FieldByName("PLU_NUM").AsString());
            tPLU_.Post();
        } catch (...) {
            if (tPLU_.State() == TDataSetState::Insert) tPLU_.Cancel();
            throw;
        }
    } catch (...) {
        tPLU_.Close();
        throw;
    }
    tPLU_.Close();
}
