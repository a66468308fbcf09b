/*
 * Keeps what a sale owes and how it is being paid, and works out surcharges, total due, change and
 * cash rounding from those amounts whenever they are asked for. Settings, card surcharge rules and
 * the refund state are read through MoneyHooks at the time of the call, so a changed setting shows
 * in the next result. A percentage card surcharge depends on the net sale or deposit and on the
 * other tenders, so those must be in place before a gross card payment is split. The text helpers
 * at the top format and parse amounts for display and entry.
 */
#include "ZelMoney.h"

#include <algorithm>
#include <stdexcept>

#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

// A hook may be left unset: the code tests each one before calling it and otherwise uses default
// settings, no refund or no notification.
TMoneyHooks MoneyHooks;
std::unique_ptr<TPosMoney> SaleMoney;
std::unique_ptr<TPosMoney> PreviousMoney;

namespace {

TCardSurcharge CardSurchargeOf(int card) {
    return MoneyHooks.CardSurcharge ? MoneyHooks.CardSurcharge(card) : TCardSurcharge{};
}

bool IsRefund() { return MoneyHooks.IsRefund && MoneyHooks.IsRefund(); }

// rate percent of value, rounded to 2 places in one step (no rounding to 4 places first).
Currency PercentRounded2(Currency value, Currency rate) {
    // value.raw * rate.raw / (100 * 10000) gives raw units; one more / 100 gives cents.
    int64_t cents = RoundDiv128(static_cast<__int128>(value.Raw()) * rate.Raw(), static_cast<__int128>(100) * Currency::Scale * 100);
    // Cents back to raw units of 1/10000. For 33.33 at 1.5 percent: 333300 * 15000 / 100000000 is
    // 49.995, rounded to 50 cents, which is raw 5000 or 0.50.
    return Currency::FromRaw(cents) * int64_t{100};
}

// The card amount, no larger in size than the cap. Compared by size so that a negative
// sale is capped the same way as a sale.
Currency CappedAt(Currency amount, Currency cap) {
    if (amount.Abs() <= cap.Abs()) return amount;
    // The result keeps the sign of the amount whatever the sign of the cap: -110 capped at 100
    // gives -100.
    return amount < Currency() ? -cap.Abs() : cap.Abs();
}

void CheckIndex(int index, int count, const char* what) {
    // Cards and custom tenders are numbered from 1 but stored from 0, so this check has to come
    // before the callers subtract 1.
    if (index < 1 || index > count)
        throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " out of range");
}

} // namespace

TMoneySettings MoneySettings() { return MoneyHooks.Settings ? MoneyHooks.Settings() : TMoneySettings{}; }

// ---- Money text

std::string FormatMoney(Currency value, bool withDollar) {
    std::string s = FormatFixed(value.Abs(), 2);
    if (withDollar) s = "$" + s;
    // The text is built from the absolute value so that the minus lands before the dollar sign: -5
    // gives "-$5.00".
    return value < Currency() ? "-" + s : s;
}

std::string FormatMoneyDec(Currency value, bool withDollar) {
    std::string s = Format("%0.*f", {MoneySettings().DollarDecimals, value.Abs()});
    if (withDollar) s = "$" + s;
    return value < Currency() ? "-" + s : s;
}

std::string FormatQty(Currency value) {
    std::string s = Format("%0.*f", {MoneySettings().QuantityDecimals, value});
    // Zeros are stripped only after a decimal point, so "2.500" becomes "2.5" and "3.000" becomes
    // "3", while a whole "100" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string FormatPercent(Currency value, bool withSign) {
    std::string s = Format("%0.1f", {value});
    return withSign ? s + "%" : s;
}

bool TryStrToMoney(std::string_view text, Currency& out) {
    std::string s(text);
    // The first dollar sign is removed wherever it stands, so "-$5.00" as written by FormatMoney
    // reads back as -5.00.
    size_t p = s.find('$');
    if (p != std::string::npos) s.erase(p, 1);
    return Currency::TryParse(s, out);
}

Currency StrToMoney(std::string_view text) {
    Currency c;
    // Text that does not parse counts as zero; a caller that must tell bad input from a real zero
    // needs TryStrToMoney.
    return TryStrToMoney(text, c) ? c : Currency();
}

