/*
 * Looks up items by code and serves their columns as typed values. Find pads the code and reads
 * either the DBF table or the cache; the cache path first tries rows kept in memory, which hold
 * only while the cache file's change mark is the same, and then queries by item number and by
 * stock code. A found row lands in FRow and FCells, the state behind the getters. These resolve a
 * column name to an index, turn a pending number into text on first use and parse that text. A
 * lookup that finds nothing leaves the previous row in place, so callers must check Find's result
 * before reading.
 */
#include "bpl/data/ZelSQL_PLU.h"

#include <cerrno>
#include <cstdlib>

#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelDataSQL.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"

// The helpers cut an entry at its first blank, so a name must be followed by exactly one blank and
// then the type. The order differs from PluColumnMap (LastUpdate is first here, PLU_NUM there), so
// the two tables can be matched by name only, not by index.
const std::array<const char*, kPluColumnCount> PluSchemaList = {
    "LastUpdate datetime not null", "PStatus char(1)", "PLU_NUM char(16) not null unique",
    "StockCode char(16)", "Caption char(50) not null", "GroupID integer default 0", "DeptID integer default 0",
    "Condiment boolean default false", "PrepItem boolean default false", "CountDown boolean default false",
    "ZeroPrice boolean default false", "NEGITEM boolean default false", "Price1 money default 0",
    "Price2 money default 0", "Price3 money default 0", "Price4 money default 0", "Price5 money default 0",
    "Price6 money default 0", "AllowDiscount boolean default true", "SpecialPrice money default 0",
    "StartDate date", "EndDate date", "Notes memo", "Validation boolean default false", "Tax integer default 1",
    "Stubs integer default 0", "CalcQty boolean default false", "AskDesc boolean default false",
    "AskQty boolean default false", "DblQty boolean default false", "AskPrice boolean default false",
    "WeighItem boolean default false", "PrintDesc boolean default true", "RedPrint boolean default false",
    "Priority integer default 0", "KP1 boolean default false", "KP2 boolean default false",
    "KP3 boolean default false", "KP4 boolean default false", "KP5 boolean default false",
    "KP6 boolean default false", "KP7 boolean default false", "KP8 boolean default false", "KPCaption char(20)",
    "KP1_Symp boolean default false", "KP2_Symp boolean default false", "KP3_Symp boolean default false",
    "KP4_Symp boolean default false", "KP5_Symp boolean default false", "KP6_Symp boolean default false",
    "KP7_Symp boolean default false", "KP8_Symp boolean default false", "NoSurch boolean", "MixMatch char(2)",
    "Menu1 char(16)", "Menu2 char(16)", "Menu3 char(16)", "Menu4 char(16)", "Cost money default 0",
    "PB1 money default 0", "PB2 money default 0", "PB3 money default 0", "PB4 money default 0",
    "PB5 money default 0", "QtyOnHand float default 0", "QtyPerSale float default 0", "pkg_weight float default 0",
    "PriceName1 char(8)", "PriceName2 char(8)", "PriceName3 char(8)", "PriceName4 char(8)", "PriceName5 char(8)",
    "PriceName6 char(8)", "TimeSale char(16)", "LinkPlu char(16)", "AskPLevel boolean default false",
    "Store char(4) not null", "Picture char(32)", "IsMsg boolean default false", "CheckID boolean default false",
    "AskSN boolean default false",
};

