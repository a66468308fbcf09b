/*
 * Implements rounding, text, date and file helpers as free functions. The rounding routines all
 * end in RoundToStep, which works on the raw integer of a Currency, so no binary fraction is
 * involved. The Fetch pair consumes a line field by field, and the date helpers turn parser
 * exceptions into a plain false so that several readings of a text can be tried in turn.
 * CashRoundingMode and FetchSeparator are plain globals read at each call without a lock.
 */
#include "MiscFuncs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "Clock.h"
#include "Errors.h"
#include "FileError.h"
#include "Format.h"
#include "PosVersion.h"
#include "TextCodec.h"

int CashRoundingMode = 0;
char FetchSeparator = kFieldSep;

namespace {

// value rounded to a multiple of step (in 1/10000 units), halves away from zero.
Currency RoundToStep(Currency value, int64_t step) {
    // q is the number of whole steps, and the 128-bit product lets the range check come before
    // narrowing. Rounding 1.2350 to cents has raw 12350 and step 100: q is 124, so the result is
    // raw 12400, or 1.24.
    __int128 q = RoundDiv128(value.Raw(), step);
    __int128 r = q * step;
    if (r > INT64_MAX || r < INT64_MIN) throw EOverflow("Currency overflow in rounding");
    return Currency::FromRaw(static_cast<int64_t>(r));
}

// Only a to z change; accented Windows-1252 letters keep their case, so EqualNoCase tells them
// apart.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// Without the cast, bytes from 128 up would be negative where char is signed and would count as
// blank.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

} // namespace

// ---- Rounding and money text

Currency CashRound(Currency value) {
    // For 1.37 the modes give 1.35, 1.40, 1.50 and 1.00 in order.
    switch (CashRoundingMode) {
    case 0: return RoundTo05(value);
    case 1: return RoundCurrency(value, 1);
    case 2: return RoundTo50(value);
    case 3: return RoundCurrency(value, 0);
    default: throw EZelGeneralError("CashRound error");
    }
}

Currency RoundCurrency(Currency value, int places) {
    if (places >= 4) return value;
    // At -14 the loop below multiplies 18 times and step reaches 10^18; one more factor of ten
    // would overflow int64_t. With places 2 it runs twice, giving step 100.
    if (places < -14) places = -14;   // beyond the range of the type anyway
    int64_t step = 1;
    for (int k = places; k < 4; ++k) step *= 10;
    return RoundToStep(value, step);
}

Currency RoundToWhole(Currency value) { return RoundToStep(value, Currency::Scale); }
Currency RoundTo05(Currency value) { return RoundToStep(value, Currency::Scale / 20); }
Currency RoundTo50(Currency value) { return RoundToStep(value, Currency::Scale / 2); }

Currency SumCurrency(std::span<const Currency> values) {
    Currency sum;
    for (Currency v : values) sum += v;
    return sum;
}

Currency SumCurrency(std::initializer_list<Currency> values) {
    return SumCurrency(std::span<const Currency>(values.begin(), values.size()));
}

std::string MoneyToStr(bool withSymbol, Currency value) {
    // The sign comes from the value, not from the rounded text.
    std::string s = FormatFixed(value.Abs(), 2);
    if (withSymbol) s = FormatSettings.CurrencyString + s;
    return value < Currency() ? "-" + s : s;
}

std::string PercentToStr(bool withSign, Currency value) {
    std::string s = Format("%0.1f", {value});
    return withSign ? s + "%" : s;
}

// ---- Text helpers

bool IsBlank(std::string_view text) {
    for (char c : text)
        if (!IsBlankByte(c)) return false;
    return true;
}

std::string PadLeft(std::string_view text, int width, char ch) {
    std::string s(text);
    // The size is compared as a signed int, so a negative width adds nothing instead of turning
    // into a huge unsigned count.
    if (width > static_cast<int>(s.size())) s.insert(0, static_cast<size_t>(width) - s.size(), ch);
    return s;
}

std::string PadRight(std::string_view text, int width, char ch) {
    std::string s(text);
    if (width > static_cast<int>(s.size())) s.append(static_cast<size_t>(width) - s.size(), ch);
    return s;
}

