/*
 * Runs a second-screen window with the current sale, the balance due and a presentation of
 * pictures, slides or a movie. PlaceOnMonitor shows it on the first screen that is not the
 * primary; showing it fits the fonts, takes the saved layout and starts the timer. On each tick
 * TimerTimer refreshes images and colours, picks the presentation, lays out the sale through the
 * shared receipt printer and decides whether the panel is idle. An application-wide event filter
 * records the last input for that decision. Hiding the panel or its settings frame saves the
 * layout.
 */
#include "ui/print/CustomerPanel.h"

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/print/ZelInvoice.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/ColorNames.h"
#include "common/FileNames.h"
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
constexpr int sidSwfFile = 48;
constexpr int sidSeriesDelay = 50;
constexpr int sidImageBk = 52;
constexpr int sidColor = 53;
constexpr int sidDisplayPicture = 131;
// Clock values count in days, so a number of seconds is multiplied by this before the two are
// compared.
constexpr double kSecond = 1.0 / 86400.0;
// The full receipt width that CompressLine assumes: it makes at most kLineWidth minus Width
// passes.
constexpr int kLineWidth = 40;

void ReplaceFirst(std::string& Text, const std::string& What, const std::string& With) {
    const auto at = Text.find(What);
    if (at != std::string::npos) Text.replace(at, What.size(), With);
}

QColor ToQColor(TColor c) {
    return QColor::fromRgb(ColorToRGB(c) & 0xFFFFFF);
}

TColor ToTColor(const QColor& c) {
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

std::string RightTrim(std::string Text) {
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
    return Text;
}

} // namespace

// Shortens a line step by step. Each pass takes one space out of the first double space and turns
// a run of i + 1 dashes into one, longest runs first, until the line fits. A rule of 40 dashes at
// Width 20 takes one pass: 21 dashes become 1, and 20 remain. A line that is still too long loses
// its middle. A Width below 1 returns the line unchanged.
std::string CompressLine(std::string Line, int Width) {
    if (Width < 1 || static_cast<int>(Line.size()) <= Width) return Line;
    for (int i = kLineWidth - Width; i >= 1 && static_cast<int>(Line.size()) > Width; --i) {
        ReplaceFirst(Line, "  ", " ");
        if (Width > 1) ReplaceFirst(Line, std::string(static_cast<size_t>(i + 1), '-'), "-");
    }
    if (static_cast<int>(Line.size()) <= Width) return Line;
    // Head, mark and tail add up to Width: 20 gives 9 + 1 + 10. Byte 0x85 is the ellipsis in
    // Windows-1252, a single character.
    const size_t head = static_cast<size_t>(Width - Width / 2 - 1), tail = static_cast<size_t>(Width / 2);
    return Line.substr(0, head) + "\x85" + Line.substr(Line.size() - tail);
}

// Builds the parts in code, then calls BuildConfigPanel and after it ApplyColours, which reads its
// colours from the three buttons made there. The order of creation is also the stacking order of
// the children, so BkImage comes first and lies under the rest. The timer is created here but not
// started before the window is shown.
TfCustomerPanel::TfCustomerPanel(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint) {
    // The desktop's screens, and a random first slide.
    Screens = [] {
        std::vector<TScreen> screens;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (QScreen* s : QGuiApplication::screens()) screens.push_back({s->geometry(), MonitorHeightMM(s), s == primary});
        return screens;
    };
    RandomStart = [](int Count) { return static_cast<int>(QRandomGenerator::global()->bounded(Count)); };
    setObjectName(QStringLiteral("fCustomerPanel"));
    setWindowTitle(QStringLiteral("Customer panel"));
    setAutoFillBackground(true);
    BkImage = new QLabel(this);   // under everything, the size of the window
    BkImage->setObjectName(QStringLiteral("BkImage"));
    BkImage->setScaledContents(true);
    BkImage->hide();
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
    // Has no height yet; FitFonts enlarges it to move the sale lines down.
    FTopGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    v->addItem(FTopGap);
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
    auto* right = FRight = new QVBoxLayout;
    FSlot = new QWidget(this);
    FSlot->setObjectName(QStringLiteral("pSlot"));
    right->addWidget(FSlot, 3);
    auto* msg = pMsg = new QWidget(this);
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
    auto* bottom = pBottom = new QWidget(this);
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
    Button2 = new QPushButton(QStringLiteral("C"), bottom);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFlat(true);
    Button2->setFixedSize(24, 24);
    Button2->setFocusPolicy(Qt::NoFocus);
    saved->addWidget(Button2, 0, Qt::AlignBottom);
    b->addWidget(lBottom);
    b->addWidget(lTotal);
    b->addLayout(saved);
    v->addWidget(bottom);
    lSavedText->hide();
    lSaved->hide();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    BuildConfigPanel();
    ApplyColours();
    Timer = new QTimer(this);
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    FLastInput = TClock::Now().Value;
    // Installed on the application, the filter sees the events of every widget, not just those of
    // this window. It comes last, when the members are ready.
    qApp->installEventFilter(this);
}

