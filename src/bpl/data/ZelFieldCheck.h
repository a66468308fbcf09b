#pragma once
// What a form checks before it writes a value into a table field: the field's width,
// decimals and sign, the code page the table keeps its text in, and whether it must be
// filled in. The complaint names the box's label and its limit ("Limit must be at most
// 99999999.99"); it is empty when the value fits. Values are Windows-1252 text as typed.
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "dbf/DbfValue.h"

class TDbfTable;

struct TFieldRule {
    TDbfFieldDef Def;
    bool Oem = false;        // the table keeps its text in code page 437
    bool Unsigned = false;   // a number that cannot be negative
    bool Required = false;   // empty is refused
    bool Lines = false;      // a text of several lines (CR LF between them) is stored as it is
};

// The rule of a table's field by name (EDatabaseError when it has none).
TFieldRule FieldRuleOf(TDbfTable& Table, std::string_view Field);
// The same of a table that may be closed: opened for the look and closed again.
TFieldRule FieldRuleOfClosed(TDbfTable& Table, std::string_view Field);
// The rule of a settings value: text of at most Width characters in code page 437, which
// may hold several lines (the lists the settings keep).
TFieldRule SettingRule(int Width);

// The complaint about Value for a box labelled Label, "" when it fits.
std::string FieldComplaint(const std::string& Label, const TFieldRule& Rule, std::string_view Value);
// The character of Text that code page 437 cannot hold, as it would be named ("'€'"),
// or "" when every one can.
std::string FirstCharOutsideOem(std::string_view Text);

// What a field check refused: its text names the boxes and their limits, never the table.
class EFieldValue : public EPosError {
public:
    using EPosError::EPosError;
};

// The one way a screen writes typed values into a record: every value is checked against
// the field that stores it, all refusals are named at once, and nothing is written while
// one stands. Values are Windows-1252 text as typed (a date dd/mm/yyyy, a number as text).
class TCheckedWrite {
public:
    enum TFlag : unsigned { kRequired = 1, kUnsigned = 2 };
    explicit TCheckedWrite(TDbfTable& Table) : FTable(Table) {}
    // Value for Field, its refusal naming Label.
    TCheckedWrite& Set(std::string_view Field, const std::string& Label, std::string_view Value, unsigned Flags = 0);
    // A refusal found before the value could be read (a typed character no code page holds).
    TCheckedWrite& Refuse(std::string Complaint) {
        FComplaints.push_back(std::move(Complaint));
        return *this;
    }
    const std::vector<std::string>& Complaints() const { return FComplaints; }
    bool Ok() const { return FComplaints.empty(); }
    // Every complaint, one a line.
    std::string Message() const;
    // The values into the record being edited (Edit or Insert), or EFieldValue with
    // Message() and nothing written.
    void Store() const;

private:
    struct TItem {
        std::string Field, Value;
    };
    TDbfTable& FTable;
    std::vector<TItem> FItems;
    std::vector<std::string> FComplaints;
};

// One value checked and written into the record being edited: "" when written, else the
// complaint and nothing written.
std::string CheckedSet(TDbfTable& Table, std::string_view Field, const std::string& Label, std::string_view Value,
                       unsigned Flags = 0);
// The characters a prompt for Field may take: its width (0 for a memo, which has none).
int FieldPromptWidth(TDbfTable& Table, std::string_view Field);
// The rule of a text prompt of at most Width characters for Field in Table (opened for the
// look when closed): the field's, narrowed to Width; one line of Width characters when
// there is no table, it cannot be read or it has no such field.
TFieldRule TextRuleOf(TDbfTable* Table, std::string_view Field, int Width);
// A text prompt that tells whether it was left: it answers std::optional<std::string>,
// nullopt when the person left it (Skip, Escape). A prompt answering plain text would hand
// back its start when left, which reads as an answer.
template <class TAsk>
concept TTellsLeft = std::same_as<std::invoke_result_t<TAsk&, const std::string&>, std::optional<std::string>>;

// The loop behind AskTextUntilTaken.
std::optional<std::string> AskTextUntilTakenCore(const std::string& Label, const TFieldRule& Rule, std::string Start,
                                                 const std::function<std::optional<std::string>(const std::string&)>& Ask,
                                                 const std::function<void(const std::string& Refusal)>& Say);

// A text prompt's answer held to Rule: a refusal is said by Label and its limit and the
// prompt opens again at what was typed, until an answer fits. Ask gets the start. nullopt
// when the prompt was left, also once a refused answer is asked again, so a refusal never
// traps the operator; leaving it by its EAbort (Exit) goes to the caller.
template <TTellsLeft TAsk>
[[nodiscard]] std::optional<std::string> AskTextUntilTaken(const std::string& Label, const TFieldRule& Rule,
                                                           std::string Start, TAsk&& Ask,
                                                           const std::function<void(const std::string& Refusal)>& Say) {
    return AskTextUntilTakenCore(Label, Rule, std::move(Start), std::forward<TAsk>(Ask), Say);
}
