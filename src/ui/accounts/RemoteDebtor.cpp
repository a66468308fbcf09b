/*
 * Looks a debtor up remotely and makes it the current one, or hands over to the local picker.
 * SelectDebtor runs the look-up form modally. Its handler calls Select, which fills DMR->tDebtors,
 * merges that copy into the local table and, when several rows came, has the list form leave the
 * copy standing on the chosen record. SelectDebtor then judges the outcome from the stored
 * exception, the dialog result and Handled together.
 */
#include "ui/accounts/RemoteDebtor.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/accounts/Debtors.h"
#include "ui/services/AnsiText.h"

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Buttons inside a QDialog are auto-default, so Enter would press whichever had the focus;
    // with this off, Enter goes to the button given setDefault.
    b->setAutoDefault(false);
    b->setGeometry(x, y, 150, 44);
    return b;
}

}  // namespace

TfRemoteDebtor::TfRemoteDebtor(QWidget* parent) : QDialog(parent) {
    setObjectName("TfRemoteDebtor");
    setWindowTitle("Remote Debtor");
    setFixedSize(420, 200);
    auto* label = new QLabel(QStringLiteral("Account Number"), this);
    label->setGeometry(20, 16, 380, 24);
    ID_ScanAccount = new QLineEdit(this);
    ID_ScanAccount->setObjectName("ID_ScanAccount");
    ID_ScanAccount->setGeometry(20, 44, 380, 36);
    QFont big = ID_ScanAccount->font();
    big.setPointSize(14);
    ID_ScanAccount->setFont(big);
    label->setBuddy(ID_ScanAccount);
    lblNotFound = new QLabel(QStringLiteral("Debtor Not Found"), this);
    lblNotFound->setObjectName("lblNotFound");
    lblNotFound->setGeometry(20, 88, 380, 28);
    lblNotFound->setStyleSheet("color: red; font-weight: bold;");
    lblNotFound->hide();
    CM_ScanSelect = Button(this, "CM_ScanSelect", "Select", 90, 136);
    CM_ScanCacel = Button(this, "CM_ScanCacel", "Cancel", 250, 136);
    CM_ScanSelect->setDefault(true);
    connect(CM_ScanSelect, &QPushButton::clicked, this, &TfRemoteDebtor::CM_ScanSelectClick);
    connect(CM_ScanCacel, &QPushButton::clicked, this, &TfRemoteDebtor::CM_ScanCacelClick);
    connect(ID_ScanAccount, &QLineEdit::returnPressed, this, &TfRemoteDebtor::CM_ScanSelectClick);
    if (Debtors) ID_ScanAccount->setText(AnsiToQ(zeldata::TrimText(Debtors->AccountNum)));
}

void TfRemoteDebtor::CM_ScanCacelClick() {
    // The question comes up only while an account is loaded. Either answer ends in reject(), which
    // SelectDebtor takes as final, so the local page does not open.
    if (Debtors && !zeldata::TrimText(Debtors->AccountNum).empty() && PosGlobals &&
        PosGlobals->MessageYesNo("Clear current debtor?", "POS"))
        Debtors->SelectAccount("");
    reject();
}

void TfRemoteDebtor::CM_ScanSelectClick() {
    // errors belong to whoever asked for the debtor: the form closes and exec's caller gets them
    try {
        Select();
    } catch (...) {
        // Qt's event loop must not be crossed by an exception, so it is kept here and exec()
        // returns normally first.
        FError = std::current_exception();
        done(QDialog::Rejected);
    }
}

