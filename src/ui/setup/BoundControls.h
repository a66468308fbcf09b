#pragma once
// The values of the controls a settings binder's rows name, as the binder carries them:
// a check box "1"/"0", a combo box or a group of radio buttons its item index, an edit
// its text, a two-row grid the cells of its second row joined by Join.
#include <QString>
#include <string>
#include <string_view>

#include <functional>

class QWidget;
class QTabWidget;
class QTableWidget;

std::string BoundValue(const QWidget* Control);
void SetBoundValue(QWidget* Control, const std::string& Value);

// The cells of row 1 of a two-row grid, and the other way (missing parts give empty cells).
std::string GridRowText(const QTableWidget* Grid, const QString& Join);
void SetGridRowText(QTableWidget* Grid, const std::string& Text, const QString& Split);

// A stored field or setting without its leading and trailing blanks.
std::string TrimText(std::string_view Text);

// A setup page's font and size, and the tab control that fills it.
QTabWidget* SetupPageTabs(QWidget* Page, const char* PageName, const char* TabsName);
QWidget* AddSheet(QTabWidget* Tabs, const char* Name, const char* Caption);
// Runs a page's save with the page disabled; a failure is told ("Sorry") and raised again.
void SaveDisabled(QWidget* Page, const std::function<void()>& Save);

class TDbfTable;
// POSSETUP's first record, opened for one read or write and closed again whatever happens;
// one field of it trimmed, and one field written.
void WithPosSetup(const std::function<void(TDbfTable&)>& Use);
std::string PosSetupField(const char* Field);
void SetPosSetupField(const char* Field, const std::string& Value);

class QLineEdit;
struct TSetupLinksUi;
// Touch-screen entry into an edit: the keyboard's text prompt "Enter String" with the
// edit's length; for a number edit the number prompt "Enter Number", said again
// ("Number entered is too large, try again.") while the number is longer than the edit
// takes. False without touch-screen operation: the edit takes the click itself.
bool TouchTextEntry(const TSetupLinksUi& Links, QLineEdit* Edit);
bool TouchNumberEntry(const TSetupLinksUi& Links, QLineEdit* Edit);
