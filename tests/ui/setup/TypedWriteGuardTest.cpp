// The guard of the one checked write: screen code under src/ui never hands typed text (a
// box's text, a prompt's answer) to the DBF engine's setters, to the data module's record
// writers or to a business writer that sets a field from its parameter without the check;
// it goes through TCheckedWrite / CheckedSet, which check it against the field first. Nor
// does it read a typed number through NumberOr, which turns letters into a default without
// a word (a binder row's number goes through NumberRow), nor convert it with QToAnsi, which
// makes "?" of a character Windows-1252 lacks (typed text is read through TypedText). A
// source scan, as the wiring guard scans for hooks: within one function, a value read from
// a box or a prompt is followed into the variables, structures and maps filled from it
// (and the names a loop over them binds, and the arguments a screen function fills through
// a reference); a write whose argument reads or names one is named with its file and line.
// A line marked "// not typed" (a value the screen made: a choice's code, a date from the
// picker), "// checked above" (by FieldComplaint, with its refusal told) or "// not stored"
// (a search, a pad's start, a number whose check refuses anything but digits) is passed
// over. A text prompt is never started through QToAnsi unless its answer is a search: it
// starts through TouchPromptStart, marked or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Reads of what an operator typed: a box, a list's text, a prompt's answer, a page's value,
// a path a file dialog returned (its name is the operator's, in any character).
const std::regex kTyped(
    R"((\btext\(\)|toPlainText\(\)|currentText\(\)|\bKeyBoard\w*\(|\bAskText\(|\bInputQuery\(|EnterScanner\(|\bValueOf\(|selectedFiles\(\)|\bget(OpenFileNames?|SaveFileName|ExistingDirectory)\(|\bChooseFile\())");
// The engine's setters, the data module's record writers, and the writers of the settings
// tables' text (their VALUE field has a width and code page of its own).
const std::regex kWrite(
    R"((SetAs(String|Currency|Float|Integer)\s*\(|\bSaveData\s*\(|\bAppendRecord\s*\(|\bWrite(String|StringSetting|IndexedString|IndexedStringSetting)\s*\(|\bStore->Set\w+\s*\(|\.SetValue\s*\())");
const std::regex kQToAnsi(R"(\bQToAnsi\s*\()");
// A screen's own text prompt ("Prompt(Title, Start, Answer, Length)").
const std::regex kPrompt(R"(\bPrompt\s*\()");
// A typed number read without a check: NumberOr of a binder row's value or of a box.
const std::regex kNumberOr(R"(\bNumberOr\s*\()");
// "name = ...", "name.member = ...", "name[key] = ..." (a declaration or an assignment):
// the variable that holds what the right side gives.
const std::regex kFilled(R"((\w+)((\.|->)\w+|\[[^\]]*\])*\s*(=|\{)[^=;]*$)");
// "name.push_back(...)" and the like: the container takes its argument.
const std::regex kAdded(R"((\w+)\s*(\.|->)\s*(push_back|emplace_back|emplace|insert|append)\s*\()");
// "for (auto& [a, b] : name)" or "for (const auto& a : name)".
const std::regex kLoop(R"(for\s*\(\s*(const\s+)?auto\s*&{0,2}\s*(\[([^\]]*)\]|(\w+))\s*:\s*(\w+))");
const std::regex kWord(R"(\w+)");
// "(cond ? a.x : b.y) =": the left side of an assignment to one of two.
const std::regex kEither(R"(\?\s*(\w+)[^:()]*:\s*(\w+)[^()]*\)\s*=$)");

bool Has(const std::string& S, const char* Part) { return S.find(Part) != std::string::npos; }

// Whether S may read typed text: the words kTyped looks for, found without the regex (a
// regex over every line and body of the screens costs minutes in a sanitized build).
bool ReadsTyped(const std::string& S) {
    return Has(S, "text()") || Has(S, "Text()") || Has(S, "KeyBoard") || Has(S, "AskText(") || Has(S, "InputQuery(") ||
           Has(S, "EnterScanner(") || Has(S, "ValueOf(") || Has(S, "selectedFiles()") || Has(S, "getOpenFileName") ||
           Has(S, "getSaveFileName(") || Has(S, "getExistingDirectory(") || Has(S, "ChooseFile(");
}

bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Each(From, To) for each word of S until one returns true; whether one did.
template <class TEach>
bool AnyWord(const std::string& S, const TEach& Each) {
    for (size_t i = 0; i < S.size();) {
        if (!IsWord(S[i])) {
            ++i;
            continue;
        }
        const size_t from = i;
        while (i < S.size() && IsWord(S[i])) ++i;
        if (Each(from, i)) return true;
    }
    return false;
}

// Whether a word of S is one of Names.
bool NamesOne(const std::string& S, const std::set<std::string>& Names) {
    return AnyWord(S, [&](size_t From, size_t To) { return Names.count(S.substr(From, To - From)) > 0; });
}

// The first call in S of a function named in Names ("Name(" or "Name ("), as
// "\b(a|b|...)\s*\(" would find it: the name and where its arguments start; a scan
// of the words, one pass, where the regex tries every name at every place.
template <class TNames>
bool FirstCall(const std::string& S, const TNames& Names, std::string& Name, size_t& Args) {
    return AnyWord(S, [&](size_t From, size_t To) {
        size_t j = To;
        while (j < S.size() && std::isspace(static_cast<unsigned char>(S[j]))) ++j;
        if (j >= S.size() || S[j] != '(' || !Names.count(S.substr(From, To - From))) return false;
        Name = S.substr(From, To - From);
        Args = j + 1;
        return true;
    });
}

// The statements of a source file with the line each starts on, comments cut off; Marked
// when a line of it says "not typed" or "checked above".
struct TStatement {
    std::string Text;
    int Line = 0;
    bool Marked = false;
    bool FunctionStart = false;   // a definition at the left margin opens here
    bool PromptStart = false;     // marked as a prompt's start
    bool Search = false;          // marked as a search
};

std::vector<TStatement> Statements(const fs::path& File) {
    std::ifstream in(File);
    std::vector<TStatement> out;
    std::string line;
    TStatement cur;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (cur.Text.empty()) {
            cur.Line = n;
            cur.FunctionStart = !line.empty() && line[0] != ' ' && line[0] != '}' && line[0] != '#' && line[0] != '/';
        }
        const size_t comment = line.find("//");
        if (comment != std::string::npos &&
            (line.find("not typed", comment) != std::string::npos || line.find("checked above", comment) != std::string::npos ||
             line.find("not stored", comment) != std::string::npos))
            cur.Marked = true;
        if (comment != std::string::npos && line.find("prompt's start", comment) != std::string::npos) cur.PromptStart = true;
        if (comment != std::string::npos && line.find("search", comment) != std::string::npos) cur.Search = true;
        const std::string code = line.substr(0, comment);
        cur.Text = cur.Text.empty() ? code : cur.Text + " " + code;
        if (!Has(code, ";") && !Has(code, "{") && !Has(code, "}")) continue;
        out.push_back(cur);
        cur = {};
    }
    return out;
}

// A parameter of a function's definition: its type's words and its name.
struct TParam {
    std::string Type, Name;
};

