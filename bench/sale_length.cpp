// The cost of a sold line against the sale's length: 200 item codes sold by TPosMain.SellCode
// on a grid that keeps texts (the sale alone, no screen), each line timed. A round sells
// the whole sale; its ratio is the median time of lines 191-200 over that of lines 2-11
// (line 1 opens the sale). "ratio: N" is the median of the rounds' ratios (goal: at most
// 1.3, a line costing the same at line 200 as at line 2); under "info:", the times a line.
// Usage: bench_sale_length [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchHub.h"
#include "BenchSaleController.h"
#include "BenchStore.h"
#include "PairedRatio.h"
#include "bpl/sale/ZelSell.h"
#include "common/Clock.h"
#include "mkstore/MkStore.h"

namespace {

constexpr int kLines = 200;
constexpr int kWindow = 10;

std::string Code(int i) { return std::to_string(1 + i % 12); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    if (!IntOptions(argc, argv, {{"--rounds", &rounds}}, "bench_sale_length [--rounds N]")) return 2;
    const std::string root = MakeSaleStore("sale_length_bench");
    const std::string data = JoinPath(root, "data");
    {
        TPosGlobals hub;
        QuietTerminal(hub, data);
        TDM dm;
        UseDataModule(dm, data);
        TDMS dms;
        UseSaleStore(dms, data);

        TTextGrid grid;
        auto main = std::make_unique<TPosMain>();
        AnswerSaleEvents(*main, grid);
        MainController = main.get();
        std::vector<double> ratios, early, late;
        for (int r = 0; r < std::max(rounds, 7) + 1; ++r) {   // the first round warms up
            main->ResetForNewSale();
            std::vector<double> t(kLines);
            for (int i = 0; i < kLines; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                main->SellCode(Code(i));
                t[size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            if (CurrentSale->ItemCount() != kLines) std::fprintf(stderr, "sold %d lines\n", CurrentSale->ItemCount());
            if (r == 0) continue;
            const double a = MedianOf(std::vector<double>(t.begin() + 1, t.begin() + 1 + kWindow));
            const double b = MedianOf(std::vector<double>(t.end() - kWindow, t.end()));
            early.push_back(a);
            late.push_back(b);
            ratios.push_back(b / a);
        }
        std::printf("sold line %d-%d against sold line 2-%d over %zu rounds: min %.2f, median %.2f, max %.2f\n",
                    kLines - kWindow + 1, kLines, kWindow + 1, ratios.size(), *std::min_element(ratios.begin(), ratios.end()),
                    MedianOf(ratios), *std::max_element(ratios.begin(), ratios.end()));
        std::printf("info: %.1f us a line at line 2, %.1f us at line 200 (medians)\n", MedianOf(early) * 1e6,
                    MedianOf(late) * 1e6);
        std::printf("ratio: %.2f\n", MedianOf(ratios));
        MainController = nullptr;
        main.reset();
        ForgetSaleStore();
    }
    std::filesystem::remove_all(root);
    return 0;
}
