/*
 * Keeps card-type set-up in rows of the store's TRSUM table and converts values to and from the
 * text of its parameter columns. A TPosCard loads its row when made, and its row-backed setters
 * save it at once unless updating is switched on. Each load or save builds a TTrSumRows, which
 * opens the table, finds or appends the row and closes the table when destroyed. gOpenRows is
 * shared by all of them, so one must be gone before the next is made. SetupLinks has to supply the
 * store number before the first card is made.
 */
#include "bpl/settings/zelCards.h"

#include <cctype>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

TSetupLinks SetupLinks;

namespace {

// Goes up only after a successful open and down on every close path; a missed decrement would make
// each later TTrSumRows fail its opening assertion.
int gOpenRows = 0;
// A table lock held longer than this (a pack at the end of day) is reported, not waited out.
constexpr int64_t kTableLockTimeoutMs = 30000;

// Drops blanks and control characters at both ends. The casts matter where char is signed: letters
// above 0x7F would otherwise count as negative and be stripped. The result points into the
// caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string DataFolder() {
    if (SetupLinks.DataPath) return SetupLinks.DataPath();
    ZelAssert(PosGlobals != nullptr, "no data folder for the running totals", "zelCards");
    return PosGlobals->DataPath();
}

std::string StoreNumber() {
    std::string store = SetupLinks.StoreNumber ? SetupLinks.StoreNumber() : std::string();
    CheckStoreNumber(store);
    return store;
}

} // namespace

std::string SetupBoolToStr(bool Value) { return Value ? "-1" : "0"; }

// Default applies to blank text only: "yes" is not a number and reads false even when Default is
// true. "-1" parses as non-zero and reads true, "0.00" reads false.
bool SetupStrToBool(std::string_view Text, bool Default) {
    Text = Trim(Text);
    if (Text.empty()) return Default;
    if (Text == "T" || Text == "t") return true;
    if (Text.size() == 4 && std::tolower(static_cast<unsigned char>(Text[0])) == 't' &&
        std::tolower(static_cast<unsigned char>(Text[1])) == 'r' &&
        std::tolower(static_cast<unsigned char>(Text[2])) == 'u' &&
        std::tolower(static_cast<unsigned char>(Text[3])) == 'e')
        return true;
    Currency v;
    return Currency::TryParse(Text, v) && !v.IsZero();
}

Currency SetupStrToCurr(std::string_view Text) {
    Currency v;
    return Currency::TryParse(Trim(Text), v) ? v : Currency();
}

int SetupStrToInt(std::string_view Text, int Default) {
    Text = Trim(Text);
    // Nine characters at most keep v below 1,000,000,000, so the multiplication below cannot
    // overflow a 32-bit int. Longer text gives Default, and so do a lone sign and "2.5", which
    // stops at the point.
    if (Text.empty() || Text.size() > 9) return Default;
    size_t i = (Text[0] == '-' || Text[0] == '+') ? 1 : 0;
    if (i == Text.size()) return Default;
    int v = 0;
    for (size_t k = i; k < Text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(Text[k]))) return Default;
        v = v * 10 + (Text[k] - '0');
    }
    return Text[0] == '-' ? -v : v;
}

