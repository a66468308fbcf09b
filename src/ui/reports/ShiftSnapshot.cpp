/*
 * Shows two pages of sales figures in one dialog: the last hour with the current shift, and a
 * month of cash and card takings for a clerk against the store. ShowPage picks the page, loads its
 * figures and then runs the form modally. The first page is read once from Snapshot, while the
 * second is reloaded from Tender whenever the clerk or the month changes. Loads started from the
 * form go through Safely, so a failed read ends in a message and leaves the form usable. The
 * tender page can be printed as a picture on A4 or as a receipt report.
 */
#include "ui/reports/ShiftSnapshot.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/reports/ClerkReport.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

namespace {

// Indexed by page number: the same text serves as the tab's caption and as the window title in
// ShowPage.
const char* const kCaptions[] = {"Shift Snapshot", "Clerk Tender"};
const QColor kCash(0, 160, 0);
const QColor kCard(230, 190, 0);

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

QString Money(Currency Amount) { return AnsiToQ(FormatMoney(Amount, true)); }

QLabel* Figure(const char* Name, QWidget* Parent) {
    // A figure starts as "N/A" and keeps that text if the first load fails, so a missing value
    // isn't taken for a zero amount.
    auto* l = new QLabel(QStringLiteral("N/A"), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(110);
    return l;
}

QPushButton* Button(const char* Name, const char* Caption, QWidget* Parent) {
    auto* b = new QPushButton(QString::fromLatin1(Caption), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setMinimumSize(120, 44);
    return b;
}

QLineSeries* Line(const char* Name, const char* Title, const QColor& Colour, Qt::PenStyle Style) {
    auto* s = new QLineSeries;
    s->setObjectName(QString::fromLatin1(Name));
    s->setName(QString::fromLatin1(Title));
    QPen pen(Colour);
    // Solid lines are 3 wide and the others 2, which makes the clerk's own line stand out from the
    // store's in the same colour.
    pen.setWidth(Style == Qt::SolidLine ? 3 : 2);
    pen.setStyle(Style);
    s->setPen(pen);
    return s;
}

}  // namespace

TfShiftSnapshot::TfShiftSnapshot(std::function<void(const std::vector<std::string>&)> PrintLines, QWidget* parent)
    : QDialog(parent), FPrintLines(std::move(PrintLines)) {
    setObjectName(QStringLiteral("fShiftSnapshot"));
    QFont big = font();
    big.setPointSize(12);
    setFont(big);
    resize(900, 640);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->tabBar()->hide();   // one page at a time, chosen by the menu item

    // ---- the shift snapshot
    tsShift = new QWidget;
    tsShift->setObjectName(QStringLiteral("tsShift"));
    ShiftBars = new QBarSet(QStringLiteral("Net sales"));
    ShiftBars->setColor(Qt::red);
    ShiftBars->setBorderColor(Qt::red);
    ShiftChartSeries = new QBarSeries;
    ShiftChartSeries->setObjectName(QStringLiteral("ShiftChartSeries"));
    ShiftChartSeries->setLabelsVisible(false);
    ShiftChartSeries->append(ShiftBars);
    auto* shiftChart = new QChart;
    shiftChart->setTitle(QStringLiteral("Sales in the last hour"));
    shiftChart->addSeries(ShiftChartSeries);
    shiftChart->legend()->hide();
    auto* quarters = new QBarCategoryAxis;
    // Bars are matched to these labels by position, so the values in Snapshot.Quarters have to run
    // from the oldest quarter hour to the latest.
    quarters->append({QStringLiteral("-60 .. -45"), QStringLiteral("-45 .. -30"), QStringLiteral("-30 .. -15"),
                      QStringLiteral("last 15 min")});
    // An axis has to belong to the chart before a series can be attached to it, and so does the
    // series. That is why both are added before attachAxis.
    shiftChart->addAxis(quarters, Qt::AlignBottom);
    ShiftChartSeries->attachAxis(quarters);
    auto* dollars = new QValueAxis;
    dollars->setLabelFormat(QStringLiteral("$%.0f"));
    shiftChart->addAxis(dollars, Qt::AlignLeft);
    ShiftChartSeries->attachAxis(dollars);
    ShiftChart = new QChartView(shiftChart, tsShift);
    ShiftChart->setObjectName(QStringLiteral("ShiftChart"));
    ShiftChart->setRenderHint(QPainter::Antialiasing);

    lHourItemSales = Figure("lHourItemSales", tsShift);
    lHourItemCost = Figure("lHourItemCost", tsShift);
    lHourProfit = Figure("lHourProfit", tsShift);
    lHourLabour = Figure("lHourLabour", tsShift);
    lShiftItemSales = Figure("lShiftItemSales", tsShift);
    lShiftItemCost = Figure("lShiftItemCost", tsShift);
    lShiftProfit = Figure("lShiftProfit", tsShift);
    lShiftLabour = Figure("lShiftLabour", tsShift);
    lOpenSales = Figure("lOpenSales", tsShift);
    lOpenCost = Figure("lOpenCost", tsShift);
    lOpenProfit = Figure("lOpenProfit", tsShift);
    auto* figures = new QGridLayout;
    const char* const columns[] = {"", "Item sales", "Item cost", "Profit", "Labour cost"};
    for (int c = 0; c < 5; ++c) {
        auto* h = new QLabel(QString::fromLatin1(columns[c]), tsShift);
        h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addWidget(h, 0, c);
    }
    // The labels fill the row from column 1, after the caption. The open sales row passes three,
    // so its labour cell stays empty.
    auto row = [&](int Row, const char* Caption, std::initializer_list<QLabel*> Labels) {
        figures->addWidget(new QLabel(QString::fromLatin1(Caption), tsShift), Row, 0);
        int c = 1;
        for (QLabel* l : Labels) figures->addWidget(l, Row, c++);
    };
    row(1, "Last hour", {lHourItemSales, lHourItemCost, lHourProfit, lHourLabour});
    row(2, "This shift", {lShiftItemSales, lShiftItemCost, lShiftProfit, lShiftLabour});
    row(3, "Open sales", {lOpenSales, lOpenCost, lOpenProfit});
    auto* shiftPage = new QVBoxLayout(tsShift);
    shiftPage->addWidget(ShiftChart, 1);
    shiftPage->addLayout(figures);

    // ---- the clerk tender month chart
    tsTender = new QWidget;
    tsTender->setObjectName(QStringLiteral("tsTender"));
    cbClerk = new QComboBox(tsTender);
    cbClerk->setObjectName(QStringLiteral("cbClerk"));
    cbClerk->setMinimumWidth(240);
    lInterval = new QLabel(tsTender);
    lInterval->setObjectName(QStringLiteral("lInterval"));
    btnPrevMonth = Button("btnPrevMonth", "Prev", tsTender);
    RzBitBtn1 = Button("RzBitBtn1", "Next", tsTender);
    ClerkCashSeries = Line("ClerkCashSeries", "Clerk cash", kCash, Qt::SolidLine);
    StoreCashSeries = Line("StoreCashSeries", "Store cash", kCash, Qt::DashLine);
    ClerkCardSeries = Line("ClerkCardSeries", "Clerk cards", kCard, Qt::SolidLine);
    StoreCardSeries = Line("StoreCardSeries", "Store cards", kCard, Qt::DashLine);
    auto* tenderChart = new QChart;
    auto* days = new QValueAxis;
    days->setLabelFormat(QStringLiteral("%d"));
    days->setTitleText(QStringLiteral("Day"));
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(QStringLiteral("$%.0f"));
    tenderChart->addAxis(days, Qt::AlignBottom);
    tenderChart->addAxis(amounts, Qt::AlignLeft);
    // The four lines share both axes, which lets the clerk's and the store's amounts be compared
    // on one scale.
    for (QLineSeries* s : {ClerkCashSeries, StoreCashSeries, ClerkCardSeries, StoreCardSeries}) {
        tenderChart->addSeries(s);
        s->attachAxis(days);
        s->attachAxis(amounts);
    }
    tenderChart->legend()->setAlignment(Qt::AlignBottom);
    ClerkTenderChart = new QChartView(tenderChart, tsTender);
    ClerkTenderChart->setObjectName(QStringLiteral("ClerkTenderChart"));
    ClerkTenderChart->setRenderHint(QPainter::Antialiasing);
    lColours = new QLabel(QStringLiteral("Green: cash    Yellow: cards    (solid: the clerk, dashed: the store)"), tsTender);
    Progress = new QProgressBar(tsTender);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setFormat(QStringLiteral("Updating graph..."));
    // The bar is hidden except while LoadClerkTender is reading, and its 0 to 100 range takes the
    // values that load reports.
    Progress->setVisible(false);
    auto* tenderTop = new QHBoxLayout;
    tenderTop->addWidget(new QLabel(QStringLiteral("Clerk"), tsTender));
    tenderTop->addWidget(cbClerk);
    tenderTop->addStretch();
    tenderTop->addWidget(btnPrevMonth);
    tenderTop->addWidget(lInterval);
    tenderTop->addWidget(RzBitBtn1);
    auto* tenderPage = new QVBoxLayout(tsTender);
    tenderPage->addLayout(tenderTop);
    tenderPage->addWidget(ClerkTenderChart, 1);
    tenderPage->addWidget(lColours);
    tenderPage->addWidget(Progress);

    PageControl->addTab(tsShift, QString::fromLatin1(kCaptions[0]));
    PageControl->addTab(tsTender, QString::fromLatin1(kCaptions[1]));

    RzBitBtn2 = Button("RzBitBtn2", "Print", this);
    CM_Close = Button("CM_Close", "&Close", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RzBitBtn2);
    buttons->addWidget(CM_Close);
    auto* all = new QVBoxLayout(this);
    all->addWidget(PageControl, 1);
    all->addLayout(buttons);

    // The handlers are wrapped because an exception must not pass out of a slot into Qt's event
    // loop.
    connect(btnPrevMonth, &QPushButton::clicked, this, [this] { Safely([this] { btnPrevMonthClick(false); }); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { Safely([this] { btnPrevMonthClick(true); }); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { Safely([this] { RzBitBtn2Click(); }); });
    connect(CM_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(cbClerk, &QComboBox::currentIndexChanged, this, [this] {
        // Index -1 means that no clerk is selected, and there is nothing to load for that.
        if (cbClerk->currentIndex() >= 0) Safely([this] { LoadClerkTender(); });
    });
}

int TfShiftSnapshot::ShowPage(int Index) {
    // Any index other than 1 shows the shift snapshot, so the captions are never read outside
    // their two entries.
    Index = Index == 1 ? 1 : 0;
    PageControl->setCurrentIndex(Index);
    setWindowTitle(QString::fromLatin1(kCaptions[Index]));
    // Printing belongs to the tender page: both of its choices in RzBitBtn2Click produce a clerk
    // tender.
    RzBitBtn2->setVisible(Index == 1);
    // The figures are loaded before the form is run. If that fails, the message comes first and
    // the form then opens with whatever was filled in.
    Safely([this, Index] {
        if (Index == 0) tsShiftShow();
        else tsTenderShow();
    });
    return exec();
}

// A journal that cannot be read is told, and the form stays with what it has.
void TfShiftSnapshot::Safely(const std::function<void()>& Work) {
    // EAbort is a silent cancel and gets no message. Any other standard exception is reported and
    // goes no further, so callers carry on as after a normal return.
    try {
        Work();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        const std::string lead = "The figures could not be read";
        if (PosGlobals) PosGlobals->MessageOk(lead + ": " + FailureReason(e, lead), "POS");
    }
}

// ------------------------------------------------------------------- the shift snapshot

void TfShiftSnapshot::tsShiftShow() {
    // This has to come first, as the amounts below are all taken from what it leaves in Snapshot.
    Snapshot.LoadLastHour();
    lOpenSales->setText(Money(Snapshot.OpenValue));
    lOpenCost->setText(Money(Snapshot.OpenCost));
    lOpenProfit->setText(Money(Snapshot.OpenValue - Snapshot.OpenCost));
    QList<qreal> bars;
    qreal top = 0;
    for (Currency q : Snapshot.Quarters) {
        bars << q.ToDouble();
        top = std::max(top, q.ToDouble());
    }
    // The old values are removed and the same bar set is filled again. The series holds that set,
    // so its colour and its place in the chart are kept.
    ShiftBars->remove(0, ShiftBars->count());
    ShiftBars->append(bars);
    if (auto* axis = qobject_cast<QValueAxis*>(ShiftChart->chart()->axes(Qt::Vertical).value(0))) {
        // A tenth is left free above the tallest bar: a top of 200 gives a range up to 220, which
        // applyNiceNumbers may then round. With no sales the range is 0 to 10, because a range
        // from 0 to 0 would have no height.
        axis->setRange(0, top > 0 ? top * 1.1 : 10);
        axis->applyNiceNumbers();
    }
    // The last hour's net sales are read from the second entry of Data. The size is tested first,
    // and a shorter list counts as zero sales.
    const Currency hour = Snapshot.Data.size() > 1 ? Snapshot.Data[1].A[saNetSales] : Currency();
    lHourItemSales->setText(Money(hour));
    lHourItemCost->setText(Money(Snapshot.HourItemCost));
    lHourProfit->setText(Money(hour - Snapshot.HourItemCost));
    // The Have flags separate a shift amount that is really zero from one that isn't available,
    // which is shown as "N/A".
    lShiftItemSales->setText(Snapshot.HaveShiftSales ? Money(Snapshot.ShiftSales) : QStringLiteral("N/A"));
    lShiftItemCost->setText(Snapshot.HaveShiftCost ? Money(Snapshot.ShiftCost) : QStringLiteral("N/A"));
    lShiftProfit->setText(Snapshot.HaveShiftCost ? Money(Snapshot.ShiftSales - Snapshot.ShiftCost) : QStringLiteral("N/A"));
    lHourLabour->setText(QStringLiteral("N/A"));
    lShiftLabour->setText(QStringLiteral("N/A"));
}

// ------------------------------------------------------------------- the clerk tender chart

void TfShiftSnapshot::tsTenderShow() {
    // Each showing starts at the current month, whatever month was reached with Prev and Next
    // before.
    Tender.ShowMonth(TClock::Today());
    std::vector<std::string> clerks;
    if (DM) DM->FillClerkList(clerks);
    const std::string current = Clerk ? Trimmed(Clerk->ClerkNumber()) : std::string();
    // Clearing and refilling the box would otherwise fire currentIndexChanged and start loads for
    // half-built lists. With the signals blocked there is a single load, at the end of this
    // method.
    cbClerk->blockSignals(true);
    cbClerk->clear();
    int selected = -1;
    for (const std::string& entry : clerks) {
        // For "7=Ann" the name is Ann and the number 7. Without an equals sign, eq + 1 wraps round
        // to 0, so the whole entry serves as both name and number.
        const size_t eq = entry.find('=');
        // The list shows the name; the entry stays as the item's data.
        cbClerk->addItem(AnsiToQ(Trimmed(entry.substr(eq + 1))), AnsiToQ(entry));
        // The count less one is the index of the item just added. Both numbers are trimmed before
        // comparing, so padding on either side doesn't hide the signed-on clerk.
        if (Trimmed(entry.substr(0, eq)) == current) selected = cbClerk->count() - 1;
    }
    // The signed-on clerk is preferred, then the first one listed. An empty list gives -1, and
    // SelectedClerk then returns an empty number.
    cbClerk->setCurrentIndex(selected >= 0 ? selected : (cbClerk->count() > 0 ? 0 : -1));
    cbClerk->blockSignals(false);
    LoadClerkTender();
}

std::string TfShiftSnapshot::SelectedClerk() const {
    const std::string entry = QToAnsi(cbClerk->currentData().toString());
    // An entry without an equals sign is returned whole, the same way tsTenderShow reads it.
    return Trimmed(entry.substr(0, entry.find('=')));
}

std::string TfShiftSnapshot::SelectedName() const { return QToAnsi(cbClerk->currentText()); }   // not typed: a listed clerk

void TfShiftSnapshot::btnPrevMonthClick(bool Next) {
    // The month is moved before the load, so after a failed read the form stays on the new month
    // and doesn't go back.
    if (Next) Tender.NextMonth();
    else Tender.PrevMonth();
    LoadClerkTender();
}

void TfShiftSnapshot::LoadClerkTender() {
    ClerkTenderChart->chart()->setTitle(QStringLiteral("Clerk Tender for ") + cbClerk->currentText());
    lInterval->setText(AnsiToQ(FormatShortDate(Tender.First) + " - " + FormatShortDate(Tender.Last)));
    // The old points go before the read starts. If it fails, the chart is empty and doesn't show
    // another clerk's or month's lines under the new title and dates.
    for (QLineSeries* s : {ClerkCashSeries, StoreCashSeries, ClerkCardSeries, StoreCardSeries}) s->clear();
    Progress->setValue(0);
    Progress->setVisible(true);
    // The progress bar must be hidden on failure too. The exception is then passed on, so that
    // Safely, which wraps the calls to this method, can report it.
    try {
        Tender.Load(SelectedClerk(), [this](int At) { Progress->setValue(At); });
    } catch (...) {
        Progress->setVisible(false);
        throw;
    }
    Progress->setVisible(false);
    AddTenderPoints();
}

void TfShiftSnapshot::AddTenderPoints() {
    QList<QPointF> clerkCash, storeCash, clerkCard, storeCard;
    qreal top = 0;
    for (size_t d = 0; d < Tender.Days.size(); ++d) {
        const TTenderDay& t = Tender.Days[d];
        // Days counts from 0 and the chart from 1: Days[0] is drawn at day 1 and Days[30] at day
        // 31.
        const qreal x = static_cast<qreal>(d + 1);
        clerkCash << QPointF(x, t.ClerkCash.ToDouble());
        storeCash << QPointF(x, t.StoreCash.ToDouble());
        clerkCard << QPointF(x, t.ClerkCard.ToDouble());
        storeCard << QPointF(x, t.StoreCard.ToDouble());
        // One highest value is kept over all four lines, since they are drawn against the same
        // amount axis.
        for (Currency c : {t.ClerkCash, t.StoreCash, t.ClerkCard, t.StoreCard}) top = std::max(top, c.ToDouble());
    }
    // Each line takes its points in one replace, so the chart is updated once per line and not
    // once per day.
    ClerkCashSeries->replace(clerkCash);
    StoreCashSeries->replace(storeCash);
    ClerkCardSeries->replace(clerkCard);
    StoreCardSeries->replace(storeCard);
    QChart* chart = ClerkTenderChart->chart();
    if (auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0))) {
        // The end of the range is at least 2, because 1 to 1 would give the axis no width. A month
        // of 31 days runs from 1 to 31.
        x->setRange(1, static_cast<qreal>(std::max<size_t>(Tender.Days.size(), 2)));
        // Ticks placed from day 1 in steps of 1 fall on whole days. A fixed number of ticks could
        // land between days, where the "%d" label would show a day that isn't exact.
        x->setTickType(QValueAxis::TicksDynamic);
        x->setTickAnchor(1);
        x->setTickInterval(1);
    }
    if (auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0))) {
        // The same tenth of headroom as on the shift chart, with 0 to 10 for a month without
        // takings.
        y->setRange(0, top > 0 ? top * 1.1 : 10);
        y->applyNiceNumbers();
    }
}

QByteArray TfShiftSnapshot::TenderPdf() {
    // The picture is the whole form as it stands, with its buttons and the selected clerk, and not
    // just the chart.
    const QPixmap picture = grab();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the bytes are returned. The
        // PDF is completed when painting ends, so without the block the copy returned could be cut
        // short.
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(150);
        pdf.setCreator(QStringLiteral("POS clerk tender"));
        QPainter p(&pdf);
        const QRect page = p.viewport();
        // The picture is made as large as the page allows without distortion. One of 900 by 640 on
        // an area of 1600 by 1000 becomes 1406 by 1000, limited by the height, and is drawn from
        // the top left corner.
        const QSize fitted = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(page.topLeft(), fitted), picture);
    }
    return bytes;
}

void TfShiftSnapshot::RzBitBtn2Click() {
    const int answer = GetMsgBox()->ShowOptions2(QStringLiteral("Select printer"), QStringLiteral("Clerk Tender"),
                                                 QStringLiteral("A4"), QStringLiteral("POS"));
    // Yes stands for the first choice, A4, and No for the second, POS. Any other answer closes the
    // question and prints nothing.
    if (answer == mrYes) {
        // The form's picture on the default A4 queue.
        const QByteArray pdf = TenderPdf();
        TZelWindowsDriver printer("", "Clerk Tender");
        // Printing stops here when the queue can't be opened, so nothing is written to a printer
        // that isn't there.
        if (!printer.Open()) {
            if (PosGlobals) PosGlobals->MessageOk("There is no A4 printer to print the chart on", "Clerk Tender");
            return;
        }
        printer.Write(pdf.constData(), static_cast<int>(pdf.size()));
        printer.Close();
    } else if (answer == mrNo) {
        // The receipt version is made by the clerk report form, which is used without being shown:
        // its button handler is called directly and its lines go to the same print callback. The
        // form is a local object and is gone when this branch ends.
        TfClerkReportForm report(FPrintLines, this);
        report.btnCashCardsClick();
    }
}
