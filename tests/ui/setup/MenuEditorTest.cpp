// The menu button editor and its two appearance pages on a terminal started through the
// program's wiring (mkstore store with menus, sub-menus and items; storepeer), with the
// menu table and the settings read back by dbfread and Perl's XBase, another process
// changing the same menu, and real drags between the editor's widgets.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "../sale/HeadlessSale.h"
#include "../shell/UiDriver.h"
#include "SetupFixture.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/menu/ZelMenuEdit.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "ui/controls/ColourGr.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/shell/BigMenu.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainRules.h"
#include "ui/setup/ButtonEdit.h"
#include "ui/setup/ImageBrowser.h"
#include "ui/services/AnsiText.h"
#include "ui/setup/PLUEdit.h"
#include "ui/setup/MenuAppearance.h"

namespace {
using namespace setuptest;

struct MenuEditorBase : SetupFixture {
    std::deque<std::string> texts;
    std::deque<int> numbers;
    std::unique_ptr<TfButtonEdit> editor;

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        Hub().OnKeyBoardText = [this](const std::string&, int, const std::string&, bool) {
            if (texts.empty()) throw EAbort();
            std::string t = texts.front();
            texts.pop_front();
            return t;
        };
        Hub().OnKeyBoardFloat = [this](Currency, bool, const std::string&) {
            if (numbers.empty()) throw EAbort();
            const int n = numbers.front();
            numbers.pop_front();
            return Currency(n);
        };
    }
    void TearDown() override {
        editor.reset();
        SetupFixture::TearDown();
    }
    std::string MenuTable() { return JoinPath(data, "TOVNMENU.DBF"); }
    // "ITEM_NO TITLE PLU_NUM" of each record of a menu, in ITEM_NO order, by dbfread.
    std::vector<std::string> MenuRecords(const std::string& Menu) {
        return PythonLines("import dbfread,sys\n"
                           "rows=[r for r in dbfread.DBF(sys.argv[1],encoding='cp1252') if r['MENU_NO']==sys.argv[2]]\n"
                           "for r in sorted(rows,key=lambda r:r['ITEM_NO']):\n"
                           "  print(r['ITEM_NO'],(r['TITLE'] or '').strip(),(r['PLU_NUM'] or '').strip())\n",
                           {MenuTable(), Menu});
    }
    TfButtonEdit& Open(const std::string& Menu = "00001") {
        editor = std::make_unique<TfButtonEdit>();
        editor->OpenMenu(Menu, true);
        editor->show();
        EXPECT_TRUE(uitest::WaitFor([&] { return editor->isVisible(); }));
        return *editor;
    }
    int IndexOf(const std::string& Title) {
        for (size_t i = 1; i < editor->Buttons().size(); ++i)
            if (editor->Buttons()[i]->Title == Title) return static_cast<int>(i);
        return -1;
    }
    // The centre of the preview cell that shows entry Index.
    QPoint CellOf(int Index) {
        TMenuGrid* g = editor->Menu1->MGrid;
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c)
                if (editor->Menu1->CellToIndex(c, r) == Index)
                    return QPoint(g->columnViewportPosition(c) + g->columnWidth(c) / 2, g->rowViewportPosition(r) + g->rowHeight(r) / 2);
        ADD_FAILURE() << "entry " << Index << " is not shown";
        return {};
    }
    QPoint EmptyCell() { return CellOf(TMenuFrame::kEmpty); }
};

// ------------------------------------------------------------------ appearance

struct MenuAppearance : MenuEditorBase {
    std::string Term(const std::string& Key) { return ReadSettings(TerminalTable())[Key]; }
};

TEST_F(MenuAppearance, ColumnsAreNormalisedStoredAndShareThePreview) {
    struct TCase {
        const char* Stored;
        const char* Kept;
    } cases[] = {
        {"5,20,75,20,20,20", "5,5,20,75,20,20,20,20"},      // 6 fields: a seat column after the first
        {"5,5,20,75,20,20,20", "5,5,20,75,20,20,20,20"},    // 7 fields: a total column
        {"1,2,3,4,5,6,7,8", "1,2,3,4,5,6,7,8"},             // 8 fields kept
        {"1,2,3,4,5", "5,5,20,75,20,20,20,20"},             // any other count: the default
        {"1,2,3,4,5,6,7,8,9", "5,5,20,75,20,20,20,20"},
        {"0,0,0,0,0,0,0,0", "5,5,20,75,20,20,20,20"},       // nothing to share out
        {"a,b", "5,5,20,75,20,20,20,20"},
    };
    TfButtonEdit& ed = Open();
    for (const auto& c : cases) {
        LIni->WriteString("MainForm", "Columns", c.Stored);
        ed.Pages->setCurrentWidget(ed.tsStyle);
        ed.Pages->setCurrentWidget(ed.tsSellArea);
        EXPECT_EQ(Term("MainForm:Columns"), c.Kept) << c.Stored;
        // width i = (preview width - 20) x weight i / sum, rounded, less 2
        std::string store;
        const auto w = MainRules::SellAreaWeights(c.Kept, store);
        int sum = 0;
        for (int v : w) sum += v;
        const int width = ed.tsSellArea->Preview->width();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(ed.tsSellArea->Preview->columnWidth(i),
                      std::max(0, static_cast<int>(std::lround((width - 20) * double(w[size_t(i)]) / sum)) - 2))
                << c.Stored << " column " << i;
    }
    // A weight typed in is stored at once.
    ed.tsSellArea->Weights[3]->setValue(50);
    EXPECT_EQ(Term("MainForm:Columns"), "5,5,20,50,20,20,20,20");
    SavePicture(&ed, "menu-sell-area.png");
}

