// Shares of an amount by weight: they add up to the amount to the cent, and a part of no
// weight (a free line) never takes the rounding cent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Shares.h"

namespace {

std::string Shares(const char* Amount, const std::vector<const char*>& Weights) {
    std::vector<Currency> w;
    for (const char* x : Weights) w.push_back(Currency::Parse(x));
    std::string out;
    for (Currency s : ShareByWeight(Currency::Parse(Amount), w)) out += (out.empty() ? "" : " ") + s.ToString(2);
    return out;
}

TEST(Shares, AddUpToTheAmountAndAFreePartTakesNothing) {
    struct TCase {
        const char* Amount;
        std::vector<const char*> Weights;
        const char* Want;
    };
    const std::vector<TCase> cases = {
        {"-7.00", {"9.00", "6.50", "4.50", "0.00"}, "-3.15 -2.28 -1.57 0.00"},
        {"1.00", {"1", "1", "1"}, "0.33 0.33 0.34"},
        {"1.00", {"1", "0", "1", "0"}, "0.50 0.00 0.50 0.00"},
        {"2.00", {"0", "0"}, "0.00 2.00"},
        {"0.01", {"0", "5"}, "0.00 0.01"},
        {"3.00", {}, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(Shares(c.Amount, c.Weights), c.Want) << c.Amount;
}

}  // namespace
