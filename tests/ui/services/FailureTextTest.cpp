// What a person reads when something fails, and its guard: an exception's text reaches a
// message box, a label or a variable a screen shows only through FailureText or
// FailureReason, which show the business layer's own words and send the engine's, the
// system's and the item cache's (a field's width, a table's full path) to the log. A
// source scan of src/ui: each what() must stand in the arguments of a log call, or on a
// line marked "not shown" (a failure compared, never shown); the two functions' own unit
// is passed over. In src/bpl the same holds in each catch block that shows a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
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
            if (!std::regex_search(block, kMessageCall)) continue;
            for (size_t at = block.find("what()"); at != std::string::npos; at = block.find("what()", at + 1)) {
                const bool member = (at >= 1 && block[at - 1] == '.') || (at >= 2 && block.compare(at - 2, 2, "->") == 0);
                const TStatement& st = statements[lineAt(open + at)];
                if (!member || st.Marked || InLogCall(block, at)) continue;
                out.push_back(shown + ":" + std::to_string(st.Line));
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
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
