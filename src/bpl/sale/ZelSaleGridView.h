#pragma once
// The sale grid as the sale engine sees it. The sales screen implements it over its
// grid widget; the business layer only ever writes text into cells and labels through
// this interface.
#include <string>

class TSaleGridView {
public:
    virtual ~TSaleGridView() = default;

    virtual int RowCount() const = 0;
    virtual void SetRowCount(int Count) = 0;
    virtual std::string Cell(int Col, int Row) const = 0;
    virtual void SetCell(int Col, int Row, const std::string& Text) = 0;
    // The current row and column.
    virtual int Row() const = 0;
    virtual void SetRow(int Row) = 0;
    virtual int Col() const = 0;
    virtual void SetCol(int Col) = 0;
    // Painting is held between BeginUpdate and EndUpdate (nested pairs count).
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The sale total, the item count, the change panel (shown with its text or hidden)
    // and the table label beside the grid.
    virtual void SetTotalText(const std::string& Text) = 0;
    virtual void SetItemCountText(const std::string& Text) = 0;
    virtual void ShowChangePanel(bool Visible, const std::string& Text) = 0;
    virtual void SetTableLabel(const std::string& Text) = 0;
    // Enables the grid's form and gives the grid the focus when it can take it.
    virtual void SetFocus() {}
};
