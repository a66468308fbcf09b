#pragma once
// Answers the terminal's on-screen keyboard (letters or the money pad) as a clerk does: the
// text into its box, then Enter or Accept.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>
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

// The keyboard's next showing answered with Refused (text the prompt's caller refuses), and
// the showing that asks again at it left with Escape. Seen gets each showing. A third
// showing, the prompt still asking after Escape, is left by Exit so that the trap ends in a
// failure, not a hang. Call the returned disarm once the prompt's caller returned.
inline std::function<void()> RefuseThenEscape(const QString& Refused, std::vector<TKeyboardShowing>* Seen) {
    auto armed = std::make_shared<bool>(true);
    auto find = [armed]() -> QWidget* { return *armed ? ShownKeyboard() : nullptr; };
    auto seen = [Seen](TfKeyBoard* kb) {
        Seen->push_back({kb->windowTitle().toStdString(), QToAnsi(kb->activeEdit()->text()), kb->activeEdit()->maxLength()});
    };
    WhenShown(find, [Refused, find, seen](QWidget* w) {
        auto* kb = static_cast<TfKeyBoard*>(w);
        seen(kb);
        WhenShown(find, [find, seen](QWidget* w) {
            auto* kb = static_cast<TfKeyBoard*>(w);
            seen(kb);
            WhenShown(find, [seen](QWidget* w) {
                auto* kb = static_cast<TfKeyBoard*>(w);
                seen(kb);
                QTest::mouseClick(kb->key("cm_cancel"), Qt::LeftButton);
            });
            QTest::keyClick(kb->activeEdit(), Qt::Key_Escape);
        });
        QLineEdit* e = kb->activeEdit();
        e->selectAll();
        e->insert(Refused);
        const bool letters = e->objectName() == "eAlpha";
        QTest::mouseClick(kb->findChild<QAbstractButton*>(letters ? "btnOK" : "btnAccept"), Qt::LeftButton);
    });
    return [armed] { *armed = false; };
}

} // namespace uitest
