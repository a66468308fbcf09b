#pragma once
// TfFreqRemote: the frequent shoppers of a store that keeps them on the shopper server.
// The picker of the sale's shopper (a Basic scan page and the Advanced search, filter and
// edit pages) and, docked in the setup navigator, the member editor. It works on this
// terminal's copies of the server's TRACKER and CLUB, rebuilt by each read; every change
// is a request to the server.
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"
#include "ui/setup/ZelChild.h"

class QComboBox;
class TDbfTable;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

// One member as the copy holds it: its fields in the copy's order, as text (dates as
// yyyymmdd), with the field's type and width.
struct TMemberRow {
    struct TField {
        std::string Name, Value;
        char Type = 'C';
        int Width = 0;
    };
    std::vector<TField> Fields;
    std::string Get(const std::string& Name) const;
    void Set(const std::string& Name, const std::string& Value);
    TField* Find(const std::string& Name);
};

// The current record of a member table as a row.
TMemberRow ReadMemberRecord(TDbfTable& Table);
// What a member's box shows, checked against the member table's field of that name in Row
// (its width; the table keeps code page 437, and "¦" parts the server's lines): "" when it
// fits, else the refusal naming Label. Text receives the value as Windows-1252 text.
std::string MemberTypedComplaint(const TMemberRow& Row, const std::string& Field, const std::string& Label,
                                 const QString& Typed, std::string& Text);
// The member's save request ("SHOPPER¦EDIT" or with Append "SHOPPER¦APPEND"): the number
// and the fields the forms edit (a cleared text is sent empty, so it is cleared on the
// server; the dollars, points, offers and last purchase, which sales change, are never
// sent). False with the reason in Error: a value the request line cannot carry, or the
// server's refusal. Account receives the number the server gives (a new member's "AUTO"
// becomes its number).
// A new member's Key ("KEY=" line) makes the server add it once however often it is sent
// (and the request is sent again after a lost reply).
bool SaveMemberRemote(const TMemberRow& Row, bool Append, std::string& Account, std::string& Error,
                      const std::string& Key = {});
// A key for a change of a member on the server: store, terminal, a sequence kept in the
// terminal's settings and the time.
std::string NewMemberChangeKey();
// Adds Change to the member's dollars (Dollars) or points on the server ("ADD_DOLLAR=" or
// "ADD_POINT=" with this terminal's key for the change); the member's new dollars and
// points as the server holds them.
bool AdjustMemberRemote(const std::string& Account, bool Dollars, Currency Change, Currency& NewDollars,
                        Currency& NewPoints, std::string& Error);
// The exact filter of one member on the server, by its number in any case.
std::string RemoteMemberFilter(const std::string& Account);
// The date prompt for a birthday, at the stored one (yyyymmdd) or twenty years ago; true
// with When set on OK.
bool AskBirthday(const std::string& Stored, TDateTime& When);
// The member copy as rows; empty when it does not exist.
std::vector<TMemberRow> ReadMemberCopy();

class TfFreqRemote : public TfZelChild {
    Q_OBJECT
public:
    explicit TfFreqRemote(QWidget* Owner = nullptr);
    TfFreqRemote(InPanel, QWidget* Host);
    ~TfFreqRemote() override;

    // Chooses the sale's shopper on the shopper server (the start-up's form, else one made
    // for the call): false when the dialog ended on a socket failure.
    static bool SelectShopper(QWidget* owner);
    bool RunSelectShopper();

    void OpenPage() override;
    void ClosePage() override;

    // The modal results.
    enum { kNone = 0, kOk = 1, kCancel = 2, kAbort = 3 };

    // Handlers.
    void CM_FindClick();
    void CM_ClearClick();
    void CM_SelectClick();
    void CM_DoneClick();
    void CM_AdvancedClick();
    void CM_ScanSelectClick();
    void CM_HistoryClick();
    void RzBitBtn1Click();          // "Receive Dollars"
    void btnEditClick(bool Add);
    void btnSaveClick();
    void btnAddDollarsClick();
    void btnAddPointsClick();
    void btnEditNumberClick();
    void DBEdit11Click();           // the birthday
    bool RefreshClubs();
    // Shows a page of the Advanced page control by its tab ("Search", "Filter", "Edit").
    bool ShowTab(QWidget* Tab);

    const std::vector<TMemberRow>& Rows() const { return FRows; }
    const std::string& ChosenAccount() const { return FChosen; }
    // The dialog has its result (it closes when its event loop next runs).
    bool Done() const { return FResult != kNone; }

    QStackedWidget* Book;
    QWidget *pAdvanced, *pBasic, *ClosePanel;
    QTabWidget* PC;
    QWidget *tsSearch, *tsFilter, *tsEdit;
    QLineEdit *ID_FAcc, *ID_FSurname, *ID_FFirst, *ID_FPhone;
    QPushButton *CM_Find, *CM_Clear;
    QTableWidget* Grid;
    QPushButton *btnEdit, *btnAdd;
    QPushButton *btnSave, *btnAddDollars, *btnAddPoints, *btnEditNumber;
    QComboBox* cbClub;
    QLabel *lPoints, *lDollars, *lSince, *lLastPurchase, *lExpiry;
    QPushButton *CM_History, *CM_Select, *CM_Done;
    QLineEdit* ID_ScanAccount;
    QLabel *lNotFound, *lCurrent;
    QPushButton *btnScanSelect, *btnScanCancel, *btnAdvanced, *RzBitBtn1;
    // The member's edit boxes by field name.
    std::vector<std::pair<std::string, QLineEdit*>> Edits;
    QLineEdit* EditFor(const std::string& Field) const;

signals:
    void Finished(int Result);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Build();
    void BuildAdvanced();
    void BuildBasic();
    void ShowBasic();
    void ShowAdvanced();
    void Finish(int Result);
    void FillGrid(int Current);
    void FillEdit();
    // The boxes into the row being edited; the refusals of what no table can hold, "" when none.
    std::string ReadEdit();
    void OnTabChanged(int Index);
    bool ReadMember(const std::string& Filter);
    int CurrentRow() const;
    bool Complete();   // the compulsory fields are there (else told)
    bool Save();
    void Adjust(bool Dollars, Currency Change);
    void Failed(const std::string& What);

    std::vector<TMemberRow> FRows;
    std::vector<std::pair<std::string, std::string>> FClubs;   // CLUB, CLUBDESC
    bool FCopyOpen = false;     // the member copy was read and not closed since
    std::string FChosen;        // the chosen account
    TMemberRow FEditRow;
    bool FEditing = false, FAppend = false;
    std::string FAppendKey;   // the new member's key, kept over its saves
    int FEditIndex = -1;
    int FResult = kNone;
    bool FModal = false;
    QWidget* FLastTab = nullptr;
    QSize FDesignSize;
};

// The start-up's instance (the first free-standing one made).
extern TfFreqRemote* fFreqRemote;
