/*
 * Keeps settings in an INI file and moves the properties of objects into and out of it. TIniFile
 * parses the file into sections and lines when it is constructed; reads and writes then work on
 * that copy in memory, and UpdateFile puts it on disk. An object describes itself by adding rows
 * to a TPropList, where a row ties a name to accessors or to a nested object. TIniObjectWriter and
 * TIniObjectReader walk those rows with the object's name as the section, so their two switches
 * must agree on the text form of each kind. Rows built from a field keep a reference to it, so
 * such a list must not outlive its object.
 */
#include "IniObjectStorage.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ColorNames.h"
#include "FileError.h"
#include "SecretBox.h"

namespace {

// Cuts blanks and control characters at both ends. The loops compare unsigned bytes because a
// UTF-8 byte above 127 could be negative as a plain char and would be cut as well.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool SameText(std::string_view a, std::string_view b) {
    // The lengths are compared first, which lets strncasecmp work on views that have no
    // terminating zero. Two empty texts are equal without the call, as their data pointers may be
    // null.
    return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// Magnitude of a decimal or hex integer text; neg and hex tell the form.
bool ParseMagnitude(std::string_view t, bool& neg, bool& hex, uint64_t& mag) {
    // The sign comes before the base prefix, so "-$10" gives neg, hex and a magnitude of 16. The
    // callers apply sign and range themselves, because the limits differ by width and form.
    t = Trim(t);
    neg = false;
    hex = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (!t.empty() && t[0] == '$') {
        hex = true;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        hex = true;
        t.remove_prefix(2);
    }
    if (t.empty()) return false;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), mag, hex ? 16 : 10);
    // The whole text has to be used up, so "12a" fails, as does a magnitude beyond 64 bits. A
    // second minus sign fails too, since from_chars takes none for an unsigned type.
    return ec == std::errc() && p == t.data() + t.size();
}

} // namespace

bool TryParseIniInt64(std::string_view text, int64_t& out) {
    bool neg, hex;
    uint64_t mag;
    if (!ParseMagnitude(text, neg, hex, mag)) return false;
    if (hex) {
        // The bits are the value; negating the lowest value has no 64-bit result.
        if (neg && mag == 0x8000000000000000ull) return false;
        // Hex text gives the bit pattern, so "$FFFFFFFFFFFFFFFF" reads as -1.
        out = static_cast<int64_t>(neg ? 0 - mag : mag);
        return true;
    }
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
    // refused without one.
    if (mag > (neg ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) return false;
    out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return true;
}

bool TryParseIniInteger(std::string_view text, int32_t& out) {
    bool neg, hex;
    uint64_t mag;
    if (!ParseMagnitude(text, neg, hex, mag)) return false;
    if (hex) {
        if (mag > 0xFFFFFFFFull) return false;
        // As in the 64-bit form the bits are the value, here in 32 bits: "$FFFFFFFF" gives -1,
        // while the same number in decimal is out of range.
        auto v = static_cast<int32_t>(static_cast<uint32_t>(mag));
        out = neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
        return true;
    }
    if (mag > (neg ? 2147483648ull : 2147483647ull)) return false;
    // Widened before the sign is applied, because 2147483648 does not fit an int32_t until it is
    // negative.
    out = static_cast<int32_t>(neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag));
    return true;
}