// Several pairs differ in more than case, such as AskQty and ASKAMT or PrintDesc and DESC. In DBF
// mode FieldIndex depends on this map, and a column without an entry cannot be read there.
const std::array<TPluColumnPair, kPluColumnCount> PluColumnMap = {{
    {"PLU_NUM", "PLU_NUM"},       {"LastUpdate", "LASTCHANGE"}, {"PStatus", "PSTATUS"},
    {"StockCode", "STOKCODE"},    {"Caption", "CAPTION"},       {"GroupID", "GROUP"},
    {"DeptID", "DEPT"},           {"Condiment", "CONDIMENT"},   {"PrepItem", "PREPITEM"},
    {"CountDown", "COUNTDOWN"},   {"ZeroPrice", "ZEROPRICE"},   {"NEGITEM", "NEGITEM"},
    {"Price1", "PRICE1"},         {"Price2", "PRICE2"},         {"Price3", "PRICE3"},
    {"Price4", "PRICE4"},         {"Price5", "PRICE5"},         {"Price6", "PRICE6"},
    {"AllowDiscount", "DISC"},    {"SpecialPrice", "SPECIAL1"}, {"StartDate", "STARTDATE"},
    {"EndDate", "ENDDATE"},       {"Notes", "NOTES"},           {"Validation", "VALD"},
    {"Tax", "TAX"},               {"Stubs", "STUBS"},           {"CalcQty", "CALCQTY"},
    {"AskDesc", "ASKDESC"},       {"AskQty", "ASKAMT"},         {"DblQty", "DBLQTY"},
    {"AskPrice", "ASKPRICE"},     {"WeighItem", "WEIGHITEM"},   {"PrintDesc", "DESC"},
    {"RedPrint", "REDPRINT"},     {"Priority", "PRIORITY"},     {"KP1", "KP1"},
    {"KP2", "KP2"},               {"KP3", "KP3"},               {"KP4", "KP4"},
    {"KP5", "KP5"},               {"KP6", "KP6"},               {"KP7", "KP7"},
    {"KP8", "KP8"},               {"KPCaption", "KPCAPTION"},   {"KP1_Symp", "KP1_SYMP"},
    {"KP2_Symp", "KP2_SYMP"},     {"KP3_Symp", "KP3_SYMP"},     {"KP4_Symp", "KP4_SYMP"},
    {"KP5_Symp", "KP5_SYMP"},     {"KP6_Symp", "KP6_SYMP"},     {"KP7_Symp", "KP7_SYMP"},
    {"KP8_Symp", "KP8_SYMP"},     {"NoSurch", "NOSURCH"},       {"MixMatch", "MIXMATCH"},
    {"Menu1", "MENU1"},           {"Menu2", "MENU2"},           {"Menu3", "MENU3"},
    {"Menu4", "MENU4"},           {"Cost", "COST"},             {"PB1", "PB1"},
    {"PB2", "PB2"},               {"PB3", "PB3"},               {"PB4", "PB4"},
    {"PB5", "PB5"},               {"QtyOnHand", "PQTYONHAND"},  {"QtyPerSale", "QTYPERSALE"},
    {"pkg_weight", "PKG_WEIGHT"}, {"PriceName1", "PRICENAME1"}, {"PriceName2", "PRICENAME2"},
    {"PriceName3", "PRICENAME3"}, {"PriceName4", "PRICENAME4"}, {"PriceName5", "PRICENAME5"},
    {"PriceName6", "PRICENAME6"}, {"TimeSale", "TIMESALE"},     {"LinkPlu", "LINK_PLU"},
    {"AskPLevel", "ASKPLEVEL"},   {"Store", "STORE"},           {"Picture", "PICTURE"},
    {"IsMsg", "ISMSG"},           {"CheckID", "CHECK_ID"},      {"AskSN", "ASKSN"},
}};

// The position is the id, counted from 0: 21 is Tax and 23 is Price%d. Inserting or reordering
// entries would shift the ids callers pass, including the 23 written into GetPriceAtOrBelow.
// Spelling such as "Kp%d_Symp" may differ from the schema in case, because the name lookup ignores
// it.
const std::array<const char*, kPluFieldIdCount> PluFieldIds = {
    "STOCKCODE",   "KPCAPTION", "NEGITEM", "ASKPLEVEL", "ISMSG",    "PriceName%d", "Price1",   "Price2",
    "Price3",      "Price4",    "Price5",  "Price6",    "PB1",      "PB2",         "PB3",      "PB4",
    "PB5",         "DeptID",    "GroupID", "SpecialPrice", "Priority", "Tax",      "Menu%d",   "Price%d",
    "PB%d",        "KP%d",      "AskQty",  "DblQty",    "Picture",  "Stubs",       "Kp%d_Symp", "NoSurch",
    "TimeSale",    "LinkPlu",   "QtyPerSale", "PKG_WEIGHT", "CheckId", "ASKSN",
};

bool SameSqlName(std::string_view a, std::string_view b) {
    // Column names are ASCII: folded in line, not through the locale's toupper at every
    // field an item read asks for.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Setting bit 0x20 maps a capital to its small letter: 'K' (0x4B) and 'k' (0x6B) both give
        // 0x6B. The range test is needed because other characters differ by that bit too: '@'
        // (0x40) and '`' (0x60) both give 0x60, which lies below 'a', so they stay different.
        if (x != y && ((x | 0x20u) != (y | 0x20u) || (x | 0x20u) < 'a' || (x | 0x20u) > 'z')) return false;
    }
    return true;
}

