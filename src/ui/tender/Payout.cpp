/*
 * Puts widgets around a TPayout, which holds the state, and forwards presses to it. A caller
 * enters through Run; TPayout then calls back through its hooks to show the dialog, ask for money,
 * tell a message and close. While exec blocks in ShowDialog, button, list and amount presses go
 * through Press, which runs one step on Payout and then lets Refresh copy the state back onto the
 * widgets. Name and phone go straight into Payout as their boxes change. The widgets hold no
 * decisions of their own, so a change of state shows only after Refresh.
 */
#include "ui/tender/Payout.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/shell/KeyBoard.h"

namespace {

// Panel2 starts at 783 - 317 = 466, just right of the reason list, which ends at 8 + 450 = 458.
// Refresh uses the same 466 as the width of the narrow form, so these numbers must change
// together.
constexpr int kWidth = 783, kHeight = 446, kPanel2Width = 317;

// Reasons in 50-pixel rows, each text 2 px in and 8 px down.
class TReasonDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 50}; }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const bool selected = o.state & QStyle::State_Selected;
        // Both fill and pen are set for each row, so no colour carries over from the row painted
        // before.
        p->fillRect(o.rect, selected ? QColor(0x00, 0x00, 0x80) : QColor(Qt::white));
        p->setPen(selected ? Qt::white : Qt::black);
        p->drawText(o.rect.adjusted(2, 8, 0, 0), Qt::AlignLeft | Qt::AlignTop, i.data().toString());
    }
};

void Tell(const std::string& Text, const std::string& Caption) {
    // Without PosGlobals the message is dropped silently.
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// A new reason against the field that keeps it: its width, code page and one line.
std::string ReasonComplaint(const std::string& Text) {
    // An empty string means no complaint, so without a data module the reason passes this check.
    if (!DM) return {};
    TDbfTable& t = DM->tAutoText;
    // The table is closed again below only if it was opened here; one already open for other code
    // stays open.
    const bool opened = !t.Active();
    if (opened) t.Open();
    std::string c;
    try {
        c = FieldComplaint("Reason", FieldRuleOf(t, "REASON"), Text);
    } catch (const std::exception& e) {
        // The failure is kept as the complaint instead of leaving the function, so the table still
        // gets closed and the caller refuses the reason.
        c = FailureText(e, "The reasons", "read");   // nothing is added
    }
    if (opened) t.Close();
    return c;
}

}  // namespace

TfPayout::TfPayout(QWidget* parent) : QDialog(parent) {
    setObjectName("fPayout");
    Build();
    // The hooks capture this dialog, and Payout is its member, so they live exactly as long as
    // what they point to.
    TPayoutHooks& h = Payout.Hooks;
    h.MessageOk = [](const std::string& t, const std::string& c) { return PosGlobals && PosGlobals->MessageOk(t, c); };
    // An installed OnKeyBoardMoney comes before the on-screen keyboard; with neither, the value
    // comes back unchanged.
    h.EnterMoney = [](Currency v, const std::string& title) {
        if (PosGlobals && PosGlobals->OnKeyBoardMoney) return PosGlobals->KeyBoardMoney(v, title);
        return fKeyBoard ? fKeyBoard->EnterMoney(v, title) : v;
    };
    // The state set before the call has to be on the widgets first, since exec does not return
    // until the dialog is closed.
    h.ShowDialog = [this] {
        Refresh();
        exec();
    };
    // Calls QDialog::done directly: reject is overridden to run CancelClick, so closing through it
    // would lead back into Payout.
    h.CloseDialog = [this] { QDialog::done(Payout.Result ? Accepted : Rejected); };
    h.Changed = [this] { Refresh(); };
}

