/*
 * Reads the stock rows of one stock code from Firebird through the client library's C API. Connect
 * packs the login into a parameter block and keeps the attachment handle in FDb; StoreStock needs
 * that handle, runs the query in its own read-only transaction and turns each fetched column into
 * text with ColumnText. Errors in the status vector become EStockDatabase through Check, except
 * while detaching or releasing handles, where the status is ignored so that cleanup does not
 * throw.
 */
#include "platform/StockDatabase.h"

#include <ibase.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

// The header declares FDb as unsigned int without including ibase.h; the build stops here if the
// client library's handle type is a different one.
static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>);

namespace {

constexpr const char* kStockQuery = "select store, TOTALSTOCK from stock_ where stokcode = ?";

// Each fb_interpret call writes one message and moves p along the vector, returning 0 at its end,
// so the walk uses a copy of the pointer.
std::string StatusText(const ISC_STATUS* status) {
    std::string out;
    const ISC_STATUS* p = status;
    char buf[512];
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!out.empty()) out += "\r\n";
        out += buf;
    }
    return out.empty() ? std::string("Stock database error") : out;
}

// An error shows as a 1 followed by a nonzero code; a vector with a zero code, success or a
// warning, passes.
void Check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1]) throw EStockDatabase(StatusText(status));
}

void AddDpbText(std::string& dpb, char tag, const std::string& text) {
    // The length goes into a single byte, so 255 is the longest text an item can carry.
    if (text.size() > 255) throw EStockDatabase("Stock database login field too long");
    dpb += tag;
    dpb += static_cast<char>(text.size());
    dpb += text;
}

// Plain decimal text of a scaled integer: 125000 with scale -4 is "12.5".
std::string ScaledText(long long v, int scale) {
    // A positive scale stands for dropped zeros: 12 with scale 2 is "1200", while 0 stays "0".
    if (scale >= 0) {
        std::string s = std::to_string(v);
        if (v != 0) s.append(static_cast<size_t>(scale), '0');
        return s;
    }
    const bool neg = v < 0;
    // Negating as unsigned gives the right magnitude even for the smallest long long, whose signed
    // negation would overflow.
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(u);
    const size_t places = static_cast<size_t>(-scale);
    // Leading zeros keep a digit before the point: 5 with scale -2 becomes "005", splits into "0"
    // and "05" and comes out as "0.05".
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - places), frac = digits.substr(digits.size() - places);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string s = (neg ? "-" : "") + whole;
    if (!frac.empty()) s += "." + frac;
    return s;
}