TEST_F(MenuAppearance, ShadingIsAGreyHeldToAPercent) {
    TfButtonEdit& ed = Open();
    ed.Pages->setCurrentWidget(ed.tsSellArea);
    struct TCase {
        int Percent;
        const char* Stored;
    } cases[] = {{0, "16777215"}, {100, "0"}, {50, "8355711"}, {150, "0"}};
    for (const auto& c : cases) {
        ed.tsSellArea->seShading->setValue(c.Percent == 100 ? 99 : 100);   // a change each time
        ed.tsSellArea->seShading->setValue(c.Percent);
        EXPECT_EQ(Term("Color:BkResumed"), c.Stored) << c.Percent;
    }
    EXPECT_EQ(MainRules::ResumedShade(150), 0);
    EXPECT_EQ(MainRules::ResumedShade(-5), 0xFFFFFF);
}

TEST_F(MenuAppearance, SizesStayInTheirRangesAndAllSameCopiesThePrimary) {
    TfButtonEdit& ed = Open();
    ed.Pages->setCurrentWidget(ed.tsSizeFont);
    TMenuSizePage& p = *ed.tsSizeFont;
    struct TCase {
        int Panel, Box, Typed, Kept;
    } cases[] = {{0, 0, 300, 250}, {0, 0, 5, 10}, {0, 1, 200, 160}, {0, 2, 50, 40}, {0, 2, -1, 0}, {1, 1, 9, 10}};
    for (const auto& c : cases) {
        QSpinBox* box = p.Sizes[size_t(c.Panel)][size_t(c.Box)];
        box->selectAll();
        QTest::keyClicks(box, QString::number(c.Typed));
        QTest::keyClick(box, Qt::Key_Enter);
        EXPECT_LE(box->value(), box->maximum());
        EXPECT_GE(box->value(), box->minimum());
        box->setValue(c.Typed);
        EXPECT_EQ(box->value(), c.Kept) << c.Panel << "/" << c.Box;
    }
    // Secondary sizes of their own, then all the same again.
    if (p.cbAllSame->isChecked()) p.cbAllSame->click();
    ASSERT_TRUE(p.Panels[1]->isVisible());
    p.Sizes[0][0]->setValue(90);
    p.Sizes[0][1]->setValue(60);
    p.Sizes[0][2]->setValue(7);
    p.Sizes[1][0]->setValue(120);
    EXPECT_EQ(Stored("Menu:SecButWid"), "120");
    p.cbAllSame->click();
    EXPECT_FALSE(p.Panels[1]->isVisible());
    for (const char* key : {"SecButWid", "PopButWid"}) EXPECT_EQ(Stored(std::string("Menu:") + key), "90") << key;
    for (const char* key : {"SecButHgt", "PopButHgt"}) EXPECT_EQ(Stored(std::string("Menu:") + key), "60") << key;
    for (const char* key : {"SecButGap", "PopButGap"}) EXPECT_EQ(Stored(std::string("Menu:") + key), "7") << key;
    EXPECT_EQ(Stored("Menu:AllSame"), "1");
    // The count-down overlay's settings.
    p.seCdFontSize->setValue(11);
    p.seCdDecimals->setValue(2);
    EXPECT_EQ(Stored("UI:CdFontSize"), "11");
    EXPECT_EQ(Stored("UI:CdDecimals"), "2");
    SavePicture(&ed, "menu-size-font.png");
}

