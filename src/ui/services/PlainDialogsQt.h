#pragma once
// The class library's plain boxes for the Qt program: the business layer's plain dialogs
// (used when no screen handler is assigned, as in the command-line jobs) become message
// boxes and an input dialog. On a platform without a screen (offscreen, minimal) nobody
// could answer a box, so the standard-error fallbacks stay.
#include <QString>
#include <functional>
#include <optional>
#include <string>

void InstallQtPlainDialogs();
// The input box's loop: Ask shows the box at a start and gives what was typed (nothing
// when it was left). A character Windows-1252 has no byte for would be kept as "?": it is
// refused by the prompt's words (Tell) and asked again at what was typed. Value takes the
// answer; false when the box was left.
bool AskTypedUntilHeld(const std::string& Prompt, const std::function<std::optional<QString>(const QString&)>& Ask,
                       const std::function<void(const std::string&)>& Tell, std::string& Value);
// True when the program runs on a platform that shows nothing.
bool IsHeadlessPlatform();
