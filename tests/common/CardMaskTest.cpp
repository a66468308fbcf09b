// Card numbers in log text, whatever separates their groups, masked to the last four
// digits; numbers that fail the card check digit stay readable.
#include <gtest/gtest.h>

#include "common/CardMask.h"

namespace {

TEST(CardMask, NumbersInEveryWrittenFormAreMasked) {
    const struct {
        const char* Text;
        const char* Masked;
    } cases[] = {
        {"card 4111111111111111 ok", "card ************1111 ok"},
        {"card 4111 1111 1111 1111 ok", "card ************1111 ok"},
        {"card 4111-1111-1111-1111 ok", "card ************1111 ok"},
        {"card 4111.1111.1111.1111 ok", "card ************1111 ok"},
        {"card 5500.0000.0000.0004.", "card ************0004."},
        // any run of blanks or punctuation between the groups
        {"card 4111\t1111\t1111\t1111 ok", "card ************1111 ok"},
        {"card 4111  1111  1111  1111 ok", "card ************1111 ok"},
        {"card 4111/1111/1111/1111 ok", "card ************1111 ok"},
        {"card 4111_1111_1111_1111 ok", "card ************1111 ok"},
        {"card 4111,1111,1111,1111 ok", "card ************1111 ok"},
        {"card 4111\xA0" "1111\xA0" "1111\xA0" "1111 ok", "card ************1111 ok"},
        {"card 4111\xC2\xA0" "1111\xC2\xA0" "1111\xC2\xA0" "1111 ok", "card ************1111 ok"},
        {"card 4111 - 1111 - 1111 - 1111 ok", "card ************1111 ok"},
        {"card 4111 :/ 1111\t\t1111 ,_ 1111 ok", "card ************1111 ok"},
        {"card 3782 822463 10005 amex", "card ***********0005 amex"},
        // two numbers run together, or one straight after the other: nothing of them is left
        {"cards 41111111111111115500000000000004 ok", "cards ****************************0004 ok"},
        {"cards 4111 1111 1111 1111 5500 0000 0000 0004", "cards ****************************0004"},
        {"cards 4111.1111.1111.11115500000000000004", "cards ****************************0004"},
        // the check digit fails: a reference, not a card
        {"ref 4111111111111112 ok", "ref 4111111111111112 ok"},
        {"ref 4111.1111.1111.1112 ok", "ref 4111.1111.1111.1112 ok"},
        // amounts, addresses and versions are not joined into numbers
        {"amount 1234567890123.45 paid", "amount 1234567890123.45 paid"},
        {"peer 192.168.100.200 port 7522", "peer 192.168.100.200 port 7522"},
        {"at 16/12/2026 09:39:13, till 3", "at 16/12/2026 09:39:13, till 3"},
        {"ref 4111/1111/1111/1112 ok", "ref 4111/1111/1111/1112 ok"},
        {"qty 12, 4111, 1111 ok", "qty 12, 4111, 1111 ok"},
        {"total 12.50 of 4111111111111111.", "total 12.50 of ************1111."},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskCardData(c.Text), c.Masked) << c.Text;
}

// A device's reply cut into pieces: the card's groups, whatever separates them, never show
// in the piece they end in, and the length of each piece is kept.
TEST(CardMask, ADeviceReplyInPiecesKeepsItsLength) {
    const struct {
        const char* Before;
        const char* Chunk;
        const char* Masked;
    } cases[] = {
        {"PAN 4111\t1111", "\t1111\t1111 ok", "\t****\t1111 ok"},
        {"PAN 4111/1111/", "1111/1111 ok", "****/1111 ok"},
        {"PAN ", "4111  1111  ", "****  ****  "},
        {"", "ref 12,", "ref **,"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskCardTail(c.Before, c.Chunk), c.Masked) << c.Chunk;
}

} // namespace
