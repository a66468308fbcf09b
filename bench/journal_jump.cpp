// Jumps in the journal viewer on a year's journal (mkstore --sales-days 365 --sales-per-day
// 200): the viewer opened on the journal, then a jump to a date and a jump to a sale number
// for each of 40 records spread over the year, each showing its record (money, lines, the
// grid's row); against its bare floor in the same run: POSDATE1's and POSNUMHD's pages
// read with pread from the root down to the same dates and numbers, and the record found
// read. Paired rounds (PairedRatio.h);
// prints "ratio: N" with the median ratio of the jumps. The time to open the viewer on the
// year is printed beside it. The store is made once under the build folder.
// Usage: bench_journal_jump [--sales-days N] [--sales-per-day N] [--rounds N]
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BareDbf.h"
#include "BenchHub.h"
#include "PairedRatio.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/DateTime.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/reports/Journal.h"

namespace {

namespace fs = std::filesystem;

struct TTarget {
    int Year, Month, Day;
    std::string DateKey, Number;
};

// 40 records spread over the journal: their dates and numbers.
std::vector<TTarget> Targets(const std::string& data) {
    TDbfTable t;
    t.SetDatabaseName(data);
    t.SetTableName("POSHEAD.DBF");
    t.SetReadOnly(true);
    t.Open();
    std::vector<TTarget> out;
    const uint32_t count = t.RecordCount();
    for (uint32_t i = 0; i < 40 && count; ++i) {
        t.GoTo(1 + static_cast<uint32_t>((uint64_t(i) * 7919 + 13) % count));
        const TDateTime d = t.FieldByName("INVDATE").AsDateTime();
        const TDateParts p = DecodeDate(d);
        out.push_back({p.Year, p.Month, p.Day, DateToDbf(d), t.FieldByName("NUMBER").AsString()});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    TYearOptions o;
    o.Items = 1000;   // the journal is what is measured; the items only feed the sales
    int rounds = 7;
    if (!IntOptions(argc, argv, {{"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &rounds}},
                    "bench_journal_jump [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // a year's store is kept apart from smaller ones made to try the benchmark
    const fs::path dir = BenchFolder("journal_jump" + YearSuffix(o));
    try {
        const std::string data = YearStore(dir, o);
        const std::vector<TTarget> targets = Targets(data);
        QApplication app(argc, argv);
        TPosGlobals hub;
        QuietTerminal(hub, data);
        TDM dm;
        UseDataModule(dm, data);

        // the journal's tables as the viewer opens them
        TDMTable& h = dm.tPosHead;
        h.Open();
        dm.tejPosLine.IndexName = "POSNUMLN";
        dm.tejPosLine.Open();
        std::unique_ptr<TfJournalView> form;
        auto open = [&] {
            form.reset();
            form = std::make_unique<TfJournalView>();
            form->eSaleNumChange();
            h.Last();
            form->ShowRecord();
            form->show();
            QApplication::processEvents();
        };
        size_t shown = 0;
        auto jumps = [&] {
            for (const TTarget& t : targets) {
                form->JumpToDate(t.Year, t.Month, t.Day);
                form->eSaleNum->setText(QString::fromStdString(zeldata::TrimText(t.Number)));
                form->btnJumpNumClick();
                shown += h.FieldByName("NUMBER").AsString() == t.Number;
            }
            QApplication::processEvents();
        };

        // the floor: the index pages read raw from the root down, the record found read raw
        TBareDbf bare(data + "/POSHEAD.DBF");
        TBareNtx byDate(data + "/POSDATE1.NTX"), byNumber(data + "/POSNUMHD.NTX");
        const TBareDbf::TField& total = bare.Field("INVTOTAL");
        size_t sink = 0;
        std::string rec;
        auto seeks = [&] {
            for (const TTarget& t : targets) {
                if (const uint32_t r = byDate.Seek(t.DateKey)) {
                    bare.Read(r, rec);
                    sink += BareText(rec.data(), total).size();
                }
                if (const uint32_t r = byNumber.Seek(t.Number)) {
                    bare.Read(r, rec);
                    sink += BareText(rec.data(), total).size();
                }
            }
        };

        std::printf("%u records in the journal, %zu targets\n", h.RecordCount(), targets.size());
        const double opened = SecondsOf(open);
        std::printf("the viewer opened on the year in %.1f ms (%d rows)\n", opened * 1e3, form->DBGrid1->model()->rowCount());
        jumps();
        seeks();
        const TPairedRatio r = PairedRatio("40 jumps to a date and to a number against bare NTX seeks", jumps, seeks, rounds);
        std::printf("jumps that landed on their sale: %zu of %zu (%zu)\n", shown / (rounds + 1), targets.size(), sink % 10);
        std::printf("ratio: %.2f\n", r.Median);
        form.reset();
        dm.tejPosLine.Close();
        h.Close();
        DM = nullptr;
        PosGlobals = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_journal_jump: %s\n", e.what());
        return 1;
    }
    return 0;
}
