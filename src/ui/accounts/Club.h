#pragma once
// TfClub "Clubs": the clubs of the frequent shoppers (CLUB.DBF). Docked under the setup
// navigator it opens and closes CLUB itself; Execute runs it as a dialog over the CLUB
// the shopper browser already has open, and leaves it open.
#include <cstdint>
#include <string>

#include "ui/setup/Setup.h"
#include "ui/setup/TablePages.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TDMTable;

class TfClub : public TfZelChild {
    Q_OBJECT
public:
    // Free-standing, above Owner.
    explicit TfClub(QWidget* Owner = nullptr, TSetupLinksUi Links = {});
    // Docked in the navigator's panel.
    TfClub(InPanel, QWidget* Host, TSetupLinksUi Links);
    ~TfClub() override;

    // Modal over Owner; true when left with "&Done".
    static bool Execute(QWidget* Owner);

    void OpenPage() override;
    void ClosePage() override;

    QTabWidget* Tabs;
    QWidget *tsBrowse, *tsEdit;
    QTableWidget* DBGrid1;   // "Code", "Club Description", "Discount"
    QSpinBox* ID_PriceLevel;
    QComboBox* cbOffer;
    QCheckBox* cbDispName;
    QPushButton* btnDone;
    // The edit of a CLUB field ("CLUB", "CLUBDESC", "DISC", "STARTDATE" ...); null for none.
    QLineEdit* FieldEdit(const char* Field) const;
    QPushButton* NavButton(const QString& Name) const;   // "Insert" .. "Cancel"

    // The navigator's Insert: the code asked, trimmed and upper-cased; a blank or a code
    // in use adds nothing and says nothing.
    void Insert();
    // The click on the start date: the date prompt; a day before today is refused.
    void StartDateClick();
    // Delete: a club members still belong to is deleted only once the clerk agrees.
    void Delete();

signals:
    void Finished(bool Done);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Build();
    TDMTable& Table() const;
    void Navigate(const QString& Button);
    void FillGrid();
    void ShowRecord();
    void FillOffers();
    void PutField(const char* Field, const std::string& Value);
    void EditFinished(QLineEdit* Edit);
    // What the field under Edit says of its text ("" when it fits); every box at once,
    // the first bad one told and EAbort.
    std::string Complaint(QLineEdit* Edit);
    void CheckEdits();
    // What the boxes hold reaches the row (a box still being typed in included).
    void TakeEdits();
    bool FComplaining = false;
    // The record holding Code (upper-cased) other than Except; 0 for none.
    uint32_t CodeInUse(const std::string& Code, uint32_t Except);
    TSetupLinksUi Links;
    TRecordGrid FRows;
    bool FWasOpen = false;    // CLUB was open before OpenPage: it stays open
    bool FOpened = false;     // opened by this page
    bool FLoading = false;
    bool FDone = false;
};
