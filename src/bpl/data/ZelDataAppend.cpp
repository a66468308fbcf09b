// Whole-record appends for the posting code, the ".pos" mirror files of the sales
// tables, and local tables rebuilt from a DATA block of a store-server reply.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/FileNames.h"

namespace {

using zeldata::Hub;
using zeldata::TrimText;

constexpr TSettingId kExportSales = 153;
constexpr char kSep = '\xA6';

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string BeforeDot(const std::string& name) { return name.substr(0, name.find('.')); }

bool IsNumberField(char t) { return t == 'N' || t == 'F'; }

// Store:ExportSales, asked at every record appended (a Z appends hundreds): read again
// only when some setting moved.
bool MirrorsSales() {
    static const TDBFIni* cachedFor = nullptr;
    static uint64_t cachedStamp = 0;
    static bool cached = false;
    if (!Ini) return false;
    // The pointer is compared as well as the stamp, so another settings object is read even at an
    // equal stamp. cachedFor starts as null, which makes the first call with an Ini read the
    // setting.
    if (cachedFor != Ini || cachedStamp != TDBFIni::ChangeStamp()) {
        cached = Ini->ReadBoolSetting(kExportSales);
        cachedFor = Ini;
        cachedStamp = TDBFIni::ChangeStamp();
    }
    return cached;
}

// A value in a mirror line or reply line: the separator and line breaks would split it.
std::string LineSafe(std::string v) {
    for (auto& c : v)
        if (c == kSep || c == '\r' || c == '\n') c = ' ';
    return v;
}

void WriteAllFd(int fd, const std::string& bytes, const std::string& path) {
    size_t done = 0;
    // write may take fewer bytes than asked: of 100 bytes it may take 60, and the next turn sends
    // the 40 from offset 60. A call broken off by a signal is repeated; a result of 0 counts as a
    // failure, so the loop cannot turn forever without progress.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EDataModule("Could not write the mirror file " + path + ": " + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

// A field descriptor of a DATA block: NAME;T;W;D.
bool ParseDescriptor(const std::string& text, TDbfFieldDef& out, std::string& why) {
    const auto parts = [&] {
        std::vector<std::string> p;
        size_t start = 0;
        for (;;) {
            size_t semi = text.find(';', start);
            p.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        return p;
    }();
    if (parts.size() != 4) {
        why = "the descriptor \"" + text + "\" is not NAME;TYPE;WIDTH;DECIMALS";
        return false;
    }
    const std::string& name = parts[0];
    if (name.empty() || name.size() > 10 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; })) {
        why = "the field name \"" + name + "\" is not 1 to 10 characters of A-Z, 0-9 and _";
        return false;
    }
    auto number = [](const std::string& s, int& v) {
        // Five digits at most keep std::stoi within int, and a sign or an empty text is refused
        // before it gets there.
        if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        v = std::stoi(s);
        return true;
    };
    int width = 0, decimals = 0;
    if (parts[1].size() != 1 || !number(parts[2], width) || !number(parts[3], decimals)) {
        why = "the descriptor \"" + text + "\" has no valid type, width or decimals";
        return false;
    }
    const char type = parts[1][0];
    bool sane = false;
    switch (type) {
    case 'C': sane = width >= 1 && width <= 254 && decimals == 0; break;
    case 'N':
    // With decimals, the width must leave room for the point and one whole digit: width 4 with 2
    // decimals passes as 2 <= 2, width 3 with 2 decimals fails as 2 > 1.
    case 'F': sane = width >= 1 && width <= 20 && decimals <= 15 && (decimals == 0 || decimals <= width - 2); break;
    case 'D': sane = width == 8 && decimals == 0; break;
    case 'L': sane = width == 1 && decimals == 0; break;
    case 'M': sane = width == 10 && decimals == 0; break;
    default: why = "the field " + name + " has the unknown type '" + parts[1] + "'"; return false;
    }
    if (!sane) {
        why = "the field " + name + " has a bad width or decimals (" + text + ")";
        return false;
    }
    out = TDbfFieldDef{name, type, width, decimals, 0};
    return true;
}

} // namespace

// ------------------------------------------------------------------- TFieldValue

