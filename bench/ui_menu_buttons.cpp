// A page of 40 menu buttons (4 columns of 10 cells of the store's button size), in paired
// rounds (bench/PairedRatio.h), each side painting the page 20 times per round cold, 500
// times warm:
//  (a) cold: the menu loaded from the terminal's copy of the menu table and every face
//      rendered by the button painter, against a bare QPainter loop filling and captioning
//      the same 40 cells on the same image (goal at most 20);
//  (b) warm: the same page painted again (faces blitted, count-down looked up), against
//      bare blits of the same 40 faces to the same cells (goal at most 3).
// Prints "ratio: N" for each.
#include <QApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bpl/menu/ZelMenu.h"
#include "BenchHub.h"
#include "PairedRatio.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "ui/sale/MenuButton.h"

namespace {

constexpr int kButtons = 40, kColumns = 4, kColdPages = 20, kWarmPages = 500;

std::function<void()> Repeated(const std::function<void()>& f, int Pages) {
    return [f, Pages] {
        for (int i = 0; i < Pages; ++i) f();
    };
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
        // The warm floor: the faces the painter keeps, blitted where it blits them.
        auto blits = [&] {
            QPainter p(&canvas);
            for (int i = 1; i < static_cast<int>(page.size()); ++i)
                if (const QImage* face = MenuItemFace(*page[static_cast<size_t>(i)]))
                    p.drawImage(cell(i - 1).topLeft(), *face);
        };
        cold();
        if (page.size() != kButtons + 1) std::fprintf(stderr, "loaded %zu buttons\n", page.size() - 1);

        std::printf("%d buttons; a side paints the page %d times per round cold, %d times warm\n", kButtons, kColdPages,
                    kWarmPages);
        const TPairedRatio coldRatio = PairedRatio("cold page (load and render) against bare fill and caption",
                                                   Repeated(cold, kColdPages), Repeated(bare, kColdPages));
        std::printf("ratio: %.2f\n", coldRatio.Median);
        paint();
        const TPairedRatio warmRatio = PairedRatio("warm page (repaint) against bare blits of the same faces",
                                                   Repeated(paint, kWarmPages), Repeated(blits, kWarmPages));
        std::printf("ratio: %.2f\n", warmRatio.Median);
        menu->ReleaseItems(page);
        PosGlobals = nullptr;
    }
    std::filesystem::remove_all(root);
    return 0;
}
