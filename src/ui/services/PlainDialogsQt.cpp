/*
 * Puts Qt boxes behind the plain dialog handlers and repeats a text question until the answer can
 * be stored. The loop reaches the screen just through the two functions it is given, so it holds
 * no widget code itself.
 */
#include "ui/services/PlainDialogsQt.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "bpl/shell/ZelGlobals.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"

bool AskTypedUntilHeld(const std::string& Prompt, const std::function<std::optional<QString>(const QString&)>& Ask,
                       const std::function<void(const std::string&)>& Tell, std::string& Value) {
    // The complaint names the box by its prompt without the ending: "Amount: " becomes "Amount".
    std::string label = Prompt;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    QString start = AnsiToQ(Value);
    for (;;) {
        const std::optional<QString> typed = Ask(start);
        if (!typed) return false;
        const TTypedText t = TypedText(*typed, label);
        if (t.Ok()) {
            Value = t.Text;
            return true;
        }
        Tell(t.Complaint);
        // The refused text is offered again, so the user corrects it instead of retyping it. Value
        // stays untouched until an answer is accepted.
        start = *typed;
    }
}

bool IsHeadlessPlatform() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

void InstallQtPlainDialogs() {
    if (IsHeadlessPlatform()) return;
    // A reference, since the handlers must be set in the shared object and not in a copy.
    auto& d = PlainDialogs();
    d.Information = [](const std::string& text, const std::string& caption) {
        QMessageBox::information(nullptr, AnsiToQ(caption), AnsiToQ(text));
    };
    d.Error = [](const std::string& text, const std::string& caption) {
        QMessageBox::critical(nullptr, AnsiToQ(caption), AnsiToQ(text));
    };
    d.Confirm = [](const std::string& text, const std::string& caption) {
        return QMessageBox::question(nullptr, AnsiToQ(caption), AnsiToQ(text), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    d.InputQuery = [](const std::string& caption, const std::string& prompt, bool masked, std::string& value) {
        // Capturing caption and prompt by reference is sound here, because the loop finishes
        // before this handler returns.
        return AskTypedUntilHeld(
            prompt.empty() ? caption : prompt,
            [&caption, &prompt, masked](const QString& start) -> std::optional<QString> {
                // Tells Cancel apart from an empty answer: the text can be empty in both cases.
                bool ok = false;
                const QString typed = QInputDialog::getText(nullptr, AnsiToQ(caption), AnsiToQ(prompt),
                                                            masked ? QLineEdit::Password : QLineEdit::Normal, start, &ok);
                if (!ok) return std::nullopt;
                return typed;
            },
            [](const std::string& complaint) {
                QMessageBox::warning(nullptr, QStringLiteral("Sorry"), AnsiToQ(complaint));
            },
            value);
    };
}
