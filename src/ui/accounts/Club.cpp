/*
 * Shows the clubs in a grid and edits them in boxes, docked in a panel or as a modal dialog
 * through Execute. Everything works on the current record of the shared table DM->tClub: the grid
 * picks it, ShowRecord loads it, and EditFinished checks a box and passes its value to PutField,
 * which puts the row into edit state. Posting comes later, through FRows, on navigation,
 * insertion, deletion or closing. FLoading is up while code fills the controls, so that their
 * signals write nothing back; FComplaining keeps one refusal from raising another.
 */
#include "ui/accounts/Club.h"

#include "bpl/data/ZelFieldCheck.h"

#include <algorithm>
#include <cctype>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QEventLoop>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/shell/Prompts.h"
#include "ui/setup/RecordHolds.h"

namespace {

constexpr int kCodeLength = 10;

enum class TKind { Text, Number, Date };
// Field also names the edit box ("ed" + Field), which is how a box and its row find each other. An
// empty Caption marks a continuation of the row above.
struct TFieldRow {
    const char* Field;
    const char* Caption;
    TKind Kind;
};
// The edits of the Edit tab, under the captions the clubs table gives its fields.
const TFieldRow kFields[] = {
    {"CLUB", "Code", TKind::Text},
    {"CLUBDESC", "Name", TKind::Text},
    {"DISC", "Discount", TKind::Number},
    {"CLUBPTS", "$ per Point", TKind::Number},
    {"CLUBREWRD", "Points to Reward", TKind::Number},
    {"CLUBDOLL", "Reward $", TKind::Number},
    {"MEMCOST", "Membership Fee", TKind::Number},
    {"STARTDATE", "Start Date", TKind::Date},
    {"FREEDAYS", "Days Grace", TKind::Number},
    {"MESSAGE1", "Club Message", TKind::Text},
    {"MESSAGE2", "", TKind::Text},
    {"MESSAGE3", "", TKind::Text},
    {"MESSAGE4", "", TKind::Text},
    {"MESSAGE5", "", TKind::Text},
};

// Without PosGlobals there is nobody to tell and the message is dropped.
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The cast matters for accented ANSI letters: toupper is undefined for a negative char.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A field the table lacks reads as empty text, the same as a blank one.
std::string FieldText(TDbfTable& t, const char* Field) {
    TDbfField* f = t.FindField(Field);
    return f ? zeldata::TrimText(f->AsString()) : std::string();
}

const TFieldRow* RowOf(const QString& Field) {
    for (const auto& r : kFields)
        if (Field == r.Field) return &r;
    return nullptr;
}

// The label a message names a field by: a continuation line takes the one above.
std::string LabelOf(const TFieldRow* Row) {
    // An empty caption leaves the last one standing, so MESSAGE3 is labelled "Club Message".
    std::string label;
    for (const auto& r : kFields) {
        if (*r.Caption) label = r.Caption;
        if (&r == Row) break;
    }
    return label;
}

} // namespace

// FRows starts without a grid, since the grid does not exist until Build makes it and assigns a
// bound one.
TfClub::TfClub(QWidget* Owner, TSetupLinksUi L) : TfZelChild(QStringLiteral("Clubs"), Owner), Links(std::move(L)), FRows(nullptr, "CLUB") {
    Build();
}

TfClub::TfClub(InPanel, QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, QStringLiteral("Clubs"), Host), Links(std::move(L)), FRows(nullptr, "CLUB") {
    Build();
}

// Covers a page destroyed without ClosePage. A table that was already open before the page is left
// alone.
TfClub::~TfClub() {
    if (DM && FOpened) ReleaseTableQuietly(DM->tClub);
}

