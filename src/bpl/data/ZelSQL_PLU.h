#pragma once
// The item record: every item look-up of the sale engine loads one row of the local item
// cache (table PLU_Item of "Client.SQD") into TSQL_PLU, by item number and else by stock
// code, and reads its columns through the typed getters. With the client configuration's
// Debug.NoPluCache on it reads the DBF item table instead (a diagnostic mode).
// The cache's 81 column definitions and their map to the DBF item fields live here too.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/Errors.h"

// Failures of the local item cache: an unknown column, a statement or query that failed.
class EZelSQLError : public EPosError {
public:
    using EPosError::EPosError;
};

inline constexpr int kPluColumnCount = 81;

// "LastUpdate datetime not null", ...: the column name, a blank, its definition, in the
// order of a newly created PLU_Item.
extern const std::array<const char*, kPluColumnCount> PluSchemaList;

// PLU_Item column and the DBF item table field it is copied from.
struct TPluColumnPair {
    const char* Column;
    const char* DbfField;
};
extern const std::array<TPluColumnPair, kPluColumnCount> PluColumnMap;

// How a column's value is stored and read back, from its definition.
enum class TSqlColumnKind { Text, Date, DateTime, Boolean, Integer, Money, Float };
TSqlColumnKind SqlColumnKind(std::string_view definition);
// The definition of a PLU_Item column (case ignored); empty when it is none.
std::string_view PluColumnDefinition(std::string_view column);
// The DBF field of a PLU_Item column (case ignored); empty when the map lacks it.
std::string_view PluDbfField(std::string_view column);

// Column and table names compare without regard to (ASCII) case.
bool SameSqlName(std::string_view a, std::string_view b);

// An item number as the cache stores it: trimmed, padded on the left with blanks to 16.
std::string PadPluNum(std::string_view code);

// Field ids of the getters by id; the patterns with "%d" take a number.
inline constexpr int kPluFieldIdCount = 38;
extern const std::array<const char*, kPluFieldIdCount> PluFieldIds;

// A number of a loaded row kept as the query gave it until its text is asked for: a sale
// asks for a few of the item's 81 columns.
struct TSqlCell {
    enum TWhat : char { Made, WholeNumber, Truth, Decimal } What = Made;
    int64_t Integer = 0;
    double Real = 0;
};

class TSQLQuery;

// One loaded row: column names and their values as text (dates "dd/mm/yyyy", date-times
// "dd/mm/yyyy hh:nn:ss", booleans "True"/"False", numbers and texts as they read).
class TSQL_Internal_Data {
public:
    std::string TableName;
    // Names are DBF field names (the DBF mode): column names asked for are mapped first.
    bool DbfNames = false;

    virtual ~TSQL_Internal_Data() = default;

    // The column names and value texts, every text made.
    const std::vector<std::pair<std::string, std::string>>& Row() const;
    // The row replaced by these names and texts.
    void SetRow(std::vector<std::pair<std::string, std::string>> Row);

    // Index of Name in Row; EZelSQLError listing the known fields when it is missing.
    int FieldIndex(std::string_view Name) const;
    const std::string& GetStringField(std::string_view Name) const;
    // False when empty or beginning with 0, F or f.
    bool GetBooleanField(std::string_view Name) const;
    // 0 when empty; EConvertError when the text is no date.
    TDateTime GetDateTimeField(std::string_view Name) const;
    // EConvertError when the text is no number.
    double GetFloatField(std::string_view Name) const;

private:
    friend class TSQLQuery;
    friend class TSQL_PLU;   // its kept rows
    // Names and texts; a text whose cell is not Made is made when first asked for.
    mutable std::vector<std::pair<std::string, std::string>> FRow;
    mutable std::vector<TSqlCell> FCells;   // one per column of FRow
    const std::string& Text(size_t Column) const;
    // Columns by name (case ignored), made once for the names of FRow: every row of the
    // same query has them.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const;
    };
    struct TNameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    mutable std::unordered_map<std::string, int, TNameHash, TNameEqual> FColumns;
    // Called when FRow's names changed.
    void NamesChanged() { FColumns.clear(); }
};

