/*
 * Gives the item editor its text, table and picture arithmetic without touching a screen. The
 * trimming, upper-casing and padding helpers bring a code to the form a table stores, and the
 * table routines compare and write in that form. Renumbering goes through collecting rows, locking
 * them, running one list of posting steps and releasing them, and the item's own record lock is
 * held again at the end. The caption and variant routines write through PostRecord. The picture
 * functions are plain calculations on sides and file names, with sides kept between 1 and
 * kPictureSideMax.
 */
#include "bpl/setup/ZelItemEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/sale/ZelItemSearch.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// The result keeps its dot and is upper-cased, so "photo.jpg" gives ".JPG" and a name without a
// dot gives an empty string, which matches none of the kinds tested below.
std::string Extension(const std::string& Name) {
    const auto dot = Name.rfind('.');
    return dot == std::string::npos ? std::string() : UpperText(Name.substr(dot));
}

// Takes the record locks of Rows; on a refusal lets go of those taken and raises.
void LockRows(TDbfTable& T, const std::vector<uint32_t>& Rows, const std::string& What) {
    // The function either holds the whole set on return or none of it. If the third of five rows
    // is refused, the first two are released before the throw. RenumberItem relies on this,
    // because it marks a set as locked after the return and would not release a partial one.
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (T.RLock(Rows[i])) continue;
        for (size_t j = 0; j < i; ++j) T.RUnlock(Rows[j]);
        throw EPosError(What + " (record " + std::to_string(Rows[i]) + ") is in use at another terminal");
    }
}

void UnlockRows(TDbfTable& T, const std::vector<uint32_t>& Rows) {
    // A table that is already closed is skipped, since this also runs while an error is being
    // handled.
    if (T.Active())
        for (uint32_t r : Rows) T.RUnlock(r);
}

} // namespace

// Bytes are compared as unsigned. Accented Windows-1252 letters lie above 0x7F and would be
// negative as signed characters, so they would count as blanks and be cut off. Text made up of
// blanks gives an empty string, because the two ends meet.
std::string TrimmedText(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string UpperText(std::string s) {
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        // In this code page the capitals from 0xC0 to 0xDE lie 32 below their small letters, so
        // 0xE9 becomes 0xC9. 0xF7 is left out because it is the division sign, and 0xFF because
        // the byte 32 below it is not its capital.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 32);
    }
    return s;
}

// Trimming comes before padding, otherwise blanks typed around the code would count towards its
// width and it would not match the stored one.
std::string StoredPluCode(const std::string& Code) { return PadPluNum(UpperText(TrimmedText(Code))); }

// The case is kept here, unlike in StoredPluCode.
std::string StoredMenuCode(const std::string& Code) { return PadRight(TrimmedText(Code), 5); }

// There is no lower limit. 9999.99 passes and 10000.00 does not.
bool ScalePriceFits(Currency Price) { return Price <= Currency::Parse("9999.99"); }

// Blanks at the ends do not count: " 12345 " fits a PluLength of 5, while "1234" does not.
bool ScaleCodeFits(const std::string& Code, int PluLength) {
    return static_cast<int>(TrimmedText(Code).size()) == PluLength;
}

bool PictureNameFits(const std::string& Name) { return Name.size() <= kPictureNameMax; }