// Creates the settings frame, which stays hidden until Button2 opens it. The start values are set
// before the signals are connected; in the other order setValue(20) and setValue(10) would
// overwrite the stored ReceiptInterval and RemoveBigSpaces.
void TfCustomerPanel::BuildConfigPanel() {
    pConfig = new QFrame(this);
    pConfig->setObjectName(QStringLiteral("pConfig"));
    static_cast<QFrame*>(pConfig)->setFrameShape(QFrame::Panel);
    pConfig->setAutoFillBackground(true);
    QPalette cp = pConfig->palette();
    cp.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    cp.setColor(QPalette::WindowText, Qt::black);
    pConfig->setPalette(cp);
    auto* g = new QGridLayout(pConfig);
    int row = 0;
    auto slider = [&](const char* Name, const QString& Caption) {
        auto* t = new QSlider(Qt::Horizontal, pConfig);
        t->setObjectName(QString::fromLatin1(Name));
        g->addWidget(new QLabel(Caption, pConfig), row, 0);
        g->addWidget(t, row++, 1);
        return t;
    };
    tbSalePres = slider("tbSalePres", QStringLiteral("Sale - presentation"));
    tbTop = slider("tbTop", QStringLiteral("Top height"));
    tbBottom = slider("tbBottom", QStringLiteral("Bottom height"));
    tbUpDown = slider("tbUpDown", QStringLiteral("Up - down"));
    tbReceiptInterval = slider("tbReceiptInterval", QStringLiteral("Sale spacing"));
    tbReceiptInterval->setRange(15, 40);
    tbReceiptInterval->setValue(20);
    tbRemoveSpaces = slider("tbRemoveSpaces", QStringLiteral("Remove spaces before large price (applies to next sold item)"));
    tbRemoveSpaces->setRange(0, 12);
    tbRemoveSpaces->setValue(10);
    chCurrentLine = new QCheckBox(QStringLiteral("Use Large Current Line"), pConfig);
    chCurrentLine->setObjectName(QStringLiteral("chCurrentLine"));
    chCurrentLine->setChecked(Config().CustomerPanel.LargeCurrentLine);
    g->addWidget(chCurrentLine, row++, 0, 1, 2);
    auto colour = [&](const char* Name, const QString& Caption) {
        auto* c = new QPushButton(QStringLiteral("Click to change"), pConfig);
        c->setObjectName(QString::fromLatin1(Name));
        c->setFlat(true);
        c->setAutoFillBackground(true);
        g->addWidget(new QLabel(Caption, pConfig), row, 0);
        g->addWidget(c, row++, 1);
        connect(c, &QPushButton::clicked, this, [this, c] { PickColour(c); });
        return c;
    };
    pItemForeColor = colour("pItemForeColor", QStringLiteral("Sale text"));
    pItemBackColor = colour("pItemBackColor", QStringLiteral("Sale background"));
    pBackColor = colour("pBackColor", QStringLiteral("Background"));
    SetPanelColour(pItemForeColor, ToQColor(Config().CustomerPanel.ItemForeColor));
    SetPanelColour(pItemBackColor, ToQColor(Config().CustomerPanel.ItemBackColor));
    // The background colour is kept in LIni, unlike the two item colours from Config; without
    // LIni, teal is used.
    SetPanelColour(pBackColor, ToQColor(LIni ? LIni->ReadColorSetting(sidColor) : StringToColor("clTeal")));
    Button1 = new QPushButton(QStringLiteral("Hide"), pConfig);
    Button1->setObjectName(QStringLiteral("Button1"));
    g->addWidget(Button1, row++, 1, Qt::AlignRight);
    pConfig->hide();

    connect(tbSalePres, &QSlider::valueChanged, this, [this](int v) {
        // Fixing the width of the lines leaves the rest of the row to the presentation slot, and a
        // new width needs a new font size.
        Memo->setFixedWidth(std::max(v, 1));
        FitFonts();
    });
    connect(tbTop, &QSlider::valueChanged, this, [this](int v) { Image->setFixedHeight(v); });
    connect(tbBottom, &QSlider::valueChanged, this, [this](int v) { pBottom->setFixedHeight(v); });
    connect(tbUpDown, &QSlider::valueChanged, this, [this](int v) { FSlot->setFixedHeight(v); });
    connect(tbReceiptInterval, &QSlider::valueChanged, this, [this](int v) {
        Config().CustomerPanel.ReceiptInterval = v;
        FitFonts();
    });
    connect(tbRemoveSpaces, &QSlider::valueChanged, this, [](int v) { Config().CustomerPanel.RemoveBigSpaces = v; });
    connect(chCurrentLine, &QCheckBox::toggled, this, [this](bool on) { lTop->setVisible(on); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        pConfig->adjustSize();
        pConfig->move((width() - pConfig->width()) / 2, (height() - pConfig->height()) / 2);
        pConfig->show();
        pConfig->raise();
    });
    connect(Button1, &QPushButton::clicked, this, [this] {
        pConfig->hide();
        SaveLayout();
    });
}

