#include "bpl/posting/ZelPostJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bpl/shell/FailureText.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxDbfIndex.h"

std::function<void(const std::string& Stage)> PostingStageHook;

namespace {

constexpr char kSep = '\xA6';
// The line put after a line a crash cut (see TPostJournal::Fd), and the "before" text of a
// step whose mark was that line (what followed its '?' is what was left of it).
constexpr const char* kCutMark = "X\xA6";
constexpr char kCutBefore = '?';
// The "before" text of a step whose marks a damaged journal may have lost (see "L").
constexpr const char* kLostBefore = "!";
bool IsCutMark(const std::string& Line) { return Line == kCutMark || Line == "X"; }   // itself cut: still the mark

void Stage(const std::string& Name) {
    if (PostingStageHook) PostingStageHook(Name);
}

// What a person reads when a file of the posting cannot be written: what became of the
// posting. The file and the system's reason go to the log.
constexpr const char* kNothingPosted =
    "The posting journal could not be written: nothing was posted and nothing was lost. Try again; the details "
    "are in the log.";
constexpr const char* kPartWay =
    "A file of the posting could not be written part way through it: what it holds is kept in the posting journal "
    "and completed at the next posting or start. The details are in the log.";
constexpr const char* kNotDecided =
    "The decision could not be written to the posting journal: decide again. The details are in the log.";
constexpr const char* kExceptionsNotWritten =
    "The posting's note for the back office (the posting exceptions) could not be written. The details are in the "
    "log.";
// The same for a journal line of that kind: an intent not whole was never applied.
const char* JournalTold(char Kind) {
    if (Kind == 'I' || Kind == 'C' || Kind == 'K') return kNothingPosted;
    if (Kind == 'U' || Kind == 'V' || Kind == 'R') return kNotDecided;
    return kPartWay;
}
std::string SystemReason(int Err) { return std::string(": ") + std::strerror(Err ? Err : EIO); }

std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (c == '%' || c == kSep || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t p = line.find(kSep, start);
        f.push_back(Unescape(std::string_view(line).substr(start, p == std::string::npos ? std::string::npos : p - start)));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return f;
}

std::string Join(std::initializer_list<std::string> parts) {
    std::string s;
    bool first = true;
    for (const auto& p : parts) {
        if (!first) s += kSep;
        s += Escape(p);
        first = false;
    }
    return s;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// A column's value as the step compares and adds it.
Currency ColumnValue(TDbfTable& t, const std::string& name) {
    TDbfField* f = t.FindField(name);
    return f ? f->AsCurrency() : Currency();
}

// A step naming a column its table lacks is a fault of the posting itself: it must stop
// the posting, never lose the value.
[[noreturn]] void NoColumn(TDbfTable& t, const std::string& Name) {
    throw EZelGeneralError("Posting: " + t.TableName() + " has no column " + Name + "; the sale is kept and not posted");
}

void SetColumn(TDbfTable& t, const TPostField& fd) {
    TDbfField* f = t.FindField(fd.Name);
    if (!f) NoColumn(t, fd.Name);
    if (fd.Op == 'm') {
        const Currency at = Currency::Parse(fd.Value);
        if (f->AsCurrency() < at) f->SetAsCurrency(at);
        return;
    }
    switch (f->DataType()) {
    case 'L': f->SetAsBoolean(fd.Value == "T"); break;
    case 'D':
        if (fd.Value.empty()) f->Clear();
        else f->SetAsString(fd.Value);
        break;
    case 'N':
    case 'F':
        if (fd.Value.empty()) f->Clear();
        else f->SetAsCurrency(Currency::Parse(fd.Value));
        break;
    default: f->SetAsString(fd.Value); break;
    }
}

bool IsNumericOp(char op) { return op == '+' || op == 'h'; }
// A chain step's take ('a' pays the column down, 'd' draws on it).
bool IsTakeOp(char op) { return op == 'a' || op == 'd'; }
// The columns whose values a "before" mark holds, in field order.
bool InBefore(char op) { return IsNumericOp(op) || IsTakeOp(op); }

std::string BeforeText(TDbfTable& t, const TPostStep& s) {
    std::string b;
    for (const auto& fd : s.Fields)
        if (InBefore(fd.Op)) {
            if (!b.empty()) b += ',';
            b += ColumnValue(t, fd.Name).ToString(4);
        }
    return b;
}

// The values a step leaves after it was written on Before ('h' columns as they were
// when they were not above 0).
std::string AfterText(const std::string& Before, const TPostStep& s) {
    std::string out;
    size_t pos = 0;
    for (const auto& fd : s.Fields) {
        if (!InBefore(fd.Op)) continue;
        size_t comma = Before.find(',', pos);
        Currency was = Currency::Parse(Before.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        pos = comma == std::string::npos ? Before.size() : comma + 1;
        Currency add = IsTakeOp(fd.Op) ? Currency() : Currency::Parse(fd.Value);
        if (fd.Op == 'h' && was <= Currency()) add = {};
        if (!out.empty()) out += ',';
        out += (was + add).ToString(4);
    }
    return out;
}

// "Start;Cap" of a take field.
void TakeArgs(const std::string& Value, Currency& Start, Currency& Cap) {
    const size_t semi = Value.find(';');
    Start = Currency::Parse(Value.substr(0, semi));
    Cap = semi == std::string::npos ? Start : Currency::Parse(Value.substr(semi + 1));
}

// What a take field takes from a column holding Col while the chain holds Holds.
Currency Take(char Op, Currency Col, Currency Cap, Currency Holds) {
    Currency t = std::min(Col, Cap);
    if (Op == 'a') t = std::min(t, Holds);
    return t > Currency() ? t : Currency();
}

// The values of a "before" mark ("=1.0000,2.0000"; an older journal's without "=").
std::vector<Currency> BeforeValues(const std::string& Before) {
    std::vector<Currency> out;
    if (Before.empty() || Before[0] == '#' || Before[0] == '@') return out;
    const std::string text = Before[0] == '=' ? Before.substr(1) : Before;
    for (size_t pos = 0; pos < text.size();) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        Currency v;
        if (!Currency::TryParse(text.substr(pos, comma - pos), v)) return {};
        out.push_back(v);
        pos = comma + 1;
    }
    return out;
}

// The posting's chain as the steps before Upto left it, from their "before" marks: what
// it holds and what each take took. A step with no mark (never written, or its record
// gone) took nothing.
struct TChain {
    bool Started = false;
    Currency Holds;
    std::vector<Currency> Took;
    void Start(Currency s) {
        if (!Started) Holds = s;
        Started = true;
    }
    Currency Apply(char Op, Currency Col, Currency Cap) {
        const Currency t = Take(Op, Col, Cap, Holds);
        Took.push_back(t);
        Holds = Op == 'a' ? Holds - t : Holds + t;
        return t;
    }
};

TChain ChainBefore(const TPostingState& P, size_t Upto) {
    TChain c;
    for (size_t j = 0; j < Upto && j < P.Steps.size(); ++j) {
        const std::vector<Currency> before = BeforeValues(P.Before[j]);
        size_t k = 0;
        for (const auto& f : P.Steps[j].Fields) {
            if (!InBefore(f.Op)) continue;
            if (IsTakeOp(f.Op)) {
                Currency start, cap;
                TakeArgs(f.Value, start, cap);
                c.Start(start);
                if (k < before.size()) c.Apply(f.Op, before[k], cap);
                else c.Took.push_back(Currency());
            }
            ++k;
        }
    }
    return c;
}

// An append's chain fields as the values they stand for ('R' left out when not above 0).
TPostStep ResolveChain(const TPostStep& S, const TPostingState& P, size_t i) {
    if (std::none_of(S.Fields.begin(), S.Fields.end(), [](const TPostField& f) { return TPostStep::ChainOp(f.Op); }))
        return S;
    const TChain c = ChainBefore(P, i);
    TPostStep r = S;
    r.Fields.clear();
    for (const auto& f : S.Fields) {
        if (f.Op == 'r' || f.Op == 'R') {
            const Currency holds = c.Started ? c.Holds : Currency::Parse(f.Value);
            if (f.Op == 'R' && !(holds > Currency())) continue;
            r.Fields.push_back({'=', f.Name, holds.ToString(4)});
        } else if (f.Op == 't') {
            // "-k": the take logged negative (a credit drawn on)
            const bool negative = !f.Value.empty() && f.Value[0] == '-';
            const size_t k = std::stoul(f.Value.substr(negative ? 1 : 0));
            const Currency took = k < c.Took.size() ? c.Took[k] : Currency();
            r.Fields.push_back({'=', f.Name, (negative ? -took : took).ToString(4)});
        } else {
            r.Fields.push_back(f);
        }
    }
    return r;
}

} // namespace

std::string MessageId(const std::string& PostingId, size_t Step) { return PostingId + "/" + std::to_string(Step); }

bool FitsNumericField(Currency Value, int Width, int Decimals) {
    std::string text = Value.ToString(std::min(std::max(Decimals, 0), 4));
    if (Decimals > 4) text += std::string(static_cast<size_t>(Decimals - 4), '0');
    return static_cast<int>(text.size()) <= Width;
}

// ---- steps

TPostStep TPostStep::Negated() const {
    TPostStep s = *this;
    for (auto& f : s.Fields)
        if (IsNumericOp(f.Op)) f.Value = (-Currency::Parse(f.Value)).ToString(4);
    return s;
}

Currency TPostStep::Amount(const std::string& Name) const {
    for (const auto& f : Fields)
        if (IsNumericOp(f.Op) && f.Name == Name) return Currency::Parse(f.Value);
    return {};
}

std::string SerialiseStep(const TPostStep& s) {
    std::string out = Join({std::string(1, static_cast<char>(s.Kind)), s.Table, s.Tag, s.Key, s.KeyField,
                            std::to_string(s.RecNo), s.Desc, s.DescIfNew ? "1" : "0", s.Queueable ? "1" : "0"});
    for (const auto& f : s.Fields) out += kSep + Join({std::string(1, f.Op), f.Name, f.Value});
    return out;
}

TPostStep ParseStep(const std::string& Text) {
    auto f = Split(Text);
    if (f.size() < 9 || (f.size() - 9) % 3 != 0 || f[0].size() != 1) throw EConvertError("Not a posting step: " + Text);
    TPostStep s;
    s.Kind = static_cast<TPostKind>(f[0][0]);
    if (std::string("TASNXMF").find(f[0][0]) == std::string::npos) throw EConvertError("Not a posting step: " + Text);
    s.Table = f[1];
    s.Tag = f[2];
    s.Key = f[3];
    s.KeyField = f[4];
    s.RecNo = static_cast<uint32_t>(std::stoul(f[5]));
    s.Desc = f[6];
    s.DescIfNew = f[7] == "1";
    s.Queueable = f[8] == "1";
    for (size_t i = 9; i < f.size(); i += 3) {
        if (f[i].size() != 1) throw EConvertError("Not a posting step: " + Text);
        s.Fields.push_back({f[i][0], f[i + 1], f[i + 2]});
    }
    return s;
}

// ---- the journal file

TPostJournal::TPostJournal(std::string Path) : FPath(Path.empty() ? JoinPath(TerminalDir(), "POSTJRNL.DAT") : std::move(Path)) {}

TPostJournal::~TPostJournal() { CloseFd(); }

int TPostJournal::Fd() {
    if (FFd >= 0) return FFd;
    struct stat st {};
    if (::stat(FPath.c_str(), &st) != 0 && errno == ENOENT) Fresh();
    FFd = ::open(FPath.c_str(), O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (FFd < 0) ThrowTold(JournalTold(FKind), "Cannot write the posting journal " + FPath + SystemReason(errno));
    ::fchmod(FFd, 0600);   // voucher numbers and debtor accounts
    // a cut last line stays one line of its own, marked as cut: what follows is never read
    // into it, and it is read as cut ever after
    if (::fstat(FFd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(FFd, &last, 1, st.st_size - 1) == 1 && last != '\n' &&
            !WriteAllFd(FFd, "\n" + std::string(kCutMark) + "\n")) {
            const int err = errno;
            CloseFd();
            ThrowTold(JournalTold(FKind), "Cannot write the posting journal " + FPath + SystemReason(err));
        }
    }
    return FFd;
}

void TPostJournal::CloseFd() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

void TPostJournal::Release() {
    if (FHolds > 0 && --FHolds == 0) CloseFd();
}

void TPostJournal::Write(const std::string& Line, bool Sync) {
    FKind = Line.empty() ? 0 : Line[0];
    const int fd = Fd();
    std::string l = Line + "\n";
    // a failed write is cut back: a line cut by an error is never read as a crash's
    struct stat st {};
    const off_t size = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    auto fail = [this, fd, size](const std::string& Why) {
        const std::string reason = SystemReason(errno);
        if (size >= 0 && ::ftruncate(fd, size) != 0) {
            // the error below tells what happened
        }
        CloseFd();
        ThrowTold(JournalTold(FKind), Why + reason);
    };
    const char* p = l.data();
    size_t left = l.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write the posting journal " + FPath);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // an intent or mark not on the disk must not let the posting go on as if it were
    if (Sync && ::fdatasync(fd) != 0) fail("Cannot write the posting journal " + FPath + " to the disk");
    if (FHolds == 0) CloseFd();
}

std::string TPostJournal::NewId(const std::string& TransNum) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return Trim(TransNum) + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + "." +
           std::to_string(ticks % 1000000007);
}

std::string TPostJournal::Begin(const std::string& TransNum, const std::string& What, const std::vector<TPostStep>& Steps,
                                std::string Id, bool Whole) {
    const std::string id = Id.empty() ? NewId(TransNum) : std::move(Id);
    std::string block = "I" + std::string(1, kSep) + Join({id, TransNum, What, std::to_string(Steps.size())});
    for (size_t i = 0; i < Steps.size(); ++i)
        block += "\nP" + std::string(1, kSep) + Join({id, std::to_string(i)}) + kSep + SerialiseStep(Steps[i]);
    if (Whole) block += "\nC" + std::string(1, kSep) + Escape(id);
    Write(block);
    return id;
}
void TPostJournal::Complete(const std::string& Id) { Write("C" + std::string(1, kSep) + Escape(Id)); }

void TPostJournal::MarkBefore(const std::string& Id, size_t Step, const std::string& Before) {
    // on the disk before the write it guards: a resume without it would write that again
    Write("B" + std::string(1, kSep) + Join({Id, std::to_string(Step), Before}));
}
void TPostJournal::MarkDone(const std::string& Id, size_t Step) {
    Write("D" + std::string(1, kSep) + Join({Id, std::to_string(Step)}), false);
}
void TPostJournal::MarkQueued(const std::string& Id, size_t Step) {
    Write("Q" + std::string(1, kSep) + Join({Id, std::to_string(Step)}));
}
void TPostJournal::MarkHeld(const std::string& Id, size_t Step, const std::string& Row) {
    Write("H" + std::string(1, kSep) + Join({Id, std::to_string(Step)}) + kSep + Row);
}
void TPostJournal::End(const std::string& Id) { Write("E" + std::string(1, kSep) + Escape(Id)); }

void TPostJournal::Decide(const std::string& Id, bool Written) {
    for (const auto& p : Read()) {
        if (p.Id != Id || p.Ended) continue;
        for (size_t i = 0; i < p.Mark.size(); ++i)
            if (p.Mark[i] == 'B') {
                if (Written) MarkDone(Id, i);
                else Write("U" + std::string(1, kSep) + Join({Id, std::to_string(i)}));
            }
        Write("V" + std::string(1, kSep) + Escape(Id));
        return;
    }
    ThrowTold("No unfinished posting " + Id + " is in the posting journal.", FPath);
}

void TPostJournal::SetAsidePosting(const std::string& Id) { Write("R" + std::string(1, kSep) + Escape(Id)); }

std::string TPostJournal::ExceptionPath() const {
    const size_t slash = FPath.rfind('/');
    return (slash == std::string::npos ? std::string() : FPath.substr(0, slash + 1)) + "POSTEXC.LOG";
}

void TPostJournal::Exception(const std::string& Text) {
    int fd = ::open(ExceptionPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        ThrowTold(kExceptionsNotWritten, "Cannot write the posting exceptions " + ExceptionPath() + SystemReason(errno));
    // read by people: UTF-8, the steps' 0xA6 separators as "¦"
    const std::string line = Cp1252ToUtf8(Text) + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const int err = errno;
    ::fdatasync(fd);
    ::close(fd);
    if (!ok) ThrowTold(kExceptionsNotWritten, "Cannot write the posting exceptions " + ExceptionPath() + SystemReason(err));
}

void TPostJournal::Sync() {
    FKind = 'D';
    const bool ok = ::fdatasync(Fd()) == 0;
    const int err = errno;
    if (!ok || FHolds == 0) CloseFd();
    if (!ok) ThrowTold(kPartWay, "Cannot write the posting journal " + FPath + " to the disk" + SystemReason(err));
}

std::vector<TPostingState> TPostJournal::Read() const {
    std::string damage;
    return Read(damage);
}

std::string TPostJournal::Damage() const {
    std::string damage;
    Read(damage);
    return damage;
}

namespace {
// The posting id of a journal line (its first field), empty when it has none whole.
std::string LineId(const std::string& Line) {
    if (Line.size() < 2 || Line[1] != kSep) return {};
    const size_t end = Line.find(kSep, 2);
    if (end == std::string::npos) return {};
    try {
        return Unescape(std::string_view(Line).substr(2, end - 2));
    } catch (const std::exception&) {
        return {};
    }
}
}  // namespace

namespace {
TPostingState* FindPosting(std::vector<TPostingState>& Out, const std::string& Id) {
    for (auto it = Out.rbegin(); it != Out.rend(); ++it)
        if (it->Id == Id) return &*it;
    return nullptr;
}
}  // namespace

// The last line a crash cut (the write in flight): read as what it can only have been.
void TPostJournal::ReadCutLine(std::vector<TPostingState>& Out, const std::string& Line) {
    const char kind = Line[0];
    const std::string id = LineId(Line);
    TPostingState* p = FindPosting(Out, id);
    std::vector<std::string> f;
    try {
        if (Line.size() > 2) f = Split(Line.substr(2));
    } catch (const std::exception&) {
        f.clear();
    }
    const auto intentCut = [&](TPostingState& q) {
        q.Damage = "its record was cut before it was whole (" + std::to_string(q.Steps.size()) + " of " +
                   std::to_string(q.Mark.size()) + " steps): nothing of it was posted";
    };
    switch (kind) {
    case 'D': case 'E': case 'Q': case 'U': case 'V': case 'R': case 'K': case 'X': case 'H':
        // never written: the step it ends is judged from its marks and the rows
        return;
    case 'C':
        // the id alone follows: what is left of it starts the id of the intent it ends
        if (!p) {
            const std::string left = Line.size() > 2 ? Line.substr(2) : std::string();
            for (auto it = Out.rbegin(); it != Out.rend() && !p; ++it)
                if (!it->Complete && it->Id.compare(0, left.size(), left) == 0) p = &*it;
        }
        // every step whole: only the intent's end was cut
        if (p && !p->Complete && p->Steps.size() == p->Mark.size()) {
            p->Complete = true;
            return;
        }
        if (p) intentCut(*p);
        return;
    case 'P':
        if (p && !p->Complete) {
            intentCut(*p);
            return;
        }
        break;
    case 'I': {
        // a tendered sale whose intent was cut: told, never dropped
        TPostingState q;
        q.Id = f.empty() ? std::string() : f[0];
        if (q.Id.empty() && Line.size() > 2) q.Id = Line.substr(2);
        if (f.size() >= 2) q.TransNum = f[1];
        q.Damage = "its record was cut before it was whole: nothing of it was posted";
        Out.push_back(std::move(q));
        return;
    }
    case 'B':
        if (p && f.size() >= 2) {
            size_t i = 0;
            try {
                i = std::stoul(f[1]);
            } catch (const std::exception&) {
                break;
            }
            if (i >= p->Mark.size()) break;
            // the guarded write comes after the mark's sync: what the step wrote is judged
            // from its pending mark or the rows (see ApplyStep)
            if (p->Mark[i] != 'D') {
                p->Mark[i] = 'B';
                p->Before[i] = kCutBefore + (f.size() >= 3 ? f[2] : std::string());
            }
            return;
        }
        break;
    default: break;
    }
    // what it was cannot be told: it belongs to the posting in flight, the last one open
    if (p && !p->Ended) {
        if (p->Damage.empty()) p->Damage = "its last line is cut";
        return;
    }
    for (auto it = Out.rbegin(); it != Out.rend(); ++it)
        if (!it->Ended) {
            if (it->Damage.empty()) it->Damage = "the journal's last line is cut";
            return;
        }
}

std::vector<TPostingState> TPostJournal::Read(std::string& Whole) const {
    std::vector<TPostingState> out;
    Whole.clear();
    std::ifstream in(FPath, std::ios::binary);
    if (!in) return out;   // none yet
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    // never empty once made (see Fd): emptied, every posting it held is unknown
    if (text.empty()) {
        Whole = "it is empty";
        return out;
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    const bool lastCut = text.back() != '\n';
    auto find = [&](const std::string& id) { return FindPosting(out, id); };
    // A line that cannot be read damages its posting, or, when it names none that is
    // known, every posting begun before it: a step it guarded may have been written.
    size_t wholeUpTo = 0;
    auto damaged = [&](TPostingState* p, const std::string& why) {
        if (p && p->Damage.empty()) p->Damage = why;
        if (!p) {
            if (Whole.empty()) Whole = why;
            wholeUpTo = out.size();
        }
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || IsCutMark(line)) continue;   // a blank line guards nothing
        const bool cut = n + 1 == lines.size() ? lastCut : IsCutMark(lines[n + 1]);
        if (cut) {
            ReadCutLine(out, line);
            continue;
        }
        const std::string where = "line " + std::to_string(n + 1) + " cannot be read";
        if (line.size() < 2 || line[1] != kSep) {
            damaged(find(LineId(line)), where);
            continue;
        }
        try {
            char kind = line[0];
            if (kind == 'K') continue;   // the file's first line
            std::string rest = line.substr(2);
            auto f = Split(rest);
            if (kind == 'I' && f.size() == 4) {
                TPostingState p;
                p.Id = f[0];
                p.TransNum = f[1];
                p.What = f[2];
                size_t n = std::stoul(f[3]);
                p.Mark.assign(n, 0);
                p.Before.assign(n, {});
                p.Held.assign(n, {});
                out.push_back(std::move(p));
                continue;
            }
            TPostingState* p = f.empty() ? nullptr : find(f[0]);
            if (!p) {
                damaged(nullptr, where);
                continue;
            }
            if (kind == 'P' && f.size() >= 2) {
                size_t pos = rest.find(kSep);
                pos = rest.find(kSep, pos + 1);
                if (std::stoul(f[1]) == p->Steps.size() && p->Steps.size() < p->Mark.size())
                    p->Steps.push_back(ParseStep(rest.substr(pos + 1)));
                else
                    damaged(p, where);
            } else if (kind == 'C') {
                p->Complete = p->Steps.size() == p->Mark.size();
            } else if (kind == 'E') {
                p->Ended = true;
            } else if (kind == 'R') {
                p->Ended = true;   // a manager set it aside: nothing more of it is posted
                p->Damage.clear();
            } else if (kind == 'H' && f.size() >= 3) {
                const size_t i = std::stoul(f[1]);
                if (i < p->Held.size() && p->Held[i].empty()) p->Held[i] = rest.substr(rest.find(kSep, rest.find(kSep) + 1) + 1);
            } else if (kind == 'L' && f.size() >= 2) {
                const size_t i = std::stoul(f[1]);
                if (i >= p->Mark.size()) {
                    damaged(p, where);
                    continue;
                }
                // a "before" mark kept stands (it is judged from its pending mark already)
                if (p->Mark[i] != 'D' && !(p->Mark[i] == 'B' && !p->Before[i].empty())) p->Before[i] = kLostBefore;
                if (p->Mark[i] != 'D') p->Mark[i] = 'B';
            } else if (kind == 'V') {
                p->Damage.clear();   // a manager decided on what was damaged before
            } else if (kind == 'U' && f.size() >= 2) {
                const size_t i = std::stoul(f[1]);
                if (i < p->Mark.size() && p->Mark[i] != 'D') {
                    p->Mark[i] = 0;
                    p->Before[i].clear();
                }
            } else if ((kind == 'B' || kind == 'D' || kind == 'Q') && f.size() >= 2) {
                size_t i = std::stoul(f[1]);
                if (i >= p->Mark.size()) {
                    damaged(p, where);
                    continue;
                }
                if (kind == 'B' && f.size() >= 3) p->Before[i] = f[2];
                if (p->Mark[i] != 'D') p->Mark[i] = kind;
            } else {
                damaged(p, where);
            }
        } catch (const std::exception&) {
            damaged(find(LineId(line)), where);
        }
    }
    if (!Whole.empty())
        for (size_t k = 0; k < wholeUpTo && k < out.size(); ++k)
            if (!out[k].Ended && out[k].Damage.empty()) out[k].Damage = Whole;
    return out;
}

std::vector<TPostingState> TPostJournal::Unfinished() const {
    std::vector<TPostingState> out;
    for (auto& p : Read())
        if ((p.Complete || !p.Damage.empty()) && !p.Ended) out.push_back(std::move(p));
    return out;
}

void TPostJournal::Compact() {
    std::string damage;
    for (const auto& p : Read(damage))
        // a damaged one is kept for the manager; one begun and not whole until a resume
        // took back its claims
        if (!p.Ended && (p.Complete || !p.Damage.empty() || p.Steps.size() == p.Mark.size())) return;
    if (!damage.empty()) return;
    struct stat st {};
    if (::stat(FPath.c_str(), &st) == 0 && st.st_size == 3) return;   // its first line alone already
    FKind = 'K';
    Fresh();
}

// A journal holding only its first line, put in place whole (a cut or empty file is
// damage, never a journal).
void TPostJournal::Fresh() {
    CloseFd();
    const std::string tmp = FPath + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) ThrowTold(JournalTold(FKind), "Cannot write the posting journal " + tmp + SystemReason(errno));
    const std::string first = "K" + std::string(1, kSep) + "\n";
    const bool ok = WriteAllFd(fd, first) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), FPath.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        ThrowTold(JournalTold(FKind), "Cannot write the posting journal " + FPath + SystemReason(err));
    }
}

