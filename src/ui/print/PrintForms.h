#pragma once
// The print-area forms the start-up makes.
#include <functional>
#include <string>
#include <vector>

#include "bpl/print/ZelPrint.h"
#include "ui/print/CustomerPanel.h"
#include "ui/print/PrintPreview.h"
#include "ui/controls/MsgBox.h"
#include "ui/print/PrinterPortForm.h"
#include "ui/print/RearDisplay.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"
