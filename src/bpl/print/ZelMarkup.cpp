/*
 * Turns the markup of a print job into the bytes one printer understands. A code list is filled
 * line by line or from a row of a code table, and bad items are dropped on the way in, so later
 * lookups can convert without checking. The translator takes a job between StartJob and EndJob,
 * one line per PrintLine call, and sends its output through Put, where the first failed write
 * stops the job. Codes met in mid-line wait in FHeld until that line has ended.
 */
#include "bpl/print/ZelMarkup.h"

#include "bpl/print/ZelPrintText.h"
#include "bpl/data/ZelData.h"
#include "dbf/DbfTable.h"

using printtext::Trim;
using printtext::Upper;

namespace {

constexpr char kMark = '\xA6';
const std::string kCrLf = "\r\n";

// The items of a comma-separated list, each trimmed.
std::vector<std::string> Items(const std::string& Value) {
    // An empty value still gives one empty item, and "27,,64" gives an empty one in the middle.
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const auto comma = Value.find(',', from);
        out.push_back(Trim(Value.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

bool IsDecimal(const std::string& Item) {
    // Nine digits at most keep the number within reach of stoul and stoi, which throw on overflow.
    return !Item.empty() && Item.size() <= 9 && Item.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool ParsePrintCode(const std::string& Value, std::string& Bytes) {
    Bytes.clear();
    if (Trim(Value).empty()) return true;
    for (const std::string& item : Items(Value)) {
        // "27, 64" gives the bytes 1B and 40 hex. On false, Bytes may still hold the items before
        // the bad one.
        if (!IsDecimal(item) || std::stoul(item) > 255) return false;
        Bytes += static_cast<char>(std::stoul(item));
    }
    return true;
}

std::string TPrintCodeList::Clean(const std::string& Name, const std::string& Value) const {
    const std::string v = Trim(Value);
    // BLANK is a count of lines and NAME the set's own name, not bytes, so both stay as typed.
    if (v.empty() || Upper(Name) == "BLANK" || Upper(Name) == "NAME") return v;
    std::string kept;
    for (const std::string& item : Items(v)) {
        if (!IsDecimal(item)) {
            TDM::BugTrack("Print code " + Name + "=" + v + ": \"" + item + "\" is not a decimal byte; skipped");
            continue;
        }
        // The comma goes in front of a kept item, so "27,x,64" becomes "27,64" with no gap.
        if (!kept.empty()) kept += ',';
        kept += item;
    }
    return kept;
}

void TPrintCodeList::Add(const std::string& Name, const std::string& Value) { FLines.emplace_back(Name, Clean(Name, Value)); }

void TPrintCodeList::Insert(const std::string& Name, const std::string& Value) {
    FLines.emplace(FLines.begin(), Name, Clean(Name, Value));
}

std::string TPrintCodeList::Value(const std::string& Name) const {
    const std::string key = Upper(Name);
    // The first match wins: a line added before LoadCodeSet, or put in front by Insert, overrides
    // the table's column of that name.
    for (const auto& [n, v] : FLines)
        if (Upper(n) == key) return v;
    return {};
}

std::string TPrintCodeList::Bytes(const std::string& Name) const {
    const std::string v = Value(Name);
    std::string out;
    if (v.empty()) return out;
    // A number above 255 keeps its low eight bits: 300 goes out as 44.
    for (const std::string& item : Items(v)) out += static_cast<char>(std::stoul(item) & 0xFF);
    return out;
}

std::vector<std::string> TPrintCodeList::Lines() const {
    std::vector<std::string> out;
    for (const auto& [n, v] : FLines) out.push_back(n + "=" + v);
    return out;
}

bool TPrintCodeList::LoadCodeSet(TDbfTable& Table, const std::string& CodeSet) {
    const std::string wanted = Trim(CodeSet);
    if (wanted.empty()) return false;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        if (Trim(Table.FieldByName("NAME").AsString()) != wanted) continue;
        for (int i = 0; i < Table.FieldCount(); ++i) {
            TDbfField& f = Table.Fields(i);
            // The columns join whatever the list already holds; nothing is cleared first.
            Add(f.FieldName(), f.AsString());
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- translation

void TMarkupTranslator::StartJob() {
    FAtLineStart = true;
    FNoLineEnd = false;
    FFailed = false;
    FInitPending = true;
    FHeld.clear();
}

bool TMarkupTranslator::Init() {
    if (!FInitPending) return !FFailed;
    // Cleared before Put is called, because Put calls Init while the flag is set and the two would
    // recurse without end.
    FInitPending = false;
    return Put(FCodes.Bytes("INIT"));
}

bool TMarkupTranslator::Put(const std::string& Bytes) {
    // Empty bytes return before the INIT check, so a code this printer lacks does not start the
    // job.
    if (FFailed || Bytes.empty()) return !FFailed;
    if (FInitPending && !Init()) return false;
    if (!FWrite(Bytes)) FFailed = true;
    return !FFailed;
}

// A code goes out at once at a line start; in the middle of a line it waits for the
// line's end, so a size switch never changes the line it stands on.
bool TMarkupTranslator::Code(const std::string& Name) {
    const std::string bytes = FCodes.Bytes(Name);
    if (FAtLineStart) return Put(bytes);
    FHeld += bytes;
    return true;
}

bool TMarkupTranslator::PrintLine(const std::string& Line) {
    if (FFailed) return false;
    if (!FHeld.empty() && FAtLineStart) {
        const std::string held = std::move(FHeld);
        FHeld.clear();
        if (!Put(held)) return false;
    }
    size_t at = 0;
    for (;;) {
        const auto mark = Line.find(kMark, at);
        const std::string text = Line.substr(at, mark == std::string::npos ? std::string::npos : mark - at);
        if (!text.empty()) {
            if (!Put(text)) return false;
            FAtLineStart = false;
        }
        if (mark == std::string::npos) break;
        const char letter = mark + 1 < Line.size() ? Line[mark + 1] : '\0';
        at = mark + 1;
        switch (letter) {
        case 'B':
        case 'T':
        case 'D':
        case 'R':
        case 'I':
            // Letter and digit together are the name looked up, such as "B1".
            Code(Line.substr(mark + 1, 2));
            at = std::min(Line.size(), mark + 3);
            break;
        case 'C': {
            const std::string blank = FCodes.Value("BLANK");
            // Clean lets BLANK through unchecked, so it is tested here; a missing or odd value
            // feeds no lines before the cut.
            const int lines = IsDecimal(blank) ? std::stoi(blank) : 0;
            std::string feed;
            for (int i = 0; i < lines; ++i) feed += kCrLf;
            if (!Put(feed)) return false;
            Code("C");
            ++at;
            break;
        }
        case 'L':
            Code("L");
            ++at;
            break;
        case 'O':
            // The line then gets no CR LF, so opening the drawer does not feed paper.
            FNoLineEnd = true;
            Code("O");
            ++at;
            break;
        case 'H':
        case 'P': ++at; break;
        default:
            // An unknown letter: the mark is printed as text, and the letter follows as text in
            // the next round.
            if (!Put(std::string(1, kMark))) return false;
            FAtLineStart = false;
            break;
        }
        if (FFailed) return false;
    }
    if (FNoLineEnd) {
        FNoLineEnd = false;
        return !FFailed;
    }
    if (!Put(kCrLf)) return false;
    FAtLineStart = true;
    return true;
}

bool TMarkupTranslator::EndJob() {
    if (FFailed || FHeld.empty()) return !FFailed;
    // In mid-line here only when ¦O left the last line open.
    if (!FAtLineStart && !Put(kCrLf)) return false;
    const std::string held = std::move(FHeld);
    FHeld.clear();
    FAtLineStart = true;
    return Put(held);
}
