/*
 * Runs a modal order dialog over the BUYLIST table: ShowSupplies opens the table, Fill copies its
 * records into the grid, and the table stays open until the dialog ends. Grid cells carry the
 * record number and the ITEM value read at that time, so a click can find its record again and
 * confirm it before writing. Clicks do not type into the grid; they ask through PosGlobals, write
 * the record and then redraw the cell from the field. Printing and mailing take their lines from
 * the table itself, so they see what was posted. The ITEM column opens for changes only after the
 * supplier email has been entered through a key combination.
 */
#include "ui/setup/Supplies.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelSendMail.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/setup/ZelItemEdit.h"
#include "bpl/setup/ZelSupplies.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/setup/RecordHolds.h"
#include "ui/setup/TypedWrite.h"
#include "ui/shell/KeyEntryModel.h"

namespace {
// Without PosGlobals the message is dropped, so callers must not rely on it having been seen.
void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
// Field names indexed by grid column, so the order must match the header labels and the tests for
// column 1, which mean ITEM.
const char* const kColumns[] = {"QTY", "ITEM"};
// A row's item as the file held it when shown: the row is known by it once the record is locked.
constexpr int kShownItem = Qt::UserRole + 1;
} // namespace

TfSuppliesForm::TfSuppliesForm(QWidget* Owner) : QDialog(Owner) {
    setObjectName("fSupplies");
    setWindowTitle("Order Supplies");
    resize(560, 420);
    auto* l = new QVBoxLayout(this);
    auto* a = new QLabel("Enter the quantity of each item you require and email/fax to your supplier.", this);
    a->setWordWrap(true);
    l->addWidget(a);
    Grid1 = new QTableWidget(0, 2, this);
    Grid1->setObjectName("Grid1");
    Grid1->setHorizontalHeaderLabels({"Qty", "Order Item"});
    Grid1->setColumnWidth(0, 64);
    Grid1->setColumnWidth(1, 402);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->setVisible(false);
    // In-place editing is off so that a change can only go through Grid1CellClick, with its checks
    // and record lock.
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(Grid1, &QTableWidget::cellClicked, this, [this](int r, int c) { Grid1CellClick(r, c); });
    l->addWidget(Grid1, 1);
    auto* b = new QLabel("Your supplier will phone you back to confirm the order and prices.", this);
    b->setWordWrap(true);
    l->addWidget(b);
    auto* row = new QHBoxLayout;
    row->addStretch();
    CM_Print = new QPushButton("&Print", this);
    CM_Print->setObjectName("CM_Print");
    CM_Email = new QPushButton("&Email", this);
    CM_Email->setObjectName("CM_Email");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    for (QPushButton* p : {CM_Print, CM_Email, btnClose}) row->addWidget(p);
    connect(CM_Print, &QPushButton::clicked, this, [this] { CM_PrintClick(); });
    connect(CM_Email, &QPushButton::clicked, this, [this] { CM_EmailClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    l->addLayout(row);
}

bool TfSuppliesForm::OpenList() {
    if (!DM) return false;
    TDMTable& t = DM->tBuyList;
    std::string found;
    if (!FindFileNoCase(PosGlobals ? PosGlobals->DataPath() : std::string(), "BUYLIST.DBF", found)) {
        Say("Can't find the BuyList table", "Critical error");
        return false;
    }
    // A table that is already open is used as it stands, but CloseList will close it all the same.
    if (!t.Active()) t.Open();
    Fill();
    return true;
}

void TfSuppliesForm::CloseList() {
    if (DM && DM->tBuyList.Active()) DM->tBuyList.Close();
}

// CloseList comes after the handlers, so an exception from filling or from the dialog still closes
// the table. EAbort ends the form without a message; other errors are told first.
void TfSuppliesForm::ShowSupplies() {
    try {
        if (!OpenList()) return;
        exec();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Say(FailureText(e, "The supplies", "read"), "Order Supplies");
    }
    CloseList();
}

// Grid rows and record numbers drift apart because deleted records are skipped: with records 1, 2
// (deleted) and 3, grid row 1 shows record 3. That is why the number is stored in the cells
// instead of being worked out from the row.
void TfSuppliesForm::Fill() {
    TDMTable& t = DM->tBuyList;
    Grid1->setRowCount(0);
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.Deleted()) continue;
        const int r = Grid1->rowCount();
        Grid1->insertRow(r);
        // Kept as the field gives it, without the trimming and conversion of the displayed text,
        // because it is later compared with the record and not with the screen.
        const QByteArray shown = QByteArray::fromStdString(t.FieldByName("ITEM").AsString());
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(AnsiToQ(TrimmedText(t.FieldByName(kColumns[c]).AsString())));
            item->setData(Qt::UserRole, static_cast<qulonglong>(t.RecNo()));
            item->setData(kShownItem, shown);
            // read-only columns on the button face
            if (c == 1 && !FItemEditable) item->setBackground(palette().button());
            Grid1->setItem(r, c, item);
        }
    }
}

