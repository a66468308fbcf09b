#pragma once
// TfHeldPostings: the sales a start could not complete because their journal or pending
// marks are damaged. The terminal names each sale and file; a manager decides whether the
// caught steps were written (post the rest), were not (post them all again), or sets the
// posting aside. Until then no posting, at any terminal, writes the rows it would write.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "bpl/posting/ZelPostJournal.h"

class QLabel;
class QListWidget;
class QPushButton;

class TfHeldPostings : public QDialog {
    Q_OBJECT
public:
    struct TLinks {
        std::function<std::vector<THeldPosting>()> Held;
        // Carries the decision out and posts what follows; throws with the reason.
        std::function<void(const std::string& Id, THeldDecision Decision)> Decide;
        std::function<bool()> ManagerCheck;
        std::function<void(const std::string& Text, const std::string& Caption)> Tell;
    };
    explicit TfHeldPostings(TLinks Links, QWidget* Parent = nullptr);

    QLabel* lbWhat;
    QListWidget* lbHeld;
    QPushButton* btWritten;
    QPushButton* btNotWritten;
    QPushButton* btSetAside;
    QPushButton* btLater;

private:
    void Reload();
    void Choose(THeldDecision Decision);
    void SelectionChanged();
    TLinks FLinks;
    std::vector<THeldPosting> FHeld;
};
