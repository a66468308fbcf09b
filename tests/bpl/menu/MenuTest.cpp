// The touch-menu model on a real menu table: loading, names, new menu numbers, sizes,
// pictures, the item pool and the caption font.
#include "MenuStore.h"

namespace {

using namespace selltest;

struct MenuModel : TMenuStore {};

// The four menus cover the shapes LoadMenu can meet: a title with buttons, a title alone, a number
// with no records, and a menu whose button opens a builder. The title record has an empty code, so
// it shows as "" at index 0.
TEST_F(MenuModel, LoadsTitleFirstThenButtonsInOrder) {
    std::vector<TMenuRecord> r = MenuRecords("00001", "Main", {"1", "2"});
    r.push_back({"00002", "000", "Empty"});
    TMenuRecord pizza{"00003", "001", ".", "7", "Pizza"};
    pizza.IsPlu = true;
    pizza.Pizza = 3;
    r.push_back({"00003", "000", "Pizzas"});
    r.push_back(pizza);
    // Index 0 is the title that MenuRecords put in front, so r[1] is button 001 with code 1. The
    // records pushed later sit behind it and leave its index alone.
    r[1].Pizza = 0;
    r[1].Fg = 4;
    r[1].Bg = 4;   // equal colours read as white on black
    WriteMenus(r);

    struct TCase {
        const char* Menu;
        std::vector<std::string> Codes;   // title first (empty code)
    };
    // A menu without buttons still gives one entry, while the unknown 00009 gives an empty list,
    // so a caller can tell the two apart by size.
    const TCase cases[] = {{"00001", {"", "1", "2"}}, {"00002", {""}}, {"00009", {}}, {"00003", {"", "7"}}};
    for (const auto& c : cases) {
        TPosMenuList list;
        model->LoadMenu(c.Menu, list);
        std::vector<std::string> codes;
        for (auto* i : list) codes.push_back(i->PLU_NUM);
        EXPECT_EQ(codes, c.Codes) << c.Menu;
        model->ReleaseItems(list);
    }
    TPosMenuList list;
    model->LoadMenu("00001", list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->Title, "Main");
    EXPECT_EQ(list[1]->ITEM_NO, "001");
    EXPECT_TRUE(list[1]->L_PLU);
    EXPECT_EQ(list[1]->Caption, "Item 1");
    EXPECT_EQ(list[1]->PizzaNo, "");   // PIZZA 0 opens no builder
    EXPECT_EQ(list[1]->FgColour, 15);
    EXPECT_EQ(list[1]->BgColour, 0);
    // The list still holds menu 00001 here. LoadMenu replaces the old entries instead of
    // appending, or list[1] would still be the button with an empty PizzaNo.
    model->LoadMenu("00003", list);
    EXPECT_EQ(list[1]->PizzaNo, "3");
    model->ReleaseItems(list);
}

TEST_F(MenuModel, NamesAndTheNextFreeMenuNumber) {
    // The records are written with 00002 ahead of 00001, so the ascending names below come from
    // the menu number and not from the file order.
    std::vector<TMenuRecord> r = {{"00002", "000", "Bar"}, {"00001", "000", "Main"}};
    r[1].Flags = 64;
    r[1].Min = 1;
    r[1].Max = 2;
    WriteMenus(r);
    std::vector<std::string> names;
    model->LoadMenuNames(names, false, false);
    EXPECT_EQ(names, (std::vector<std::string>{"00001=Main", "00002=Bar"}));
    // The second argument appends minimum, maximum and flags after tabs. The third leaves just the
    // menu that was given Flags 64, so Bar drops out.
    model->LoadMenuNames(names, true, true);
    EXPECT_EQ(names, (std::vector<std::string>{"00001=Main\t1\t2\t64"}));

    struct TCase {
        std::vector<std::string> Names;
        const char* Expected;
    };
    // The lowest unused number wins: with 1, 2 and 4 taken the gap at 3 is filled, without a gap
    // the number after the last is used, and with no names it is 00001.
    const TCase cases[] = {{{"00001=A", "00002=B", "00004=D"}, "00003"},
                           {{"00001=A", "00002=B", "00003=C"}, "00004"},
                           {{}, "00001"}};
    for (const auto& c : cases) {
        TPosMenuList list;
        // The number is worked out from the names passed in, not from the table: the empty case
        // gets 00001 although the table written above has that menu. The list receives one title
        // item carrying the same number.
        EXPECT_EQ(model->AddMenu(c.Names, list, "New"), c.Expected);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->MENU_NO, c.Expected);
        EXPECT_EQ(list[0]->Title, "New");
        EXPECT_EQ(list[0]->BgColour, 7);
        EXPECT_EQ(list[0]->MAX, 1);
        model->ReleaseItems(list);
    }
}