TEST_F(MenuAppearance, TheButtonFontFileKeepsItsColourAndSurvivesAFailedWrite) {
    const std::string path = JoinPath(dir.path(), "Font1.bin");
    TMenuFont f{"DejaVu Sans", 13, "bold", "#112233"}, back;
    WriteMenuFont(path, f);
    ASSERT_TRUE(ReadMenuFont(path, back));
    EXPECT_EQ(back.Family, "DejaVu Sans");
    EXPECT_EQ(back.Size, 13);
    EXPECT_EQ(back.Style, "bold");
    EXPECT_EQ(back.Colour, "#112233");
    // Without the colour line it reads as before.
    postest::WriteFile(path, "family=Serif\r\nsize=9\r\nstyle=\r\n");
    ASSERT_TRUE(ReadMenuFont(path, back));
    EXPECT_EQ(back.Family, "Serif");
    EXPECT_EQ(back.Colour, "");
    // An old streamed component: the default font.
    postest::WriteFile(path, std::string("TPF0\x06TLabel\x06Label1\x04Left\x02\x10", 26));
    TMenuFont kept{"Kept", 8, "", ""};
    EXPECT_FALSE(ReadMenuFont(path, kept));
    EXPECT_EQ(kept.Family, "Kept");
    // A write that cannot finish leaves the old file whole.
    WriteMenuFont(path, f);
    std::filesystem::create_directory(path + ".new");
    EXPECT_THROW(WriteMenuFont(path, TMenuFont{"Other", 20, "", ""}), std::exception);
    ASSERT_TRUE(ReadMenuFont(path, back));
    EXPECT_EQ(back.Family, "DejaVu Sans");
    EXPECT_EQ(back.Size, 13);
}

TEST_F(MenuAppearance, ChangingTheFontWritesItIntoTheDataFolder) {
    TfButtonEdit& ed = Open();
    ed.Pages->setCurrentWidget(ed.tsSizeFont);
    ed.tsSizeFont->ChooseFont = [](QFont& f) {
        f.setFamily("DejaVu Serif");
        f.setPointSize(15);
        f.setBold(true);
        return true;
    };
    ed.tsSizeFont->ChangeFontClick();
    TMenuFont back;
    ASSERT_TRUE(ReadMenuFont(ResolveFileName(data, "Font1.bin"), back));
    EXPECT_EQ(back.Family, "DejaVu Serif");
    EXPECT_EQ(back.Size, 15);
    EXPECT_EQ(back.Style, "bold");
    EXPECT_EQ(ZelMenu()->MenuFont().Family, "DejaVu Serif");
    // The colour joins the font in the same file, and the sample shows it.
    ed.tsSizeFont->ChooseColour = [](QColor& c) {
        c = QColor(0xC0, 0x10, 0x20);
        return true;
    };
    ed.tsSizeFont->ChangeColourClick();
    ASSERT_TRUE(ReadMenuFont(ResolveFileName(data, "Font1.bin"), back));
    EXPECT_EQ(back.Colour, "#c01020");
    EXPECT_EQ(back.Family, "DejaVu Serif");
    EXPECT_EQ(ZelMenu()->MenuFont().Colour, "#c01020");
    // A later change of the font keeps the colour; a cancelled colour changes nothing.
    ed.tsSizeFont->ChangeFontClick();
    ed.tsSizeFont->ChooseColour = [](QColor&) { return false; };
    ed.tsSizeFont->ChangeColourClick();
    ASSERT_TRUE(ReadMenuFont(ResolveFileName(data, "Font1.bin"), back));
    EXPECT_EQ(back.Colour, "#c01020");
    editor.reset();
    TfButtonEdit& again = Open();
    again.Pages->setCurrentWidget(again.tsSizeFont);
    EXPECT_EQ(again.tsSizeFont->lblFont->palette().color(QPalette::WindowText), QColor(0xC0, 0x10, 0x20));
    again.resize(1024, 768);
    SavePicture(&again, "menu-size-font-colour.png");
}

// ------------------------------------------------------------------ the editor

struct MenuEditor : MenuEditorBase {};

TEST_F(MenuEditor, AnEmptyMenuTableGetsAMainMenu) {
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TOVNMENU.DBF");
        t.Open();
        for (t.First(); !t.Eof();) t.Delete();
        t.Close();
    }
    Menu->CopyMenuTable();
    editor = std::make_unique<TfButtonEdit>();
    editor->OpenMenu("0", true);
    editor->show();
    ASSERT_TRUE(uitest::WaitFor([&] { return editor->OpenCode() == "00001"; }));
    EXPECT_EQ(MenuRecords("00001"), std::vector<std::string>{"000 Main Menu "});
    EXPECT_EQ(editor->Buttons().front()->Title, "Main Menu");
}

