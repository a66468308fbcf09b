#pragma once
// Card data never reaches a record or a log in the clear: records keep the last four
// digits, logs see card numbers masked and neither track data nor expiry dates.
#include <string>

// The last four digits of a card number ("4111 1111 1111 1234" gives "1234").
std::string LastFour(const std::string& Card);
// The card number with every digit but the last four made "*" ("************1234").
std::string MaskPan(const std::string& Card);
// A log line with every card number (13 to 19 digits passing the card check digit, groups
// of three or more separated by any run of blanks, TABs, no-break spaces or punctuation)
// masked to its last four digits, track data
// ("%B...?", ";...=...?") dropped and expiry dates after an expiry label blanked. A longer
// run holding such a number (two numbers run together) is masked to its last four digits
// whole.
std::string MaskCardData(const std::string& Text);
// Chunk as it reads masked after the text Before it (a device's reply arriving in
// pieces): card data is found across the pieces, and digits running into the end, which
// may be the first part of a card number, are masked whole. The length is kept.
std::string MaskCardTail(const std::string& Before, const std::string& Chunk);
