#pragma once
// The one way a screen reads what an operator typed: QToAnsi turns a character
// Windows-1252 has no byte for into "?", which a table would then keep without a word.
#include <QString>
#include <string>
#include <string_view>
#include <vector>

// What an operator typed into a box, as Windows-1252 text. A character Windows-1252 cannot
// hold is refused, never replaced: Complaint names the box's label and the character
// ("Name cannot hold the character U+03A9") and Text is empty.
struct TTypedText {
    std::string Text;
    std::string Complaint;
    bool Ok() const { return Complaint.empty(); }
};
TTypedText TypedText(const QString& Typed, const std::string& Label);
// The same, a refusal added to Refused (the form tells them all at once).
std::string TypedText(const QString& Typed, const std::string& Label, std::vector<std::string>& Refused);
// The first character of Text Windows-1252 has no byte for, empty when it has one for each.
QString FirstCharOutsideAnsi(const QString& Text);
// The start of a touch prompt for what a box shows. The prompt holds Windows-1252 text: a
// character it cannot hold would show, and be accepted, as "?". When the box holds one the
// operator is told so (naming it) and Start is not set: the prompt is not opened.
bool TouchPromptStart(const QString& Shown, std::string& Start);
// Refused one a line, as a form tells them.
std::string RefusalText(const std::vector<std::string>& Refused);

// Typed text checked against the field that stores it, the checked write's way: a character
// Windows-1252 cannot hold is refused by Label as any value the field cannot hold (Trim
// drops the blanks around the text first).
class TCheckedWrite;
struct TFieldRule;
class TDbfTable;
TCheckedWrite& SetTyped(TCheckedWrite& W, std::string_view Field, const std::string& Label, const QString& Typed,
                        unsigned Flags = 0, bool Trim = false);
std::string TypedFieldComplaint(const std::string& Label, const TFieldRule& Rule, const QString& Typed, bool Trim = false);
std::string CheckedSetTyped(TDbfTable& Table, std::string_view Field, const std::string& Label, const QString& Typed,
                            unsigned Flags = 0);
