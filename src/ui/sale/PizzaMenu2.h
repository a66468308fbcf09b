#pragma once
// TfPizzaMenu2: layout 2 of the multi-part item builder, up to four independent sections
// in menu button grids of kind 0; a chosen button is marked.
#include <array>

#include "ui/sale/PizzaMenu.h"

class QGroupBox;
class TMenuFrame;

class TfPizzaMenu2 : public TfCustomPizzaMenu {
    Q_OBJECT
public:
    explicit TfPizzaMenu2(QWidget* Parent = nullptr);
    void UpdateTotals() override;
    void MenuFrame3MGridClick(int Section);
    void MenuFrame3MGridDrawCell(int Section, QPainter& Canvas, const QRect& Rect, int Col, int Row);

    std::array<QGroupBox*, 4> Panel{};
    std::array<QLabel*, 4> lRep{};
    std::array<TMenuFrame*, 4> MenuFrame{};

protected:
    int Layout() const override { return 2; }
    void ShowSection(int n) override;
    void RestoreChoices() override;
    void CollectParts(TMultiPartBuild& Build) override;
    void showEvent(QShowEvent* e) override;
};
