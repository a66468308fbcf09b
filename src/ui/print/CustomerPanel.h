#pragma once
// TfCustomerPanel: the borderless window on the second monitor that shows the customer the
// sale as the receipt lays it out, the balance due, the savings and the change. Made once at
// start-up; the sales screen refreshes it after each change, clears it at a new sale and
// shows the change.
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"

class QLabel;
class QPlainTextEdit;
class QTimer;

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

    // --- set by the program (tests inject their own screens) ---
    std::function<std::vector<TScreen>()> Screens;          // unset: the desktop's screens
    std::function<bool()> StartMenuShowing;                  // unset: never
    std::function<bool()> PreviewShowing;                    // the print preview window is up
    std::function<void(const std::string& Text)> Message;   // "POS" message box
    std::function<int(int Count)> RandomStart;               // unset: a random slide of Count

    // Moves the window to the first screen that is not the primary one and shows it;
    // without one (or with the panel disabled) it stays hidden.
    void PlaceOnMonitor();
    void TimerTimer();
    void ClearSale();
    void ShowChange(Currency Change);
    void CompressLines(std::vector<std::string>& Lines) const;
    void FitFonts();
    void ShowSlides();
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

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void LayOutSale();
    void LoadImage(QLabel* Control, const std::string& File, std::string& Loaded);
    void PlacePresentation();
    void SetIdle(bool Idle);
    void ScaleSlide();
    QPixmap FSlidePicture;
    std::string FLoadedImage, FLoadedCustom;
    QWidget* FSlot = nullptr;   // where the presentation sits while the panel is active
    std::string FSeriesFolder, FCurrentSlide;
    std::vector<std::string> FSlides;
    int FNextSlide = 0;
    double FLastSlide = 0;      // TDateTime value
    double FLastInput = 0;      // TDateTime value
    bool FIdle = false;
    int FHeightMM = 0;
};
