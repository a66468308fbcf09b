#pragma once
// Stand-ins for the print-area forms the start-up makes (replaced as printing is built).
#include <functional>
#include <string>
#include <vector>

#include "bpl/print/ZelPrint.h"
#include "ui/controls/MsgBox.h"
#include "ui/print/PrinterPortForm.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"

// The print preview form with its period reports. It owns the one receipt printer of
// the process and answers its events: the preview lines are collected, and showing them
// waits for the preview form itself.
class TfPrintForm : public TfPlaceholderForm, public TfPrint {
public:
    explicit TfPrintForm(QWidget* p = nullptr) : TfPlaceholderForm("TfPrint", QStringLiteral("Print preview"), p) {
        PosPrinter.OnShowPreview = [this] { Memo.clear(); };
        PosPrinter.OnAddToMemo = [this](const std::string& Line) { Memo.push_back(Line); };
        PosPrinter.OnHidePreview = [this] {
            if (Tell) Tell(NotYet(QStringLiteral("Print preview")));
        };
        PosPrinter.OnChoice = [](const std::string& Text, const std::string& Heading, const std::string& Choice1,
                                 const std::string& Choice2, const std::string& Choice3) {
            switch (MsgBoxChoice(AnsiToQ(Text), AnsiToQ(Heading), AnsiToQ(Choice1), AnsiToQ(Choice2), AnsiToQ(Choice3))) {
            case mrYes: return 1;
            case mrCancel: return 2;
            default: return 3;
            }
        };
        // No ready-by time is asked yet; a kitchen slot without items loses its preview lines.
        PosPrinter.OnAskReadyTime = [] { return std::string(); };
        PosPrinter.OnKitchenPrinterUnused = [this](int Slot) {
            const std::string mark = std::to_string(Slot) + ":";
            std::erase_if(Memo, [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
        };
        PosPrinter.OpenCameraPort();
    }
    std::function<void(const QString&)> Tell;
    TPosPrinter PosPrinter;
    std::vector<std::string> Memo;  // the lines of the last printout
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