// The cache is asked first because a hit there settles the question. A miss proves nothing, so the
// table file itself is then read.
bool ItemCodeInUse(TDMS& Cache, TDbfTable& Items, const std::string& Code) {
    const std::string stored = StoredPluCode(Code);
    TSQL_PLU probe(Cache);
    if (probe.Find(stored)) return true;
    // The cache may be older than the table: another terminal may have added the code.
    const std::string path = Items.FullPath();
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The digits are looked for in the file name, not in the folder, and at most three characters
    // are taken from the first digit on. A table file named "Plu012.dbf" gives "012", and so the
    // index "PLNUL012.NTX".
    const auto digits = name.find_first_of("0123456789");
    const std::string store = digits == std::string::npos ? std::string() : name.substr(digits, 3);
    // A second, read-only opening of the same file leaves the record position and the chosen index
    // of Items as the editor has them.
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.SetReadOnly(true);
    t.Open();
    std::string index;
    bool found = false;
    if (FindFileNoCase(folder, "PLNUL" + store + ".NTX", index)) {
        NtxOpenIndex(t, index);
        NtxSelectTag(t, "PLNUL" + store);
        found = NtxFindKey(t, stored, true);
    } else {
        // Without the index file the table is read from the start until the code turns up. The
        // comparison is with the padded code, as in the seek.
        for (t.First(); !t.Eof() && !found; t.Next()) found = t.FieldByName("PLU_NUM").AsString() == stored;
    }
    t.Close();
    return found;
}

std::vector<std::string> FindItemsByCaption(TDMS& Cache, const std::string& Text) {
    TItemSearchPlan plan;
    plan.Text = Text;
    // The text goes in as one search word with its blanks, so "red wine" is looked for as a
    // phrase.
    plan.Words = {Text};
    plan.Fields = {"Caption"};
    std::vector<std::string> out;
    for (const TSearchHit& h : SearchItemCache(Cache, plan, false)) out.push_back(TrimmedText(h.PluNum) + "=" + h.Caption);
    return out;
}

std::string TRenumberReport::Changed() const {
    std::string s = std::to_string(MenuRows) + " menu button(s) and " + std::to_string(HistoryRows) +
                    " sales history row(s) already carry the new code";
    if (ItemDone) s += ", and so does the item";
    return s + ".";
}

