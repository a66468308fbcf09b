#pragma once
// TfFsDetails ("F/S Details"): the details of the shopper just chosen on the sales screen,
// to be checked and corrected with the customer there. The member is read and saved where
// the store keeps its shoppers: TRACKER, or the shopper server.
#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "ui/accounts/FreqRemote.h"

class QLineEdit;
class QPushButton;

class TfFsDetails : public QDialog {
    Q_OBJECT
public:
    explicit TfFsDetails(QWidget* parent = nullptr);
    // Shows the current shopper's details modally; nothing without a shopper or a member.
    static void ShowFor(QWidget* owner);

    // Loads the current shopper's member; false when none has the number.
    bool Load();
    void CM_SelectClick();   // "Proceed": saves a change and closes
    void DBEdit2Click();     // the birthday, through the date prompt

    std::vector<std::pair<std::string, QLineEdit*>> Edits;
    QLineEdit* EditFor(const std::string& Field) const;
    QPushButton *btnProceed, *btnCancel;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool SaveLocal();
    TMemberRow FRow;
    bool FRemote = false;
    bool FChanged = false;   // the birthday was set
};
