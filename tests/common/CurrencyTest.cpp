/*
 * Exercises a money type that keeps a 64-bit count of ten-thousandths: rounding, products and
 * quotients, overflow, parsing and conversion from doubles. The early tests compare against
 * literal text. The edge tests work out the expected raw value separately in 128 bits with Wide,
 * over pairs taken from kEdges, so the expectation does not depend on the class being tested.
 * Where Wide says the result does not fit, the same operation has to raise EOverflow.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/Currency.h"
#include "common/Errors.h"
#include "TestValues.h"

namespace {

// Values are kept as text because a literal such as 2.675 has no exact double, and the ties below
// must be true ties.
struct TRoundCase { const char* value; int decimals; const char* expected; };

TEST(Currency, RoundsHalvesAwayFromZero) {
    // Ties go away from zero on both sides, and a negative that rounds to nothing loses its sign,
    // so -0.001 prints as 0.00. In the -0.00005 case the tie is already settled on parsing, since
    // the raw value has no fifth decimal.
    const TRoundCase cases[] = {
        {"2.675", 2, "2.68"},   {"1.005", 2, "1.01"},   {"-1.005", 2, "-1.01"}, {"-2.675", 2, "-2.68"},
        {"0.125", 2, "0.13"},   {"0.124", 2, "0.12"},   {"-0.125", 2, "-0.13"}, {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},      {"1.4999", 0, "1"},     {"0.0005", 3, "0.001"}, {"-0.001", 2, "0.00"},
        {"1.2345", 2, "1.23"},  {"1.2350", 2, "1.24"},  {"7", 4, "7.0000"},     {"-0.00005", 4, "-0.0001"},
        {"0.0102", 4, "0.0102"}, {"-3.0400", 2, "-3.04"}, {"12.5", 1, "12.5"},   {"-0.05", 1, "-0.1"},
        {"100", 0, "100"},       {"0", 2, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Text alone must round just as Round does: 2.675 is raw 26750, which Round(2) turns into
        // 26800, while ToString(2) has to reach 2.68 from 26750 directly.
        EXPECT_EQ(C(c.value).Round(c.decimals).ToString(c.decimals), c.expected);
        EXPECT_EQ(C(c.value).ToString(c.decimals), c.expected);
    }
    // the ends of the range
    EXPECT_EQ(Currency::FromRaw(std::numeric_limits<int64_t>::min()).ToString(), "-922337203685477.5808");
    EXPECT_EQ(Currency::FromRaw(std::numeric_limits<int64_t>::max()).ToString(), "922337203685477.5807");
    // Adding 8 turns the last raw digits from 5808 into 5800, so three decimals show the value
    // exactly and no rounding past the bottom is needed.
    EXPECT_EQ(Currency::FromRaw(std::numeric_limits<int64_t>::min() + 8).ToString(3), "-922337203685477.580");
}

TEST(Currency, ProductsAndQuotientsRound) {
    struct TCase { const char* a; const char* b; const char* mul; const char* div; };
    // The last row in raw units: 123456 * 10050 / 10000 = 124073.28, giving 12.4073, and 123456 *
    // 10000 / 10050 = 122841.79, giving 12.2842.
    const TCase cases[] = {
        {"1.5", "3", "4.5000", "0.5000"},
        {"10", "3", "30.0000", "3.3333"},
        {"20", "3", "60.0000", "6.6667"},
        {"-20", "3", "-60.0000", "-6.6667"},
        {"0.0001", "0.5", "0.0001", "0.0002"},   // 0.00005 rounds away from zero
        {"-0.0001", "0.5", "-0.0001", "-0.0002"},
        {"12.3456", "1.005", "12.4073", "12.2842"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        EXPECT_EQ((C(c.a) * C(c.b)).ToString(), c.mul);
        EXPECT_EQ((C(c.a) / C(c.b)).ToString(), c.div);
    }
    // Percent divides by 100 on top of the scale: raw 2000000 * 20000 / 1000000 = 40000, which is
    // 4.00.
    EXPECT_EQ(C("200").Percent(C("2")).ToString(2), "4.00");
    EXPECT_EQ(C("10").MulDiv(C("1"), C("3")).ToString(), "3.3333");
}

constexpr int64_t kMaxRaw = std::numeric_limits<int64_t>::max(), kMinRaw = std::numeric_limits<int64_t>::min();

// The rounding worked wholly in 128 bits, half away from zero: false when the result
// leaves the 64-bit range.
bool Wide(__int128 num, __int128 den, int64_t& out) {
    // The sign is worked out apart and the division done on magnitudes, so one test for the half
    // serves both signs. The divisor must not be zero.
    const bool neg = (num < 0) != (den < 0);
    // Negating the lowest 64-bit value is possible here because the operands are already 128 bits
    // wide.
    const __int128 n = num < 0 ? -num : num, d = den < 0 ? -den : den;
    __int128 q = n / d;
    // Doubling the remainder finds the half without fractions: for -15000 over 10000 the quotient
    // is 1 and the rest 5000, 5000 * 2 >= 10000 makes it 2, and the sign then gives -2.
    if ((n % d) * 2 >= d) ++q;
    if (neg) q = -q;
    // Tested after the sign is back, since the negative side reaches one further than the
    // positive. On false, out keeps its old value.
    if (q > kMaxRaw || q < kMinRaw) return false;
    out = static_cast<int64_t>(q);
    return true;
}

// Values at the edges of the range, of the 64-bit fit of a product and of each rounding step.
const int64_t kEdges[] = {0, 1, -1, 2, 4999, 5000, 5001, -4999, -5000, -5001, 9999, 10000, -10000, 49999999,
                          50000000, -50000000, 3037000499, 3037000500, -3037000500, 3037000501, 922337203685477,
                          kMaxRaw / 10000, kMaxRaw, kMaxRaw - 1, kMinRaw, kMinRaw + 1, kMaxRaw / 2, kMinRaw / 2,
                          123456789, -987654321};

// Products that fit in 64 bits take a shorter path: it must round exactly as the 128-bit
// one, at the edges of the range, of the fit and of each rounding step.
TEST(Currency, ProductsAndPercentsEqualThe128BitResultAtTheEdges) {
    const auto& values = kEdges;
    auto expected = [](int64_t a, int64_t b, int64_t den, int64_t& out) {
        // One factor is widened before multiplying; a 64-bit product would overflow before Wide
        // saw it.
        return Wide(static_cast<__int128>(a) * b, den, out);
    };
    // Pairs matter as much as single values: 3037000499 squared still fits in 64 bits and
    // 3037000500 squared does not, so both paths get used.
    for (int64_t a : values)
        for (int64_t b : values) {
            SCOPED_TRACE(std::to_string(a) + " x " + std::to_string(b));
            const Currency x = Currency::FromRaw(a), y = Currency::FromRaw(b);
            int64_t want = 0;
            if (expected(a, b, Currency::Scale, want)) EXPECT_EQ((x * y).Raw(), want);
            else EXPECT_THROW(x * y, EOverflow);
            if (expected(a, b, 100 * Currency::Scale, want)) EXPECT_EQ(x.Percent(y).Raw(), want);
            else EXPECT_THROW(x.Percent(y), EOverflow);
        }
}

// Quotients of operands within 64 bits take a 64-bit division: the same results as the
// 128-bit one for every pair of edge values, and the one quotient that leaves the range
// (the least value over -1) still raises.
TEST(Currency, QuotientsAndRoundingEqualThe128BitResultAtTheEdges) {
    for (int64_t a : kEdges)
        for (int64_t b : kEdges) {
            // Wide would divide by zero here. The error for a zero divisor is checked in the
            // overflow test.
            if (b == 0) continue;
            SCOPED_TRACE(std::to_string(a) + " / " + std::to_string(b));
            int64_t want = 0;
            if (Wide(a, b, want)) EXPECT_EQ(RoundDiv128(a, b), want);
            else EXPECT_THROW(RoundDiv128(a, b), EOverflow);
            const Currency x = Currency::FromRaw(a), y = Currency::FromRaw(b);
            // The dividend is multiplied by the scale first, because dividing two raw values
            // cancels it.
            if (Wide(static_cast<__int128>(a) * Currency::Scale, b, want)) EXPECT_EQ((x / y).Raw(), want);
            else EXPECT_THROW(x / y, EOverflow);
            // MulDiv needs no scale factor: the one in the multiplier and the one in the divisor
            // cancel, leaving a * 3 / b.
            if (Wide(static_cast<__int128>(a) * 3, b, want)) EXPECT_EQ(x.MulDiv(Currency::FromRaw(3), y).Raw(), want);
            else EXPECT_THROW(x.MulDiv(Currency::FromRaw(3), y), EOverflow);
        }
    EXPECT_THROW(RoundDiv128(kMinRaw, -1), EOverflow);
    for (int64_t a : kEdges)
        for (int decimals = 0; decimals <= 3; ++decimals) {
            SCOPED_TRACE(std::to_string(a) + " to " + std::to_string(decimals));
            int64_t step = 1, q = 0;
            // Gives the raw units in one step of the last kept decimal: 10000 for 0 decimals, 100
            // for 2, 10 for 3.
            for (int k = decimals; k < 4; ++k) step *= 10;
            // The quotient may fit while the value multiplied back does not: the largest raw value
            // at 0 decimals gives 922337203685478, and times 10000 that is past the top. The
            // stand-alone value one above the maximum leads to the raising branch in the same way.
            const __int128 back = Wide(a, step, q) ? static_cast<__int128>(q) * step : kMaxRaw + static_cast<__int128>(1);
            if (back <= kMaxRaw && back >= kMinRaw) EXPECT_EQ(Currency::FromRaw(a).Round(decimals).Raw(), back);
            else EXPECT_THROW(Currency::FromRaw(a).Round(decimals), EOverflow);
        }
}

TEST(Currency, OverflowRaisesInsteadOfWrapping) {
    const Currency max = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    const Currency min = Currency::FromRaw(std::numeric_limits<int64_t>::min());
    EXPECT_THROW(max + Currency::FromRaw(1), EOverflow);
    EXPECT_THROW(min - Currency::FromRaw(1), EOverflow);
    // The lowest value has no positive counterpart in 64 bits.
    EXPECT_THROW(-min, EOverflow);
    EXPECT_THROW(max * Currency(2), EOverflow);
    EXPECT_THROW(max / Currency::Parse("0.5"), EOverflow);
    EXPECT_THROW(max * int64_t{3}, EOverflow);
    // Units are multiplied by 10000, so a thousandth of the maximum ends up about ten times too
    // large.
    EXPECT_THROW(Currency::FromUnits(std::numeric_limits<int64_t>::max() / 1000), EOverflow);
    EXPECT_THROW(max.Round(0), EOverflow);   // rounding up past the top
    // Division by zero is reported as a conversion error, not as an overflow.
    EXPECT_THROW(C("1") / Currency(), EConvertError);
    // the largest values themselves survive arithmetic and text
    EXPECT_EQ(max.ToString(), "922337203685477.5807");
    EXPECT_EQ(min.ToString(), "-922337203685477.5808");
    EXPECT_EQ(C("922337203685477.5807"), max);
    EXPECT_EQ((max - max), Currency());
}

TEST(Currency, ParsesOnlyNumbers) {
    // Commas, exponents and currency signs are refused, and so is a sign or point without digits.
    // 922337203685477.5808 is one ten-thousandth above the largest value.
    const char* bad[] = {"", " ", "abc", "1,5", "1.2.3", "--1", "+", ".", "1e5", "12x", "922337203685477.5808", "$1"};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        Currency c;
        // TryParse answers false for the same texts on which Parse raises, so the two must agree
        // on what a number is.
        EXPECT_FALSE(Currency::TryParse(b, c));
        EXPECT_THROW(Currency::Parse(b), EConvertError);
    }
    // Blanks around the number are accepted, and digits may be absent on one side of the point.
    EXPECT_EQ(C(" 12.5 ").Raw(), 125000);
    EXPECT_EQ(C("-.5").Raw(), -5000);
    EXPECT_EQ(C("+3.").Raw(), 30000);
    // A fifth decimal is rounded, not cut off: 0.00005 becomes raw 1.
    EXPECT_EQ(C("0.00005").Raw(), 1);
    EXPECT_EQ(C("-0.00005").Raw(), -1);
}

TEST(Currency, FromDoubleKeepsTheDecimalText) {
    EXPECT_EQ(Currency::FromDouble(2.675).ToString(), "2.6750");
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00. Going by its decimal text gives 1.01.
    EXPECT_EQ(Currency::FromDouble(1.005).Round(2).ToString(2), "1.01");
    EXPECT_EQ(Currency::FromDouble(-0.1).Raw(), -1000);
    EXPECT_THROW(Currency::FromDouble(1e300), EOverflow);
}

} // namespace
