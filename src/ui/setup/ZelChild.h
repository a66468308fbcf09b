#pragma once
// TfZelChild: the base of the setup pages. A page opened as the program's main form (the
// command-line jobs) gets only a system-menu border icon.
#include <QLabel>
#include <QWidget>

class TfZelChild : public QWidget {
    Q_OBJECT
public:
    explicit TfZelChild(const QString& Caption, QWidget* parent = nullptr);
    // Loads the page's settings into its controls; a free-standing page is centred.
    virtual void OpenPage();
};

// The promotional offers editor (still empty).
class TfOffers : public TfZelChild {
    Q_OBJECT
public:
    explicit TfOffers(QWidget* parent = nullptr);
};

// Clerk setup (still empty).
class TfClerks : public TfZelChild {
    Q_OBJECT
public:
    explicit TfClerks(QWidget* parent = nullptr);
};

enum class TCommandLineForm;
// The setup page a command-line job leaves as the main form; null for none.
TfZelChild* MakeCommandLineForm(TCommandLineForm Form);