namespace {

using dbfvalue::Trim;

std::string_view NameOf(std::string_view definition) { return definition.substr(0, definition.find(' ')); }

// Accepts the text only when all of it is one whole number: "12" passes, "12.5" stops at the point
// and fails. On failure out is left untouched.
bool TryInteger(std::string_view text, int64_t& out) {
    text = Trim(text);
    if (text.empty()) return false;
    std::string s(text);
    // strtoll reports overflow through errno and does not reset it on success, so a value left by
    // an earlier call would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool TryNumber(std::string_view text, double& out) {
    text = Trim(text);
    if (text.empty()) return false;
    std::string s(text);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Parsing must reach the end of the text: "1e-05" passes, "12 kg" does not. A text with no
    // number at all leaves end at its start and fails here as well.
    if (*end != '\0') return false;
    out = v;
    return true;
}

bool TryMoney(std::string_view text, Currency& out) {
    if (Currency::TryParse(Trim(text), out)) return true;
    double d = 0;   // "1.0e-05" as SQLite writes small reals
    if (!TryNumber(text, d)) return false;
    out = Currency::FromDouble(d);
    return true;
}

// True, False (any case) and numbers (non-zero is true).
bool TryBoolean(std::string_view text, bool& out) {
    text = Trim(text);
    // The comma sets out first and then returns true, meaning "recognised". For "false" the result
    // is likewise true while out becomes false, so callers need both values.
    if (SameSqlName(text, "true")) return out = true, true;
    if (SameSqlName(text, "false")) return out = false, true;
    double d = 0;
    if (!TryNumber(text, d)) return false;
    out = d != 0;
    return true;
}

}  // namespace

TSqlColumnKind SqlColumnKind(std::string_view definition) {
    // For "LastUpdate datetime not null" this leaves "datetime not null". A definition without a
    // blank is taken whole, since npos + 1 wraps to 0.
    std::string_view type = definition.substr(definition.find(' ') + 1);
    auto starts = [&](std::string_view p) { return type.size() >= p.size() && SameSqlName(type.substr(0, p.size()), p); };
    // Must be tested before "date", which is a prefix of it; the other way round LastUpdate would
    // be classed as a plain date. Types matching none of the tests, such as char and memo, end up
    // as Text.
    if (starts("datetime")) return TSqlColumnKind::DateTime;
    if (starts("date")) return TSqlColumnKind::Date;
    if (starts("boolean")) return TSqlColumnKind::Boolean;
    if (starts("integer")) return TSqlColumnKind::Integer;
    if (starts("money")) return TSqlColumnKind::Money;
    if (starts("float")) return TSqlColumnKind::Float;
    return TSqlColumnKind::Text;
}

std::string_view PluColumnDefinition(std::string_view column) {
    for (const char* d : PluSchemaList)
        if (SameSqlName(NameOf(d), column)) return d;
    // An empty view means "no such column". A hit points into the string literals of the table, so
    // it stays valid for the whole run.
    return {};
}

std::string_view PluDbfField(std::string_view column) {
    for (const auto& p : PluColumnMap)
        if (SameSqlName(p.Column, column)) return p.DbfField;
    return {};
}

std::string PadPluNum(std::string_view code) {
    code = Trim(code);
    std::string s;
    // "123" becomes 13 blanks and "123". A code longer than 16 is not cut, and an empty one
    // becomes 16 blanks.
    if (code.size() < 16) s.assign(16 - code.size(), ' ');
    s.append(code);
    return s;
}

// --- TSQL_Internal_Data ------------------------------------------------------------------

size_t TSQL_Internal_Data::TNameHash::operator()(std::string_view s) const {
    size_t h = 1469598103934665603ull;
    // Small letters are hashed as capitals because TNameEqual ignores case: names that compare
    // equal must have equal hashes, or the map would miss "Caption" when asked for "CAPTION".
    for (char c : s) h = (h ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)) * 1099511628211ull;
    return h;
}

bool TSQL_Internal_Data::TNameEqual::operator()(std::string_view a, std::string_view b) const { return SameSqlName(a, b); }

const std::vector<std::pair<std::string, std::string>>& TSQL_Internal_Data::Row() const {
    // Text is called for its side effect of filling in pending values, so that FRow can be handed
    // out directly.
    for (size_t i = 0; i < FCells.size(); ++i) Text(i);
    return FRow;
}

