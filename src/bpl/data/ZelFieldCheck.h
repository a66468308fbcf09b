#pragma once
// What a form checks before it writes a value into a table field: the field's width,
// decimals and sign, the code page the table keeps its text in, and whether it must be
// filled in. The complaint names the box's label and its limit ("Limit must be at most
// 99999999.99"); it is empty when the value fits. Values are Windows-1252 text as typed.
#include <string>
#include <string_view>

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
// The rule of a settings value: text of at most Width characters in code page 437, which
// may hold several lines (the lists the settings keep).
TFieldRule SettingRule(int Width);

// The complaint about Value for a box labelled Label, "" when it fits.
std::string FieldComplaint(const std::string& Label, const TFieldRule& Rule, std::string_view Value);
// The character of Text that code page 437 cannot hold, as it would be named ("'€'"),
// or "" when every one can.
std::string FirstCharOutsideOem(std::string_view Text);
