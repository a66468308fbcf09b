/*
 * Reads the sales screen's settings and falls back to defaults while the table concerned is not
 * open. Reads by id go through Owner, which picks the table from the setting's definition and
 * returns null when it is closed; the definition's default text is then converted to the type
 * asked for. Reads by section and key name their table themselves, and the caller supplies the
 * default.
 */
#include "ui/sale/MainSettings.h"

#include "bpl/shell/ZelGlobals.h"

namespace MainSettings {

namespace {
// The result must be tested for null before use, as the four readers by id do.
TDBFIni* Owner(TSettingId Id) {
    if (SettingDef(Id).KeptIn == TSettingStore::Terminal) return static_cast<TDBFIni*>(LIni);
    return static_cast<TDBFIni*>(Ini);
}
std::string Default(TSettingId Id) { return std::string(SettingDef(Id).Default); }
}  // namespace

bool Bool(TSettingId Id) {
    if (TDBFIni* i = Owner(Id)) return i->ReadBoolSetting(Id);
    const std::string d = Default(Id);
    // The match is exact and case-sensitive: any other default text, such as "true", counts as
    // false.
    return d == "1" || d == "True" || d == "T";
}

int Int(TSettingId Id) {
    if (TDBFIni* i = Owner(Id)) return i->ReadIntSetting(Id);
    return std::atoi(Default(Id).c_str());
}

std::string Text(TSettingId Id) {
    if (TDBFIni* i = Owner(Id)) return i->ReadStringSetting(Id);
    return Default(Id);
}

Currency Money(TSettingId Id) {
    if (TDBFIni* i = Owner(Id)) return i->ReadCurrencySetting(Id);
    Currency c;
    Currency::TryParse(Default(Id), c);   // not typed: the setting's default
    return c;
}

bool StoreBool(const std::string& Section, const std::string& Key, bool Default) {
    return Ini ? static_cast<TDBFIni*>(Ini)->ReadBool(Section, Key, Default) : Default;
}
std::string StoreText(const std::string& Section, const std::string& Key, const std::string& Default) {
    return Ini ? static_cast<TDBFIni*>(Ini)->ReadString(Section, Key, Default) : Default;
}
bool TermBool(const std::string& Section, const std::string& Key, bool Default) {
    return LIni ? static_cast<TDBFIni*>(LIni)->ReadBool(Section, Key, Default) : Default;
}
int TermInt(const std::string& Section, const std::string& Key, int Default) {
    return LIni ? static_cast<TDBFIni*>(LIni)->ReadInteger(Section, Key, Default) : Default;
}
std::string TermText(const std::string& Section, const std::string& Key, const std::string& Default) {
    return LIni ? static_cast<TDBFIni*>(LIni)->ReadString(Section, Key, Default) : Default;
}
void WriteTermText(const std::string& Section, const std::string& Key, const std::string& Value) {
    // With no terminal table open the value is dropped and the caller is not told.
    if (LIni) static_cast<TDBFIni*>(LIni)->WriteString(Section, Key, Value);
}

}  // namespace MainSettings
