#pragma once
// TfItemInfo ("Stock Item Information"): an item's prices, sales, stock, special price,
// notes and picture; the search of the item cache; the stock at the other stores from the
// central stock database.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "bpl/sale/ZelItemExtras.h"

class QLabel;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

class TfItemInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfItemInfo(QWidget* parent = nullptr);
    ~TfItemInfo() override;

    void ShowItem(const std::string& Code);
    void ShowSearch();
    void OpenTables();
    void CloseTables();
    void LoadItem(const std::string& Code);

    void CM_SearchDClick();
    void ID_DescClick();
    void rbNameClick();   // the department filter's list
    void rbCodeClick();   // the group filter's list
    void DBGridCellClick(int Row);
    void SrchGridDblClick(int Row);
    void CM_PrintNotesClick();
    void TB_MediaShow();
    void RzBitBtn1Click();
    void CM_SellItemClick();

    const TItemDetails& Details() const { return FDetails; }
    bool SearchRun() const { return FSearched; }

    QTabWidget* PC;
    QWidget *TB_Search, *TB_Details, *TB_Notes, *TB_Media;
    QLabel* ID_StockItem;
    QPushButton *CM_Done, *CM_SellItem;
    // search
    QRadioButton *rbName, *rbCode, *rbStyle, *ID_DeptFilter, *ID_GroupFilter;
    QLineEdit* ID_Desc;
    QPushButton* CM_SearchD;
    QListWidget* ID_Group;   // "n=name" entries, shown after the "="
    QTableWidget* DBGrid;    // PLU_NUM, Caption, Color, Size, Qty On Hand
    // details: value labels by caption ("PLU Code -", "Price 1 -", ... "Purchase Units -")
    std::vector<std::pair<std::string, QLabel*>> DetailLabels;
    QLabel* Value(const std::string& Caption) const;
    QGroupBox *gbStock, *GRP_Special;
    QLabel* lSpecial;
    QPushButton* RzBitBtn1;
    // notes and media
    QPlainTextEdit* Notes;
    QPushButton *CM_PrintNotes, *NotesPgDown, *NotesPgUp;
    QLabel* Image1;
    QLabel* lNoMedia;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowDetails();
    void FillFilter(bool Departments);
    int Modal();
    TItemDetails FDetails;
    std::vector<TInfoSearchRow> FFound;
    bool FSearched = false;
    bool FTablesOpen = false;
};

// Sales screen: a new form for each opening with "Sell This Item"; the item of the current
// line (or the line above on the empty last row) when the grid has more than two rows.
void OpenItemInfoFromSale(QWidget* Parent, const std::string& CurrentLineCode);
// True while a form is open (the controller opens none over it).
bool ItemInfoIsOpen();
