#pragma once
// A push button whose face is a colour gradient, with a raised or inset caption.
#include <QPointer>
#include <QWidget>
#include <functional>

enum TGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter, gsNone };
enum TTextStyle { tsNormal, tsRaised, tsInset };
enum TShadeType { stLight, stHeavy };
enum TJustification { jLeft, jCenter, jRight };
enum class TPreset { None, GoldCoast, LimeBox, Aluminum, SunRise, BrassedOff };

// Paints one gradient of the button styles into painter. `area` is used by the
// horizontal style only; the others cover the whole size W x H.
void PaintGradient(QPainter& p, TGradientStyle style, const QColor& from, const QColor& to, const QRect& area,
                   int W, int H);

class TGradBtn : public QWidget {
    Q_OBJECT
public:
    explicit TGradBtn(QWidget* parent = nullptr);

    QColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(const QColor& c) { SetProp(FBeginColor, c); }
    QColor EndColor() const { return FEndColor; }
    void SetEndColor(const QColor& c) { SetProp(FEndColor, c); }
    TGradientStyle GradientStyle() const { return FGradientStyle; }
    void SetGradientStyle(TGradientStyle s) { SetProp(FGradientStyle, s); }
    bool SwapColors() const { return FSwapColors; }
    void SetSwapColors(bool on) { FSwapColors = on; }
    bool FancyFrame() const { return FFancyFrame; }
    void SetFancyFrame(bool on) { SetProp(FFancyFrame, on); }
    int BtnFrameSize() const { return FBtnFrameSize; }
    // Refused unless it leaves at least 5 pixels of face on each side of the middle.
    void SetBtnFrameSize(int size);
    QColor BtnHiliteClr() const { return FBtnHiliteClr; }
    void SetBtnHiliteClr(const QColor& c) { SetProp(FBtnHiliteClr, c); }
    QColor BtnShadowClr() const { return FBtnShadowClr; }
    void SetBtnShadowClr(const QColor& c) { SetProp(FBtnShadowClr, c); }
    TTextStyle TextStyle() const { return FTextStyle; }
    void SetTextStyle(TTextStyle s) { SetProp(FTextStyle, s); }
    TShadeType TextShadeType() const { return FTextShadeType; }
    void SetTextShadeType(TShadeType s) { SetProp(FTextShadeType, s); }
    QColor TxtHiliteClr() const { return FTxtHiliteClr; }
    void SetTxtHiliteClr(const QColor& c) { SetProp(FTxtHiliteClr, c); }
    QColor TxtShadowClr() const { return FTxtShadowClr; }
    void SetTxtShadowClr(const QColor& c) { SetProp(FTxtShadowClr, c); }
    QColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(const QColor& c) { SetProp(FDisabledColor, c); }
    TJustification Justification() const { return FJustification; }
    void SetJustification(TJustification j) { SetProp(FJustification, j); }
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool on) { FShowFocus = on; }
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& c) { SetProp(FFontColor, c); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption) { SetProp(FCaption, caption); }

    // At run time choosing a preset changes nothing; DesignPreset is what the form
    // designer does when one is chosen.
    TPreset Presets() const { return FPresets; }
    void SetPresets(TPreset p) { FPresets = p; }
    void DesignPreset(TPreset p);

    // Copies the look (colours, font, styles) from another gradient button.
    void AssignFrom(const TGradBtn& other);

    bool IsDown() const { return FDown; }

    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class T>
    void SetProp(T& field, const T& value) {
        if (field == value) return;
        field = value;
        update();
    }
    void GoDown();
    void GoUp();
    void DoClick();

    QColor FBeginColor, FEndColor;
    TGradientStyle FGradientStyle = gsVertCenter;
    bool FSwapColors = true;
    bool FFancyFrame = false;
    int FBtnFrameSize = 1;
    QColor FBtnHiliteClr, FBtnShadowClr;
    TTextStyle FTextStyle = tsRaised;
    TShadeType FTextShadeType = stLight;
    QColor FTxtHiliteClr, FTxtShadowClr;
    QColor FDisabledColor;
    TJustification FJustification = jCenter;
    bool FShowFocus = true;
    TPreset FPresets = TPreset::None;
    QColor FFontColor = Qt::black;
    QString FCaption;

    bool FDown = false;      // the look
    bool FHeld = false;      // a mouse button is held on the button
    bool FInClick = false;
    QPointer<QWidget> FWatchedWindow;
};
