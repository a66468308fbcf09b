#pragma once
// The multi-part item builder ("Sandwich/Pizza"): a main item plus parts chosen from up to
// four part menus (the item's Menu1 to Menu4), between each section's MIN and MAX, with
// the running value. OK replaces the item's lines in the sale with the main line and one
// line per part, in the item's place. TfCustomPizzaMenu holds what both layouts share;
// layout 1 (TfPizzaMenu) chooses per type (the halves), layout 2 (TfPizzaMenu2, in
// PizzaMenu2.h) has plain sections.
#include <QDialog>
#include <array>
#include <map>
#include <string>

#include "bpl/menu/ZelMultiPart.h"
#include "bpl/sale/ZelSalesScreenServices.h"

class QLabel;
class QPushButton;
class QTabBar;
class QPainter;
class QWidget;
class TMenuGrid;
class TSellItem;

class TfCustomPizzaMenu : public QDialog {
    Q_OBJECT
public:
    // Value above 1: layout 1; otherwise layout 2.
    static TfCustomPizzaMenu* CreateBuilder(int Value, QWidget* Parent = nullptr);
    ~TfCustomPizzaMenu() override;

    int LineNo = 0;                       // the line of the main item, set before showing
    TPosMenuList Sections;                // a copy of each section's title record
    std::array<TPosMenuList, 4> SectionItems;
    bool Abandoned = false;               // no main line: closed without a word
    bool Built = false;                   // OK rebuilt the item

    // Shows the builder modally and frees nothing; the caller deletes it.
    int Run();
    void AddSection(const std::string& MenuNo);
    virtual void UpdateTotals() = 0;
    // The value shown in lTotal.
    Currency Value() const { return FValue; }

    // --- controls
    QLabel* lPlu;
    QTabBar* tabPrices;
    QLabel* lTotalC;
    QLabel* lTotal;
    QPushButton* btnOK;
    QPushButton* RzBitBtn1;               // Cancel

    void btnOKClick();
    void RzBitBtn1Click();

protected:
    TfCustomPizzaMenu(QWidget* Parent, int Width);
    virtual int Layout() const = 0;
    // The sections' panels (section n): shown, titled, filled.
    virtual void ShowSection(int n) = 0;
    // Earlier choices from the lines after the main line.
    virtual void RestoreChoices() = 0;
    // The codes to sell in order; false with a message when the choice is incomplete.
    virtual void CollectParts(TMultiPartBuild& Build) = 0;
    bool FormShow();
    int Level() const;
    // The cache price of a part at or below the level; a missing item disables OK.
    Currency PartPrice(const std::string& Code);
    bool IsItem(const std::string& Code);
    void SetValue(Currency V);
    std::string FMainCode;
    bool FMainMissing = false;
    QWidget* FBody;   // the area between the price tabs and the bottom panel

private:
    Currency FValue;
};

class TfPizzaMenu : public TfCustomPizzaMenu {
    Q_OBJECT
public:
    explicit TfPizzaMenu(QWidget* Parent = nullptr);
    bool IsChosen(int Tab, int Section, int Button) const;
    void SetChosen(int Tab, int Section, int Button, bool Flag);
    void UpdateTotals() override;
    // Section's grid touched at row, column.
    void Grid0Click(int Section, int Row, int Col);
    void Grid0DrawCell(int Section, QPainter& Canvas, const QRect& Rect, int Col, int Row);
    void tabTypeChange();

    QTabBar* tabType;
    std::array<QWidget*, 4> Panel{};
    std::array<QLabel*, 4> lName{};
    std::array<QLabel*, 4> lRep{};
    std::array<TMenuGrid*, 4> Grid{};
    // "type-section-button" = "1"/"0"; the type is the tab's type button index.
    std::map<std::string, std::string> Choices;

protected:
    int Layout() const override { return 1; }
    void ShowSection(int n) override;
    void RestoreChoices() override;
    void CollectParts(TMultiPartBuild& Build) override;

private:
    int SelectedType() const;   // the type button index of the selected tab; 0 when none
    int ButtonAt(int Section, int Row, int Col) const;
    void AddTypeTab(int Button);
};

// Runs the builder on a line as the sales screen and the line dialog open it.
void RunMultiPartBuilder(int Value, int LineNo, QWidget* Parent);
// While a builder is shown: its selected price tab + 1 (the level its parts sell at); 0 otherwise.
int ActiveBuilderLevel();
