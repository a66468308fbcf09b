// Texts numbered in the order first met: every key found again under its own number, short
// and long keys alike, across the table's growth, and nothing found that was never added.
#include <gtest/gtest.h>

#include <string>

#include "bpl/reports/ZelRecordBlocks.h"

namespace {

TEST(TextNumbers, EachKeyKeepsTheNumberItWasFirstGiven) {
    TTextNumbers numbers;
    auto key = [](int n) {
        // short codes, codes of exactly 16 bytes, long texts and ones alike but for the end
        const std::string base = n % 3 == 0 ? "C" : n % 3 == 1 ? "CODE-ABCDEFGHIJK" : "A LONGER DESCRIPTION TEXT ";
        return base + std::to_string(n);
    };
    for (int n = 0; n < 1000; ++n) {
        bool added = false;
        ASSERT_EQ(numbers.Add(key(n), added), static_cast<size_t>(n));
        ASSERT_TRUE(added);
    }
    EXPECT_EQ(numbers.size(), 1000u);
    for (int n = 999; n >= 0; --n) {
        bool added = true;
        ASSERT_EQ(numbers.Add(key(n), added), static_cast<size_t>(n)) << key(n);
        EXPECT_FALSE(added);
        EXPECT_EQ(numbers.Find(key(n)), static_cast<size_t>(n));
        EXPECT_EQ(numbers.Key(static_cast<size_t>(n)), key(n));
    }
    for (const char* never : {"", "C", "C1000", "CODE-ABCDEFGHIJK", "CODE-ABCDEFGHIJK1 ", "c3"})
        EXPECT_EQ(numbers.Find(never), TTextNumbers::npos) << never;
    EXPECT_EQ(TTextNumbers().Find("C0"), TTextNumbers::npos);
}

}  // namespace
