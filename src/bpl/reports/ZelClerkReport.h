#pragma once
// TfClerkReport's class operations for the negatives of the sales journal (cancelled
// sales, deleted items, refunds, paid-outs, non-sales), clerk by clerk: the clerk report
// and the clerk minus block of a daily Z list them. They work on the data module's POSHEAD
// and POSLINE without an instance of the form.
#include <string>
#include <vector>

class TfClerkNegatives {
public:
    // POSHEAD ordered by clerk, type and number over the records of the xBase condition
    // Filter; POSLINE on its number index. EndNegatives undoes both, also after an error.
    static void PrepareNegatives(const std::string& Filter);
    // One clerk's negatives appended to Lines. Clerk is the code, a tab and the name.
    // LateTitle: the clerk's title only before its first group (a clerk without negatives
    // adds nothing). AllTypes: every type, whatever the Minus settings say.
    static void ReportClerkNegatives(const std::string& Clerk, std::vector<std::string>& Lines, bool LateTitle,
                                     bool AllTypes);
    static void EndNegatives();
};
