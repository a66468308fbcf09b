// A menu's save killed after each of its writes (a forked child on its own data module,
// stopped by the engine's write hook as a power cut would stop it), then the posting
// journal resumed as the program does at its next start: the menu is the whole old one or
// the whole new one, never half of each, and every index agrees.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "KillAtWrite.h"
#include "SweepSample.h"
#include "bpl/data/DataFixture.h"
#include "bpl/menu/ZelMenuEdit.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/ZelSaleText.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxIndex.h"

namespace {


// Runs a menu save to its end once on a copy of a template store, which gives both the number of
// writes and the image of the new menu, then repeats it on fresh copies with a kill at chosen
// writes. Save works in a child process, so the parent reopens the folder through Open with the
// same journal path and resumes from there. Image turns the table and its index into text, and
// that text must equal the template's or the finished run's. Open sets globals that TearDown
// clears.
struct MenuSaveCrash : TDataFixture {
    void TearDown() override {
        DbfWriteHook = nullptr;
        FinaliseLinks.JournalPath.clear();
        DM = nullptr;
        TDataFixture::TearDown();
    }
    // The old folder goes first because "killed" is reused for each kill point, and copy without
    // an overwrite option fails on files that already exist.
    std::string CopyOf(const std::string& from, const std::string& name) {
        const std::string folder = dir.path() + "/" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(from, folder, std::filesystem::copy_options::recursive);
        return folder;
    }
    void Open(const std::string& folder, const std::string& journal) {
        data = folder;
        OpenModule();
        DM = dm.get();
        FinaliseLinks.JournalPath = journal;
    }
    // In a child: menu "00003" (four buttons) saved as Buttons, killed before write killAt
    // (0: never).
    int Save(const std::string& folder, const std::string& journal, const std::vector<std::string>& Buttons, long killAt,
             long* writes = nullptr) {
        return postest::RunKilledAtWrite(
            killAt,
            [&](const std::function<void()>& arm) {
                Open(folder, journal);
                // Entry 0 is the menu itself and the buttons follow from 1, so {"Z"} makes two
                // items. The vector has its full size before the list is given addresses into it;
                // growing it later would move the items.
                std::vector<TPosMenuItem> items(Buttons.size() + 1);
                TPosMenuList list;
                items[0].MENU_NO = "00003";
                items[0].Title = "Bakery";
                items[0].SetMax(1);
                for (size_t i = 0; i < Buttons.size(); ++i) {
                    items[i + 1].MENU_NO = "00003";
                    items[i + 1].Title = Buttons[i];
                    items[i + 1].PLU_NUM = Buttons[i];
                    items[i + 1].L_PLU = true;
                }
                for (auto& i : items) list.Add(&i);
                // Read before arm and before the save, so these are the rows as they stood when
                // the edit began.
                std::vector<std::string> loaded = SharedMenuRows("00003");
                arm();
                SaveMenuChecked(list, loaded);
                return 0;
            },
            writes);
    }
    // The menu table's records in file order, and every entry of its index.
    static std::string Image(const std::string& folder) {
        std::string out;
        TDbfTable t;
        t.SetDatabaseName(folder);
        t.SetTableName("TOVNMENU.DBF");
        t.SetReadOnly(true);
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            out += t.FieldByName("MENU_NO").AsString() + t.FieldByName("ITEM_NO").AsString() + " " +
                   SaleTrim(t.FieldByName("TITLE").AsString()) + "\n";
        t.Close();
        auto ix = TNtxIndex::Open(folder + "/TOVNMENU.NTX", false, true);
        // The dirty flag is part of the text, so an index left dirty differs from a clean one even
        // when the entries match.
        out += std::string("== index") + (ix->Dirty() ? " dirty" : "") + "\n";
        ix->Check();
        ix->ForEach([&](std::string_view key, uint32_t rec) { out += std::string(key) + "#" + std::to_string(rec) + "\n"; });
        return out;
    }
};

TEST_F(MenuSaveCrash, AKilledSaveLeavesTheWholeOldOrTheWholeNewMenu) {
    const std::string base = dir.path() + "/template";
    data = base;
    MakeStore("100", false);
    const std::string old = Image(base);
    struct TCase {
        const char* Name;
        std::vector<std::string> Buttons;
    } cases[] = {{"grown", {"A", "B", "C", "D", "E", "F"}}, {"shrunk", {"Z"}}};
    const bool all = postest::FullSweeps();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string reference = CopyOf(base, std::string("reference-") + c.Name);
        long total = 0;
        ASSERT_EQ(Save(reference, dir.path() + "/reference-" + c.Name + ".jrnl", c.Buttons, 0, &total), 0);
        // The kill points need writes between the first and the last, where a half-done save could
        // show.
        ASSERT_GT(total, 2);
        const std::string image = Image(reference);
        // If both images were equal, the old-or-new check below would prove nothing.
        ASSERT_NE(image, old);
        // A short sweep spreads its kills: 30 writes give step 4 and kills at 1, 5, 9 up to 29.
        // Under 7 writes the division gives 0, so max keeps the loop moving.
        const long step = all ? 1 : std::max<long>(1, total / 7);
        for (long n = 1; n <= total; n += step) {
            SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(total));
            const std::string folder = CopyOf(base, "killed");
            // Named by case and kill point, so no run resumes another's journal.
            const std::string journal = dir.path() + "/killed-" + c.Name + std::to_string(n) + ".jrnl";
            ASSERT_EQ(Save(folder, journal, c.Buttons, n), postest::kKilledAtWrite);
            Open(folder, journal);
            TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
            runner.Resume();
            EXPECT_TRUE(PostingJournal().Unfinished().empty());
            dm.reset();
            const std::string after = Image(folder);
            EXPECT_TRUE(after == image || after == old) << after;
            // HasFailure covers the whole test, so after a failure in the first case the second
            // stops after one kill.
            if (HasFailure()) break;
        }
    }
}

} // namespace
