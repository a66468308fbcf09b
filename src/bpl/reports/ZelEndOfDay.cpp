/*
 * Prints the X and Z period reports on the receipt printer or, with Crystal set, as rows of two
 * feed tables that a report template reads after the run. RunReport drives it: it reads the
 * definition, locks the totals table, prints heading and sections, journals the report and hands a
 * Z to FinishZReport. PrintSection and PrintItemSales walk the totals and the items, and PrintLine
 * receives their rows and adds them to the section sums. The walkers and line builders share
 * switches such as FPrinted, FSkipZero, FRatio and FItem, so a section must set them before its
 * first line. With FWork and FWorkItems set, the same walkers read work tables for a date-to-date
 * report.
 */
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/shell/FailureText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelTotalsNames.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/print/ZelPrintReports.h"
#include "bpl/reports/ZelSendMail.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfExpr.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr TSettingId kPluRatio = 79;       // Reports:PluRatio (terminal)
constexpr TSettingId kTimedSales = 209;    // Reports:TimedSales
constexpr TSettingId kOpenSalesEod = 210;  // Reports:OpenSalesEod
constexpr TSettingId kWeeklyBackups = 151; // Reports:WeeklyBackups
constexpr TSettingId kUseCsvReports = 57;  // Options:UseCsvReports (terminal)
constexpr const char* kTotalRule = "                          --------------";   // 26 blanks, 14 "-"

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

// Without PosGlobals the message is dropped, so a refusal cannot rest on it: the callers that
// refuse a report throw EAbort right after.
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// The debtor payments taken at any terminal and kept unposted (their terminal's journal holds
// them): their cash is in a drawer but in no running total this Z closes.
std::vector<TKeptPaymentMark> KeptNotClosed() {
    try {
        return KeptPaymentMarks();
    } catch (const std::exception& e) {
        // An unreadable list is logged and treated as empty, because these marks only inform the
        // user and must not stop the Z.
        TDM::BugTrack(std::string("Z: the kept debtor payments cannot be read: ") + e.what());
        return {};
    }
}

// A filled Unreadable decides the wording: only the mark's text and perhaps its terminal are then
// used, never the payment's own fields.
std::string KeptLine(const TKeptPaymentMark& M) {
    if (!M.Unreadable.empty())
        return "The mark " + M.Unreadable + (M.Terminal.empty() ? " (its terminal cannot be told)" : " of terminal " + M.Terminal) +
               " cannot be read: a debtor payment may be kept unposted behind it. A manager at that terminal sees it "
               "under Utilities, \"Stopped Postings\".";
    return "Payment " + Trimmed(M.TransNum) + " of " + M.Payment.ToString(2) + " from debtor " + M.Account +
           ", terminal " + M.Terminal + ", taken " + M.When;
}

// A column the table does not have reads as zero, so a caller need not know which columns exist.
Currency Money(TDbfTable& T, const std::string& Field) {
    TDbfField* f = T.FindField(Field);
    return f ? f->AsCurrency() : Currency();
}

// dollars x 100 / base rounded half away from zero to one decimal.
Currency Percent1(Currency Dollars, Currency Base) {
    if (Base.IsZero()) return {};
    // Currency keeps four decimals in its raw integer, so a tenth is 1000 raw units. 25.00 of
    // 300.00 gives 25 x 1000 / 300 = 83 tenths, returned as 8.3. The product is formed in 128 bits
    // because a large raw amount times 1000 can pass 64 bits.
    const int64_t tenths = RoundDiv128(static_cast<__int128>(Dollars.Raw()) * 1000, Base.Raw());
    return Currency::FromRaw(tenths * 1000);
}

// Value x 100 / Of, for the profit lines; 0 when Of is 0.
Currency PercentOf(Currency Value, Currency Of) { return Of.IsZero() ? Currency() : Value.MulDiv(Currency(100), Of); }

// Each entry reads name;type;width;decimals. PrintReportHeading fills these columns by name, so a
// renamed column must be changed there too.
const std::vector<std::string> kHeaderDefs = {"REPORTNO;C;10;0", "OWNER;C;30;0",  "CLERK;C;30;0",     "REPDATE;D;8;0",
                                              "REPTIME;C;6;0",   "REPNAME;C;30;0", "SUBHEADER;C;30;0"};
// RATIO and ONHAND are 7 wide with 2 decimals and hold at most 9999.99. AddCrystalRow catches the
// refusal of a wider figure for these two columns only.
const std::vector<std::string> kLineDefs = {"GROUP;C;25;0",  "ITEMCODE;C;16;0", "DESCRIP;C;50;0", "GSTAMT;N;12;2",
                                            "QTY;N;12;2",    "DOLLAR;N;12;2",   "RATIO;N;7;2",    "ONHAND;N;7;2"};

// The discount key of a discount row: 0 for row 89, 1 to 10 for the keys' rows (189 ...
// 589, 789 ... 1189), -1 for any other row (a club's membership row 891 among them).
int DiscountRowKey(const std::string& Numbr) {
    // Row numbers are stored padded with blanks on the left, so they are trimmed before the
    // comparison: "  189" must match the text "189".
    const std::string n = Trimmed(Numbr);
    if (n == "89") return 0;
    for (int key = 1; key <= 10; ++key)
        if (n == std::to_string(TPosDiscount::RowNumber(key))) return key;
    return -1;
}

} // namespace

// Only the names are set here. The tables are created by PrintReportHeading in a Crystal run, so
// otherwise they stay inactive and CloseFeedTables passes over them.
TZelEndOfDay::TZelEndOfDay(TPosPrinter& Printer, bool Crystal) : Crystal(Crystal), FPrinter(Printer) {
    FCrysHeader.SetTableName("REPORT1.DBF");
    FCrysLine.SetTableName("REPORT.DBF");
}

// Covers the runs that leave RunReport by an exception, before its own CloseFeedTables call.
// Failures are logged and swallowed because an exception leaving a destructor ends the program.
TZelEndOfDay::~TZelEndOfDay() {
    try {
        CloseFeedTables();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("The report's feed tables were not closed whole: ") + e.what());
    } catch (...) {
        TDM::BugTrack("The report's feed tables were not closed whole");
    }
}

