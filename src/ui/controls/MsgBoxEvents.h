#pragma once
// The boxes that answer the global message events. Texts come from the business layer
// in Windows-1252 and are converted here.
#include <string>

bool PosMsgOk(const std::string& Text, const std::string& Caption);            // one "OK" button; true
bool PosMsgESC(const std::string& Text, const std::string& Caption);           // only Cancel; true
bool PosMsgYesNo(const std::string& Text, const std::string& Caption);         // true for Yes
int PosMsgCancelYesNo(const std::string& Text, const std::string& Caption);    // 6, 7 or 2
bool PosMsgWait(const std::string& Text, const std::string& Caption);          // no wait; true
void PosMsgHide();
