#pragma once
// Shared types of the business layer: the event types through which it reaches the
// screens, the sales-screen status messages, the general exceptions, today's surcharge
// and the names of the hotel room-charge systems.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "common/Currency.h"
#include "common/Errors.h"

// Status of the sales screen; StatMsgText gives the line the status bar shows.
enum class TStatMsg {
    msOK,
    ms500Limit,
    msPassword,
    msFinalise,
    msOffer,
    msNotFound,
    msClerkTrain,
    msNotPermit,
    msOTCSave,
    msBistro,
    msCountDown,
    msWeigh,
    msNotZeroPrice,
    msMessage,
    msChange,
    msAccessDenied,
    msUserCancelled,
    msClerkLoggedOn,
    msClerkLoggedOff,
    msTenderRequired,
    msWeighUntouchabale,
};
inline constexpr int kStatMsgCount = 21;

// The text of a status; empty leaves the status line to the screen.
const std::string& StatMsgText(TStatMsg msg);

// A set of right numbers 1..32 handed to the clerk and manager identity checks.
using TPermArray = std::set<uint8_t>;

// Event types. Each is a std::function: an empty one counts as "not assigned".
using TNotifyEvent = std::function<void()>;
using TMessageEvent = std::function<bool(const std::string& Text, const std::string& Caption)>;
using TMessageIntEvent = std::function<int(const std::string& Text, const std::string& Caption)>;
using TStringEvent = std::function<void(const std::string& str)>;
using TGetStringEvent = std::function<std::string()>;
// The component getters of the hub are typed by what they return.
template <class TComponentType>
using TGetComponentEvent = std::function<TComponentType*()>;
using TYieldEvent = std::function<void(int YieldTime)>;
using TKeyBoardMoneyEvent = std::function<Currency(Currency Value, const std::string& Title)>;
using TKeyBoardFloatEvent = std::function<Currency(Currency Value, bool AllowNegative, const std::string& Title)>;
using TKeyBoardPercentEvent = std::function<Currency(Currency Value, bool AllowNegative, const std::string& Title)>;
using TKeyBoardTextEvent =
    std::function<std::string(const std::string& TextIn, int len, const std::string& Title, bool AllowCancel)>;
using TKeyBoardPasswordEvent = std::function<std::string(const std::string& TextIn, int len, const std::string& Title)>;
using TKeyBoardClerkNumberEvent =
    std::function<std::string(const std::string& Value, bool PassWord, const std::string& Title)>;
using TCurrencyEvent = std::function<void(Currency value)>;
using TGetCurrencyEvent = std::function<Currency()>;
using TGetIntEvent = std::function<int()>;
using TRearDisplayEvent = std::function<void(int index)>;
using TShowProgressEvent = std::function<void(int ProgMin, int ProgPos, int ProgMax)>;
using TPassWordEvent = std::function<bool(const TPermArray& Allow)>;
using TPrintEvent = std::function<void(const std::string& str, int Copies, bool UpdateData)>;
using TTableResumeEvent = std::function<std::string(bool OTCMode)>;
using TSetStatusMsgEvent = std::function<void(TStatMsg stat)>;

// The link's own event types TSendQueryEvent and TTxEvent are declared with the link
// (ZelChat).

// EZelGeneralError, the internal consistency errors of the sale engine and the hub, is
// declared in common/Errors.h so the shared helpers can raise it too.

// A conflicting table request; the tables screen treats it as refused.
class EZELServerClash : public EPosError {
public:
    using EPosError::EPosError;
};

// A broken promise inside the program, such as an event that must have a handler and
// has none. It is thrown, never an abort, so the caller's clean-up still runs.
class EAssertionFailed : public EPosError {
public:
    using EPosError::EPosError;
};

// Throws EAssertionFailed with "<what> (<unit>)" when ok is false.
void ZelAssert(bool ok, std::string_view what, std::string_view unit);

// Today's surcharge: the tender screen's check box sets Apply; the data module fills
// Percent (negative is a discount) and PriceLevel (1 = normal prices).
class TSurchargeInfo {
public:
    bool Apply = false;
    Currency Percent;
    int PriceLevel = 1;

    bool IsActive() const { return PriceLevel > 1 || !Percent.IsZero(); }
    // Percent 0 and price level 1; Apply is the operator's and stays.
    void Clear() {
        Percent = Currency();
        PriceLevel = 1;
    }
};

// The hotel room-charge systems in the order the payment setup lists them.
inline constexpr std::array<std::string_view, 7> kRoomChargeSystems = {
    "OZWIZ", "MILLENIUM", "HIRUM", "SATIN", "RMS", "RoomMaster", "RPS"};
// Index of a stored system name (case ignored), -1 when it is none of them.
int RoomChargeSystemIndex(std::string_view name);

// Store numbers end up in table names, mirror file names and filters: exactly three
// digits, nothing else.
bool IsValidStoreNumber(std::string_view store);
// Raises EZelGeneralError naming the value when it is not a valid store number.
void CheckStoreNumber(std::string_view store);