// The object names set here are used in the code: FieldEdit looks a box up by "ed" + field, and
// the handlers cut those two characters off again to get the field, so the prefix must keep its
// length.
void TfClub::Build() {
    setObjectName("fClub");
    auto* box = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("PageControl1");
    tsBrowse = new QWidget;
    tsBrowse->setObjectName("tsBrowse");
    tsEdit = new QWidget;
    tsEdit->setObjectName("tsEdit");
    Tabs->addTab(tsBrowse, "Browse");
    Tabs->addTab(tsEdit, "Edit");
    box->addWidget(Tabs, 1);

    auto* bl = new QVBoxLayout(tsBrowse);
    DBGrid1 = new QTableWidget(0, 3, tsBrowse);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"Code", "Club Description", "Discount"});
    DBGrid1->setColumnWidth(0, 110);
    DBGrid1->setColumnWidth(1, 330);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    bl->addWidget(DBGrid1);
    FRows = TRecordGrid(DBGrid1, "CLUB");
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The row is -1 when the grid has no current cell, and FLoading is up while FillGrid
        // rebuilds the rows; neither may move the table.
        if (FLoading || row < 0 || !DM) return;
        TableAction(Table(), [&] { FRows.GoToRow(Table(), row); });
        ShowRecord();
    });
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Tabs->setCurrentWidget(tsEdit); });

    auto* g = new QGridLayout(tsEdit);
    g->setVerticalSpacing(4);
    for (const auto& f : kFields) {
        auto* e = new QLineEdit(tsEdit);
        e->setObjectName(QString("ed") + f.Field);
        SetBoxLabel(e, AnsiToQ(LabelOf(&f)));   // a continuation line is named as its refusals name it
        if (f.Kind == TKind::Number) {
            auto* v = new QDoubleValidator(0, 1e9, 4, e);
            // Standard notation keeps exponents such as 1e5 out of the box.
            v->setNotation(QDoubleValidator::StandardNotation);
            e->setValidator(v);
            e->setMaximumWidth(120);
        } else if (f.Kind == TKind::Date) {
            e->setReadOnly(true);
            e->setMaximumWidth(120);
        }
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { EditFinished(e); });
    }
    // Puts the label in col and the widget in the column after it, so the left half uses columns 0
    // and 1 and the right half 2 and 3; a span of 3 stretches a box from column 1 across the right
    // half.
    auto place = [&](const char* caption, QWidget* w, int row, int col, int span = 1) {
        auto* label = new QLabel(caption, tsEdit);
        label->setObjectName(QString("lb") + w->objectName());
        g->addWidget(label, row, col);
        g->addWidget(w, row, col + 1, 1, span);
    };
    // Left: the code, name and points terms; right: price level, offer and membership.
    int row = 0;
    FieldEdit("CLUB")->setMaximumWidth(120);
    place("Code", FieldEdit("CLUB"), row++, 0);
    place("Name", FieldEdit("CLUBDESC"), row++, 0, 3);
    // Both halves start again from this row, 2, below the code and the name.
    const int terms = row;
    for (const char* f : {"DISC", "CLUBPTS", "CLUBREWRD", "CLUBDOLL"}) place(RowOf(f)->Caption, FieldEdit(f), row++, 0);
    ID_PriceLevel = new QSpinBox(tsEdit);
    ID_PriceLevel->setObjectName("ID_PriceLevel");
    ID_PriceLevel->setRange(1, 6);
    ID_PriceLevel->setMaximumWidth(60);
    int right = terms;
    place("Price Level", ID_PriceLevel, right++, 2);
    cbOffer = new QComboBox(tsEdit);
    cbOffer->setObjectName("cbOffer");
    place("Offer", cbOffer, right++, 2);
    for (const char* f : {"MEMCOST", "STARTDATE", "FREEDAYS"}) place(RowOf(f)->Caption, FieldEdit(f), right++, 2);
    cbDispName = new QCheckBox("Display Club Name", tsEdit);
    cbDispName->setObjectName("cbDispName");
    g->addWidget(cbDispName, right++, 3);
    // The left half ends before row 6 and the right before row 8, so the messages start at row 8,
    // below both.
    row = std::max(row, right);
    for (int i = 1; i <= 5; ++i) {
        const std::string f = "MESSAGE" + std::to_string(i);
        place(i == 1 ? "Club Message" : "", FieldEdit(f.c_str()), row++, 0, 3);
    }
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row, 1);

    // valueChanged fires on setValue too, so the FLoading test is needed: without it, showing a
    // club with a blank level, displayed as 1, would write that 1 into the record. The offer and
    // the check box use signals that come from the user alone.
    connect(ID_PriceLevel, &QSpinBox::valueChanged, this, [this](int v) {
        if (!FLoading) PutField("PRICELEVEL", std::to_string(v));
    });
    connect(cbOffer, &QComboBox::activated, this, [this](int i) {
        if (!FLoading) PutField("OFFER", QToAnsi(cbOffer->itemData(i).toString()));
    });
    connect(cbDispName, &QCheckBox::clicked, this, [this](bool on) {
        if (!FLoading) PutField("DISPNAME", on ? "T" : "F");
    });

    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"Insert", "First", "Prior", "Next", "Last", "Delete", "Post", "Cancel"},
                        [this](const QString& b) { Navigate(b); });
    // The row fits the navigator's panel: the buttons may be narrower than their default.
    for (auto* b : findChildren<QPushButton*>())
        if (b->objectName().startsWith("nav")) b->setMinimumWidth(40);
    nav->addStretch(1);
    btnDone = new QPushButton("&Done", this);
    btnDone->setObjectName("btnDone");
    btnDone->hide();
    // CheckEdits tests the boxes and writes nothing; the values reach the table in ClosePage. A
    // refused box has been told already, so the page just stays.
    connect(btnDone, &QPushButton::clicked, this, [this] {
        try {
            CheckEdits();
        } catch (const EAbort&) {
            return;
        }
        FDone = true;
        emit Finished(true);
    });
    nav->addWidget(btnDone);
    box->addLayout(nav);
    resize(640, 440);
}

