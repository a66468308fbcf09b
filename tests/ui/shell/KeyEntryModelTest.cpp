/*
 * Checks the key handling, accept rules and text conversions behind the on-screen keyboard on
 * plain values, with no window involved. The model tests Reset a TKeyEntryModel, feed it keys,
 * mostly through Play, and compare the text and selection left behind; the other tests call free
 * functions and look at what they return. Reset has to come before the keys, since it sets the
 * mode, the length limit and the opening text with all of it selected. No state passes from one
 * test to the next.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ui/shell/KeyEntryModel.h"
#include "TestValues.h"

namespace {

// Plays a space-separated key sequence on the model: DEL, MINUS, LEFT, RIGHT and CLEAR
// are the keys of those names, anything else is typed. Returns false when a key was
// refused (full field).
bool Play(TKeyEntryModel& m, const std::string& keys) {
    // Splitting on whitespace means a token cannot hold a blank, which is why a space is spelled
    // SPACE. A token of several characters goes to InsertText in one call, so "00" is one key and
    // not two.
    std::istringstream in(keys);
    std::string k;
    // InsertText stands left of && below so that it still runs after a refusal; the other way
    // round, every typed key after the first refused one would be skipped.
    bool allTaken = true;
    while (in >> k) {
        if (k == "DEL") m.Delete();
        else if (k == "MINUS") m.Minus();
        else if (k == "LEFT") m.Left();
        else if (k == "RIGHT") m.Right();
        else if (k == "CLEAR") m.Clear();
        else if (k == "SPACE") allTaken = m.InsertText(" ") && allTaken;
        else allTaken = m.InsertText(k) && allTaken;
    }
    return allTaken;
}

struct TKeyCase {
    TKeyMode mode;
    const char* start;   // the field as the prompt opens it (all selected)
    // Zero sets no limit here: the row that types X behind "abc" ends as "abcX".
    int maxLen;
    const char* keys;
    const char* text;
    // Offsets count from 0 and include the sign, so the caret behind "$7" is at 2. "7 MINUS" ends
    // as "$-7" with 2 and 1: the digit behind the minus is selected.
    int selStart;
    int selLength;
};

// DEL takes the selection if there is one, else the character before the caret, so "$12.50"
// becomes "$" and a second DEL takes the dollar sign too. On a full selection LEFT puts the caret
// at the front and RIGHT at the end. MINUS toggles the sign and selects the number behind it.
TEST(KeyEntryModel, KeySequences) {
    const TKeyCase cases[] = {
        // Money: the dollar sign stays in front, the first key replaces the value.
        {TKeyMode::Money, "$12.50", 20, "7", "$7", 2, 0},
        {TKeyMode::Money, "$12.50", 20, "7 . 2 5", "$7.25", 5, 0},
        {TKeyMode::Money, "$12.50", 20, "1 00", "$100", 4, 0},
        {TKeyMode::Money, "$12.50", 20, "DEL", "$", 1, 0},
        {TKeyMode::Money, "$12.50", 20, "DEL DEL", "", 0, 0},
        {TKeyMode::Money, "$12.50", 20, "DEL 4", "$4", 2, 0},
        {TKeyMode::Money, "$12.50", 20, "7 MINUS", "$-7", 2, 1},
        {TKeyMode::Money, "$12.50", 20, "7 MINUS MINUS", "$7", 1, 1},
        {TKeyMode::Money, "$12.50", 20, "3 LEFT 9", "$93", 2, 0},
        {TKeyMode::Money, "$12.50", 20, "1 2 LEFT DEL", "$2", 1, 0},
        // Percent: the sign is added once, the caret stays in front of it.
        {TKeyMode::Percent, "0.0%", 20, "5", "5%", 1, 0},
        {TKeyMode::Percent, "0.0%", 20, "5 0", "50%", 2, 0},
        {TKeyMode::Percent, "0.0%", 20, "DEL", "%", 0, 0},
        {TKeyMode::Percent, "0.0%", 20, "DEL 7", "7%", 1, 0},
        {TKeyMode::Percent, "0.0%", 20, "1 2 . 5", "12.5%", 4, 0},
        {TKeyMode::Percent, "10.0%", 20, "MINUS", "-10.0%", 1, 5},
        // Integer and number: plain digits; minus goes at the start.
        {TKeyMode::Integer, "", 20, "1 2 3", "123", 3, 0},
        {TKeyMode::Integer, "42", 20, "DEL", "", 0, 0},
        {TKeyMode::Number, "2.5", 20, "MINUS", "-2.5", 1, 3},
        {TKeyMode::Number, "-2.5", 20, "MINUS", "2.5", 0, 3},
        // Text: caret keys.
        {TKeyMode::Text, "abc", 0, "LEFT X", "Xabc", 1, 0},
        {TKeyMode::Text, "abc", 0, "RIGHT X", "abcX", 4, 0},
        {TKeyMode::Text, "abc", 0, "RIGHT LEFT LEFT DEL", "bc", 0, 0},
        {TKeyMode::Text, "abc", 0, "RIGHT RIGHT RIGHT", "abc", 3, 0},
        {TKeyMode::Text, "abc", 0, "LEFT LEFT DEL", "abc", 0, 0},
        {TKeyMode::Text, "abc", 0, "CLEAR x", "x", 1, 0},
        {TKeyMode::Text, "abc", 0, "DEL", "", 0, 0},
        {TKeyMode::Text, "", 0, "DEL", "", 0, 0},
    };
    // Each row gets a new model. Play's result is dropped, as only the state after the whole
    // sequence is compared.
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.keys);
        TKeyEntryModel m;
        m.Reset(c.mode, c.start, c.maxLen);
        Play(m, c.keys);
        EXPECT_EQ(m.Text(), c.text);
        EXPECT_EQ(m.SelStart(), c.selStart);
        EXPECT_EQ(m.SelLength(), c.selLength);
    }
}

// At the limit a key is refused even where replacing the selection would make room, so something
// has to be deleted first.
TEST(KeyEntryModel, FullFieldRefusesEveryKey) {
    TKeyEntryModel m;
    m.Reset(TKeyMode::Text, "abcd", 4);
    EXPECT_FALSE(Play(m, "x"));            // all selected, still full
    EXPECT_EQ(m.Text(), "abcd");
    // Puts the caret behind "ab" with nothing selected. The Delete further down then takes the b,
    // leaving "acd", and y lands at offset 1 to give "aycd".
    m.Sync("abcd", 2, 0);
    EXPECT_FALSE(Play(m, "x"));
    EXPECT_EQ(m.Text(), "abcd");
    EXPECT_EQ(m.SelStart(), 2);
    m.Delete();
    EXPECT_TRUE(Play(m, "y"));
    EXPECT_EQ(m.Text(), "aycd");

    // The money field holds 20 characters with its dollar sign.
    TKeyEntryModel money;
    money.Reset(TKeyMode::Money, "$0.00", 20);
    // The first digit replaces the selected value; nineteen digits and the dollar sign then fill
    // the 20 places exactly.
    EXPECT_TRUE(Play(money, "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9"));
    EXPECT_EQ(money.Text().size(), 20U);
    EXPECT_FALSE(Play(money, "1"));
    EXPECT_EQ(money.Text(), "$1234567890123456789");

    // "00" into a field with one place left is refused whole, never taken as "0".
    TKeyEntryModel cut;
    cut.Reset(TKeyMode::Integer, "", 3);
    EXPECT_FALSE(Play(cut, "1 2 00"));
    EXPECT_EQ(cut.Text(), "12");
    // The refused "00" left the third place free, so a single "0" still fits.
    EXPECT_TRUE(Play(cut, "0"));
    EXPECT_EQ(cut.Text(), "120");
}

// CanAccept(true) refuses a text of blanks that CanAccept(false) lets through. An Integer field
// needs a number even with false, while an empty Money field passes even with true.
TEST(KeyEntryModel, AcceptRules) {
    TKeyEntryModel m;
    m.Reset(TKeyMode::Text, "  ", 0);
    EXPECT_FALSE(m.CanAccept(true));
    EXPECT_TRUE(m.CanAccept(false));
    m.Reset(TKeyMode::Integer, "", 20);
    EXPECT_FALSE(m.CanAccept(false));
    m.Reset(TKeyMode::Integer, "7", 20);
    EXPECT_TRUE(m.CanAccept(false));
    m.Reset(TKeyMode::Money, "", 20);
    EXPECT_TRUE(m.CanAccept(true));
}

TEST(KeyEntryModel, ShiftTogglesKeys) {
    const std::pair<char, char> toggles[] = {
        {'Q', 'q'}, {'q', 'Q'}, {'1', '!'}, {'!', '1'}, {'0', ')'}, {')', '0'}, {'9', '('},
        {'7', '&'}, {'&', '7'}, {'4', '$'}, {'5', '%'}, {'=', '='}, {'?', '?'}, {' ', ' '},
    };
    for (auto [from, to] : toggles) {
        SCOPED_TRACE(std::string(1, from));
        EXPECT_EQ(ShiftKey(from), to);
    }
    // Twice is the identity on every key of the page.
    for (char c : std::string("ABCXYZabcxyz0123456789)!@#$%^&*(=\\-,.?")) EXPECT_EQ(ShiftKey(ShiftKey(c)), c);

    // The strings pair up by position and must stay equally long: "=" gives "+", "." gives ">".
    // ShiftKey leaves "=" alone, so these pairs come from ShiftPunctuation.
    const std::string base = "=\\-,.";
    const std::string shifted = "+/_<>";
    for (size_t i = 0; i < base.size(); ++i) {
        EXPECT_EQ(ShiftPunctuation(base[i], true), shifted[i]);
        EXPECT_EQ(ShiftPunctuation(base[i], false), base[i]);
    }
}

// The start counts from 1. With start 2 and length 5 a cut needs 2 + 5 - 1 = 6 characters:
// "123456" yields characters 2 to 6, while "12345" stays whole.
TEST(KeyEntryModel, ClerkCodeCutting) {
    struct TCase { const char* text; int start; int length; const char* expected; };
    const TCase cases[] = {
        {"%12345?", 2, 5, "12345"},   // a swiped card
        {"123", 2, 5, "123"},         // typed, too short to cut
        {"12345", 2, 5, "12345"},     // one short of start + length - 1
        {"123456", 2, 5, "23456"},    // long enough: cut like a swipe
        {";12 4 ?", 2, 5, "12 4"},    // trimmed
        {"ABCDEFGH", 1, 3, "ABC"},
        {"%12345?", 0, 5, "%12345?"}, // no clerk start: left alone
        {"", 2, 5, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CutClerkCode(c.text, c.start, c.length), c.expected);
    }
}

TEST(KeyEntryModel, FieldTextsAndResults) {
    EXPECT_EQ(FloatFieldText(C("12.5")), "12.5");
    EXPECT_EQ(FloatFieldText(C("3")), "3");
    EXPECT_EQ(FloatFieldText(C("-0.25")), "-0.25");
    // Zero opens as an empty field, not as "0".
    EXPECT_EQ(IntegerFieldText(0), "");
    EXPECT_EQ(IntegerFieldText(-17), "-17");

    // An amount is taken as typed or refused with a word, never rounded (as the number pad).
    struct TMoney { const char* text; bool valid; const char* result; const char* complaint; };
    const TMoney money[] = {
        {"$", true, "0", ""},          {"", true, "12.5", ""},         {"$7", true, "7", ""},
        {"$-3.5", true, "-3.5", ""},   {"-$3.5", true, "-3.5", ""},    {"$2.3456", true, "2.3456", ""},
        {"$2.345600", true, "2.3456", ""},  {"$0007", true, "7", ""},  {"$.5", true, "0.5", ""},
        {"$2.34567", false, "", "A number takes at most 4 decimals"},
        {"$99999999999999999", false, "", "A number must be at most 922337203685477"},
        {"$1.2.3", false, "", ""},     {"$$5", false, "", ""},         {"$abc", false, "", ""},
        {"$-", false, "", ""},         {"$.", false, "", ""},
    };
    for (const TMoney& c : money) {
        SCOPED_TRACE(c.text);
        // Starting with a word in the string proves that MoneyResult overwrites it, also where the
        // expected complaint is empty.
        std::string complaint = "left";
        // The second argument comes back for an empty text, hence 12.5 in that row, while "$"
        // alone counts as 0.
        const std::optional<Currency> r = MoneyResult(c.text, C("12.5"), complaint);
        // A fatal check, because reading the value of an empty optional below would be undefined.
        ASSERT_EQ(r.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*r, C(c.result));
        }
        EXPECT_EQ(complaint, c.complaint);
        // the pad says the same; what is no number it names
        EXPECT_EQ(PadComplaint(TKeyMode::Money, c.text),
                  c.valid || *c.complaint ? std::string(c.complaint) : "\"" + std::string(c.text) + "\" is not a number");
    }
    // The pad's Accept refuses what its result cannot take, or what is no number.
    const struct {
        TKeyMode Mode;
        const char* Text;
        const char* Complaint;
    } pads[] = {
        {TKeyMode::Percent, "12.34567%", "A number takes at most 4 decimals"},
        {TKeyMode::Percent, "12.5%", ""},
        {TKeyMode::Percent, "%", ""},
        {TKeyMode::Percent, "", ""},
        {TKeyMode::Percent, "x%", "\"x%\" is not a number"},
        {TKeyMode::Percent, "-%", "\"-%\" is not a number"},
        {TKeyMode::Number, "-0.00001", "A number takes at most 4 decimals"},
        {TKeyMode::Number, ".", "\".\" is not a number"},
        {TKeyMode::Number, "-", "\"-\" is not a number"},
        {TKeyMode::Number, "", ""},
        {TKeyMode::Integer, "1.23456", ""},
    };
    for (const auto& c : pads) EXPECT_EQ(PadComplaint(c.Mode, c.Text), c.Complaint) << c.Text;

    // FloatResult has no limit of four decimals: 2.34567 passes here, while MoneyResult refuses
    // it.
    EXPECT_DOUBLE_EQ(*FloatResult("2.34567"), 2.34567);
    EXPECT_DOUBLE_EQ(*FloatResult(""), 0.0);
    EXPECT_DOUBLE_EQ(*FloatResult("-4"), -4.0);
    EXPECT_FALSE(FloatResult("1.2.3").has_value());
    EXPECT_FALSE(FloatResult("x").has_value());
    EXPECT_FALSE(FloatResult("-").has_value());

    // The calls share this string, so the check of its text has to follow the call that refuses
    // five decimals.
    std::string complaint;
    EXPECT_EQ(PercentResult("%", complaint), Currency());
    EXPECT_EQ(PercentResult("", complaint), Currency());
    EXPECT_EQ(PercentResult("12.5%", complaint), C("12.5"));
    EXPECT_EQ(PercentResult("-7", complaint), C("-7"));
    EXPECT_FALSE(PercentResult("x%", complaint).has_value());   // letters are no 0
    EXPECT_FALSE(PercentResult("12.34567%", complaint).has_value());
    EXPECT_EQ(complaint, "A number takes at most 4 decimals");
    EXPECT_EQ(PercentFieldText(C("12.34")), "12.34%");
    EXPECT_EQ(PercentFieldText(C("7")), "7.0%");

    // The second argument is the fallback for an empty text, a stray letter or a number too large
    // for 64 bits. 99999999999 exceeds 32 bits and is still returned.
    EXPECT_EQ(IntegerResult("123", 9), 123);
    EXPECT_EQ(IntegerResult("-5", 9), -5);
    EXPECT_EQ(IntegerResult("99999999999", 9), 99999999999LL);
    EXPECT_EQ(IntegerResult("", 9), 9);
    EXPECT_EQ(IntegerResult("12a", 9), 9);
    EXPECT_EQ(IntegerResult("99999999999999999999", 9), 9);
}

TEST(KeyEntryModel, QuickButtonLayout) {
    // Without a list the ten buttons still exist, all hidden, and the panel keeps its narrow
    // width.
    const TQuickLayout none = LayoutQuickButtons(nullptr, false, false);
    EXPECT_EQ(none.PanelWidth, 308);
    ASSERT_EQ(none.Buttons.size(), 10U);
    for (const TQuickButton& b : none.Buttons) EXPECT_FALSE(b.Visible);

    TQuickList list;
    // Entry 3 gets an empty value, which must leave its button visible but disabled; entry 2 gets
    // "10".
    for (int i = 0; i < 10; ++i) list.push_back({"N" + std::to_string(i), i == 3 ? "" : std::to_string(i * 5)});

    const TQuickLayout full = LayoutQuickButtons(&list, false, false);
    EXPECT_EQ(full.PanelWidth, 604);
    for (int i = 0; i < 10; ++i) {
        const TQuickButton& b = full.Buttons[static_cast<size_t>(i)];
        EXPECT_TRUE(b.Visible);
        EXPECT_EQ(b.Width, 132);
        EXPECT_EQ(b.Enabled, i != 3);
    }
    EXPECT_EQ(full.Buttons[2].Caption, "N2\r\n10");
    EXPECT_EQ(full.Buttons[3].Caption, "N3\r\n");

    // With the second argument true only the even buttons show, each 268 wide, which is 132 + 4 +
    // 132.
    const TQuickLayout wide = LayoutQuickButtons(&list, true, false);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wide.Buttons[static_cast<size_t>(i)].Visible, i % 2 == 0);
        if (i % 2 == 0) {
            EXPECT_EQ(wide.Buttons[static_cast<size_t>(i)].Width, 268);
        }
    }

    // The third argument drops the value from the caption but keeps the line break.
    EXPECT_EQ(LayoutQuickButtons(&list, false, true).Buttons[2].Caption, "N2\r\n");

    const TQuickList three(list.begin(), list.begin() + 3);
    const TQuickLayout short3 = LayoutQuickButtons(&three, false, false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(short3.Buttons[static_cast<size_t>(i)].Visible, i < 3);

    // The largest size the callback accepts wins, from 18 down; 7 comes back even when nothing
    // fits.
    EXPECT_EQ(FitQuickFont([](int) { return true; }), 18);
    EXPECT_EQ(FitQuickFont([](int size) { return size <= 11; }), 11);
    EXPECT_EQ(FitQuickFont([](int) { return false; }), 7);
}

} // namespace
