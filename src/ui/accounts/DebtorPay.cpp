/*
 * Takes money from a debtor, spreads it over that debtor's open documents and books it.
 * ReceivePayment sets the order: choose the debtor, ask the amount, let fPayment take the tenders,
 * load the documents, lay out and run the form, then PostPayment. PaymentAmount and Allocations
 * are the shared state: the clicks, Auto Allocate and Process change Allocations through
 * DebtorAllocation, and RefreshUnallocated redraws the grid from them. Once the tender screen has
 * accepted the money, leaving the form cancels the allocation but not the payment. An invoice
 * reprinted meanwhile works on the same globals, so the payment's state is saved and put back
 * around it.
 */
#include "ui/accounts/DebtorPay.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <array>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Cents.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/shell/KeyBoard.h"
#include "ui/tender/Payment.h"

TfDebtorPayment* fDebtorPayment = nullptr;

namespace {

constexpr TSettingId kOpenDrawer = 190;   // Options:OpenDrawer (terminal)

QString Dollars(Currency v) { return AnsiToQ(FormatMoney(v, true)); }

// Turns a missing global state into an exception, so the callers can use the reference without
// testing it.
TPosGlobals& G() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

// The payment being taken (its tenders, sale state and debtor), put back after a reprint
// of another transaction loaded that one into the same globals.
class TKeepPayment {
public:
    // The state is copied here, so the object has to be made before anything loads another
    // transaction; the destructor puts it back however the scope is left.
    TKeepPayment() : FSale(G()) {
        if (SaleMoney) FMoney.Assign(*SaleMoney);
        // A missing sale counts as empty. Only a sale that was empty at this point is cleared
        // again afterwards, which removes the items a reprint loaded into it.
        FEmptySale = !CurrentSale || CurrentSale->ItemCount() == 0;
        if (Debtors) FAccount = Debtors->AccountNum;
    }
    ~TKeepPayment() {
        // An exception leaving a destructor can end the program, so a failure to restore is only
        // logged.
        try {
            TPosGlobals& g = FSale.G;
            if (SaleMoney) SaleMoney->Assign(FMoney);
            if (FEmptySale && CurrentSale) CurrentSale->Clear();
            g.SetSaleType(FSale.Type);
            g.SetSaleID(FSale.Id);
            g.SetTransNum(FSale.TransNum);
            g.SetWhen(FSale.When);
            g.SetSurchAmt(FSale.Surcharge);
            g.InvoiceNo = FSale.InvoiceNo;
            g.OrderNo = FSale.OrderNo;
            g.RefField = FSale.RefField;
            g.NumItems = FSale.NumItems;
            // The debtor is read again only when the reprint left another account loaded.
            if (Debtors && Debtors->AccountNum != FAccount) Debtors->LoadDebtor(FAccount, true, false);
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("TfDebtorPayment: the payment's state after a reprint: ") + e.what());
        }
    }
    TKeepPayment(const TKeepPayment&) = delete;
    TKeepPayment& operator=(const TKeepPayment&) = delete;

private:
    // All but G are held by value, so what a reprint writes into the globals does not reach the
    // saved copy. G refers to the live object the values go back to.
    struct TSaleState {
        explicit TSaleState(TPosGlobals& g)
            : G(g), Type(g.SaleType()), Id(g.SaleID()), TransNum(g.TransNum()), When(g.When()), Surcharge(g.SurchAmt()),
              InvoiceNo(g.InvoiceNo), OrderNo(g.OrderNo), RefField(g.RefField), NumItems(g.NumItems) {}
        TPosGlobals& G;
        std::string Type, Id, TransNum;
        TDateTime When;
        Currency Surcharge;
        std::string InvoiceNo, OrderNo;
        std::array<std::string, 3> RefField;
        Currency NumItems;
    } FSale;
    TPosMoney FMoney;
    bool FEmptySale = true;
    std::string FAccount;
};

std::optional<Currency> AskEnterMoney(Currency Start) { return AskPadMoney(Start, "Enter Money"); }

void SaySorry(const std::string& Why) { G().MessageOk(Why, "Sorry"); }

}  // namespace