// The colour is kept in the button's palette, which ApplyColours reads back, so the button is both
// sample and store. The caption turns white when the lightness is below 128.
void TfCustomerPanel::SetPanelColour(QPushButton* Panel, const QColor& Colour) {
    QPalette p = Panel->palette();
    p.setColor(QPalette::Button, Colour);
    p.setColor(QPalette::Window, Colour);
    p.setColor(QPalette::ButtonText, Colour.lightness() < 128 ? Qt::white : Qt::black);
    Panel->setPalette(p);
}

// The item colours change Config in memory and are written out when Config is next saved, as in
// SaveLayout; the background goes to LIni at once. Cancelling the dialog changes nothing.
void TfCustomerPanel::PickColour(QPushButton* Panel) {
    QColorDialog dialog(Panel->palette().color(QPalette::Button), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor c = dialog.selectedColor();
    SetPanelColour(Panel, c);
    if (Panel == pItemForeColor) Config().CustomerPanel.ItemForeColor = ToTColor(c);
    else if (Panel == pItemBackColor) Config().CustomerPanel.ItemBackColor = ToTColor(c);
    else if (LIni) LIni->WriteColorSetting(sidColor, ToTColor(c));
    ApplyColours();
}

// The window takes the background panel's colour, the sale lines the two item colours.
void TfCustomerPanel::ApplyColours() {
    QPalette p = palette();
    p.setColor(QPalette::Window, pBackColor->palette().color(QPalette::Button));
    setPalette(p);
    QPalette m = Memo->palette();
    m.setColor(QPalette::Base, pItemBackColor->palette().color(QPalette::Button));
    m.setColor(QPalette::Text, pItemForeColor->palette().color(QPalette::Button));
    Memo->setPalette(m);
}

// The first time the sliders take the saved layout; later each follows the part it sizes.
void TfCustomerPanel::SetSliderRanges() {
    // Ranges come before values, because a QSlider cuts a value to its range: in the default range
    // of 0 to 99, a saved 300 would end as 99.
    tbSalePres->setRange(0, Memo->width() + FSlot->width());
    tbTop->setRange(0, height() / 2);
    tbBottom->setRange(0, height() / 2);
    tbUpDown->setRange(0, pMsg->height() + FSlot->height());
    chCurrentLine->setChecked(Config().CustomerPanel.LargeCurrentLine);
    const auto& cfg = Config().CustomerPanel;
    // A saved size above 0 is set with signals on, so the connected handler resizes the part. With
    // none saved, the slider copies the present size, and the blocker keeps that from turning it
    // into a fixed size.
    auto take = [](QSlider* Slider, int Saved, int Current) {
        if (Saved > 0) {
            Slider->setValue(Saved);
        } else {
            const QSignalBlocker quiet(Slider);
            Slider->setValue(Current);
        }
    };
    if (!FResized) {
        // Set before the sliders move, so a resize they cause takes the later path and does not
        // load the saved sizes again.
        FResized = true;
        take(tbSalePres, cfg.LeftRight, Memo->width());
        take(tbTop, cfg.TopHeight, Image->height());
        take(tbBottom, cfg.BottomHeight, pBottom->height());
        take(tbUpDown, cfg.UpDown, FSlot->height());
        const QSignalBlocker q1(tbReceiptInterval), q2(tbRemoveSpaces);
        tbReceiptInterval->setValue(cfg.ReceiptInterval);
        tbRemoveSpaces->setValue(cfg.RemoveBigSpaces);
        return;
    }
    // Here the sizes lead and the sliders follow; unblocked, the handlers would turn the present
    // sizes into fixed ones.
    const QSignalBlocker q1(tbSalePres), q2(tbTop), q3(tbBottom), q4(tbUpDown);
    tbSalePres->setValue(Memo->width());
    tbTop->setValue(Image->height());
    tbBottom->setValue(pBottom->height());
    tbUpDown->setValue(FSlot->height());
}

// Reads the sliders, not the parts, so SetSliderRanges must have brought them in step first.
// ReceiptInterval and RemoveBigSpaces need no copying, as their handlers already put them in
// Config.
void TfCustomerPanel::SaveLayout() {
    auto& cfg = Config().CustomerPanel;
    cfg.LeftRight = tbSalePres->value();
    cfg.TopHeight = tbTop->value();
    cfg.BottomHeight = tbBottom->value();
    cfg.UpDown = tbUpDown->value();
    cfg.LargeCurrentLine = chCurrentLine->isChecked();
    Config().Save();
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
        // The slot and the presentation have this window as their common parent, so the geometry
        // needs no mapping. The slot itself stays empty and just reserves the space.
        pPresentation->setGeometry(FSlot->geometry());
    }
    ScaleSlide();
}

