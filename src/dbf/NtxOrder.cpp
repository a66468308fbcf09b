/*
 * Turns table records and seek values into the key bytes a TNtxIndex stores, and builds index
 * files from a record source. Open takes the key length and the expressions from the file's
 * header; Create compiles the expressions it is given and measures the key on one record. For a
 * build, Collect gathers the keys, through KeyOf or straight from the stored bytes, and
 * TNtxIndex::Create writes them. The path, the fields and the key layout are shared state that
 * later steps read, so the order of the assignments in Open and Create matters.
 */
#include "dbf/NtxOrder.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <random>

#include "common/FileNames.h"

// With len 3 and dec 0, 12 gives "012", -5 gives ",,'" and -12 gives ",+*", so bytewise -12 < -5 <
// 12: the complemented digits (0x23 to 0x2C) all lie below '0'. The sign must be noted before the
// first loop overwrites it, and the zeros put in for blanks and '-' are complemented like the
// other digits.
std::string NtxNumericKey(double v, int len, int dec) {
    std::string s = xbase::Str(v, len, dec);
    if (s.find('*') != std::string::npos) return s;
    bool neg = s.find('-') != std::string::npos;
    for (auto& c : s)
        if (c == ' ' || c == '-') c = '0';
    if (neg)
        for (auto& c : s)
            if (c >= '0' && c <= '9') c = char(0x2C - (c - '0'));
    return s;
}

