#pragma once
// TfFreqShop ("Frequent Shoppers"): the browser and editor of the store's members in
// TRACKER, and the picker of the sale's shopper. The start-up makes one (fFreqShop) whose
// SelectShopper the sales, tender and misc payment screens call; the setup navigator docks
// another under "Customers" / "Frequent Shoppers". With Store:ShopLocal off the picker is
// the shopper server's (TfFreqRemote).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bpl/accounts/ZelFreqShop.h"
#include "ui/setup/ZelChild.h"

class QComboBox;
class TDMTable;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

class TfFreqShop : public TfZelChild {
    Q_OBJECT
public:
    explicit TfFreqShop(QWidget* Owner = nullptr);
    TfFreqShop(InPanel, QWidget* Host);
    ~TfFreqShop() override;

    // Runs the picker; the caller reads the chosen member from Shopper. False only when
    // the shopper server cannot be reached.
    bool SelectShopper();
    // F1 to F12 while the form is active; on the Advanced page 1-5 show a tab, 11 cancels.
    void PageKey(int Key);
    void OpenPage() override;
    void ClosePage() override;
    // The Browse order, by the sort buttons' tags 1 to 6; other numbers are ignored.
    void SetSortOrder(int Tag);
    // ACCOUNTNUM (trimmed) of the row under the cursor; "" for none.
    std::string CurrentAccount() const;

    enum TTab { tsBrowse, tsEdit, tsSearch, tsFilter, tsHistory };
    enum TResult { mrNone, mrOk, mrAbort };

    // The navigator's actions.
    void H_NaviInsert();
    void H_NaviDelete();
    void H_NaviPost();
    void H_NaviFindClick();
    void CM_FindClick();
    void CM_ClearClick();
    void CM_SelectClick();
    void CM_DoneClick();
    void CM_HistoryClick();
    void CM_EditClubsClick();
    void leQuickSearchChange(const QString& Text);
    void btnScanSelectClick();
    void CM_AdvancedClick();
    void btnEditNumClick();
    void btnReceiveSubscrptionClick();
    void btnReceiveDollarsQClick();
    void RzBitBtn3Click();
    void BackClick();
    void ForwardClick();
    void RzBitBtn1Click();
    void CM_PrintClick();
    void btnJumpNumClick();

    QStackedWidget* Book;
    QWidget *Basic, *Advanced;
    // Basic: the scan page
    QLabel *lNotFound, *lQuickSearchOn;
    QLineEdit* eScanAccount;
    QPushButton *btnScanSelect, *CM_ScanCancel, *CM_Advanced, *btnReceiveDollars;
    // Advanced
    QTabWidget* PC;
    QTableWidget *Grid, *FilterGrid, *HeadGrid, *LineGrid;
    QPushButton* SortButtons[6];
    QLineEdit* leQuickSearch;
    std::map<std::string, QLineEdit*> Edits;   // TRACKER field -> its edit
    QComboBox* cbClub;
    QLabel *lLastPurchase, *lPoints, *lDollars, *lSince;
    QPushButton *btnEditNum, *CM_EditClubs, *RzBitBtn3, *btnReceiveSubscrption, *btnReceiveDollarsQ;
    QLineEdit *eAccount, *eSurname, *eFirstName, *ePhone;
    QPushButton *CM_Find, *CM_Clear;
    QLineEdit* eSaleNum;
    QPushButton *btnJumpNum, *RzBitBtn1, *CM_Print, *btnBack, *btnForward;
    QWidget* Navigator;
    QPushButton *btnInsert, *btnTop, *btnPrior, *btnNext, *btnBottom, *btnFind, *btnDelete, *btnPost;
    QWidget* ClosePanel;
    QPushButton *CM_History, *CM_Select, *CM_Done;

signals:
    void Finished(int Result);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    using TRow = freqshop::TBrowseRow;
    void Build();
    void BuildEditTab(QWidget* Tab);
    void BuildHistoryTab(QWidget* Tab);
    void OpenTables();
    void CloseTables();
    void LoadRows();
    void Fill();
    void FillFilter();
    std::string SortKey(const TRow& R) const;
    int RowOf(uint32_t RecNo) const;
    void GoRow(int Row);
    const TRow* Current() const;
    void LoadEdit();
    // The member boxes and club list shut: no member is loaded in them.
    void ShutEdits();
    // Writes the Edit tab's changes; false when refused (nothing written).
    bool PostEdit();
    void TabChanged(int Index);
    void TS_HistoryShow();
    void TS_HistoryHide();
    void ShowHistoryLines();
    // POSHEAD on the History tab's current sale and POSLINE ranged on its lines, for Do;
    // false when no sale is current.
    bool OnSale(const std::function<void(TDMTable& Head, TDMTable& Lines)>& Do);
    void FormShow();
    void ShowBook(QWidget* Page);
    void Finish(int Result);
    void Greet();
    bool Allowed(int Right);
    // The date prompt of BIRTHDAY (at the date kept or 7300 days back) or EXP_DATE (or
    // today); OK puts the date into the edit.
    void AskDate(const std::string& Field);

    std::vector<TRow> FRows;            // TRACKER's members in the Browse order
    std::vector<size_t> FFiltered;      // rows the search found, for the Filter tab
    std::vector<uint32_t> FSales;       // the member's POSHEAD records, oldest first
    int FOrder = 1;
    int FCur = -1;
    int FTab = tsBrowse;
    int FResult = mrNone;
    int FSale = -1;
    bool FOpenedTracker = false, FOpenedClub = false;
    bool FEditLoaded = false;
    bool FLoading = false;
    std::map<std::string, std::string> FLoaded;   // what the Edit tab loaded, by field
};

// The one the start-up makes.
extern TfFreqShop* fFreqShop;
