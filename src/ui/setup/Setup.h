#pragma once
// The setup navigator "General Store Setup": a column of owner-drawn buttons for the setup
// entries, a second column for the entries of a group, and one docked setup page at a time
// in the middle. Choosing another entry saves and frees the page in hand first.
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "bpl/setup/ZelSetupServices.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class QLabel;
class QLineEdit;
class TfPrinterPort;
class TfZelChild;

// The dialogs of the setup pages beside the on-screen keyboard and the message boxes of
// the global state. The program points them at the folder dialog and the touch message box.
struct TSetupPrompts {
    // True and the chosen folder (ending with a separator) when one was chosen.
    std::function<bool(QWidget* Owner, std::string& Folder)> BrowseFolder;
    // 1 for the first option, 2 for the second, 0 for Cancel.
    std::function<int(const std::string& Text, const std::string& Caption, const std::string& Option1,
                      const std::string& Option2)>
        Options2;
    // The date prompt (EditDateTime without the time): true and the chosen day on OK.
    std::function<bool(TDateTime& Date, const std::string& Message)> EditDate;
    // The colour dialog: true and the chosen colour (a TColor) on OK.
    std::function<bool(QWidget* Owner, int32_t& Colour)> PickColour;
};

struct TSetupLinksUi {
    std::function<void(bool Bad)> PlayBeep;   // the key sound, or the error sound
    std::function<bool()> TouchScreen;        // TStore.GetTouchScreen
    TSetupPrompts Prompts;
    std::function<void()> Closed;             // after "Close Setup": the holder lets go
    std::function<void()> EditItems;          // "PLU Items": the item editor (EditPLUs)
    std::function<void()> EditMenus;          // "Setup Menus": the menu button editor
    std::function<TfPrinterPort*()> PrinterPort;   // the spooler form of this terminal
    // Option right N of the manager who opened Setup; unset: the signed-on clerk's.
    std::function<bool(int N)> ManagerRight;
};

// A navigator button: the face picture stretched over it, the entry's icon at the left
// (entries of the main column) and the caption centred.
class TOwnerDrawBB : public QPushButton {
    Q_OBJECT
public:
    TOwnerDrawBB(const QString& Caption, int Tag, QWidget* Parent);
    int Tag;

protected:
    void paintEvent(QPaintEvent*) override;
};

class QScrollArea;

class TfSetupForm : public QWidget, public TfSetup {
    Q_OBJECT
public:
    // Builds the page for an entry inside the host panel; null when the entry has none.
    using TPageMaker = std::function<TfZelChild*(QWidget* Host, const TSetupLinksUi& Links)>;

    explicit TfSetupForm(QWidget* Owner, TSetupLinksUi Links = {});
    ~TfSetupForm() override;

    static const QStringList& Entries();
    // The entries that open a page, each with its maker; an entry listed with no maker
    // tells that its page is not built in this version.
    std::map<QString, TPageMaker> Pages;

    void ShowSetup() override;
    void OpenPage(const QString& Entry);
    // Saves and frees the page in hand; a failed save raises and leaves the page in hand.
    void ClosePage();
    // Leaving the page in hand (another entry, Close Setup): saved, or when its save is
    // refused, the manager is asked whether to leave it unsaved; false: the page stays.
    bool LeavePage();

    TfZelChild* CurrentPage() const { return FPage; }
    const QString& CurrentEntry() const { return FEntry; }
    QString Status() const;
    TOwnerDrawBB* Button(const QString& Caption) const;

    QWidget* pMenu;
    QWidget* pSubmenu;
    QLabel* SetupPanel;
    QWidget* pParent;
    TSetupLinksUi Links;

    static constexpr int kHostBorder = 8;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool BuildSubmenu(const QString& Entry, const QStringList& Items, int FirstTag);
    void DropPage();
    bool SavePage();
    void OpenEntryPage(const QString& Entry);
    // A navigator button's entry: a page that refuses to close is told once and kept.
    void OpenFromClick(const QString& Entry);
    void SetStatus(const QString& Text);
    void Beep(bool Bad);

    TfZelChild* FPage = nullptr;
    QScrollArea* FScroll = nullptr;   // holds a page larger than the panel
    QString FEntry;
    QWidget* FPrevious = nullptr;
    bool FFitting = false;
    bool FButtonsMade = false;
};

// The navigator as the start menu makes it, with the program's prompts.
std::unique_ptr<TfSetup> MakeSetupNavigator(QWidget* Owner, TSetupLinksUi Links);

class TfWelcome;
// The program's links of the navigator: the start menu's sounds, the touch-screen switch,
// the folder dialog and the touch message box.
TSetupLinksUi SetupNavigatorLinks(TfWelcome& Welcome);