// Each function defined at the left margin of the .cpp files under Root: its name, its
// parameters, its body (comments cut off) and whether only its own file can call it.
void ForEachDefinition(const fs::path& Root,
                       const std::function<void(const std::string&, const std::vector<TParam>&, const std::string&, bool)>& Each) {
    if (!fs::exists(Root)) return;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        if (e.path().extension() != ".cpp") continue;
        std::ifstream in(e.path());
        std::string line, signature, body, name;
        std::vector<TParam> params;
        bool inBody = false, local = false;   // a file's own helpers cannot be called from a screen
        auto finish = [&] {
            if (!name.empty()) Each(name, params, body, local);
            inBody = false;
            body.clear();
        };
        bool anonymous = false;
        while (std::getline(in, line)) {
            if (line.rfind("namespace {", 0) == 0) anonymous = true;
            if (line.rfind("} // namespace", 0) == 0 || line.rfind("}  // namespace", 0) == 0) anonymous = false;
            if (inBody) {
                if (line == "}") finish();
                else body += line.substr(0, line.find("//")) + "\n";
                continue;
            }
            if (signature.empty() && (line.empty() || line[0] == ' ' || line[0] == '#' || line[0] == '/' || line[0] == '}' ||
                                      !Has(line, "(")))
                continue;
            signature += " " + line;
            if (line.empty() || line.back() != '{') {
                if (Has(line, ";")) signature.clear();   // a declaration
                continue;
            }
            // "Result Class::Name(Type A, const Type& B = x) {"
            const size_t open = signature.find('(');
            const std::string before = signature.substr(0, open);
            name.clear();
            for (std::sregex_iterator w(before.begin(), before.end(), kWord), end; w != end; ++w) name = w->str();
            params.clear();
            const std::string list = signature.substr(open + 1, signature.rfind(')') - open - 1);
            size_t from = 0;
            int depth = 0;
            for (size_t i = 0; i <= list.size(); ++i) {
                const char c = i < list.size() ? list[i] : ',';
                if (c == '(' || c == '<') ++depth;
                if (c == ')' || c == '>') --depth;
                if (c != ',' || depth > 0) continue;
                std::string piece = list.substr(from, i - from);
                piece = piece.substr(0, piece.find('='));
                std::string last;
                size_t at = 0;
                for (std::sregex_iterator w(piece.begin(), piece.end(), kWord), end; w != end; ++w) {
                    last = w->str();
                    at = size_t(w->position());
                }
                if (!last.empty()) params.push_back({piece.substr(0, at), last});
                from = i + 1;
            }
            local = anonymous || signature.find("static ") < open;
            signature.clear();
            inBody = true;
        }
    }
}

// The names of the business layer's functions that set a field from a parameter of theirs
// (or a member of one) without the checked write: handed typed text, they would store what
// the field's code page and width change.
std::set<std::string> UncheckedParameterWriters(const fs::path& Root) {
    std::set<std::string> out;
    ForEachDefinition(Root, [&](const std::string& Name, const std::vector<TParam>& Params, const std::string& Body, bool Local) {
        if (Local || Has(Body, "TCheckedWrite") || Has(Body, "CheckedSet(")) return;
        bool writes = false;
        for (std::sregex_iterator w(Body.begin(), Body.end(), kWrite), end; w != end && !writes; ++w) {
            const std::string args = Body.substr(size_t(w->position() + w->length()), 120);
            const std::string arg = args.substr(0, args.find(')'));
            for (const auto& p : Params) writes = writes || std::regex_search(arg, std::regex("\\b" + p.Name + "\\b"));
        }
        if (writes) out.insert(Name);
    });
    return out;
}

// The screens' functions that hand typed text back through a reference parameter (an
// int&, a Currency&, a std::string& the function fills from a box or a prompt): their
// names with the places of those parameters. What a caller passes there holds typed text.
std::map<std::string, std::vector<size_t>> TypedOutParameters(const fs::path& Root) {
    std::map<std::string, std::vector<size_t>> out;
    ForEachDefinition(Root, [&](const std::string& Name, const std::vector<TParam>& Params, const std::string& Body, bool) {
        if (!ReadsTyped(Body) || !std::regex_search(Body, kTyped)) return;
        std::vector<size_t> at;
        for (size_t i = 0; i < Params.size(); ++i)
            if (Has(Params[i].Type, "&") && !Has(Params[i].Type, "&&") && !Has(Params[i].Type, "const ") &&
                std::regex_search(Body, std::regex("\\b" + Params[i].Name + "\\s*(=[^=]|\\.\\w+\\s*=[^=])")))
                at.push_back(i);
        if (!at.empty()) out[Name] = at;
    });
    return out;
}

// The arguments of the call whose "(" ends Head, split at the commas of its own level.
std::vector<std::string> CallArguments(const std::string& Rest) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (char c : Rest) {
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth-- == 0) break;
        }
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.push_back(cur);
    return out;
}

