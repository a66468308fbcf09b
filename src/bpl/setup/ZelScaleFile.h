#pragma once
// The printing scales' price file "POS.GEN": two fixed-layout lines per item sent to the
// scales, written for the scale maker's PC program, which is then started to load it.
#include <functional>
#include <string>

#include "common/DateTime.h"

class TDbfTable;

struct TScaleFileSettings {
    int PluLength = 4;    // PrintScale.PluLength
    int BarcodeFmt = 4;   // PrintScale.BarcodeFmt
    int FlagCode = 2;     // PrintScale.FlagCode
};

// The file's text from Items (an open item table, walked in its order): items whose code
// has PluLength characters and whose PRNSCALE is above 0. A price that does not fit its
// six digits (10,000.00 or more, or negative) skips the item with a line to Log.
std::string ScaleFileText(TDbfTable& Items, const TScaleFileSettings& S, TDateTime Today,
                          const std::function<void(const std::string&)>& Log);

// "<Folder>APPINOUT/POS.GEN" written whole under a temporary name and renamed; the folder
// made when missing (with Log's warning). EPosError when it cannot be written.
std::string WriteScaleFile(const std::string& WedderburnDir, const std::string& Text,
                           const std::function<void(const std::string&)>& Log);

// Starts "<WedderburnDir>/WCCP.exe" (found without regard to case) with the arguments
// {"WCCP.exe", "/S:POS.GEN"} in WedderburnDir, without waiting. EPosError with the
// system's text when it cannot be started.
void StartScaleProgram(const std::string& WedderburnDir);
