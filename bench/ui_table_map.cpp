// The table map of one area with 49 tables (every state, the four shapes, captions that
// must shrink to fit, clocks of tables open for a while), painted by the tables screen,
// against a bare QPainter loop drawing 49 rectangles with their names on the same pixmap,
// in paired rounds. Prints the paired ratios and "ratio: N" (the median; goal: at most 5).
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchHub.h"
#include "PairedRatio.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "ui/tender/Suspend.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/ui_table_map_bench.XXXXXX";
    const std::string root = mkdtemp(tmpl);
    const std::string terminal = JoinPath(root, "terminal");
    const std::string data = JoinPath(root, "data");
    std::filesystem::create_directory(terminal);
    setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
    setenv("POS_COMMON_DATA", terminal.c_str(), 1);
    const TDateTime now = EncodeDateTime(2026, 12, 14, 19, 30);
    TClock::SetFixed(now);
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(data, o);

    QApplication app(argc, argv);
    {
        TPosGlobals hub;
        PosGlobals = &hub;
        QuietHub(hub, data);
        hub.CreateGlobals(true);
        if (Ini) Ini->WriteBool("Options", "ColorTableState", true);

        TfSuspendForm form;
        form.Box->resize(940, 480);
        TTableSlots& tables = form.SlotsForTest();
        for (int i = 0; i < kTableSlots; ++i) {
            TTableSlot& s = tables[static_cast<size_t>(i)];
            s.Name = "T" + std::to_string(i + 1);
            s.State = kTableStates[i % 7];
            s.Shape = static_cast<uint8_t>(i % 4);
            s.Left = (i % 8) * 116;
            s.Top = (i / 8) * 78;
            s.Width = s.Shape == tsSquare || s.Shape == tsRound ? 70 : 112;
            s.Height = 70;
            s.Caption = i % 3 == 0 ? "A VERY LONG PARTY NAME <LATE>" : i % 3 == 1 ? "SMITH" : ".";
            s.Time = TDateTime(now.Value - (i % 5) * 20.0 / 1440);
            s.Covers = i % 6;
        }
        QPixmap canvas(form.Box->size());
        auto map = [&] {
            QPainter p(&canvas);
            form.BoxPaint(p);
        };
        auto bare = [&] {
            QPainter p(&canvas);
            p.fillRect(canvas.rect(), Qt::lightGray);
            for (const TTableSlot& s : tables) {
                p.drawRect(s.Left, s.Top, s.Width, s.Height);
                p.drawText(s.Left + 4, s.Top + 16, QString::fromLatin1(s.Name.c_str()));
            }
        };
        map();
        // 20 paints a side per round: one paint is shorter than the clock's resolution allows.
        const TPairedRatio r = PairedRatio(
            "49 tables, the map against bare rectangles and names",
            [&] { for (int k = 0; k < 20; ++k) map(); }, [&] { for (int k = 0; k < 20; ++k) bare(); }, 15);
        std::printf("map against bare:\nratio: %.2f\n", r.Median);
        PosGlobals = nullptr;
    }
    std::filesystem::remove_all(root);
    return 0;
}