std::string FloatText(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// A column's value of type T from its (possibly unaligned) buffer.
template <class T>
T Value(const XSQLVAR& v) {
    T n;
    std::memcpy(&n, v.sqldata, sizeof n);
    return n;
}

std::string ColumnText(const XSQLVAR& v) {
    // The low bit of sqltype marks a column that may be null, and a negative indicator says this
    // value is; null reads as empty text.
    if ((v.sqltype & 1) && v.sqlind && *v.sqlind < 0) return {};
    switch (v.sqltype & ~1) {
    case SQL_TEXT: {
        std::string s(v.sqldata, static_cast<size_t>(v.sqllen));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // The buffer starts with a short holding the actual length; the characters follow it.
    case SQL_VARYING: return std::string(v.sqldata + sizeof(short), static_cast<size_t>(Value<short>(v)));
    case SQL_SHORT: return ScaledText(Value<short>(v), v.sqlscale);
    case SQL_LONG: return ScaledText(Value<ISC_LONG>(v), v.sqlscale);
    case SQL_INT64: return ScaledText(Value<ISC_INT64>(v), v.sqlscale);
    case SQL_FLOAT: return FloatText(Value<float>(v));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FloatText(Value<double>(v));
    default:
        throw EStockDatabase("Unexpected column type in the stock database");
    }
}

// XSQLDA ends in an array declared with one element, so the block is allocated by XSQLDA_LENGTH
// for n columns. Mem must stay declared before Da, whose initialiser reads it.
struct TSqlda {
    std::unique_ptr<char[]> Mem;
    XSQLDA* Da;
    explicit TSqlda(short n) : Mem(new char[XSQLDA_LENGTH(n)]()), Da(reinterpret_cast<XSQLDA*>(Mem.get())) {
        Da->version = SQLDA_VERSION1;
        Da->sqln = n;
    }
};

} // namespace

TStockDatabase::~TStockDatabase() {
    try {
        Disconnect();
    } catch (...) {
    }
}

std::string TStockDatabase::ConnectionString(const std::string& Host, const std::string& Database) {
    return Host.empty() ? Database : Host + ":" + Database;
}

void TStockDatabase::Connect(const TStockDbLogin& Login) {
    // The old attachment goes first and FDb is set after Check passes, so a failed Connect leaves
    // the object disconnected.
    Disconnect();
    if (Login.Password.empty()) throw EStockDatabase("No password is set for the stock database");
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    AddDpbText(dpb, isc_dpb_user_name, Login.User);
    AddDpbText(dpb, isc_dpb_password, Login.Password);
    AddDpbText(dpb, isc_dpb_lc_ctype, "WIN1252");
    const std::string path = ConnectionString(Login.Host, Login.Database);
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_attach_database(status, 0, path.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    Check(status);
    FDb = db;
}

void TStockDatabase::Disconnect() {
    if (!FDb) return;
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = FDb;
    // Cleared before the call, so the object counts as disconnected even when detaching fails.
    FDb = 0;
    isc_detach_database(status, &db);
}

std::vector<std::pair<std::string, std::string>> TStockDatabase::StoreStock(const std::string& StockCode) {
    if (!FDb) throw EStockDatabase("The stock database is not connected");
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = FDb;
    isc_tr_handle tr = 0;
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
    Check(status);
    isc_stmt_handle st = 0;
    // Statement and transaction are released on every path.
    struct TRelease {
        // References, so the destructor sees the handles as they are on exit: St is still 0 if the
        // allocation failed, and a successful commit zeroes Tr, which skips the rollback.
        isc_stmt_handle& St;
        isc_tr_handle& Tr;
        ~TRelease() {
            ISC_STATUS_ARRAY s{};
            if (St) isc_dsql_free_statement(s, &St, DSQL_drop);
            if (Tr) isc_rollback_transaction(s, &Tr);
        }
    } release{st, tr};

    isc_dsql_allocate_statement(status, &db, &st);
    Check(status);
    TSqlda out(2);
    isc_dsql_prepare(status, &tr, &st, 0, kStockQuery, SQL_DIALECT_V6, out.Da);
    Check(status);
    if (out.Da->sqld != 2) throw EStockDatabase("Unexpected columns in the stock database");

    // The parameter goes as text; the server converts it to the column's type.
    TSqlda in(1);
    // sqllen is a short, so the code is cut at 32000 bytes to fit it.
    short codeLen = static_cast<short>(std::min<size_t>(StockCode.size(), 32000));
    short nullInd = 0;
    std::string codeBuf = StockCode.substr(0, static_cast<size_t>(codeLen));
    XSQLVAR& p = in.Da->sqlvar[0];
    in.Da->sqld = 1;
    p.sqltype = SQL_TEXT + 1;
    p.sqllen = codeLen;
    p.sqldata = codeBuf.data();
    p.sqlind = &nullInd;
    p.sqlsubtype = 0;
    p.sqlscale = 0;

    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<short> inds(2, 0);
    for (int i = 0; i < 2; ++i) {
        XSQLVAR& v = out.Da->sqlvar[i];
        // A varying column needs room for its length in front: an sqllen of 20 takes 22 bytes,
        // plus one spare.
        size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? sizeof(short) : 0);
        buffers.emplace_back(new char[size + 1]());
        v.sqldata = buffers.back().get();
        v.sqlind = &inds[static_cast<size_t>(i)];
    }
    isc_dsql_execute(status, &tr, &st, SQL_DIALECT_V6, in.Da);
    Check(status);
    std::vector<std::pair<std::string, std::string>> rows;
    for (;;) {
        ISC_STATUS rc = isc_dsql_fetch(status, &st, SQL_DIALECT_V6, out.Da);
        // 100 is the end of the rows and not an error, so it is tested before Check.
        if (rc == 100) break;
        Check(status);
        rows.emplace_back(ColumnText(out.Da->sqlvar[0]), ColumnText(out.Da->sqlvar[1]));
    }
    isc_commit_transaction(status, &tr);
    Check(status);
    return rows;
}