// Stretched over the whole panel while idle, in proportion in its slot otherwise.
void TfCustomerPanel::ScaleSlide() {
    if (FSlidePicture.isNull()) return;
    const bool stretch = FIdle && Config().CustomerPanel.IdleFullscreen;
    // Scaling starts from the stored original each time, so repeated size changes do not add blur.
    SlideImage->setPixmap(FSlidePicture.scaled(pPresentation->size(), stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
}

// Acts just on a change, as the timer calls it on every refresh. Going idle empties the sale
// texts, and TimerTimer does not lay out the sale while FIdle is set. After new input, one tick
// clears FIdle and the tick after it brings the lines back.
void TfCustomerPanel::SetIdle(bool Idle) {
    if (Idle == FIdle) return;
    FIdle = Idle;
    if (FIdle) {
        Memo->clear();
        lTop->clear();
    }
    PlacePresentation();
}

void TfCustomerPanel::ShowLinePicture() {
    // The last line has the index ItemCount, so the sale must hold at least one line; ShowSlides
    // checks this before the call.
    const TSellItem& last = CurrentSale->Line(CurrentSale->ItemCount());
    const std::string media = PosGlobals ? PosGlobals->MediaPath() : std::string();
    QPixmap picture;
    if (last.Picture.empty() || !picture.load(AnsiToQ(ResolveFileName(media, last.Picture)))) {
        // Without a picture for this line, the one of an earlier item must not stay up.
        SlideImage->clear();
        FSlidePicture = QPixmap();
        return;
    }
    FSlidePicture = picture;
    FCurrentSlide = last.Picture;
    pPresentation->show();
    ScaleSlide();
}

void TfCustomerPanel::ShowSlides() {
    if (SlideImage->isHidden() && FFlash) StopPresentation();
    if (LIni && LIni->ReadBoolSetting(sidDisplayPicture) && CurrentSale && CurrentSale->ItemCount() > 0) {
        ShowLinePicture();
        return;
    }
    const std::string folder = LIni ? LIni->ReadStringSetting(sidSeriesFolder) : std::string();
    if (zeldata::TrimText(folder).empty()) return;
    SlideImage->show();
    // A folder is listed once: bmp files first, then jpg, each group sorted by name. Files added
    // later go unnoticed until the folder setting changes or StartFlash clears the list.
    if (folder != FSeriesFolder) {
        FSeriesFolder = folder;
        FSlides.clear();
        const QDir dir(AnsiToQ(folder));
        for (const char* ext : {"*.bmp", "*.jpg"}) {
            const QStringList names = dir.entryList({QString::fromLatin1(ext)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
            for (const QString& n : names) FSlides.push_back(QToAnsi(dir.filePath(n)));
        }
        const int count = static_cast<int>(FSlides.size());
        // An empty list must not reach RandomStart, whose default draws a number from 0 to Count -
        // 1. After this start the slides run in order.
        FNextSlide = count == 0 || !RandomStart ? 0 : RandomStart(count);
        // Zero means no slide yet, which lets the first one appear without waiting for the delay.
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
    // Index and time advance even if the file could not be loaded: the old picture stays for one
    // more delay, and the next file gets its turn. The remainder taken above wraps the index to
    // the start of the list.
    ++FNextSlide;
    FLastSlide = now;
}

// The movie is loaded once; without a player the presentation panel stays hidden.
void TfCustomerPanel::StartFlash() {
    if (FFlashStarted) return;
    // Set even when no player can be made, so creation is not tried again on each tick.
    FFlashStarted = true;
    FSlides.clear();
    // Forgetting the folder makes ShowSlides list it afresh when slides are next shown.
    FSeriesFolder.clear();
    SlideImage->clear();
    FSlidePicture = QPixmap();
    FFlash = CreateFlashPlayer ? CreateFlashPlayer(pPresentation) : nullptr;
    if (!FFlash) return;
    FFlash->SetWindowMode("transparent");
    FFlash->SetVariable("extUserID", "");
    FFlash->SetVariable("scope", "dslr_public");
    FFlash->LoadMovie(0, LIni ? LIni->ReadStringSetting(sidSwfFile) : std::string());
}

void TfCustomerPanel::StopPresentation() {
    if (FFlash) FFlash->Stop();
    FFlash.reset();
    FFlashStarted = false;
    SlideImage->hide();
}

void TfCustomerPanel::PlaceOnMonitor() {
    // Without LIni the panel counts as enabled. With a primary screen alone, the loop finds
    // nothing and the panel is not shown.
    if (!(LIni ? LIni->ReadBoolSetting(sidEnabled) : true)) return;
    const std::vector<TScreen> screens = Screens ? Screens() : std::vector<TScreen>{};
    for (const TScreen& s : screens) {
        if (s.Primary) continue;
        // Must be set before show, because showEvent calls FitFonts, which works in millimetres.
        FHeightMM = s.HeightMM;
        setGeometry(s.Geometry);
        setFixedSize(s.Geometry.size());   // the parts give way, never the monitor's size
        show();
        return;
    }
}

void TfCustomerPanel::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // Settles the parts' sizes, which the fonts and the sliders are worked out from.
    layout()->activate();
    FitFonts();
    SetSliderRanges();
    Timer->start();
}

void TfCustomerPanel::hideEvent(QHideEvent* Event) {
    Timer->stop();
    SaveLayout();
    QWidget::hideEvent(Event);
}

void TfCustomerPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    BkImage->setGeometry(rect());
    if (isVisible()) {
        // The layout settles before the sliders read the parts' sizes.
        layout()->activate();
        FitFonts();
        SetSliderRanges();
    }
    PlacePresentation();
}

// Loaded names the file now on the label, so the repeated calls from the timer do not read it
// again. A file that fails to load leaves Loaded alone and is tried anew on the next call. A
// changed picture under the same name is not picked up.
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
    // Puts the printer's settings back however the function ends, by return or by exception. It is
    // declared after lines and so destroyed before it, which clears CaptureList while the vector
    // it points to still exists.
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
    // Taken before the lines are compressed, so the large line is built from the full text.
    std::string top = lines.empty() ? std::string() : zeldata::TrimText(lines.back());
    // Each round removes one space before a dollar sign: five spaces between "Milk" and "$2.50"
    // become two after three rounds.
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
    // Trailing blanks go first, or they would count towards the width and cause needless
    // shortening.
    for (auto& l : Lines) l = CompressLine(RightTrim(l), n);
}

void TfCustomerPanel::TimerTimer() {
    if (!isVisible()) return;
    // Stopped during the work and started again at the end, so the interval runs from the end of
    // one refresh to the start of the next.
    Timer->stop();
    if (LIni) {
        LoadImage(Image, LIni->ReadStringSetting(sidImage), FLoadedImage);
        LoadImage(BkImage, LIni->ReadStringSetting(sidImageBk), FLoadedBk);
        BkImage->lower();
        LoadImage(CustomImage, LIni->ReadStringSetting(sidCustomImage), FLoadedCustom);
    }
    ApplyColours();
    PlacePresentation();
    if (LIni && LIni->ReadIntSetting(sidPresentationMode) == 1) {
        StartFlash();
        pPresentation->setVisible(FFlash != nullptr);   // no player: nothing to present
    } else {
        ShowSlides();
    }
    const bool hasLines = CurrentSale && CurrentSale->ItemCount() > 0;
    // The sale is not laid out while idle or while a preview is showing; LayOutSale switches the
    // flags of the shared printer. When the sale has no lines, the old text stays until ClearSale,
    // idling or closing removes it.
    if (!FIdle && hasLines && !(PreviewShowing && PreviewShowing())) LayOutSale();
    const bool open = !(StartMenuShowing && StartMenuShowing());
    lBottom->setVisible(open);
    if (open) {
        lBottom->setText(QStringLiteral("BALANCE DUE"));
        Currency due;
        // A total due of 50, cash out of 20 and a surcharge of 1 show as 31; without SaleMoney the
        // default Currency is shown.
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
    // Two ways lead to idle: a closed terminal with IdleFullscreen on, or no input for more than
    // IdleTimeout seconds. A timeout of 0 turns the second off. The check comes last, so going
    // idle also clears lines laid out earlier in this tick.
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
    // The fit has three steps: enlarge the font until n characters fill the room, shrink it until
    // they fit or the minimum size is reached, then lower n, but not below 8.
    int n = std::max(cfg.ReceiptInterval, 1);
    const int room = Memo->viewport()->width() - 20;
    QFont f = Memo->font();
    auto width = [&](int chars) { return QFontMetrics(f).horizontalAdvance(QString(chars, QLatin1Char(' '))); };
    while (width(n) < room && f.pointSize() < 200) f.setPointSize(f.pointSize() + 1);
    while (width(n) > room && f.pointSize() > std::max(cfg.MinFontSize, 1)) f.setPointSize(f.pointSize() - 1);
    while (n > 8 && width(n) > room) --n;
    // Written back because CompressLines cuts the lines to this count, which must match the font.
    cfg.ReceiptInterval = n;
    Memo->setFont(f);

    if (FHeightMM <= 0) {
        if (Message)
            Message("Failed to obtain customer panel height (" + std::to_string(FHeightMM) + ")! Will reset to 300 mm");
        // Stored, so later calls do not report again unless PlaceOnMonitor sets another unusable
        // height.
        FHeightMM = 300;
    }
    QFont top = lTop->font();
    // Pixels times FHeightMM over the window height gives millimetres. On a panel 600 pixels and
    // 300 mm tall, an X of 30 pixels is 15 mm and still grows; one of 32 pixels is 16 mm and
    // stops.
    const int client = std::max(height(), 1);
    const int before = QFontMetrics(top).height();
    while (QFontMetrics(top).boundingRect(QLatin1Char('X')).height() * FHeightMM / client <= 15 && top.pointSize() < 400)
        top.setPointSize(top.pointSize() + 1);
    lTop->setFont(top);

    // The lines move down by the large line's growth, more than that with no scale on the
    // terminal; the presentation starts that much lower again.
    const int growth = QFontMetrics(top).height() - before;
    if (growth > 0) {
        const bool noScale = Store && Store->GetScalePort() == "None";
        // A growth of 20 with no scale gives d = 44. With the large line hidden the gap gains 44;
        // with it shown 24, because the line itself already takes up 20.
        const int d = static_cast<int>(std::lround(growth * (noScale ? 2.2 : 1.0)));
        FTopShift += d - (lTop->isHidden() ? 0 : growth);   // a shown line already pushes them by its growth
        FPresShift += d;
        FTopGap->changeSize(0, std::max(FTopShift, 0), QSizePolicy::Minimum, QSizePolicy::Fixed);
        FRight->setContentsMargins(0, FPresShift, 0, 0);
        // A spacer's changed size takes effect only after its layout is invalidated.
        layout()->invalidate();
    }
}
