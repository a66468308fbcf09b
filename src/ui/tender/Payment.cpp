/*
 * Draws the tender screen and passes the operator's actions to Session, which holds the state and
 * decides. Clicks, keys and typed text go through Run, which calls a Session method, reports a
 * refusal and then calls Refresh to copy the session's state into the widgets. In the other
 * direction the session reaches the screen, keyboard, prompts and dialogs through the hooks set in
 * the constructor, among them the ones that open and close the modal loop. Separate functions take
 * a transaction number and post a payment outside a sale, giving the reason for a failure as text
 * so that the caller can undo its tenders.
 */
#include "ui/tender/Payment.h"

#include "ui/print/RearDisplay.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/shell/Prompts.h"
#include "ui/tender/RoomCharge.h"
#include "ui/tender/Tip.h"

TfPayment* fPayment = nullptr;

namespace {

// Indexed by the numeric value of TTenderEdit, so the order here must follow that enum; a new box
// needs its name at the same position.
const char* const kEditNames[kTenderEditCount] = {"eCashIn",  "ID_Cheque",  "ID_ChqNum",  "ID_ChqName", "ID_ChqBank",
                                                  "ID_ChqBranch", "eVouchIn", "eVouchNum", "eCreditAmt", "ID_CardNum",
                                                  "ID_FreqIn", "ID_FreqRef", "eGiveAway", "eCustomAmt", "ID_CashOut"};

// ColourStyle("#308C59", "white", 12) gives a white 12 point caption on that green. Setting it
// replaces the button's whole style sheet, so the size has to be given along with the colours.
QString ColourStyle(const char* background, const char* text, int points) {
    return QStringLiteral("QPushButton { background-color: %1; color: %2; font-size: %3pt; }")
        .arg(QLatin1String(background), QLatin1String(text))
        .arg(points);
}

void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

} // namespace

// The widgets are built before the hooks are set, because Changed and ShowScreen lead to Refresh,
// which uses them all. Many hooks capture this, so the session must not call them once the form is
// gone. The global pointer is set last, when the form is ready for use.
TfPayment::TfPayment(QWidget* parent) : QDialog(parent) {
    setObjectName("fPayment");
    Build();
    TTenderHooks& h = Session.Hooks;
    // With no global state there is nobody to ask, and both message hooks answer false, which for
    // a question means No.
    h.MessageOk = [](const std::string& t, const std::string& c) { return PosGlobals && PosGlobals->MessageOk(t, c); };
    h.MessageYesNo = [](const std::string& t, const std::string& c) {
        return PosGlobals && PosGlobals->MessageYesNo(t, c);
    };
    // Without a keyboard form the value comes back unchanged, so the caller cannot tell that from
    // an accepted one. AskMoney below can report it, as an empty optional.
    h.EnterMoney = [](Currency v, const std::string& title) {
        return fKeyBoard ? fKeyBoard->EnterMoney(v, title) : v;
    };
    h.AskMoney = [](Currency v, const std::string& title) -> std::optional<Currency> {
        if (!fKeyBoard) return std::nullopt;
        const Currency a = fKeyBoard->EnterMoney(v, title);
        // Cancelled belongs to the entry just made, so it is read straight after EnterMoney and
        // before the amount is trusted.
        if (fKeyBoard->Cancelled) return std::nullopt;
        return a;
    };
    h.EnterText = [](const std::string& t, int len, const std::string& title) -> std::optional<std::string> {
        if (!fKeyBoard) return std::nullopt;
        return fKeyBoard->AskText(t, len, title, true);   // held to its box or field by the session
    };
    // Blocks in the modal loop until CloseScreen ends it. The refresh comes first so that the
    // screen does not open with the previous payment's figures.
    h.ShowScreen = [this] {
        Refresh();
        exec();
    };
    // Calls QDialog::done directly, since reject() is overridden here to mean a press of Cancel
    // and would lead back into the session.
    h.CloseScreen = [this] { QDialog::done(Session.ExitCode == PaymentExit::Paid ? Accepted : Rejected); };
    h.Changed = [this] { Refresh(); };
    h.AskTip = [this](Currency amount, Currency tip) {
        TfTip dialog(this);
        return dialog.AskTip(amount, tip);
    };
    h.ShowPairs = [](const std::string& TopLabel, const std::string& TopValue, const std::string& BottomLabel,
                     const std::string& BottomValue) {
        if (fRearDisplay) fRearDisplay->ShowPairs(TopLabel, TopValue, BottomLabel, BottomValue);
    };
    h.NotYet = [](const std::string& what) { Say(QToAnsi(TfPlaceholderForm::NotYet(AnsiToQ(what))), "POS"); };
    h.SelectShopper = [] {
        if (PickShopper) PickShopper();
    };
    h.PrintTableBill = [] {
        if (fSuspend) fSuspend->PrintTableBill();
    };
    h.EditPickup = [](TDateTime& when) { return EditDateTime(when, "Pickup", true); };
    h.ChargeRoom = [](bool& Done) { return TfRoomCharge::ChargeRoom(Done); };
    h.EnableScreen = [this](bool on) { setEnabled(on); };
    fPayment = this;
}