void TSQL_Internal_Data::SetRow(std::vector<std::pair<std::string, std::string>> Row) {
    FRow = std::move(Row);
    // Fresh cells are Made, so Text returns the given strings as they are. Cells left from an
    // earlier query row would overwrite them with old numbers.
    FCells.assign(FRow.size(), TSqlCell());
    NamesChanged();
}

// Converts a pending number in place, which is why FRow and FCells are mutable: even the const
// getters may write to the row. A column beyond the end of FCells already has its final text.
const std::string& TSQL_Internal_Data::Text(size_t Column) const {
    std::string& text = FRow[Column].second;
    if (Column >= FCells.size()) return text;
    TSqlCell& c = FCells[Column];
    switch (c.What) {
    case TSqlCell::Made: break;
    case TSqlCell::WholeNumber: text = std::to_string(c.Integer); break;
    case TSqlCell::Truth: text = c.Integer != 0 ? "True" : "False"; break;
    case TSqlCell::Decimal: text = dbfvalue::ShortestText(c.Real); break;
    }
    // Marked so that the conversion runs once; later reads return the stored string.
    c.What = TSqlCell::Made;
    return text;
}

int TSQL_Internal_Data::FieldIndex(std::string_view Name) const {
    std::string_view wanted = Name;
    if (DbfNames) {
        // In DBF mode the row carries field names, so "StockCode" is searched as "STOKCODE". A
        // name the map lacks raises EZelGeneralError, whereas a name missing from the row raises
        // EZelSQLError further down.
        wanted = PluDbfField(Name);
        if (wanted.empty())
            throw EZelGeneralError("Internal error in TSQL_Internal_Data.GetStringField. Parameter value: '" +
                                   std::string(Name) + "'");
    }
    // The index is built on the first lookup after the names changed. Code that alters a name in
    // FRow must call NamesChanged, or lookups would return positions from the former row.
    if (FColumns.empty())
        for (size_t i = 0; i < FRow.size(); ++i) FColumns.emplace(FRow[i].first, static_cast<int>(i));   // the first of a name
    const auto found = FColumns.find(wanted);
    if (found != FColumns.end()) return found->second;
    // Also reached when a getter is called before any row was loaded; the message then reports 0
    // known fields.
    std::string known;
    for (const auto& [n, v] : FRow) known += (known.empty() ? "" : ", ") + n;
    throw EZelSQLError(TableName + " does not have field " + std::string(wanted) + "\r\nKnown fields are (" +
                       std::to_string(FRow.size()) + ") " + known);
}

// The reference points into the row, so its content changes with the next load; copy it to keep it
// longer.
const std::string& TSQL_Internal_Data::GetStringField(std::string_view Name) const {
    return Text(static_cast<size_t>(FieldIndex(Name)));
}

bool TSQL_Internal_Data::GetBooleanField(std::string_view Name) const {
    const std::string& v = GetStringField(Name);
    // Only the first character counts, so "0.5" is false here, while GetFieldBool parses the
    // number and calls it true.
    return !(v.empty() || v[0] == '0' || v[0] == 'F' || v[0] == 'f');
}

TDateTime TSQL_Internal_Data::GetDateTimeField(std::string_view Name) const {
    std::string_view v = Trim(GetStringField(Name));
    if (v.empty()) return TDateTime();
    // The first blank parts date from time, and their Values are added. A text without a blank is
    // a date alone.
    size_t blank = v.find(' ');
    TDateTime date = ParseShortDate(v.substr(0, blank));
    if (blank == std::string_view::npos) return date;
    return TDateTime(date.Value + ParseTime(Trim(v.substr(blank))).Value);
}

double TSQL_Internal_Data::GetFloatField(std::string_view Name) const {
    const std::string& v = GetStringField(Name);
    double d = 0;
    if (!TryNumber(v, d)) throw EConvertError("'" + v + "' is not a valid floating point value");
    return d;
}

// --- TSQL_PLU ---------------------------------------------------------------------------

TSQL_PLU::TSQL_PLU(TDMS& Owner) : FOwner(Owner) { TableName = "PLU_Item"; }

