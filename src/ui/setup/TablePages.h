#pragma once
// What the setup pages over a shared table have in common: their row of navigator buttons
// and letting go of the table when they close.
#include <QString>
#include <functional>
#include <initializer_list>

class QBoxLayout;
class QWidget;
class TDMTable;

// Buttons named "nav" + caption, added to Row, each calling OnClick with its caption.
void AddNavigatorButtons(QWidget* Page, QBoxLayout* Row, std::initializer_list<const char*> Captions,
                         std::function<void(const QString&)> OnClick);
// Drops an unposted edit, closes the table and turns its filter off, unless the filter
// is the view's own (the department and group views of the running totals).
void ReleaseTable(TDMTable& Table, bool KeepFilter = false);
// The same from a destructor: never raises.
void ReleaseTableQuietly(TDMTable& Table, bool KeepFilter = false) noexcept;
// Posts the table's pending insert or edit.
void PostPending(TDMTable& Table);
