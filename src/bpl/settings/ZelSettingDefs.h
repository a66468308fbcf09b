#pragma once
// Settings named by a number: TSettingId 0..212 indexes SettingDefs, which gives each
// setting's section, key and default text, the accessor type its readers use and the
// table it lives in (store: Ini, terminal: LIni). Entry 212 is the empty end entry.
#include <array>
#include <cstdint>
#include <string_view>

#include "common/Currency.h"
#include "common/Errors.h"

// An index outside its range: a setting id beyond 0..212, a receipt line above 13.
class ERangeError : public EPosError {
public:
    using EPosError::EPosError;
};

using TSettingId = int;

inline constexpr TSettingId kSettingIdCount = 213;

enum class TSettingType { None, Bool, Int, Text, Colour, Currency, IndexedText, IndexedBool };
enum class TSettingStore { None, Store, Terminal };

struct TSettingDef {
    std::string_view Section;
    std::string_view Key;
    std::string_view Default;
    TSettingType Type;
    TSettingStore KeptIn;
    bool Secret = false;   // kept sealed (SecretBox.h), never in clear
};

extern const std::array<TSettingDef, kSettingIdCount> SettingDefs;

// Ids the settings and store units use by name.
inline constexpr TSettingId sidBiFtpPassword = 56;
inline constexpr TSettingId sidOnlineUpdatePassword = 63;
inline constexpr TSettingId sidDevMode = 22;
inline constexpr TSettingId sidTakeAway = 158;
inline constexpr TSettingId sidPopClerk = 206;

// Entry Id; ERangeError outside 0..212.
const TSettingDef& SettingDef(TSettingId id);

// Lenient conversion of default texts: Boolean "0" false, another number true,
// "True"/"False" by name, else false; Integer and Currency a decimal number, else 0.
bool SettingDefaultToBool(std::string_view text);
int32_t SettingDefaultToInt(std::string_view text);
Currency SettingDefaultToCurrency(std::string_view text);