bool TSQL_PLU::Find(std::string_view Code) {
    std::string padded = PadPluNum(Code);
    // The setting is looked at on every call, so the source can differ from one lookup to the
    // next; DbfNames records which kind of names the current row has.
    return Config().Debug.NoPluCache ? LoadFromDbf(padded) : LoadFromCache(padded);
}

void TSQL_PLU::ForgetKept() {
    // The change mark can stay as it is: with no rows kept, the next lookup goes to the query
    // whatever the mark says.
    FKept.clear();
    FKeptNames.clear();
}

// The return value says whether an answer is kept, Found what that answer was. A kept "not found"
// therefore returns true with Found false, and saves both queries.
bool TSQL_PLU::LoadKept(const std::string& Code, bool& Found) {
    const auto kept = FKept.find(Code);
    if (kept == FKept.end()) return false;
    Found = kept->second.Found;
    if (!Found) return true;   // the row keeps the previous item, as a code not found does
    // Names are compared before they are written, so the usual case of the same columns keeps the
    // name index. A row from the DBF table, or one of another width, forces it to be rebuilt.
    bool renamed = FRow.size() != FKeptNames.size();
    FRow.resize(FKeptNames.size());
    for (size_t i = 0; i < FRow.size(); ++i) {
        if (renamed || FRow[i].first != FKeptNames[i]) {
            FRow[i].first = FKeptNames[i];
            renamed = true;
        }
        FRow[i].second = kept->second.Values[i];
    }
    // Values and cells belong together: a text whose cell is not Made is still to be written from
    // that cell.
    FCells = kept->second.Cells;
    if (renamed) NamesChanged();
    DbfNames = false;
    return true;
}

void TSQL_PLU::Keep(const std::string& Code, bool Found) {
    if (Found) {
        // The kept rows share one list of names, and LoadKept reads Values by its length. A row
        // with other columns therefore empties the store, kept "not found" answers included,
        // before the new names are taken.
        bool sameNames = FKeptNames.size() == FRow.size();
        for (size_t i = 0; sameNames && i < FRow.size(); ++i) sameNames = FKeptNames[i] == FRow[i].first;
        if (!sameNames) {   // rows kept under other columns go
            FKept.clear();
            FKeptNames.clear();
            for (const auto& column : FRow) FKeptNames.push_back(column.first);
        }
    }
    // Nothing is evicted singly: with 256 codes kept, the next new one empties the map and starts
    // again. Codes not found count too, so a run of unknown codes cannot make it grow without end.
    if (FKept.size() >= kKeptCodes) FKept.clear();
    TKeptRow& row = FKept[Code];
    row.Found = Found;
    // Only the Found flag is stored for a missing code; FRow still holds the previous item and
    // must not be kept under this one.
    if (!Found) return;
    row.Values.resize(FRow.size());
    for (size_t i = 0; i < FRow.size(); ++i) row.Values[i] = FRow[i].second;
    row.Cells = FCells;
}

bool TSQL_PLU::LoadFromCache(const std::string& Code) {
    // Rows read under another mark, or while none can be read, may have changed since.
    static_assert(sizeof(FKeptMark) == sizeof(TDMS::TChangeMark));
    TDMS::TChangeMark mark;
    // The mark is read before the query on purpose. If the file changes in between, the row is
    // kept under the older mark and dropped at the next lookup; a mark read afterwards could pass
    // an outdated row off as current.
    const bool marked = FOwner.ReadChangeMark(mark);
    if (!marked || mark != FKeptMark) FKept.clear();
    bool kept = false;
    // Here kept receives the found flag, so a remembered "not found" is returned as false without
    // querying again.
    if (marked && LoadKept(Code, kept)) return kept;
    const bool found = LoadFromSql(Code);
    if (marked) {
        FKeptMark = mark;
        Keep(Code, found);
    }
    return found;
}

bool TSQL_PLU::LoadFromSql(const std::string& Code) {
    TSQLQuery& byNumber = FOwner.QPlu;
    byNumber.ParamByName("plu_num", Code);
    byNumber.Open();
    // The item number wins; the stock code is tried only when no number matches. A code that is
    // one item's number and another's stock code gives the first.
    TSQLQuery* found = byNumber.Eof() ? nullptr : &byNumber;
    if (!found) {
        byNumber.Close();
        TSQLQuery& byStock = FOwner.QPLUs;
        // Stock codes are compared without the padding that item numbers carry, so the blanks
        // added by PadPluNum come off again.
        byStock.ParamByName("stokcode", std::string(Trim(Code)));
        byStock.Open();
        if (!byStock.Eof()) found = &byStock;
        else byStock.Close();
    }
    // Returning before ReadRow is what leaves the previous item in the row.
    if (!found) return false;
    found->ReadRow(*this);
    found->Close();
    // An earlier DBF lookup may have set this; left on, column names would be translated to field
    // names that this row does not have.
    DbfNames = false;
    return true;
}

