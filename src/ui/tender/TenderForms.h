#pragma once
// The tender-area forms the start-up makes: the tender screen, the EFTPOS form, the split
// bill and tables screens.
#include <QMessageBox>

#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/tender/EftPos.h"
#include "ui/tender/Payment.h"
#include "ui/tender/SplitBill.h"
#include "ui/tender/Suspend.h"
