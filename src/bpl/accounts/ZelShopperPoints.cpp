/*
 * Works out which money of a sale earns points, how much of it counts, and what that makes of a
 * member's points and dollars. The functions keep no state and read no settings, so the same
 * figures give the same result.
 */
#include "bpl/accounts/ZelShopperPoints.h"

TShopperAccrual AccrueShopperPoints(Currency DollarsAvailable, Currency Points, const TShopperClubRule& Club,
                                    Currency Amount, Currency FSAmt, bool TakeBack) {
    TShopperAccrual a;
    a.DollarsAvailable = DollarsAvailable - FSAmt;
    a.Points = Points;
    if (Club.DollarsPerPoint != 0) a.Points += Amount / static_cast<int64_t>(Club.DollarsPerPoint);
    if (Club.RewardPoints > 0 && a.Points >= Currency(Club.RewardPoints)) {
        // Whole rewards alone are paid out: 250 points at 100 a reward give 2 rewards and leave 50
        // points.
        a.Rewards = static_cast<int>(a.Points.Trunc() / Club.RewardPoints);
        a.Bonus = Club.ClubDollars * static_cast<int64_t>(a.Rewards);
        a.DollarsAvailable += a.Bonus;
        a.Points -= Currency(Club.RewardPoints) * static_cast<int64_t>(a.Rewards);
    } else if (TakeBack && Club.RewardPoints > 0 && a.Points < Currency()) {
        // points taken back below nothing take back the rewards they had reached
        const Currency owed = -a.Points;
        int64_t back = owed.Trunc() / Club.RewardPoints;
        // Rounds up, so that the points end at 0 or above: with -130 points at 100 a reward, back
        // goes from 1 to 2 and 70 points remain.
        if (Currency(back * Club.RewardPoints) < owed) ++back;
        a.Rewards = -static_cast<int>(back);
        a.Bonus = -(Club.ClubDollars * back);
        a.DollarsAvailable += a.Bonus;
        a.Points += Currency(Club.RewardPoints) * back;
    }
    return a;
}

Currency ShopperPointsAmount(Currency Amount, Currency VoucherLines, bool VoucherPoints, Currency NetSale,
                             Currency MinSale, int HappyX, bool HappyHour) {
    if (NetSale < MinSale) return Currency();
    if (!VoucherPoints) Amount -= VoucherLines;
    return HappyHour ? Amount * static_cast<int64_t>(HappyX) : Amount;
}

Currency ShopperEarning(Currency Kept, Currency FSSpent, bool FSDollarsEarn) {
    return FSDollarsEarn ? Kept : Kept - FSSpent;
}
