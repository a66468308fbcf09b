/*
 * Sets up the second data module and refills its tables from server replies. The constructor binds
 * each table to its DBF name, points them all at the terminal's folder and only then hooks the
 * insert event. ReadCopy takes the link from PosGlobals and leaves the loading to DM, so both must
 * exist before a read can succeed.
 */
#include "bpl/data/ZelDataRemote.h"

#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/FileNames.h"

TDMR* DMR = nullptr;

TDMR::TDMR()
    : tTrackerO("tTrackerO", "TRACKER.DBF", "", {}, ""),
      tClubO("tClubO", "CLUB.DBF", ""),
      tDebtors("tDebtors", "debtors.DBF", ""),
      tInvHead("tInvHead", "invhead.DBF", ""),
      tInvLine("tInvLine", "invline.DBF", ""),
      tCrysLine("tCrysLine", "REPORT.DBF", ""),
      tCrysHeader("tCrysHeader", "REPORT1.DBF", ""),
      tCrysCertificate("tCrysCertificate", "CERTIFICATE.DBF", ""),
      tCrysPayment("tCrysPayment", "payment.dbf", ""),
      tTrackLog("tTrackLog", "TRACKLOG.DBF", "") {
    DataModuleCreate();
    tTrackerO.AfterInsert = [this](TDbfTable& T) { tTrackerOAfterInsert(T); };
}

std::vector<TDMTable*> TDMR::Tables() {
    return {&tTrackerO, &tClubO, &tDebtors, &tInvHead, &tInvLine, &tCrysLine, &tCrysHeader, &tCrysCertificate,
            &tCrysPayment, &tTrackLog};
}

void TDMR::DataModuleCreate() {
    // The copies are this terminal's own: never the shared data folder, never the
    // working folder the program happened to start in.
    const std::string folder = TerminalDir();
    for (TDMTable* t : Tables()) t->SetDatabaseName(folder);
}

void TDMR::tTrackerOAfterInsert(TDbfTable& T) {
    if (TDbfField* f = T.FindField("SINCE")) f->SetAsDateTime(TClock::Now());
}

bool TDMR::ReadCopy(TDMTable& Copy, const std::vector<std::string>& RequestLines, int TimeOut) {
    // Closed before the link is checked, so after a failed exchange the copy is left closed, with
    // its old rows still on disk.
    if (Copy.Active()) Copy.Close();
    // The getter is called only when its hook is set; otherwise the read fails quietly with false.
    TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
    if (!link || !DM) return false;
    if (!link->Connected()) return false;
    TRxTx rx;
    for (const auto& l : RequestLines) rx.AddTx(l);
    if (!link->SendQuery(rx, TimeOut)) return false;
    return DM->LoadReplyIntoTable(rx, Copy);
}
