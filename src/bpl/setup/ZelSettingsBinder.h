#pragma once
// The settings binder of the setup pages: one row per control, saying where its value
// lives (a store key, a terminal key, a numbered setting, a client configuration property
// or a table field), how it is read and written, what it must satisfy, and whether it is
// written at once or when the page closes. A page binds its widgets to the rows by object
// name; values travel as Windows-1252 text ("1"/"0" for a switch, the item index for a
// choice).
//
// A save checks every row first and writes nothing when one fails; then it writes only
// the values that differ from what is stored, inside one batch of the store settings,
// which is flushed also when a write fails.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "common/Errors.h"

class TDBFIni;

// A value a row refuses; the message names the field.
class ESetupValue : public EPosError {
public:
    using EPosError::EPosError;
};

enum class TBindWhen { AtClose, AtOnce };

// The largest whole number a setup box takes when its setting names no range of its own.
inline constexpr int kMostWhole = 999999999;

struct TBindRow {
    std::string Control;   // object name of the control
    std::string Field;     // the field's name in messages
    std::function<std::string()> Read = nullptr;   // rows are made from their names and filled in
    std::function<void(const std::string&)> Write = nullptr;
    // The complaint about a value, empty when it is fine.
    std::function<std::string(const std::string&)> Check = nullptr;
    // The field the value is stored in (a settings table's VALUE): checked before Check.
    std::optional<TFieldRule> Rule = std::nullopt;
    TBindWhen When = TBindWhen::AtClose;
    bool InConfig = false;   // a client configuration property: the configuration is saved
    bool InStore = true;     // may write the store settings (inside the batch)
    bool OneLine = false;    // shown in a one-line box: a line break is refused
};

using TBindValues = std::map<std::string, std::string>;

class TSettingsBinder {
public:
    TBindRow& Add(TBindRow Row);
    const TBindRow* Find(const std::string& Control) const;
    TBindRow* Find(const std::string& Control);
    const std::vector<TBindRow>& Rows() const { return FRows; }

    // Every row's stored value into Values, in row order; a failing row raises and
    // leaves the rows before it loaded.
    void Load(TBindValues& Values) const;
    // Checks every row that has a value (ESetupValue naming the first bad field, nothing
    // written), then writes the changed close-time rows in one batch of the store
    // settings; Inside runs in the batch after them. The batch is flushed also on failure;
    // the client configuration is saved when one of its rows changed.
    void Save(const TBindValues& Values, const std::function<void()>& Inside = {}) const;
    // A row written at once (the page's click handlers): checked, then written when it
    // differs.
    void WriteNow(const std::string& Control, const std::string& Value) const;
    // Every value its row refuses: ESetupValue naming the first (Save does the same first).
    void Check(const TBindValues& Values) const;
    // What a row says of Value ("" when it fits or no row is bound to Control).
    std::string Complaint(const std::string& Control, const std::string& Value) const;

private:
    std::vector<TBindRow> FRows;
};

// ---- rows by where the value lives

// A numbered setting in the table SettingDefs names (store or terminal). A switch reads as
// on when the stored text begins with "1" or is another non-zero number.
TBindRow SettingRow(std::string Control, std::string Field, TSettingId Id);
// Text setting Id with the number N appended to its key (names per level and the like).
TBindRow IndexedSettingRow(std::string Control, std::string Field, TSettingId Id, int N);
// A key of the store settings (Ini) or the terminal settings (LIni).
TBindRow StoreKeyText(std::string Control, std::string Field, std::string Section, std::string Key, std::string Default);
TBindRow StoreKeyBool(std::string Control, std::string Field, std::string Section, std::string Key, bool Default);
// A whole number from Lo to Hi (by default none below 0 and at most kMostWhole).
TBindRow StoreKeyInt(std::string Control, std::string Field, std::string Section, std::string Key, int Default,
                     int Lo = 0, int Hi = kMostWhole);
TBindRow TerminalKeyInt(std::string Control, std::string Field, std::string Section, std::string Key, int Default,
                        int Lo = 0, int Hi = kMostWhole);
// A row of a whole number typed into a box: the check refuses anything but a whole number
// from Lo to Hi, naming the label and the range, so Write is only ever given such a
// number. The one way a typed number reaches a writer (never NumberOr of a row's text).
TBindRow NumberRow(std::string Control, std::string Field, std::function<std::string()> Read,
                   std::function<void(int)> Write, int Lo, int Hi, bool InStore = true);
// A row with its own reader and writer (typed getters and setters, table fields).
TBindRow CustomRow(std::string Control, std::string Field, std::function<std::string()> Read,
                   std::function<void(const std::string&)> Write, bool InStore = true);
// Client configuration properties.
TBindRow ConfigBool(std::string Control, std::string Field, bool& Property);
TBindRow ConfigText(std::string Control, std::string Field, std::string& Property);
TBindRow ConfigIntSwitch(std::string Control, std::string Field, int32_t& Property);

// ---- checks and conversions

// The whole-number check of a count or size: a whole number from 0 to kMostWhole.
std::function<std::string(const std::string&)> WholeNumber(const std::string& Field);
// A whole number from Lo to Hi: "<Field> must be a whole number from <Lo> to <Hi>".
std::function<std::string(const std::string&)> WholeNumberIn(const std::string& Field, int Lo, int Hi);
// The text as a whole number, or Fallback when it is none. Reads stored values and choices;
// a typed box's number goes through NumberRow or WholeNumberIn instead.
int NumberOr(const std::string& Text, int Fallback);
// "1" or "0".
inline std::string BoolText(bool On) { return On ? "1" : "0"; }
// A stored switch: on when it begins with "1" or is another non-zero number.
bool StoredSwitchOn(const std::string& Text);
