/*
 * Changes or deletes the row a page shows only after the file's record is confirmed to hold it
 * still, and keeps typed changes when another terminal has the record locked. EditShownRow is the
 * gate that PostShownRow goes through, while DeleteShownRow makes the same check under a record
 * lock. For a held row there are two answers: AskUntilWritten asks again at once, and TOwedWrites
 * queues the write until Settle.
 */
#include "ui/setup/TypedWrite.h"

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "common/Errors.h"
#include "dbf/DbfErrors.h"
#include "dbf/DbfLocked.h"
#include "dbf/DbfTable.h"
#include "ui/services/FailureText.h"
#include "ui/setup/RecordHolds.h"

bool IsRefusedValue(const std::exception& E) {
    return dynamic_cast<const ESetupValue*>(&E) || dynamic_cast<const EFieldValue*>(&E);
}

std::string WriteFailure(const std::string& What, const std::exception& E) { return FailureText(E, What, "saved"); }

namespace {
// Reads the file, not the table's buffer: holds in edit as in browse.
void EnsureShownRow(TDbfTable& Table, const TShownRowCheck& Holds) {
    const uint32_t rec = Table.RecNo();
    records::EnsureRecordHolds(Table, rec, {});
    if (Holds) Holds(Table, rec);
}
} // namespace

void EditShownRow(TDbfTable& Table, const TShownRowCheck& Holds) {
    // An inserted row has no stored record yet, so there is nothing to compare it with.
    if (Table.State() == TDataSetState::Insert) return;
    if (Table.State() == TDataSetState::Browse) Table.Edit();
    try {
        EnsureShownRow(Table, Holds);
    } catch (...) {
        // This also drops an edit that was already pending before the call, not just one begun
        // here.
        Table.Cancel();
        throw;
    }
}

void PostShownRow(TDbfTable& Table, const std::function<void()>& Fill, const TShownRowCheck& Holds) {
    EditShownRow(Table, Holds);
    PostRecord(Table, false, Fill);   // already editing: Fill, Post, or Cancel on a failure
}

void DeleteShownRow(TDbfTable& Table, const TShownRowCheck& Holds) {
    if (Table.State() != TDataSetState::Browse) Table.Cancel();
    const uint32_t rec = Table.RecNo();
    const bool held = Table.IsRecordLocked(rec);   // the page's own lock stays
    if (!held && !Table.RLock(rec))
        throw EDbfLocked(Table.TableName(), "record " + std::to_string(rec) + " is locked by another user");
    try {
        // Checked after the lock is taken, so another terminal cannot change the record between
        // the check and the delete.
        EnsureShownRow(Table, Holds);
        Table.Delete();
    } catch (...) {
        if (!held) Table.RUnlock(rec);
        throw;
    }
    if (!held) Table.RUnlock(rec);
}

std::string AskUntilWritten(const std::string& What, std::string Start,
                            const std::function<std::string(const std::string&)>& AskFor,
                            const std::function<void(const std::string&)>& Write,
                            const std::function<void(const std::string&)>& TellIt) {
    for (;;) {
        // Outside the try block, so the prompt's EAbort ends the loop instead of being taken for a
        // failed write.
        const std::string typed = AskFor(Start);
        try {
            Write(typed);
            return typed;
        } catch (const std::exception& e) {
            if (!IsHeldElsewhere(e)) throw;
            TellIt(WriteFailure(What, e));
            Start = typed;
        }
    }
}

bool TOwedWrites::Run(const std::string& What, const std::string& Key, const std::function<void()>& Write,
                      const std::function<void(const std::string&)>& TellIt) {
    auto owe = [&] {
        for (auto& [k, w] : FOwed)
            if (k == Key) {
                // Typing "A", "AB", "ABC" into one box while the row is held leaves a single owed
                // write, that of "ABC", at its first place in the queue.
                w = Write;
                return;
            }
        FOwed.emplace_back(Key, Write);
    };
    // the row was held a moment ago: not tried again at every key
    if (!FOwed.empty()) {
        owe();
        return false;
    }
    try {
        Write();
        return true;
    } catch (const std::exception& e) {
        if (!IsHeldElsewhere(e)) throw;
        TellIt(WriteFailure(What, e));
        owe();
        return false;
    }
}

void TOwedWrites::Settle(const std::string& What, const std::function<void(const std::string&)>& TellIt) {
    if (FOwed.empty()) return;
    try {
        // The queue is emptied only after the whole pass. If the third write fails, the first two
        // stay queued and run again next time, so a write must give the same result when repeated.
        for (auto& [k, w] : FOwed) w();
    } catch (const std::exception& e) {
        if (!IsHeldElsewhere(e)) throw;
        TellIt(WriteFailure(What, e));
        throw EAbort();
    }
    FOwed.clear();
}
