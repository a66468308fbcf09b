/*
 * Works out a tip in a modal dialog, with the sale less its tip as the fixed base. AskTip splits
 * the amount due into sale and tip, and the choice buttons then set a new tip through one shared
 * asking loop, which hands back the old tip when the prompt is left. The result stays in
 * CurrentTip until the dialog closes, so a later choice replaces the earlier one instead of adding
 * to it.
 */
#include "ui/tender/Tip.h"

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Cents.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"

// Both raw values carry Currency::Scale, so their product can outgrow 64 bits and is held in 128.
// The division leaves whole cents and the last * 100 turns them back into raw units: 12.50 at 10
// percent is 125000 * 100000 / 100000000 = 125 cents, raw 12500, or 1.25.
Currency TipOfPercent(Currency Sale, Currency Percent) {
    // Sale * Percent / 100 straight to cents: rounding to 1/10000 first could round twice.
    const __int128 num = static_cast<__int128>(Sale.Raw()) * Percent.Raw();
    const __int128 den = static_cast<__int128>(100) * Currency::Scale * 100;
    return Currency::FromRaw(RoundDiv128(num, den) * 100);
}

TfTip::TfTip(QWidget* parent) : QDialog(parent) {
    setObjectName("fTip");
    setWindowTitle(QStringLiteral("Tip"));
    setFixedSize(420, 330);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    lcaption = new QLabel(QStringLiteral("Tip"), this);
    lcaption->setObjectName("lcaption");
    lcaption->setGeometry(0, 8, 420, 30);
    lcaption->setAlignment(Qt::AlignCenter);
    lcaption->setStyleSheet("font-size: 16pt;");
    auto row = [this](const char* caption, const char* name, int y) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setGeometry(40, y, 160, 26);
        auto* v = new QLabel(this);
        v->setObjectName(name);
        v->setGeometry(210, y, 150, 26);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return v;
    };
    ID_SaleTotal = row("Sale Total :", "ID_SaleTotal", 46);
    ID_CurrentTip = row("Current Tip :", "ID_CurrentTip", 76);
    auto button = [this](const char* name, const char* caption, int y, void (TfTip::*click)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(name);
        b->setGeometry(40, y, 340, 44);
        // Keeps Enter from pressing a tip choice; CM_Done keeps the dialog's default behaviour.
        b->setAutoDefault(false);
        b->setStyleSheet("QPushButton { background-color: #C7E2F2; color: black; font-size: 12pt; }");
        connect(b, &QPushButton::clicked, this, [this, click] {
            // An exception must not travel on through Qt's signal delivery. It leaves the handler
            // before CurrentTip is assigned.
            try {
                (this->*click)();
            } catch (const EAbort&) {
                // Exit in the prompt: the tip stays as it was.
            }
        });
        return b;
    };
    CM_Percentage = button("CM_Percentage", "Tip a Percentage of the Sale", 112, &TfTip::PercentageClick);
    CM_RoundUp = button("CM_RoundUp", "Tip to Round up the Total", 162, &TfTip::RoundUpClick);
    CM_Amount = button("CM_Amount", "Tip a pre-determined Amount", 212, &TfTip::AmountClick);
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName("CM_Done");
    CM_Done->setGeometry(150, 270, 120, 44);
    CM_Done->setStyleSheet("QPushButton { font-size: 12pt; }");
    connect(CM_Done, &QPushButton::clicked, this, &QDialog::accept);
}

// The sale total shown includes the tip: a sale of 50.00 with a tip of 5.00 reads 55.00.
void TfTip::ShowAmounts() {
    ID_CurrentTip->setText(AnsiToQ(FormatMoney(CurrentTip, true)));
    ID_SaleTotal->setText(AnsiToQ(FormatMoney(SaleAmount + CurrentTip, true)));
}

// The result of exec() is not looked at, so closing the dialog without Done does not undo a tip
// already chosen.
Currency TfTip::AskTip(Currency Amount, Currency Tip) {
    CurrentTip = Tip;
    SaleAmount = Amount - Tip;
    ShowAmounts();
    exec();
    return CurrentTip;
}

namespace {

// Asks until the tip is not negative and in whole cents (the sale keeps cents); a refused
// amount is offered again to be mended, and a pad left keeps the tip as it was. Below says
// why a negative tip is refused, in the words of what was typed.
Currency AskTipUntilValid(const std::string& Label, Currency Tip, const std::function<Currency(Currency)>& Ask,
                          const std::string& Below = "A tip cannot be negative") {
    return AskUntilTaken(
               Tip,
               [&](Currency t) {
                   // Ask has to run before Cancelled is read, because the flag tells how that
                   // prompt ended.
                   const Currency a = Ask(t);
                   return fKeyBoard->Cancelled ? std::nullopt : std::optional<Currency>(a);
               },
               [&](Currency t) { return t < Currency() ? Below : CentsComplaint(Label, t); },
               [](const std::string& why) {
                   if (PosGlobals) PosGlobals->MessageOk(why, "Sorry");
               })
        .value_or(Tip);
}

} // namespace

// The percentage is taken of SaleAmount, so pressing twice does not compound. The tip passed in is
// ignored, and each try starts again from 10.
void TfTip::PercentageClick() {
    if (!fKeyBoard) return;
    CurrentTip = AskTipUntilValid("Tip", CurrentTip, [this](Currency) {
        return TipOfPercent(SaleAmount, fKeyBoard->EnterPercent(Currency(10), false, "Enter a % to Tip"));
    });
    ShowAmounts();
}

// The pad works in totals and the loop in tips: on a sale of 47.30, typing 50.00 gives a tip of
// 2.70, while 45.00 gives -2.30 and is refused.
void TfTip::RoundUpClick() {
    if (!fKeyBoard) return;
    // a total below the sale is no round-up: said against the sale, not as a negative tip
    CurrentTip = AskTipUntilValid(
        "The round-up total", CurrentTip,
        [this](Currency tip) { return fKeyBoard->EnterMoney(SaleAmount + tip, "Round up to") - SaleAmount; },
        "The round-up total cannot be less than the sale (" + FormatMoney(SaleAmount, true) + ")");
    ShowAmounts();
}

void TfTip::AmountClick() {
    if (!fKeyBoard) return;
    CurrentTip = AskTipUntilValid("Tip Amount", CurrentTip,
                                  [this](Currency s) { return fKeyBoard->EnterMoney(s, "Enter a Tip amount"); });
    ShowAmounts();
}