// "textEdited, ..., [...](const QString& name)": the handler's parameter holds what was typed.
const std::regex kEditedText(R"(text(Edited|Changed)\b.*\(\s*const\s+QString\s*&\s*(\w+)\s*\))");

std::vector<std::string> ScanFile(const fs::path& File, const std::string& Shown, const std::set<std::string>& Writers,
                                  const std::map<std::string, std::vector<size_t>>& OutParams) {
    std::vector<std::string> out;
    std::set<std::string> typed;   // variables of the function filled from typed text
    auto taint = [&](const std::string& v) {
        if (!v.empty()) typed.insert(v);
    };
    // Whether a piece of code reads typed text or names what holds some.
    auto carries = [&](const std::string& s) {
        return (ReadsTyped(s) && std::regex_search(s, kTyped)) || (!typed.empty() && NamesOne(s, typed));
    };
    for (const TStatement& st : Statements(File)) {
        if (st.FunctionStart && !st.Text.empty() && st.Text.back() != ';') typed.clear();   // what it filled goes with the one before
        const std::string& s = st.Text;
        // what a box hands its handler as it is edited is typed, in every statement of the handler
        if (std::smatch p; (Has(s, "textEdited") || Has(s, "textChanged")) && std::regex_search(s, p, kEditedText))
            taint(p[2]);
        const bool reads = ReadsTyped(s) || !typed.empty();
        std::smatch m;
        if (reads && carries(s)) {
            // the right side of the last plain "=" carries it into the left side's variable
            size_t eq = std::string::npos;
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i] == '=' && (i + 1 >= s.size() || s[i + 1] != '=') && (i == 0 || !std::strchr("=!<>+-*/&|", s[i - 1])))
                    eq = i;
            if (eq != std::string::npos && carries(s.substr(eq + 1))) {
                const std::string left = s.substr(0, eq + 1);
                if (std::regex_search(left, m, kFilled)) taint(m[1]);
                // "(which ? a.x : b.y) = ...": either side
                else if (std::regex_search(left, m, kEither)) {
                    taint(m[1]);
                    taint(m[2]);
                }
            }
            if (std::regex_search(s, m, kAdded) && carries(m.suffix())) taint(m[1]);
            if (std::regex_search(s, m, kLoop) && !typed.empty() && typed.count(m[5])) {
                const std::string names = m[3].matched ? m[3].str() : m[4].str();
                for (std::sregex_iterator w(names.begin(), names.end(), kWord), end; w != end; ++w) taint(w->str());
            }
        }
        // a screen function that fills a reference argument from a box or a prompt
        std::string called;
        size_t from = 0;
        for (size_t args = 0; FirstCall(s.substr(from), OutParams, called, args); from += args) {
            const std::vector<std::string> given = CallArguments(s.substr(from + args));
            for (size_t i : OutParams.at(called))
                if (i < given.size() && std::regex_search(given[i], m, kWord)) taint(m.str());
        }
        const std::string at = Shown + ":" + std::to_string(st.Line);
        // A text prompt started from a box through the conversion shows "?" for what
        // Windows-1252 lacks, and accepting stores it: TouchPromptStart refuses it first.
        // Only a search may start so.
        if (Has(s, "QToAnsi") && !st.Search &&
            (st.PromptStart || ((Has(s, "KeyBoardText(") || Has(s, "KeyBoardPassword(") || Has(s, "EnterText(") ||
                                 std::regex_search(s, kPrompt)) &&
                                std::regex_search(s, kQToAnsi)))) {
            out.push_back(at);
            continue;
        }
        if (st.Marked) continue;
        std::smatch w;
        if ((Has(s, "SetAs") || Has(s, "SaveData") || Has(s, "AppendRecord") || Has(s, "Write") || Has(s, "Store->Set") ||
             Has(s, "SetValue")) &&
            std::regex_search(s, w, kWrite) &&
            carries(w.suffix())) {
            out.push_back(at);
            continue;
        }
        if (size_t args = 0; FirstCall(s, Writers, called, args) && carries(s.substr(args))) {
            out.push_back(at);
            continue;
        }
        // Typed text converted by the conversion that turns what Windows-1252 cannot hold
        // into "?": typed text is read through TypedText, which refuses it.
        if (Has(s, "QToAnsi") && std::regex_search(s, w, kQToAnsi) &&
            (carries(w.suffix()) || Has(s, "textChanged") || Has(s, "textEdited"))) {
            out.push_back(at);
            continue;
        }
        if (Has(s, "NumberOr") && std::regex_search(s, w, kNumberOr)) {
            const std::string args = w.suffix();
            if (std::regex_search(args, std::regex(R"(^\s*v\s*,)")) || carries(args)) out.push_back(at);
        }
    }
    return out;
}