void RenumberItem(TDMTable& Items, TDMTable& Menus, TDMTable& History, const std::string& NewCode,
                  TRenumberReport& Report, const std::function<void(const std::string&)>& Log) {
    // Both forms of the old code are needed: the padded one to match the history, the trimmed one
    // to match the menus and to show in messages.
    const std::string stored = Items.FieldByName("PLU_NUM").AsString();
    const std::string oldCode = TrimmedText(stored);
    const std::string newCode = UpperText(TrimmedText(NewCode));
    const uint32_t item = Items.RecNo();
    if (!Items.IsRecordLocked(item)) throw EPosError("Item " + oldCode + " is in use at another terminal.");
    Report = {};
    // Used before anything has changed, when Report still holds zeros. The exception it throws
    // passes through the outer handler, which restores the tables.
    auto fail = [&](const std::string& Step, const std::exception& e) {
        Log("Renumbering " + oldCode + " to " + newCode + " stopped at " + Step + ": " + e.what());
        throw EPosError(std::string(e.what()) + "\n" + Report.Changed());
    };
    Log("Renumbering " + oldCode + " to " + newCode);
    // Every row is found and locked before anything changes.
    std::vector<uint32_t> menuRows, historyRows;
    // Tables the caller already had open must stay open, so their state is noted before the first
    // Open.
    const bool menusOpen = Menus.Active(), historyOpen = History.Active();
    // Each flag is set after its whole set is locked, so the handler below does not release rows
    // that were not taken here.
    bool menusLocked = false, historyLocked = false;
    try {
        if (!menusOpen) Menus.Open();
        if (!historyOpen) History.Open();
        // In file order: every row counts, whatever its index holds.
        auto collect = [](TDbfTable& T, const std::function<bool()>& Wanted, std::vector<uint32_t>& Rows) {
            const int active = T.ActiveIndexNo();
            T.SetActiveIndex(-1);
            for (T.First(); !T.Eof(); T.Next())
                if (Wanted()) Rows.push_back(T.RecNo());
            // The earlier index is put back, because a caller that had the table open may still
            // depend on its order.
            T.SetActiveIndex(active);
        };
        collect(Menus, [&] { return TrimmedText(Menus.FieldByName("PLU_NUM").AsString()) == oldCode; }, menuRows);
        collect(History, [&] { return History.FieldByName("PLU_NUM").AsString() == stored; }, historyRows);
        try {
            LockRows(Menus, menuRows, "A menu button of item " + oldCode);
            menusLocked = true;
            LockRows(History, historyRows, "A sales history row of item " + oldCode);
            historyLocked = true;
        } catch (const std::exception& e) {
            fail("the locks", e);
        }
        Log(std::to_string(menuRows.size()) + " menu button(s) and " + std::to_string(historyRows.size()) +
            " sales history row(s) locked");
        std::vector<TPostStep> steps;
        // A step names its row by record number and also carries the old code as key. The key is
        // the trimmed code, even for tables that hold it padded.
        auto step = [&](TDMTable& T, uint32_t Row, const std::string& Value) {
            TPostStep s;
            s.Kind = TPostKind::Set;
            s.Table = T.Name();
            s.RecNo = Row;
            s.KeyField = "PLU_NUM";
            s.Key = oldCode;
            s.Fields.push_back({'=', "PLU_NUM", Value});
            steps.push_back(std::move(s));
        };
        // Menus hold the bare code while the history and the item hold it padded to 16. "AB1" goes
        // to a button as it is, and to the other two with thirteen blanks in front. The item's
        // step is listed last, after its buttons and history.
        for (uint32_t r : menuRows) step(Menus, r, newCode);
        for (uint32_t r : historyRows) step(History, r, PadPluNum(newCode));
        step(Items, item, PadPluNum(newCode));
        try {
            TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
            runner.Run("item " + oldCode, "Renumber to " + newCode, steps);
        } catch (const std::exception& e) {
            // what the run wrote before it stopped; the journal completes the rest
            auto count = [&](TDbfTable& T, const std::vector<uint32_t>& Rows) {
                // The exception does not tell how far the run came, so the locked rows are read
                // again by record number and those with the new code are counted.
                int n = 0;
                for (uint32_t r : Rows) {
                    T.GoTo(r);
                    n += TrimmedText(T.FieldByName("PLU_NUM").AsString()) == newCode;
                }
                return n;
            };
            Report.MenuRows = count(Menus, menuRows);
            Report.HistoryRows = count(History, historyRows);
            // The item is reached by its record number, since its code may have changed by now.
            Items.GoTo(item);
            Report.ItemDone = TrimmedText(Items.FieldByName("PLU_NUM").AsString()) == newCode;
            Log("Renumbering " + oldCode + " to " + newCode + " stopped at the changes: " + e.what());
            throw EPosError(std::string(e.what()) + "\n" + Report.Changed() +
                            " The rest is completed at the next start or sale.");
        }
        Report.MenuRows = static_cast<int>(menuRows.size());
        Report.HistoryRows = static_cast<int>(historyRows.size());
        Report.ItemDone = true;
        Log(std::to_string(Report.MenuRows) + " menu button(s) and " + std::to_string(Report.HistoryRows) +
            " sales history row(s) renumbered");
        Log("Item " + oldCode + " is now " + newCode);
    } catch (...) {
        // Reached from a failed lock, a failed run or a failed opening, so the locks are released
        // by their flags and the tables closed if this call opened them. The item is locked again
        // because the run may already have released it, and the caller expects to keep it.
        if (menusLocked) UnlockRows(Menus, menuRows);
        if (historyLocked) UnlockRows(History, historyRows);
        if (!menusOpen && Menus.Active()) Menus.Close();
        if (!historyOpen && History.Active()) History.Close();
        if (Items.Active()) Items.RLock(item);
        throw;
    }
    // Locks are released before the tables are closed. Tables the caller had open stay open, and
    // their rows are unlocked just the same.
    UnlockRows(Menus, menuRows);
    UnlockRows(History, historyRows);
    if (!menusOpen) Menus.Close();
    if (!historyOpen) History.Close();
    // the run let go of the item's record with its step: the editor keeps it
    Items.GoTo(item);
    Items.RLock(item);
}

