// An item's renumbering killed after each of its writes (a forked child on its own data
// module, stopped by the engine's write hook as a power cut would stop it), then the
// posting journal resumed as the program does at its next start: the item, its menu
// buttons and its sales history end on the new code together, every index as the
// uninterrupted run left it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/setup/ZelItemEdit.h"
#include "KillAtWrite.h"
#include "SweepSample.h"
#include "bpl/data/DataFixture.h"
#include "common/Clock.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxDbfIndex.h"
#include "dbf/NtxIndex.h"

namespace {


struct RenumberCrash : TDataFixture {
    void TearDown() override {
        DbfWriteHook = nullptr;
        TClock::UseRealClock();
        FinaliseLinks.JournalPath.clear();
        DM = nullptr;
        TDataFixture::TearDown();
    }
    // The store every run starts from: item 1 with two sales history rows.
    std::string Template() {
        const std::string folder = dir.path() + "/template";
        data = folder;
        MakeStore("100", false);
        TDbfTable t;
        t.SetDatabaseName(folder);
        t.SetTableName("Plusa100.dbf");
        t.Open();
        NtxOpenIndex(t, JoinPath(folder, "PLUSA100.NTX"));
        for (const char* day : {"20261201", "20261202"}) {
            t.Append();
            t.FieldByName("PLU_NUM").SetAsString(std::string(15, ' ') + "1");
            t.FieldByName("TR_DATE").SetAsString(day);
            t.Post();
        }
        t.Close();
        return folder;
    }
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
    // In a child: item 1 renumbered to A100 on folder, killed before write killAt (0: never).
    int Renumber(const std::string& folder, const std::string& journal, long killAt, long* writes = nullptr) {
        return postest::RunKilledAtWrite(
            killAt,
            [&](const std::function<void()>& arm) {
                Open(folder, journal);
                TDMTable& items = dm->tEditPLU;
                items.Open();
                for (items.First(); !items.Eof() && TrimmedText(items.FieldByName("PLU_NUM").AsString()) != "1";) items.Next();
                if (items.Eof() || !items.RLock()) _exit(7);
                arm();
                TRenumberReport report;
                RenumberItem(items, dm->tTOVNMenu, dm->tPLUSA_, "A100", report, [](const std::string&) {});
                return 0;
            },
            writes);
    }
    // The codes of the item table, the menus and the history in file order, and every entry
    // of their indexes.
    static std::string Image(const std::string& folder) {
        std::string out;
        for (const char* file : {"PLU__100.DBF", "TOVNMENU.DBF", "Plusa100.dbf"}) {
            TDbfTable t;
            t.SetDatabaseName(folder);
            t.SetTableName(file);
            t.SetReadOnly(true);
            t.Open();
            out += std::string("== ") + file + "\n";
            for (t.First(); !t.Eof(); t.Next()) out += TrimmedText(t.FieldByName("PLU_NUM").AsString()) + " ";
            out += "\n";
            t.Close();
        }
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (UpperText(e.path().extension().string()) == ".NTX") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& n : names) {
            auto ix = TNtxIndex::Open(folder + "/" + n, false, true);
            out += "== " + n + (ix->Dirty() ? " dirty" : "") + "\n";
            ix->Check();
            ix->ForEach([&](std::string_view key, uint32_t rec) { out += std::string(key) + "#" + std::to_string(rec) + "\n"; });
        }
        return out;
    }
};

TEST_F(RenumberCrash, AKilledRenumberingEndsWholeAtTheNextStart) {
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));   // the item's change stamp is indexed
    const std::string base = Template();
    const std::string reference = CopyOf(base, "reference");
    long total = 0;
    ASSERT_EQ(Renumber(reference, dir.path() + "/reference.jrnl", 0, &total), 0);
    ASSERT_GT(total, 5);
    const std::string image = Image(reference);
    ASSERT_EQ(image.find("== PLU__100.DBF\n1 "), std::string::npos) << image;
    ASSERT_NE(image.find("A100 A100"), std::string::npos) << image;   // the history

    const bool all = postest::FullSweeps();
    const long step = all ? 1 : std::max<long>(1, total / 9);
    for (long n = 1; n <= total; n += step) {
        SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(total));
        const std::string folder = CopyOf(base, "killed");
        const std::string journal = dir.path() + "/killed" + std::to_string(n) + ".jrnl";
        ASSERT_EQ(Renumber(folder, journal, n), postest::kKilledAtWrite);
        Open(folder, journal);
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Resume();   // a kill after the run's end (closing the tables) leaves none
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_EQ(runner.Resume(), 0);   // nothing left, nothing twice
        dm.reset();
        EXPECT_EQ(Image(folder), image);
        EXPECT_EQ(BugLog().find("no record of"), std::string::npos);
        if (HasFailure()) break;
    }
}

} // namespace
