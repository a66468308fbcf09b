#pragma once
// The look the sales-screen dialogs give their main buttons at creation: the button-face
// colour and a 12-point caption in the window-text colour.
#include <QPalette>
#include <QPushButton>

inline void MainButtonLook(QPushButton* Button) {
    QFont f = Button->font();
    f.setPointSize(12);
    Button->setFont(f);
    QPalette pal = Button->palette();
    pal.setColor(QPalette::Button, pal.color(QPalette::Button));
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::WindowText));
    Button->setPalette(pal);
}