class TDMS;

class TSQL_PLU : public TSQL_Internal_Data {
public:
    explicit TSQL_PLU(TDMS& Owner);

    // Code trimmed and padded to 16; from the cache (or the DBF table in the DBF mode).
    // True when found; otherwise Row keeps the previous item. A code read before is
    // answered from the rows kept of it while the cache file has not changed since.
    bool Find(std::string_view Code);
    // Drops the kept rows (the connection closes).
    void ForgetKept();

    bool GetAllowDiscount() const { return GetBooleanField("AllowDiscount"); }
    bool GetAskDesc() const { return GetBooleanField("AskDesc"); }
    bool GetAskPrice() const { return GetBooleanField("AskPrice"); }
    bool GetCalcQty() const { return GetBooleanField("CalcQty"); }
    bool GetCondiment() const { return GetBooleanField("Condiment"); }
    bool GetCountDown() const { return GetBooleanField("CountDown"); }
    bool GetPrepItem() const { return GetBooleanField("PrepItem"); }
    bool GetPrintDesc() const { return GetBooleanField("PrintDesc"); }
    bool GetRedPrint() const { return GetBooleanField("RedPrint"); }
    bool GetValidation() const { return GetBooleanField("Validation"); }
    bool GetWeighItem() const { return GetBooleanField("WeighItem"); }
    bool GetZeroPrice() const { return GetBooleanField("ZeroPrice"); }
    std::string GetCaption() const { return GetStringField("Caption"); }
    std::string GetMixMatch() const { return GetStringField("MixMatch"); }
    std::string GetNotes() const { return GetStringField("Notes"); }
    std::string GetPLUNum() const { return GetStringField("PLU_NUM"); }
    std::string GetPStatus() const { return GetStringField("PStatus"); }
    TDateTime GetStartDate() const { return GetDateTimeField("StartDate"); }
    TDateTime GetEndDate() const { return GetDateTimeField("EndDate"); }
    // The number rounded to 1/10000; EConvertError when it is no number.
    Currency GetCost() const;

    std::string GetFieldText(int Id) const;
    bool GetFieldBool(int Id) const;            // false when the text is no Boolean
    Currency GetFieldCurrency(int Id) const;    // 0 when the text is no number
    int64_t GetFieldInteger(int Id) const;      // 0 when the text is no number
    std::string GetIndexedFieldText(int N, int Id) const;
    Currency GetIndexedFieldCurrency(int N, int Id) const;
    bool GetIndexedFieldBool(int N, int Id) const;
    // The first non-zero price of Price<Level> down to Price1; 0 when all are zero.
    Currency GetPriceAtOrBelow(int Level) const;

private:
    bool LoadFromCache(const std::string& Code);
    bool LoadFromSql(const std::string& Code);
    bool LoadFromDbf(const std::string& Code);
    static std::string ColumnOf(int Id, int N);
    // The kept answer for Code into the row; false when there is none.
    bool LoadKept(const std::string& Code, bool& Found);
    void Keep(const std::string& Code, bool Found);

    TDMS& FOwner;
    // The answers read since the cache file's change mark was FKeptMark, by padded code:
    // a sale asks for the same few items again and again, and each read from SQLite is a
    // read transaction with its file locks. Kept as the query left them (numbers not yet
    // made into text), under the column names FKeptNames.
    static constexpr size_t kKeptCodes = 256;
    struct TKeptRow {
        bool Found = false;
        std::vector<std::string> Values;
        std::vector<TSqlCell> Cells;
    };
    std::unordered_map<std::string, TKeptRow> FKept;
    std::vector<std::string> FKeptNames;
    std::array<unsigned char, 96> FKeptMark{};
};
