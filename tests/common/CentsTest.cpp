// Money-pad answers past the cent: one check says so by the box's label, and a source scan
// names any unit that compares an amount with its own cents instead of asking that check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

// The pad opens again at the refused answer for it to be mended; the same refused answer
// back (a pad left gives its start) opens it at the first start, which leaving then takes.
TEST(Cents, ARefusedAnswerIsOfferedAgainUntilTaken) {
    struct TCase {
        const char* name;
        std::vector<std::optional<Currency>> answers;
        std::vector<std::string> starts;   // the amounts the pad opened at
        std::optional<Currency> taken;
        size_t told;
    };
    const TCase cases[] = {
        {"taken at once", {C("5")}, {"20.000"}, C("5"), 0},
        {"mended", {C("12.345"), C("12.34")}, {"20.000", "12.345"}, C("12.34"), 1},
        {"refused twice", {C("12.345"), C("1.005"), C("1")}, {"20.000", "12.345", "1.005"}, C("1"), 2},
        {"left after a refusal", {C("12.345"), C("12.345"), C("20")}, {"20.000", "12.345", "20.000"}, C("20"), 2},
        {"left", {C("12.345"), std::nullopt}, {"20.000", "12.345"}, std::nullopt, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t next = 0, told = 0;
        std::vector<std::string> starts;
        const std::optional<Currency> taken = AskUntilTaken(
            C("20"),
            [&](Currency s) {
                starts.push_back(s.ToString(3));
                return c.answers.at(next++);
            },
            [](Currency a) { return CentsComplaint("Tip Amount", a); }, [&](const std::string&) { ++told; });
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(next, c.answers.size());
    }
    // a pad that gives its start when left: 1.005 refused, then left twice takes the first start
    int asked = 0;
    const Currency taken = AskCentsUntilTaken(
        "Tip Amount", C("3"), [&](Currency s) { return std::optional<Currency>(++asked == 1 ? C("1.005") : s); },
        [](const std::string&) {});
    EXPECT_EQ(taken, C("3"));
    EXPECT_EQ(asked, 3);
}

TEST(Cents, ACountIsWholeAndWithinItsLimits) {
    struct TCase {
        const char* text;
        std::optional<int64_t> count;
    };
    for (const TCase& c : {TCase{"3", 3}, TCase{" 2 ", 2}, TCase{"3.00", 3}, TCase{"1", 1}, TCase{"2.5", std::nullopt},
                           TCase{"3.00001", std::nullopt}, TCase{"0", std::nullopt}, TCase{"4", std::nullopt},
                           TCase{"-1", std::nullopt}, TCase{"", std::nullopt}, TCase{".", std::nullopt},
                           TCase{"-", std::nullopt}, TCase{"2a", std::nullopt},
                           TCase{"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        std::string why = "stale";
        EXPECT_EQ(TypedCount("The quantity to move", c.text, 1, 3, why), c.count);
        EXPECT_EQ(why, c.count ? "" : "The quantity to move must be a whole number from 1 to 3");
    }
}

// What Scan finds in Lines planted as a unit of a scratch source tree.
size_t FoundInPlanted(const std::string& Lines, const std::function<std::vector<std::string>(const fs::path&)>& Scan) {
    const fs::path root = fs::temp_directory_path() / ("cents-guard-" + std::to_string(::getpid()));
    fs::create_directories(root / "src/ui");
    std::ofstream(root / "src/ui/Planted.cpp") << Lines;
    const size_t found = Scan(root).size();
    fs::remove_all(root);
    return found;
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
    EXPECT_EQ(FoundInPlanted("if (a.Round(2) != a) return;\n"
                             "if (Currency::Parse(b.ToString(2)) != b) return;\n"
                             "if (c == c.Round(2)) return;\n",
                             OwnCentsChecks),
              3u);
}

// The sale side's amounts typed into a box: StrToMoney takes letters as 0 and rounds a fifth
// decimal, so a box's text is read by it only once checked, said on the line.
std::vector<std::string> UncheckedTypedAmounts(const fs::path& Root) {
    static const std::regex shape(R"((^|[^\w])StrTo(Money|Percent)\()");
    return postest::SourceLinesMatching(Root.string(), {"src/bpl/shell/ZelMoney.cpp"}, [](const std::string& line) {
        return std::regex_search(line, shape) && line.find("// checked") == std::string::npos &&
               line.find("not stored") == std::string::npos;
    });
}

TEST(CentsGuard, EveryTypedAmountOnTheSaleSideIsCheckedFirst) {
    std::vector<std::string> found;
    for (const std::string& f : UncheckedTypedAmounts(fs::path(postest::SourceDir())))
        for (const char* dir : {"src/bpl/tender/", "src/ui/tender/", "src/ui/accounts/", "src/ui/sale/", "src/bpl/sale/"})
            if (f.rfind(dir, 0) == 0) found.push_back(f);
    EXPECT_EQ(found, std::vector<std::string>{});

    EXPECT_EQ(FoundInPlanted("m.SetCashAmt(StrToMoney(text));\n"
                             "v = TryStrToMoney(text, c) ? c : Currency();\n"
                             "d = StrToPercent(t);   // checked: above\n",
                             UncheckedTypedAmounts),
              1u);
}

}  // namespace
