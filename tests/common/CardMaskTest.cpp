// Card numbers in log text, whatever separates their groups, masked to the last four
// digits; numbers that fail the card check digit stay readable.
#include <gtest/gtest.h>
#include <algorithm>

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
        // a number beside other groups of digits: only the number is masked
        {"TID 123 4111111111111111", "TID 123 ************1111"},
        {"4111 1111 1111 1111 123", "************1111 123"},
        {"4222222222222 1225", "*********2222 1225"},
        {"TID 1237 5500 0000 0000 0004 CVV 987", "TID 1237 ************0004 CVV 987"},
        // groups split by the dashes and spaces of cp1252, cp437, UTF-8 and the protocol
        {"card 4111\xE2\x80\x93" "1111\xE2\x80\x93" "1111\xE2\x80\x93" "1111 ok", "card ************1111 ok"},
        {"card 4111\xE2\x80\xAF" "1111\xE2\x80\xAF" "1111\xE2\x80\xAF" "1111 ok", "card ************1111 ok"},
        {"card 4111\xE2\x80\x89" "1111\xE2\x80\x89" "1111\xE2\x80\x89" "1111 ok", "card ************1111 ok"},
        {"card 4111\xEF\xBC\x8D" "1111\xEF\xBC\x8D" "1111\xEF\xBC\x8D" "1111 ok", "card ************1111 ok"},
        {"card 4111\x96" "1111\x96" "1111\x96" "1111 ok", "card ************1111 ok"},
        {"card 4111\x97" "1111\x97" "1111\x97" "1111 ok", "card ************1111 ok"},
        {"card 4111\xFF" "1111\xFF" "1111\xFF" "1111 ok", "card ************1111 ok"},
        {"STAT\xA6" "4111\xA6" "1111\xA6" "1111\xA6" "1111", "STAT\xA6" "************1111"},
        {"TID 123\xE2\x80\x93" "4111\xE2\x80\x93" "1111\xE2\x80\x93" "1111\xE2\x80\x93" "1111\xE2\x80\x93" "123",
         "TID 123\xE2\x80\x93" "************1111\xE2\x80\x93" "123"},
        // groups parted by line breaks and middle dots, and numbers in fullwidth digits
        {"card 4111\r\n1111\r\n1111\r\n1111 ok", "card ************1111 ok"},
        {"card\n4111\n1111\n1111\n1111\nok", "card\n************1111\nok"},
        {"card 4111\xB7" "1111\xB7" "1111\xB7" "1111 ok", "card ************1111 ok"},
        {"card 4111\xC2\xB7" "1111\xC2\xB7" "1111\xC2\xB7" "1111 ok", "card ************1111 ok"},
        {"card 4111\xE2\x80\xA2" "1111\xE3\x83\xBB" "1111\xEF\xBC\x8C" "1111 ok", "card ************1111 ok"},
        // the ellipsis and dot leaders, cp1252's ellipsis (Latin-1's next line), the ideographic
        // comma and full stop, and the small and halfwidth forms
        {"card 4111\x85" "1111\x85" "1111\x85" "1111 ok", "card ************1111 ok"},
        {"card 4111\xE2\x80\xA6" "1111\xE2\x80\xA4" "1111\xE2\x80\xA5" "1111 ok", "card ************1111 ok"},
        {"card \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xE3\x80\x81" "1111\xE3\x80\x82" "1111\xEF\xBD\xA4"
         "1111 ok",
         "card ************1111 ok"},
        {"card 4111\xEF\xB9\xA3" "1111\xEF\xB9\x98" "1111\xEF\xBD\xA1" "1111 ok", "card ************1111 ok"},
        {"card \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91 1111 1111 1111 ok", "card ************1111 ok"},
        {"TID 123 \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x8D\xEF\xBC\x91\xEF\xBC\x91"
         "\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x8D" "1111-1111 123",
         "TID 123 ************1111 123"},
        {"ref \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91 1111 1111 1112 ok",
         "ref \xEF\xBC\x94\xEF\xBC\x91\xEF\xBC\x91\xEF\xBC\x91 1111 1111 1112 ok"},
        // track data and expiry dates
        {"swipe %B4111111111111111^DOE/J^2512101?; done", "swipe ; done"},
        {"swipe ;4111111111111111=25121010000? done", "swipe  done"},
        {"card EXPIRY: 12/25 ok", "card EXPIRY: **/** ok"},
        {"card exp date 12 / 25 ok", "card exp date **/** ok"},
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
        {"TID 123 4111", "111111111111 ok", "********1111 ok"},
        {"%B4111", "1111^DOE?ok", "*********ok"},
        {"exp", "iry 12/25 ok", "iry **/** ok"},
        {"PAN 4111\r\n", "1111\r\n1111\r\n1111 ok", "****\r\n****\r\n1111 ok"},
        {"PAN \xEF\xBC\x94\xEF\xBC", "\x91\xEF\xBC\x91\xEF\xBC\x91 1111 1111 1111 ok",
         "\x8A\xEF\xBC\x8A\xEF\xBC\x8A **** **** 1111 ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskCardTail(c.Before, c.Chunk), c.Masked) << c.Chunk;
}

