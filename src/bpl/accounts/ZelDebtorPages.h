#pragma once
// The rules of the debtors page that need no screen: the search filter, a new account's
// stored form, the duplicate check and the invoice destination setting.
#include <cstdint>
#include <string>

class TDbfTable;

// The search page's filter over DEBTORS: each non-empty text upper-cased, quoted as an
// expression literal and tested as "contained in" its field, the terms joined by "AND".
// Empty when every text is empty.
std::string DebtorSearchFilter(const std::string& ShortName, const std::string& Contact, const std::string& TradeName,
                               const std::string& Phone);

// A typed account number as the add dialogue keeps it: trimmed, upper-cased, 16 at most.
std::string NewDebtorKey(const std::string& Typed);
// ACCOUNTNUM as stored: the key right-aligned in 16 characters.
std::string StoredDebtorAccount(const std::string& Key);

// The record number of the first DEBTORS record (the table open) whose trimmed,
// upper-cased ACCOUNTNUM equals Key; 0 for none. The table's position is not kept.
uint32_t FindDebtorAccount(TDbfTable& Debtors, const std::string& Key);

// Crystal:ForInvoices: the tens digit the delivery docket choice, the units digit the
// first invoice destination.
int CrystalForInvoices(int Docket, int Destination);
inline int InvoiceDocketChoice(int Setting) { return (Setting / 10) % 10; }
inline int InvoiceDestinationChoice(int Setting) { return Setting % 10; }
