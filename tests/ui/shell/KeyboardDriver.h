#pragma once
// Answers the terminal's on-screen keyboard (letters or the money pad) as a clerk does: the
// text into its box, then Enter or Accept.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/UiDriver.h"

namespace uitest {

// What the keyboard showed when it opened: its title, the text in its box and the most the
// box takes.
struct TKeyboardShowing {
    std::string Title, Text;
    int Width = 0;
};

inline QWidget* ShownKeyboard() { return dynamic_cast<TfKeyBoard*>(QApplication::activeModalWidget()); }

// The keyboard's next showing answered with Text; Seen gets what it showed, Picture (a
// gallery file name) a picture of it as it opened; Then runs once it is answered (to answer
// the showing after it).
inline void AnswerKeyboard(const QString& Text, std::vector<TKeyboardShowing>* Seen, const std::string& Picture = {},
                           std::function<void()> Then = {}) {
    WhenShown(ShownKeyboard, [Text, Seen, Picture, Then](QWidget* w) {
        auto* kb = static_cast<TfKeyBoard*>(w);
        QLineEdit* e = kb->activeEdit();
        ASSERT_NE(e, nullptr);
        Seen->push_back({kb->windowTitle().toStdString(), QToAnsi(e->text()), e->maxLength()});
        if (!Picture.empty()) w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + Picture));
        e->selectAll();
        e->insert(Text);
        const bool letters = e->objectName() == "eAlpha";
        QTest::mouseClick(kb->findChild<QAbstractButton*>(letters ? "btnOK" : "btnAccept"), Qt::LeftButton);
        if (Then) Then();
    });
}

} // namespace uitest
