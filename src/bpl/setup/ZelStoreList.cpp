/*
 * Reads, checks and changes the records of the store list table, found by store number. Each
 * operation opens the data module's shared table for itself and closes it again, so no record
 * position carries over between calls. An edit is written as the difference between what the
 * operator was shown and what came back.
 */
#include "bpl/setup/ZelStoreList.h"

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"
#include "dbf/DbfErrors.h"

namespace {
// The order ties each field to Paths[i] and to the label "Update Path i+1", so INI1 is the first
// path.
const char* const kPathFields[6] = {"INI1", "DIAL2", "DIAL3", "DIAL4", "DIAL5", "DIAL6"};

TDMTable& Table() {
    if (!DM) throw EPosError("The data module is not open");
    return DM->tStorList;
}

// Opens the table for one use and closes it whatever happens.
struct TOpenOnce {
    TDMTable& T;
    // A table that is already open is closed first. Two of these must not overlap, as the inner
    // one would close the table under the outer.
    explicit TOpenOnce(TDMTable& t) : T(t) {
        if (T.Active()) T.Close();
        T.Open();
    }
    ~TOpenOnce() { T.Close(); }
};

std::string PathLabel(int i) { return "Update Path " + std::to_string(i + 1); }

// Each field of Rec that differs from Now, checked against the table's fields.
TCheckedWrite Checked(TDMTable& t, const TStoreListRecord& Now, const TStoreListRecord& Rec) {
    // Only collects; the record changes when Store is called. STORENUM is not among the fields,
    // since it is the key the record is found by.
    TCheckedWrite w(t);
    if (Now.StoreName != Rec.StoreName) w.Set("STORE_ID", "Store Name", Rec.StoreName);
    for (int i = 0; i < 6; ++i)
        if (Now.Paths[i] != Rec.Paths[i]) w.Set(kPathFields[i], PathLabel(i), Rec.Paths[i]);
    return w;
}

TStoreListRecord Current(TDMTable& t) {
    TStoreListRecord r;
    r.StoreNum = t.FieldByName("STORENUM").AsString();
    r.StoreName = t.FieldByName("STORE_ID").AsString();
    for (int i = 0; i < 6; ++i) r.Paths[i] = t.FieldByName(kPathFields[i]).AsString();
    return r;
}
} // namespace

std::vector<TStoreListRecord> ReadStoreList() {
    TOpenOnce open(Table());
    std::vector<TStoreListRecord> out;
    for (open.T.First(); !open.T.Eof(); open.T.Next()) out.push_back(Current(open.T));
    return out;
}

bool WriteStoreList(const TStoreListRecord& Shown, const TStoreListRecord& Rec) {
    TOpenOnce open(Table());
    TDMTable& t = open.T;
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName("STORENUM").AsString() != Rec.StoreNum) continue;
        // The number is made equal so that the comparison covers the name and the paths alone.
        TStoreListRecord shown = Shown;
        shown.StoreNum = Rec.StoreNum;
        if (shown == Rec) return true;
        // Compared with what was shown, not with the record as it is now: if only path 2 was
        // edited, a name changed meanwhile at another till stays.
        const TCheckedWrite w = Checked(t, shown, Rec);
        if (!w.Ok()) throw EFieldValue(w.Message());
        // Thrown from inside the callback to leave PostRecord before Store is reached, then turned
        // into false below.
        struct TGone {};
        try {
            PostRecord(t, false, [&] {
                // deleted or given another store since it was read: nothing is written
                if (t.Deleted() || t.FieldByName("STORENUM").AsString() != Rec.StoreNum) throw TGone{};
                w.Store();
            });
        } catch (const TGone&) {
            return false;
        } catch (const EDbfRecordGone&) {
            return false;
        }
        return true;
    }
    return false;
}

bool WriteStoreList(const TStoreListRecord& Rec) {
    // The list is a copy and its table is closed again by the time the inner call opens it.
    for (const TStoreListRecord& now : ReadStoreList())
        if (now.StoreNum == Rec.StoreNum) return WriteStoreList(now, Rec);
    return false;
}

bool StoreListHolds(const std::string& StoreNum) {
    for (const TStoreListRecord& r : ReadStoreList())
        if (r.StoreNum == StoreNum) return true;
    return false;
}

std::string StoreListComplaint(const TStoreListRecord& Rec) {
    TOpenOnce open(Table());
    // Every value against its field, whatever the record holds now.
    return Checked(open.T, {}, Rec).Message();
}
