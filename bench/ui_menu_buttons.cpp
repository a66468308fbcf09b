// A page of 40 menu buttons (4 columns of 10 cells of the store's button size):
//  (a) cold: the menu loaded from the terminal's copy of the menu table and every face
//      rendered by the button painter;
//  (b) warm: the same page painted again (faces blitted, count-down looked up);
// each against a bare QPainter loop filling and captioning the same 40 cells on the same
// image, in the same run. Prints "ratio: N" for each (goals: cold at most 20, warm at most 3).
#include <QApplication>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bpl/menu/ZelMenu.h"
#include "BenchHub.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "ui/sale/MenuButton.h"

namespace {

constexpr int kButtons = 40, kColumns = 4;

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/ui_menu_buttons_bench.XXXXXX";
    const std::string root = mkdtemp(tmpl);
    const std::string terminal = JoinPath(root, "terminal");
    const std::string data = JoinPath(root, "data");
    std::filesystem::create_directory(terminal);
    setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
    setenv("POS_COMMON_DATA", terminal.c_str(), 1);
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(data, o);

    QApplication app(argc, argv);
    {
        TPosGlobals hub;
        PosGlobals = &hub;
        QuietHub(hub, data);
        CreatePosMenu = MakeZelMenu;
        hub.CreateGlobals(true);
        TZelMenu* menu = ZelMenu();
        if (!menu) {
            std::fprintf(stderr, "no menu model\n");
            return 1;
        }

        // Menu 00009: a title and 40 item buttons of every colour, written to the shared
        // table and copied beside the program.
        TPosMenuList page;
        for (int i = 0; i <= kButtons; ++i) {
            TPosMenuItem* item = menu->NewItem();
            item->MENU_NO = "00009";
            item->Title = i == 0 ? "Forty" : "Button " + std::to_string(i);
            item->PLU_NUM = std::to_string(i);
            item->L_PLU = i > 0;
            item->SetColours(0, i % 40);
            page.Add(item);
        }
        menu->SaveMenu(page, nullptr);
        menu->ReleaseItems(page);

        const int w = menu->GetButGap() + menu->GetButWid(), h = menu->GetButGap() + menu->GetButHgt();
        QImage canvas(kColumns * w, (kButtons / kColumns) * h, QImage::Format_RGB32);
        auto cell = [&](int i) { return QRect((i % kColumns) * w, (i / kColumns) * h, w, h); };
        TPosMenuItemPainter painter(*menu);
        auto paint = [&] {
            QPainter p(&canvas);
            for (int i = 1; i < static_cast<int>(page.size()); ++i) painter.Draw(*page[static_cast<size_t>(i)], p, cell(i - 1));
        };
        auto cold = [&] {
            menu->LoadMenu("00009", page);   // the items go back to the pool first: every face is new
            paint();
        };
        auto bare = [&] {
            QPainter p(&canvas);
            for (int i = 0; i < kButtons; ++i) {
                p.fillRect(cell(i), QColor(255, 255, 0));
                p.drawText(cell(i), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Button %1").arg(i + 1));
            }
        };
        cold();
        if (page.size() != kButtons + 1) std::fprintf(stderr, "loaded %zu buttons\n", page.size() - 1);

        constexpr int kRounds = 50;
        double coldBest = 1e300, warmBest = 1e300, bareBest = 1e300;
        for (int r = 0; r < kRounds; ++r) {
            auto a = std::chrono::steady_clock::now();
            cold();
            coldBest = std::min(coldBest, Seconds(a));
            auto b = std::chrono::steady_clock::now();
            paint();
            warmBest = std::min(warmBest, Seconds(b));
            auto c = std::chrono::steady_clock::now();
            bare();
            bareBest = std::min(bareBest, Seconds(c));
        }
        std::printf("%d buttons: cold (load and render) %.3f ms, warm (repaint) %.3f ms, bare fill and caption %.3f ms "
                    "(best of %d)\n",
                    kButtons, coldBest * 1e3, warmBest * 1e3, bareBest * 1e3, kRounds);
        std::printf("cold page against bare:\nratio: %.2f\n", coldBest / bareBest);
        std::printf("warm page against bare:\nratio: %.2f\n", warmBest / bareBest);
        menu->ReleaseItems(page);
        PosGlobals = nullptr;
    }
    std::filesystem::remove_all(root);
    return 0;
}
