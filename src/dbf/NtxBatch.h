#pragma once
// A run of index changes by one holder (an import of many records under the table's
// lock). While a TNtxWriteBatch lives on this thread, the outermost TNtxIndex::Held of a
// shared index keeps the pages and header its changes write in memory, holding the
// index's write lock, and writes each changed page once and the header when its change
// returns: the bytes the changes one by one would have left. The file carries the dirty
// mark meanwhile, so that a run cut short asks for a reindex.
#include <functional>

class TDbfTable;

class TNtxWriteBatch {
public:
    TNtxWriteBatch();
    ~TNtxWriteBatch();
    TNtxWriteBatch(const TNtxWriteBatch&) = delete;
    TNtxWriteBatch& operator=(const TNtxWriteBatch&) = delete;
    static bool Active();
    // The records the run changed did not all reach the table: the holds that end from here
    // on write none of their kept pages, and each index keeps its old tree under the mark
    // (a reindex makes it follow whatever the table holds).
    static void Abandon();
    static bool Abandoned();
};

// Runs Change with every NTX index of the table held (TNtxIndex::Held): under a
// TNtxWriteBatch, the changes Change makes reach each index file at its end.
void NtxHeldIndexes(TDbfTable& table, const std::function<void()>& Change);
