#pragma once
// TfCustomerPanel: the borderless window on the second monitor that shows the customer the
// sale as the receipt lays it out, the balance due, the savings and the change. Made once at
// start-up; the sales screen refreshes it after each change, clears it at a new sale and
// shows the change.
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Currency.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpacerItem;
class QTimer;
class QVBoxLayout;

// The Flash presentation's player, an interface of our own. No player ships with the
// program: without a factory the presentation panel stays hidden.
class TFlashPlayer {
public:
    virtual ~TFlashPlayer() = default;
    virtual void SetWindowMode(const std::string& Mode) = 0;
    virtual void SetVariable(const std::string& Name, const std::string& Value) = 0;
    virtual void LoadMovie(int Layer, const std::string& File) = 0;
    virtual void Stop() = 0;
};

// A line shortened to Width characters: double blanks and dash runs shrink first, then
// the middle gives way to an ellipsis (byte 0x85).
std::string CompressLine(std::string Line, int Width);

class TfCustomerPanel : public QWidget {
public:
    struct TScreen {
        QRect Geometry;
        int HeightMM = 0;
        bool Primary = false;
    };
    explicit TfCustomerPanel(QWidget* Parent = nullptr);

    // --- set by the program (tests inject their own screens; made: the desktop's) ---
    std::function<std::vector<TScreen>()> Screens;
    std::function<bool()> StartMenuShowing;                  // unset: never
    std::function<bool()> PreviewShowing;                    // the print preview window is up
    std::function<void(const std::string& Text)> Message;   // "POS" message box
    std::function<int(int Count)> RandomStart;               // made: a random first slide
    // Makes the Flash player on the presentation panel; unset (the program): none.
    std::function<std::unique_ptr<TFlashPlayer>(QWidget* Host)> CreateFlashPlayer;

    // Moves the window to the first screen that is not the primary one and shows it;
    // without one (or with the panel disabled) it stays hidden.
    void PlaceOnMonitor();
    void TimerTimer();
    void ClearSale();
    void ShowChange(Currency Change);
    void CompressLines(std::vector<std::string>& Lines) const;
    void FitFonts();
    void ShowSlides();
    void StartFlash();
    void StopPresentation();
    // Slider positions and the large-line tick into the client configuration.
    void SaveLayout();
    TFlashPlayer* Flash() const { return FFlash.get(); }
    bool Idle() const { return FIdle; }
    // The slide shown last (its file), empty before the first.
    const std::string& CurrentSlide() const { return FCurrentSlide; }
    int MonitorHeight() const { return FHeightMM; }

    QLabel* Image = nullptr;
    QLabel* lTop = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QLabel* lBottom = nullptr;
    QLabel* lTotal = nullptr;
    QLabel* lSavedText = nullptr;
    QLabel* lSaved = nullptr;
    QTimer* Timer = nullptr;
    QWidget* pPresentation = nullptr;
    QLabel* SlideImage = nullptr;
    QLabel* CustomImage = nullptr;
    QLabel* BkImage = nullptr;
    QWidget* pMsg = nullptr;
    QWidget* pBottom = nullptr;
    // The settings panel, opened with "C".
    QPushButton* Button2 = nullptr;
    QWidget* pConfig = nullptr;
    QSlider* tbSalePres = nullptr;
    QSlider* tbTop = nullptr;
    QSlider* tbBottom = nullptr;
    QSlider* tbUpDown = nullptr;
    QSlider* tbReceiptInterval = nullptr;
    QSlider* tbRemoveSpaces = nullptr;
    QCheckBox* chCurrentLine = nullptr;
    QPushButton* pItemForeColor = nullptr;
    QPushButton* pItemBackColor = nullptr;
    QPushButton* pBackColor = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildConfigPanel();
    void SetSliderRanges();
    void PickColour(QPushButton* Panel);
    void ApplyColours();
    static void SetPanelColour(QPushButton* Panel, const QColor& Colour);
    void ShowLinePicture();
    void LayOutSale();
    void LoadImage(QLabel* Control, const std::string& File, std::string& Loaded);
    void PlacePresentation();
    void SetIdle(bool Idle);
    void ScaleSlide();
    QPixmap FSlidePicture;
    std::string FLoadedImage, FLoadedCustom, FLoadedBk;
    QWidget* FSlot = nullptr;   // where the presentation sits while the panel is active
    std::string FSeriesFolder, FCurrentSlide;
    std::vector<std::string> FSlides;
    int FNextSlide = 0;
    double FLastSlide = 0;      // TDateTime value
    double FLastInput = 0;      // TDateTime value
    bool FIdle = false;
    int FHeightMM = 0;
    bool FResized = false;        // the sliders took the saved layout
    std::unique_ptr<TFlashPlayer> FFlash;
    bool FFlashStarted = false;
    QVBoxLayout* FRight = nullptr;
    QSpacerItem* FTopGap = nullptr;
    int FTopShift = 0;            // the lines' extra shift below the large line
    int FPresShift = 0;           // the presentation's offset below the lines' top
};