void TPostJournal::SetAside(const std::string& Suffix, const std::vector<TPostingState>& Keep,
                            const std::set<std::string>& Lost) {
    CloseFd();
    struct stat st {};
    if (::stat(FPath.c_str(), &st) != 0) return;
    std::string aside = FPath + "." + Suffix;
    for (int n = 2; ::stat(aside.c_str(), &st) == 0; ++n) aside = FPath + "." + Suffix + "-" + std::to_string(n);
    const std::string s(1, kSep);
    std::string text = "K" + s + "\n";
    for (const TPostingState& p : Keep) {
        text += "I" + s + Join({p.Id, p.TransNum, p.What, std::to_string(p.Steps.size())}) + "\n";
        for (size_t i = 0; i < p.Steps.size(); ++i)
            text += "P" + s + Join({p.Id, std::to_string(i)}) + kSep + SerialiseStep(p.Steps[i]) + "\n";
        text += "C" + s + Escape(p.Id) + "\n";
        for (size_t i = 0; i < p.Steps.size(); ++i) {
            if (!p.Before[i].empty()) text += "B" + s + Join({p.Id, std::to_string(i), p.Before[i]}) + "\n";
            if (p.Mark[i] == 'D' || p.Mark[i] == 'Q') text += std::string(1, p.Mark[i]) + s + Join({p.Id, std::to_string(i)}) + "\n";
            if (p.Mark[i] != 'D' && Lost.count(p.Id)) text += "L" + s + Join({p.Id, std::to_string(i)}) + "\n";
        }
    }
    // The old file is kept under its new name before the new one takes its place: a crash
    // between leaves the damaged journal where it was (decided again), never no journal.
    const std::string tmp = FPath + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && WriteAllFd(fd, text) && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok || ::link(FPath.c_str(), aside.c_str()) != 0 || ::rename(tmp.c_str(), FPath.c_str()) != 0) {
        const std::string why = SystemReason(errno);
        ::unlink(tmp.c_str());
        ThrowTold("The damaged posting journal could not be set aside: it stays as it was. The details are in the log.",
                  "Cannot set the posting journal " + FPath + " aside" + why);
    }
}