TfPayment::~TfPayment() {
    // Another form may have taken over the global pointer since, and that one must be left in
    // place.
    if (fPayment == this) fPayment = nullptr;
}

int TfPayment::PaySale(bool AllowSplit) { return Session.PaySale(AllowSplit); }

// An abandoned prompt counts as not paid. Other exceptions go on to the caller, so callers need a
// handler of their own.
bool TfPayment::PayPart(int Kind) {
    try {
        return Session.PayPart(Kind);
    } catch (const EAbort&) {
        return false;
    }
}

// Asks for a number until one is given or the operator stops trying. The caller must test Why, not
// the returned text: empty Why means success. A first failure fills Why and asks; on Yes the next
// round clears it, and a number that then arrives is returned with Why empty. On No, or with no
// global state to ask through, the result is empty and Why keeps the last reason.
std::string PaymentNumberBeforeTheDrawer(std::string& Why, const std::function<std::string()>& Take) {
    for (;;) {
        try {
            Why.clear();
            // A caller's own source of numbers takes the place of the data module, which then need
            // not be open.
            if (Take) return Take();
            if (DM) {
                std::string number;
                DM->GetNextTransNo(false, number);
                return number;
            }
            Why = "The data module is not open";
        } catch (const EAbort&) {
            // An abandoned step is not a failure to retry, so it goes past the question to the
            // caller.
            throw;
        } catch (const std::exception& e) {
            Why = FailureReason(e, "No transaction number");
        }
        if (!PosGlobals ||
            !PosGlobals->MessageYesNo("No transaction number: " + Why + "\r\nNothing is written and the drawer is shut. Try again?",
                                      "Sorry"))
            return {};
    }
}

// For use only when nothing was stored, since it tells the operator to hand the money back. A
// posting that is stored but unfinished has its own text in PostPaymentOrWhy.
std::string PaymentNotTaken(const std::string& What, const std::string& Why) {
    return "The " + What + " was not taken: " + Why + "\r\nNothing was written: give back what was tendered.";
}

// Has three outcomes. Success leaves Why alone. A failure with nothing stored fills Why, and the
// caller must give the money back. A failure after the payment was stored tells the operator and
// leaves Why alone, so the caller carries on as if paid. Why must therefore be empty on entry.
void PostPaymentOrWhy(const std::string& What, const std::string& TransNum, const std::function<void()>& Post,
                      std::string& Why) {
    try {
        Post();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The exception alone does not say how far the posting got, so the journal decides: an
        // unfinished entry under this number means the payment is stored and must not be taken a
        // second time.
        const std::vector<TPostingState> waiting = PostingJournal().Unfinished();
        if (std::none_of(waiting.begin(), waiting.end(), [&](const TPostingState& p) { return p.TransNum == TransNum; })) {
            Why = FailureReason(e, "The " + What + " was not taken");
            return;
        }
        const std::string stored = "The " + What + " " + zeldata::TrimText(TransNum) + " is stored but not fully posted yet";
        const std::string text = stored + ": " + FailureReason(e, stored) + "\r\nIt is completed at the next sale or start.";
        // Logged before the message box, which waits for the operator.
        TDM::BugTrack(text);
        if (PosGlobals) PosGlobals->MessageOk(text, "Posting");
    }
}

