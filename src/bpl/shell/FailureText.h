#pragma once
// The one way a screen or the business layer tells a person that something it was doing
// failed. The business layer's own words (a refusal, a rule's "Quantity value too big")
// are shown as they are; the DBF engine's, the operating system's and the item cache's
// text (a field's name and width, a table's full path) goes to the log, and the person
// reads the page's own words.
// A row or table another terminal holds is told as such: waiting a moment mends it. A
// row removed elsewhere while it was being changed is told as such too.
#include <exception>
#include <string>

#include "common/Errors.h"

// What the person reads when doing Done to What failed with E: What is the page's word for
// the thing ("The clerk", "The offers"), Done its past participle ("saved", "read"): the
// business layer's words, or "The clerk could not be saved. The details are in the log."
std::string FailureText(const std::exception& E, const std::string& What, const std::string& Done);

// The same where the page leads with words of its own ("The report was not printed: "):
// the business layer's words, "a record is in use at another terminal. Try again in a
// moment." or "the details are in the log."; the log line starts with Lead.
std::string FailureReason(const std::exception& E, const std::string& Lead);

// Whether E carries the engine's, the system's or the item cache's text, not words meant
// for a person.
bool IsEngineFailure(const std::exception& E);
// Whether E is a record or table another terminal holds.
bool IsHeldElsewhere(const std::exception& E);

// A failure the business layer tells in its own words, whose cause (a file's path, a
// host and port, the system's reason) only the log keeps: the log gains "Told (Detail)"
// and E(Told) is thrown. Told says what became of the person's work.
void LogFailureDetail(const std::string& Told, const std::string& Detail);
template <class E = EZelGeneralError>
[[noreturn]] void ThrowTold(const std::string& Told, const std::string& Detail) {
    LogFailureDetail(Told, Detail);
    throw E(Told);
}
