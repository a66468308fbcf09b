/*
 * Converts text between Windows-1252 and Qt strings, passing through UTF-8 in both directions.
 */
#include "ui/services/AnsiText.h"

#include "common/TextCodec.h"

QString AnsiToQ(std::string_view ansi) {
    std::string utf8 = Cp1252ToUtf8(ansi);
    // The explicit size keeps a zero byte from ending the text here.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QToAnsi(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}