bool TFieldValue::SameAs(const TDbfField& Field) const {
    // Tells whether the field already holds this value, so that SaveData can leave it alone. A
    // read that throws counts as different: the write is then tried, and an error from it reaches
    // the caller.
    try {
        const char type = Field.DataType();
        switch (FKind) {
        case TKind::Null: return Field.IsNull();
        case TKind::Text: return Field.AsString() == FText;
        case TKind::Integer:
            return IsNumberField(type) ? !Field.IsNull() && Field.AsString() == std::to_string(FInt)
                                       : Field.AsString() == std::to_string(FInt);
        case TKind::Money:
            return IsNumberField(type) ? !Field.IsNull() && Field.AsCurrency() == FMoney : false;
        case TKind::Float:
            return IsNumberField(type) ? !Field.IsNull() && Field.AsFloat() == FFloat : false;
        case TKind::Boolean: {
            const std::string text = Field.AsString();
            return !text.empty() && text[0] == (FBool ? 'T' : 'F');
        }
        case TKind::DateTime:
            // A D field keeps the day alone, so the time is cut from FDate before comparing; with
            // the time left in, 14:30 on a day would differ from that same day as stored.
            return type == 'D' && !Field.IsNull() && Field.AsDateTime() == DateOf(FDate);
        }
    } catch (...) {
    }
    return false;
}

void TFieldValue::WriteTo(TDbfField& Field) const {
    switch (FKind) {
    case TKind::Null: Field.Clear(); break;
    case TKind::Text: Field.SetAsString(FText); break;
    case TKind::Integer: Field.SetAsInteger(FInt); break;
    case TKind::Money: Field.SetAsCurrency(FMoney); break;
    case TKind::Float: Field.SetAsFloat(FFloat); break;
    case TKind::Boolean: Field.SetAsBoolean(FBool); break;
    case TKind::DateTime: Field.SetAsDateTime(FDate); break;
    }
}

// ------------------------------------------------------------------- append

void TDM::SaveData(TDbfTable& Table, const std::vector<std::string>& FieldNames,
                   const std::vector<TFieldValue>& Values) {
    // The two lists are read in step by index, so unequal lengths are refused before a field
    // changes. Names are taken in order: a name listed twice ends with the later value.
    if (FieldNames.size() != Values.size()) throw EAssertionFailed("Invalid argument count in SaveData()");
    for (size_t i = 0; i < FieldNames.size(); ++i) {
        TDbfField& field = Table.FieldByName(FieldNames[i]);
        if (!Values[i].SameAs(field)) Values[i].WriteTo(field);
    }
}

void TDM::AppendRecord(TDMTable& Table, const std::vector<std::string>& FieldNames,
                       const std::vector<TFieldValue>& Values) {
    // Appends one record, mirrors it when it belongs to a sales table, and runs the room-charge
    // hooks for a sale header. A table that was closed is opened here and closed again afterwards,
    // also on error; one that was open stays open and must be in Browse state, with no edit
    // pending.
    const bool opened = !Table.Active();
    if (opened) {
        Table.Open();
    } else if (Table.State() != TDataSetState::Browse) {
        throw EAssertionFailed("Assertion failure");
    }
    try {
        Table.Append();
        try {
            SaveData(Table, FieldNames, Values);
            Table.Post();
        } catch (...) {
            // Cancel drops the half-filled record, but only while the table is still inserting; in
            // another state there is no new record left to drop.
            if (Table.State() == TDataSetState::Insert) Table.Cancel();
            throw;
        }

        const std::string base = Lower(BeforeDot(Table.TableName()));
        const std::string store = CurrentStoreNumber();
        // The mirror line is written after Post, so a record that failed to post does not reach
        // the file; if the mirror write throws, the record is already in the table. Names are
        // compared without case or extension: for store 001, TRSSA001.DBF matches as trssa001.
        if ((base == "poshead" || base == "posline" || base == Lower("Trssa" + store)) && MirrorsSales())
            AppendToPosFile(Table);

        if (Lower(Table.TableName()) == "poshead.dbf") {
            std::string roomType, roomFolder;
            tPosSetup.Open();
            try {
                tPosSetup.First();
                if (!tPosSetup.Eof()) {
                    roomType = TrimText(tPosSetup.FieldByName("ROOMCHTYPE").AsString());
                    roomFolder = tPosSetup.FieldByName("ROOMCHGPTH").AsString();
                }
            } catch (...) {
                tPosSetup.Close();
                throw;
            }
            // The setup table is closed before the hooks run, so they do not find it held open
            // here. When it has no record, both texts stay empty and the folder hook is still
            // called with an empty path.
            tPosSetup.Close();
            if (OnRoomChargeFolder) OnRoomChargeFolder(roomFolder);
            if (Hub().SaleType() != "CHG" && RoomChargeSystemIndex(roomType) == 0 && OnPostRoomChargeTenders)
                OnPostRoomChargeTenders(roomType);
        }
    } catch (...) {
        if (opened) Table.Close();
        throw;
    }
    if (opened) Table.Close();
}

