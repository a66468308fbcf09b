/*
 * Turns Qt text into Windows-1252 text or into a complaint, so that no character is lost silently
 * on its way to a table or a prompt. The two-argument TypedText does the conversion for the
 * functions that take typed text, and they go on to the field check or the write only when it
 * raised no complaint. FirstCharOutsideAnsi runs only after a failed conversion, to find the
 * character to name. Nothing is kept between calls.
 */
#include "ui/services/TypedText.h"
#include <QList>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/TextCodec.h"

QString FirstCharOutsideAnsi(const QString& Text) {
    // Going by UCS-4 code points keeps a character outside the basic plane whole, where QChar
    // steps would test half a surrogate pair.
    for (const char32_t c : Text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        std::string ansi;
        if (!TryUtf8ToCp1252(one.toUtf8().toStdString(), ansi)) return one;
    }
    return {};
}

TTypedText TypedText(const QString& Typed, const std::string& Label) {
    const QByteArray utf8 = Typed.toUtf8();
    TTypedText out;
    if (TryUtf8ToCp1252(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), out.Text)) return out;
    // Text has to be empty beside a complaint, whatever the failed conversion left in it.
    out.Text.clear();
    // named by its code: the message is Windows-1252 text too, which cannot show it
    const QString c = FirstCharOutsideAnsi(Typed);
    // The code has at least four digits: 0x3A9 gives "3A9", padded to "03A9", while 0x1F600 stays
    // "1F600".
    out.Complaint = Label + " cannot hold the character U+" +
                    QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, '0').toStdString();
    return out;
}

std::string TypedText(const QString& Typed, const std::string& Label, std::vector<std::string>& Refused) {
    TTypedText t = TypedText(Typed, Label);
    if (!t.Ok()) Refused.push_back(t.Complaint);
    return t.Text;
}

bool TouchPromptStart(const QString& Shown, std::string& Start) {
    TTypedText t = TypedText(Shown, "The box");
    if (!t.Ok()) {
        if (PosGlobals) PosGlobals->MessageOk(t.Complaint + ": mend it on the keyboard", "Sorry");
        return false;
    }
    Start = std::move(t.Text);
    return true;
}

std::string RefusalText(const std::vector<std::string>& Refused) {
    std::string out;
    for (const auto& r : Refused) out += (out.empty() ? "" : "\r\n") + r;
    return out;
}

namespace {
std::string Trimmed(std::string Text, bool Trim) {
    if (!Trim) return Text;
    const size_t b = Text.find_first_not_of(' ');
    // For "  ab " b is 2 and the last non-blank is at 3, so 3 - 2 + 1 = 2 characters are kept.
    return b == std::string::npos ? std::string() : Text.substr(b, Text.find_last_not_of(' ') - b + 1);
}
} // namespace

TCheckedWrite& SetTyped(TCheckedWrite& W, std::string_view Field, const std::string& Label, const QString& Typed,
                        unsigned Flags, bool Trim) {
    const TTypedText t = TypedText(Typed, Label);
    if (!t.Ok()) return W.Refuse(t.Complaint);
    return W.Set(Field, Label, Trimmed(t.Text, Trim), Flags);
}

std::string TypedFieldComplaint(const std::string& Label, const TFieldRule& Rule, const QString& Typed, bool Trim) {
    const TTypedText t = TypedText(Typed, Label);
    return t.Ok() ? FieldComplaint(Label, Rule, Trimmed(t.Text, Trim)) : t.Complaint;
}

std::string CheckedSetTyped(TDbfTable& Table, std::string_view Field, const std::string& Label, const QString& Typed,
                            unsigned Flags) {
    const TTypedText t = TypedText(Typed, Label);
    return t.Ok() ? CheckedSet(Table, Field, Label, t.Text, Flags) : t.Complaint;
}