std::string TextBefore(std::string_view text, std::string_view sub) {
    size_t p = text.find(sub);
    return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

// Later matches stay in the result: for "a=b=c" and "=" this gives "b=c", while TextBefore gives
// "a".
std::string TextAfter(std::string_view text, std::string_view sub) {
    size_t p = text.find(sub);
    return p == std::string_view::npos ? std::string() : std::string(text.substr(p + sub.size()));
}

void Fetch(std::string& line, std::string& token) {
    size_t p = line.find(FetchSeparator);
    if (p == std::string::npos) {
        // The clear is needed because a moved-from string has unspecified content. An empty line
        // afterwards is also what remains when the separator was the last byte, so it does not
        // prove that no empty field followed.
        token = std::move(line);
        line.clear();
        return;
    }
    token = line.substr(0, p);
    line.erase(0, p + 1);
}

void FetchUpper(std::string& line, std::string& token) {
    Fetch(line, token);
    // The half-open range b to e shrinks from both ends; the end loop stops at b, so an all-blank
    // token becomes empty.
    size_t b = 0, e = token.size();
    while (b < e && IsBlankByte(token[b])) ++b;
    while (e > b && IsBlankByte(token[e - 1])) --e;
    token = token.substr(b, e - b);
    for (char& c : token) c = UpperAscii(c);
}

int IndexOfText(std::string_view text, std::span<const std::string> list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (EqualNoCase(text, list[i])) return static_cast<int>(i);
    return -1;
}

int IndexOfText(std::string_view text, std::initializer_list<std::string_view> list) {
    int i = 0;
    for (std::string_view s : list) {
        if (EqualNoCase(text, s)) return i;
        ++i;
    }
    return -1;
}

std::string ConcatStrings(std::span<const std::string> list) {
    std::string s;
    for (const auto& t : list) s += t;
    return s;
}

std::string ConcatStrings(std::initializer_list<std::string_view> list) {
    std::string s;
    for (std::string_view t : list) s += t;
    return s;
}

// Null pointers in the list are skipped.
void ClearStrings(std::initializer_list<std::string*> vars) {
    for (std::string* v : vars)
        if (v) v->clear();
}

namespace {

// On failure out keeps its old value, because the exception leaves before the assignment.
// Exceptions not derived from EPosError still pass through.
bool TryTime(std::string_view text, TDateTime& out) {
    try {
        out = ParseTime(text);
        return true;
    } catch (const EPosError&) {
        return false;
    }
}

bool TryDateTime(std::string_view text, TDateTime& out) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    text = text.substr(b, e - b);
    if (text.empty()) return false;
    size_t sp = text.find(' ');
    TDateTime date;
    // Without a space sp is npos and substr takes the whole text, so a lone date is handled here
    // too.
    if (TryParseShortDate(text.substr(0, sp), date)) {
        if (sp == std::string_view::npos) {
            out = date;
            return true;
        }
        TDateTime time;
        // A valid date followed by an unreadable time fails as a whole; the date alone is not
        // returned.
        if (!TryTime(text.substr(sp + 1), time)) return false;
        out = TDateTime(date.Value + time.Value);
        return true;
    }
    // The first word was no date, so the entire trimmed text gets a chance as a time.
    return TryTime(text, out);
}

} // namespace

TDateTime StrToDateTimeSafe(std::string_view text) {
    // Prepares the fallback reading: "12.30" is tried as "1230". It counts only when the unchanged
    // text fails as a date-time below.
    std::string noPoints;
    for (char c : text)
        if (c != '.') noPoints += c;
    TDateTime t;
    if (!TryTime(noPoints, t)) t = TDateTime();
    TDateTime result;
    return TryDateTime(text, result) ? result : t;
}

// ---- File and system helpers

bool FileCopy(const std::string& source, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    // The temporary file sits beside the target so the rename stays within one file system, and
    // the process id keeps two processes from sharing a name.
    std::string tmp = target + ".copy-" + std::to_string(::getpid());
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, target, ec);
    if (ec) {
        // Reusing ec is harmless, since the failure has already been decided and the result of the
        // clean-up is ignored.
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

TDateTime FileModifiedTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return TClock::Now();
    struct tm lt {};
    time_t secs = st.st_mtim.tv_sec;
    localtime_r(&secs, &lt);
    int ms = static_cast<int>(st.st_mtim.tv_nsec / 1000000);
    // struct tm counts years from 1900 and months from 0. A leap second, reported as 60, is held
    // at 59.
    return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec > 59 ? 59 : lt.tm_sec, ms);
}

bool SourceIsNewer(const std::string& source, const std::string& target) {
    struct stat st {};
    // Both existence checks must precede the comparison, because FileModifiedTime answers with the
    // current time for a missing file. The target comes first, so the result is true when both are
    // missing.
    if (::stat(target.c_str(), &st) != 0) return true;
    if (::stat(source.c_str(), &st) != 0 || source == target) return false;
    return FileModifiedTime(source) > FileModifiedTime(target);
}

std::string MakeTempFileName() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) throw EFileError("No temporary folder: " + ec.message());
    std::string templ = (dir / "zelXXXXXX.tmp").string();
    // The 4 is the length of ".tmp", which must follow the six X's. mkstemps overwrites those in
    // templ and creates the file in the same step, so no other process can take the name in
    // between.
    int fd = ::mkstemps(templ.data(), 4);
    if (fd < 0) throw EFileError("Cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno));
    ::close(fd);
    return templ;
}

// Numbers are padded with zeros: 1, 2, 3 and build 45 give "01.02.03 0045".
std::string FormatAppVersion(int major, int minor, int release, int build, bool withBuild) {
    return withBuild ? Format("%.2d.%.2d.%.2d %.4d", {major, minor, release, build})
                     : Format("%.2d.%.2d.%.2d", {major, minor, release});
}

std::string GetAppVersion(bool withBuild) {
    // The build passed is always 0, so withBuild appends " 0000".
    return FormatAppVersion(POS_VERSION_MAJOR, POS_VERSION_MINOR, POS_VERSION_PATCH, 0, withBuild);
}

void SetThreadName(std::string_view name) noexcept {
    char buf[16] = {};
    // Copying at most 15 bytes into the zeroed buffer keeps a terminating NUL; Linux rejects a
    // longer name rather than cutting it.
    std::memcpy(buf, name.data(), name.size() < 15 ? name.size() : 15);
    ::pthread_setname_np(::pthread_self(), buf);
}
