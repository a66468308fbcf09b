#pragma once
// What the frequent-shopper browser does to the sale: a member's subscription taken
// through the tender screen, shopper dollars through the misc payments' deposit, and a
// past sale's lines put on the sales screen.
#include <cstdint>

class QWidget;

namespace FreqShopSale {

// The terminal may take subscriptions (it is not among FreqShop:NoMembershipTerminals).
bool MembershipTerminal();
// The subscription of the member at TRACKER's record (open): the club's MemCost through
// the tender screen, then the new expiry, the "FSS" record and the tenders as one posting
// and the membership receipt. True when paid.
bool ReceiveSubscription(uint32_t RecNo);
// "Receive Shopper Dollars" of the misc payments for the current shopper; the sale's
// number and type are kept.
void ReceiveDollars(QWidget* Owner);
// The sales screen shows the lines just loaded, at the last one.
void SaleLinesLoaded();

}  // namespace FreqShopSale
