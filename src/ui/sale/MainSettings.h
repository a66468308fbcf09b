#pragma once
// The settings the sales screen reads, by id from the store's or the terminal's table as
// the id is kept, or by name; the stated defaults while the settings are not open.
#include <string>

#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "common/Currency.h"

namespace MainSettings {

bool Bool(TSettingId Id);
int Int(TSettingId Id);
std::string Text(TSettingId Id);
Currency Money(TSettingId Id);
// By section and key, from the store (Ini) or the terminal (LIni).
bool StoreBool(const std::string& Section, const std::string& Key, bool Default);
std::string StoreText(const std::string& Section, const std::string& Key, const std::string& Default);
bool TermBool(const std::string& Section, const std::string& Key, bool Default);
int TermInt(const std::string& Section, const std::string& Key, int Default);
std::string TermText(const std::string& Section, const std::string& Key, const std::string& Default);
void WriteTermText(const std::string& Section, const std::string& Key, const std::string& Value);

}  // namespace MainSettings
