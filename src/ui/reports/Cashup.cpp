#include "ui/reports/Cashup.h"
#include "common/Echo.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/shell/KeyEntryModel.h"

namespace {

const char* const kDenominations[TfCashupForm::Rows] = {"0.05", "0.10", "0.20", "0.50",  "1.00",  "2.00",
                                                        "5.00", "10.00", "20.00", "50.00", "100.00"};

QString Money(Currency Value) { return AnsiToQ(MoneyToStr(true, Value)); }

// The most a box takes: a count of pieces of six digits, an amount of ten.
constexpr size_t kCountDigits = 6;
const char* const kMostMoney = "99999999.99";

// What an amount box holds as the declaration stores it: cents, up to kMostMoney.
TFieldRule AmountRule() {
    TFieldRule r;
    r.Def.Type = 'N';
    r.Def.Width = 11;
    r.Def.Decimals = 2;
    r.Unsigned = true;
    return r;
}

// An amount as typed, the currency sign allowed; false when it is none, out of range or
// holds more than cents (never rounded into the count).
bool ReadMoney(const QLineEdit* Edit, Currency& Value) {
    const std::string text = QToAnsi(Edit->text().trimmed());   // not stored: an amount, refused unless digits
    Value = Currency();
    return TypedMoneyComplaint("", text, AmountRule()).empty() && (text.empty() || TryStrToMoney(text, Value));
}
// Checked amounts only reach the totals; one refused counts as nothing until mended.
Currency MoneyOf(const QLineEdit* Edit) {
    Currency v;
    return ReadMoney(Edit, v) ? v : Currency();
}

// A count as typed: a whole number of pieces, empty as none.
bool ReadCount(const QLineEdit* Edit, Currency& N) {
    const std::string text = QToAnsi(Edit->text().trimmed());   // not stored: a count, refused unless digits
    N = Currency();
    if (text.empty()) return true;
    return text.size() <= kCountDigits && text.find_first_not_of("0123456789") == std::string::npos &&
           Currency::TryParse(text, N);
}
Currency CountOf(const QLineEdit* Edit) {
    Currency n;
    return ReadCount(Edit, n) ? n : Currency();
}

// A count for its edit: whole counts without decimals, a fraction as its digits.
QString CountText(Currency Count) {
    if (Count.Raw() % Currency::Scale == 0) return QString::number(Count.Trunc());
    std::string t = Count.ToString(4);
    while (!t.empty() && t.back() == '0') t.pop_back();
    return AnsiToQ(t);
}

void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The text right-aligned in Width columns, as "%<Width>s" prints it.
std::string Right(const QString& Text, size_t Width) {
    std::string t = QToAnsi(Text);
    return t.size() >= Width ? t : std::string(Width - t.size(), ' ') + t;
}

TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }

}  // namespace

TfCashupForm::TfCashupForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fCashup"));
    setWindowTitle(QStringLiteral("Cashup"));
    QFont big = font();
    big.setPointSize(14);
    setFont(big);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    auto heading = [&](const char* Text, int Column) {
        auto* l = new QLabel(QString::fromLatin1(Text), this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, 0, Column);
    };
    heading("Currency", 0);
    heading("Qty", 1);
    heading("Net Cash", 2);
    auto edit = [this](const QString& Name, const QString& Text) {
        auto* e = new QLineEdit(Text, this);
        e->setObjectName(Name);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(140);
        e->installEventFilter(this);
        return e;
    };
    for (int n = 0; n < Rows; ++n) {
        lCurr[n] = new QLabel(QString::fromLatin1(kDenominations[n]), this);
        lCurr[n]->setObjectName(QStringLiteral("lCurr%1").arg(n));
        lCurr[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        eQty[n] = edit(QStringLiteral("eQty%1").arg(n), QStringLiteral("0"));
        eCash[n] = edit(QStringLiteral("eCash%1").arg(n), QStringLiteral("$0.00"));
        connect(eQty[n], &QLineEdit::textChanged, this, [this, n] { eQty0Change(n); });
        grid->addWidget(lCurr[n], n + 1, 0);
        grid->addWidget(eQty[n], n + 1, 1);
        grid->addWidget(eCash[n], n + 1, 2);
    }
    eCashTotal = edit(QStringLiteral("eCashTotal"), QStringLiteral("$0.00"));
    eFloat = edit(QStringLiteral("eFloat"), QStringLiteral("$0.00"));
    eSales = edit(QStringLiteral("eSales"), QStringLiteral("$0.00"));
    int row = Rows + 1;
    for (auto [caption, e] : {std::pair{"Total in Drawer", eCashTotal}, {"Less Float", eFloat}, {"Cash from Sales", eSales}}) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, 0, 1, 2);
        grid->addWidget(e, row++, 2);
    }
    connect(eCashTotal, &QLineEdit::textChanged, this, [this] { eCashTotalChange(); });
    connect(eFloat, &QLineEdit::textChanged, this, [this] { eCashTotalChange(); });

    CM_PrnBW = new QPushButton(QStringLiteral("&Print"), this);
    CM_PrnBW->setObjectName(QStringLiteral("CM_PrnBW"));
    CM_DoneBW = new QPushButton(QStringLiteral("Cancel"), this);
    CM_DoneBW->setObjectName(QStringLiteral("CM_DoneBW"));
    for (QPushButton* b : {CM_PrnBW, CM_DoneBW}) b->setMinimumSize(130, 50);
    connect(CM_PrnBW, &QPushButton::clicked, this, [this] { CM_PrnBWClick(); });
    connect(CM_DoneBW, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CM_PrnBW);
    buttons->addWidget(CM_DoneBW);

    auto* all = new QVBoxLayout(this);
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->addLayout(grid);
    all->addSpacing(12);
    all->addLayout(buttons);

    // The count starts with the drawer open.
    if (TPosPrinter* p = Printer()) p->OpenDrawer();
}

