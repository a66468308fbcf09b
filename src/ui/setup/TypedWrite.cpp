#include "ui/setup/TypedWrite.h"

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/services/FailureText.h"

bool IsRefusedValue(const std::exception& E) {
    return dynamic_cast<const ESetupValue*>(&E) || dynamic_cast<const EFieldValue*>(&E);
}

std::string WriteFailure(const std::string& What, const std::exception& E) { return FailureText(E, What, "saved"); }
