#pragma once
// TfDebtors: the debtors page. Docked in the setup navigator it browses, searches, adds
// and edits DEBTORS, shows a debtor's invoices and holds the debtor settings; shown
// free-standing by PickDebtor it is the chooser of the sale's debtor (SelectDebtor).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QWidget;

// What the page reaches beyond the accounts area; the program's wiring sets them.
struct TDebtorsLinks {
    // The invoices-owing report of one debtor (the report options form).
    std::function<void(const std::string& Account)> PrintInvoicesOwing;
    // Loads the recorded sale Number into the sale as a refund (the sales screen).
    std::function<void(const std::string& Number)> RefundTransaction;
    // A file chosen in a dialog with the title and name filter, starting at Start: as the
    // dialog gives it ("" when cancelled), for the page to check against what keeps it.
    std::function<QString(QWidget* Owner, const QString& Title, const QString& Filter, const QString& Start)> ChooseFile;
    // A folder chosen in a dialog, starting at Folder.
    std::function<bool(QWidget* Owner, std::string& Folder)> BrowseFolder;
};
extern TDebtorsLinks DebtorsLinks;

class TfDebtors : public TfZelChild {
    Q_OBJECT
public:
    explicit TfDebtors(QWidget* Owner = nullptr);
    TfDebtors(InPanel, QWidget* Host, TSetupLinksUi Links = {});

    // The modal chooser: the chosen debtor becomes current (Debtors); leaving with a debtor
    // current asks whether to clear it.
    static void PickDebtor(bool CloseAfter);

    void OpenPage() override;
    void ClosePage() override;
    // Shows or hides the Settings page; shown, its controls are loaded from the settings.
    void ShowSettings(bool Show);

    // Sort orders: 1 short name, 2 trade name.
    void SortBy(int Order);
    // The quick search: the nearest row of the active order; red when none starts so.
    void QuickSearch(const QString& Text);
    // The ACCOUNTNUM of the current row ("" for none).
    std::string CurrentAccount() const;
    // The account the list shows at record Rec, "" when none.
    std::string AccountOf(uint32_t Rec) const;
    // Makes the record with this ACCOUNTNUM (as stored) the current row.
    bool GoToAccount(const std::string& Account);
    // Writes what was changed on the Edit page into the current record; a refusal names
    // every refused box and raises EAbort with the page as typed.
    void PostEdit();
    // PostEdit; refused, the operator may leave without saving (the record shown again as
    // stored). True when nothing is left pending.
    bool PostOrDrop();

    QTabWidget* PC;
    QWidget *TS_Browse, *TS_Edit, *TS_Search, *TS_Settings, *tabMyob, *tsOutstanding;
    // Browse
    QTableWidget* Grid;
    QLineEdit* leQuickSearch;
    QPushButton *btnSortShortName, *btnTnameSort, *CM_Select, *CM_Done;
    QWidget* ClosePanel;
    // The record navigator
    QWidget* HalcyonNavigator1;
    QPushButton *nbInsert, *nbFirst, *nbPrior, *nbNext, *nbLast, *nbFind, *nbDelete;
    // Edit: one edit per DEBTORS field, by field name
    std::map<std::string, QLineEdit*> FieldEdits;
    QComboBox* PriceLevel;
    QCheckBox* StopCredit;
    QPlainTextEdit* mmoCurBal;
    // Search
    QLineEdit *ID_FAcc, *ID_FSurname, *ID_FFirstName, *ID_FPhone;
    QPushButton *CM_Find, *CM_Clear;
    // Settings and MYOB
    QButtonGroup *ID_InvoiceStyle, *ID_DeliveryDocket, *ID_InvoiceStyle_2, *ID_DebtRecType, *rgMyobVersion,
        *rgMyobExport, *rgMyobOrder;
    QLineEdit *ID_CrystalFile, *ID_InvCount, *ID_optDebtChqName, *ID_OptDebtChqRec, *eDebtorsPath, *eMyobPath;
    QPushButton* CM_Search;
    QCheckBox *ID_OptPrtBal, *chAskOrderNo, *chRemoteDebtors;
    QComboBox* cbbAllocateInvoices;
    QLabel* lCrystal;
    // Transactions
    QTableWidget *InvGrid, *LineGrid;
    QButtonGroup* rgSelect;
    QPushButton *RzBitBtn1, *btnPrintSelected, *btnCopy;

signals:
    void Finished(bool Selected);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    struct TRow {
        std::string Account, Short, Trade, Contact;
        uint32_t RecNo = 0;
    };
    struct TInvoice {
        std::string Number, OrderNo;
    };
    void Build();
    void BuildBrowse();
    void BuildEdit();
    void BuildSearch();
    void BuildSettings();
    void BuildMyob();
    void BuildTransactions();
    void Load();
    void Fill();
    uint32_t CurrentRecNo() const;
    void SelectRecNo(uint32_t RecNo);
    void RowChanged();
    void PageChanged();
    void ShowEditPage();
    void ShowRecord();
    void ShowBalance();
    void EditClicked(QLineEdit* Edit);
    bool Touch() const;
    // Option right N: in Setup the opening manager's, else the signed-on clerk's; Require
    // asks for another code when it is missing.
    bool HasRight(int N) const;
    bool RequireRight(int N);
    // Navigator buttons
    void Insert();
    void Delete();
    void Move(int Where);
    // Search, transactions, settings
    void FindNow();
    void LoadInvoices();
    void LoadLines();
    void PrintOutstanding();
    void ReprintInvoice();
    void RefundInvoice();
    void ChooseTemplate();
    void ChooseDebtorsPath();
    void WriteForInvoices();
    void Tell(const std::string& Text, const std::string& Caption);

    TSetupLinksUi FLinks;
    std::vector<TRow> FRows;
    std::vector<TInvoice> FInvoices;
    int FOrder = 1;
    bool FOpen = false;        // DEBTORS could be read
    bool FDirty = false;       // the Edit page holds a change
    uint32_t FShownRec = 0;    // the record the Edit page shows
    bool FLoading = false;     // controls are being filled, not changed
    std::string FRefund;       // the sale to refund once the chooser has closed
};
