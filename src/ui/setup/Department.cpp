/*
 * Edits the rows of one category, departments or groups, in a three-column grid over a table of
 * the data module. OpenPage opens the table and fills the grid, Navigate and EditCell work on the
 * table's current record, and ClosePage posts a pending edit before it releases the table. The
 * record position and edit state belong to the table and are shared by these methods, so the order
 * of moving, editing and posting matters. FKind picks the table, the category code and the wording
 * of the messages.
 */
#include "ui/setup/Department.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/posting/ZelCalc.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "dbf/DbfErrors.h"
#include "ui/services/FailureText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/TablePages.h"
#include "ui/setup/TypedWrite.h"

namespace {
// The columns keep these indexes for groups too, because the GL code column is hidden there and
// not removed.
constexpr int kNumber = 0, kDescription = 1, kGlCode = 2;
constexpr size_t kMaxDigits = 3;

// Without PosGlobals the message is dropped silently, so callers cannot count on the user having
// seen it.
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
} // namespace

// Any letter other than 'G' is turned into 'D', so the rest of the class needs to test for 'G'
// alone.
TfDepartment* TfDepartment::CreateFor(QWidget* Host, char Kind, const TSetupLinksUi& Links) {
    return new TfDepartment(Host, Kind == 'G' ? 'G' : 'D', Links);
}

TfDepartment::TfDepartment(QWidget* Host, char Kind, TSetupLinksUi L)
    : TfZelChild(InPanel{}, Kind == 'G' ? "Groups" : "Departments", Host), Links(std::move(L)), FKind(Kind), FRows(nullptr, "NUMBR") {
    setObjectName(Kind == 'G' ? "fGroups" : "fDepartments");
    auto* box = new QVBoxLayout(this);
    lCaption = new QLabel(this);
    lCaption->setObjectName("lCaption");
    QFont f = lCaption->font();
    f.setBold(true);
    f.setPixelSize(20);
    lCaption->setFont(f);
    box->addWidget(lCaption);
    DBGrid1 = new QTableWidget(0, 3, this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"Number", "Description", "GL Code"});
    DBGrid1->setColumnWidth(kNumber, 90);
    DBGrid1->setColumnWidth(kDescription, 417);
    DBGrid1->setColumnWidth(kGlCode, 55);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    box->addWidget(DBGrid1, 1);
    // The initializer list gave FRows a null grid because DBGrid1 did not exist yet. The real one
    // must be in place before the first Show.
    FRows = TRecordGrid(DBGrid1, "NUMBR", "CATEG");
    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"Insert", "First", "Prior", "Next", "Last", "Delete", "Post", "Cancel"},
                        [this](const QString& b) { Navigate(b); });
    box->addLayout(nav);
    btnDone = new QPushButton("&Done", this);
    btnDone->setObjectName("btnDone");
    connect(btnDone, &QPushButton::clicked, this, [this] { close(); });
    box->addWidget(btnDone, 0, Qt::AlignRight);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int col) { EditCell(row, col); });
    resize(640, 440);
}

// Covers a page destroyed without ClosePage. DM is tested because View dereferences it.
TfDepartment::~TfDepartment() {
    if (DM) ReleaseTableQuietly(View(), true);
}

// Callers must test DM first; nothing is checked here.
TDMTable& TfDepartment::View() const { return FKind == 'G' ? DM->tGroup : DM->tDepartment; }

QPushButton* TfDepartment::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

void TfDepartment::OpenPage() {
    btnDone->setVisible(false);
    lCaption->setText(FKind == 'G' ? "Edit Group Names" : "Edit Department Names");
    DBGrid1->setColumnHidden(kGlCode, FKind == 'G');
    if (DM) {
        try {
            // The table may already be open, so it is opened only when inactive, and either way
            // the page starts at the first record.
            if (!View().Active()) View().Open();
            View().First();
        } catch (const std::exception& e) {
            Tell(FailureText(e, FKind == 'G' ? "The groups" : "The departments", "read"), "POS");
        }
    }
    Show();
    TfZelChild::OpenPage();
}

// Posting comes before the release, since the pending edit lives in the table. A failure other
// than a vanished row is thrown on before ReleaseTable, which leaves the table open and the edit
// in it.
void TfDepartment::ClosePage() {
    if (DM) {
        try {
            FRows.PostShown(View());
        } catch (const EDbfRecordGone& e) {
            // the row is not here any more: the page can be left, the change dropped
            Tell(FailureText(e, FKind == 'G' ? "The group" : "The department", "saved"), "POS");
        } catch (const std::exception& e) {
            Tell(FailureText(e, FKind == 'G' ? "The group" : "The department", "saved"), "POS");
            throw;   // the holder keeps the page and the edit
        }
        ReleaseTable(View(), true);
    }
    btnDone->setVisible(true);
    TfZelChild::ClosePage();
}

// Refills the whole grid from the table. A field the table lacks gives an empty cell instead of an
// error.
void TfDepartment::Show() {
    if (!DM) return;
    TDMTable& t = View();
    auto text = [&t](const char* Name) {
        TDbfField* f = t.FindField(Name);
        return f ? AnsiToQ(zeldata::TrimText(f->AsString())) : QString();
    };
    // The order of the texts must match kNumber, kDescription and kGlCode.
    FRows.Fill(t, [&] { return QStringList{text("NUMBR"), text("DESCRIP"), text("GLACCTC")}; });
}

