#pragma once
// TfReports "Report Editor": the six report definitions of REPORTS.DBF (which sections each
// X or Z report prints, for which period, where it is printed and e-mailed) and the
// options of the end of day, docked in the setup navigator. The print output and e-mail
// choices are posted at once; the Details tab edits the current record like a data-aware
// form (moving, the navigator's Post and closing the page post a pending edit). The
// options are rows of a settings binder, written when the page closes.
#include <map>
#include <string>

#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class TDbfTable;

class TfReports : public TfZelChild {
    Q_OBJECT
public:
    TfReports(QWidget* Host, TSetupLinksUi Links);

    void OpenPage() override;
    void ClosePage() override;

    TSetupLinksUi Links;
    TSettingsBinder Binder;
    QTabWidget* PC;
    QTableWidget* DBGrid1;
    QComboBox* cbReportPrn;
    QComboBox* cbEmail;
    QLineEdit* DBEdit1;
    QComboBox* DB_XorZ;
    QComboBox* DB_Period;
    QWidget* D2DPanel;

    // The current record, 1..6 in table order; moving posts a pending Details edit.
    int Current() const { return FCurrent; }
    void MoveTo(int N);
    bool Editing() const { return FEditing; }
    // The Details' name against its field (ESetupValue).
    void CheckDetails();
    void Post();
    void Cancel();
    // The print output letter of item Index of cbReportPrn, and the other way (-1: none).
    static std::string PrnLetter(int Index);
    static int PrnIndex(const std::string& Letter);

private:
    void AddRows();
    TDbfTable& Table();
    void ReadRecord();
    void ShowRecord();
    void PostAtOnce(const char* Field, const std::string& Value);
    void RefreshGrid();
    void DetailsChanged();
    bool eventFilter(QObject* o, QEvent* e) override;

    int FCurrent = 1;
    bool FEditing = false;
    bool FLoading = false;
    bool FOpened = false;
    std::map<std::string, std::string> FRecord;   // the current record's fields as read
    std::map<std::string, std::string> FShown;    // the option values as loaded
};
