#pragma once
// The current shopper's purchase and points history, printed or previewed.
#include <QWidget>

class TfFSHistory {
public:
    static void ShowModalFor(QWidget* owner);
};
