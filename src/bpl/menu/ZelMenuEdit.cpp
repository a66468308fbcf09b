/*
 * Reads and changes menus for editing. Menu lists and the rows an editor opens come from the
 * terminal's local copy, while changes and the checks before them go to the shared table; after a
 * change the local copy is made again. The record lock on a menu's title record "000" stands for
 * the whole menu, so limit edits, renames and saves of one menu exclude each other. A save also
 * needs the row texts taken when the menu was loaded, and goes ahead only if the shared rows still
 * give the same texts.
 */
#include "bpl/menu/ZelMenuEdit.h"

#include <algorithm>
#include <map>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/shell/ZelGlobals.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// The order matters: SaveMenuChecked pairs this list with its values by position, so a field added
// here needs its value at the same place there. FLAGS is not in the list, so a save leaves it
// alone and a change to it alone does not count as a changed menu.
const std::vector<std::string> kRowFields = {"MENU_NO", "ITEM_NO", "TITLE",     "L_PLU",     "PLU_NUM",
                                             "IMAGE",   "SHAPE",   "STYLE",     "FG_COLOUR", "BG_COLOUR",
                                             "CAPTION", "MIN",     "MAX",       "PIZZA"};

std::string Text(TDbfTable& t, const char* name) { return SaleTrim(t.FieldByName(name).AsString()); }

// Blank or non-numeric text gives 0 rather than an error, so one bad record cannot stop a whole
// list from loading.
int Int(TDbfTable& t, const char* name) {
    try {
        const std::string v = Text(t, name);
        return v.empty() ? 0 : std::stoi(v);
    } catch (...) {
        return 0;
    }
}

