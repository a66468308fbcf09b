#pragma once
// The checked access to the global state and the current sale shared by the sale
// controller's units.
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Errors.h"

#include <optional>
#include <string>

namespace mainutil {

inline TPosGlobals& Globals() {
    ZelAssert(PosGlobals != nullptr, "the global state is not made", TPosMain::kUnit);
    return *PosGlobals;
}

inline TSell& Sale() {
    ZelAssert(CurrentSale != nullptr, "CurrentSale is not made", TPosMain::kUnit);
    return *CurrentSale;
}

// The text of a server status "CODE\xA6text" (the whole status when it has no code).
inline std::string StatusText(const std::string& status) {
    const size_t code = status.find('\xA6');
    const std::string text = code == std::string::npos ? status : status.substr(code + 1);
    const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

} // namespace mainutil