// ------------------------------------------------------------------- mirror files

std::string TDM::PosFileName(const TDbfTable& Table) {
    // The name is the data path, the table without its store number, "_", the store id and ".pos".
    // With store number 001 and id 001, Trssa001.dbf becomes Trssa_001.pos and poshead.dbf becomes
    // poshead_001.pos.
    std::string name = BeforeDot(Table.TableName());
    const std::string store = CurrentStoreNumber();
    // An empty store number must not get into the loop: find would match it at once and erase
    // would remove nothing, without end. Each search goes on from the cut, where the rest of the
    // name has moved up.
    if (!store.empty())
        for (size_t at = name.find(store); at != std::string::npos; at = name.find(store, at)) name.erase(at, store.size());
    std::string id = Store ? Store->GetStoreID() : std::string();
    if (id.empty()) id = "001";
    return Hub().DataPath() + name + "_" + id + ".pos";
}

void TDM::AppendToPosFile(TDMTable& Table) {
    const std::string path = PosFileName(Table);
    std::string descriptors, names;
    // One name list serves both as the heading line and as the order in which GetRecordLine reads
    // the fields, so the columns of heading and data agree.
    GetFieldLists(Table, "", descriptors, names);
    std::string line;
    GetRecordLine(Table, TAwkParser(kSep, names), line);
    line += "\r\n";

    // Every terminal of the store appends here: the lock keeps lines whole and lets only
    // the first writer put the field-name line at the top.
    const int64_t start = TClock::TickMs();
    std::string why;
    for (;;) {
        // The file is opened anew on each try, and closing it also gives back the lock. O_APPEND
        // puts the bytes at the end as it is at the time of the write, behind what other terminals
        // added meanwhile.
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                try {
                    // The size is asked only under the lock: two writers that both saw 0 before
                    // locking would each write a heading.
                    struct stat st {};
                    if (::fstat(fd, &st) != 0) throw EDataModule("Could not read the size of " + path);
                    WriteAllFd(fd, st.st_size == 0 ? names + "\r\n" + line : line, path);
                } catch (...) {
                    ::close(fd);
                    throw;
                }
                ::close(fd);
                return;
            }
            why = "another terminal keeps it locked";
            ::close(fd);
        } else {
            why = std::strerror(errno);
        }
        if (TClock::TickMs() - start >= MirrorRetryMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string text = "Could not append to the sales mirror file " + path + ": " + why;
    BugTrack("TDM.AppendToPosFile - " + text);
    throw EDataModule(text);
}

