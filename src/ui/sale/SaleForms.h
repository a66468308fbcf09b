#pragma once
// Stand-ins for the sales-area forms the start-up makes (replaced as the sales screen's
// forms are built).
#include "ui/shell/PlaceholderForm.h"

class TfStockLookup : public TfPlaceholderForm {
public:
    explicit TfStockLookup(QWidget* p = nullptr) : TfPlaceholderForm("TfStockLookup", QStringLiteral("Stock look-up"), p) {}
};
class TfStoreSelect : public TfPlaceholderForm {
public:
    explicit TfStoreSelect(QWidget* p = nullptr) : TfPlaceholderForm("TfStoreSelect", QStringLiteral("Store select"), p) {}
};