namespace {

// The folder is cut off before the dot is looked for, so a dot in a folder name is not taken for
// an extension: "/data.v1/cust" gives "CUST".
std::string TagOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    for (auto& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A record of blanks, for the key layout of an empty table.
class TBlankRecord : public IDbfExprRecord {
public:
    // Each text has its field's full width, because Create measures the key on what the expression
    // returns for this record.
    explicit TBlankRecord(const std::vector<TDbfExprField>& f) {
        for (const auto& x : f) FTexts.push_back(std::string(size_t(x.Width), ' '));
    }
    std::string_view FieldText(int i) const override { return FTexts[size_t(i)]; }
    bool Deleted() const override { return false; }
    uint32_t RecNo() const override { return 1; }
private:
    std::vector<std::string> FTexts;
};

}  // namespace

// The index is dropped before the unlink, so its close is over when the file's name goes.
TNtxOrder::~TNtxOrder() {
    if (FTemporary && !FPath.empty()) {
        FIndex.reset();
        ::unlink(FPath.c_str());
    }
}

// FPath and FFields must be set before the call: the first names the file in the error, the second
// resolves the field names.
void TNtxOrder::Compile(const std::string& keyExpr, const std::string& forExpr) {
    try {
        FKey = TDbfExpr::Compile(keyExpr, FFields);
        FKeyType = FKey.Type();
        if (!forExpr.empty()) FFor = TDbfExpr::CompileCondition(forExpr, FFields);
    } catch (const EDbfError& e) {
        throw EDbfError(FPath, e.what());
    }
    // Fields 10 and 5 wide start at 1 and 11; the last entry, 16, is the end of the record and
    // belongs to no field.
    std::vector<size_t> offsets{1};   // the delete flag first
    for (const auto& f : FFields) offsets.push_back(offsets.back() + size_t(f.Width));
    FKeySpans.clear();
    if (FKey.ReadsDeleted() || FFor.ReadsDeleted()) FKeySpans.emplace_back(0, 1);
    // A field read by both expressions is listed twice, which only makes SameKeyBytes compare it
    // twice.
    for (const TDbfExpr* e : {&FKey, &FFor})
        for (int i : e->FieldsRead()) FKeySpans.emplace_back(offsets[size_t(i)], size_t(FFields[size_t(i)].Width));
}

// An image too short to hold a span counts as different, which also keeps compare and substr
// inside the text. With no spans the answer is true.
bool TNtxOrder::SameKeyBytes(std::string_view oldRec, std::string_view newRec) const {
    for (const auto& [at, width] : FKeySpans)
        if (oldRec.size() < at + width || newRec.size() < at + width || oldRec.compare(at, width, newRec.substr(at, width)) != 0)
            return false;
    return true;
}

std::string TNtxOrder::Encode(const TXValue& v) const {
    std::string k;
    EncodeTo(v, k);
    return k;
}

// Into a string kept by the caller: a build encodes every key of the table.
void TNtxOrder::EncodeTo(const TXValue& v, std::string& key) const {
    const size_t len = size_t(FKeyLen);
    switch (v.Type) {
    case TXType::Char:
        // Longer text is cut and shorter text padded, so an expression whose length varies between
        // records still gives keys of one size.
        key.assign(v.C, 0, len);
        key.resize(len, ' ');
        return;
    case TXType::Num: key = NtxNumericKey(v.N, FKeyLen, FKeyDec); return;
    case TXType::Date: key = xbase::Dtos(v.D); return;
    case TXType::Logic: key.assign(1, v.L ? 'T' : 'F'); return;
    }
    // A value of no type handled above must not leave the previous record's key in the caller's
    // string.
    key.clear();
}

// When the FOR condition fails, key keeps its old contents, so callers must look at the result.
// The value passes through the member FScratch, so one order cannot serve two threads at once.
bool TNtxOrder::KeyOf(const IDbfExprRecord& rec, std::string& key) {
    if (!FFor.IsEmpty() && !FFor.IsTrue(rec)) return false;
    FKey.Evaluate(rec, FScratch);
    EncodeTo(FScratch, key);
    return true;
}

std::string TNtxOrder::SeekKey(const TXValue& v) const {
    // Text is accepted on a date key and passed on unchanged, so "202403" seeks the first date of
    // that month.
    bool ok = v.Type == FKeyType || (FKeyType == TXType::Date && v.Type == TXType::Char);
    if (!ok)
        throw EDbfError(FPath, std::string("seek with a ") + XTypeName(v.Type) + " value on a " + XTypeName(FKeyType) +
                                   " index");
    switch (FKeyType) {
    // Cut but not padded: with trailing blanks the prefix "AB" would no longer match a key "ABC".
    case TXType::Char: return v.C.substr(0, size_t(FKeyLen));
    case TXType::Date: return v.Type == TXType::Char ? v.C : xbase::Dtos(v.D);
    default: return Encode(v);
    }
}

// The offset in the record of the character field the key expression names alone, when
// the key is that field's bytes as stored (its full width, no FOR condition); else 0.
size_t TNtxOrder::PlainKeyOffset() const {
    // 0 can mean "no" because byte 0 of a record is the delete flag, so no field starts there.
    if (!FFor.IsEmpty()) return 0;
    std::string_view e = FKey.Text();
    while (!e.empty() && e.front() == ' ') e.remove_prefix(1);
    while (!e.empty() && e.back() == ' ') e.remove_suffix(1);
    // With ID 6 wide followed by a character field NAME 10 wide, the key " name " and a key length
    // of 10 give 1 + 6 = 7.
    size_t offset = 1;   // the delete flag
    for (const auto& f : FFields) {
        if (f.Name.size() == e.size() &&
            std::equal(e.begin(), e.end(), f.Name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }))
            return f.Type == 'C' && f.Width == FKeyLen ? offset : 0;
        offset += size_t(f.Width);
    }
    return 0;
}

// FKeyLen must be set already: it sizes the buffer's entries and cuts the keys. Keys are added in
// record order; sorting is left to TNtxIndex::Create.
TNtxKeyBuffer TNtxOrder::Collect(TNtxOrder& o, IDbfRecordSource& source) {
    const uint32_t n = source.RecordCount();
    TNtxKeyBuffer keys(size_t(o.FKeyLen), n);
    // A key of one character field is its bytes: copied from the blocks the source reads,
    // without a record object or an evaluation for each record.
    if (const size_t at = n ? o.PlainKeyOffset() : 0; at && source.RecordBytes(1).size() >= at + size_t(o.FKeyLen)) {
        // Add copies the bytes, so the view may die at the next RecordBytes call.
        for (uint32_t r = 1; r <= n; ++r) keys.Add(source.RecordBytes(r).substr(at, size_t(o.FKeyLen)), r);
        return keys;
    }
    std::string key;
    for (uint32_t r = 1; r <= n; ++r) {
        const auto& rec = source.ReadRecord(r);
        if (o.KeyOf(rec, key)) keys.Add(key, r);
    }
    return keys;
}

