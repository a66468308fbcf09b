#pragma once
// TfBlackBoard ("BlackBoard"): the store's specials board, opened from the sales screen.
// Its lines live in "blackboard.txt" in the data folder, shared by every terminal; a
// manager (option right 15) edits them, anyone reads and prints them.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;

class TfBlackBoard : public QDialog {
public:
    explicit TfBlackBoard(QWidget* Parent = nullptr);

    // The board's file in the data folder.
    static std::string FileName();
    // The file's lines (Windows-1252); none when there is no file.
    static std::vector<std::string> ReadBoard();

    void LoadLines(const std::vector<std::string>& Lines);
    // The memo's lines (Windows-1252), without the field separator byte.
    std::vector<std::string> Lines() const;
    bool CanEdit() const { return FCanEdit; }
    // True when an editor changed the lines since they were loaded.
    bool Changed() const;
    // Writes the lines back when an editor changed them: a blank board deletes the file,
    // others replace it whole (a temporary file renamed over it).
    void SaveIfChanged();

    void mSpecialsClick();
    void RzBitBtn1Click();   // "Print"
    void Label2Click();      // "Exit"

    QPlainTextEdit* mSpecials = nullptr;
    QLabel* Label1 = nullptr;   // "Print"
    QLabel* Label2 = nullptr;   // "Exit"

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    void FormCreate();
    bool FCanEdit = false;
    bool FClickBelow = false;   // the last touch was below the last line
    std::vector<std::string> FLoaded;
};

// The sales screen's "Blackboard" button: the board loaded, shown modally and saved.
void ShowBlackBoard(QWidget* Parent);
