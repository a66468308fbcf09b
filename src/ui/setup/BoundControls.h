#pragma once
// The values of the controls a settings binder's rows name, as the binder carries them:
// a check box "1"/"0", a combo box or a group of radio buttons its item index, an edit
// its text, a two-row grid the cells of its second row joined by Join.
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include <exception>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/services/TypedText.h"
#include "ui/setup/TypedWrite.h"
#include <functional>
#include <optional>

class QWidget;
class QTabWidget;
class QTableWidget;

// A box's text read through TypedText: a page calls RefuseUntypable before it reads them.
std::string BoundValue(const QWidget* Control);
// Every bound box of Page (an edit, a memo, an editable list, a grid) holding a character
// Windows-1252 cannot hold, each named by its row's label: ESetupValue naming them all.
// A page calls it before it reads its boxes for a save, so nothing is written.
// Boxes (by name) the page reads beside its rows come with their labels.
void RefuseUntypable(const QWidget* Page, const TSettingsBinder& Binder,
                     const std::vector<std::pair<QString, std::string>>& Boxes = {});
// The same refusals of one box, "" when it holds none (a leave's check).
std::string UntypableComplaint(const QWidget* Box, const std::string& Label);
void SetBoundValue(QWidget* Control, const std::string& Value);

// The cells of row 1 of a two-row grid, and the other way (missing parts give empty cells).
std::string GridRowText(const QTableWidget* Grid, const QString& Join);
void SetGridRowText(QTableWidget* Grid, const std::string& Text, const QString& Split);

// A two-row grid whose second row's cells are stored as one setting of Width characters,
// joined by Join (ended by it too when Ends): the editor of each cell takes what the cell
// can hold (not Join, no line break, what the settings' code page holds, no more than the
// other cells leave of Width), refusing the rest by Label and the cell's title.
void CheckRowGridCells(QTableWidget* Grid, const QString& Label, const QString& Join, bool Ends, int Width);

// A stored field or setting without its leading and trailing blanks.
std::string TrimText(std::string_view Text);

// A setup page's font and size, and the tab control that fills it.
QTabWidget* SetupPageTabs(QWidget* Page, const char* PageName, const char* TabsName);
QWidget* AddSheet(QTabWidget* Tabs, const char* Name, const char* Caption);
// A tab control whose tabs would scroll beside the navigator: its tab bar gives way to
// buttons in Rows rows (inserted into Layout at At), each choosing its page. SyncTabRows
// places the buttons of the tabs shown, from the left; the strip keeps itself in step with
// the current tab, and a page calls it after showing or hiding a tab.
class QBoxLayout;
QWidget* TabRowsFor(QTabWidget* Tabs, QBoxLayout* Layout, int At, int Rows);
void SyncTabRows(QWidget* Strip, QTabWidget* Tabs);
// Runs a page's save with the page disabled; a failure is told ("Sorry") and raised again.
void SaveDisabled(QWidget* Page, const std::function<void()>& Save);
// A failure a page has told the operator already and raises again (the same object, with
// `throw;`): its holder does not tell it a second time.
void MarkTold(const std::exception& E);
bool WasTold(const std::exception& E);
// The refusal told as a box of Page was left ("" once the box holds what fits): the page's
// save refused for the same reason is not told again (the close stays refused).
void NoteBoxRefusal(QWidget* Page, const std::string& Told);
bool BoxRefusalTold(QWidget* Page, const std::string& Text);
// A page's save failure told unless it is the refusal told as its box was left.
void TellSaveFailure(QWidget* Page, const std::exception& E, const std::string& What);

class TSettingsBinder;
// Each edit of Page bound to a row of Binder checks its text when the operator leaves it:
// what the row refuses is told ("Sorry") and stays in the box for the operator to mend.
// The rows of one-line boxes refuse a line break (the on-screen keyboard can enter one).
// A bound spin box is named by its row and takes only what its row takes; a bound memo
// refuses at once what its row's field cannot hold.
void CheckEditsOnLeave(QWidget* Page, TSettingsBinder& Binder);

class TDbfTable;
// POSSETUP's first record, opened for one read or write and closed again whatever happens;
// one field of it trimmed, and one field written.
void WithPosSetup(const std::function<void(TDbfTable&)>& Use);
std::string PosSetupField(const char* Field);
// Value into Field through the checked write: EFieldValue naming Label, nothing written,
// when the field cannot hold it.
void SetPosSetupField(const char* Field, const std::string& Label, const std::string& Value);
// A binder row's check against POSSETUP's Field, its messages naming Label.
std::function<std::string(const std::string&)> PosSetupCheck(const char* Field, const std::string& Label);
// A binder row of one POSSETUP field: read trimmed, checked against the field, written
// through the checked write.
TBindRow PosSetupRow(std::string Control, std::string Label, const char* Field);

// A money box: an amount of money, not negative, at most 99999.99; the refusal names Label.
std::function<std::string(const std::string&)> MoneyCheck(const std::string& Label);
// The running totals' field (the names of tenders, cards and discounts); none without the
// data module.
std::optional<TFieldRule> TrSumRule(const char* Field);

class QLineEdit;
struct TSetupLinksUi;
// Touch-screen entry into an edit: the keyboard's text prompt "Enter String" with the
// edit's length; for a number edit the number prompt "Enter Number", said again
// ("Number entered is too large, try again.") while the number is longer than the edit
// takes. False without touch-screen operation: the edit takes the click itself.
bool TouchTextEntry(const TSetupLinksUi& Links, QLineEdit* Edit);
bool TouchNumberEntry(const TSetupLinksUi& Links, QLineEdit* Edit);
// A folder chosen in the folder dialog, shown whole in its box: the box's length limits
// what is typed, and a path cut to it would name another folder. The save checks it
// against the field that stores it.
void ShowChosenFolder(QLineEdit* Edit, const std::string& Folder);

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;

// Makes a setup page's controls, each named for its binder row.
struct TControlBuild {
    QWidget* Page;
    template <class W> W* Named(W* w, const QString& name) {
        w->setObjectName(name);
        return w;
    }
    QCheckBox* Check(const QString& name, const QString& label);
    QComboBox* Combo(const QString& name, const QStringList& items);
    // len 0: no limit; width 0: the layout's width
    QLineEdit* Edit(const QString& name, int len, int width = 0);
    QSpinBox* Spin(const QString& name, int lo, int hi);
    // A group of radio buttons whose value is the index of the checked one.
    QGroupBox* Radios(const QString& name, const QString& title, const QStringList& items);
    QLabel* Wrapped(const QString& text);
};
