#pragma once
// TfRearDisplay ("Rear Display"): the two-line pole display facing the customer. It owns
// the display's serial port and keeps the two lines last sent in ID_Top and ID_Bot, so
// the same text can be seen on the screen. One instance, made by the start-up.
#include <QWidget>
#include <memory>
#include <string>

class QLineEdit;
class TZELCommDriver;

class TfRearDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TfRearDisplay(QWidget* parent = nullptr);
    ~TfRearDisplay() override;   // leaves the Closed text on the display

    // Opens the port from the settings ([Options] RearD, [Rear Display] Port/Type/Baud);
    // a port held by another device raises the registry's already-owned error.
    void OpenDisplay();
    void CloseDisplay();
    // Each line padded with blanks and cut to the width.
    void ShowLines(const std::string& Top, const std::string& Bottom);
    // Each value right-aligned after its label.
    void ShowPairs(const std::string& TopLabel, const std::string& TopValue, const std::string& BottomLabel,
                   const std::string& BottomValue);
    // Line LineNumber of the current sale.
    void ShowItem(int LineNumber);
    // Sends unless the lines are those shown already; the screen copy always follows.
    void SendLines(const std::string& Top, const std::string& Bottom);

    int Width() const { return FWidth; }
    bool IsOpen() const;

    QLineEdit* ID_Top;
    QLineEdit* ID_Bot;

private:
    std::unique_ptr<TZELCommDriver> FDriver;
    int FWidth = 16;
    int FType = 0;
    bool FEnabled = false;
    bool FShowQuantity = false;
};

// The display of the program; null before the start-up made it.
extern TfRearDisplay* fRearDisplay;