bool TryStrToPercent(std::string_view text, Currency& out) {
    size_t p = text.find('%');
    // Whatever follows the percent sign is ignored: "12.5% off" is read as 12.5.
    return Currency::TryParse(p == std::string_view::npos ? text : text.substr(0, p), out);
}

Currency StrToPercent(std::string_view text) {
    Currency c;
    return TryStrToPercent(text, c) ? c : Currency();
}

// ---- TPosMoney

void TPosMoney::Assign(const TPosMoney& source) {
    if (&source == this) return;
    FCalcTotal = source.FCalcTotal;
    FCashAmt = source.FCashAmt;
    FCashOutAmt = source.FCashOutAmt;
    FCheckAmt = source.FCheckAmt;
    FVouchAmt = source.FVouchAmt;
    FFSAmt = source.FFSAmt;
    FRoomAmt = source.FRoomAmt;
    FChargeAmt = source.FChargeAmt;
    FNetSale = source.FNetSale;
    FDeposit = source.FDeposit;
    // Copied straight into the field, so PartPaidChanged is not called for the target, unlike in
    // SetPartPaid.
    FPartPaid = source.FPartPaid;
    FQuickPay = source.FQuickPay;
    FTip = source.FTip;
    FDollarDiscount = source.FDollarDiscount;
    FCardAmt = source.FCardAmt;
    FDepositMode = source.FDepositMode;
    FCustomAmt = source.FCustomAmt;
    FDiscountRatio = source.FDiscountRatio;
    FGiveAwayAmt = source.FGiveAwayAmt;
}

void TPosMoney::Clear() {
    ClearTenders();
    // Goes through the setter so that the PartPaidChanged hook hears of the reset.
    SetPartPaid(Currency());
    FCashOutAmt = FCalcTotal = FNetSale = FDeposit = FQuickPay = FTip = FDollarDiscount = Currency();
    // A ratio of 1 means no discount; zero would wipe out anything multiplied by it.
    FDiscountRatio = Currency(1);
    FDepositMode = false;
}

void TPosMoney::ClearTenders() {
    FCashAmt = FCheckAmt = FVouchAmt = FFSAmt = FRoomAmt = FGiveAwayAmt = FChargeAmt = Currency();
    FCardAmt.fill(Currency());
    FCustomAmt.fill(Currency());
}

void TPosMoney::ClearTotals() { FCalcTotal = FNetSale = Currency(); }

void TPosMoney::ResetTotal(Currency value) {
    FCalcTotal = value;
    FNetSale = Currency();
}

void TPosMoney::AddToCalcTotal(Currency value) { AddToCalcTotal(value, MoneySettings().DollarDecimals); }

// Each value is rounded before it is added, so the total matches the sum of the rounded lines: at
// 2 decimals, 1.004 twice gives 2.00, not 2.01.
void TPosMoney::AddToCalcTotal(Currency value, int Decimals) { FCalcTotal += RoundCurrency(value, Decimals); }

void TPosMoney::Negate() {
    FCalcTotal = -FCalcTotal;
    FVouchAmt = -FVouchAmt;
    FCashAmt = -FCashAmt;
    FCheckAmt = -FCheckAmt;
    FFSAmt = -FFSAmt;
    for (auto& c : FCardAmt) c = -c;
    for (auto& c : FCustomAmt) c = -c;
    FRoomAmt = -FRoomAmt;
    FNetSale = -FNetSale;
}

void TPosMoney::SetCashAmt(Currency value) {
    // The stored cash can differ from the amount passed in, since it is held as CashRound leaves
    // it.
    Currency rounded = CashRound(value);
    if (rounded != FCashAmt) FCashAmt = rounded;
}

void TPosMoney::SetCashOutAmt(Currency value) {
    if (value == FCashOutAmt) return;
    FCashOutAmt = CashRound(value);
    // An amount that cash rounding would alter is refused. The rounded amount is already stored
    // when the exception leaves, so a caller that catches it should set the field again.
    if (FCashOutAmt != value) throw EZelGeneralError("Cash Out Amount is not a legal value");
}

void TPosMoney::SetPartPaid(Currency value) {
    FPartPaid = value;
    if (MoneyHooks.PartPaidChanged) MoneyHooks.PartPaidChanged(value);
}

Currency TPosMoney::CustomAmt(int index) const {
    CheckIndex(index, CustomCount, "Custom tender");
    return FCustomAmt[static_cast<size_t>(index - 1)];
}

