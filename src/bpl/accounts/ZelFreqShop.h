#pragma once
// The rules of the frequent-shopper browser kept apart from its screens: new member
// numbers, the scan cut of a card, the member search, the Browse orders, card expiry and
// birthdays, the layby check before a delete, moving a member's sales, laybys and history
// to a new number, and the copy of a member's recent history.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "bpl/posting/ZelPostJournal.h"
#include "common/DateTime.h"

class TDbfTable;
class TDM;

namespace freqshop {

// Text trimmed of blanks and control bytes, and its upper-case form (Windows-1252 letters
// a-z only, as the tables' UPPER does).
std::string Trim(const std::string& Text);
std::string Upper(std::string Text);
// Whether two card numbers name the same card: trimmed, any case (the member search and
// the server's filters find "ab12" under "AB12").
bool SameCard(const std::string& A, const std::string& B);
// Whether a card number has letters (a-z, A-Z), which only then can be spelt otherwise.
bool HasLetters(const std::string& Number);

// The first decimal number from Start not among Used (trimmed, upper-case numbers); ""
// when Start is below 1 or above 999999, or the count passes 999999.
std::string NextFreeAccountNumber(const std::set<std::string>& Used, int64_t Start);
// The same over TRACKER's ACCOUNTNUM column (the table open).
std::string NextFreeAccountNumber(TDbfTable& Tracker, int64_t Start);
// True when a row's trimmed, upper-case ACCOUNTNUM equals Account's.
bool AccountInUse(TDbfTable& Tracker, const std::string& Account);

// The part of a scanned card that is its number: Length characters from Start (1-based);
// what the card holds when it is shorter.
std::string ScanCut(const std::string& Scan, int Start, int Length);

// The Search tab's filter over TRACKER: each typed criterion, upper-cased and quoted,
// equal to the trimmed account number or contained in the surname, first name or phone;
// the terms in parentheses joined by AND. "" when nothing was typed.
std::string MemberSearchFilter(const std::string& Account, const std::string& Surname, const std::string& FirstName,
                               const std::string& Phone);

// A card with an expiry date earlier than Today (days; the time of day ignored).
bool CardExpired(TDateTime Expiry, TDateTime Today);
// "It is Kim Lee's Birthday today!" when Birthday's day and month are Today's; "" else.
std::string BirthdayGreeting(TDateTime Birthday, const std::string& FirstName, const std::string& Surname,
                             TDateTime Today);

// A member as the Browse tab lists it (texts trimmed).
struct TBrowseRow {
    uint32_t RecNo = 0;
    std::string Account, FirstName, Surname, Phone, Addr1, Addr2, City, PCode;
};
// The Browse orders 1 to 6 (account, first name, surname, phone, address 1, address 2):
// TRACKER's tag for each ("" for another number) and a row's key in it.
std::string BrowseTag(int Order);
std::string BrowseKey(const TBrowseRow& Row, int Order);
// TRACKER's members (open; deleted rows left out) in that order: walked on the order's
// index when the table has it open, else read in file order and sorted by BrowseKey with
// equal keys in file order, as the index keeps them. The table keeps its active index
// and is left at an unknown row.
std::vector<TBrowseRow> BrowseRows(TDbfTable& Tracker, int Order);

// LAYBYHED rows (the table open) of the member, by trimmed CUSTOMER equal to the trimmed
// upper-case account, that still owe.
int CountOwingLaybys(TDbfTable& LaybyHead, const std::string& Account);

// Whether a POSHEAD record of the type names a member in CUSTOMER: a debtor payment names
// the debtor there, a table move the table.
bool CustomerIsMember(const std::string& TrType);
// The same of the record the table (POSHEAD, open) stands on.
bool CustomerIsMember(TDbfTable& PosHead);

// A table (open) whose rows name a member in Field; Tag, an index on Field alone, is
// walked over the member's keys instead of the whole table when the table has it open.
// Name: the data-module name the posting journal finds it by. Member: whether the row the
// table stands on names a member in Field (unset: every row).
struct TMemberColumn {
    TDbfTable* Table;
    const char* Field;
    const char* Tag = nullptr;
    std::string Name;
    bool (*Member)(TDbfTable&) = nullptr;
};
// One journal step per row of the tables whose trimmed member column equals OldNumber
// trimmed, setting it to NewNumber.
std::vector<TPostStep> RepointSteps(const std::vector<TMemberColumn>& Tables, const std::string& OldNumber,
                                    const std::string& NewNumber);
// Why card Number may not be renumbered now: this terminal's unfinished postings (a crash
// or a held row stopped them) still have to write or queue it once they were tried again,
// and would name the old number when finished. "" when nothing waits.
std::string RenumberWaitsFor(const std::string& Number);
// The card a transaction of this store names now: CUSTOMER of its POSHEAD records that name
// a member (the table open or not), which every renumber moves with the card; "" when
// none does or they name different cards.
std::string CardOfTransaction(TDM& Dm, const std::string& TransNum);
// A card's new number reaches this store's sales (POSHEAD), laybys (LAYBYHED) and history
// rows (TRACKLOG), with the member's TRACKER record MemberRec when the members are kept
// here (0: renumbered on the shopper server, which moved the card itself), as one run of
// the posting journal: a crash or a row held at another terminal leaves the rest to the
// next posting or start, never some rows moved for good (a row that stays locked throws,
// the run kept). The sale's member follows the card.
void RepointMember(TDM& Dm, uint32_t MemberRec, const std::string& OldNumber, const std::string& NewNumber);
// The member kept here renumbered (RepointMember with its record).
void RenumberMember(TDM& Dm, uint32_t MemberRec, const std::string& OldNumber, const std::string& NewNumber);

// Copies the member's rows of its last Count dockets (runs of consecutive rows of one
// DOCKET; 0: all) from TRACKLOG (open) into a new table of TRACKLOG's structure at
// TargetPath, in table order, field by field. False, and no table made, when the member
// has no rows.
bool CopyRecentHistory(TDbfTable& TrackLog, const std::string& Account, int Count, const std::string& TargetPath);

// A subscription paid by the sale money's tenders (sale type "FSS", its transaction number
// already taken): the tenders, the sale's POSHEAD record and the member's new EXP_DATE
// (TRACKER open on the member's record) as one posting of the journal.
void PostSubscription(TDbfTable& Tracker, TDateTime NewExpiry);

}  // namespace freqshop
