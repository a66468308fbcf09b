#pragma once
// The weighing scale's reading in its four protocols, on the port the sales screen opened.
// A reading answers the weight in kilograms (above 0) or a result code of 0 or less;
// the error box around it is the screen's.
#include <functional>
#include <string>

class TZELCommDriver;

namespace scales {

// 0 "W" protocol, 1 DS-640, 2 DS-770, 3 CAS SW-1C (as 2).
constexpr int kModes = 4;

// One pause of Ms milliseconds that also lets the screen breathe; unset: a plain sleep.
using TPause = std::function<void(int Ms)>;

// One whole reading; never raises for the port's own faults.
double Reading(TZELCommDriver& Port, int Protocol, const TPause& Pause = nullptr);

// The text of a result code: the table's for 0 to -10, "Scale error #n" for any other.
std::string ResultText(int Code);

}  // namespace scales
