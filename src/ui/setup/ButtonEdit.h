#pragma once
// TfButtonEdit: the menu button editor. It lays out the touch menus of the sales screen on
// a live preview: menus are made, renamed and deleted on the "Menus" page, items and menus
// are dragged onto the preview from the item list and the menu list, buttons are moved by
// dragging them inside the preview, and each button's text, colours, shape and picture
// are set beside it. The open menu is saved when another one opens, on "Edit PLU Details"
// and on "Exit". The "Size / Font" and "Sell Area" pages set how the sales screen looks.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "bpl/menu/ZelMenuEdit.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "common/Currency.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class TfBigMenu;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class TColourGrid;
class TMenuFrame;
class TMenuSizePage;
class TSellAreaPage;

// What the item list shows of an item.
struct TEditorItem {
    std::string Code;   // right-aligned in 16 characters
    std::string Caption;
    int Dept = 0;
    std::string MixMatch;
};

class TfButtonEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfButtonEdit(QWidget* Owner = nullptr);
    ~TfButtonEdit() override;

    // Opens the terminal's main menu (Store:MainMenu), or the given menu, modally.
    static void EditMenus(QWidget* Owner);
    static void EditMenu(const std::string& MenuCode, QWidget* Owner);

    // The mime type of a drag from the item list, the menu list or the preview.
    static constexpr const char* kDragType = "application/x-tovrin-menu-button";

    // --- the open menu
    void OpenMenu(const std::string& Code, bool Main);
    // The checks of the first showing: a menu is open, made when there is none.
    void CheckOpenMenu();
    const std::string& OpenCode() const { return FOpen; }
    TPosMenuList& Buttons() { return FButtons; }
    int Selected() const { return FSelected; }
    // Saves the open menu; false when it was not saved (the operator was told).
    bool SaveOpen();

    // --- the bottom bar
    void MainMenuClick();
    void AddBlankClick();
    void UndoClick();
    void EditPluClick();
    void AddPictureClick();
    void RemovePictureClick();
    void OpenSubMenuClick();
    void DeleteItemClick();
    void ExitClick();

    // --- the preview
    void SelectEntry(int Index);
    // A drag's payload dropped at an entry index; false when refused or nothing changed.
    bool DropPayload(const QString& Payload, int Index);
    QString ItemPayload(int Row) const;
    QString MenuPayload(int Row) const;
    static QString ButtonPayload(int Index);
    // What the last drag started here carried; empty after a press that started none.
    const QString& LastDrag() const { return FLastDrag; }

    // --- the "Menus" page
    void LoadMenuList();
    void AddNewClick();
    void DeleteMenuClick();
    void RenameClick();
    void EditMenuClick();
    void MenuCellClick(int Row, int Col);
    int MenuRowOf(const std::string& Code) const;

    // --- the "PLU Filter" page
    void FillItems();
    void AddDeptItemsClick();
    void FilterAddClick();

    // The options box ("Add Items in what order?"): 1 first option, 2 second, 0 Cancel.
    std::function<int(const std::string& Text, const std::string& Caption, const std::string& Option1,
                      const std::string& Option2)>
        AskOptions;
    // The picture browser: the chosen file's name, empty when cancelled.
    std::function<std::string()> ChoosePicture;

    TMenuFrame* Menu1 = nullptr;
    QLabel* lblMenuName;
    QWidget* pnlLeft;
    QWidget* pnlBar;
    std::vector<QPushButton*> BarButtons;   // by the bar's slot order
    QPushButton *btnMainMenu, *btnAddBlank, *btnUndo, *btnEditPlu, *btnAddPicture, *btnRemovePicture, *btnOpenSub,
        *btnDeleteItem, *btnExit;
    QLineEdit* edText;
    QLineEdit* edCode;
    TColourGrid* cgText;
    TColourGrid* cgBack;
    QPushButton* btnColourRepeat;
    QPushButton* btnStyleRepeat;
    QTabWidget* Pages;
    QWidget* tsPluFilter;
    QTabWidget* FilterPages;
    QTableWidget* lvItems = nullptr;
    QComboBox* cbDept;
    QRadioButton* rbSortPlu;
    QComboBox* cbFilterField;
    QComboBox* cbFilterCond;
    QLineEdit* edFilter;
    QCheckBox* cbAutoItems;
    QWidget* tsMenus;
    QTableWidget* sgMenus = nullptr;
    QRadioButton* rbSortNumber;
    QWidget* tsStyle;
    QListWidget* lbShapes;
    QCheckBox* cbPictureBack;
    QComboBox* cbPizza;
    QCheckBox* cbLeftToRight;
    QCheckBox* cbPizzaDearest;
    TMenuSizePage* tsSizeFont;
    TSellAreaPage* tsSellArea;
    QStatusBar* StatusBar;
    TfBigMenu* BigMenu = nullptr;   // the "Main Menu" popup, made at its first use

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildBar();
    void BuildButtonPanel(QWidget* Parent);
    void BuildFilterPage();
    void BuildMenusPage();
    void BuildStylePage();
    void Relayout();
    void ClearSelection();
    void Repaint();
    void ShowStyle(TPosMenuItem& Item);
    void ApplyStyle(TPosMenuItem& Item);
    // The shape chosen in the list ("Original" empties SHAPE and STYLE).
    void SetShape(TPosMenuItem& Item);
    void TextChanged();
    void TellRefusedText();
    void ColourChanged();
    void ShapeChosen();
    TPosMenuItem* NewButton(int At);
    void ReloadOpen();
    void SortItems(bool ByCode);
    void ShowItems(const std::vector<TEditorItem>& Items);
    std::vector<TEditorItem> AllItems() const;
    bool Prompt(const std::string& Title, const std::string& Start, std::string& Answer, int Width);
    // A menu's name: the prompt as wide as the menu table's field, what it refuses told.
    bool PromptName(const std::string& Title, const std::string& Start, std::string& Answer);
    bool AskNumber(const std::string& Title, int Start, Currency& Answer);

    std::string FOpen;
    TPosMenuList FButtons;
    TPosMenuList FDeleted;
    std::vector<std::string> FLoaded;
    std::vector<TMenuRow> FMenus;
    std::vector<TEditorItem> FItems;   // the item list's rows
    int FSelected = 0;
    bool FShowing = false;   // a selection is being shown: the controls do not write back
    std::string FTextRefused;   // what the button text box holds that the menu table refuses
    std::string FTitleShown;    // the button's text when it was selected: its text while the box's is refused
    bool FTelling = false;
    bool FStarted = false;
    // The drag in hand: where the mouse went down and what it carries.
    QPoint FPressAt;
    QString FPressPayload;
    QString FLastDrag;
    QMenu* FMainMenus = nullptr;
};