void TfPayout::Build() {
    setWindowTitle(QStringLiteral("Cash out"));
    setFixedSize(kWidth, kHeight);
    // Kept for Refresh, which goes back to this size after a narrow use; it must be read after the
    // fixed size is set.
    FFullSize = size();
    // Only the title is asked for, so the window has no close button and the operator leaves by
    // the dialog's own keys or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont big = font();
    big.setPixelSize(20);
    big.setBold(true);
    setFont(big);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, kWidth, 50);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet("background-color: #C0DCC0;");
    lHeader = new QLabel(QStringLiteral("Petty Cash Payout"), Panel1);
    lHeader->setObjectName("lHeader");
    lHeader->setGeometry(0, 0, kWidth, 50);
    lHeader->setAlignment(Qt::AlignCenter);
    lHeader->setStyleSheet("font-size: 24px; font-weight: bold;");

    lbReason = new QListWidget(this);
    lbReason->setObjectName("lbReason");
    lbReason->setGeometry(8, 58, 450, 300);
    lbReason->setItemDelegate(new TReasonDelegate(lbReason));
    // A click on a reason leaves the keyboard focus in the box being typed in.
    lbReason->setFocusPolicy(Qt::NoFocus);
    // The row is looked up inside the step, before the Refresh that ends Press, because that may
    // refill the list and delete the item.
    connect(lbReason, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { Press([this, i] { Payout.SelectReason(lbReason->row(i)); }); });
    connect(lbReason, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* i) { Press([this, i] { Payout.ReasonDoubleClick(lbReason->row(i)); }); });

    EReason = new QLineEdit(this);
    EReason->setObjectName("EReason");
    EReason->setGeometry(8, 366, 370, 34);
    EReason->setMaxLength(60);
    EReason->installEventFilter(this);
    SpeedButton10 = new QPushButton(QStringLiteral("Add"), this);
    SpeedButton10->setObjectName("SpeedButton10");
    SpeedButton10->setGeometry(384, 366, 74, 34);
    // Keeps Enter on btnPay; an auto-default button would take it over while focused.
    SpeedButton10->setAutoDefault(false);
    connect(SpeedButton10, &QPushButton::clicked, this, [this] {
        Press([this] {
            const TTypedText typed = TypedText(EReason->text(), "Reason");
            const std::string text = typed.Text;
            // The table check runs only on text that converted; otherwise the conversion's own
            // complaint is told. Either way the typed text stays in the box to be corrected.
            if (const std::string c = typed.Ok() ? ReasonComplaint(text) : typed.Complaint; !c.empty()) {
                Tell(c, "Sorry");
                return;
            }
            // The box is emptied only when the reason was accepted.
            if (Payout.NewReason(text)) EReason->clear();
        });
    });

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(kWidth - kPanel2Width, 50, kPanel2Width, 340);
    lAmount = new QLabel(QStringLiteral("Amount"), Panel2);
    lAmount->setObjectName("lAmount");
    lAmount->setGeometry(8, 10, 90, 34);
    ECash = new QLineEdit(QStringLiteral("0.00"), Panel2);
    ECash->setObjectName("ECash");
    ECash->setGeometry(100, 10, 200, 34);
    ECash->setMaxLength(TPayout::AmountMaxLength);
    ECash->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ECash->installEventFilter(this);
    // textEdited fires for typing but not for setText, so Refresh can write the amount without it
    // coming back here as new input.
    connect(ECash, &QLineEdit::textEdited, this,
            [this](const QString& t) { Press([this, t] { Payout.SetAmountText(QToAnsi(t)); }); });   // not stored: an amount, refused unless digits
    const char* captions[11] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "."};
    for (int i = 0; i < 11; ++i) {
        const std::string text = captions[i];
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), Panel2);
        b->setObjectName(i == 10 ? QStringLiteral("CM_DecPt") : QStringLiteral("SpeedButton%1").arg(i + 1));
        // Three keys to a row: "0" (i = 9) lands at x 8, y 52 + 3 * 56 = 220 and "." at x 108,
        // leaving x 208 on that row for Delete.
        b->setGeometry(8 + (i % 3) * 100, 52 + (i / 3) * 56, 94, 50);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        // The caption is captured by value, as the local array is gone by the time a key is
        // pressed.
        connect(b, &QPushButton::clicked, this, [this, text] { Press([this, text] { Payout.KeypadInsert(text); }); });
        Keys[static_cast<size_t>(i)] = b;
    }
    CM_NumDel = new QPushButton(QStringLiteral("Delete"), Panel2);
    CM_NumDel->setObjectName("CM_NumDel");
    CM_NumDel->setGeometry(208, 220, 94, 50);
    btnMinus = new QPushButton(QStringLiteral("Negative"), Panel2);
    btnMinus->setObjectName("btnMinus");
    btnMinus->setGeometry(8, 276, 294, 50);
    for (QPushButton* b : {CM_NumDel, btnMinus}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(CM_NumDel, &QPushButton::clicked, this, [this] { Press([this] { Payout.NumDel(); }); });
    connect(btnMinus, &QPushButton::clicked, this, [this] { Press([this] { Payout.NegativeClick(); }); });

    pNamePhone = new QWidget(this);
    pNamePhone->setObjectName("pNamePhone");
    // Lies over the top of Panel2's area and stays hidden until Payout sets NamePhoneVisible.
    pNamePhone->setGeometry(kWidth - kPanel2Width, 58, kPanel2Width, 100);
    auto* lName = new QLabel(QStringLiteral("Name"), pNamePhone);
    lName->setGeometry(8, 4, 80, 34);
    eName = new QLineEdit(pNamePhone);
    eName->setObjectName("eName");
    eName->setGeometry(90, 4, 210, 34);
    eName->setMaxLength(30);
    auto* lPhone = new QLabel(QStringLiteral("Phone"), pNamePhone);
    lPhone->setGeometry(8, 50, 80, 34);
    ePhone = new QLineEdit(pNamePhone);
    ePhone->setObjectName("ePhone");
    ePhone->setGeometry(90, 50, 210, 34);
    ePhone->setMaxLength(20);
    for (QLineEdit* e : {eName, ePhone}) e->installEventFilter(this);
    // refused at Pay (below) while they hold what no docket or table can
    connect(eName, &QLineEdit::textChanged, this, [this](const QString& t) { Payout.Name = TypedText(t, "").Text; });
    // textChanged, unlike textEdited, also fires for setText, so an answer put in by AskText
    // reaches Payout too.
    connect(ePhone, &QLineEdit::textChanged, this, [this](const QString& t) { Payout.Phone = TypedText(t, "").Text; });
    pNamePhone->hide();

    // The two buttons get their places in Refresh, since these depend on the current form size.
    btnPay = new QPushButton(QStringLiteral("OK"), this);
    btnPay->setObjectName("btnPay");
    btnPay->setDefault(true);
    CM_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    CM_Cancel->setObjectName("CM_Cancel");
    connect(btnPay, &QPushButton::clicked, this, [this] {
        // Both boxes are checked before anything is told, so one message covers both; OkClick is
        // not reached while either is refused.
        std::vector<std::string> refused;
        TypedText(eName->text(), "Name", refused);
        TypedText(ePhone->text(), "Phone", refused);
        if (!refused.empty()) return Tell(RefusalText(refused), "Sorry");
        Press([this] { Payout.OkClick(); });
    });
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { Press([this] { Payout.CancelClick(); }); });
}

