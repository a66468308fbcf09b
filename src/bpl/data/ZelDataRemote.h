#pragma once
// TDMR (DMR), the second data module: the terminal's copies of tables that live on the
// frequent-shopper server (members, clubs, debtors, owing invoices and their lines),
// rebuilt from each server reply, and the feed tables of the report renderer. Every table
// lies in the terminal folder; a copy holds the rows of the last successful read only.
#include "bpl/data/ZelData.h"

class TDMR {
public:
    TDMR();
    TDMR(const TDMR&) = delete;
    TDMR& operator=(const TDMR&) = delete;

    TDMTable tTrackerO, tClubO, tDebtors, tInvHead, tInvLine, tCrysLine, tCrysHeader, tCrysCertificate, tCrysPayment,
        tTrackLog;

    // Every table of the module, in declaration order.
    std::vector<TDMTable*> Tables();
    // Points every table at the terminal folder.
    void DataModuleCreate();
    // A new member record carries the moment it was added.
    void tTrackerOAfterInsert(TDbfTable& T);
    TDMTable& GetTrackerTable() { return tTrackerO; }
    TDMTable& GetClubTable() { return tClubO; }

    // Closes the copy, sends the request over the shopper link and rebuilds the copy from
    // the reply's DATA block. False when the exchange failed (the copy keeps its old rows)
    // or the reply held no table.
    [[nodiscard]] bool ReadCopy(TDMTable& Copy, const std::vector<std::string>& RequestLines, int TimeOut);
};

// The remote data module of the program; null until start-up makes it.
extern TDMR* DMR;