TDMTable& TfClub::Table() const { return DM->tClub; }

QLineEdit* TfClub::FieldEdit(const char* Field) const { return findChild<QLineEdit*>(QString("ed") + Field); }

QPushButton* TfClub::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

// Runs the page as a dialog in a local event loop, which Finished ends both for Done and for a
// closed window. When LeaveChild returns false the page is shown again and the wait starts over.
// The result is true when Done was accepted.
bool TfClub::Execute(QWidget* Owner) {
    if (!DM) return false;
    TfClub page(Owner);
    page.OpenPage();
    page.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(&page, &TfClub::Finished, &loop, [&] { loop.quit(); });
    do {
        page.show();
        loop.exec();
        page.hide();
    } while (!LeaveChild(page));
    return page.FDone;
}

void TfClub::OpenPage() {
    if (DM) {
        // Remembers whether the caller had the table open. If so, the page starts on the Edit tab
        // at the caller's record and leaves the table open at the end; otherwise it opens the
        // table itself, starts at the first club and releases it on closing.
        FWasOpen = Table().Active();
        // Done belongs to the dialog over the browser's open table only.
        btnDone->setVisible(FWasOpen && !Embedded());
        try {
            // The offers must be listed before FillGrid, whose ShowRecord looks the club's offer
            // up among them.
            FillOffers();
            if (!FWasOpen) {
                Table().Open();
                FOpened = true;
                Table().First();
            }
        } catch (const std::exception& e) {
            // The page still opens after a failed read; with the table closed, FillGrid returns at
            // once.
            Tell(FailureText(e, "The clubs", "read"), "POS");
        }
        Tabs->setCurrentWidget(FWasOpen ? tsEdit : tsBrowse);
        FillGrid();
    }
    TfZelChild::OpenPage();
}

void TfClub::ClosePage() {
    // A box holding what its field cannot take keeps the docked page open; the dialog
    // checked at Done.
    if (Embedded()) CheckEdits();
    if (DM) {
        try {
            // The boxes go into the row before it is posted, or the text of the box still being
            // typed in would be lost.
            if (Table().Active()) TakeEdits();
            FRows.PostShown(Table());
        } catch (const EDbfRecordGone& e) {
            Tell(FailureText(e, "The club", "saved"), "POS");   // not here any more: the page can be left
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The club", "saved"), "POS");
            throw;   // the holder keeps the page and the edit
        }
        if (FOpened) {
            ReleaseTableQuietly(Table());
            // Cleared so that the destructor does not release the table a second time.
            FOpened = false;
        } else if (Table().Active() && Table().State() != TDataSetState::Browse) {
            // A table the caller had open goes back in browse state; a change still pending here
            // is dropped.
            Table().Cancel();
        }
    }
    TfZelChild::ClosePage();
}

