#include "ui/setup/TypedWrite.h"

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "common/Errors.h"
#include "dbf/DbfErrors.h"
#include "dbf/DbfTable.h"
#include "ui/services/FailureText.h"

bool IsRefusedValue(const std::exception& E) {
    return dynamic_cast<const ESetupValue*>(&E) || dynamic_cast<const EFieldValue*>(&E);
}

std::string WriteFailure(const std::string& What, const std::exception& E) { return FailureText(E, What, "saved"); }

void EditShownRow(TDbfTable& Table) {
    if (Table.State() != TDataSetState::Browse) return;
    Table.Edit();
    if (!Table.Deleted()) return;
    Table.Cancel();
    throw EDbfRecordGone(Table.TableName(), "record " + std::to_string(Table.RecNo()) + " was deleted elsewhere");
}

void PostShownRow(TDbfTable& Table, const std::function<void()>& Fill) {
    EditShownRow(Table);
    PostRecord(Table, false, Fill);   // already editing: Fill, Post, or Cancel on a failure
}

std::string AskUntilWritten(const std::string& What, std::string Start,
                            const std::function<std::string(const std::string&)>& AskFor,
                            const std::function<void(const std::string&)>& Write,
                            const std::function<void(const std::string&)>& TellIt) {
    for (;;) {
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
        for (auto& [k, w] : FOwed) w();
    } catch (const std::exception& e) {
        if (!IsHeldElsewhere(e)) throw;
        TellIt(WriteFailure(What, e));
        throw EAbort();
    }
    FOwed.clear();
}
