/*
 * Answers the posting code's questions about the current clerk, store, shopper, debtor and
 * settings without tying it to the objects that hold them. Sources are tested afresh on each call
 * and the first one that is set decides alone: an empty or false answer from it is final and does
 * not fall through to the next. Nothing is cached here, so a value can differ between two calls of
 * one posting.
 */
#include "bpl/posting/ZelCalcLinks.h"

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"
#include "dbf/DbfValue.h"

using namespace dbfvalue;

namespace {
constexpr int kIncludeSurchargeId = 130;   // Reports:IncludeSurcharge
}

bool CalcIncludeSurcharge() {
    if (CalcLinks.IncludeSurcharge) return CalcLinks.IncludeSurcharge();
    return Ini ? Ini->ReadBoolSetting(kIncludeSurchargeId) : false;
}

bool CalcTraining() {
    if (CalcLinks.Training) return CalcLinks.Training();
    if (SaleHooks.ClerkTraining) return SaleHooks.ClerkTraining();
    return Clerk ? Clerk->HasRight(1) : false;
}

std::string CalcClerkNumber() {
    if (CalcLinks.ClerkNumber) return CalcLinks.ClerkNumber();
    if (SaleHooks.ClerkNumber) return SaleHooks.ClerkNumber();
    return Clerk ? Clerk->ClerkNumber() : std::string();
}

void RequirePostingClerk(const char* What) {
    // An empty number and one of blanks only both count as no clerk: "" and "   " throw, " 7"
    // passes. A ClerkNumber link that returns "" therefore refuses the posting even while Clerk is
    // set.
    if (CalcClerkNumber().find_first_not_of(' ') == std::string::npos)
        throw EZelGeneralError(std::string("No clerk is signed on, so the ") + What +
                               " is not stored. Sign a clerk on and try again.");
}

// TotalSteps builds no drawer cash step when this is empty.
std::string CalcClerkDrawer() {
    if (CalcLinks.ClerkDrawer) return CalcLinks.ClerkDrawer();
    return Clerk ? Clerk->Drawer() : std::string();
}

std::string CalcStoreNumber() {
    if (CalcLinks.StoreNumber) return CalcLinks.StoreNumber();
    if (SaleHooks.StoreNumber) return SaleHooks.StoreNumber();
    return DM ? DM->StoreNo() : std::string();
}

// A card's and a custom tender's name is the DESCRIP of its own set-up row, so without a
// link the row keeps the name it has.
std::string CalcCardName(int Card) {
    if (CalcLinks.CardName) return CalcLinks.CardName(Card);
    if (SaleHooks.CardName) return SaleHooks.CardName(Card);
    return std::string();
}

std::string CalcCustomTenderName(int Tender) {
    if (CalcLinks.CustomTenderName) return CalcLinks.CustomTenderName(Tender);
    if (SaleHooks.CustomTenderName) return SaleHooks.CustomTenderName(Tender);
    return std::string();
}

bool CalcExportSale() {
    if (CalcLinks.ExportSale) return CalcLinks.ExportSale();
    return SaleHooks.ExportSale ? SaleHooks.ExportSale() : false;
}

TCalcShopper CalcShopper() {
    // Starts as empty strings and club number 0, which stay for whatever a link leaves unfilled or
    // when there is no Shopper. The result is a copy, so a later change of shopper does not reach
    // it.
    TCalcShopper s;
    if (CalcLinks.Shopper) {
        CalcLinks.Shopper(s.Account, s.Club, s.ClubNumber);
    } else if (Shopper) {
        s.Account = Shopper->SelectedAccount;
        s.Club = Shopper->Club;
        s.ClubNumber = Shopper->ClubRecNo;
    }
    return s;
}

std::string CalcDebtorAccount() {
    if (CalcLinks.DebtorAccount) return CalcLinks.DebtorAccount();
    return Debtors ? Debtors->AccountNum : std::string();
}

std::string CalcSaleFlag() {
    if (CalcLinks.SaleFlag) return CalcLinks.SaleFlag();
    return PosGlobals ? PosGlobals->GetSaleFlag(false) : std::string();
}

std::string CalcNextTransNo(bool Silent) {
    if (CalcLinks.NextTransNo) return CalcLinks.NextTransNo(Silent);
    // No default here: a missing data module stops the caller instead of handing it an empty
    // number.
    if (!DM) throw EZelGeneralError("No transaction number: the data module is not open");
    std::string number;
    DM->GetNextTransNo(Silent, number);
    return number;
}
