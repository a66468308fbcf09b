#include "bpl/reports/ZelPayoutReport.h"

#include <cmath>

#include "bpl/data/ZelData.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr const char* kTag = "cOrder";
const std::string kRule(40, '-');
constexpr const char* kColumns = "%10.10s%6.6s%14.14s%10.10s";

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

}  // namespace

const char* TPayoutReport::Caption(int Kind) { return Kind == 1 ? "Cancelled Sales Report" : "Payout Report"; }

void TPayoutReport::LoadClerks() {
    DM->FillClerkList(Clerks);
    DM->tTrSum.Close();
}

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

    const double from = std::floor(FromDate.Value), to = std::floor(ToDate.Value);
    TDMTable& head = DM->tPosHead;
    const std::string oldIndex = head.IndexName;
    const bool wasActive = head.Active();
    Currency subtotal, total;
    auto closeReason = [&] {
        if (subtotal == Currency()) return;
        lines.push_back("                          --------------");
        lines.push_back(PadLeft("Subtotal - " + FormatMoney(subtotal, true), 40));
    };
    auto cleanUp = [&] {
        if (head.Active() && NtxFindTag(head, kTag) >= 0) NtxDropTag(head, kTag);
        if (head.Active() && !wasActive) head.Close();
        head.IndexName = oldIndex;
        if (head.Active()) NtxSelectTag(head, oldIndex);
    };
    try {
        if (!head.Active()) head.Open();
        TNtxOrderOptions o;
        o.KeyExpr = "COMMENT";
        o.ForExpr = Kind == 1 ? "TR_TYPE = \"C\"" : "TR_TYPE = \"PO\"";
        NtxCreateTemporaryTag(head, kTag, o);
        NtxSelectTag(head, kTag);
        bool started = false;
        std::string reason;
        for (head.First(); !head.Eof(); head.Next()) {
            const double day = std::floor(head.FieldByName("INVDATE").AsDateTime().Value);
            if (day < from || day > to) continue;
            const std::string clerk = Trimmed(head.FieldByName("CLERK").AsString());
            if (oneClerk && clerk != Trimmed(Clerk)) continue;
            const std::string comment = head.FieldByName("COMMENT").AsString();
            if (!started || comment != reason) {
                closeReason();
                subtotal = Currency();
                reason = comment;
                started = true;
                lines.push_back("\r\n" + comment);
                lines.push_back(kRule);
            }
            const Currency amount = head.FieldByName(Kind == 1 ? "INVTOTAL" : "CASH_AMT").AsCurrency();
            subtotal += amount;
            total += amount;
            lines.push_back(Format(kColumns, {FormatShortDate(head.FieldByName("INVDATE").AsDateTime()),
                                              TfJournal::FormatTrnTime(head.FieldByName("TRN_TIME").AsString()),
                                              oneClerk ? std::string() : ClerkName(clerk),
                                              FormatMoney(amount, true)}));
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    closeReason();
    lines.push_back("\r\n                          --------------");
    lines.push_back(PadLeft("Total - " + FormatMoney(total, true), 40));
    lines.push_back(kRule);
    return lines;
}
