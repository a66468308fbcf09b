#pragma once
// Stand-ins for the accounts-area forms the start-up makes (replaced as debtors and
// frequent shoppers are built).
#include "ui/accounts/DebtorPay.h"
#include "ui/accounts/FreqRemote.h"
#include "ui/shell/PlaceholderForm.h"

class TfFreqShop : public TfPlaceholderForm {
public:
    explicit TfFreqShop(QWidget* p = nullptr) : TfPlaceholderForm("TfFreqShop", QStringLiteral("Frequent shopper"), p) {}
};
