#pragma once
// The points rule of a frequent shopper's sale, one for the terminal's own tables and for
// the shopper server: both apply it to the same figures and leave the same member. The
// store settings (voucher lines, the minimum sale, the happy-hour multiplier) are applied
// by the terminal to the amount it hands over (ShopperPointsAmount), so the server needs none.
#include "common/Currency.h"

struct TShopperClubRule {
    int DollarsPerPoint = 0;   // CLUBPTS; 0: the club earns no points
    int RewardPoints = 0;      // CLUBREWRD; 0 or less: no reward
    Currency ClubDollars;      // CLUBDOLL, per reward
};

struct TShopperAccrual {
    Currency DollarsAvailable;   // DOLLAVAIL after the sale
    Currency Points;             // TTL_PU_AMT after the sale
    Currency Bonus;              // dollars granted by this sale (taken back: below 0)
    int Rewards = 0;             // how many rewards (taken back: below 0)
};

// The member's dollars less the frequent-shopper dollars spent, the points of Amount
// (four decimals, rounded) and every whole reward they reach. TakeBack (a sale's award
// taken back, Amount negative): points left below 0 take back as many rewards as bring
// them to 0 or above (Rewards and Bonus negative).
TShopperAccrual AccrueShopperPoints(Currency DollarsAvailable, Currency Points, const TShopperClubRule& Club,
                                    Currency Amount, Currency FSAmt, bool TakeBack = false);

// The amount a sale earns points on: voucher lines (VoucherLines, their total) out unless
// VoucherPoints, nothing below the minimum sale, times the happy-hour multiplier.
Currency ShopperPointsAmount(Currency Amount, Currency VoucherLines, bool VoucherPoints, Currency NetSale,
                             Currency MinSale, int HappyX, bool HappyHour);

// What a sale's money earns points on: the money the store kept (a sale's total due less
// cash out; a layby's deposit or payment: tendered less change and cash out), less the
// frequent-shopper dollars spent unless those earn too (Payment.FreqShopCredAccrue).
Currency ShopperEarning(Currency Kept, Currency FSSpent, bool FSDollarsEarn);
