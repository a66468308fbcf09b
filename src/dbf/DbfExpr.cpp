/*
 * Compiles xBase expressions into a tree of typed nodes and evaluates that tree against records.
 * TParser reads the text by recursive descent, turns field names into field numbers and checks
 * operand types while it builds, so the nodes can rely on the types they get. Evaluation works in
 * one TXValue handed down the tree: the left operand or first argument goes into the caller's
 * value, the others into scratch values kept in the nodes. A compiled expression can therefore
 * serve only one evaluation at a time.
 */
#include "dbf/DbfExpr.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"

namespace {

// Results longer than this are refused: an expression may come from a client.
constexpr size_t kMaxString = 65535;

// Changes the ASCII letters only, whatever the locale; accented letters in the upper half of the
// code page stay as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

std::string UpperStr(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = Upper(c);
    return r;
}

// Called before a text is grown, so the limit also bounds the memory used. 65535 bytes pass, 65536
// throw.
void CheckLength(size_t n) {
    if (n > kMaxString) throw EDbfError("expression", "result longer than 65535 bytes");
}

// Checks first, so an impossible date such as 31 February becomes the empty date and never reaches
// EncodeDate.
int32_t DateSerial(int y, int m, int d) {
    if (!IsValidDate(y, m, d)) return kXEmptyDate;
    return int32_t(EncodeDate(y, m, d).Value);
}

}  // namespace

const char* XTypeName(TXType t) {
    switch (t) {
    case TXType::Char: return "character";
    case TXType::Num: return "numeric";
    case TXType::Date: return "date";
    case TXType::Logic: return "logical";
    }
    return "?";
}

// ---------------------------------------------------------------------------------
// xbase helpers

namespace xbase {

// Works on the number scaled by 10^dec. For 1.005 and two decimals v is just under 100.5; the
// nudge of a few units in its last place lifts it over the half, so it rounds to 101 and gives
// 1.01. copysign makes negative numbers round away from zero as well.
static double RoundHalfAway(double n, int dec) {
    double p = std::pow(10.0, dec);
    double v = n * p;
    // Decimal halves stored a little below (1.005 is 1.00499..) still round up.
    v += std::copysign(std::fabs(v) * 8 * DBL_EPSILON, v);
    return std::round(v) / p;
}

// Right-aligned text of exactly len characters, or len stars when the number does not fit. The
// decimals are cut to len - 2, which leaves room for one digit and the point: a length of 3 with 5
// decimals prints 3.14159 as "3.1".
std::string Str(double n, int len, int dec) {
    if (len < 1) len = 1;
    if (len > 255) len = 255;
    if (dec < 0) dec = 0;
    if (dec > len - 2) dec = len > 2 ? len - 2 : 0;
    double r = RoundHalfAway(n, dec);
    if (r == 0) r = 0;  // never "-0.00"
    // The bound of 1e15 keeps the cast to int64_t in range; larger whole numbers take the snprintf
    // way below.
    if (dec == 0 && std::fabs(r) < 1e15) {
        // a whole number (a code, a department) as printf's "%*.0f" gives it, without printf
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(r)).ptr;
        const size_t w = size_t(end - digits);
        // 1234 in a width of 3 gives "***".
        if (w > size_t(len)) return std::string(size_t(len), '*');
        std::string s(size_t(len) - w, ' ');
        s.append(digits, w);
        return s;
    }
    char buf[400];
    int w = std::snprintf(buf, sizeof buf, "%*.*f", len, dec, r);
    // snprintf returns the length it wanted to write, so a text cut off at the end of buf also has
    // w above len and turns into stars.
    if (w < 0 || w > len || std::fabs(r) >= 1e250) return std::string(size_t(len), '*');
    std::string s(buf, size_t(w));
    // When only zeros were printed, a minus sign becomes a blank, which keeps the width.
    if (s.find_first_not_of(" -0.") == std::string::npos && s.find('-') != std::string::npos) {
        for (auto& c : s) if (c == '-') c = ' ';
    }
    return s;
}

// Reads the number at the start of the text and stops at the first character that does not belong
// to it, without ever failing: "12.50abc" gives 12.5 with 2 decimals, and a text without digits
// gives 0. There is no exponent form, so "1E5" reads as 1.
double Val(std::string_view t, int* decimals) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) { neg = t[i] == '-'; ++i; }
    while (i < t.size() && t[i] == ' ') ++i;
    uint64_t mant = 0;
    int digits = 0, dec = 0, scale = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            // Only the first 18 digits enter mant, which keeps it within 64 bits. Later integer
            // digits lower scale, so a number of 20 digits is multiplied by 100 at the end; later
            // decimals are dropped but still counted in dec.
            if (digits < 18) { mant = mant * 10 + uint64_t(c - '0'); ++digits; if (point) ++scale; }
            else if (!point) --scale;  // further integer digits only scale
            if (point) ++dec;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (decimals) *decimals = dec;
    double v = double(mant);
    if (scale > 0) v /= std::pow(10.0, scale);
    else if (scale < 0) v *= std::pow(10.0, -scale);
    return neg ? -v : v;
}

// A field filled with stars holds a number that did not fit. It counts as 0 as soon as one star
// appears, where Val alone would take the digits before the star.
double FieldNumber(std::string_view text) {
    for (char c : text)
        if (c == '*') return 0;
    return Val(text);
}

// Takes YYYYMMDD from the first eight characters and ignores the rest. A blank date field fails
// the digit test and so becomes the empty date.
int32_t DateFromDtos(std::string_view s) {
    if (s.size() < 8) return kXEmptyDate;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (s[size_t(i)] < '0' || s[size_t(i)] > '9') return kXEmptyDate;
        v[i] = s[size_t(i)] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5];
    int d = v[6] * 10 + v[7];
    return DateSerial(y, m, d);
}

std::string Dtos(int32_t d) {
    // Eight blanks sort before any digit, so empty dates come first when these texts are compared.
    if (d == kXEmptyDate) return std::string(8, ' ');
    return DateToDbf(TDateTime(double(d)));
}

// Without exact, the comparison ends with the right side: "ABC" against "AB" is 0, while "AB"
// against "ABC" is -1. The order of the operands therefore matters. With exact, the lengths count
// too. memcmp orders by unsigned byte value.
int CompareStr(std::string_view a, std::string_view b, bool exact) {
    size_t la = a.size(), lb = b.size();
    size_t n = la < lb ? la : lb;
    if (n) {
        int r = std::memcmp(a.data(), b.data(), n);
        if (r) return r < 0 ? -1 : 1;
        if (la != lb && (exact || lb > la)) return la < lb ? -1 : 1;
        return 0;
    }
    // At least one side is empty from here on. Without exact, an empty right side equals any text.
    if (la == lb) return 0;
    if (exact) return la < lb ? -1 : 1;
    return lb == 0 ? 0 : -1;
}

}  // namespace xbase

// ---------------------------------------------------------------------------------
// TDbfBufferRecord

TDbfBufferRecord::TDbfBufferRecord(const std::vector<TDbfExprField>& fields) {
    // The fields start at byte 1, after the delete flag of the record. One offset more than there
    // are fields is stored, so the end of the last one is known: widths 10 and 5 give 1, 11 and
    // 16.
    size_t off = 1;
    for (const auto& f : fields) {
        FOffsets.push_back(off);
        off += size_t(f.Width);
    }
    FOffsets.push_back(off);
}

