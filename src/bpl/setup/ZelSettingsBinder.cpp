/*
 * Keeps the rows of a setup page and moves values between them and their stores, and supplies the
 * factories that build those rows. A row carries its own reader, writer and checks as closures, so
 * the binder needs no knowledge of where a value lives beyond the InStore and InConfig flags.
 * Values pass as text in both directions, and Save decides what changed by comparing that text
 * with a fresh read. The settings tables are looked up when a closure runs, so they must be open
 * by then but not when the row is made.
 */
#include "bpl/setup/ZelSettingsBinder.h"

#include <charconv>

#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"

// A second row for the same control replaces the first in its old place, so a control has one row
// at most. The reference points into FRows and holds only until the next Add, which may move the
// rows.
TBindRow& TSettingsBinder::Add(TBindRow Row) {
    for (auto& r : FRows)
        if (r.Control == Row.Control) return r = std::move(Row);
    FRows.push_back(std::move(Row));
    return FRows.back();
}

const TBindRow* TSettingsBinder::Find(const std::string& Control) const {
    for (const auto& r : FRows)
        if (r.Control == Control) return &r;
    return nullptr;
}

// The pointer allows a row to be adjusted after it was added; like the reference from Add, it
// doesn't outlast a further Add.
TBindRow* TSettingsBinder::Find(const std::string& Control) {
    for (auto& r : FRows)
        if (r.Control == Control) return &r;
    return nullptr;
}

void TSettingsBinder::Load(TBindValues& Values) const {
    for (const auto& r : FRows) Values[r.Control] = r.Read();
}

namespace {
// The first complaint wins: line break, then the field's rule, then the row's own Check, which
// therefore sees only text that fits the field.
std::string RowComplaint(const TBindRow& r, const std::string& v) {
    if (r.OneLine && v.find_first_of("\r\n") != std::string::npos) return r.Field + " cannot hold a line break";
    std::string complaint = r.Rule ? FieldComplaint(r.Field, *r.Rule, v) : std::string();
    if (complaint.empty() && r.Check) complaint = r.Check(v);
    return complaint;
}

void CheckRow(const TBindRow& r, const std::string& v) {
    const std::string complaint = RowComplaint(r, v);
    if (!complaint.empty()) throw ESetupValue(complaint);
}

// A value of the settings tables: one VALUE field of text in code page 437.
TBindRow SettingsValueRow(std::string Control, std::string Field) {
    // Read and Write are still empty here; the factories that call this fill them in.
    TBindRow r{std::move(Control), std::move(Field)};
    r.Rule = SettingRule(TDBFIni::kValueWidth);
    return r;
}
} // namespace

// Works in two passes, so that a bad value in the last row stops the save before the first row is
// written. Rows without an entry in Values are skipped.
void TSettingsBinder::Save(const TBindValues& Values, const std::function<void()>& Inside) const {
    // Holds pointers into FRows and Values, which must both stay unchanged until the writes are
    // done.
    std::vector<std::pair<const TBindRow*, const std::string*>> changed;
    for (const auto& r : FRows) {
        auto it = Values.find(r.Control);
        if (it == Values.end()) continue;
        CheckRow(r, it->second);
        // At-once rows are checked with the rest but not written here; WriteNow does that.
        if (r.When == TBindWhen::AtClose) changed.emplace_back(&r, &it->second);
    }
    // Reads first, so that the batch holds only what differs.
    std::erase_if(changed, [](const auto& c) { return c.first->Read() == *c.second; });
    // Counted after the unchanged rows are gone, so a configuration row that still holds its old
    // value doesn't cause the configuration to be saved.
    bool config = false, store = false;
    for (const auto& c : changed) {
        config = config || c.first->InConfig;
        store = store || c.first->InStore;
    }
    // An untouched page leaves the store table as it was: no batch, whose flush would add
    // the defaults it read.
    const bool batch = Ini && (store || Inside);
    if (batch) Ini->SetBatchMode(true);
    try {
        for (const auto& c : changed) c.first->Write(*c.second);
        if (Inside) Inside();
    } catch (...) {
        // Rows written before the failure stay written: ending the batch flushes them, and
        // configuration properties already set in memory are saved too. The error then goes on to
        // the caller.
        if (batch) Ini->SetBatchMode(false);
        if (config) Config().Save();
        throw;
    }
    if (batch) Ini->SetBatchMode(false);
    if (config) Config().Save();
}

void TSettingsBinder::Check(const TBindValues& Values) const {
    for (const auto& r : FRows)
        if (auto it = Values.find(r.Control); it != Values.end()) CheckRow(r, it->second);
}

