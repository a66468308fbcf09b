#pragma once
// An amount shared over parts by their weights, to the cent.
#include <vector>

#include "common/Currency.h"

// Each part's share of Amount in proportion to its weight, rounded to the cent; the last
// part with a weight takes what is left, so the shares add up to Amount exactly and a part
// of no weight gets nothing. Weights adding up to nothing leave the whole amount on the last
// part.
std::vector<Currency> ShareByWeight(Currency Amount, const std::vector<Currency>& Weights);
