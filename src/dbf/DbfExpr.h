#pragma once
// xBase expressions: filters, index keys and FOR conditions of the store's tables.
// An expression is compiled once against a table's fields into a typed tree, then
// evaluated per record. The grammar is Clipper's: fields, literals ("..", '..', [..],
// numbers, .T./.F., true/false), + - * / % ** ^, the comparisons = == <> # != < > <= >=,
// $ ("is contained in"), .AND. .OR. .NOT. ! and the word forms AND OR NOT, and the
// functions the stores use (UPPER, ALLTRIM, PADL, STR, VAL, DTOS, CTOD, SUBSTR, IIF ...).
//
// String comparison follows SET EXACT OFF: "abc" = "ab" is true (the right side is a
// prefix), "ab" = "abc" is false, "abc" = "" is true; == compares exactly.
// Outside text must reach an expression only through DbfQuote (DbfQuote.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfErrors.h"

// One field of a table as the compiler sees it.
struct TDbfExprField {
    std::string Name;   // matched without regard to case
    char Type = 'C';    // C N F D L M
    int Width = 0;
    int Decimals = 0;
};

// A record as the evaluator sees it. The dataset implements it over its record buffer.
class IDbfExprRecord {
public:
    virtual ~IDbfExprRecord() = default;
    // The field's bytes as stored (full width, Windows-1252 for the program).
    virtual std::string_view FieldText(int index) const = 0;
    virtual std::string MemoText(int /*index*/) const { return {}; }
    virtual bool Deleted() const = 0;
    virtual uint32_t RecNo() const = 0;
};

// A record kept in DBF layout in one buffer: the delete flag, then the fields in order.
class TDbfBufferRecord : public IDbfExprRecord {
public:
    explicit TDbfBufferRecord(const std::vector<TDbfExprField>& fields);
    void Set(std::string_view bytes, uint32_t recNo) { FBytes = bytes; FRecNo = recNo; }
    std::string_view FieldText(int index) const override;
    bool Deleted() const override { return !FBytes.empty() && FBytes[0] == '*'; }
    uint32_t RecNo() const override { return FRecNo; }
    size_t RecordLength() const { return FOffsets.empty() ? 1 : FOffsets.back(); }
private:
    std::vector<size_t> FOffsets;  // start of each field, then the record length
    std::string_view FBytes;
    uint32_t FRecNo = 0;
};

enum class TXType : uint8_t { Char, Num, Date, Logic };
const char* XTypeName(TXType t);

inline constexpr int32_t kXEmptyDate = INT32_MIN;  // sorts before every date

// A value of an expression. Numbers carry the width and decimals STR() uses by default.
struct TXValue {
    TXType Type = TXType::Logic;
    bool L = false;
    double N = 0;
    int Width = 10;
    int Dec = 0;
    int32_t D = kXEmptyDate;   // day serial of TDateTime (days since 1899-12-30)
    std::string C;

    static TXValue Char(std::string s) { TXValue v; v.Type = TXType::Char; v.C = std::move(s); return v; }
    static TXValue Num(double n, int width = 10, int dec = 0) { TXValue v; v.Type = TXType::Num; v.N = n; v.Width = width; v.Dec = dec; return v; }
    static TXValue Date(int32_t d) { TXValue v; v.Type = TXType::Date; v.D = d; return v; }
    static TXValue Logic(bool b) { TXValue v; v.Type = TXType::Logic; v.L = b; return v; }
};

struct TXNode;

// A compiled expression. Evaluation reuses scratch values inside the tree, so one
// compiled expression must not be evaluated by two threads at once.
class TDbfExpr {
public:
    TDbfExpr();
    ~TDbfExpr();
    TDbfExpr(TDbfExpr&&) noexcept;
    TDbfExpr& operator=(TDbfExpr&&) noexcept;

    // EDbfError naming the expression and the position (1-based) on a syntax error, an
    // unknown field or function, or operands of the wrong type.
    static TDbfExpr Compile(std::string_view text, const std::vector<TDbfExprField>& fields);
    // The same, and the result must be logical (filters, FOR conditions).
    static TDbfExpr CompileCondition(std::string_view text, const std::vector<TDbfExprField>& fields);

    bool IsEmpty() const { return !FRoot; }
    const std::string& Text() const { return FText; }
    TXType Type() const;

    // EDbfError on a run-time fault (division by zero, a result too long).
    void Evaluate(const IDbfExprRecord& rec, TXValue& out) const;
    TXValue Evaluate(const IDbfExprRecord& rec) const;
    bool IsTrue(const IDbfExprRecord& rec) const;  // a logical expression's value

    // The fields the expression reads (numbers in the field list) and whether it reads the
    // delete flag: a record whose bytes there are unchanged gives the same value.
    const std::vector<int>& FieldsRead() const { return FFieldsRead; }
    bool ReadsDeleted() const { return FReadsDeleted; }

private:
    std::string FText;
    std::unique_ptr<TXNode> FRoot;
    std::vector<int> FFieldsRead;
    bool FReadsDeleted = false;
};

// Helpers with xBase semantics, shared with the index code.
namespace xbase {
// STR(n, len, dec): rounded half away from zero, right-aligned; '*' x len when too wide.
std::string Str(double n, int len, int dec);
// VAL(text): leading blanks, a sign, digits and one point; stops at the first other byte.
double Val(std::string_view text, int* decimals = nullptr);
// A DBF numeric field's value: blank or asterisks read as 0.
double FieldNumber(std::string_view text);
// Dates as day serials; kXEmptyDate for blank or impossible text.
int32_t DateFromDtos(std::string_view yyyymmdd);
std::string Dtos(int32_t d);   // eight blanks for the empty date
// Clipper's string comparison; exact = the == operator.
int CompareStr(std::string_view a, std::string_view b, bool exact);
}  // namespace xbase
