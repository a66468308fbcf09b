// 200 item codes sold through the real sales screen (key presses through the application's
// key hook into the sell grid, Enter, the event loop's paint after each line) against its
// bare floor, in paired rounds: a bare widget's paint through the event loop of what each
// sold line changes on the screen, the two rows (the new line and the entry row below it)
// and the total box, with QPainter (no model, no view), from texts taken once before the
// rounds (no project code in the floor). "ratio: N" is the screen against that floor (goal
// at most 2); under "info:", the screen against the sale alone (TPosMain.SellCode on a
// grid that keeps texts) and the sale alone a line.
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <array>
#include <algorithm>

#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/zelCards.h"
#include "BenchHub.h"
#include "BenchSaleController.h"
#include "PairedRatio.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "ui/sale/Main.h"
#include "ui/sale/PanelCache.h"

namespace {

constexpr int kCodes = 200;

std::string Code(int i) { return std::to_string(1 + i % 12); }

// The bare paint: a widget of the grid's size with the total box below it, keeping the
// texts of its rows; Sold sets a line's texts and the total and asks for the two rows and
// the box to be painted, which the event loop's turn does with plain drawText calls.
class TBarePaint : public QWidget {
public:
    TBarePaint(QSize Grid, int RowHeight, std::vector<int> Widths, const QFont& GridFont, const QFont& TotalFont,
               QSize Total)
        : FGrid(Grid), FRowHeight(RowHeight), FWidths(std::move(Widths)), FGridFont(GridFont), FTotalFont(TotalFont),
          FTotal(0, Grid.height(), Total.width(), Total.height()) {
        resize(std::max(Grid.width(), Total.width()), Grid.height() + Total.height());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Reset() { FLines.clear(); }
    // Moving: once the rows are full, the rows above the new line are moved up a row (a
    // bare scroll of the widget's image), so the picture is the screen's; without it the
    // rows above keep the lines they showed.
    bool Moving = false;
    void Sold(const std::array<QString, 8>& Line, const QString& Total) {
        FLines.push_back(Line);
        FTotalText = Total;
        const int shown = FGrid.height() / FRowHeight - 2;   // the header and the entry row
        const int at = std::min<int>(static_cast<int>(FLines.size()), shown);   // the new line's row
        if (Moving && static_cast<int>(FLines.size()) > shown)
            scroll(0, -FRowHeight, QRect(0, 2 * FRowHeight, FGrid.width(), (shown - 1) * FRowHeight));
        update(QRect(0, at * FRowHeight, FGrid.width(), 2 * FRowHeight));
        update(FTotal);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const int shown = FGrid.height() / FRowHeight - 2;
        const int first = std::max(0, static_cast<int>(FLines.size()) - shown);
        p.setFont(FGridFont);
        for (int row = 1; row * FRowHeight < FGrid.height(); ++row) {
            const QRect band(0, row * FRowHeight, FGrid.width(), FRowHeight);
            if (!e->region().intersects(band)) continue;
            p.fillRect(band, Qt::white);
            const int line = first + row - 1;
            int x = 0;
            for (size_t c = 0; c < FWidths.size(); ++c) {
                const QRect cell(x, band.top(), FWidths[c], FRowHeight);
                p.setPen(Qt::lightGray);
                p.drawLine(cell.topRight(), cell.bottomRight());
                p.setPen(Qt::black);
                if (line < static_cast<int>(FLines.size()) && c < 8)
                    p.drawText(cell.adjusted(2, 0, -2, 0), (c == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                               FLines[static_cast<size_t>(line)][c]);
                x += FWidths[c];
            }
        }
        if (e->region().intersects(FTotal)) {
            p.fillRect(FTotal, Qt::black);
            p.setPen(Qt::yellow);
            p.setFont(FTotalFont);
            p.drawText(FTotal.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, FTotalText);
        }
    }

private:
    QSize FGrid;
    int FRowHeight;
    std::vector<int> FWidths;
    QFont FGridFont, FTotalFont;
    QRect FTotal;
    QString FTotalText;
    std::vector<std::array<QString, 8>> FLines;
};

void Press(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_NO_GLIB", "1", 1);   // the event loop the program runs (GLib's is the finger reader's)
    const std::string root = MakeSaleStore("ui_sales_screen_bench");
    const std::string data = JoinPath(root, "data");

    QApplication app(argc, argv);
    {
        TPosGlobals hub;
        QuietTerminal(hub, data);
        TDM dm;
        UseDataModule(dm, data);
        TDMS dms;
        UseSaleStore(dms, data);

        // The controller alone on the text grid.
        TTextGrid textGrid;
        auto alone = std::make_unique<TPosMain>();
        AnswerSaleEvents(*alone, textGrid);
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
        // The floor: the bare paint of what each sold line changes on the screen, the two
        // rows and the total, with the texts the sale alone gave (taken once, untimed).
        std::vector<int> widths;
        for (int c = 0; c < screen->ID_Sell->model()->columnCount(); ++c) widths.push_back(screen->ID_Sell->columnWidth(c));
        TBarePaint bare(screen->ID_Sell->size(), screen->ID_Sell->verticalHeader()->defaultSectionSize(), widths,
                        screen->ID_Sell->font(), screen->ID_Total->font(), screen->ID_Total->size());
        bare.show();
        std::vector<std::array<QString, 8>> soldLines;
        std::vector<QString> soldTotals;
        auto byBarePaint = [&] {
            bare.Reset();
            for (size_t i = 0; i < soldLines.size(); ++i) {
                bare.Sold(soldLines[i], soldTotals[i]);
                QApplication::processEvents();
            }
        };
        MainController = alone.get();
        alone->ResetForNewSale();
        for (int i = 0; i < kCodes; ++i) {
            alone->SellCode(Code(i));
            const int row = textGrid.RowCount() - 2;   // the line just sold, above the entry row
            std::array<QString, 8> line;
            for (int c = 0; c < 8; ++c) line[static_cast<size_t>(c)] = QString::fromStdString(textGrid.Cell(c, row));
            soldLines.push_back(line);
            soldTotals.push_back(QString::fromStdString(FormatMoneyDec(SaleMoney->CalcTotal(), false)));
        }
        byController();
        if (CurrentSale->ItemCount() != kCodes) std::fprintf(stderr, "the controller sold %d lines\n", CurrentSale->ItemCount());
        byScreen();
        if (CurrentSale->ItemCount() != kCodes) std::fprintf(stderr, "the screen sold %d lines\n", CurrentSale->ItemCount());
        byBarePaint();

        std::printf("%d codes through the sales screen\n", kCodes);
        const TPairedRatio alike = PairedRatio("the screen against TPosMain.SellCode on a text grid", byScreen, byController);
        std::printf("info: the screen against the sale alone %.2f; the sale alone %.1f us a line, the screen %.1f us\n",
                    alike.Median, alike.FloorMedian * 1e6 / kCodes, alike.OursMedian * 1e6 / kCodes);
        // 15 rounds: beside two test suites a median of 7 moved by 0.15 from run to run.
        const TPairedRatio form =
            PairedRatio("the screen against the sale and a bare paint of its rows", byScreen, byBarePaint, 15);
        std::printf("info: the floor %.1f us a line\n", form.FloorMedian * 1e6 / kCodes);
        bare.Moving = true;
        const TPairedRatio moved = PairedRatio("the screen against a bare paint that also moves the rows up", byScreen,
                                               byBarePaint, 15);
        std::printf("info: the screen against a bare paint that also moves the rows up %.2f (that floor %.1f us a line)\n",
                    moved.Median, moved.FloorMedian * 1e6 / kCodes);
        bare.Moving = false;
        std::printf("ratio: %.2f\n", form.Median);

        MainController = nullptr;
        fMain = nullptr;
        screen.reset();
        alone.reset();
        ForgetSaleStore();
    }
    std::filesystem::remove_all(root);
    return 0;
}