namespace {
const char* const kMenuCaption = "Menu caption";
} // namespace

int UpdateMenuCaptions(TDMTable& Menus, const std::string& Code, const std::string& Caption,
                       const std::function<bool(const std::string& Title)>& AskTitle) {
    const std::string code = TrimmedText(Code);
    const bool wasOpen = Menus.Active();
    if (!wasOpen) Menus.Open();
    int changed = 0;
    try {
        // Record numbers are gathered before the first write, so changing a button cannot disturb
        // the walk through the table.
        std::vector<uint32_t> rows;
        for (Menus.First(); !Menus.Eof(); Menus.Next())
            if (Menus.FieldByName("ITEM_NO").AsString() != "000" && TrimmedText(Menus.FieldByName("PLU_NUM").AsString()) == code)
                rows.push_back(Menus.RecNo());
        // The menus' fields are narrower than the item's: refused before any button changes.
        if (!rows.empty()) {
            // The check covers TITLE as well as CAPTION, because the answer on the title comes
            // later, button by button, when earlier buttons may already be written.
            TCheckedWrite check(Menus);
            check.Set("CAPTION", kMenuCaption, Caption);
            if (check.Ok()) check.Set("TITLE", kMenuCaption, Caption);
            if (!check.Ok()) throw EFieldValue(check.Message());
        }
        for (uint32_t r : rows) {
            Menus.GoTo(r);
            // With no AskTitle given, the title stays as it is and the caption alone changes.
            const bool title = AskTitle && AskTitle(TrimmedText(Menus.FieldByName("TITLE").AsString()));
            TCheckedWrite w(Menus);
            w.Set("CAPTION", kMenuCaption, Caption);
            if (title) w.Set("TITLE", kMenuCaption, Caption);
            PostRecord(Menus, false, [&] { w.Store(); });
            ++changed;
        }
    } catch (...) {
        if (!wasOpen) Menus.Close();
        throw;
    }
    if (!wasOpen) Menus.Close();
    return changed;
}

std::string VariantText(const std::string& Val1, const std::string& Val2, const std::string& Val3) {
    std::string out;
    for (const std::string* v : {&Val1, &Val2, &Val3}) {
        // Blank values leave no empty place: "Red", blank and "XL" give "Red/XL", and three blanks
        // give an empty string.
        const std::string t = TrimmedText(*v);
        if (t.empty()) continue;
        if (!out.empty()) out += "/";
        out += t;
    }
    return out;
}

std::vector<TVariant> LoadVariants(TDbfTable& PluSub, const std::string& PluNum) {
    // The code is padded once and then compared with PLUNUM untrimmed. An item without variants
    // gives an empty list.
    const std::string code = PadPluNum(PluNum);
    std::vector<TVariant> out;
    for (PluSub.First(); !PluSub.Eof(); PluSub.Next()) {
        if (PluSub.FieldByName("PLUNUM").AsString() != code) continue;
        TVariant v;
        v.RecNo = PluSub.RecNo();
        v.Id = static_cast<int>(PluSub.FieldByName("ID").AsInteger());
        v.Val1 = TrimmedText(PluSub.FieldByName("VAL1").AsString());
        v.Val2 = TrimmedText(PluSub.FieldByName("VAL2").AsString());
        v.Val3 = TrimmedText(PluSub.FieldByName("VAL3").AsString());
        v.OnHand = PluSub.FieldByName("ONHAND").AsCurrency();
        out.push_back(std::move(v));
    }
    return out;
}

