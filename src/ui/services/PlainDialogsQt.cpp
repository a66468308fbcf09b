#include "ui/services/PlainDialogsQt.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "bpl/shell/ZelGlobals.h"
#include "ui/services/AnsiText.h"

bool IsHeadlessPlatform() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

void InstallQtPlainDialogs() {
    if (IsHeadlessPlatform()) return;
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
        bool ok = false;
        QString s = QInputDialog::getText(nullptr, AnsiToQ(caption), AnsiToQ(prompt),
                                          masked ? QLineEdit::Password : QLineEdit::Normal, AnsiToQ(value), &ok);
        if (ok) value = QToAnsi(s);
        return ok;
    };
}
