// What a person reads when something fails, and its guard: an exception's text reaches a
// message box, a label or a variable a screen shows only through FailureText or
// FailureReason, which show the business layer's own words and send the engine's, the
// system's and the item cache's (a field's width, a table's full path) to the log. A
// source scan of src/ui: each what() must stand in the arguments of a log call, or on a
// line marked "not shown" (a failure compared, never shown); the two functions' own unit
// is passed over. In src/bpl the same holds in each catch block that shows a message, and
// for a text a catch block keeps and the function shows later. A business exception (one
// FailureText shows as it is) is never thrown with a path, a host or the system's reason in
// its text unless its statement is marked "logged only" (it never reaches a person).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestSupport.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/setup/ZelBiFiles.h"
#include "bpl/setup/ZelFtp.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelDataHeld.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "common/FileNames.h"
#include "dbf/DbfLocked.h"
#include "ui/services/FailureText.h"

namespace {

namespace fs = std::filesystem;

// The calls that only write a log: a what() in their arguments reaches no person.
const std::set<std::string> kLogCalls = {"BugTrack",      "GlobalsBugTrack", "BugTrackFmt", "StartLog", "Log",
                                         "LogSkipped",    "qWarning",        "qCritical",   "qDebug",
                                         "TCrashReporter::ReportError"};

bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name of the call whose "(" is at Open, with its "Class::" when it has one.
std::string CallName(const std::string& S, size_t Open) {
    size_t end = Open;
    while (end > 0 && std::isspace(static_cast<unsigned char>(S[end - 1]))) --end;
    size_t from = end;
    while (from > 0 && (IsWord(S[from - 1]) || S[from - 1] == ':')) --from;
    return S.substr(from, end - from);
}

// Whether the what() at At stands in the arguments of a log call, at any depth.
bool InLogCall(const std::string& S, size_t At) {
    int depth = 0;
    for (size_t i = At; i-- > 0;) {
        if (S[i] == ')') ++depth;
        else if (S[i] == '(' && depth-- == 0) {
            depth = 0;
            const std::string name = CallName(S, i);
            const size_t dot = name.rfind("::");
            if (kLogCalls.count(name) || (dot != std::string::npos && name.substr(0, dot) != "TCrashReporter" &&
                                          kLogCalls.count(name.substr(dot + 2))))
                return true;
        }
    }
    return false;
}

// Each statement of a file (comments cut off, literals blanked) with the line it starts on and whether a
// line of it is marked "not shown".
struct TStatement {
    std::string Text;
    int Line = 0;
    bool Marked = false;
    bool LoggedOnly = false;   // marked "logged only": a thrown text no person reads
};

std::vector<TStatement> Statements(const fs::path& File) {
    std::ifstream in(File);
    std::vector<TStatement> out;
    TStatement cur;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (cur.Text.empty()) cur.Line = n;
        // the code of the line with its literals blanked: a ";" or "//" in a text is neither
        std::string code;
        char quote = 0;
        size_t i = 0;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (quote) {
                if (c == '\\') ++i;
                else if (c == quote) quote = 0;
                code += quote ? ' ' : c;
                continue;
            }
            if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
            if (c == '"' || c == '\'') quote = c;
            code += c;
        }
        if (i < line.size() && line.find("not shown", i) != std::string::npos) cur.Marked = true;
        if (i < line.size() && line.find("logged only", i) != std::string::npos) cur.LoggedOnly = true;
        cur.Text += code + " ";
        if (code.find_first_of(";{}") == std::string::npos) continue;
        out.push_back(cur);
        cur = {};
    }
    return out;
}

