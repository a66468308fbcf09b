/*
 * Keeps the sales menus, their buttons and the count-down stock list. Menus live in a shared
 * table; the constructor copies it to the program folder, and loading reads only that local copy.
 * Changes go to the shared table under a lock, after which the copy is made again so that the next
 * load sees them. Buttons are held by one pool and lent to lists as plain pointers, so a list
 * gives its items back through ReleaseItems instead of deleting them. The count-down rows come
 * from the server and are merged into a table whose row 0 is the heading.
 */
#include "bpl/menu/ZelMenu.h"
#include "bpl/shell/FailureText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <unistd.h>

#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/shell/ZelStartup.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

const char* const kTable = "TOVNMENU.DBF";
const char* const kIndex = "TOVNMENU.NTX";
// CreateMainMenu writes this into FLAGS, and LoadMenuNames compares it as text when only main
// menus are wanted.
const int kMainMenuFlag = 64;

// SaveMenu gives its values in exactly this order, so a field added or moved here must be added or
// moved there too. FLAGS is not in the list, so SaveMenu leaves it alone on a record it edits.
const std::vector<std::string> kMenuFields = {"MENU_NO", "ITEM_NO", "TITLE",     "L_PLU",     "PLU_NUM",
                                              "IMAGE",   "SHAPE",   "STYLE",     "FG_COLOUR", "BG_COLOUR",
                                              "CAPTION", "MIN",     "MAX",       "PIZZA"};

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are needed because tolower is undefined for negative values, which a
               // plain char above 127 can be.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string PadRight(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string ZeroPad(int n, size_t width) {
    std::string s = std::to_string(n);
    // Longer numbers are not cut: width 3 turns 7 into "007" and leaves 1000 as "1000".
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

int IntField(TDbfTable& t, const char* name) {
    const std::string text = SaleTrim(t.FieldByName(name).AsString());
    if (text.empty()) return 0;
    try {
        // A blank or unreadable field counts as 0. stoi stops at the first character that is not
        // part of the number, so "12x" gives 12.
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

std::string TextField(TDbfTable& t, const char* name) { return SaleTrim(t.FieldByName(name).AsString()); }

// Stands on the record (menu, item) of the table's MENU_NO + ITEM_NO order.
bool LocateRecord(TDbfTable& t, const std::string& menu, const std::string& item) {
    // The index key is both fields side by side at their full widths, so a short menu number must
    // be padded or the item number would start too early. With widths 5 and 3, menu "12" and item
    // "001" give "12   001".
    const std::string key = PadRight(menu, static_cast<size_t>(t.FieldByName("MENU_NO").Size())) +
                            PadRight(item, static_cast<size_t>(t.FieldByName("ITEM_NO").Size()));
    return NtxFindKey(t, key, true);
}

// Runs work on the open table and closes it; after a failure an unposted change is
// dropped and the table closed before the error goes on.
template <class F>
void Closing(TDbfTable& t, F work) {
    try {
        work();
    } catch (...) {
        // A second failure while cleaning up is swallowed so that the caller gets the first one,
        // which tells the cause.
        try {
            if (t.State() == TDataSetState::Edit || t.State() == TDataSetState::Insert) t.Cancel();
            t.Close();
        } catch (...) {
        }
        throw;
    }
    // Outside the try on purpose: an error from this Close reaches the caller without a second
    // attempt to close.
    t.Close();
}

// The number of the menu titled title (case ignored); empty when none is.
std::string MenuTitled(const std::vector<std::string>& names, const std::string& title) {
    for (const auto& line : names) {
        const size_t eq = line.find('=');
        // Expects "number=title" lines as LoadMenuNames gives them without limits; with limits,
        // the tabs and values after the title would keep it from matching. When two menus share a
        // title, the first in the list wins.
        if (eq != std::string::npos && SameText(SaleTrim(line.substr(eq + 1)), SaleTrim(title))) return line.substr(0, eq);
    }
    return {};
}

// A department line "number=name": false for a number 0 or not a number.
bool DepartmentOf(const std::string& line, int& number, std::string& name) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string text = SaleTrim(line.substr(0, eq));
    // Only digits pass, so "-3" and "12a" are refused here, and a number too large for int is
    // refused by the catch below.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    try {
        number = std::stoi(text);
    } catch (...) {
        return false;
    }
    name = line.substr(eq + 1);
    return number != 0;
}

// Ends the progress display however the work ends.
struct TProgressScope {
    explicit TProgressScope(const std::string& text) {
        if (PosGlobals) PosGlobals->ShowProgress(text);
    }
    ~TProgressScope() {
        // An exception leaving a destructor ends the program, above all while another one is
        // already on its way, so it stops here.
        try {
            if (PosGlobals) PosGlobals->HideProgress();
        } catch (...) {
        }
    }
    void Set(int position) {
        if (PosGlobals) PosGlobals->SetProgress(position);
    }
};

void Trace(const std::string& text) { StartLog(text); }

