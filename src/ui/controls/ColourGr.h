#pragma once
// A grid of up to 40 coloured squares to pick a foreground and a background colour.
// The square index is the colour index the touch-menu buttons store.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

enum TGridOrdering { go8x1, go4x2, go2x4, go1x8, go8x2, go4x4, go2x8, go8x5 };

// The 40 colours by index, 0x00BBGGRR.
extern const std::array<uint32_t, 40> ColourGridColours;

class TColourGrid : public QWidget {
    Q_OBJECT
public:
    explicit TColourGrid(QWidget* parent = nullptr);

    TGridOrdering GridOrdering() const { return FGridOrdering; }
    void SetGridOrdering(TGridOrdering ordering);
    int ForegroundIndex() const { return FForegroundIndex; }
    void SetForegroundIndex(int index);
    int BackgroundIndex() const { return FBackgroundIndex; }
    void SetBackgroundIndex(int index);
    bool ForegroundEnabled() const { return FForegroundEnabled; }
    void SetForegroundEnabled(bool on);
    bool BackgroundEnabled() const { return FBackgroundEnabled; }
    void SetBackgroundEnabled(bool on);
    bool ClickEnablesColor() const { return FClickEnablesColor; }
    void SetClickEnablesColor(bool on) { FClickEnablesColor = on; }
    int Selection() const { return FSelection; }
    void SetSelection(int index);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool on);

    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    QSize SquareSize() const;
    QRect SquareRect(int index) const;
    int SquareAt(QPoint pos) const;
    // The label drawn on a square: "FG", "BG", "FB" or empty.
    QString LabelOf(int index) const;

    std::function<void()> OnChange;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void Layout();
    // Hidden widgets get no resize events; every use of the squares checks the size.
    void EnsureLayout() const;
    void PickAt(QPoint pos, Qt::MouseButton button);
    void PickForeground(int index);
    void PickBackground(int index);

    TGridOrdering FGridOrdering = go2x4;
    int FForegroundIndex = 0;
    int FBackgroundIndex = 0;
    bool FForegroundEnabled = true;
    bool FBackgroundEnabled = true;
    bool FClickEnablesColor = false;
    int FSelection = 0;
    bool FCtl3D = true;

    int FColumns = 2, FRows = 4;
    int FSquareWidth = 0, FSquareHeight = 0;
    bool FFocused = false;
    bool FDragging = false;
    Qt::MouseButton FDragButton = Qt::NoButton;
    bool FInLayout = false;
    QSize FLaidOut;
};