// Every what() under Root that may reach a person around the one path, as "unit:line".
std::vector<std::string> ShownAroundThePath(const fs::path& Root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string shown = fs::relative(e.path(), Root).generic_string();
        if (e.path().filename() == "FailureText.cpp") continue;
        for (const TStatement& st : Statements(e.path())) {
            if (st.Marked) continue;
            for (size_t at = st.Text.find("what()"); at != std::string::npos; at = st.Text.find("what()", at + 1)) {
                const bool member = (at >= 1 && st.Text[at - 1] == '.') || (at >= 2 && st.Text.compare(at - 2, 2, "->") == 0);
                if (!member || InLogCall(st.Text, at)) continue;
                out.push_back(shown + ":" + std::to_string(st.Line));
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The business layer's calls that put text before a person: the hub's boxes and the
// message hooks its units are handed.
const std::regex kMessageCall(R"(\b(MessageOk|MessageESC|MessageYesNo|MessageWait|SplashMessage|Tell|Say|Message|ReportError)\s*\()");

// The variable a what() at At is kept in ("why = e.what();", "FWhy += ... e.what()"), or "".
std::string KeptIn(const std::string& Block, size_t At) {
    size_t from = Block.find_last_of(";{}", At);
    from = from == std::string::npos ? 0 : from + 1;
    static const std::regex assign(R"(([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*\+?=[^=])");
    std::smatch m;
    const std::string head = Block.substr(from, At - from);
    return std::regex_search(head, m, assign) ? m[1].str() : std::string();
}

// Where the function holding the text at At ends: its braces close (a namespace's are not
// counted).
size_t FunctionEnd(const std::string& Text, size_t At) {
    std::vector<bool> counted;   // per open brace: whether it is a block (not a namespace)
    int depth = 0;
    static const std::regex space(R"(namespace(\s+\w+)?\s*$)");
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '{') {
            const size_t from = i >= 64 ? i - 64 : 0;
            const bool ns = std::regex_search(Text.substr(from, i - from), space);
            counted.push_back(!ns);
            depth += !ns;
        } else if (Text[i] == '}' && !counted.empty()) {
            depth -= counted.back();
            counted.pop_back();
            if (i > At && depth == 0) return i;
        }
    }
    return Text.size();
}

// The offset of a message call between From and To whose arguments hold the variable Name,
// or -1.
int ShownLater(const std::string& Text, size_t From, size_t To, const std::string& Name) {
    const std::regex word("\\b" + Name + "\\b");
    auto it = std::sregex_iterator(Text.begin() + static_cast<long>(From), Text.begin() + static_cast<long>(To), kMessageCall);
    for (; it != std::sregex_iterator(); ++it) {
        const size_t open = From + static_cast<size_t>(it->position(0) + it->length(0)) - 1;
        size_t close = open;
        for (int depth = 0; close < To; ++close) {
            if (Text[close] == '(') ++depth;
            else if (Text[close] == ')' && --depth == 0) break;
        }
        if (std::regex_search(Text.substr(open, close - open), word)) return static_cast<int>(From + it->position(0));
    }
    return -1;
}

// Every what() under Root (the business layer) in a catch block that puts a message before a
// person, outside a log call, as "unit:line". Elsewhere a what() is passed on (thrown again,
// kept as a posting's reason) and meets the screens' rule where it is shown.
std::vector<std::string> ToldAroundThePath(const fs::path& Root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h") || e.path().filename() == "FailureText.cpp") continue;
        const std::string shown = fs::relative(e.path(), Root).generic_string();
        // the file as one text, each statement starting on its line
        std::string text;
        std::vector<size_t> starts;   // offset of each statement
        std::vector<TStatement> statements = Statements(e.path());
        for (const TStatement& st : statements) {
            starts.push_back(text.size());
            text += st.Text + "\n";
        }
        const auto lineAt = [&](size_t At) {
            const size_t i = std::upper_bound(starts.begin(), starts.end(), At) - starts.begin() - 1;
            return i;
        };
        for (size_t c = text.find("catch"); c != std::string::npos; c = text.find("catch", c + 1)) {
            if ((c > 0 && IsWord(text[c - 1])) || (c + 5 < text.size() && IsWord(text[c + 5]))) continue;
            const size_t open = text.find('{', c);
            if (open == std::string::npos) break;
            size_t close = open;
            for (int depth = 0; close < text.size(); ++close) {
                if (text[close] == '{') ++depth;
                else if (text[close] == '}' && --depth == 0) break;
            }
            const std::string block = text.substr(open, close - open);
            const bool tells = std::regex_search(block, kMessageCall);
            for (size_t at = block.find("what()"); at != std::string::npos; at = block.find("what()", at + 1)) {
                const bool member = (at >= 1 && block[at - 1] == '.') || (at >= 2 && block.compare(at - 2, 2, "->") == 0);
                const TStatement& st = statements[lineAt(open + at)];
                if (!member || st.Marked || InLogCall(block, at)) continue;
                if (tells) {
                    out.push_back(shown + ":" + std::to_string(st.Line));
                    continue;
                }
                // kept in a variable: a message the function shows later must not carry it
                const std::string kept = KeptIn(block, at);
                if (kept.empty()) continue;
                const int later = ShownLater(text, close, FunctionEnd(text, close), kept);
                if (later >= 0) out.push_back(shown + ":" + std::to_string(statements[lineAt(later)].Line));
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The exception kinds FailureText takes for the engine's or the system's words (their text
// goes to the log): those IsEngineFailure names in its list, and every kind derived from
// one under Src, but for those it names as a person's words ("return false").
std::set<std::string> EngineKinds(const fs::path& Src) {
    const std::string unit = postest::ReadFile((Src / "bpl" / "shell" / "FailureText.cpp").string());
    const size_t from = unit.find("bool IsEngineFailure");
    const size_t to = unit.find("\n}", from);
    std::set<std::string> engine, person;
    static const std::regex cast(R"(dynamic_cast<const (E\w+)\*>)");
    std::istringstream body(unit.substr(from, to - from));
    for (std::string line; std::getline(body, line);) {
        if (line.find("return true") != std::string::npos) continue;   // the root: not the program's own
        std::set<std::string>& into = line.find("return false") != std::string::npos ? person : engine;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), cast); it != std::sregex_iterator(); ++it)
            into.insert((*it)[1].str());
    }
    std::map<std::string, std::string> parent;
    static const std::regex derived(R"(class\s+(E\w+)\s*(?:final\s*)?:\s*public\s+(E\w+))");
    for (const auto& e : fs::recursive_directory_iterator(Src)) {
        if (!e.is_regular_file() || e.path().extension() != ".h") continue;
        const std::string h = postest::ReadFile(e.path().string());
        if (h.find("public E") == std::string::npos) continue;
        for (auto it = std::sregex_iterator(h.begin(), h.end(), derived); it != std::sregex_iterator(); ++it)
            parent[(*it)[1].str()] = (*it)[2].str();
    }
    std::set<std::string> out = engine;
    for (const auto& [kind, up] : parent) {
        for (std::string k = kind; !k.empty() && !person.count(k); k = parent.count(k) ? parent[k] : std::string())
            if (engine.count(k)) {
                out.insert(kind);
                break;
            }
    }
    return out;
}

// What in a thrown text names a file, a host or the system's reason: the system's words
// (strerror and its kin, an error code's message()), a path (Path, FPath, path, FileName,
// Folder() ... a fs::path's string()) or a host.
const std::regex kPlaceOrReason(
    R"((strerror\s*\(|\.message\s*\(\s*\)|\b\w*(Path|path|PATH|FileName|Folder|Host|host)\b|\.string\s*\(\s*\)))");

// Every statement under Root that throws a business exception (any kind EngineKinds does not
// hold) whose text is built with a place or the system's reason, as "unit:line".
std::vector<std::string> ThrownWithAPlace(const fs::path& Root, const std::set<std::string>& Engine) {
    std::vector<std::string> out;
    static const std::regex thrown(R"(\bthrow\s+(E\w+)\s*[\({])");
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string shown = fs::relative(e.path(), Root).generic_string();
        for (const TStatement& st : Statements(e.path())) {
            if (st.LoggedOnly || st.Text.find("throw") == std::string::npos) continue;
            std::smatch m;
            if (!std::regex_search(st.Text, m, thrown) || Engine.count(m[1].str())) continue;
            const std::string args = m.suffix().str();
            if (std::regex_search(args, kPlaceOrReason)) out.push_back(shown + ":" + std::to_string(st.Line));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Each way an exception's text reaches a person is found; the log calls, the path and the
// marked lines are not.
TEST(FailureTextGuard, FindsAWhatShownAroundThePath) {
    postest::TTempDir dir;
    const fs::path ui = fs::path(dir.path()) / "ui";
    fs::create_directories(ui / "setup");
    std::ofstream(ui / "setup" / "Planted.cpp") << R"(
void TfPlanted::Save() {
    try {
        Post();
    } catch (const std::exception& e) {
        Tell(e.what(), "POS");
    }
    try {
        Post();
    } catch (const std::exception& ex) {
        TDM::BugTrack(std::string("TfPlanted.Save: ") + ex.what());
        if (PosGlobals) PosGlobals->MessageOk(std::string("The item could not be saved: ") +
                                              ex.what(), "Sorry");
    }
    try {
        Post();
    } catch (const EDbfError& e) {
        Why = e.what();
    } catch (const std::exception* e) {
        lStatus->setText(AnsiToQ(e->what()));
    }
}

void TfPlanted::Fine() {
    try {
        Post();
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->BugTrack(std::string("TfPlanted: ") + e.what());
        TCrashReporter::ReportError(Cp1252ToUtf8(std::string("Store: ") + e.what()));
        qWarning("failed: %s", e.what());
        FLinks.Log("Posting: " + std::string(e.what()));
        Tell(FailureText(e, "The item", "saved"), "POS");
        Say("The report was not printed: " + FailureReason(e, "The report was not printed"), "Sorry");
        gText = e.what();   // not shown: which failure was told
        TDM::BugTrack("Payment " + n + " is posted; its record stays // until the start: " +
                      e.what());
    }
}

void TfPlanted::Shown() {
    try {
        Post();
    } catch (const std::exception& e) {
        FJobs->ReportError(std::string("Update error: ") + e.what());
    }
}
)";
    fs::create_directories(ui / "services");
    std::ofstream(ui / "services" / "FailureText.cpp") << "std::string F(const std::exception& E) { return E.what(); }\n";
    EXPECT_EQ(ShownAroundThePath(ui), (std::vector<std::string>{"setup/Planted.cpp:12", "setup/Planted.cpp:18",
                                                                "setup/Planted.cpp:20", "setup/Planted.cpp:44",
                                                                "setup/Planted.cpp:6"}));
}

// The screens as they are: every exception's text a person may read goes through the path.
TEST(FailureTextGuard, NoScreenShowsAnExceptionsTextAroundThePath) {
    const fs::path ui = fs::path(postest::SourceDir()) / "src" / "ui";
    EXPECT_EQ(ShownAroundThePath(ui), std::vector<std::string>{});
}

// In the business layer, a what() in a catch block that shows a message is found unless a
// log call holds it; a block that only logs or passes the text on is not.
TEST(FailureTextGuard, FindsAWhatTheBusinessLayerTellsAroundThePath) {
    postest::TTempDir dir;
    const fs::path bpl = fs::path(dir.path()) / "bpl";
    fs::create_directories(bpl / "setup");
    std::ofstream(bpl / "setup" / "Planted.cpp") << R"(
void TPlanted::Send() {
    try {
        Upload();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Send: ") + e.what());
        Message(std::string("Sending error: ") + e.what(), "Send");
    }
    try {
        Upload();
    } catch (const std::exception& e) {
        const std::string text = "Could not open " + Name + ". " + e.what();
        if (hub.CommandLineMode) throw EDataModule(text);
        hub.MessageOk(text, "Table Error");
    }
    try {
        Upload();
    } catch (const std::exception& e) {
        FWhy = e.what();
        throw EPosError(std::string("Not sent: ") + e.what());
    }
    try {
        Upload();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Send: ") + e.what());
        Tell("Not sent: " + FailureReason(e, "Send"));
    }
}
)";
    EXPECT_EQ(ToldAroundThePath(bpl), (std::vector<std::string>{"setup/Planted.cpp:12", "setup/Planted.cpp:7"}));
}

// A text a catch block keeps and the function shows after it is found where it is shown; one
// the function only logs, or keeps for another, is not.
TEST(FailureTextGuard, FindsAKeptTextShownLater) {
    postest::TTempDir dir;
    const fs::path bpl = fs::path(dir.path()) / "bpl";
    fs::create_directories(bpl / "setup");
    std::ofstream(bpl / "setup" / "Kept.cpp") << R"(
namespace {
bool TKept::Send() {
    std::string reason;
    try {
        Upload();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!reason.empty()) {
        Log("Sent: no");
        hub.MessageOk("The file was not sent: " +
                      reason, "Send");
    }
    std::string why;
    try {
        Upload();
    } catch (const EPosError& e) {
        why = std::string("Not sent: ") + e.what();
    }
    TDM::BugTrack(why);
    Tell("The file was not sent. The details are in the log.");
    return true;
}
} // namespace

void TKept::Other() {
    std::string why;
    try {
        Upload();
    } catch (const std::exception& e) {
        FWhy[Name] = e.what();
    }
    Say("Sent: " + why);
}

void TKept::Shows() { Say(FWhy[Name]); }
)";
    EXPECT_EQ(ToldAroundThePath(bpl), std::vector<std::string>{"setup/Kept.cpp:12"});
}

// A business exception thrown with a path, a host or the system's reason in its text is
// found; the engine's and the system's kinds (their text goes to the log), a text handed to
// ThrowTold for the log, a place in a literal and a statement marked "logged only" are not.
TEST(FailureTextGuard, FindsABusinessExceptionThrownWithAPlace) {
    postest::TTempDir dir;
    const fs::path bpl = fs::path(dir.path()) / "bpl";
    fs::create_directories(bpl / "posting");
    std::ofstream(bpl / "posting" / "Thrown.cpp") << R"(
void TThrown::Write() {
    if (fd < 0) throw EZelGeneralError("Cannot write the posting journal " + FPath);
    if (rc != 0) throw EPosError("Cannot resolve " + host + ": " + gai_strerror(rc));
    if (ec) throw EZelGeneralError("Could not replace " + dbf + ": " +
                                   ec.message());
    if (!in) throw EClerk("Cannot open " + Folder() + "GUEST.DAT");
    if (bad) throw EFileError("Cannot create " + path + ": " + std::strerror(errno));
    if (bad) throw EDbfLocked(FPath, "record 6 is locked by another user");
    if (bad) ThrowTold("The posting journal could not be written.", "Cannot write " + FPath + ": " + std::strerror(errno));
    if (bad) throw EZelGeneralError("Quantity value too big for " + Name);
    if (bad) throw EPosError("Check the path and strerror( settings");
    if (bad) throw EZelGeneralError("Cannot write " + FPath);   // logged only: the runner tells its own words
    if (bad) throw EDataModule("Could not write the mirror file " + path + ": " + std::strerror(errno));
}
)";
    const fs::path src = fs::path(postest::SourceDir()) / "src";
    // the kinds listed, a kind derived from one (EDbfLocked from EDbfError from EDatabaseError),
    // not one named a person's words (ETableHeld) nor the business layer's
    const std::set<std::string> engine = EngineKinds(src);
    EXPECT_TRUE(engine.count("EFileError") && engine.count("EDbfLocked") && engine.count("EDataModule"));
    EXPECT_FALSE(engine.count("ETableHeld") || engine.count("EZelGeneralError") || engine.count("EPosError"));
    EXPECT_EQ(ThrownWithAPlace(bpl, engine), (std::vector<std::string>{"posting/Thrown.cpp:3", "posting/Thrown.cpp:4",
                                                                       "posting/Thrown.cpp:5", "posting/Thrown.cpp:7"}));
}