TEST_F(MenuEditor, MenusPageLinksMinAndMaxAndKeepsTheFirstMenuMain) {
    TfButtonEdit& ed = Open("00002");
    ed.Pages->setCurrentWidget(ed.tsMenus);
    const int bar = ed.MenuRowOf("00002"), first = ed.MenuRowOf("00001");
    ASSERT_GE(bar, 0);
    numbers = {3, 5};   // max 3, then min 5
    ed.MenuCellClick(bar, 3);
    ed.MenuCellClick(bar, 2);
    numbers = {4, 2};   // min 4, then max 2
    ed.MenuCellClick(ed.MenuRowOf("00003"), 2);
    ed.MenuCellClick(ed.MenuRowOf("00003"), 3);
    ed.MenuCellClick(first, 4);   // "00001" stays main
    ed.MenuCellClick(bar, 4);     // "00002" is main no more
    const auto rows = ReadRows(MenuTable(), "MENU_NO,ITEM_NO,MIN,MAX,FLAGS", true);
    auto has = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    EXPECT_TRUE(has("MENU_NO=00002|ITEM_NO=000|MIN=5|MAX=5|FLAGS=")) << ::testing::PrintToString(rows);
    EXPECT_TRUE(has("MENU_NO=00003|ITEM_NO=000|MIN=2|MAX=2|FLAGS=0"));
    EXPECT_TRUE(has("MENU_NO=00001|ITEM_NO=000|MIN=0|MAX=1|FLAGS=64"));
    // The open menu's title follows, and its next save is no conflict.
    EXPECT_EQ(ed.Buttons().front()->MinRepeats, 5);
    EXPECT_TRUE(ed.SaveOpen());
    EXPECT_TRUE(messages.empty()) << messages.front();
    SavePicture(&ed, "menu-editor-menus.png");
}

// The writers behind the menu list check what they write by the same rule the list tells:
// a repeat or a name the title record cannot hold is refused by its label, nothing written.
TEST_F(MenuEditor, TheMenuWritersRefuseWhatTheTitleCannotHold) {
    const auto before = ReadRows(MenuTable(), "MENU_NO,ITEM_NO,TITLE,MIN,MAX,FLAGS", true);
    auto refused = [](const std::function<void()>& Write, const std::string& Told) {
        try {
            Write();
            ADD_FAILURE() << "written: " << Told;
        } catch (const EFieldValue& e) {
            EXPECT_EQ(std::string(e.what()), Told);
        }
    };
    refused([] { WriteMenuLimits({"00002", "", 5, 1000, ""}); }, "Maximum Repeats must be at most 999");
    refused([] { WriteMenuLimits({"00002", "", -1, 2, ""}); }, "Minimum Repeats cannot be negative");
    refused([] { RenameMenu("00002", std::string(31, 'N')); }, "Menu name must be at most 30 characters");
    refused([] { RenameMenu("00002", "Bar\xA6" "Food"); }, "Menu name cannot hold the character '\xA6'");
    EXPECT_EQ(ReadRows(MenuTable(), "MENU_NO,ITEM_NO,TITLE,MIN,MAX,FLAGS", true), before);
}

TEST_F(MenuEditor, MenusThatButtonsOpenOrThatOpenMenusCannotBeDeleted) {
    TfButtonEdit& ed = Open("00002");
    ed.Pages->setCurrentWidget(ed.tsMenus);
    struct TCase {
        const char* Menu;
        const char* Said;
    } cases[] = {
        {"00001", "Try Again !: Selected menu has submenu items, delete these first before deleting this menu!"},
        {"00003", "Try Again !: Selected menu is opened by buttons of: Main. Remove those buttons before deleting this menu!"},
    };
    for (const auto& c : cases) {
        messages.clear();
        ed.sgMenus->selectRow(ed.MenuRowOf(c.Menu));
        ed.DeleteMenuClick();
        EXPECT_EQ(messages, std::vector<std::string>{c.Said}) << c.Menu;
        EXPECT_FALSE(MenuRecords(c.Menu).empty());
    }
    messages.clear();
    ed.sgMenus->clearSelection();
    ed.DeleteMenuClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Try Again !: A menu needs to be selected before it can be deleted!"});
    // "Bar", the open menu, opens nothing and nothing opens it.
    messages.clear();
    ed.sgMenus->selectRow(ed.MenuRowOf("00002"));
    ed.DeleteMenuClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Are you sure ?: Are you sure you want to delete the selected menu ?"});
    EXPECT_TRUE(MenuRecords("00002").empty());
    EXPECT_EQ(ed.MenuRowOf("00002"), -1);
    EXPECT_EQ(ed.OpenCode(), "00001");
}

