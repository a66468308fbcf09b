#include "ui/shell/HeldPostings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/services/AnsiText.h"

TfHeldPostings::TfHeldPostings(TLinks Links, QWidget* Parent) : QDialog(Parent), FLinks(std::move(Links)) {
    setObjectName("fHeldPostings");
    setWindowTitle("Posting stopped");
    resize(820, 460);
    auto* v = new QVBoxLayout(this);
    lbWhat = new QLabel(this);
    lbWhat->setObjectName("lbWhat");
    lbWhat->setWordWrap(true);
    lbWhat->setText(
        "These sales could not be completed: a file that records their posting is damaged, so whether some "
        "of their figures were written cannot be told. Nothing more is posted to the records they would "
        "change (other sales that need those records wait) until a manager decides.\n\n"
        "Check the sale's figures (its receipt against the records named), then choose.");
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
    btLater = new QPushButton("Later", this);
    btLater->setObjectName("btLater");
    for (QPushButton* b : {btWritten, btNotWritten, btSetAside, btLater}) {
        b->setMinimumHeight(56);
        h->addWidget(b);
    }
    v->addLayout(h);
    connect(btWritten, &QPushButton::clicked, this, [this] { Choose(THeldDecision::Written); });
    connect(btNotWritten, &QPushButton::clicked, this, [this] { Choose(THeldDecision::NotWritten); });
    connect(btSetAside, &QPushButton::clicked, this, [this] { Choose(THeldDecision::SetAside); });
    connect(btLater, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbHeld, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    Reload();
}

void TfHeldPostings::Reload() {
    FHeld = FLinks.Held ? FLinks.Held() : std::vector<THeldPosting>{};
    lbHeld->clear();
    for (const auto& h : FHeld) lbHeld->addItem(AnsiToQ(h.Text));
    if (!FHeld.empty()) lbHeld->setCurrentRow(0);
    SelectionChanged();
}

void TfHeldPostings::SelectionChanged() {
    const int row = lbHeld->currentRow();
    const bool any = row >= 0 && row < static_cast<int>(FHeld.size());
    // a posting whose record is not whole, or a journal as a whole: nothing of it can be posted
    const bool whole = any && FHeld[static_cast<size_t>(row)].Whole;
    btWritten->setEnabled(whole);
    btNotWritten->setEnabled(whole);
    btSetAside->setEnabled(any);
}

void TfHeldPostings::Choose(THeldDecision Decision) {
    const int row = lbHeld->currentRow();
    if (row < 0 || row >= static_cast<int>(FHeld.size())) return;
    if (!FLinks.ManagerCheck || !FLinks.ManagerCheck()) {
        if (FLinks.Tell) FLinks.Tell("Only a manager can decide on a stopped posting.", "Posting stopped");
        return;
    }
    try {
        if (FLinks.Decide) FLinks.Decide(FHeld[static_cast<size_t>(row)].Id, Decision);
    } catch (const std::exception& e) {
        if (FLinks.Tell) FLinks.Tell(e.what(), "Posting stopped");
    }
    Reload();
    if (FHeld.empty()) accept();
}
