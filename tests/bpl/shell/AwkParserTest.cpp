/*
 * Checks that TAwkParser cuts a line into fields at a one-character delimiter, that an empty line
 * still counts as one empty field, and that one object can be parsed again or resized.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MiniAwk.h"

namespace {

struct TAwkCase {
    char delimiter;
    std::string line;
    int count;
    std::vector<std::string> fields;   // 1..count
};

TEST(AwkParser, SplitsTheTable) {
    const std::string sep = "\xA6";
    const TAwkCase cases[] = {
        {',', ",A,,B,", 5, {"", "A", "", "B", ""}},
        {',', "", 1, {""}},
        {',', "plain", 1, {"plain"}},
        {',', ",", 2, {"", ""}},
        {',', "a,,", 3, {"a", "", ""}},
        {',', "one,two,three", 3, {"one", "two", "three"}},
        {'\xA6', "STAT" + sep + "OK" + sep + "done", 3, {"STAT", "OK", "done"}},
        {'\xA6', "a,b" + sep + " x ", 2, {"a,b", " x "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TAwkParser p(c.delimiter, c.line);
        ASSERT_EQ(p.Count(), c.count);
        EXPECT_EQ(p.Field(0), c.line);
        // Fields count from 1 but the vector from 0, so field i is compared with element i - 1.
        for (int i = 1; i <= c.count; ++i) EXPECT_EQ(p.Field(i), c.fields[static_cast<size_t>(i - 1)]) << i;
        // An index past either end gives an empty string, not an error.
        EXPECT_EQ(p.Field(c.count + 1), "");
        EXPECT_EQ(p.Field(-1), "");
    }
}

TEST(AwkParser, ReusesTheObjectAndResizes) {
    TAwkParser p;
    p.Delimiter = ',';
    p.Parse("1,2,3,4,5,6");
    EXPECT_EQ(p.Count(), 6);
    EXPECT_EQ(p.Field(7), "");
    p.Parse("x");
    EXPECT_EQ(p.Count(), 1);
    EXPECT_EQ(p.Field(1), "x");
    // Field 2 held "2" after the first parse; a shorter line must leave nothing of it behind.
    EXPECT_EQ(p.Field(2), "");
    p.SetCount(3);
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.Field(1), "x");
    EXPECT_EQ(p.Field(3), "");
}

} // namespace
