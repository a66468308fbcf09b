#pragma once
// What the core and the sale engine call of the setup pages, the data exports and the
// accounting and business-intelligence files. The setup area implements these. The setup
// pages themselves are screens (TfZelChild and its pages TfOffers, TfClerks in
// src/ui/setup); TfImageBrowser is made once by the start-up.
class TDbfTable;

// The setup navigator, made by the start menu and freed by the entry point after the
// message loop.
class TfSetup {
public:
    virtual ~TfSetup() = default;
    virtual void ShowSetup() = 0;  // shows it and brings the application to the front
};

class TfSupplies {
public:
    virtual ~TfSupplies() = default;
    virtual void ShowSupplies() = 0;  // its own error when the supplies table is missing
};

class TfExport {
public:
    virtual ~TfExport() = default;
    // Opens page Page modally; pages 0, 1, 2 and 5 start their job by themselves.
    virtual void ShowPage(int Page) = 0;
    // The item export page, captioned "Export PLUs to Excel".
    virtual void ShowPluExport() = 0;
};

// Items from a CSV file the operator chooses: ImportPLUsFromCsv in ZelCsvFiles.h.
// With VidevOR:ExportToSumma (setting 14) on and INVTOTAL not 0: the POSHEAD record the
// table stands on as one line of "sbiTransaction.txt", its payments to
// "sbiTransactionPaymentMethods.txt".
void AppendBiTransaction(TDbfTable& Header);
// With VidevOR:ExportToSumma on and QTY not 0: the POSLINE record as one line of
// "sbiTransactionDetails.txt".
void AppendBiDetail(TDbfTable& Line);
// The charge sale's rows for "K7POS_MYOB.txt": ExportSaleToMyob in ZelMyob.h.