// Every unchecked write of typed text in the screens' sources under Root, the business
// writers found under Business.
std::vector<std::string> UncheckedWrites(const fs::path& Root, const fs::path& Business) {
    std::vector<std::string> out;
    const std::set<std::string> writers = UncheckedParameterWriters(Business);
    const auto outParams = TypedOutParameters(Root);
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        for (auto& f : ScanFile(e.path(), fs::relative(e.path(), Root).string(), writers, outParams)) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// A planted unchecked write of each shape is found (a value through a screen function's
// reference argument, typed text through the conversion that makes "?" of what Windows-1252
// lacks, a path a file dialog returned); the checked ones and the marked ones are not.
TEST(TypedWriteGuard, FindsAPlantedUncheckedWrite) {
    postest::TTempDir dir;
    const fs::path ui = fs::path(dir.path()) / "ui", bpl = fs::path(dir.path()) / "bpl";
    fs::create_directories(ui);
    fs::create_directories(bpl);
    // A business writer that sets its parameter's fields as given, and one that checks.
    std::ofstream(bpl / "Writers.cpp") << R"(
bool WriteRecord(const TRecord& Rec) {
    PostRecord(t, false, [&] {
        t.FieldByName("NAME").SetAsString(Rec.Name);
    });
    return true;
}

void WriteChecked(const TRecord& Rec,
                  int Flags) {
    TCheckedWrite w(t);
    w.Set("NAME", "Name", Rec.Name);
    w.Store();
}

void WriteMade(TDbfTable& T) {
    T.FieldByName("STAMP").SetAsString(Now());
}

void WriteLimits(const TRow& Row) {
    EditTitle(Row.Code, [&](TDbfTable& t) {
        t.FieldByName("MAX").SetAsInteger(Row.Max);
    });
}

namespace {
void Text(TDbfTable& T, const char* Name, const std::string& Value) {
    T.FieldByName(Name).SetAsString(Value);
}
} // namespace
)";
    std::ofstream(ui / "Planted.cpp") << R"(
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
    WriteChecked(rec, 0);
    WriteMade(t);
    const std::string shown = Text(TypedText(eName->text(), "Name").Text);
}

void TfPlanted::Settings() {
    Ini->Supplies.SetValue(TrimmedText(PosGlobals->KeyBoardText(now, 80, "Enter email", true)));
}

void TfPlanted::Marked() {
    const std::string day = TypedText(eDay->text(), "Day").Text;
    f.SetAsString(day);   // not typed: checked as a date above
}

void TfPlanted::ThroughAStruct() {
    TRecord rec = FRecord;
    rec.Name = ValueOf("eName");
    keep = [rec] { WriteRecord(rec); };
}

void TfPlanted::ThroughAMap() {
    std::map<std::string, std::string> now;
    for (auto* e : FEdits) now[e->objectName()] = TypedText(e->text(), "").Text;
    for (auto& [field, value] : now) t.FieldByName(field).SetAsString(value);
}

void TfPlanted::Numbers() {
    b.Add(CustomRow("eSize", "Size", [] { return Read(); },
        [](const std::string& v) { Ini->WriteIntSetting(64, NumberOr(v, 1)); }));
    const int length = NumberOr(QToAnsi(eLength->text()), 4);
    c->setCurrentIndex(NumberOr(Value, 0));
    b.Add(CustomRow("cbKind", "Kind", [] { return Read(); },
        [](const std::string& v) { Ini->WriteIntSetting(65, NumberOr(v, 0)); }));   // not typed: a choice
}

