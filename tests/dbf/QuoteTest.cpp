/*
 * Turns text into a filter literal with DbfQuote, then compiles and evaluates it to see that it
 * stays plain data. Rec lays out raw record bytes to fit kFields, and Matches runs one filter over
 * one such record. The tests cover the choice of quotes, the round trip of awkward bytes, and
 * operators hidden in the text, which must select no record.
 */
#include <gtest/gtest.h>

#include "dbf/DbfExpr.h"
#include "dbf/DbfQuote.h"

namespace {

const std::vector<TDbfExprField> kFields = {{"SURNAME", 'C', 20, 0}, {"MIXMATCH", 'C', 8, 0}};

// Byte 0 is the deletion flag, blank for a live record. SURNAME fills bytes 1 to 20 and MIXMATCH
// bytes 21 to 28, so the resizes to 21 and 29 must follow the widths in kFields.
std::string Rec(const std::string& surname, const std::string& mix) {
    std::string r = " " + surname;
    r.resize(21, ' ');
    r += mix;
    r.resize(29, ' ');
    return r;
}

bool Matches(const std::string& filter, const std::string& recBytes) {
    auto e = TDbfExpr::CompileCondition(filter, kFields);
    TDbfBufferRecord r(kFields);
    r.Set(recBytes, 1);
    return e.IsTrue(r);
}

TEST(DbfQuote, PlainTextKeepsTheDoubleQuotes) {
    EXPECT_EQ(DbfQuote("SMITH"), "\"SMITH\"");
    EXPECT_EQ(DbfQuote(""), "\"\"");
    EXPECT_EQ(DbfQuote("O'Brien"), "\"O'Brien\"");
    EXPECT_EQ(DbfQuote("say \"hi\""), "'say \"hi\"'");
}

// Every text comes back from the expression byte for byte, and as one operand.
TEST(DbfQuote, TypedTextStaysLiteral) {
    // The \xA6 text is split in two because the hex escape would otherwise take the b as another
    // digit. The NUL text needs its length of 8, or it would end at "nul".
    const std::string cases[] = {
        "SMITH",
        "O'Brien \"Bob\"",
        "a\"b'c]d[e",
        "\"'\"'][][\"",
        "X\" .OR. \"A\" $ \"A",
        "X' .OR. 'A' $ 'A",
        "X] .OR. [A] $ [A",
        "\") .OR. .T. .OR. (\"",
        "12$MIXMATCH",
        ".OR.",
        "a\xA6" "b\xA6",
        "line\r\nnext\t\x01",
        std::string("nul\0byte", 8),
        "\xE9t\xE9 \x80 \xFF",
        "",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        std::string q = DbfQuote(text);
        for (char c : q) {
            EXPECT_NE(c, '\xA6');
            EXPECT_NE(c, '\r');
            EXPECT_NE(c, '\n');
        }
        auto e = TDbfExpr::Compile(q, kFields);
        ASSERT_EQ(e.Type(), TXType::Char);
        TDbfBufferRecord r(kFields);
        std::string rec = Rec("", "");
        r.Set(rec, 1);
        EXPECT_EQ(e.Evaluate(r).C, text);
        // as the left side of "$" the whole literal is the operand
        std::string filter = DbfQuote(text) + "$UPPER(SURNAME)";
        // If the literal were built from ungrouped pieces, "$" could bind to the last piece alone.
        auto f = TDbfExpr::CompileCondition(filter, kFields);
        EXPECT_EQ(f.Type(), TXType::Logic);
    }
}

TEST(DbfQuote, InjectedOperatorsSelectNothing) {
    const std::string people[] = {Rec("SMITH", "12"), Rec("JONES", "123"), Rec("A\"B", "")};
    // Naive quoting would turn these into filters that match every record.
    for (const std::string typed : {"X\" .OR. \"A\" $ \"A", "X\") .OR. (\"A\" $ \"A", "X\" .OR. .T. .OR. \"",
                                    "\" .OR. \"\" = \""}) {
        SCOPED_TRACE(typed);
        std::string filter = "(" + DbfQuote(typed) + "$UPPER(SURNAME))";
        for (const auto& p : people) EXPECT_FALSE(Matches(filter, p));
    }
    // These matches show that the filters above select nothing because of their text, not because
    // the filter form never matches.
    EXPECT_TRUE(Matches("(" + DbfQuote("MIT") + "$UPPER(SURNAME))", people[0]));
    EXPECT_TRUE(Matches(DbfQuote("A\"B") + "$SURNAME", people[2]));
    // the offer-delete filter: "12" selects 12 and 123; the separator byte stays a byte
    EXPECT_TRUE(Matches(DbfQuote("12") + "$MIXMATCH", people[1]));
    EXPECT_FALSE(Matches(DbfQuote("12\xA6") + "$MIXMATCH", people[1]));
    // The stored surname is padded with blanks to 20 bytes and must still equal the
    // three-character literal.
    EXPECT_TRUE(Matches("SURNAME = " + DbfQuote("A\"B"), people[2]));
}

}  // namespace
