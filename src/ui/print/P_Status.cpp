/*
 * Shows a modal list of printers with an icon and status text for each, and refreshes it about
 * every two seconds. Timer1Timer copies the printer grid into a hidden table and gives the visible
 * list the same number of blank items. The delegate paints item n from table row n, so the two
 * must stay in step. Cell, StatusIcon and StatusLines read that table and turn the status word in
 * column 4 into what is drawn. The first refresh must be called by hand, as it also starts the
 * timer.
 */
#include "ui/print/P_Status.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/print/ZelPrint.h"
#include "common/MiniAwk.h"
#include "ui/services/AnsiText.h"

namespace {

// Columns 0 to 7. Timer1Timer indexes the filled rows up to this count, so each needs at least
// eight entries.
constexpr int kColumns = 8;
constexpr int kItemHeight = 48;

// Searching backwards from position 0 can match only at the start, so "PRINTING" passes for
// "PRINT" while "NOT PRINT" fails. Case matters.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Kind must be 0 to 3, in StatusIcon's numbering: green idle, blue printing, grey offline or
// initialising, red error.
QPixmap Icon(int Kind) {
    static const QColor colours[] = {QColor(0, 160, 0), QColor(0, 90, 220), QColor(150, 150, 150), QColor(210, 0, 0)};
    QPixmap p(32, 32);
    // A new pixmap's contents are undefined until it is filled.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(235, 235, 235));
    g.drawRect(4, 10, 24, 14);          // the printer's body
    g.setBrush(Qt::white);
    g.drawRect(9, 3, 14, 8);            // paper in
    g.drawRect(9, 24, 14, 6);           // paper out
    g.setBrush(colours[Kind]);
    g.drawEllipse(QPointF(23, 17), 4, 4);
    return p;
}

// The list items carry no text; the row number is the only link to the data, which is fetched from
// the form at each paint.
class TItemPainter : public QStyledItemDelegate {
public:
    explicit TItemPainter(TfPrinterStatus& Form) : QStyledItemDelegate(&Form), FForm(Form) {}
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
        return QSize(o.rect.width(), kItemHeight);
    }
    void paint(QPainter* g, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        const int row = index.row();
        const QRect r = o.rect;
        g->save();
        g->fillRect(r, Qt::white);
        const bool error = StartsWith(FForm.Cell(row, 4), "ERROR");
        QFont bold = o.font;
        bold.setBold(true);
        bold.setUnderline(true);
        g->setFont(bold);
        g->setPen(Qt::black);
        // An error row has two status lines under its title instead of one, so it starts higher to
        // fit the 48 pixels.
        const int top = r.top() + (error ? 2 : 8);
        const int line = QFontMetrics(bold).height();
        // The icon covers 6 to 38 from the left, so text at 44 clears it; the width less 48 leaves
        // a 4 pixel right margin.
        g->drawText(QRect(r.left() + 44, top, r.width() - 48, line), Qt::AlignLeft | Qt::AlignTop,
                    AnsiToQ(FForm.Cell(row, 1)));
        if (!FForm.Cell(row, 7).empty())
            g->drawText(QRect(r.left(), top, r.width() - 4, line), Qt::AlignRight | Qt::AlignTop,
                        AnsiToQ(FForm.Cell(row, 7)));
        const int icon = FForm.StatusIcon(row);
        if (icon >= 0) g->drawPixmap(r.left() + 6, r.top() + (kItemHeight - 32) / 2, FForm.ImageList[icon]);
        g->setFont(o.font);
        int y = top + line;
        const int small = QFontMetrics(o.font).height();
        for (const std::string& text : FForm.StatusLines(row)) {
            g->drawText(QRect(r.left() + 44, y, r.width() - 48, small), Qt::AlignLeft | Qt::AlignTop, AnsiToQ(text));
            y += small;
        }
        g->setPen(QColor(210, 210, 210));
        g->drawLine(r.bottomLeft(), r.bottomRight());
        g->restore();
    }

private:
    TfPrinterStatus& FForm;
};

} // namespace

