/*
 * Shows and edits the reason texts of one kind at a time. The tab index drives the page: ChooseTab
 * turns it into a filter on the data module's tAutoText table and into DM->NewReasonCode, and Show
 * then copies the filtered rows into the grid through FRows. Cell clicks, navigator buttons and
 * the Delete key move the table to the grid's row through FRows and change it there. Table and
 * code number belong to the data module and outlive the page, so closing or destroying the page
 * resets the number and releases the table.
 */
#include "ui/setup/MsgEditor.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/TablePages.h"

namespace {
// The order is the stored code: a kind's place plus one is its CODE, so an entry moved here would
// show under another kind's reasons.
const char* const kKinds[6] = {"Pay Out", "Non Sale", "Cancel Sale", "Delete Item", "Refund", "Drawer Pickup"};

// Without PosGlobals the message is dropped silently, so callers must not rely on the user having
// seen it.
void Tell(const std::string& Text, const char* Caption = "POS") {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
} // namespace

TfMsgEditor::TfMsgEditor(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, "Reason Editor", Host), Links(std::move(L)), FRows(nullptr, "REASON") {
    setObjectName("fMsgEditor");
    auto* box = new QVBoxLayout(this);
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName("TabControl1");
    for (const char* k : kKinds) TabControl1->addTab(k);
    box->addWidget(TabControl1);
    DBGrid1 = new QTableWidget(0, 1, this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({"REASON"});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(50);
    DBGrid1->installEventFilter(this);
    box->addWidget(DBGrid1, 1);
    // FRows could not be given the grid in the initializer list, where DBGrid1 did not exist yet,
    // so the real one replaces it here.
    FRows = TRecordGrid(DBGrid1, "REASON");
    auto* nav = new QHBoxLayout;
    AddNavigatorButtons(this, nav, {"First", "Prior", "Next", "Last", "Insert", "Delete", "Post", "Cancel"},
                        [this](const QString& b) { Navigate(b); });
    box->addLayout(nav);
    // Connected after the tabs were added: adding the first tab makes it current and emits
    // currentChanged, which would read the table before OpenPage has run.
    connect(TabControl1, &QTabBar::currentChanged, this, &TfMsgEditor::ChooseTab);
    connect(DBGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { EditReason(row); });
    resize(720, 420);
}

// Covers a page destroyed without ClosePage. DM may already be gone when the program ends, hence
// the test.
TfMsgEditor::~TfMsgEditor() {
    if (!DM) return;
    DM->NewReasonCode = 0;
    ReleaseTableQuietly(DM->tAutoText);
}

QPushButton* TfMsgEditor::NavButton(const QString& Name) const { return findChild<QPushButton*>("nav" + Name); }

void TfMsgEditor::OpenPage() {
    TfZelChild::OpenPage();
    ChooseTab(TabControl1->currentIndex());
}

void TfMsgEditor::ClosePage() {
    Shut();
    TfZelChild::ClosePage();
}

void TfMsgEditor::Shut() {
    if (!DM) return;
    DM->NewReasonCode = 0;
    ReleaseTable(DM->tAutoText);
}

// Tab 0 is CODE 1, so "Refund" at index 4 filters on CODE=5. An index below 0, meaning no tab, is
// ignored.
void TfMsgEditor::ChooseTab(int Index) {
    if (!DM || Index < 0) return;
    TDMTable& t = DM->tAutoText;
    try {
        // An unposted edit belongs to the tab being left, so it is dropped before the filter
        // changes under it.
        if (t.Active() && t.State() != TDataSetState::Browse) t.Cancel();
        // The page, not the filter text, says which kind a new row is.
        DM->NewReasonCode = Index + 1;
        t.SetFilterText("CODE=" + std::to_string(Index + 1));
        t.SetFiltered(true);
        if (!t.Active()) t.Open();
        t.First();
        Show();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The reasons", "read"));
    }
}

void TfMsgEditor::Show() {
    TDMTable& t = DM->tAutoText;
    FRows.Fill(t, [&t] { return QStringList{AnsiToQ(zeldata::TrimText(t.FieldByName("REASON").AsString()))}; });
}

void TfMsgEditor::GoToRow(int Row) { FRows.GoToRow(DM->tAutoText, Row); }

// Prompts for the text of one grid row and writes it. The row is bounds-checked against FRows
// because the grid and the table can differ after a failed read.
void TfMsgEditor::EditReason(int Row) {
    if (!DM || !PosGlobals || Row < 0 || Row >= FRows.Count()) return;
    TDMTable& t = DM->tAutoText;
    GoToRow(Row);
    try {
        const std::string was = zeldata::TrimText(t.FieldByName("REASON").AsString());
        AskUntilWritten(
            "The reason", was,
            [&](const std::string& Start) {
                return PosGlobals->KeyBoardText(Start, FieldPromptWidth(t, "REASON"), "Enter String", true);
            },
            [&](const std::string& Typed) {
                EditShownRow(t);
                // CheckedSet answers with a complaint, or with an empty string once the text is in
                // the row. A complaint cancels the edit, so the stored reason stays as it was.
                if (const std::string c = CheckedSet(t, "REASON", "Reason", Typed); !c.empty()) {
                    t.Cancel();
                    Tell(c, "Sorry");
                } else {
                    FRows.PostShown(t);
                }
            },
            [](const std::string& Said) { Tell(Said); });
    } catch (const EAbort&) {
        // the prompt's Exit or a refused text: the row keeps what it had
        if (t.State() != TDataSetState::Browse) t.Cancel();
    } catch (const std::exception& e) {
        if (t.State() != TDataSetState::Browse) t.Cancel();
        Tell(WriteFailure("The reason", e));
    }
    // Read again after failures too, so the grid shows what the table holds and not what was
    // typed.
    Show();
}

void TfMsgEditor::DeleteCurrent() {
    const int row = DBGrid1->currentRow();
    if (!DM || row < 0 || row >= FRows.Count()) return;
    try {
        FRows.Navigate(DM->tAutoText, "Delete");
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The reason", "deleted"));
    }
    Show();
}

void TfMsgEditor::Navigate(const QString& Button) {
    if (!DM || !DM->tAutoText.Active()) return;
    TDMTable& t = DM->tAutoText;
    const int row = DBGrid1->currentRow();
    try {
        if (Button == "First") GoToRow(0);
        else if (Button == "Prior") GoToRow(row - 1);
        else if (Button == "Next") GoToRow(row + 1);
        else if (Button == "Last") GoToRow(FRows.Count() - 1);
        else if (Button == "Delete") DeleteCurrent();
        else if (Button == "Post") FRows.PostShown(t);
        else if (Button == "Cancel" && t.State() != TDataSetState::Browse) t.Cancel();
        else if (Button == "Insert") {
            t.Append();   // the data module names and posts it
            // Append may come back with the row already posted; Post is called just when it is
            // still open.
            if (t.State() != TDataSetState::Browse) t.Post();
        }
    } catch (const EAbort&) {
        if (t.State() != TDataSetState::Browse) t.Cancel();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The reason", "saved"));
    }
    // Moving changes no text, and DeleteCurrent has refreshed the grid itself, so those buttons
    // need no second read.
    if (Button == "Insert" || Button == "Post" || Button == "Cancel") Show();
}

bool TfMsgEditor::eventFilter(QObject* o, QEvent* e) {
    if (o == DBGrid1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        DeleteCurrent();
        // Returning true keeps the key from the grid's own handling.
        return true;
    }
    return TfZelChild::eventFilter(o, e);
}