// Emitted here as well as at Done, so that closing the window by its frame also ends the loop in
// Execute, with FDone still false unless Done was accepted.
void TfClub::closeEvent(QCloseEvent* e) {
    TfZelChild::closeEvent(e);
    emit Finished(FDone);
}

void TfClub::FillOffers() {
    FLoading = true;
    cbOffer->clear();
    // The blank first entry stands for no offer, and ShowRecord falls back to it.
    cbOffer->addItem(QString(), QString());
    // Read through a view of its own: the offers table of the data module keeps its state.
    TDbfTable o;
    o.SetDatabaseName(DM->tOffers.DatabaseName());
    o.SetTableName(DM->tOffers.TableName());
    try {
        o.Open();
        for (o.First(); !o.Eof(); o.Next())
            cbOffer->addItem(AnsiToQ(FieldText(o, "OFFERNAME")), AnsiToQ(FieldText(o, "OFFERID")));
    } catch (...) {
        // The flag must come down on failure too, or the page would go on ignoring every edit.
        FLoading = false;
        throw;
    }
    o.Close();
    FLoading = false;
}

void TfClub::FillGrid() {
    if (!DM || !Table().Active()) return;
    // Rebuilding the grid changes its current cell, and the handler would then move the table in
    // the middle of the fill. As the handler is silent, ShowRecord has to be called at the end.
    FLoading = true;
    TableAction(Table(), [&] {
        FRows.Fill(Table(), [&] {
            return QStringList{AnsiToQ(FieldText(Table(), "CLUB")), AnsiToQ(FieldText(Table(), "CLUBDESC")),
                               AnsiToQ(FieldText(Table(), "DISC"))};
        });
    });
    FLoading = false;
    ShowRecord();
}

void TfClub::ShowRecord() {
    if (!DM) return;
    TDMTable& t = Table();
    // A new club in insert state counts as a row too, although the table is not on a stored record
    // yet.
    const bool row = t.OnRecord() || (t.Active() && t.State() == TDataSetState::Insert);
    FLoading = true;
    for (const auto& f : kFields) {
        QLineEdit* e = FieldEdit(f.Field);
        TDbfField* field = t.Active() ? t.FindField(f.Field) : nullptr;
        // A box is enabled when there is a row and the table has its field. Complaint and
        // TakeEdits rely on this to skip the others.
        e->setEnabled(row && field);
        if (!row || !field) {
            e->clear();
            continue;
        }
        if (f.Kind == TKind::Date) {
            const TDateTime d = field->AsDateTime();
            // A zero date is a blank one and shows as empty text, not as a day.
            e->setText(d.Value == 0 ? QString() : AnsiToQ(FormatDateTime("dd/mm/yyyy", d)));
        } else {
            e->setText(AnsiToQ(zeldata::TrimText(field->AsString())));
        }
        // Compared as std::string, since == on two char pointers would compare addresses. The code
        // box stops at kCodeLength characters, the other text boxes at their field's size.
        if (f.Kind == TKind::Text) e->setMaxLength(f.Field == std::string("CLUB") ? kCodeLength : field->Size());
    }
    int level = 1;
    try {
        // stoi throws on a blank or non-numeric level, which then shows as 1; a stored 9 is
        // clamped to 6 below.
        level = row ? std::stoi(FieldText(t, "PRICELEVEL")) : 1;
    } catch (const std::exception&) {
        level = 1;
    }
    ID_PriceLevel->setValue(std::clamp(level, 1, 6));
    ID_PriceLevel->setEnabled(row && t.FindField("PRICELEVEL"));
    const int offer = row ? cbOffer->findData(AnsiToQ(FieldText(t, "OFFER"))) : 0;
    // findData gives -1 for an offer that is no longer listed; the blank entry is shown then.
    cbOffer->setCurrentIndex(offer < 0 ? 0 : offer);
    cbOffer->setEnabled(row && t.FindField("OFFER"));
    cbDispName->setChecked(row && t.FindField("DISPNAME") && t.FieldByName("DISPNAME").AsBoolean());
    cbDispName->setEnabled(row && t.FindField("DISPNAME"));
    FLoading = false;
}