// Moves the table to the clicked row's record, asks for a value, and writes it in the order check,
// lock, confirm, post. The cell is touched only after the write has succeeded.
void TfSuppliesForm::Grid1CellClick(int Row, int Column) {
    if (Column == 1 && !FItemEditable) {
        Say("This column is readonly", "Sorry");
        return;
    }
    QTableWidgetItem* cell = Grid1->item(Row, Column);
    if (!cell || !PosGlobals) return;
    TDMTable& t = DM->tBuyList;
    TDbfField& f = t.FieldByName(kColumns[Column]);
    // A numeric field without decimals gets the number pad. One with decimals, say N with 2, gets
    // the text keyboard and so needs the parse check further down; a character field skips that
    // check.
    const bool whole = (f.DataType() == 'N' || f.DataType() == 'F') && f.Decimals() == 0;
    try {
        t.GoTo(static_cast<uint32_t>(cell->data(Qt::UserRole).toULongLong()));   // cut off the file by a pack: told below
        AskUntilWritten(
            "The order list", whole ? std::string() : TrimmedText(f.AsString()),
            [&](const std::string& Start) {
                // the digits as typed: a fraction is refused by the check below, never rounded
                if (whole) {
                    // The first time round Start is empty and the pad opens on the stored
                    // quantity; on a repeat Start holds the earlier entry, which replaces it.
                    Currency now = f.AsCurrency();
                    if (!Start.empty()) Currency::TryParse(Start, now);   // not stored: the pad's start
                    return FloatFieldText(PosGlobals->KeyBoardFloat(now, false, "Enter Quantity"));
                }
                return PosGlobals->KeyBoardText(Start, f.Size(), "Enter String", true);
            },
            [&](const std::string& Value) {
                // Only receives the result of the parse; what gets stored is the text in Value.
                Currency check;
                if (!whole && (f.DataType() == 'N' || f.DataType() == 'F') && !Currency::TryParse(Value, check)) {
                    Say("'" + Value + "' is not a valid number", "Sorry");
                    throw EAbort();
                }
                // An empty complaint means the value fits the field's rule. Both refusals are
                // thrown before the row is put in edit, so there is nothing to cancel.
                if (const std::string c = FieldComplaint(QToAnsi(Grid1->horizontalHeaderItem(Column)->text()), FieldRuleOf(t, kColumns[Column]), Value);   // not typed: the column's heading
                    !c.empty()) {
                    Say(c, "Sorry");
                    throw EAbort();
                }
                EditShownRow(t);   // another terminal holding the row: told, and asked again with what was typed
                // From here the row is in edit, so any failure must cancel it before passing on,
                // or the record would stay in edit after the click. The confirmation has to follow
                // the lock: made earlier, it could be outdated by the time of the post.
                try {
                    // a pack at another terminal may have put another item at this record
                    records::EnsureRecordHolds(t, t.RecNo(), "ITEM", cell->data(kShownItem).toByteArray().toStdString());
                    f.SetAsString(Value);   // checked above
                    t.Post();
                } catch (...) {
                    t.Cancel();
                    throw;
                }
            },
            [](const std::string& Said) { Say(Said, "POS"); });
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        Say(WriteFailure("The order list", e), "Sorry");
        // The grid may no longer match the file, so it is read again. This destroys the old items,
        // including the one cell points to, hence the return straight after.
        Fill();
        return;
    }
    // Read back from the field, so the cell shows the value in its stored form and not as typed.
    cell->setText(AnsiToQ(TrimmedText(f.AsString())));
    // Both cells of the row remember the item. If either kept the old name, the next click on it
    // would be taken for a record that now holds something else.
    if (Column == 1)
        for (int c = 0; c < 2; ++c)
            if (QTableWidgetItem* i = Grid1->item(Row, c)) i->setData(kShownItem, QByteArray::fromStdString(f.AsString()));
}

void TfSuppliesForm::CM_PrintClick() {
    TDMTable& t = DM->tBuyList;
    if (!SupplyOrderHasItems(t)) return;
    std::string text;
    // Each line is ended by a line break, the last one too: two lines a and b give "a\r\nb\r\n".
    for (const auto& l : SupplyOrderLines(t)) text += l + "\r\n";
    if (TPosPrinter* p = PosGlobals ? PosGlobals->GetPosPrinter() : nullptr) p->PrintText(text, false, false);
}

void TfSuppliesForm::CM_EmailClick() {
    // Trimmed first, so a setting of blanks counts as not configured.
    const std::string to = Ini ? TrimmedText(Ini->Supplies.GetValue()) : std::string();
    if (to.empty()) {
        Say("The supplier email is not configured properly\r\nPlease contact your supplier manually", "Sorry");
        return;
    }
    TDMTable& t = DM->tBuyList;
    if (!SupplyOrderHasItems(t)) return;
    std::string body;
    const auto lines = SupplyOrderLines(t);
    // The break goes between lines only: a and b give "a\r\nb", with none at the end.
    for (size_t i = 0; i < lines.size(); ++i) body += (i ? "\r\n" : "") + lines[i];
    SendReportMail(to, "", body);
}

// Shift+Alt+E asks for the supplier email and, once it is stored, unlocks the item column for as
// long as this form exists. Cancelling, a refused value or a failed write leaves the column as it
// was. Other keys go on to QDialog.
void TfSuppliesForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_E && (e->modifiers() & Qt::ShiftModifier) && (e->modifiers() & Qt::AltModifier)) {
        if (!PosGlobals || !Ini) return;
        try {
            const std::string now = Ini->Supplies.GetValue();
            const std::string answer = TrimmedText(PosGlobals->KeyBoardText(now, 80, "Please enter your supplier email", true));
            // kept in the settings' VALUE: what it cannot hold is refused, never changed
            if (const std::string c = FieldComplaint("Supplier email", SettingRule(TDBFIni::kValueWidth), answer); !c.empty()) {
                Say(c, "Sorry");
                return;
            }
            Ini->Supplies.SetValue(answer);   // checked above
        } catch (const EAbort&) {
            return;
        } catch (const std::exception& e) {
            Say(WriteFailure("The supplier email", e), "Sorry");
            return;
        }
        FItemEditable = true;
        // Redraws the item cells without the read-only background.
        Fill();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The caller owns the form, yet Owner is also its Qt parent and deletes its children, so the
// returned pointer must be let go before Owner is destroyed.
std::unique_ptr<TfSupplies> MakeSuppliesForm(QWidget* Owner) { return std::make_unique<TfSuppliesForm>(Owner); }
