#include "ui/print/CustomerPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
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
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/services/AnsiText.h"
#include "ui/services/Monitor.h"

namespace {

constexpr int sidEnabled = 44;
constexpr int sidImage = 45;
constexpr int sidCustomImage = 46;
constexpr int sidPresentationMode = 47;
constexpr int sidSeriesFolder = 49;
constexpr int sidSeriesDelay = 50;
constexpr double kSecond = 1.0 / 86400.0;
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
    auto* middle = new QHBoxLayout;
    middle->addWidget(Memo, 1);
    auto* right = new QVBoxLayout;
    FSlot = new QWidget(this);
    FSlot->setObjectName(QStringLiteral("pSlot"));
    right->addWidget(FSlot, 3);
    auto* msg = new QWidget(this);
    msg->setObjectName(QStringLiteral("pMsg"));
    auto* m = new QVBoxLayout(msg);
    CustomImage = new QLabel(msg);
    CustomImage->setObjectName(QStringLiteral("CustomImage"));
    CustomImage->setAlignment(Qt::AlignCenter);
    CustomImage->hide();
    m->addWidget(CustomImage);
    right->addWidget(msg, 1);
    middle->addLayout(right, 1);
    v->addLayout(middle, 1);
    // The presentation floats over its slot, or over the whole panel while idle.
    pPresentation = new QWidget(this);
    pPresentation->setObjectName(QStringLiteral("pPresentation"));
    pPresentation->setAutoFillBackground(true);
    auto* pl = new QVBoxLayout(pPresentation);
    pl->setContentsMargins(0, 0, 0, 0);
    SlideImage = new QLabel(pPresentation);
    SlideImage->setObjectName(QStringLiteral("SlideImage"));
    SlideImage->setAlignment(Qt::AlignCenter);
    pl->addWidget(SlideImage);
    pPresentation->hide();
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
    FLastInput = TClock::Now().Value;
    qApp->installEventFilter(this);
}

// Any key or mouse press anywhere in the program counts as input for the idle rule.
bool TfCustomerPanel::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: FLastInput = TClock::Now().Value; break;
    default: break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfCustomerPanel::PlacePresentation() {
    if (FIdle && Config().CustomerPanel.IdleFullscreen) {
        pPresentation->setGeometry(rect());
        pPresentation->raise();
    } else {
        pPresentation->setGeometry(FSlot->geometry());
    }
    ScaleSlide();
}

// Stretched over the whole panel while idle, in proportion in its slot otherwise.
void TfCustomerPanel::ScaleSlide() {
    if (FSlidePicture.isNull()) return;
    const bool stretch = FIdle && Config().CustomerPanel.IdleFullscreen;
    SlideImage->setPixmap(FSlidePicture.scaled(pPresentation->size(), stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
}

void TfCustomerPanel::SetIdle(bool Idle) {
    if (Idle == FIdle) return;
    FIdle = Idle;
    if (FIdle) {
        Memo->clear();
        lTop->clear();
    }
    PlacePresentation();
}

void TfCustomerPanel::ShowSlides() {
    const std::string folder = LIni ? LIni->ReadStringSetting(sidSeriesFolder) : std::string();
    if (zeldata::TrimText(folder).empty()) return;
    SlideImage->show();
    if (folder != FSeriesFolder) {
        FSeriesFolder = folder;
        FSlides.clear();
        const QDir dir(AnsiToQ(folder));
        for (const char* ext : {"*.bmp", "*.jpg"}) {
            const QStringList names = dir.entryList({QString::fromLatin1(ext)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
            for (const QString& n : names) FSlides.push_back(QToAnsi(dir.filePath(n)));
        }
        const int count = static_cast<int>(FSlides.size());
        FNextSlide = count == 0 ? 0
                     : RandomStart ? RandomStart(count)
                                   : static_cast<int>(QRandomGenerator::global()->bounded(count));
        FLastSlide = 0;
    }
    const int delay = LIni ? LIni->ReadIntSetting(sidSeriesDelay) : 1;
    const double now = TClock::Now().Value;
    if (FSlides.empty() || (FLastSlide != 0 && now - FLastSlide < delay * kSecond)) return;
    pPresentation->show();
    const std::string file = FSlides[static_cast<size_t>(FNextSlide) % FSlides.size()];
    QPixmap picture;
    if (picture.load(AnsiToQ(file))) {   // a slide that cannot be read is skipped
        FSlidePicture = picture;
        FCurrentSlide = file;
        ScaleSlide();
    }
    ++FNextSlide;
    FLastSlide = now;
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
    PlacePresentation();
}

void TfCustomerPanel::LoadImage(QLabel* Control, const std::string& File, std::string& Loaded) {
    if (File.empty() || !QFileInfo::exists(AnsiToQ(File))) {
        Control->hide();
        return;
    }
    if (File != Loaded) {
        QPixmap picture;
        if (!picture.load(AnsiToQ(File))) {
            Control->hide();
            return;
        }
        Control->setPixmap(picture);
        Loaded = File;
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
    if (LIni) {
        LoadImage(Image, LIni->ReadStringSetting(sidImage), FLoadedImage);
        LoadImage(CustomImage, LIni->ReadStringSetting(sidCustomImage), FLoadedCustom);
    }
    PlacePresentation();
    // No movie player ships: the Flash presentation mode leaves the panel empty.
    if (LIni && LIni->ReadIntSetting(sidPresentationMode) == 1) pPresentation->hide();
    else ShowSlides();
    const bool hasLines = CurrentSale && CurrentSale->ItemCount() > 0;
    if (!FIdle && hasLines && !(PreviewShowing && PreviewShowing())) LayOutSale();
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
    const auto& cfg = Config().CustomerPanel;
    SetIdle((!open && cfg.IdleFullscreen) ||
            (cfg.IdleTimeout > 0 && TClock::Now().Value - FLastInput > cfg.IdleTimeout * kSecond));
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