// The business layer and the screens as they are: no business exception carries a place or
// the system's reason to a person, but for the units listed (their statements by unit, so
// the list only shrinks as each is mended).
TEST(FailureTextGuard, NoBusinessExceptionIsThrownWithAPlace) {
    const fs::path src = fs::path(postest::SourceDir()) / "src";
    const std::set<std::string> engine = EngineKinds(src);
    std::vector<std::string> found = ThrownWithAPlace(src / "bpl", engine);
    for (const std::string& f : ThrownWithAPlace(src / "ui", engine)) found.push_back("ui/" + f);
    std::map<std::string, int> byUnit;
    for (const std::string& f : found) ++byUnit[f.substr(0, f.rfind(':'))];
    // still to be mended: the printers' job files and hosts, the
    // damaged posting's file (named for the manager with its folder)
    const std::map<std::string, int> left = {
        {"posting/ZelPostJournal.cpp", 2},
        {"print/PrinterPort.cpp", 2}, {"print/ZelCommDrv.cpp", 3},
    };
    EXPECT_EQ(byUnit, left) << ::testing::PrintToString(found);
}

// The business layer as it is: no message it shows carries an exception's text around the path.
TEST(FailureTextGuard, NoBusinessMessageShowsAnExceptionsTextAroundThePath) {
    const fs::path bpl = fs::path(postest::SourceDir()) / "src" / "bpl";
    EXPECT_EQ(ToldAroundThePath(bpl), std::vector<std::string>{});
}

