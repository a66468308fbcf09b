#pragma once
// The tender-area forms the start-up makes: the tender screen, the split bill and tables
// screens, and a stand-in for the EFTPOS screen until it is built.
#include <QMessageBox>

#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/tender/Payment.h"
#include "ui/tender/SplitBill.h"
#include "ui/tender/Suspend.h"

// The EFTPOS form: no terminal is configured in this version.
class TfEftPosForm : public TfPlaceholderForm, public TfEftPos {
public:
    explicit TfEftPosForm(QWidget* p = nullptr) : TfPlaceholderForm("TfEftPos", QStringLiteral("EFTPOS"), p) {}
    std::function<void(const QString&)> Tell;
    bool Purchase(Currency, Currency, Currency) override {
        if (Tell) Tell(NotYet(QStringLiteral("EFTPOS")));
        return false;
    }
    bool Refund(Currency) override {
        if (Tell) Tell(NotYet(QStringLiteral("EFTPOS")));
        return false;
    }
    void CheckLastTransaction() override {}
    void BankCommand(int) override {
        if (Tell) Tell(NotYet(QStringLiteral("The bank command")));
    }
};
