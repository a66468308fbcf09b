#pragma once
// Framing of the store-server line protocol, shared by the client link and the store
// peer: fields separated by 0xA6, lines ended by CR LF, and the block form whose
// header line "B¦<count>¦C" announces the byte count of the lines that follow it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TFifo;

namespace ZelProtocol {

// The largest block either side accepts; a larger count is a malformed header.
inline constexpr size_t kMaxBlockBytes = 64u * 1024u * 1024u;
// The largest request block a server gathers: a terminal's largest request (a member's
// history rows, an invoice's lines) is far below it, so a caller cannot make the server
// hold megabytes per connection. Replies keep kMaxBlockBytes.
inline constexpr size_t kMaxRequestBlockBytes = 1024u * 1024u;
// The longest line either side accepts outside a block; a longer one ends the connection.
inline constexpr size_t kMaxLineBytes = 64u * 1024u;

// A request as it goes on the wire: one line as the line and CR LF; two or more as
// one block (header line, then every line with CR LF).
std::string EncodeRequest(const std::vector<std::string>& lines);
// A reply as plain lines, each with CR LF.
std::string EncodeReplyLines(const std::vector<std::string>& lines);
// A reply as one block, as the server sends table data.
std::string EncodeBlock(const std::vector<std::string>& lines);

// Splits text at CR, LF or CR LF; a final line break makes no empty last line.
std::vector<std::string> SplitLines(std::string_view text);
// Splits a line at every 0xA6.
std::vector<std::string> SplitFields(std::string_view line);
// The value of a "NAME¦value" line: the rest after the first 0xA6; false when line
// does not begin with name and 0xA6.
bool ValueOf(std::string_view line, std::string_view name, std::string& value);

// When line is a block header "B¦<count>¦...": true, with the count in bytes; ok false
// when the count is not a decimal number within kMaxBlockBytes.
bool IsBlockHeader(std::string_view line, size_t& count, bool& ok);

// Server side: gathers the bytes of one request and gives its lines once complete.
class TRequestReader {
public:
    enum class TResult { NeedMore, Complete, Malformed, TooLong, TooLarge };
    // Adds received bytes.
    void Feed(std::string_view bytes) { FBuf.append(bytes); }
    // Complete: lines holds the request. Malformed: the block header is not valid.
    // TooLong: a line outside a block passed kMaxLineBytes without its end. TooLarge: the
    // block header announces more than kMaxRequestBlockBytes (said before its body comes).
    TResult Take(std::vector<std::string>& lines);
    size_t Pending() const { return FBuf.size(); }

private:
    std::string FBuf;
    size_t FScanned = 0;   // bytes of FBuf already searched for a line end
};

} // namespace ZelProtocol
