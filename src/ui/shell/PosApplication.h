#pragma once
// The program's application object. It is the net under every event handler: a failure
// that escapes one is caught where Qt delivers the event, written to the bug-tracker log
// and shown in an error box, and the program, its windows and whatever was typed in them
// stay up. A declined operation (the silent abort) ends quietly. The forms still refuse
// bad values before they write; this only keeps a missed case from ending the program.
// It also refuses, in every box, a paste the box's length would cut (PasteGuard).
#include <QApplication>
#include <string>

class TPosApplication : public QApplication {
public:
    TPosApplication(int& argc, char** argv);
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Failures caught since the start (tests read it).
    static int Caught();

private:
    void Report(const std::string& What, QObject* Receiver, QEvent* Event);
    void ShowQueued();
    bool FShowing = false;
    std::string FPending;
};
