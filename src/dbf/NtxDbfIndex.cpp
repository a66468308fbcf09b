/*
 * Ties a table to its NTX indexes: it turns records into keys, keeps the indexes in step with
 * record changes, and turns a seek or range into a position in the table. TTableSource feeds
 * stored records to the index builder, and TNtxDbfIndex answers the table's moves with record
 * numbers, where 0 means there is none. The seek and range functions work through the active
 * index, so one must be selected first. Keys are made from untranslated bytes, and search values
 * are converted to match.
 */
#include "dbf/NtxDbfIndex.h"
#include "dbf/NtxBatch.h"

#include <optional>

#include "common/FileNames.h"
#include "common/TextCodec.h"

std::vector<TDbfExprField> DbfExprFields(const TDbfTable& table) {
    std::vector<TDbfExprField> out;
    // The order is kept, since FieldText and MemoText use an expression's field number directly as
    // an index into the table's FieldDefs.
    for (const auto& d : table.FieldDefs()) out.push_back({d.Name, d.Type, d.Width, d.Decimals});
    return out;
}

TDbfExprRecordView::TDbfExprRecordView(const TDbfRecord& rec, bool translate) : FRec(rec), FTranslate(translate) {}

std::string_view TDbfExprRecordView::FieldText(int index) const {
    std::string_view raw = FRec.RawField(index);
    if (!FTranslate || FRec.Table().FieldDefs()[size_t(index)].Type != 'C') return raw;
    // the evaluator copies a field's text before it asks for the next one
    FScratch = Oem437ToCp1252(raw);
    return FScratch;
}

std::string TDbfExprRecordView::MemoText(int index) const {
    return FRec.Table().ReadMemo(FRec.RawField(index), FRec.RecNo(), FRec.Table().FieldDefs()[size_t(index)].Name);
}