void TfRemoteDebtor::Select() {
    lblNotFound->hide();
    Handled = false;
    const std::string entry = QToAnsi(ID_ScanAccount->text());   // not stored: a look-up
    switch (ReadRemoteDebtors(entry)) {
    // The two failures end differently: reject() makes SelectDebtor return at once, while kAbort
    // is neither Rejected nor Handled and so falls through to the local page.
    case TRemoteDebtorRead::SocketError: reject(); return;
    case TRemoteDebtorRead::Failed: done(kAbort); return;
    case TRemoteDebtorRead::Read: break;
    }
    TDMTable& copy = DMR->tDebtors;
    // Closes the copy on every way out, early returns and exceptions included. The Active() test
    // covers an Open() that threw before the table was open.
    struct TClose {
        TDMTable& T;
        ~TClose() {
            if (T.Active()) T.Close();
        }
    } close{copy};
    copy.Open();
    const int count = MergeIntoLocal(copy, CloseLocalAfterMerge);
    // Nothing matched: the form stays open with its message, so another number can be tried.
    if (count == 0) {
        lblNotFound->show();
        return;
    }
    if (count > 1) {
        TfRemoteDebtors list(this);
        // Cancelling the list only comes back to this form. Accepting it has already moved the
        // copy to the chosen record, which the account number below is read from.
        if (list.exec() != QDialog::Accepted) return;
    }
    // a reload even when it is the current debtor: the merge may have changed it; the
    // account as stored (the server's filter ignored its letter case, the local match does not)
    Debtors->LoadDebtor(zeldata::TrimText(copy.FieldByName("ACCOUNTNUM").AsString()), true, false);
    // Set only once LoadDebtor has returned. Accepted alone would not stop SelectDebtor from
    // opening the local page; this flag does.
    Handled = true;
    accept();
}

void TfRemoteDebtor::SelectDebtor(bool CloseAfter) {
    if (!Debtors) return;
    if (DebtorsRemoteMode()) {
        TfRemoteDebtor look(QApplication::activeWindow());
        look.CloseLocalAfterMerge = CloseAfter;
        const int r = look.exec();
        // Tested before the result, because an error also closes the form with Rejected and would
        // otherwise pass for a cancel.
        if (look.FError) std::rethrow_exception(look.FError);
        if (r == QDialog::Rejected || look.Handled) return;
    }
    TfDebtors::PickDebtor(CloseAfter);
}

TfRemoteDebtors::TfRemoteDebtors(QWidget* parent) : QDialog(parent) {
    setObjectName("TfRemoteDebtors");
    setWindowTitle("Remote Debtor");
    setFixedSize(600, 420);
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName("Grid");
    Grid->setHorizontalHeaderLabels({"Account No", "Trade Name"});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setGeometry(12, 12, 576, 330);
    CM_Select = Button(this, "CM_Select", "Select", 276, 360);
    CM_Cancel = Button(this, "CM_Cancel", "Cancel", 438, 360);
    connect(CM_Select, &QPushButton::clicked, this, &QDialog::accept);
    connect(CM_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    TDMTable& copy = DMR->tDebtors;
    // Rows and FRecNos grow in step, so a row's index finds its record number. Sorting the grid
    // would break that link.
    for (copy.First(); !copy.Eof(); copy.Next()) {
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        Grid->setItem(row, 0, new QTableWidgetItem(AnsiToQ(zeldata::TrimText(copy.FieldByName("ACCOUNTNUM").AsString()))));
        Grid->setItem(row, 1, new QTableWidgetItem(AnsiToQ(zeldata::TrimText(copy.FieldByName("TNAME").AsString()))));
        FRecNos.push_back(copy.RecNo());
    }
    copy.First();
    if (!FRecNos.empty()) Grid->selectRow(0);
}

// Both accept() and reject() end up here, so the buttons and a double click share one check. With
// record numbers 4, 9 and 12, accepting row 2 moves the copy to record 12.
void TfRemoteDebtors::done(int r) {
    const int row = Grid->currentRow();
    if (r == QDialog::Accepted) {
        if (row < 0 || row >= static_cast<int>(FRecNos.size())) return;   // nothing chosen: stays open
        DMR->tDebtors.GoTo(FRecNos[static_cast<size_t>(row)]);
    }
    QDialog::done(r);
}