// Writes one value into the current row without posting it. Boxes, spin box, offer list and check
// box all come through here.
void TfClub::PutField(const char* Field, const std::string& Value) {
    if (!DM || !Table().Active()) return;
    TDMTable& t = Table();
    // A value the field refuses leaves the row, new or not, with what it had.
    try {
        TDbfField* f = t.FindField(Field);
        if (!f || (t.State() == TDataSetState::Browse && !t.OnRecord())) return;
        // An unchanged value stops here, so that merely leaving a box does not put the record into
        // edit. The comparison is of text: "5" against a field text of "5.00" counts as a change.
        if (zeldata::TrimText(f->AsString()) == Value) return;
        // A row in insert or edit state already takes values; calling Edit is for browse state.
        if (t.State() == TDataSetState::Browse) t.Edit();
        f->SetAsString(Value);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The club", "saved"), "POS");
        return;   // the box keeps what was typed; leaving it again tries again
    }
    // Still in browse state here means that Edit was given up by an EAbort, so the controls go
    // back to what the record holds.
    if (t.State() == TDataSetState::Browse) ShowRecord();
}

// Gives the reason why the box's text does not fit its field, or empty text when it fits or is not
// to be checked: date boxes, disabled boxes and fields the table lacks.
std::string TfClub::Complaint(QLineEdit* Edit) {
    const TFieldRow* r = RowOf(Edit->objectName().mid(2));
    // Enabled on the page: the navigator disables its whole window while it switches.
    if (!r || r->Kind == TKind::Date || !Edit->isEnabledTo(this) || !DM || !Table().Active()) return {};
    if (!Table().FindField(r->Field)) return {};
    TFieldRule rule = FieldRuleOf(Table(), r->Field);
    // Added to the table's own rule, in line with the validator's lower bound of 0.
    rule.Unsigned = r->Kind == TKind::Number;
    return TypedFieldComplaint(LabelOf(r), rule, Edit->text(), true);
}

// Sends each enabled box through the same path as leaving it. This catches the box that still has
// the focus, whose editingFinished has not fired; unchanged boxes end early in PutField.
void TfClub::TakeEdits() {
    for (const auto& r : kFields)
        if (QLineEdit* e = FieldEdit(r.Field); e && e->isEnabledTo(this)) EditFinished(e);
}

// Stops at the first bad box in the order of kFields, shows it and throws EAbort. To a caller,
// EAbort means that the user has been told and the action must stop; nothing has been written.
void TfClub::CheckEdits() {
    for (const auto& r : kFields) {
        QLineEdit* e = FieldEdit(r.Field);
        if (const std::string c = Complaint(e); !c.empty()) {
            // The focus moving to the box is no leaving of another one to tell about.
            FComplaining = true;
            Tabs->setCurrentWidget(tsEdit);
            e->setFocus();
            Tell(c, "Sorry");
            FComplaining = false;
            throw EAbort();
        }
    }
}

// Returns the record number of the first other club with this code, or 0 when it is free; DBF
// records count from 1. Code must be in upper case already, as the stored codes alone are raised
// here. An Except of 0 leaves no record out.
uint32_t TfClub::CodeInUse(const std::string& Code, uint32_t Except) {
    // A second view of the file: the page's own row and its pending change stay put.
    TDbfTable view;
    view.SetDatabaseName(Table().DatabaseName());
    view.SetTableName(Table().TableName());
    view.Open();
    uint32_t found = 0;
    for (view.First(); !view.Eof() && !found; view.Next())
        if (view.RecNo() != Except && Upper(FieldText(view, "CLUB")) == Code) found = view.RecNo();
    view.Close();
    return found;
}