// Escape arrives here. It is treated as the Cancel key, so Payout decides, and the dialog closes
// only through the CloseDialog hook.
void TfPayout::reject() { Press([this] { Payout.CancelClick(); }); }

bool TfPayout::Run(const std::function<bool()>& Entry) {
    try {
        // Only EAbort becomes false; other exceptions go on to the caller of the entry point.
        return Entry();
    } catch (const EAbort&) {
        return false;
    }
}

// A press: a refusal of the data module or the server is told and the dialog stays.
void TfPayout::Press(const std::function<void()>& Step) {
    // Called from Qt signals, which exceptions must not pass through. EAbort is a silent exit, so
    // its handler stands before the general one. Refresh follows in all cases and puts the widgets
    // back to what Payout holds, even after a refused step.
    try {
        Step();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Tell(FailureText(e, "That", "done"), "Sorry");
    }
    Refresh();
}

void TfPayout::AskText(QLineEdit* Edit) {
    if (!fKeyBoard) return;
    try {
        std::string start;
        // On false the box keeps its text and no keyboard opens; leaving the keyboard by EAbort
        // also changes nothing.
        if (!TouchPromptStart(Edit->text(), start)) return;
        const std::string answer = fKeyBoard->EnterText(start, Edit->maxLength(), "Enter String", true);   // held to its box, checked when saved
        Edit->setText(AnsiToQ(answer));
    } catch (const EAbort&) {
    }
}

