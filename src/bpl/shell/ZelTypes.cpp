/*
 * Turns status codes into status-bar texts, raises the consistency exceptions and checks
 * room-charge names and store numbers. The lookups answer unknown input with an empty text or -1,
 * while ZelAssert and CheckStoreNumber throw.
 */
#include "bpl/shell/ZelTypes.h"

#include <strings.h>

#include <cctype>

const std::string& StatMsgText(TStatMsg msg) {
    // Indexed by the enum's value, so the order must follow TStatMsg; a new status needs its line
    // at the same place.
    static const std::array<std::string, kStatMsgCount> texts = {
        "",
        "Too many items",
        "Clerk not found",
        "Finalise Sale",
        "Split for Offer Items",
        "Item Not on File",
        "Illegal for Training",
        "Access denied",
        "Finish Sale First",
        "Must be finalised",
        "No Items Left",
        "Could not weigh",
        "Can't sell for free",
        "Message delivered",
        "",
        "Access denied",
        "Cancelled by Operator",
        "",
        "",
        "Tender Required",
        "Weighed Item - Not Allowed",
    };
    // The unsigned cast turns a negative value into a huge one, so one comparison catches both
    // ends.
    auto i = static_cast<size_t>(msg);
    static const std::string empty;
    return i < texts.size() ? texts[i] : empty;
}

void ZelAssert(bool ok, std::string_view what, std::string_view unit) {
    if (ok) return;
    throw EAssertionFailed("Assertion failed: " + std::string(what) + " (" + std::string(unit) + ")");
}

int RoomChargeSystemIndex(std::string_view name) {
    for (size_t i = 0; i < kRoomChargeSystems.size(); ++i) {
        const auto& s = kRoomChargeSystems[i];
        // Lengths are compared first, because strncasecmp alone would accept a name that merely
        // begins with "RMS".
        if (s.size() == name.size() && strncasecmp(s.data(), name.data(), s.size()) == 0) return static_cast<int>(i);
    }
    return -1;
}

bool IsValidStoreNumber(std::string_view store) {
    if (store.size() != 3) return false;
    for (char c : store)
        if (c < '0' || c > '9') return false;
    return true;
}

void CheckStoreNumber(std::string_view store) {
    if (!IsValidStoreNumber(store))
        throw EZelGeneralError("Invalid store number '" + std::string(store) + "': three digits expected");
}
