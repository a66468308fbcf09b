#pragma once
// Card data never reaches a record or a log in the clear: records keep the last four
// digits, logs see card numbers masked and neither track data nor expiry dates.
// Every function here reads its text once from left to right, without recursion, so a
// text of any length (a server's error line, a crash report, a device's reply) is masked
// in time and memory linear in its length.
#include <string>

// The last four digits of a card number ("4111 1111 1111 1234" gives "1234").
std::string LastFour(const std::string& Card);
// The card number with every digit but the last four made "*" ("************1234").
std::string MaskPan(const std::string& Card);
// A log line with every card number masked to its last four digits, track data ("%B...?",
// ";...=...?") dropped and expiry dates after an expiry label blanked. A card number is
// any stretch of 13 to 19 digits (ASCII or fullwidth) that passes the card check digit and
// begins and ends at the edges of digit groups (groups of three or more, separated by any
// run of blanks, line breaks, punctuation, the no-break spaces, dashes and middle dots of
// cp1252, cp437 and UTF-8, or the protocol's 0xA6), whatever groups stand beside it (a
// terminal id, a CVV, an expiry).
// A longer run holding such a number elsewhere (two numbers run together) is masked to its
// last four digits whole.
std::string MaskCardData(const std::string& Text);
// Chunk as it reads masked after the text Before it (a device's reply arriving in
// pieces): card data is found across the pieces, and digits running into the end, which
// may be the first part of a card number, are masked whole. The length is kept.
std::string MaskCardTail(const std::string& Before, const std::string& Chunk);

// A reply masked piece by piece as it arrives, each piece as MaskCardTail masks it after
// all that came before, in work bounded by the piece: only the last few hundred bytes and
// whether track data is still open are kept between pieces.
class TCardMaskStream {
public:
    std::string Next(const std::string& Chunk);
    void Reset();

private:
    std::string FContext;   // the last bytes that came, unmasked
    bool FInTrack = false;  // track data opened before the context and not yet closed
    bool FCutRun = false;   // the context begins inside a run of digits cut from it
};

// Text as it may go into a log: masked whole first (a cut must not leave part of a number
// in the clear), then at most Most bytes, a longer text cut with a note of its length, so
// that one oversized reply cannot fill the log.
std::string BoundedLogText(const std::string& Text, size_t Most = 1024);
