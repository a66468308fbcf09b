#pragma once
// The checked access to the global state and the current sale shared by the sale
// controller's units.
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelTypes.h"

namespace mainutil {

inline TPosGlobals& Globals() {
    ZelAssert(PosGlobals != nullptr, "the global state is not made", TPosMain::kUnit);
    return *PosGlobals;
}

inline TSell& Sale() {
    ZelAssert(CurrentSale != nullptr, "CurrentSale is not made", TPosMain::kUnit);
    return *CurrentSale;
}

} // namespace mainutil
