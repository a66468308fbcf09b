/*
 * Shows the variants of one item in a grid, either to edit them or to choose the one being sold;
 * ShowMatrix settles which for each showing. FRows matches the grid row for row, so a handler
 * turns a grid row into a TVariant and goes to its RecNo in the PluSub table. Deleting and
 * changing also pass a check that the record still holds that variant. After these edits Reload
 * rebuilds FRows and the grid from the table. A sale leaves its result in SelectedId and
 * SelectedText. ShowMatrix opens the table and closes it once the modal loop has ended.
 */
#include "ui/setup/Matrix.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/setup/RecordHolds.h"
#include "ui/setup/TypedWrite.h"
#include "ui/setup/PLUEdit.h"

namespace {
// The first of three consecutive settings; ShowMatrix reads 127, 128 and 129 as the titles of the
// value columns.
constexpr TSettingId kFashionOpt1 = 127;
constexpr int kValueWidth = 99, kOnHandWidth = 75;

TDbfTable& PluSub() {
    if (!DM) throw EPosError("The data module is not open");
    return DM->tPluSub;
}

// A variant is known by its item and id: another terminal may delete it, or pack the table
// so that another variant sits at its record.
TShownRowCheck Variant(const std::string& PluNum, int Id) {
    // Both values are captured by copy, so the check does not depend on the row in FRows it was
    // made from.
    return [PluNum, Id](TDbfTable& t, uint32_t Rec) {
        records::EnsureRecordHolds(t, Rec, {{"PLUNUM", PadPluNum(PluNum)}, {"ID", std::to_string(Id)}});
    };
}

} // namespace

