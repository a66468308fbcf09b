#pragma once
// TfPrintForm, the print preview form ("Print Preview", instance fPrint). It owns the one
// receipt printer of the process and answers its events: the preview memo, the kitchen
// callbacks, the period reports and the two date pages. It lives from start-up to the end.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bpl/print/ZelPrint.h"
#include "bpl/print/ZelPrintReports.h"
#include "bpl/print/ZelPrintValidation.h"
#include "bpl/reports/ZelReportServices.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class TfPrintForm : public QDialog, public TfPrint {
public:
    enum TPage { pgDate = 0, pgPrint = 1, pgDateToDate = 2, pgCrystal = 3 };

    explicit TfPrintForm(QWidget* Parent = nullptr);
    ~TfPrintForm() override;

    TPosPrinter PosPrinter;
    // The form's own receipts and reports, and the slip and stubs, on PosPrinter.
    TPrintReports Reports{PosPrinter};
    TPrintValidation Validation{PosPrinter};

    // --- seams the other areas fill; each unset one tells the operator it is not there yet ---
    std::function<void(const QString&)> Tell;
    std::function<std::unique_ptr<TEndOfDay>(bool Crystal)> MakeEndOfDay;
    // The report engine: runs a template (copies, direct to the printer); the form sets
    // TCrystalInvoice.RunReport.
    std::function<void(const std::string& ReportFile, int Copies, bool Direct)> RunCrystalReport;
    // The open sales' names (the tables screen's list).
    std::function<std::vector<std::string>()> GetSuspendedNames;
    // The cash-up count before a shift report (Reports:Cashup); false when cancelled.
    std::function<bool(Currency& Counted)> CountCash;

    // --- operations for the other parts ---
    void WriteLn(const std::string& Text) { PosPrinter.WriteLn(Text); }
    void PrintHeader(bool BillMode) { PosPrinter.PrintReceiptHeader(BillMode); }
    void PrintEnd() { PosPrinter.PrintReceiptEnd(); }
    void PrintPaymentReceipt(int Copies, bool Bill, bool Reprint, bool ForceReceiptPrinter) {
        PosPrinter.PrintPaymentReceipt(Copies, Bill, Reprint, ForceReceiptPrinter);
    }
    bool PrintKitchenOrder(TSell& Sale, bool Reprint) { return PosPrinter.PrintKitchenOrder(Sale, Reprint); }
    void SetPreviewEcho(bool Flag) { PosPrinter.Echo = Flag; }
    void SetPartialLine(const std::string& Text) { PosPrinter.LineBuffer = Text; }
    static std::string Spaces(int N) { return std::string(static_cast<size_t>(N < 1 ? 1 : N), ' '); }
    void PrintMoneyLine(const std::string& Label, bool Always, Currency Amount);
    void ShowAndPrintReport(const std::vector<std::string>& Lines);
    void OutputReport(const std::vector<std::string>& Lines);
    void PrintShiftReport();
    TDateTime AskDate();
    void RunEndOfDay(int ReportNo, bool Crystal, char Output) override;
    void PrintAttendanceReport() override;
    void PrintAttendanceLines(std::vector<std::string>* List) { Reports.PrintAttendanceLines(List); }
    int PackClerkLog() { return Reports.PackClerkLog(); }
    void PrintOpenSalesReport() { Reports.PrintOpenSalesReport(); }
    void PrintOpenSalesList(bool Fetch) { Reports.PrintOpenSalesList(Fetch); }
    void ReprintSaleTo(int Copies, bool Reprint, TDbfTable& Lines) { Reports.ReprintSaleTo(Copies, Reprint, Lines); }
    void PrintLaybyRefund(int Copies, const TPrintReports::TLaybyRefundSlip& Slip) { Reports.PrintLaybyRefund(Copies, Slip); }
    void PrintMembershipReceipt(int Copies, bool Reprint) { Reports.PrintMembershipReceipt(Copies, Reprint); }
    void PrintShopperDepositReceipt(int Copies, bool Reprint) override { Reports.PrintShopperDepositReceipt(Copies, Reprint); }
    std::string AskReadyTime() override;
    bool RemoveKitchenLines(int N);
    void JournalShopper(const std::string& ShopperName);
    void ShowCrystalPage();
    void HideForm() { hide(); }
    void CloseClick();

    // --- the printer's events ---
    void PosPrinterShowPreview();
    void PosPrinterAddToMemo(const std::string& Line);
    void PosPrinterHidePreview();
    void PosPrinterPrintValidation() { Validation.PosPrinterPrintValidation(); }

    // The memo's lines as the printer sent them (Windows-1252, markup kept).
    const std::vector<std::string>& MemoLines() const { return FLines; }
    // What the memo shows now.
    QString MemoText() const;
    int PageIndex() const;
    void SelectPage(TPage Page);

    // --- controls ---
    QStackedWidget* Book = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* chShowEscapes = nullptr;
    QPushButton* CM_Close = nullptr;
    QCalendarWidget* Calendar = nullptr;
    QPushButton* BitBtn1 = nullptr;  // "All Dates"
    QPushButton* BitBtn2 = nullptr;  // "OK"
    QDateEdit* ID_StartDate = nullptr;
    QDateEdit* ID_EndDate = nullptr;
    QPushButton* CM_PrnPJ = nullptr;
    QPushButton* CM_DonePJ = nullptr;
    QWidget* CrystalPanel = nullptr;
    QPushButton* BitBtn3 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildDatePage();
    void BuildPrintPage();
    void BuildDateToDatePage();
    void BuildCrystalPage();
    void FitToPage();
    void ApplyEscapes();
    void ClearMemo();
    void PreviewModal(const std::vector<std::string>& Lines);
    void PrintReport(const std::vector<std::string>& Lines, bool Connect);
    void NotYet(const QString& What);
    bool WarnOpenTables();
    std::string Output1() const;

    std::vector<std::string> FLines;
    std::string FRawText;
    TDateTime FChosenDate;
};
