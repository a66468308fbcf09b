/*
 * Gives pages that browse a table their navigator buttons, the release of the table and a grid
 * tied to its records. TRecordGrid keeps record numbers, keys and kinds in lists parallel to the
 * grid rows; Fill builds them, and moving, posting and deleting use them to confirm that a record
 * is still the one shown. Moving to another row posts the pending change first, so a failed post
 * also stops the move. TableAction can wrap such steps, cancelling what is pending and telling
 * errors.
 */
#include "ui/setup/TablePages.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTableWidget>

#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/FailureText.h"
#include "ui/setup/RecordHolds.h"
#include "ui/setup/TypedWrite.h"

// The caption serves as button text, object name and argument: "First" becomes navFirst and calls
// OnClick with "First".
void AddNavigatorButtons(QWidget* Page, QBoxLayout* Row, std::initializer_list<const char*> Captions,
                         std::function<void(const QString&)> OnClick) {
    for (const char* c : Captions) {
        auto* btn = new QPushButton(c, Page);
        btn->setObjectName(QString("nav") + c);
        // Clicking a button leaves the keyboard focus where it was.
        btn->setFocusPolicy(Qt::NoFocus);
        // a row of eight beside the navigator's columns: narrower than the style's least
        btn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        btn->setMinimumWidth(btn->fontMetrics().horizontalAdvance(btn->text()) + 16);
        const QString caption = c;
        // OnClick and the caption are captured by value because the clicks come after this
        // function has returned. With Page as context, the connection ends when the page is
        // destroyed.
        QObject::connect(btn, &QPushButton::clicked, Page, [OnClick, caption] { OnClick(caption); });
        Row->addWidget(btn);
    }
}

void ReleaseTable(TDMTable& Table, bool KeepFilter) {
    if (Table.Active()) {
        // The pending change is cancelled while the table is still open; the filter below is
        // cleared even if the table was closed already.
        if (Table.State() != TDataSetState::Browse) Table.Cancel();
        Table.Close();
    }
    if (!KeepFilter) Table.SetFiltered(false);
}

void PostPending(TDMTable& Table) {
    if (Table.Active() && Table.State() != TDataSetState::Browse) Table.Post();
}

void ReleaseTableQuietly(TDMTable& Table, bool KeepFilter) noexcept {
    try {
        ReleaseTable(Table, KeepFilter);
    } catch (const std::exception&) {
        // freeing never raises; ClosePage told already
    }
}

// The state is tested before cancelling because Action may have cancelled already, as PostShown
// does for a lost record. The cancel comes before the message, so no change stays pending while
// the message is open.
void TableAction(TDMTable& Table, const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EAbort&) {
        if (Table.State() != TDataSetState::Browse) Table.Cancel();
    } catch (const std::exception& e) {
        if (Table.State() != TDataSetState::Browse) Table.Cancel();
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The change", "saved"), "POS");
    }
}

// The field names are kept as pointers, not copied, so they must outlive the grid, as string
// literals do.
TRecordGrid::TRecordGrid(QTableWidget* Grid, const char* KeyField, const char* KindField)
    : FGrid(Grid), FKeyField(KeyField), FKindField(KindField) {
    if (!Grid) return;
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TRecordGrid::Fill(TDMTable& Table, const std::function<QStringList()>& Cells) {
    FRecNos.clear();
    FKeys.clear();
    FKinds.clear();
    FGrid->setRowCount(0);
    if (!Table.Active()) return;
    // 0 stands for no current record, in which case the first row is chosen after the scan.
    const uint32_t current = Table.OnRecord() ? Table.RecNo() : 0;
    int currentRow = -1;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        // Count() is still the index of the row about to be added. With records 4, 7 and 9 shown
        // and 7 current, currentRow becomes 1, and the table returns to 7 after the scan.
        if (Table.RecNo() == current) currentRow = Count();
        FRecNos.push_back(Table.RecNo());
        FKeys.push_back(Table.FieldByName(FKeyField).AsString());
        FKinds.push_back(FKindField ? Table.FieldByName(FKindField).AsString() : std::string());
        const int row = FGrid->rowCount();
        FGrid->insertRow(row);
        // Cells reads the current record, so it has to be called while the scan stands on it.
        const QStringList cells = Cells();
        for (int c = 0; c < cells.size(); ++c) FGrid->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    const int row = currentRow < 0 ? 0 : currentRow;
    if (row < Count()) Table.GoTo(FRecNos[size_t(row)]);   // off the end the scan left
    GoToRow(Table, row);
}

// An insert passes because it has no shown row to compare with. Where a kind field is given it is
// checked along with the key, since the key alone does not identify a row there.
void TRecordGrid::EnsureShown(TDMTable& Table) const {
    if (!Table.Active() || Table.RecNo() == 0 || Table.State() == TDataSetState::Insert) return;
    for (size_t i = 0; i < FRecNos.size(); ++i)
        if (FRecNos[i] == Table.RecNo()) {
            if (FKindField)
                records::EnsureRecordHolds(Table, FRecNos[i], {{FKindField, FKinds[i]}, {FKeyField, FKeys[i]}});
            else
                records::EnsureRecordHolds(Table, FRecNos[i], FKeyField, FKeys[i]);
            return;
        }
}

void TRecordGrid::PostShown(TDMTable& Table) {
    if (!Table.Active() || Table.State() == TDataSetState::Browse) return;
    try {
        EnsureShown(Table);
    } catch (const EDbfRecordGone&) {
        // Only a lost record drops the change here; any other error leaves it pending for the
        // caller to handle.
        Table.Cancel();
        throw;
    }
    Table.Post();
    // The key may be what was edited. If it went from 5 to 8 and the list kept 5, the next check
    // would take the record for a different one.
    for (size_t i = 0; i < FRecNos.size(); ++i)
        if (FRecNos[i] == Table.RecNo()) FKeys[i] = Table.FieldByName(FKeyField).AsString();   // its own change
}

void TRecordGrid::GoToRow(TDMTable& Table, int Row) {
    if (Row < 0 || Row >= Count()) return;
    const uint32_t rec = FRecNos[size_t(Row)];
    // When the table already stands on the record, only the selection moves and a pending edit
    // stays open. An insert is posted in any case.
    if (!Table.OnRecord() || Table.RecNo() != rec || Table.State() == TDataSetState::Insert) {
        PostShown(Table);
        Table.GoTo(rec);
    }
    FGrid->setCurrentCell(Row, 0);
}

// With no row selected, row is -1: Next then goes to row 0, while Prior asks for -2, which GoToRow
// ignores.
void TRecordGrid::Navigate(TDMTable& Table, const QString& Button) {
    const int row = FGrid->currentRow();
    if (Button == "First") GoToRow(Table, 0);
    else if (Button == "Prior") GoToRow(Table, row - 1);
    else if (Button == "Next") GoToRow(Table, row + 1);
    else if (Button == "Last") GoToRow(Table, Count() - 1);
    else if (Button == "Delete" && row >= 0) {
        // Puts the table on the selected record first, so that the check and the deletion concern
        // that row.
        GoToRow(Table, row);
        DeleteShownRow(Table, [this, &Table](TDbfTable&, uint32_t) { EnsureShown(Table); });
    } else if (Button == "Post") PostShown(Table);
    else if (Button == "Cancel" && Table.State() != TDataSetState::Browse) Table.Cancel();
}