TEST_F(MenuEditor, DeleteUndoStyleAndRenumberingOnSave) {
    TfButtonEdit& ed = Open("00003");   // Bakery: four items
    const auto before = MenuRecords("00003");
    ASSERT_EQ(before.size(), 5u);
    // Undo after Delete Item brings the button back.
    ed.SelectEntry(2);
    ed.DeleteItemClick();
    EXPECT_EQ(ed.Buttons().size(), 4u);
    ed.UndoClick();
    EXPECT_EQ(ed.Buttons().size(), 5u);
    // A picture-background button shown with the style repeat off keeps its style.
    ed.Buttons()[1]->Style = "1";
    ASSERT_FALSE(ed.btnStyleRepeat->isChecked());
    ed.SelectEntry(1);
    EXPECT_TRUE(ed.cbPictureBack->isChecked());
    ed.SelectEntry(3);
    EXPECT_EQ(ed.Buttons()[1]->Style, "1");
    // Delete the second button, move the last to the front and save: numbered 000..003.
    ed.SelectEntry(2);
    ed.DeleteItemClick();
    ASSERT_TRUE(ed.DropPayload(TfButtonEdit::ButtonPayload(3), 1));
    ed.ExitClick();
    EXPECT_FALSE(ed.isVisible());
    const auto after = MenuRecords("00003");
    ASSERT_EQ(after.size(), 4u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[0].substr(0, 4), "000 ");
    EXPECT_EQ(after[1], "001 . 12");
    EXPECT_EQ(after[2], "002 . 9");
    EXPECT_EQ(after[3], "003 . 11");
    EXPECT_EQ(PerlXBase("for my $i (0 .. $t->last_record) { my @r = $t->get_record($i, 'MENU_NO', 'ITEM_NO', 'STYLE');"
                        " print \"$r[2]$r[3]\\n\" if !$r[0] && $r[1] eq '00003'; }",
                        MenuTable()),
              "000\n001\n0021\n003\n");
}

TEST_F(MenuEditor, DragsOntoThePreviewAddMoveAndRefuse) {
    TfButtonEdit& ed = Open("00002");   // Bar: three items
    ed.Pages->setCurrentWidget(ed.tsPluFilter);
    ed.cbDept->setCurrentIndex(0);     // every item
    ASSERT_GT(ed.lvItems->rowCount(), 3);
    QApplication::processEvents();
    auto rowOf = [&](const char* code) {
        for (int r = 0; r < ed.lvItems->rowCount(); ++r)
            if (ed.lvItems->item(r, 0)->text() == code) return r;
        return -1;
    };
    // A drag: pressed on the source and moved past the threshold, which starts a QDrag
    // (the offscreen platform ends it at once), then what it carries entered and dropped
    // on the preview as the window system delivers them.
    auto drag = [&](QWidget* from, QPoint at, QPoint to) {
        QTest::mousePress(from, Qt::LeftButton, {}, at);
        QTest::mouseMove(from, at + QPoint(3, 0));   // below the threshold
        EXPECT_TRUE(ed.LastDrag().isEmpty());
        QTest::mouseMove(from, at + QPoint(12, 0));
        QTest::mouseRelease(from, Qt::LeftButton, {}, at + QPoint(12, 0));
        ASSERT_FALSE(ed.LastDrag().isEmpty());
        QMimeData data;
        data.setData(TfButtonEdit::kDragType, ed.LastDrag().toUtf8());
        QWidget* target = ed.Menu1->MGrid->viewport();
        QDragEnterEvent enter(to, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(to), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        QApplication::processEvents();
    };
    QWidget* items = ed.lvItems->viewport();
    const int row = rowOf("3");
    ASSERT_GE(row, 0);
    ed.lvItems->scrollToItem(ed.lvItems->item(row, 0));
    const QRect cell = ed.lvItems->visualItemRect(ed.lvItems->item(row, 0));
    drag(items, cell.center(), EmptyCell());
    ASSERT_TRUE(uitest::WaitFor([&] { return ed.Buttons().size() == 5; })) << ed.Buttons().size();
    EXPECT_EQ(SaleTrim(ed.Buttons()[4]->PLU_NUM), "3");
    EXPECT_TRUE(ed.Buttons()[4]->L_PLU);
    // The same item again is refused.
    drag(items, cell.center(), EmptyCell());
    ASSERT_TRUE(uitest::WaitFor([&] { return Said("Sorry: This item is already on the menu"); }));
    EXPECT_EQ(ed.Buttons().size(), 5u);
    // A menu from the menu list becomes a sub-menu button.
    ed.Pages->setCurrentWidget(ed.tsMenus);
    QApplication::processEvents();
    const int sides = ed.MenuRowOf("00004");
    const QRect name = ed.sgMenus->visualItemRect(ed.sgMenus->item(sides, 1));
    drag(ed.sgMenus->viewport(), name.center(), EmptyCell());
    ASSERT_TRUE(uitest::WaitFor([&] { return ed.Buttons().size() == 6; }));
    EXPECT_EQ(ed.Buttons()[5]->PLU_NUM, "00004");
    EXPECT_FALSE(ed.Buttons()[5]->L_PLU);
    EXPECT_EQ(ed.Buttons()[5]->Title, "Sides");
    // The new item button moved to the front inside the preview.
    TPosMenuItem* moved = ed.Buttons()[4];
    drag(ed.Menu1->MGrid->viewport(), CellOf(4), CellOf(1));
    ASSERT_TRUE(uitest::WaitFor([&] { return ed.Buttons()[1] == moved; }));
    SavePicture(&ed, "menu-editor.png");
    ed.ExitClick();
    auto codes = PythonLines("import dbfread,sys\n"
                             "rows=[r for r in dbfread.DBF(sys.argv[1]) if r['MENU_NO']=='00002']\n"
                             "for r in sorted(rows,key=lambda r:r['ITEM_NO']):\n"
                             "  print(r['ITEM_NO'],(r['PLU_NUM'] or '').strip(),r['L_PLU'])\n",
                             {MenuTable()});
    EXPECT_EQ(codes, (std::vector<std::string>{"000  False", "001 3 True", "002 6 True", "003 7 True", "004 8 True",
                                               "005 00004 False"}));
}

// Another terminal: a child process that changes the menu table on its own handles.
void InOtherProcess(const std::function<void()>& Work) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            Work();
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MenuEditor, ASecondSaveOfTheSameMenuIsToldAndLosesNothing) {
    TfButtonEdit& ed = Open("00002");
    const std::string folder = data;
    InOtherProcess([folder] {
        TDbfTable t;
        t.SetDatabaseName(folder);
        t.SetTableName("TOVNMENU.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("MENU_NO").AsString() == "00002" && t.FieldByName("ITEM_NO").AsString() == "001") {
                if (!t.RLock()) throw std::runtime_error("locked");
                t.Edit();
                t.FieldByName("TITLE").SetAsString("Other");
                t.Post();
                t.Unlock();
            }
        t.Close();
    });
    ed.Buttons()[2]->Title = "Mine";
    yesNoAnswer = false;
    EXPECT_FALSE(ed.SaveOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Menu changed: Menu \"Bar\" was changed at another terminal"), std::string::npos) << messages[0];
    EXPECT_EQ(MenuRecords("00002")[1], "001 Other 6");
    EXPECT_EQ(MenuRecords("00002")[2], "002 . 7");
    // Reloading takes the other terminal's menu; a save after it goes through.
    yesNoAnswer = true;
    EXPECT_TRUE(ed.SaveOpen());
    EXPECT_EQ(ed.Buttons()[1]->Title, "Other");
    ed.Buttons()[2]->Title = "Mine";
    messages.clear();
    EXPECT_TRUE(ed.SaveOpen());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(MenuRecords("00002"), (std::vector<std::string>{"000 Bar ", "001 Other 6", "002 Mine 7", "003 . 8"}));
}

