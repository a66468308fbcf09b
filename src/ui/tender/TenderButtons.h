#pragma once
// A repeat button with a caption drawn over it (the dialogs' number buttons).
#include <QString>

#include "ui/controls/Rept_btn.h"

class TCaptionRepeatButton : public TRepeatButton {
    Q_OBJECT
public:
    TCaptionRepeatButton(const QString& Caption, QWidget* parent) : TRepeatButton(parent), FCaption(Caption) {}
    QString Caption() const { return FCaption; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FCaption;
};
