#include "bpl/reports/ZelClerkReport.h"

#include "bpl/data/ZelData.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/DateTime.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr const char* kTag = "cOrder";

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

// The caption of a negative type, and whether the store lists it on a daily Z.
struct TNegativeType {
    const char* Type;
    const char* Caption;
    TSettingId Setting;
};
constexpr TNegativeType kTypes[] = {{"C", "Cancelled Sale", 106}, {"DEL", "Deleted Items", 107},
                                    {"NS", "Non Sales", 108},      {"PO", "Paid Out", 109},
                                    {"PUR", "Refunds", 110}};

const TNegativeType* FindType(const std::string& Type) {
    for (const auto& t : kTypes)
        if (Type == t.Type) return &t;
    return nullptr;
}

} // namespace

void TfClerkNegatives::PrepareNegatives(const std::string& Filter) {
    TDMTable& head = DM->tPosHead;
    if (!head.Active()) head.Open();
    TNtxOrderOptions o;
    o.KeyExpr = "PADL(CLERK, 10) + PADL(TR_TYPE, 3) + PADL(NUMBER, 12)";
    o.ForExpr = "(" + Filter + ")";
    NtxCreateTemporaryTag(head, kTag, o);
    NtxSelectTag(head, kTag);
    TDMTable& lines = DM->tPosLine;
    if (!lines.Active()) lines.Open();
    NtxSelectTag(lines, "POSNUMLN");
}

void TfClerkNegatives::EndNegatives() {
    TDMTable& head = DM->tPosHead;
    if (head.Active()) {
        if (NtxFindTag(head, kTag) >= 0) NtxDropTag(head, kTag);
        head.Close();
    }
    if (DM->tPosLine.Active()) DM->tPosLine.Close();
}

void TfClerkNegatives::ReportClerkNegatives(const std::string& Clerk, std::vector<std::string>& Lines, bool LateTitle,
                                            bool AllTypes) {
    const size_t tab = Clerk.find('\t');
    const std::string code = Trimmed(Clerk.substr(0, tab));
    const std::string name = tab == std::string::npos ? std::string() : Clerk.substr(tab + 1);
    bool titleDue = true;
    auto title = [&] {
        if (!titleDue) return;
        Lines.push_back("\r\n\xA6" "T1Clerk - " + name + "\xA6" "T0");
        Lines.push_back(std::string(40, '-'));
        titleDue = false;
    };
    if (!LateTitle) title();
    std::string group;   // the open group's type; empty: none
    Currency total;
    auto closeGroup = [&] {
        if (group.empty()) return;
        Lines.push_back("                          --------------");
        Lines.push_back("               Total" + PadLeft(FormatMoney(total, true), 20));
    };
    TDbfTable& head = DM->tPosHead;
    TDbfTable& lines = DM->tPosLine;
    head.First();
    while (!head.Eof() && Trimmed(head.FieldByName("CLERK").AsString()) != code) head.Next();
    for (; !head.Eof() && Trimmed(head.FieldByName("CLERK").AsString()) == code; head.Next()) {
        const std::string type = Trimmed(head.FieldByName("TR_TYPE").AsString());
        const Currency invTotal = head.FieldByName("INVTOTAL").AsCurrency();
        if (type == "PUR" && invTotal >= Currency()) continue;   // an ordinary sale
        if (type != group) {
            const TNegativeType* t = FindType(type);
            if (!t || !(AllTypes || (Ini && Ini->ReadBoolSetting(t->Setting)))) continue;
            closeGroup();
            total = Currency();
            title();
            group = type;
            Lines.push_back(std::string("\r\n") + t->Caption);
            Lines.push_back("--------------");
        }
        const std::string when = FormatDateTime("dd/mm/yyyy", head.FieldByName("INVDATE").AsDateTime()) + " " +
                                 TfJournal::FormatTrnTime(head.FieldByName("TRN_TIME").AsString()) + " " +
                                 Trimmed(head.FieldByName("NUMBER").AsString());
        if (group == "DEL") {
            if (!NtxFindKey(lines, head.FieldByName("NUMBER").AsString(), false)) continue;
            if (lines.Eof() || lines.FieldByName("TRSNUM").AsString() != head.FieldByName("NUMBER").AsString()) continue;
            Lines.push_back(when + " " + lines.FieldByName("DESC").AsString());
            Lines.push_back(PadRight(head.FieldByName("COMMENT").AsString(), 20) +
                            PadLeft(FormatQty(lines.FieldByName("QTY").AsCurrency()), 10) +
                            PadLeft(FormatMoney(lines.FieldByName("LINETOT").AsCurrency(), true), 10));
            total += lines.FieldByName("LINETOT").AsCurrency();
        } else {
            Lines.push_back(when + "   Table " + head.FieldByName("SALE_ID").AsString());
            Lines.push_back(PadRight(head.FieldByName("COMMENT").AsString(), 30) +
                            PadLeft(FormatMoney(invTotal, true), 10));
            total += invTotal;
        }
    }
    closeGroup();
}