bool TryParseIniFloat(std::string_view text, double& out) {
    text = Trim(text);
    // from_chars does not accept a leading plus sign, so it is removed here.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "inf" and "nan" are no numbers a setting can hold.
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string IniFloatToString(double v) {
    char buf[64];
    // to_chars ignores the locale, so the file gets a point as decimal separator on each machine
    // and TryParseIniFloat can read it back. Fifteen digits turn 0.1 into "0.1" without binary
    // noise.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    std::string s(buf, p);
    if (s == "-0") s = "0";
    return s;
}

std::string BreaksToTag(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A CR LF pair counts as one break and gives one tag; a lone CR or LF gives one as
            // well.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "<br>";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TagToBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "<br>") == 0) {
            // Breaks come back as CR LF whatever form they had before BreaksToTag, so "a\nb"
            // returns as "a\r\nb".
            out += "\r\n";
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// ---------------------------------------------------------------- TIniFile

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
    std::ifstream in(FFileName, std::ios::binary);
    // A file that cannot be opened leaves the store empty, so reads give their defaults.
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    Parse(ss.str());
}

void TIniFile::Parse(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Moved on before the line is examined, since the section branch leaves the loop body
        // early. A last line without a line feed ends the loop here.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view t = Trim(line);
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            // A line that opens a bracket and does not close it is no header; it falls through and
            // is treated like the other lines.
            if (close != std::string_view::npos) {
                FSections.push_back({std::string(Trim(t.substr(1, close - 1))), {}});
                continue;
            }
        }
        TLine l;
        size_t eq = line.find('=');
        // A key needs a section to belong to, so "a=1" above the first header is kept as plain
        // text and cannot be looked up. The split is at the first '=': "a=b=c" gives key a with
        // the value "b=c".
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && !FSections.empty()) {
            l.IsKey = true;
            l.Key = std::string(Trim(line.substr(0, eq)));
            l.Value = std::string(Trim(line.substr(eq + 1)));
        } else {
            // Comments, blank lines and text without '=' are kept as they stand so that Text can
            // write them back in place.
            l.Raw = std::string(line);
        }
        if (FSections.empty())
            FLeading.push_back(l.Raw);
        else
            FSections.back().Lines.push_back(std::move(l));
    }
}

// The first section of a name wins; keys under a later header of the same name are not found by
// lookups, though Text still writes them.
const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
    for (const auto& s : FSections)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

// The pointer leads into FSections and is good only until a section is added or erased.
TIniFile::TSection* TIniFile::FindSection(std::string_view section) {
    for (auto& s : FSections)
        if (SameText(s.Name, section)) return &s;
    return nullptr;
}

// Gives null for a missing section as well as for a missing key, so the readers need one test. Raw
// lines are passed over, which keeps a commented-out key from matching.
const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const TSection* s = FindSection(section);
    if (!s) return nullptr;
    for (const auto& l : s->Lines)
        if (l.IsKey && SameText(l.Key, key)) return &l;
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> out;
    for (const auto& s : FSections) out.push_back(s.Name);
    return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> out;
    if (const TSection* s = FindSection(section))
        for (const auto& l : s->Lines)
            if (l.IsKey) out.push_back(l.Key);
    return out;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const TLine* l = FindKey(section, key);
    return l ? l->Value : std::string(def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    const TLine* l = FindKey(section, key);
    int32_t v = 0;
    // Text that is no valid number is treated like a missing key and gives the default, with no
    // error raised.
    return l && TryParseIniInteger(l->Value, v) ? v : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Works on numbers, as WriteBool stores them: a nonzero value is true. The words True and
    // False that WriteObject stores are no integers, so here they would give the default;
    // ReadObject compares them itself.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const TLine* l = FindKey(section, key);
    double v = 0;
    return l && TryParseIniFloat(l->Value, v) ? v : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // These characters would change the structure on the next Parse: a break starts a new line,
    // '=' in a key moves the split and ']' in a name ends the header early. The check comes before
    // the lookup, so a refused call leaves the store unchanged.
    if (value.find_first_of("\r\n") != std::string_view::npos || key.find_first_of("\r\n=") != std::string_view::npos ||
        section.find_first_of("\r\n]") != std::string_view::npos)
        throw EConvertError("A line break cannot be stored in " + std::string(section) + "." + std::string(key));
    TSection* s = FindSection(section);
    if (!s) {
        FSections.push_back({std::string(section), {}});
        // Taken after push_back, which may move the sections to new memory.
        s = &FSections.back();
    }
    for (auto& l : s->Lines)
        if (l.IsKey && SameText(l.Key, key)) {
            // Trimmed because Parse trims too; the value in memory is then the same as the one
            // read back from the file.
            l.Value = std::string(Trim(value));
            return;
        }
    // New keys go after the last key line, before trailing blank lines of the section.
    size_t at = s->Lines.size();
    while (at > 0 && !s->Lines[at - 1].IsKey && Trim(s->Lines[at - 1].Raw).empty()) --at;
    TLine l;
    l.IsKey = true;
    l.Key = std::string(key);
    l.Value = std::string(Trim(value));
    s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, IniFloatToString(value));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (TSection* s = FindSection(section))
        for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it)
            if (it->IsKey && SameText(it->Key, key)) {
                // erase makes the iterator invalid, so the loop must end here. Just the first
                // match goes; a second line with the same key would then be the one that is found.
                s->Lines.erase(it);
                return;
            }
}