std::string_view TDbfBufferRecord::FieldText(int index) const {
    size_t a = FOffsets[size_t(index)], b = FOffsets[size_t(index) + 1];
    // A record shorter than its fields say gives the part of the text that is there, or an empty
    // text.
    if (b > FBytes.size()) return a < FBytes.size() ? FBytes.substr(a) : std::string_view();
    return FBytes.substr(a, b - a);
}

// ---------------------------------------------------------------------------------
// The tree

struct TXNode {
    // Type, Width and Dec are settled while parsing. Eval may find any earlier value in out, so a
    // node must set the member that belongs to its type, and a reader must look at that member
    // alone.
    TXType Type = TXType::Logic;
    int Width = 10, Dec = 0;  // numeric nodes: the default STR() layout
    virtual ~TXNode() = default;
    virtual void Eval(const IDbfExprRecord& r, TXValue& out) = 0;
};

namespace {

using NodePtr = std::unique_ptr<TXNode>;

struct NConst : TXNode {
    TXValue V;
    explicit NConst(TXValue v) : V(std::move(v)) { Type = V.Type; Width = V.Width; Dec = V.Dec; }
    void Eval(const IDbfExprRecord&, TXValue& out) override { out = V; }
};

// The field type letter picks the node type once. Width and Dec matter for numbers only, and an
// unlisted letter is read as text.
struct NField : TXNode {
    int Index;
    char FType;
    NField(int index, const TDbfExprField& f) : Index(index), FType(f.Type) {
        switch (f.Type) {
        case 'N': case 'F': Type = TXType::Num; Width = f.Width; Dec = f.Decimals; break;
        case 'D': Type = TXType::Date; break;
        case 'L': Type = TXType::Logic; break;
        default: Type = TXType::Char; break;
        }
    }
    void Eval(const IDbfExprRecord& r, TXValue& out) override {
        out.Type = Type;
        switch (Type) {
        case TXType::Num:
            out.N = xbase::FieldNumber(r.FieldText(Index));
            out.Width = Width;
            out.Dec = Dec;
            break;
        case TXType::Date: out.D = xbase::DateFromDtos(r.FieldText(Index)); break;
        case TXType::Logic: {
            auto t = r.FieldText(Index);
            // T and Y in either case are true. Anything else, also a blank or '?', is false.
            char c = t.empty() ? ' ' : t[0];
            out.L = c == 'T' || c == 't' || c == 'Y' || c == 'y';
            break;
        }
        // The record itself holds only a reference for a memo field, so its text has to come from
        // MemoText.
        case TXType::Char:
            if (FType == 'M') out.C = r.MemoText(Index);
            else out.C.assign(r.FieldText(Index));
            break;
        }
    }
};

struct NNot : TXNode {
    NodePtr A;
    explicit NNot(NodePtr a) : A(std::move(a)) { Type = TXType::Logic; }
    void Eval(const IDbfExprRecord& r, TXValue& out) override {
        A->Eval(r, out);
        out.L = !out.L;
    }
};

struct NNeg : TXNode {
    NodePtr A;
    explicit NNeg(NodePtr a) : A(std::move(a)) { Type = TXType::Num; Width = A->Width; Dec = A->Dec; }
    void Eval(const IDbfExprRecord& r, TXValue& out) override {
        A->Eval(r, out);
        out.N = -out.N;
    }
};

// The right side is not evaluated once the left one decides, so a division by zero there is not
// raised either. When the left side does not decide, the result is that of the right side alone.
struct NAndOr : TXNode {
    NodePtr A, B;
    bool IsAnd;
    NAndOr(NodePtr a, NodePtr b, bool isAnd) : A(std::move(a)), B(std::move(b)), IsAnd(isAnd) { Type = TXType::Logic; }
    void Eval(const IDbfExprRecord& r, TXValue& out) override {
        A->Eval(r, out);
        if (out.L != IsAnd) return;  // short cut: false for AND, true for OR
        B->Eval(r, out);
    }
};

enum class TOp { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Gt, Le, Ge, In };

// Holds arithmetic, text joining and comparisons. The left operand is evaluated into out and the
// right one into VB, whose text buffer is used again for each record. ParseAdd, ParseMul, ParsePow
// and ParseRel have already refused operand types that do not go together.
struct NBinary : TXNode {
    TOp Op;
    NodePtr A, B;
    TXValue VB;
    NBinary(TOp op, NodePtr a, NodePtr b) : Op(op), A(std::move(a)), B(std::move(b)) {}

