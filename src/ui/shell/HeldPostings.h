#pragma once
// TfHeldPostings: the sales a start could not complete because their journal or pending
// marks are damaged. The terminal names each sale and file; a manager decides whether the
// caught steps were written (post the rest), were not (post them all again), or sets the
// posting aside. Until then no posting, at any terminal, writes the rows it would write.
// Below them the debtor payments kept because their posting failed: a manager posts one to
// a debtor chosen again, or sets it aside (its money posted, no debtor credited). Last the
// marks of kept payments no record stands behind any more (or that cannot be read): a manager
// clears one once its money is accounted for.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "bpl/accounts/ZelDebtorPayment.h"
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
        std::function<std::vector<TKeptPayment>()> Kept;
        // Each carries the decision out, or throws with the reason; PostKeptTo asks for the debtor.
        std::function<void(const std::string& TransNum)> PostKeptTo;
        std::function<void(const std::string& TransNum)> SetAsideKept;
        std::function<std::vector<TLostPaymentMark>()> Marks;
        std::function<void(const std::string& File)> ClearMark;
        std::function<bool()> ManagerCheck;
        std::function<void(const std::string& Text, const std::string& Caption)> Tell;
    };
    explicit TfHeldPostings(TLinks Links, QWidget* Parent = nullptr);
    // Nothing held, kept nor marked.
    bool Empty() const;

    QLabel* lbWhat;
    QListWidget* lbHeld;
    QPushButton* btWritten;
    QPushButton* btNotWritten;
    QPushButton* btSetAside;
    QPushButton* btPostTo;
    QPushButton* btClearMark;
    QPushButton* btLater;

private:
    void Reload();
    void Choose(THeldDecision Decision);
    void SelectionChanged();
    bool Manager();
    TLinks FLinks;
    std::vector<THeldPosting> FHeld;
    std::vector<TKeptPayment> FKept;   // listed after FHeld
    std::vector<TLostPaymentMark> FMarks;   // listed after FKept
    const TKeptPayment* KeptAt(int Row) const;
    const TLostPaymentMark* MarkAt(int Row) const;
    void ChooseKept(bool SetAside);
    void ClearMark();
    void Done();
};
