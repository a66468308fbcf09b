/*
 * Turns sale records into comma-separated lines of the business-intelligence files and sets such a
 * file aside for sending. AppendBiTransaction and AppendBiDetail build the lines of one record
 * when the export is on and hand them to BiAppendLines, which writes older waiting lines first and
 * keeps what cannot be written in a pending file. BiTakeBatch renames a file to its .send name.
 * Writers and the send both go through OpenLocked, so a rename cannot fall in the middle of an
 * append. Export failures derived from std::exception are logged and do not reach the sale, while
 * BiTakeBatch throws to its caller.
 */
#include "bpl/setup/ZelBiFiles.h"
#include "bpl/shell/FailureText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/CardMask.h"
#include "bpl/data/ZelCashKept.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/setup/ZelSetupServices.h"
#include "common/FileNames.h"
#include "common/Currency.h"
#include "common/Errors.h"

using zeldata::TrimText;
#include "dbf/DbfTable.h"

namespace {
// The first try does not pause, so ten tries wait nine times 33 ms, about 0.3 seconds, before
// giving up.
constexpr int kTries = 10;
constexpr auto kPause = std::chrono::milliseconds(33);

std::string Field(TDbfTable& T, const char* Name) { return T.FieldByName(Name).AsString(); }

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Money(Currency v) { return BiNumber(v.ToString(4)); }

// BiValue takes commas out of each value, so the number of columns stays fixed. Empty values keep
// their place: "A", "" and "3" give "A,,3".
std::string Join(std::initializer_list<std::string> Values) {
    std::string line;
    bool first = true;
    for (const auto& v : Values) {
        if (!first) line += ',';
        line += BiValue(v);
        first = false;
    }
    return line;
}

// The whole-file write lock every writer and the send take; fd stays open while held.
bool LockWhole(int fd) {
    // Zero start and length cover the whole file however far it grows. F_SETLK returns at once, so
    // the waiting is done in OpenLocked. Such a lock belongs to the process, and closing any
    // descriptor of the file drops it, so nothing here may open and close the same file while the
    // lock is held.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &fl) == 0;
}

// Opens Path (made when missing) and locks it, retrying while another holds the lock or
// the send renamed the file under us. -1 with Error on failure; -1 with no Error when the
// file is missing and not to be made.
const char* const kLockedElsewhere = "locked by another terminal";

// The caller owns the returned descriptor, and closing it releases the lock. Flags must allow
// writing, because a write lock is refused on a read-only descriptor.
int OpenLocked(const std::string& Path, int Flags, std::string& Error) {
    for (int i = 0; i < kTries; ++i) {
        if (i) std::this_thread::sleep_for(kPause);
        const int fd = ::open(Path.c_str(), Flags | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Kept as the reason in case the remaining tries fail too. A later success does not
            // clear it, so callers must judge by the descriptor and not by Error.
            Error = std::strerror(errno);
            if (!(Flags & O_CREAT) && errno == ENOENT) {
                Error.clear();   // no such file: nothing to open, not a failure
                return -1;
            }
            continue;
        }
        if (!LockWhole(fd)) {
            Error = kLockedElsewhere;
            ::close(fd);
            continue;
        }
        if (!SameFile(fd, Path)) {  // moved aside for a send between our open and lock
            ::close(fd);
            // Cancels the loop's increment, so a file renamed by a send does not use up a try.
            // Without the SameFile check the line would land in the file already set aside.
            --i;
            continue;
        }
        return fd;
    }
    return -1;
}

// Swallows everything, because it is called from catch blocks on the sale's path, where a failing
// log must not throw again.
void Log(const std::string& Text) {
    try {
        TDM::BugTrack(Text);
    } catch (...) {
    }
}
} // namespace

std::string BiValue(const std::string& Text) {
    std::string v = TrimText(Text);
    const std::string before = v;
    if (zeldata::BlankExportSeparators(v))
        Log("Business-intelligence value with a comma or line break written with a blank: " + before);
    return v;
}

// "12,50" becomes "12.5", while "100" has no point and keeps its zeros. "-0.00" is cut to "-0" and
// then written as "0"; blank text is "0" too.
std::string BiNumber(const std::string& FieldText) {
    std::string v = TrimText(FieldText);
    for (char& c : v)
        if (c == ',') c = '.';
    if (v.empty()) return "0";
    if (v.find('.') != std::string::npos) {
        while (!v.empty() && v.back() == '0') v.pop_back();
        if (!v.empty() && v.back() == '.') v.pop_back();
    }
    if (v == "-0") v = "0";
    return v;
}

