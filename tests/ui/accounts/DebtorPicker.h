#pragma once

#include <QApplication>
#include <QWidget>

#include "ui/accounts/Debtors.h"

// The debtor picker on screen, or null.
inline QWidget* PickerShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfDebtors*>(w) && w->isVisible()) return w;
    return nullptr;
}
