// A tip added to a card payment made on the Ingenico terminal, from the journal record
// that holds the payment's reference.
#include "bpl/reports/ZelJournal.h"

#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"

// Looks up the record's ING_TXN reference in INGENICO.DBF and hands it to the terminal if it has
// no tip yet. Each failed check shows its own message and returns false; otherwise the result is
// that of AdjustTip.
bool TfJournal::AddIngenicoTip(TDbfTable& Head) {
    ZelAssert(PosGlobals != nullptr, "the global state is not made", "ZelJournal");
    TPosGlobals& g = *PosGlobals;
    if (!Head.Active() || Head.RecNo() == 0 || Head.Eof()) {
        g.MessageOk("Transaction not selected", "Error");
        return false;
    }
    const std::string txn = CalcTrim(Head.FieldByName("ING_TXN").AsString());
    if (txn.empty()) {
        g.MessageOk("This transaction has not been marked as Ingenico", "Sorry");
        return false;
    }
    bool found = false, tipped = false;
    {
        // The table lives in its own block and is closed before a message or the terminal can keep
        // the clerk waiting.
        TDbfTable t;
        t.SetDatabaseName(g.DataPath());
        t.SetTableName(ResolveFileName(g.DataPath(), "INGENICO.DBF"));
        t.Open();
        found = t.Locate({"TXNREF"}, {txn});
        // TIPPED is read just when the search succeeded, since otherwise the current record is not
        // this payment's.
        tipped = found && t.FieldByName("TIPPED").AsBoolean();
        t.Close();
    }
    if (!found) {
        g.MessageOk("Cannot find an Ingenico transaction for Txn " + txn, "Sorry");
        return false;
    }
    if (tipped) {
        g.MessageOk("This transaction already has tips", "Sorry");
        return false;
    }
    if (!fEftPos) {
        g.MessageOk("Eftpos not accessible", "Sorry");
        return false;
    }
    return fEftPos->AdjustTip(txn);
}