std::vector<std::pair<std::string, std::string>> BiTransactionLines(TDbfTable& H, const TBiContext& C) {
    std::vector<std::pair<std::string, std::string>> out;
    const Currency total = H.FieldByName("INVTOTAL").AsCurrency();
    // Store, terminal and number are joined without a separator: 12, A and 345 give 12A345.
    // BiDetailLines builds its key the same way from TRSNUM, so the two must change together or
    // details no longer match their transaction.
    const std::string key = TrimText(C.StoreId) + C.TermId + TrimText(Field(H, "NUMBER"));
    std::vector<std::pair<std::string, std::string>> tenders;
    auto tender = [&](int n, Currency amount, const std::string& ref) {
        // Zero amounts make no line, which is what lets an empty tender list below mean that no
        // money moved.
        if (amount == Currency()) return;
        tenders.emplace_back(kBiPaymentsFile, Join({key, std::to_string(n), ref, Money(amount), C.StoreId}));
    };
    // the cash the record left in the drawer: a paid-out's or pickup's goes out, a cash-out's too
    tender(0, CashKept(H), "");
    tender(1, H.FieldByName("CHQ_AMT").AsCurrency(), Field(H, "CHQ_NUM"));
    tender(2, H.FieldByName("VOUCH_AMT").AsCurrency(), "");
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        // Card 1 goes out as tender 3 and card 6 as tender 8, after cash 0, cheque 1 and voucher
        // 2. The card number passes through LastFour before it enters the line.
        tender(2 + i, H.FieldByName("CCARD" + n + "_AMT").AsCurrency(), LastFour(Field(H, ("CCARD" + n + "_NUM").c_str())));
    }
    // A record of no sale still goes when it took money: a layby payment or a part payment
    // (INVTOTAL 0) is only its tenders. A day or shift report or a no sale carries neither.
    if (total == Currency() && tenders.empty()) return out;
    const std::string type = Upper(TrimText(Field(H, "TR_TYPE")));
    // Any other type, a blank one included, falls to "3".
    const char* kind = type == "PUR" ? "1" : type == "CHG" ? "2" : "3";
    std::string date;
    const TDateTime when = H.FieldByName("INVDATE").AsDateTime();
    if (when.Value != 0) {
        const TDateParts d = DecodeDate(when);
        char buf[16];
        // The time part is always six zeros. Fourteen digits and the terminator fit the buffer; a
        // record with no date skips this and leaves the column empty.
        std::snprintf(buf, sizeof buf, "%04d%02d%02d000000", d.Year, d.Month, d.Day);
        date = buf;
    }
    // The empty strings hold the places of unused columns, so removing one would shift those
    // behind it. The transaction line goes first and its tenders follow.
    out.emplace_back(kBiTransactionFile, Join({key, kind, C.TermId, Field(H, "CUSTOMER"), Money(total), date, "",
                                               Field(H, "CLERK"), "", "", "", Field(H, "STORNUM")}));
    out.insert(out.end(), tenders.begin(), tenders.end());
    return out;
}

std::vector<std::pair<std::string, std::string>> BiDetailLines(TDbfTable& L, const TBiContext& C) {
    std::vector<std::pair<std::string, std::string>> out;
    const Currency qty = L.FieldByName("QTY").AsCurrency();
    // A line with zero quantity is not exported, so the result holds one entry or none.
    if (qty == Currency()) return out;
    const std::string key = TrimText(C.StoreId) + C.TermId + TrimText(Field(L, "TRSNUM"));
    out.emplace_back(kBiDetailsFile, Join({key, Field(L, "CODE"), BiNumber(Field(L, "QTY")),
                                           BiNumber(Field(L, "PRICE")), BiNumber(Field(L, "DISCOUNT")), "", "",
                                           C.StoreId}));
    return out;
}

bool BiAppendLine(const std::string& Path, const std::string& Line, std::string& Error) {
    const int fd = OpenLocked(Path, O_WRONLY | O_APPEND | O_CREAT, Error);
    if (fd < 0) return false;
    struct stat st {};
    // Taken under the lock, so no other writer that honours the lock can add to the file before
    // the truncation below. -1 means the size is unknown, and then nothing is cut off.
    const off_t before = fstat(fd, &st) == 0 ? st.st_size : -1;
    const bool ok = WriteAllFd(fd, Line + "\r\n");
    if (!ok) {
        // The message is made before ftruncate can change errno; EIO stands in when the failed
        // write left no error code. Cutting back to the old size keeps half a line from running
        // into the next one.
        Error = std::strerror(errno ? errno : EIO);
        if (before >= 0 && ftruncate(fd, before) != 0) Error += " (a part of the line may remain)";
    }
    ::close(fd);
    return ok;
}

namespace {
// A file that cannot be opened gives an empty list, so having no pending file needs no special
// case.
std::vector<std::string> ReadLines(const std::string& Path) {
    std::vector<std::string> lines;
    std::ifstream in(Path, std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

// Rewrites the pending file with what is still waiting (removed when nothing is).
bool KeepPending(const std::string& Pending, const std::vector<std::string>& Lines) {
    // A file that is already gone counts as success.
    if (Lines.empty()) return ::unlink(Pending.c_str()) == 0 || errno == ENOENT;
    // The new content is written beside the old file and renamed over it, so a failed write leaves
    // the former pending lines intact.
    const std::string tmp = Pending + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& l : Lines) out << l << "\r\n";
        // Flushing first brings buffered write errors out in time for the check below.
        out.flush();
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), Pending.c_str()) == 0;
}
} // namespace

