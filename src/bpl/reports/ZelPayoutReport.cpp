/*
 * Turns journal records of one type into the lines of a 40-column report, grouped by reason. Build
 * scans POSHEAD once in file order, keeps the few values it prints, sorts them in memory and then
 * writes headings, rows and subtotals in one pass. Kind decides the record type, the amount column
 * and the titles. Clerk names come from the Clerks list, so LoadClerks has to run before Build for
 * names to appear.
 */
#include "bpl/reports/ZelPayoutReport.h"

#include <algorithm>
#include <cmath>

#include "bpl/data/ZelData.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/reports/ZelRecordBlocks.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/DbfTable.h"

namespace {

const std::string kRule(40, '-');
// The widths 10, 6, 14 and 10 add up to the 40 characters of the rule; longer texts are cut, so
// the columns stay aligned.
constexpr const char* kColumns = "%10.10s%6.6s%14.14s%10.10s";

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

}  // namespace

const char* TPayoutReport::Caption(int Kind) { return Kind == 1 ? "Cancelled Sales Report" : "Payout Report"; }

void TPayoutReport::LoadClerks() {
    DM->FillClerkList(Clerks);
    DM->tTrSum.Close();
}

// Compares the part before the first "=" without blanks. An unknown number, or an entry without
// "=", gives an empty name.
std::string TPayoutReport::ClerkName(const std::string& Number) const {
    const std::string want = Trimmed(Number);
    for (const auto& c : Clerks) {
        const size_t eq = c.find('=');
        if (Trimmed(c.substr(0, eq)) == want) return eq == std::string::npos ? std::string() : c.substr(eq + 1);
    }
    return {};
}

std::vector<std::string> TPayoutReport::Build() {
    std::vector<std::string> lines;
    const bool oneClerk = !Trimmed(Clerk).empty();
    lines.push_back(kRule);
    lines.push_back(std::string(Kind == 1 ? " CANCELLED SALES " : " MONEY PAID OUT ") +
                    FormatDateTime("dd/mm/yyyy", FromDate) + " - " + FormatDateTime("dd/mm/yyyy", ToDate));
    if (oneClerk) lines.push_back("BY: " + ClerkName(Clerk));
    lines.push_back("----------------------------------------\r\n");
    lines.push_back(Format(kColumns, {"Date  ", "Time", oneClerk ? "" : "Clerk", "Amount"}));
    lines.push_back(kRule);

    // Whole days are compared, so a time of day in the limits does not cut off records of the
    // first or last day.
    const double from = std::floor(FromDate.Value), to = std::floor(ToDate.Value);
    TDMTable& head = DM->tPosHead;
    // Remembered so that a table the caller had open stays open, after an error too.
    const bool wasActive = head.Active();
    Currency subtotal, total;
    auto closeReason = [&] {
        // Covers the call before the first reason, when nothing has been summed. A reason whose
        // amounts add up to zero also gets no subtotal line.
        if (subtotal == Currency()) return;
        lines.push_back("                          --------------");
        lines.push_back(PadLeft("Subtotal - " + FormatMoney(subtotal, true), 40));
    };
    try {
        if (!head.Active()) head.Open();
        // The records of the kind read in blocks and ordered by their reason's stored bytes,
        // equal reasons in record order, as an index on COMMENT keeps them. The kind is its
        // type exactly: "C" is not the start of "CHG" or "CSH".
        const char* const want = Kind == 1 ? "C" : "PO";
        // Field positions are looked up once, as the scan below reads its records by position.
        const int type = head.FieldByName("TR_TYPE").Index(), date = head.FieldByName("INVDATE").Index(),
                  clerkAt = head.FieldByName("CLERK").Index(), comment = head.FieldByName("COMMENT").Index(),
                  time = head.FieldByName("TRN_TIME").Index(),
                  amountAt = head.FieldByName(Kind == 1 ? "INVTOTAL" : "CASH_AMT").Index();
        // what the lines need of each record kept, not its bytes (the report's memory stays small)
        struct TPaid {
            std::string Key, Reason, Time, Clerk;   // Key: the stored COMMENT
            TDateTime Day;
            Currency Amount;
        };
        std::vector<TPaid> paid;
        ForEachRecordFrom(head, 1, [&](const TDbfRecord& r) {
            if (dbfvalue::TrimRight(r.RawField(type)) != want) return;
            const TDateTime when = r.AsDateTime(date);
            // The fraction is the time of day: 45000.75 counts as day 45000.
            const double day = std::floor(when.Value);
            if (day < from || day > to) return;
            std::string clerk = Trimmed(r.AsString(clerkAt));
            if (oneClerk && clerk != Trimmed(Clerk)) return;
            paid.push_back({std::string(r.RawField(comment)), r.AsString(comment), r.AsString(time), std::move(clerk), when,
                            r.AsCurrency(amountAt)});
        });
        // The sort has to be stable: records were collected in file order, and equal reasons must
        // keep it.
        std::stable_sort(paid.begin(), paid.end(), [](const TPaid& a, const TPaid& b) { return a.Key < b.Key; });
        bool started = false;
        std::string reason;
        for (const TPaid& p : paid) {
            // The started flag is needed for a blank first reason, which equals the initial empty
            // text and would otherwise get no heading.
            if (!started || p.Reason != reason) {
                closeReason();
                subtotal = Currency();
                reason = p.Reason;
                started = true;
                lines.push_back("\r\n" + p.Reason);
                lines.push_back(kRule);
            }
            const Currency amount = p.Amount;
            subtotal += amount;
            total += amount;
            // With one clerk the name stands in the title, so its column stays blank but keeps its
            // width.
            lines.push_back(Format(kColumns, {FormatShortDate(p.Day), TfJournal::FormatTrnTime(p.Time),
                                              oneClerk ? std::string() : ClerkName(p.Clerk), FormatMoney(amount, true)}));
        }
    } catch (...) {
        if (head.Active() && !wasActive) head.Close();
        throw;
    }
    if (head.Active() && !wasActive) head.Close();
    // The loop closes a reason when the next one begins, so the last is closed here.
    closeReason();
    lines.push_back("\r\n                          --------------");
    lines.push_back(PadLeft("Total - " + FormatMoney(total, true), 40));
    lines.push_back(kRule);
    return lines;
}