void TfDepartment::Navigate(const QString& Button) {
    if (!DM || !View().Active()) return;
    TableAction(View(), [&] {
        if (Button == "Insert") Insert();
        else FRows.Navigate(View(), Button);
    });
    // Only these four can change what the rows show; First, Prior, Next and Last just move, so the
    // grid is not read again for them.
    if (Button == "Insert" || Button == "Delete" || Button == "Post" || Button == "Cancel") Show();
}

// A bad or taken number asks again, while a bad name ends the insert with nothing added. For
// example "12a" and "1234" are both refused and the number prompt returns, but an empty name
// leaves the method.
void TfDepartment::Insert() {
    if (!DM || !PosGlobals || !View().Active()) return;
    TDMTable& t = View();
    // A pending edit is posted first, because the key search and the append below work on the same
    // table.
    FRows.PostShown(t);
    const bool groups = FKind == 'G';
    for (;;) {
        // An empty answer is the prompt's Exit: nothing is added.
        const std::string number = zeldata::TrimText(
            PosGlobals->KeyBoardClerkNumber("", false, groups ? "Enter a unique Group ID" : "Enter a unique Department ID"));
        if (number.empty()) return;
        // The prompt's box also takes letters from a keyboard: an item's department is a number.
        if (number.find_first_not_of("0123456789") != std::string::npos) {
            Tell(std::string(groups ? "Group ID" : "Department ID") + " must be a whole number of at most " +
                     std::to_string(kMaxDigits) + " digits",
                 "Error");
            continue;
        }
        if (number.size() > kMaxDigits) {
            Tell("Value too big", "Error");
            continue;
        }
        // The key joins category and number, so department 5 and group 5 are looked up separately.
        const std::string key = TCalc::TotalKey(Categ(), number);
        if (DM->FindKey(t, key, true)) {
            Tell("The selected ID is already in use.", "Error");
            continue;
        }
        // The name is limited to 20 characters, or to the field's prompt width where that is
        // smaller: a width of 15 gives 15, a width of 30 gives 20.
        const std::string name = zeldata::TrimText(PosGlobals->KeyBoardText(
            "", std::min(20, FieldPromptWidth(t, "DESCRIP")), groups ? "Enter Group Name" : "Enter Department Name", true));
        if (name.empty()) {
            Tell("Blank values are not supported", "Sorry");
            return;
        }
        if (const std::string c = FieldComplaint("Description", FieldRuleOf(t, "DESCRIP"), name); !c.empty()) {
            Tell(c, "Sorry");
            return;
        }
        // Looked up again under the table lock: another terminal may have added it since.
        bool created = false;
        const uint32_t rec = TCalc::FindOrAppendTotal(t, Categ(), number, name, created);
        if (!created) {
            Tell("The selected ID is already in use.", "Error");
            continue;
        }
        // The new record becomes the current one before Navigate refills the grid.
        t.GoTo(rec);
        return;
    }
}

// The number column is not editable here, and clicks outside the filled rows are ignored. The new
// text goes into the table's edit buffer and the cell; no post is called here, which is left to
// Post, Insert or ClosePage.
void TfDepartment::EditCell(int Row, int Col) {
    if (!DM || !PosGlobals || Col == kNumber || Row < 0 || Row >= FRows.Count()) return;
    TDMTable& t = View();
    try {
        FRows.GoToRow(t, Row);
        const char* field = Col == kGlCode ? "GLACCTC" : "DESCRIP";
        // Taken before the prompt, so that an unchanged answer can return without putting the
        // record into edit.
        const std::string was = zeldata::TrimText(t.FieldByName(field).AsString());
        const std::string title = FKind == 'G' ? "Enter Group Name" : "Enter Department Name";
        AskUntilWritten(
            FKind == 'G' ? "The group" : "The department", was,
            [&](const std::string& Start) {
                return PosGlobals->KeyBoardText(Start, std::min(20, FieldPromptWidth(t, field)), title, true);
            },
            [&](const std::string& Typed) {
                const std::string text = zeldata::TrimText(Typed);
                if (text.empty()) {
                    Tell("Blank values are not supported", "Sorry");
                    throw EAbort();
                }
                if (text == was) return;
                // Remembers whether the row was already being edited. A refused value then cancels
                // only an edit begun here, and earlier unposted changes to the row survive.
                const bool editing = t.State() != TDataSetState::Browse;
                if (!editing) EditShownRow(t);
                if (const std::string c = CheckedSet(t, field, Col == kGlCode ? "GL Code" : "Description", text); !c.empty()) {
                    if (!editing) t.Cancel();
                    Tell(c, "Sorry");
                    throw EAbort();
                }
                DBGrid1->item(Row, Col)->setText(AnsiToQ(text));
            },
            [](const std::string& Said) { Tell(Said, "POS"); });
    } catch (const EAbort&) {
        // the prompt's Exit: the cell keeps its text
    } catch (const std::exception& e) {
        // Unlike a refused value, a failure drops the whole edit, even one begun before this
        // click. Show then puts the table's own texts back into the cells.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        Tell(WriteFailure(FKind == 'G' ? "The group" : "The department", e), "POS");
        Show();
    }
}
