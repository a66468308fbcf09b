#pragma once
// TfClerks "Clerk Setup": the store's clerks (category "5" rows of the running totals) and
// the clerk groups with their rights (CLERKGRP). Docked in the setup navigator, or the main
// window of the "clerks" job. Sign-on codes are never shown: the grid shows a mask and a
// code changes only through the masked prompt. TfNewClerk adds one clerk.
#include <QDialog>
#include <QStringList>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TDbfTable;

// One group of CLERKGRP: its number and name.
struct TClerkGroupEntry {
    std::string Number;
    std::string Name;
};

class TfClerks : public TfZelChild {
    Q_OBJECT
public:
    // A window of its own (the "clerks" job), or docked in Host.
    TfClerks();
    TfClerks(QWidget* Host, TSetupLinksUi Links);
    ~TfClerks() override;

    void OpenPage() override;
    void ClosePage() override;

    QTabWidget* Pages;
    QTableWidget* DBGrid1;   // Number, Name, Group, Active, Righthanded, Password, Drawer, Payroll
    QLabel* lLoggedOn;
    QPushButton* CM_SelNew;
    QPushButton* CM_SelKill;
    QPushButton* btnFingerPrints;   // with Options:SimpleClerk 2, outside the "clerks" job
    QLabel* lKep;                   // "KEP ON" while the wristband reader listens here
    QListWidget* lbGroups;   // the groups, by name
    QListWidget* chlOptions;
    QListWidget* chlReports;
    QListWidget* chlDiscounts;

    // The grid's columns.
    enum { cNumber, cName, cGroup, cActive, cRight, cPassword, cDrawer, cPayroll, cCount };

    void LoadGrid();
    void CellClick(int Row, int Col);
    void NewClerk();
    void DeleteClerk(int Row);
    // Enrols a finger of the clerk of the row through the terminal's reader.
    void EnrolFinger(int Row);
    // A band read while the page listens: offered as the code of the selected clerk.
    void BandRead(const std::string& Code);
    // The group of the row into the check lists (padded strings written back).
    void ShowGroup(int Row);
    // The rights changed on the check lists since the group was shown, written into the
    // group's row as it is under its lock (a right changed at another terminal is kept).
    void SaveGroup();
    const std::vector<TClerkGroupEntry>& Groups() const { return FGroups; }
    // The drawer printers the print server lists ("" first: the default drawer).
    QStringList Drawers() const { return FDrawers; }

private:
    void Build();
    void LoadGroups();
    void ShowRights(const std::array<std::string, 3>& Rights);
    void LoadReportNames();
    void LoadDiscountNames();
    void ListenForBands();
    // The new code of the row showing clerk Number, refused when another clerk has it.
    bool SetClerkCode(TDbfTable& Row, const std::string& Number, const std::string& Code);
    std::string ShownNumber(int Row) const;
    TSetupLinksUi Links;
    std::vector<TClerkGroupEntry> FGroups;
    std::vector<uint32_t> FRecNos;   // the grid's rows
    int FGroupRow = -1;
    uint32_t FGroupRec = 0;          // the record of the group shown
    std::string FShownRights[3];     // OPTIONS, REPORTS, DISCOUNTS as the check lists show them
    bool FLoading = false;
    bool FListening = false;   // the band reader is this page's
    QStringList FDrawers;
};

class TFingerReader;

// "Finger Print Enrollment": one finger of a clerk enrolled on the terminal's reader and
// saved as the template the finger log-on matches.
class TfEnrolFinger : public QDialog {
    Q_OBJECT
public:
    // Code: the clerk's sign-on code, which names the template.
    TfEnrolFinger(const std::string& Name, const std::string& Code, QWidget* Parent);
    ~TfEnrolFinger() override;
    // False when the reader did not start (the reason told).
    bool Start();
    QLabel* lStatus;
    QPushButton* btnCancel;
    bool Saved() const { return FSaved; }

private:
    void Done(const std::string& Template, const std::string& Error);
    std::unique_ptr<TFingerReader> FReader;
    std::string FCode;
    bool FSaved = false;
};

class TfNewClerk : public QDialog {
    Q_OBJECT
public:
    TfNewClerk(const std::vector<TClerkGroupEntry>& Groups, QWidget* Parent);
    QLineEdit* eName;
    QLineEdit* eNumber;
    QLineEdit* ePassword;
    QComboBox* cbGroup;
    QPushButton* btnSave;
    // Checks and appends the clerk; closes with OK when it was added.
    void btnSaveClick();

private:
    std::vector<TClerkGroupEntry> FGroups;
};

// The running totals of this store, opened with their indexes for one use.
void OpenClerkTotals(TDbfTable& Table);
// The sign-on code as it is stored: characters 1-16 and 17-32.
std::pair<std::string, std::string> SplitClerkCode(const std::string& Code);
// Whether the current row holds period totals (the X and Z reports read them).
bool RowHasTotals(TDbfTable& Table);