void TIniFile::EraseSection(std::string_view section) {
    for (auto it = FSections.begin(); it != FSections.end(); ++it)
        if (SameText(it->Name, section)) {
            FSections.erase(it);
            return;
        }
}

std::string TIniFile::Text() const {
    std::string out;
    for (const auto& l : FLeading) out += l + "\r\n";
    for (const auto& s : FSections) {
        out += "[" + s.Name + "]\r\n";
        // Key lines are rebuilt from their parts, so "a = 1" is written as "a=1"; other lines keep
        // their text. Line ends become CR LF throughout.
        for (const auto& l : s.Lines) out += (l.IsKey ? l.Key + "=" + l.Value : l.Raw) + "\r\n";
    }
    return out;
}

void TIniFile::UpdateFile() const {
    std::string text = Text();
    // The text goes to a second file that replaces the real one in a single rename, so a reader
    // sees either the old or the new content. It lies in the same folder because rename cannot
    // cross file systems, and the process id keeps two programs from sharing it.
    std::string tmp = FFileName + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw EFileError("Cannot write " + FFileName + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved at once, since close and unlink may overwrite errno before the message is
            // built.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw EFileError("Cannot write " + FFileName + ": " + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that the real name does not come to point at data still on its
    // way to the disk.
    bool ok = ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when fsync
    // failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), FFileName.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw EFileError("Cannot write " + FFileName + ": " + std::strerror(err));
    }
}

// ---------------------------------------------------------------- TPropList

