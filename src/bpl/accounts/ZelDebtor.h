#pragma once
// The debtor account of a sale (TPosDebtors, declared with the other account seams). A
// balance changes only through the posting journal: a charge sale's booking is a step of
// the sale's own posting, a Sell or Pay on its own runs the same step alone. In remote
// debtor mode the booking goes into DLOCBAL; a sync moves it, under the record lock and
// in one journalled run, into the outbox "DEBTOUT.DAT" beside the program, whose lines
// carry an id the frequent-shopper server applies once. A reply's CURBALANCE becomes
// CURRENTBAL and removes the line; anything else keeps it for a resend with the same id.
#include <memory>
#include <string>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelPostJournal.h"
#include "common/Currency.h"

class TDbfTable;

// Debtors:Remote (setting 202).
bool DebtorsRemoteMode();
// "DEBTOUT.DAT" in the terminal folder.
std::string DebtorOutboxPath();
// What the outbox still holds for the account (as stored in ACCOUNTNUM), and whether it
// holds any line of it.
Currency DebtorOutboxAmount(const std::string& Account);
bool DebtorOutboxWaits(const std::string& Account);
// Whether a balance of the debtor Account is still on its way: a line in this terminal's
// outbox, a booking any terminal stopped before it reached the row (its pending mark on
// the row of tDebtorsLocal, when that table stands on the account), or a step of this
// terminal's unfinished postings naming the account (its row or its server line).
bool DebtorUnsent(const std::string& Account);
// The booking of a charge (Sale) or payment on the DEBTORS record Table is on, as a
// posting step: CURRENTBAL (DLOCBAL when Remote) and the last sale or payment columns.
// EZelGeneralError naming the account when a new value would not fit its column.
TPostStep DebtorBookingStep(TDbfTable& Table, Currency Amount, bool Sale, bool Remote);

// In remote debtor mode, starts the shopper-server link when it was never started (the
// shoppers kept here): waiting for it (Wait) or in the background. Whether it is up.
bool ConnectDebtorsLink(bool Wait);

// The remote look-up's filter of an entry (trimmed, upper-cased): "?text" finds the trade
// names holding text, any other entry the account exactly. The text is a quoted literal.
std::string RemoteDebtorFilter(const std::string& Entry);
// "dbf¦read¦debtors" with that filter (3 s) into the debtors copy of TDMR.
enum class TRemoteDebtorRead { Read, Failed, SocketError };
TRemoteDebtorRead ReadRemoteDebtors(const std::string& Entry);
// Every record of Copy into DEBTORS: a debtor found by account is edited under its record
// lock, another appended (ACCOUNTNUM right-aligned in 16); every field DEBTORS has under
// the same name is copied but ACCOUNTNUM and DLOCBAL (what this terminal has not yet
// sent), and CURRENTBAL while the outbox holds a line of the account (the server's figure
// may or may not hold it already; the line's reply sets it). The number merged; Copy is left on its first record; DEBTORS is closed when
// CloseLocal, and never left open when it was closed. A record that stays locked raises
// EZelGeneralError.
int MergeIntoLocal(TDbfTable& Copy, bool CloseLocal);

// The program's debtor object (CreatePosDebtors).
std::unique_ptr<TPosDebtors> MakePosDebtors();
