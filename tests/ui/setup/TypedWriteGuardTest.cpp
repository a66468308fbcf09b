// The guard of the one checked write: screen code under src/ui never hands typed text (a
// box's text, a prompt's answer) to the DBF engine's setters or to the data module's
// record writers; it goes through TCheckedWrite / CheckedSet, which check it against the
// field first. A source scan, as the wiring guard scans for hooks: within one function, a
// setter whose argument reads a box or a prompt, or names a variable filled from one, is
// named with its file and line. A line marked "// not typed" (a value the screen made: a
// choice's code, a date from the picker) or "// checked above" (by FieldComplaint, with
// its refusal told) is passed over.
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

// Reads of what an operator typed: a box, a list's text, a prompt's answer.
const std::regex kTyped(R"((\btext\(\)|toPlainText\(\)|currentText\(\)|\bKeyBoard\w*\(|\bAskText\(|\bInputQuery\(|EnterScanner\())");
// The engine's setters and the data module's record writers.
const std::regex kWrite(R"((SetAs(String|Currency|Float|Integer)\s*\(|\bSaveData\s*\(|\bAppendRecord\s*\())");
// "name = <expression reading typed text>" (a declaration or an assignment).
const std::regex kFilled(R"((\w+)\s*(=|\{)[^=;]*$)");

std::vector<std::string> ScanFile(const fs::path& File, const std::string& Shown) {
    std::ifstream in(File);
    std::vector<std::string> out;
    std::set<std::string> typed;   // variables of the function filled from typed text
    std::string line, statement;
    int n = 0, start = 0;   // the line, and the line its statement began on
    while (std::getline(in, line)) {
        ++n;
        // a function starts at the left margin: what it filled goes with the one before
        if (!line.empty() && line[0] != ' ' && line[0] != '}' && line[0] != '#' && line.back() == '{') typed.clear();
        const size_t comment = line.find("//");
        const bool marked = comment != std::string::npos && (line.find("not typed", comment) != std::string::npos ||
                                                             line.find("checked above", comment) != std::string::npos);
        const std::string code = line.substr(0, comment);
        if (statement.empty()) start = n;
        statement = statement.empty() ? code : statement + " " + code;
        const bool ends = code.find(';') != std::string::npos || code.find('{') != std::string::npos ||
                          code.find('}') != std::string::npos;
        if (!ends) continue;
        const std::string s = statement;
        statement.clear();
        // cheap looks first: the patterns run only where they can match
        const bool reads = s.find("text()") != std::string::npos || s.find("Text()") != std::string::npos ||
                           s.find("KeyBoard") != std::string::npos || s.find("AskText(") != std::string::npos ||
                           s.find("InputQuery(") != std::string::npos || s.find("EnterScanner(") != std::string::npos;
        const bool writes = s.find("SetAs") != std::string::npos || s.find("SaveData") != std::string::npos ||
                            s.find("AppendRecord") != std::string::npos;
        std::smatch m;
        if (reads && std::regex_search(s, kTyped)) {
            const size_t eq = s.find('=');
            if (eq != std::string::npos && s.compare(eq, 2, "==") != 0) {
                const std::string left = s.substr(0, eq + 1);
                if (std::regex_search(left, m, kFilled)) typed.insert(m[1]);
            }
        }
        std::smatch w;
        if (marked || !writes || !std::regex_search(s, w, kWrite)) continue;
        const std::string args = w.suffix();
        bool fault = std::regex_search(args, kTyped);
        for (const std::string& v : typed)
            fault = fault || std::regex_search(args, std::regex("\\b" + v + "\\b"));
        if (fault) out.push_back(Shown + ":" + std::to_string(start));
    }
    return out;
}

// Every unchecked write of typed text in the sources under Root.
std::vector<std::string> UncheckedWrites(const fs::path& Root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        for (auto& f : ScanFile(e.path(), fs::relative(e.path(), Root).string())) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// A planted unchecked write of each shape is found; the checked ones and the marked ones
// are not.
TEST(TypedWriteGuard, FindsAPlantedUncheckedWrite) {
    postest::TTempDir dir;
    std::ofstream(fs::path(dir.path()) / "Planted.cpp") << R"(
void TfPlanted::Save() {
    t.FieldByName("NAME").SetAsString(QToAnsi(eName->text()));
}

void TfPlanted::Rename() {
    const std::string name = PosGlobals->KeyBoardText(was, 20, "Enter Name", true);
    t.Edit();
    t.FieldByName("NAME")
        .SetAsString(name);
}

void TfPlanted::Price() {
    const Currency v =
        PosGlobals->KeyBoardMoney(now, "Enter Money");
    f.SetAsCurrency(v);
    DM->AppendRecord(t, {"NAME"}, {QToAnsi(eName->text())});
}

void TfPlanted::Fine() {
    const std::string name = PosGlobals->KeyBoardText(was, 20, "Enter Name", true);
    if (const std::string c = CheckedSet(t, "NAME", "Name", name); !c.empty()) Tell(c);
    t.FieldByName("LEVEL").SetAsInteger(cbLevel->currentIndex());
    t.FieldByName("CODE").SetAsString(QToAnsi(cbCode->currentData().toString()));
    t.FieldByName("MENU").SetAsString(code);
}

void TfPlanted::Marked() {
    const std::string day = QToAnsi(eDay->text());
    f.SetAsString(day);   // not typed: checked as a date above
}
)";
    EXPECT_EQ(UncheckedWrites(dir.path()),
              (std::vector<std::string>{"Planted.cpp:16", "Planted.cpp:17", "Planted.cpp:3", "Planted.cpp:9"}));
}

// The screens as they are: none writes typed text around the checked write.
TEST(TypedWriteGuard, NoScreenWritesTypedTextAroundTheCheck) {
    EXPECT_EQ(UncheckedWrites(fs::path(postest::SourceDir()) / "src" / "ui"), std::vector<std::string>{});
}
