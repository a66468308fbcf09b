#pragma once
// The data export form: one page per transfer, opened on its page; the transfer pages run
// their job once the form is on screen and write their progress into the page's log.
#include <QDialog>
#include <functional>
#include <memory>

#include "bpl/setup/ZelCsvFiles.h"
#include "bpl/setup/ZelExport.h"
#include "bpl/setup/ZelSetupServices.h"

class QStackedWidget;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QTimer;
class QListWidget;
class QDateEdit;
class QLineEdit;
class QLabel;

class TfExportForm : public QDialog, public TfExport {
public:
    explicit TfExportForm(QWidget* Owner = nullptr);
    ~TfExportForm() override;

    void ShowPage(int Page) override;
    void ShowPluExport() override;

    // Selects the page without showing the form (ShowPage does both).
    void SelectPage(int Page);
    void RunPageJob();
    TExportJobs& Jobs() { return *FJobs; }
    QPlainTextEdit* Memo1 = nullptr;   // "Log"
    QPlainTextEdit* Memo2 = nullptr;   // "Plu"
    QPushButton* btnClose = nullptr;
    QCheckBox* chSendMenu = nullptr;
    QTimer* Timer = nullptr;
    bool JobDone() const { return FJobDone; }
    // Opens a written file with the program the system associates with it (the start
    // menu's shell open).
    std::function<bool(const std::string& File)> OpenFile;

    // Page 4: the sales export "sales.csv".
    QListWidget* lbExcelRelevant = nullptr;   // "Relevant fields"
    QListWidget* lbExcelExported = nullptr;   // "Exported fields"
    QPushButton *btnExcelRight = nullptr, *btnExcelLeft = nullptr, *Button3 = nullptr, *Button4 = nullptr,
                *Button5 = nullptr, *btnExcel = nullptr;
    QDateEdit *dtExcelStart = nullptr, *dtExcelEnd = nullptr;
    QCheckBox* chExcelSkipPrep = nullptr;
    const TExcelColumns& ExcelColumns() const { return FExcel; }
    // The selected entry (or, with All, every entry) to the other list; AskTitle asks the
    // exported title.
    void MoveExcelField(bool ToExported, bool AskTitle, bool All = false);
    void InsertBlank();
    void btnExcelClick();

    // Page 3: the printing scales' file.
    QPlainTextEdit* Memo3 = nullptr;
    QPushButton* btnPrnSc = nullptr;   // "Update"
    void btnPrnScClick();

    // Page 6: the item export "plu.csv".
    QListWidget* chlPluXl = nullptr;
    QPushButton* RzBitBtn5 = nullptr;   // "Export"
    void RzBitBtn5Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStackedWidget* FPages = nullptr;
    int FPage = 0;
    bool FJobDone = false;
    bool FStarted = false;
    std::unique_ptr<TExportJobs> FJobs;
    QPlainTextEdit* CurrentLog() const;
    void SendItems(bool SendAll);
    QWidget* BuildExcelPage();
    QWidget* BuildPluXlPage();
    QWidget* BuildScalePage();
    void tsExcelShow();
    void shPlu2CsvShow();
    void ShowExcelLists();
    TExcelColumns FExcel;
};

// The form as the start menu makes it.
std::unique_ptr<TfExport> MakeExportForm(QWidget* Owner);
// The start menu's "Import PLUs from Excel": the file asked ("dlgImportPlus", proposing
// "plu.csv" in the terminal folder), then the import.
void ImportPLUsAsked(QWidget* Owner);
