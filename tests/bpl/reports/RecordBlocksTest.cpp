// Texts numbered in the order first met: every key found again under its own number, short
// and long keys alike, across the table's growth, and nothing found that was never added.
// A money field read as the engine reads it, zeros and all, errors too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bpl/reports/ZelRecordBlocks.h"
#include "dbf/DbfTable.h"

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

// Every text a money column may hold, as the file stores it (right-aligned in its width):
// what the reports read is what AsCurrency reads, and a text that is no number still fails.
TEST(MoneyField, ReadsWhatTheEngineReads) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("moneyfield." + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct TRemove {
        fs::path p;
        ~TRemove() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } remove{dir};
    TDbfTable t;
    t.SetDatabaseName(dir.string());
    t.SetTableName("MONEY.DBF");
    t.CreateTable({{"N", 'N', 10, 2, 0}, {"C", 'C', 10, 0, 0}});
    t.Open();
    struct TCase {
        const char* Text;   // the field's 10 bytes
        const char* Want;   // nullptr: not a number
    } cases[] = {
        {"      0.00", "0"},    {"         0", "0"},    {"       .00", "0"},    {"        0.", "0"},
        {"0000000.00", "0"},    {"     -0.00", "0"},    {"      0.05", "0.05"}, {"     10.00", "10"},
        {"    100.50", "100.5"}, {"     -2.50", "-2.5"}, {"       0.5", "0.5"},  {"      1.00", "1"},
        {"          ", "0"},     {"         .", nullptr}, {"      0.0x", nullptr}, {"   0..0   ", nullptr}, {"      0 0 ", nullptr},
        {"       ***", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string bytes = std::string(" ") + c.Text + "ABC       ";
        ASSERT_EQ(bytes.size(), 21u);
        const TDbfRecord r(t, 1, bytes);
        Currency engine;
        bool parsed = true;
        try {
            engine = r.AsCurrency(0);
        } catch (const std::exception&) {
            parsed = false;
        }
        if (parsed) {
            EXPECT_EQ(MoneyField(r, 0), engine);
            if (c.Want) {
                Currency want;
                ASSERT_TRUE(Currency::TryParse(c.Want, want));
                EXPECT_EQ(engine, want);
            }
        } else {
            EXPECT_FALSE(c.Want);
            EXPECT_ANY_THROW(MoneyField(r, 0));
        }
    }
    // a character column is read as AsCurrency reads it
    const std::string both = std::string(" ") + "      0.00" + "      2.50";
    const TDbfRecord text(t, 1, both);
    EXPECT_EQ(MoneyField(text, 1), text.AsCurrency(1));
    t.Close();
}

}  // namespace