std::string TSettingsBinder::Complaint(const std::string& Control, const std::string& Value) const {
    const TBindRow* r = Find(Control);
    return r ? RowComplaint(*r, Value) : std::string();
}

// Opens no batch and doesn't look at When, so it writes whichever row the control names. A control
// without a row is ignored.
void TSettingsBinder::WriteNow(const std::string& Control, const std::string& Value) const {
    const TBindRow* r = Find(Control);
    if (!r) return;
    CheckRow(*r, Value);
    if (r->Read() != Value) r->Write(Value);
    if (r->InConfig) Config().Save();
}

// ---- rows

namespace {
// Everything but Terminal goes to Ini. Called anew at each read and write, so a row doesn't hold
// on to a table pointer.
TDBFIni& Table(TSettingStore s) {
    TDBFIni* t = s == TSettingStore::Terminal ? static_cast<TDBFIni*>(LIni) : static_cast<TDBFIni*>(Ini);
    if (!t) throw EPosError("The settings are not open");
    return *t;
}
TDBFIni& StoreTable() { return Table(TSettingStore::Store); }
TDBFIni& TerminalTable() { return Table(TSettingStore::Terminal); }
} // namespace

// "1", "1x", "2" and "-1" are on; "0", "2x", "yes", empty text and a number too large for an int
// are off.
bool StoredSwitchOn(const std::string& Text) {
    if (!Text.empty() && Text[0] == '1') return true;
    int n = 0;
    auto [p, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), n);
    return ec == std::errc() && p == Text.data() + Text.size() && n != 0;
}

// Blanks around the number and a leading "+" are accepted, so " +12 " gives 12. "12a", "1.5", a
// lone "+" and a number too large for an int give Fallback.
int NumberOr(const std::string& Text, int Fallback) {
    size_t b = Text.find_first_not_of(' '), e = Text.find_last_not_of(' ');
    if (b == std::string::npos) return Fallback;
    const char* first = Text.data() + b;
    const char* last = Text.data() + e + 1;
    // from_chars takes a minus sign but no plus, so the plus is stepped over first.
    if (*first == '+') ++first;
    int n = 0;
    auto [p, ec] = std::from_chars(first, last, n);
    return ec == std::errc() && p == last ? n : Fallback;
}

std::function<std::string(const std::string&)> WholeNumber(const std::string& Field) {
    return WholeNumberIn(Field, 0, kMostWhole);
}

std::function<std::string(const std::string&)> WholeNumberIn(const std::string& Field, int Lo, int Hi) {
    // Captures by copy, since the check lives on in the row after Field is gone.
    return [=](const std::string& v) -> std::string {
        // Marks text that is no number. The lowest int is thereby refused as well, even if Lo
        // would admit it.
        constexpr int kNone = INT32_MIN;
        const int n = NumberOr(v, kNone);
        if (n != kNone && n >= Lo && n <= Hi) return {};
        return Field + " must be a whole number from " + std::to_string(Lo) + " to " + std::to_string(Hi);
    };
}

TBindRow SettingRow(std::string Control, std::string Field, TSettingId Id) {
    const TSettingDef& d = SettingDef(Id);
    TBindRow r = SettingsValueRow(std::move(Control), std::move(Field));
    r.InStore = d.KeptIn != TSettingStore::Terminal;
    const TSettingStore where = d.KeptIn;
    if (d.Type == TSettingType::Bool) {
        const bool def = SettingDefaultToBool(d.Default);
        // Copied into strings so that the closures own what they use.
        const std::string sec(d.Section), key(d.Key);
        // Reads as "1" or "0" whatever the stored form. A stored "2" reads as "1", so a switch
        // left on compares equal in Save and the "2" stays as it is.
        r.Read = [=] { return BoolText(StoredSwitchOn(Table(where).ReadString(sec, key, BoolText(def)))); };
        r.Write = [=](const std::string& v) { Table(where).WriteBoolSetting(Id, v == "1"); };
    } else {
        r.Read = [=] { return Table(where).ReadStringSetting(Id); };
        r.Write = [=](const std::string& v) { Table(where).WriteStringSetting(Id, v); };
        // Only whole-number settings get this check; other text settings are held to the field's
        // rule alone.
        if (d.Type == TSettingType::Int) r.Check = WholeNumber(r.Field);
    }
    return r;
}

TBindRow IndexedSettingRow(std::string Control, std::string Field, TSettingId Id, int N) {
    TBindRow r = SettingsValueRow(std::move(Control), std::move(Field));
    const TSettingStore where = SettingDef(Id).KeptIn;
    r.InStore = where != TSettingStore::Terminal;
    r.Read = [=] { return Table(where).ReadIndexedStringSetting(N, Id); };
    r.Write = [=](const std::string& v) { Table(where).WriteIndexedStringSetting(N, Id, v); };
    return r;
}

