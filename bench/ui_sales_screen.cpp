// 200 item codes sold through the real sales screen (key presses through the application's
// key hook into the sell grid, Enter, the event loop's paint after each line) against its
// bare floor, in paired rounds: a bare widget's paint through the event loop of what each
// sold line changes on the screen, with QPainter (no model, no view), placed where the
// screen's rows lie and with the texts the screen showed for them, taken once from an
// untimed sale on the screen (no project code in the floor). Once its rows are full, a
// sold line must move the rows above the new line up a row to show it at the foot; the
// floor does the same bare move (QWidget::scroll) and then paints the two rows (the new
// line and the entry row below it) and the total box, so its picture is the screen's.
// "ratio: N" is the screen against that floor (goal at most 2). Under "info:": the screen
// against the same floor without the move (it leaves the rows above showing lines the
// sale scrolled past, a picture the screen never shows, so it is not the goal's floor),
// and against the sale alone (TPosMain.SellCode on a grid that keeps texts).
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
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
#include "ui/services/AnsiText.h"

namespace {

constexpr int kCodes = 200;

std::string Code(int i) { return std::to_string(1 + i % 12); }

// One cell as the screen shows it: its text and where it sits in the cell.
struct TShownCell {
    QString Text;
    Qt::Alignment Align;
    int Indent = 2;
};
using TShownLine = std::array<TShownCell, 8>;

// The bare paint: a widget of the grid's size with the total box below it, keeping the
// texts of its rows; Sold sets a line's texts and the total and asks for the two rows and
// the box to be painted, which the event loop's turn does with plain fills and drawText.
// Its rows lie as the screen's do: under the grid's header, from the top until the entry
// row reaches the bottom, then with the entry row kept at the bottom; the entry row's code
// cell is highlighted.
class TBarePaint : public QWidget {
public:
    TBarePaint(QSize Grid, int Top, int RowHeight, std::vector<int> Widths, const QFont& GridFont,
               const QFont& TotalFont, QSize Total, QColor Highlight)
        : FWidth(Grid.width()), FTop(Top), FBottom(Grid.height()), FRowHeight(RowHeight), FWidths(std::move(Widths)),
          FGridFont(GridFont), FTotalFont(TotalFont), FTotal(0, Grid.height(), Total.width(), Total.height()),
          FHighlight(Highlight) {
        resize(std::max(Grid.width(), Total.width()), Grid.height() + Total.height());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void Reset() { FLines.clear(); }
    // Moving: once the rows are full, the rows above the new line are moved up (a bare
    // scroll of the widget's image), so the picture is the screen's; without it the rows
    // above keep the lines they showed.
    bool Moving = false;
    void Sold(const TShownLine& Line, const QString& Total) {
        const int was = Offset();
        FLines.push_back(Line);
        FTotalText = Total;
        const int lines = static_cast<int>(FLines.size());
        const int top = RowTop(lines - 1), dy = was - Offset();
        if (Moving && dy != 0 && top > FTop)
            scroll(0, dy, QRect(0, FTop, FWidth, std::min(top - FTop - dy, FBottom - FTop)));
        update(QRect(0, top, FWidth, 2 * FRowHeight) & QRect(0, FTop, FWidth, FBottom - FTop));
        update(FTotal);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const int lines = static_cast<int>(FLines.size());
        p.setFont(FGridFont);
        p.setClipRect(QRect(0, FTop, FWidth, FBottom - FTop));
        for (int line = 0; line <= lines; ++line) {
            const QRect band(0, RowTop(line), FWidth, FRowHeight);
            if (band.bottom() < FTop || !e->region().intersects(band)) continue;
            p.fillRect(band, Qt::white);
            int x = 0;
            for (size_t c = 0; c < FWidths.size(); ++c) {
                if (FWidths[c] <= 0) continue;
                const QRect cell(x, band.top(), FWidths[c] - 1, FRowHeight - 1);
                p.fillRect(QRect(cell.right() + 1, band.top(), 1, FRowHeight), Qt::lightGray);
                if (line == lines && c == 2) p.fillRect(cell, FHighlight);
                if (line < lines) {
                    const TShownCell& shown = FLines[static_cast<size_t>(line)][c];
                    p.setPen(Qt::black);
                    p.drawText(cell.adjusted(shown.Indent, 0, -shown.Indent, 0), shown.Align, shown.Text);
                }
                x += FWidths[c];
            }
            p.fillRect(QRect(0, band.bottom(), FWidth, 1), Qt::lightGray);
        }
        p.setClipping(false);
        if (e->region().intersects(FTotal)) {
            p.fillRect(FTotal, Qt::white);
            p.setPen(Qt::black);
            p.setFont(FTotalFont);
            p.drawText(FTotal.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, FTotalText);
        }
    }

private:
    // How far the rows are scrolled up: the entry row kept at the bottom once they fill it.
    int Offset() const {
        return std::max(0, (static_cast<int>(FLines.size()) + 1) * FRowHeight - (FBottom - FTop));
    }
    int RowTop(int Line) const { return FTop + Line * FRowHeight - Offset(); }
    int FWidth, FTop, FBottom, FRowHeight;
    std::vector<int> FWidths;
    QFont FGridFont, FTotalFont;
    QRect FTotal;
    QColor FHighlight;
    QString FTotalText;
    std::vector<TShownLine> FLines;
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
        // A line is shown on the grid of the controller selling it: the hook as the last made
        // controller set it would write the sale alone's lines into the screen's grid.
        SaleHooks.Grid = [] { return MainController ? MainController->SellGrid : nullptr; };

        auto byController = [&] {
            MainController = alone.get();
            alone->ResetForNewSale();
            for (int i = 0; i < kCodes; ++i) alone->SellCode(Code(i));
        };
        // Each code typed into the sell grid and entered, then the event loop's turn, which
        // paints the changed cells; AfterLine, when given, runs after that turn.
        auto sellOnScreen = [&](const std::function<void()>& AfterLine) {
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
                QApplication::processEvents();
                if (AfterLine) AfterLine();
            }
        };
        auto byScreen = [&] { sellOnScreen({}); };
        // The floor: the bare paint of what each sold line changes on the screen, the two
        // rows and the total, with the texts the screen showed for them, taken once from an
        // untimed sale on the screen (each cell as it looks, the total box's text).
        std::vector<TShownLine> soldLines;
        std::vector<QString> soldTotals;
        sellOnScreen([&] {
            const int row = screen->ID_Sell->RowCount() - 2;   // the line just sold, above the entry row
            TShownLine line;
            for (int c = 0; c < 8; ++c) {
                const TCellLook look = screen->ID_Sell->OnLook(c, row);
                line[static_cast<size_t>(c)] = {AnsiToQ(look.Text), look.Align, look.Indent};
            }
            soldLines.push_back(line);
            soldTotals.push_back(screen->ID_Total->text());
        });
        // Its rows where the screen's lie, now that it has laid itself out.
        std::vector<int> widths;
        for (int c = 0; c < screen->ID_Sell->model()->columnCount(); ++c)
            widths.push_back(screen->ID_Sell->isColumnHidden(c) ? 0 : screen->ID_Sell->columnWidth(c));
        const QWidget* view = screen->ID_Sell->viewport();
        TBarePaint bare(QSize(view->width(), view->geometry().bottom() + 1), view->geometry().top(),
                        screen->ID_Sell->verticalHeader()->defaultSectionSize(), widths, screen->ID_Sell->font(),
                        screen->ID_Total->font(), screen->ID_Total->size(), screen->ID_Sell->palette().highlight().color());
        bare.show();
        auto byBarePaint = [&] {
            bare.Reset();
            for (size_t i = 0; i < soldLines.size(); ++i) {
                bare.Sold(soldLines[i], soldTotals[i]);
                QApplication::processEvents();
            }
        };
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
        bare.Moving = true;
        const TPairedRatio form =
            PairedRatio("the screen against a bare paint that moves the rows up and paints them", byScreen,
                        byBarePaint, 15);
        std::printf("info: the floor %.1f us a line\n", form.FloorMedian * 1e6 / kCodes);
        bare.Moving = false;
        const TPairedRatio still =
            PairedRatio("the screen against a bare paint of the rows that does not move them", byScreen, byBarePaint, 15);
        std::printf("info: the screen against a bare paint that does not move the rows %.2f (that floor %.1f us a line)\n",
                    still.Median, still.FloorMedian * 1e6 / kCodes);
        std::printf("ratio: %.2f\n", form.Median);

        // POS_BENCH_PICTURES=DIR: what each side left on its window after the sale (untimed),
        // from the window's image as shown, not painted again whole.
        if (const char* dir = std::getenv("POS_BENCH_PICTURES")) {
            auto shown = [](QWidget& w) { return w.screen()->grabWindow(w.winId()); };
            byScreen();
            shown(*screen).save(QString::fromLocal8Bit(dir) + "/screen.png");
            for (bool moving : {false, true}) {
                bare.Moving = moving;
                byBarePaint();
                shown(bare).save(QString::fromLocal8Bit(dir) + (moving ? "/floor_moving.png" : "/floor.png"));
            }
            bare.Moving = false;
        }

        MainController = nullptr;
        fMain = nullptr;
        screen.reset();
        alone.reset();
        ForgetSaleStore();
    }
    std::filesystem::remove_all(root);
    return 0;
}
