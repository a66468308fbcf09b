#pragma once
// The owner-drawn touch button and the string grid of the program's forms.
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/RepeatTimer.h"

enum TquibDrawStyle { dsXPStyle, dsOlderStyle, dsFlat };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Pictures of one size shared by several buttons; the buttons do not own it.
struct TImageList {
    int Width = 16;
    int Height = 16;
    std::vector<QPixmap> Images;
};

// The caption without its accelerator markers ("&&" stays one "&") and the index of
// the accelerator character in that text, -1 when there is none.
struct TAccelText {
    QString Text;
    int AccelIndex = -1;
};
TAccelText StripAccel(const QString& caption);
// Alt with the accelerator letter of caption.
bool IsAcceleratorKey(const QString& caption, const QKeyEvent* e);
// Keys the focused control leaves alone reach its window; a control that answers
// dialog keys (Esc, Enter, its accelerator) watches them there with its event filter.
void WatchWindowKeys(QWidget* control, QPointer<QWidget>& watched);

class TquibButton : public QWidget {
    Q_OBJECT
public:
    explicit TquibButton(QWidget* parent = nullptr);
    ~TquibButton() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool on) { FCancel = on; }
    bool Default() const { return FDefault; }
    void SetDefault(bool on) { FDefault = on; }
    QColor Colour() const { return FColour; }
    void SetColour(const QColor& colour);
    TquibDrawStyle DrawStyle() const { return FDrawStyle; }
    void SetDrawStyle(TquibDrawStyle style);
    const TImageList* ImageList() const { return FImageList; }
    void SetImageList(const TImageList* list);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return FMargin; }
    void SetMargin(int margin);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int spacing);
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result) { FModalResult = result; }
    bool Repeater() const { return FRepeater; }
    void SetRepeater(bool on) { FRepeater = on; }
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool on);

    std::function<void()> OnClick;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void(QKeyEvent*)> OnKeyDown;
    std::function<void(QKeyEvent*)> OnKeyUp;

    // The click step: OnClick, then the modal result into the owning dialog.
    void Click();
    // Seen from outside: held down with the mouse inside (the pressed look).
    bool IsPressedLook() const { return FDown && FMouseInside; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RepeatTick();
    void SetMouseInside(bool inside);

    QString FCaption;
    bool FCancel = false;
    bool FDefault = false;
    QColor FColour;
    TquibDrawStyle FDrawStyle = dsXPStyle;
    const TImageList* FImageList = nullptr;
    int FImageIndex = 0;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    int FModalResult = 0;
    bool FRepeater = false;
    bool FShowFocus = true;

    bool FMouseInside = false;
    bool FDown = false;
    bool FFocused = false;
    bool FInClick = false;
    QPointer<QWidget> FWatchedWindow;
    std::unique_ptr<TRepeatTimer> FRepeatTimer;
};

class TquibStringGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
};

// Moves the texts of row `from` to index `to`, shifting the rows between by one.
void GridMoveRow(QTableWidget* grid, int from, int to);
// Exchanges rows a and b; every other row stays in place.
void GridSwapRows(QTableWidget* grid, int a, int b);
