#pragma once
// What a refusal repeats of a typed or pasted text: at most Most characters, cut with "..."
// so that a long paste never fills the message.
#include <string>
#include <string_view>

inline std::string EchoOf(std::string_view Typed, size_t Most = 20) {
    if (Typed.size() <= Most) return std::string(Typed);
    return std::string(Typed.substr(0, Most)) + "...";
}
