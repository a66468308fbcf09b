/*
 * Compiles xBase expressions against the fields of the types fixture and evaluates them on its
 * stored record bytes. Each test loads the table into memory first; an expression is then compiled
 * to an object, a buffer record is given the bytes and record number, and the result is compared
 * as text or as a truth value. Faults are expected in two places: wrong syntax, names and types
 * when compiling, and division by zero or oversized text when evaluating. The clock is shared
 * state, so the test that fixes it has to set it back.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ExprFixture.h"
#include "common/Clock.h"
#include "dbf/DbfExpr.h"

namespace {

using exprtest::LoadRawTable;

// A value as text: C:<bytes>, N:<number>, D:<yyyymmdd>, L:T/F.
std::string Show(const TXValue& v) {
    char buf[64];
    switch (v.Type) {
    case TXType::Char: return "C:" + v.C;
    // Ten significant digits hide the noise of binary fractions: 1.3 - 2 + 1 is not exactly 0.3 as
    // a double but prints as 0.3.
    case TXType::Num: std::snprintf(buf, sizeof buf, "N:%.10g", v.N); return buf;
    case TXType::Date: return "D:" + xbase::Dtos(v.D);
    case TXType::Logic: return v.L ? "L:T" : "L:F";
    }
    return "?";
}

struct TTypesTable {
    exprtest::TRawTable T = LoadRawTable(exprtest::FixturePath("types.dbf"));
    // recno counts from 1 while Records counts from 0, and at() throws for a record the fixture
    // lacks. The number is also passed to Set, because RECNO() answers from it.
    std::string Eval(const std::string& expr, uint32_t recno) const {
        auto e = TDbfExpr::Compile(expr, T.Fields);
        TDbfBufferRecord r(T.Fields);
        r.Set(T.Records.at(recno - 1), recno);
        return Show(e.Evaluate(r));
    }
};

// types.dbf: 1 Alpha 12.50 7 20240229 T; 2 beta -12.50 -7 19991231 F; 3 blank name,
// zeros, empty date; 4 "  lead sp"; 6 rounding; 7 blank record; 8 asterisks; 9 minus zero.
TEST(DbfExpr, ValuesOnTheTypesTable) {
    // "=" compares only as far as the right operand reaches, so NAME = "Alp" is true and the
    // reverse is false. "==" also counts the padding: NAME is 12 characters wide and equals
    // "Alpha" only after TRIM.
    TTypesTable t;
    struct TCase { uint32_t rec; const char* expr; const char* want; };
    // STR without a width takes the field's own, so QTY gives 9 characters with 2 decimals. With a
    // width alone the decimals are dropped by rounding, 12.50 to 13, and a result that does not
    // fit becomes stars: 12.5 needs 4 characters, not 3. In -CNT % 5 the minus binds first and the
    // result takes the divisor's sign, so -7 % 5 is 3. In 0.AND. the point belongs to the
    // operator, not to the number.
    const TCase cases[] = {
        // the prefix rule of "=" and the exact "=="
        {1, "NAME = \"Alp\"", "L:T"},
        {1, "\"Alp\" = NAME", "L:F"},
        {1, "NAME = \"\"", "L:T"},
        {1, "\"\" = NAME", "L:F"},
        {1, "NAME == \"Alpha\"", "L:F"},
        {1, "TRIM(NAME) == \"Alpha\"", "L:T"},
        {1, "NAME <> \"Alp\"", "L:F"},
        {1, "NAME # \"B\"", "L:T"},
        {1, "NAME != \"Alpha\"", "L:F"},
        {1, "NAME >= \"Alpha zzz\"", "L:F"},
        {1, "NAME < \"B\"", "L:T"},
        {2, "NAME > \"B\"", "L:T"},  // binary order: lower case after upper case
        // contained in
        {1, "\"ph\" $ NAME", "L:T"},
        {1, "\"PH\" $ NAME", "L:F"},
        {1, "\"PH\" $ UPPER(NAME)", "L:T"},
        {1, "\"\" $ NAME", "L:T"},
        // empty dates and blank numbers
        {3, "EMPTY(DAY)", "L:T"},
        {3, "DTOS(DAY)", "C:        "},
        {3, "DTOS(DAY) = \"\"", "L:T"},
        {3, "DAY < DATE()", "L:T"},
        {3, "DAY = 0", "L:T"},
        {1, "DAY = 0", "L:F"},
        {3, "DTOC(DAY)", "C:  /  /    "},
        {1, "DTOC(DAY)", "C:29/02/2024"},
        {1, "DAY > CTOD(\"28/02/2024\")", "L:T"},
        {1, "DAY = CTOD(\"29/02/2024\")", "L:T"},
        {1, "EMPTY(CTOD(\"31/02/2024\"))", "L:T"},
        {1, "DTOS(DAY + 1)", "C:20240301"},
        {1, "DTOS(DAY - 1)", "C:20240228"},
        {1, "DAY - CTOD(\"01/02/2024\")", "N:28"},
        {6, "DTOS(DAY)", "C:00010101"},
        {7, "EMPTY(QTY) .AND. EMPTY(DAY) .AND. !FLAG", "L:T"},
        {8, "QTY = 0 .AND. CNT = 0", "L:T"},
        // STR padding and rounding
        {1, "STR(QTY)", "C:    12.50"},
        {1, "STR(QTY,8,2)", "C:   12.50"},
        {1, "STR(CNT)", "C:    7"},
        {1, "STR(QTY,4)", "C:  13"},
        {1, "STR(QTY,3,1)", "C:***"},
        {2, "STR(QTY,9,2)", "C:   -12.50"},
        {9, "STR(QTY,6,2)", "C:  0.00"},
        {1, "STR(-0.001,5,2)", "C: 0.00"},
        {1, "STR(1.005,5,2)", "C: 1.01"},
        {6, "STR(RATE,8,3)", "C:   2.001"},
        {8, "STR(QTY)", "C:     0.00"},
        {1, "STR(-12,3)", "C:-12"},
        {1, "STR(12345,4)", "C:****"},
        {1, "STR(-0.4,3)", "C:  0"},
        {1, "STR(2.5,2)", "C: 3"},
        {1, "STR(-2.5,4)", "C:  -3"},
        {1, "STRZERO(CNT,4)", "C:0007"},
        {2, "STRZERO(CNT,4)", "C:-007"},
        {1, "VAL(\"  -12.5abc\")", "N:-12.5"},
        {1, "VAL(STR(CNT)) + 1", "N:8"},
        {1, "VAL(\"\")", "N:0"},
        // text functions
        {4, "PADL(ALLTRIM(NAME),8)", "C: lead sp"},
        {4, "LTRIM(NAME)", "C:lead sp   "},
        {4, "RTRIM(NAME)", "C:  lead sp"},
        {1, "PADR(\"ab\",4,\"*\")", "C:ab**"},
        {1, "PADL(\"abcdef\",3)", "C:abc"},
        {1, "PADL(CNT,3)", "C:  7"},
        {1, "PADC(\"ab\",6)", "C:  ab  "},
        {1, "SUBSTR(NAME,2,3)", "C:lph"},
        {1, "SUBSTR(TRIM(NAME),-2)", "C:ha"},
        {1, "SUBSTR(NAME,20)", "C:"},
        {1, "LEFT(NAME,2) + RIGHT(TRIM(NAME),2)", "C:Alha"},
        {1, "LOWER(\"ABC\") + UPPER(\"d\xE9\")", "C:abcD\xE9"},
        {2, "UPPER(NAME) + STR(QTY,8,2)", "C:BETA          -12.50"},
        {1, "\"ab  \" - \"cd\"", "C:abcd  "},
        {1, "LEN(NAME)", "N:12"},
        {1, "AT(\"ph\", NAME)", "N:3"},
        {1, "CHR(65) + CHR(166)", "C:A\xA6"},
        // logic, word forms, numbers
        {1, "IIF(FLAG, \"yes\", \"no\")", "C:yes"},
        {2, "IF(FLAG, \"yes\", \"no\")", "C:no"},
        {1, "QTY > 0 .AND. FLAG", "L:T"},
        {2, "!FLAG .OR. CNT < 0", "L:T"},
        {2, "NOT FLAG AND CNT = -7", "L:T"},
        {2, "not flag and(cnt=-7)", "L:T"},
        {1, ".NOT. (CNT > 5) .OR. .F.", "L:F"},
        {1, "true .and. false", "L:F"},
        {1, "FLAG = .T.", "L:T"},
        {1, "CNT * 2 + QTY / 2", "N:20.25"},
        {1, "-CNT % 5", "N:3"},
        {1, "2 ** 3 + 1", "N:9"},
        {1, "ROUND(RATE, 1) + INT(-2.7) + ABS(-1)", "N:0.3"},
        {1, "MAX(CNT, 9) + MIN(CNT, 9)", "N:16"},
        {1, "YEAR(DAY) * 10000 + MONTH(DAY) * 100 + DAY(DAY)", "N:20240229"},
        {1, "field->name = \"Alpha\"", "L:T"},
        {1, "DELETED()", "L:F"},
        {5, "RECNO()", "N:5"},
        {1, "CNT > 0.AND.FLAG", "L:T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(t.Eval(c.expr, c.rec), c.want);
    }
}

TEST(DbfExpr, DeletedFlagAndDate) {
    TTypesTable t;
    std::string rec = t.T.Records[0];
    // Byte 0 of a record is its delete flag. rec is a copy, so the loaded table keeps its own.
    rec[0] = '*';
    auto e = TDbfExpr::Compile("DELETED() .AND. DATE() = CTOD(\"14/12/2026\")", t.T.Fields);
    TDbfBufferRecord r(t.T.Fields);
    r.Set(rec, 1);
    // Fixed after compiling, so DATE() must ask the clock at evaluation. The time of 10:00 must
    // not count, or the comparison with a plain date would fail.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    EXPECT_TRUE(e.IsTrue(r));
    TClock::UseRealClock();
}

TEST(DbfExpr, ErrorsNameTheExpressionAndPosition) {
    TTypesTable t;
    struct TCase { const char* expr; const char* where; const char* what; };
    // Positions count from 1. A missing operand or bracket is reported one past the end: "QTY >"
    // has 5 characters, so position 6. A type conflict points at the operator, as in NAME = 5,
    // while a wrong function argument points at the argument, as in UPPER(QTY) at 7.
    const TCase cases[] = {
        {"QTY >", "position 6", "operand expected"},
        {"NAME = 5", "position 6", "cannot compare character with numeric"},
        {"NOFIELD = 1", "position 1", "unknown field NOFIELD"},
        {"UPPER(NAME", "position 11", "\")\""},
        {"NAME = \"abc", "position 8", "not closed"},
        {"FOO(1)", "position 1", "unknown function FOO()"},
        {"STR()", "position 1", "STR() takes 1 to 3 arguments"},
        {"NAME $ 5", "position 6", "cannot compare"},
        {"UPPER(QTY)", "position 7", "argument 1 of UPPER() must be character"},
        {"QTY > 0 .AND. NAME", "position 9", ".AND. needs a logical value"},
        {"(QTY > 0", "position 9", "\")\" expected"},
        {"QTY > 0 QTY", "position 9", "unexpected"},
        {"", "position 1", "empty"},
        {"IIF(FLAG, 1, \"x\")", "position 14", "must be numeric"},
        {"QTY @ 2", "position 5", "unexpected character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        try {
            TDbfExpr::Compile(c.expr, t.T.Fields);
            ADD_FAILURE() << "compiled";
        } catch (const EDbfError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(std::string("\"") + c.expr + "\""), std::string::npos) << m;
            EXPECT_NE(m.find(c.where), std::string::npos) << m;
            EXPECT_NE(m.find(c.what), std::string::npos) << m;
        }
    }
    // NAME is a valid expression but gives text; a condition must give a logical value, and this
    // is checked when compiling.
    EXPECT_THROW(TDbfExpr::CompileCondition("NAME", t.T.Fields), EDbfError);
    EXPECT_NO_THROW(TDbfExpr::CompileCondition("FLAG", t.T.Fields));
}

TEST(DbfExpr, RunTimeFaultsAreErrorsNotCrashes) {
    TTypesTable t;
    for (const char* expr : {"QTY / 0 > 1", "CNT % 0 = 1", "LEN(REPLICATE(\"x\", 100000)) > 0", "LEN(SPACE(1000000000000)) > 0",
                             "LEN(PADL(\"x\", 70000)) > 0"}) {
        SCOPED_TRACE(expr);
        // Compiling stands outside EXPECT_THROW because these expressions are well formed: the
        // fault may come only from IsTrue. The oversized lengths must end in EDbfError rather than
        // an attempt to build the text, such as SPACE with 1000000000000 blanks.
        auto e = TDbfExpr::Compile(expr, t.T.Fields);
        TDbfBufferRecord r(t.T.Fields);
        r.Set(t.T.Records[0], 1);
        EXPECT_THROW(e.IsTrue(r), EDbfError);
    }
}

}  // namespace
