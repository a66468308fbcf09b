/*
 * Places, shows and closes the setup pages, either docked in a host's panel or in a window of
 * their own. Pages build on OpenPage and ClosePage, and LeaveChild calls ClosePage and turns
 * whatever it throws into a yes or no for the holder. FClosing ties ClosePage to closeEvent, so
 * that a close begun by ClosePage does not start another save.
 */
#include "ui/setup/ZelChild.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/FailureText.h"
#include "ui/setup/BoundControls.h"

namespace {
void Caption(QWidget* page, const QString& text) {
    page->setWindowTitle(text);
    page->setObjectName(text);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    page->setFont(f);
    page->setAutoFillBackground(true);
}
} // namespace

TfZelChild::TfZelChild(const QString& Text, QWidget* Owner) : QWidget(Owner, Owner ? Qt::Window : Qt::WindowFlags()) {
    Caption(this, Text);
    resize(493, 332);
}

TfZelChild::TfZelChild(InPanel, const QString& Text, QWidget* Host) : QWidget(Host), FEmbedded(true) {
    Caption(this, Text);
    resize(493, 332);
    // An explicit hide keeps Qt from showing the page together with its host before OpenPage is
    // called.
    hide();
}

void TfZelChild::OpenPage() {
    if (PosGlobals && PosGlobals->CommandLineMode) {
        // Changing the window flags hides a visible widget, so its state is noted first and
        // restored afterwards.
        const bool wasShown = isVisible();
        Qt::WindowFlags f = windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        if (isWindow()) f |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
        setWindowFlags(f);
        if (wasShown) show();
    }
    if (FEmbedded) {
        move(0, 0);
        show();
        return;
    }
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        // A 493 by 332 page on a 1024 by 768 screen lands at 265, 218.
        move((g.width() - width()) / 2, (g.height() - height()) / 2);
    }
}

void TfZelChild::ClosePage() {
    FClosing = true;
    // close() delivers closeEvent before it returns, which is why the flag is set around this one
    // call.
    close();
    FClosing = false;
}

void TfZelChild::closeEvent(QCloseEvent* e) {
    // A command-line main window has no holder to save it: it saves itself once, here.
    if (!FClosing && !FEmbedded && isWindow() && PosGlobals && PosGlobals->CommandLineMode) {
        FClosing = true;
        ClosePage();
    }
    e->accept();
}

bool LeaveChild(TfZelChild& Page, bool Ask) {
    try {
        Page.ClosePage();
        return true;
    } catch (const EAbort&) {
        // the page told why its save failed
    } catch (const std::exception& e) {
        // A refused value the page left to its holder is told before the question.
        if (!WasTold(e) && IsRefusedValue(e) && PosGlobals) PosGlobals->MessageOk(FailureText(e, "The page", "saved"), "Sorry");
    }
    // With Ask false, or with no PosGlobals to put the question, the page is kept.
    if (Ask && PosGlobals && PosGlobals->MessageYesNo("The changes on this page were not saved.\r\n\r\nLeave it without saving them?",
                                               "Unsaved Changes"))
        return true;
    Page.setEnabled(true);
    Page.show();
    return false;
}

#include "bpl/shell/ZelCommandLine.h"
#include "ui/setup/Clerk.h"
#include "ui/setup/Offers.h"

TfZelChild* MakeCommandLineForm(TCommandLineForm Form) {
    switch (Form) {
    case TCommandLineForm::Offers: return new TfOffers;
    case TCommandLineForm::Clerks: return new TfClerks;
    case TCommandLineForm::None: break;
    }
    // Also the answer for a value the switch does not list.
    return nullptr;
}
