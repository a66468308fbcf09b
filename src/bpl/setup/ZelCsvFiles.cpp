#include "bpl/setup/ZelCsvFiles.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/setup/ZelItemEdit.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A value as the field takes it ("" when it cannot), with the reason.
std::string Converted(TDbfField& f, const std::string& v, std::string& why) {
    switch (f.DataType()) {
    case 'N':
    case 'F': {
        Currency c;
        if (!Currency::TryParse(v, c)) {
            why = "\"" + v + "\" is not a number";
            return {};
        }
        const std::string text = c.ToString(std::min(f.Decimals(), 4));
        if (Currency::Parse(text) != c || static_cast<int>(text.size()) > f.Size()) {
            why = v + " does not fit " + f.FieldName() + " (" + std::to_string(f.Size()) + "," + std::to_string(f.Decimals()) + ")";
            return {};
        }
        return text;
    }
    case 'D': {
        TDateTime d;
        if (v.size() == 8 && v.find_first_not_of("0123456789") == std::string::npos) return v;
        if (!TryParseShortDate(v, d)) {
            why = "\"" + v + "\" is not a date";
            return {};
        }
        return FormatDateTime("yyyymmdd", d);
    }
    case 'L': {
        const std::string u = Upper(v);
        if (u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == "1") return "T";
        if (u == "F" || u == "FALSE" || u == "N" || u == "NO" || u == "0") return "F";
        why = "\"" + v + "\" is not true or false";
        return {};
    }
    case 'M': return v;
    default:
        if (static_cast<int>(v.size()) > f.Size()) {
            why = "\"" + v + "\" is longer than " + f.FieldName() + " (" + std::to_string(f.Size()) + ")";
            return {};
        }
        return v;
    }
}

struct TItemRow {
    int Line = 0;
    std::string Code;    // as stored
    uint32_t RecNo = 0;  // 0: a new item
    std::vector<std::pair<TDbfField*, std::string>> Values;
};

} // namespace

