#include "ui/print/CustomerPanel.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/print/ZelInvoice.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/CliConfig.h"
#include "bpl/shell/ZelDataUtil.h"
#include "bpl/shell/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/MiscFuncs.h"
#include "ui/services/AnsiText.h"
#include "ui/services/Monitor.h"

namespace {

constexpr int sidEnabled = 44;
constexpr int sidImage = 45;
constexpr int kLineWidth = 40;

void ReplaceFirst(std::string& Text, const std::string& What, const std::string& With) {
    const auto at = Text.find(What);
    if (at != std::string::npos) Text.replace(at, What.size(), With);
}

std::string RightTrim(std::string Text) {
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
    return Text;
}

} // namespace

std::string CompressLine(std::string Line, int Width) {
    if (Width < 1 || static_cast<int>(Line.size()) <= Width) return Line;
    for (int i = kLineWidth - Width; i >= 1 && static_cast<int>(Line.size()) > Width; --i) {
        ReplaceFirst(Line, "  ", " ");
        if (Width > 1) ReplaceFirst(Line, std::string(static_cast<size_t>(i + 1), '-'), "-");
    }
    if (static_cast<int>(Line.size()) <= Width) return Line;
    const size_t head = static_cast<size_t>(Width - Width / 2 - 1), tail = static_cast<size_t>(Width / 2);
    return Line.substr(0, head) + "\x85" + Line.substr(Line.size() - tail);
}

TfCustomerPanel::TfCustomerPanel(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fCustomerPanel"));
    setWindowTitle(QStringLiteral("Customer panel"));
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->hide();
    v->addWidget(Image);
    lTop = new QLabel(this);
    lTop->setObjectName(QStringLiteral("lTop"));
    lTop->setVisible(Config().CustomerPanel.LargeCurrentLine);
    v->addWidget(lTop);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setFocusPolicy(Qt::NoFocus);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    fixed.setBold(true);
    Memo->setFont(fixed);
    v->addWidget(Memo, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pBottom"));
    auto* b = new QVBoxLayout(bottom);
    auto label = [&](const char* Name, const QString& Text, int Size) {
        auto* l = new QLabel(Text, bottom);
        l->setObjectName(QString::fromLatin1(Name));
        QFont f = l->font();
        f.setPointSize(Size);
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    lBottom = label("lBottom", QStringLiteral("BALANCE DUE"), 28);
    lTotal = label("lTotal", QStringLiteral("$0.00"), 40);
    auto* saved = new QHBoxLayout;
    lSavedText = label("lSavedText", QStringLiteral("SAVINGS"), 18);
    lSaved = label("lSaved", QString(), 18);
    saved->addWidget(lSavedText);
    saved->addWidget(lSaved);
    saved->addStretch(1);
    b->addWidget(lBottom);
    b->addWidget(lTotal);
    b->addLayout(saved);
    v->addWidget(bottom);
    lSavedText->hide();
    lSaved->hide();
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 128, 128));   // clTeal
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

void TfCustomerPanel::PlaceOnMonitor() {
    if (!(LIni ? LIni->ReadBoolSetting(sidEnabled) : true)) return;
    std::vector<TScreen> screens;
    if (Screens) {
        screens = Screens();
    } else {
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens())
            screens.push_back({s->geometry(), MonitorHeightMM(s), s == primary});
    }
    for (const TScreen& s : screens) {
        if (s.Primary) continue;
        FHeightMM = s.HeightMM;
        setGeometry(s.Geometry);
        show();
        return;
    }
}

void TfCustomerPanel::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FitFonts();
    Timer->start();
}

void TfCustomerPanel::hideEvent(QHideEvent* Event) {
    Timer->stop();
    Config().CustomerPanel.LargeCurrentLine = !lTop->isHidden();
    QWidget::hideEvent(Event);
}

void TfCustomerPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (isVisible()) FitFonts();
}

void TfCustomerPanel::LoadImage(QLabel* Control, const std::string& File) {
    if (File.empty() || !QFileInfo::exists(AnsiToQ(File))) {
        Control->hide();
        return;
    }
    if (File != FLoadedImage) {
        QPixmap picture;
        if (!picture.load(AnsiToQ(File))) {
            Control->hide();
            return;
        }
        Control->setPixmap(picture);
        FLoadedImage = File;
    }
    Control->show();
}

