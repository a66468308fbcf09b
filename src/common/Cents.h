#pragma once

#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Currency.h"

// An amount of money is kept in cents, while the money pad and the boxes take up to 4
// decimals: a third decimal would be rounded away unseen. Empty when Value holds whole
// cents, else "<Label> takes at most 2 decimals" for the caller to show before it asks again.
std::string CentsComplaint(const std::string& Label, Currency Value);

// The tender keypad types "$", at most five whole dollars and two cents: no amount tendered
// by its keys, quick cash or Due goes past $99999.99.
inline constexpr int kKeypadWholeDigits = 5;
Currency KeypadMostAmount();
// "<Label> takes at most $99999.99"
std::string KeypadMostComplaint(const std::string& Label);
// Why Value is no amount the keypad could type for Label (past the cent, past the most), or "".
std::string KeypadAmountComplaint(const std::string& Label, Currency Value);

// Asks (Ask(start)) until Refusal has nothing against the answer. Each refusal is told
// through Say and the pad opens again at the refused answer, for the clerk to mend what
// was typed; when the same refused answer comes back (a pad left gives its start), it opens
// at Start. nullopt when the clerk left the pad (Ask gave nullopt).
std::optional<Currency> AskUntilTaken(Currency Start, const std::function<std::optional<Currency>(Currency)>& Ask,
                                      const std::function<std::string(Currency)>& Refusal,
                                      const std::function<void(const std::string&)>& Say);
// The same in whole cents, refused by Label. A pad left (nullopt) gives Start, the amount
// it was first opened at, never a refused one.
Currency AskCentsUntilTaken(const std::string& Label, Currency Start,
                            const std::function<std::optional<Currency>(Currency)>& Ask,
                            const std::function<void(const std::string&)>& Say);

// A count typed into a box: a whole number from Least to Most, digit for digit. nullopt
// with Complaint "<Label> must be a whole number from <Least> to <Most>" otherwise.
std::optional<int64_t> TypedCount(const std::string& Label, std::string_view Text, int64_t Least, int64_t Most,
                                  std::string& Complaint);