// The ID cannot be chosen before the append starts, because another terminal could choose the same
// one. It is set in the BeforeAppendAt hook instead, and the hook hands it back through the local
// id.
int AddVariant(TDbfTable& PluSub, const std::string& PluNum) {
    const std::string code = PadPluNum(PluNum);
    int id = 0;
    // Under the header lock every record before the new one is read from the file.
    PluSub.BeforeAppendAt = [&](uint32_t RecNo) {
        TDbfTable scan;
        scan.SetTableName(PluSub.FullPath());
        scan.SetReadOnly(true);
        scan.SetShowDeleted(false);
        scan.Open();
        int top = 0;
        // The scan stops short of the record being added. IDs 1, 2 and 4 of this item give 5, and
        // an item with no variants yet gets 1.
        for (scan.First(); !scan.Eof() && scan.RecNo() < RecNo; scan.Next())
            if (scan.FieldByName("PLUNUM").AsString() == code)
                top = std::max(top, static_cast<int>(scan.FieldByName("ID").AsInteger()));
        scan.Close();
        id = top + 1;
        PluSub.FieldByName("ID").SetAsInteger(id);
    };
    try {
        PostRecord(PluSub, true, [&] {
            PluSub.FieldByName("PLUNUM").SetAsString(code);
            PluSub.FieldByName("ONHAND").SetAsInteger(0);
        });
    } catch (...) {
        // The hook refers to local variables of this function, so it must be removed on failure as
        // well as on success. Left in place, the next append to this table would use variables
        // that no longer exist.
        PluSub.BeforeAppendAt = nullptr;
        throw;
    }
    PluSub.BeforeAppendAt = nullptr;
    return id;
}

// Position 0 gives 1, the picture's own size. Position 30 gives about 0.37, and a negative
// position enlarges.
double PreviewFactor(int Position) { return std::exp(-static_cast<double>(Position) / 30.0); }

// Takes a long long so that a large product is cut to the limit before it is narrowed to int.
static int Held(long long v) { return static_cast<int>(std::clamp<long long>(v, 1, kPictureSideMax)); }

// A side of 600 at position 30 is 600 times 0.3679, or 220.7, and becomes 221.
int ScaledSide(int Side, int Position) { return Held(std::llround(Side * PreviewFactor(Position))); }

int LinkedSide(int Typed, int ThisSide, int OtherSide) {
    // Without a known side there is no proportion to keep and the division would be by zero, so
    // the other side is returned within the limits.
    if (ThisSide <= 0) return Held(OtherSide);
    // In a picture of 800 by 600, a typed width of 300 gives 300 * 600 / 800 = 225. The product is
    // formed as a long long, so it cannot overflow an int.
    return Held(static_cast<long long>(Held(Typed)) * OtherSide / ThisSide);
}

int SideFromText(const std::string& Text) {
    const std::string t = TrimmedText(Text);
    // A sign, a decimal point or a letter makes the text no number, so "-5" and "12.5" give 1.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return 1;
    // More than nine digits are not converted at all, which keeps the value within range.
    if (t.size() > 9) return kPictureSideMax;
    return Held(std::atoll(t.c_str()));
}

bool IsListedPicture(const std::string& Name) {
    const std::string e = Extension(Name);
    return e == ".BMP" || e == ".JPG" || e == ".JPEG" || e == ".ICO";
}

// Takes WMF, EMF and GIF beyond what IsListedPicture accepts, so a picture can be previewed though
// the browser does not list its kind.
bool IsPreviewablePicture(const std::string& Name) {
    const std::string e = Extension(Name);
    for (const char* k : {".BMP", ".ICO", ".WMF", ".EMF", ".GIF", ".JPG", ".JPEG"})
        if (e == k) return true;
    return false;
}

bool IsJpegName(const std::string& Name) {
    const std::string e = Extension(Name);
    return e == ".JPG" || e == ".JPEG";
}

std::string JpegNameOf(const std::string& Name) {
    const auto dot = Name.rfind('.');
    const auto slash = Name.find_last_of('/');
    // A dot before the last slash belongs to a folder: "a.b/pic" becomes "a.b/pic.jpg", while
    // "pic.bmp" becomes "pic.jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Name + ".jpg";
    return Name.substr(0, dot) + ".jpg";
}
