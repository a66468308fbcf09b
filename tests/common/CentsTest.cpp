// Money-pad answers past the cent: one check says so by the box's label, and a source scan
// names any unit that compares an amount with its own cents instead of asking that check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "SourceScan.h"
#include "TestSupport.h"
#include "TestValues.h"
#include "common/Cents.h"

namespace {

namespace fs = std::filesystem;

TEST(Cents, AThirdDecimalIsNamedByItsLabel) {
    struct TCase {
        const char* value;
        const char* said;
    };
    for (const TCase& c : {TCase{"12.34", ""}, TCase{"12.3", ""}, TCase{"-5.10", ""}, TCase{"0", ""},
                           TCase{"12.345", "Tip Amount takes at most 2 decimals"},
                           TCase{"-0.0001", "Tip Amount takes at most 2 decimals"},
                           TCase{"999999.999", "Tip Amount takes at most 2 decimals"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CentsComplaint("Tip Amount", C(c.value)), c.said);
    }
}

// Units allowed to compare a value with its cents, each for its own reason.
const std::set<std::string> kAllowed = {
    "src/common/Cents.cpp",      // the rule
    "src/ui/setup/Hardware.cpp",  // shows a number with 2 or 4 decimals, no money taken
};

std::vector<std::string> OwnCentsChecks(const fs::path& Root) {
    static const std::regex shape(R"(Round\(2\)\s*[!=]=|[!=]=\s*\*?[A-Za-z_]\w*\.Round\(2\)|ToString\(2\)\)\s*[!=]=)");
    return postest::SourceLinesMatching(Root.string(), kAllowed,
                                        [](const std::string& line) { return std::regex_search(line, shape); });
}

TEST(CentsGuard, EveryCentsCheckGoesThroughTheOneRule) {
    EXPECT_EQ(OwnCentsChecks(fs::path(postest::SourceDir())), std::vector<std::string>{});

    // a planted check of the old shapes is found
    const fs::path root = fs::temp_directory_path() / ("cents-guard-" + std::to_string(::getpid()));
    fs::create_directories(root / "src/ui");
    {
        std::ofstream(root / "src/ui/Planted.cpp") << "if (a.Round(2) != a) return;\n"
                                                   << "if (Currency::Parse(b.ToString(2)) != b) return;\n"
                                                   << "if (c == c.Round(2)) return;\n";
    }
    EXPECT_EQ(OwnCentsChecks(root).size(), 3u);
    fs::remove_all(root);
}

}  // namespace
