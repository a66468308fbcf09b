/*
 * Turns request and reply lines into wire bytes and back. The encoders build a reply on
 * EncodeReplyLines, and a block is that same text under a header counting its bytes. On the
 * receiving side TRequestReader keeps bytes in its buffer across Feed calls, and each Take removes
 * at most one request from the front. IsBlockHeader decides whether a line stands alone or
 * announces a body, which SplitLines then cuts.
 */
#include "ZelProtocol.h"

#include "common/TextCodec.h"

namespace ZelProtocol {

std::string EncodeRequest(const std::vector<std::string>& lines) {
    if (lines.size() == 1) return lines.front() + "\r\n";
    return EncodeBlock(lines);
}

std::string EncodeReplyLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string EncodeBlock(const std::vector<std::string>& lines) {
    std::string body = EncodeReplyLines(lines);
    std::string out = "B";
    out += kFieldSep;
    // The count covers the line ends of the body but not the header. The lines "AB" and "C" make a
    // body of 4 + 3 = 7 bytes.
    out += std::to_string(body.size());
    out += kFieldSep;
    out += "C\r\n";
    out += body;
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out.emplace_back(text.substr(start, i - start));
            // CR LF counts as one break, so the LF is stepped over here. Two breaks in a row still
            // give an empty line between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) out.emplace_back(text.substr(start));
    return out;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(kFieldSep, start);
        if (at == std::string_view::npos) {
            out.emplace_back(line.substr(start));
            return out;
        }
        out.emplace_back(line.substr(start, at - start));
        start = at + 1;
    }
}

bool ValueOf(std::string_view line, std::string_view name, std::string& value) {
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != kFieldSep)
        return false;
    value.assign(line.substr(name.size() + 1));
    return true;
}

bool IsBlockHeader(std::string_view line, size_t& count, bool& ok) {
    if (line.size() < 2 || line[0] != 'B' || line[1] != kFieldSep) return false;
    std::string_view rest = line.substr(2);
    size_t end = rest.find(kFieldSep);
    // Without a second separator end is npos and the whole rest is taken as the count, so "B¦12"
    // is read as a header too.
    std::string_view digits = rest.substr(0, end);
    // Ten digits at most keep the sum below from overflowing a 64-bit size_t before it is compared
    // with the limit.
    ok = !digits.empty() && digits.size() <= 10;
    size_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    if (ok && n > kMaxBlockBytes) ok = false;
    count = ok ? n : 0;
    return true;
}

TRequestReader::TResult TRequestReader::Take(std::vector<std::string>& lines) {
    lines.clear();
    for (;;) {
        size_t lf = FBuf.find('\n', FScanned);
        if (lf == std::string::npos) {
            // The next Take searches only the bytes that arrive after this point.
            FScanned = FBuf.size();
            return FBuf.size() > kMaxLineBytes ? TResult::TooLong : TResult::NeedMore;
        }
        if (lf > kMaxLineBytes) return TResult::TooLong;
        // While the body is incomplete, the next Take finds this same line end at once and checks
        // the count again.
        FScanned = lf;   // a block's body is counted, not searched
        std::string_view line(FBuf.data(), lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Empty lines between requests are dropped, so a lone CR LF never completes a request.
        if (line.empty()) {
            FBuf.erase(0, lf + 1);
            FScanned = 0;
            continue;
        }
        size_t n = 0;
        bool ok = true;
        if (IsBlockHeader(line, n, ok)) {
            if (!ok) return TResult::Malformed;
            if (n > kMaxRequestBlockBytes) return TResult::TooLarge;
            // Nothing has been erased yet, so the header is still in front when more bytes come.
            if (FBuf.size() < lf + 1 + n) return TResult::NeedMore;
            lines = SplitLines(std::string_view(FBuf).substr(lf + 1, n));
            FBuf.erase(0, lf + 1 + n);
            FScanned = 0;
            return TResult::Complete;
        }
        lines.emplace_back(line);
        FBuf.erase(0, lf + 1);
        FScanned = 0;
        return TResult::Complete;
    }
}

} // namespace ZelProtocol