// A work list whose items go back to the pool however the work ends.
struct TWorkList : TPosMenuList {
    TZelMenu& Owner;
    TWorkList(TZelMenu& owner, const char* name) : Owner(owner) { Name = name; }
    // This body runs before the base list is destroyed, so the pointers are still there to hand
    // back. Owner must outlive the list.
    ~TWorkList() { Owner.ReleaseItems(*this); }
};

} // namespace

// ------------------------------------------------------------------- items and lists

void TPosMenuItem::SetFree(bool Value) {
    IsFree = Value;
    if (Value) Dirty = true;
}

void TPosMenuItem::SetColours(int Fg, int Bg) {
    // Equal colours would make the caption invisible, so such a pair becomes 15 on 0. A record
    // whose two colour fields are blank reads as 0 and 0 and ends up here.
    if (Fg == Bg) {
        Fg = 15;
        Bg = 0;
    }
    FgColour = Fg;
    BgColour = Bg;
}

void TPosMenuItem::Assign(const TPosMenuItem& Source) {
    // Shape, Marked and the free flag are not copied and keep the target's values. The MENU_NO
    // does come along, so the copy still names the source's menu.
    Dirty = true;
    MENU_NO = Source.MENU_NO;
    ITEM_NO = Source.ITEM_NO;
    Title = Source.Title;
    L_PLU = Source.L_PLU;
    PLU_NUM = Source.PLU_NUM;
    Image = Source.Image;
    PicturePath = Source.PicturePath;
    Style = Source.Style;
    SetColours(Source.FgColour, Source.BgColour);
    Caption = Source.Caption;
    MinRepeats = Source.MinRepeats;
    SetMax(Source.MAX);
    Shown = Source.Shown;
    PizzaNo = Source.PizzaNo;
}

void TPosMenuList::DeleteLast() {
    if (empty()) return;
    // The item belongs to the pool, so it is handed back first and only the pointer is removed
    // from the list.
    PosMenuItemCache().Release(back());
    pop_back();
    TDM::BugTrackFmt("%s delete -> %d", {Name, static_cast<int>(size())});
}

int TPosMenuList::IndexOfPLU(const std::string& Code) const {
    const std::string code = SaleTrim(Code);
    // Searches from the end, so of several buttons with the same code the last one is found. The
    // title at index 0 is searched too, and a blank code matches any item without a PLU_NUM.
    for (int i = static_cast<int>(size()) - 1; i >= 0; --i) {
        const TPosMenuItem* item = (*this)[static_cast<size_t>(i)];
        if (item && SaleTrim(item->PLU_NUM) == code) return i;
    }
    return -1;
}

TPosMenuItem* TPosMenuItemCache::Acquire() {
    TPosMenuItem* item = nullptr;
    // Reuses the first free item before making a new one. Each item is allocated on its own, so
    // pointers already lent out stay valid when the vector grows.
    for (auto& i : FItems)
        if (i->IsFree) {
            item = i.get();
            break;
        }
    if (!item) {
        FItems.push_back(std::make_unique<TPosMenuItem>());
        item = FItems.back().get();
    }
    *item = TPosMenuItem();   // empty texts, false flags, zero numbers, dirty
    return item;
}

void TPosMenuItemCache::Release(TPosMenuItem* Item) {
    if (!Item) return;
    // Only items of this pool are marked free; any other pointer is ignored. The item itself stays
    // allocated for a later Acquire, so a pointer kept after this call may soon show another
    // button.
    for (auto& i : FItems)
        if (i.get() == Item) {
            Item->SetFree(true);
            Item->Face.reset();
            return;
        }
}

void TPosMenuItemCache::InvalidateAll() {
    for (auto& i : FItems) i->Invalidate();
}

TPosMenuItemCache& PosMenuItemCache() {
    // Built on the first call and shared by all menus and lists, which is why InvalidateAll
    // reaches items on every list.
    static TPosMenuItemCache pool;
    return pool;
}

// ------------------------------------------------------------------- the caption font

bool ReadMenuFont(const std::string& Path, TMenuFont& Font) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return false;
    TMenuFont f;
    std::string line;
    char head[4] = {};
    if (in.read(head, 4) && std::string(head, 4) == "TPF0") {
        TDM::BugTrack("Menu font: " + Path + " is an old streamed component; the default font is used");
        return false;
    }
    // Reading 4 bytes from a shorter file sets the end and fail flags. They must be cleared before
    // the seek, or the loop below would read nothing.
    in.clear();
    in.seekg(0);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // Lines without "=" and unknown keys are passed over, so extra entries do not spoil the
        // file. A size that is not a number does refuse it.
        if (eq == std::string::npos) continue;
        const std::string key = SaleTrim(line.substr(0, eq)), value = SaleTrim(line.substr(eq + 1));
        if (key == "family") f.Family = value;
        else if (key == "style") f.Style = value;
        else if (key == "colour") f.Colour = value;
        else if (key == "size") {
            try {
                f.Size = std::stoi(value);
            } catch (...) {
                return false;
            }
        }
    }
    if (f.Family.empty() || f.Size <= 0) return false;
    // The caller's font is touched only here, after the family and size have been checked, so a
    // refused file leaves the earlier settings whole.
    Font = f;
    return true;
}

