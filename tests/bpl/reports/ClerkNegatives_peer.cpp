// The clerk negatives block over the sales journal of a store: which records are listed
// under which caption, the settings that choose them, the late title, a deleted item's
// line, and the daily Z's block of the records since the previous Z.
#include <deque>

#include "../print/ReceiptStore.h"
#include "TestSupport.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/settings/ZelIni.h"
#include "ReportValues.h"

using namespace printtest;

namespace {

const std::string TotalRule = "                          --------------";

struct ClerkNegatives : TReceiptStore {
    int number = 1000;
    // A POSHEAD record of clerk Clerk; a DEL record gets its deleted line.
    std::string Head(const std::string& Clerk, const std::string& Type, const char* Total, const std::string& Comment = "") {
        const std::string n = PadLeft(std::to_string(++number), 9);
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "CLERK", "TR_TYPE", "INVTOTAL", "INVDATE", "TRN_TIME", "COMMENT", "SALE_ID"},
                         {n, Clerk, Type, C(Total), TClock::Now(), std::string("10:30:00"), Comment, std::string("")});
        if (Type == "DEL")
            DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "QTY", "LINETOT"},
                             {n, std::string("1"), std::string("Flat White"), C("2"), C("9.00")});
        return std::to_string(number);
    }
    std::vector<std::string> Block(const std::string& Clerk, bool LateTitle, bool AllTypes, const std::string& Filter = ".T.") {
        std::vector<std::string> lines;
        TfClerkNegatives::PrepareNegatives(Filter);
        try {
            TfClerkNegatives::ReportClerkNegatives(Clerk + "\tAnn", lines, LateTitle,
                                                  AllTypes ? TNegativeTypes::All() : TNegativeTypes::Listed());
        } catch (...) {
            TfClerkNegatives::EndNegatives();
            throw;
        }
        TfClerkNegatives::EndNegatives();
        return lines;
    }
};

std::vector<std::string> Group(const std::string& Caption, const std::vector<std::string>& Rows, const char* Total) {
    std::vector<std::string> out = {"\r\n\xA6" "T1Clerk - Ann\xA6" "T0", Rule, "\r\n" + Caption, "--------------"};
    out.insert(out.end(), Rows.begin(), Rows.end());
    out.push_back(TotalRule);
    out.push_back("               Total" + PadLeft(Total, 20));
    return out;
}

// Each case: one record of a clerk of its own, the Minus setting turned on (0: none) and
// AllTypes; what the late-titled block lists.
TEST_F(ClerkNegatives, EachNegativeUnderItsCaptionAsTheSettingsChoose) {
    const std::string when = FormatDateTime("dd/mm/yyyy", TClock::Now()) + " 10:30 ";
    struct TCase {
        const char *Type, *Total;
        int Setting;
        bool AllTypes;
        const char* Caption;   // nullptr: nothing listed
    };
    const TCase cases[] = {
        {"PUR", "10.00", 110, true, nullptr},          // an ordinary sale, never
        {"PUR", "0.00", 110, true, nullptr},
        {"PUR", "-4.00", 0, true, "Refunds"},
        {"PUR", "-4.00", 0, false, nullptr},           // EodRefund off by default
        {"PUR", "-4.00", 110, false, "Refunds"},
        {"C", "12.00", 0, true, "Cancelled Sale"},
        {"C", "12.00", 0, false, nullptr},
        {"C", "12.00", 106, false, "Cancelled Sale"},
        {"NS", "0.00", 108, false, "Non Sales"},
        {"PO", "5.00", 0, false, nullptr},
        {"PO", "5.00", 109, false, "Paid Out"},
        {"DEL", "0.00", 0, false, "Deleted Items"},    // EodDeleted on by default
        {"X", "0.00", 0, true, nullptr},               // no negative type
    };
    int clerk = 10;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Total + " setting " + std::to_string(c.Setting) +
                     (c.AllTypes ? " all" : ""));
        for (int s = 106; s <= 110; ++s) Ini->WriteBoolSetting(s, s == 107);
        if (c.Setting) Ini->WriteBoolSetting(c.Setting, true);
        const std::string code = std::to_string(++clerk);
        const std::string n = Head(code, c.Type, c.Total, "Changed mind");
        const auto lines = Block(code, true, c.AllTypes);
        if (!c.Caption) {
            EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
            continue;
        }
        if (std::string(c.Type) == "DEL")
            EXPECT_EQ(lines, Group(c.Caption, {when + n + " Flat White", PadRight("Changed mind", 20) + "         2     $9.00"},
                                   "$9.00"));
        else
            EXPECT_EQ(lines, Group(c.Caption, {when + n + "   Table ", PadRight("Changed mind", 30) +
                                                   PadLeft(FormatMoney(C(c.Total), true), 10)},
                                   FormatMoney(C(c.Total), true).c_str()));
    }
}