void TfClub::EditFinished(QLineEdit* Edit) {
    if (FLoading || !DM || !Table().Active()) return;
    const QString field = Edit->objectName().mid(2);
    const TFieldRow* r = RowOf(field);
    if (!r || r->Kind == TKind::Date) return;
    // A value its field cannot hold is told and stays in the box, unwritten.
    if (const std::string c = Complaint(Edit); !c.empty()) {
        // The message and the focus change can make a box lose focus and bring control back here;
        // the flag ends that second round without another message.
        if (FComplaining) return;
        FComplaining = true;
        Tell(c, "Sorry");
        Edit->setFocus();
        FComplaining = false;
        return;
    }
    std::string value = zeldata::TrimText(TypedText(Edit->text(), "").Text);   // refused above when it cannot hold it
    if (field == "CLUB") {
        // A changed code keeps the rules of a new one: upper case, never blank or in use.
        TDMTable& t = Table();
        value = Upper(value);
        const std::string was = FieldText(t, "CLUB");
        // A new row has no stored record to leave out of the search, hence 0.
        const uint32_t self = t.State() == TDataSetState::Insert || !t.OnRecord() ? 0 : t.RecNo();
        // A blank or taken code falls back to the old one without a message: with "GOLD" stored,
        // typing "silver" while SILVER exists gives "GOLD" again. A change of case alone skips the
        // search, so a stored "gold" is rewritten as "GOLD".
        if (value != Upper(was) && (value.empty() || CodeInUse(value, self))) value = was;
        FLoading = true;
        Edit->setText(AnsiToQ(value));
        FLoading = false;
    }
    PutField(r->Field, value);
}

// Turns a mouse press on a box into a touch prompt. Returning true swallows the press; returning
// false lets it through, so the box takes the cursor for typing.
bool TfClub::eventFilter(QObject* o, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (e->type() != QEvent::MouseButtonPress || !edit || !edit->isEnabled()) return TfZelChild::eventFilter(o, e);
    const TFieldRow* r = RowOf(edit->objectName().mid(2));
    if (!r) return false;
    if (r->Kind == TKind::Date) {
        // The date box is read-only, so this prompt is the way to change it.
        StartDateClick();
        return true;
    }
    try {
        const bool touched = r->Kind == TKind::Number ? TouchNumberEntry(Links, edit) : TouchTextEntry(Links, edit);
        if (!touched) return false;
        // A value from the prompt is no keyboard edit that ends with editingFinished, so the check
        // and the write are started here.
        EditFinished(edit);
    } catch (const EAbort&) {
        // the prompt's Exit: the field keeps its value
    }
    return true;
}

void TfClub::StartDateClick() {
    if (!DM || !Table().Active()) return;
    TDMTable& t = Table();
    TDbfField* f = t.FindField("STARTDATE");
    if (!f || (!t.OnRecord() && t.State() != TDataSetState::Insert)) return;
    TDateTime d = f->AsDateTime();
    // A blank start date makes the prompt begin at the current time.
    if (d.Value == 0) d = TClock::Now();
    if (!EditDateTime(d, "Start Date", false)) return;
    // Compared by day without the time, so today is accepted even at an hour already past. The day
    // alone is stored as well.
    if (DateOf(d).Value < TClock::Today().Value) {
        Tell("This date cannot be earlier than today", "Sorry");
        return;
    }
    TableAction(t, [&] {
        if (t.State() == TDataSetState::Browse) t.Edit();
        f->SetAsDateTime(DateOf(d));
    });
    ShowRecord();
}

