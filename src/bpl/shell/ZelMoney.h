#pragma once
// Money text routines and TPosMoney, the tender side of a sale: every tender amount,
// the total due, change, cash rounding and the card, cheque, charge and room surcharges.
// Everything is exact on Currency.
//
// What the money needs from the settings, the card types, the global state and the sale
// controller reaches it through MoneyHooks, which those units set when they are made;
// until then the stated defaults apply (2 decimals, no surcharges, not a refund).
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/Currency.h"

// The store settings the money reads.
struct TMoneySettings {
    int DollarDecimals = 2;     // Decimals:Dollars
    int QuantityDecimals = 2;   // Decimals:Quantity
    // Surcharge:CheckType/CheckAmount, ChargeType/ChargeAmount, RoomType/RoomAmount:
    // type 0 = the amount is a percentage, other = a fixed amount.
    int CheckSurchargeType = 0;
    Currency CheckSurchargeAmount;
    int ChargeSurchargeType = 0;
    Currency ChargeSurchargeAmount;
    int RoomSurchargeType = 0;
    Currency RoomSurchargeAmount;
    bool SurchargeOnRefunds = false;   // Options:SurchargeOnRefunds
};

// The surcharge of one card type (1..6).
struct TCardSurcharge {
    Currency Value;       // percent or fixed amount
    int Type = 0;         // 0 = percent, other = fixed amount
    Currency Threshold;   // amounts at or above it carry none; 0 = no threshold
};

struct TMoneyHooks {
    std::function<TMoneySettings()> Settings;            // Ini
    std::function<TCardSurcharge(int card)> CardSurcharge; // Cards
    std::function<bool()> IsRefund;                      // TPosGlobals::Refund
    std::function<void()> SaleTypeToPurchase;            // TPosGlobals::SaleType := "PUR"
    std::function<void(Currency)> PartPaidChanged;       // TPosMain::OnPartPaidChanged
};
extern TMoneyHooks MoneyHooks;

TMoneySettings MoneySettings();

// ---- Money text

// The absolute value as "%0.2f", "$" in front with withDollar, "-" in front of all when
// the value is negative: FormatMoney(-12.5, true) is "-$12.50".
std::string FormatMoney(Currency value, bool withDollar);
// The same with Decimals:Dollars places.
std::string FormatMoneyDec(Currency value, bool withDollar);
// A quantity with Decimals:Quantity places, trailing zeros and a trailing "." removed:
// 2.50 gives "2.5", 3.00 gives "3". Quantities are Currency like money.
std::string FormatQty(Currency value);
// "%0.1f", "%" appended with withSign.
std::string FormatPercent(Currency value, bool withSign);
// The first "$" removed, the rest read as a number; text that is not a number gives 0.
// For stored and screen texts that were written by the program itself.
Currency StrToMoney(std::string_view text);
// The same, but false for text that is not a number (amounts typed by an operator).
bool TryStrToMoney(std::string_view text, Currency& out);
// The part before the first "%" read as a number; not a number gives 0.
Currency StrToPercent(std::string_view text);
bool TryStrToPercent(std::string_view text, Currency& out);

// ---- TPosMoney

class TPosMoney {
public:
    static constexpr int CardCount = 6;
    static constexpr int CustomCount = 10;

    TPosMoney() = default;
    TPosMoney(const TPosMoney&) = delete;
    TPosMoney& operator=(const TPosMoney&) = delete;

    const std::string& Name() const { return FName; }

    // Copies every amount of source (card and custom tenders, give-away and discount
    // ratio included) and its deposit mode.
    void Assign(const TPosMoney& source);
    void Clear();
    void ClearTenders();
    void ClearTotals();
    void ResetTotal(Currency value);
    void AddToCalcTotal(Currency value);
    // The same with the dollar decimals already read (a loop over a sale's lines).
    void AddToCalcTotal(Currency value, int Decimals);
    // Refund mode toggled: the sign of the total, the tenders and the net sale changes.
    void Negate();