// Makes the controls once and places the labels and the list. The buttons get only a size here:
// Layout places them and sets the form's size, so it has to run before the form is shown.
TfDebtorPayment::TfDebtorPayment(QWidget* parent) : QDialog(parent) {
    setObjectName("TfDebtorPayment");
    setWindowTitle("Debtor Invoice Payment");
    auto label = [this](const char* name, const QString& text, int x, int y, int w, bool big = false) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(x, y, w, 28);
        if (big) {
            QFont f = l->font();
            f.setPointSize(14);
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    label("lCustomer", "Customer:", 12, 10, 100);
    Label3 = label("Label3", "", 120, 10, 300, true);
    Label1 = label("Label1", "", 120, 40, 500);
    label("lThis", "This Payment", 12, 74, 110);
    Label7 = label("Label7", "", 120, 74, 150, true);
    label("lUnalloc", "Unallocated", 300, 74, 110);
    lblUnallocated = label("lblUnallocated", "", 410, 74, 150, true);

    lvInvoices = new QTableWidget(0, 6, this);
    lvInvoices->setObjectName("lvInvoices");
    lvInvoices->setHorizontalHeaderLabels({"Type", "Inv Number", "Invoice Date", "Owing", "Amt to pay", "Balance"});
    lvInvoices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvInvoices->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvInvoices->setSelectionMode(QAbstractItemView::SingleSelection);
    lvInvoices->verticalHeader()->hide();
    lvInvoices->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lvInvoices->setGeometry(12, 112, 796, 400);
    connect(lvInvoices, &QTableWidget::cellClicked, this, [this](int r, int) { lvInvoicesClick(r); });
    connect(lvInvoices, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { lvInvoicesDblClick(r); });

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // A push button in a dialog is auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        b->resize(130, 44);
        return b;
    };
    CM_Select = button("CM_Select", "Process");
    btnCancel = button("btnCancel", "Cancel");
    rzbtbtnAutoAlloc = button("rzbtbtnAutoAlloc", "Auto Allocate");
    rzbtbtnPrint = button("rzbtbtnPrint", "Print Invoice");
    connect(CM_Select, &QPushButton::clicked, this, &TfDebtorPayment::CM_SelectClick);
    // Rejecting ends exec() in ReceivePayment, which clears the allocations and still posts the
    // payment.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rzbtbtnAutoAlloc, &QPushButton::clicked, this, &TfDebtorPayment::rzbtbtnAutoAllocClick);
    connect(rzbtbtnPrint, &QPushButton::clicked, this, &TfDebtorPayment::rzbtbtnPrintClick);
    fDebtorPayment = this;
}

TfDebtorPayment::~TfDebtorPayment() {
    // Cleared only while it points here: a form made later has taken the pointer over and keeps
    // it.
    if (fDebtorPayment == this) fDebtorPayment = nullptr;
}

Currency TfDebtorPayment::Unallocated() const { return DebtorAllocation::Unallocated(PaymentAmount, Allocations); }

void TfDebtorPayment::FillLabels() {
    if (!Debtors) return;
    Label3->setText(AnsiToQ(Debtors->ShortName));
    std::string name = zeldata::TrimText(Debtors->CustomerName);
    // A customer name under ten characters gets the trade name after it: "J Smith" has seven and
    // becomes "J Smith Smith Motors". The trim below drops the blank left over when either part is
    // empty.
    if (name.size() < 10) name += " " + zeldata::TrimText(Debtors->TradeName);
    Label1->setText(AnsiToQ(zeldata::TrimText(name)));
    Label7->setText(Dollars(PaymentAmount));
}

void TfDebtorPayment::LoadInvoices() {
    // The whole list is replaced, so amounts allocated by clicks before this call are gone.
    Allocations = LoadDebtorDocs(Debtors ? Debtors->AccountNum : std::string());
    RefreshUnallocated();
}

