#pragma once
// The shopper-server side of the frequent shoppers: the picker and member editor over the
// server's copies (made once by the start-up).
#include <QWidget>

#include "ui/shell/PlaceholderForm.h"

class TfFreqRemote : public TfPlaceholderForm {
public:
    explicit TfFreqRemote(QWidget* p = nullptr)
        : TfPlaceholderForm("TfFreqRemote", QStringLiteral("Remote frequent shopper"), p) {}
    // Chooses the sale's shopper on the shopper server: false when the dialog ended on a
    // socket failure.
    static bool SelectShopper(QWidget* owner);
};
