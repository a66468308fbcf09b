#pragma once
// The two appearance pages of the menu button editor: "Size / Font" (the touch buttons'
// sizes and gaps, their font, the count-down overlay) and "Sell Area" (the sales grid's
// column weights, font size, row height, grid lines and the resumed-items shade, with a
// two-line preview of the grid). Values are written as they change.
#include <QFont>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QColor;
struct TMenuFont;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTableWidget;

class TMenuSizePage : public QWidget {
    Q_OBJECT
public:
    explicit TMenuSizePage(QWidget* Parent = nullptr);

    // Primary, secondary and popup: width, height, gap.
    std::array<std::array<QSpinBox*, 3>, 3> Sizes{};
    QGroupBox* Panels[3] = {};
    QCheckBox* cbAllSame;
    QLabel* lblFont;
    QSpinBox* seCdFontSize;
    QSpinBox* seCdDecimals;

    // The font dialog; true and the font on OK.
    std::function<bool(QFont& Font)> ChooseFont;
    // The colour dialog; true and the colour on OK.
    std::function<bool(QColor& Colour)> ChooseColour;
    // After a change the preview must follow: sizes, font or count-down.
    std::function<void()> Changed;

    void AllSameClick();
    void ChangeFontClick();
    // The caption colour, kept in "Font1.bin" with the font.
    void ChangeColourClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void LoadSizes();
    void SizeChanged(int Panel);
    bool SaveFont(const TMenuFont& Font);
    void ShowFontColour(const std::string& Colour);
    bool FLoading = false;
};

class TSellAreaPage : public QWidget {
    Q_OBJECT
public:
    explicit TSellAreaPage(QWidget* Parent = nullptr);

    QTableWidget* Preview;
    std::array<QSpinBox*, 8> Weights{};
    QSpinBox* seFontSize;
    QSpinBox* seRowHeight;
    QCheckBox* cbNoGridLines;
    QSpinBox* seShading;

    // The form's client width the preview is fitted into.
    int FormWidth = 1024;

    void ColumnsChanged();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShadeRow(int Colour);
    bool FLoading = false;
};