bool TfPayout::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        if (o == ECash) {
            // Not swallowed: the press goes on to the box after AmountClick.
            Press([this] { Payout.AmountClick(); });
        } else if ((o == EReason || o == eName || o == ePhone) && Store && Store->GetTouchScreen()) {
            // The press is swallowed here because the on-screen keyboard has already dealt with
            // it. Without a touch screen it passes through for normal typing.
            AskText(static_cast<QLineEdit*>(o));
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TfPayout::Refresh() {
    // Setting widgets can raise signals that lead back here; the flag stops a nested run.
    if (FRefreshing) return;
    FRefreshing = true;
    const TPayout& p = Payout;
    setWindowTitle(AnsiToQ(p.Caption.empty() ? "Cash out" : p.Caption));
    lHeader->setText(AnsiToQ(p.Header));
    // Refilling would lose the scroll position, so it is done only on a difference. The count is
    // compared first: once it matches and is above zero, Reasons has a last entry to read.
    if (lbReason->count() != static_cast<int>(p.Reasons.size()) ||
        (lbReason->count() > 0 && lbReason->item(lbReason->count() - 1)->text() != AnsiToQ(p.Reasons.back()))) {
        lbReason->clear();
        for (const std::string& r : p.Reasons) lbReason->addItem(AnsiToQ(r));
    }
    lbReason->setCurrentRow(p.Selected);
    const QString amount = AnsiToQ(p.AmountText);
    if (ECash->text() != amount) ECash->setText(amount);
    // Must follow setText, which drops the selection.
    ECash->setSelection(p.SelStart, p.SelLength);
    // The amount box and its label are children of Panel2, so hiding the panel hides them whatever
    // AmountVisible says.
    Panel2->setVisible(p.KeypadVisible);
    ECash->setVisible(p.AmountVisible);
    lAmount->setVisible(p.AmountVisible);
    btnMinus->setVisible(p.NegativeVisible());
    pNamePhone->setVisible(p.NamePhoneVisible);
    // Narrow gives 466 by 506: the right-hand panels start at x 466 and fall outside, and the 60
    // extra pixels go to the list.
    const QSize want = p.Narrow ? QSize(kWidth - kPanel2Width, kHeight + 60) : FFullSize;
    if (size() != want) setFixedSize(want);
    Panel1->setFixedWidth(want.width());
    lHeader->setFixedWidth(want.width());
    const int w = want.width(), h = want.height();
    if (p.Narrow) {
        lbReason->setGeometry(8, 58, w - 16, 300 + 60 - 50);
        EReason->setGeometry(8, 376, w - 96, 34);
        SpeedButton10->setGeometry(w - 82, 376, 74, 34);
    } else {
        lbReason->setGeometry(8, 58, 450, 300);
        EReason->setGeometry(8, 366, 370, 34);
        SpeedButton10->setGeometry(384, 366, 74, 34);
    }
    // Measured from the bottom right corner: OK is at x 527, y 402 in the full form and at x 210,
    // y 462 in the narrow one.
    btnPay->setGeometry(w - 256, h - 44, 120, 38);
    CM_Cancel->setGeometry(w - 128, h - 44, 120, 38);
    btnPay->setEnabled(p.OkEnabled);
    FRefreshing = false;
}
