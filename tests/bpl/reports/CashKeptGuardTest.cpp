// The guard of the drawer's cash as the journal states it: a report or export that works a
// cash figure from a sales header reads it through CashKept (change, cash-out, paid-outs,
// pickups and refunds taken as the drawer counts them), never from the columns itself. A
// source scan: any unit naming the change column, but those that write it, carry it or
// move it between tenders, is named with its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "SourceScan.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Units allowed to name the column, each for its own reason.
const std::set<std::string> kAllowed = {
    "src/bpl/data/ZelCashKept.h",           // the rule
    "src/bpl/data/ZelCashKept.cpp",
    "src/bpl/posting/ZelCalcRecords.cpp",   // writes the header
    "src/bpl/posting/ZelCalcUndo.cpp",      // a redone layby's header carries its deposit's tenders
    "src/bpl/accounts/ZelLayby.cpp",        // a layby payment's own tender record
    "src/bpl/reports/ZelJournal.h",         // the journal's media change moves the change itself
    "src/bpl/reports/ZelJournalMove.cpp",
    "src/ui/reports/Journal.cpp",           // the journal shows the column
};

std::vector<std::string> ChangeReaders(const fs::path& Root) {
    return postest::SourceLinesMatching(Root.string(), kAllowed,
                                        [](const std::string& line) { return line.find("CHANGE_AMT") != std::string::npos; });
}

TEST(CashKeptGuard, EveryCashFigureOfTheJournalGoesThroughTheOneRule) {
    EXPECT_EQ(ChangeReaders(fs::path(postest::SourceDir())), std::vector<std::string>{});
}

}  // namespace
