/*
 * Converts text between Windows-1252, UTF-8 and code page 437. The UTF-8 functions go through the
 * Unicode code point of each character, with kCp1252High for the block where Windows-1252 departs
 * from Latin-1. The code page 437 functions look each byte up in one of two 256-byte tables, which
 * are filled through iconv on first use and constant afterwards. Those conversions therefore keep
 * the length of the text, while UTF-8 changes it.
 */
#include "TextCodec.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

#include "Errors.h"

namespace {

// Unicode code point of each Windows-1252 byte 0x80..0x9F; the undefined ones map to
// the C1 control of the same value.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t Cp1252ToUnicode(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
    return b;
}

// Gives -1 when no byte stands for the code point. The euro sign 0x20AC is found at index 0 of the
// table and gives 0x80.
int UnicodeToCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return 0x80 + i;
    return -1;
}

// Three bytes are the longest form needed, since the largest code point passed in is 0x2122 from
// kCp1252High. The euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Tables between code page 437 and Windows-1252, built once through iconv.
struct TOemTables {
    std::array<unsigned char, 256> OemToAnsi{};
    std::array<unsigned char, 256> AnsiToOem{};
    // Both tables start as the identity, so bytes below 0x80 map to themselves, and so does
    // everything else when iconv does not offer the conversion.
    TOemTables() {
        for (int i = 0; i < 256; ++i) {
            OemToAnsi[i] = static_cast<unsigned char>(i);
            AnsiToOem[i] = static_cast<unsigned char>(i);
        }
        iconv_t cd = iconv_open("UTF-32LE", "CP437");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        std::array<int, 256> oemUnicode{};
        for (int b = 0x80; b < 0x100; ++b) {
            char in = static_cast<char>(b);
            uint32_t cp = 0;
            char* pin = &in;
            size_t inLeft = 1;
            char* pout = reinterpret_cast<char*>(&cp);
            size_t outLeft = sizeof cp;
            oemUnicode[b] = iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1) ? -1 : static_cast<int>(cp);
            // Resets the converter, so a byte that failed leaves no state behind for the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
        // A byte whose character Windows-1252 lacks keeps its own value. Byte 0x81 (U+00FC)
        // becomes 0xFC.
        for (int b = 0x80; b < 0x100; ++b) {
            if (oemUnicode[b] < 0) continue;
            int a = UnicodeToCp1252(static_cast<uint32_t>(oemUnicode[b]));
            if (a >= 0x80) OemToAnsi[b] = static_cast<unsigned char>(a);
        }
        // The reverse direction, searched by code point: 0xFC finds 0x81 again. It needs OemToAnsi
        // complete, because the check at the end of each turn reads it.
        for (int a = 0x80; a < 0x100; ++a) {
            uint32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(a));
            for (int b = 0x80; b < 0x100; ++b) {
                if (oemUnicode[b] == static_cast<int>(cp)) {
                    AnsiToOem[a] = static_cast<unsigned char>(b);
                    break;
                }
            }
            // No counterpart, and the byte kept as it is would read back as another
            // character ("¦" as "ª"): write what the other stations write instead.
            if (OemToAnsi[AnsiToOem[a]] != a) AnsiToOem[a] = static_cast<unsigned char>(Fallback(a));
        }
    }

    // The base letter of an accented one, the nearest plain sign, else '?'.
    static char Fallback(int a) {
        static const std::pair<const char*, char> kNearest[] = {
            {"\x8A", 'S'}, {"\x9A", 's'}, {"\x8E", 'Z'}, {"\x9E", 'z'}, {"\x9F\xDD", 'Y'}, {"\xFD", 'y'},
            {"\xC0\xC1\xC2\xC3", 'A'}, {"\xE3", 'a'}, {"\xC8\xCA\xCB", 'E'}, {"\xCC\xCD\xCE\xCF", 'I'},
            {"\xD2\xD3\xD4\xD5\xD8", 'O'}, {"\xF5\xF8", 'o'}, {"\xD9\xDA\xDB", 'U'},
            {"\x82", ','}, {"\x84\x93\x94", '"'}, {"\x91\x92", '\''}, {"\x8B", '<'}, {"\x9B", '>'},
            {"\x96\x97\xAD", '-'}, {"\x88", '^'}, {"\x98", '~'}, {"\xA6", '|'}};
        // The cast matters where char is signed: a listed byte such as 0xC0 would otherwise be
        // negative and never equal a.
        for (const auto& [bytes, c] : kNearest)
            for (const char* p = bytes; *p; ++p)
                if (static_cast<unsigned char>(*p) == a) return c;
        return '?';
    }
};

const TOemTables& OemTables() {
    static const TOemTables t;
    return t;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 4);
    for (unsigned char b : ansi) AppendUtf8(out, Cp1252ToUnicode(b));
    return out;
}

// The result is complete either way: a character without a byte is written as '?' and turns the
// return value false. Since out is cleared first, s must not be a view into it. When malformed
// text throws, out holds the part converted so far.
bool TryUtf8ToCp1252(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    bool all = true;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        // The lead byte gives the length and the top bits, and each following byte adds six more.
        // E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else throw EConvertError("Malformed UTF-8 text");
        // Checked before the following bytes are read, so a sequence cut off at the end of the
        // text is refused and not read past.
        if (i + len > s.size()) throw EConvertError("Malformed UTF-8 text");
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) throw EConvertError("Malformed UTF-8 text");
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        int b = UnicodeToCp1252(cp);
        if (b < 0) {
            out += '?';
            all = false;
        } else {
            out += static_cast<char>(b);
        }
    }
    return all;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    TryUtf8ToCp1252(utf8, out);
    return out;
}

char Oem437ToCp1252Char(char c) { return static_cast<char>(OemTables().OemToAnsi[static_cast<unsigned char>(c)]); }
char Cp1252ToOem437Char(char c) { return static_cast<char>(OemTables().AnsiToOem[static_cast<unsigned char>(c)]); }

std::string Oem437ToCp1252(std::string_view oem) {
    std::string out(oem);
    const auto& t = OemTables();
    for (auto& ch : out) ch = static_cast<char>(t.OemToAnsi[static_cast<unsigned char>(ch)]);
    return out;
}

std::string Cp1252ToOem437(std::string_view ansi) {
    std::string out(ansi);
    const auto& t = OemTables();
    for (auto& ch : out) ch = static_cast<char>(t.AnsiToOem[static_cast<unsigned char>(ch)]);
    return out;
}
