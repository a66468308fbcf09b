#pragma once
// Selling one item: TSellItem::SellPLU (declared with the line) fills the new last line of
// the sale from the item record of the cache and runs the item's selling rules; the
// helpers here are the server requests it makes.
#include <string>

#include "common/Currency.h"

class TSellItem;
struct TItemFacts;

// The count-down request of a line's item (the menu model's ReduceCountDownForItem): a
// line with a linked item reduces that item by Qty x QtyPerSale and its answer is divided
// back (QtyPerSale 0: nothing sent, Taken 0, true); Qty carries the line's sign, so a
// refund's line gives its item back. Taken is what the server took off, in the line's units. False when
// the exchange failed (Taken 0); LastServerStatus then holds the reason.
bool ReduceCountDownOnServer(TSellItem& Line, Currency Qty, Currency& Taken);
// The line's count-down above Keep (in its units and sign) given back to the server; the
// line then holds what the server did not take back. False when the exchange failed (the
// line keeps what it holds, to give back later).
bool GiveBackCountDown(TSellItem& Line, Currency Keep = Currency());
// The one REDUCEBY request of an item code ("%0.3f" quantity, 3 s): Taken is the reply's
// QTY, what the server took off. False when the exchange failed or QTY is missing.
bool ReduceCountDownByCode(const std::string& Code, Currency Qty, Currency& Taken);
// The store number the sale's server requests carry.
std::string SaleStoreNumber();

// The voucher check of the frequent-shopper server: "VOUCHER¦ADD¦<number>¦". Known
// gives the voucher's remaining value in Balance (a BALANCE that is no number counts 0);
// anything else leaves Balance 0.
enum class TVoucherCheck { Unknown, Known, NoAnswer, Refused };
TVoucherCheck CheckVoucherOnServer(const std::string& Number, Currency* Balance = nullptr);

// The item record fields a line rebuilt from a sales record takes (SaleHooks.LookupItem):
// false when the item cache has no such code.
bool LookupItemFacts(const std::string& Code, TItemFacts& Facts);

// The count-down link of an item as the item cache holds it (LINK_PLU, QTYPERSALE): a
// resumed line needs it to give back to the item it took from. False when the cache has
// no such code (both left as they were).
bool LookupCountDownLink(const std::string& Code, std::string& LinkPlu, Currency& QtyPerSale);

// A quantity in its shortest decimal form ("3" for 3.0000, "0.25").
std::string ShortDecimal(Currency Value);