// A button's text through the on-screen keyboard: the prompt offers as many characters as
// TITLE holds (no more, as it once offered 50), and the euro sign, the separator or a text
// too long are refused by the box's label; the button and the menu table keep their text.
TEST_F(MenuEditor, AButtonTextIsPromptedAsWideAsItsFieldAndRefusedWhatItCannotHold) {
    Store->SetTouchScreen(true);
    TfButtonEdit& ed = Open("00002");
    const auto before = MenuRecords("00002");
    QTest::mouseClick(ed.Menu1->MGrid->viewport(), Qt::LeftButton, {}, CellOf(1));
    ASSERT_TRUE(ed.edText->isEnabled());
    const std::string was = ed.Buttons()[1]->Title;
    struct TCase {
        std::string typed, said;
    };
    const TCase cases[] = {{"Fl\x80t\xA6W", "Sorry: Button text cannot hold the character '\x80'"},
                           {"Ice\xA6", "Sorry: Button text cannot hold the character '\xA6'"},
                           {std::string(31, 'x'), "Sorry: Button text must be at most 30 characters"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.said);
        int width = 0;
        Hub().OnKeyBoardText = [&](const std::string&, int Width, const std::string&, bool) {
            width = Width;
            return c.typed;
        };
        messages.clear();
        QTest::mouseClick(ed.edText, Qt::LeftButton);
        EXPECT_EQ(width, 30);
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(ed.Buttons()[1]->Title, was);
    }
    editor->resize(1024, 768);
    SavePicture(editor.get(), "menu-button-text-refused.png");
    ed.edText->setText(AnsiToQ(was));
    EXPECT_TRUE(ed.SaveOpen());
    EXPECT_EQ(MenuRecords("00002"), before);
}