// Like PayPart, turns an abandoned prompt into false and lets other exceptions through.
bool TfPayment::PayDebtor(Currency Amount) {
    try {
        return Session.PayDebtor(Amount);
    } catch (const EAbort&) {
        return false;
    }
}

// Creates the widgets once, at fixed positions. What they show and whether they can be used comes
// later from Refresh, so texts and visibility set here are mostly starting values.
void TfPayment::Build() {
    setWindowTitle(QStringLiteral("Receive Payment"));
    setFixedSize(717, 567);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setBold(true);
    setFont(bold);

    auto label = [](QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setGeometry(x, y, w, h);
        return l;
    };
    // Makes a button whose click runs through Run, so it gets the same error handling and the same
    // refresh as a key press.
    auto button = [this](QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                         std::function<void()> click) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setGeometry(x, y, w, h);
        b->setAutoDefault(false);
        // Without focus a pressed button leaves the cursor in the amount box, so typing can go on
        // after a keypad press.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, click] { Run(click); });
        return b;
    };
    // Makes the box for one TTenderEdit, taking its length limit and alignment from the session.
    // The event filter sees key presses first; text that arrives another way, such as a paste,
    // comes through textEdited.
    auto edit = [this](QWidget* parent, TTenderEdit e, int x, int y, int w) {
        auto* ed = new QLineEdit(parent);
        ed->setObjectName(kEditNames[static_cast<int>(e)]);
        ed->setGeometry(x, y, w, 30);
        ed->setMaxLength(Session.EditState(e).MaxLength);
        if (Session.EditState(e).Money) ed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ed->installEventFilter(this);
        // textEdited is sent for the user's changes only, not for setText, so Refresh writing to a
        // box does not come back as typing.
        connect(ed, &QLineEdit::textEdited, this, [this, e](const QString& t) {
            // a character Windows-1252 lacks is refused by the box's label, never made "?"
            const TTypedText typed = TypedText(t, Session.EditLabel(e));
            Run([this, e, typed] {
                if (typed.Ok())
                    Session.TakeText(e, typed.Text);   // whole, by whatever route it came: checked as one
                else
                    Session.RefuseTyped(e, typed.Complaint);
            });
        });
        // Refresh uses all these slots without a null check, so a box must be built here for each
        // TTenderEdit.
        EditBox[static_cast<size_t>(e)] = ed;
        return ed;
    };

    ID_PayMethod = label(this, "ID_PayMethod", "Payment Method", 81, 4, 340, 24);
    ID_PayMethod->setStyleSheet("font-size: 13pt; color: #004E98;");
    ID_Pay = new QListWidget(this);
    ID_Pay->setObjectName("ID_Pay");
    ID_Pay->setGeometry(8, 30, 432, 250);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    mono.setPixelSize(22);
    ID_Pay->setFont(mono);
    ID_Pay->setStyleSheet("QListWidget::item { height: 35px; }");
    ID_Pay->setFocusPolicy(Qt::NoFocus);
    // The item's row in the list is its index in the session's Rows, as Refresh fills the two in
    // the same order.
    connect(ID_Pay, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Run([this, item] { Session.SelectRow(ID_Pay->row(item)); }); });

    Book = new QStackedWidget(this);
    Book->setObjectName("Book");
    Book->setGeometry(8, 286, 432, 122);
    Book->setFrameShape(QFrame::Box);
    // The order must match the numeric values of the session's Page, which Refresh uses directly
    // as the index. The Layby and Account pages get no widgets but have to stay, or the later
    // pages would move up.
    const char* pageNames[] = {"Cash",     "Layby",      "Account",        "Cheque",  "Voucher", "Credit", "CreditError",
                               "CashError", "FreqShop", "RoomCharge", "FreqShopRefund", "GiveAway", "Custom"};
    QWidget* page[13];
    for (int i = 0; i < 13; ++i) {
        page[i] = new QWidget(Book);
        page[i]->setObjectName(pageNames[i]);
        Book->addWidget(page[i]);
    }
    // Cash
    label(page[0], "lCashIn", "Cash Amount:", 10, 12, 140, 30);
    edit(page[0], TTenderEdit::CashIn, 160, 12, 150);
    const int quick[4] = {50, 20, 10, 5};
    const char* quickNames[4] = {"ID_Q50", "ID_Q20", "ID_Q10", "ID_Q5"};
    const char* quickColours[4] = {"#EAE9D7", "#FFD9B9", "#CFF4DA", "#D5C4EF"};
    QPushButton** quickButtons[4] = {&ID_Q50, &ID_Q20, &ID_Q10, &ID_Q5};
    for (int i = 0; i < 4; ++i) {
        // Copied for each button, so its click keeps its own amount. The third button, $10, stands
        // at x 10 + 2 * 104 = 218 and calls QuickCash(10).
        const int dollars = quick[i];
        QPushButton* b = button(page[0], quickNames[i], QStringLiteral("$%1").arg(dollars), 10 + i * 104, 56, 96, 54,
                                [this, dollars] { Session.QuickCash(dollars); });
        b->setProperty("Tag", dollars);
        b->setStyleSheet(ColourStyle(quickColours[i], "black", 14));
        *quickButtons[i] = b;
    }
    // Cheque
    label(page[3], "lCheque", "Amount:", 10, 4, 70, 26);
    edit(page[3], TTenderEdit::Cheque, 80, 2, 120);
    label(page[3], "lChqNum", "Chq No:", 210, 4, 70, 26);
    edit(page[3], TTenderEdit::ChqNum, 280, 2, 140);
    label(page[3], "lChqName", "Name:", 10, 44, 70, 26);
    edit(page[3], TTenderEdit::ChqName, 80, 42, 340);
    label(page[3], "lChqBank", "Bank:", 10, 84, 70, 26);
    edit(page[3], TTenderEdit::ChqBank, 80, 82, 120);
    label(page[3], "lChqBranch", "Branch:", 210, 84, 70, 26);
    edit(page[3], TTenderEdit::ChqBranch, 280, 82, 140);
    // Voucher
    label(page[4], "lVouchIn", "Voucher Amount:", 10, 14, 150, 30);
    edit(page[4], TTenderEdit::VouchIn, 170, 14, 150);
    label(page[4], "lVouchNum", "Voucher Number", 10, 62, 150, 30);
    edit(page[4], TTenderEdit::VouchNum, 170, 62, 150);
    // Credit
    ID_CreditCap = label(page[5], "ID_CreditCap", "Amount:", 10, 8, 200, 30);
    edit(page[5], TTenderEdit::CreditAmt, 210, 8, 150);
    ID_CardNumCap = label(page[5], "ID_CardNumCap", "Credit Card Number:", 10, 46, 200, 30);
    edit(page[5], TTenderEdit::CardNum, 210, 46, 200);
    idCreditMinimum = label(page[5], "idCreditMinimum", "", 10, 84, 400, 30);
    // The two pages nothing shows.
    label(page[6], "lCreditErrorCap", "Information", 10, 8, 400, 26);
    label(page[6], "lCreditError", "Only one tender is allowed to be made per credit card.", 10, 40, 410, 60)->setWordWrap(true);
    label(page[7], "lCashErrorCap", "Information", 10, 8, 400, 26);
    label(page[7], "lCashError", "Payment may not be made by Cash if there is a Cash Out amount entered.", 10, 40, 410, 60)
        ->setWordWrap(true);
    // Frequent shopper
    label(page[8], "lFreqCap", "Frequent Shopper", 10, 4, 300, 26);
    label(page[8], "lFreqIn", "Bonus Dollar Amount", 10, 40, 200, 30);
    edit(page[8], TTenderEdit::FreqIn, 210, 40, 150);
    label(page[8], "lFreqMax", "Up To", 10, 80, 200, 30);
    ID_FreqMax = label(page[8], "ID_FreqMax", "", 210, 80, 150, 30);
    // Room charge
    label(page[9], "lRoomCharge",
          "To pay the bill using room charge, no other payment method may be used together with room charge.", 10, 4, 410,
          50)
        ->setWordWrap(true);
    CM_RoomCharge = button(page[9], "CM_RoomCharge", "Pay using Room Charge", 100, 60, 230, 50, [this] {
        Session.RoomChargeClick();
    });
    label(page[10], "lFreqRefCap", "Frequent Shopper", 10, 4, 300, 26);
    label(page[10], "lFreqRef", "'Bonus Dollars' Refund", 10, 40, 200, 30);
    edit(page[10], TTenderEdit::FreqRef, 210, 40, 150);
    label(page[11], "lGiveAway", "GiveAway Amount:", 10, 14, 160, 30);
    edit(page[11], TTenderEdit::GiveAway, 170, 14, 150);
    label(page[12], "lCustom", "Custom:", 10, 14, 160, 30);
    edit(page[12], TTenderEdit::CustomAmt, 170, 14, 150);

    ID_OverTend = label(this, "ID_OverTend", "Over Tendering NOT Allowed", 8, 410, 432, 24);
    idUnderTender = label(this, "idUnderTender", "", 8, 410, 432, 24);
    // Both warnings lie on the same strip, as does lFS further down, so they start hidden and
    // Refresh chooses what is seen.
    for (QLabel* l : {ID_OverTend, idUnderTender}) {
        l->setStyleSheet("color: #DC143C; font-size: 12pt;");
        l->setAlignment(Qt::AlignCenter);
        l->hide();
    }

    // The summary.
    ID_PaySummary = label(this, "ID_PaySummary", "Payment Summary", 8, 436, 300, 22);
    ID_PaySummary->setStyleSheet("font-size: 11pt; color: #004E98;");
    // Each row carries the address of the member that will hold its value label, so one loop
    // creates the labels and fills the members. The captions are not kept because they do not
    // change.
    struct TLine { const char* caption; QLabel** value; const char* name; int x, y; };
    const TLine lines[] = {{"Sale Value", &lSaleValue, "lSaleValue", 8, 460},
                           {"Card Surcharge", &lCSurcharge, "lCSurcharge", 8, 482},
                           {"Tip", &ID_Tip, "ID_Tip", 8, 504},
                           {"$ Discount", &lDolDisc, "lDolDisc", 8, 526},
                           {"Total", &lTotal, "lTotal", 228, 460},
                           {"Tendered", &ID_Tendered, "ID_Tendered", 228, 482}};
    for (const TLine& l : lines) {
        label(this, "", l.caption, l.x, l.y, 120, 22);
        *l.value = label(this, l.name, "", l.x + 120, l.y, 90, 22);
        (*l.value)->setFont(mono);
        (*l.value)->setStyleSheet("font-size: 11pt;");
        (*l.value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    ID_DiffCap = label(this, "ID_DiffCap", "Amount Due", 228, 508, 120, 26);
    ID_DiffCap->setStyleSheet("font-size: 12pt;");
    ID_Difference = label(this, "ID_Difference", "", 338, 508, 100, 26);
    ID_Difference->setFont(mono);
    ID_Difference->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ID_CashLab = label(this, "ID_CashLab", "Cash Out", 228, 538, 90, 24);
    ID_CashOutValue = label(this, "ID_CashOutValue", "  N/A", 318, 538, 120, 24);
    // Lies over the "N/A" label, so it starts hidden; Refresh shows one of the two at a time.
    edit(this, TTenderEdit::CashOut, 318, 535, 120)->hide();
    lFS = label(this, "lFS", "", 8, 410, 432, 24);
    lFS->setStyleSheet("color: green;");
    lFS->setAlignment(Qt::AlignCenter);
    lFS->hide();

    // The keypad.
    const char* captions[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "00"};
    // Lays the keys out three to a row. Index 10, the "0", is column 1 of row 3, so it stands at x
    // 452 + 86 = 538 and y 30 + 3 * 58 = 204, and is named SpeedButton11.
    for (int i = 0; i < 12; ++i) {
        const std::string text = captions[i];
        Keypad[static_cast<size_t>(i)] =
            button(this, ("SpeedButton" + std::to_string(i + 1)).c_str(), QString::fromLatin1(captions[i]),
                   452 + (i % 3) * 86, 30 + (i / 3) * 58, 80, 52, [this, text] { Session.KeypadInsert(text); });
        Keypad[static_cast<size_t>(i)]->setStyleSheet("QPushButton { font-size: 18pt; }");
    }
    CM_NumDel = button(this, "CM_NumDel", "BS", 452, 262, 80, 44, [this] { Session.NumDel(); });
    btnDue = button(this, "btnDue", "Due", 538, 262, 166, 44, [this] { Session.Due(); });
    btnDue->setStyleSheet(ColourStyle("#308C59", "white", 12));

    ID_VIP = new QCheckBox(QStringLiteral("VIP"), this);
    ID_VIP->setObjectName("ID_VIP");
    ID_VIP->setGeometry(452, 312, 70, 24);
    // clicked is not sent by setChecked, so Refresh can set the box from the session without
    // causing another VipClick. The surcharge box relies on the same.
    connect(ID_VIP, &QCheckBox::clicked, this, [this](bool on) { Run([this, on] { Session.VipClick(on); }); });
    ID_Surcharge = new QCheckBox(this);
    ID_Surcharge->setObjectName("ID_Surcharge");
    ID_Surcharge->setGeometry(526, 312, 180, 24);
    connect(ID_Surcharge, &QCheckBox::clicked, this, [this](bool on) { Run([this, on] { Session.SurchargeClick(on); }); });

    CM_Tip = button(this, "CM_Tip", "Tip", 452, 342, 80, 40, [this] { Session.TipClick(); });
    CM_Tip->setStyleSheet(ColourStyle("#C7E2F2", "black", 12));
    btnDolDisc = button(this, "btnDolDisc", "$ Disc", 538, 342, 80, 40, [this] { Session.DollarDiscountClick(); });
    RzBitBtn1 = button(this, "RzBitBtn1", "Bill", 624, 342, 80, 40, [this] { Session.BillClick(); });
    SB_Split = button(this, "SB_Split", "Split", 452, 388, 80, 40, [this] { Session.SplitClick(); });
    SB_Split->setStyleSheet(ColourStyle("#7A96DF", "black", 12));
    btnCopies = button(this, "btnCopies", "1", 538, 388, 80, 40, [this] { Session.CopiesClick(); });
    CM_LaybyPay = button(this, "CM_LaybyPay", "Layby", 624, 388, 80, 40, [this] { Session.LaybyClick(); });
    CM_ChargePay = button(this, "CM_ChargePay", "&Charge Acc.", 452, 434, 252, 40, [this] { Session.ChargeClick(); });

    CM_MethodOK = button(this, "CM_MethodOK", "OK", 452, 484, 122, 72, [this] { Session.OkClick(); });
    CM_MethodCancel = button(this, "CM_MethodCancel", "Cancel", 582, 484, 122, 72, [this] { Session.CancelClick(); });
    for (QPushButton* b : {CM_MethodOK, CM_MethodCancel}) b->setStyleSheet("QPushButton { font-size: 12pt; }");
    // Enter in a box is passed on to the dialog, which presses its default button. The button
    // helper turned autoDefault off, so it is turned on again for OK alone.
    CM_MethodOK->setDefault(true);
    CM_MethodOK->setAutoDefault(true);
}

// Runs an operator's step: a refused money value shows its error and leaves the screen open.
void TfPayment::Run(const std::function<void()>& Step) {
    try {
        Step();
    } catch (const EAbort&) {
        // Exit in a prompt: the press is abandoned.
    } catch (const EPosError& e) {
        Say(FailureText(e, "That", "done"), "Error");
    }
    // Reached after a refused or abandoned step too, so a box or tick the operator changed goes
    // back to what the session holds. An exception of another kind leaves without this refresh.
    Refresh();
}

// Escape arrives here and counts as Cancel. The session decides whether the screen closes, and if
// so does it through the CloseScreen hook.
void TfPayment::reject() { Run([this] { Session.CancelClick(); }); }

// Puts the session in charge of the boxes: clicks and most keys on them are handed over and kept
// from the widget, and Refresh then shows the outcome. Events from other objects, and those not
// handled here, go to QDialog.
bool TfPayment::eventFilter(QObject* o, QEvent* e) {
    for (int i = 0; i < kTenderEditCount; ++i) {
        if (o != EditBox[static_cast<size_t>(i)]) continue;
        const auto id = static_cast<TTenderEdit>(i);
        if (e->type() == QEvent::MouseButtonPress) {
            Run([this, id] { Session.EditClick(id); });
            // The session may refuse the move. Only if the clicked box became the current one is
            // the click used up, so that the selection set by Refresh is not replaced by the mouse
            // position. The card number box is made current without taking the focus.
            if (Session.CurrentEdit == id) {
                if (id != TTenderEdit::CardNum) EditBox[static_cast<size_t>(i)]->setFocus();
                return true;
            }
            return false;
        }
        if (e->type() == QEvent::KeyPress && Session.CurrentEdit == id) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Left to the box and the dialog, where Enter presses the default button and Escape
            // leads to reject().
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) return false;
            // a paste is the box's own (the same check as its menu's Paste or a drop), never dropped unsaid
            if (k->matches(QKeySequence::Paste)) return false;
            const QString t = k->text();
            // Backspace is sent as '\b' and a key with a single character as that character, so
            // "5" becomes KeyPress('5'). A key without text, such as an arrow, sends 0. Either way
            // the box itself does not see the key.
            const char c = k->key() == Qt::Key_Backspace ? '\b' : (t.size() == 1 ? t[0].toLatin1() : 0);
            Run([this, c] { Session.KeyPress(c); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfPayment::Refresh() {
    // The session's Changed hook and Run both call this, and a call that arrives while one is at
    // work returns at once instead of starting a second pass.
    if (FRefreshing) return;
    FRefreshing = true;
    const TTenderSession& s = Session;
    setWindowTitle(AnsiToQ(s.Caption.empty() ? "Receive Payment" : s.Caption));
    ID_PayMethod->setText(AnsiToQ(s.PayMethod));
    // Only the left edge comes from the session; the height on the screen stays as built.
    ID_PayMethod->move(s.PayMethodLeft, ID_PayMethod->y());
    ID_PaySummary->setText(AnsiToQ(s.PaySummary));
    const char* capColour = s.CaptionsRed ? "red" : "#004E98";
    ID_PayMethod->setStyleSheet(QStringLiteral("font-size: 13pt; color: %1;").arg(capColour));
    ID_PaySummary->setStyleSheet(QStringLiteral("font-size: 11pt; color: %1;").arg(capColour));

    ID_Pay->blockSignals(true);
    while (ID_Pay->count() > static_cast<int>(s.Rows.size())) delete ID_Pay->takeItem(ID_Pay->count() - 1);
    // Items are reused rather than cleared and added again. With five items and three rows, the
    // two at the end are deleted and the other three get new text.
    for (size_t i = 0; i < s.Rows.size(); ++i) {
        const QString text = AnsiToQ(s.Rows[i].Text);
        if (static_cast<int>(i) < ID_Pay->count())
            ID_Pay->item(static_cast<int>(i))->setText(text);
        else
            ID_Pay->addItem(text);
        ID_Pay->item(static_cast<int>(i))->setSizeHint(QSize(0, 35));
    }
    ID_Pay->setCurrentRow(s.Selected);
    ID_Pay->blockSignals(false);

    Book->setCurrentIndex(static_cast<int>(s.Page));
    for (int i = 0; i < kTenderEditCount; ++i) {
        QLineEdit* ed = EditBox[static_cast<size_t>(i)];
        const TTenderEditState& st = s.Edits[static_cast<size_t>(i)];
        const QString text = AnsiToQ(st.Text);
        // Keeps the changes made below from being signalled as if they came from the box's user.
        ed->blockSignals(true);
        // named as its typed refusals name it (a card's box after the card)
        SetBoxLabel(ed, AnsiToQ(Session.EditLabel(static_cast<TTenderEdit>(i))));
        if (st.Unheld.empty() && ed->text() != text) ed->setText(text);   // refused: it keeps what was typed
        // Only the current box gets a selection or cursor position. A selection length of 0 means
        // a plain cursor at SelStart.
        if (static_cast<int>(s.CurrentEdit) == i) {
            if (st.SelLength > 0)
                ed->setSelection(st.SelStart, st.SelLength);
            else
                ed->setCursorPosition(st.SelStart);
        }
        ed->blockSignals(false);
    }
    // The entry box and the fixed text share one place, so their visibility is always opposite.
    Edit(TTenderEdit::CashOut)->setVisible(s.CashOutVisible);
    ID_CashOutValue->setVisible(!s.CashOutVisible);
    ID_CashOutValue->setText(AnsiToQ(s.CashOutValue));
    ID_CashLab->setText(AnsiToQ(s.CashLab));
    Edit(TTenderEdit::CardNum)->setVisible(s.CardNumVisible);
    ID_CardNumCap->setVisible(s.CardNumVisible);
    ID_CreditCap->setText(AnsiToQ(s.CreditCap));
    idCreditMinimum->setText(AnsiToQ(s.CreditMinimum));
    ID_FreqMax->setText(AnsiToQ(s.FreqMax));

    lSaleValue->setText(AnsiToQ(s.SaleValue));
    lCSurcharge->setText(AnsiToQ(s.CardSurcharge));
    ID_Tip->setText(AnsiToQ(s.TipText));
    lDolDisc->setText(AnsiToQ(s.DolDiscText));
    lTotal->setText(AnsiToQ(s.Total));
    ID_Tendered->setText(AnsiToQ(s.Tendered));
    ID_DiffCap->setText(AnsiToQ(s.DiffCap));
    ID_Difference->setText(AnsiToQ(s.Difference));
    const char* diffColour = s.DifferenceRed ? "red" : "black";
    ID_DiffCap->setStyleSheet(QStringLiteral("font-size: 12pt; color: %1;").arg(diffColour));
    ID_Difference->setStyleSheet(QStringLiteral("font-size: 12pt; color: %1;").arg(diffColour));
    ID_OverTend->setVisible(s.OverTendVisible);
    idUnderTender->setVisible(s.UnderTenderVisible);
    idUnderTender->setText(AnsiToQ(s.UnderTender));
    // a refusal naming a box and a character runs past the line at 12 points
    QFont under = idUnderTender->font();
    under.setPointSize(12);
    // Measured at 12 points whatever size is in use now, so the choice does not flip between
    // calls. The label is 432 wide, so a text over 424 pixels drops to 10 points.
    const bool wide = QFontMetrics(under).horizontalAdvance(idUnderTender->text()) > idUnderTender->width() - 8;
    idUnderTender->setStyleSheet(QStringLiteral("color: #DC143C; font-size: %1pt;").arg(wide ? 10 : 12));
    // Last in rank on the shared strip: either tender warning hides it.
    lFS->setVisible(s.FSVisible && !s.OverTendVisible && !s.UnderTenderVisible);
    lFS->setText(AnsiToQ(s.FSText));

    CM_MethodOK->setEnabled(s.OkEnabled);
    ID_VIP->setVisible(s.VipVisible);
    // The tick follows the session's state, so a click the session did not accept is taken back
    // here.
    ID_VIP->setChecked(s.VipChecked);
    ID_Surcharge->setVisible(s.SurchargeVisible);
    ID_Surcharge->setChecked(s.SurchargeChecked);
    ID_Surcharge->setText(AnsiToQ(s.SurchargeCaption));
    SB_Split->setVisible(s.SplitVisible);
    CM_Tip->setVisible(s.TipVisible);
    CM_LaybyPay->setVisible(s.LaybyVisible);
    CM_LaybyPay->setText(AnsiToQ(s.LaybyCaption));
    CM_ChargePay->setVisible(s.ChargeVisible);
    CM_ChargePay->setEnabled(s.ChargeEnabled);
    btnDolDisc->setVisible(s.DolDiscVisible);
    btnCopies->setText(QString::number(s.Copies));
    FRefreshing = false;
}