namespace {
const char* const kFontNotSaved = "The menu font could not be saved. The details are in the log.";
} // namespace

void WriteMenuFont(const std::string& Path, const TMenuFont& Font) {
    std::string text = "family=" + Font.Family + "\r\nsize=" + std::to_string(Font.Size) + "\r\nstyle=" + Font.Style + "\r\n";
    if (!Font.Colour.empty()) text += "colour=" + Font.Colour + "\r\n";
    // The text goes to a second file that is then renamed over the old one, so a failed write
    // leaves the previous font file as it was.
    const std::string temp = Path + ".new";
    std::error_code ec;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // fsync comes before the rename so that the new name does not point to a file whose contents
    // have not reached the disk.
    const bool written = fd >= 0 && WriteAllFd(fd, text) && ::fsync(fd) == 0;
    // Taken before close and remove, either of which may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!written) {
        std::filesystem::remove(temp, ec);
        ThrowTold(kFontNotSaved, "Could not write " + Path + ": " + std::strerror(error));
    }
    std::filesystem::rename(temp, Path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        ThrowTold(kFontNotSaved, "Could not write " + Path + ": " + ec.message());
    }
}

// ------------------------------------------------------------------- the model

TZelMenu::TZelMenu(bool Shaped) : ShapedButtons(Shaped) {
    StartLogIndent();
    Trace("Copy from server... ");
    try {
        CopyMenuTable();
    } catch (...) {
        // The indent opened above must be closed on this way out too, or later log lines would
        // stay indented.
        StartLogOutdent();
        throw;
    }
    Trace("The rest... ");
    // Starts with the heading and one blank row; the first successful refresh removes the blank
    // one.
    FCountDown.assign(2, TCountDownRow{});
    FCountDown[0] = {"", "PLU #", "Caption", "Quantity", "Reorder"};
    // The result is not needed: when the file is missing or refused, FMenuFont keeps its defaults.
    ReadMenuFont(ResolveFileName(SharedFolder(), "Font1.bin"), FMenuFont);
    if (Ini) {
        FButWid = Ini->ReadInteger("Menu", "ButWid", 80);
        FButHgt = Ini->ReadInteger("Menu", "ButHgt", 50);
        FButGap = Ini->ReadInteger("Menu", "ButGap", 5);
        // The primary sizes are read first because they are the defaults of the others. With
        // ButWid=100 and no SecButWid or PopButWid stored, all three widths are 100.
        FSecButWid = Ini->ReadInteger("Menu", "SecButWid", FButWid);
        FSecButHgt = Ini->ReadInteger("Menu", "SecButHgt", FButHgt);
        FSecButGap = Ini->ReadInteger("Menu", "SecButGap", FButGap);
        FPopButWid = Ini->ReadInteger("Menu", "PopButWid", FButWid);
        FPopButHgt = Ini->ReadInteger("Menu", "PopButHgt", FButHgt);
        FPopButGap = Ini->ReadInteger("Menu", "PopButGap", FButGap);
        FAllSame = Ini->ReadBool("Menu", "AllSame", true);
    }
    ShowPictures = true;
    StartLogOutdent();
}

TZelMenu::~TZelMenu() = default;

TPosMenuItem* TZelMenu::NewItem() { return PosMenuItemCache().Acquire(); }

void TZelMenu::ReleaseItem(TPosMenuItem* Item) { PosMenuItemCache().Release(Item); }

void TZelMenu::ReleaseItems(std::vector<TPosMenuItem*>& List) {
    for (TPosMenuItem* item : List)
        if (item) ReleaseItem(item);
    List.clear();
}

void TZelMenu::InvalidateItems() { PosMenuItemCache().InvalidateAll(); }

std::string TZelMenu::SharedFolder() const { return PosGlobals ? PosGlobals->DataPath() : std::string("."); }

void TZelMenu::OpenShared(TDbfTable& Table) {
    Table.SetDatabaseName(SharedFolder());
    Table.SetTableName(kTable);
    Table.SetTranslateASCII(true);
    Table.Open();
    // The caller gets the table either open, indexed and locked, or closed with an exception.
    // Callers run their work through Closing, which closes it again.
    try {
        NtxOpenIndex(Table, kIndex);
        // This is the MENU_NO + ITEM_NO order that LocateRecord searches.
        Table.SetActiveIndex(0);
        if (!Table.FLockWithin(LockTimeoutMs))
            throw EZelGeneralError("Could not lock the menu table: another terminal has held it for " +
                                   std::to_string(LockTimeoutMs / 1000) + " seconds. Try again later.");
    } catch (...) {
        Table.Close();
        throw;
    }
}

void TZelMenu::OpenLocal(TDbfTable& Table) {
    Table.SetDatabaseName(TPosGlobals::EXEPath());
    Table.SetTableName(kTable);
    Table.SetTranslateASCII(true);
    // The local file is only a copy that CopyMenuTable replaces, so changes belong in the shared
    // table.
    Table.SetReadOnly(true);
    Table.Open();
    try {
        NtxOpenIndex(Table, kIndex);
        Table.SetActiveIndex(0);
    } catch (...) {
        Table.Close();
        throw;
    }
}

