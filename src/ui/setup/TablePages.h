#pragma once
// What the setup pages over a shared table have in common: their row of navigator buttons
// and letting go of the table when they close.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QBoxLayout;
class QTableWidget;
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

// Runs a navigator action on Table: a refusal (EAbort) or an error cancels the pending
// change, and an error is told ("POS").
void TableAction(TDMTable& Table, const std::function<void()>& Action);

// A grid showing the visible records of a table, one row each. A row is known by its
// record number and its key; before a record is written or deleted, the grid confirms the
// file still holds the row shown there (another terminal may have deleted it, or packed the
// table so that another row sits at that number): EDbfRecordGone, nothing written, if not.
class TRecordGrid {
public:
    // A grid of whole rows, chosen one at a time, edited only through the page's prompts;
    // KeyField names a row among those shown; KindField, where given, the kind of row it is
    // in a table holding several (the totals table's departments and groups share numbers).
    TRecordGrid(QTableWidget* Grid, const char* KeyField, const char* KindField = nullptr);
    // Refills the rows (Cells: the current record's texts), staying on the current record.
    void Fill(TDMTable& Table, const std::function<QStringList()>& Cells);
    // Posts a pending change and goes to the row's record; rows outside do nothing.
    void GoToRow(TDMTable& Table, int Row);
    // The navigator's First, Prior, Next, Last, Delete, Post and Cancel.
    void Navigate(TDMTable& Table, const QString& Button);
    // EDbfRecordGone unless the current record, as the file holds it now, is the row shown
    // (a record not shown passes); for a page's own write, once the record is in edit.
    void EnsureShown(TDMTable& Table) const;
    // Posts a pending change of the row shown; a record that no longer holds it drops the
    // change and throws EDbfRecordGone.
    void PostShown(TDMTable& Table);
    int Count() const { return int(FRecNos.size()); }

private:
    QTableWidget* FGrid;
    const char* FKeyField;
    const char* FKindField;
    std::vector<uint32_t> FRecNos;
    std::vector<std::string> FKeys, FKinds;
};
