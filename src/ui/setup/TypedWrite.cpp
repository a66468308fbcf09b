#include "ui/setup/TypedWrite.h"

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "bpl/shell/ZelGlobals.h"

bool IsRefusedValue(const std::exception& E) {
    return dynamic_cast<const ESetupValue*>(&E) || dynamic_cast<const EFieldValue*>(&E);
}

std::string WriteFailure(const std::string& What, const std::exception& E) {
    if (IsRefusedValue(E)) return E.what();
    GlobalsBugTrack(What + " could not be saved: " + E.what());
    return What + " could not be saved. The details are in the log.";
}