void TZelMenu::CopyMenuTable() {
    namespace fs = std::filesystem;
    const std::string local = TPosGlobals::EXEPath();
    const std::string dbf = ResolveFileName(local, "tovnmenu.dbf"), ntx = ResolveFileName(local, "tovnmenu.ntx");
    // Both files are copied under these names first, so a copy that breaks off leaves the local
    // menu in use untouched.
    const std::string dbfTmp = dbf + ".new", ntxTmp = ntx + ".new";
    std::error_code ec;
    // the person reads what happened; the files and the system's reason go to the log
    auto fail = [&](const std::string& what, const std::string& detail = {}) {
        fs::remove(dbfTmp, ec);
        fs::remove(ntxTmp, ec);
        Trace(detail.empty() ? what : what + " (" + detail + ")");
        if (detail.empty()) throw EZelGeneralError(what);
        ThrowTold(what, detail);
    };
    const std::string notCopied = "Could not copy the menu table from the store. The details are in the log.";
    // The shared table is opened for its lock and its full path; its records are not read here.
    TDbfTable shared;
    shared.SetDatabaseName(SharedFolder());
    shared.SetTableName(kTable);
    try {
        shared.Open();
    } catch (const std::exception& e) {
        fail(notCopied, e.what());
    }
    Closing(shared, [&] {
        // The lock keeps a save of another terminal from being copied half done.
        if (!shared.FLockWithin(LockTimeoutMs)) fail("Could not copy the menu table: it stayed locked");
        std::string ntxShared;
        if (!FindFileNoCase(SharedFolder(), "tovnmenu.ntx", ntxShared)) fail("Could not copy the menu table: tovnmenu.ntx is missing");
        // Clears an error left by earlier calls so that it is not blamed on this copy. If the copy
        // fails without setting errno, EIO is reported instead.
        errno = 0;
        if (!FileCopy(shared.FullPath(), dbfTmp))
            fail(notCopied, "Could not copy " + shared.FullPath() + ": " + std::strerror(errno ? errno : EIO));
        if (!FileCopy(ntxShared, ntxTmp))
            fail(notCopied, "Could not copy " + ntxShared + ": " + std::strerror(errno ? errno : EIO));
        // The old files are replaced only when both copies are complete, since the index has to
        // match its table.
        fs::rename(dbfTmp, dbf, ec);
        if (ec) fail(notCopied, "Could not replace " + dbf + ": " + ec.message());
        fs::rename(ntxTmp, ntx, ec);
        if (ec) fail(notCopied, "Could not replace " + ntx + ": " + ec.message());
    });
}

std::string TZelMenu::FindPicture(const std::string& Image) const {
    std::string name = NormalizeSeparators(SaleTrim(Image));
    if (name.empty()) return {};
    // A name must stay below the Media folders, so an absolute path or a drive letter is refused.
    bool unsafe = name.front() == '/' || (name.size() > 1 && name[1] == ':');
    for (size_t start = 0; !unsafe && start <= name.size();) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        // Only a whole path part equal to ".." counts: "a/../b.bmp" is refused, while "a..b.bmp"
        // is accepted.
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) unsafe = true;
        start = slash + 1;
    }
    if (unsafe) {
        TDM::BugTrack("TPosMenu: picture name refused: " + Image);
        return {};
    }
    std::string found;
    // The program folder comes first, so a picture there is used instead of the shared one of the
    // same name.
    for (const std::string& folder : {TPosGlobals::EXEPath(), SharedFolder()})
        if (FindFileNoCase(folder, "Media/" + name, found) && std::filesystem::is_regular_file(found)) return found;
    return {};
}

void TZelMenu::ReadItem(TDbfTable& t, TPosMenuItem& Item) {
    Item.MENU_NO = TextField(t, "MENU_NO");
    Item.ITEM_NO = TextField(t, "ITEM_NO");
    Item.Title = TextField(t, "TITLE");
    Item.L_PLU = t.FieldByName("L_PLU").AsBoolean();
    Item.PLU_NUM = TextField(t, "PLU_NUM");
    Item.Image = TextField(t, "IMAGE");
    Item.Shape = TextField(t, "SHAPE");
    Item.Style = TextField(t, "STYLE");
    Item.Caption = TextField(t, "CAPTION");
    Item.MinRepeats = IntField(t, "MIN");
    // Goes through SetMax as everywhere in this code, so whatever it keeps in step with MAX is
    // updated too.
    Item.SetMax(IntField(t, "MAX"));
    const int pizza = IntField(t, "PIZZA");
    Item.PizzaNo = pizza == 0 ? std::string() : std::to_string(pizza);   // the controller builds for any non-blank
    Item.SetColours(IntField(t, "FG_COLOUR"), IntField(t, "BG_COLOUR"));
    Item.Shown = 0;
    Item.Marked = 0;
    // The path is looked up at load time, so a change of ShowPictures takes effect on items loaded
    // after it.
    Item.PicturePath = ShowPictures ? FindPicture(Item.Image) : std::string();
}

