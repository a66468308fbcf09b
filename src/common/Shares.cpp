#include "common/Shares.h"

std::vector<Currency> ShareByWeight(Currency Amount, const std::vector<Currency>& Weights) {
    Currency sum;
    for (Currency w : Weights) sum += w;
    std::vector<Currency> out;
    out.reserve(Weights.size());
    Currency given;
    for (size_t i = 0; i < Weights.size(); ++i) {
        Currency share;
        if (i + 1 == Weights.size()) share = Amount - given;
        else if (!sum.IsZero()) share = Amount.MulDiv(Weights[i], sum).Round(2);
        out.push_back(share);
        given += share;
    }
    return out;
}
