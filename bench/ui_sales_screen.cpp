// 200 item codes sold through the real sales screen (key presses through the application's
// key hook into the sell grid, Enter, the event loop's paint after each line) against two
// floors, in paired rounds: the same 200 codes sold by TPosMain.SellCode on a grid that only
// keeps texts (what the form adds to the controller; goal at most 3), and the bare floor, a
// plain QTableView over a QStandardItemModel of the grid's size appending the same rows with
// the same paint after each.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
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
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/zelCards.h"
#include "BenchHub.h"
#include "PairedRatio.h"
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
    setenv("QT_NO_GLIB", "1", 1);   // the event loop the program runs (GLib's is the finger reader's)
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
        QuietTerminal(hub, data);
        TDM dm;
        UseDataModule(dm, data);
        TDMS dms;
        dms.OnGetItemTable = [&] { return JoinPath(data, "PLU__100.DBF"); };
        dms.OnGetStoreNumber = [] { return std::string("100"); };
        dms.Refresh(false, false);
        DMS = &dms;
        SaleHooks.StoreNumber = [] { return std::string("100"); };
        SetupLinks.StoreNumber = [] { return std::string("100"); };
        if (Clerk) Clerk->SetClerk("1");   // nothing is sold without a clerk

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
        screen->FocusSellGrid();
        screen->ID_Sell->setFocus();
        QApplication::processEvents();

        auto byController = [&] {
            MainController = alone.get();
            alone->ResetForNewSale();
            for (int i = 0; i < kCodes; ++i) alone->SellCode(Code(i));
        };
        auto byScreen = [&] {
            MainController = &screen->PosMain();
            screen->PosMain().ResetForNewSale();
            // The floor's window took the activation: keys reach the screen only when it has it.
            screen->activateWindow();
            QApplication::processEvents();
            screen->ID_Sell->setFocus();
            for (int i = 0; i < kCodes; ++i) {
                QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : screen->ID_Sell;
                for (char ch : Code(i)) Press(w, ch, QString(QChar(ch)));
                Press(w, Qt::Key_Return);
                // The event loop's turn after the key: the changed cells are painted.
                QApplication::processEvents();
            }
        };
        // The bare floor: a plain table view of the grid's size in a window of its own, one
        // row appended per code with a sold line's texts, painted by the event loop's turn.
        QTableView plain;
        plain.resize(screen->ID_Sell->size());
        plain.setFont(screen->ID_Sell->font());
        plain.verticalHeader()->hide();
        plain.show();
        QStandardItemModel rows(0, 8);
        plain.setModel(&rows);
        auto byPlainView = [&] {
            rows.removeRows(0, rows.rowCount());
            for (int i = 0; i < kCodes; ++i) {
                QList<QStandardItem*> line;
                for (const char* t : {"1", "ITEM DESCRIPTION", "1", "2.50", "", "", "", ""}) line << new QStandardItem(QString::fromLatin1(t));
                line[0]->setText(QString::fromStdString(Code(i)));
                rows.appendRow(line);
                plain.scrollTo(rows.index(i, 0));
                QApplication::processEvents();
                if (getenv("DBG") && i < 3) std::fprintf(stderr, "after %d: focus %s items %d active %s modal %s\n", i, QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none", CurrentSale->ItemCount(), QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none", QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none");
            }
        };
        byController();
        if (CurrentSale->ItemCount() != kCodes) std::fprintf(stderr, "the controller sold %d lines\n", CurrentSale->ItemCount());
        byScreen();
        if (CurrentSale->ItemCount() != kCodes) std::fprintf(stderr, "the screen sold %d lines\n", CurrentSale->ItemCount());
        byPlainView();

        std::printf("%d codes through the sales screen\n", kCodes);
        PairedRatio("the screen against a plain table view appending the rows", byScreen, byPlainView);
        const TPairedRatio form = PairedRatio("the screen against TPosMain.SellCode on a text grid", byScreen, byController);
        std::printf("ratio: %.2f\n", form.Median);

        MainController = nullptr;
        fMain = nullptr;
        screen.reset();
        alone.reset();
        SaleHooks = TSaleHooks();
        SetupLinks = TSetupLinks();
        DMS = nullptr;
        DM = nullptr;
        PosGlobals = nullptr;
    }
    std::filesystem::remove_all(root);
    return 0;
}
