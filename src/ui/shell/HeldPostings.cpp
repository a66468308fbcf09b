/*
 * Shows stopped postings, kept debtor payments and leftover marks in one list and passes a
 * manager's decision on each to the functions in FLinks. Reload fetches the three vectors and
 * fills the list in that fixed order, and the row number alone tells which vector an entry belongs
 * to. The selected row decides which buttons work. After each decision, carried out or failed,
 * Done reloads the list and closes the form once nothing is left.
 */
#include "ui/shell/HeldPostings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

TfHeldPostings::TfHeldPostings(TLinks Links, QWidget* Parent) : QDialog(Parent), FLinks(std::move(Links)) {
    setObjectName("fHeldPostings");
    setWindowTitle("Posting stopped");
    resize(820, 460);
    auto* v = new QVBoxLayout(this);
    lbWhat = new QLabel(this);
    lbWhat->setObjectName("lbWhat");
    lbWhat->setWordWrap(true);
    v->addWidget(lbWhat);
    lbHeld = new QListWidget(this);
    lbHeld->setObjectName("lbHeld");
    lbHeld->setWordWrap(true);
    v->addWidget(lbHeld, 1);
    auto* h = new QHBoxLayout();
    btWritten = new QPushButton("Already written:\npost the rest", this);
    btWritten->setObjectName("btWritten");
    btNotWritten = new QPushButton("Not written:\npost it all", this);
    btNotWritten->setObjectName("btNotWritten");
    btSetAside = new QPushButton("Set aside:\npost no more of it", this);
    btSetAside->setObjectName("btSetAside");
    btPostTo = new QPushButton("Post to\na debtor...", this);
    btPostTo->setObjectName("btPostTo");
    btClearMark = new QPushButton("Clear\nthe mark", this);
    btClearMark->setObjectName("btClearMark");
    btLater = new QPushButton("Later", this);
    btLater->setObjectName("btLater");
    for (QPushButton* b : {btWritten, btNotWritten, btPostTo, btSetAside, btClearMark, btLater}) {
        b->setMinimumHeight(56);
        h->addWidget(b);
    }
    v->addLayout(h);
    connect(btWritten, &QPushButton::clicked, this, [this] { Choose(THeldDecision::Written); });
    connect(btNotWritten, &QPushButton::clicked, this, [this] { Choose(THeldDecision::NotWritten); });
    // One button serves two kinds of row: a kept payment goes to ChooseKept, and anything else to
    // Choose, which ignores rows that are not held sales.
    connect(btSetAside, &QPushButton::clicked, this, [this] {
        if (KeptAt(lbHeld->currentRow())) ChooseKept(true);
        else Choose(THeldDecision::SetAside);
    });
    connect(btPostTo, &QPushButton::clicked, this, [this] { ChooseKept(false); });
    connect(btClearMark, &QPushButton::clicked, this, [this] { ClearMark(); });
    connect(btLater, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbHeld, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    Reload();
}

// The rows follow the vectors without gaps: with two held sales, one kept payment and one mark,
// rows 0 and 1 are sales, row 2 the payment and row 3 the mark. KeptAt, MarkAt and Choose count on
// this order, so a change here must be made there too. A link that is not set gives an empty
// vector.
void TfHeldPostings::Reload() {
    FHeld = FLinks.Held ? FLinks.Held() : std::vector<THeldPosting>{};
    FKept = FLinks.Kept ? FLinks.Kept() : std::vector<TKeptPayment>{};
    FMarks = FLinks.Marks ? FLinks.Marks() : std::vector<TLostPaymentMark>{};
    lbHeld->clear();
    for (const auto& h : FHeld) lbHeld->addItem(AnsiToQ(h.Text));
    for (const auto& k : FKept) lbHeld->addItem(AnsiToQ(k.Text));
    for (const auto& m : FMarks) lbHeld->addItem(AnsiToQ(m.Text));
    QString what;
    if (!FHeld.empty())
        what = "These sales could not be completed: a file that records their posting is damaged, so whether some "
               "of their figures were written cannot be told. Nothing more is posted to the records they would "
               "change (other sales that need those records wait) until a manager decides.\n\n"
               "Check the sale's figures (its receipt against the records named), then choose.";
    if (!FKept.empty())
        what += QString(what.isEmpty() ? "" : "\n\n") +
                "A debtor payment kept because it could not be posted: post it to the debtor you choose, or set it "
                "aside (its money stays in the day's figures, no debtor is credited, and the posting log says so).";
    if (!FMarks.empty())
        what += QString(what.isEmpty() ? "" : "\n\n") +
                "A mark that tells every Z of a debtor payment kept here, with no payment behind it any more, or that "
                "cannot be read: clear it once the money taken is accounted for (the posting log keeps what it said).";
    lbWhat->setText(what);
    if (lbHeld->count() > 0) lbHeld->setCurrentRow(0);
    // Called directly because an empty list has no row to select, and the buttons must be switched
    // off then as well.
    SelectionChanged();
}

bool TfHeldPostings::Empty() const { return FHeld.empty() && FKept.empty() && FMarks.empty(); }

// Takes the held sales off the row number: with two of them, row 2 is FKept[0]. Row -1 (nothing
// selected) and rows of the other kinds give null. The pointer goes into FKept, so it is good only
// until the next Reload.
const TKeptPayment* TfHeldPostings::KeptAt(int Row) const {
    const int k = Row - static_cast<int>(FHeld.size());
    return Row >= 0 && k >= 0 && k < static_cast<int>(FKept.size()) ? &FKept[static_cast<size_t>(k)] : nullptr;
}

// Same as KeptAt with both earlier groups taken off: after two sales and one payment, row 3 is
// FMarks[0].
const TLostPaymentMark* TfHeldPostings::MarkAt(int Row) const {
    const int m = Row - static_cast<int>(FHeld.size() + FKept.size());
    return Row >= 0 && m >= 0 && m < static_cast<int>(FMarks.size()) ? &FMarks[static_cast<size_t>(m)] : nullptr;
}

// Both "written" buttons need a held sale that is whole, while setting aside works for a damaged
// one too. With no row selected everything but Later is off.
void TfHeldPostings::SelectionChanged() {
    const int row = lbHeld->currentRow();
    const bool any = row >= 0 && row < static_cast<int>(FHeld.size());
    // a posting whose record is not whole, or a journal as a whole: nothing of it can be posted
    const bool whole = any && FHeld[static_cast<size_t>(row)].Whole;
    btWritten->setEnabled(whole);
    btNotWritten->setEnabled(whole);
    btPostTo->setEnabled(KeptAt(row) != nullptr);
    btClearMark->setEnabled(MarkAt(row) != nullptr);
    btSetAside->setEnabled(any || KeptAt(row) != nullptr);
    btSetAside->setText(KeptAt(row) ? "Set aside:\nits money only" : "Set aside:\npost no more of it");
}

// Without a ManagerCheck function the answer is no, so a form that is not fully linked decides
// nothing.
bool TfHeldPostings::Manager() {
    if (FLinks.ManagerCheck && FLinks.ManagerCheck()) return true;
    if (FLinks.Tell) FLinks.Tell("Only a manager can decide on a stopped posting.", "Posting stopped");
    return false;
}

void TfHeldPostings::ChooseKept(bool SetAside) {
    const TKeptPayment* k = KeptAt(lbHeld->currentRow());
    if (!k || !Manager()) return;
    // Copied before the function runs, because k points into FKept, which a Reload replaces.
    const std::string number = k->TransNum;
    try {
        const auto& run = SetAside ? FLinks.SetAsideKept : FLinks.PostKeptTo;
        if (run) run(number);
    } catch (const std::exception& e) {
        if (FLinks.Tell) FLinks.Tell(FailureText(e, "The kept payment", SetAside ? "set aside" : "posted"), "Posting stopped");
    }
    // Reached after a failure as well, so the list shows what is really still kept rather than
    // what was attempted.
    Done();
}

void TfHeldPostings::ClearMark() {
    const TLostPaymentMark* m = MarkAt(lbHeld->currentRow());
    if (!m || !Manager()) return;
    // Copied for the same reason as the payment number in ChooseKept: m points into a vector that
    // Reload replaces.
    const std::string file = m->File;
    try {
        if (FLinks.ClearMark) FLinks.ClearMark(file);
    } catch (const std::exception& e) {
        if (FLinks.Tell) FLinks.Tell(FailureText(e, "The mark", "cleared"), "Posting stopped");
    }
    Done();
}

void TfHeldPostings::Done() {
    Reload();
    // While anything is left the form stays open with its first row selected; accept comes only
    // when all three groups are empty.
    if (Empty()) accept();
}

void TfHeldPostings::Choose(THeldDecision Decision) {
    const int row = lbHeld->currentRow();
    // The row is tested before Manager, so a press with no held sale selected does not ask for a
    // manager at all.
    if (row < 0 || row >= static_cast<int>(FHeld.size()) || !Manager()) return;
    try {
        if (FLinks.Decide) FLinks.Decide(FHeld[static_cast<size_t>(row)].Id, Decision);
    } catch (const std::exception& e) {
        if (FLinks.Tell) FLinks.Tell(FailureText(e, "The decision", "carried out"), "Posting stopped");
    }
    Done();
}
