#pragma once
// Stand-ins for the print-area forms the start-up makes (replaced as printing is built).
#include <functional>
#include <string>
#include <vector>

#include "bpl/print/ZelPrint.h"
#include "ui/print/CustomerPanel.h"
#include "ui/print/PrintPreview.h"
#include "ui/controls/MsgBox.h"
#include "ui/print/PrinterPortForm.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"

class TfRearDisplay : public TfPlaceholderForm {
public:
    explicit TfRearDisplay(QWidget* p = nullptr) : TfPlaceholderForm("TfRearDisplay", QStringLiteral("Rear display"), p) {}
};
