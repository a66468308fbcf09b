#include "common/Cents.h"

std::string CentsComplaint(const std::string& Label, Currency Value) {
    if (Value.Round(2) == Value) return {};
    return Label + " takes at most 2 decimals";
}
