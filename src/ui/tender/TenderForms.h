#pragma once
// The tender-area forms the start-up makes: the tender screen, and stand-ins for the
// split bill, tables and EFTPOS screens until they are built.
#include <QMessageBox>

#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/PlaceholderForm.h"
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