void TZelMenu::LoadMenu(const std::string& MenuNumber, std::vector<TPosMenuItem*>& List) {
    // The old buttons are given back before anything can fail, so an empty list is the sign that
    // the menu could not be opened or does not exist.
    ReleaseItems(List);
    TDbfTable t;
    for (;;) {
        try {
            OpenLocal(t);
            break;
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("TPosMenu.LoadMenu failed to open LocPOSMenu: ") + e.what());
            // Without PosGlobals there is nobody to ask, so the load gives up after the first
            // failure instead of looping.
            if (!(PosGlobals && PosGlobals->MessageYesNo("Failed to open menu. Retry?", "POS"))) return;
        }
    }
    Closing(t, [&] {
        // Item "000" is the title record. The index order puts it before the buttons, so it
        // becomes the list's front, which SaveMenu relies on. A menu without it loads as empty.
        if (!LocateRecord(t, MenuNumber, "000")) return;
        for (; !t.Eof() && TextField(t, "MENU_NO") == MenuNumber; t.Next()) {
            TPosMenuItem* item = NewItem();
            // Listed before it is filled, so that an item whose reading fails can still be
            // released with the list.
            List.push_back(item);
            ReadItem(t, *item);
        }
    });
}

void TZelMenu::LoadMenuNames(std::vector<std::string>& Names, bool WithLimits, bool MainOnly) {
    Names.clear();
    TDbfTable t;
    try {
        OpenLocal(t);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TPosMenu.LoadMenuNames failed to open LocPOSMenu: ") + e.what());
        if (PosGlobals) PosGlobals->MessageOk("Failed to load menu names. Please retry", "POS");
        return;
    }
    Closing(t, [&] {
        // OpenLocal has set the index order, so the names come sorted by menu number; AddMenu
        // needs that order to find a gap.
        for (t.First(); !t.Eof(); t.Next()) {
            if (TextField(t, "ITEM_NO") != "000") continue;
            const std::string flags = TextField(t, "FLAGS");
            if (MainOnly && flags != std::to_string(kMainMenuFlag)) continue;
            std::string line = TextField(t, "MENU_NO") + "=" + TextField(t, "TITLE");
            // With limits a line reads "00001=Title", then MIN, MAX and FLAGS, each after a tab.
            if (WithLimits) line += "\t" + TextField(t, "MIN") + "\t" + TextField(t, "MAX") + "\t" + flags;
            Names.push_back(line);
        }
    });
}

bool TZelMenu::MenuExists(const std::string& MenuNumber) {
    TDbfTable t;
    try {
        OpenLocal(t);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TPosMenu.MenuExists failed to open menu: ") + e.what());
        // When the table cannot be opened the answer is unknown, and the menu is then not reported
        // as missing.
        return true;
    }
    bool found = false;
    Closing(t, [&] { found = LocateRecord(t, MenuNumber, "000"); });
    return found;
}

void LimitFirstSubMenuButton(TPosMenuList& List) {
    // Starts at 1 to leave out the title. Only the first button that is not an item button is
    // changed, to no minimum and a maximum of 1; later ones keep their limits.
    for (size_t i = 1; i < List.size(); ++i)
        if (!List[i]->L_PLU) {
            List[i]->MinRepeats = 0;
            List[i]->SetMax(1);
            break;
        }
}

void TZelMenu::SaveMenu(TPosMenuList& List, TPosMenuList* Removed) {
    if (List.empty()) return;
    // The title's number is written to all records of the list, whatever MENU_NO the other items
    // carry.
    const std::string menu = List.front()->MENU_NO.substr(0, 5);
    LimitFirstSubMenuButton(List);
    TDbfTable t;
    OpenShared(t);
    Closing(t, [&] {
        // Removing a button shifts the numbers after it, so the remaining buttons' records go as
        // well and are written anew. With 000 to 003 stored and 002 removed, 002, 001 and 003 are
        // deleted; then 000 is edited and 001 and 002 are appended, so no stale 003 stays. With
        // Removed null, records beyond the end of the list are left in place.
        if (Removed) {
            const bool had = !Removed->empty();
            for (TPosMenuItem* item : *Removed)
                if (item && LocateRecord(t, item->MENU_NO, item->ITEM_NO)) t.Delete();
            if (had)
                for (size_t i = 1; i < List.size(); ++i)
                    if (LocateRecord(t, List[i]->MENU_NO, List[i]->ITEM_NO)) t.Delete();
            Removed->clear();
        }
        for (size_t n = 0; n < List.size(); ++n) {
            TPosMenuItem& item = *List[n];
            // The position becomes the number, so the order of the list is the order in which the
            // menu loads again. This must come after the deletions above, which find records by
            // their old numbers.
            item.ITEM_NO = ZeroPad(static_cast<int>(n), 3);
            if (LocateRecord(t, menu, item.ITEM_NO))
                t.Edit();
            else
                t.Append();
            // An empty or unreadable PizzaNo is stored as 0, which ReadItem turns back into an
            // empty text.
            int pizza = 0;
            try {
                pizza = item.PizzaNo.empty() ? 0 : std::stoi(item.PizzaNo);
            } catch (...) {
            }
            TDM::SaveData(t, kMenuFields,
                          {menu, item.ITEM_NO, item.Title, item.L_PLU, item.PLU_NUM, item.Image, item.Shape, item.Style,
                           item.FgColour, item.BgColour, item.Caption, item.MinRepeats, item.MAX, pizza});
            t.Post();
        }
    });
    // Done after Closing has closed the table, because CopyMenuTable opens and locks it by itself.
    CopyMenuTable();
}

