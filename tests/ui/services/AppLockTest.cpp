/*
 * Queues keys, repaints and timer ticks for real widgets, lets a TAppLockQt wait work through
 * them, and looks at what arrived. During a wait painting goes on while keys and ticks are thrown
 * away, except that the active message box still gets its keys. A wait started inside another
 * pumps nothing, and RestoreHandler lets input through again before the outer wait ends. Settle
 * runs the same event queue without the lock, to prepare a test and for comparison.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "ui/services/AppLockQt.h"

namespace {

class TPaintedEdit : public QLineEdit {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++Paints;
        QLineEdit::paintEvent(e);
    }
};

class TTicker : public QObject {
public:
    int Ticks = 0;

protected:
    void timerEvent(QTimerEvent*) override { ++Ticks; }
};

// Posted, not sent: the keys lie in the queue until a wait or Settle pumps them. Qt deletes each
// event after delivery, so nothing is freed here.
void PostKey(QWidget* to, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Several passes, since handling one event (a show, say) can queue others.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(AppLock, AWaitDropsInputAndTimersButKeepsPainting) {
    TPaintedEdit edit;
    edit.show();
    edit.setFocus();
    Settle();
    TTicker ticker;
    ticker.startTimer(0);
    // The paints of the first show are not to count, only those made during the wait.
    edit.Paints = 0;

    TAppLockQt lock;
    PostKey(&edit, Qt::Key_A, "a");
    edit.update();
    lock.ProcessMessages();
    EXPECT_GT(edit.Paints, 0);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(ticker.Ticks, 0);
    EXPECT_EQ(lock.NestingCount(), 0);

    Settle(); // dropped, not delayed
    EXPECT_EQ(edit.text(), "");
    // outside a wait the same input is handled
    PostKey(&edit, Qt::Key_B, "b");
    Settle();
    EXPECT_EQ(edit.text(), "b");
    EXPECT_GT(ticker.Ticks, 0);
}

// A message box keeps its input during a wait.
class TBoxWithEdit : public QMessageBox {
public:
    TBoxWithEdit() {
        Edit = new QLineEdit(this);
        layout()->addWidget(Edit);
    }
    QLineEdit* Edit;
};

TEST(AppLock, TheActiveMessageBoxStillGetsItsKeys) {
    TPaintedEdit sales;
    sales.show();
    TBoxWithEdit box;
    box.show();
    box.activateWindow();
    QApplication::setActiveWindow(&box);
    box.Edit->setFocus();
    Settle();
    // Without an active box the key check below would prove nothing, so the test stops here.
    ASSERT_TRUE(TAppLockQt::MessageBoxIsActive());
    TAppLockQt lock;
    PostKey(box.Edit, Qt::Key_Y, "y");
    PostKey(&sales, Qt::Key_Y, "y");
    lock.ProcessMessages();
    EXPECT_EQ(box.Edit->text(), "y");
}

TEST(AppLock, NestedWaitsReturnAtOnceAndRestoreHandlerLiftsTheFilter) {
    TPaintedEdit edit;
    edit.show();
    edit.setFocus();
    Settle();
    TAppLockQt lock;
    // Both start at values the checks below refuse, so a queued call that never ran fails the
    // test.
    int nestedCount = -1;
    bool laterRan = false, ranBeforeNestedReturned = true;
    QString typedAfterRestore;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            nestedCount = lock.NestingCount();
            // Queued ahead of the nested wait: had that wait pumped the queue, laterRan would be
            // true when it returned.
            QMetaObject::invokeMethod(qApp, [&] { laterRan = true; }, Qt::QueuedConnection);
            lock.ProcessMessages(); // nested: pumps nothing
            ranBeforeNestedReturned = laterRan;
            // sendEvent skips the queue, so the filter meets this key at once. The X is dropped
            // and the Z after RestoreHandler is taken, which leaves "z" and not "xz".
            QKeyEvent dropped(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
            QCoreApplication::sendEvent(&edit, &dropped);
            lock.RestoreHandler(); // as a message box does before it shows itself
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
            QCoreApplication::sendEvent(&edit, &typed);
            typedAfterRestore = edit.text();
        },
        Qt::QueuedConnection);
    lock.ProcessMessages();
    EXPECT_EQ(nestedCount, 1);
    EXPECT_FALSE(ranBeforeNestedReturned);
    EXPECT_EQ(typedAfterRestore, "z");
    EXPECT_EQ(lock.NestingCount(), 0);
    Settle();
    EXPECT_TRUE(laterRan);
}

TEST(AppLock, TheProgramsLocksBecomeQtLocks) {
    InstallQtAppLock();
    EXPECT_NE(dynamic_cast<TAppLockQt*>(&AppLock()), nullptr);
    EXPECT_NE(dynamic_cast<TAppLockQt*>(&SecondAppLock()), nullptr);
    EXPECT_NE(&AppLock(), &SecondAppLock());
    // The installed factory would outlast this test, so an empty one takes its place.
    SetAppLockFactory({});
}

} // namespace