    Currency CalcTotal() const { return FCalcTotal; }
    Currency CashAmt() const { return FCashAmt; }
    // Stores the cash-rounded value.
    void SetCashAmt(Currency value);
    Currency CashOutAmt() const { return FCashOutAmt; }
    // Stores the cash-rounded value; raises EZelGeneralError "Cash Out Amount is not a
    // legal value" when rounding changed it (the rounded value stays stored).
    void SetCashOutAmt(Currency value);
    Currency CheckAmt() const { return FCheckAmt; }
    void SetCheckAmt(Currency value) { FCheckAmt = value; }
    Currency VouchAmt() const { return FVouchAmt; }
    void SetVouchAmt(Currency value) { FVouchAmt = value; }
    Currency FSAmt() const { return FFSAmt; }
    void SetFSAmt(Currency value) { FFSAmt = value; }
    Currency RoomAmt() const { return FRoomAmt; }
    void SetRoomAmt(Currency value) { FRoomAmt = value; }
    Currency ChargeAmt() const { return FChargeAmt; }
    void SetChargeAmt(Currency value) { FChargeAmt = value; }
    Currency NetSale() const { return FNetSale; }
    void SetNetSale(Currency value) { FNetSale = value; }
    Currency Deposit() const { return FDeposit; }
    void SetDeposit(Currency value) { FDeposit = value; }
    Currency PartPaid() const { return FPartPaid; }
    // Always stores, then tells the sale controller.
    void SetPartPaid(Currency value);
    Currency QuickPay() const { return FQuickPay; }
    void SetQuickPay(Currency value) { FQuickPay = value; }
    Currency Tip() const { return FTip; }
    void SetTip(Currency value) { FTip = value; }
    Currency DollarDiscount() const { return FDollarDiscount; }
    void SetDollarDiscount(Currency value) { FDollarDiscount = value; }
    bool DepositMode() const { return FDepositMode; }
    void SetDepositMode(bool on) { FDepositMode = on; }
    Currency DiscountRatio() const { return FDiscountRatio; }
    void SetDiscountRatio(Currency value) { FDiscountRatio = value; }
    Currency GiveAwayAmt() const { return FGiveAwayAmt; }
    void SetGiveAwayAmt(Currency value) { FGiveAwayAmt = value; }
    // Custom tenders 1..10; std::out_of_range outside.
    Currency CustomAmt(int index) const;
    void SetCustomAmt(int index, Currency value);

    // Card types 1..6 (std::out_of_range outside). The setter rounds to Decimals:Dollars.
    Currency GetCardAmount(int index) const;
    void SetCardAmount(int index, Currency value);
    Currency GetCardSurcharge(int index) const;
    // The card amount from a gross amount that already holds the surcharge.
    void SetCardAmountWithSurcharge(int index, Currency gross);
    Currency GetCardTotal(int index) const;
    Currency GetCardSurchargeTotal() const;

    Currency GetCheckSurcharge() const;
    Currency GetChargeSurcharge() const;
    Currency GetRoomSurcharge() const;
    Currency GetCheckTotal() const { return FCheckAmt + GetCheckSurcharge(); }
    Currency GetChargeTotal() const { return FChargeAmt + GetChargeSurcharge(); }
    Currency GetRoomTotal() const { return FRoomAmt + GetRoomSurcharge(); }

    Currency GetTenderTotal() const;
    Currency GetTotalDue() const;
    void SetTotalDue(Currency value);
    Currency GetChange() const;
    Currency GetRounding() const;
    void CalcDiscountRatio();
    void CancelDeposit();

private:
    std::string FName = "Money";
    Currency FCalcTotal;
    Currency FCashAmt;
    Currency FCashOutAmt;
    Currency FCheckAmt;
    Currency FVouchAmt;
    Currency FFSAmt;
    Currency FRoomAmt;
    Currency FChargeAmt;
    Currency FNetSale;
    Currency FDeposit;
    Currency FPartPaid;
    Currency FQuickPay;
    Currency FTip;
    Currency FDollarDiscount;
    std::array<Currency, CardCount> FCardAmt{};
    bool FDepositMode = false;
    std::array<Currency, CustomCount> FCustomAmt{};
    Currency FDiscountRatio = Currency(1);
    Currency FGiveAwayAmt;

    bool InDepositMode() const { return FDeposit > Currency() || FDepositMode; }
    Currency OwedByCard(int index, Currency amount) const;
    Currency TenderSurcharge(Currency tender, int type, Currency amount) const;
};

// The money of the sale on screen, and of PreviousSale (filled by Assign when an edited
// layby is finalised again). Made and freed by the global state.
extern std::unique_ptr<TPosMoney> SaleMoney;
extern std::unique_ptr<TPosMoney> PreviousMoney;