bool TfPlanted::AskRepeat(const std::string& Label, int Was, Currency& Out) {
    Out = PosGlobals->KeyBoardFloat(Currency(Was), false, Label);
    return true;
}

void TfPlanted::Repeats(int Col) {
    TRow row = FRow;
    Currency v;
    if (!AskRepeat("Repeats", row.Max, v)) return;
    (Col == 2 ? row.Min : row.Max) = static_cast<int>(v.Trunc());
    WriteLimits(row);
}

void TfPlanted::Converted() {
    const std::string name = QToAnsi(eName->text());
    connect(eCity, &QLineEdit::textEdited, this, [this](const QString& t) { FCity = QToAnsi(t); });
    const std::string search = QToAnsi(eFind->text());   // not stored: a search
    const TTypedText fine = TypedText(eName->text(), "Name");
    const std::string file = QToAnsi(dialog.selectedFiles().front());
}

void TfPlanted::PromptStarts() {
    const std::string a = PosGlobals->KeyBoardText(QToAnsi(eName->text()), 20, "Enter", true);   // not stored: the prompt's start
    const std::string now = QToAnsi(eNote->text());   // not stored: the prompt's start, its answer is checked
    const std::string key = PosGlobals->KeyBoardText(QToAnsi(eFind->text()), 20, "Find", true);   // not stored: the prompt's start, a search
    if (Prompt("Enter String", QToAnsi(eCode->text()), text, 10)) Use(text);   // not typed
    std::string start;
    if (TouchPromptStart(eName->text(), start)) Use(PosGlobals->KeyBoardText(start, 20, "Enter", true));
}

void TfPlanted::EditedOverLines() {
    connect(eCity, &QLineEdit::textEdited, this, [this](const QString& typed) {
        Run([this, typed] { Session.SetEditText(1, QToAnsi(typed)); });
    });
}

void TfPlanted::Paths() {
    const QString chosen = QFileDialog::getOpenFileName(this, "Open", {}, "*.rpt");
    Store->SetCrystalInvoiceFile(QToAnsi(chosen));
    std::string file;
    if (ChosenPathText(DebtorsLinks.ChooseFile(this, t, f, s), "Report template file", &rule, file))
        Store->SetCrystalInvoiceFile(file);   // checked above
    Config().UI.LastCsvFile = QToAnsi(ask.selectedFiles().front());
    const QString folder = QFileDialog::getExistingDirectory(this);
    Ini->WriteString("Store", "UpdatePath", TypedText(folder, "").Text);
}
)";
    EXPECT_EQ(UncheckedWrites(ui, bpl),
              (std::vector<std::string>{"Planted.cpp:103", "Planted.cpp:105", "Planted.cpp:16", "Planted.cpp:17",
                                        "Planted.cpp:3", "Planted.cpp:32", "Planted.cpp:43", "Planted.cpp:49",
                                        "Planted.cpp:54", "Planted.cpp:55", "Planted.cpp:71", "Planted.cpp:75",
                                        "Planted.cpp:76", "Planted.cpp:79", "Planted.cpp:83", "Planted.cpp:84",
                                        "Planted.cpp:86", "Planted.cpp:9", "Planted.cpp:93", "Planted.cpp:99"}));
}

// The screens as they are: none writes typed text around the check.
TEST(TypedWriteGuard, NoScreenWritesTypedTextAroundTheCheck) {
    const fs::path src = fs::path(postest::SourceDir()) / "src";
    EXPECT_EQ(UncheckedWrites(src / "ui", src / "bpl"), std::vector<std::string>{});
}

namespace {

// The functions defined at the left margin of a source file: (first line, body).
std::vector<std::pair<std::string, std::string>> FunctionsOf(const fs::path& File) {
    static const std::regex kHead(R"(^[A-Za-z][^;]*\)\s*(const\s*)?(noexcept\s*)?\{\s*$)");
    std::ifstream in(File);
    std::vector<std::pair<std::string, std::string>> functions;
    for (std::string line; std::getline(in, line);) {
        const bool head = !line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) && line.back() == '{' &&
                          std::regex_match(line, kHead);
        if (head) functions.emplace_back(line, "");
        else if (!functions.empty()) functions.back().second += line + "\n";
    }
    return functions;
}

