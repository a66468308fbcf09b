#pragma once
// What keeps a screen test from hanging or reaching into the next test: the answers a test
// queues for its modal screens belong to that test and die with it, and a modal box that
// nothing answers fails the test within seconds instead of waiting for ever.
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace uitest {

// A modal box with no answer queued for it fails its test after this long; a box an answer
// is still working on (typing into it, waiting in it) is not unanswered.
constexpr int kUnansweredModalMs = 10000;
// A modal box that stays up while answers wait for something else fails after this long
// (no answer ran in the meantime).
constexpr int kStalledModalMs = 60000;

// Runs step from the event loop once ready() holds, polled every intervalMs. The timer is
// owned by the running test: it is cancelled when the test ends (or when the fixture calls
// CancelPendingAnswers), so it can never fire on what a finished test freed.
void WhenReady(std::function<bool()> ready, std::function<void()> step, int intervalMs = 5);
// The parent for a test's own answering timers: they count as queued answers and die
// with the test as WhenReady's do.
QObject& TestOwned();
// Answers queued and not yet run.
int PendingAnswers();
// Drops every queued answer without running it.
void CancelPendingAnswers();

// The caption and text of a box, as the watchdog names it in a failure.
QString DescribeModal(QWidget* w);

// Installs the watchdog and the per-test clean-up (done once by the screen-test main).
void InstallScreenTestGuard();

} // namespace uitest
