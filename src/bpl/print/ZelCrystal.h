#pragma once
// TCrystalInvoice (unit ZelCrystal): the A4 document of a sale, a charge invoice or a
// layby payment. It writes the document into three feed tables beside the program,
// REPORT1.DBF (one header row), REPORT.DBF (item lines) and payment.dbf (tender and total
// rows), then runs a report template on them through TVornCrystal, printed or shown on
// the print preview form's report page. It also runs the other report templates and makes
// report tables for other units. One instance, CrystalInvoice().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Currency.h"
#include "dbf/DbfTable.h"

class TCrystalInvoice {
public:
    static constexpr const char* kUnit = "ZelCrystal";
    using TDefs = std::vector<std::string>;

    TCrystalInvoice();
    virtual ~TCrystalInvoice();
    TCrystalInvoice(const TCrystalInvoice&) = delete;
    TCrystalInvoice& operator=(const TCrystalInvoice&) = delete;

    // Fills the three tables for the current sale and runs its report; true when it was
    // shown for preview. Suspend: a quote.
    bool PrintTransaction(const std::string& InvNo, int Copies, bool Direct, bool Suspend);
    // The report of the current sale type on the tables as they are (the last A4 invoice).
    bool RunSaleReport(int Copies, bool Suspend, bool Direct);
    bool RunReport(const std::string& ReportFile, int Copies, bool Direct, bool Suspend);
    // Builds Table's file (a new table on "report.dbf" beside the program when Table is
    // null, kept by this object) from "NAME;TYPE;LEN;DEC" texts, replacing the file; the
    // table is left closed.
    virtual void CreateReportTable(TDbfTable*& Table, const TDefs& FieldDefs);
    // Deletes Table's file beside the program, creates it from both lists and opens it
    // exclusively.
    void RecreateReportTable(const TDefs& Definitions, TDbfTable& Table, const TDefs& ExtraDefinitions = {});

    void FillHeader(const std::string& InvNo);
    void FillLines();
    void AddSaleLine(int i);
    void FillInvoiceLines();
    void FillLaybyPaymentLines();
    void FillPayments();
    // A row of payment.dbf; nothing for an amount of 0, a blank Dollar without one.
    void AddPaymentRow(const std::string& Text, std::optional<Currency> Amount);
    void AddTenderRows(const std::string& Name, Currency Surcharge, Currency Amount);
    // One "NAME;TYPE;LEN;DEC" text as a field; EZelGeneralError when it is not one.
    static TDbfFieldDef FieldDef(const std::string& Definition);
    // "HeaderMsg1".."HeaderMsg5" for 1..5, then "FooterMsg1".."FooterMsg8" for 6..13.
    static std::string MessageFieldName(int N);

    static const TDefs& HeaderDefs();   // REPORT1.DBF without its message fields
    static const TDefs& LineDefs();     // REPORT.DBF
    static const TDefs& PaymentDefs();  // payment.dbf

    int Sign = 1;
    std::function<void()> OnShowReport;   // TfPrint.ShowCrystalPage
    std::function<void()> OnHideReport;   // TfPrint.HideForm
    void* PreviewPanel = nullptr;         // the preview form's CrystalPanel
    // Extra formulas every report run sets; they stay until a caller changes them.
    std::vector<std::pair<std::string, std::string>> Formulas;

    TDbfTable tCrysHeader, tCrysLine, tCrysPayment;

    // Closes the three feed tables (left open by the fill steps).
    void CloseFeedTables();

private:
    void EmptyFeedTables();
    std::unique_ptr<TDbfTable> FReportTable;   // "report.dbf" of CreateReportTable
};

TCrystalInvoice& CrystalInvoice();
