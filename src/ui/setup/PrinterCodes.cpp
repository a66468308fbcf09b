/*
 * Edits the printer code table one row at a time: a grid lists the row names and a set of boxes,
 * kept in FEdits by field name, shows the current row. Typed text stays in the boxes until PostRow
 * checks it and writes the fields that differ from the table. Moving, inserting and closing go
 * through PostRow first, and a refusal stops them. Code boxes are also checked as soon as their
 * editing ends, and on a touch screen a press opens a prompt instead of the plain box.
 */
#include "ui/setup/PrinterCodes.h"
#include "common/Echo.h"

#include "bpl/data/ZelFieldCheck.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/print/ZelMarkup.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/services/PasteGuard.h"
#include "ui/shell/KeyEntryModel.h"

namespace {

struct TCodeField {
    const char* Field;
    const char* Label;
};
// The byte-list fields with the name that tells a bad entry. I0 has no box: the buzzer
// only ever gets its "on" code here, and the stored "off" code stays as it is.
const TCodeField kCodes[] = {{"C", "Cut Code"},         {"B1", "Double Size On"},   {"B0", "Double Size Off"},
                             {"R1", "Red Print On"},     {"R0", "Red Print Off"},    {"I1", "Buzzer"},
                             {"D1", "Double Width On"},  {"D0", "Double Width Off"}, {"T1", "Double Height On"},
                             {"T0", "Double Height Off"}, {"O", "Open Drawer"},      {"L", "Graphic Logo"},
                             {"INIT", "Initialise"}};
constexpr int kCodeLength = 24;

// Covers the fields that have a box: the codes come from the table above, NAME is told apart, and
// what is left is BLANK. A new box that is not a code needs its own case here, or its messages
// would speak of Blank Lines.
const char* LabelOf(const std::string& Field) {
    for (const auto& c : kCodes)
        if (Field == c.Field) return c.Label;
    return Field == "NAME" ? "Name" : "Blank Lines";
}

// NAME is free text and BLANK is a count, so neither goes through the byte-list check that the
// other boxes must pass.
bool IsCode(const std::string& Field) { return Field != "NAME" && Field != "BLANK"; }

void Tell(const std::string& Text, const std::string& Caption = "POS") {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// Gives empty text when the table is on no record or has no such column. The text is trimmed, so
// the padding of a fixed-width field is not shown in a box or taken for a change.
std::string Stored(TDMTable& t, const std::string& Field) {
    TDbfField* f = t.OnRecord() ? t.FindField(Field) : nullptr;
    return f ? zeldata::TrimText(f->AsString()) : std::string();
}

} // namespace

// FRows starts without a grid because DBGrid1 is made in the body; it is replaced as soon as the
// grid exists, before anything fills it.
TfPrinterCodes::TfPrinterCodes(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, "Setup Printer Codes", Host), Links(std::move(L)), FRows(nullptr, "NAME") {
    setObjectName("fPrinterCodes");
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel("Setup Printer Codes", this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(20);
    title->setFont(tf);
    outer->addWidget(title);

    auto* body = new QHBoxLayout;
    DBGrid1 = new QTableWidget(0, 1, this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"Name"});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setFixedWidth(190);
    FRows = TRecordGrid(DBGrid1, "NAME");
    body->addWidget(DBGrid1);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("On", this), 0, 1);
    grid->addWidget(new QLabel("Off", this), 0, 2);
    // Makes a box, names it "e" plus the field and enters it in FEdits, which is what ShowRow and
    // PostRow walk through. A box made any other way would be neither filled nor saved.
    auto edit = [this](const std::string& field, int length) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromStdString("e" + field));
        e->setMaxLength(length);
        e->setMinimumWidth(150);
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, field] { CheckEntry(field); });
        FEdits[field] = e;
        return e;
    };
    int row = 1;
    auto line = [&](const char* label, const char* on, const char* off) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit(on, kCodeLength), row, 1);
        if (off) grid->addWidget(edit(off, kCodeLength), row, 2);
        ++row;
    };
    line("Name", "NAME", nullptr);
    line("Cut Code", "C", nullptr);
    line("Double Size", "B1", "B0");
    line("Red Print", "R1", "R0");
    line("Buzzer", "I1", nullptr);
    line("Double Width", "D1", "D0");
    line("Double Height", "T1", "T0");
    line("Open Drawer", "O", nullptr);
    line("Graphic Logo", "L", nullptr);
    line("Initialise", "INIT", nullptr);
    grid->addWidget(new QLabel("Blank Lines\n(Before Cut Code)", this), row, 0);
    QLineEdit* blank = edit("BLANK", 3);
    // Three characters and the range 0 to 999 keep letters out while typing. An empty box can
    // still reach PostRow, which has its own check of the value.
    blank->setValidator(new QIntValidator(0, 999, blank));
    grid->addWidget(blank, row++, 1);
    auto* note = new QLabel("All printer codes are comma\ndelimited decimal numbers.\nLeave fields blank if the\n"
                            "function is not supported.",
                            this);
    note->setObjectName("lNote");
    grid->addWidget(note, row, 0, 1, 3);
    grid->setRowStretch(row + 1, 1);
    body->addLayout(grid, 1);
    outer->addLayout(body, 1);

    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"First", "Prior", "Next", "Last", "Insert", "Delete", "Post", "Cancel"},
                        [this](const QString& b) { Navigate(b); });
    outer->addLayout(nav);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int r, int) { GoToRow(r); });
    resize(640, 520);
}