// Asks for a code and appends a club under it. A cancelled or blank answer leaves the table as it
// is, apart from the change to the current club, which is posted first.
void TfClub::Insert() {
    if (!DM || !PosGlobals || !Table().Active()) return;
    TDMTable& t = Table();
    FRows.PostShown(t);
    std::string code;
    try {
        // held to the CLUB field, a refusal said and asked again at what was typed
        const TFieldRule rule = TextRuleOf(&t, "CLUB", kCodeLength);
        const std::optional<std::string> typed = AskTextUntilTaken(
            "Code", rule, "",
            [&rule](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter Unique Club Code", true); },
            [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
        if (!typed) return;
        code = Upper(zeldata::TrimText(*typed));
    } catch (const EAbort&) {
        return;
    }
    if (code.empty()) return;
    // A code already in use makes no second club: the table moves to the one that has it, and the
    // Browse tab shows it.
    if (const uint32_t rec = CodeInUse(code, 0)) {
        t.GoTo(rec);
        Tabs->setCurrentWidget(tsBrowse);
        return;
    }
    // Set before Append, so that the code is there while the new row is being made; this method
    // does not write the CLUB field itself.
    DM->NewClubCode = code;
    t.Append();
    Tabs->setCurrentWidget(tsEdit);
}

void TfClub::Delete() {
    TDMTable& t = Table();
    // A new club that was never posted is not in the file, so dropping the pending row is enough.
    if (t.State() == TDataSetState::Insert) {
        t.Cancel();
        return;
    }
    FRows.PostShown(t);
    if (!t.OnRecord()) return;
    const std::string code = Upper(FieldText(t, "CLUB"));
    // Keeps the code as the field gives it, for the comparison under the lock; the trimmed
    // upper-case form above is for counting members.
    const std::string shown = t.FieldByName("CLUB").AsString();
    // Members of a deleted club lose its terms: with members still in it, ask first.
    int members = 0;
    // When Ini says the shop is not local, the members are not counted and no question is asked.
    if (!code.empty() && (!Ini || Ini->GetShopLocal())) {
        TDbfTable tracker;
        tracker.SetDatabaseName(DM->tTracker.DatabaseName());
        tracker.SetTableName(DM->tTracker.TableName());
        tracker.Open();
        for (tracker.First(); !tracker.Eof(); tracker.Next())
            if (Upper(FieldText(tracker, "CLUB")) == code) ++members;
        tracker.Close();
    }
    // Without PosGlobals nobody can answer, and a club with members is then not deleted.
    if (members > 0 && !(PosGlobals && PosGlobals->MessageYesNo("The club " + code + " is used by " +
                                                                     std::to_string(members) +
                                                                     (members == 1 ? " member" : " members") +
                                                                     ". Delete it?",
                                                                 "Are you sure?")))
        return;
    // Decided under the record's lock: another terminal may have packed the table so that
    // another club sits at this record.
    const uint32_t rec = t.RecNo();
    if (!DM->RLock(t)) {
        if (PosGlobals) PosGlobals->MessageOk("This club is being changed at another terminal. Try again.", "Sorry");
        return;
    }
    try {
        // The order matters: lock, read the record afresh, compare it with the code seen before
        // the question, and then delete.
        t.Refresh();
        records::EnsureRecordHolds(t, rec, "CLUB", shown);
        t.Delete();
    } catch (...) {
        // Released by the number saved before, whatever record the table stands on by now; both
        // the failing and the normal path give the lock back.
        t.RUnlock(rec);
        throw;
    }
    t.RUnlock(rec);
}

void TfClub::Navigate(const QString& Button) {
    if (!DM || !Table().Active()) return;
    // Cancel skips the checks, or a box with a bad value would block the button that throws it
    // away.
    if (Button != "Cancel") {
        // The boxes first: a bad one is told and stops the move; the box being typed in
        // reaches the row before it is posted or left.
        try {
            CheckEdits();
        } catch (const EAbort&) {
            return;
        }
        TakeEdits();
    }
    TableAction(Table(), [&] {
        if (Button == "Insert") Insert();
        else if (Button == "Delete") Delete();
        else FRows.Navigate(Table(), Button);
    });
    // A new club is not in the file yet, so the grid stays as it is and just the boxes are loaded.
    // In other states the grid is rebuilt, which ends in ShowRecord as well.
    if (Table().State() == TDataSetState::Insert) ShowRecord();
    else FillGrid();
}