// Mode 2 shows the list and its buttons and leaves the allocation to the operator; any other mode
// gets the small form without them, and mode 1 allocates at once. LoadInvoices has to come first,
// since the automatic allocation works on what it loaded.
void TfDebtorPayment::Layout() {
    const int mode = DebtorAllocationMode();
    const bool choose = mode == 2;
    lvInvoices->setVisible(choose);
    rzbtbtnPrint->setVisible(choose);
    rzbtbtnAutoAlloc->setVisible(choose);
    btnCancel->setVisible(true);
    if (choose) {
        setFixedSize(820, 600);
        // The buttons are set from the right edge, 130 wide with gaps of 6 and a margin of 12:
        // Cancel at 678, Print at 542, Process at 406. Process takes its place from Print, so
        // Print is moved first.
        rzbtbtnPrint->move(820 - 12 - 130 - 6 - 130, 600 - 56);
        rzbtbtnAutoAlloc->move(12, 600 - 56);
        CM_Select->move(rzbtbtnPrint->x() - 6 - 130, 600 - 56);
        btnCancel->move(820 - 12 - 130, 600 - 56);
    } else {
        setFixedSize(720, 250);
        rzbtbtnAutoAlloc->move(12, 250 - 56);
        // Auto Allocate is hidden in this layout, so Process takes over its place at the left
        // margin.
        CM_Select->move(rzbtbtnAutoAlloc->pos());
        btnCancel->move(720 - 12 - 130, 250 - 56);
        if (mode == 1) DebtorAllocation::Auto(PaymentAmount, Allocations);
    }
    RefreshUnallocated();
}

// Row i of the grid is Allocations[i]. The click handlers and the reprint use the row as the
// index, so the grid must not be sorted or filtered on its own.
void TfDebtorPayment::RefreshUnallocated() {
    lvInvoices->setRowCount(static_cast<int>(Allocations.size()));
    for (size_t i = 0; i < Allocations.size(); ++i) {
        const TDebtorDoc& d = Allocations[i];
        const Currency a = DebtorAllocation::Allocated(d);
        // An allocation lowers what an invoice owes and is added to any other document: an INV
        // owing 100.00 with 30.00 allocated shows 70.00, another type owing -50.00 with 20.00
        // allocated shows -30.00.
        const Currency balance = d.Type == "INV" ? d.Owing - a : d.Owing + a;
        const QStringList cells{AnsiToQ(d.Type), AnsiToQ(d.Number),
                                AnsiToQ(d.Date.IsEmpty() ? std::string() : FormatDateTime("dd/mm/yyyy", d.Date)),
                                Dollars(d.Owing), Dollars(a), Dollars(balance)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (d.Type == "PAY") item->setForeground(Qt::red);
            // The table owns its items and deletes the one replaced, so refilling the same rows
            // needs no clean-up.
            lvInvoices->setItem(static_cast<int>(i), c, item);
        }
    }
    lblUnallocated->setText(Dollars(Unallocated()));
}

void TfDebtorPayment::lvInvoicesClick(int Row) {
    // Tested before the cast, which would turn -1 into a huge index.
    if (Row < 0) return;
    DebtorAllocation::Click(PaymentAmount, Allocations, static_cast<size_t>(Row));
    RefreshUnallocated();
}

// Qt reports the first press of a double click as a click, so lvInvoicesClick has already run on
// this row when the amount is asked.
void TfDebtorPayment::lvInvoicesDblClick(int Row) {
    if (Row < 0) return;
    DebtorAllocation::DoubleClick(PaymentAmount, Allocations, static_cast<size_t>(Row),
                                  [](Currency Proposal) {
                                      return AskCentsUntilTaken("Amt to pay", Proposal, AskEnterMoney, SaySorry);
                                  });
    RefreshUnallocated();
}

void TfDebtorPayment::rzbtbtnAutoAllocClick() {
    // Starts from freshly loaded documents, so the automatic allocation is not mixed with amounts
    // set by hand.
    LoadInvoices();
    DebtorAllocation::Auto(PaymentAmount, Allocations);
    RefreshUnallocated();
}

// Saying no to the question leaves the form open with nothing changed. Credits are released before
// accept(), because PostPayment books Allocations as they stand when exec() returns.
void TfDebtorPayment::CM_SelectClick() {
    if (!Unallocated().IsZero() && !G().MessageYesNo("Amount is not fully balanced. Proceed?", "POS")) return;
    DebtorAllocation::ReleaseCredits(PaymentAmount, Allocations);
    RefreshUnallocated();
    accept();
}