TfMatrix::TfMatrix(QWidget* Parent) : QDialog(Parent) {
    setObjectName("fMatrix");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 12);
    lName = new QLabel(this);
    lName->setObjectName("lName");
    lName->setAlignment(Qt::AlignCenter);
    QFont f = lName->font();
    f.setPointSize(14);
    f.setBold(true);
    lName->setFont(f);
    lName->setMinimumHeight(40);
    v->addWidget(lName);
    v->addSpacing(14);   // room for the frame round the name
    Navigator = new QWidget(this);
    auto* n = new QHBoxLayout(Navigator);
    n->setContentsMargins(0, 0, 0, 0);
    btnInsert = new QPushButton("Insert", Navigator);
    btnDelete = new QPushButton("Delete", Navigator);
    auto* post = new QPushButton("Post", Navigator);
    auto* cancel = new QPushButton("Cancel", Navigator);
    post->setEnabled(false);     // every change is posted at once
    cancel->setEnabled(false);
    for (QPushButton* b : {btnInsert, btnDelete, post, cancel}) n->addWidget(b);
    v->addWidget(Navigator);
    Grid = new QTableWidget(0, 4, this);
    Grid->setObjectName("Grid");
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(50);
    // Cells are not edited in place; CellClicked asks for the value through PosGlobals and writes
    // it to the table.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setColumnWidth(0, kValueWidth);
    Grid->setColumnWidth(1, kValueWidth);
    Grid->setColumnWidth(2, kValueWidth);
    Grid->setColumnWidth(3, kOnHandWidth);
    v->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    btnSell = new QPushButton("Sell", this);
    btnSell->setObjectName("btnSell");
    btnSell->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnSell, btnCancel}) {
        b->setMinimumHeight(44);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(btnInsert, &QPushButton::clicked, this, [this] { InsertClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnSell, &QPushButton::clicked, this, [this] { SellClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(Grid, &QTableWidget::cellClicked, this, [this](int r, int c) { CellClicked(r, c); });
}

TfMatrix::~TfMatrix() { CloseTable(); }

// Does nothing when DM is null or the table is already closed, so both ShowMatrix and the
// destructor can call it.
void TfMatrix::CloseTable() {
    if (DM && DM->tPluSub.Active()) DM->tPluSub.Close();
}

void TfMatrix::ShowMatrix(const std::string& PluNumber, const std::string& ItemName) {
    FPluNum = PluNumber;
    // An existing item editor means editing. The flag is kept because CellClicked ignores clicks
    // without it.
    FEditing = fPLUEdit != nullptr;
    setWindowTitle(AnsiToQ(TrimmedText(PluNumber)));
    lName->setText(AnsiToQ(ItemName));
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        const std::string t = Ini ? Ini->ReadStringSetting(kFashionOpt1 + i) : std::string();
        titles << AnsiToQ(t);
    }
    titles << "On Hand";
    Grid->setHorizontalHeaderLabels(titles);
    TDbfTable& t = PluSub();
    // An already open table is closed first, so each showing starts from a fresh open.
    if (t.Active()) t.Close();
    t.Open();
    Reload(0);
    btnSell->setVisible(!FEditing);
    Navigator->setVisible(FEditing);
    btnCancel->setText(FEditing ? "Close" : "Cancel");
    // This comes to 48 + 297 + 75 + 24 = 444. Editing uses max(444, 420) = 444; selling hides the
    // On Hand column and uses max(369, 360) = 369.
    const int width = 48 + 3 * kValueWidth + kOnHandWidth + 24;
    // An editor is shown even with no variants, so that the first can be added. For a sale without
    // variants neither branch runs and the form does not appear.
    if (FEditing) {
        resize(std::max(width, 420), 460);
        exec();
    } else if (!FRows.empty()) {
        Grid->setColumnHidden(3, true);
        Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        Grid->setSelectionMode(QAbstractItemView::SingleSelection);
        // The first row is selected beforehand, so Sell has a variant to work on without a click.
        Grid->selectRow(0);
        resize(std::max(width - kOnHandWidth, 360), 460);
        exec();
    }
    CloseTable();
}

// CurrentRow is only a wish and is clamped to the rows that exist. After the last of three rows is
// deleted, 2 becomes 1; with no rows left no cell is made current.
void TfMatrix::Reload(int CurrentRow) {
    FRows = LoadVariants(PluSub(), FPluNum);
    Grid->setRowCount(static_cast<int>(FRows.size()));
    for (int r = 0; r < static_cast<int>(FRows.size()); ++r) {
        const TVariant& v = FRows[static_cast<size_t>(r)];
        // Stock is compared with its own whole part to choose the decimals: 5 is shown with none,
        // 2.5 with three.
        const QString cells[] = {AnsiToQ(v.Val1), AnsiToQ(v.Val2), AnsiToQ(v.Val3),
                                 AnsiToQ(v.OnHand.ToString(v.OnHand == Currency(static_cast<int>(v.OnHand.Trunc())) ? 0 : 3))};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            // The grid takes ownership of the item and deletes the one it replaces.
            Grid->setItem(r, c, item);
        }
    }
    if (!FRows.empty()) Grid->setCurrentCell(std::clamp(CurrentRow, 0, static_cast<int>(FRows.size()) - 1), 0);
}

void TfMatrix::InsertClick() {
    try {
        AddVariant(PluSub(), FPluNum);
        // The size is read before Reload refills FRows. With three rows it passes 3, which is the
        // index of the last row once there are four.
        Reload(static_cast<int>(FRows.size()));
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The variant", "added"), "Error");
    }
}

void TfMatrix::DeleteClick() {
    const int r = Grid->currentRow();
    // currentRow() is -1 when no cell is current.
    if (r < 0 || r >= static_cast<int>(FRows.size())) return;
    TDbfTable& t = PluSub();
    try {
        const TVariant& v = FRows[static_cast<size_t>(r)];
        // The table must stand at the variant's record before the delete; the check then guards
        // against that record now holding something else.
        t.GoTo(v.RecNo);
        DeleteShownRow(t, Variant(FPluNum, v.Id));
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The variant", "deleted"), "Error");
    }
    // Runs after a failure too, so the grid shows what the table holds now. The same index lands
    // on the row that followed the deleted one.
    Reload(r);
}

namespace {
// A typed value into the variant's row through the checked write; a refusal is told.
void WriteTyped(TDbfTable& t, const char* Field, const std::string& Label, const std::string& Value,
                const TShownRowCheck& Holds) {
    TCheckedWrite w(t);
    w.Set(Field, Label, Value);
    // A refused value is told and ends here without an exception, before anything is posted;
    // CellClicked then goes on to its Reload, which puts the old value back in view.
    if (!w.Ok()) {
        if (PosGlobals) PosGlobals->MessageOk(w.Message(), "Sorry");
        return;
    }
    PostShownRow(t, [&] { w.Store(); }, Holds);
}
} // namespace

void TfMatrix::CellClicked(int Row, int Column) {
    if (!FEditing || !PosGlobals || Row < 0 || Row >= static_cast<int>(FRows.size())) return;
    // A copy, because the record number and id of the clicked row are still needed after the
    // prompt returns.
    const TVariant v = FRows[static_cast<size_t>(Row)];
    TDbfTable& t = PluSub();
    try {
        if (Column == 3) {
            const Currency n = PosGlobals->KeyBoardFloat(v.OnHand, false, "Enter Number");
            // The table is positioned after the prompt, so that nothing done while the user types
            // can move it before the write.
            t.GoTo(v.RecNo);
            WriteTyped(t, "ONHAND", "On Hand", n.ToString(4), Variant(FPluNum, v.Id));
        } else {
            // Column 0 is VAL1 and the label counts from one, so a click in column 1 changes VAL2
            // and a refusal speaks of "Option 2".
            const char* field = Column == 0 ? "VAL1" : Column == 1 ? "VAL2" : "VAL3";
            const std::string& was = Column == 0 ? v.Val1 : Column == 1 ? v.Val2 : v.Val3;
            const std::string s = PosGlobals->KeyBoardText(was, FieldPromptWidth(t, field), "Enter String", true);
            t.GoTo(v.RecNo);
            WriteTyped(t, field, "Option " + std::to_string(Column + 1), s, Variant(FPluNum, v.Id));
        }
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        PosGlobals->MessageOk(WriteFailure("The variant", e), "Error");
    }
    // Reached after a cancelled prompt, a refusal or a failure as well, and keeps the clicked row
    // current.
    Reload(Row);
}

void TfMatrix::SellClick() {
    const int r = Grid->currentRow();
    if (r < 0 || r >= static_cast<int>(FRows.size())) return;
    const TVariant& v = FRows[static_cast<size_t>(r)];
    // Set before the stock is touched, so a failed update is reported but the chosen variant is
    // still returned.
    SelectedId = v.Id;
    SelectedText = VariantText(v.Val1, v.Val2, v.Val3);
    try {
        PluSub().GoTo(v.RecNo);
        DM->UpdatePluSubOnHand(FPluNum, v.Id, Currency(1));
    } catch (const std::exception& e) {   // the selection still stands
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The variant's stock", "updated"), "Error");
    }
    accept();
}

// Closes through accept(), so a cancel is told by SelectedId being -1 and not by the dialog's
// result, which ShowMatrix does not look at. The same button reads "Close" while editing.
void TfMatrix::CancelClick() {
    SelectedId = -1;
    accept();
}

void TfMatrix::paintEvent(QPaintEvent* e) {
    // The base paints first so that the frame ends up on top.
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    // The frame reaches 8 pixels above and below the label. With the label at 16 and 40 high it
    // runs from 8 to 64, inside the top margin and the spacing left in the constructor; changing
    // either may make it touch its neighbours.
    const QRect l = lName->geometry();
    p.drawRoundedRect(QRect(16, l.top() - 8, width() - 32, l.height() + 16), 15, 15);
}