// ---- shared files

namespace {

bool OnTable(const TPostStep& s) { return s.Kind != TPostKind::Message && s.Kind != TPostKind::File; }
// A step that changes a record in place, under its lock and a pending mark.
bool RowStep(const TPostStep& s) { return s.Kind == TPostKind::Total || s.Kind == TPostKind::Add || s.Kind == TPostKind::Set; }

bool LockWholeWithin(int fd, int WaitMs) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    for (;;) {
        if (::fcntl(fd, F_SETLK, &fl) == 0) return true;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ReadAt(int fd, int64_t Offset, size_t Size) {
    std::string b(Size, '\0');
    size_t got = 0;
    while (got < Size) {
        const ssize_t n = ::pread(fd, b.data() + got, Size - got, static_cast<off_t>(Offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    b.resize(got);
    return b;
}

// "K7POS_MYOB.txt" -> "K7POS_MYOB-20261215.txt" (then "-2" ...), a name not taken yet.
std::string DatedName(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    size_t dot = Path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = Path.size();
    const std::string stem = Path.substr(0, dot) + "-" + FormatDateTime("yyyymmdd", TClock::Now());
    const std::string ext = Path.substr(dot);
    std::string name = stem + ext;
    struct stat st {};
    for (int n = 2; ::stat(name.c_str(), &st) == 0; ++n) name = stem + "-" + std::to_string(n) + ext;
    return name;
}

} // namespace

bool AppendSharedFile(const std::string& Path, const std::string& Header, const std::string& Text, int WaitMs,
                      int64_t Resume, const std::function<void(int64_t Offset)>& Before, std::string& Error) {
    for (int reopen = 0;; ++reopen) {
        const int fd = ::open(Path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            Error = Path + ": " + std::strerror(errno);
            return false;
        }
        if (!LockWholeWithin(fd, WaitMs)) {
            Error = Path + ": locked by another program";
            ::close(fd);
            return false;
        }
        // renamed by another terminal between our open and our lock: the new file is the one
        if (!SameFile(fd, Path) && reopen < 10) {
            ::close(fd);
            continue;
        }
        struct stat st {};
        ::fstat(fd, &st);
        const int64_t size = st.st_size;
        if (Resume >= 0 && Resume < size && ReadAt(fd, Resume, Text.size()) == Text) {
            ::close(fd);
            return true;   // written before the interruption
        }
        std::string head;
        if (size > 0 && !Header.empty()) {
            const std::string first = ReadAt(fd, 0, Header.size() + 2);
            if (first != Header + "\r\n") {
                // rows of another layout under this header would be misread: start a new file
                const std::string aside = DatedName(Path);
                const bool moved = ::rename(Path.c_str(), aside.c_str()) == 0;
                const std::string why = std::strerror(errno);
                ::close(fd);
                if (!moved) ThrowTold(kPartWay, "Cannot rename " + Path + " to " + aside + ": " + why);
                continue;
            }
        }
        if (size == 0 && !Header.empty()) head = Header + "\r\n";
        if (Before) Before(size + static_cast<int64_t>(head.size()));
        const bool ok = WriteAllFd(fd, head + Text) && ::fdatasync(fd) == 0;
        const std::string why = std::strerror(errno);
        if (!ok) {
            if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                // nothing more to do: the error below tells what happened
            }
            ::close(fd);
            ThrowTold(kPartWay, "Cannot write " + Path + ": " + why);
        }
        ::close(fd);
        return true;
    }
}

// ---- pending steps

// The pending marks of one table's rows, the file locked while a step uses it. A line:
//   state id step rec column before after [column before after ...]
// (the posting journal's separators and escapes); state 'P' pending, 'W' written, 'N' not
// written, 'x' gone. The before and after texts are the column's stored bytes.
class TPendingSteps {
public:
    struct TLine {
        size_t At = 0;   // offset of the state byte
        char State = 0;
        std::string Id;
        size_t Step = 0;
        uint32_t Rec = 0;
        std::vector<std::string> Cols;   // column, before, after ...
    };

    // Opened (Create: made when missing), locked and read; closed when destroyed.
    TPendingSteps(std::string Path, bool Create) : FPath(std::move(Path)), FCreate(Create) { Lock(); }
    ~TPendingSteps() {
        if (FFd >= 0) ::close(FFd);
    }
    TPendingSteps(const TPendingSteps&) = delete;
    TPendingSteps& operator=(const TPendingSteps&) = delete;

    const std::string& Path() const { return FPath; }

    // Kept open over a run of steps, the file is locked only while a step uses it. Other
    // terminals write it in between: Lock reads it again and takes what they changed (a
    // state byte changed in place, marks added at the end; anything else reads it whole).
    void Lock() {
        struct stat st {};
        for (int reopen = 0;; ++reopen) {
            if (FFd < 0) {
                FFd = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC | (FCreate ? O_CREAT : 0), 0666);
                if (FFd < 0) {
                    if (errno == ENOENT && !FCreate) return;
                    ThrowTold(kPartWay, "Posting: cannot open " + FPath + SystemReason(errno));
                }
                FText.clear();
                Lines.clear();
            }
            // Waited for in the kernel, woken as soon as it is free: a holder only reads and
            // writes this file (the innermost lock, never held while waiting for another),
            // while it holds a record lock that other terminals want.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            int rc;
            while ((rc = ::fcntl(FFd, F_SETLKW, &fl)) != 0 && errno == EINTR) {
            }
            if (rc != 0) {
                const std::string why = std::strerror(errno);
                ::close(FFd);
                FFd = -1;
                ThrowTold(kPartWay, "Posting: cannot lock " + FPath + ": " + why);
            }
            // compacted by another terminal before our lock: the new file is the one
            if (SameFile(FFd, FPath) || reopen >= 10) break;
            ::close(FFd);
            FFd = -1;
        }
        if (::fstat(FFd, &st) != 0) {
            const std::string why = std::strerror(errno);
            Unlock();
            ThrowTold(kPartWay, "Posting: cannot read " + FPath + ": " + why);
        }
        std::string now = ReadAt(FFd, 0, static_cast<size_t>(st.st_size));
        now.erase(now.rfind('\n') == std::string::npos ? 0 : now.rfind('\n') + 1);   // a cut tail never was
        const size_t known = FText.size();
        const bool kept = now.size() >= known && TakeStates(now);
        FText = std::move(now);
        if (!kept) Lines.clear();
        Parse(kept ? known : 0);
    }
    void Unlock() {
        if (FFd < 0) return;
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(FFd, F_SETLK, &fl);
    }
    // Unlocks when it goes (an error included).
    class TLocked {
    public:
        explicit TLocked(TPendingSteps& P) : FP(&P) { P.Lock(); }
        ~TLocked() { Release(); }
        void Release() {
            if (FP) FP->Unlock();
            FP = nullptr;
        }
        TLocked(const TLocked&) = delete;
        TLocked& operator=(const TLocked&) = delete;
    private:
        TPendingSteps* FP;
    };

    bool Found() const { return FFd >= 0; }

    // The lines' new states in one write; an empty file when every mark is gone.
    void SetStates(const std::vector<TLine*>& Which, char State) {
        if (Which.empty()) return;
        size_t lo = FText.size(), hi = 0;
        for (TLine* l : Which) {
            l->State = State;
            FText[l->At] = State;
            lo = std::min(lo, l->At);
            hi = std::max(hi, l->At);
        }
        size_t dead = 0;
        for (const auto& l : Lines) dead += l.State == 'x';
        if (dead == Lines.size()) {
            DbfBeforeWrite(FPath, TDbfWriteKind::Truncate);
            if (::ftruncate(FFd, 0) != 0) ThrowTold(kPartWay, "Posting: cannot write " + FPath + SystemReason(errno));
            FText.clear();
            Lines.clear();
            return;
        }
        DbfBeforeWrite(FPath);
        const std::string span = FText.substr(lo, hi - lo + 1);
        if (::pwrite(FFd, span.data(), span.size(), static_cast<off_t>(lo)) != static_cast<ssize_t>(span.size()))
            ThrowTold(kPartWay, "Posting: cannot write " + FPath + SystemReason(errno));
        // a settled answer stands before the settler changes the record ('x' only tidies)
        if (State != 'x' && ::fdatasync(FFd) != 0)
            ThrowTold(kPartWay, "Posting: cannot write " + FPath + " to the disk" + SystemReason(errno));
        if (State == 'x' && dead >= 64 && dead * 2 >= Lines.size()) Compact();   // the object's last use
    }

    // A new pending mark, at the end of the file (cut back when the write fails).
    // State 'H': the row held for a manager's decision on a damaged posting.
    void Add(const std::string& Id, size_t Step, uint32_t Rec, const std::vector<std::string>& Cols, char State = 'P') {
        std::string line(1, State);
        for (const std::string& f : std::vector<std::string>{Id, std::to_string(Step), std::to_string(Rec)})
            line += kSep + Escape(f);
        for (const std::string& f : Cols) line += kSep + Escape(f);
        line += '\n';
        const off_t size = static_cast<off_t>(FText.size());
        DbfBeforeWrite(FPath);
        // the mark reaches the disk before the record it guards is written
        if (::pwrite(FFd, line.data(), line.size(), size) != static_cast<ssize_t>(line.size()) || ::fdatasync(FFd) != 0) {
            const std::string why = std::strerror(errno);
            if (::ftruncate(FFd, size) != 0) {
                // the error below tells what happened; a cut line is never read as a mark
            }
            ThrowTold(kPartWay, "Posting: cannot write " + FPath + ": " + why);
        }
        FText += line;
        Lines.push_back({static_cast<size_t>(size), State, Id, Step, Rec, Cols});
    }

    // The hold of another posting on record Rec; null when none.
    const TLine* HeldBy(uint32_t Rec, const std::string& Except) const {
        for (const auto& l : Lines)
            if (l.State == 'H' && l.Rec == Rec && l.Id != Except) return &l;
        return nullptr;
    }

    // The last mark of a posting's step; null when it has none. Its hold is none, nor a gone
    // line without columns: a hold released (or the mark of a step that writes no column,
    // which writing again leaves as it is).
    const TLine* Mark(const std::string& Id, size_t Step) const {
        for (auto it = Lines.rbegin(); it != Lines.rend(); ++it)
            if (it->Id == Id && it->Step == Step && it->State != 'H' && !(it->State == 'x' && it->Cols.empty()))
                return &*it;
        return nullptr;
    }

    std::vector<TLine> Lines;

private:
    // Many gone marks beside a few that wait: the waiting ones in a new file, renamed into
    // place under the lock (a terminal that opened the old file sees it moved and reopens).
    void Compact() {
        std::string text;
        for (const auto& l : Lines)
            if (l.State != 'x') text += FText.substr(l.At, FText.find('\n', l.At) - l.At + 1);
        const std::string tmp = FPath + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return;   // the marks stay where they are
        DbfBeforeWrite(tmp);
        const bool ok = WriteAllFd(fd, text);   // kept by the disk cache as the marks are
        ::close(fd);
        if (!ok || ::rename(tmp.c_str(), FPath.c_str()) != 0) ::unlink(tmp.c_str());
    }

    // The marks from offset At on.
    void Parse(size_t At) {
        for (size_t at = At; at < FText.size();) {
            const size_t end = FText.find('\n', at);
            try {
                const auto f = Split(FText.substr(at, end - at));
                if (f.size() >= 4 && f[0].size() == 1 && (f.size() - 4) % 3 == 0) {
                    TLine l;
                    l.At = at;
                    l.State = f[0][0];
                    l.Id = f[1];
                    l.Step = std::stoul(f[2]);
                    l.Rec = static_cast<uint32_t>(std::stoul(f[3]));
                    l.Cols.assign(f.begin() + 4, f.end());
                    Lines.push_back(std::move(l));
                }
            } catch (const std::exception&) {
                // not a mark (a bad escape or number): left as it is
            }
            at = end + 1;
        }
    }
    // Whether Now holds the text read before with at most some marks' states changed (taken
    // into Lines); false when anything else differs.
    bool TakeStates(const std::string& Now) {
        const char* was = FText.data();
        const char* now = Now.data();
        const size_t n = FText.size();
        for (size_t at = 0; at < n;) {
            const size_t d = static_cast<size_t>(std::mismatch(was + at, was + n, now + at).first - was);
            if (d >= n) break;
            const auto l = std::lower_bound(Lines.begin(), Lines.end(), d, [](const TLine& x, size_t o) { return x.At < o; });
            if (l == Lines.end() || l->At != d) return false;
            l->State = now[d];
            at = d + 1;
        }
        return true;
    }

    std::string FPath;
    bool FCreate = false;
    int FFd = -1;
    std::string FText;
};

namespace {

// The columns a row step writes, with their stored bytes in the current record.
std::vector<std::string> RowImage(TDbfTable& t, const TPostStep& s) {
    std::vector<std::string> out;
    for (const auto& fd : s.Fields) {
        if (std::find(out.begin(), out.end(), fd.Name) != out.end()) continue;
        TDbfField* f = t.FindField(fd.Name);
        if (!f) NoColumn(t, fd.Name);
        out.push_back(fd.Name);
        out.emplace_back(f->RawText());
    }
    return out;
}

// Settles the pending marks of record Rec, read afresh under its lock: since every writer
// settles before it writes, the row still holds one mark's before or after image. Mine: a
// step deciding afresh (it never wrote), whose own earlier marks need no answer.
void SettleOn(TPendingSteps& p, TDbfTable& t, uint32_t Rec, const std::function<void(const std::string&)>& Log,
              const std::string& MineId = {}, size_t MineStep = 0) {
    std::vector<TPendingSteps::TLine*> written, notWritten;
    for (auto& l : p.Lines) {
        if (l.State != 'P' || l.Rec != Rec) continue;
        if (!MineId.empty() && l.Id == MineId && l.Step == MineStep) continue;
        bool isBefore = true, isAfter = true;
        for (size_t k = 0; k + 2 < l.Cols.size(); k += 3) {
            TDbfField* f = t.FindField(l.Cols[k]);
            const std::string now = f ? std::string(f->RawText()) : std::string();
            isBefore = isBefore && now == l.Cols[k + 1];
            isAfter = isAfter && now == l.Cols[k + 2];
        }
        if (!isAfter && !isBefore && Log)
            Log("Posting: " + t.TableName() + " record " + std::to_string(Rec) + " was changed by another program after posting " +
                l.Id + " was interrupted at step " + std::to_string(l.Step) + "; taken as written");
        (isAfter || !isBefore ? written : notWritten).push_back(&l);
    }
    p.SetStates(written, 'W');
    p.SetStates(notWritten, 'N');
}

} // namespace

std::string PendingStepsPath(const TDbfTable& t) {
    const std::string& f = t.FileName();
    const size_t slash = f.rfind('/'), dot = f.rfind('.');
    return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? f : f.substr(0, dot)) + ".PND";
}

namespace {
// "Posting stopped: ..." when record Rec is held for a manager's decision on another
// posting's damage (see TPostRunner::Hold); empty when it is not.
std::string HeldText(const TPendingSteps& p, const TDbfTable& t, uint32_t Rec, const std::string& Except) {
    const TPendingSteps::TLine* h = p.HeldBy(Rec, Except);
    if (!h) return {};
    return "Posting stopped: " + t.TableName() + " record " + std::to_string(Rec) +
           " waits for a manager's decision on the damaged posting of sale " + h->Id.substr(0, h->Id.find('.'));
}
}  // namespace

void SettlePendingSteps(TDbfTable& t, uint32_t Rec, const std::function<void(const std::string&)>& Log) {
    TPendingSteps p(PendingStepsPath(t), false);
    if (!p.Found()) return;
    SettleOn(p, t, Rec, Log);
    // every writer of a row a damaged posting may still have to write waits as a posting does
    const std::string held = HeldText(p, t, Rec, {});
    if (!held.empty()) throw EZelGeneralError(held + ". Nothing was written; try again once that is decided.");
}

Currency PendingIncrease(TDbfTable& t, uint32_t Rec, const std::vector<std::string>& Columns) {
    return PendingMoves(t, Rec, Columns, false);
}
Currency PendingDecrease(TDbfTable& t, uint32_t Rec, const std::vector<std::string>& Columns) {
    return PendingMoves(t, Rec, Columns, true);
}

Currency PendingMoves(TDbfTable& t, uint32_t Rec, const std::vector<std::string>& Columns, bool Down) {
    Currency sum;
    TPendingSteps p(PendingStepsPath(t), false);
    if (!p.Found()) return sum;
    // the last mark of each step on the row: an earlier one (a claim) was superseded by it
    std::map<std::pair<std::string, size_t>, const TPendingSteps::TLine*> last;
    for (const auto& l : p.Lines)
        if (l.Rec == Rec && l.State != 'H' && !(l.State == 'x' && l.Cols.empty())) last[{l.Id, l.Step}] = &l;
    for (const auto& [step, l] : last) {
        if (l->State != 'N' && l->State != 'P') continue;   // written, or gone with its posting
        for (size_t k = 0; k + 2 < l->Cols.size(); k += 3) {
            if (std::find(Columns.begin(), Columns.end(), l->Cols[k]) == Columns.end()) continue;
            Currency before, after;
            const std::string b = Trim(l->Cols[k + 1]), a = Trim(l->Cols[k + 2]);
            if ((!b.empty() && !Currency::TryParse(b, before)) || (!a.empty() && !Currency::TryParse(a, after)))
                ThrowTold("The posting's mark on " + t.TableName() + " record " + std::to_string(Rec) +
                              " cannot be read: nothing was written. The details are in the log.",
                          "Posting: the pending mark of " + l->Id + " in " + p.Path() + " cannot be read");
            if (Down ? after < before : after > before) sum += (after - before).Abs();
        }
    }
    return sum;
}

std::set<int64_t> CounterClaims(TDbfTable& t, uint32_t Rec, const std::string& Column) {
    std::set<int64_t> taken;
    TPendingSteps p(PendingStepsPath(t), false);
    if (!p.Found()) return taken;
    TDbfField* f = t.FindField(Column);
    if (!f) NoColumn(t, Column);
    const int64_t now = f->AsInteger();
    std::vector<TPendingSteps::TLine*> passed;
    for (auto& l : p.Lines) {
        if (l.State == 'x' || l.Rec != Rec || l.Cols.size() != 3 || l.Cols[0] != Column) continue;
        int64_t next = 0;
        try {
            next = std::stoll(Trim(l.Cols[2]));
        } catch (const std::exception&) {
            continue;   // not a number: no claim
        }
        if (next - 1 < now) passed.push_back(&l);
        else taken.insert(next - 1);
    }
    p.SetStates(passed, 'x');
    return taken;
}

// ---- applying steps

TPostRunner::TPostRunner(TPostJournal& Journal, TLinks Links) : FJournal(Journal), FLinks(std::move(Links)) {}
TPostRunner::~TPostRunner() = default;

TPendingSteps& TPostRunner::Pending(const TDbfTable& t) {
    const std::string path = PendingStepsPath(t);
    for (const auto& p : FPending)
        if (p->Path() == path) return *p;
    FPending.push_back(std::make_unique<TPendingSteps>(path, true));
    FPending.back()->Unlock();
    return *FPending.back();
}

TDbfTable& TPostRunner::Open(const std::string& Name) {
    TDbfTable* t = FLinks.Table(Name);
    if (!t) throw EZelGeneralError("Posting: no table " + Name);
    if (!t->Active()) {
        FLinks.OpenClose(Name, true);
        FOpened.push_back(Name);
    }
    return *t;
}

void TPostRunner::CloseOpened() {
    for (auto it = FOpened.rbegin(); it != FOpened.rend(); ++it) {
        try {
            TDbfTable* t = FLinks.Table(*it);
            if (t && t->Active()) {
                const bool synced = t->State() == TDataSetState::Browse &&
                                    std::find(FSynced.begin(), FSynced.end(), t) != FSynced.end();
                if (t->State() != TDataSetState::Browse) t->Cancel();
                t->Unlock();
                if (!synced) t->Flush();
            }
            FLinks.OpenClose(*it, false);
        } catch (const std::exception& e) {
            if (FLinks.Log) FLinks.Log("Posting: closing " + *it + ": " + e.what());
        }
    }
    FOpened.clear();
    FSynced.clear();
    FPending.clear();
}

namespace {

std::set<std::string> EndingPostings(const std::string& Folder);

// The record of an Add/Set/Delete step, checked to be the one planned.
// The planned record while it still holds the step's key; else the record holding it now
// (the table was packed since the posting was planned). false when none does.
bool GoToRecord(TDbfTable& t, const TPostStep& s) {
    auto holds = [&] { return s.KeyField.empty() || Trim(t.FieldByName(s.KeyField).AsString()) == Trim(s.Key); };
    if (s.RecNo >= 1 && s.RecNo <= t.RecordCount()) {
        t.GoTo(s.RecNo);
        if (holds()) return true;
    }
    if (s.KeyField.empty()) return false;
    for (t.First(); !t.Eof(); t.Next())
        if (holds()) return true;
    return false;
}

bool SameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The record number of an append noted as "#N" before it was written; 0 for other marks.
uint32_t AppendedAt(const std::string& Before) {
    if (Before.size() < 2 || Before[0] != '#') return 0;
    return static_cast<uint32_t>(std::stoul(Before.substr(1)));
}

// Notes the table's next append number in the journal, under the header lock.
class TNoteAppend {
public:
    TNoteAppend(TDbfTable& t, std::function<void(uint32_t)> note) : FTable(t) { t.BeforeAppendAt = std::move(note); }
    ~TNoteAppend() { FTable.BeforeAppendAt = nullptr; }
    TNoteAppend(const TNoteAppend&) = delete;
    TNoteAppend& operator=(const TNoteAppend&) = delete;
private:
    TDbfTable& FTable;
};

bool SameValue(TDbfField& f, const std::string& v) {
    switch (f.DataType()) {
    case 'N':
    case 'F': return v.empty() ? f.AsCurrency().IsZero() : f.AsCurrency() == Currency::Parse(v);
    case 'L': return f.AsBoolean() == (v == "T");
    case 'C': return Trim(f.AsString()) == Trim(v);
    default: return true;   // dates and memos are not compared
    }
}

// Whether record n is this append step's record: it holds the step's key (the key is the
// sale's, so no other terminal wrote it there); other columns that differ are logged.
bool HoldsAppend(TDbfTable& t, uint32_t n, const TPostStep& s, const std::function<void(const std::string&)>& log) {
    if (n == 0 || n > t.RecordCount()) return false;
    t.GoTo(n);
    if (!s.KeyField.empty()) {
        TDbfField* key = t.FindField(s.KeyField);
        if (!key || Trim(key->AsString()) != Trim(s.Key)) return false;
    }
    for (const auto& fd : s.Fields) {
        TDbfField* f = fd.Op == '=' ? t.FindField(fd.Name) : nullptr;
        if (f && !SameValue(*f, fd.Value) && log)
            log("Posting: " + t.TableName() + " record " + std::to_string(n) + " holds " + Trim(f->AsString()) +
                " in " + fd.Name + " where the interrupted append wrote " + fd.Value);
    }
    return true;
}

// A set step that changes its own key (a renumbering) and was written before a crash cut
// its mark: its record no longer holds the key but holds every value the step sets.
bool KeySetBefore(TDbfTable& t, const TPostStep& s) {
    if (s.KeyField.empty() || s.RecNo < 1 || s.RecNo > t.RecordCount()) return false;
    t.GoTo(s.RecNo);
    if (Trim(t.FieldByName(s.KeyField).AsString()) == Trim(s.Key)) return false;
    bool setsKey = false;
    for (const auto& f : s.Fields) {
        TDbfField* col = t.FindField(f.Name);
        if (f.Op != '=' || !col || !SameValue(*col, f.Value)) return false;
        setsKey = setsKey || f.Name == s.KeyField;
    }
    return setsKey;
}

// The running-totals row of Key found by reading every record (0: none), for a key its
// index does not hold.
uint32_t UnindexedRow(TDbfTable& t, const std::string& Key) {
    const std::string want = Key.substr(0, 1) + Trim(Key.substr(1));
    const uint32_t n = t.RecordCount();
    for (uint32_t r = 1; r <= n; ++r) {
        t.GoTo(r);
        if (!t.Deleted() && t.FieldByName("CATEG").AsString() + Trim(t.FieldByName("NUMBR").AsString()) == want) return r;
    }
    return 0;
}

uint32_t CountKey(TDbfTable& t, const TPostStep& s) {
    uint32_t n = 0;
    const std::string key = Trim(s.Key);
    if (!s.Tag.empty() && NtxFindTag(t, s.Tag) >= 0) {
        const std::string keep = NtxActiveTag(t);
        NtxSelectTag(t, s.Tag);
        if (NtxFindKey(t, s.Key, false, false))
            for (; !t.Eof() && Trim(t.FieldByName(s.KeyField).AsString()) == key; t.Next()) ++n;
        NtxSelectTag(t, keep);
        return n;
    }
    for (t.First(); !t.Eof(); t.Next())
        if (Trim(t.FieldByName(s.KeyField).AsString()) == key) ++n;
    return n;
}

// Whether every field of a step raises a number to at least its value (a counter).
bool RaisesOnly(const TPostStep& S) {
    return !S.Fields.empty() && std::all_of(S.Fields.begin(), S.Fields.end(), [](const TPostField& f) { return f.Op == 'm'; });
}

// A step's "before" mark made again from its pending mark's before images (column,
// before, after ...); false when a column is missing or no amount.
bool BeforeFromMark(const TPostStep& S, const std::vector<std::string>& Cols, std::string& Out) {
    Out = "=";
    bool first = true;
    for (const auto& f : S.Fields) {
        if (!InBefore(f.Op)) continue;
        size_t k = 0;
        while (k + 2 < Cols.size() && Cols[k] != f.Name) k += 3;
        Currency v;   // a blank number is 0
        if (k + 2 >= Cols.size() || (!Trim(Cols[k + 1]).empty() && !Currency::TryParse(Trim(Cols[k + 1]), v))) return false;
        if (!first) Out += ',';
        Out += v.ToString(4);
        first = false;
    }
    return true;
}

} // namespace

std::string TPostRunner::KeyNow(const TPostStep& S, const TPostingState& P) {
    if (!FLinks.KeyNow || S.KeyField.empty()) return {};
    const std::string now = Trim(FLinks.KeyNow(S, P));
    if (now.empty() || now == Trim(S.Key)) return {};
    if (FToldMoved.insert(P.Id).second)
        FJournal.Exception("Transaction posting " + P.Id + " (" + Trim(P.TransNum) + ", " + P.What + "): " +
                           Trim(S.Key) + " is " + now + " now (changed at some terminal since it was planned): "
                           "what is left of it goes to " + now + ".");
    return now;
}

bool TPostRunner::AtMovedRow(TDbfTable& t, const TPostStep& S, const TPostingState& P) {
    if (S.KeyField.empty() || S.RecNo < 1 || S.RecNo > t.RecordCount()) return false;
    t.GoTo(S.RecNo);
    const std::string held = Trim(t.FieldByName(S.KeyField).AsString());
    if (t.Deleted() || held.empty() || held == Trim(S.Key)) return false;
    const std::string now = KeyNow(S, P);
    // a key as another writer spells it: card numbers are the same in any case
    if (now.empty() || !SameLetters(now, held)) return false;
    if (FLinks.Log)
        FLinks.Log("Posting: " + t.TableName() + " record " + std::to_string(S.RecNo) + " holds " + held + " for " +
                   Trim(S.Key) + " now, as posting " + P.Id + " names it; its step follows the row");
    return true;
}

bool TPostRunner::AtRowNow(TDbfTable& t, const TPostStep& S, const TPostingState& P) {
    TPostStep m = S;
    m.Key = KeyNow(S, P);
    return !m.Key.empty() && GoToRecord(t, m);
}

EDamagedPosting TPostRunner::Damaged(const TPostingState& P, size_t i, const std::string& What) const {
    return EDamagedPosting(P.TransNum, FJournal.Path(), What + " (step " + std::to_string(i) + ", " + P.Steps[i].Table + ")");
}

bool TPostRunner::ApplyStep(TPostingState& P, size_t i) {
    const std::string& Id = P.Id;
    const TPostStep& S = P.Steps[i];
    // a step keeps what it noted even when a later try found its record locked
    const std::string noted = P.Before[i];
    const std::string* Before = noted.empty() ? nullptr : &noted;
    if (S.Kind == TPostKind::Message) {
        // the posting and step name the message, so the outbox and the server take it once
        if (FLinks.Message) FLinks.Message(S.Key + kSep + MessageId(Id, i));
        return true;
    }
    // its "before" mark was the line a crash cut (see TPostJournal::ReadCutLine)
    const bool cutMark = Before && !Before->empty() && (*Before)[0] == kCutBefore;
    // its marks may have been a line a damaged journal lost (see "L")
    const bool lostMark = Before && *Before == kLostBefore;
    if (S.Kind == TPostKind::File && cutMark) throw Damaged(P, i, "the journal's mark of where its text went is cut");
    if (S.Kind == TPostKind::File && lostMark)
        throw Damaged(P, i, "the journal's mark of where its text went may have been lost with a damaged line");
    if (S.Kind == TPostKind::File) return ApplyFile(Id, i, S, Before);
    TDbfTable& t = Open(S.Table);
    // an append's record number, journalled under the header lock before it is written
    const auto noteAppend = [&](uint32_t n) {
        FJournal.MarkBefore(Id, i, "#" + std::to_string(n));
        P.Before[i] = "#" + std::to_string(n);
    };
    auto lock = [&]() {
        if (FLinks.Lock(t) || FLinks.Lock(t)) return true;
        if (S.Queueable) {
            if (FLinks.Log)
                FLinks.Log("Posting: " + t.TableName() + " record " + std::to_string(t.RecNo()) +
                           " stays locked by another terminal; queued for a later posting (" + Id + ")");
            FJournal.MarkQueued(Id, i);
            ++FQueued;
            return false;
        }
        throw EZelGeneralError("The record " + std::to_string(t.RecNo()) + " of " + t.TableName() +
                               " stays locked by another terminal. The sale is kept and will be posted "
                               "at the next sale or start.");
    };

    // A damaged posting's row: nothing writes it until a manager decides. The record is
    // unlocked; false: queued; else thrown.
    const auto stopHeld = [&](const std::string& Why, uint32_t Rec) {
        t.RUnlock(Rec);
        if (S.Queueable) {
            if (FLinks.Log) FLinks.Log(Why + "; step " + std::to_string(i) + " of " + Id + " queued");
            FJournal.MarkQueued(Id, i);
            ++FQueued;
            return false;
        }
        throw EZelGeneralError(Why + ". This sale is kept and is posted once that is decided (a manager decides "
                               "at the terminal of that sale: Utilities, \"Stopped Postings\").");
    };

    switch (S.Kind) {
    case TPostKind::Append: {
        // the chain's amounts as the steps before this one decided them
        TPostStep A = ResolveChain(S, P, i);
        // its key changed since it was planned (a member renumbered): the record goes under
        // the key as it is now; one this posting appended before holds either
        const std::string now = KeyNow(S, P);
        if (!now.empty()) {
            A.Key = now;
            for (auto& f : A.Fields)
                if (f.Name == S.KeyField) f.Value = now;
        }
        if (cutMark || lostMark) {
            // the record comes after its number's sync: no record of the key but those this
            // posting's earlier steps appended, it was not written
            uint32_t earlier = 0;
            for (size_t j = 0; j < i; ++j)
                earlier += P.Steps[j].Kind == TPostKind::Append && P.Steps[j].Table == S.Table &&
                           P.Steps[j].Tag == S.Tag && P.Steps[j].Key == S.Key;
            if (CountKey(t, A) > earlier)
                throw Damaged(P, i, "the journal's record number of its " + t.TableName() + " record is " +
                                        (cutMark ? "cut" : "perhaps lost with a damaged line"));
            Before = nullptr;
        }
        if (Before && !Before->empty()) {
            if (AppendedAt(*Before)) {
                // the record number was noted under the header lock: it was written when
                // that record holds this step's key; its index entries may still be missing
                const uint32_t n = AppendedAt(*Before);
                if (HoldsAppend(t, n, A, FLinks.Log) || (!now.empty() && HoldsAppend(t, n, S, nullptr))) {
                    t.EnsureIndexed(n);
                    t.EnsureCounted();   // flushed with the table, before the done-mark
                    break;
                }
            } else if (CountKey(t, S) > static_cast<uint32_t>(std::stoul(*Before))) {
                break;  // a journal of an older version: written before the crash
            }
        }
        TNoteAppend note(t, noteAppend);
        if (FLinks.Append) {
            FLinks.Append(S.Table, A.Fields);
            Stage("write:" + S.Table);
            break;
        }
        t.Append();
        try {
            for (const auto& f : A.Fields) SetColumn(t, f);
            t.Post();
        } catch (...) {
            if (t.State() != TDataSetState::Browse) t.Cancel();
            throw;
        }
        Stage("write:" + S.Table);
        break;
    }
    case TPostKind::Message:
    case TPostKind::File:   // a shared file's step is applied above
        break;
    case TPostKind::Delete: {
        if (!GoToRecord(t, S) || t.Deleted()) break;
        if (!lock()) return false;
        const uint32_t rec = t.RecNo();
        {
            TPendingSteps& pending = Pending(t);
            TPendingSteps::TLocked held(pending);
            const std::string why = HeldText(pending, t, rec, Id);
            held.Release();
            if (!why.empty() && !stopHeld(why, rec)) return false;
        }
        t.Delete();
        t.RUnlock(rec);
        Stage("write:" + S.Table);
        break;
    }
    case TPostKind::Set:
    case TPostKind::Add:
    case TPostKind::Total: {
        bool created = false;
        const uint32_t rowAt = Before ? AppendedAt(*Before) : 0;
        if (rowAt) Before = nullptr;   // the row's number, not its values: nothing added yet
        if (S.Kind == TPostKind::Total) {
            if (rowAt && rowAt <= t.RecordCount()) {
                // a row this step appended before the crash, perhaps not in the index yet
                t.GoTo(rowAt);
                const std::string key = t.FieldByName("CATEG").AsString() + Trim(t.FieldByName("NUMBR").AsString());
                if (key == S.Key.substr(0, 1) + Trim(S.Key.substr(1))) {
                    t.EnsureIndexed(rowAt);
                    t.EnsureCounted();
                }
            }
            if (!NtxFindKey(t, S.Key, true)) {
                // appended under the table lock, looked for again once it is held, so two
                // terminals never add the same row
                if (!t.FLockWithin(30000)) throw EZelGeneralError("The running totals stay locked by another terminal");
                try {
                    uint32_t lost = 0;
                    if (NtxFindKey(t, S.Key, true)) {
                        // added meanwhile
                    } else if ((lost = UnindexedRow(t, S.Key)) != 0) {
                        // appended by a terminal a crash stopped before its index entries: they
                        // are added, never a second row of the key
                        t.EnsureIndexed(lost);
                        t.EnsureCounted();
                    } else {
                        TNoteAppend note(t, noteAppend);
                        t.Append();
                        t.FieldByName("CATEG").SetAsString(S.Key.substr(0, 1));
                        t.FieldByName("NUMBR").SetAsString(S.Key.substr(1));
                        if (!S.Desc.empty()) t.FieldByName("DESCRIP").SetAsString(S.Desc);
                        t.Post();
                        created = true;
                    }
                } catch (...) {
                    if (t.State() != TDataSetState::Browse) t.Cancel();
                    t.Unlock();
                    throw;
                }
                t.Unlock();
                NtxFindKey(t, S.Key, true);
            }
        } else if (S.Kind == TPostKind::Set && KeySetBefore(t, S)) {
            break;
        } else if (!AtMovedRow(t, S, P) && !AtRowNow(t, S, P) && !GoToRecord(t, S)) {
            // an item or stock record deleted since: its figures cannot be kept, and must
            // not keep the sale's lines, totals and header from being posted
            FJournal.Exception("Transaction posting " + Id + ": no record of " + t.TableName() + " holds " + Trim(S.Key) +
                               " any more; step " + std::to_string(i) + " (" + SerialiseStep(S) + ") skipped");
            if (FLinks.Log) FLinks.Log("Posting: no record of " + t.TableName() + " holds " + Trim(S.Key) + "; step skipped");
            break;
        }
        if (!lock()) return false;
        const uint32_t rec = t.RecNo();
        try {
            t.Refresh();
            bool numeric = false;
            for (const auto& f : S.Fields) numeric = numeric || IsNumericOp(f.Op);
            if (Before && !Before->empty() && (*Before)[0] != '=' && !cutMark && !lostMark && numeric) {
                // a journal of an older version: written already when the values are no
                // longer those it found
                const std::string now = BeforeText(t, S);
                if (now != *Before) {
                    if (now != AfterText(*Before, S) && FLinks.Log)
                        FLinks.Log("Posting: " + t.TableName() + " record " + std::to_string(rec) +
                                   " changed since the interrupted posting " + Id + "; step " + std::to_string(i) +
                                   " taken as written");
                    t.RUnlock(rec);
                    break;
                }
            }
            // Other terminals' interrupted writes to this row are settled before it changes;
            // this step's own pending mark goes in before the record is written. Only work
            // in memory is done while the file is held.
            TPendingSteps& pending = Pending(t);
            TPendingSteps::TLocked held(pending);
            // no before-mark: the step never wrote, and its own marks are a claim or a try a
            // kill stopped before the record (superseded below)
            const bool fresh = !Before;
            SettleOn(pending, t, rec, FLinks.Log, fresh ? Id : std::string(), i);
            const std::string heldWhy = HeldText(pending, t, rec, Id);
            if (!heldWhy.empty()) {
                held.Release();
                if (!stopHeld(heldWhy, rec)) return false;
            }
            if (Before && !Before->empty() && ((*Before)[0] == '=' || cutMark || lostMark)) {
                // caught between its before-mark and its done-mark: its pending mark,
                // settled now or by whoever locked the row first, says whether it was written
                const TPendingSteps::TLine* mark = pending.Mark(Id, i);
                if (mark && mark->State == 'W') {
                    // a cut before-mark: what the row held is in the pending mark
                    std::string noted;
                    if ((cutMark || lostMark) && !BeforeFromMark(S, mark->Cols, noted)) {
                        held.Release();
                        t.RUnlock(rec);
                        throw Damaged(P, i, "its before-mark is cut and its pending mark in " + pending.Path() +
                                                " cannot be read");
                    }
                    if (cutMark || lostMark) P.Before[i] = noted;
                    held.Release();
                    t.RUnlock(rec);
                    break;
                }
                // A counter's raise never lowers: written again whatever became of its mark
                // (another terminal's claim tidies a passed one away). A cut mark of a new
                // total row's number: the pending mark came after it.
                // A lost mark of a posting that keeps its pending marks until it ends: with no
                // mark of the step, it never reached its write (unless the posting was ending).
                const bool again =
                    RaisesOnly(S) ||
                    (cutMark && S.Kind == TPostKind::Total && (Before->size() < 2 || (*Before)[1] != '=')) ||
                    (lostMark && !mark && KeepsMarksToEnd(P.What) &&
                     !EndingPostings(std::filesystem::path(pending.Path()).parent_path().string()).count(Id));
                if (lostMark && mark && mark->State != 'P' && mark->State != 'N') {
                    held.Release();
                    t.RUnlock(rec);
                    throw Damaged(P, i, "its marks may have been lost with a damaged line and its pending mark in " +
                                            pending.Path() + " was cleared");
                }
                if (!mark && !again) {
                    // the before-mark is written only once the pending mark is on the disk:
                    // a mark that cannot be read is never taken as "not written"
                    held.Release();
                    t.RUnlock(rec);
                    throw EDamagedPosting(P.TransNum, pending.Path(),
                                          "its pending mark for " + t.TableName() + " record " + std::to_string(rec) +
                                              " (step " + std::to_string(i) + ") is missing or cannot be read");
                }
                if (mark && mark->State == 'P' && FLinks.Log)   // on another record: the table was packed since
                    FLinks.Log("Posting: " + t.TableName() + " was packed since posting " + Id + " was interrupted; step " +
                               std::to_string(i) + " written again");
            }
            held.Release();
            // not written: decided now, on the row as this lock holds it
            const std::string before = "=" + BeforeText(t, S);
            P.Before[i] = before;
            TChain chain;
            if (std::any_of(S.Fields.begin(), S.Fields.end(), [](const TPostField& f) { return IsTakeOp(f.Op); }))
                chain = ChainBefore(P, i);
            std::vector<Currency> values;
            for (const auto& f : S.Fields) {
                if (!InBefore(f.Op)) continue;
                TDbfField* col = t.FindField(f.Name);
                if (!col) NoColumn(t, f.Name);
                Currency cur = col->AsCurrency();
                Currency add;
                if (IsTakeOp(f.Op)) {
                    Currency start, cap;
                    TakeArgs(f.Value, start, cap);
                    chain.Start(start);
                    add = -chain.Apply(f.Op, cur, cap);
                } else {
                    add = Currency::Parse(f.Value);
                }
                if (f.Op == 'h' && cur <= Currency()) add = {};
                Currency next = cur + add;
                if (!add.IsZero() && !FitsNumericField(next, col->Size(), col->Decimals())) {
                    std::string text = "The sum " + next.ToString(col->Decimals() > 4 ? 4 : col->Decimals()) + " does not fit " +
                                       f.Name + " of " + t.TableName() + " record " + std::to_string(rec) +
                                       "; the sale is kept and not posted";
                    if (FLinks.Log) FLinks.Log(text);
                    throw EZelGeneralError(text);
                }
                values.push_back(next);
            }
            std::vector<std::string> image = RowImage(t, S);
            t.Edit();
            size_t v = 0;
            for (const auto& f : S.Fields) {
                if (InBefore(f.Op)) {
                    TDbfField* col = t.FindField(f.Name);
                    if (col && col->AsCurrency() != values[v]) col->SetAsCurrency(values[v]);
                    ++v;
                } else {
                    SetColumn(t, f);
                }
            }
            if (S.Kind == TPostKind::Total && !S.Desc.empty() && (!S.DescIfNew || created) &&
                t.FieldByName("DESCRIP").AsString() != S.Desc)
                t.FieldByName("DESCRIP").SetAsString(S.Desc);
            const std::vector<std::string> after = RowImage(t, S);
            std::vector<std::string> mark;   // column, before, after ...
            for (size_t k = 0; k + 1 < image.size(); k += 2) mark.insert(mark.end(), {image[k], image[k + 1], after[k + 1]});
            // the pending mark, then the before-mark, each on the disk before the record. A
            // claim made before the intent that still reads so is that mark already; one
            // that does not goes once the new one is on the disk.
            TPendingSteps::TLocked again(pending);
            std::vector<size_t> earlier;
            bool claimed = false;
            if (fresh)
                for (size_t k = 0; k < pending.Lines.size(); ++k) {
                    const auto& l = pending.Lines[k];
                    if (l.Id != Id || l.Step != i || l.State == 'x' || l.State == 'H') continue;
                    if (l.State == 'P' && l.Rec == rec && l.Cols == mark && !claimed) claimed = true;
                    else earlier.push_back(k);
                }
            if (!claimed) pending.Add(Id, i, rec, mark);
            std::vector<TPendingSteps::TLine*> superseded;
            for (size_t k : earlier) superseded.push_back(&pending.Lines[k]);
            pending.SetStates(superseded, 'x');
            again.Release();
            FJournal.MarkBefore(Id, i, before);
            t.Post();
            Stage("write:" + S.Table);
        } catch (...) {
            if (t.State() != TDataSetState::Browse) t.Cancel();
            if (t.IsRecordLocked(rec)) t.RUnlock(rec);
            throw;
        }
        if (t.IsRecordLocked(rec)) t.RUnlock(rec);
        break;
    }
    }
    return true;
}

bool TPostRunner::ApplyFile(const std::string& Id, size_t i, const TPostStep& S, const std::string* Before) {
    // about a second: the terminals of the store share the file
    constexpr int kWaitMs = 1000;
    int64_t resume = -1;
    if (Before && Before->size() > 1 && (*Before)[0] == '@') resume = std::stoll(Before->substr(1));
    std::string error;
    const auto note = [&](int64_t at) { FJournal.MarkBefore(Id, i, "@" + std::to_string(at)); };
    if (AppendSharedFile(S.Table, S.Tag, S.Key, kWaitMs, resume, note, error)) {
        Stage("write:" + S.Table);
        return true;
    }
    if (FLinks.Log) FLinks.Log("Posting: " + error + "; the text waits for a later posting (" + Id + ")");
    FJournal.MarkQueued(Id, i);
    ++FQueued;
    if (!S.Desc.empty() && std::find(FQueuedNotes.begin(), FQueuedNotes.end(), S.Desc) == FQueuedNotes.end())
        FQueuedNotes.push_back(S.Desc);
    return false;
}

void TPostRunner::Apply(TPostingState& P) {
    try {
        std::vector<size_t> written;   // done, its mark waiting for the table's sync
        size_t first = 0;              // the table's run of steps starts here
        for (size_t i = 0; i < P.Steps.size(); ++i) {
            const TPostStep& s = P.Steps[i];
            if (i == 0 || P.Steps[i - 1].Table != s.Table) {
                first = i;
                if (const TDbfTable* t = FLinks.Table(s.Table))
                    FSynced.erase(std::remove(FSynced.begin(), FSynced.end(), t), FSynced.end());
                Stage("begin:" + s.Table);
                if (OnTable(s) && P.Mark[i] != 'D') RepairIndexes(Open(s.Table), KeysMoved(P, i));
            }
            if (P.Mark[i] != 'D') {
                if (ApplyStep(P, i)) written.push_back(i);
                else P.Mark[i] = 'Q';
            }
            if (i + 1 == P.Steps.size() || P.Steps[i + 1].Table != s.Table) {
                // the table reaches the disk before the marks that say it was written
                if (OnTable(s) && !written.empty()) {
                    TDbfTable* t = FLinks.Table(s.Table);
                    if (t && t->Active()) {
                        t->Flush();
                        FSynced.push_back(t);
                    }
                }
                for (size_t w : written) {
                    FJournal.MarkDone(P.Id, w);
                    P.Mark[w] = 'D';
                }
                FJournal.Sync();
                Stage("synced:" + s.Table);
                if (OnTable(s) && !KeepsMarksToEnd(P.What)) ClearPending(P, first, i, written);
                written.clear();
                Stage("end:" + s.Table);
            }
        }
        if (KeepsMarksToEnd(P.What) && std::all_of(P.Mark.begin(), P.Mark.end(), [](char m) { return m == 'D'; }))
            EndMarks(P);
    } catch (...) {
        CloseOpened();
        throw;
    }
    CloseOpened();
    bool all = true;
    for (char m : P.Mark) all = all && m == 'D';
    if (all) {
        FJournal.End(P.Id);
        Stage("done");
    }
}

// The pending marks of a table's run of steps (First to Last) once their done-marks are
// synced: those of the steps written now, and on a resume those of every step done (a
// crash may have come between the done-marks and this).
void TPostRunner::ClearPending(const TPostingState& P, size_t First, size_t Last, const std::vector<size_t>& Written) {
    std::vector<size_t> steps;
    for (size_t i = First; i <= Last; ++i)
        if (RowStep(P.Steps[i]) && P.Mark[i] == 'D' &&
            (FResuming || std::find(Written.begin(), Written.end(), i) != Written.end()))
            steps.push_back(i);
    if (steps.empty()) return;
    // the file this posting wrote its marks to; none written now (a resume): read once, never made
    const std::string path = PendingStepsPath(Open(P.Steps[First].Table));
    std::unique_ptr<TPendingSteps> once;
    TPendingSteps* pending = nullptr;
    for (const auto& p : FPending)
        if (p->Path() == path) pending = p.get();
    if (!pending) pending = (once = std::make_unique<TPendingSteps>(path, false)).get();
    TPendingSteps::TLocked held(*pending);
    std::vector<TPendingSteps::TLine*> gone;
    for (auto& l : pending->Lines)
        if (l.State != 'x' && l.Id == P.Id && std::binary_search(steps.begin(), steps.end(), l.Step)) gone.push_back(&l);
    pending->SetStates(gone, 'x');
}

namespace {

// Beside "POSTEND.LCK" (never opened twice: closing a second handle would drop its lock), the
// ids of the postings that began to clear their kept marks, one a line.
constexpr const char* kEndingFile = "POSTEND.DAT";
// A Z waits this long for a sale ending elsewhere (as long as for a table's lock).
constexpr int kEndsWaitMs = 30000;

// Written under the ends' shared lock before a posting clears any mark, to every folder it
// clears marks in (appended whole: other terminals ending at once append too).
void SayEnding(const std::vector<std::string>& Folders, const std::string& Id) {
    const std::string line = Id + "\n";
    for (const std::string& f : Folders) {
        const std::string path = JoinPath(f, kEndingFile);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) try {
                DbfBeforeWrite(path);   // a write point of the kill sweeps, as the marks' are
            } catch (...) {
                ::close(fd);
                throw;
            }
        const bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        const std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        if (!ok) ThrowTold(kPartWay, "Posting: cannot write " + path + ": " + why);
    }
}

// The postings a folder's list says were clearing their marks (a cut last line is none).
std::set<std::string> EndingPostings(const std::string& Folder) {
    std::set<std::string> out;
    std::ifstream in(JoinPath(Folder, kEndingFile), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at) out.insert(text.substr(at, end - at));
    return out;
}

} // namespace

