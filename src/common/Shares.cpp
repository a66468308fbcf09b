#include "common/Shares.h"

std::vector<Currency> ShareByWeight(Currency Amount, const std::vector<Currency>& Weights) {
    Currency sum;
    for (Currency w : Weights) sum += w;
    // What is left goes to the last part that has a weight: a free line takes no cent.
    size_t last = Weights.empty() ? 0 : Weights.size() - 1;
    if (!sum.IsZero())
        while (last > 0 && Weights[last].IsZero()) --last;
    std::vector<Currency> out(Weights.size());
    Currency given;
    for (size_t i = 0; i < Weights.size(); ++i) {
        if (i == last) continue;
        if (!sum.IsZero()) out[i] = Amount.MulDiv(Weights[i], sum).Round(2);
        given += out[i];
    }
    if (!Weights.empty()) out[last] = Amount - given;
    return out;
}