// ------------------------------------------------------------------ from the program

TEST_F(MenuEditor, TheNavigatorAndTheSalesScreenOpenItAndTheSaleUsesTheNewButton) {
    OpenSetup();
    nav->OpenPage("Items");
    bool opened = false;
    uitest::WhenShown([] { return QApplication::activeModalWidget(); },
                      [&](QWidget* w) {
                          auto* ed = dynamic_cast<TfButtonEdit*>(w);
                          opened = ed != nullptr;
                          if (ed) ed->btnExit->click();
                          else w->close();
                      });
    nav->OpenPage("Setup Menus");
    EXPECT_TRUE(opened);
    EXPECT_EQ(nav->Status(), "");
    nav->close();

    // The sales screen's menu key: an item onto an empty cell of the main menu, coloured.
    TfMain* m = terminal->Forms->Main;
    ASSERT_NE(m, nullptr);
    LIni->WriteStringSetting(112, "00001");
    m->ShowMenus();
    ASSERT_FALSE(m->Menu1Items.empty());
    uitest::WhenShown([] { return QApplication::activeModalWidget(); },
                      [&](QWidget* w) {
                          auto* ed = dynamic_cast<TfButtonEdit*>(w);
                          if (!ed) {
                              w->close();
                              return;
                          }
                          ed->cbDept->setCurrentIndex(0);
                          ed->DropPayload(ed->ItemPayload([&] {
                                              for (int r = 0; r < ed->lvItems->rowCount(); ++r)
                                                  if (ed->lvItems->item(r, 0)->text() == "15") return r;
                                              return -1;
                                          }()),
                                          TMenuFrame::kEmpty + static_cast<int>(ed->Buttons().size()));
                          ed->SelectEntry(static_cast<int>(ed->Buttons().size()) - 1);
                          ed->cgBack->SetForegroundIndex(12);
                          ed->cgBack->OnChange();
                          ed->btnExit->click();
                      });
    m->MenuButtons1Click();
    ASSERT_FALSE(m->Menu1Items.empty());
    const TPosMenuItem* last = m->Menu1Items.back();
    EXPECT_EQ(SaleTrim(last->PLU_NUM), "15");
    EXPECT_EQ(last->BgColour, 12);
    // The button sells its item at its price.
    headless::THeadlessSale sale;
    const Currency total = sale.SellOne(SaleTrim(last->PLU_NUM));
    EXPECT_GT(total.Raw(), 0);
}

// ------------------------------------------------------------------ the PLU filter and the bar

// The department's items in the order asked, coloured from the two grids; the filter's
// text matched as a literal against the chosen field.
TEST_F(MenuEditor, TheFilterPageAddsADepartmentAndFindsItemsByText) {
    TfButtonEdit& ed = Open("00002");   // Bar: three items
    ed.Pages->setCurrentWidget(ed.tsPluFilter);
    ed.cbDept->setCurrentIndex(0);
    messages.clear();
    ed.AddDeptItemsClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Add Menu: Please select department"});
    const int bakery = ed.cbDept->findText("3=", Qt::MatchStartsWith);
    ASSERT_GE(bakery, 0);
    ed.cbDept->setCurrentIndex(bakery);
    ASSERT_EQ(ed.lvItems->rowCount(), 4);
    yesNoAnswer = true;
    // Cancel in the order box adds nothing; "Item Name" adds them by caption.
    for (TquibButton* answer : {GetMsgBox()->CM_Cancel, GetMsgBox()->CM_Opt2}) {
        uitest::WhenModal([answer](QWidget*) { answer->Click(); });
        messages.clear();
        ed.AddDeptItemsClick();
        EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Add ALL items from this department?"});
        if (answer == GetMsgBox()->CM_Cancel) EXPECT_EQ(ed.Buttons().size(), 4u);
        ed.cgText->SetForegroundIndex(3);
        ed.cgBack->SetForegroundIndex(9);
    }
    ASSERT_EQ(ed.Buttons().size(), 8u);
    for (size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(ed.Buttons()[i]->FgColour, 3) << i;
        EXPECT_EQ(ed.Buttons()[i]->BgColour, 9) << i;
        EXPECT_TRUE(ed.Buttons()[i]->L_PLU) << i;
    }
    ASSERT_TRUE(ed.SaveOpen());
    EXPECT_EQ(MenuRecords("00002"), (std::vector<std::string>{"000 Bar ", "001 . 6", "002 . 7", "003 . 8",
                                                              "004 Banana Bread 12", "005 Croissant 11",
                                                              "006 Muffin 10", "007 Toast 9"}));

    // The filter: field, condition and text; the text is no pattern.
    struct TCase {
        int Field;   // 0 Plu_Num, 1 Caption, 2 MixMatch
        int Cond;    // 0 Starts With, 1 Contains, 2 Ends With
        const char* Text;
        std::vector<std::string> Listed;   // the codes, by caption
    } cases[] = {
        {1, 1, "late", {"5", "17"}},       // Hot Chocolate (17)
        {1, 0, "LATTE", {"3", "15"}},
        {0, 2, "2", {"2", "12"}},
        {1, 1, "*", {}},
        {1, 1, "", {}},
    };
    for (const auto& c : cases) {
        ed.cbDept->setCurrentIndex(0);
        ed.cbDept->setCurrentIndex(ed.cbDept->findText("NO DEPARTMENTS"));
        ASSERT_EQ(ed.lvItems->rowCount(), 0);
        ed.cbFilterField->setCurrentIndex(c.Field);
        ed.cbFilterCond->setCurrentIndex(c.Cond);
        ed.edFilter->setText(c.Text);
        ed.FilterAddClick();
        std::vector<std::string> listed;
        for (int r = 0; r < ed.lvItems->rowCount(); ++r) listed.push_back(ed.lvItems->item(r, 0)->text().toStdString());
        std::sort(listed.begin(), listed.end());
        auto want = c.Listed;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(listed, want) << c.Field << c.Cond << c.Text;
    }
    // Adding the same text twice lists each item once.
    ed.cbFilterField->setCurrentIndex(1);
    ed.cbFilterCond->setCurrentIndex(0);
    ed.edFilter->setText("LATTE");
    ed.FilterAddClick();
    EXPECT_EQ(ed.lvItems->rowCount(), 2);
}

