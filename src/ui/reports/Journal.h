#pragma once
// TfJournal's screen ("Electronic Journal"): the sales journal POSHEAD with each record's
// lines and part payments, stepping and jumps, the finds, and the media change between
// the tenders of a recorded sale. The class operations it builds on are in
// bpl/reports/ZelJournal.h.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTableWidget;
class TJournalRows;

class TfJournalView : public QDialog {
    Q_OBJECT
public:
    explicit TfJournalView(QWidget* parent = nullptr);

    // Opens the viewer modally on the journal's last record; "There are no transactions
    // to display in the Electronic Journal" when there is none. The sale and the money
    // are cleared afterwards, and the journal tables closed in every case.
    // NewSale starts a new sale on the sales screen after a reprint.
    static void ShowJournal(QWidget* Parent, std::function<void()> NewSale = {});

    // Moving through the journal (the table's cursor), as the buttons do.
    void BackClick();
    void ForwardClick();
    void JumpToDate(int Year, int Month, int Day);
    void btnJumpNumClick();
    void eSaleNumChange();   // the filter of cbFilter and chOnlyStore
    void eSaleNumClick();    // on a touch screen: the text typed on the screen's keyboard
    void ID_MoveFromClick();
    void ID_MoveAmtClick();
    void CM_MoveClick();
    // Reprints the record by its type (the Print button and a double click on the grid).
    void CM_PrintClick();
    void btnIngTipsClick();   // a tip on the record's Ingenico card payment
    std::function<void()> NewSale;
    // Shows the record the cursor stands on.
    void ShowRecord();

    QTableView* DBGrid1;        // the records, read from POSHEAD as they are shown
    TJournalRows* Rows;
    QTableWidget* PLGrid;       // the lines of the record
    QListWidget* PartPayList;   // one item per part payment run
    QTabWidget* Pages;          // "Journal", "Part Payments"
    QStackedWidget* Inner;      // "PosLine", "Report", "Move"
    QLabel* lTrnType;
    QLabel* ID_TransType;
    QLabel* lLayby;
    QLabel* lMove;
    QLabel* lReport;
    QWidget* MoneyPanel;
    std::map<std::string, QLabel*> MoneyLabels;   // by POSHEAD column
    QPushButton *Back, *Forward, *CM_JumpDate, *btnJumpNum, *CM_Print, *CM_Move, *CM_Close, *btnIngTips;
    QDateEdit* DatePicker;
    QLineEdit* eSaleNum;
    QComboBox* cbFilter;
    QCheckBox* chOnlyStore;
    QListWidget* ID_MoveFrom;
    QListWidget* ID_MoveTo;
    QLineEdit* ID_MoveAmt;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FillGrid();
    // The grid's rows of a find (Field = Value) in the number order, the filter set and the
    // cursor on the kept sale when the find shows it, else on the first row.
    void FindRows(const std::string& Field, const std::string& Value, const std::string& Kept);
    void FillMoveLists();
    void SelectCurrentRow();
    void GoToRow(int Row);
    std::string ClerkName(const std::string& Number) const;
    bool Empty() const;
    std::vector<std::string> FFilterFields;   // per cbFilter entry: the POSHEAD column
    std::string FFindBlock;                   // a find's block of the journal, kept between finds
    std::map<std::string, std::string> FClerks;
    bool FBusy = false;
};
