/*
 * Checks the text that Format and FormatFixed build from a pattern and a list of typed arguments.
 * Whole expected lines cover widths, precisions, grouping and signs; further tests cover doubles,
 * arguments of the wrong kind, and money values swept across their rounding points. Money and
 * doubles are both rounded half away from zero on their decimal digits, so the two kinds of
 * argument give matching text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/Errors.h"
#include "common/Format.h"
#include "TestValues.h"

namespace {

// Lines as the receipt, report and journal layouts build them.
TEST(Format, GoldenLayoutLines) {
    struct TCase { std::string got; std::string expected; };
    // A star takes its number from the argument list ahead of the value, so {2, 1.5} with %5.*f
    // gives " 1.50". Precision cuts a string (%8.8s) but pads an integer with zeros, leaving the
    // sign uncounted: -7 with %.3d is -007. Width never cuts, as 0.0001 under %4g shows. Rounding
    // comes before grouping: 999.5 with %.0m becomes $1,000.
    const TCase cases[] = {
        {Format("%5.0f %8.2f", {C("3"), C("12.345")}), "    3    12.35"},
        {Format("%5.*f %8.2f", {2, C("1.5"), C("7")}), " 1.50     7.00"},
        {Format("%-30s%10.2f", {"Coffee", C("4.5")}), "Coffee" + std::string(24, ' ') + "      4.50"},
        {Format("%.*f", {3, C("1.0005")}), "1.001"},
        {Format("%0.*f", {0, C("2.5")}), "3"},
        {Format("%9s|", {"abc"}), "      abc|"},
        {Format("%m", {C("1234.5")}), "$1,234.50"},
        {Format("%m", {C("-1234.5")}), "-$1,234.50"},
        {Format("%.0m", {C("999.5")}), "$1,000"},
        {Format("#%s %m\r\n*Closed*", {"T12", C("0.005")}), "#T12 $0.01\r\n*Closed*"},
        {Format("%s%m\r\n****Deleted***", {"Latte", C("4.2")}), "Latte$4.20\r\n****Deleted***"},
        {Format("%.2d.%.2d.%.2d %.4d", {16, 14, 8, 567}), "16.14.08 0567"},
        {Format("%8.8s %22.22s%9.2f", {"ABCDEFGHIJ", "x", C("-0.001")}), "ABCDEFGH " + std::string(21, ' ') + "x     0.00"},
        {Format("%5.1f%% %8.2f", {C("12.25"), C("-3.005")}), " 12.3%    -3.01"},
        {Format("%s     $%-7.2f|", {"Total", C("3.1")}), "Total     $3.10   |"},
        {Format("%3d:%.2d", {7, 5}), "  7:05"},
        {Format("%.3d|%-5d|%x", {-7, -3, 255}), "-007|-3   |FF"},
        {Format("%n", {C("1234567.891")}), "1,234,567.89"},
        {Format("%d bytes received so far", {42}), "42 bytes received so far"},
        {Format("%s%s 100%%", {'A', std::string("b")}), "Ab 100%"},
        {Format("%.6f", {C("1.5")}), "1.500000"},
        {Format("%.4f", {Currency::FromRaw(std::numeric_limits<int64_t>::max())}), "922337203685477.5807"},
        {Format("%.4f", {Currency::FromRaw(std::numeric_limits<int64_t>::min())}), "-922337203685477.5808"},
        {Format("%f", {C("9.995")}), "10.00"},
        {Format("Total Items: %g", {C("3")}), "Total Items: 3"},
        {Format("%g|%g|%g|%g", {C("2.5"), C("-1.25"), C("0"), 12}), "2.5|-1.25|0|12"},
        {Format("%4g|%-4g|", {C("0.0001"), 7.5}), "0.0001|7.5 |"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A value that came as a double is rounded on its decimal text, as money is.
TEST(Format, FloatsRoundOnTheirDecimalText) {
    struct TCase { double v; const char* fmt; const char* expected; };
    // 1e15 lies beyond the money range and 17 decimals beyond its precision, so doubles cannot
    // simply be turned into Currency. 1.5e-7 at 7 decimals is a tie and goes up to 0.0000002.
    const TCase cases[] = {
        {2.675, "%.2f", "2.68"}, {1.005, "%.2f", "1.01"}, {-2.675, "%.2f", "-2.68"}, {0.125, "%.2f", "0.13"},
        {1.0 / 3, "%f", "0.33"}, {-0.004, "%.2f", "0.00"}, {1e15, "%.0f", "1000000000000000"}, {0.1 + 0.2, "%.17f", "0.30000000000000004"},
        {1.5e-7, "%.7f", "0.0000002"}, {2.5, "%m", "$2.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.fmt, {c.v}), c.expected) << c.v << " " << c.fmt;
    EXPECT_EQ(Format("%.2f", {std::numeric_limits<double>::quiet_NaN()}), "NAN");
    // Infinity and NaN come out as words, and the width still applies to them.
    EXPECT_EQ(Format("%6.2f", {-std::numeric_limits<double>::infinity()}), "  -INF");
}

TEST(Format, MismatchedOrMissingArgumentsRaise) {
    // Arguments are not converted to suit the pattern: money is refused by %d, and integers by %f
    // and %s.
    EXPECT_THROW(Format("%d", {C("1")}), EConvertError);
    EXPECT_THROW(Format("%f", {5}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    // A percent sign at the very end has no conversion letter after it; a literal one is written
    // %%.
    EXPECT_THROW(Format("50%", {}), EConvertError);
    EXPECT_THROW(Format("%u", {-1}), EConvertError);
    // The number for a star must be an integer, even where the money value is a whole one.
    EXPECT_THROW(Format("%.*f", {C("2"), C("1")}), EConvertError);
}

TEST(Format, FixedTextOfMoney) {
    // The minus sign depends on the rounded digits: -0.004 prints as 0.00, while -0.005 becomes
    // -0.01.
    EXPECT_EQ(FormatFixed(C("-0.004"), 2), "0.00");
    EXPECT_EQ(FormatFixed(C("-0.005"), 2), "-0.01");
    EXPECT_EQ(FormatFixed(C("99999.995"), 2, true), "100,000.00");
    EXPECT_EQ(FormatFixed(C("0.5"), 0), "1");
}

// Money at 0 to 4 decimals without grouping is worked in whole numbers; grouped it goes
// through the decimal text. Both give the same digits for every value swept: each side of
// every half, zero's sign, and the ends of the range.
TEST(Format, MoneyTextIsTheSameByEitherRoad) {
    // At the top of the range rounding to whole units goes past the largest value, where
    // Currency's own Round raises. The text has to come out all the same by both roads.
    std::vector<int64_t> raws = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 1,
                                 std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 4999};
    // A step of 7 shares no factor with 10000, so on each side of zero the sweep passes through
    // all combinations of the four decimals.
    for (int64_t r = -120000; r <= 120000; r += 7) raws.push_back(r);
    // 5, 50, 500 and 5000 are the halves at 3, 2, 1 and 0 decimals. The two large ones make the
    // carry run through a row of nines: 9999995000 is 999999.5, which becomes 1000000 at 0
    // decimals.
    for (const int64_t half : std::vector<int64_t>{5, 50, 500, 5000, 9999995000, 9999999995})
        for (int64_t d : {-1, 0, 1}) raws.insert(raws.end(), {half + d, -(half + d)});
    for (const int64_t r : raws)
        for (int decimals = 0; decimals <= 4; ++decimals) {
            const Currency v = Currency::FromRaw(r);
            std::string grouped = FormatFixed(v, decimals, true);
            // With the commas removed, the grouped text can be compared directly with the
            // ungrouped one.
            std::erase(grouped, ',');
            // ASSERT stops at the first difference, since one mistake would otherwise be reported
            // for thousands of values.
            ASSERT_EQ(FormatFixed(v, decimals), grouped) << r << " at " << decimals;
            ASSERT_EQ(Format("%.*f", {decimals, v}), grouped) << r << " at " << decimals;
        }
}

} // namespace