bool TfCashupForm::Execute(Currency& Counted) {
    if (exec() != QDialog::Accepted) return false;
    Counted = MoneyOf(eSales);
    return true;
}

bool TfCashupForm::TouchScreen() const { return Store && Store->GetTouchScreen(); }

Currency TfCashupForm::Denomination(int Row) const {
    Currency d;
    return Currency::TryParse(QToAnsi(lCurr[Row]->text().trimmed()), d) ? d : Currency();   // not typed: the row's own label
}

int TfCashupForm::RowOf(QObject* Edit, const std::array<QLineEdit*, Rows>& Column) const {
    for (int n = 0; n < Rows; ++n)
        if (Column[n] == Edit) return n;
    return -1;
}

bool TfCashupForm::eventFilter(QObject* Watched, QEvent* Event) {
    const int qty = RowOf(Watched, eQty), cash = RowOf(Watched, eCash);
    switch (Event->type()) {
    case QEvent::FocusOut: {
        // a count cut to whole pieces sends the focus back to its value: that is not
        // another box left
        if (FLeaving) break;
        FLeaving = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{FLeaving};
        // a box left by the operator (not by a message coming up) is checked first
        const auto reason = static_cast<QFocusEvent*>(Event)->reason();
        auto* edit = qobject_cast<QLineEdit*>(Watched);
        if (edit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            if (const std::string why = Refusal(edit); !why.empty()) {
                Tell(why, "Sorry");
                break;
            }
        if (qty >= 0) eQty0Exit(qty);
        if (cash >= 0) eCash0Exit(cash);
        break;
    }
    case QEvent::MouseButtonPress:
        if (qty >= 0) eQty0Click(qty);
        if (cash >= 0) eCash0Click(cash);
        if (Watched == eFloat) eFloatClick();
        break;
    case QEvent::KeyPress:
        if (cash >= 0) return OrigEditKeyPress(eCash[cash], static_cast<QKeyEvent*>(Event)->text());
        break;
    default: break;
    }
    return QDialog::eventFilter(Watched, Event);
}

std::string TfCashupForm::Refusal(const QLineEdit* Edit) const {
    Currency v;
    const std::string typed = "'" + EchoOf(QToAnsi(Edit->text().trimmed())) + "'";   // not stored: echoed in the refusal
    if (const int qty = RowOf(const_cast<QLineEdit*>(Edit), eQty); qty >= 0)
        return ReadCount(Edit, v) ? std::string()
                                  : "The count of " + QToAnsi(lCurr[qty]->text()) + " pieces must be a whole number of at most " +   // not typed: the row's own label
                                        std::to_string(kCountDigits) + " digits, not " + typed;
    std::string label;
    if (const int cash = RowOf(const_cast<QLineEdit*>(Edit), eCash); cash >= 0) label = "The value of " + QToAnsi(lCurr[cash]->text()) + " pieces";   // not typed: the row's own label
    else if (Edit == eFloat) label = "Less Float";
    else if (Edit == eCashTotal) label = "Total in Drawer";
    else return {};
    return ReadMoney(Edit, v) ? std::string() : label + " must be an amount from 0.00 to " + kMostMoney + ", not " + typed;
}

void TfCashupForm::eQty0Exit(int Row) {
    eCash[Row]->setText(Money(CountOf(eQty[Row]) * Denomination(Row)));
    UpdateTotal();
}

void TfCashupForm::eQty0Change(int Row) {
    const QString text = eQty[Row]->text();
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0) return;
    eQty[Row]->setText(text.left(dot));
    Tell("Wrong value entered", "Error");
    eCash[Row]->setFocus();
}

void TfCashupForm::eQty0Click(int Row) {
    if (!TouchScreen() || !PosGlobals) return;
    try {
        const Currency n = PosGlobals->KeyBoardFloat(CountOf(eQty[Row]), false, "Enter Number");
        ShowWhole(eQty[Row], CountText(n));
    } catch (const EAbort&) {
        return;
    }
    if (const std::string why = Refusal(eQty[Row]); !why.empty()) {
        Tell(why, "Sorry");
        return;
    }
    eQty0Exit(Row);
}