// One sale (number 2001) with two lines deleted, then sold with a Muffin: each deleted line
// has its record and its line under the sale's number, and the sale's own line follows.
// Each record lists its own line: Flat White 2 x 4.50 = 9.00 and Latte 4.80, total 13.80
// (not the Flat White twice, 18.00). Two older records that carry no value (sale 2002)
// list their lines in order: Toast 6.50 and Juice 6.00, 12.50.
TEST_F(ClerkNegatives, EachDeletedLineOfASaleIsListedOnce) {
    const std::string when = FormatDateTime("dd/mm/yyyy", TClock::Now()) + " 10:30 ";
    auto head = [&](const std::string& n, const std::string& type, const char* total) {
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "CLERK", "TR_TYPE", "INVTOTAL", "INVDATE", "TRN_TIME", "COMMENT"},
                         {PadLeft(n, 9), std::string("5"), type, C(total), TClock::Now(), std::string("10:30:00"),
                          std::string("Wrong")});
    };
    auto line = [&](const std::string& n, const char* desc, const char* qty, const char* total) {
        DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "QTY", "LINETOT"},
                         {PadLeft(n, 9), std::string("1"), std::string(desc), C(qty), C(total)});
    };
    head("2001", "DEL", "9.00");
    line("2001", "Flat White", "2", "9.00");
    head("2001", "DEL", "4.80");
    line("2001", "Latte", "1", "4.80");
    head("2001", "PUR", "5.50");
    line("2001", "Muffin", "1", "5.50");
    head("2002", "DEL", "0.00");
    line("2002", "Toast", "1", "6.50");
    head("2002", "DEL", "0.00");
    line("2002", "Juice", "1", "6.00");
    const std::string reason = PadRight("Wrong", 20);
    EXPECT_EQ(Block("5", true, true),
              Group("Deleted Items",
                    {when + "2001 Flat White", reason + "         2     $9.00",
                     when + "2001 Latte", reason + "         1     $4.80",
                     when + "2002 Toast", reason + "         1     $6.50",
                     when + "2002 Juice", reason + "         1     $6.00"},
                    "$26.30"));
}

// Without the late title a clerk with nothing still gets the title; two groups of one
// clerk each end with their own total.
TEST_F(ClerkNegatives, TheTitleAndTheGroupsOfOneClerk) {
    EXPECT_EQ(Block("7", false, true), (std::vector<std::string>{"\r\n\xA6" "T1Clerk - Ann\xA6" "T0", Rule}));
    Head("7", "C", "3.00");
    Head("7", "C", "4.50");
    Head("7", "PO", "2.00");
    const auto lines = Block("7", true, true);
    ASSERT_EQ(lines.size(), 2u + 2 + 4 + 2 + 2 + 2 + 2);
    EXPECT_EQ(lines[2], "\r\nCancelled Sale");
    EXPECT_EQ(lines[9], "               Total" + PadLeft("$7.50", 20));
    EXPECT_EQ(lines[10], "\r\nPaid Out");
    EXPECT_EQ(lines.back(), "               Total" + PadLeft("$2.00", 20));
}

// A daily Z's block lists the clerk's negatives after the previous Z record only.
TEST_F(ClerkNegatives, TheDailyZListsWhatCameAfterThePreviousZ) {
    StartPrintPeer();
    printer->Echo = true;
    DM->AppendRecord(DM->tTrSum, {"CATEG", "NUMBR", "DESCRIP", "DYES", "QYES"}, {"2", "   01", "Gross Sales", C("10"), C("1")});
    Head("    2", "DEL", "0.00", "Before");
    Head("    2", "Z", "0.00");
    Head("    2", "DEL", "0.00", "After");
    yesNo = {true};
    printer->ConnectReceiptPrinter();
    TZelEndOfDay e(*printer, false);
    e.RunReport(1);
    std::string text;
    for (const auto& m : memo) text += TPosPrinter::StripMarkup(m);
    const size_t block = text.find("CLERK MINUS");
    ASSERT_NE(block, std::string::npos) << text;
    EXPECT_NE(text.find("Clerk - Sam", block), std::string::npos) << text.substr(block);
    EXPECT_NE(text.find("After", block), std::string::npos) << text.substr(block);
    EXPECT_EQ(text.find("Before", block), std::string::npos) << text.substr(block);
}

} // namespace