TEST_F(MenuModel, MenuExistsAndAnUnreadableCopy) {
    EXPECT_TRUE(model->MenuExists("00001"));
    EXPECT_FALSE(model->MenuExists("00077"));
    // Overwriting the terminal's copy with text makes it unopenable. MenuExists then answers true
    // for the number it has just denied and logs the failure, so true does not prove that the menu
    // was found.
    postest::WriteFile(JoinPath(TerminalDir(), "tovnmenu.dbf"), "not a table");
    EXPECT_TRUE(model->MenuExists("00077"));
    EXPECT_NE(BugLog().find("TPosMenu.MenuExists failed to open menu: "), std::string::npos);
    // Loading asks to retry; No gives an empty list.
    TPosMenuList list;
    model->LoadMenu("00001", list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(Said("POS: Failed to open menu. Retry?"));
    // The list starts with an entry, to show that a failed load clears old names instead of
    // leaving them in place.
    std::vector<std::string> names{"x"};
    model->LoadMenuNames(names, false, false);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(Said("POS: Failed to load menu names. Please retry"));
}

TEST_F(MenuModel, AFailedCopyKeepsTheOldPair) {
    // The bytes of both files are kept, because table and index belong together: a failed copy has
    // to leave both as they were, not just one of them.
    const std::string dbf = postest::ReadFile(JoinPath(TerminalDir(), "tovnmenu.dbf"));
    const std::string ntx = postest::ReadFile(JoinPath(TerminalDir(), "tovnmenu.ntx"));
    {   // the shared table grows, and its index goes missing
        TDbfTable t;
        t.SetTableName(SharedTable());
        t.Open();
        t.Append();
        // The new menu number makes a half-done copy visible. If the table were replaced before
        // the index turned out to be missing, the bytes would differ and 00009 would exist.
        t.FieldByName("MENU_NO").SetAsString("00009");
        t.Post();
        t.Close();
    }
    std::filesystem::rename(JoinPath(data, "TOVNMENU.NTX"), JoinPath(data, "MENU.BAK"));
    EXPECT_THROW(model->CopyMenuTable(), EZelGeneralError);
    EXPECT_EQ(postest::ReadFile(JoinPath(TerminalDir(), "tovnmenu.dbf")), dbf);
    EXPECT_EQ(postest::ReadFile(JoinPath(TerminalDir(), "tovnmenu.ntx")), ntx);
    // The unfinished table must not stay behind under its temporary name. MenuExists looks in the
    // terminal's copy, so it still denies the number that is now in the shared table.
    EXPECT_FALSE(std::filesystem::exists(JoinPath(TerminalDir(), "tovnmenu.dbf.new")));
    EXPECT_FALSE(model->MenuExists("00009"));
}

TEST_F(MenuModel, SizesFollowThePrimaryWhileAllSame) {
    EXPECT_TRUE(model->AllSame());
    EXPECT_EQ(model->GetButWid(), 80);
    // The stored value is read first, with -1 for a missing key, so the later comparison holds
    // whether or not the key was there at the start.
    const int stored = Ini->ReadInteger("Menu", "SecButWid", -1);
    // While AllSame is on, the secondary getter follows the primary width: 90 set here is what
    // GetSecButWid returns, and the 120 is neither used nor stored.
    model->SetButWid(90);
    model->SetSecButWid(120);   // ignored while all are the same
    EXPECT_EQ(model->GetSecButWid(), 90);
    EXPECT_EQ(Ini->ReadInteger("Menu", "SecButWid", -1), stored);
    model->SetAllSame(false);
    model->SetSecButWid(120);
    EXPECT_EQ(model->GetSecButWid(), 120);
    EXPECT_EQ(model->GetPopButWid(), 80);   // its own, read at start as ButWid's default
    // A second model has none of the first one's memory, so 90, 120 and false can reach it just
    // from what the setters stored.
    TZelMenu again(true);
    EXPECT_EQ(again.GetButWid(), 90);
    EXPECT_EQ(again.GetSecButWid(), 120);
    EXPECT_FALSE(again.AllSame());
}

TEST_F(MenuModel, PicturesAreFoundInMediaAndUnsafeNamesRefused) {
    const std::string media = ResolveFileName(TerminalDir(), "media");   // "Media" when the start made it
    std::filesystem::create_directories(media);
    // The file name is upper case and the record says Latte.gif, so the lookup has to ignore case
    // and return the name as it is on disk.
    postest::WriteFile(JoinPath(media, "LATTE.GIF"), "GIF89a");
    std::filesystem::create_directories(JoinPath(data, "Media"));
    // This picture is just in the data folder, which makes the lookup go on past the terminal's
    // media folder.
    postest::WriteFile(JoinPath(data, "Media/toast.png"), "png");
    std::vector<TMenuRecord> r = MenuRecords("00001", "Main", {"1", "2", "3", "4", "5"});
    r[1].Image = "Latte.gif";
    r[2].Image = "toast.png";
    // One name climbs to the parent folder with a backslash and the next is an absolute path. Both
    // are refused by their form and logged, while a picture that is merely missing also ends with
    // an empty path.
    r[3].Image = "..\\x.gif";
    r[4].Image = "/etc/hostname";
    r[5].Image = "missing.gif";
    WriteMenus(r);
    TPosMenuList list;
    model->LoadMenu("00001", list);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1]->PicturePath, JoinPath(media, "LATTE.GIF"));
    EXPECT_EQ(list[2]->PicturePath, JoinPath(data, "Media/toast.png"));
    EXPECT_EQ(list[3]->PicturePath, "");
    EXPECT_EQ(list[4]->PicturePath, "");
    EXPECT_EQ(list[5]->PicturePath, "");
    const std::string log = BugLog();
    EXPECT_NE(log.find("picture name refused: ..\\x.gif"), std::string::npos);
    EXPECT_NE(log.find("picture name refused: /etc/hostname"), std::string::npos);
    model->ReleaseItems(list);
}