void TfDebtorPayment::rzbtbtnPrintClick() {
    const int row = lvInvoices->currentRow();
    if (row < 0 || row >= static_cast<int>(Allocations.size())) return;
    // the form stays up for the payment whatever the reprint met
    try {
        PrintInvoiceOf(Allocations[static_cast<size_t>(row)].RecNo);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TfDebtorPayment.rzbtbtnPrintClick - ") + e.what());
        G().MessageOk(FailureText(e, "The invoice", "printed"), "Error");
    }
}

// Goes from the INVHEAD record to its number, from there to the POSHEAD record with that ORDERNO,
// and from its NUMBER to the POSLINE lines that the journal prints.
void TfDebtorPayment::PrintInvoiceOf(uint32_t RecNo) {
    if (!DM) throw EZelGeneralError("The data module is not open");
    TDM& dm = *DM;
    std::string number;
    {
        TTableOnTag invoices(dm.tInvHead, "INVNUMHD");
        dm.tInvHead.GoTo(RecNo);
        number = zeldata::TrimText(dm.tInvHead.FieldByName("NUMBER").AsString());
    }
    TTableOnTag heads(dm.tPosHead, "POSNUMHD");
    TDMTable& head = dm.tPosHead;
    // ORDERNO holds the invoice number as the posting wrote it: compared trimmed, the
    // newest first
    bool found = false;
    // A blank number is not searched for, because it would match any sale whose ORDERNO is blank.
    if (!number.empty())
        for (head.Last(); !head.Bof() && head.RecNo() > 0; head.Prior())
            if (zeldata::TrimText(head.FieldByName("ORDERNO").AsString()) == number) {
                found = true;
                break;
            }
    if (!found) {
        G().MessageOk("Can't find invoice " + number + " in POSHEAD", "POS");
        return;
    }
    TTableOnTag lines(dm.tPosLine, "POSNUMLN");
    // Clears the range however the method is left, an exception from the reprint included. Locals
    // go in reverse order: first keep restores the payment, then the range is cleared, then the
    // table orders are released.
    struct TRange {
        TDbfTable& L;
        ~TRange() { NtxClearRange(L); }
    } range{dm.tPosLine};
    const std::string trans = head.FieldByName("NUMBER").AsString();
    // The same key as both bounds leaves only the lines of this transaction.
    NtxSetRange(dm.tPosLine, trans, trans);
    TKeepPayment keep;
    TfJournal::ReprintTransaction(head, dm.tPosLine);
}

void TfDebtorPayment::Reprint(int ACopies) {
    if (!DM) throw EZelGeneralError("The data module is not open");
    Copies = ACopies;
    TfJournal::ReprintDebtorPayment(DM->tPosHead, Copies);
    if (fMain) fMain->ShowChange();
}

// Nothing is booked when this ends before the tenders are taken: no debtor, a zero amount or a
// refused tender each simply return. Without a SelectDebtor link the debtor already loaded is
// used.
void TfDebtorPayment::ReceivePayment() {
    G();   // refused before the debtor is asked for when there is no global state
    if (SelectDebtor) SelectDebtor(false);
    if (!Debtors || zeldata::TrimText(Debtors->AccountNum).empty()) return;
    // the balance as it stands now, other terminals' bookings and what waits for the server
    // included; a credit balance proposes nothing: a payment is money received
    Debtors->LoadDebtor(Debtors->AccountNum, true, false);
    // A balance of 120.00 proposes 120.00, one of -35.00 proposes zero.
    const Currency proposal = Debtors->Balance > Currency() ? Debtors->Balance : Currency();
    // refused before any money is taken, and asked again at what was typed; a pad left
    // takes the proposal, as it always did
    PaymentAmount = AskUntilTaken(
                        proposal, AskEnterMoney,
                        [](Currency a) { return a.IsZero() ? std::string() : DebtorPaymentRefusal(a); }, SaySorry)
                        .value_or(proposal);
    // The check above lets zero through without a complaint so that it ends the dialogue here.
    // Leaving the pad on a zero proposal comes here too.
    if (PaymentAmount.IsZero()) return;
    // From here on the money is taken, so every path below leads to PostPayment.
    if (!fPayment || !fPayment->PayDebtor(PaymentAmount)) return;
    Copies = fPayment->ReceiptCopies();
    FillLabels();
    // The order matters: the owing invoices are fetched before LoadInvoices builds the list, and
    // Layout comes last because it may allocate over that list.
    Debtors->FetchOwingInvoices();
    LoadInvoices();
    Layout();
    // The money is taken: a cancelled allocation posts the payment unallocated.
    if (exec() != QDialog::Accepted) {
        // This also undoes what Layout allocated by itself in mode 1.
        for (auto& d : Allocations) d.Allocation = "0";
        RefreshUnallocated();
    }
    PostPayment();
}