TEST_F(MenuEditor, TheBarOpensMainMenusPicturesAndTheItemEditor) {
    TfButtonEdit& ed = Open("00003");   // Bakery
    // "Main Menu": the main menus by name; a choice opens it.
    ed.btnMainMenu->click();
    ASSERT_NE(ed.BigMenu, nullptr);
    ASSERT_TRUE(uitest::WaitFor([&] { return ed.BigMenu->isVisible(); }));
    std::vector<std::string> names;
    for (int r = 0; r < ed.BigMenu->MenuList->count(); ++r) names.push_back(ed.BigMenu->MenuList->item(r)->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Main", "Bar"}));
    ed.BigMenu->ChooseRow(1);
    EXPECT_EQ(ed.OpenCode(), "00002");
    EXPECT_FALSE(ed.BigMenu->isVisible());

    // The picture browser: a name over 30 characters is refused, a short one is kept.
    const std::string media = Hub().MediaPath();
    std::filesystem::create_directories(media);
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    for (const std::string& name : {std::string(27, 'n') + ".jpg", std::string("juice.jpg")})
        ASSERT_TRUE(img.save(AnsiToQ(media + name), "JPG"));
    ed.SelectEntry(1);
    ASSERT_TRUE(ed.btnAddPicture->isVisible());
    messages.clear();
    for (const std::string& name : {std::string(27, 'n') + ".jpg", std::string("juice.jpg")}) {
        WhenBrowsingChoose(name);
        ed.AddPictureClick();
    }
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry!: Image file names are limited to 30 chars."});
    EXPECT_EQ(ed.Buttons()[1]->Image, "juice.jpg");
    // "Edit PLU Details" saves first and opens the item editor on the selected item.
    std::string shownCode;
    std::vector<std::string> savedBefore;
    uitest::WhenModal([&](QWidget* w) {
        auto* plu = qobject_cast<TfPLUEdit*>(w);
        if (plu) shownCode = plu->CurrentCode();
        savedBefore = ReadRows(MenuTable(), "MENU_NO,ITEM_NO,IMAGE");
        w->close();
    });
    ed.btnEditPlu->click();
    EXPECT_EQ(SaleTrim(shownCode), "6");
    EXPECT_NE(std::find(savedBefore.begin(), savedBefore.end(), "MENU_NO=00002|ITEM_NO=001|IMAGE=juice.jpg"),
              savedBefore.end());
    // "Remove Picture" empties it again; without a selection the editor browses.
    ed.SelectEntry(1);
    ed.btnRemovePicture->click();
    EXPECT_EQ(ed.Buttons()[1]->Image, "");
    ed.SelectEntry(0);
    bool browsing = false;
    uitest::WhenModal([&](QWidget* w) {
        browsing = qobject_cast<TfPLUEdit*>(w) != nullptr;
        w->close();
    });
    ed.btnEditPlu->click();
    EXPECT_TRUE(browsing);
    EXPECT_EQ(ReadRows(MenuTable(), "MENU_NO,ITEM_NO,IMAGE").size(), savedBefore.size());
}

} // namespace
