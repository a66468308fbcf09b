/*
 * Shows a small black window with a title and a gauge from 0 to 100, placed anew each time it
 * appears. Run wraps the later part of the start-up and hides the window and ends the log's indent
 * on success and failure alike.
 */
#include "ui/shell/Splash.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "bpl/shell/ZelStartup.h"
#include "ui/services/AnsiText.h"

TfSplash* fSplash = nullptr;

TfSplash::TfSplash(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("fSplash");
    setFixedSize(533, 132);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    Title = new QLabel(QStringLiteral("Loading..."), this);
    Title->setObjectName("Title");
    QFont f = Title->font();
    f.setPointSize(14);
    f.setBold(true);
    Title->setFont(f);
    Title->setAlignment(Qt::AlignCenter);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName("Gauge");
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setTextVisible(false);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 20, 24, 20);
    l->addWidget(Title);
    l->addWidget(Gauge);
}

void TfSplash::SetDevMode(bool DevMode) {
    // Qt hides a window when its flags change, so the state is noted first and the window shown
    // again afterwards.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, !DevMode);
    if (visible) show();
}

void TfSplash::Step(int Count) { SetProgress(Progress() + 2 * Count); }

void TfSplash::SetTitle(const std::string& Text) { Title->setText(AnsiToQ(Text)); }

std::string TfSplash::TitleText() const { return QToAnsi(Title->text()); }   // not typed: the program's title

int TfSplash::Progress() const { return Gauge->value(); }

// QProgressBar ignores a value outside its range. From 98, Step(3) asks for 104; the clamp makes
// that 100, where the gauge would otherwise stay at 98.
void TfSplash::SetProgress(int Value) { Gauge->setValue(std::clamp(Value, Gauge->minimum(), Gauge->maximum())); }

void TfSplash::Place() {
    QScreen* s = screen();
    if (!s) return;
    const QRect g = s->geometry();
    // On a screen 1080 pixels high the top lands at 4320 / 7 = 617.
    move(g.left() + (g.width() - width()) / 2, g.top() + g.height() * 4 / 7);
}

void TfSplash::showEvent(QShowEvent* e) {
    Place();
    QWidget::showEvent(e);
}

void TfSplash::Run(const std::function<void()>& RunStartup) {
    StartLogIndent();
    try {
        RunStartup();
    } catch (...) {
        hide();
        StartLogOutdent();
        throw;
    }
    hide();
    StartLogOutdent();
}
