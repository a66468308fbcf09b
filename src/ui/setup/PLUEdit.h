#pragma once
// TfPLUEdit "Orvane POS PLU Editor": the store's items edited record by record in the
// item table (tEditPLU): header, kitchen, prices, extras, notes, picture and web pages,
// adding with the scanner prompt, renumbering across the menus and the sales history,
// find, the variants and the picture. Closing refreshes the item cache and the menu copy.
#include <QCheckBox>
#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/DateTime.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class TDMTable;
class TfImageBrowser;

// What the editor reaches of the rest of the program (ProgramWiring sets them).
struct TPLUEditLinks {
    // The on-screen keyboard's text prompt with the barcode scanner open.
    std::function<std::string(const std::string& TextIn, int Len, const std::string& Title)> EnterScanner;
    // The date prompt "Select date": true and the day on OK.
    std::function<bool(TDateTime& Date, const std::string& Title)> EnterDate;
    // The picture browser the start-up made.
    std::function<TfImageBrowser*()> ImageBrowser;
    // The item send of the data export (its page 2).
    std::function<void()> SendItems;
    // The terminal's copy of the menu table taken again.
    std::function<void()> CopyMenuTable;
    // "MENU_NO=TITLE" of every menu.
    std::function<std::vector<std::string>()> MenuNames;
};
extern TPLUEditLinks PLUEditLinks;

// The green and red push-like check box of the editor's flags.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    TDBCheckBox(const QString& Caption, QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TfPLUEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfPLUEdit(QWidget* Parent = nullptr);
    ~TfPLUEdit() override;

    // Opens the lists and the item table on the first item.
    void OpenTable();

    // The controls, by the field they edit.
    QPushButton* FieldButton(const std::string& Field) const;
    QComboBox* FieldList(const std::string& Field) const;
    TDBCheckBox* FieldCheck(const std::string& Field) const;

    // The operations behind the buttons (also for tests).
    void AddItem();
    void ChangeCode();
    void ChangeCaption();
    void EditField(const std::string& Field);
    void ListChosen(const std::string& Field, int Index);
    // "Show Priorities": all of them, or only those named otherwise than by their number.
    void ShowPriorities();
    void RenamePriority();
    void Find();
    void ShowCaptionHits(const std::vector<std::string>& Entries);
    void CaptionHitChosen(int Row);
    void MatrixClick();
    void SelectPicture();
    void RemovePicture();
    void InsertNoteLine();
    void DeleteNoteLine();
    void SendClick();
    void DoneClick();
    void DeleteClick();
    void GoToRecord(uint32_t RecNo);
    void Move(int How);   // 0 first, 1 prior, 2 next, 3 last
    void OrderBy(bool Code);
    bool PostPending();

    bool ReadOnly() const { return FReadOnly; }
    std::string CurrentCode() const;
    void Rescale(int NewClientWidth);

    QTableWidget* Grid;
    QStackedWidget* Book;        // the pages, or the caption search list
    QTabWidget* Pages;
    QListWidget* CaptionList;
    QLabel* lCaptionHead;
    QLabel* lStatus;
    QLabel* PictureBox;
    QPlainTextEdit* Notes;
    QPushButton* btnMatrix;
    QPushButton* btnSend;
    QPushButton* btnDone;
    QComboBox* cbDefaultTax;
    QWidget* gbScale;
    QWidget* gbPriceBreaks;
    QWidget* KitchenPage;
    QComboBox* cbShowPriorities;
    QPushButton* btnRenamePriority;

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TDMTable& Table() const;
    QWidget* BuildHeader();
    QWidget* BuildKitchen();
    QWidget* BuildPrices();
    QWidget* BuildExtras();
    QWidget* BuildNotes();
    QWidget* BuildPicture();
    QWidget* BuildWeb();
    QPushButton* AddField(QWidget* Page, const QString& Label, const std::string& Field, char Kind, int x, int y,
                          int w = 120);
    TDBCheckBox* AddCheck(QWidget* Page, const QString& Caption, const std::string& Field, int x, int y, int w = 150);
    QComboBox* AddList(QWidget* Page, const QString& Label, const std::string& Field, const std::vector<std::string>& Entries,
                       int x, int y, int w = 180);
    void LoadLists();
    void LoadGrid();
    void LoadRecord();
    void TakeLock();
    void ReleaseLock();
    bool BeginEdit();
    // Whether the record still holds the item shown (read from the file under the lock);
    // when another terminal removed it or packed another item into its record, the edit
    // is dropped, the manager told, and the editor shows the item where it is now.
    bool StillShown();
    bool WriteTyped(const std::string& Field, const std::string& Label, const std::string& Value);
    std::string CodeComplaint(const std::string& Code);
    bool ScaleInUse() const;
    void CloseEditor();
    void FitGridColumns();
    // The record of an item the editor shows, 0 when none; the table stays where it was.
    uint32_t RecordOfCode(const std::string& Code);
    void SetStatus(const QString& Text);
    std::string ShownValue(const std::string& Field, char Kind) const;

    struct TField {
        QPushButton* Button;
        char Kind;   // 'T' text, 'M' money, 'N' number, 'D' date
        std::string Label;   // as a refusal names it
    };
    std::map<std::string, TField> FFields;
    std::map<std::string, QComboBox*> FLists;
    std::map<std::string, TDBCheckBox*> FChecks;
    std::vector<uint32_t> FGridRecs;
    std::vector<std::pair<int, std::string>> FPriorities;   // every priority and its name
    uint32_t FLocked = 0;
    bool FReadOnly = false;
    bool FLoading = false;
    bool FClosed = false;
    int FLayoutWidth = 1024;   // the width the controls are placed for
    std::string FStore;
    std::string FShownCode;   // the item the pages show, as loaded
};

// The editor's global reference: set while the form exists (the matrix reads it).
extern TfPLUEdit* fPLUEdit;

// Browses every item.
void EditPLUs(QWidget* Owner = nullptr);
// Opens positioned on one item; "Could not find the requested PLU: ..." when it is not there.
void EditPLU(const std::string& Code, QWidget* Owner = nullptr);
