#pragma once
// TfZelChild: the base of the setup pages and of the few pages that live either docked
// in a host panel of another form or on their own. Docked (CreateInPanel): OpenPage shows
// the page at the host's top-left corner and its holder saves (ClosePage) and frees it.
// Free-standing: OpenPage centres it on the screen and the caller shows it. Opened as the
// program's main form (the command-line jobs) it gets only a system-menu border icon, and
// it saves once when it closes.
#include <QLabel>
#include <QWidget>

class TfZelChild : public QWidget {
    Q_OBJECT
public:
    // Free-standing, with an owner (a window of its own above it) or none.
    explicit TfZelChild(const QString& Caption, QWidget* Owner = nullptr);
    // Docked in Host (the owner is not used); not shown until OpenPage.
    struct InPanel {};
    TfZelChild(InPanel, const QString& Caption, QWidget* Host);

    bool Embedded() const { return FEmbedded; }
    // Loads the page's data into its controls and places it.
    virtual void OpenPage();
    // Writes the controls back and closes the page (hides a docked one).
    virtual void ClosePage();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool FEmbedded = false;
    bool FClosing = false;
};

// Closing a page its holder leaves (another entry, Close Setup, the dialog's end): the page
// saves; when it cannot (it told why and raised), the operator is asked (Ask) whether to
// leave it without its changes. True when the holder may free it; false: it stays up as
// typed.
bool LeaveChild(TfZelChild& Page, bool Ask = true);

enum class TCommandLineForm;
// The setup page a command-line job leaves as the main form; null for none.
TfZelChild* MakeCommandLineForm(TCommandLineForm Form);
