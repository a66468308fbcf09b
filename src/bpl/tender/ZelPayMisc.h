#pragma once
// The records and checks of the miscellaneous payment operations (TfPayMisc) that are not
// a sale: the rights of each operation, an EFTPOS cash-out and a frequent-shopper deposit
// posted as one journalled unit each, the voucher balance asked of the shopper server and
// a voucher's history from the sales header table.
#include <string>
#include <vector>

#include "common/Currency.h"

enum class TPayMiscOp { OpenDrawer, CashOut, DrawerPickup, InvoicePayment };

struct TPayMiscRight {
    int Right;
    bool DevModeSkips;
    const char* Refusal;   // caption "Contact Store Manager"; null: none
};
const TPayMiscRight& PayMiscRight(TPayMiscOp Op);
// Whether the operation may go on: DevMode skips where the table says so, else the
// signed-on clerk or a clerk keyed in must hold the right. A refusal is told.
bool PayMiscAllowed(TPayMiscOp Op);

// The EFTPOS cash-out of SaleMoney (transaction number, When and the card amounts set):
// 3/65, 2/04 less the amount, each card's rows, and POSHEAD "CSH", written whole through
// the posting journal (completed at the next start when interrupted).
void PostEftposCashOut();
// A frequent-shopper deposit of SaleMoney's tenders: the tenders, 3/64, POSHEAD "FSD" and
// the shopper's credit, likewise whole. Credited is what the shopper gets (the tenders less
// the change).
void PostShopperDeposit(Currency Credited);
// What the shopper is credited: the tender total less the change, custom tenders included.
Currency ShopperDepositCredit();

enum class TVoucherAnswer { Failed, NotFound, Found };
// "VOUCHER¦ADD¦<number>¦" to the shopper server (3 s); Balance is the reply's BALANCE text.
TVoucherAnswer AskVoucherBalance(const std::string& Number, std::string& Balance);
// The printed history of a voucher: POSHEAD from its end back to the first record dated
// before 1 December 2010.
std::vector<std::string> VoucherHistoryLines(const std::string& Number);
