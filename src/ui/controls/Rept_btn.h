#pragma once
// A speed button that keeps clicking while it is held (arrows, number keys).
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/controls/RepeatTimer.h"

class TRepeatButton : public QWidget {
    Q_OBJECT
public:
    explicit TRepeatButton(QWidget* parent = nullptr);
    ~TRepeatButton() override;

    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& glyph);
    bool IsDown() const { return FDown && FMouseInside; }

    std::function<void()> OnClick;

    // Like any speed button: a click when released over the button.
    void Click();

protected:
    virtual bool RepeatAllowed() const { return true; }
    virtual void PaintFocus(QPainter&) {}
    // Interval of the ticks after the first one.
    virtual int RepeatInterval() const { return 100; }
    virtual void Pressed() {}

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void Tick();

    QPixmap FGlyph;
    bool FDown = false;
    bool FMouseInside = false;
    std::unique_ptr<TRepeatTimer> FRepeatTimer;
};
