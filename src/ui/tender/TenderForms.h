#pragma once
// The tender-area forms the start-up makes: the tender screen, the EFTPOS form, and
// stand-ins for the split bill and tables screens until they are built.
#include <QMessageBox>

#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/tender/EftPos.h"
#include "ui/tender/Payment.h"

class TfSplitBill : public TfPlaceholderForm {
public:
    explicit TfSplitBill(QWidget* p = nullptr) : TfPlaceholderForm("TfSplitBill", QStringLiteral("Split bill"), p) {}
};
// The tables screen.
class TfSuspendForm : public TfPlaceholderForm, public TfSuspend {
public:
    explicit TfSuspendForm(QWidget* p = nullptr) : TfPlaceholderForm("TfSuspend", QStringLiteral("Tables"), p) {}
    std::function<void(const QString&)> Tell;  // the start menu's message box
    void UnlockTables(bool) override {
        if (Tell) Tell(NotYet(QStringLiteral("Unlock Tables")));
    }
};