TfPrinterCodes::~TfPrinterCodes() = default;

TDMTable* TfPrinterCodes::Table() const { return DM ? &DM->tPrntCode : nullptr; }

QLineEdit* TfPrinterCodes::Edit(const std::string& Field) const {
    auto it = FEdits.find(Field);
    return it == FEdits.end() ? nullptr : it->second;
}

QPushButton* TfPrinterCodes::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

bool TfPrinterCodes::Touch() const {
    return Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen());
}

void TfPrinterCodes::OpenPage() {
    TfZelChild::OpenPage();
    TDMTable* t = Table();
    if (!t) return;
    try {
        // The data module keeps the table open; the spooler reads it too.
        if (!t->Active()) t->Open();
        t->First();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The printer codes", "read"));
    }
    Show();
}

void TfPrinterCodes::ClosePage() {
    // A code that cannot be written keeps the page up with what was typed.
    if (!PostRow()) throw EAbort();
    TfZelChild::ClosePage();
}

void TfPrinterCodes::Show() {
    TDMTable* t = Table();
    if (!t) return;
    FRows.Fill(*t, [t] { return QStringList{AnsiToQ(Stored(*t, "NAME"))}; });
    ShowRow();
}

// The spooler reads the same table when it opens a driver: back to the row in hand.
void TfPrinterCodes::Seat() {
    TDMTable* t = Table();
    if (t && t->Active()) FRows.GoToRow(*t, DBGrid1->currentRow());
}

void TfPrinterCodes::ShowRow() {
    TDMTable* t = Table();
    Seat();
    const bool any = t && t->OnRecord();
    for (auto& [field, e] : FEdits) {
        // A table made before the INIT column reads as having no such code.
        TDbfField* f = any ? t->FindField(field) : nullptr;
        const bool has = f != nullptr;
        // The box takes the shorter of the two limits: a column 10 wide gives a box of 10, a
        // column 40 wide still gives 24. The name box is limited in the same way; BLANK keeps its
        // own 3.
        if (f && field != "BLANK") e->setMaxLength(std::min(kCodeLength, f->Size()));
        e->setText(has ? AnsiToQ(Stored(*t, field)) : QString());
        // A box without a column is empty and disabled, and PostRow skips it by that state, so
        // FieldByName is not asked for a column that is not there.
        e->setEnabled(has);
    }
}

void TfPrinterCodes::CheckEntry(const std::string& Field) {
    QLineEdit* e = Edit(Field);
    TDMTable* t = Table();
    if (!e || !t || !IsCode(Field)) return;
    std::string bytes;
    if (ParsePrintCode(QToAnsi(e->text()), bytes)) return;   // not stored: a code, refused unless digits
    const std::string typed = QToAnsi(e->text());   // not stored: echoed in the refusal
    // The stored text goes back before the message opens, so if the focus moving to the message
    // ends the editing again, the refused text is no longer in the box.
    e->setText(AnsiToQ(Stored(*t, Field)));
    Tell(std::string(LabelOf(Field)) + ": \"" + EchoOf(typed) +
             "\" is not a printer code. Type decimal numbers from 0 to 255 separated by commas.",
         "Try Again");
}