// Each function at the left margin of the .cpp files under Root whose body Found picks, as
// "file: first line", sorted.
std::vector<std::string> FunctionsFound(const fs::path& Root, const std::function<bool(const std::string& Body)>& Found) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        if (e.path().extension() != ".cpp") continue;
        for (const auto& [head, body] : FunctionsOf(e.path()))
            if (Found(body)) found.push_back(fs::relative(e.path(), Root).string() + ": " + head.substr(0, head.find('(')));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The functions of the screens under Root that ask for a value (the on-screen keyboard, a
// text prompt) and then take a row for it (Edit, PostRecord) other than through
// AskUntilWritten, as "file: first line". Such a function drops what was typed when another
// terminal holds the row; through AskUntilWritten the prompt comes back with it.
std::vector<std::string> PromptedRowEdits(const fs::path& Root) {
    static const std::regex kAsk(R"(\bKeyBoard(Text|Float|Money|Integer|ClerkNumber)\w*\s*\(|\bAskText\s*\()");
    static const std::regex kTake(R"(\.Edit\s*\(\s*\)|\bPostRecord\s*\()");
    return FunctionsFound(Root, [](const std::string& body) {
        if (!Has(body, "KeyBoard") && !Has(body, "AskText")) return false;
        std::smatch ask;
        if (!std::regex_search(body, ask, kAsk) || Has(body, "AskUntilWritten")) return false;
        const std::string after = ask.suffix();
        return std::regex_search(after, kTake);
    });
}

} // namespace

// A planted prompted edit that takes its row directly is found; the one through
// AskUntilWritten and a prompt that only appends are not.
TEST(HeldRowGuard, FindsAPlantedPromptedRowEdit) {
    postest::TTempDir dir;
    std::ofstream(fs::path(dir.path()) / "Page.cpp") << R"(
void TfPage::EditName(int Row) {
    const std::string name = PosGlobals->KeyBoardText(was, 20, "Enter Name", true);
    t.Edit();
    TCheckedWrite(t).Set("NAME", "Name", name).Store();
}

void TfPage::EditNameAgain(int Row) {
    AskUntilWritten(
        "The row", was, [&](const std::string& Start) { return PosGlobals->KeyBoardText(Start, 20, "Enter Name", true); },
        [&](const std::string& Name) { t.Edit(); }, Say);
}

void TfPage::Insert() {
    const std::string name = AskText("Enter Name");
    t.Append();
}
)";
    EXPECT_EQ(PromptedRowEdits(dir.path()), std::vector<std::string>{"Page.cpp: void TfPage::EditName"});
}

// The screens as they are: a row edited from a prompt's answer is asked again while held.
TEST(HeldRowGuard, EveryPromptedRowEditAsksAgainWhileTheRowIsHeld) {
    EXPECT_EQ(PromptedRowEdits(fs::path(postest::SourceDir()) / "src" / "ui"), std::vector<std::string>{});
}

namespace {

// The functions of the screens under Root that go to a record they read earlier (GoTo,
// GoToRow: a record number a grid or list kept) and then write it (Edit, PostRecord, Delete,
// SetLogTime) with no check that the record still holds the row shown (EnsureRecordHolds,
// or EditShownRow / PostShownRow / PostClerk / the record grid's EnsureShown / PostShown, which
// make it), as "file: first line". Another
// terminal deleting the row, or packing the table while it is closed here, leaves another
// row or a deleted one at that number.
std::vector<std::string> UncheckedRecordWrites(const fs::path& Root) {
    static const std::regex kGo(R"(\bGoTo(Row)?\s*\()");
    static const std::regex kWrite(R"(\.Edit\s*\(\s*\)|\bPostRecord\s*\(|\.Delete\s*\(\s*\)|\bSetLogTime\s*\()");
    return FunctionsFound(Root, [](const std::string& body) {
        std::smatch go;
        if (!std::regex_search(body, go, kGo)) return false;
        if (Has(body, "EnsureRecordHolds") || Has(body, "ShownRow(") || Has(body, "EnsureShown(") || Has(body, "PostShown(") ||
            Has(body, "PostClerk("))
            return false;
        const std::string after = go.suffix();
        return std::regex_search(after, kWrite);
    });
}

} // namespace

