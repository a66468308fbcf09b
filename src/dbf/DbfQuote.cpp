#include "dbf/DbfQuote.h"

#include <vector>

namespace {

bool NeedsChr(unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xA6; }

// One run of plain bytes between delimiters it does not hold; empty when none fits.
std::string Enclose(char open, std::string_view run, char close) {
    std::string s;
    s.reserve(run.size() + 2);
    s += open;
    s.append(run);
    s += close;
    return s;
}

std::string QuoteRun(std::string_view run) {
    if (run.find('"') == std::string_view::npos) return Enclose('"', run, '"');
    if (run.find('\'') == std::string_view::npos) return Enclose('\'', run, '\'');
    if (run.find(']') == std::string_view::npos) return Enclose('[', run, ']');
    return {};
}

}  // namespace

std::string DbfQuote(std::string_view text) {
    bool special = false;
    for (unsigned char c : text)
        if (NeedsChr(c)) { special = true; break; }
    if (!special) {
        std::string whole = QuoteRun(text);
        if (!whole.empty()) return whole;
    }
    // Pieces: runs of plain bytes split wherever one delimiter can no longer cover the
    // run, and CHR(n) for the bytes that must not appear raw.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (NeedsChr(c)) {
            parts.push_back("CHR(" + std::to_string(int(c)) + ")");
            ++i;
            continue;
        }
        size_t j = i;
        bool dq = false, sq = false, br = false;
        while (j < text.size() && !NeedsChr(static_cast<unsigned char>(text[j]))) {
            char b = text[j];
            bool ndq = dq || b == '"', nsq = sq || b == '\'', nbr = br || b == ']';
            if (ndq && nsq && nbr) break;  // no delimiter left for a longer run
            dq = ndq; sq = nsq; br = nbr;
            ++j;
        }
        parts.push_back(QuoteRun(text.substr(i, j - i)));
        i = j;
    }
    if (parts.empty()) return "\"\"";
    if (parts.size() == 1 && parts[0][0] != 'C') return parts[0];
    std::string out = "(";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '+';
        out += parts[k];
    }
    out += ')';
    return out;
}
