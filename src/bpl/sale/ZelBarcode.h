#pragma once
// Price-embedded barcodes: a 13-character code that begins with a rule's prefix carries
// an item code and a price in cents at fixed positions.
#include <array>
#include <string>

#include "common/Currency.h"

// One rule; positions are 1-based character positions of the code.
struct TPriceEmbedRule {
    std::string Prefix;   // empty: the rule is off
    int PluStart = 3, PluLength = 4;
    int PriceStart = 7, PriceLength = 6;
};
using TPriceEmbedRules = std::array<TPriceEmbedRule, 2>;

// The two rules of the store settings (Options "PE Prefix" ... and PriceEmbed ...2);
// the defaults when the settings are not loaded.
TPriceEmbedRules StorePriceEmbedRules();

// Runs rule 1, then rule 2 on the code rule 1 left. A rule applies when the code begins
// with its prefix and its price digits are all digits (read as whole cents); then Code
// becomes the trimmed item digits and Amount the price. Only 13-character codes are
// decoded. True when a rule applied.
bool DecodePriceEmbedded(std::string& Code, Currency& Amount, const TPriceEmbedRules& Rules);
