#pragma once
// The data export form: one page per transfer, opened on its page; the transfer pages run
// their job once the form is on screen and write their progress into the page's log.
#include <QDialog>
#include <memory>

#include "bpl/setup/ZelExport.h"
#include "bpl/setup/ZelSetupServices.h"

class QStackedWidget;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QTimer;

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
};

// The form as the start menu makes it.
std::unique_ptr<TfExport> MakeExportForm(QWidget* Owner);
// The start menu's "Import PLUs from Excel": the file asked ("dlgImportPlus", proposing
// "plu.csv" in the terminal folder), then the import.
void ImportPLUsAsked(QWidget* Owner);