    static bool Rel(TOp op, int c) {
        switch (op) {
        case TOp::Eq: case TOp::ExactEq: return c == 0;
        case TOp::Ne: return c != 0;
        case TOp::Lt: return c < 0;
        case TOp::Gt: return c > 0;
        case TOp::Le: return c <= 0;
        case TOp::Ge: return c >= 0;
        default: return false;
        }
    }
    static int Cmp(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

    void Eval(const IDbfExprRecord& r, TXValue& out) override {
        A->Eval(r, out);
        B->Eval(r, VB);
        // The types come from the nodes and not from the values, because out is overwritten as the
        // result is formed.
        const TXType ta = A->Type, tb = B->Type;
        switch (Op) {
        case TOp::Add:
            if (ta == TXType::Char) {
                CheckLength(out.C.size() + VB.C.size());
                out.C += VB.C;
            } else if (ta == TXType::Date) {
                // Moving an empty date by some days leaves it empty. A fraction of a day is
                // rounded to whole days.
                out.D = out.D == kXEmptyDate ? kXEmptyDate : int32_t(out.D + std::lround(VB.N));
            } else if (tb == TXType::Date) {
                // Here out holds the number from the left side, so its type has to change to date
                // as well.
                int32_t d = VB.D == kXEmptyDate ? kXEmptyDate : int32_t(VB.D + std::lround(out.N));
                out.Type = TXType::Date;
                out.D = d;
            } else {
                out.N += VB.N;
                out.Width = Width; out.Dec = Dec;
            }
            return;
        case TOp::Sub:
            if (ta == TXType::Char) {
                // xBase '-': the left side's trailing blanks move to the end
                size_t keep = out.C.find_last_not_of(' ');
                // "AB  " - "CD" has two trailing blanks on the left; they are cut, "CD" is joined
                // and the blanks follow, giving "ABCD  ". A left side of blanks only moves as a
                // whole.
                size_t blanks = keep == std::string::npos ? out.C.size() : out.C.size() - keep - 1;
                out.C.resize(out.C.size() - blanks);
                CheckLength(out.C.size() + VB.C.size() + blanks);
                out.C += VB.C;
                out.C.append(blanks, ' ');
            } else if (ta == TXType::Date && tb == TXType::Date) {
                // An empty date counts as day 0 in a difference, so subtracting two empty dates
                // gives 0.
                double a = out.D == kXEmptyDate ? 0 : out.D, b = VB.D == kXEmptyDate ? 0 : VB.D;
                out = TXValue::Num(a - b, Width, 0);
            } else if (ta == TXType::Date) {
                out.D = out.D == kXEmptyDate ? kXEmptyDate : int32_t(out.D - std::lround(VB.N));
            } else {
                out.N -= VB.N;
                out.Width = Width; out.Dec = Dec;
            }
            return;
        case TOp::Mul: out.N *= VB.N; out.Width = Width; out.Dec = Dec; return;
        case TOp::Div:
            if (VB.N == 0) throw EDbfError("expression", "division by zero");
            out.N /= VB.N; out.Width = Width; out.Dec = Dec; return;
        case TOp::Mod:
            if (VB.N == 0) throw EDbfError("expression", "division by zero");
            out.N = std::fmod(out.N, VB.N);
            // fmod takes the sign of the dividend, but the result here takes that of the divisor:
            // -7 % 3 goes from -1 to 2, and 7 % -3 from 1 to -2.
            if (out.N != 0 && ((out.N < 0) != (VB.N < 0))) out.N += VB.N;
            out.Width = Width; out.Dec = Dec;
            return;
        case TOp::Pow: out.N = std::pow(out.N, VB.N); out.Width = Width; out.Dec = Dec; return;
        case TOp::In: {
            // An empty text is contained in every text. FAt treats this case differently and
            // returns 0.
            bool in = out.C.empty() || VB.C.find(out.C) != std::string::npos;
            out.Type = TXType::Logic;
            out.L = in;
            return;
        }
        default: break;
        }
        // Only comparisons get this far. Each branch reduces its operands to a sign in c, which
        // Rel turns into the answer for the operator.
        int c = 0;
        if (ta == TXType::Char) {
            c = xbase::CompareStr(out.C, VB.C, Op == TOp::ExactEq);
        } else if (ta == TXType::Num && tb == TXType::Num) {
            c = Cmp(out.N, VB.N);
        } else if (ta == TXType::Logic) {
            c = int(out.L) - int(VB.L);
        } else {
            // dates, also against a number: the empty date counts as 0
            double a = ta == TXType::Date ? (out.D == kXEmptyDate ? 0.0 : double(out.D) + 1e6) : out.N;
            // Between two dates the added million cancels out, but it keeps a real date above the
            // 0 of an empty one even when its day number is negative.
            double b = tb == TXType::Date ? (VB.D == kXEmptyDate ? 0.0 : double(VB.D) + 1e6) : VB.N;
            c = Cmp(a, b);
        }
        out.Type = TXType::Logic;
        out.L = Rel(Op, c);
    }
};

// ---------------------------------------------------------------------------------
// Functions

struct NFunc;
using TFuncEval = void (*)(NFunc& f, const IDbfExprRecord& r, TXValue& out);

// A function call. Fn leaves the first argument in out and works there, so Vals[0] stays unused;
// the later arguments come through Arg. A reference from Arg holds until the same argument is
// evaluated again.
struct NFunc : TXNode {
    std::vector<NodePtr> Args;
    std::vector<TXValue> Vals;  // scratch for the arguments after the first
    TFuncEval Fn = nullptr;
    void Eval(const IDbfExprRecord& r, TXValue& out) override { Fn(*this, r, out); }
    // Evaluates argument i (>= 1) into its scratch value.
    TXValue& Arg(size_t i, const IDbfExprRecord& r) {
        Args[i]->Eval(r, Vals[i]);
        return Vals[i];
    }
};

void SetChar(TXValue& out) { out.Type = TXType::Char; }
// The caller works out n before the call, so n may come from out itself, as the length of its text
// does in FLen.
void SetNum(TXValue& out, double n, int w, int d) { out.Type = TXType::Num; out.N = n; out.Width = w; out.Dec = d; }

// Text of a non-character value, as PADL and friends convert it.
void ToText(TXValue& v) {
    switch (v.Type) {
    case TXType::Char: return;
    case TXType::Num: {
        // The number is printed in its own layout and then loses its leading blanks: 12.5 with two
        // decimals becomes "12.50".
        std::string s = xbase::Str(v.N, v.Width, v.Dec);
        size_t p = s.find_first_not_of(' ');
        v.C = p == std::string::npos ? std::string() : s.substr(p);
        break;
    }
    case TXType::Date:
        v.C = v.D == kXEmptyDate ? std::string("  /  /    ") : FormatShortDate(TDateTime(double(v.D)));
        break;
    case TXType::Logic: v.C = v.L ? "T" : "F"; break;
    }
    v.Type = TXType::Char;
}

// Cuts the fraction off and limits the result to a thousand million either way, so the sums of
// positions and the casts to int that follow cannot overflow. Infinity and NaN become 0.
long ArgInt(const TXValue& v) {
    if (!std::isfinite(v.N)) return 0;
    if (v.N > 1e9) return 1000000000L;
    if (v.N < -1e9) return -1000000000L;
    return long(v.N);
}

void FUpper(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    for (auto& c : out.C) c = Upper(c);
}
void FLower(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    for (auto& c : out.C) c = Lower(c);
}
// Removes blanks only, whereas the trimming at the front in FLTrim and FAllTrim also takes tabs
// and line ends.
void FRTrim(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    size_t n = out.C.size();
    while (n && out.C[n - 1] == ' ') --n;
    out.C.resize(n);
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
void FLTrim(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    size_t i = 0;
    while (i < out.C.size() && IsSpace(out.C[i])) ++i;
    out.C.erase(0, i);
}
void FAllTrim(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    FRTrim(f, r, out);
    size_t i = 0;
    while (i < out.C.size() && IsSpace(out.C[i])) ++i;
    out.C.erase(0, i);
}
// Brings a text to exactly n characters. PADL("7", 3, "0") gives "007". A text that is too long
// loses its end on every side, so PADL("1234", 3) gives "123". When centring with 5 characters to
// add, 2 go to the left and 3 to the right.
template <int Side>  // 0 left, 1 right, 2 centre
void FPad(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    ToText(out);
    long n = ArgInt(f.Arg(1, r));
    char fill = ' ';
    if (f.Args.size() > 2) {
        const auto& fv = f.Arg(2, r);
        // Only the first character of the fill text is used; an empty one leaves the blank.
        if (!fv.C.empty()) fill = fv.C[0];
    }
    if (n <= 0) { out.C.clear(); return; }
    CheckLength(size_t(n));
    size_t len = size_t(n);
    if (out.C.size() >= len) { out.C.resize(len); return; }
    size_t add = len - out.C.size();
    if (Side == 0) out.C.insert(0, add, fill);
    else if (Side == 1) out.C.append(add, fill);
    else { out.C.insert(0, add / 2, fill); out.C.append(add - add / 2, fill); }
}
// Without a width the number keeps the layout it carries. A width without decimals means none, so
// STR(3.14159, 6) gives "     3".
void FStr(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    int len = out.Width, dec = out.Dec;
    if (f.Args.size() > 1) {
        len = int(ArgInt(f.Arg(1, r)));
        dec = 0;
        if (f.Args.size() > 2) dec = int(ArgInt(f.Arg(2, r)));
    }
    // Refused here because xbase::Str would quietly shorten the width to 255.
    if (len > 255) throw EDbfError("expression", "STR() width above 255");
    out.C = xbase::Str(out.N, len, dec);
    SetChar(out);
}
void FStrZero(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    FStr(f, r, out);
    // The minus is turned into a zero first and then put in front: STRZERO(-5, 4) goes from "  -5"
    // through "0005" to "-005". Stars for a number that did not fit stay as they are.
    bool neg = out.C.find('-') != std::string::npos;
    for (auto& c : out.C) if (c == ' ' || c == '-') c = '0';
    if (neg && !out.C.empty()) out.C[0] = '-';
}
void FVal(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    int dec = 0;
    double v = xbase::Val(out.C, &dec);
    // The layout follows the decimals found in the text: "12.50" gives width 13 with 2 decimals,
    // and a whole number gives width 10.
    SetNum(out, v, 10 + (dec ? dec + 1 : 0), dec);
}
void FDtos(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    out.C = xbase::Dtos(out.D);
    SetChar(out);
}
void FDtoc(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    ToText(out);
}
void FCtod(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    TDateTime d;
    int32_t v = kXEmptyDate;
    // Text that is no date leaves v at the empty date, so no error is raised.
    if (TryParseShortDate(out.C, d)) v = int32_t(d.Value);
    out.Type = TXType::Date;
    out.D = v;
}
void FStod(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    int32_t v = xbase::DateFromDtos(out.C);
    out.Type = TXType::Date;
    out.D = v;
}
void FDate(NFunc&, const IDbfExprRecord&, TXValue& out) {
    out.Type = TXType::Date;
    // The clock is read at each evaluation, so an expression kept for long follows the change of
    // day.
    out.D = int32_t(TClock::Today().Value);
}
template <int Part>
void FDatePart(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    int v = 0;
    // An empty date has no parts to decode; year, month and day are then 0.
    if (out.D != kXEmptyDate) {
        auto p = DecodeDate(TDateTime(double(out.D)));
        v = Part == 0 ? p.Year : (Part == 1 ? p.Month : p.Day);
    }
    SetNum(out, v, Part == 0 ? 5 : 3, 0);
}
// Positions count from 1, and a negative start counts from the end: in SUBSTR("ABCDE", -2) start
// becomes 5 - 2 + 1 = 4 and the result is "DE". A start before the text is moved to 1 without
// shortening count.
void FSubstr(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    long len = long(out.C.size());
    long start = ArgInt(f.Arg(1, r));
    if (start < 0) start = len + start + 1;
    if (start < 1) start = 1;
    long count = len;
    if (f.Args.size() > 2) count = ArgInt(f.Arg(2, r));
    if (start > len || count <= 0) { out.C.clear(); return; }
    // Limits count to what is left, here 5 - 4 + 1 = 2 for a start of 4 in five characters.
    if (count > len - start + 1) count = len - start + 1;
    out.C = out.C.substr(size_t(start - 1), size_t(count));
}
void FLeft(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    long n = ArgInt(f.Arg(1, r));
    if (n <= 0) out.C.clear();
    else if (size_t(n) < out.C.size()) out.C.resize(size_t(n));
}
// Cuts from the front, so the last n characters stay. A text of n characters or fewer is returned
// whole.
void FRight(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    long n = ArgInt(f.Arg(1, r));
    if (n <= 0) out.C.clear();
    else if (size_t(n) < out.C.size()) out.C.erase(0, out.C.size() - size_t(n));
}
void FIif(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    // Only the chosen branch runs, so IIF(N = 0, 0, 1 / N) never divides by zero. The branch
    // overwrites the condition in out.
    f.Args[out.L ? 1 : 2]->Eval(r, out);
}
void FDeleted(NFunc&, const IDbfExprRecord& r, TXValue& out) {
    out.Type = TXType::Logic;
    out.L = r.Deleted();
}
void FRecNo(NFunc&, const IDbfExprRecord& r, TXValue& out) { SetNum(out, double(r.RecNo()), 7, 0); }
// Blank or whitespace text, zero, the empty date and false all count as empty. The test goes by
// the type found in out, which is replaced by logical at the end.
void FEmpty(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    bool e = false;
    switch (out.Type) {
    case TXType::Char: e = true; for (char c : out.C) if (!IsSpace(c)) { e = false; break; } break;
    case TXType::Num: e = out.N == 0; break;
    case TXType::Date: e = out.D == kXEmptyDate; break;
    case TXType::Logic: e = !out.L; break;
    }
    out.Type = TXType::Logic;
    out.L = e;
}
void FLen(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    SetNum(out, double(out.C.size()), 10, 0);
}
// The text looked for is the first argument. AT("C", "ABC") gives 3, and 0 stands for not found as
// well as for an empty search text.
void FAt(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    const auto& hay = f.Arg(1, r);
    size_t p = out.C.empty() ? std::string::npos : hay.C.find(out.C);
    SetNum(out, p == std::string::npos ? 0.0 : double(p + 1), 10, 0);
}
void FInt(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    // Cuts towards zero, so -2.7 becomes -2.
    out.N = std::trunc(out.N);
    out.Dec = 0;
}
void FAbs(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    out.N = std::fabs(out.N);
}
// Rounds halves as RoundHalfAway does but also takes negative places: ROUND(1234.5, -2) scales to
// 12.345, rounds to 12 and gives 1200. The places are limited to 15 either way.
void FRound(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    int dec = int(ArgInt(f.Arg(1, r)));
    if (dec > 15) dec = 15;
    if (dec < -15) dec = -15;
    double p = std::pow(10.0, dec);
    double v = out.N * p;
    v += std::copysign(std::fabs(v) * 8 * DBL_EPSILON, v);
    out.N = std::round(v) / p;
    out.Dec = dec > 0 ? dec : 0;
}
// ParseCall has made sure that both arguments are of one type, so the type of the first decides.
// On a tie the first stays, and a number keeps the layout of the first argument whichever wins.
template <bool IsMax>
void FMinMax(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    const auto& b = f.Arg(1, r);
    if (out.Type == TXType::Date) {
        if (IsMax ? b.D > out.D : b.D < out.D) out.D = b.D;
    } else if (IsMax ? b.N > out.N : b.N < out.N) {
        out.N = b.N;
    }
}
void FSpace(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    long n = ArgInt(out);
    if (n < 0) n = 0;
    CheckLength(size_t(n));
    out.C.assign(size_t(n), ' ');
    SetChar(out);
}
void FReplicate(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    long n = ArgInt(f.Arg(1, r));
    if (n <= 0 || out.C.empty()) { out.C.clear(); return; }
    // The final size is checked before any memory is reserved for it.
    CheckLength(out.C.size() * size_t(n));
    std::string s;
    s.reserve(out.C.size() * size_t(n));
    for (long i = 0; i < n; ++i) s += out.C;
    out.C = std::move(s);
}
void FChr(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    // Only the low eight bits count: CHR(321) is the same as CHR(65).
    out.C.assign(1, char(uint8_t(ArgInt(out) & 0xFF)));
    SetChar(out);
}
void FAsc(NFunc& f, const IDbfExprRecord& r, TXValue& out) {
    f.Args[0]->Eval(r, out);
    // The cast to unsigned makes byte 0xE9 give 233 and not a negative number.
    SetNum(out, out.C.empty() ? 0.0 : double(uint8_t(out.C[0])), 10, 0);
}

// How the arguments and the result of a function are typed.
enum class TArg : uint8_t { C, N, D, L, Any, NumOrDate, Same };
// One row of the function table. Args has three places, so MaxArgs must not go above 3. Same
// refers to the argument just before it and so cannot stand first.
struct TFuncDef {
    const char* Name;
    TFuncEval Fn;
    TXType Result;      // Same: the type of argument 1 (IIF: of argument 2)
    bool ResultSame;
    int MinArgs, MaxArgs;
    TArg Args[3];
};

// ParseCall searches this list for the upper-case name. It also compares Fn with FIif, FAbs, FInt,
// FVal and FRecNo to choose the type or layout of the result, so a new name for one of these must
// point to the same function.
const TFuncDef kFuncs[] = {
    {"UPPER", FUpper, TXType::Char, false, 1, 1, {TArg::C}},
    {"LOWER", FLower, TXType::Char, false, 1, 1, {TArg::C}},
    {"TRIM", FRTrim, TXType::Char, false, 1, 1, {TArg::C}},
    {"RTRIM", FRTrim, TXType::Char, false, 1, 1, {TArg::C}},
    {"LTRIM", FLTrim, TXType::Char, false, 1, 1, {TArg::C}},
    {"ALLTRIM", FAllTrim, TXType::Char, false, 1, 1, {TArg::C}},
    {"PADL", FPad<0>, TXType::Char, false, 2, 3, {TArg::Any, TArg::N, TArg::C}},
    {"PADR", FPad<1>, TXType::Char, false, 2, 3, {TArg::Any, TArg::N, TArg::C}},
    {"PADC", FPad<2>, TXType::Char, false, 2, 3, {TArg::Any, TArg::N, TArg::C}},
    {"STR", FStr, TXType::Char, false, 1, 3, {TArg::N, TArg::N, TArg::N}},
    {"STRZERO", FStrZero, TXType::Char, false, 1, 3, {TArg::N, TArg::N, TArg::N}},
    {"VAL", FVal, TXType::Num, false, 1, 1, {TArg::C}},
    {"DTOS", FDtos, TXType::Char, false, 1, 1, {TArg::D}},
    {"DTOC", FDtoc, TXType::Char, false, 1, 1, {TArg::D}},
    {"CTOD", FCtod, TXType::Date, false, 1, 1, {TArg::C}},
    {"STOD", FStod, TXType::Date, false, 1, 1, {TArg::C}},
    {"DATE", FDate, TXType::Date, false, 0, 0, {}},
    {"YEAR", FDatePart<0>, TXType::Num, false, 1, 1, {TArg::D}},
    {"MONTH", FDatePart<1>, TXType::Num, false, 1, 1, {TArg::D}},
    {"DAY", FDatePart<2>, TXType::Num, false, 1, 1, {TArg::D}},
    {"SUBSTR", FSubstr, TXType::Char, false, 2, 3, {TArg::C, TArg::N, TArg::N}},
    {"LEFT", FLeft, TXType::Char, false, 2, 2, {TArg::C, TArg::N}},
    {"RIGHT", FRight, TXType::Char, false, 2, 2, {TArg::C, TArg::N}},
    {"IIF", FIif, TXType::Char, true, 3, 3, {TArg::L, TArg::Any, TArg::Same}},
    {"IF", FIif, TXType::Char, true, 3, 3, {TArg::L, TArg::Any, TArg::Same}},
    {"DELETED", FDeleted, TXType::Logic, false, 0, 0, {}},
    {"RECNO", FRecNo, TXType::Num, false, 0, 0, {}},
    {"EMPTY", FEmpty, TXType::Logic, false, 1, 1, {TArg::Any}},
    {"LEN", FLen, TXType::Num, false, 1, 1, {TArg::C}},
    {"AT", FAt, TXType::Num, false, 2, 2, {TArg::C, TArg::C}},
    {"INT", FInt, TXType::Num, false, 1, 1, {TArg::N}},
    {"ABS", FAbs, TXType::Num, false, 1, 1, {TArg::N}},
    {"ROUND", FRound, TXType::Num, false, 2, 2, {TArg::N, TArg::N}},
    {"MAX", FMinMax<true>, TXType::Num, true, 2, 2, {TArg::NumOrDate, TArg::Same}},
    {"MIN", FMinMax<false>, TXType::Num, true, 2, 2, {TArg::NumOrDate, TArg::Same}},
    {"SPACE", FSpace, TXType::Char, false, 1, 1, {TArg::N}},
    {"REPLICATE", FReplicate, TXType::Char, false, 2, 2, {TArg::C, TArg::N}},
    {"CHR", FChr, TXType::Char, false, 1, 1, {TArg::N}},
    {"ASC", FAsc, TXType::Num, false, 1, 1, {TArg::C}},
};

// ---------------------------------------------------------------------------------
// Tokenizer and parser

enum class TTok { End, Num, Str, Ident, Op, LParen, RParen, Comma, Arrow, True, False, And, Or, Not };

// The token just read. Pos points into the source text for messages, and Digits is the length of a
// number literal with its point included.
struct TToken {
    TTok Kind = TTok::End;
    size_t Pos = 0;       // 0-based
    std::string Text;     // identifier (upper case), operator, literal contents
    double Num = 0;
    int Dec = 0, Digits = 0;
};

// Keeps one token of look-ahead in FTok. Each parse method starts with FTok on its first token and
// leaves it on the first token it did not use. The methods call each other from the loosest
// binding to the tightest: OR, AND, NOT, comparison, sum, product, power, sign, operand. Text and
// field list are only referred to, so both must outlive the parser.
class TParser {
public:
    TParser(std::string_view text, const std::vector<TDbfExprField>& fields) : FText(text), FFields(fields) {}

    // What the expression parsed reads of a record: its fields (by number, each once) and
    // whether it reads the delete flag.
    std::vector<int> FieldsRead;
    // Set by the mere presence of DELETED() in the text, even in a branch of IIF that is not
    // taken; FieldsRead works the same way.
    bool ReadsDeleted = false;

    NodePtr ParseAll() {
        Next();
        if (FTok.Kind == TTok::End) Fail(FTok.Pos, "the expression is empty");
        auto n = ParseOr();
        if (FTok.Kind != TTok::End) Fail(FTok.Pos, "unexpected \"" + TokText() + "\"");
        return n;
    }

    // Quotes at most 120 characters of the expression and counts the position from 1. It never
    // returns, which lets callers go on without a result of their own.
    [[noreturn]] void Fail(size_t pos, const std::string& what) const {
        std::string text(FText.substr(0, 120));
        if (FText.size() > text.size()) text += "...";
        throw EDbfError("expression \"" + text + "\"", "error at position " + std::to_string(pos + 1) + ": " + what);
    }

private:
    // Parentheses, calls and chains of operators deepen the parser's recursion and the
    // tree that evaluation recurses through; text from files and peers must not be able
    // to overflow the stack. A nesting level (about a dozen frames) weighs 10, each
    // operator of a chain 1.
    static constexpr int kMaxDepth = 2000;
    int FDepth = 0;
    // Adds to FDepth while a parse method runs and takes the same amount off when it ends. One
    // pair of parentheses costs 12: 10 in ParseOr, 1 in ParseNot and 1 in ParseUnary, so a little
    // over 160 levels fit into the limit.
    class TDepth {
    public:
        TDepth(TParser& p, int weight) : FP(p) { More(weight); }
        ~TDepth() { FP.FDepth -= FAdded; }
        void More(int weight = 1) {
            FAdded += weight;
            FP.FDepth += weight;
            if (FP.FDepth > kMaxDepth) FP.Fail(FP.FTok.Pos, "expression nested too deeply");
        }
    private:
        TParser& FP;
        int FAdded = 0;
    };

    std::string_view FText;
    const std::vector<TDbfExprField>& FFields;
    size_t FPos = 0;
    TToken FTok;

    // Cuts the token from the source, so a message shows the user's own spelling. It is right only
    // until the next call of Next, which moves FPos.
    std::string TokText() const {
        if (FTok.Kind == TTok::End) return "end";
        size_t end = FPos;
        return std::string(FText.substr(FTok.Pos, end - FTok.Pos));
    }

    static bool IsIdStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Replaces FTok by the next token. The order of the tests matters: a number may start with a
    // point and so comes before the dotted words, and operators of two characters come before
    // those of one.
    void Next() {
        const auto& t = FText;
        while (FPos < t.size() && IsSpace(t[FPos])) ++FPos;
        FTok = TToken();
        FTok.Pos = FPos;
        if (FPos >= t.size()) { FTok.Kind = TTok::End; return; }
        char c = t[FPos];
        // There is no escape inside a literal. A text that contains one kind of quote has to be
        // written with the other kind or in square brackets.
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t end = t.find(close, FPos + 1);
            if (end == std::string_view::npos) Fail(FPos, "the text literal is not closed");
            FTok.Kind = TTok::Str;
            FTok.Text.assign(t.substr(FPos + 1, end - FPos - 1));
            FPos = end + 1;
            return;
        }
        if (IsDigit(c) || (c == '.' && FPos + 1 < t.size() && IsDigit(t[FPos + 1]))) {
            size_t s = FPos;
            while (FPos < t.size() && IsDigit(t[FPos])) ++FPos;
            // A point belongs to the number only when a digit follows it. In "N=1.AND.X" the
            // number therefore ends at 1 and ".AND." is read next.
            if (FPos + 1 < t.size() && t[FPos] == '.' && IsDigit(t[FPos + 1])) {
                ++FPos;
                while (FPos < t.size() && IsDigit(t[FPos])) ++FPos;
            }
            auto lit = t.substr(s, FPos - s);
            FTok.Kind = TTok::Num;
            FTok.Num = xbase::Val(lit, &FTok.Dec);
            FTok.Digits = int(lit.size());
            if (FPos < t.size() && (IsIdStart(t[FPos]))) Fail(FPos, "unexpected \"" + std::string(1, t[FPos]) + "\" after a number");
            return;
        }
        if (c == '.') {
            size_t end = t.find('.', FPos + 1);
            if (end != std::string_view::npos) {
                // The word between two points counts in either case. An unknown word leaves k at
                // End and falls through to the error.
                std::string word = UpperStr(t.substr(FPos + 1, end - FPos - 1));
                TTok k = TTok::End;
                if (word == "T" || word == "Y") k = TTok::True;
                else if (word == "F" || word == "N") k = TTok::False;
                else if (word == "AND") k = TTok::And;
                else if (word == "OR") k = TTok::Or;
                else if (word == "NOT") k = TTok::Not;
                if (k != TTok::End) { FTok.Kind = k; FPos = end + 1; return; }
            }
            Fail(FPos, "unexpected \".\"");
        }
        if (IsIdStart(c)) {
            size_t s = FPos;
            while (FPos < t.size() && (IsIdStart(t[FPos]) || IsDigit(t[FPos]))) ++FPos;
            FTok.Kind = TTok::Ident;
            // Stored in upper case, so names can be compared directly with the function table and
            // with the words AND, OR and NOT.
            FTok.Text = UpperStr(t.substr(s, FPos - s));
            return;
        }
        auto two = t.substr(FPos, 2);
        // Tested before the single characters; otherwise "->" would be read as a minus and a
        // greater-than sign.
        if (two == "->") { FTok.Kind = TTok::Arrow; FPos += 2; return; }
        for (const char* op : {"==", "<>", "!=", "<=", ">=", "**"}) {
            if (two == op) { FTok.Kind = TTok::Op; FTok.Text = op; FPos += 2; return; }
        }
        switch (c) {
        case '(': FTok.Kind = TTok::LParen; ++FPos; return;
        case ')': FTok.Kind = TTok::RParen; ++FPos; return;
        case ',': FTok.Kind = TTok::Comma; ++FPos; return;
        case '!': FTok.Kind = TTok::Not; ++FPos; return;
        case '+': case '-': case '*': case '/': case '%': case '^':
        case '=': case '#': case '<': case '>': case '$':
            FTok.Kind = TTok::Op; FTok.Text.assign(1, c); ++FPos; return;
        default: break;
        }
        Fail(FPos, "unexpected character");
    }

    bool IsOp(const char* op) const { return FTok.Kind == TTok::Op && FTok.Text == op; }
    // Lets AND, OR and NOT stand without points, unless the table has a field of that name; then
    // the word means the field.
    bool IsWord(const char* w) const { return FTok.Kind == TTok::Ident && FTok.Text == w && !IsFieldName(w); }
    bool IsFieldName(std::string_view n) const {
        for (const auto& f : FFields) if (SameNoCase(f.Name, n)) return true;
        return false;
    }

    void Expect(TXNode& n, TXType t, size_t pos, const char* what) {
        if (n.Type != t)
            Fail(pos, std::string(what) + " needs a " + XTypeName(t) + " value, not " + XTypeName(n.Type));
    }

    NodePtr ParseOr() {
        // The weight of a whole nesting level is charged here, because each parenthesis and each
        // function argument comes back through ParseOr.
        TDepth depth(*this, 10);
        auto a = ParseAnd();
        while (FTok.Kind == TTok::Or || IsWord("OR")) {
            depth.More();
            size_t pos = FTok.Pos;
            Next();
            auto b = ParseAnd();
            Expect(*a, TXType::Logic, pos, ".OR.");
            Expect(*b, TXType::Logic, pos, ".OR.");
            a = std::make_unique<NAndOr>(std::move(a), std::move(b), false);
        }
        return a;
    }
    // Binds tighter than OR because ParseOr takes its operands from here: A .OR. B .AND. C means A
    // .OR. (B .AND. C).
    NodePtr ParseAnd() {
        TDepth depth(*this, 0);
        auto a = ParseNot();
        while (FTok.Kind == TTok::And || IsWord("AND")) {
            depth.More();
            size_t pos = FTok.Pos;
            Next();
            auto b = ParseNot();
            Expect(*a, TXType::Logic, pos, ".AND.");
            Expect(*b, TXType::Logic, pos, ".AND.");
            a = std::make_unique<NAndOr>(std::move(a), std::move(b), true);
        }
        return a;
    }
    NodePtr ParseNot() {
        TDepth depth(*this, 1);
        if (FTok.Kind == TTok::Not || IsWord("NOT")) {
            size_t pos = FTok.Pos;
            Next();
            // Calls itself, so NOT can be repeated, and then takes a whole comparison: .NOT. A = B
            // means .NOT. (A = B).
            auto a = ParseNot();
            Expect(*a, TXType::Logic, pos, ".NOT.");
            return std::make_unique<NNot>(std::move(a));
        }
        return ParseRel();
    }
    // Comparisons can be chained and group from the left: A = B = .T. compares the result of A = B
    // with true.
    NodePtr ParseRel() {
        TDepth depth(*this, 0);
        auto a = ParseAdd();
        for (;;) {
            depth.More();
            if (FTok.Kind != TTok::Op) return a;
            const std::string& o = FTok.Text;
            TOp op;
            if (o == "=") op = TOp::Eq;
            else if (o == "==") op = TOp::ExactEq;
            else if (o == "<>" || o == "#" || o == "!=") op = TOp::Ne;
            else if (o == "<") op = TOp::Lt;
            else if (o == ">") op = TOp::Gt;
            else if (o == "<=") op = TOp::Le;
            else if (o == ">=") op = TOp::Ge;
            else if (o == "$") op = TOp::In;
            else return a;
            size_t pos = FTok.Pos;
            // Copied because o refers to FTok.Text, which Next replaces, and the message below
            // still needs the operator.
            std::string opText = o;
            Next();
            auto b = ParseAdd();
            TXType ta = a->Type, tb = b->Type;
            bool ok;
            // "$" takes two texts. Logical values can be tested for equality only and only with
            // each other. A date may be compared with a number; otherwise both sides must have the
            // same type.
            if (op == TOp::In) ok = ta == TXType::Char && tb == TXType::Char;
            else if (ta == TXType::Logic || tb == TXType::Logic)
                ok = ta == tb && (op == TOp::Eq || op == TOp::ExactEq || op == TOp::Ne);
            else if ((ta == TXType::Date && tb == TXType::Num) || (ta == TXType::Num && tb == TXType::Date)) ok = true;
            else ok = ta == tb;
            if (!ok)
                Fail(pos, "\"" + opText + "\" cannot compare " + XTypeName(ta) + " with " + XTypeName(tb));
            a = std::make_unique<NBinary>(op, std::move(a), std::move(b));
            a->Type = TXType::Logic;
        }
    }
    // The operand types settle the type of the result: two texts give a text, a date plus or minus
    // a number gives a date, and a date minus a date gives a number of days. A number minus a date
    // and the sum of two dates are refused.
    NodePtr ParseAdd() {
        TDepth depth(*this, 0);
        auto a = ParseMul();
        while (IsOp("+") || IsOp("-")) {
            depth.More();
            bool add = FTok.Text == "+";
            size_t pos = FTok.Pos;
            Next();
            auto b = ParseMul();
            TXType ta = a->Type, tb = b->Type, res;
            if (ta == TXType::Char && tb == TXType::Char) res = TXType::Char;
            else if (ta == TXType::Num && tb == TXType::Num) res = TXType::Num;
            else if (ta == TXType::Date && tb == TXType::Num) res = TXType::Date;
            else if (add && ta == TXType::Num && tb == TXType::Date) res = TXType::Date;
            else if (!add && ta == TXType::Date && tb == TXType::Date) res = TXType::Num;
            else Fail(pos, std::string("\"") + (add ? "+" : "-") + "\" cannot combine " + XTypeName(ta) + " with " + XTypeName(tb));
            // Read before both operands are moved into the new node, after which a and b are
            // empty.
            int w = std::max(a->Width, b->Width), d = std::max(a->Dec, b->Dec);
            auto n = std::make_unique<NBinary>(add ? TOp::Add : TOp::Sub, std::move(a), std::move(b));
            n->Type = res;
            n->Width = res == TXType::Num ? w : 10;
            n->Dec = res == TXType::Num ? d : 0;
            a = std::move(n);
        }
        return a;
    }
    NodePtr ParseMul() {
        TDepth depth(*this, 0);
        auto a = ParsePow();
        while (IsOp("*") || IsOp("/") || IsOp("%")) {
            depth.More();
            TOp op = FTok.Text == "*" ? TOp::Mul : (FTok.Text == "/" ? TOp::Div : TOp::Mod);
            size_t pos = FTok.Pos;
            std::string opText = FTok.Text;
            Next();
            auto b = ParsePow();
            if (a->Type != TXType::Num || b->Type != TXType::Num)
                Fail(pos, "\"" + opText + "\" needs numeric values");
            // Decimals of the default layout: a product adds those of its factors (2 and 3 give
            // 5), a quotient has at least 2, and a remainder takes the larger. They stop at 9. Two
            // decimals make a width of 10 + 3 = 13.
            int d = op == TOp::Mul ? a->Dec + b->Dec : (op == TOp::Div ? std::max(2, std::max(a->Dec, b->Dec)) : std::max(a->Dec, b->Dec));
            if (d > 9) d = 9;
            auto n = std::make_unique<NBinary>(op, std::move(a), std::move(b));
            n->Type = TXType::Num;
            n->Width = 10 + (d ? d + 1 : 0);
            n->Dec = d;
            a = std::move(n);
        }
        return a;
    }
    // Powers group from the left, so 2**3**2 is 8**2 = 64. The sign binds tighter, so -2**2 is 4,
    // and an exponent may have a sign of its own.
    NodePtr ParsePow() {
        TDepth depth(*this, 0);
        auto a = ParseUnary();
        while (IsOp("**") || IsOp("^")) {
            depth.More();
            size_t pos = FTok.Pos;
            Next();
            auto b = ParseUnary();
            if (a->Type != TXType::Num || b->Type != TXType::Num) Fail(pos, "\"**\" needs numeric values");
            auto n = std::make_unique<NBinary>(TOp::Pow, std::move(a), std::move(b));
            n->Type = TXType::Num;
            n->Width = 10;
            n->Dec = 2;
            a = std::move(n);
        }
        return a;
    }
    NodePtr ParseUnary() {
        TDepth depth(*this, 1);
        if (IsOp("-") || IsOp("+")) {
            bool neg = FTok.Text == "-";
            size_t pos = FTok.Pos;
            Next();
            auto a = ParseUnary();
            if (a->Type != TXType::Num) Fail(pos, "a sign needs a numeric value");
            // A plus sign is checked for its type like a minus but needs no node.
            if (!neg) return a;
            return std::make_unique<NNeg>(std::move(a));
        }
        return ParsePrimary();
    }

    NodePtr ParsePrimary() {
        size_t pos = FTok.Pos;
        switch (FTok.Kind) {
        case TTok::Num: {
            int dec = FTok.Dec;
            int width = std::max(10, FTok.Digits);
            // The node is built before Next, which would clear the number in FTok. Short literals
            // get the usual width of 10.
            auto n = std::make_unique<NConst>(TXValue::Num(FTok.Num, width, dec));
            Next();
            return n;
        }
        case TTok::Str: {
            auto n = std::make_unique<NConst>(TXValue::Char(FTok.Text));
            Next();
            return n;
        }
        case TTok::True: Next(); return std::make_unique<NConst>(TXValue::Logic(true));
        case TTok::False: Next(); return std::make_unique<NConst>(TXValue::Logic(false));
        case TTok::LParen: {
            Next();
            // Starts again at the loosest binding, so a whole expression may stand between the
            // parentheses.
            auto n = ParseOr();
            if (FTok.Kind != TTok::RParen) Fail(FTok.Pos, "\")\" expected");
            Next();
            return n;
        }
        case TTok::Ident: {
            std::string name = FTok.Text;
            Next();
            // A name followed by a parenthesis is a function call, even when a field has the same
            // name.
            if (FTok.Kind == TTok::LParen) return ParseCall(name, pos);
            if (FTok.Kind == TTok::Arrow) {
                // FIELD->NAME or ALIAS->NAME: the alias is this table
                Next();
                if (FTok.Kind != TTok::Ident) Fail(FTok.Pos, "field name expected after \"->\"");
                // The error position moves on to the field name; the name before the arrow is not
                // checked.
                pos = FTok.Pos;
                name = FTok.Text;
                Next();
                return FieldNode(name, pos, true);
            }
            return FieldNode(name, pos, false);
        }
        case TTok::End: Fail(pos, "operand expected at the end");
        default: Fail(pos, "operand expected");
        }
    }

    // Fields are searched before the words TRUE and FALSE, so a field of that name wins. After an
    // arrow only a field will do. When two fields share a name, the first is taken.
    NodePtr FieldNode(const std::string& name, size_t pos, bool mustBeField) {
        for (size_t i = 0; i < FFields.size(); ++i)
            if (SameNoCase(FFields[i].Name, name)) {
                if (std::find(FieldsRead.begin(), FieldsRead.end(), int(i)) == FieldsRead.end()) FieldsRead.push_back(int(i));
                return std::make_unique<NField>(int(i), FFields[i]);
            }
        if (!mustBeField) {
            if (name == "TRUE") return std::make_unique<NConst>(TXValue::Logic(true));
            if (name == "FALSE") return std::make_unique<NConst>(TXValue::Logic(false));
        }
        Fail(pos, "unknown field " + name);
    }

    // Serves the four plain kinds only; ParseCall deals with Any, Same and NumOrDate before it
    // asks.
    static TXType ArgType(TArg a) {
        switch (a) {
        case TArg::C: return TXType::Char;
        case TArg::N: return TXType::Num;
        case TArg::D: return TXType::Date;
        case TArg::L: return TXType::Logic;
        default: return TXType::Char;
        }
    }

    NodePtr ParseCall(const std::string& name, size_t pos) {
        const TFuncDef* def = nullptr;
        for (const auto& d : kFuncs)
            if (name == d.Name) { def = &d; break; }
        if (!def) Fail(pos, "unknown function " + name + "()");
        if (name == "DELETED") ReadsDeleted = true;
        Next();  // '('
        auto f = std::make_unique<NFunc>();
        // The start of each argument is kept, so a type error found after the closing parenthesis
        // can still point at the argument itself.
        std::vector<size_t> argPos;
        if (FTok.Kind != TTok::RParen) {
            for (;;) {
                argPos.push_back(FTok.Pos);
                f->Args.push_back(ParseOr());
                if (FTok.Kind == TTok::Comma) { Next(); continue; }
                break;
            }
        }
        if (FTok.Kind != TTok::RParen) Fail(FTok.Pos, "\")\" or \",\" expected in " + name + "()");
        Next();
        int n = int(f->Args.size());
        // The count is checked before the loop below uses i as an index into the three places of
        // def->Args.
        if (n < def->MinArgs || n > def->MaxArgs)
            Fail(pos, name + "() takes " + std::to_string(def->MinArgs) +
                          (def->MaxArgs != def->MinArgs ? " to " + std::to_string(def->MaxArgs) : std::string()) +
                          " arguments, not " + std::to_string(n));
        for (int i = 0; i < n; ++i) {
            TArg a = def->Args[i];
            TXType t = f->Args[size_t(i)]->Type;
            bool ok = true;
            std::string want;
            if (a == TArg::Any) continue;
            if (a == TArg::Same) {
                // For IIF this compares the third argument with the second, so both branches have
                // one type and the type of the call is known before it runs.
                ok = t == f->Args[size_t(i) - 1]->Type;
                want = XTypeName(f->Args[size_t(i) - 1]->Type);
            } else if (a == TArg::NumOrDate) {
                ok = t == TXType::Num || t == TXType::Date;
                want = "numeric or date";
            } else {
                ok = t == ArgType(a);
                want = XTypeName(ArgType(a));
            }
            if (!ok)
                Fail(argPos[size_t(i)], "argument " + std::to_string(i + 1) + " of " + name + "() must be " + want +
                                           ", not " + XTypeName(t));
        }
        f->Fn = def->Fn;
        // Arg writes to Vals[i] without a check, so there must be one scratch value for each
        // argument.
        f->Vals.resize(f->Args.size());
        f->Type = def->Result;
        if (def->ResultSame) f->Type = (def->Fn == FIif) ? f->Args[1]->Type : f->Args[0]->Type;
        // numeric layout of the result, for STR() without a width
        if (f->Type == TXType::Num) {
            // IIF takes the layout of its second argument, the others here that of their first,
            // and INT drops the decimals. Functions not named here keep the node default of width
            // 10 without decimals.
            if (def->ResultSame || def->Fn == FAbs || def->Fn == FInt) {
                const auto& src = (def->Fn == FIif) ? f->Args[1] : f->Args[0];
                f->Width = src->Width;
                f->Dec = def->Fn == FInt ? 0 : src->Dec;
            } else if (def->Fn == FVal) {
                f->Width = 10;
                f->Dec = 0;
            } else if (def->Fn == FRecNo) {
                f->Width = 7;
            }
        }
        return f;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------
// TDbfExpr

TDbfExpr::TDbfExpr() = default;
// Defined in this place because TXNode, which the destructor must know in full, is complete only
// in this source.
TDbfExpr::~TDbfExpr() = default;
TDbfExpr::TDbfExpr(TDbfExpr&&) noexcept = default;
TDbfExpr& TDbfExpr::operator=(TDbfExpr&&) noexcept = default;

TDbfExpr TDbfExpr::Compile(std::string_view text, const std::vector<TDbfExprField>& fields) {
    TDbfExpr e;
    e.FText.assign(text);
    // The parser refers to the caller's text and fields and ends with this call. The expression
    // keeps its own copy of the text for messages.
    TParser p(text, fields);
    e.FRoot = p.ParseAll();
    e.FFieldsRead = std::move(p.FieldsRead);
    e.FReadsDeleted = p.ReadsDeleted;
    return e;
}

// Refuses a text, number or date result at compile time, so a wrong filter is reported before the
// first record is read.
TDbfExpr TDbfExpr::CompileCondition(std::string_view text, const std::vector<TDbfExprField>& fields) {
    TDbfExpr e = Compile(text, fields);
    if (e.Type() != TXType::Logic)
        throw EDbfError("expression \"" + std::string(text) + "\"", std::string("error at position 1: a condition must be logical, not ") +
                        XTypeName(e.Type()));
    return e;
}

TXType TDbfExpr::Type() const { return FRoot ? FRoot->Type : TXType::Logic; }

void TDbfExpr::Evaluate(const IDbfExprRecord& rec, TXValue& out) const {
    if (!FRoot) throw EDbfError("expression", "evaluating an empty expression");
    try {
        FRoot->Eval(rec, out);
    } catch (const EDbfError& e) {
        // The nodes do not know the source text and throw with "expression" as the file name.
        // Errors that name another file pass unchanged.
        if (e.FileName() != "expression") throw;
        // The 12 characters dropped are "expression: ", the prefix put there by EDbfError. A
        // division by zero then shows the whole expression in front of its message.
        throw EDbfError("expression \"" + FText + "\"", std::string(e.what()).substr(12));
    }
    // Puts in the type found by the parser, whatever type the last node left in out.
    out.Type = FRoot->Type;
}

TXValue TDbfExpr::Evaluate(const IDbfExprRecord& rec) const {
    TXValue v;
    Evaluate(rec, v);
    return v;
}

bool TDbfExpr::IsTrue(const IDbfExprRecord& rec) const {
    // No expression means no condition, so every record passes.
    if (!FRoot) return true;
    // Kept between calls so that its text buffer can be used again for the next record, with one
    // value for each thread.
    thread_local TXValue v;
    Evaluate(rec, v);
    return v.Type == TXType::Logic && v.L;
}
