#pragma once
// What a screen says when writing what was typed fails: a refused value as its check named
// it (the box and its limit), the business layer's words as they are; the engine's words
// and a path go to the log and the screen says only that What could not be saved (or that
// another terminal holds it). FailureText with "saved".
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TDbfTable;

std::string WriteFailure(const std::string& What, const std::exception& E);

// How a page knows its row: EDbfRecordGone unless record Rec, as the file holds it now,
// still holds the row shown (records::EnsureRecordHolds by its key, EnsureRecordHoldsRow by
// its whole record). Another terminal may have deleted the row, or packed the table so that
// another row sits at that number. Empty: any live record passes.
using TShownRowCheck = std::function<void(TDbfTable& Table, uint32_t Rec)>;

// Edit of the row a page shows: the record locked and read again unless already editing,
// and in both cases the file's record confirmed live and holding the row (Holds). When it
// is not, the edit is dropped, nothing is written, and EDbfRecordGone.
void EditShownRow(TDbfTable& Table, const TShownRowCheck& Holds = {});
// Fill written into the row a page shows, through EditShownRow, and posted.
void PostShownRow(TDbfTable& Table, const std::function<void()>& Fill, const TShownRowCheck& Holds = {});
// The row a page shows deleted, decided under its record's lock: only while the file's
// record is live and holds it (Holds), else EDbfRecordGone and nothing deleted. A pending
// edit is dropped first.
void DeleteShownRow(TDbfTable& Table, const TShownRowCheck& Holds = {});
// Whether E is a value a check refused (ESetupValue, EFieldValue).
bool IsRefusedValue(const std::exception& E);

// A row's text asked for on a prompt (Ask, given the text it starts from) and written with
// Write. While another terminal holds the row, Tell says so and the prompt comes back with
// what was typed, so nothing typed is lost: OK again once the row is free writes it, the
// prompt's Exit (EAbort) leaves it. Any other failure is the caller's. Returns what was
// written.
std::string AskUntilWritten(const std::string& What, std::string Start,
                            const std::function<std::string(const std::string& Start)>& Ask,
                            const std::function<void(const std::string& Typed)>& Write,
                            const std::function<void(const std::string& Said)>& Tell);

// What a form writes as it is changed, box by box, when another terminal holds the row: the
// boxes keep what was typed and the writes are owed, to be made when the form is saved
// (its Post, a move to another row, the page left), so a change is never dropped because
// the row was busy a moment.
class TOwedWrites {
public:
    // Runs Write, or owes it when the row is held (told by Tell the first time; a later write
    // of the same Key replaces the one owed). Other failures are the caller's. False when owed.
    bool Run(const std::string& What, const std::string& Key, const std::function<void()>& Write,
             const std::function<void(const std::string& Said)>& Tell);
    // Makes the owed writes in turn. When the row is still held: told, and EAbort (the page
    // keeps what was typed; nothing was written).
    void Settle(const std::string& What, const std::function<void(const std::string& Said)>& Tell);
    // The form shows the stored row again: nothing is owed.
    void Clear() { FOwed.clear(); }
    bool Empty() const { return FOwed.empty(); }

private:
    std::vector<std::pair<std::string, std::function<void()>>> FOwed;
};
