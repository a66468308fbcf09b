// The guard of the till's text prompts: every text prompt the sale, tender, accounts and
// reports screens (and the sale and tender business units behind them) open goes through
// AskTextUntilTaken, which holds the answer to the field it fills and asks again at what was
// typed, unless its line says why it need not: "// not stored" (a search or a look-up) or
// "// held to ..." (a box checked when its form is saved, or a rule of its own below).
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

// A call of the text prompt (a definition, "Class::KeyBoardText(", is not one), also the
// prompt that tells it was left (g.AskText, fKeyBoard->AskText).
const std::regex kPromptCall(R"((^|[^:\w])(KeyBoardText|EnterText)\s*\(|(->|\.)\s*AskText\s*\()");
// How far above a prompt the loop that holds it may start (its Ask argument).
constexpr size_t kLoopReach = 4;

// The prompts of one unit's text not held to a field, as "unit:line: text".
std::vector<std::string> UnheldPrompts(const std::string& Unit, const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!std::regex_search(l, kPromptCall)) continue;
        if (l.find("// not stored") != std::string::npos || l.find("// held to") != std::string::npos) continue;
        bool looped = false;
        for (size_t j = i >= kLoopReach ? i - kLoopReach : 0; j <= i && !looped; ++j)
            looped = lines[j].find("AskTextUntilTaken(") != std::string::npos;
        if (!looped) out.push_back(Unit + ":" + std::to_string(i + 1) + ": " + l);
    }
    return out;
}