// An entry is "file|line", with the file name joined to DataFolder as it stands, so the path
// separator must already be there. With A pending and B and C new, if A is written and B fails, B
// and C both wait, and C is not tried even when it belongs to another file.
void BiAppendLines(const std::string& DataFolder, const std::string& Pending,
                   const std::vector<std::pair<std::string, std::string>>& Lines) {
    try {
        std::vector<std::string> waiting = ReadLines(Pending);
        const bool hadPending = !waiting.empty();
        for (const auto& [file, line] : Lines) waiting.push_back(file + "|" + line);
        std::vector<std::string> still;
        for (const auto& entry : waiting) {
            // Only the first bar separates, so bars inside the line itself survive.
            const size_t bar = entry.find('|');
            if (bar == std::string::npos) continue;
            std::string error;
            // Once one line waits, the later ones wait behind it, so a file keeps its order.
            if (still.empty() && BiAppendLine(DataFolder + entry.substr(0, bar), entry.substr(bar + 1), error))
                continue;
            // Lines that were never tried have no error, so only the one that failed is logged.
            if (!error.empty())
                Log("Failed to update Summa Business Intelligence file \"" + entry.substr(0, bar) + "\": " + error +
                    "; the line waits in " + Pending);
            still.push_back(entry);
        }
        // When nothing waited before and everything was written, the pending file is not touched
        // at all.
        if ((hadPending || !still.empty()) && !KeepPending(Pending, still))
            Log("Could not keep the waiting business-intelligence lines in " + Pending);
    } catch (const std::exception& e) {
        Log(std::string("Business-intelligence export: ") + e.what());
    }
}

TBiBatch BiTakeBatch(const std::string& Path) {
    TBiBatch batch;
    const std::string sending = Path + ".send";
    // A batch still set aside is handed out again before a new one is taken, since a rename would
    // overwrite it. False tells the caller that this call did not move the file; new lines
    // meanwhile gather under Path.
    if (::access(sending.c_str(), F_OK) == 0) return {sending, false};
    std::string error;
    // Without O_CREAT a missing file stays missing and comes back with an empty error, which ends
    // the call with an empty batch.
    const int fd = OpenLocked(Path, O_RDWR, error);
    if (fd < 0) {
        // No file yet: nothing to send. (Looking again here would race a writer that makes
        // the file just now, and report its fresh file as a failed lock.)
        if (error.empty()) return batch;
        ThrowTold<EPosError>(error == kLockedElsewhere
                                 ? "The business-intelligence file is in use at another terminal: nothing was sent. "
                                   "Try again in a moment."
                                 : "The business-intelligence file could not be opened: nothing was sent. The details "
                                   "are in the log.",
                             "Could not lock \"" + Path + "\": " + error);
    }
    // Renamed while the lock is held, so no append is under way. A writer waiting for the lock
    // then finds that its descriptor no longer matches Path and opens a new file. errno is saved
    // before close can change it.
    const bool moved = std::rename(Path.c_str(), sending.c_str()) == 0;
    const int saved = errno;
    ::close(fd);
    if (!moved)
        ThrowTold<EPosError>("The business-intelligence file could not be set aside for sending: nothing was sent. The "
                             "details are in the log.",
                             "Could not move \"" + Path + "\" aside: " + std::strerror(saved));
    return {sending, true};
}

// ---------------------------------------------------------------- entry points

namespace {
constexpr TSettingId sidExportToSumma = 14;
constexpr TSettingId sidBiStoreId = 71;

// Also guards Context, which uses LIni without a check and so may only be called after this
// returned true.
bool ExportOn() { return LIni && LIni->ReadBoolSetting(sidExportToSumma); }

TBiContext Context() {
    return {BiValue(LIni->ReadStringSetting(sidBiStoreId)), LIni->GetTermID()};
}

void Append(const std::vector<std::pair<std::string, std::string>>& Lines) {
    // Without the hub there is no data folder, and the lines are neither written nor kept as
    // pending.
    if (!PosGlobals) return;
    BiAppendLines(PosGlobals->DataPath(), BiPendingFile(), Lines);
}
} // namespace

// Waiting lines of all the export files share this one file, which is why each entry carries its
// file name.
std::string BiPendingFile() { return TerminalDir() + "/sbiPending.txt"; }

// Header must stand on the record to export. Reading the settings and the fields happens inside
// the try, so a missing column, for instance, costs the export and not the sale.
void AppendBiTransaction(TDbfTable& Header) {
    try {
        if (ExportOn()) Append(BiTransactionLines(Header, Context()));
    } catch (const std::exception& e) {
        Log(std::string("Business-intelligence export: ") + e.what());
    }
}

void AppendBiDetail(TDbfTable& Line) {
    try {
        if (ExportOn()) Append(BiDetailLines(Line, Context()));
    } catch (const std::exception& e) {
        Log(std::string("Business-intelligence export: ") + e.what());
    }
}
