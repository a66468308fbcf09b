/*
 * Turns chosen key presses into debugging actions. A chord held with Ctrl and Shift files an error
 * report and goes no further, while F12 can raise a trap and then travels on like any other key.
 */
#include "ui/services/DebugKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <csignal>
#include <fstream>

#include "platform/CrashReport.h"

TDebugKeyFilter::TDebugKeyFilter(const std::string& ProgramPath, QObject* parent)
    : QObject(parent), FServer(ProgramPath.find("Server") != std::string::npos) {}

// The kernel's TracerPid line holds the tracing process's id, 0 when there is none. If the file
// cannot be read, the answer is false.
bool TDebugKeyFilter::DebuggerAttached() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::stol(line.substr(10)) != 0;
    return false;
}

bool TDebugKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Each window the event passes through sees it again: handle it once, at the window.
    if (watched->isWidgetType() && !static_cast<QWidget*>(watched)->isWindow()) return false;
    const auto mods = key->modifiers();
    if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier)) {
        if (FServer && key->key() == Qt::Key_F11) {
            ++FReports;
            TCrashReporter::ReportError("Debug break by user pressed Ctrl+Shift+F11");
            return true;
        }
        if (!FServer && key->key() == Qt::Key_Insert) {
            ++FReports;
            TCrashReporter::ReportError("Debug break by user pressed Ctrl+Shift+Insert");
            return true;
        }
    }
    // DebuggerAttached comes last because it reads a file. Without a tracer, SIGTRAP's default
    // action would end the program.
    if (key->key() == Qt::Key_F12 && QApplication::activeWindow() && DebuggerAttached()) std::raise(SIGTRAP);
    return QObject::eventFilter(watched, event);
}