std::unique_ptr<TNtxOrder> TNtxOrder::Open(const std::string& path, const std::vector<TDbfExprField>& fields,
                                           bool shared, bool readOnly) {
    std::unique_ptr<TNtxOrder> o(new TNtxOrder);
    o->FPath = path;
    o->FTag = TagOf(path);
    o->FFields = fields;
    o->FShared = shared;
    // Opened before Compile, because the expressions to compile stand in the index header.
    o->FIndex = TNtxIndex::Open(path, shared, readOnly);
    o->FKeyLen = o->FIndex->KeyLength();
    o->FKeyDec = o->FIndex->KeyDecimals();
    o->Compile(o->FIndex->KeyExpr(), o->FIndex->ForExpr());
    return o;
}

std::unique_ptr<TNtxOrder> TNtxOrder::Create(const std::string& path, const TNtxOrderOptions& options,
                                             const std::vector<TDbfExprField>& fields, IDbfRecordSource& source,
                                             bool shared) {
    std::unique_ptr<TNtxOrder> o(new TNtxOrder);
    o->FPath = path;
    o->FTag = TagOf(path);
    o->FFields = fields;
    o->FShared = shared;
    o->Compile(options.KeyExpr, options.ForExpr);
    // the key layout comes from the first record, or from a blank one
    TXValue v;
    // The key is measured on record 1 even when the FOR condition leaves that record out. Its text
    // length holds for the whole index: if it gives "ABC", a later "ABCDE" is stored as "ABC".
    if (source.RecordCount() > 0) o->FKey.Evaluate(source.ReadRecord(1), v);
    else o->FKey.Evaluate(TBlankRecord(fields), v);
    TNtxCreateInfo info;
    info.KeyExpr = options.KeyExpr;
    info.ForExpr = options.ForExpr;
    info.Unique = options.Unique;
    info.Descending = options.Descending;
    switch (v.Type) {
    case TXType::Char: info.KeyLength = int(v.C.size()); break;
    case TXType::Num: info.KeyLength = v.Width; info.KeyDecimals = v.Dec; break;
    case TXType::Date: info.KeyLength = 8; break;
    case TXType::Logic: info.KeyLength = 1; break;
    }
    // Tested before TNtxIndex::Create, so a refused key leaves an existing file of that name
    // untouched.
    if (info.KeyLength < 1 || info.KeyLength > int(kNtxMaxKey))
        throw EDbfError(path, "the key \"" + options.KeyExpr + "\" is " + std::to_string(info.KeyLength) +
                        " bytes long (1 to 250)");
    // Set before Collect runs, since encoding the keys and PlainKeyOffset depend on them.
    o->FKeyLen = info.KeyLength;
    o->FKeyDec = info.KeyDecimals;
    o->FIndex = TNtxIndex::Create(path, info, Collect(*o, source), shared);
    return o;
}

std::unique_ptr<TNtxOrder> TNtxOrder::CreateTemporary(const std::string& tagName, const TNtxOrderOptions& options,
                                                      const std::vector<TDbfExprField>& fields,
                                                      IDbfRecordSource& source) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    // The process id separates running programs and the counter the orders within one; the random
    // part makes a clash with a leftover file unlikely.
    std::string name = "TIS_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                       std::to_string(rd() % 100000) + ".TMP";
    std::string path = JoinPath(TerminalDir(), name);
    // Opened exclusively, so the index may keep its changed pages in memory.
    auto o = Create(path, options, fields, source, false);
    o->FTemporary = true;
    // Replaces the tag Create took from the generated file name.
    o->FTag = tagName;
    for (auto& c : o->FTag) c = char(std::toupper(static_cast<unsigned char>(c)));
    return o;
}

// Keeps the key layout of the present index instead of measuring record 1 again. The keys are
// collected before the file is created, so a failed read leaves the old index in use. Afterwards a
// reference obtained earlier from Index() is dangling.
void TNtxOrder::Rebuild(IDbfRecordSource& source) {
    TNtxCreateInfo info;
    info.KeyExpr = FIndex->KeyExpr();
    info.ForExpr = FIndex->ForExpr();
    info.KeyLength = FIndex->KeyLength();
    info.KeyDecimals = FIndex->KeyDecimals();
    info.Unique = FIndex->Unique();
    info.Descending = FIndex->Descending();
    auto fresh = TNtxIndex::Create(FPath, info, Collect(*this, source), FShared);
    FIndex = std::move(fresh);
}