TfPrinterStatus::TfPrinterStatus(TPosPrinter& Printer, QWidget* Parent) : QDialog(Parent), FPrinter(Printer) {
    setObjectName("fPrinterStatus");
    setWindowTitle(QStringLiteral("Printer Status"));
    resize(480, 520);
    auto* l = new QVBoxLayout(this);
    lCaption = new QLabel(QStringLiteral("Printer Status"), this);
    lCaption->setObjectName("lCaption");
    QFont cf = lCaption->font();
    cf.setPointSize(16);
    cf.setBold(true);
    lCaption->setFont(cf);
    Printers = new QListWidget(this);
    Printers->setObjectName("Printers");
    Printers->setItemDelegate(new TItemPainter(*this));
    Printers->setSelectionMode(QAbstractItemView::NoSelection);
    // Serves purely as storage: it is hidden and never joins the layout.
    PrintGrid = new QTableWidget(0, kColumns, this);
    PrintGrid->setObjectName("PrintGrid");
    PrintGrid->hide();
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName("CM_Done");
    // FormCreate: the face colour, the window-text colour, 12 points.
    QPalette p = CM_Done->palette();
    p.setColor(QPalette::Button, palette().color(QPalette::Button));
    p.setColor(QPalette::ButtonText, palette().color(QPalette::WindowText));
    CM_Done->setPalette(p);
    QFont bf = CM_Done->font();
    bf.setPointSize(12);
    CM_Done->setFont(bf);
    CM_Done->setMinimumHeight(48);
    l->addWidget(lCaption);
    l->addWidget(Printers, 1);
    l->addWidget(CM_Done);
    // The position in ImageList is the number StatusIcon returns, so the order must not change.
    for (int i = 0; i < 4; ++i) ImageList.push_back(Icon(i));
    // Sets only the interval; Timer1Timer does the starting.
    Timer1.setInterval(2000);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
}

// A row or cell that doesn't exist reads as empty, so callers need no range check.
std::string TfPrinterStatus::Cell(int Row, int Column) const {
    const QTableWidgetItem* i = PrintGrid->item(Row, Column);
    return i ? QToAnsi(i->text()) : std::string();   // not typed: the grid's own rows
}

void TfPrinterStatus::Timer1Timer() {
    // Stopped here and restarted at the end, so the two seconds run from the end of one refresh
    // and a slow query can't overlap the next.
    Timer1.stop();
    std::vector<TPosPrinter::TLines> grid;
    FPrinter.FillPrinterGrid(grid, kColumns);
    // A failed query keeps the list it had (the printer keeps its last list). Row 0 of
    // the filled grid is its title row: the window shows the printers only.
    PrintGrid->setRowCount(std::max(static_cast<int>(grid.size()) - 1, 0));
    // Grid row r lands in table row r - 1 and pairs with PrinterList[r - 1]: grid row 1 is the
    // first printer.
    for (size_t r = 1; r < grid.size(); ++r) {
        // The job of a printing printer, the list's sixth field.
        if (r - 1 < FPrinter.PrinterList.size()) grid[r][5] = TAwkParser('\xA6', FPrinter.PrinterList[r - 1]).Field(6);
        for (int c = 0; c < kColumns; ++c)
            PrintGrid->setItem(static_cast<int>(r) - 1, c, new QTableWidgetItem(AnsiToQ(grid[r][static_cast<size_t>(c)])));
    }
    while (Printers->count() < PrintGrid->rowCount()) Printers->addItem(QString());
    while (Printers->count() > PrintGrid->rowCount()) delete Printers->takeItem(Printers->count() - 1);
    // Changing the hidden table doesn't touch the list's items, so the repaint has to be
    // requested.
    Printers->viewport()->update();
    Timer1.start();
}

int TfPrinterStatus::StatusIcon(int Row) const {
    const std::string s = Cell(Row, 4);
    if (StartsWith(s, "IDLE")) return 0;
    if (StartsWith(s, "PRINT")) return 1;
    if (StartsWith(s, "ERROR")) return 3;
    if (StartsWith(s, "OFF") || StartsWith(s, "INIT")) return 2;
    // An unknown or empty status gets no icon; paint checks for the negative value before indexing
    // ImageList.
    return -1;
}

std::vector<std::string> TfPrinterStatus::StatusLines(int Row) const {
    const std::string s = Cell(Row, 4);
    if (StartsWith(s, "IDLE")) return {"Ready to Print"};
    if (StartsWith(s, "PRINT")) return {"Printing : " + Cell(Row, 5)};
    if (StartsWith(s, "ERROR")) {
        // Column 2 holds the column 0 value of the printer that takes over. If it is "S2", the row
        // with "S2" in column 0 supplies its column 1 as the name shown. An empty or unmatched
        // target falls through to "not redirected".
        const std::string target = Cell(Row, 2);
        for (int r = 0; r < PrintGrid->rowCount(); ++r)
            if (!target.empty() && Cell(r, 0) == target)
                return {"Paper Out / Printer Unplugged", "Redirect to : " + Cell(r, 1)};
        return {"Paper Out / Printer Unplugged", "Printer is not redirected"};
    }
    if (StartsWith(s, "OFF")) return {"Printer Offline"};
    if (StartsWith(s, "INIT")) {
        const std::string name = Cell(Row, 0);
        return {!name.empty() && (name[0] == 'S' || name[0] == 's') ? "No Status Available" : "Waiting for Printer"};
    }
    return {};
}

void ShowPrinterStatus(TPosPrinter& Printer) {
    TfPrinterStatus f(Printer);
    f.Timer1Timer();
    f.exec();
    f.Timer1.stop();
}
