#pragma once
// What a screen says when writing what was typed fails: a refused value as its check named
// it (the box and its limit), the business layer's words as they are; the engine's words
// and a path go to the log and the screen says only that What could not be saved (or that
// another terminal holds it). FailureText with "saved".
#include <exception>
#include <string>

std::string WriteFailure(const std::string& What, const std::exception& E);
// Whether E is a value a check refused (ESetupValue, EFieldValue).
bool IsRefusedValue(const std::exception& E);
