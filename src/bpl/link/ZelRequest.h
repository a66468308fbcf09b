#pragma once
// The one way request lines for the store servers are built. Fields are joined with the
// byte 0xA6; field text holding 0xA6, CR or LF is refused, so text a clerk typed can
// never add a field or a line to a request.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "common/Errors.h"

// A request field holding a byte that would change the request's shape.
class ERequestField : public EPosError {
public:
    using EPosError::EPosError;
};

// True when text may stand in one field (no 0xA6, CR or LF).
bool IsSafeRequestField(std::string_view text);
// Raises ERequestField naming the offending byte when text may not stand in one field.
void CheckRequestField(std::string_view text);

// The fields joined with 0xA6, each checked.
std::string RequestLine(std::initializer_list<std::string_view> fields);

// One argument of FormatRequest: text for %s, a whole number for %d.
using TRequestArg = std::variant<std::string_view, int64_t>;
// Formats a request from a fixed pattern written in the code ("TABLE¦%s¦GET¦%s¦%d"):
// %s takes a checked text, %d a whole number, %% a percent sign. Patterns are part of
// the program; a pattern whose placeholders do not match the arguments raises.
std::string FormatRequest(std::string_view pattern, std::initializer_list<TRequestArg> args);