std::string CsvQuoted(const std::string& Text) {
    bool quote = false;
    for (char c : Text) quote = quote || IsBlankByte(c) || c == ',' || c == '"' || c == '\x7f';
    if (!quote) return Text;
    std::string out = "\"";
    for (char c : Text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string CsvLine(const std::vector<std::string>& Values) {
    std::string line;
    for (size_t i = 0; i < Values.size(); ++i) line += (i ? "," : "") + CsvQuoted(Values[i]);
    return line;
}

std::vector<std::string> SplitCsv(const std::string& Line, bool BlankSeparates) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < Line.size(); ++i) {
        const char c = Line[i];
        if (quoted) {
            if (c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
                cur += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',' || (BlankSeparates && IsBlankByte(c))) {
            if (c == ',' || any || !cur.empty()) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (!BlankSeparates || any || !cur.empty() || (!Line.empty() && Line.back() == ',')) out.push_back(cur);
    return out;
}

TPluImport ImportPLUsFromCsvFile(const std::string& FileName) {
    if (!DM) throw EPosError("The data module is not open");
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw EPosError("Cannot open " + FileName);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    if (lines.empty()) throw EPosError("The source file is empty");
    const std::vector<std::string> names = SplitCsv(lines[0], true);
    if (names.empty()) throw EPosError("The source file is empty");

    TDMTable& t = DM->tEditPLU;
    const bool wasOpen = t.Active();
    const std::string keepIndex = t.IndexName;
    const bool keepFiltered = t.WantFiltered();
    if (wasOpen) t.Close();
    t.IndexName = "PLNUL" + (Store ? Store->GetStoreNumber() : DM->OnGetStoreNumber ? DM->OnGetStoreNumber() : std::string("100"));
    t.SetFiltered(false);   // an item marked deleted is still the item of its code
    std::vector<uint32_t> locked;
    const auto restore = [&] {
        for (uint32_t r : locked) t.RUnlock(r);
        if (t.Active()) t.Close();
        t.IndexName = keepIndex;
        t.SetFiltered(keepFiltered);
        if (wasOpen) t.Open();
    };
    TPluImport result;
    try {
        t.Open();
        std::vector<TDbfField*> fields;
        int code = -1;
        for (size_t i = 0; i < names.size(); ++i) {
            fields.push_back(t.FindField(names[i]));
            if (Upper(names[i]) == "PLU_NUM") code = static_cast<int>(i);
        }
        if (code < 0) throw EPosError("Required field PLU_NUM missing");
        TDbfField* caption = t.FindField("CAPTION");

        // every line checked before anything changes
        std::vector<TItemRow> rows;
        std::map<std::string, bool> fresh;   // codes the file adds
        for (size_t n = 1; n < lines.size(); ++n) {
            const int lineNo = static_cast<int>(n) + 1;
            const std::string& line = lines[n];
            if (TrimmedText(line).empty()) continue;
            const std::vector<std::string> values = SplitCsv(line);
            if (values.size() < names.size())
                throw EPosError("Line " + std::to_string(lineNo) + " has " + std::to_string(values.size()) +
                                " values where the header names " + std::to_string(names.size()) + ". Nothing was imported.");
            TItemRow row;
            row.Line = lineNo;
            const std::string plu = UpperText(TrimmedText(values[static_cast<size_t>(code)]));
            if (plu.empty()) continue;
            if (plu.size() > 16)
                throw EPosError("Line " + std::to_string(lineNo) + ": the code " + plu + " is longer than 16. Nothing was imported.");
            row.Code = StoredPluCode(plu);
            if (DM->FindKey(t, row.Code, true)) row.RecNo = t.RecNo();
            bool named = false;
            for (size_t i = 0; i < names.size(); ++i) {
                TDbfField* f = fields[i];
                const std::string v = TrimmedText(values[i]);
                if (!f || v.empty()) continue;
                if (static_cast<int>(i) == code) {
                    row.Values.emplace_back(f, row.Code);
                    continue;
                }
                std::string why;
                const std::string text = Converted(*f, v, why);
                if (!why.empty()) throw EPosError("Line " + std::to_string(lineNo) + ": " + why + ". Nothing was imported.");
                row.Values.emplace_back(f, text);
                named = named || f == caption;
            }
            if (!row.RecNo && !fresh.count(row.Code) && !named)
                throw EPosError("Line " + std::to_string(lineNo) + ": the new item " + plu +
                                " needs a caption. Nothing was imported.");
            if (!row.RecNo) fresh[row.Code] = true;
            rows.push_back(std::move(row));
        }
        // the items to change held before the first change
        for (const TItemRow& r : rows) {
            if (!r.RecNo || std::find(locked.begin(), locked.end(), r.RecNo) != locked.end()) continue;
            t.GoTo(r.RecNo);
            if (!DM->RLock(t))
                throw EPosError("Line " + std::to_string(r.Line) + ": the item " + TrimmedText(r.Code) +
                                " is in use at another terminal. Nothing was imported.");
            locked.push_back(r.RecNo);
        }

        DM->SetPluNotify(false);
        try {
            for (const TItemRow& r : rows) {
                if (r.RecNo) {
                    t.GoTo(r.RecNo);
                    t.Edit();
                    ++result.Updated;
                } else if (DM->FindKey(t, r.Code, true)) {   // added by an earlier line
                    t.Edit();
                    ++result.Updated;
                } else {
                    t.Append();
                    ++result.Added;
                }
                try {
                    for (const auto& [f, v] : r.Values) f->SetAsString(v);
                    t.Post();
                } catch (...) {
                    if (t.State() != TDataSetState::Browse) t.Cancel();
                    throw;
                }
            }
        } catch (...) {
            DM->SetPluNotify(true);
            throw;
        }
        DM->SetPluNotify(true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (DMS) DMS->Refresh(false, true);
    return result;
}

void ImportPLUsFromCsv(const std::string& FileName) {
    TPosGlobals* g = PosGlobals;
    try {
        ImportPLUsFromCsvFile(FileName);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const std::string text = e.what();
        const std::string caption = text == "The source file is empty" ? "POS" : "Error";
        TDM::BugTrack("Item import from " + FileName + ": " + text);
        if (g) g->MessageOk(text, caption);
    }
}