namespace {

// The table's records for building an index: the bytes as stored, read a block at a
// time since an index is built in record order.
class TTableSource : public IDbfRecordSource {
public:
    explicit TTableSource(TDbfTable& t) : FT(t) {}
    uint32_t RecordCount() override { return FT.RecordCount(); }
    const IDbfExprRecord& ReadRecord(uint32_t r) override {
        const std::string_view bytes = RecordBytes(r);
        // The view refers to FRec, so it goes before FRec is replaced and comes back after. The
        // reference returned is good until the next ReadRecord.
        FView.reset();
        FRec.emplace(FT, r, bytes);
        FView.emplace(*FRec, false);
        return *FView;
    }
    std::string_view RecordBytes(uint32_t r) override {
        // FHave starts at 0, so the first call loads a block. A record before or past the current
        // block starts a new one at r, which suits ascending reads.
        if (r < FFirst || r >= FFirst + FHave) {
            FFirst = r;
            FHave = FT.ReadRecords(r, FT.RecordsPerBlock(), FBlock);
            if (FHave == 0) throw EDbfError(FT.FileName(), "record " + std::to_string(r) + " cannot be read");
        }
        const size_t len = FT.RecordLength();
        return std::string_view(FBlock).substr(size_t(r - FFirst) * len, len);
    }
private:
    TDbfTable& FT;
    std::string FBlock;
    uint32_t FFirst = 0, FHave = 0;
    std::optional<TDbfRecord> FRec;
    std::optional<TDbfExprRecordView> FView;
};

std::string Folder(const TDbfTable& t) {
    std::string p = t.FullPath();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

std::string WithExtension(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "data.v2/CUST" gets ".NTX", while
    // "CUST.IDX" stays as it is.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".NTX";
    return name;
}

TNtxDbfIndex& Active(TDbfTable& t) {
    auto* idx = dynamic_cast<TNtxDbfIndex*>(t.ActiveIndex());
    if (!idx) throw EDatabaseError("No active index on " + t.FileName());
    return *idx;
}

bool SamePrefix(std::string_view key, std::string_view prefix) {
    return key.size() >= prefix.size() && key.substr(0, prefix.size()) == prefix;
}

// The index positioned by a seek; passes over records the table does not show and
// keys outside the range, then puts the table on the record (or at EOF).
bool FinishSeek(TDbfTable& t, TNtxDbfIndex& idx, const std::string& key, bool found, bool near, bool last) {
    auto& ix = idx.Order().Index();
    std::string bytes;
    uint32_t target = 0;
    while (!ix.Eof() && !ix.Bof()) {
        if (idx.HasRange() && !idx.InRange(ix.Key())) break;
        uint32_t r = ix.RecNo();
        // Hidden or unreadable records are passed over in the direction of the seek, so a
        // last-match seek falls back to earlier entries.
        if (t.ReadRecord(r, bytes) && t.Accepts(TDbfRecord(t, r, bytes))) {
            target = r;
            break;
        }
        if (!(last ? ix.Prev() : ix.Next())) break;
    }
    // Skipping may have left the matching keys, so the match is judged again on the key finally
    // reached: for "SMITH", "SMITHSON" still counts and "SNOW" does not.
    found = found && target != 0 && SamePrefix(ix.Key(), key);
    if (target && (found || near)) {
        t.GoToRead(target, bytes);
        return found;
    }
    t.Last();
    if (!t.Eof()) t.Next();
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------

std::unique_ptr<TNtxDbfIndex> TNtxDbfIndex::Open(TDbfTable& table, const std::string& path) {
    auto order = TNtxOrder::Open(path, DbfExprFields(table), !table.Exclusive(), table.ReadOnly());
    return std::unique_ptr<TNtxDbfIndex>(new TNtxDbfIndex(table, std::move(order)));
}

std::unique_ptr<TNtxDbfIndex> TNtxDbfIndex::Create(TDbfTable& table, const std::string& path,
                                                   const TNtxOrderOptions& options) {
    TTableSource src(table);
    auto order = TNtxOrder::Create(path, options, DbfExprFields(table), src, !table.Exclusive());
    return std::unique_ptr<TNtxDbfIndex>(new TNtxDbfIndex(table, std::move(order)));
}

std::unique_ptr<TNtxDbfIndex> TNtxDbfIndex::CreateTemporary(TDbfTable& table, const std::string& tagName,
                                                            const TNtxOrderOptions& options) {
    TTableSource src(table);
    auto order = TNtxOrder::CreateTemporary(tagName, options, DbfExprFields(table), src);
    return std::unique_ptr<TNtxDbfIndex>(new TNtxDbfIndex(table, std::move(order)));
}

std::string TNtxDbfIndex::FileName() const { return FOrder->Index().Path(); }

bool TNtxDbfIndex::KeyOf(const TDbfRecord& rec, std::string& key) {
    // False means the record has no entry in this index. Building the index reads untranslated
    // bytes too, and a key made otherwise would not be found again for removal.
    TDbfExprRecordView view(rec, false);
    return FOrder->KeyOf(view, key);
}

void TNtxDbfIndex::RecordAppended(const TDbfRecord& rec) {
    std::string key;
    if (KeyOf(rec, key)) FOrder->Index().Insert(key, rec.RecNo());
}

void TNtxDbfIndex::RecordChanged(const TDbfRecord& oldRec, const TDbfRecord& newRec) {
    // A key stays when the bytes it is built from do: most changes of a record leave most
    // of its table's indexes alone, and both keys need not be worked out for those.
    if (FOrder->SameKeyBytes(oldRec.Bytes(), newRec.Bytes())) return;
    std::string oldKey, newKey;
    bool wasIn = KeyOf(oldRec, oldKey);
    bool isIn = KeyOf(newRec, newKey);
    // Nothing to do when the record stays out, or stays in with an equal key; otherwise an entry
    // needs removing, adding or both.
    if (wasIn == isIn && (!isIn || oldKey == newKey)) return;
    auto& ix = FOrder->Index();
    ix.Held([&] {
        if (wasIn) ix.Remove(oldKey, oldRec.RecNo());
        if (isIn) ix.Insert(newKey, newRec.RecNo());
    });
}

// The delete flag changes no key unless an expression reads DELETED().
void TNtxDbfIndex::RecordDeleted(const TDbfRecord& rec) {
    // rec is the record as deleted; the earlier one is rebuilt with a blank flag in byte 0, which
    // leaves RecordChanged that byte as the sole possible difference.
    std::string before(rec.Bytes());
    if (!before.empty()) before[0] = ' ';
    RecordChanged(TDbfRecord(rec.Table(), rec.RecNo(), before), rec);
}

void TNtxDbfIndex::RecordRecalled(const TDbfRecord& rec) {
    std::string before(rec.Bytes());
    if (!before.empty()) before[0] = '*';
    RecordChanged(TDbfRecord(rec.Table(), rec.RecNo(), before), rec);
}

bool TNtxDbfIndex::EnsureRecord(const TDbfRecord& rec) {
    std::string key;
    if (!KeyOf(rec, key)) return false;
    auto& ix = FOrder->Index();
    // True just when the entry was missing and went in. An entry that is already there ends the
    // test at GoTo, so it is not added twice.
    return !ix.GoTo(key, rec.RecNo()) && ix.Insert(key, rec.RecNo());
}

void TNtxDbfIndex::Rebuild(TDbfTable& table) {
    TTableSource src(table);
    FOrder->Rebuild(src);
}

uint32_t TNtxDbfIndex::Current() {
    auto& ix = FOrder->Index();
    if (ix.Eof() || ix.Bof()) return 0;
    // First, Last, Next and Prior all end in this test, so leaving the range looks to the table
    // like running out of keys.
    if (FRanged && !InRange(ix.Key())) return 0;
    return ix.RecNo();
}

uint32_t TNtxDbfIndex::First() {
    auto& ix = FOrder->Index();
    if (FRanged && !FLow.empty()) ix.Seek(FLow, true, false);
    else ix.First();
    return Current();
}

uint32_t TNtxDbfIndex::Last() {
    auto& ix = FOrder->Index();
    if (FRanged && !FHigh.empty()) {
        // With keys A, C and E and a high bound of D, the seek finds no match and stops past it,
        // so one step back reaches C. A match already stands on its last entry.
        if (!ix.Seek(FHigh, true, true)) ix.Prev();
    } else {
        ix.Last();
    }
    return Current();
}

uint32_t TNtxDbfIndex::Next() { return FOrder->Index().Next() ? Current() : 0; }

uint32_t TNtxDbfIndex::Prior() { return FOrder->Index().Prev() ? Current() : 0; }

void TNtxDbfIndex::Position(const TDbfRecord& rec) {
    std::string key;
    if (KeyOf(rec, key)) FOrder->Index().GoTo(key, rec.RecNo());
}

void TNtxDbfIndex::SetRange(std::string low, std::string high) {
    // The bounds are stored and nothing moves; an empty one leaves that end open.
    FRanged = true;
    FLow = std::move(low);
    FHigh = std::move(high);
}

void TNtxDbfIndex::ClearRange() {
    FRanged = false;
    FLow.clear();
    FHigh.clear();
}

bool TNtxDbfIndex::InRange(std::string_view key) const {
    if (!FRanged) return true;
    auto& ix = FOrder->Index();
    // Just as many bytes as the bound has are compared, so a high bound of "SM" lets in "SMITH"
    // but not "SN". The index's own Compare keeps this test in the order of its keys.
    if (!FLow.empty() && ix.Compare(key.substr(0, FLow.size()), FLow) < 0) return false;
    if (!FHigh.empty() && ix.Compare(key.substr(0, FHigh.size()), FHigh) > 0) return false;
    return true;
}

std::string TNtxDbfIndex::SeekKey(const TXValue& value) const {
    std::string key = FOrder->SeekKey(value);
    // Keys hold the table's stored OEM bytes, so a character value given in the Windows code page
    // has to be converted, or accented letters would not match.
    if (FOrder->KeyType() == TXType::Char && FTable->TranslateASCII()) key = Cp1252ToOem437(key);
    return key;
}

std::string TNtxDbfIndex::SeekKeyFromText(std::string_view text) const {
    switch (FOrder->KeyType()) {
    case TXType::Num: return SeekKey(TXValue::Num(xbase::Val(text)));
    case TXType::Logic: return SeekKey(TXValue::Logic(!text.empty() && (text[0] == 'T' || text[0] == 't')));
    default: return SeekKey(TXValue::Char(std::string(text)));
    }
}

// ---------------------------------------------------------------------------------

TNtxDbfIndex& NtxOpenIndex(TDbfTable& table, const std::string& fileName) {
    std::string path = ResolveFileName(Folder(table), NormalizeSeparators(WithExtension(fileName)));
    return static_cast<TNtxDbfIndex&>(table.AddIndex(TNtxDbfIndex::Open(table, path)));
}

TNtxDbfIndex& NtxCreateIndex(TDbfTable& table, const std::string& fileName, const TNtxOrderOptions& options) {
    std::string path = ResolveFileName(Folder(table), NormalizeSeparators(WithExtension(fileName)));
    // Tested before Create, so no index file is written that could not be added.
    if (table.IndexCount() >= TDbfTable::MaxIndexes)
        throw EDbfError(table.FileName(), "at most 8 indexes can be open");
    return static_cast<TNtxDbfIndex&>(table.AddIndex(TNtxDbfIndex::Create(table, path, options)));
}

TNtxDbfIndex& NtxCreateTemporaryTag(TDbfTable& table, const std::string& tagName, const TNtxOrderOptions& options) {
    // The old tag goes first, which frees its place in the count: replacing a tag works even with
    // 8 indexes open.
    if (NtxFindTag(table, tagName) >= 0) NtxDropTag(table, tagName);
    if (table.IndexCount() >= TDbfTable::MaxIndexes)
        throw EDbfError(table.FileName(), "at most 8 indexes can be open");
    auto& idx = static_cast<TNtxDbfIndex&>(table.AddIndex(TNtxDbfIndex::CreateTemporary(table, tagName, options)));
    table.SetActiveIndex(table.IndexCount() - 1);
    return idx;
}

void NtxDropTag(TDbfTable& table, const std::string& tagName) {
    int i = NtxFindTag(table, tagName);
    if (i >= 0) table.RemoveIndex(i);
}

int NtxFindTag(TDbfTable& table, std::string_view tagName) {
    std::string up(tagName);
    // Just the name asked for is folded; the comparison relies on tags being held in upper case
    // already.
    for (auto& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < table.IndexCount(); ++i)
        if (table.Index(i).TagName() == up) return i;
    return -1;
}

void NtxSelectTag(TDbfTable& table, std::string_view tagName) {
    // An empty name selects no index, which matches the empty string NtxActiveTag returns, so a
    // saved tag can be given back here.
    if (tagName.empty()) {
        table.SetActiveIndex(-1);
        return;
    }
    int i = NtxFindTag(table, tagName);
    if (i < 0) throw EDatabaseError("Index tag " + std::string(tagName) + " is not open on " + table.FileName());
    table.SetActiveIndex(i);
}

std::string NtxActiveTag(TDbfTable& table) {
    TDbfIndex* idx = table.ActiveIndex();
    return idx ? idx->TagName() : std::string();
}

bool NtxFindKey(TDbfTable& table, std::string_view text, bool exact, bool near) {
    TNtxDbfIndex& idx = Active(table);
    std::string key = idx.SeekKeyFromText(text);
    // Blanks up to the full key length turn the prefix match into a whole one: "SMITH" in a key of
    // 10 no longer matches "SMITHSON".
    if (exact && idx.Order().KeyType() == TXType::Char) key.resize(size_t(idx.Order().Index().KeyLength()), ' ');
    bool found = idx.Order().Index().Seek(key, near, false);
    return FinishSeek(table, idx, key, found, near, false);
}

bool NtxSeek(TDbfTable& table, const TXValue& value, bool near, bool last) {
    TNtxDbfIndex& idx = Active(table);
    std::string key = idx.SeekKey(value);
    bool found = idx.Order().Index().Seek(key, near, last);
    return FinishSeek(table, idx, key, found, near, last);
}

bool NtxSetRange(TDbfTable& table, std::string_view low, std::string_view high) {
    TNtxDbfIndex& idx = Active(table);
    // An empty bound is passed on empty, since converting it could give a real key, such as one
    // for the number 0.
    idx.SetRange(low.empty() ? std::string() : idx.SeekKeyFromText(low),
                 high.empty() ? std::string() : idx.SeekKeyFromText(high));
    table.First();
    return !table.Eof();
}

void NtxClearRange(TDbfTable& table) {
    if (auto* idx = dynamic_cast<TNtxDbfIndex*>(table.ActiveIndex())) idx->ClearRange();
    // Inactive indexes lose their ranges too, so a later switch of tags does not bring an old one
    // back.
    for (int i = 0; i < table.IndexCount(); ++i)
        if (auto* x = dynamic_cast<TNtxDbfIndex*>(&table.Index(i))) x->ClearRange();
}

void NtxReindex(TDbfTable& table) {
    for (int i = 0; i < table.IndexCount(); ++i) table.Index(i).Rebuild(table);
    if (table.Active() && !table.Eof()) table.First();
}

void NtxHeldIndexes(TDbfTable& table, const std::function<void()>& Change) {
    // Each level holds one index and calls the next from inside, so with three NTX indexes Change
    // runs within all three holds, which then end in reverse order. A std::function is used
    // because the lambda calls itself.
    std::function<void(int)> hold = [&](int k) {
        if (k == table.IndexCount()) {
            Change();
            return;
        }
        if (auto* ntx = dynamic_cast<TNtxDbfIndex*>(&table.Index(k)))
            ntx->Order().Index().Held([&] { hold(k + 1); });
        else
            hold(k + 1);
    };
    hold(0);
}
