// The guard of the sale side's typed numbers: the sales and tender screens never turn text
// into an amount, a quantity or a percent with a bare parser (which rounds a fifth decimal,
// reads letters as "not changed" or as 0 and says nothing); a sold line's value goes
// through its column's rule (LineValueCheck), a box's through its own check. A source
// scan of src/ui/sale and src/ui/tender: a line marked "// not typed" (a server's reply, a
// setting's default), "// not stored" (a pad's start) or "// checked above" is passed over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::regex kParse(
    R"(\b(Currency::TryParse|Currency::Parse|TryStrToMoney|StrToMoney|TryStrToPercent|StrToPercent|std::stod|std::stof|std::strtod|strtod|atof|toDouble|toFloat|FloatResult)\s*\()");

// "file:line: text" of each bare parse in Source.
std::vector<std::string> BareParses(const std::string& Name, std::istream& Source) {
    std::vector<std::string> found;
    std::string line;
    for (int n = 1; std::getline(Source, line); ++n) {
        const size_t code = line.find_first_not_of(" \t");
        if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;
        if (line.find("// not typed") != std::string::npos || line.find("// checked above") != std::string::npos ||
            line.find("// not stored") != std::string::npos)
            continue;
        // the regex only where one of its words is (a sanitized build's regex is slow)
        bool maybe = false;
        for (const char* w : {"Parse", "StrTo", "sto", "atof", "toDouble", "toFloat", "FloatResult"})
            maybe = maybe || line.find(w) != std::string::npos;
        if (maybe && std::regex_search(line, kParse)) found.push_back(Name + ":" + std::to_string(n) + ": " + line.substr(code));
    }
    return found;
}

TEST(TypedNumberGuard, FindsAPlantedBareParse) {
    std::istringstream planted(
        "void TfMain::SetEditText(int Col, int Row, const std::string& Text) {\n"
        "    // TryStrToMoney(Text, v) in a comment is no parse\n"
        "    if (TryStrToMoney(Trimmed(Text), v)) line.SetPrice(v);\n"
        "    Currency::TryParse(reply, v);   // not typed\n"
        "    const double d = edit->text().toDouble();\n"
        "}\n");
    EXPECT_EQ(BareParses("Planted.cpp", planted),
              (std::vector<std::string>{"Planted.cpp:3: if (TryStrToMoney(Trimmed(Text), v)) line.SetPrice(v);",
                                        "Planted.cpp:5: const double d = edit->text().toDouble();"}));
}

TEST(TypedNumberGuard, NoSaleOrTenderScreenParsesANumberBare) {
    const fs::path src = fs::path(postest::SourceDir()) / "src" / "ui";
    std::vector<std::string> found;
    for (const char* area : {"sale", "tender"})
        for (const auto& e : fs::recursive_directory_iterator(src / area)) {
            if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
            // the one place a sold line's typed value is read, after its check
            if (e.path().stem() == "LineValueCheck") continue;
            std::ifstream in(e.path());
            for (auto& f : BareParses(fs::relative(e.path(), src).string(), in)) found.push_back(std::move(f));
        }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
