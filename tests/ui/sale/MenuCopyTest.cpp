// The start menu's "Sales" refreshes the terminal's copy of the menu table that the menu
// model made at start-up; dbfread reads the copy.
#include <filesystem>

#include "common/FileNames.h"
#include "ui/shell/TerminalFixture.h"

namespace {

struct MenuCopy : TTerminalFixture {};

TEST_F(MenuCopy, SalesCopiesTheMenuTableBesideTheProgram) {
    ASSERT_TRUE(StartTerminal());
    const std::string dbf = JoinPath(TerminalDir(), "tovnmenu.dbf"), ntx = JoinPath(TerminalDir(), "tovnmenu.ntx");
    ASSERT_TRUE(std::filesystem::exists(dbf));   // made with the model at start-up
    std::filesystem::remove(dbf);
    std::filesystem::remove(ntx);
    Welcome().CM_MainClick();
    ASSERT_TRUE(std::filesystem::exists(dbf));
    EXPECT_TRUE(std::filesystem::exists(ntx));
    auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                  "import dbfread,sys\n"
                                  "print([r['CAPTION'] for r in dbfread.DBF(sys.argv[1]) if r['MENU_NO'] == '00001' and r['L_PLU']][:3])\n",
                                  dbf});
    EXPECT_EQ(r.out, "['Flat White', 'Cappuccino', 'Latte']\n");
}

} // namespace