TEST_F(MenuModel, PooledItemsComeBackEmptyAndDirty) {
    TPosMenuItem* a = model->NewItem();
    a->Title = "Latte";
    a->PLU_NUM = "3";
    a->Face = std::make_shared<int>(1);
    // Dirty is cleared so that the true seen after reuse must have been set by the pool.
    a->Dirty = false;
    model->ReleaseItem(a);
    // Reading the item after its release is allowed because the pool keeps the object and just
    // marks it free. The face is dropped at release, not at the next use.
    EXPECT_TRUE(a->IsFree);
    EXPECT_FALSE(a->Face);
    TPosMenuItem* b = model->NewItem();
    EXPECT_EQ(b, a);   // the first free item is reused
    EXPECT_EQ(b->Title, "");
    EXPECT_EQ(b->PLU_NUM, "");
    EXPECT_FALSE(b->IsFree);
    EXPECT_TRUE(b->Dirty);
    TPosMenuItem outsider;
    model->ReleaseItem(&outsider);   // not the pool's: ignored
    EXPECT_FALSE(outsider.IsFree);

    TPosMenuList list;
    list.Name = "Popup";
    list.Add(b);
    list.Add(model->NewItem());
    // The log line carries the list's name and the count that is left: two items give 1, then 0.
    // The third call finds the list empty and logs nothing, so -1 must not appear.
    list.DeleteLast();
    list.DeleteLast();
    list.DeleteLast();   // empty: nothing
    EXPECT_TRUE(list.empty());
    const std::string log = BugLog();
    EXPECT_NE(log.find("Popup delete -> 1"), std::string::npos);
    EXPECT_NE(log.find("Popup delete -> 0"), std::string::npos);
    EXPECT_EQ(log.find("Popup delete -> -1"), std::string::npos);
}

TEST_F(MenuModel, AssignCopiesATitleButNotItsFaceOrShape) {
    TPosMenuItem src;
    src.MENU_NO = "00004";
    src.Title = "Sides";
    src.MAX = 2;
    src.MinRepeats = 1;
    src.Shown = 1;
    src.Shape = "s.gib";
    src.Detail = "d";
    src.Marked = 1;
    // Equal colours are made readable on assignment too: 3 on 3 arrives as foreground 15.
    src.FgColour = 3;
    src.BgColour = 3;
    src.Face = std::make_shared<int>(1);
    TPosMenuItem copy;
    // A new item may already be dirty, so the flag is cleared to prove that Assign sets it.
    copy.Dirty = false;
    copy.Assign(src);
    EXPECT_EQ(copy.MENU_NO, "00004");
    EXPECT_EQ(copy.MAX, 2);
    EXPECT_EQ(copy.MinRepeats, 1);
    EXPECT_EQ(copy.Shown, 1);
    EXPECT_EQ(copy.FgColour, 15);
    EXPECT_TRUE(copy.Dirty);
    EXPECT_EQ(copy.Shape, "");
    EXPECT_EQ(copy.Detail, "");
    EXPECT_EQ(copy.Marked, 0);
    EXPECT_FALSE(copy.Face);
    TPosMenuList l;
    TPosMenuItem x, y;
    // The codes are compared without trimming: " 7 " at index 0 is passed over and the exact "7"
    // at index 1 is found. A code that is not there gives -1.
    x.PLU_NUM = " 7 ";
    y.PLU_NUM = "7";
    l.Add(&x);
    l.Add(&y);
    EXPECT_EQ(l.IndexOfPLU("7"), 1);
    EXPECT_EQ(l.IndexOfPLU("8"), -1);
}

TEST_F(MenuModel, CaptionFontFromItsFile) {
    const std::string path = JoinPath(data, "Font1.bin");
    TMenuFont f;
    EXPECT_FALSE(ReadMenuFont(path, f));   // missing: the default font
    // The length is passed because the literal begins with a zero byte, at which the plain
    // constructor would stop and give an empty string.
    postest::WriteFile(path, std::string("\x00\x01TPF0\x06TLabel", 12));
    EXPECT_FALSE(ReadMenuFont(path, f));   // an old streamed label: the default font
    WriteMenuFont(path, {"DejaVu Sans", 14, "bold"});
    // The font is checked through a model made after the file was written, which covers the path
    // from the file to MenuFont and not just the reader.
    TZelMenu again(true);
    EXPECT_EQ(again.MenuFont().Family, "DejaVu Sans");
    EXPECT_EQ(again.MenuFont().Size, 14);
    EXPECT_EQ(again.MenuFont().Style, "bold");
}

} // namespace