// The template reads the feed tables only once they are closed: their lines reach the file
// in blocks, and each is held exclusive while the run writes it.
void TZelEndOfDay::CloseFeedTables() {
    // Both tables get their close even when the first one fails. The first failure is kept and
    // thrown again once the loop is over.
    std::exception_ptr failed;
    for (TDbfTable* t : {&FCrysHeader, &FCrysLine})
        try {
            if (t->Active()) t->Close();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    if (failed) std::rethrow_exception(failed);
}

// Opens a second, read-only handle on the table behind Of, so a full walk does not move the record
// position that other code relies on in the shared handle.
void TZelEndOfDay::OpenBeside(TDbfTable& Own, const TDbfTable& Of) {
    Own.SetDatabaseName(Of.DatabaseName());
    Own.SetTableName(Of.TableName());
    Own.SetTranslateASCII(Of.TranslateASCII());
    Own.SetReadOnly(true);
    Own.Open();
}

int TZelEndOfDay::QtyDecimals() const { return Ini ? static_cast<int>(Ini->QuantityDecimals.GetValue()) : 2; }
// 0 stands for no cost and no stock figure: RatioText then falls through to the percentage, and no
// profit lines are printed.
int TZelEndOfDay::PluRatio() const { return LIni ? LIni->ReadIntSetting(kPluRatio) : 0; }

void TZelEndOfDay::WriteLine(const std::string& Text) {
    // FPrinted is the one gate for printed text. A section that is walked but not printed runs the
    // same code, and its lines stop here while its sums still grow.
    if (FPrinted) FPrinter.WriteLn(Text);
}

// ---------------------------------------------------------------------------------- lines

std::pair<std::string, Currency> TZelEndOfDay::RatioText(Currency Dollars, std::optional<Currency> Qty) {
    // FItem is set only while PrintItemSales prints from the item table. Elsewhere, and for the
    // work table's items, the result is the share of Base.
    if (FItem) {
        const int kind = FItemRatio;
        if (kind == 1 || kind == 2) {
            const Currency cost = FItem->Cost * Qty.value_or(Currency());
            // The cost total grows as a side effect, so the ratio must be asked for once per line.
            // For kinds 1 and 2, 3 pieces sold for 12.00 at a cost of 2.50 add 7.50 here and show
            // a profit of 4.50. A line without a quantity adds no cost.
            FCostTotal += cost;
            const Currency value = Dollars - cost;
            return {Format("$%5.2f", {value}), value};
        }
        if (kind == 3) return {Format("%6s", {FItem->OnHandText}), FItem->OnHand};
    }
    // One decimal is shown below 100 and none from there on, which keeps the figure within five
    // places: 8.3 gives "  8.3%" and 120 gives "  120%".
    const Currency ratio = Percent1(Dollars, Base);
    return {PadLeft(FormatFixed(ratio, ratio.Abs() >= Currency(100) ? 0 : 1), 5) + "%", ratio};
}

namespace {

// Text right-aligned in Width (a wider text whole), added to the line being built.
void AppendRight(std::string& Line, std::string_view Text, size_t Width) {
    if (Text.size() < Width) Line.append(Width - Text.size(), ' ');
    Line.append(Text);
}

} // namespace

// The line is built in one string: a report prints thousands of them.
std::string TZelEndOfDay::FormatLine(const std::string& Descrip, Currency Dollars, std::optional<Currency> Qty) {
    // The figures take 14 places either way: 6 blanks and 8 for an amount alone, or 5, a blank and
    // 8 with a quantity. Wider numbers are not cut and make the line longer.
    std::string figures;
    if (!Qty)
        figures = Format("      %8.2f", {Dollars});
    else {
        // as "%5.*f %8.2f" (a precision below 0 is the format's 2) without its parse a line
        const int decimals = !(FItem || FItemLines) ? 0 : FItemDecimals < 0 ? 2 : FItemDecimals;
        AppendRight(figures, FormatFixed(*Qty, decimals), 5);
        figures += ' ';
        AppendRight(figures, FormatFixed(Dollars, 2), 8);
    }
    std::string line;
    line.reserve(Descrip.size() + 32 + figures.size());
    line = Descrip;
    // With a ratio the 40 columns split into 20 for the text, 6 for the ratio and 14 for the
    // figures. A text longer than 20 keeps its own line, and the ratio starts under column 21 of
    // the next.
    if (FRatio) {
        if (Descrip.size() <= 20)
            line.append(20 - Descrip.size(), ' ');
        else
            line.append("\r\n").append(20, ' ');
        line += RatioText(Dollars, Qty).first;
    } else {
        // Without a ratio, 14 places of figures leave 26 for the text, the same 26 that kTotalRule
        // and the total lines use. A text of 10 letters is followed by 16 blanks.
        const int room = 40 - static_cast<int>(figures.size());
        line.append(static_cast<int>(Descrip.size()) <= room ? static_cast<size_t>(room) - Descrip.size()
                                                             : static_cast<size_t>(std::max(room, 0)),
                    ' ');
    }
    // PrintTotalRow sets FNoAccumulate around its detail lines, because their amounts are derived
    // from a row already counted.
    if (!FNoAccumulate) {
        FSectionDollars += Dollars;
        if (Qty) FSectionQty += *Qty;
    }
    line += figures;
    return line;
}

void TZelEndOfDay::PrintLine(const std::string& Descrip, const std::string& ItemCode, Currency Dollars,
                             std::optional<Currency> Qty) {
    // Only a line with a quantity can be skipped as zero; an amount without a quantity is printed
    // even when it is 0.00.
    if (FSkipZero && Qty && Qty->IsZero() && Dollars.IsZero()) return;
    if (Crystal) {
        // The line goes to the report table only; its figures still count in the totals.
        const Currency ratio = RatioText(Dollars, Qty).second;
        // FormatLine does this adding for printed lines. A Crystal line never passes through it,
        // so the same sums are kept here.
        if (!FNoAccumulate) {
            FSectionDollars += Dollars;
            if (Qty) FSectionQty += *Qty;
        }
        if (FPrinted) AddCrystalRow(Descrip, ItemCode, Dollars, Qty, ratio);
        return;
    }
    WriteLine(FormatLine(Descrip, Dollars, Qty));
}

void TZelEndOfDay::AddCrystalRow(const std::string& Descrip, const std::string& ItemCode, Currency Dollars,
                                 std::optional<Currency> Qty, Currency Ratio) {
    // Without an open feed table the row is dropped quietly; the caller has already counted its
    // figures.
    if (!FCrysLine.Active()) return;
    TDbfTable& t = FCrysLine;
    t.Append();
    t.FieldByName("GROUP").SetAsString(FCrystalGroup);
    t.FieldByName("DESCRIP").SetAsString(Descrip);
    // A line without a quantity leaves QTY unset, which keeps it apart from a quantity of zero.
    if (Qty) t.FieldByName("QTY").SetAsCurrency(*Qty);
    t.FieldByName("DOLLAR").SetAsCurrency(Dollars);
    t.FieldByName("ITEMCODE").SetAsString(ItemCode);
    // A ratio or stock figure too wide for its column is left blank rather than refused.
    try {
        t.FieldByName("RATIO").SetAsCurrency(Ratio);
    } catch (const std::exception&) {
    }
    // Work table items have no FItem, so their ONHAND stays unset.
    if (FItem) try {
            t.FieldByName("ONHAND").SetAsCurrency(FItem->OnHand);
        } catch (const std::exception&) {
        }
    t.Post();
}

// ---------------------------------------------------------------------------------- rows

void TZelEndOfDay::LoadTotalRow(const std::string& Suffix) {
    // the work table of the date-to-date report has one unnamed period
    TDbfTable& t = FWork ? *FWork : DM->tTrSum;
    // The two tables name the same value differently: the totals table has a column for each
    // period, such as "Q" plus the suffix, where the work table has a single "QTY". Both names are
    // passed so the reads below serve either source.
    auto money = [&](const char* Total, const char* Work) {
        return FWork ? Money(t, Work) : PeriodValue(t, std::string(Total) + Suffix);
    };
    const std::string categ = t.FieldByName("CATEG").AsString();
    Row.Categ = categ.empty() ? ' ' : categ[0];
    // The number is kept raw with its padding because the history rows store it that way. Code
    // that compares or prints it trims it first.
    Row.Numbr = std::string(t.FieldByName("NUMBR").RawText());
    Row.Descrip = t.FieldByName("DESCRIP").AsString();
    Row.SaleCount = money("SALEQ", "SALEQ");
    Row.Qty = money("Q", "QTY");
    Row.Dollars = money("D", "DOLL");
    Row.Gst = money("GST", "GST");
    Row.Discount = money("DISCD", "DISCD");
    Row.Tip = money("TIP", "TIP");
    // the history holds the values as printed: no sign rule
    if (FWork) return;
    // Discount rows, the one without a key ("   89") and the keys' ("  189" ...), are posted
    // with the discount given as a positive amount: one reading for all, a negative row
    // being a percentage surcharge.
    const int key = Row.Categ == '3' ? DiscountRowKey(Row.Numbr) : -1;
    if (key < 0) return;
    // A row holding -5.00 therefore prints as "% Surcharge" with 5.00, while 5.00 keeps its
    // description and stays a discount.
    if (Row.Dollars < Currency()) {
        Row.Descrip = "% Surcharge";
        Row.Dollars = -Row.Dollars;
    } else if (Trimmed(Row.Descrip).empty()) {
        // a key's row made by a sale before the key was named
        Row.Descrip = key == 0 ? "Discount" : "Discount " + std::to_string(key);
    }
}

// Category 4 holds two sets of rows, numbered below 100 and from 100 up, and the TimedSales
// setting picks one. With it on, row 112 shows and row 12 does not; with it off, the reverse.
bool TZelEndOfDay::ShowsTimeRow(const std::string& Numbr) {
    const bool timed = Ini && Ini->ReadBoolSetting(kTimedSales);
    const std::string n = Trimmed(Numbr);
    int number = 0;
    const auto read = std::from_chars(n.data(), n.data() + n.size(), number);
    // The whole trimmed text must be a number. A row whose number does not parse counts with the
    // set below 100.
    const bool perSale = read.ec == std::errc() && read.ptr == n.data() + n.size() && number >= 100;
    return perSale == timed;
}

void TZelEndOfDay::PrintTotalRow() {
    if (FSkipZero && Row.Qty.IsZero() && Row.Dollars.IsZero()) return;
    const std::string numbr = Trimmed(Row.Numbr);
    // ZNoRefunds hides just the main line of rows 13 and 111 in category 2. PrintSection still
    // hands them to the export and the history, which it decides on its own.
    const bool hidden = Config().Reports.ZNoRefunds && Row.Categ == '2' && (numbr == "13" || numbr == "111");
    if (!hidden) PrintLine(Row.Descrip, numbr, Row.Dollars, Row.Qty);
    // The lines below explain the row above them. Counting them would add the same money to the
    // section total twice.
    FNoAccumulate = true;
    if (Row.Categ == '1' || Row.Categ == '8') {
        // The quantity is the divisor, so a row with none gets no average. Four sales worth 50.00
        // print an average of 12.50.
        if (!Row.Qty.IsZero()) {
            if (!Row.Dollars.IsZero()) PrintAmountLine("   Avg Sale", Row.Dollars / Row.Qty);
            if (!Row.Gst.IsZero()) PrintAmountLine("   Gst Amt", Row.Gst);
        }
    } else if (Row.Categ == '5') {
        if (!Row.Discount.IsZero()) PrintAmountLine("   Discount", Row.Discount);
        if (!Row.Qty.IsZero() && !Row.SaleCount.IsZero()) PrintAmountLine("   Average Items", Row.SaleCount / Row.Qty);
    }
    FNoAccumulate = false;
}

void TZelEndOfDay::PrintSection(char Categ, const std::string& Prefix, bool WithTotal) {
    const TReportSection* section = FindReportSection(Prefix);
    if (!section) return;
    // A section that is not printed is left out, unless AlwaysClear wants it walked: a Z must
    // still record the values of rows it will close without showing them.
    FPrinted = Def.Printed(*section);
    // the date-to-date report walks an unprinted section for its export lines only
    if (!FPrinted && (FWork ? !Export : !Def.AlwaysClear(*section))) return;
    FSectionDollars = FSectionQty = Currency();
    if (!Crystal) WriteLine(kRule);
    TDbfTable& t = FWork ? *FWork : DM->tTrSum;
    // The rows are ordered by category first, so the search lands on the category's first row, or
    // on the next category's when it has none; the loop below then ends at once.
    NtxFindKey(t, std::string(1, Categ), false, true);   // the category's first row
    const std::string name = CategoryName(Categ - '0');
    if (Export && ExportCsv) {
        ExportLines.push_back("");
        ExportLines.push_back(name);
    }
    if (Crystal) {
        FCrystalGroup = std::string(1, Categ) + " " + name;
    } else {
        // the date-to-date report prints its titles plain
        WriteLine(FWork ? name : "\xA6" "B1" + name + "\xA6" "B0");
        WriteLine("");
    }
    // These two switches stay in force after the section ends, so the lines printed by
    // PrintSalesExtras still follow the SALES section's settings.
    FSkipZero = Def.SkipZero(*section);
    FRatio = Def.Ratio(*section);
    const std::string store = Store ? Store->GetStoreNumber() : std::string();
    // a Z keeps every row of the section as read here, the rows it does not print as well
    const bool closing = !FWork && !Def.IsX();
    const std::vector<std::string> columns = closing ? PeriodColumns() : std::vector<std::string>();
    for (; !t.Eof() && t.FieldByName("CATEG").AsString() == std::string(1, Categ); t.Next()) {
        // The recording comes before the filters below, so a time row that ShowsTimeRow leaves
        // out, or a zero row, is still among the values the Z walked. The record number is kept
        // with the key and category to identify the row.
        if (closing) {
            TSeenRow seen;
            seen.RecNo = t.RecNo();
            seen.Key = t.FieldByName("NUMBR").AsString();
            seen.Categ = std::string(1, Categ);
            seen.Descrip = t.FieldByName("DESCRIP").AsString();
            for (const std::string& c : columns) seen.Values.push_back({c, PeriodValue(t, c)});
            Walked.Totals.push_back(std::move(seen));
        }
        if (Categ == '4' && !ShowsTimeRow(t.FieldByName("NUMBR").AsString())) continue;
        LoadTotalRowForPeriod();
        PrintTotalRow();
        if (Export && !(FSkipZero && Row.Qty.IsZero() && Row.Dollars.IsZero())) ExportTotalRow();
        // Whatever FSkipZero says, a row enters the history only when its dollars or its quantity
        // are not zero.
        if (DailyZ && (!FSkipZero || !Row.Qty.IsZero() || !Row.Dollars.IsZero()) &&
            (!Row.Dollars.IsZero() || !Row.Qty.IsZero())) {
            // One reading of the clock serves both the time text and the date. The date is the
            // whole part of the day number: 45000.75 is stored as 45000.
            const TDateTime now = TClock::Now();
            History.push_back({std::string(1, Row.Categ), Row.Numbr, Row.Descrip, FormatDateTime("hhnn", now), store,
                               PosGlobals ? PosGlobals->TerminalID : std::string(), Row.Qty, Row.Dollars,
                               TDateTime(static_cast<double>(static_cast<int64_t>(now.Value)))});
        }
    }
    // The sums come from the lines PrintLine accepted, so rows skipped as zero or hidden are not
    // in the total.
    if (WithTotal && !Crystal) {
        WriteLine(kTotalRule);
        WriteLine(PadRight("Section Total", 26) + Format("%5.0f %8.2f", {FSectionQty, FSectionDollars}));
    }
}

void TZelEndOfDay::PrintSalesExtras() {
    TDbfTable& t = DM->tTrSum;
    if (!Crystal) WriteLine("");
    // FindOrAddTotal moves the totals table, and PrintSections later tests Eof to decide on
    // further sections. The position is therefore saved here and restored below.
    const bool wasEof = t.Eof();
    const uint32_t rec = wasEof ? 0 : t.RecNo();
    auto average = [&](const char* Label, Currency Value) {
        if (Crystal)
            PrintAmountLine(Label, Value);
        else
            WriteLine(PadRight(std::string(Label) + " ", 30) + Format(" %9.2f", {Value}));
    };
    Calc->FindOrAddTotal("2", "02", "");
    LoadTotalRowForPeriod();
    if (!Row.Qty.IsZero()) average("Average Sale Value", Row.Dollars / Row.Qty);
    // Row is overwritten by the next load, so the sales dollars are parked in FSectionDollars to
    // be divided by the head count. 600.00 over a quantity of 40 gives a head spend of 15.00.
    FSectionDollars = Row.Dollars;
    if (Store && Store->IsTableService()) {
        Calc->FindOrAddTotal("3", "72", "");
        LoadTotalRowForPeriod();
        if (Row.Qty > Currency()) average("Average Head Spend", FSectionDollars / Row.Qty);
    }
    // The end of the table has no record number to return to. Going to the last record and one
    // step further puts the table back in that state.
    if (wasEof) {
        t.Last();
        t.Next();
    } else {
        t.GoTo(rec);
    }
    // The frequent shoppers' balances over every live row, read once in blocks.
    Currency points, dollars;
    {
        TDbfTable tracker;
        OpenBeside(tracker, DM->tTracker);
        tracker.SetReadAhead(true);
        // Either column may be absent; its sum then stays zero and its line is not printed.
        TDbfField* cDollars = tracker.FindField("DOLLAVAIL");
        TDbfField* cPoints = tracker.FindField("TTL_PU_AMT");
        for (tracker.First(); !tracker.Eof(); tracker.Next()) {
            if (cDollars) dollars += cDollars->AsCurrency();
            if (cPoints) points += cPoints->AsCurrency();
        }
    }
    if (!Crystal) WriteLine(kRule);
    if (points > Currency()) {
        if (Crystal)
            PrintAmountLine("Outstanding F/S Points", points);
        else
            WriteLine("Outstanding F/S Points    " + Format("%14.2f", {points}));
    }
    if (dollars > Currency()) {
        if (Crystal)
            PrintAmountLine("Outstanding F/S Dollars", dollars);
        else
            WriteLine("Outstanding F/S Dollars   " + Format("%14.2f", {dollars}));
    }
}

// ---------------------------------------------------------------------------------- items

void TZelEndOfDay::PrintGroupHeading() {
    // The number is read as an integer on both sides, so a stored " 07" finds the name listed
    // under "7". FHeading is rewritten without padding here, which the caller has to undo.
    const int number = std::atoi(FHeading.c_str());
    FHeading = std::to_string(number);
    std::string line = "\xA6" "D1" + FHeading + "\xA6" "D0";
    // The two lists run in parallel, a number and its name at the same index. A group without a
    // listed name is headed by its number alone.
    for (size_t i = 0; i < GroupNumbers.size() && i < GroupNames.size(); ++i)
        if (std::atoi(GroupNumbers[i].c_str()) == number) {
            line = "\xA6" "D1" + FHeading + "   " + Trimmed(GroupNames[i]) + "\xA6" "D0";
            break;
        }
    WriteLine(line);
    WriteLine(kRule);
}

void TZelEndOfDay::PrintGroupTotal() {
    const int order = Def.OrderBy;
    // An empty heading means no group has started, so there is nothing to total when the first
    // group begins.
    if ((order == 1 || order == 2) && FHeading.empty()) return;
    // The grand sums are fed only here. In the plain order this runs once, after the last item,
    // and prints nothing.
    FGrandDollars += FSectionDollars;
    FGrandQty += FSectionQty;
    FGrandProfit += FSectionDollars - FCostTotal;
    if (order == 1 || order == 2) {
        WriteLine(kTotalRule);
        WriteLine(PadRight(order == 1 ? "Department Total" : "Group Total", 26) +
                  Format("%5.*f %8.2f", {FItemDecimals, FSectionQty, FSectionDollars}));
        const Currency profit = FSectionDollars - FCostTotal;
        const int kind = FItemRatio;
        // Kind 1 relates the profit to the sales and kind 2 to the cost. Sales of 12.00 with a
        // cost of 7.50 leave 4.50, which is 37.5 percent of the sales but 60 percent of the cost.
        // The zero tests protect the division.
        if (kind == 1 && !FSectionDollars.IsZero())
            WriteLine(PadRight("Profit", 15) + Format("  $%8.2f%5.0f%%", {profit, PercentOf(profit, FSectionDollars)}));
        else if (kind == 2 && !FCostTotal.IsZero())
            WriteLine(PadRight("Profit", 15) + Format("  $%8.2f%5.0f%%", {profit, PercentOf(profit, FCostTotal)}));
    }
    // Cleared only after the grand sums have taken the figures, so the next group starts from
    // zero.
    FSectionQty = FCostTotal = FSectionDollars = Currency();
}

void TZelEndOfDay::PrintItemSales() {
    FPrinted = Def.Flag("PLUSALES");
    if (!FPrinted) return;
    // read once for the section's lines
    FItemDecimals = QtyDecimals();
    FItemRatio = PluRatio();
    // The section sums still hold what the last totals section left, so they are cleared together
    // with the grand sums.
    FSectionDollars = FSectionQty = FGrandDollars = FGrandQty = FCostTotal = FGrandProfit = Currency();
    const bool numbers = Def.Flag("PLU_N");
    if (Crystal) {
        FCrystalGroup = "ITEM SALES";
    } else {
        WriteLine(kRule);
        const char* title = !numbers ? "Item Sales" : FWorkItems ? "Item Sales                  PLU #" : "Item Sales   PLU #";
        WriteLine(FWorkItems ? std::string(title) : "\xA6" "B1" + std::string(title) + "\xA6" "B0");
        WriteLine("");
    }
    if (FWorkItems && Export && ExportCsv) {
        ExportLines.push_back("");
        ExportLines.push_back("Item Sales");
    }
    FSkipZero = Def.Flag("PLU_0");
    FRatio = Def.Flag("PLU_R");
    const int order = Def.OrderBy;
    // A handle of its own, read once in file order in blocks; the lines are sorted in memory.
    TDbfTable own;
    // One reference serves both sources. The work table belongs to the caller and is left open;
    // the own handle is closed by done.
    TDbfTable& t = FWorkItems ? *FWorkItems : own;
    if (!FWorkItems) OpenBeside(t, DM->tPLU_);
    t.SetReadAhead(true);
    // The number is trimmed first: PadL cuts a longer text on the right, and Str of the
    // 4-wide DEPT and GROUP would leave only blanks.
    const std::string keyExpr = order == 1   ? "PadL(AllTrim(Str(DEPT)),3)+PadL(AllTrim(PLU_NUM),16)"
                                : order == 2 ? "PadL(AllTrim(Str(GROUP)),2)+PadL(AllTrim(PLU_NUM),16)"
                                             : "PadL(AllTrim(PLU_NUM),16)";
    // FItem points into the local list of lines, so it must be cleared on every way out. Otherwise
    // a later RatioText call would read a line that no longer exists.
    auto done = [&] {
        FItem = nullptr;
        FItemLines = false;
        if (!FWorkItems) t.Close();
    };
    std::vector<TItemLine> lines;
    if (FWorkItems) lines.reserve(t.RecordCount());   // every row of the work table is a line
    try {
        const TDbfExpr key = TDbfExpr::Compile(keyExpr, DbfExprFields(t));
        const std::string suffix = FWorkItems ? std::string() : "_" + Def.PeriodSuffix();
        // The item table has a sales column for each period, named with an underscore and the
        // suffix, while the work table has the bare names.
        const std::string dCol = "DSALEP" + suffix, qCol = "QSALEP" + suffix;
        TDbfField* cPStatus = t.FindField("PSTATUS");
        TDbfField* cCountdown = t.FindField("COUNTDOWN");
        TDbfField* cDollars = t.FindField(dCol);
        TDbfField* cQty = t.FindField(qCol);
        TDbfField* cCost = FWorkItems ? nullptr : t.FindField("COST");
        TDbfField* cOnHand = t.FindField("PQTYONHAND");
        TDbfField& cCode = t.FieldByName("PLU_NUM");
        TDbfField& cCaption = t.FieldByName("CAPTION");
        TDbfField* cGroup = order == 1 ? &t.FieldByName("DEPT") : order == 2 ? &t.FieldByName("GROUP") : nullptr;
        TXValue value;
        for (t.First(); !t.Eof(); t.Next()) {
            // Items with a "#" anywhere in PSTATUS are left out of the list and so out of the
            // totals.
            if (cPStatus && cPStatus->RawText().find('#') != std::string_view::npos) continue;
            // a Z prints the values it closes
            const TSeenRow* seen = FWorkItems ? nullptr : SeenItem(t.RecNo());
            const Currency dollars = seen ? seen->Value(dCol) : cDollars ? cDollars->AsCurrency() : Currency();
            const Currency qty = seen ? seen->Value(qCol) : cQty ? cQty->AsCurrency() : Currency();
            const bool exported = FWorkItems && Export && !qty.IsZero();
            if (!exported && FSkipZero && dollars.IsZero() && qty.IsZero()) continue;
            // filled where it stays: a line built aside and moved in wrote its bytes twice
            TItemLine& l = lines.emplace_back();
            l.Dollars = dollars;
            l.Qty = qty;
            l.Export = exported;
            key.Evaluate(TDbfExprRecordView(t.CurrentRecord(), false), value);
            // The key is worked out once per record and stored, so sorting never has to go back to
            // the table.
            l.Key = value.C;
            l.RecNo = t.RecNo();
            l.Code = cCode.AsString();
            if (FWorkItems && numbers) l.RawCode = std::string(cCode.RawText());
            l.Caption = cCaption.AsString();
            if (cGroup) l.Group = cGroup->AsString();
            l.Countdown = cCountdown && cCountdown->AsBoolean();
            if (cCost) l.Cost = cCost->AsCurrency();
            if (cOnHand) {
                l.OnHand = cOnHand->AsCurrency();
                l.OnHandText = cOnHand->AsString();
            }
        }
        // the index's order: by key, equal keys by record number (the lines stay put); each
        // key's first 24 bytes (a department's and a code's, padded) ride with it as three
        // numbers of the same order, so most comparisons read no line
        struct TOrdered {
            uint64_t Head[3];
            // Points into lines, which must not grow once this list is built, because a
            // reallocation would move the lines away.
            const TItemLine* Line;
        };
        std::vector<TOrdered> sorted;
        sorted.reserve(lines.size());
        for (const TItemLine& l : lines) {
            // Unused bytes stay zero, so a key that is the beginning of a longer one sorts before
            // it. The department key is 3 + 16 = 19 bytes and leaves five zeros.
            unsigned char head[24] = {};
            std::memcpy(head, l.Key.data(), std::min<size_t>(l.Key.size(), sizeof head));
            TOrdered o{{0, 0, 0}, &l};
            // The first byte ends up in the highest position of its number. Comparing the unsigned
            // numbers therefore gives the same order as comparing the bytes from left to right.
            for (int k = 0; k < 24; ++k) o.Head[k / 8] = o.Head[k / 8] << 8 | head[k];
            sorted.push_back(o);
        }
        std::sort(sorted.begin(), sorted.end(), [](const TOrdered& a, const TOrdered& b) {
            if (a.Head[0] != b.Head[0]) return a.Head[0] < b.Head[0];
            if (a.Head[1] != b.Head[1]) return a.Head[1] < b.Head[1];
            if (a.Head[2] != b.Head[2]) return a.Head[2] < b.Head[2];
            // Keys that agree in their first 24 bytes are compared whole. The record number
            // settles full ties, since std::sort does not keep equal elements in their order.
            return a.Line->Key != b.Line->Key ? a.Line->Key < b.Line->Key : a.Line->RecNo < b.Line->RecNo;
        });
        std::vector<const TItemLine*> ordered;
        ordered.reserve(sorted.size());
        for (const TOrdered& o : sorted) ordered.push_back(o.Line);
        // Work table items have no FItem, so this flag tells FormatLine to use the item decimals
        // for them as well; other sections print whole quantities.
        FItemLines = true;
        if (!Crystal) {
            WriteLine(order == 1   ? "PLU items ordered by Department"
                      : order == 2 ? "PLU items ordered by Group"
                                   : "PLU items in alpha-numeric order");
            WriteLine(kRule);
        }
        FHeading.clear();
        for (const TItemLine* at : ordered) {
            const TItemLine& l = *at;
            FItem = FWorkItems ? nullptr : &l;
            if (l.Export) ExportItem(l.Code, l.Caption, l.Qty, l.Dollars);
            if (FSkipZero && l.Dollars.IsZero() && l.Qty.IsZero()) continue;
            if (order == 1 || order == 2) {
                // The list is sorted by group, so a change of the stored text closes one group and
                // opens the next.
                if (l.Group != FHeading) {
                    PrintGroupTotal();
                    FHeading = l.Group;
                    if (!Crystal) WriteLine(kRule);
                    PrintGroupHeading();
                    // PrintGroupHeading has turned FHeading into a bare number. The stored text is
                    // put back, or a padded group such as " 7" would look like a new group on each
                    // item.
                    FHeading = l.Group;
                }
            }
            const std::string code = Trimmed(l.Code);
            // the history's number is printed as stored
            if (numbers && !Crystal) WriteLine(FWorkItems ? l.RawCode : code);
            PrintLine(l.Caption, code, l.Dollars, l.Qty);
            if (l.Countdown) {
                if (Crystal)
                    PrintAmountLine("Quantity Remaining", l.OnHand);
                else
                    WriteLine(PadRight("   Quantity Remaining", 25) + Format("%6.0f", {l.OnHand}));
            }
        }
    } catch (...) {
        done();
        throw;
    }
    // The state is cleared before the last totals are printed: no item line is left to refer to,
    // and the closing figures come from the sums.
    done();
    // The last group has no successor to trigger its total, so it is closed here. In the plain
    // order this call fills the grand sums used below.
    PrintGroupTotal();
    if (Crystal) {
        PrintQtyLine("Grand Total", FGrandQty, FGrandDollars);
        return;
    }
    WriteLine(kTotalRule);
    WriteLine(PadRight("Grand Total", 26) + Format("%5.*f %8.2f", {FItemDecimals, FGrandQty, FGrandDollars}));
    // Without a cost (PluRatio 0 or 3) there is no profit to show.
    const int kind = FItemRatio;
    // Sales less profit gives back the cost, so no separate grand cost is kept. Sales of 500.00
    // with a profit of 200.00 imply a cost of 300.00: 40 percent for kind 1, about 67 for kind 2.
    if (kind == 1 && !FGrandDollars.IsZero())
        WriteLine(PadRight("Grand Profit", 15) +
                  Format("  $%8.2f%5.0f%%", {FGrandProfit, PercentOf(FGrandProfit, FGrandDollars)}));
    else if (kind == 2 && !(FGrandDollars - FGrandProfit).IsZero())
        WriteLine(PadRight("Grand Profit", 15) +
                  Format("  $%8.2f%5.0f%%", {FGrandProfit, PercentOf(FGrandProfit, FGrandDollars - FGrandProfit)}));
}

// ---------------------------------------------------------------------------------- the run

void TZelEndOfDay::PrintReportHeading(const std::string& TransNo, int ReportNo) {
    // Read once, so the date and the time on the heading cannot fall on different sides of
    // midnight.
    const TDateTime now = TClock::Now();
    const std::string clerk = Clerk ? Clerk->DisplayName() : std::string();
    if (!Crystal) {
        WriteLine("\xA6" "B1" + Def.RName + "\xA6" "B0");
        WriteLine("");
        WriteLine(PadRight("Trans No." + TransNo, 24) + FormatDateTime("dd/mm/yyyy hh:nn", now));
        FPrinter.PrintTillLine(nullptr);
        WriteLine("Clerk: " + PadRight(clerk, 16));
        WriteLine("");
        WriteLine(std::string(19, ' ') + "% Ratio   Qty     $");
        return;
    }
    TCrystalInvoice& crystal = CrystalInvoice();
    // Both feed tables are made anew for each run, so the template cannot pick up lines from an
    // earlier report.
    crystal.RecreateReportTable(kHeaderDefs, FCrysHeader);
    crystal.RecreateReportTable(kLineDefs, FCrysLine);
    // the lines reach the file in blocks: nothing reads the table before the run closes it
    FCrysLine.SetAppendInBlocks(true);
    std::string owner;
    {
        TDMTable& setup = DM->tK7Setup;
        // The table is closed again only if it was opened here; other code may already be using
        // the shared handle.
        const bool opened = !setup.Active();
        if (opened) setup.Open();
        setup.First();
        if (!setup.Eof()) owner = Trimmed(setup.FieldByName("OWNERNAME").AsString());
        if (opened) setup.Close();
    }
    TDbfTable& h = FCrysHeader;
    h.Append();
    if (ReportNo != 0 && Def.Number != 2) h.FieldByName("REPORTNO").SetAsString(std::to_string(ReportNo));
    h.FieldByName("OWNER").SetAsString(owner);
    h.FieldByName("CLERK").SetAsString(clerk);
    h.FieldByName("REPDATE").SetAsDateTime(now);
    // "hh:nn" takes five characters and fits the column's six.
    h.FieldByName("REPTIME").SetAsString(FormatDateTime("hh:nn", now));
    h.FieldByName("REPNAME").SetAsString(Def.RName);
    if (Def.IsDateToDate())
        h.FieldByName("SUBHEADER").SetAsString(FormatShortDate(RangeStart) + " - " + FormatShortDate(RangeEnd));
    h.Post();
}

void TZelEndOfDay::PrintSections() {
    TDbfTable& t = DM->tTrSum;
    PrintSection('1', "DPT", true);
    PrintSection('2', "SALES", false);
    // PrintSection leaves FPrinted at its own section's answer, so the sales extras need theirs
    // set before they write.
    FPrinted = Def.Flag("SALES_SUM");
    if (FPrinted) FWork ? PrintWorkSalesExtras() : PrintSalesExtras();
    PrintSection('3', "TRANS", false);
    PrintSection('4', "TIME", true);
    PrintSection('5', "CLERK", true);
    TDbfTable& rows = FWork ? *FWork : t;
    // The categories are stored in rising order. Once a walk has reached the end of the table
    // there can be no row of a higher category, and the section is not tried.
    if (!rows.Eof()) PrintSection('7', "OFFER", true);
    if (!rows.Eof()) PrintSection('8', "GROUP", true);
    if (!rows.Eof()) PrintSection('9', "DEBT", false);
    // RunReport has normally taken the item values already. This makes sure a Z has them before
    // PrintItemSales looks them up through SeenItem.
    if (!FWork && !Def.IsX() && !Walked.Taken) TakeItemValues();
    PrintItemSales();
    if (!FWork) PrintClerkMinus();
}

void TZelEndOfDay::CloseTables() {
    if (!DM) return;
    TDMTable& t = DM->tTrSum;
    if (t.Active()) {
        // A row still being edited or added is cancelled, so half-set values are not written when
        // the table is closed.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        t.Unlock();
        t.Close();
    }
}

// The definition; a table without the record refuses the report before anything else.
void TZelEndOfDay::ReadDefinition(int ReportNo) {
    TDMTable& reports = DM->tReports;
    // Remembered so that the shared table is left as it was found, on the failing path as well.
    const bool opened = !reports.Active();
    if (opened) reports.Open();
    try {
        Def = ReadReportDef(reports, ReportNo);
    } catch (const EZelGeneralError& e) {
        if (opened) reports.Close();
        // The user has the explanation from this message, so the exception that follows only has
        // to end the run.
        Tell(FailureText(e, "The report's definition", "read"), "Unable to generate report.");
        throw EAbort();
    }
    if (opened) reports.Close();
}

void TZelEndOfDay::LoadGroupNames(bool OnOpenTotals) {
    GroupNames.clear();
    GroupNumbers.clear();
    // Names are needed only for department or group headings. In any other order both lists stay
    // empty.
    if (Def.OrderBy != 1 && Def.OrderBy != 2) return;
    if (OnOpenTotals)
        AddOpenTotalsNames(*DM, Def.OrderBy == 2, GroupNames, &GroupNumbers);
    else if (Def.OrderBy == 1)
        DM->AddDepartments(GroupNames, &GroupNumbers);
    else
        DM->AddGroups(GroupNames, &GroupNumbers);
}

void TZelEndOfDay::RunReport(int ReportNo) {
    if (!DM || !Calc) throw EZelGeneralError("The period reports need the open store");
    // What an earlier run of the same object left behind is cleared before anything can be
    // refused.
    FGrandDollars = FGrandQty = Currency();
    FPrinted = true;
    DailyZ = false;
    History.clear();
    Walked = TWalked();
    ReadDefinition(ReportNo);
    // A Z must be numbered: without the counters' row nothing is printed or written.
    if (!Def.IsX() && !NextReportNumber(ReportNo)) {
        Tell("The report counter table " + DM->tRpConsec.TableName() + " has no row, so the report cannot be numbered.",
             "Unable to generate report.");
        throw EAbort();
    }

    DM->CheckTrSum("EndOfDayL");
    TDMTable& trsum = DM->tTrSum;
    trsum.Open();
    bool sendMail = false;
    int drawer = 1;
    std::string address, exportTransNo;
    try {
        LoadGroupNames(true);   // from the totals the report holds open, not a second opening
        // The totals must not change while they are read and, for a Z, closed. Without the file
        // lock the report is refused, and the handler at the end closes the table.
        if (!DM->FLock(trsum)) {
            Tell("This operation requires exclusive use of files.\r\nIs someone else using the system?",
                 "Unable to open the database");
            throw EAbort();
        }
        // a Z reads every table it closes at once, before anything is printed
        if (!Def.IsX()) TakeItemValues();
        // This call also places the table on row 01 of category 2, and the next lines read the
        // period's dollars from that row. They become Base, the divisor behind the percentages.
        Calc->FindOrAddTotal("2", "01", "");
        const std::string suffix = Def.PeriodSuffix();
        Base = suffix.empty() ? Currency() : PeriodValue(trsum, "D" + suffix);
        // A report kind without a period suffix also arrives here with zero and is refused the
        // same way.
        if (Base.IsZero()) {
            Tell("There are zero gross sales for the selected period.", "Unable to generate report.");
            throw EAbort();
        }
        address = Store ? Trimmed(Store->GetEmail()) : std::string();
        // "+" mails without asking as long as the store has an address, "?" leaves it to the user,
        // and any other value sends nothing.
        if (!address.empty() && Def.Email == "+")
            sendMail = true;
        else if (Def.Email == "?")
            sendMail = PosGlobals && PosGlobals->MessageYesNo("Send to email?", "Report");
        // Set only after the refusals above. PrintSection fills the history for a daily Z alone,
        // and the export depends on this flag too.
        DailyZ = Def.RType == "D" && Def.XorZ == "Z";
        Export = DailyZ && Store && Store->GetExport();
        ExportCsv = Ini && Ini->ReadBoolSetting(kUseCsvReports);
        ExportLines.clear();
        if (Export) StartExport();
        const std::string transNo = CalcNextTransNo(false);
        // Copied to a variable outside the try block because the export is written after the
        // tables are closed.
        exportTransNo = transNo;
        NextReportNumber(ReportNo);
        TPosPrinter::TBatch batch(FPrinter);   // the report's lines reach the files in blocks
        if (!Crystal) FPrinter.PrintReceiptHeader(false);
        PrintReportHeading(transNo, ReportNumber);
        PrintSections();
        // The last section may have switched printing off. The closing lines belong to the report
        // whatever its sections were set to.
        FPrinted = true;
        const std::vector<TKeptPaymentMark> kept = Def.IsX() ? std::vector<TKeptPaymentMark>{} : KeptNotClosed();
        if (!Crystal) {
            if (!kept.empty()) {
                WriteLine(kRule);
                WriteLine("KEPT UNPOSTED, NOT IN THIS REPORT:");
                for (const TKeptPaymentMark& m : kept)
                    if (!m.Unreadable.empty()) {
                        WriteLine("Unreadable mark, term " + (m.Terminal.empty() ? std::string("?") : m.Terminal));
                        // Two blanks and 38 characters fill the 40 columns of a line; the readable
                        // marks below use 28 and 12.
                        WriteLine("  " + m.Unreadable.substr(0, 38));
                    } else
                        WriteLine(PadRight("Dr payment " + Trimmed(m.TransNum) + " term " + m.Terminal, 28) +
                                  Format("%12.2f", {m.Payment}));
            }
            WriteLine(kRule);
            WriteLine("");
        }
        batch.End();
        // From here the report is printed: every way out records it in the journal, as a
        // posting of its own, so a crash never leaves the row without its index entries.
        const TDateTime now = TClock::Now();
        // Two paths need this posting, the normal one and the one where the list of open sales
        // fails, so it is kept as one function. It appends a single header row keyed by the
        // report's transaction number, with type "X" for an X and a Z alike.
        auto postHead = [&] {
            TPostStep s;
            s.Kind = TPostKind::Append;
            s.Table = "tPosHead";
            s.Tag = "POSNUMHD";
            s.KeyField = "NUMBER";
            s.Key = transNo;
            s.Fields = {{'=', "STORNUM", CalcStoreNumber()},
                        {'=', "TERMINAL", PosGlobals ? PosGlobals->TerminalID : std::string()},
                        {'=', "NUMBER", transNo},
                        {'=', "CLERK", CalcClerkNumber()},
                        {'=', "INVDATE", DateToDbf(now)},
                        {'=', "TRN_TIME", FormatTime(now)},
                        {'=', "TR_TYPE", "X"}};
            TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run(transNo, "Report", {s});
        };
        // The report is already on paper when this list is printed. If the list fails, the journal
        // entry is still made before the failure goes on to the caller.
        try {
            if (Def.RType == "D" && Ini && Ini->ReadBoolSetting(kOpenSalesEod))
                TPrintReports(FPrinter).PrintOpenSalesList(true);
        } catch (...) {
            postHead();
            throw;
        }
        postHead();
        if (Def.IsX()) {
            if (!Crystal) {
                WriteLine("----------- END OF REPORT -------------");
                FPrinter.PrintReceiptEnd();
            }
        } else {
            if (!kept.empty()) {
                std::string text =
                    "These debtor payments were taken but are kept unposted at their terminals: their money is in "
                    "the drawer and not in this Z. Each is in the Z after it is posted (at its terminal's next start, "
                    "or by a manager there under Utilities, \"Stopped Postings\").";
                for (const TKeptPaymentMark& m : kept) text += "\n" + KeptLine(m);
                Tell(text, "Kept debtor payments");
            }
            // A result of zero means no drawer, and below also no export file and no export mail.
            // An X never gets here and keeps the starting value of 1, so it opens the drawer.
            drawer = FinishZReport(ReportNo, transNo);
        }
    } catch (...) {
        // Every failure after the opening comes through here, so the lock and the table are
        // released before the caller sees it.
        CloseTables();
        throw;
    }
    // The totals are released before the drawer, mail, export and backup steps, so other terminals
    // do not wait for those.
    CloseTables();
    TDM::BugTrack(Format("Z rep: flagdrawer = %d, TrssaList.count = %d", {drawer, static_cast<int>(History.size())}));
    if (drawer) {
        FPrinter.OpenDrawer();
        FPrinter.DisconnectReceiptPrinter(1);
    }
    // On this path a failed close reaches the caller, because the template would otherwise read an
    // incomplete table.
    CloseFeedTables();
    // A confirmed daily Z leaves its export file, mails it with the report once, and opens
    // the export page, which sends it on.
    if (Export && DailyZ && drawer) {
        const std::string copy = WriteExport(exportTransNo);
        std::string text = PrintedText ? PrintedText() : std::string();
        // Lines for what was cleared without being printed are added to the mailed text, since the
        // printed report does not show them.
        for (const std::string& l : ClearedNotPrinted) text += l + "\r\n";
        SendReportMail(address, copy, text);
        // This mail already carries the report, so the general one below is switched off to avoid
        // sending it twice.
        sendMail = false;
        if (ShowExport) ShowExport();
    }
    if (sendMail) SendReportMail(address, "", PrintedText ? PrintedText() : std::string());
    // 0: after every Z; 1: on Sundays; anything else: never. Confirmed or not.
    if (Def.XorZ == "Z" && Backup && Ini) {
        // DayOfWeek counts from Sunday as 1, which is what the weekly choice tests.
        const int32_t weekly = Ini->ReadIntSetting(kWeeklyBackups);
        if (weekly == 0 || (weekly == 1 && DayOfWeek(TClock::Now()) == 1)) {
            try {
                // The Z is complete by now, so a failing backup must not make it look failed. An
                // EAbort passes without a trace, and other standard exceptions are logged.
                Backup();
            } catch (const EAbort&) {
            } catch (const std::exception& e) {
                TDM::BugTrack(std::string("The backup after the Z failed: ") + e.what());
            }
        }
    }
}
