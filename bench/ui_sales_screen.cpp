// 200 item codes sold through the real sales screen (key presses through the application's
// key hook into the sell grid, Enter, the event loop's paint after each line) against the same
// 200 codes sold by TPosMain.SellCode on a grid that only keeps texts, in the same run.
// Prints "ratio: N" (screen / controller alone; the goal is at most 3).
#include <QApplication>
#include <QKeyEvent>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "BenchHub.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "ui/sale/Main.h"

namespace {

constexpr int kCodes = 200;

// A grid that keeps the cell texts and nothing else.
class TTextGrid : public TSaleGridView {
public:
    int RowCount() const override { return FRows; }
    void SetRowCount(int Count) override { FRows = Count; }
    std::string Cell(int Col, int Row) const override {
        auto it = FCells.find({Col, Row});
        return it == FCells.end() ? std::string() : it->second;
    }
    void SetCell(int Col, int Row, const std::string& Text) override { FCells[{Col, Row}] = Text; }
    int Row() const override { return FRow; }
    void SetRow(int Row) override { FRow = Row; }
    int Col() const override { return FCol; }
    void SetCol(int Col) override { FCol = Col; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetTotalText(const std::string&) override {}
    void SetItemCountText(const std::string&) override {}
    void ShowChangePanel(bool, const std::string&) override {}
    void SetTableLabel(const std::string&) override {}

private:
    std::map<std::pair<int, int>, std::string> FCells;
    int FRows = 0, FRow = 0, FCol = 0;
};

std::string Code(int i) { return std::to_string(1 + i % 12); }

void Press(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void Require(TPosMain& c, TSaleGridView& grid) {
    c.SellGrid = &grid;
    static int vip = 0;
    c.CM_VIP = &vip;
    c.OnSetStatusMsgEvent = [](TStatMsg) {};
    c.OnShowItemInfo = [](const std::string&) {};
    c.OnSearchPLU = [](const std::string&) {};
    c.OnGetWeight = [] { return Currency(); };
    c.OnCountDown = [] {};
    c.OnJournal = [](const std::string&) {};
    c.OnRedrawMenu = [] {};
    c.OnShowPopupMenu = [](TPosMenuItem*) {};
    c.OnHidePopupMenu = [] {};
    c.OnClerkPassword = [](const TPermArray&) { return true; };
    c.OnManagerPassword = [](const TPermArray&) { return true; };
    c.OnChangeClerk = [] {};
    c.OnHospitalityDone = [] {};
    c.OnNewFreqShopper = [] {};
    c.OnGetFrequentShopper = [] { return std::string(); };
    c.OnSetFrequentShopper = [](const std::string&) {};
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/ui_sales_screen_bench.XXXXXX";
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
        hub.CreateGlobals(true);
        hub.TerminalID = "001";
        TDM dm;
        dm.SetDataPath(data);
        dm.OnGetStoreNumber = [] { return std::string("100"); };
        DM = &dm;
        TDMS dms;
        dms.OnGetItemTable = [&] { return JoinPath(data, "PLU__100.DBF"); };
        dms.OnGetStoreNumber = [] { return std::string("100"); };
        dms.Refresh(false, false);
        DMS = &dms;
        SaleHooks.StoreNumber = [] { return std::string("100"); };

        // The controller alone on the text grid.
        TTextGrid textGrid;
        auto alone = std::make_unique<TPosMain>();
        Require(*alone, textGrid);
        // The screen, shown offscreen, with its key hook.
        auto screen = std::make_unique<TfMain>();
        fMain = screen.get();
        InstallKeyRouter();
        screen->show();
        screen->activateWindow();
        QApplication::processEvents();

        auto byController = [&] {
            MainController = alone.get();
            alone->ResetForNewSale();
            for (int i = 0; i < kCodes; ++i) alone->SellCode(Code(i));
        };
        auto byScreen = [&] {
            MainController = &screen->PosMain();
            screen->PosMain().ResetForNewSale();
            screen->ID_Sell->setFocus();
            for (int i = 0; i < kCodes; ++i) {
                QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : screen->ID_Sell;
                for (char ch : Code(i)) Press(w, ch, QString(QChar(ch)));
                Press(w, Qt::Key_Return);
                // The event loop's turn after the key: the changed cells are painted.
                QApplication::processEvents();
            }
        };
        byController();
        byScreen();
        if (CurrentSale->ItemCount() != kCodes) std::fprintf(stderr, "the screen sold %d lines\n", CurrentSale->ItemCount());

        constexpr int kRounds = 5;
        double ours = 1e300, bare = 1e300;
        for (int r = 0; r < kRounds; ++r) {
            auto a = std::chrono::steady_clock::now();
            byScreen();
            ours = std::min(ours, Seconds(a));
            auto b = std::chrono::steady_clock::now();
            byController();
            bare = std::min(bare, Seconds(b));
        }
        std::printf("%d codes through the sales screen: %.1f ms; by TPosMain.SellCode on a text grid: %.1f ms "
                    "(best of %d)\n",
                    kCodes, ours * 1e3, bare * 1e3, kRounds);
        std::printf("ratio: %.2f\n", ours / bare);

        MainController = nullptr;
        fMain = nullptr;
        screen.reset();
        alone.reset();
        SaleHooks = TSaleHooks();
        DMS = nullptr;
        DM = nullptr;
        PosGlobals = nullptr;
    }
    std::filesystem::remove_all(root);
    return 0;
}
