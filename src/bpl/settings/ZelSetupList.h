#pragma once
// The fixed list of set-up rows of one kind (card types, discount keys, custom tenders):
// entry N (1-based) is made, with the missing ones before it, on first use.
#include <memory>
#include <vector>

#include "bpl/shell/ZelTypes.h"

template <class T, int Count_>
class TSetupList {
public:
    static constexpr int kCount = Count_;
    explicit TSetupList(const char* rangeError) : FRangeError(rangeError) {}
    int Count() const { return kCount; }
    void Ensure(int N) {
        ZelAssert(N >= 1 && N <= kCount, FRangeError, T::kUnit);
        while (static_cast<int>(FItems.size()) < N)
            FItems.push_back(std::make_unique<T>(static_cast<int>(FItems.size()) + 1));
    }
    T& Items(int N) {
        Ensure(N);
        return *FItems[static_cast<size_t>(N - 1)];
    }

private:
    const char* FRangeError;
    std::vector<std::unique_ptr<T>> FItems;
};