void TPosMoney::SetCustomAmt(int index, Currency value) {
    CheckIndex(index, CustomCount, "Custom tender");
    FCustomAmt[static_cast<size_t>(index - 1)] = value;
}

Currency TPosMoney::GetCardAmount(int index) const {
    CheckIndex(index, CardCount, "Card");
    return FCardAmt[static_cast<size_t>(index - 1)];
}

void TPosMoney::SetCardAmount(int index, Currency value) {
    CheckIndex(index, CardCount, "Card");
    Currency rounded = RoundCurrency(value, MoneySettings().DollarDecimals);
    auto& slot = FCardAmt[static_cast<size_t>(index - 1)];
    if (slot != rounded) slot = rounded;
}

Currency TPosMoney::GetCardSurcharge(int index) const {
    Currency amount = GetCardAmount(index);
    if (amount.IsZero()) return Currency();
    TCardSurcharge card = CardSurchargeOf(index);
    if (!card.Threshold.IsZero() && amount >= card.Threshold) return Currency();
    // A negative card amount is treated like a refund even when the sale is not in refund mode.
    if ((IsRefund() || amount < Currency()) && !MoneySettings().SurchargeOnRefunds) return Currency();
    // A non-zero type makes Value a fixed sum, charged whole whatever the card amount; type 0
    // makes it a percentage.
    if (card.Type != 0) return card.Value;
    return CappedAt(amount, OwedByCard(index, amount)).Percent(card.Value);
}

// What the sale still owes a card, the other tenders taken off (a cash-out or a tip is not
// the sale's): a card over-tendered, or with a voucher or a part payment beside it, pays
// no surcharge on more than is owed. Signed as the amount, 0 when nothing is owed.
Currency TPosMoney::OwedByCard(int index, Currency amount) const {
    // This card's own amount is taken back out of the tender total, so the answer does not depend
    // on what is already stored for it. With a net sale of 100 and a voucher of 30, the card is
    // owed 70.
    const Currency owed = (InDepositMode() ? FDeposit : FNetSale - FPartPaid - FDollarDiscount) -
                          (GetTenderTotal() - GetCardAmount(index));
    // Other tenders may already cover more than the sale; the clamp then gives 0 instead of a debt
    // of the opposite sign.
    return amount < Currency() ? std::min(owed, Currency()) : std::max(owed, Currency());
}

// Splits a gross payment, surcharge included, into the part stored as tender; GetCardSurcharge
// later works the surcharge out again from that part. Both must therefore apply the same
// threshold, refund and type rules, and a change to one needs the same change in the other.
void TPosMoney::SetCardAmountWithSurcharge(int index, Currency gross) {
    CheckIndex(index, CardCount, "Card");
    TCardSurcharge card = CardSurchargeOf(index);
    Currency amount;
    // A negative gross carries no surcharge outside refund mode either (GetCardSurcharge
    // gives none), so it is stored whole, never reduced by a surcharge nobody pays.
    if ((!card.Threshold.IsZero() && gross >= card.Threshold) ||
        ((IsRefund() || gross < Currency()) && !MoneySettings().SurchargeOnRefunds)) {
        amount = gross;
    } else if (card.Type != 0) {
        // A payment no larger than the fixed fee leaves nothing as tender: 10.50 with a fee of
        // 0.50 stores 10.00, while 0.40 stores 0.
        amount = gross > card.Value ? gross - card.Value : Currency();
    } else if (gross.Abs() <= OwedByCard(index, gross).Abs()) {
        // gross / (1 + rate / 100), rounded to cents in one step.
        int64_t cents = RoundDiv128(static_cast<__int128>(gross.Raw()) * 100 * Currency::Scale,
                                    (static_cast<__int128>(100) * Currency::Scale + card.Value.Raw()) * 100);
        // At 2 percent, a gross of 102.00 gives 10000 cents, so 100.00 is stored and 2.00 remains
        // as surcharge.
        amount = Currency::FromRaw(cents) * int64_t{100};
    } else {
        // Beyond what is owed the surcharge stops growing. With 100 owed at 2 percent, a gross of
        // 112 loses 2.00 and stores 110, the extra 10 being over-tender.
        amount = gross - PercentRounded2(OwedByCard(index, gross), card.Value);
    }
    SetCardAmount(index, amount);
}