// The marks a posting kept on its rows, gone as it ends (before its end line: a crash in
// between ends it again at the resume), under the shared lock of their folders' ends file.
void TPostRunner::EndMarks(const TPostingState& P) {
    std::vector<std::string> paths;
    for (const TPostStep& s : P.Steps) {
        if (!RowStep(s)) continue;
        const std::string path = PendingStepsPath(Open(s.Table));
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    if (paths.empty()) return;
    std::vector<std::string> folders;
    for (const std::string& p : paths) folders.push_back(std::filesystem::path(p).parent_path().string());
    TPostingEndsHeld ends(folders, false);
    // said first: a crash between two marks files leaves marks a Z knows to be of a whole sale
    SayEnding(folders, P.Id);
    for (const std::string& path : paths) {
        std::unique_ptr<TPendingSteps> once;
        TPendingSteps* pending = nullptr;
        for (const auto& p : FPending)
            if (p->Path() == path) pending = p.get();
        if (!pending) pending = (once = std::make_unique<TPendingSteps>(path, false)).get();
        if (!pending->Found()) continue;
        TPendingSteps::TLocked held(*pending);
        std::vector<TPendingSteps::TLine*> gone;
        for (auto& l : pending->Lines)
            if (l.State != 'x' && l.Id == P.Id) gone.push_back(&l);
        pending->SetStates(gone, 'x');
    }
}

bool KeepsMarksToEnd(const std::string& What) { return What != "ZClose"; }

TPostingEndsHeld::TPostingEndsHeld(std::vector<std::string> Folders, bool Alone) {
    std::sort(Folders.begin(), Folders.end());
    Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
    if (Alone) FFolders = Folders;
    struct flock fl {};
    fl.l_type = Alone ? F_WRLCK : F_RDLCK;
    for (const std::string& f : Folders) {
        const std::string lock = JoinPath(f, "POSTEND.LCK");
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        int rc = fd < 0 ? -1 : 0;
        bool waited = false;
        if (fd >= 0 && Alone) {
            // a terminal stopped (asleep, frozen) as its sale ends must not hang the Z for ever
            FFds.push_back(fd);
            const bool got = LockWholeWithin(fd, kEndsWaitMs);
            waited = !got && (errno == EACCES || errno == EAGAIN || errno == EINTR);
            rc = got ? 0 : -1;
        } else if (fd >= 0) {
            FFds.push_back(fd);
            while ((rc = ::fcntl(fd, F_SETLKW, &fl)) != 0 && errno == EINTR) {
            }
        }
        if (rc != 0) {
            const std::string why = std::strerror(errno);
            if (waited) {
                for (int d : FFds) ::close(d);
                FFds.clear();
                ThrowTold("Another terminal has been ending a sale for " + std::to_string(kEndsWaitMs / 1000) +
                              " seconds: nothing was closed. Try again once it answers.",
                          lock + " held");
            }
            for (int d : FFds) ::close(d);
            FFds.clear();
            ThrowTold(Alone ? "The store's lock of ending postings could not be taken: nothing was closed. The details are in "
                              "the log."
                            : kPartWay,
                      "Posting: cannot lock " + lock + ": " + why);
        }
    }
}

TPostingEndsHeld::~TPostingEndsHeld() {
    // a Z's walk: the ending postings whose marks are all gone are dropped from the list
    for (const std::string& f : FFolders) try {
            const std::set<std::string> ending = EndingPostings(f);
            if (ending.empty()) continue;
            std::set<std::string> left;
            for (const auto& e : std::filesystem::directory_iterator(f)) {
                std::string ext = e.path().extension().string();
                for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (ext != ".PND" || !e.is_regular_file()) continue;
                TPendingSteps p(e.path().string(), false);
                for (const auto& l : p.Lines)
                    if (l.State != 'x' && ending.count(l.Id)) left.insert(l.Id);
            }
            if (left.size() == ending.size()) continue;
            std::string text;
            for (const std::string& id : left) text += id + "\n";
            const std::string path = JoinPath(f, kEndingFile), tmp = path + ".tmp";
            const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            const bool ok = WriteAllFd(fd, text);
            ::close(fd);
            if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
        } catch (const std::exception&) {
            // the list stays as it is: longer, never wrong
        }
    for (int fd : FFds) ::close(fd);
    FFds.clear();
}

void ReadUnderMarks(const TDbfTable& t, const std::function<void(const std::vector<TRowMark>&)>& Read) {
    const std::string path = PendingStepsPath(t);
    const std::set<std::string> ending = EndingPostings(std::filesystem::path(path).parent_path().string());
    TPendingSteps p(path, true);
    std::vector<TRowMark> marks;
    for (const auto& l : p.Lines)
        if (l.State != 'x' && !ending.count(l.Id)) marks.push_back({l.Id, l.State, l.Rec, l.Cols});
    Read(marks);
}

// Whether a resumed posting's run of steps on one table, from step i, has set steps not done
// that change their own key: a crash between a record's write and its index entries left
// entries of the old key.
bool TPostRunner::KeysMoved(const TPostingState& P, size_t i) const {
    if (!FResuming) return false;
    for (size_t j = i; j < P.Steps.size() && P.Steps[j].Table == P.Steps[i].Table; ++j) {
        const TPostStep& s = P.Steps[j];
        if (s.Kind != TPostKind::Set || P.Mark[j] == 'D') continue;
        for (const auto& f : s.Fields)
            if (f.Name == s.KeyField) return true;
    }
    return false;
}

// Indexes a crash left in the middle of a page split (or, with All, every index of the
// table) are rebuilt under the table lock before a posting writes to the table again.
void TPostRunner::RepairIndexes(TDbfTable& t, bool All) {
    bool dirty = All;
    for (int k = 0; k < t.IndexCount(); ++k) dirty = dirty || t.Index(k).Dirty();
    if (!dirty) return;
    if (!t.FLockWithin(30000)) throw EZelGeneralError("Posting: " + t.TableName() + " stays locked by another terminal");
    try {
        int n = 0;
        if (All)
            for (int k = 0; k < t.IndexCount(); ++k, ++n) t.Index(k).Rebuild(t);
        else
            n = t.RebuildDirtyIndexes();
        if (n > 0 && FLinks.Log)
            FLinks.Log("Posting: " + std::to_string(n) + " index(es) of " + t.TableName() + " rebuilt after a crash");
    } catch (...) {
        t.Unlock();
        throw;
    }
    t.Unlock();
}

void TPostRunner::CheckColumns(const std::vector<TPostStep>& Steps) {
    try {
        for (const auto& s : Steps) {
            if (!OnTable(s)) continue;
            TDbfTable& t = Open(s.Table);
            for (const auto& f : s.Fields)
                if (!t.FindField(f.Name)) NoColumn(t, f.Name);
        }
    } catch (...) {
        CloseOpened();
        throw;
    }
}

// The pending mark of a counter's raise, written before the intent under the record lock
// its caller took with the number.
void TPostRunner::Claim(const std::string& Id, size_t i, const TPostStep& S) {
    TDbfTable& t = Open(S.Table);
    if (!GoToRecord(t, S) || !t.IsRecordLocked(t.RecNo()))
        throw EZelGeneralError("Posting: the counter record " + std::to_string(S.RecNo) + " of " + t.TableName() +
                               " is not held by this terminal");
    const uint32_t rec = t.RecNo();
    t.Refresh();
    const std::vector<std::string> image = RowImage(t, S);
    std::vector<std::string> after;
    t.Edit();
    try {
        for (const auto& f : S.Fields) {
            TDbfField* col = t.FindField(f.Name);
            if (col && IsNumericOp(f.Op)) {
                // what the step will add (a debtor's charge): other terminals' limit checks count it
                const Currency cur = col->AsCurrency();
                if (!(f.Op == 'h' && cur <= Currency())) col->SetAsCurrency(cur + Currency::Parse(f.Value));
            } else {
                SetColumn(t, f);
            }
        }
        after = RowImage(t, S);
    } catch (...) {
        t.Cancel();
        throw;
    }
    t.Cancel();
    std::vector<std::string> mark;
    for (size_t k = 0; k + 1 < image.size(); k += 2) mark.insert(mark.end(), {image[k], image[k + 1], after[k + 1]});
    TPendingSteps pending(PendingStepsPath(t), true);
    SettleOn(pending, t, rec, FLinks.Log);
    pending.Add(Id, i, rec, mark);
    Stage("claim:" + S.Table);
}

namespace {
// The posting's marks go, in each marks file of its rows' tables: its holds alone (Holds),
// or every one.
void ClearMarksOf(const TPostingState& P, bool Holds, const std::function<TPendingSteps&(const std::string&)>& PendingOf) {
    std::vector<std::string> done;
    for (const auto& s : P.Steps) {
        if (!RowStep(s) || std::find(done.begin(), done.end(), s.Table) != done.end()) continue;
        done.push_back(s.Table);
        TPendingSteps& pending = PendingOf(s.Table);
        TPendingSteps::TLocked held(pending);
        std::vector<TPendingSteps::TLine*> mine;
        for (auto& l : pending.Lines)
            if (l.Id == P.Id && (Holds ? l.State == 'H' : l.State != 'x')) mine.push_back(&l);
        pending.SetStates(mine, 'x');
    }
}
}  // namespace

// An intent a kill left between its steps and its end: nothing of it was posted, and the
// marks it made meanwhile (its claims) are taken back before it is ended.
void TPostRunner::TakeBackClaims(const TPostingState& P) {
    try {
        ClearMarksOf(P, false, [this](const std::string& Table) -> TPendingSteps& { return Pending(Open(Table)); });
        CloseOpened();
        FJournal.End(P.Id);
        if (FLinks.Log)
            FLinks.Log("Posting: transaction " + Trim(P.TransNum) + " was stopped before its intent was whole; nothing of it was posted");
    } catch (const std::exception& e) {
        CloseOpened();
        if (FLinks.Log) FLinks.Log("Posting: the claims of " + P.Id + " stay until the next start: " + e.what());
    }
}

// The claims of a posting whose intent was not written: its numbers are free again.
void TPostRunner::DropClaims(const std::string& Id, const std::vector<TPostStep>& Steps) {
    try {
        for (const auto& p : FJournal.Read())
            if (p.Id == Id && p.Complete) return;   // written after all (its sync failed): the resume uses them
        for (size_t i = 0; i < Steps.size(); ++i) {
            if (!Steps[i].Claims) continue;
            TDbfTable* t = FLinks.Table(Steps[i].Table);
            if (!t) continue;
            TPendingSteps pending(PendingStepsPath(*t), false);
            std::vector<TPendingSteps::TLine*> mine;
            for (auto& l : pending.Lines)
                if (l.State != 'x' && l.Id == Id && l.Step == i) mine.push_back(&l);
            pending.SetStates(mine, 'x');
        }
    } catch (const std::exception& e) {
        if (FLinks.Log) FLinks.Log("Posting: the counter marks of " + Id + " stay (their numbers are skipped): " + e.what());
    }
}

int TPostRunner::Run(const std::string& TransNum, const std::string& What, const std::vector<TPostStep>& Steps) {
    TPostJournal::THold hold(FJournal);
    FQueued = 0;
    FQueuedNotes.clear();
    CheckColumns(Steps);   // before the intent: a faulty posting writes nothing (tables stay open for Apply)
    TPostingState p;
    const std::string id = TPostJournal::NewId(TransNum);
    // Claims go in between the intent's steps and its end: a claim lives as long as its
    // posting (a resume takes back those of an intent a kill left unended), and a posting
    // with an end never lost the record lock its claims stand for.
    const bool claims = std::any_of(Steps.begin(), Steps.end(), [](const TPostStep& s) { return s.Claims; });
    bool begun = false;
    try {
        FJournal.Compact();
        p.Id = FJournal.Begin(TransNum, What, Steps, id, !claims);
        begun = true;
        if (claims) {
            for (size_t i = 0; i < Steps.size(); ++i)
                if (Steps[i].Claims) Claim(id, i, Steps[i]);
            FJournal.Complete(id);
        }
    } catch (...) {
        DropClaims(id, Steps);
        if (begun && claims) try {
                FJournal.End(id);   // never whole: nothing of it is posted
            } catch (const std::exception&) {
                // the next resume ends it
            }
        CloseOpened();
        throw;
    }
    p.TransNum = TransNum;
    p.What = What;
    p.Steps = Steps;
    p.Mark.assign(Steps.size(), 0);
    p.Before.assign(Steps.size(), {});
    p.Complete = true;
    Stage("intent");
    Apply(p);
    return FQueued;
}

namespace {
// A record its owner posts later, never applied by a resume: a tendered debtor payment that
// could not be posted yet ("KeptDebtorPayment"), kept here so that a restart never loses it.
bool KeptForItsOwner(const std::string& What) { return What.rfind("Kept", 0) == 0; }
} // namespace

int TPostRunner::Resume() {
    TPostJournal::THold hold(FJournal);
    FQueued = 0;
    FQueuedNotes.clear();
    int done = 0;
    FResuming = true;
    FDamaged.clear();
    FHeld.clear();
    FWhyUnfinished.clear();
    std::string whole;
    for (const auto& p : FJournal.Read(whole))
        if (!p.Ended && !p.Complete && p.Damage.empty() && p.Steps.size() == p.Mark.size()) TakeBackClaims(p);
    if (!whole.empty()) {
        FDamaged.push_back(EDamagedPosting({}, FJournal.Path(), whole).what());
        FHeld.push_back({{}, {}, FJournal.Path(), FDamaged.back(), false});
        if (FLinks.Log) FLinks.Log(FDamaged.back());
    }
    for (auto& p : FJournal.Unfinished()) {
        if (KeptForItsOwner(p.What)) continue;
        try {
            // not applied: whether its steps were written cannot be told
            if (!p.Damage.empty()) throw EDamagedPosting(p.TransNum, FJournal.Path(), p.Damage);
            Apply(p);
            bool all = true;
            for (char m : p.Mark) all = all && m == 'D';
            if (all) {
                ++done;
                if (FLinks.Log) FLinks.Log("Posting of transaction " + Trim(p.TransNum) + " (" + p.What + ") completed from the journal");
            }
        } catch (const EDamagedPosting& e) {
            if (std::find(FDamaged.begin(), FDamaged.end(), e.what()) == FDamaged.end()) FDamaged.push_back(e.what());
            FHeld.push_back({p.Id, p.TransNum, e.File, e.what(), p.Complete});
            if (FLinks.Log) FLinks.Log(e.what());
            try {
                // an intent not whole wrote nothing
                const std::string told = p.Complete ? Hold(p) : std::string();
                if (!told.empty()) {
                    const auto said = std::find(FDamaged.begin(), FDamaged.end(), FHeld.back().Text);
                    FHeld.back().Text += " " + told;
                    if (said != FDamaged.end()) *said = FHeld.back().Text;
                }
            } catch (const std::exception& h) {
                if (FLinks.Log) FLinks.Log("Posting: the rows of " + p.Id + " are not held: " + h.what());
            }
        } catch (const std::exception& e) {
            FWhyUnfinished[p.TransNum] = e.what();
            if (FLinks.Log)
                FLinks.Log("Posting of transaction " + Trim(p.TransNum) + " (" + p.What + ") still unfinished: " + e.what());
        }
    }
    FResuming = false;
    FJournal.Compact();
    return done;
}

// ---- held postings

namespace {
// A held row's image ("rec" then column and stored bytes) as people read it.
std::string RowText(const std::string& Row) {
    std::string out;
    std::vector<std::string> f;
    try {
        f = Split(Row);
    } catch (const std::exception&) {
        return Row;
    }
    for (size_t k = 1; k + 1 < f.size(); k += 2) out += (out.empty() ? "" : ", ") + f[k] + " " + Trim(f[k + 1]);
    return out.empty() ? "nothing" : out;
}
}  // namespace

uint32_t TPostRunner::StepRecord(const TPostStep& S) {
    TDbfTable& t = Open(S.Table);
    if (S.Kind == TPostKind::Total) return NtxFindKey(t, S.Key, true) ? t.RecNo() : 0;
    return GoToRecord(t, S) ? t.RecNo() : 0;
}

std::string TPostRunner::Hold(const TPostingState& P) {
    std::string told;
    try {
        for (size_t i = 0; i < P.Steps.size(); ++i) {
            const TPostStep& s = P.Steps[i];
            if (!RowStep(s) || P.Mark[i] == 'D') continue;
            const uint32_t rec = StepRecord(s);
            if (!rec) continue;
            TDbfTable& t = Open(s.Table);
            TPendingSteps& pending = Pending(t);
            TPendingSteps::TLocked held(pending);
            bool already = false;
            for (const auto& l : pending.Lines) already = already || (l.State == 'H' && l.Id == P.Id && l.Step == i);
            if (already) continue;
            pending.Add(P.Id, i, rec, {}, 'H');
            // read under the marks' lock: every writer settles (and so sees the hold) under it
            t.GoTo(rec);
            t.Refresh();
            std::string row = std::to_string(rec);
            for (const std::string& c : RowImage(t, s)) row += kSep + Escape(c);
            held.Release();
            const std::string was = i < P.Held.size() ? P.Held[i] : std::string();
            if (was.empty()) {
                FJournal.MarkHeld(P.Id, i, row);
            } else if (was != row) {
                // its hold went with the marks file meanwhile: the manager must know the row
                // no longer shows what the damaged step did
                const std::string text = t.TableName() + " record " + std::to_string(rec) +
                                         " was written by another terminal while its hold was gone (" + pending.Path() +
                                         " lost): when held it read " + RowText(was) + ", now " + RowText(row);
                FJournal.Exception("Transaction posting " + P.Id + " of sale " + Trim(P.TransNum) + ": " + text);
                if (FLinks.Log) FLinks.Log("Posting: " + text);
                told += (told.empty() ? "" : " ") + text + ".";
            }
        }
    } catch (...) {
        CloseOpened();
        throw;
    }
    CloseOpened();
    return told;
}

void TPostRunner::Unhold(const TPostingState& P) {
    try {
        ClearMarksOf(P, true, [this](const std::string& Table) -> TPendingSteps& { return Pending(Open(Table)); });
    } catch (...) {
        CloseOpened();
        throw;
    }
    CloseOpened();
}

void TPostRunner::Decide(const std::string& Id, THeldDecision Decision) {
    TPostJournal::THold hold(FJournal);
    if (Id.empty()) {
        if (Decision != THeldDecision::SetAside)
            throw EZelGeneralError("A damaged journal can only be set aside: no posting in it can be told");
        const std::string path = FJournal.Path();
        // What can be read of it whole goes on in a fresh journal: the postings whose steps
        // are all known are completed, a step whose marks the damage may have taken judged
        // from its pending mark; the rest (steps lost) is over, its marks and holds gone.
        std::string whole;
        std::vector<TPostingState> keep, over;
        std::set<std::string> lost;
        for (auto& p : FJournal.Read(whole)) {
            if (p.Ended) continue;
            const bool marked = std::any_of(p.Mark.begin(), p.Mark.end(), [](char m) { return m != 0; });
            // its intent's end may be the line lost: marks come only after it
            if (p.Steps.size() == p.Mark.size() && (p.Complete || marked)) {
                if (!p.Damage.empty() && !KeptForItsOwner(p.What)) lost.insert(p.Id);
                p.Complete = true;
                p.Damage.clear();
                keep.push_back(std::move(p));
            } else if (marked || !p.Damage.empty()) {
                over.push_back(std::move(p));
            }
        }
        FJournal.SetAside("damaged", keep, lost);
        for (const auto& p : over)
            FJournal.Exception("Transaction posting " + p.Id + " of sale " + Trim(p.TransNum) + " set aside by a manager with the damaged journal " +
                               path + "; its unfinished steps were not posted");
        try {
            for (const auto& p : keep) Unhold(p);
            for (const auto& p : over) EndMarks(p);
        } catch (...) {
            CloseOpened();
            throw;
        }
        CloseOpened();
        if (FLinks.Log)
            FLinks.Log("Posting: the damaged journal " + path + " was set aside by a manager; " + std::to_string(keep.size()) +
                       " posting(s) it held go on, " + std::to_string(over.size()) + " set aside");
        return;
    }
    TPostingState p;
    bool found = false;
    std::string whole;
    for (auto& q : FJournal.Read(whole))
        if (q.Id == Id && !q.Ended) {
            p = std::move(q);
            found = true;
        }
    if (!found) ThrowTold("No unfinished posting " + Id + " is in the posting journal.", FJournal.Path());
    // the line the journal lost may be any of its marks: decided with the journal
    if (!whole.empty() && p.Damage == whole && Decision != THeldDecision::SetAside)
        ThrowTold("The posting journal is damaged as a whole: set it aside first (the sales it holds whole are kept "
                  "and completed), then decide on what is still held.",
                  FJournal.Path());
    if (!p.Complete && Decision != THeldDecision::SetAside)
        ThrowTold("Nothing of sale " + Trim(p.TransNum) + " can be posted: its record in the posting journal is not "
                  "whole. Set it aside and ring the sale up again.",
                  FJournal.Path());
    if (Decision == THeldDecision::SetAside) {
        FJournal.SetAsidePosting(Id);
        FJournal.Exception("Transaction posting " + Id + " of sale " + Trim(p.TransNum) +
                           " set aside by a manager after damage; its unfinished steps were not posted");
    } else {
        FJournal.Decide(Id, Decision == THeldDecision::Written);
    }
    if (Decision == THeldDecision::SetAside) {
        // Over: what it wrote stands, so its kept marks go and the next Z takes it.
        try {
            EndMarks(p);
        } catch (...) {
            CloseOpened();
            throw;
        }
        CloseOpened();
    } else {
        Unhold(p);
    }
    if (FLinks.Log)
        FLinks.Log("Posting: a manager decided on the damaged posting of sale " + Trim(p.TransNum) + ": " +
                   (Decision == THeldDecision::Written      ? "its caught steps were written"
                    : Decision == THeldDecision::NotWritten ? "its caught steps were not written"
                                                            : "set aside"));
}
