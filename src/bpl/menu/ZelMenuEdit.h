#pragma once
// What the menu button editor does to the shared menu table beyond loading a menu: the
// menu list's rows, the title-record changes of the "Menus" page, the checks before a
// menu is deleted, and the save of a whole menu in one journalled run that refuses to
// overwrite a menu another terminal changed since it was loaded.
#include <string>
#include <vector>

#include "bpl/sale/ZelSalesScreenServices.h"
#include "common/Errors.h"

// The menu changed in the shared table since it was loaded.
class EMenuChanged : public EPosError {
public:
    using EPosError::EPosError;
};

// One row of the menu list.
struct TMenuRow {
    std::string Code;    // 5 digits
    std::string Name;
    int Min = 0;
    int Max = 0;
    std::string Flags;   // "64" for a main menu
};
inline constexpr const char* kMainMenuFlags = "64";
inline constexpr const char* kFirstMenu = "00001";

// The rows of the local copy's title records, in menu-number order.
std::vector<TMenuRow> LoadMenuRows();

// A new minimum above the maximum raises the maximum; a new maximum below the minimum
// lowers the minimum.
void LinkMinMax(int& Min, int& Max, bool MinChanged);

// Writes MIN, MAX and FLAGS of the menu's title record in the shared table ("00001" keeps
// "64" whatever Row says) and refreshes the local copy. Returns the flags written.
std::string WriteMenuLimits(const TMenuRow& Row);
// The first title record of the menu gets the name; the local copy is refreshed.
void RenameMenu(const std::string& Code, const std::string& Name);

// Why a menu cannot be deleted, empty when it can: a sub-menu button of its own that opens
// a menu, or other menus whose buttons open it (named).
std::string WhyMenuCannotGo(const std::string& Code);

// The menu's rows of the local copy (or of the shared table) as text, title first: what a
// save compares with the shared table.
std::vector<std::string> LocalMenuRows(const std::string& Code);
std::vector<std::string> SharedMenuRows(const std::string& Code);

// Saves the list (title first) as records "000", "001" ... of its menu in one journalled
// run ("MenuSave"): records past the end are deleted. The title record is locked and the
// menu's shared rows compared with Loaded first; EMenuChanged, with nothing written, when
// they differ. Loaded becomes the rows saved; the local copy is refreshed (when the
// program has a menu model).
void SaveMenuChecked(TPosMenuList& List, std::vector<std::string>& Loaded);
