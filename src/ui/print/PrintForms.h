#pragma once
// Stand-ins for the print-area forms the start-up makes (replaced as printing is built).
#include <functional>

#include "bpl/print/ZelPrintServices.h"
#include "ui/shell/PlaceholderForm.h"

// The print preview form with its period reports.
class TfPrintForm : public TfPlaceholderForm, public TfPrint {
public:
    explicit TfPrintForm(QWidget* p = nullptr) : TfPlaceholderForm("TfPrint", QStringLiteral("Print preview"), p) {}
    std::function<void(const QString&)> Tell;
    void RunEndOfDay(int Report, bool, char) override {
        if (Tell) Tell(NotYet(QStringLiteral("Period report %1").arg(Report)));
    }
    void PrintAttendanceReport() override {
        if (Tell) Tell(NotYet(QStringLiteral("Time and Attendance")));
    }
    TDateTime AskReadyTime() override { return TDateTime(); }
};
class TfRearDisplay : public TfPlaceholderForm {
public:
    explicit TfRearDisplay(QWidget* p = nullptr) : TfPlaceholderForm("TfRearDisplay", QStringLiteral("Rear display"), p) {}
};
class TfCustomerPanel : public TfPlaceholderForm {
public:
    explicit TfCustomerPanel(QWidget* p = nullptr)
        : TfPlaceholderForm("TfCustomerPanel", QStringLiteral("Customer panel"), p) {}
};
// The printer ports: no printer threads until the spooler is built.
class TfPrinterPortForm : public TfPlaceholderForm, public TfPrinterPort {
public:
    explicit TfPrinterPortForm(QWidget* p = nullptr)
        : TfPlaceholderForm("TfPrinterPort", QStringLiteral("Printer ports"), p) {}
    void StartPrinters() override {}
    void KickPrinter(const std::string&) override {}
};
