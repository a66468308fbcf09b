#include "ScreenTestGuard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace uitest {
namespace {

// The queued answers are the active timers parented to one owner; an answer that runs
// leaves the owner first, so that cancelling never deletes a timer inside its own slot.
struct TAnswers {
    QObject* owner = nullptr;
    int ran = 0;       // answers run so far: the watchdog's sign of progress
    int running = 0;   // depth inside an answer
    // The modal boxes the running answers were called on: the test is at work on them
    // (a sweep typing into every box of a form takes long on a loaded machine).
    std::vector<QPointer<QWidget>> working;
};
TAnswers& Answers() {
    static TAnswers a;
    return a;
}
QObject& Owner() {
    if (!Answers().owner) Answers().owner = new QObject;
    return *Answers().owner;
}

class TModalWatchdog : public QObject {
public:
    TModalWatchdog() {
        FTick.setInterval(200);
        connect(&FTick, &QTimer::timeout, this, [this] { Tick(); });
        FTick.start();
    }

private:
    QTimer FTick;
    QPointer<QWidget> FBox;
    QElapsedTimer FSince;
    int FRan = 0;

    void Tick() {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) {
            FBox = nullptr;
            return;
        }
        const auto& working = Answers().working;
        const bool atWork = std::find(working.begin(), working.end(), box) != working.end();
        if (box != FBox || FRan != Answers().ran || atWork) {
            FBox = box;
            FRan = Answers().ran;
            FSince.start();
            return;
        }
        const bool waiting = PendingAnswers() > 0;
        if (FSince.elapsed() < (waiting ? kStalledModalMs : kUnansweredModalMs)) return;
        ADD_FAILURE() << (waiting ? "A modal box stayed up while the queued answers waited for something else: "
                                  : "A modal box that nothing answers: ")
                      << DescribeModal(box).toStdString();
        FSince.start();
        // Closed so that the test goes on to its end (and its fixture cleans up).
        if (auto* d = qobject_cast<QDialog*>(box)) {
            d->reject();
            if (d->isVisible()) d->hide();
        } else {
            box->close();
        }
    }
};

// Per test: the answers it queued die at its end; a fatal failure outside an answer
// cancels them at once, since the test body has returned and its locals are gone.
class TScreenTestListener : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (r.fatally_failed() && Answers().running == 0) CancelPendingAnswers();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        CancelPendingAnswers();
        // A modal window a test left open would stand over the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal()) w->hide();
    }
};

} // namespace

void WhenReady(std::function<bool()> ready, std::function<void()> step, int intervalMs) {
    auto* timer = new QTimer(&Owner());
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), step = std::move(step)] {
        if (!ready()) return;
        timer->stop();
        timer->setParent(nullptr);
        timer->deleteLater();
        ++Answers().ran;
        struct TDepth {
            TDepth() {
                ++Answers().running;
                Answers().working.emplace_back(QApplication::activeModalWidget());
            }
            ~TDepth() {
                --Answers().running;
                Answers().working.pop_back();
            }
        } depth;
        step();
    });
    timer->start();
}

QObject& TestOwned() { return Owner(); }

int PendingAnswers() {
    int n = 0;
    for (QTimer* t : Owner().findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (t->isActive()) ++n;
    return n;
}

void CancelPendingAnswers() {
    for (QTimer* t : Owner().findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) delete t;
}

QString DescribeModal(QWidget* w) {
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        text = box->text();
    } else {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) text += (text.isEmpty() ? "" : " | ") + l->text();
    }
    return "\"" + w->windowTitle() + "\" (" + w->metaObject()->className() + "): " + text;
}

void InstallScreenTestGuard() {
    static TModalWatchdog* watchdog = new TModalWatchdog;
    (void)watchdog;
    ::testing::UnitTest::GetInstance()->listeners().Append(new TScreenTestListener);
}

} // namespace uitest
