/*
 * Builds request lines and refuses field text that would change their shape. RequestLine joins
 * fields, while FormatRequest fills a pattern, and both pass text through CheckRequestField before
 * appending it. Separators written in a pattern itself are not checked, so they form the fields.
 */
#include "ZelRequest.h"

#include <cstdio>

#include "common/TextCodec.h"

bool IsSafeRequestField(std::string_view text) {
    // The explicit length 3 covers the separator, CR and LF.
    return text.find_first_of(std::string_view("\xA6\r\n", 3)) == std::string_view::npos;
}

void CheckRequestField(std::string_view text) {
    size_t at = text.find_first_of(std::string_view("\xA6\r\n", 3));
    if (at == std::string_view::npos) return;
    const char* what = text[at] == kFieldSep ? "a field separator" : text[at] == '\r' ? "a carriage return" : "a line feed";
    // The position counts from 1: a CR after two characters is reported at position 3.
    throw ERequestField("Text for the server holds " + std::string(what) + " at position " + std::to_string(at + 1));
}

std::string RequestLine(std::initializer_list<std::string_view> fields) {
    std::string out;
    bool first = true;
    for (std::string_view f : fields) {
        CheckRequestField(f);
        if (!first) out += kFieldSep;
        out.append(f);
        first = false;
    }
    return out;
}

std::string FormatRequest(std::string_view pattern, std::initializer_list<TRequestArg> args) {
    std::string out;
    // Arguments are used strictly in order, one for each %s or %d and none for %%. The pattern
    // "GET¦%s¦%d" with "A" and 5 gives "GET¦A¦5".
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= pattern.size()) throw EPosError("FormatRequest: pattern ends with %");
        char kind = pattern[i];
        if (kind == '%') {
            out += '%';
            continue;
        }
        if (next == args.end()) throw EPosError("FormatRequest: too few arguments");
        if (kind == 's') {
            const auto* text = std::get_if<std::string_view>(&*next);
            if (!text) throw EPosError("FormatRequest: %s needs a text");
            CheckRequestField(*text);
            out.append(*text);
        } else if (kind == 'd') {
            const auto* n = std::get_if<int64_t>(&*next);
            if (!n) throw EPosError("FormatRequest: %d needs a number");
            out += std::to_string(*n);
        } else {
            throw EPosError(std::string("FormatRequest: unknown placeholder %") + kind);
        }
        ++next;
    }
    // Left-over arguments raise as well, so a pattern that lost a placeholder cannot send a
    // shortened request.
    if (next != args.end()) throw EPosError("FormatRequest: too many arguments");
    return out;
}