void TDM::GetFieldLists(TDbfTable& Table, const std::string& Wanted, std::string& Descriptors, std::string& Names) {
    const bool opened = !Table.Active();
    if (opened) Table.Open();
    Descriptors.clear();
    Names.clear();
    const auto wanted = ZelProtocol::SplitFields(Wanted);
    // A blank Wanted takes all fields. Otherwise the result keeps the table's field order, not the
    // order asked for, and a wanted name the table lacks is left out without an error.
    const bool all = TrimText(Wanted).empty();
    for (const auto& d : Table.FieldDefs()) {
        const std::string name = d.Name.substr(0, 19);
        if (!all && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
        Descriptors += name + ";" + std::string(1, d.Type) + ";" + std::to_string(d.Width) + ";" +
                       std::to_string(d.Decimals) + kSep;
        Names += name + kSep;
    }
    if (!Descriptors.empty()) Descriptors.pop_back();
    if (!Names.empty()) Names.pop_back();
    if (opened) Table.Close();
}

void TDM::GetRecordLine(TDbfTable& Table, const TAwkParser& Names, std::string& Line) {
    Line.clear();
    for (int i = 1; i <= Names.Count(); ++i) {
        TDbfField& field = Table.FieldByName(Names.Field(i));
        std::string value;
        if (!field.IsNull()) value = field.DataType() == 'D' ? FormatDateTime("dd/mm/yyyy", field.AsDateTime()) : field.AsString();
        Line += LineSafe(std::move(value));
        Line += kSep;
    }
    // Just the one separator after the last value goes. The values "a", empty, empty make "a" and
    // two separators, so the empty columns at the end still count.
    if (!Line.empty()) Line.pop_back();
}

// ------------------------------------------------------------------- reply tables

bool TDM::LoadReplyIntoTable(TRxTx& Reply, TDMTable& Table) {
    namespace fs = std::filesystem;
    // Check the block before the table is touched: a bad reply keeps the old table.
    if (Reply.FindLine("DATA") < 0) return false;
    const std::string header = Reply.NextLine();
    if (header.empty() || header.rfind("\xA6" "DATA", 0) == 0) return false;
    std::vector<TDbfFieldDef> defs;
    for (const auto& text : ZelProtocol::SplitFields(header)) {
        TDbfFieldDef d;
        std::string why;
        if (!ParseDescriptor(text, d, why)) throw EDataModule("The store server sent a table that cannot be built: " + why);
        for (const auto& other : defs)
            if (other.Name == d.Name)
                throw EDataModule("The store server sent a table that cannot be built: the field " + d.Name +
                                  " is named twice");
        defs.push_back(d);
    }
    std::vector<std::string> rows;
    for (std::string line = Reply.NextLine(); !line.empty() && line.rfind("\xA6" "DATA", 0) != 0; line = Reply.NextLine())
        rows.push_back(line);

    // Table is closed before its file is replaced, or it would go on reading the old file through
    // its open handle.
    if (Table.Active()) Table.Close();
    const fs::path target = Table.FullPath();
    const fs::path folder = target.parent_path();
    const std::string stem = target.stem().string();
    // The new table is built under a "~" name in the same folder, so the rename below stays within
    // one directory and swaps the finished file in at once; until then the old table file is left
    // as it was.
    const fs::path tmp = folder / ("~" + stem + ".dbf");
    const fs::path tmpMemo = folder / ("~" + stem + ".dbt");
    std::error_code ec;
    auto dropTemp = [&] {
        fs::remove(tmp, ec);
        fs::remove(tmpMemo, ec);
    };
    bool hasMemo = false;
    try {
        TDbfTable::CreateTable(tmp.string(), defs);
        TDbfTable t;
        t.SetDatabaseName(folder.string());
        t.SetTableName(tmp.filename().string());
        t.SetTranslateASCII(Table.TranslateASCII());
        t.SetExclusive(true);
        t.Open();
        hasMemo = t.HasMemoFile();
        try {
            size_t lineNo = 0;
            for (const auto& row : rows) {
                ++lineNo;
                const auto values = ZelProtocol::SplitFields(row);
                t.Append();
                // A row shorter than the heading leaves its last fields null; values beyond the
                // heading are ignored.
                for (size_t i = 0; i < defs.size() && i < values.size(); ++i) {
                    if (values[i].empty()) continue;   // an empty value stays null
                    try {
                        t.Fields(static_cast<int>(i)).SetAsString(values[i]);
                    } catch (const std::exception& e) {
                        throw EDataModule("The store server sent a value that does not fit: record " +
                                          std::to_string(lineNo) + ", field " + defs[i].Name + ": " + e.what());
                    }
                }
                t.Post();
            }
        } catch (...) {
            t.Close();
            throw;
        }
        t.Close();
    } catch (...) {
        dropTemp();
        throw;
    }

    // The memo's extension follows the case of the table's, since the pair must match where file
    // names are case-sensitive: PLU.DBF goes with PLU.DBT.
    const fs::path memo = folder / (stem + (target.extension() == ".DBF" ? ".DBT" : ".dbt"));
    fs::rename(tmp, target, ec);
    if (ec) {
        dropTemp();
        throw EDataModule("Could not replace " + target.string() + ": " + ec.message());
    }
    if (hasMemo) {
        fs::rename(tmpMemo, memo, ec);
    } else {
        // The new table has no memo file, so one left by the old table would belong to nothing.
        fs::remove(memo, ec);
    }
    Table.SetExclusive(true);
    return true;
}
