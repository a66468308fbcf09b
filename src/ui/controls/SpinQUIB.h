/*
 * Builds the spin edit in three layers. TTimerSpeedButton adds a state mask to the repeating
 * button, TSpinButton stacks two of them and reports their clicks through OnUpClick and
 * OnDownClick, and TQUIBSpinEdit connects those to its own UpClick and DownClick. The edit also
 * registers itself as the focus control, so pressing an arrow puts the focus in the text.
 */
#pragma once
// An integer edit with up and down arrows sized for a touch screen.
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "ui/controls/Rept_btn.h"

// Bits combined in one int: 3 means both a focus frame and repeating.
enum TTimeBtnStateItem { tbFocusRect = 1, tbAllowTimer = 2 };

// A speed button that repeats while held when tbAllowTimer is in its state.
class TTimerSpeedButton : public TRepeatButton {
    Q_OBJECT
public:
    using TRepeatButton::TRepeatButton;
    int TimeBtnState() const { return FState; }
    void SetTimeBtnState(int state);

protected:
    bool RepeatAllowed() const override { return (FState & tbAllowTimer) != 0; }
    void PaintFocus(QPainter& p) override;

private:
    int FState = 0;
};

// Remembers which arrow was used last, and Space clicks that one. It takes no focus unless its
// focus policy is changed, so its key handling matters just in that case.
class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(QWidget* parent = nullptr);

    QWidget* FocusControl() const { return FFocusControl; }
    void SetFocusControl(QWidget* control) { FFocusControl = control; }
    void SetUpGlyph(const QPixmap& glyph) { FUpButton->SetGlyph(glyph); }
    void SetDownGlyph(const QPixmap& glyph) { FDownButton->SetGlyph(glyph); }
    TTimerSpeedButton* UpButton() const { return FUpButton; }
    TTimerSpeedButton* DownButton() const { return FDownButton; }
    TTimerSpeedButton* FocusedButton() const { return FFocusedButton; }

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

    static QPixmap ArrowGlyph(bool up);

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetFocusBtn(TTimerSpeedButton* button);
    void ButtonPressed(TTimerSpeedButton* button);
    void AdjustSize();

    TTimerSpeedButton* FUpButton;
    TTimerSpeedButton* FDownButton;
    // Points to one of the two arrows from construction on, so it is used without a null check.
    TTimerSpeedButton* FFocusedButton;
    // QPointer turns null when the control is deleted, which ButtonPressed tests for.
    QPointer<QWidget> FFocusControl;
};

class TQUIBSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQUIBSpinEdit(QWidget* parent = nullptr);

    // The text as an integer; MinValue when the text is not one.
    int Value() const;
    void SetValue(int value);
    int MinValue() const { return FMinValue; }
    // New limits do not touch the text; it is checked against them at the next SetValue or when
    // the focus leaves.
    void SetMinValue(int v) { FMinValue = v; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int v) { FMaxValue = v; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int v) { FIncrement = v; }
    bool EditorEnabled() const { return FEditorEnabled; }
    // Off blocks typing, cut, paste and the context menu, but the arrows still step the value.
    void SetEditorEnabled(bool on) { FEditorEnabled = on; }
    int SpinWidth() const { return FSpinWidth; }
    void SetSpinWidth(int width);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool on) { FAutoSelect = on; }
    TSpinButton* Button() const { return FButton; }

    void UpClick();
    void DownClick();
    // Equal limits mean no limit.
    int CheckValue(int value) const;
    int MinHeight() const;

    // The refusal sound; tests count it.
    std::function<void()> OnBeep;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    void Beep();
    void PlaceButton();
    bool IsValidChar(QChar c) const;

    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    bool FEditorEnabled = true;
    int FSpinWidth = 15;
    bool FAutoSelect = true;
    TSpinButton* FButton;
};