void TZelMenu::DeleteMenu(const std::string& MenuNumber) {
    TDbfTable t;
    OpenShared(t);
    Closing(t, [&] {
        // Goes through the whole table without the index order, so buttons are removed even where
        // the menu has no title record.
        t.SetActiveIndex(-1);
        for (t.First(); !t.Eof();) {
            if (TextField(t, "MENU_NO") == MenuNumber)
                t.Delete();   // moves on
            else
                t.Next();
        }
    });
    CopyMenuTable();
}

std::string TZelMenu::AddMenu(const std::vector<std::string>& Names, TPosMenuList& List, const std::string& Title) {
    int n = 1;
    // Finds the first unused number, given names sorted by number. For menus 1, 2 and 4 the third
    // name holds 4 instead of 3, so the new menu is "00003". A name that does not start with a
    // number ends the search at that place.
    while (n <= static_cast<int>(Names.size())) {
        int number = 0;
        try {
            number = std::stoi(Names[static_cast<size_t>(n - 1)].substr(0, 5));
        } catch (...) {
            break;
        }
        if (number != n) break;
        ++n;
    }
    const std::string menu = ZeroPad(n, 5);
    ReleaseItems(List);
    TPosMenuItem* title = NewItem();
    title->MENU_NO = menu;
    title->Title = Title;
    title->L_PLU = false;
    title->SetColours(0, 7);
    title->MinRepeats = 0;
    title->SetMax(1);
    // The new menu exists only in the list until the caller passes it to SaveMenu.
    List.Add(title);
    return menu;
}

void TZelMenu::SetSize(int& Field, const char* Key, int Value, bool Primary) {
    // While all sizes are the same, only a primary size may be changed; a secondary one is
    // ignored, neither stored nor kept.
    if (!Primary && FAllSame) return;
    if (Value != Field && Ini) Ini->WriteInteger("Menu", Key, Value);
    Field = Value;
}

void TZelMenu::SetAllSame(bool Value) {
    FAllSame = Value;
    if (Ini) Ini->WriteBool("Menu", "AllSame", Value);
}

// ------------------------------------------------------------------- menus from departments

void TZelMenu::CreateMainMenu(bool ReplaceAll) {
    if (!DM) throw EZelGeneralError("The data module is not open");
    std::vector<std::string> departments;
    DM->AddDepartmentPairs(departments);
    if (ReplaceAll) {
        TDbfTable t;
        OpenShared(t);
        // Empties the shared table and puts back only the title of menu 00001. FLAGS has to be
        // written here because SaveMenu does not write it.
        Closing(t, [&] {
            t.SetActiveIndex(-1);
            for (t.First(); !t.Eof();) t.Delete();
            t.Append();
            TDM::SaveData(t, {"MENU_NO", "ITEM_NO", "TITLE", "BG_COLOUR", "FLAGS"},
                          {"00001", "000", "Main Menu", 7, kMainMenuFlag});
            t.Post();
        });
    }
    // Also needed when nothing was replaced: the names below come from the local copy, which may
    // lack menus that other terminals have added.
    CopyMenuTable();
    std::vector<std::string> names;
    LoadMenuNames(names, false, false);
    // Holds copies rather than pointers, because AddMenu releases the list's items on each round
    // and the pool may lend them out again.
    std::vector<TPosMenuItem> kept;
    TWorkList list(*this, "CreateMainMenu");
    {
        TProgressScope progress("Creating menus...");
        for (size_t i = 0; i < departments.size(); ++i) {
            // The share is rounded down: three departments give 33, 66 and 100.
            progress.Set(static_cast<int>((i + 1) * 100 / departments.size()));
            int number = 0;
            std::string name;
            // Departments that already have a menu of that title are passed over. As the names are
            // loaded again after each save, two departments of the same name get one menu.
            if (!DepartmentOf(departments[i], number, name) || !MenuTitled(names, name).empty()) continue;
            AddMenu(names, list, name);
            SaveMenu(list, nullptr);
            if (ReplaceAll) kept.push_back(*list.front());
            // AddMenu must see the menu just saved, or it would choose the same number again.
            LoadMenuNames(names, false, false);
        }
    }
    if (!ReplaceAll) return;
    LoadMenu("00001", list);
    for (const TPosMenuItem& title : kept) {
        TPosMenuItem* button = NewItem();
        list.Add(button);
        button->Assign(title);
        // Must follow Assign, which overwrites PLU_NUM. The department's MENU_NO that Assign
        // brings along does no harm, because SaveMenu writes the number of the list's front.
        button->PLU_NUM = title.MENU_NO;   // the button opens the department's menu
        button->L_PLU = false;
    }
    // An empty list means that the main menu could not be loaded; saving would then have no title
    // to take the number from.
    if (!list.empty()) SaveMenu(list, nullptr);
}