Currency TPosMoney::GetCardTotal(int index) const {
    return RoundCurrency(GetCardAmount(index) + GetCardSurcharge(index), 2);
}

Currency TPosMoney::GetCardSurchargeTotal() const {
    Currency sum;
    for (int i = 1; i <= CardCount; ++i) sum += GetCardSurcharge(i);
    return sum;
}

Currency TPosMoney::TenderSurcharge(Currency tender, int type, Currency amount) const {
    if (tender.IsZero()) return Currency();
    if (type != 0) return amount;
    // Taken on the full tender, without the cap at the amount owed that card percentages get.
    return tender.Percent(amount);
}

Currency TPosMoney::GetCheckSurcharge() const {
    TMoneySettings s = MoneySettings();
    return TenderSurcharge(FCheckAmt, s.CheckSurchargeType, s.CheckSurchargeAmount);
}

Currency TPosMoney::GetChargeSurcharge() const {
    TMoneySettings s = MoneySettings();
    return TenderSurcharge(FChargeAmt, s.ChargeSurchargeType, s.ChargeSurchargeAmount);
}

Currency TPosMoney::GetRoomSurcharge() const {
    TMoneySettings s = MoneySettings();
    return TenderSurcharge(FRoomAmt, s.RoomSurchargeType, s.RoomSurchargeAmount);
}

Currency TPosMoney::GetTenderTotal() const {
    // Surcharges are not part of this sum; it holds bare tenders.
    Currency sum = FCashAmt + FCheckAmt + FVouchAmt + FRoomAmt + FFSAmt + FChargeAmt + FGiveAwayAmt;
    for (Currency c : FCardAmt) sum += c;
    for (Currency c : FCustomAmt) sum += c;
    return sum;
}

Currency TPosMoney::GetTotalDue() const {
    if (InDepositMode()) return FDeposit + FCashOutAmt;
    // For a net sale of 50, cash-out 20, tip 5 and part payment 10, 65 is due. In deposit mode the
    // tip, part payment and discount play no part.
    return RoundCurrency(FNetSale + FCashOutAmt + FTip - FPartPaid - FDollarDiscount, 2);
}

void TPosMoney::SetTotalDue(Currency value) {
    // In deposit mode GetTotalDue reports the deposit, which says nothing about the net sale, so
    // the comparison is skipped and the value stored.
    if (!InDepositMode() && value == GetTotalDue()) return;
    FNetSale = value;
}

Currency TPosMoney::GetChange() const {
    Currency due = GetTotalDue();
    if (due < Currency()) return Currency();
    // The cash-out is added because due already contains it. Both sides are rounded as cash: with
    // 5-cent rounding, 20.00 against 9.98 gives 10.00. The result is negative when the tenders
    // fall short, whereas the path below stops at 0.
    if (!FCashAmt.IsZero()) return CashRound(GetTenderTotal() + FCashOutAmt) - CashRound(due);
    Currency change = GetTenderTotal() - RoundCurrency(due, MoneySettings().DollarDecimals);
    if (IsRefund()) change += GetCardSurchargeTotal();
    if (change < Currency()) change = Currency();
    return RoundCurrency(change, 2);
}

Currency TPosMoney::GetRounding() const {
    if (FCashAmt.IsZero()) return Currency();
    Currency due = GetTotalDue();
    // Cash alone covers the bill, so the rounding is that of the net sale: 9.98 rounded to 10.00
    // gives 0.02.
    if (FCashAmt >= due) return CashRound(FNetSale) - FNetSale;
    Currency diff = GetTenderTotal() - due;
    // With mixed tenders, a small gap is taken as rounding: card 5.00 and cash 5.00 against 9.98
    // gives 0.02. A gap of 3.00 or more is a real difference and reports none.
    return diff.Abs() < Currency(3) ? diff : Currency();
}

void TPosMoney::CalcDiscountRatio() {
    // A net sale of 50 with 5 off gives 0.9. A zero net sale keeps the previous ratio, since it
    // cannot be divided by.
    if (!FNetSale.IsZero()) FDiscountRatio = (FNetSale - FDollarDiscount) / FNetSale;
}

void TPosMoney::CancelDeposit() {
    FDeposit = Currency();
    FDepositMode = false;
    // Called last, so the handler already sees the deposit cleared.
    if (MoneyHooks.SaleTypeToPurchase) MoneyHooks.SaleTypeToPurchase();
}