// What a person reads of each kind of failure, and what the log gains: the business
// layer's words (a rule's, a clerk's, the data module's for a table held elsewhere) as they
// are; the engine's, the item cache's and the library's only in the log, the page's words
// shown; a record another terminal holds in plain words.
namespace fs = std::filesystem;

TEST(FailureText, EachKindOfFailureIsToldByItsOwnRule) {
    const std::string log = TDM::StatusFileName();
    const auto logged = [&] { return fs::exists(log) ? postest::ReadFile(log) : std::string(); };
    const std::string path = "/srv/store/offers.dbf";
    const std::string page = "The offer could not be saved. The details are in the log.";
    struct TCase {
        std::function<void()> raise;
        std::string shown, reason, logged;   // logged "": the log gains nothing
    };
    const TCase cases[] = {
        {[] { throw EZelGeneralError("Quantity value too big"); }, "Quantity value too big", "Quantity value too big", ""},
        {[] { throw EClerk("Clerk 7 has no right to refund"); }, "Clerk 7 has no right to refund",
         "Clerk 7 has no right to refund", ""},
        {[] { throw ETableHeld("Could not lock the table TRSUM100: another terminal has held it for 30 seconds."); },
         "Could not lock the table TRSUM100: another terminal has held it for 30 seconds.",
         "Could not lock the table TRSUM100: another terminal has held it for 30 seconds.", ""},
        {[&] { throw EOverflow("Value 999999.00 too wide for field DISC N(8,2) of " + path); }, page,
         "the details are in the log.", "Value 999999.00 too wide for field DISC N(8,2) of " + path},
        {[&] { throw EDbfError(path, "truncated header"); }, page, "the details are in the log.", path + ": truncated header"},
        {[&] { throw EDbfLocked(path, "record 6 is locked by another user"); },
         "The offer could not be saved: a record is in use at another terminal. Try again in a moment.",
         "a record is in use at another terminal. Try again in a moment.", path + ": record 6 is locked by another user"},
        {[] { throw EDataModule("Could not write the mirror file /srv/store/x.dat: No space left on device"); }, page,
         "the details are in the log.", "Could not write the mirror file /srv/store/x.dat: No space left on device"},
        {[] { throw EZelSQLError("SQL query failed: disk I/O error"); }, page, "the details are in the log.",
         "SQL query failed: disk I/O error"},
        {[] { throw std::runtime_error("basic_ios::clear: iostream error"); }, page, "the details are in the log.",
         "basic_ios::clear: iostream error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.shown + " / " + c.logged);
        try {
            c.raise();
        } catch (const std::exception& e) {
            const size_t before = logged().size();
            EXPECT_EQ(FailureText(e, "The offer", "saved"), c.shown);
            std::string added = logged().substr(before);
            EXPECT_EQ(added.find("The offer could not be saved: " + c.logged) != std::string::npos, !c.logged.empty())
                << added;
            if (c.logged.empty()) EXPECT_EQ(added, "");
            const size_t again = logged().size();
            EXPECT_EQ(FailureReason(e, "The report was not printed"), c.reason);
            added = logged().substr(again);
            EXPECT_EQ(added.find("The report was not printed: " + c.logged) != std::string::npos, !c.logged.empty())
                << added;
        }
    }
}

namespace {
// A loopback port nothing listens on.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}
} // namespace

// The business layer's units whose files, hosts and the system's reasons a person never
// reads: each real failure tells the unit's own words (shown as they are by FailureText),
// and the log gains the place and the reason.
TEST(FailureText, EachUnitTellsItsWordsAndLogsThePlace) {
    postest::TTempDir dir;
    const std::string folder = dir.path();
    const std::string log = TDM::StatusFileName();
    const auto logged = [&] { return fs::exists(log) ? postest::ReadFile(log) : std::string(); };
    const int port = ClosedPort();
    struct TCase {
        const char* unit;
        std::function<void()> fail;
        std::string told, logged;
    };
    fs::create_directories(folder + "/font.bin.new");   // the font's new copy cannot be made
    fs::create_directories(folder + "/pending.txt");    // no file to take for sending
    fs::create_directories(folder + "/POSTEXC.LOG");    // the back office's note cannot be written
    const TCase cases[] = {
        {"menu font", [&] { WriteMenuFont(folder + "/font.bin", TMenuFont{}); },
         "The menu font could not be saved. The details are in the log.", folder + "/font.bin: Is a directory"},
        {"ftp upload",
         [&] {
             TFtpClient ftp;   // the file is read before any connection is used
             ftp.Put(folder + "/missing.txt", "missing.txt", false);
         },
         "The file to send could not be read: nothing was sent. The details are in the log.", folder + "/missing.txt"},
        {"ftp server",
         [&] {
             TFtpClient ftp;
             ftp.RequireTls = false;
             ftp.Connect("127.0.0.1:" + std::to_string(port), "user", "pw");
             ftp.List();
         },
         "List / failed at the ftp server. The details are in the log.", std::to_string(port)},
        {"business-intelligence batch", [&] { BiTakeBatch(folder + "/pending.txt"); },
         "The business-intelligence file could not be opened: nothing was sent. The details are in the log.",
         folder + "/pending.txt\": Is a directory"},
        {"posting decision",
         [&] {
             TPostJournal j(folder + "/POSTJRNL.DAT");
             j.Decide("lost.1", true);
         },
         "No unfinished posting lost.1 is in the posting journal.", folder + "/POSTJRNL.DAT"},
        {"posting exceptions",
         [&] {
             TPostJournal j(folder + "/POSTJRNL.DAT");
             j.Exception("a step skipped");
         },
         "The posting's note for the back office (the posting exceptions) could not be written. The details are in the "
         "log.",
         folder + "/POSTEXC.LOG: Is a directory"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.unit);
        const size_t before = logged().size();
        try {
            c.fail();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_FALSE(IsEngineFailure(e));   // the business layer's words: shown as they are
            EXPECT_EQ(FailureText(e, "The job", "done"), c.told);
            EXPECT_EQ(std::string(e.what()).find(folder), std::string::npos);
            const std::string added = logged().substr(before);
            EXPECT_NE(added.find(c.told + " ("), std::string::npos) << added;
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        }
    }
}
