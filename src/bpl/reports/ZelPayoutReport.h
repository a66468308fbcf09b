#pragma once
// The paid-out report (and, as kind 1, the cancelled sales): the journal's records of
// that type between two days, for every clerk or one, ordered and subtotalled by the
// reason given, as text lines for the print form.
#include <string>
#include <vector>

#include "common/DateTime.h"

class TPayoutReport {
public:
    int Kind = 0;                       // 0 paid-outs, 1 cancelled sales
    TDateTime FromDate, ToDate;         // whole days, both included
    std::string Clerk;                  // the clerk number; empty: every clerk
    std::vector<std::string> Clerks;    // "number=name" of the running totals' clerks

    static const char* Caption(int Kind);   // "Payout Report", "Cancelled Sales Report"
    // The clerks with a number, behind "=All".
    void LoadClerks();
    // The report; POSHEAD is closed and its order dropped also after an error.
    std::vector<std::string> Build();

private:
    std::string ClerkName(const std::string& Number) const;
};
