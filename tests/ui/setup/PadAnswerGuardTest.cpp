// The guard of a number pad's answer put into a box: the pads take any number, and
// QLineEdit::setText cuts what is longer than the box takes without a word ("12" copies
// into a box of one digit becomes 1, which its check then takes). Screen code under src/ui
// puts a pad's answer into a box through ShowWhole, which shows it whole for the box's
// check to refuse by its label and limit. A source scan: within one function, a setText
// whose argument holds a pad's call, the text made of its answer (PadAnswerText,
// FloatFieldText) or a variable filled from the pad is named with its file and line. A
// line marked "// not a box" (a label, a grid cell: nothing there cuts) is passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::regex kPad(
    R"(\b(KeyBoard(Float|Money|Percent|ClerkNumber|Integer)|OnKeyBoard(Float|Money|Percent)|Enter(Float|Money|Percent|Integer)|PadAnswerText|FloatFieldText)\s*\()");
// "name = <a pad's call>" (a declaration or an assignment)
const std::regex kFilledFromPad(
    R"((\w+)\s*=\s*[^=;]*\b(KeyBoard(Float|Money|Percent|ClerkNumber|Integer)|OnKeyBoard(Float|Money|Percent)|Enter(Float|Money|Percent|Integer))\s*\()");
const std::regex kSetText(R"((->|\.)\s*setText\s*\()");
const std::regex kWord(R"(\w+)");

// Each setText of a pad's answer in the sources under Root, as "file:line".
std::vector<std::string> PadAnswersSet(const fs::path& Root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        if (e.path().extension() != ".cpp") continue;
        std::ifstream in(e.path());
        std::string line, statement;
        int n = 0, from = 0;
        bool marked = false;
        std::set<std::string> fromPad;   // the function's variables that hold a pad's answer
        while (std::getline(in, line)) {
            ++n;
            if (!line.empty() && line[0] != ' ' && line[0] != '}' && line[0] != '#' && line[0] != '/') fromPad.clear();
            const size_t comment = line.find("//");
            if (comment != std::string::npos && line.find("not a box", comment) != std::string::npos) marked = true;
            const std::string code = line.substr(0, comment);
            if (statement.empty()) from = n;
            statement += " " + code;
            if (code.find(';') == std::string::npos && code.find('{') == std::string::npos) continue;
            // the regexes only where their words are: over every statement they cost a minute
            // in a sanitized build
            std::smatch m;
            const bool padCall = statement.find("KeyBoard") != std::string::npos || statement.find("Enter") != std::string::npos;
            if (padCall && std::regex_search(statement, m, kFilledFromPad)) fromPad.insert(m[1].str());
            if (statement.find("setText") != std::string::npos && std::regex_search(statement, m, kSetText) && !marked) {
                const std::string args = m.suffix().str();
                bool pad = std::regex_search(args, kPad);
                for (std::sregex_iterator w(args.begin(), args.end(), kWord), end; !pad && w != end; ++w)
                    pad = fromPad.count(w->str()) > 0;
                if (pad) out.push_back(fs::relative(e.path(), Root).string() + ":" + std::to_string(from));
            }
            statement.clear();
            marked = false;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Each shape is found: the pad's call in the argument, the text made of its answer, a
// variable the pad filled; ShowWhole, a marked line and another function's variable are not.
TEST(PadAnswerGuard, FindsAPadsAnswerSetIntoABox) {
    postest::TTempDir dir;
    const fs::path ui = fs::path(dir.path()) / "ui";
    fs::create_directories(ui);
    std::ofstream(ui / "Planted.cpp") << R"(
void TfPlanted::CopiesClick() {
    eCopies->setText(AnsiToQ(PosGlobals->KeyBoardClerkNumber("", false, "Enter value")));
}

void TfPlanted::AmountClick() {
    const Currency v = PosGlobals->KeyBoardMoney(now, "Enter Money");
    eAmount->setText(AnsiToQ(v.ToString(2)));
    eAmount->setText(AnsiToQ(PadAnswerText(v, 2,
                                           v.ToString(2))));
    ShowWhole(eAmount, AnsiToQ(v.ToString(2)));
    lShown->setText(AnsiToQ(v.ToString(2)));   // not a box: a label
}

void TfPlanted::Other() {
    eAmount->setText(AnsiToQ(v.ToString(2)));
}
)";
    EXPECT_EQ(PadAnswersSet(ui), (std::vector<std::string>{"Planted.cpp:3", "Planted.cpp:8", "Planted.cpp:9"}));
}

// The screens as they are: every pad's answer goes into its box whole.
TEST(PadAnswerGuard, EveryPadsAnswerIsShownWhole) {
    EXPECT_EQ(PadAnswersSet(fs::path(postest::SourceDir()) / "src" / "ui"), std::vector<std::string>{});
}
