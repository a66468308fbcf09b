#pragma once
// Outside text (typed, scanned or received) goes into an xBase expression only as a
// literal made here, so no text can change what a filter does.
#include <string>
#include <string_view>

// An expression that evaluates to exactly the bytes of text. Plain text comes back
// between double quotes ("abc"), as the stores' filters have always written it. Text
// holding a double quote is put between apostrophes or brackets; text holding all
// three delimiters, and the bytes 0xA6 (the server line separator), CR, LF and other
// control bytes, is built from quoted pieces and CHR() joined by '+', in parentheses so
// that the literal stays one operand ("$", "=" ...). The result holds no 0xA6, CR or LF,
// so a filter made with it may also travel in a server request line.
std::string DbfQuote(std::string_view text);