void TZelMenu::UpdateDepartmentMenus() {
    if (!DM) throw EZelGeneralError("The data module is not open");
    std::vector<std::string> departments, names;
    DM->AddDepartmentPairs(departments);
    LoadMenuNames(names, false, false);
    struct TItem {
        int Dept;
        std::string Code, Caption;
    };
    std::vector<TItem> items;
    TProgressScope progress("Sorting items...");
    progress.Set(0);
    {
        // The items in department order, record order within one: sorted in memory, so
        // nothing is written beside the shared item table.
        TDbfTable plu;
        // A second table object on the same file, so the position of the data module's own table
        // does not move.
        plu.SetTableName(DM->tPLU_.FullPath());
        plu.SetTranslateASCII(true);
        plu.SetReadOnly(true);
        plu.Open();
        Closing(plu, [&] {
            for (plu.First(); !plu.Eof(); plu.Next())
                items.push_back({IntField(plu, "DEPT"), TextField(plu, "PLU_NUM"), TextField(plu, "CAPTION")});
        });
        // The sort has to be stable to keep the record order within a department, which is the
        // order in which new buttons are added.
        std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) { return a.Dept < b.Dept; });
    }
    if (PosGlobals) PosGlobals->SplashMessage("Updating menus...");
    TWorkList list(*this, "UpdateDepartmentMenus");
    for (size_t i = 0; i < items.size();) {
        const int dept = items[i].Dept;
        // Takes one run of equal departments at a time: for 0, 1, 1, 2 the runs are [0,1), [1,3)
        // and [3,4).
        size_t end = i;
        while (end < items.size() && items[end].Dept == dept) ++end;
        std::string menu;
        // Department 0 also stands for a blank or unreadable field, so such items get no button.
        if (dept != 0)
            for (const auto& line : departments) {
                int number = 0;
                std::string name;
                if (DepartmentOf(line, number, name) && number == dept) {
                    // A department is tied to its menu by name alone, so a menu with a changed
                    // title is no longer found and its items are skipped.
                    menu = MenuTitled(names, name);
                    break;
                }
            }
        if (!menu.empty()) {
            LoadMenu(menu, list);
            if (!list.empty()) {
                const TPosMenuItem title = *list.front();
                for (size_t k = i; k < end; ++k) {
                    progress.Set(static_cast<int>((k + 1) * 100 / items.size()));
                    // Items that have a button keep it unchanged, even if their caption is now
                    // different. Buttons added in this loop are found too, so a code listed twice
                    // gets one button.
                    if (list.IndexOfPLU(items[k].Code) >= 0) continue;
                    TPosMenuItem* button = NewItem();
                    button->L_PLU = true;
                    button->MENU_NO = title.MENU_NO;
                    button->PLU_NUM = items[k].Code;
                    button->Title = items[k].Caption;
                    button->Caption = items[k].Caption;
                    button->SetColours(title.FgColour, title.BgColour);
                    button->Shape = title.Shape;
                    button->Style = title.Style;
                    list.Add(button);
                }
                // New buttons stand at the end, so existing records keep their places and nothing
                // has to be removed first.
                SaveMenu(list, nullptr);
                LoadMenuNames(names, false, false);
            }
        }
        i = end;
    }
}

// ------------------------------------------------------------------- count-down

bool TZelMenu::IsCountDownItem(TSellItem& Line) {
    // The cheap checks come first: a linked item, then the rows in memory, and the database only
    // when neither decides.
    if (!SaleTrim(Line.LinkPlu).empty()) return true;
    const std::string code = SaleTrim(Line.CODE);
    if (code.empty()) return false;
    if (FindCountDownRow(code) > 0) return true;
    // Selling takes stock by the item's flag; a line sold before any summary gives it back.
    if (DMS) {
        TSQL_PLU item(*DMS);
        if (item.Find(code) && item.GetCountDown()) return true;
    }
    return false;
}

size_t TZelMenu::FindCountDownRow(const std::string& Code) const {
    const std::string code = SaleTrim(Code);
    if (code.empty()) return 0;
    // Starts below the heading, so 0 is free to mean "not found" and callers test for it.
    for (size_t r = 1; r < FCountDown.size(); ++r)
        if (SameText(SaleTrim(FCountDown[r][1]), code)) return r;
    return 0;
}

