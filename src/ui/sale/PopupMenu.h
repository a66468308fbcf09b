#pragma once
// TfPopupMenu (fPopupMenu): the choices a popup menu asks for (modifiers, sizes,
// condiments, between its MIN and MAX) and the items an item search found, as buttons in
// a grid of up to ten rows with Prev, Next and OK. The sale controller keeps the pending
// popups and decides when this form shows again; the sales screen hands it the
// controller's events and hears back the menu item the clerk chose.
#include <functional>
#include <string>

#include "bpl/sale/ZelSalesScreenServices.h"
#include "ui/setup/ZelChild.h"

class QLabel;
class QPainter;
class QPushButton;
class TMenuGrid;

class TfPopupMenu : public TfZelChild {
    Q_OBJECT
public:
    // Free-standing above Owner.
    explicit TfPopupMenu(QWidget* Owner = nullptr);
    // Docked in the sales screen's menu panel (Store:MainCols above 0).
    TfPopupMenu(InPanel, QWidget* Host);
    ~TfPopupMenu() override;

    void ShowMenu(TPosMenuItem* Item);
    // Text is what followed the first "?" (a second "?" searches the notes).
    void SearchItems(const std::string& Text);
    void LayoutGrid();

    // The sales screen's choice of a menu item (sells it or opens its sub-menu).
    std::function<void(TPosMenuItem* Item)> OnChoose;
    // The sales screen's message panel.
    std::function<void(const std::string& Text)> OnMessage;

    // --- state
    TPosMenuList Items;          // element 0: the title, never shown
    int TopIndex = 1;
    std::string LoadedMenu;
    bool SearchMode = false;
    int Columns() const { return FCols; }
    int Rows() const { return FRows; }
    // The item index of a cell; at or above Items.size() when the cell is empty.
    int CellIndex(int Col, int Row) const { return Col * FRows + TopIndex + Row; }

    // --- controls
    QLabel* ID_Name;
    QLabel* ID_Repeats;
    TMenuGrid* Grid;
    QPushButton* CM_Prev;
    QPushButton* CM_Next;
    QPushButton* CM_BtnCancel;

    // --- handlers
    void GridDrawCell(QPainter& Canvas, const QRect& Rect, int Col, int Row);
    void GridClick(int Col, int Row);
    void GridMouseUp();
    void CM_NextClick();
    void CM_PrevClick();
    void CM_BtnCancelClick();
    // A key while the choice is up: Escape cancels where the choice may be left; any other
    // key is refused with a beep.
    void ChoiceKey(int Key);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Build();
    void ReleaseList();
    void SetTitle(const QString& Text);
    int FCols = 1, FRows = 1;
};

extern TfPopupMenu* fPopupMenu;
