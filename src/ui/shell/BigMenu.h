#pragma once
// The big popup menu: the items of an ordinary popup menu shown as tall, finger-sized
// rows. The host form makes one and reuses it.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QMenu;

// One item of the source menu as the big menu sees it; "-" is a separator.
struct TBigMenuEntry {
    std::string Caption;
    bool Visible = true;
};

// The menu indexes shown, in order: visible items only, no separator first, none right
// after another, none last.
std::vector<int> BigMenuRows(const std::vector<TBigMenuEntry>& items);
int BigMenuRowHeight(bool separator);   // 42 for an item, 14 for a separator

struct TBigMenuPlace {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
// Where the menu goes (all in screen coordinates). host: the host control's top,
// client height and height; start: the start menu's top and height.
TBigMenuPlace PlaceBigMenu(int x, int y, bool below, int width, int height, int hostTop, int hostClientHeight,
                           int hostHeight, int screenWidth, int startTop, int startHeight);

class TfBigMenu : public QWidget {
    Q_OBJECT
public:
    explicit TfBigMenu(QWidget* parent = nullptr);

    void ShowMenu(QWidget* Control, int X, int Y, bool Below, QMenu* Menu);
    void ShowMenuAt(QWidget* Control, const QPoint& Point, bool Below, QMenu* Menu);
    // A row was chosen (click, double click or Enter).
    void ChooseRow(int row);

    std::function<void(bool bad)> PlayBeep;   // the key sound
    QListWidget* MenuList = nullptr;
    std::vector<int> XRef;                    // menu index of each row
    QMenu* SourceMenu = nullptr;              // not owned
    bool Pressed = false;
    int MaxCaptionWidth = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};
