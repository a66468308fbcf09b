/*
 * Shows one row of the tTimeSale table as a name box and twelve pairs of minutes and price, and
 * writes each change into the row's edit as it is made. Typed names and number pad results both
 * pass through WriteField, which checks the text and hands the write to FOwed, so a row held by
 * another terminal leaves the write queued. Navigate and ClosePage then share one order:
 * CheckName, FOwed.Settle, PostShown. ShowRow reloads the boxes, empties the queue and takes the
 * FShown snapshot that later edits are confirmed against.
 */
#include "ui/setup/TimedSales.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "dbf/DbfErrors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/services/PasteGuard.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/RecordHolds.h"
#include "ui/setup/TablePages.h"

namespace {
void Tell(const std::string& Text, const char* Caption = "POS") {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
void Say(const std::string& Text) { Tell(Text); }
constexpr const char* kWhat = "The timed sale";
// A number as the prompt shows it: no trailing zeros.
std::string Plain(Currency v) {
    std::string s = v.ToString(4);
    // "30.0000" is cut to "30." and then to "30", while "2.5000" stops at "2.5". Without the test
    // for a point, a whole "100" would lose its zeros and become "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}
} // namespace

TfTimedSales::TfTimedSales(QWidget* Host, TSetupLinksUi L) : TfZelChild(InPanel{}, "Timed Sales", Host), Links(std::move(L)) {
    setObjectName("fTimedSales");
    auto* box = new QVBoxLayout(this);
    auto* title = new QLabel("Timed Sales", this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(20);
    title->setFont(f);
    box->addWidget(title);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Name", this));
    eName = new QLineEdit(this);
    eName->setObjectName("eName");
    nameRow->addWidget(eName, 1);
    box->addLayout(nameRow);
    auto* grid = new QGridLayout;
    for (int half = 0; half < 2; ++half) {
        grid->addWidget(new QLabel("Minutes", this), 0, half * 3 + 1, Qt::AlignCenter);
        grid->addWidget(new QLabel("Price", this), 0, half * 3 + 2, Qt::AlignCenter);
    }
    for (int i = 0; i < kPeriods; ++i) {
        // Six periods to each half of the grid, under the heading row. For i = 7 (Period 8) this
        // gives row 2 and col 3, so its label is in column 3 and its boxes in 4 and 5.
        const int row = i % 6 + 1, col = i / 6 * 3;
        grid->addWidget(new QLabel(QString("Period %1").arg(i + 1), this), row, col);
        eQty[i] = new QLineEdit(this);
        // The object name is also the table's field name: NumberClick reads it back to know which
        // field to write, so renaming a box breaks its saving.
        eQty[i]->setObjectName(QString("QTY%1").arg(i + 1));
        ePrice[i] = new QLineEdit(this);
        ePrice[i]->setObjectName(QString("PRICE%1").arg(i + 1));
        for (QLineEdit* e : {eQty[i], ePrice[i]}) {
            e->setReadOnly(true);   // the number prompt writes them
            e->setAlignment(Qt::AlignRight);
            e->setFixedWidth(100);
            e->installEventFilter(this);
        }
        grid->addWidget(eQty[i], row, col + 1);
        grid->addWidget(ePrice[i], row, col + 2);
    }
    grid->setColumnMinimumWidth(3, 110);
    box->addLayout(grid);
    box->addStretch();
    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"Insert", "First", "Prior", "Next", "Last", "Post", "Cancel"},
                        [this](const QString& b) { Navigate(b); });
    box->addLayout(nav);
    // Written as typed while the field holds it; what it refuses is told on leaving the box
    // and keeps the row from being posted.
    connect(eName, &QLineEdit::textEdited, this, [this](const QString& t) {
        const TTypedText typed = TypedText(t, "Name");
        if (!typed.Ok()) return;
        try {
            WriteField("NAME", typed.Text);
        } catch (const std::exception& e) {
            Tell(WriteFailure(kWhat, e));
            // The write failed for a reason other than a held row, so the box goes back to the
            // stored name and the queue is emptied.
            ShowRow();
        }
    });
    connect(eName, &QLineEdit::editingFinished, this, [this] {
        // The message can take the focus from the box and raise editingFinished again; FTelling
        // stops a second message from opening over the first.
        if (FTelling || FShowing || !DM || !DM->tTimeSale.Active()) return;
        const std::string c = TypedFieldComplaint("Name", FieldRuleOf(DM->tTimeSale, "NAME"), eName->text());
        if (c.empty()) return;
        FTelling = true;
        Tell(c, "Sorry");
        FTelling = false;
    });
    resize(640, 440);
}

TfTimedSales::~TfTimedSales() {
    if (DM) ReleaseTableQuietly(DM->tTimeSale);
}

QPushButton* TfTimedSales::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

void TfTimedSales::OpenPage() {
    TfZelChild::OpenPage();
    if (!DM) return;
    try {
        if (!DM->tTimeSale.Active()) DM->tTimeSale.Open();
        DM->tTimeSale.First();
        // Typing stops at the field's own width, so a longer name cannot be entered in the first
        // place.
        if (TDbfField* f = DM->tTimeSale.FindField("NAME")) eName->setMaxLength(f->Size());
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The timed sales", "read"));
    }
    // Runs after a failed open too: with no current record it blanks and disables the boxes.
    ShowRow();
}

// An EAbort leaves before the table is released and before the base class closes the page, so the
// row, its edit and the owed writes are all still there when the holder decides.
void TfTimedSales::ClosePage() {
    if (DM) {
        try {
            CheckName();
            FOwed.Settle(kWhat, Say);
            PostShown();   // an edit not yet posted is kept
        } catch (const EAbort&) {
            throw;   // told; the holder asks whether to leave without it
        } catch (const EDbfRecordGone& e) {
            FOwed.Clear();
            Tell(WriteFailure(kWhat, e));   // nothing left to keep: the page is left
        } catch (const std::exception& e) {
            Tell(WriteFailure("The timed sale", e));
            throw EAbort();   // the holder keeps the page and the edit
        }
        ReleaseTable(DM->tTimeSale);
    }
    TfZelChild::ClosePage();
}

void TfTimedSales::ShowRow() {
    FOwed.Clear();   // the boxes show the stored row
    const bool on = DM && DM->tTimeSale.OnRecord();
    // Disabling a box that has the focus can raise editingFinished. While this flag is set that
    // handler stays silent and WriteField writes nothing, so each way out of this method must
    // reset it.
    FShowing = true;
    eName->setEnabled(on);
    for (int i = 0; i < kPeriods; ++i) {
        eQty[i]->setEnabled(on);
        ePrice[i]->setEnabled(on);
    }
    if (!on) {
        eName->clear();
        for (int i = 0; i < kPeriods; ++i) {
            eQty[i]->clear();
            ePrice[i]->clear();
        }
        FShowing = false;
        return;
    }
    TDMTable& t = DM->tTimeSale;
    // Taken from the same record the boxes are filled from; a snapshot of another row would make
    // the next edit fail as if the record were gone.
    FShown = records::StoredRowAt(t, t.RecNo());
    eName->setText(AnsiToQ(zeldata::TrimText(t.FieldByName("NAME").AsString())));
    for (int i = 0; i < kPeriods; ++i) {
        eQty[i]->setText(AnsiToQ(Plain(t.FieldByName("QTY" + std::to_string(i + 1)).AsCurrency())));
        ePrice[i]->setText(AnsiToQ(t.FieldByName("PRICE" + std::to_string(i + 1)).AsCurrency().ToString(2)));
    }
    FShowing = false;
}

namespace {
// Turns a field name into the words used in complaints: "QTY7" becomes "Period 7 Minutes" and
// "PRICE12" becomes "Period 12 Price".
std::string Label(const std::string& Field) {
    if (Field == "NAME") return "Name";
    const bool price = Field.rfind("PRICE", 0) == 0;
    return "Period " + Field.substr(price ? 5 : 3) + (price ? " Price" : " Minutes");
}
} // namespace

std::string TfTimedSales::WriteField(const std::string& Field, const std::string& Text) {
    // An empty result means "no complaint", not "written": it is also returned when the boxes are
    // being filled, the table is closed or no record is current.
    if (FShowing || !DM || !DM->tTimeSale.Active()) return {};
    TDMTable& t = DM->tTimeSale;
    if (!t.OnRecord()) return {};
    if (const std::string c = FieldComplaint(Label(Field), FieldRuleOf(t, Field), Text); !c.empty()) return c;
    // Field and Text are captured by value because FOwed may keep the write and run it long after
    // this call has returned.
    FOwed.Run(kWhat, Field, [this, Field, Text] {
        // Part of the queued write itself, so a write made later by Settle also puts the row in
        // edit and confirms it first.
        EditShown();
        TCheckedWrite(DM->tTimeSale).Set(Field, Label(Field), Text).Store();
    }, Say);
    return {};
}

TShownRowCheck TfTimedSales::ShownRow() const {
    // FShown is read through this when the check runs, not when it is made, so the check compares
    // with the newest snapshot and must not outlive the page.
    return [this](TDbfTable& t, uint32_t) { records::EnsureRecordHoldsRow(t, FShown); };
}

void TfTimedSales::EditShown() {
    TDMTable& t = DM->tTimeSale;
    // A row already in edit was confirmed when the edit began; PostShown confirms it once more
    // before posting.
    if (t.State() == TDataSetState::Browse) EditShownRow(t, ShownRow());
}

void TfTimedSales::PostShown() {
    TDMTable& t = DM->tTimeSale;
    // Only an edit of a stored row has a record to compare with the snapshot, so the other states
    // skip that check.
    if (t.State() != TDataSetState::Edit) {
        PostPending(t);
        return;
    }
    EditShownRow(t, ShownRow());   // still its row, or the edit dropped
    t.Post();
    // The post changed the record. With the old snapshot the next edit would no longer match it
    // and would be refused as a vanished row.
    FShown = records::StoredRowAt(t, t.RecNo());
}

void TfTimedSales::CheckName() {
    // isEnabledTo(this) leaves the page's own disabled state out of account and looks at the box
    // alone, which ShowRow disables when there is no row and so no name to check.
    if (!DM || !DM->tTimeSale.Active() || !eName->isEnabledTo(this)) return;   // the page is disabled while it saves
    const std::string c = TypedFieldComplaint("Name", FieldRuleOf(DM->tTimeSale, "NAME"), eName->text());
    if (c.empty()) return;
    Tell(c, "Sorry");
    throw EAbort();
}

void TfTimedSales::Navigate(const QString& Button) {
    if (!DM || !DM->tTimeSale.Active()) return;
    TDMTable& t = DM->tTimeSale;
    try {
        // Cancel throws away what was typed, so a refused name or a row still held must not stand
        // in its way.
        if (Button != "Cancel") {
            CheckName();
            FOwed.Settle(kWhat, Say);
        }
        if (Button == "Insert") {
            PostShown();
            t.Append();
            // The new row is stored at once, so what is typed next edits an existing record
            // through EditShown like any other row.
            t.Post();
        } else if (Button == "Post") PostShown();
        else if (Button == "Cancel") {
            // Owed writes never reached the table's edit; the ShowRow at the end drops them.
            if (t.State() != TDataSetState::Browse) t.Cancel();
        } else {
            PostShown();   // moving posts, as a data-aware form does
            if (Button == "First") t.First();
            else if (Button == "Prior") t.Prior();
            else if (Button == "Next") {
                t.Next();
                // Next on the final row runs to Eof, and Last steps back onto that row so the page
                // keeps showing a record.
                if (t.Eof()) t.Last();
            } else if (Button == "Last") t.Last();
        }
    } catch (const EAbort&) {
        return;   // told: the row stays as typed
    } catch (const std::exception& e) {
        // The edit is dropped before the message, so the ShowRow that follows finds the table in
        // browse and shows the stored values.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        Tell(WriteFailure("The timed sale", e));
    }
    ShowRow();
}

void TfTimedSales::NumberClick(QLineEdit* Edit) {
    if (!PosGlobals || !Edit->isEnabled()) return;
    Currency now;
    if (!Currency::TryParse(QToAnsi(Edit->text()), now)) now = Currency();   // not stored: the pad's start
    try {
        const Currency v = PosGlobals->KeyBoardFloat(now, false, "Enter Number");
        const std::string field = Edit->objectName().toStdString();
        if (const std::string c = WriteField(field, v.ToString(4)); !c.empty()) {
            Tell(c, "Sorry");   // the box keeps what the row has
            return;
        }
        // Reached when the write was queued as well as when it was made: the box shows the new
        // value either way.
        ShowWhole(Edit, AnsiToQ(field.rfind("PRICE", 0) == 0 ? v.ToString(2) : Plain(v)));
    } catch (const EAbort&) {
        // the prompt's Exit: the value stays
    } catch (const std::exception& e) {
        Tell(WriteFailure("The timed sale", e));
        ShowRow();
    }
}

// Turns a mouse press on a minutes or price box into the number prompt. Returning true ends the
// event here, so the box itself never handles that press.
bool TfTimedSales::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress)
        if (auto* edit = qobject_cast<QLineEdit*>(o); edit && edit != eName) {
            NumberClick(edit);
            return true;
        }
    return TfZelChild::eventFilter(o, e);
}