// A reply read in small pieces through one stream: what each piece shows is what the
// pieces show masked after all that came before them, however long the reply grows.
TEST(CardMask, AStreamMasksAsTheWholeTextBeforeIt) {
    const std::string reply = std::string(1000, 'x') + " PAN 4111 1111 1111 1111 %B5500000000000004^X?" +
                              std::string(3000, ' ') + "EXPIRY 12/25 4222222222222 1225 end";
    for (size_t piece : {1, 3, 7, 32, 500}) {
        TCardMaskStream stream;
        std::string shown;
        for (size_t at = 0; at < reply.size(); at += piece) shown += stream.Next(reply.substr(at, piece));
        ASSERT_EQ(shown.size(), reply.size()) << piece;
        for (const char* clear : {"4111 1", "5500", "12/25", "422222"}) EXPECT_EQ(shown.find(clear), std::string::npos) << piece << clear;
        EXPECT_EQ(shown.substr(shown.size() - 4), " end") << piece;
        EXPECT_NE(shown.find("EXPIRY "), std::string::npos) << piece;
    }
    // groups parted by separators of several bytes, the pieces cut at every byte
    const std::string wide4 = "\xEF\xBC\x94", wide1 = "\xEF\xBC\x91";
    for (const std::string sep : {"\xC2\xA0", "\xE2\x80\xAF", "\xEF\xBC\x8D", "\xE2\x80\x93", "\r\n", "\xB7", "\xC2\xB7", "\x85",
                              "\xE2\x80\xA6", "\xE3\x80\x82"}) {
        for (const std::string& text : {"card 4111" + sep + "1111" + sep + "1111" + sep + "1111 ok",
                                        "card " + wide4 + wide1 + wide1 + wide1 + sep + wide1 + wide1 + wide1 + wide1 + sep +
                                            "1111" + sep + "1111 ok"})
            for (size_t cut = 1; cut < text.size(); ++cut) {
                TCardMaskStream stream;
                std::string shown = stream.Next(text.substr(0, cut));
                shown += stream.Next(text.substr(cut));
                ASSERT_EQ(shown.size(), text.size());
                // at most the last four digits stay readable, fullwidth ones counted too
                size_t digits = std::count_if(shown.begin(), shown.end(), [](char c) { return c >= '0' && c <= '9'; });
                for (size_t at = 0; (at = shown.find("\xEF\xBC", at)) != std::string::npos; at += 2)
                    digits += at + 2 < shown.size() && (shown[at + 2] & 0xF0) == 0x90;
                EXPECT_LE(digits, 4u) << cut << ": " << shown;
            }
    }
}

// Text of any length from outside (a server's error line, a crash report, a device's
// reply): masking returns, leaves no digit of the card data, and never overflows the stack.
TEST(CardMask, LongTextsFromOutsideAreMaskedWhole) {
    const std::string big(100000, '4');
    const struct {
        std::string Text;
    } cases[] = {
        {"%B" + big},
        {";123456=" + big},
        {"exp" + std::string(100000, ' ') + "12/25"},
        {"EXP" + std::string(100000, '\t') + "12" + std::string(100000, ' ') + "/25"},
        {"STAT\xA6" "ERROR\xA6%B" + std::string(100000, '^')  + big},
        {std::string(50000, ';') + "%B" + big},
    };
    for (const auto& c : cases) {
        for (const std::string& masked : {MaskCardData(c.Text), MaskCardTail(std::string(), c.Text), MaskCardTail(c.Text, "9")}) {
            EXPECT_EQ(masked.find_first_of("0123456789"), std::string::npos) << c.Text.substr(0, 12);
        }
        TCardMaskStream stream;
        std::string shown;
        for (size_t at = 0; at < c.Text.size(); at += 32) shown += stream.Next(c.Text.substr(at, 32));
        EXPECT_EQ(shown.find_first_of("0123456789"), std::string::npos) << c.Text.substr(0, 12);
    }
    // a long run of fullwidth digits: masked to its last four
    std::string wide;
    for (int i = 0; i < 30000; ++i) wide += "\xEF\xBC\x94";
    EXPECT_TRUE(MaskCardData(wide) == std::string(29996, '*') + "4444");
    // a long run of numbers one after the other is masked whole
    std::string cards;
    for (int i = 0; i < 5000; ++i) cards += "5500 0000 0000 0004 ";
    const std::string masked = MaskCardData(cards);
    EXPECT_EQ(masked.find("5500"), std::string::npos);
    EXPECT_EQ(masked.substr(masked.size() - 5), "0004 ");
}

TEST(CardMask, ALogTextIsBounded) {
    EXPECT_EQ(BoundedLogText("short"), "short");
    const std::string cut = BoundedLogText(std::string(5000, 'e'));
    EXPECT_EQ(cut, std::string(1024, 'e') + "... (5000 bytes)");
    // a number across the cut is masked whole before the text is cut
    for (const std::string tail : {" 4111 1111 1111 1111", " ;4111111111111111=2512101?"}) {
        const std::string logged = BoundedLogText(std::string(1007, 'x') + tail);
        EXPECT_EQ(logged.find("4111111"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("4111 1111"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("1111 111"), std::string::npos) << logged;
    }
}

} // namespace
