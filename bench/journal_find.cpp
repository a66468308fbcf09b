// The journal viewer's cheque find on a year's journal (mkstore --sales-days 365
// --sales-per-day 200, the store journal_jump makes): a cheque number in no record, then
// the find cleared, against its bare floor in the same run: POSHEAD read with pread in
// 64 KB blocks and the CHQ_NUM column compared on each record. Paired rounds
// (PairedRatio.h); "ratio: N", the median.
// Usage: bench_journal_find [--sales-days N] [--sales-per-day N] [--rounds N]
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BareDbf.h"
#include "BenchHub.h"
#include "PairedRatio.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/reports/Journal.h"

int main(int argc, char** argv) {
    TYearOptions o;
    o.Items = 1000;   // the journal is what is measured; the items only feed the sales
    int rounds = 7;
    if (!IntOptions(argc, argv, {{"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &rounds}},
                    "bench_journal_find [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::filesystem::path dir = BenchFolder("journal_jump" + YearSuffix(o));   // journal_jump's store
    try {
        const std::string data = YearStore(dir, o);
        QApplication app(argc, argv);
        TPosGlobals hub;
        QuietTerminal(hub, data);
        TDM dm;
        UseDataModule(dm, data);
        TDMTable& h = dm.tPosHead;
        h.Open();
        dm.tejPosLine.IndexName = "POSNUMLN";
        dm.tejPosLine.Open();
        auto form = std::make_unique<TfJournalView>();
        form->eSaleNumChange();
        h.Last();
        form->ShowRecord();
        form->show();
        QApplication::processEvents();
        form->cbFilter->setCurrentIndex(1);
        size_t rows = 0;
        auto find = [&] {
            form->eSaleNum->setText("987654321");
            form->btnJumpNumClick();
            rows += form->DBGrid1->model()->rowCount();
        };

        TBareDbf bare(data + "/POSHEAD.DBF");
        const TBareDbf::TField& cheque = bare.Field("CHQ_NUM");
        size_t matched = 0;
        auto scan = [&] {
            bare.Scan([&](const char* r, uint32_t) {
                matched += std::string_view(r + cheque.Offset, cheque.Width).substr(0, 9) == "987654321";
            });
        };
        find();
        scan();
        const TPairedRatio r = PairedRatio("a cheque find in no record against a bare scan of CHQ_NUM", find, scan, rounds);
        std::printf("%u records, %zu rows found, %zu matched\n", h.RecordCount(), rows, matched);
        std::printf("ratio: %.2f\n", r.Median);
        form.reset();
        dm.tejPosLine.Close();
        h.Close();
        DM = nullptr;
        PosGlobals = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_journal_find: %s\n", e.what());
        return 1;
    }
    return 0;
}
