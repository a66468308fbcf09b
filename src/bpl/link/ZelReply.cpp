// The exchange object and the cutting of reply bytes into its lines: apart from the link
// itself so that the reply fuzzer builds them without the rest of the library.
#include <string>
#include <string_view>

#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"

// ---------------------------------------------------------------- TRxTx

void TRxTx::Clear() {
    // Empties both directions and the outcome flags, so that OutcomeUnknown cannot report on the
    // previous exchange when the object is used again.
    Rx.clear();
    Tx.clear();
    Cursor = 0;
    Sent = Answered = false;
}

void TRxTx::AddTx(std::string line) {
    if (line.find_first_of("\r\n") != std::string::npos)
        throw ERequestField("A request line may not hold a line break");
    Tx.push_back(std::move(line));
}

void TRxTx::AddTxFmt(std::string_view pattern, std::initializer_list<TRequestArg> args) {
    AddTx(FormatRequest(pattern, args));
}

void TRxTx::AddTxFields(std::initializer_list<std::string_view> fields) { AddTx(RequestLine(fields)); }

std::string TRxTx::GetValue(std::string_view name) const {
    std::string value;
    // A matching line with an empty value ends the search as well, so the caller cannot tell it
    // from a missing line.
    for (const auto& line : Rx)
        if (ZelProtocol::ValueOf(line, name, value)) return value;
    return {};
}

int TRxTx::FindLine(std::string_view prefix) {
    for (size_t i = 0; i < Rx.size(); ++i) {
        if (Rx[i].compare(0, prefix.size(), prefix) == 0) {
            Cursor = static_cast<int>(i);
            return Cursor;
        }
    }
    return -1;
}

std::string TRxTx::NextLine() {
    const int n = static_cast<int>(Rx.size());
    // The step comes before the look, so with Cursor 0 the line at index 1 is the first one
    // returned. Once the lines run out, Cursor stays at the line count and further calls give an
    // empty text.
    if (Cursor < n) ++Cursor;
    while (Cursor < n && Rx[static_cast<size_t>(Cursor)].empty()) ++Cursor;
    return Cursor < n ? Rx[static_cast<size_t>(Cursor)] : std::string();
}

std::string TRxTx::CurrentLine() {
    // An empty line under Cursor makes this call move Cursor through NextLine; otherwise Cursor
    // stays where it is.
    if (Cursor >= 0 && Cursor < static_cast<int>(Rx.size()) && !Rx[static_cast<size_t>(Cursor)].empty())
        return Rx[static_cast<size_t>(Cursor)];
    return NextLine();
}

// ---------------------------------------------------------------- reply cutting

namespace {
constexpr std::string_view kStat = "STAT\xA6";

constexpr std::string_view kProgress = "PROGRESS\xA6";
} // namespace

TReplyProgress ProcessReplyBytes(TFifo& fifo, TRxTx& rxTx, const std::function<void(const std::string&)>& progress) {
    std::string line;
    while (fifo.Count() > 0) {
        long l = fifo.IndexOf('\n');
        // IndexOf counts from 1 here: the result is used as the line's length with its LF, so 0 or
        // less means that no line end has arrived. The bytes stay in the fifo unless they already
        // exceed the longest line.
        if (l <= 0) return fifo.Count() > ZelProtocol::kMaxLineBytes ? TReplyProgress::Malformed : TReplyProgress::NeedMore;
        const size_t len = static_cast<size_t>(l);
        if (len > ZelProtocol::kMaxLineBytes) return TReplyProgress::Malformed;
        if (len <= 2) {
            char skip[2];
            fifo.Read(skip, len);
            continue;
        }
        line.resize(len);
        // Only a look: a block header must stay in the fifo until its whole body is there, because
        // the next call starts again from it.
        fifo.Peek(line.data(), len);
        line.pop_back(); // LF
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t blockBytes = 0;
        bool ok = true;
        if (ZelProtocol::IsBlockHeader(line, blockBytes, ok)) {
            if (!ok) return TReplyProgress::Malformed;
            // With a header of 8 bytes and a count of 100, nothing is taken before 108 bytes have
            // arrived.
            if (fifo.Count() < len + blockBytes) return TReplyProgress::NeedMore;
            // This first read only removes the header; the buffer is then sized again for the
            // body.
            std::string body(len, '\0');
            fifo.Read(body.data(), len);
            body.assign(blockBytes, '\0');
            if (blockBytes) fifo.Read(body.data(), blockBytes);
            // Lines received before the block are lost here, a status line among them, so
            // completion is judged by the block's lines and those after it.
            rxTx.Rx = ZelProtocol::SplitLines(body);
            // lines may follow the block (its status line); keep cutting
            if (!rxTx.GetStat().empty()) return TReplyProgress::Complete;
            continue;
        }
        std::string drop(len, '\0');
        fifo.Read(drop.data(), len);
        if (line.compare(0, kProgress.size(), kProgress) == 0) {
            if (progress) progress(line.substr(kProgress.size()));
            continue;
        }
        // A status line without a value is kept but does not complete the reply. GetStat looks at
        // the first status line, so a later one with a value does not complete it either.
        rxTx.Rx.push_back(line);
        // complete once the first status line has a value (GetStat)
        if (line.compare(0, kStat.size(), kStat) == 0 && !rxTx.GetStat().empty()) return TReplyProgress::Complete;
    }
    return TReplyProgress::NeedMore;
}