std::string SetupCurrToStr(Currency Value) {
    std::string s = Value.ToString(4);
    // Zeros are stripped only behind a point, so a whole "10" keeps its zero. "2.5000" becomes
    // "2.5", and "10.0000" first becomes "10." and then "10".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string PadNumbr(std::string_view Number) { return PadLeft(Trim(Number), 5); }

// ---- TTrSumRows

bool TTrSumRows::IsOpen() { return gOpenRows > 0; }

TTrSumRows::TTrSumRows(std::string_view Unit) {
    // Checks both this unit's own count and the data module's table; an unset TrSumActive counts
    // as not open.
    ZelAssert(gOpenRows == 0 && !(SetupLinks.TrSumActive && SetupLinks.TrSumActive()),
              "TRSUM unexpectedly active", Unit);
    const std::string folder = DataFolder();
    const std::string store = StoreNumber();
    FTable = std::make_unique<TDbfTable>();
    FTable->SetDatabaseName(folder);
    FTable->SetTableName("TRSUM" + store + ".DBF");
    FTable->SetTranslateASCII(true);
    FTable->Open();
    ++gOpenRows;
    try {
        // Appends and name changes keep the store's indexes in step for the other readers.
        std::string found;
        for (const std::string& tag : {"TRNUM" + store + ".NTX", "TRNAM" + store + ".NTX"})
            if (FindFileNoCase(folder, tag, found)) NtxOpenIndex(*FTable, tag);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the close and the
        // count are undone here.
        FTable->Close();
        --gOpenRows;
        throw;
    }
}

// An edit left unfinished is cancelled, so half-set columns are not written. Errors are logged
// because an exception leaving a destructor would end the program, and the count goes down even
// when the close failed.
TTrSumRows::~TTrSumRows() {
    try {
        if (FTable->State() == TDataSetState::Edit || FTable->State() == TDataSetState::Insert) FTable->Cancel();
        FTable->Unlock();
        FTable->Close();
    } catch (const std::exception& e) {
        GlobalsBugTrack(std::string("TRSUM close failed: ") + e.what());
    }
    --gOpenRows;
}

// Leaves the cursor on the match, which SaveRow and the field reads in Locate rely on. The first
// match wins if there are duplicates; after false the cursor is at the end and there is no row to
// edit.
bool TTrSumRows::FindRow(std::string_view Categ, std::string_view Number) {
    TDbfTable& t = *FTable;
    const int categ = t.FieldIndex("CATEG");
    const int numbr = t.FieldIndex("NUMBR");
    if (categ < 0 || numbr < 0) throw EZelGeneralError("TRSUM has no CATEG or NUMBR column");
    const std::string_view want = Trim(Number);
    for (t.First(); !t.Eof(); t.Next()) {
        const TDbfRecord rec = t.CurrentRecord();
        if (Trim(rec.RawField(categ)) == Trim(Categ) && Trim(rec.RawField(numbr)) == want) return true;
    }
    return false;
}

void TTrSumRows::FindOrAppendRow(std::string_view Categ, std::string_view Number,
                                 const std::vector<std::pair<std::string, std::string>>& Defaults) {
    // The first look takes no lock, so the usual case of an existing row never waits for another
    // terminal.
    if (FindRow(Categ, Number)) return;
    TDbfTable& t = *FTable;
    if (!t.FLockWithin(kTableLockTimeoutMs))
        throw EZelGeneralError("The running totals are locked by another terminal; the row " + PadNumbr(Number) +
                               " could not be added");
    try {
        // Another terminal may have added it since the first look.
        if (!FindRow(Categ, Number)) {
            t.Append();
            t.FieldByName("CATEG").SetAsString(Categ);
            t.FieldByName("NUMBR").SetAsString(PadNumbr(Number));
            for (const auto& [name, value] : Defaults) t.FieldByName(name).SetAsString(value);
            t.Post();
        }
    } catch (...) {
        if (t.State() == TDataSetState::Insert) t.Cancel();
        t.Unlock();
        throw;
    }
    t.Unlock();
    // Puts the cursor on the row wherever the append left it, and confirms that the row can be
    // found before the caller uses it.
    if (!FindRow(Categ, Number))
        throw EZelGeneralError("TRSUM row " + std::string(Categ) + PadNumbr(Number) + " could not be added");
}

// The cursor must already stand on the row, as after FindRow returned true. If Change or Post
// throws, the edit is cancelled, the lock is released and the exception goes on to the caller.
void TTrSumRows::SaveRow(const std::function<void(TDbfTable&)>& Change) {
    TDbfTable& t = *FTable;
    const uint32_t recNo = t.RecNo();
    if (!t.RLock(recNo)) {
        GlobalsBugTrack("TDM.RLock - Failed on " + t.TableName());
        throw EZelGeneralError("The running totals row is in use by another terminal; nothing was saved");
    }
    try {
        t.Edit();   // reads the row again now that it is ours
        Change(t);
        t.Post();
    } catch (...) {
        if (t.State() == TDataSetState::Edit) t.Cancel();
        t.RUnlock(recNo);
        throw;
    }
    t.RUnlock(recNo);
}

// ---- TPosCard

int TPosCard::RowNumber(int N) {
    // The rows are not consecutive, so the number cannot be computed: card 3 is row 78, but card 4
    // is row 82.
    static constexpr int kRows[] = {76, 77, 78, 82, 83, 84};
    ZelAssert(N >= 1 && N <= TPosCards::kCount, "card number out of range", kUnit);
    return kRows[N - 1];
}

TPosCard::TPosCard(int N) : FNumber(RowNumber(N)) { Load(); }

void TPosCard::Locate(bool Saving) {
    // While updating is on, this skips loads as well as saves, so Load then leaves the fields as
    // they are.
    if (FUpdating) return;
    TTrSumRows rows(kUnit);
    rows.FindOrAppendRow("3", std::to_string(FNumber));
    if (!Saving) {
        TDbfTable& t = rows.Table();
        FName = t.FieldByName("DESCRIP").AsString();
        FMinimum = SetupStrToCurr(t.FieldByName("P1").AsString());
        FSurcharge = SetupStrToCurr(t.FieldByName("P2").AsString());
        FSurchargeType = SetupStrToInt(t.FieldByName("P3").AsString(), 0);
        FCashOut = SetupStrToBool(t.FieldByName("P4").AsString());
        FSign = SetupStrToBool(t.FieldByName("P5").AsString());
        FLinked2EftDefault = SetupStrToBool(t.FieldByName("P6").AsString());
        FThreshold = SetupStrToCurr(t.FieldByName("P7").AsString());
        return;
    }
    // P6 is left out on purpose of the saved columns: it is only the default for Linked2Eft, whose
    // changes go to the terminal settings. The other seven columns are written together, whichever
    // field was set.
    rows.SaveRow([this](TDbfTable& t) {
        t.FieldByName("DESCRIP").SetAsString(FName);
        t.FieldByName("P1").SetAsString(SetupCurrToStr(FMinimum));
        t.FieldByName("P2").SetAsString(SetupCurrToStr(FSurcharge));
        t.FieldByName("P3").SetAsString(std::to_string(FSurchargeType));
        t.FieldByName("P4").SetAsString(SetupBoolToStr(FCashOut));
        t.FieldByName("P5").SetAsString(SetupBoolToStr(FSign));
        t.FieldByName("P7").SetAsString(SetupCurrToStr(FThreshold));
    });
}

void TPosCard::Load() { Locate(false); }
void TPosCard::Save() { Locate(true); }

// This and the setters below change the field before saving, so if the save throws, the object
// holds the new value while the row keeps the old one.
void TPosCard::SetName(const std::string& Value) { FName = Value; Save(); }
void TPosCard::SetMinimum(Currency Value) { FMinimum = Value; Save(); }
void TPosCard::SetSurcharge(Currency Value) { FSurcharge = Value; Save(); }
void TPosCard::SetSurchargeType(int Value) { FSurchargeType = Value; Save(); }
void TPosCard::SetCashOut(bool Value) { FCashOut = Value; Save(); }
void TPosCard::SetSign(bool Value) { FSign = Value; Save(); }
void TPosCard::SetSurchargeThreshold(Currency Value) { FThreshold = Value; Save(); }

// To change several fields with one write, call with true, use the setters, then call with false.
// The flag is cleared before Save because Locate returns early while it is set.
void TPosCard::SetUpdating(bool Value) {
    FUpdating = Value;
    if (!Value) Save();
}

bool TPosCard::GetLinked2Eft() const {
    const std::string def = FLinked2EftDefault ? "1" : "0";
    if (!SetupLinks.ReadTerminal) return FLinked2EftDefault;
    // The key carries the row number, not the card number: card 4 reads Linked2Eft82. A blank
    // setting falls back to the row's default.
    return SetupStrToBool(SetupLinks.ReadTerminal("Cards", "Linked2Eft" + std::to_string(FNumber), def),
                          FLinked2EftDefault);
}

void TPosCard::SetLinked2Eft(bool Value) {
    if (SetupLinks.WriteTerminal)
        SetupLinks.WriteTerminal("Cards", "Linked2Eft" + std::to_string(FNumber), Value ? "1" : "0");
}

// ---- TPosCards

void ConnectCardSurcharges() {
    MoneyHooks.CardSurcharge = [](int card) {
        TCardSurcharge s;
        // Cards is looked up at each call, not when the hook is set. With no Cards, or a number
        // outside the range, the caller gets a default-made TCardSurcharge instead of an
        // assertion.
        if (!Cards || card < 1 || card > TPosCards::kCount) return s;
        TPosCard& c = Cards->Items(card);
        s.Value = c.Surcharge();
        s.Type = c.SurchargeType();
        s.Threshold = c.SurchargeThreshold();
        return s;
    };
}
