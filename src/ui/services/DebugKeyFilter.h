#pragma once
// The debug keys, caught for the whole application: Ctrl+Shift+Insert (Ctrl+Shift+F11 for
// a program whose path contains "Server") writes a crash report of a general error and
// the program carries on; F12 with a debugger attached and the application active breaks
// into the debugger.
#include <QObject>
#include <string>

class TDebugKeyFilter : public QObject {
    Q_OBJECT
public:
    // ProgramPath: the running program's full path.
    explicit TDebugKeyFilter(const std::string& ProgramPath, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
    int Reports() const { return FReports; }

    static bool DebuggerAttached();

private:
    bool FServer;
    int FReports = 0;
};
