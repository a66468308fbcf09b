#pragma once
// The store list STORLIST ("STORLIST.DBF" in the data folder): one record per store with
// its name and the local folders the online update copies. The store options page reads
// every record and writes the current store's.
#include <array>
#include <string>
#include <vector>

struct TStoreListRecord {
    std::string StoreNum;                  // STORENUM
    std::string StoreName;                 // STORE_ID
    std::array<std::string, 6> Paths;      // INI1, DIAL2 .. DIAL6
    bool operator==(const TStoreListRecord&) const = default;
};

// Every record in table order; the table is closed again.
std::vector<TStoreListRecord> ReadStoreList();
// What the store list's fields cannot hold of Rec's name and paths, every refusal naming
// the box ("Store Name", "Update Path 1" ...) and its limit, one a line; "" when all fit.
std::string StoreListComplaint(const TStoreListRecord& Rec);
// Writes the name and paths of the record of Rec.StoreNum that Rec changes from Shown (the
// record as a page showed it), through the checked write (EFieldValue as StoreListComplaint
// names it, nothing written), into the record as it is under its lock: a field another
// terminal changed and Rec did not is kept. The table is closed also on failure. False,
// nothing written, when the store has no record (or it was deleted meanwhile).
bool WriteStoreList(const TStoreListRecord& Shown, const TStoreListRecord& Rec);
// The same, each field that differs from the record as it is now.
bool WriteStoreList(const TStoreListRecord& Rec);
// Whether the store list holds a record of the store.
bool StoreListHolds(const std::string& StoreNum);