// Works in two passes, first collecting the boxes that differ and then checking them against their
// fields, and starts the edit after both. One bad box therefore leaves the whole row unwritten.
// With no open table, no rows or no differences it returns true, as there is nothing to hold the
// page back.
bool TfPrinterCodes::PostRow() {
    TDMTable* t = Table();
    if (!t || !t->Active() || FRows.Count() == 0) return true;
    Seat();
    std::map<std::string, std::string> changed;
    for (auto& [field, e] : FEdits) {
        // Disabled by the page's own row (no such column), not by a holder that is busy.
        if (!e->isEnabledTo(this)) continue;
        const TTypedText read = TypedText(e->text(), LabelOf(field));
        if (!read.Ok()) {
            Tell(read.Complaint, "Try Again");
            e->setFocus();
            return false;
        }
        const std::string typed = zeldata::TrimText(read.Text);
        std::string bytes;
        if (IsCode(field) && !ParsePrintCode(typed, bytes)) {
            Tell(std::string(LabelOf(field)) + ": \"" + EchoOf(typed) +
                     "\" is not a printer code. Type decimal numbers from 0 to 255 separated by commas.",
                 "Try Again");
            return false;
        }
        const std::string stored = Stored(*t, field);
        // A stored count is compared as a whole number, so a stored "03" and a typed "3" are
        // equal. An empty stored count is compared as text instead, which keeps an untouched empty
        // box from looking like a change from 0.
        const bool number = field == "BLANK" && !stored.empty();
        if (typed == (number ? std::to_string(t->FieldByName(field).AsInteger()) : stored)) continue;
        changed[field] = typed;
    }
    if (changed.empty()) return true;
    // What the fields cannot hold (a negative or too wide count, a name too long) is told.
    for (auto& [field, value] : changed) {
        TFieldRule rule = FieldRuleOf(*t, field);
        // A count below zero is refused by this mark even where the column itself could hold the
        // minus sign.
        rule.Unsigned = field == "BLANK";
        if (const std::string c = FieldComplaint(LabelOf(field), rule, value); !c.empty()) {
            Tell(c, "Try Again");
            if (QLineEdit* e = Edit(field)) e->setFocus();
            return false;
        }
    }
    // Set as the last step inside the action, so it stays false when the edit or the post does not
    // run to its end, and the caller then stays on the row.
    bool ok = false;
    TableAction(*t, [&] {
        t->Edit();
        for (auto& [field, value] : changed) t->FieldByName(field).SetAsString(value);   // checked above
        FRows.PostShown(*t);
        ok = true;
    });
    return ok;
}

void TfPrinterCodes::GoToRow(int Row) {
    TDMTable* t = Table();
    // Row counts from 0: with four rows listed, 0 to 3 are accepted and 4 is ignored.
    if (!t || Row < 0 || Row >= FRows.Count()) return;
    if (!PostRow()) return;
    TableAction(*t, [&] { FRows.GoToRow(*t, Row); });
    Show();
}

void TfPrinterCodes::Navigate(const QString& Button) {
    TDMTable* t = Table();
    if (!t || !t->Active()) return;
    // Handled before PostRow, which would write the very entries that Cancel drops; ShowRow
    // refills the boxes from the table.
    if (Button == "Cancel") {
        ShowRow();
        return;
    }
    if (!PostRow()) return;
    TableAction(*t, [&] {
        if (Button == "Insert") {
            // A new row is empty: a printer naming it gets no codes.
            t->Append();
            t->Post();
        } else {
            FRows.Navigate(*t, Button);
        }
    });
    Show();
}

bool TfPrinterCodes::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (!edit || e->type() != QEvent::MouseButtonPress || !PosGlobals || !Touch() || !edit->isEnabled())
        return TfZelChild::eventFilter(o, e);
    std::string field;
    // The box is matched by pointer to find its field, which decides between the number prompt and
    // the text prompt.
    for (auto& [f, box] : FEdits)
        if (box == edit) field = f;
    try {
        if (field == "BLANK") {
            const Currency now = Currency::FromUnits(edit->text().toInt());
            const std::string v = FloatFieldText(PosGlobals->KeyBoardFloat(now, false, "Enter Number"));
            // refused as a typed count is (a fraction, a negative), never rounded: the box keeps its text
            TDMTable* t = Table();
            if (!t || !t->Active()) return true;
            TFieldRule rule = FieldRuleOf(*t, field);
            rule.Unsigned = true;
            if (const std::string c = FieldComplaint(LabelOf(field), rule, v); !c.empty())
                Tell(c, "Try Again");
            else
                ShowWhole(edit, AnsiToQ(v));
        } else {
            if (std::string start; TouchPromptStart(edit->text(), start))
                edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, edit->maxLength(), "Enter String", true)));
            // Setting the text from code does not raise editingFinished, so the check that follows
            // normal typing has to be called here.
            CheckEntry(field);
        }
    } catch (const EAbort&) {
        // the prompt's Exit: the box keeps its text
    }
    return true;
}