TBindRow StoreKeyText(std::string Control, std::string Field, std::string Section, std::string Key, std::string Default) {
    TBindRow r = SettingsValueRow(std::move(Control), std::move(Field));
    // Section, Key and Default are copied into the closure, which outlives the arguments.
    r.Read = [=] { return StoreTable().ReadString(Section, Key, Default); };
    r.Write = [=](const std::string& v) { StoreTable().WriteString(Section, Key, v); };
    return r;
}

TBindRow StoreKeyBool(std::string Control, std::string Field, std::string Section, std::string Key, bool Default) {
    TBindRow r{std::move(Control), std::move(Field)};
    r.Read = [=] { return BoolText(StoreTable().ReadBool(Section, Key, Default)); };
    // Only "1" stores true; other text stores false.
    r.Write = [=](const std::string& v) { StoreTable().WriteBool(Section, Key, v == "1"); };
    return r;
}

TBindRow StoreKeyInt(std::string Control, std::string Field, std::string Section, std::string Key, int Default, int Lo,
                     int Hi) {
    TBindRow r = NumberRow(
        std::move(Control), std::move(Field), [=] { return std::to_string(StoreTable().ReadInteger(Section, Key, Default)); },
        [=](int n) { StoreTable().WriteInteger(Section, Key, n); }, Lo, Hi);
    r.Rule = SettingRule(TDBFIni::kValueWidth);
    return r;
}

TBindRow TerminalKeyInt(std::string Control, std::string Field, std::string Section, std::string Key, int Default,
                        int Lo, int Hi) {
    TBindRow r = NumberRow(
        std::move(Control), std::move(Field),
        [=] { return std::to_string(TerminalTable().ReadInteger(Section, Key, Default)); },
        [=](int n) { TerminalTable().WriteInteger(Section, Key, n); }, Lo, Hi, false);
    // The row is made with InStore false because the terminal table is outside the store batch.
    // CustomRow therefore set no rule, and the width limit has to be added here.
    r.Rule = SettingRule(TDBFIni::kValueWidth);
    return r;
}

// Read gives the number as text and Save compares text, so "05" typed over a stored 5 counts as a
// change and is written as 5 again.
TBindRow NumberRow(std::string Control, std::string Field, std::function<std::string()> Read,
                   std::function<void(int)> Write, int Lo, int Hi, bool InStore) {
    TBindRow r = CustomRow(std::move(Control), std::move(Field), std::move(Read), nullptr, InStore);
    // Uses r.Field because Field itself was moved from in the line above.
    r.Check = WholeNumberIn(r.Field, Lo, Hi);
    // The binder checks every value before any is written: what arrives here is in range.
    r.Write = [Write = std::move(Write), Lo](const std::string& v) { Write(NumberOr(v, Lo)); };
    return r;
}

TBindRow CustomRow(std::string Control, std::string Field, std::function<std::string()> Read,
                   std::function<void(const std::string&)> Write, bool InStore) {
    TBindRow r{std::move(Control), std::move(Field), std::move(Read), std::move(Write)};
    r.InStore = InStore;
    // What goes to the store settings lands in their VALUE field.
    if (InStore) r.Rule = SettingRule(TDBFIni::kValueWidth);
    return r;
}

// The row keeps a reference to Property, which must outlive it. Write changes only the value in
// memory; InConfig is what makes the binder save the configuration afterwards.
TBindRow ConfigBool(std::string Control, std::string Field, bool& Property) {
    TBindRow r{std::move(Control), std::move(Field)};
    r.InConfig = true;
    r.InStore = false;
    r.Read = [&Property] { return BoolText(Property); };
    r.Write = [&Property](const std::string& v) { Property = v == "1"; };
    return r;
}

TBindRow ConfigText(std::string Control, std::string Field, std::string& Property) {
    TBindRow r{std::move(Control), std::move(Field)};
    r.InConfig = true;
    r.InStore = false;
    r.Read = [&Property] { return Property; };
    r.Write = [&Property](const std::string& v) { Property = v; };
    return r;
}

// Any value but 0 reads as "1". A property of 2 keeps its 2 while the switch stays on, and becomes
// 1 only after it was saved as off and switched on again.
TBindRow ConfigIntSwitch(std::string Control, std::string Field, int32_t& Property) {
    TBindRow r{std::move(Control), std::move(Field)};
    r.InConfig = true;
    r.InStore = false;
    r.Read = [&Property] { return BoolText(Property != 0); };
    r.Write = [&Property](const std::string& v) { Property = v == "1" ? 1 : 0; };
    return r;
}
