/*
 * Shows the warranty rows of the SERIALS table in a grid, edits one field at a time through
 * prompts, and searches by building a filter expression. The tabs share one table cursor: a grid
 * click, the navigator or a search moves it, ShowRow copies the row under it into the Edit boxes,
 * and FillGrid rebuilds the grid together with FRows, the record numbers behind its rows.
 * ShowModal has to run first, since it sets the captions and opens the table. The Edit boxes are
 * display only: a changed value goes to the table and is read back from there.
 */
#include "ui/reports/WarrantyEdit.h"
#include "common/Echo.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/sale/DialogLook.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/setup/TypedWrite.h"
#include "ui/shell/Prompts.h"

using zeldata::TrimText;

namespace {

// Dereferences DM without a test; ShowModal asserts it before the first call.
TDMTable& Serials() { return DM->tSerials; }

// The columns in the grid's order, with the Edit and Search captions (the two details are
// captioned from K7SETUP).
struct TColumn {
    // Also the key into Edits and Criteria, so a field name may appear only once in kColumns.
    const char* Field;
    const char* Title;
    // An empty caption marks a detail the store names itself; the constructor then keeps the label
    // in Captions for ShowModal to fill.
    const char* Caption;
};
// The position here is the grid's column number. The constructor's column count and widths and the
// bounds test in DBGrid2TitleClick are written for these eight and must change with them.
const TColumn kColumns[] = {{"INV_NUM", "Inv No", "Invoice Number"}, {"SER_DATE", "Sale Date", "Sale Date"},
                            {"USERDEF1", "", ""},                    {"USERDEF2", "", ""},
                            {"PRODCODE", "PLU No.", "PLU Number"},   {"PRODDESC", "Description", "Description"},
                            {"AMOUNT", "Amount", "Amount"},          {"PERIOD", "Warranty", "Warranty Period"}};

// A box as a refusal names it: the two details by the store's captions shown beside them.
std::string LabelOf(const std::string& Field, const std::string& Detail1, const std::string& Detail2) {
    // The test for a non-empty caption lets USERDEF1 and USERDEF2 fall through to the store's
    // captions below. A column that is in neither group is named by its field name.
    for (const TColumn& c : kColumns)
        if (Field == c.Field && *c.Caption) return c.Caption;
    if (Field == "USERDEF1") return Detail1.empty() ? "User field 1" : Detail1;
    return Field == "USERDEF2" ? (Detail2.empty() ? "User field 2" : Detail2) : Field;
}

// The index a title click chooses; empty for the titles that choose none.
std::string TagOfColumn(const std::string& Field) {
    // The tag names do not follow the field names: USERDEF2 chooses SERDESC and USERDEF1 chooses
    // SERPROD. The PLU, description, amount and period titles end at the empty result.
    if (Field == "SER_DATE") return "SERDATE";
    if (Field == "USERDEF2") return "SERDESC";
    if (Field == "INV_NUM") return "SERINNUM";
    if (Field == "USERDEF1") return "SERPROD";
    return {};
}

std::string Upper(std::string Text) {
    // toupper is undefined for a negative char, which an accented ANSI letter can be, hence the
    // cast to unsigned char first.
    for (char& c : Text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return Text;
}

// A money text with or without its "$"; 0 when it is not a number.
Currency ReadDollars(std::string Text) {
    // Trimmed again after the sign is cut, so " $ 12.50" becomes "$ 12.50", then " 12.50", then
    // 12.50.
    Text = TrimText(Text);
    if (!Text.empty() && Text[0] == '$') Text.erase(0, 1);
    Currency v;
    return Currency::TryParse(TrimText(Text), v) ? v : Currency();
}

std::string ShownValue(TDbfTable& T, const std::string& Field) {
    // The text form shared by the grid and the Edit boxes. An amount is cut to two decimals here,
    // which EditFieldClick has to allow for, and a date value of 0 is shown as blank.
    TDbfField& f = T.FieldByName(Field);
    if (Field == "AMOUNT") return "$" + f.AsCurrency().ToString(2);
    if (Field == "SER_DATE") {
        const TDateTime d = f.AsDateTime();
        return d.Value == 0 ? std::string() : FormatDateTime("dd/mm/yyyy", d);
    }
    return f.AsString();
}

void Tell(const std::string& Text, const std::string& Caption) {
    // Without PosGlobals the message is dropped and the caller simply goes on.
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The row in edit mode (the dataset takes the record lock), unless another terminal
// deleted it since it was shown.
void EnsureEditing(TDbfTable& T) { EditShownRow(T); }

// One instance serves the boxes of both tabs and passes on which one was pressed. It reacts to a
// press of any mouse button and does not consume it, so the box still handles the press
// afterwards.
class TClickFilter : public QObject {
public:
    TClickFilter(QObject* Parent, std::function<void(QObject*)> OnClick) : QObject(Parent), FOnClick(std::move(OnClick)) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::MouseButtonPress) FOnClick(Watched);
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(QObject*)> FOnClick;
};

}  // namespace

TfWarrantyEdit::TfWarrantyEdit(QWidget* parent) : QDialog(parent) {
    setObjectName("fWarrantyEdit");
    setWindowTitle(QStringLiteral("Warranty Editor"));
    auto* top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("Pages");
    top->addWidget(Pages);

    DBGrid2 = new QTableWidget;
    DBGrid2->setObjectName("DBGrid2");
    DBGrid2->setColumnCount(8);
    DBGrid2->verticalHeader()->hide();
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->horizontalHeader()->setStretchLastSection(true);
    // Description (5) gets 200 pixels and the two details (2 and 3) get 120. The loop stops before
    // column 7 because the last section stretches.
    for (int c = 0; c < 7; ++c) DBGrid2->setColumnWidth(c, c == 5 ? 200 : c == 2 || c == 3 ? 120 : 95);
    connect(DBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { DBGrid2TitleClick(c); });
    connect(DBGrid2, &QTableWidget::cellClicked, this, [this](int r, int) {
        // FRows turns the grid row into a record number. Only the cursor moves here; ShowRow then
        // refreshes the Edit boxes from it.
        if (r < 0 || r >= static_cast<int>(FRows.size())) return;
        Serials().GoTo(FRows[r]);
        ShowRow();
    });
    Pages->addTab(DBGrid2, QStringLiteral("Browse"));

    // Edit: every field opens its prompt when clicked.
    auto* edit = new QWidget;
    auto* ef = new QFormLayout(edit);
    // The maps are searched at the time of the click, so the filter can be created before the
    // loops below fill them.
    auto* clicks = new TClickFilter(this, [this](QObject* w) {
        for (const auto& [field, e] : Edits)
            if (e == w) EditFieldClick(field);
        for (const auto& [field, e] : Criteria)
            if (e == w) CriterionClick(field);
    });
    for (const TColumn& c : kColumns) {
        auto* e = new QLineEdit(edit);
        e->setObjectName(QString("DB_") + c.Field);
        // Read-only because the text is replaced from the table by ShowRow; a value gets in
        // through EditFieldClick alone.
        e->setReadOnly(true);
        e->installEventFilter(clicks);
        if (std::string(c.Field) == "INV_NUM") e->setAlignment(Qt::AlignRight);
        Edits[c.Field] = e;
        auto* caption = new QLabel(QString::fromLatin1(c.Caption), edit);
        // Keyed "EditUSERDEF1" and the like, as the Search tab has labels for the same fields;
        // ShowModal looks only for the field name within the key.
        if (!*c.Caption) Captions[std::string("Edit") + c.Field] = caption;
        ef->addRow(caption, e);
    }
    Pages->addTab(edit, QStringLiteral("Edit"));

    auto* search = new QWidget;
    auto* sl = new QVBoxLayout(search);
    sl->addWidget(new QLabel(QStringLiteral("The search is based on whatever parameters are entered below."), search));
    auto* sf = new QFormLayout;
    for (const TColumn& c : kColumns) {
        auto* e = new QLineEdit(search);
        e->setObjectName(QString("ID_") + c.Field);
        e->installEventFilter(clicks);
        Criteria[c.Field] = e;
        auto* caption = new QLabel(QString::fromLatin1(c.Caption), search);
        if (!*c.Caption) Captions[std::string("Search") + c.Field] = caption;
        sf->addRow(caption, e);
    }
    sl->addLayout(sf);
    auto* sb = new QHBoxLayout;
    CM_Find = new QPushButton(QStringLiteral("&Find Now"), search);
    CM_Find->setObjectName("CM_Find");
    CM_Clear = new QPushButton(QStringLiteral("C&lear Fields"), search);
    CM_Clear->setObjectName("CM_Clear");
    for (QPushButton* b : {CM_Find, CM_Clear}) {
        b->setMinimumSize(130, 44);
        MainButtonLook(b);
        sb->addWidget(b);
    }
    sb->addStretch();
    sl->addLayout(sb);
    sl->addStretch();
    connect(CM_Find, &QPushButton::clicked, this, [this] { CM_FindClick(); });
    connect(CM_Clear, &QPushButton::clicked, this, [this] { CM_ClearClick(); });
    Pages->addTab(search, QStringLiteral("Search"));

    auto* nav = new QHBoxLayout;
    for (const char* action : {"Insert", "Top", "Prev", "Next", "Bottom", "Delete", "Post", "Cancel"}) {
        auto* b = new QPushButton(QString::fromLatin1(action), this);
        b->setObjectName(QString("Nav") + action);
        b->setMinimumHeight(40);
        Nav[action] = b;
        nav->addWidget(b);
        const std::string a = action;
        connect(b, &QPushButton::clicked, this, [this, a] { Navigate(a); });
    }
    nav->addStretch();
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName("CM_Done");
    CM_Done->setMinimumSize(110, 44);
    MainButtonLook(CM_Done);
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
    nav->addWidget(CM_Done);
    top->addLayout(nav);
    resize(1000, 640);
}

int TfWarrantyEdit::ShowModal() {
    ZelAssert(DM != nullptr, "the data module is not made", "WarrantyEdit");
    // The captions are a nicety: if K7SETUP cannot be read, the failure is logged and the defaults
    // "Warranty 1" and "Warranty 2" stay.
    try {
        TDMTable& k7 = DM->tK7Setup;
        // Remembers whether this call opened the table, so that one already in use elsewhere is
        // left open.
        const bool opened = !k7.Active();
        if (opened) k7.Open();
        k7.First();
        if (!k7.Eof()) {
            // A setup table without the column keeps the default caption. A blank column gives an
            // empty one, for which LabelOf falls back to "User field 1" or "User field 2".
            if (k7.FieldIndex("WARRANTY1") >= 0) FWarranty1 = TrimText(k7.FieldByName("WARRANTY1").AsString());
            if (k7.FieldIndex("WARRANTY2") >= 0) FWarranty2 = TrimText(k7.FieldByName("WARRANTY2").AsString());
        }
        if (opened) k7.Close();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TfWarrantyEdit - K7SETUP: ") + e.what());
    }
    for (const auto& [key, label] : Captions)
        label->setText(AnsiToQ(key.find("USERDEF1") != std::string::npos ? FWarranty1 : FWarranty2));
    QStringList titles;
    for (const TColumn& c : kColumns)
        titles << AnsiToQ(std::string(c.Field) == "USERDEF1"   ? FWarranty1
                          : std::string(c.Field) == "USERDEF2" ? FWarranty2
                                                                : std::string(c.Title));
    DBGrid2->setHorizontalHeaderLabels(titles);
    Pages->setCurrentIndex(2);
    TDMTable& t = Serials();
    // Cleans up however ShowModal is left, also when Open or FillGrid throws. An unposted row is
    // cancelled before the table closes, and the index name found at the start is put back last.
    // Exceptions are caught inside because one leaving a destructor during unwinding would end the
    // program.
    struct TCloseAfter {
        TDMTable& T;
        std::string IndexName;
        ~TCloseAfter() {
            try {
                if (T.State() != TDataSetState::Browse && T.Active()) T.Cancel();
                T.Close();
                T.IndexName = IndexName;
            } catch (const std::exception& e) {
                TDM::BugTrack(std::string("TfWarrantyEdit - closing: ") + e.what());
            }
        }
    } closeAfter{t, t.IndexName};
    // Comes after closeAfter has saved the name, so even an empty one is restored. A table that
    // already has an index keeps it.
    if (t.IndexName.empty()) t.IndexName = "SERINNUM";
    t.Open();
    t.First();
    // Before ShowRow, which finds the grid row to select through FRows.
    FillGrid();
    ShowRow();
    FShowing = true;
    const int result = exec();
    FShowing = false;
    return result;
}

void TfWarrantyEdit::FillGrid() {
    TDMTable& t = Serials();
    // The loop walks the same cursor the form stands on, so the place is noted here and returned
    // to at the end; 0 means there was no current record.
    const uint32_t current = t.RecNo();
    FRows.clear();
    DBGrid2->setRowCount(0);
    for (t.First(); !t.Eof(); t.Next()) {
        const int r = DBGrid2->rowCount();
        DBGrid2->insertRow(r);
        // Pushed once per inserted grid row, which keeps FRows[r] the record of row r. Clicks and
        // the selection in ShowRow both rely on that.
        FRows.push_back(t.RecNo());
        int c = 0;
        for (const TColumn& col : kColumns) {
            auto* item = new QTableWidgetItem(AnsiToQ(ShownValue(t, col.Field)));
            const std::string f = col.Field;
            item->setTextAlignment((f == "AMOUNT" || f == "INV_NUM" ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            DBGrid2->setItem(r, c++, item);
        }
    }
    if (current) t.GoTo(current);
    else t.First();
}

void TfWarrantyEdit::ShowRow() {
    TDMTable& t = Serials();
    // Record number 0 stands for no row; the boxes are then blanked and the selection is left
    // alone.
    const bool row = t.Active() && t.RecNo() != 0;
    for (auto& [field, e] : Edits) e->setText(row ? AnsiToQ(ShownValue(t, field)) : QString());
    if (!row) return;
    // A record that is not in FRows leaves the selection as it was. Selecting from code does not
    // emit cellClicked, so this cannot loop back into the click handler.
    for (size_t r = 0; r < FRows.size(); ++r)
        if (FRows[r] == t.RecNo()) DBGrid2->selectRow(static_cast<int>(r));
}

void TfWarrantyEdit::DBGrid2TitleClick(int Column) {
    if (Column < 0 || Column >= 8) return;
    const std::string tag = TagOfColumn(kColumns[Column].Field);
    if (tag.empty()) return;
    TDMTable& t = Serials();
    // Only the order changes: the same record is current afterwards, though FillGrid puts it at
    // another grid row.
    const uint32_t at = t.RecNo();
    NtxSelectTag(t, tag);
    t.IndexName = tag;
    if (at) t.GoTo(at);
    FillGrid();
    ShowRow();
}

void TfWarrantyEdit::EditFieldClick(const std::string& Field) {
    TDMTable& t = Serials();
    if (!t.Active() || t.RecNo() == 0 || !PosGlobals) return;
    try {
        TDbfField& f = t.FieldByName(Field);
        if (Field == "SER_DATE") {
            TDateTime chosen = f.AsDateTime();
            // A blank date opens the prompt at today.
            if (chosen.Value == 0) chosen = TClock::Today();
            // The date takes the row into edit mode before its prompt, whereas the other fields do
            // so only once there is a changed value to write.
            EnsureEditing(t);
            if (EditDateTime(chosen, "Sale Date", false)) f.SetAsDateTime(DateOf(chosen));
        } else {
            // held to the field it fills: a refusal is said by the box and its limit and the
            // prompt opens again at what was typed
            const TFieldRule rule = FieldRuleOf(t, Field);
            const auto say = [](const std::string& why) { Tell(why, "Sorry"); };
            std::string value;
            if (Field == "AMOUNT") {
                const Currency start = ReadDollars(QToAnsi(Edits[Field]->text()));   // not stored: the pad's start
                const Currency answer =
                    AskUntilTaken(
                        start, [](Currency s) { return std::optional<Currency>(PosGlobals->KeyBoardMoney(s, "Enter Money")); },
                        [&](Currency a) { return FieldComplaint(LabelOf(Field, FWarranty1, FWarranty2), rule, a.ToString(4)); }, say)
                        .value_or(start);
                // Compared with the shown amount, not the stored one. With 12.3456 stored and
                // "$12.35" shown, accepting 12.35 changes nothing and the four decimals survive.
                // Leaving the prompt also ends here, through value_or(start).
                if (answer == start) return;
                value = answer.ToString(4);
            } else {
                // The stored invoice number may carry leading spaces, which are kept out of the
                // prompt and out of the comparison below.
                const std::string now = Field == "INV_NUM" ? TrimText(f.AsString()) : f.AsString();
                // typed invoice numbers are stored as the sale engine writes them, in 9 characters
                TFieldRule asked = rule;
                if (Field == "INV_NUM") asked.Def.Width = std::min(asked.Def.Width, 9);
                const std::optional<std::string> typed = AskTextUntilTaken(
                    LabelOf(Field, FWarranty1, FWarranty2), asked, now,
                    [&](const std::string& s) { return PosGlobals->AskText(s, asked.Def.Width, "Enter String", true); },
                    say);
                // No answer or an unchanged one returns before the row is put into edit mode.
                if (!typed || *typed == now) return;
                const std::string& answer = *typed;
                // Right-aligned in 9 characters: "1234" gets five spaces in front. The min keeps
                // the unsigned subtraction from wrapping when the text is longer than 9.
                value = Field == "INV_NUM" ? std::string(9 - std::min<size_t>(TrimText(answer).size(), 9), ' ') + TrimText(answer)
                                           : answer;
            }
            // Has to come before the write, and is left until here so that the text and money
            // prompts do not hold the record while the user thinks.
            EnsureEditing(t);
            TCheckedWrite(t).Set(Field, LabelOf(Field, FWarranty1, FWarranty2), value).Store();
        }
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        // Does not return: ShowRow below then puts the box back to what the table holds.
        Tell(WriteFailure("The warranty", e), "Sorry");
    }
    ShowRow();
}

void TfWarrantyEdit::CriterionClick(const std::string& Field) {
    // The field must be a key of Criteria, as it is when the click filter calls; operator[] would
    // add a null box for another name.
    QLineEdit* e = Criteria[Field];
    const std::string now = QToAnsi(e->text());   // not stored: the prompt's start, its answer is a search
    try {
        if (Field == "SER_DATE") {
            // the date prompt on every terminal, at the typed date or today
            TDateTime chosen = StrToDateTimeSafe(TrimText(now));
            // Text that gives no date, or only a time of day (a value under 1), starts the prompt
            // at today.
            if (chosen.Value < 1) chosen = TClock::Today();
            if (EditDateTime(chosen, "Sale Date", false)) e->setText(AnsiToQ(FormatDateTime("dd/mm/yyyy", chosen)));
            return;
        }
        // Without a touch screen the clerk types straight into the box, which is not read-only on
        // this tab. The date above is prompted for on both.
        if (!Store || !Store->GetTouchScreen() || !PosGlobals) return;
        if (Field == "AMOUNT") {
            const Currency start = ReadDollars(now);
            const Currency answer = PosGlobals->KeyBoardMoney(start, "Enter Money");
            // a search for 12.345 would be shown, and looked for, as $12.35
            if (const std::string why = CentsComplaint(LabelOf(Field, FWarranty1, FWarranty2), answer); !why.empty())
                Tell(why, "Sorry");
            else if (answer != start)
                ShowWhole(e, AnsiToQ("$" + answer.ToString(2)));
        } else {
            // a search longer than its field finds nothing: the prompt takes the field's width
            TDMTable& t = Serials();
            // The width comes from the open table; when it is closed or gives no positive width,
            // the box's own limit is used.
            const int width = t.Active() ? FieldPromptWidth(t, Field) : e->maxLength();
            e->setText(AnsiToQ(PosGlobals->KeyBoardText(now, width > 0 ? width : e->maxLength(), "Enter String", true)));   // not stored: a search
        }
    } catch (const EAbort&) {
    }
}

void TfWarrantyEdit::Navigate(const std::string& Action) {
    TDMTable& t = Serials();
    // A new row nothing was entered into is dropped, never posted blank.
    if (Action != "Insert" && t.State() == TDataSetState::Insert && !t.Modified()) t.Cancel();
    // Read after the untouched new row was dropped, so such a row counts as not editing and is not
    // posted further down.
    const bool editing = t.State() != TDataSetState::Browse;
    if (Action == "Cancel") {
        if (editing) t.Cancel();
    } else if (Action == "Post") {
        if (editing) t.Post();
    } else if (Action == "Insert") {
        if (t.State() == TDataSetState::Insert && !t.Modified()) return ShowRow();   // already on a blank new row
        // Insert and the moves below save a pending edit first; Delete and Cancel discard it.
        if (editing) t.Post();
        t.Append();
    } else if (Action == "Delete") {
        if (editing) t.Cancel();
        if (t.RecNo() != 0) t.Delete();
        // Deleting at the end can leave the cursor on no row, so it steps back to the last one.
        if (t.RecNo() == 0) t.Last();
    } else {
        if (editing) t.Post();
        if (Action == "Top") t.First();
        else if (Action == "Bottom") t.Last();
        else if (Action == "Prev") {
            t.Prior();
            // Prior on the first row runs off the start; this brings the cursor back so that a row
            // stays shown. Next does the same at the other end.
            if (t.Bof()) t.First();
        } else if (Action == "Next") {
            t.Next();
            if (t.RecNo() == 0) t.Last();
        }
    }
    // Skipped after Insert, as FillGrid would walk the cursor away from the new row before
    // anything was entered.
    if (t.State() == TDataSetState::Browse) FillGrid();
    ShowRow();
}

void TfWarrantyEdit::CM_FindClick() {
    TDMTable& t = Serials();
    std::string filter;
    // Invoice "12a" with amount 12.5 builds two bracketed terms joined by .AND.: the quoted text
    // 12A looked for in UPPER(INV_NUM), and AMOUNT=12.5000.
    auto add = [&](const std::string& Term) { filter += (filter.empty() ? "" : " .AND. ") + ("(" + Term + ")"); };
    for (const TColumn& c : kColumns) {
        const std::string field = c.Field;
        const std::string typed = TrimText(QToAnsi(Criteria[field]->text()));   // not stored: a search
        if (typed.empty()) continue;
        if (field == "AMOUNT") {
            // compared as a number: the typed text never becomes part of the expression
            std::string number = typed[0] == '$' ? typed.substr(1) : typed;
            Currency amount;
            // Stops the whole search before the cursor or the filter is touched, so the current
            // row stays.
            if (!Currency::TryParse(TrimText(number), amount)) {
                Tell("\"" + EchoOf(typed) + "\" is not an amount of money.", "Search Failed");
                return;
            }
            add("AMOUNT=" + amount.ToString(4));
        } else if (field == "SER_DATE") {
            // The $ operator asks whether the left text occurs in the right one, so part of a date
            // is enough. The text fields work alike, with both sides in capitals.
            add(DbfQuote(Upper(typed)) + "$DTOC(SER_DATE)");
        } else {
            add(DbfQuote(Upper(typed)) + "$UPPER(" + field + ")");
        }
    }
    // A pending edit is saved before the search moves the cursor.
    if (t.State() != TDataSetState::Browse) t.Post();
    const uint32_t at = t.RecNo();
    t.SetFilterText(filter);
    // With no criteria at all nothing is filtered and the search lands on the first row.
    t.SetFiltered(!filter.empty());
    t.First();
    const bool found = t.RecNo() != 0;
    // The filter only serves to find the first match in index order. It is taken off again below
    // and the cursor set to that record, or back to the old one, so the grid still lists every
    // row.
    const uint32_t match = found ? t.RecNo() : at;
    t.SetFilterText("");
    t.SetFiltered(false);
    if (match) t.GoTo(match);
    if (!found) {
        Tell("Warranty not found on current search !", "Search Failed");
    } else {
        // Opens the Edit tab, whose boxes ShowRow fills below.
        Pages->setCurrentIndex(1);
    }
    FillGrid();
    ShowRow();
}

void TfWarrantyEdit::CM_ClearClick() {
    for (auto& [field, e] : Criteria) e->clear();
}
