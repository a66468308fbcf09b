#pragma once
// TfBestWorstForm, the report options form of the start menu: best and worst sellers,
// the journal print and sales by tender each on a page of their own (the entry routine
// picks the page: the tab headers are hidden), and the unused-voucher and owing-invoice
// lists without one.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "bpl/reports/ZelBestWorst.h"
#include "bpl/reports/ZelReportServices.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

// Where the reports go; the program wires them to the print form.
struct TBestWorstLinks {
    using TLines = std::vector<std::string>;
    std::function<void(const TLines&)> ShowAndPrintReport;   // preview by the report output, then the printer
    std::function<void(const TLines&)> OutputReport;         // preview and/or printer by the report output
    std::function<void(const TLines&)> PrintLines;           // the receipt printer with header and footer
    // Runs an A4 template of the terminal folder: into the preview, or straight to the printer.
    std::function<void(const std::string& Template, bool Direct)> RunA4;
};

class TfBestWorstForm : public QDialog, public TfBestWorst {
    Q_OBJECT
public:
    enum TPage { shBestWorst = 0, shPrintJournal = 1, shGroups = 2, shProcessing = 3 };

    explicit TfBestWorstForm(TBestWorstLinks Links, QWidget* Parent = nullptr);
    ~TfBestWorstForm() override;

    void ShowBestWorst() override;
    void ShowPrintJournal() override;
    void ShowTender() override;
    void PrintUnusedVouchers() override;
    void PrintInvoicesOwing(const std::string& Account) override;

    void CM_PrnBWClick();
    void SelectPage(TPage Page);
    int Page() const;

    TBestWorstLinks Links;

    QLabel* lcaption;
    QStackedWidget* PageControl;
    // best and worst
    QRadioButton *rbBest, *rbWorst;         // ID_BWType
    QRadioButton *rbQuantity, *rbDollar;    // ID_BWQTY
    QTabWidget* PCBW;                       // 0 "Date to Date Range", 1 "PLU File Running Totals"
    QRadioButton *RDay, *RMonth, *RYear;
    QDateEdit *ID_BWStart, *ID_BWEnd;
    QPushButton* SpeedButton2;
    QCheckBox* ID_PrepItems;
    QLineEdit* ENumberItems;
    QCheckBox* chPCPrinter;
    // journal print
    QDateEdit *ID_StartDate, *ID_EndDate;
    QPushButton* SpeedButton1;
    QComboBox *ID_StartTime, *ID_EndTime;
    QRadioButton *rbDateOnly, *rbDateTime;  // ID_PJType
    QCheckBox* ID_PJItems;
    // sales by tender
    QDateEdit *dtGroupStartDate, *dtGroupEndDate;
    QRadioButton *rbGroups, *rbDepartments; // rgGroupsDepartments
    QComboBox* ID_Clerk;
    QCheckBox* chAllClerks;

    QPushButton *CM_PrnBW, *CM_DoneBW;

protected:
    void done(int Result) override;
    // ENumberItemsClick: the number prompt on a touch-screen terminal.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PrintBestWorst();
    void CM_PrnPJClick();
    void PrintTender();
    void Tell(const std::string& Text, const std::string& Caption);
    void SaveAllClerks();
    std::vector<std::string> FClerkEntries;
};