std::string ReadAll(const fs::path& P) {
    std::ifstream f(P, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(TextPromptGuard, EveryPromptAtTheTillIsHeldToItsField) {
    const fs::path src = fs::path(postest::SourceDir()) / "src";
    std::vector<std::string> found;
    size_t units = 0;
    for (const char* dir : {"ui/sale", "ui/tender", "ui/accounts", "ui/reports", "bpl/sale", "bpl/tender"})
        for (const auto& e : fs::recursive_directory_iterator(src / dir)) {
            if (e.path().extension() != ".cpp") continue;
            ++units;
            for (std::string& s : UnheldPrompts(fs::relative(e.path(), src).string(), ReadAll(e.path())))
                found.push_back(std::move(s));
        }
    EXPECT_GT(units, 50u);
    EXPECT_TRUE(found.empty()) << "text prompts not held to the field they fill:\n" << ::testing::PrintToString(found);
}

// The guard itself: a planted prompt that writes its answer unchecked is named; one inside
// the loop, or marked as a search, is not.
TEST(TextPromptGuard, APlantedUnheldPromptIsNamed) {
    struct TCase {
        const char* text;
        size_t named;
    } cases[] = {
        {"void F() {\n    Line.DESC = PosGlobals->KeyBoardText(Line.DESC, 50, \"Enter\", true);\n}\n", 1},
        {"void F() {\n    std::string t = fKeyBoard->EnterText(\"\", 0, \"Enter table\", true);\n}\n", 1},
        {"void F() {\n    Line.SN = PosGlobals->AskText(Line.SN, 30, \"Enter serial number\", true).value_or(\"\");\n}\n", 1},
        {"void F() {\n    const auto t = AskTextUntilTaken(\n        \"Serial\", rule, \"\",\n"
         "        [&](const std::string& s) { return PosGlobals->AskText(s, 30, \"Enter\", true); }, say);\n}\n",
         0},
        {"void F() {\n    Line.DESC = AskTextUntilTaken(\n        \"Description\", rule, Line.DESC,\n"
         "        [&](const std::string& s) { return PosGlobals->KeyBoardText(s, 40, \"Enter\", true); }, say);\n}\n",
         0},
        {"void F() {\n    const std::string n = PosGlobals->KeyBoardText(\"\", 9, \"Number\", true);   // not stored: a look-up\n}\n",
         0},
        {"std::string TPosGlobals::KeyBoardText(const std::string& TextIn, int len) {\n}\n", 0},
    };
    for (const TCase& c : cases) EXPECT_EQ(UnheldPrompts("planted.cpp", c.text).size(), c.named) << c.text;
    EXPECT_EQ(UnheldPrompts("planted.cpp", cases[0].text).front(),
              "planted.cpp:2:     Line.DESC = PosGlobals->KeyBoardText(Line.DESC, 50, \"Enter\", true);");
}

// A prompt or pad asked while an item is sold says what leaving it does: asked through a
// form that tells it was left (AskText, AskFloat, AskMoney: the caller takes the line back),
// or marked "// left: ..." with what a left prompt answers. A bare call answers the start
// value when Escape closes it, which sells the item with a value nobody typed.
// The screens' own calls of the keyboard form (fKeyBoard->EnterMoney ...) answer the same way.
const std::regex kBarePad(
    R"((^|[^:\w])(KeyBoardText|KeyBoardFloat|KeyBoardMoney|KeyBoardPercent|OnKeyBoardPercent|KeyBoardClerkNumber)\s*\(|->\s*Enter(Money|Float|Percent|Text)\s*\()");

std::vector<std::string> SilentlyLeftPrompts(const std::string& Unit, const std::string& Text) {
    std::vector<std::string> out;
    std::istringstream in(Text);
    int n = 0;
    for (std::string l; std::getline(in, l);) {
        ++n;
        // its comment says it, alone or after what else the line's comment says
        const size_t comment = l.find("//");
        if (!std::regex_search(l, kBarePad) || (comment != std::string::npos && l.find("left:", comment) != std::string::npos))
            continue;
        out.push_back(Unit + ":" + std::to_string(n) + ": " + l);
    }
    return out;
}

TEST(TextPromptGuard, EveryPromptWhileSellingSaysWhatLeavingItDoes) {
    const fs::path src = fs::path(postest::SourceDir()) / "src";
    std::vector<std::string> found;
    size_t units = 0;
    // the sale's units and the sales screen's (its pads, the line dialog, the counts)
    for (const char* dir : {"bpl/sale", "ui/sale"})
        for (const auto& e : fs::recursive_directory_iterator(src / dir)) {
            if (e.path().extension() != ".cpp") continue;
            ++units;
            for (std::string& s : SilentlyLeftPrompts(fs::relative(e.path(), src).string(), ReadAll(e.path())))
                found.push_back(std::move(s));
        }
    EXPECT_GT(units, 40u);
    EXPECT_TRUE(found.empty()) << "prompts of selling that answer a default when left:\n" << ::testing::PrintToString(found);

    // the guard itself
    struct TCase {
        const char* text;
        size_t named;
    } cases[] = {
        {"    qty = PosGlobals->KeyBoardFloat(old, true, \"Enter Quantity\");\n", 1},
        {"    SN = PosGlobals->KeyBoardText(s, 20, \"Enter serial number\", false);\n", 1},
        {"    const auto typed = PosGlobals->AskFloat(old, true, \"Enter Quantity\");\n", 0},
        {"    t = PosGlobals->KeyBoardText(s, 20, \"Enter voucher number\", true);   // left: Skip answers the number shown\n", 0},
        {"Currency TPosGlobals::KeyBoardFloat(Currency Value, bool AllowNegative) {\n", 0},
        // the screens' shapes: the keyboard form called directly, a clerk code, a look-up
        {"    answer = fKeyBoard->EnterMoney(old, \"Enter Money\", nullptr, flags);\n", 1},
        {"    answer = fKeyBoard->EnterPercent(line.DISCOUNT, negative, \"Enter Discount\", nullptr, wide);\n", 1},
        {"    const std::string code = PosGlobals->KeyBoardClerkNumber(\"\", true, \"Enter Clerk ID\");\n", 1},
        {"    const Currency kg = g.KeyBoardFloat(g.TareWeight, false, \"Enter Tare\");\n", 1},
        {"    answer = fKeyBoard->EnterMoney(old, \"Enter Money\", nullptr, flags);   // left: answers old, unchanged\n", 0},
        {"Currency TfKeyBoard::EnterMoney(Currency Value, const std::string& Title) {\n", 0},
        {"    const std::string n = PosGlobals->KeyBoardText(\"\", 9, \"Number\", true);   // not stored: a look-up; left: blank\n", 0},
        {"    const std::string n = PosGlobals->KeyBoardText(\"\", 9, \"Number\", true);   // not stored: a look-up\n", 1},
        {"    const std::string n = PosGlobals->KeyBoardText(\"left:\", 9, \"Number\", true);\n", 1},
    };
    for (const TCase& c : cases) EXPECT_EQ(SilentlyLeftPrompts("planted.cpp", c.text).size(), c.named) << c.text;
}

} // namespace