// The sale's lines through the receipt layout into a list: nothing reaches the job, the
// preview file or the journal.
void TfCustomerPanel::LayOutSale() {
    TInvoicePrinter& layout = InvoicePrinter();
    TPosPrinter* printer = layout.Printer;
    if (!printer) return;
    std::vector<std::string> lines;
    const bool echo = printer->Echo, keep = printer->KeepPreview, spool = printer->SpoolOutput,
               journal = printer->JournalActive;
    struct TRestore {
        TPosPrinter& p;
        bool echo, keep, spool, journal;
        ~TRestore() {
            p.CaptureList = nullptr;
            p.Echo = echo;
            p.KeepPreview = keep;
            p.SpoolOutput = spool;
            p.JournalActive = journal;
        }
    } restore{*printer, echo, keep, spool, journal};
    printer->CaptureList = &lines;
    printer->Echo = true;
    printer->KeepPreview = true;
    printer->SpoolOutput = false;
    printer->JournalActive = false;
    layout.PrintItemLines(0, false);
    layout.PrintSubtotals(false);
    layout.PrintTenders(false);
    std::string top = lines.empty() ? std::string() : zeldata::TrimText(lines.back());
    for (int i = 0; i < Config().CustomerPanel.RemoveBigSpaces; ++i) ReplaceFirst(top, " $", "$");
    lTop->setText(AnsiToQ(top));
    CompressLines(lines);
    QStringList shown;
    for (const auto& l : lines) shown << AnsiToQ(RightTrim(l));
    Memo->setPlainText(shown.join(QLatin1Char('\n')));
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

void TfCustomerPanel::CompressLines(std::vector<std::string>& Lines) const {
    const int n = Config().CustomerPanel.ReceiptInterval;
    for (auto& l : Lines) l = CompressLine(RightTrim(l), n);
}

void TfCustomerPanel::TimerTimer() {
    if (!isVisible()) return;
    Timer->stop();
    if (LIni) LoadImage(Image, LIni->ReadStringSetting(sidImage));
    const bool hasLines = CurrentSale && CurrentSale->ItemCount() > 0;
    if (hasLines && !(PreviewShowing && PreviewShowing())) LayOutSale();
    const bool open = !(StartMenuShowing && StartMenuShowing());
    lBottom->setVisible(open);
    if (open) {
        lBottom->setText(QStringLiteral("BALANCE DUE"));
        Currency due;
        if (SaleMoney) due = SaleMoney->GetTotalDue() - SaleMoney->CashOutAmt() + SaleMoney->GetCardSurchargeTotal();
        lTotal->setText(AnsiToQ(FormatMoney(due, true)));
        lTotal->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const Currency saved = hasLines ? CurrentSale->GetTotalSaved() : Currency();
        lSavedText->setVisible(saved != Currency());
        lSaved->setVisible(saved != Currency());
        lSaved->setText(AnsiToQ(FormatMoney(saved, true)));
    } else {
        lTotal->setText(QStringLiteral("TERMINAL IS CLOSED"));
        lTotal->setAlignment(Qt::AlignCenter);
        Memo->clear();
        lTop->clear();
    }
    Timer->start();
}

void TfCustomerPanel::ClearSale() {
    Memo->clear();
    lTop->clear();
    lTotal->setText(AnsiToQ(FormatMoney(Currency(), true)));
    lSavedText->hide();
    lSaved->hide();
}

void TfCustomerPanel::ShowChange(Currency Change) {
    lBottom->setText(QStringLiteral("CHANGE"));
    lTotal->setText(AnsiToQ(FormatMoney(Change, true)));
}

// The sale lines' font fills the lines' width with ReceiptInterval characters; the large
// current line gets letters more than 15 mm tall on the panel's monitor.
void TfCustomerPanel::FitFonts() {
    auto& cfg = Config().CustomerPanel;
    int n = std::max(cfg.ReceiptInterval, 1);
    const int room = Memo->viewport()->width() - 20;
    QFont f = Memo->font();
    auto width = [&](int chars) { return QFontMetrics(f).horizontalAdvance(QString(chars, QLatin1Char(' '))); };
    while (width(n) < room && f.pointSize() < 200) f.setPointSize(f.pointSize() + 1);
    while (width(n) > room && f.pointSize() > std::max(cfg.MinFontSize, 1)) f.setPointSize(f.pointSize() - 1);
    while (n > 8 && width(n) > room) --n;
    cfg.ReceiptInterval = n;
    Memo->setFont(f);

    if (FHeightMM <= 0) {
        if (Message)
            Message("Failed to obtain customer panel height (" + std::to_string(FHeightMM) + ")! Will reset to 300 mm");
        FHeightMM = 300;
    }
    QFont top = lTop->font();
    const int client = std::max(height(), 1);
    while (QFontMetrics(top).boundingRect(QLatin1Char('X')).height() * FHeightMM / client <= 15 && top.pointSize() < 400)
        top.setPointSize(top.pointSize() + 1);
    lTop->setFont(top);
}