void TfCashupForm::eCash0Exit(int Row) {
    const Currency value = MoneyOf(eCash[Row]);
    eCash[Row]->setText(Money(value));
    const Currency unit = Denomination(Row);
    if (TouchScreen() && unit != Currency()) ShowWhole(eQty[Row], CountText(value / unit));
    UpdateTotal();
}

void TfCashupForm::eCash0Click(int Row) {
    if (!TouchScreen() || !PosGlobals) return;
    const Currency unit = Denomination(Row);
    try {
        const Currency value = PosGlobals->KeyBoardMoney(MoneyOf(eCash[Row]), "Enter Money");
        if (unit != Currency()) ShowWhole(eQty[Row], CountText(value / unit));
    } catch (const EAbort&) {
        return;
    }
    // A value that is no whole number of pieces was cut to one above.
    if (const std::string why = Refusal(eQty[Row]); !why.empty()) {
        Tell(why, "Sorry");
        return;
    }
    eQty0Exit(Row);
}

bool TfCashupForm::OrigEditKeyPress(QLineEdit* Edit, const QString& Key) {
    if (Key.size() != 1 || !Key[0].isPrint()) return false;   // moves, Tab, Return, Backspace
    if (Key[0].isDigit()) {
        InsertDigit(Edit, Key[0]);
        return true;
    }
    return Key[0] != u'.';
}

void TfCashupForm::InsertDigit(QLineEdit* Edit, QChar Digit) {
    QString text = Edit->text();
    int pos = Edit->cursorPosition();
    if (Edit->hasSelectedText()) {
        pos = Edit->selectionStart();
        text.remove(pos, Edit->selectedText().size());
    }
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] != u'$') continue;
        text.remove(i, 1);
        if (i < pos) --pos;
    }
    text.insert(pos, Digit);
    text.prepend(u'$');
    // every digit stays: leaving the box refuses what the declaration cannot hold
    Edit->setText(text);
    Edit->deselect();
    Edit->setCursorPosition(std::min<int>(pos + 2, static_cast<int>(text.size())));
}

void TfCashupForm::UpdateTotal() {
    Currency total;
    for (QLineEdit* e : eCash) total += MoneyOf(e);
    eCashTotal->setText(Money(total));
}

void TfCashupForm::eCashTotalChange() {
    Currency total, drawerFloat;
    // no figure from an amount that cannot be counted
    if (ReadMoney(eCashTotal, total) && ReadMoney(eFloat, drawerFloat)) eSales->setText(Money(total - drawerFloat));
    else eSales->clear();
}

void TfCashupForm::eFloatClick() {
    if (!TouchScreen() || !PosGlobals) return;
    try {
        const Currency v = PosGlobals->KeyBoardMoney(MoneyOf(eFloat), "Enter Money");
        ShowWhole(eFloat, AnsiToQ(PadAnswerText(v, 2, MoneyToStr(true, v))));
    } catch (const EAbort&) {
        return;
    }
    // a third decimal stays as typed and is refused here, as leaving the box does
    if (const std::string why = Refusal(eFloat); !why.empty()) Tell(why, "Sorry");
}

std::vector<std::string> TfCashupForm::SlipLines() const {
    std::vector<std::string> lines;
    if (TPosPrinter* p = Printer()) p->PrintTillLine(&lines);
    lines.push_back("Clerk " + (Clerk ? Clerk->DisplayName() : std::string()));
    lines.push_back("\r\n            Qty      Unit     Total");
    lines.push_back(std::string(40, '-'));
    for (int n = 0; n < Rows; ++n) lines.push_back(Right(eQty[n]->text(), 15) + Right(lCurr[n]->text(), 10) + Right(eCash[n]->text(), 10));
    lines.push_back("                          --------------");
    lines.push_back(Right(QStringLiteral("TOTAL"), 25) + Right(eCashTotal->text(), 10));
    lines.push_back(Right(QStringLiteral("Less Float"), 25) + Right(eFloat->text(), 10));
    lines.push_back(Right(QStringLiteral("Cash from Sales"), 25) + Right(eSales->text(), 10));
    return lines;
}

void TfCashupForm::CM_PrnBWClick() {
    // Nothing is printed or counted while a box holds what cannot be counted.
    std::vector<QLineEdit*> boxes(eQty.begin(), eQty.end());
    boxes.insert(boxes.end(), eCash.begin(), eCash.end());
    boxes.insert(boxes.end(), {eCashTotal, eFloat});
    for (QLineEdit* e : boxes)
        if (const std::string why = Refusal(e); !why.empty()) {
            Tell(why, "Sorry");
            e->setFocus();
            return;
        }
    // A count is accepted only once it is on paper: a printer failure keeps the form up.
    try {
        TPosPrinter* p = Printer();
        if (!p) throw EZelGeneralError("No receipt printer");
        p->PrintLines(SlipLines(), true, false);
    } catch (const EAbort&) {
        return;
    } catch (const std::exception& e) {
        Tell("The count was not printed: " + FailureReason(e, "The count was not printed"), "Cashup");
        return;
    }
    accept();
}
