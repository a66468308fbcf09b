#pragma once
// The one conversion pair between the business layer's Windows-1252 text and Qt.
#include <QString>
#include <string>
#include <string_view>

QString AnsiToQ(std::string_view ansi);
std::string QToAnsi(const QString& text);
