#include "bpl/setup/ZelStoreList.h"

#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"

namespace {
const char* const kPathFields[6] = {"INI1", "DIAL2", "DIAL3", "DIAL4", "DIAL5", "DIAL6"};

TDMTable& Table() {
    if (!DM) throw EPosError("The data module is not open");
    return DM->tStorList;
}

// Opens the table for one use and closes it whatever happens.
struct TOpenOnce {
    TDMTable& T;
    explicit TOpenOnce(TDMTable& t) : T(t) {
        if (T.Active()) T.Close();
        T.Open();
    }
    ~TOpenOnce() { T.Close(); }
};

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

bool WriteStoreList(const TStoreListRecord& Rec) {
    TOpenOnce open(Table());
    TDMTable& t = open.T;
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName("STORENUM").AsString() != Rec.StoreNum) continue;
        TStoreListRecord now = Current(t);
        now.StoreNum = Rec.StoreNum;
        if (now == Rec) return true;
        PostRecord(t, false, [&] {
            if (now.StoreName != Rec.StoreName) t.FieldByName("STORE_ID").SetAsString(Rec.StoreName);
            for (int i = 0; i < 6; ++i)
                if (now.Paths[i] != Rec.Paths[i]) t.FieldByName(kPathFields[i]).SetAsString(Rec.Paths[i]);
        });
        return true;
    }
    return false;
}
