/*
 * Edits the two warranty details of the sale's lines in a grid, where grid row i is sale line i
 * and row 0 holds the headings. Execute fills the grid, runs the dialog and copies columns 2 and 3
 * back into the sale when it is accepted. A detail is changed either in place or, on a touch
 * screen, through the prompt of CellSelected. Both ways are held to the same DetailRule, the
 * prompt at once and typing in place when Done is pressed.
 */
#include "ui/sale/Warranty.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "dbf/DbfTable.h"
#include "ui/sale/DialogLook.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"

namespace {

// Execute works out the dialog's height from this too, so the grid's rows and that sum stay in
// step.
constexpr int kRowHeight = 36;

// The store's names of the two warranty fields (K7SETUP WARRANTY1, WARRANTY2).
std::pair<std::string, std::string> WarrantyNames() {
    // Both names start empty and stay so when the table cannot be read or has no record;
    // DetailLabel then supplies a name of its own.
    std::pair<std::string, std::string> names;
    try {
        TDbfTable k7;
        k7.SetDatabaseName(PosGlobals->DataPath());
        k7.SetTableName("K7SETUP.DBF");
        k7.SetTranslateASCII(true);
        k7.Open();
        k7.First();
        if (!k7.Eof()) {
            // The field is looked for first, as a table may lack it; its name is then left empty.
            if (k7.FieldIndex("WARRANTY1") >= 0) names.first = k7.FieldByName("WARRANTY1").AsString();
            if (k7.FieldIndex("WARRANTY2") >= 0) names.second = k7.FieldByName("WARRANTY2").AsString();
        }
        k7.Close();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Warranty field names: ") + e.what());
    }
    return names;
}

// What a warranty detail (grid column 2 or 3) is held to: the register's field that keeps it
// (SERIALS USERDEF1 or USERDEF2), narrowed to the column a parked sale keeps it in.
TFieldRule DetailRule(int Col) {
    TFieldRule r = TextRuleOf(DM ? &DM->tSerials : nullptr, Col == 2 ? "USERDEF1" : "USERDEF2", 40);
    // Only the width is replaced; the rest of the rule remains that of the SERIALS field. The
    // width found above is passed along as the last argument, as 40 was in the first call.
    r.Def.Width = TextRuleOf(DM ? &DM->tGlSuspend : nullptr, Col == 2 ? "W_USER1" : "W_USER2", r.Def.Width).Def.Width;
    return r;
}

} // namespace

TfWarranty::TfWarranty(QWidget* parent) : QDialog(parent) {
    setObjectName("fWarranty");
    setWindowTitle(QStringLiteral("Warranty Details"));
    auto* layout = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    Grid->setObjectName("Grid");
    Grid->setColumnCount(4);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Grid->setColumnWidth(0, 120);
    Grid->setColumnWidth(1, 260);
    Grid->setColumnWidth(2, 160);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers hold for the whole grid; which cells really open is decided by the item flags
    // that Execute sets.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    connect(Grid, &QTableWidget::cellClicked, this, [this](int r, int c) { CellSelected(r, c); });
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnDone = new QPushButton(QStringLiteral("&Done"), this);
    btnDone->setObjectName("btnDone");
    btnDone->setMinimumSize(110, 44);
    MainButtonLook(btnDone);
    connect(btnDone, &QPushButton::clicked, this, [this] {
        // a cell typed in place may hold what no sale line can: told, the form kept
        std::vector<std::string> refused;
        // Indexed by column less 2: column 2 uses rules[0] and column 3 uses rules[1].
        const TFieldRule rules[2] = {DetailRule(2), DetailRule(3)};
        // Starts below the headings and goes through all the details before answering, so one
        // message names every refused cell.
        for (int r = 1; r < Grid->rowCount(); ++r)
            for (int c : {2, 3})
                if (const QTableWidgetItem* i = Grid->item(r, c))
                    if (std::string why = TypedFieldComplaint(DetailLabel(c), rules[c - 2], i->text()); !why.empty())
                        refused.push_back(std::move(why));
        if (refused.empty()) accept();
        else if (PosGlobals) PosGlobals->MessageOk(RefusalText(refused), "Sorry");
    });
    buttons->addWidget(btnDone);
    layout->addLayout(buttons);
    resize(760, 300);
}