namespace {

TPropRef Row(std::string name, TPropKind kind) {
    TPropRef r;
    r.Name = std::move(name);
    r.Kind = kind;
    return r;
}

// These four ask for the type before taking the value, because std::get throws on a variant that
// holds another one. A mismatch gives zero, false or an empty text.
int64_t AsInt(const TPropValue& v) { return std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : 0; }
bool AsBool(const TPropValue& v) { return std::holds_alternative<bool>(v) && std::get<bool>(v); }
double AsFloat(const TPropValue& v) { return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0; }
std::string AsText(const TPropValue& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

} // namespace

TPropList& TPropList::Int(std::string name, int32_t& field, int32_t def) {
    auto r = Row(std::move(name), TPropKind::Integer);
    r.HasDefault = true;
    r.Default = def;
    // Widened to int64_t because that is the alternative AsInt looks for; the setter narrows it
    // again.
    r.Get = [&field] { return TPropValue(int64_t{field}); };
    r.Set = [&field](const TPropValue& v) { field = static_cast<int32_t>(AsInt(v)); };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::IntNoDefault(std::string name, int32_t& field) {
    Int(std::move(name), field, 0);
    // Without a default, ReadObject sets INT32_MIN when the value is missing or unreadable, so the
    // field does not keep its old content.
    Items.back().HasDefault = false;
    return *this;
}

TPropList& TPropList::Color(std::string name, int32_t& field, int32_t def) {
    Int(std::move(name), field, def);
    // The field is handled as an integer; the kind makes the writer and the reader go through the
    // colour text functions.
    Items.back().Kind = TPropKind::Color;
    return *this;
}

TPropList& TPropList::Bool(std::string name, bool& field, bool def) {
    auto r = Row(std::move(name), TPropKind::Boolean);
    r.HasDefault = true;
    r.Default = def ? 1 : 0;
    r.Get = [&field] { return TPropValue(field); };
    r.Set = [&field](const TPropValue& v) { field = AsBool(v); };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::BoolNoDefault(std::string name, bool& field) {
    Bool(std::move(name), field, false);
    // The false passed to Bool stays in the row but no longer counts; ReadObject starts from false
    // for such a row.
    Items.back().HasDefault = false;
    return *this;
}

TPropList& TPropList::Char(std::string name, char& field) {
    auto r = Row(std::move(name), TPropKind::Char);
    // A character travels as a text of length one, the form that ReadObject passes to the setter.
    r.Get = [&field] { return TPropValue(std::string(1, field)); };
    r.Set = [&field](const TPropValue& v) {
        auto s = AsText(v);
        field = s.empty() ? '\0' : s[0];
    };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::Float(std::string name, double& field) {
    auto r = Row(std::move(name), TPropKind::Float);
    // The row carries no default of its own; ReadObject looks for one in its Defaults lines and
    // otherwise uses 0.
    r.Get = [&field] { return TPropValue(field); };
    r.Set = [&field](const TPropValue& v) { field = AsFloat(v); };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::DateTime(std::string name, double& field) {
    Float(std::move(name), field);
    // Stored as the same number as a Float row; the kind adds the range check on reading.
    Items.back().Kind = TPropKind::DateTime;
    return *this;
}

TPropList& TPropList::DateTime(std::string name, std::function<double()> get, std::function<void(double)> set) {
    auto r = Row(std::move(name), TPropKind::DateTime);
    // For a date the object computes instead of holding in a field. The callables move into the
    // row, so whatever they refer to must live as long as the list.
    r.Get = [get = std::move(get)] { return TPropValue(get()); };
    r.Set = [set = std::move(set)](const TPropValue& v) { set(AsFloat(v)); };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::Text(std::string name, std::string& field) {
    auto r = Row(std::move(name), TPropKind::Text);
    r.Get = [&field] { return TPropValue(field); };
    r.Set = [&field](const TPropValue& v) { field = AsText(v); };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::SecretText(std::string name, std::string& field) {
    Text(std::move(name), field);
    // The field holds plain text in memory; the flag makes WriteObject seal it and ReadObject open
    // it.
    Items.back().Protected = true;
    return *this;
}

TPropList& TPropList::Int64(std::string name, int64_t& field) {
    auto r = Row(std::move(name), TPropKind::Int64);
    r.Get = [&field] { return TPropValue(field); };
    r.Set = [&field](const TPropValue& v) { field = AsInt(v); };
    Items.push_back(std::move(r));
    return *this;
}

TPropList& TPropList::Object(std::string name, TIniObject& object) {
    auto r = Row(std::move(name), TPropKind::Object);
    // Only the address is kept, and Get and Set stay empty. Writer and reader therefore handle
    // this kind before they test the accessors.
    r.Object = &object;
    Items.push_back(std::move(r));
    return *this;
}

// ---------------------------------------------------------------- writer

void TIniObjectWriter::WriteObject(TIniObject& obj) {
    const std::string section = obj.Name();
    // The name is the section, so an object without one is skipped together with its nested
    // objects.
    if (section.empty()) return;
    TPropList props;
    obj.DescribeProps(props);
    for (const auto& p : props.Items) {
        if (!p.Stored) continue;
        if (p.Kind == TPropKind::Object) {
            // A nested object is written under its own name as a section beside this one. The
            // recursion ends when the described objects have no further objects in them, so a
            // cycle must not be described.
            if (p.Object) WriteObject(*p.Object);
            continue;
        }
        // A row needs both accessors, since a value that cannot be set again is of no use in the
        // file. ReadObject repeats this test, and the two must stay alike.
        if (!p.Get || !p.Set || p.Name == "Tag") continue;
        TPropValue v = p.Get();
        switch (p.Kind) {
        case TPropKind::Integer:
            FIni.WriteString(section, p.Name, std::to_string(AsInt(v)));
            break;
        case TPropKind::Color:
            FIni.WriteString(section, p.Name, ColorToString(static_cast<TColor>(AsInt(v))));
            break;
        case TPropKind::Int64:
            FIni.WriteString(section, p.Name, std::to_string(AsInt(v)));
            break;
        case TPropKind::Char:
            FIni.WriteString(section, p.Name, AsText(v).substr(0, 1));
            break;
        case TPropKind::Boolean:
            // ReadObject compares with these two words, so another spelling here would make it
            // fall back to the default.
            FIni.WriteString(section, p.Name, AsBool(v) ? "True" : "False");
            break;
        case TPropKind::Float:
        case TPropKind::DateTime:
            FIni.WriteString(section, p.Name, IniFloatToString(AsFloat(v)));
            break;
        case TPropKind::Text: {
            // Breaks must become tags first, because WriteString refuses them. Sealing comes after
            // that, and ReadObject undoes the two steps in reverse order.
            std::string text = BreaksToTag(AsText(v));
            FIni.WriteString(section, p.Name, p.Protected ? SealSecret(text) : text);
            break;
        }
        case TPropKind::Object:
            break;
        }
    }
}

// ---------------------------------------------------------------- reader

std::string TIniObjectReader::DefaultOf(const std::string& section, const std::string& prop, bool& found) const {
    // A Defaults line has the form "Section.Prop=value", for example "Scale.Factor=2.5". The first
    // line with that name wins, without regard to case, and found tells an empty default from
    // none.
    const std::string name = section + "." + prop;
    for (const auto& line : Defaults) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name)) {
            found = true;
            return line.substr(eq + 1);
        }
    }
    found = false;
    return {};
}

void TIniObjectReader::ReadObject(TIniObject& obj) {
    const std::string section = obj.Name();
    if (section.empty()) return;
    TPropList props;
    obj.DescribeProps(props);
    // Set while the setters run, so the object can tell loading from ordinary changes. The guard
    // clears the flag when a row throws, as the Char case below can.
    obj.FLoading = true;
    struct TLoadingGuard {
        TIniObject& O;
        ~TLoadingGuard() { O.FLoading = false; }
    } guard{obj};
    for (const auto& p : props.Items) {
        if (!p.Stored) continue;
        if (p.Kind == TPropKind::Object) {
            if (p.Object) ReadObject(*p.Object);
            continue;
        }
        if (!p.Get || !p.Set || p.Name == "Tag") continue;
        // Kept apart from the text because a key with an empty value is present, and the cases
        // below treat that differently from a missing key.
        const bool present = FIni.ValueExists(section, p.Name);
        const std::string text = FIni.ReadString(section, p.Name, "");
        switch (p.Kind) {
        case TPropKind::Integer:
        case TPropKind::Color: {
            int32_t v = 0;
            bool ok = present && (p.Kind == TPropKind::Color ? TryStringToColor(text, v) : TryParseIniInteger(text, v));
            // The fallback covers a missing key and unreadable text alike, and it overwrites
            // whatever a failed parse left in v.
            if (!ok) v = p.HasDefault ? static_cast<int32_t>(p.Default) : INT32_MIN;
            p.Set(int64_t{v});
            break;
        }
        case TPropKind::Int64: {
            int64_t v = 0;
            if (!present || !TryParseIniInt64(text, v)) v = 0;
            p.Set(v);
            break;
        }
        case TPropKind::Char:
            // The one kind without a fallback: a missing value or one of another length ends the
            // load. Rows already read keep their new values, and Loaded is not called.
            if (!present || text.size() != 1) throw EPropertyError();
            p.Set(text);
            break;
        case TPropKind::Boolean: {
            // Starts from the default and changes only on the two words, so a value such as "1"
            // leaves the default in place.
            bool v = p.HasDefault && p.Default != 0;
            if (present && SameText(text, "True")) v = true;
            else if (present && SameText(text, "False")) v = false;
            p.Set(v);
            break;
        }
        case TPropKind::Float:
        case TPropKind::DateTime: {
            bool found = false;
            double def = 0;
            std::string d = DefaultOf(section, p.Name, found);
            // A default that cannot be parsed counts as 0. It is worked out before the value is
            // read because the date check below may need it too.
            if (!found || !TryParseIniFloat(d, def)) def = 0;
            double v = 0;
            if (!present || !TryParseIniFloat(text, v)) v = def;
            // A date lies between 01/01/0100 and 31/12/9999.
            if (p.Kind == TPropKind::DateTime && (v < -657434.0 || v >= 2958466.0)) v = def;
            p.Set(v);
            break;
        }
        case TPropKind::Text: {
            bool found = false;
            // The default stands in for a missing key only; a key that is present but empty gives
            // an empty text. A default for a protected row is taken as plain text and is not
            // opened.
            std::string v = present ? text : DefaultOf(section, p.Name, found);
            if (p.Protected && present) {
                try {
                    v = OpenSecret(v);
                } catch (const ESecretBox&) {
                    v.clear();   // sealed on another machine or damaged: unusable here
                }
            }
            // Done last, because the tags of a protected value can be seen only after it has been
            // opened.
            p.Set(TagToBreaks(v));
            break;
        }
        case TPropKind::Object:
            break;
        }
    }
    // Cleared ahead of the guard so that Loaded already runs with the flag off. Nested objects
    // have had their own Loaded by then, as they were read inside the loop.
    obj.FLoading = false;
    obj.Loaded();
}
