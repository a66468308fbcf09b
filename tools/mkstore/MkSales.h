#pragma once
// Days of sales posted into a store made by MakeStore, through the sale engine as a
// terminal posts them (TCalc::FinaliseSale and the drawer and cancel postings, each
// through the posting journal), and optionally each day closed by the daily Z, so that
// reports and benchmarks read what real trading leaves behind. The same seed gives the
// same records.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mkstore {

struct TSalesOptions {
    int Days = 0;                          // days ending the day before the clock's today
    int PerDay = 0;                        // sales of each day, over all terminals
    unsigned Seed = 1;
    std::vector<std::string> TermIds{"001"};
    std::string Store = "100";
    // Each day closed at 21:00 by the daily Z (report 1, "END OF DAY"), confirmed as
    // printed, so the history tables grow as a store's do.
    bool WithZ = false;
    // The posting journal; empty: POSTJRNL.DAT in the store folder.
    std::string JournalPath;
    // Told of each operator message the engine raised, once, with its count when repeated.
    std::function<void(const std::string&)> Tell;
};

struct TSalesResult {
    std::map<std::string, int> Kinds;      // count of each kind of the mix, by name
    int Sales = 0;
    int Zs = 0;                            // daily Zs run (a day without gross sales has none)
    double Seconds = 0;
};

// The kinds of the mix, in the order the generator numbers them.
const std::vector<std::string>& SaleKinds();

// Posts the sales; EPosError or the engine's error when one cannot be posted.
TSalesResult PostSales(const std::string& Folder, const TSalesOptions& Options);

} // namespace mkstore