// Opens and closes the table on every call and neither uses nor fills the kept rows. The search
// order is that of LoadFromSql: padded item number, then trimmed stock code.
bool TSQL_PLU::LoadFromDbf(const std::string& Code) {
    TDbfTable table;
    std::string path = FOwner.ItemTablePath();
    table.SetTableName(path);
    table.SetTranslateASCII(true);
    table.SetReadOnly(true);
    table.Open();
    try {
        bool found = table.Locate({"PLU_NUM"}, {Code});
        if (!found) found = table.Locate({"STOKCODE"}, {std::string(Trim(Code))});
        if (found) {
            // Collected aside and moved in when complete, so an exception while reading a field
            // leaves the previous row whole.
            std::vector<std::pair<std::string, std::string>> row;
            for (int i = 0; i < table.FieldCount(); ++i)
                row.emplace_back(table.Fields(i).FieldName(), table.Fields(i).AsString());
            SetRow(std::move(row));
            DbfNames = true;
        }
        table.Close();
        return found;
    } catch (...) {
        // Closes the table on the error path too, then passes the same exception on to the caller.
        table.Close();
        throw;
    }
}

Currency TSQL_PLU::GetCost() const {
    const std::string& v = GetStringField("Cost");
    Currency c;
    // A cost that cannot be read raises an error, unlike GetFieldCurrency, which turns such a text
    // into 0.
    if (!TryMoney(v, c)) throw EConvertError("'" + v + "' is not a valid floating point value");
    return c;
}

// Id 23 with N = 3 gives "Price3"; id 21 gives "Tax" whatever N is. The getters without a number
// pass 0, so a pattern id used there asks for "Price0", which the schema does not have, and the
// lookup throws.
std::string TSQL_PLU::ColumnOf(int Id, int N) {
    if (Id < 0 || Id >= kPluFieldIdCount) throw EZelSQLError("Unknown item field id " + std::to_string(Id));
    std::string name = PluFieldIds[static_cast<size_t>(Id)];
    size_t at = name.find("%d");
    if (at != std::string::npos) name.replace(at, 2, std::to_string(N));
    return name;
}

std::string TSQL_PLU::GetFieldText(int Id) const { return GetStringField(ColumnOf(Id, 0)); }

bool TSQL_PLU::GetFieldBool(int Id) const { return GetIndexedFieldBool(0, Id); }

Currency TSQL_PLU::GetFieldCurrency(int Id) const { return GetIndexedFieldCurrency(0, Id); }

int64_t TSQL_PLU::GetFieldInteger(int Id) const {
    int64_t v = 0;
    // A text with a fraction is no whole number for TryInteger, so "2.5" gives 0, not 2. A column
    // missing from the row still throws.
    return TryInteger(GetStringField(ColumnOf(Id, 0)), v) ? v : 0;
}

std::string TSQL_PLU::GetIndexedFieldText(int N, int Id) const { return GetStringField(ColumnOf(Id, N)); }

Currency TSQL_PLU::GetIndexedFieldCurrency(int N, int Id) const {
    Currency c;
    return TryMoney(GetStringField(ColumnOf(Id, N)), c) ? c : Currency();
}

bool TSQL_PLU::GetIndexedFieldBool(int N, int Id) const {
    bool b = false;
    // The second operand matters: a recognised "False" makes TryBoolean return true, and b then
    // supplies the answer.
    return TryBoolean(GetStringField(ColumnOf(Id, N)), b) && b;
}

Currency TSQL_PLU::GetPriceAtOrBelow(int Level) const {
    // Levels above 6 start at Price6, and a level below 1 skips the loop and returns zero. With
    // Price4 and Price3 at 0 and Price2 at 1.50, level 4 gives 1.50. A price whose text is no
    // number reads as 0 and is passed over in the same way.
    for (int level = std::min(Level, 6); level >= 1; --level) {
        Currency price = GetIndexedFieldCurrency(level, 23);
        if (!price.IsZero()) return price;
    }
    return Currency();
}