// A planted write at a kept record number is found; the checked ones are not.
TEST(RecordIdentityGuard, FindsAPlantedWriteAtAKeptRecordNumber) {
    postest::TTempDir dir;
    std::ofstream(fs::path(dir.path()) / "Page.cpp") << R"(
void TfPage::Toggle(int Row) {
    t.GoTo(FRecNos[Row]);
    PostRecord(t, false, [&] { t.FieldByName("ACTIVE").SetAsBoolean(true); });
}

void TfPage::Rename(int Row) {
    FRows.GoToRow(t, Row);
    EditShownRow(t);
}

void TfPage::Save(int Row) {
    t.GoTo(FRecNos[Row]);
    t.Edit();
    records::EnsureRecordHolds(t, FRecNos[Row], "NUMBER", FShown);
}

void TfPage::Show(int Row) {
    t.GoTo(FRecNos[Row]);
    Fill();
}
)";
    EXPECT_EQ(UncheckedRecordWrites(dir.path()), std::vector<std::string>{"Page.cpp: void TfPage::Toggle"});
}

// The screens as they are. Left, for its reason: a record just appended by the same
// function (a new clerk).
TEST(RecordIdentityGuard, EveryWriteAtAKeptRecordNumberChecksTheRowFirst) {
    EXPECT_EQ(UncheckedRecordWrites(fs::path(postest::SourceDir()) / "src" / "ui"),
              (std::vector<std::string>{"setup/Clerk.cpp: void TfNewClerk::btnSaveClick"}));
}

namespace {

// The functions of the screens under Root that ask Eof() whether the cursor stands on a row,
// as "file: first line": anywhere but a loop's condition or the line of (or after) the
// First or Next it checks. Last, a Next past the last record and deleting the last one
// leave Eof set on the last record, so such a page takes its last row for none; OnRecord()
// tells.
std::vector<std::string> EofTakenForNoRow(const fs::path& Root) {
    static const std::regex kLoop(R"(\b(for|while)\s*\()");
    static const std::regex kMove(R"((\.|->)(First|Next)\s*\(\s*\))");
    return FunctionsFound(Root, [](const std::string& body) {
        if (!Has(body, "Eof()")) return false;
        std::istringstream lines(body);
        std::string line, before;
        while (std::getline(lines, line)) {
            const std::string code = line.substr(0, line.find("//"));
            if (Has(code, "Eof()") && !std::regex_search(code, kLoop) && !std::regex_search(code, kMove) &&
                !std::regex_search(before, kMove))
                return true;
            if (code.find_first_not_of(" \t") != std::string::npos) before = code;
        }
        return false;
    });
}

} // namespace

// A planted "no row" read from Eof is found; a loop's, a check of the move just made and
// the step back from past the end are not.
TEST(ShownRowGuard, FindsEofTakenForNoRow) {
    postest::TTempDir dir;
    std::ofstream(fs::path(dir.path()) / "Page.cpp") << R"(
void TfPage::ShowRow() {
    const bool any = t.Active() && !t.Eof();
    Fill(any);
}

void TfPage::Move() {
    t.Next();
    if (t.Eof()) t.Last();
    for (t.First(); !t.Eof(); t.Next()) Count();
    while (!t.Eof() && More()) t.Next();
}

void TfPage::Open() {
    t.First();
    if (t.Eof()) throw EPosError("empty");
    const bool any = t.OnRecord();
}
)";
    EXPECT_EQ(EofTakenForNoRow(dir.path()), std::vector<std::string>{"Page.cpp: void TfPage::ShowRow"});
}

// The screens as they are: a row is known by OnRecord().
TEST(ShownRowGuard, NoScreenTakesEofForNoRow) {
    EXPECT_EQ(EofTakenForNoRow(fs::path(postest::SourceDir()) / "src" / "ui"), std::vector<std::string>{});
}
