#pragma once
// TfOffers "Offers Editor": the store's offers (offers.dbf), the item groups they apply to
// (OFF_NAME) and which items are in a group (the item's MIXMATCH). Docked in the setup
// navigator, or the main window of the "offers" command-line job. The sale engine reloads
// the offers when the page closes; the terminals are told of the items whose group changed.
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/setup/RecordHolds.h"
#include "ui/setup/Setup.h"
#include "ui/setup/TypedWrite.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;
class TDbfTable;

class TfOffers : public TfZelChild {
    Q_OBJECT
public:
    // Free-standing (the command-line job's main window).
    explicit TfOffers(QWidget* Owner = nullptr, TSetupLinksUi Links = {});
    ~TfOffers() override;
    // Docked in the setup navigator's host panel.
    TfOffers(InPanel, QWidget* Host, TSetupLinksUi Links);

    void OpenPage() override;
    void ClosePage() override;
    // Never modal: logs the call and answers cancel.
    int ShowModal();

    // --- rules for offers
    void cbOfferTypeChange(int Type);
    void EnableTypeControls();
    void CM_AddOfferClick();
    void CM_DeleteOfferClick();
    void DropUnusedGroup(const std::string& Id);
    void CheckSharedGroups();
    // Moves offers.dbf (posting an edit first) and shows the record; false when a rule refused.
    bool MoveTo(int Step);   // -2 first, -1 prior, 1 next, 2 last
    void ShowRecord();
    void FillOfferGrid();
    // The flag column (1 "VIP only", 2..8 SUN..SAT) of the offer row inverted and posted.
    void ToggleFlag(int Row, int Column);

    // --- item groups
    // The next candidate id from the pair (p, q); empty p gives a one-character id.
    static std::string NextGroupId(int& p, int& q);
    // A group id not in Used, searched from (p, q); EPosError "No free group id left" when
    // all 1,296 are taken.
    static std::string FreeGroupId(const std::set<std::string>& Used, int p, int q);
    void CM_NewPLUGroupClick();
    void CM_RenameGroupClick();
    void ChooseGroup(const std::string& Id);

    struct TCriterion {
        enum TKind { Mix, Department, Group, Caption, PluNumber } Kind = Mix;
        enum TMode { StartsWith, Contains, EndsWith } Mode = Contains;
        std::string Text;
    };
    void AddItems(const TCriterion& Criterion, bool Clear);
    void CM_SelClearClick();
    void SelectAll();
    void SortBy(int Column);
    void SlideSelector(bool In);

    // --- state
    std::string CurrentGroup;
    std::vector<std::string> ChangedItems;   // PLU numbers whose MIXMATCH this page changed
    std::vector<std::string> Departments, DepartmentNumbers, Groups, GroupNumbers;

    QTabWidget* Page;
    QWidget* tsOffers;
    QWidget* tsItems;
    QComboBox* cbOfferType;
    QStackedWidget* Book1;
    QComboBox* FirstPLUID;
    QComboBox* SecondPLUID;
    QPushButton* SecondSelect;
    QCheckBox* cbNoPrompt;
    QTableWidget* DBGrid1;
    QListWidget* PLUIDs;
    QTableWidget* PLUGrid;
    QWidget* PLUSelector;
    QComboBox* cbDepartment;
    QComboBox* cbGroup;
    QComboBox* cbCaptionMode;
    QLineEdit* edCaption;
    QComboBox* cbPluMode;
    QLineEdit* edPluNum;
    QCheckBox* cbSkipOther;
    QCheckBox* cbAutoHide;
    QWidget* pProcessing;
    QTimer* PLUSelTimer;
    int SlideStep = 0;

    // Touch entry: a click on a field of the type book opens the number prompt, one on a
    // selector text box the text prompt.
    void TouchNumber(QLineEdit* Edit);
    void TouchText(QLineEdit* Edit);

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    bool TouchScreen() const;
    void Build();
    void FillGroupSelectors();
    std::string GroupName(const std::string& Id) const;
    bool ItemTableReady();
    std::string StoreNumber() const;
    // A name for the OFFERNAME field of Table, asked with Title; "" when left or refused (told).
    std::string AskText(const std::string& Title, const std::string& Start, const std::string& Default, TDbfTable& Table);
    void NoteChanged(const std::string& PluNum);
    // Writes a value into the offer's edit; one its field refuses is kept out and held in
    // FRefused (told when its box is left, and before any post).
    // Refused: a refusal found before Text could be read (a typed character no table holds).
    void WriteField(const char* Field, const std::string& Text, const std::string& Refused = {});
    // Posts the offer's pending edit; a refused box is told (every one) and raises EAbort.
    void PostOffer();
    // The offer's type changed and what the new type does not use cleared (posted for the
    // first four types).
    void ChangeType(int Type);
    // The offer shown is known by its whole record as the file held it when shown or last
    // written here: another terminal may delete it or pack the table meanwhile.
    TShownRowCheck ShownOffer() const;
    // Posts the offer's edit while its record still holds it (EDbfRecordGone else).
    void PostShownOffer();
    // The offer shown is gone from its record: told, the edit dropped, the first offer shown.
    void OfferGone();
    // The group Id was deleted at another terminal: told (Said after what was lost) and
    // taken off the lists.
    void GroupGone(const std::string& Id, const std::string& Said);
    // The record of group Id locked, while it is there: EDbfRecordGone when it is not.
    uint32_t LockGroup(const std::string& Id);
    // The record of group Id deleted under its lock while it holds the group: EDbfRecordGone
    // when it is not there, EDbfLocked while another terminal holds it.
    void DeleteGroupRow(const std::string& Id);
    // What became of an item whose group the page set: Held while another terminal holds it,
    // Left when its group, as the file holds it under the item's lock, is not one to change.
    enum class TRegroup { Written, Left, Held };
    // The group of the item at Items' current record set to To, decided under the item's lock
    // on the record as the file holds it then: only while it is still item Plu and Takes its
    // group then (another terminal may have put it in a group meanwhile).
    TRegroup RegroupItem(TDbfTable& Items, const std::string& Plu, const std::string& To,
                         const std::function<bool(const std::string& Now)>& Takes);
    records::StoredRow FShown;
    std::map<std::string, std::string> FRefused;   // field -> its complaint
    TOwedWrites FOwed;   // what the boxes show and a held row has not taken yet
    bool FTelling = false;
    bool Editing() const;

    TSetupLinksUi FLinks;
    bool FShowing = false;
    bool FOpen = false;
    // The item table's view before the page opened it.
    bool FItemOpened = false, FItemFiltered = false;
    std::string FItemFilter, FItemIndex;
};