void TfDebtorPayment::PostPayment() {
    TPosGlobals& g = G();
    // a clerk in training completes the dialogue; nothing is written or printed
    if (Clerk && Clerk->HasRight(1)) return;
    TPosPrinter* printer = g.GetPosPrinter();
    if (!DM) throw EZelGeneralError("The data module is not open");
    // The number before the drawer opens: without it nothing is booked or kept, so a clerk
    // who gives up is refused with nothing taken.
    std::string why;
    // A filled why is the refusal. It is answered before the drawer opens and before anything is
    // written.
    const std::string number = PaymentNumberBeforeTheDrawer(why);
    if (!why.empty()) {
        g.MessageOk(PaymentNotTaken("debtor payment", why), "Sorry");
        return;
    }
    if (printer && MainSettings::Bool(kOpenDrawer)) printer->OpenDrawer();
    // Nothing is written when this fails, and the money is taken: the payment is kept in the
    // posting journal before the clerk is asked, so that leaving (or a restart) never loses
    // it: the next start posts it (the invoice counter held elsewhere does not stop it).
    bool kept = false;
    // Left by a posting that succeeds, by an EAbort, or by the clerk declining another try once
    // the payment is kept. Each further try uses the same number.
    for (;;) {
        try {
            PostDebtorPayment(PaymentAmount, Allocations, number, [&g](const std::string& Text) { g.MessageOk(Text, "POS"); });
            break;
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            const std::string what = zeldata::TrimText(number) + " of " + PaymentAmount.ToString(2) + " from " +
                                     zeldata::TrimText(Debtors ? Debtors->AccountNum : std::string());
            TDM::BugTrack("Debtor payment " + what + " waits: " + e.what());
            // Kept once only: later rounds find kept set and do not write a second record. If
            // keeping fails, the next failed posting tries it again.
            if (!kept) try {
                    KeepDebtorPayment(PaymentAmount, Allocations, number, Copies);
                    kept = true;
                } catch (const std::exception& k) {
                    TDM::BugTrack("Debtor payment " + what + " cannot be kept: " + k.what());
                }
            if (!kept) {
                // Only OK is offered here, because the payment is neither posted nor kept and
                // leaving would lose it.
                g.MessageOk("The payment could not be posted: " + FailureReason(e, "The payment could not be posted") +
                                "\nThe money is taken: press OK to try again.",
                            "POS");
                continue;
            }
            if (!g.MessageYesNo("The payment could not be posted: " + FailureReason(e, "The payment could not be posted") +
                                    "\nThe money is taken and the payment is kept: it is posted at the next start, and its "
                                    "receipt printed then. Try again now?",
                                "POS")) {
                if (fMain) fMain->ShowChange();
                return;
            }
        }
    }
    // posted: never posted again, the start drops a kept record whose posting it finds
    if (kept) try {
            // A failure here is only logged, so the receipt of a posted payment is still printed.
            ForgetKeptDebtorPayment(number);
        } catch (const std::exception& e) {
            TDM::BugTrack("Debtor payment " + zeldata::TrimText(number) + " is posted; its kept record stays until the start: " +
                          e.what());
        }
    if (printer) printer->PrintPaymentReceipt(Copies, false, false, false);
    if (fMain) fMain->ShowChange();
}