// A detail's box as a refusal names it: the store's name heading its column.
std::string TfWarranty::DetailLabel(int Col) const {
    const QTableWidgetItem* head = Grid->item(0, Col);
    const std::string name = head ? zeldata::TrimText(QToAnsi(head->text())) : std::string();   // not typed: the heading
    // A blank heading gives a numbered name: column 2 becomes "Warranty 1" and column 3 "Warranty
    // 2".
    return name.empty() ? "Warranty " + std::to_string(Col - 1) : name;
}

void TfWarranty::CellSelected(int Row, int Col) {
    // Only a detail cell below the headings prompts, and only where the store uses a touch screen;
    // elsewhere a click merely selects.
    if (Row < 1 || Col < 2 || !Store || !Store->GetTouchScreen()) return;
    QTableWidgetItem* item = Grid->item(Row, Col);
    std::string start;
    // The prompt begins with the cell's present text; when TouchPromptStart declines that text,
    // the cell is left as it is.
    if (item && !TouchPromptStart(item->text(), start)) return;
    const TFieldRule rule = DetailRule(Col);
    const std::optional<std::string> text = AskTextUntilTaken(
        DetailLabel(Col), rule, start,
        [&rule](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter String", true); },   // left: Skip keeps the cell, Exit leaves
        [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
    // No value means the prompt was left without an answer, and the cell keeps its text; an empty
    // answer is a value and clears it.
    if (item && text) item->setText(AnsiToQ(*text));
}

void TfWarranty::Execute() {
    TSell& sale = *CurrentSale;
    // CurrentSale must exist; a sale without lines opens no dialog.
    if (sale.ItemCount() == 0) return;
    const auto [w1, w2] = WarrantyNames();
    // One row more than there are lines, for the headings.
    Grid->setRowCount(sale.ItemCount() + 1);
    // The grid takes ownership of the item and deletes the one it replaces, so Execute can be run
    // again on the same dialog.
    auto put = [this](int r, int c, const std::string& text, bool editable) {
        auto* item = new QTableWidgetItem(AnsiToQ(text));
        Qt::ItemFlags fl = Qt::ItemIsEnabled;
        // Only the details can be selected and edited; code, description and headings are merely
        // enabled.
        if (editable) fl |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
        item->setFlags(fl);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setForeground(Qt::black);
        item->setBackground(r == 0 ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
        Grid->setItem(r, c, item);
    };
    put(0, 0, "PLU #", false);
    put(0, 1, "Description", false);
    put(0, 2, w1, false);
    put(0, 3, w2, false);
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& l = sale.Line(i);
        put(i, 0, l.CODE, false);
        put(i, 1, l.DESC, false);
        put(i, 2, l.W_USER1, true);
        put(i, 3, l.W_USER2, true);
    }
    // Rows with the heading, the button, and 55 for the margins. Three lines with a button hint of
    // 44 give 4 * 36 + 44 + 55 = 243. Twenty lines would need 855 and are held to 550, where the
    // grid scrolls.
    const int h = std::min(550, (sale.ItemCount() + 1) * kRowHeight + btnDone->sizeHint().height() + 25 + 30);
    resize(width(), h);
    // Until here the sale has not been touched, so leaving the dialog any other way drops the
    // edits.
    if (exec() != QDialog::Accepted) return;
    // Bounded by the sale and by the grid, so that a row is read only where both have one.
    for (int i = 1; i <= sale.ItemCount() && i < Grid->rowCount(); ++i) {
        TSellItem& l = sale.Line(i);
        // refused at Done when they hold what no line can
        l.W_USER1 = TypedText(Grid->item(i, 2)->text(), "").Text;
        l.W_USER2 = TypedText(Grid->item(i, 3)->text(), "").Text;
    }
}
