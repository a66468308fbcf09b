#pragma once
// The tables screen TfSuspend: parked sales by name ("Resume"), the table map of one area
// with its toolbar of table modes ("TableArray"), tables left locked ("UnlockTable") and
// how long a table's items have waited ("TimeOfSale"). The slots, their states and the
// geometry are in bpl/tender/ZelTables.h; this form sends the TABLE requests and draws.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "bpl/link/ZelChat.h"
#include "bpl/tender/ZelTables.h"
#include "bpl/tender/ZelTenderServices.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QPainter;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QTimer;
class TfSuspendForm;

// The map (Box) and the legend bar (boxLegend): they draw and take the mouse through the form.
class TTableBox : public QWidget {
public:
    TTableBox(TfSuspendForm* Form, bool Legend, QWidget* Parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TfSuspendForm* FForm;
    bool FLegend;
};

class TfSuspendForm : public QDialog, public TfSuspend {
public:
    // Table modes of the toolbar (TPosGlobals.TableAction).
    enum { tmNone, tmKitchen, tmBill, tmCopy, tmPaste, tmStatus, tmCovers, tmTimes, tmPay, tmSetup, tmSplit, tmDeposit };

    explicit TfSuspendForm(QWidget* p = nullptr);
    ~TfSuspendForm() override;

    // --- TfSuspend
    void UnlockTables(bool Automatic) override;
    std::string PickTable(bool CounterSale) override;
    std::string PickSuspendedSale() override;
    void TransferTable(const std::string& Source, const std::string& Destination) override;
    void PrintTableBill() override;
    Currency GetTableValue(const std::string& Table, int Mode, int& Covers) override;

    void GetSuspendedNames(std::vector<std::string>& Names);
    void lbResumeClick();
    void UpdateTableStates();
    void StatusTimerTimer();
    void ReleaseKitchenTables();
    void TableClick(int X, int Y);
    void ShowTimeOfSale();
    void TakeDeposit();
    void SendTableGeometry(int Slot);
    void FitToSalesScreen();
    // A partial transfer cut off between its two parks: the lines kept beside the program go
    // back onto their table.
    void RecoverTransfer();

    // --- the map (drawing and mouse)
    void BoxPaint(QPainter& P);
    void boxLegendPaint(QPainter& P);
    void BoxMouseDown(QMouseEvent* e);
    void BoxMouseMove(QMouseEvent* e);
    void BoxMouseUp(QMouseEvent* e);
    void ID_TabChange(int Index);
    void btnSetupClick(int Mode);
    void CM_RemoveClick();
    void btnDragClick();
    void ShapeClick(int Shape);
    void StatusButtonClick(int Which);   // 0 available, 1 cleaning, 2 reserve, 3 name
    void btnPrintBillClick();
    void FormResize();

    const TTableSlots& Slots() const { return FSlots; }
    TTableSlots& SlotsForTest() { return FSlots; }
    bool StatusTimerOn() const;
    int ChosenSlot() const { return FChosenSlot; }

    // The start menu's message box (kept for the wiring).
    std::function<void(const QString&)> Tell;
    // Where the partial transfer's staying lines wait while only memory holds them.
    static std::string RecoveryPath();

    QStackedWidget* Book;
    QWidget *pgResume, *pgTableArray, *pgUnlock, *pgTimeOfSale;
    // Resume
    QLabel* lResumeCaption;
    QListWidget *lbResume, *lbPreview;
    QPushButton *btnResumeOK, *btnResumeCancel;
    // TableArray
    QTabBar* ID_Tab;
    TTableBox *Box, *boxLegend;
    std::map<int, QPushButton*> ModeButtons;   // by mode
    QPushButton *btnOTC, *btnReprint, *btnCancel;
    QFrame *StatusPanel, *SetupPanel, *BillSplitPanel;
    QPushButton *btnRemove, *btnDrag;
    QLineEdit* edCustomers;
    QTabBar* tabSplitMode;
    // UnlockTable
    QTableWidget* UnlockGrid;
    QPushButton *btnUnlockOK, *btnUnlockCancel;
    // TimeOfSale
    QLabel* lTimeHeading;
    QListWidget* TimeList;
    QPushButton* btnTimeOK;
    QTimer* StatusTimer;

protected:
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    void BuildResumePage();
    void BuildTablePage();
    void BuildUnlockPage();
    void BuildTimePage();
    QFrame* Panel(const QString& Caption, const std::vector<std::pair<QString, std::function<void()>>>& Buttons);
    void ShowPanel(QFrame* Panel);
    void BookPageChanged();
    void LoadAreas();
    void UpdateToolbar();
    struct TMapLook {
        QColor States[7], Face;
        bool Colours = false, ShowCovers = false;
        std::string Area;
    };
    void DrawTable(QPainter& P, int Slot, const TMapLook& Look);
    void DrawClock(QPainter& P, int X, int Y, const TTableSlot& S);
    bool Send(const std::string& Line);
    bool Query(const std::string& Line);
    std::string GetText(const std::string& Table, int Field);
    // nullopt when the prompt was left
    std::optional<std::string> AskText(const std::string& Label, const std::string& Start, int Length);
    char TableState(const std::string& Table);
    void SetState(const std::string& Table, char State, const std::string& Details);   // SET position 3 and 4
    void AddTable(int X, int Y, int Slot);
    void Close(const std::string& Table);
    void NewSale();
    void TransferStep(const std::string& Source, const std::string& Destination, bool Bistro);
    void PartialTransfer(const std::string& Source, const std::string& Destination, char S, char D, bool Bistro, int Covers);

    TRxTx FRxTx;
    TTableSlots FSlots;
    bool FCounterSale = false;
    int FColumns = 8, FRows = 9;
    std::string FChosen;             // the chosen table's name
    int FChosenSlot = -1;
    char FChosenState = ' ';
    int FPressedSlot = -1, FDropSlot = -1;
    int FCopySlot = -1;
    std::string FCopyName;
    int FDragSource = -1;            // "Drag Table"
    int FOffsetX = 0, FOffsetY = 0, FCornerX = 0, FCornerY = 0;
    bool FInClick = false, FDragging = false, FMoved = false, FResizing = false, FPressedOnTable = false;
    bool FFitting = false;
    QPixmap FBackground, FOffscreen;
    // Each slot's caption as last fitted to its table: the fit measures the text many times.
    struct TCaptionFit {
        std::string Caption;
        int Width = -1;
        QFont Base, Font;
        QString Shown;
    };
    std::vector<TCaptionFit> FCaptionFits;
    // Round tables drawn once per size and colour (antialiased curves are the slow part of
    // a map), then copied.
    std::map<std::tuple<int, int, QRgb>, QPixmap> FRoundShapes;
    const QPixmap& RoundShape(int Width, int Height, const QColor& Fill);
    QString FSavedCaption;
    std::string FResult;
    std::vector<std::string> FAreas;
    bool FMalformedShown = false;
    bool FTimerWanted = false;
    bool FBoxUp = false;
    std::vector<TLockedTable> FLocked;
};