bool TZelMenu::GetCountDown(const std::string& Code, Currency& Qty, Currency& Reorder) {
    Qty = Currency();
    Reorder = Currency();
    const size_t r = FindCountDownRow(Code);
    if (r == 0) return false;
    Currency::TryParse(SaleTrim(FCountDown[r][3]), Qty);
    Currency::TryParse(SaleTrim(FCountDown[r][4]), Reorder);
    return true;
}

bool TZelMenu::GetCountDownForItem(TSellItem& Line, Currency& Qty, Currency& Reorder) {
    // A line with a linked item is counted on the stock of that item, not on its own code.
    return GetCountDown(SaleTrim(Line.LinkPlu).empty() ? Line.CODE : Line.LinkPlu, Qty, Reorder);
}

void TZelMenu::RefreshCountDown() {
    if (FCountDown.empty()) FCountDown.emplace_back();
    // Cell 0 of the heading keeps its value; the other texts are set again each time.
    FCountDown[0] = {FCountDown[0][0], "PLU #", "Caption", "Quantity", "Reorder"};
    if (!PosGlobals) return;
    TRxTx rx;
    // The literal is split before COUNTDOWN because C is a hex digit and would otherwise be read
    // as part of the \xA6 escape; "DATA" below is split for the same reason.
    rx.AddTxFmt("STORE\xA6%s\xA6" "COUNTDOWN\xA6SUMMARY", {SaleStoreNumber()});
    // Without an answer the rows of the last summary stay, so a short break in the link does not
    // empty the list.
    if (!PosGlobals->SendQuery(rx, 3)) return;
    int end = -1;
    // The rows stand between a line beginning with "DATA" and one beginning with the separator and
    // "DATA". Both must be there in that order, or the reply may be cut short and is not used.
    for (size_t i = 0; i < rx.Rx.size(); ++i)
        if (rx.Rx[i].rfind("\xA6" "DATA", 0) == 0) {
            end = static_cast<int>(i);
            break;
        }
    const int start = rx.FindLine("DATA");
    if (start < 0 || end < 0 || end < start) {
        TDM::BugTrack("TPosMenu.RefreshCountDown - Malformed server response");
        // A summary that stays malformed is reported once, not at every tick.
        if (!FMalformedShown) PosGlobals->MessageOk("Malformed server response", "Refresh CountDown");
        FMalformedShown = true;
        return;
    }
    FMalformedShown = false;
    // Column 0 serves as a mark: known rows get "0", and rows in the reply get "1". With A and B
    // known and B and C in the reply, B is replaced in place, C is appended and A is removed at
    // the end.
    for (size_t r = 1; r < FCountDown.size(); ++r)
        if (!SaleTrim(FCountDown[r][1]).empty()) FCountDown[r][0] = "0";
    for (int i = start + 1; i < end; ++i) {
        const std::string& line = rx.Rx[static_cast<size_t>(i)];
        if (line.empty()) continue;
        TCountDownRow row;
        row[0] = "1";
        size_t from = 0;
        // Cuts the first three fields; the fourth cell takes the rest of the line. "123¦Cola¦5¦2"
        // gives code 123, caption Cola, quantity 5 and reorder 2, and a missing field gives an
        // empty cell.
        for (int f = 1; f <= 3; ++f) {
            const size_t sep = line.find('\xA6', from);
            row[static_cast<size_t>(f)] = line.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
            from = sep == std::string::npos ? line.size() : sep + 1;
        }
        row[4] = line.substr(std::min(from, line.size()));
        if (const size_t r = FindCountDownRow(row[1]))
            FCountDown[r] = row;
        else
            FCountDown.push_back(row);
    }
    // Starts at begin() + 1 to spare the heading, which always exists after the check at the top.
    FCountDown.erase(std::remove_if(FCountDown.begin() + 1, FCountDown.end(),
                                    [](const TCountDownRow& r) { return r[0] == "0" || SaleTrim(r[1]).empty(); }),
                     FCountDown.end());
}

void TZelMenu::FillCountDownGrid(TCountDownTable& Grid) {
    // When the refresh fails, the grid is filled with the rows of the last good summary.
    RefreshCountDown();
    Grid = FCountDown;
}

Currency TZelMenu::ReduceCountDown(const std::string& Code, Currency Qty) {
    Currency taken;
    ReduceCountDownByCode(SaleTrim(Code), Qty, taken);
    return taken;
}

Currency TZelMenu::ReduceCountDownForItem(TSellItem& Line, Currency Qty) {
    // Qty here is a count of units: in a refund it goes to the server, and comes back, negated.
    const bool refund = PosGlobals && PosGlobals->Refund();
    Currency taken;
    // In a refund of 2 units, -2 is sent; a taken amount of -2 comes back to the caller as 2.
    ReduceCountDownOnServer(Line, refund ? -Qty : Qty, taken);
    return refund ? -taken : taken;
}

std::unique_ptr<TPosMenu> MakeZelMenu(bool ShapedButtons) { return std::make_unique<TZelMenu>(ShapedButtons); }

// Null when no menu has been created or when Menu is of another kind, so callers have to test the
// result.
TZelMenu* ZelMenu() { return dynamic_cast<TZelMenu*>(Menu); }