// ZeroPad(7, 3) gives "007"; a number already wider than the width is kept whole, never cut.
std::string ZeroPad(int n, size_t width) {
    std::string s = std::to_string(n);
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

// The fields a save writes, as one text: what two loads of the same menu agree on.
std::string RowText(TDbfTable& t) {
    std::string s;
    for (const auto& f : kRowFields) {
        TDbfField& col = t.FieldByName(f);
        // Logical fields become the same "T" or "F" that a save writes. The separator after each
        // field keeps neighbours apart: "AB" then "C" must not read like "A" then "BC".
        s += col.DataType() == 'L' ? (col.AsBoolean() ? "T" : "F") : SaleTrim(col.AsString());
        s += '\x1F';
    }
    return s;
}

// Runs Work on the local copy of the menu table, opened read-only in MENU_NO + ITEM_NO order.
template <class F> void OnLocal(F Work) {
    TDbfTable t;
    t.SetDatabaseName(TPosGlobals::EXEPath());
    t.SetTableName("TOVNMENU.DBF");
    t.SetTranslateASCII(true);
    t.SetReadOnly(true);
    t.Open();
    try {
        NtxOpenIndex(t, "TOVNMENU.NTX");
        t.SetActiveIndex(0);
        Work(t);
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
}

// Runs Work on the data module's shared menu table in file order, opening it when closed
// and closing it again.
template <class F> void OnShared(F Work) {
    if (!DM) throw EZelGeneralError("The data module is not open");
    TDMTable& t = DM->tTOVNMenu;
    const bool wasOpen = t.Active();
    if (!wasOpen) t.Open();
    const int index = t.ActiveIndexNo();
    // Puts the table back as the caller had it: a half-made edit is dropped, the former index is
    // active again, and the table is closed only if it was opened here.
    auto done = [&] {
        if (t.State() == TDataSetState::Edit || t.State() == TDataSetState::Insert) t.Cancel();
        t.SetActiveIndex(index);
        if (!wasOpen) t.Close();
    };
    try {
        t.SetActiveIndex(-1);
        Work(t);
    } catch (...) {
        // A second failure while tidying up is swallowed so that the caller gets the first error,
        // the one that explains what went wrong.
        try {
            done();
        } catch (...) {
        }
        throw;
    }
    done();
}

// Stands on the menu's first title record; false when it has none.
bool GoToTitle(TDbfTable& t, const std::string& Code) {
    for (t.First(); !t.Eof(); t.Next())
        if (Text(t, "MENU_NO") == Code && Text(t, "ITEM_NO") == "000") return true;
    return false;
}

// Edits the menu's title record under its lock.
template <class F> void EditTitle(const std::string& Code, F Change) {
    OnShared([&](TDbfTable& t) {
        if (!GoToTitle(t, Code)) throw EPosError("Menu " + Code + " is no longer in the menu table.");
        // The record number is kept so that the unlock names the record that was locked, wherever
        // the table stands by then.
        const uint32_t rec = t.RecNo();
        if (!DM->RLock(t)) throw EPosError("Menu " + Code + " is being changed at another terminal. Try again later.");
        try {
            t.Edit();
            Change(t);
            t.Post();
        } catch (...) {
            if (t.State() == TDataSetState::Edit) t.Cancel();
            t.RUnlock(rec);
            throw;
        }
        t.RUnlock(rec);
    });
    // Runs once the shared table is released. If the copy fails, the error reaches the caller
    // although the edit is already stored in the shared table.
    if (Menu) Menu->CopyMenuTable();
}

std::string MenuName(const std::vector<TMenuRow>& Rows, const std::string& Code) {
    for (const auto& r : Rows)
        if (r.Code == Code) return r.Name;
    return Code;
}

} // namespace

std::vector<TMenuRow> LoadMenuRows() {
    std::vector<TMenuRow> rows;
    // Index order brings the title records of one number together, so comparing with the last row
    // kept is enough to find a repeat; the first one wins.
    OnLocal([&](TDbfTable& t) {
        for (t.First(); !t.Eof(); t.Next()) {
            if (Text(t, "ITEM_NO") != "000") continue;
            // a menu saved twice under one number shows once
            if (!rows.empty() && rows.back().Code == Text(t, "MENU_NO")) continue;
            rows.push_back({Text(t, "MENU_NO"), Text(t, "TITLE"), Int(t, "MIN"), Int(t, "MAX"), Text(t, "FLAGS")});
        }
    });
    return rows;
}

// The limit just changed wins and drags the other along: with Min 5 and Max 3, Max becomes 5 if
// Min was changed, otherwise Min becomes 3.
void LinkMinMax(int& Min, int& Max, bool MinChanged) {
    if (Min > Max) {
        if (MinChanged)
            Max = Min;
        else
            Min = Max;
    }
}

std::string WriteMenuLimits(const TMenuRow& Row) {
    // The first menu gets the main menu flags whatever the row says; the flags really stored are
    // returned so the caller can bring its row into line.
    const std::string flags = Row.Code == kFirstMenu ? std::string(kMainMenuFlags) : Row.Flags;
    // through the same check the screen tells: a repeat MIN/MAX cannot hold is refused, never wrapped
    EditTitle(Row.Code, [&](TDbfTable& t) {
        TCheckedWrite w(t);
        w.Set("MIN", "Minimum Repeats", std::to_string(Row.Min), TCheckedWrite::kUnsigned)
            .Set("MAX", "Maximum Repeats", std::to_string(Row.Max), TCheckedWrite::kUnsigned)
            .Set("FLAGS", "Main menu", flags);
        w.Store();
    });
    return flags;
}

void RenameMenu(const std::string& Code, const std::string& Name) {
    EditTitle(Code, [&](TDbfTable& t) {
        TCheckedWrite w(t);
        w.Set("TITLE", "Menu name", Name).Store();
    });
}

std::string WhyMenuCannotGo(const std::string& Code) {
    bool ownSubMenu = false;
    std::vector<std::string> openers;
    OnShared([&](TDbfTable& t) {
        for (t.First(); !t.Eof(); t.Next()) {
            // Only buttons that open a menu count: item buttons, title records and buttons without
            // a target are passed over.
            if (t.FieldByName("L_PLU").AsBoolean() || Text(t, "ITEM_NO") <= "000" || Text(t, "PLU_NUM").empty()) continue;
            const std::string menu = Text(t, "MENU_NO");
            if (menu == Code) ownSubMenu = true;
            else if (Text(t, "PLU_NUM") == Code && std::find(openers.begin(), openers.end(), menu) == openers.end())
                openers.push_back(menu);
        }
    });
    if (ownSubMenu) return "Selected menu has submenu items, delete these first before deleting this menu!";
    if (openers.empty()) return {};
    // Names come from the local copy, which may lag behind the shared table; a menu not found
    // there is shown by its number.
    const std::vector<TMenuRow> rows = LoadMenuRows();
    std::string names;
    for (const auto& m : openers) names += (names.empty() ? "" : ", ") + MenuName(rows, m);
    return "Selected menu is opened by buttons of: " + names + ". Remove those buttons before deleting this menu!";
}

// Gives the texts in ITEM_NO order through the index, the form and order that SaveMenuChecked
// compares as Loaded.
std::vector<std::string> LocalMenuRows(const std::string& Code) {
    std::vector<std::string> rows;
    OnLocal([&](TDbfTable& t) {
        for (t.First(); !t.Eof(); t.Next())
            if (Text(t, "MENU_NO") == Code) rows.push_back(RowText(t));
    });
    return rows;
}

std::vector<std::string> SharedMenuRows(const std::string& Code) {
    // The table is read in file order, so the map does the sorting by ITEM_NO; of records with the
    // same number the first is kept.
    std::map<std::string, std::string> rows;
    OnShared([&](TDbfTable& t) {
        for (t.First(); !t.Eof(); t.Next())
            if (Text(t, "MENU_NO") == Code) rows.emplace(Text(t, "ITEM_NO"), RowText(t));
    });
    std::vector<std::string> out;
    for (auto& [item, row] : rows) out.push_back(row);
    return out;
}

void SaveMenuChecked(TPosMenuList& List, std::vector<std::string>& Loaded) {
    if (List.empty()) return;
    const std::string menu = List.front()->MENU_NO.substr(0, 5);
    LimitFirstSubMenuButton(List);
    OnShared([&](TDbfTable& t) {
        const bool hasTitle = GoToTitle(t, menu);
        const uint32_t title = hasTitle ? t.RecNo() : 0;
        if (hasTitle && !DM->RLock(t))
            throw EPosError("Menu " + menu + " is being saved at another terminal. Try again later.");
        // Unlocks on every way out, refusals and failed writes included, and before OnShared
        // closes the table. Record 0 means the menu had no title record, so nothing was locked.
        struct TUnlock {
            TDbfTable& T;
            uint32_t Rec;
            ~TUnlock() {
                if (Rec) T.RUnlock(Rec);
            }
        } unlock{t, title};
        // The shared rows in ITEM_NO order, as the local copy lists them.
        std::map<std::string, std::pair<uint32_t, std::string>> shared;
        for (t.First(); !t.Eof(); t.Next())
            if (Text(t, "MENU_NO") == menu) shared.emplace(Text(t, "ITEM_NO"), std::make_pair(t.RecNo(), RowText(t)));
        std::vector<std::string> now;
        for (const auto& [item, row] : shared) now.push_back(row.second);
        // Compared only after the lock is held, so no other save can slip in between check and
        // write. For a new menu Loaded is empty, and the save is refused if its number has gained
        // rows meanwhile.
        if (now != Loaded)
            throw EMenuChanged("Menu \"" + SaleTrim(List.front()->Title) +
                               "\" was changed at another terminal since it was opened here.");
        std::vector<TPostStep> steps;
        for (size_t n = 0; n < List.size(); ++n) {
            TPosMenuItem& item = *List[n];
            item.MENU_NO = menu;
            // Numbers follow the position in the list, so the title must come first to become
            // "000"; moved buttons are simply renumbered.
            item.ITEM_NO = ZeroPad(static_cast<int>(n), 3);
            int pizza = 0;
            try {
                pizza = item.PizzaNo.empty() ? 0 : std::stoi(item.PizzaNo);
            } catch (...) {
            }
            TPostStep s;
            s.Table = DM->tTOVNMenu.Name();
            s.KeyField = "MENU_NO";
            s.Key = menu;
            const std::vector<std::string> values = {menu,
                                                     item.ITEM_NO,
                                                     item.Title,
                                                     item.L_PLU ? "T" : "F",
                                                     item.PLU_NUM,
                                                     item.Image,
                                                     item.Shape,
                                                     item.Style,
                                                     std::to_string(item.FgColour),
                                                     std::to_string(item.BgColour),
                                                     item.Caption,
                                                     std::to_string(item.MinRepeats),
                                                     std::to_string(item.MAX),
                                                     std::to_string(pizza)};
            for (size_t f = 0; f < kRowFields.size(); ++f) s.Fields.push_back({'=', kRowFields[f], values[f]});
            // Existing records are reused by number, whatever button they held before; only
            // positions without a record are appended.
            const auto at = shared.find(item.ITEM_NO);
            if (at != shared.end()) {
                s.Kind = TPostKind::Set;
                s.RecNo = at->second.first;
            } else {
                s.Kind = TPostKind::Append;
            }
            steps.push_back(std::move(s));
        }
        // Deletes what a shortened menu leaves over: with records "000" to "005" and four entries
        // in the list, "000" to "003" are set and "004" and "005" go. The text comparison relies
        // on equal widths.
        for (const auto& [item, row] : shared)
            if (item >= ZeroPad(static_cast<int>(List.size()), 3)) {
                TPostStep s;
                s.Kind = TPostKind::Delete;
                s.Table = DM->tTOVNMenu.Name();
                s.KeyField = "MENU_NO";
                s.Key = menu;
                s.RecNo = row.first;
                steps.push_back(std::move(s));
            }
        // Nothing has been written up to here; all steps go to the runner as one journaled run.
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Run("menu " + menu, "MenuSave", steps);
    });
    if (Menu) Menu->CopyMenuTable();
    // Takes the rows just written as the new baseline, so the next save from the same editor is
    // not refused because of its own changes.
    Loaded = SharedMenuRows(menu);
}
