#pragma once
// Stand-in for the picture browser the start-up makes (replaced by the setup area).
#include "ui/shell/PlaceholderForm.h"

class TfImageBrowser : public TfPlaceholderForm {
public:
    explicit TfImageBrowser(QWidget* p = nullptr)
        : TfPlaceholderForm("TfImageBrowser", QStringLiteral("Picture browser"), p) {}
};
