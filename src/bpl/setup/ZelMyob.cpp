/*
 * Turns a finished sale into comma-separated rows for an accounting import and returns them as a
 * file step for the posting, without writing the file itself. ExportSaleToMyob reads the settings,
 * collects the sale's details from the shared objects and chooses between a row for each sale line
 * and a row for each department and tax kind. Both layouts first spread the dollar discount and
 * the surcharge over the lines, then split the amounts into GST and net. Headers and rows are
 * built by separate functions, so a column changed in one has to be changed in the other.
 */
#include "bpl/setup/ZelMyob.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/zelCards.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "common/Shares.h"
#include "dbf/DbfTable.h"

using zeldata::TrimText;

namespace {

// An export setting of 0 selects the item layout and other values the service layout. Version 0
// adds three columns to the item layout. The order or invoice setting affects the service layout's
// sale status alone.
constexpr TSettingId sidMyobPath = 181, sidMyobVersion = 182, sidMyobExport = 183, sidMyobOrderInvoice = 184;

// The seventeen payment columns both layouts carry.
const char* const kTerms[] = {"Terms - Payment is Due", "           - Discount Days", "           - Balance Due Days",
                              "           - % Discount", "           - % Monthly Charge", "Amount Paid", "Payment Method",
                              "Payment Notes", "Name on Card", "Card Number", "Expiry Date", "Authorisation Code", "BSB",
                              "Account Number", "Drawer/Account Name", "Cheque Number", "Category"};
// These twelve names must match the cells SaleColumns writes, in number and order. The leading
// blanks are part of the names.
const char* const kFirst[] = {"Co./Last Name", "First Name", "Addr 1 - Line 1", "           - Line 2",
                              "           - Line 3", "           - Line 4", "Inclusive", "Invoice #", "Date",
                              "Customer PO", "Ship Via", "Delivery Status"};
// The seven columns here are left blank in both layouts by an Empty(7), so a name added here needs
// one more blank cell there.
const char* const kNotes[] = {"Job", "Comment", "Journal Memo", "Salesperson Last Name", "Salesperson First Name",
                              "Shipping Date", "Referral Source"};
// Also seven columns, filled by the Empty(7) that comes before the sale status.
const char* const kFreight[] = {"LCT Amount", "Freight Amount", "Inc-Tax Freight Amount", "Freight Tax Code",
                                "Freight Non-GST Amount", "Freight GST Amount", "Freight LCT Amount"};

// Collects one line of the file cell by cell. Cells pass through MyobValue, and calls can be
// chained because the adding methods return the row itself.
class TRow {
public:
    TRow& Add(const std::string& Text) {
        // A flag marks the first cell, since testing FText for emptiness would lose the comma
        // after a first cell that added no text.
        if (!FFirst) FText += ',';
        FText += MyobValue(Text);
        FFirst = false;
        return *this;
    }
    TRow& Empty(int n) {
        for (int i = 0; i < n; ++i) Add({});
        return *this;
    }
    template <size_t N>
    TRow& All(const char* const (&Names)[N]) {
        for (const char* n : Names) Add(n);
        return *this;
    }
    std::string Line() const { return FText + "\r\n"; }

private:
    std::string FText;
    bool FFirst = true;
};

// Columns 1 to 12 of a row.
TRow SaleColumns(const TMyobSale& S) {
    TRow r;
    // By position, the name is column 1, "X" falls under Inclusive, the date is column 9 and the
    // sale's number goes under Customer PO. Column 8, Invoice #, stays blank.
    r.Add(TrimText(S.TradeName)).Empty(5).Add("X").Empty(1).Add(FormatShortDate(S.Date)).Add(TrimText(S.InvoiceNo)).Empty(2);
    return r;
}

std::pair<std::string, std::string> DepartmentRow(int Dept) {
    // Without a data path or store number the table cannot be named, so name and account both come
    // back empty.
    if (!SetupLinks.DataPath || !SetupLinks.StoreNumber) return {};
    TDbfTable t;
    t.SetDatabaseName(SetupLinks.DataPath());
    t.SetTableName("TRSUM" + SetupLinks.StoreNumber() + ".DBF");
    t.SetTranslateASCII(true);
    t.Open();
    // the posting numbers department rows with two digits; a plain number is taken too
    const std::string two = (Dept >= 0 && Dept <= 9 ? "0" : "") + std::to_string(Dept), plain = std::to_string(Dept);
    std::pair<std::string, std::string> found;
    // A match on the plain number is kept as a fallback while the search goes on for the two-digit
    // form. For department 5, a row "5" is used unless a row "05" follows or came first. From 10
    // on both forms are the same, so the first match ends the search.
    bool exact = false;
    for (t.First(); !t.Eof() && !exact; t.Next()) {
        if (t.FieldByName("CATEG").AsString() != "1") continue;
        const std::string n = TrimText(t.FieldByName("NUMBR").AsString());
        if (n != two && n != plain) continue;
        found = {TrimText(t.FieldByName("DESCRIP").AsString()), TrimText(t.FieldByName("GLACCTC").AsString())};
        exact = n == two;
    }
    t.Close();
    return found;
}

} // namespace

TMyobSettings MyobSettings() {
    TMyobSettings s;
    // Before the settings are available the defaults are returned.
    if (!Ini) return s;
    s.Path = TrimText(Ini->ReadStringSetting(sidMyobPath));
    s.Version = Ini->ReadIntSetting(sidMyobVersion);
    s.Export = Ini->ReadIntSetting(sidMyobExport);
    s.OrderInvoice = Ini->ReadIntSetting(sidMyobOrderInvoice);
    return s;
}

// a description, code or trade name that a spreadsheet would take for a formula goes as text
std::string MyobValue(const std::string& Text) { return CsvQuoted(CsvTextCell(Text)); }

std::string MyobNumber(Currency Value) {
    std::string t = Value.ToString(4);
    // Zeros are stripped after a decimal point, so "12.5000" becomes "12.5" and "3.0000" becomes
    // "3". The test for the point keeps a whole number such as "100" from losing its zeros.
    if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
    }
    return t;
}

// Gives 60 columns for version 0 and 57 for others; WriteMyobItemRows must fill the same number.
std::string MyobItemHeader(int Version) {
    TRow r;
    r.All(kFirst).Add("Item Number").Add("Quantity").Add("Description").Add("Price").Add("Inc-Tax Price");
    r.Add("Discount").Add("Total").Add("Inc-Tax Total").All(kNotes).Add("Tax Code").Add("Non-GST Amount");
    r.Add("GST Amount").All(kFreight).Add("Sale Status");
    if (Version == 0) r.Add("Currency Code").Add("Exchange Rate");
    r.All(kTerms);
    if (Version == 0) r.Add("Location ID");
    r.Add("Card ID").Add("Record ID");
    std::string line = r.Line();
    // The line end that Line added is cut off again, so the header is returned bare.
    return line.substr(0, line.size() - 2);
}

// Gives 55 columns whatever the version, to match WriteMyobServiceRows.
std::string MyobServiceHeader() {
    TRow r;
    r.All(kFirst).Add("Description").Add("Account #").Add("Amount").Add("Inc-Tax Amount").All(kNotes);
    r.Add("Tax Code").Add("Non-GST Amount").Add("GST Amount").All(kFreight).Add("Sale Status");
    r.Add("Currency Code").Add("Exchange Rate").All(kTerms).Add("Card ID").Add("Record ID");
    std::string line = r.Line();
    return line.substr(0, line.size() - 2);
}

namespace {

// A line's amounts less its share of the dollar discount: with GST (Inc), its GST to the
// cent as the running totals post it, without GST (both 0 for an untaxed line, so that the
// row adds up to Inc) and the untaxed value; the discount takes from each in proportion.
struct TLineAmounts {
    Currency Inc, Gst, Net, Untaxed;
};
TLineAmounts LineAmounts(const TSellItem& Line, Currency Share) {
    TLineAmounts a;
    // Share is negative when the surcharge exceeds the discount, and the line's amount then goes
    // up.
    a.Inc = Line.LINETOT - Share;
    // Scales an amount by what is left of the line. A line of 110.00 with 10.00 GST and a share of
    // 11.00 keeps 99.00, and its GST becomes 10.00 * 99 / 110 = 9.00. A line total of zero is left
    // unscaled, as it cannot be divided by.
    auto part = [&](Currency Whole) {
        return Share.IsZero() || Line.LINETOT.IsZero() ? Whole : Whole.MulDiv(a.Inc, Line.LINETOT).Round(2);
    };
    a.Untaxed = part(Line.GetGST(2));
    // An untaxed line ends here with GST and net still zero, its value being in Untaxed.
    if (Line.GetGST(1).IsZero()) return a;
    a.Gst = part(RoundCurrency(Line.GetGST(0), 2));
    // Net is found by subtraction, not by scaling and rounding it separately, so GST and net add
    // up to Inc to the cent.
    a.Net = a.Inc - a.Gst;
    return a;
}

// Each line's share of what the charge differs from the lines by, by its total: the sale's
// dollar discount comes off, the charge account's surcharge goes on.
std::vector<Currency> DiscountShares(TSell& Sale, const TMyobSale& S) {
    std::vector<Currency> totals;
    // Sale lines count from 1 and the vector from 0, so the share of line i is at i - 1, as both
    // row writers read it.
    for (int i = 1; i <= Sale.ItemCount(); ++i) totals.push_back(Sale.Line(i).LINETOT);
    // A discount of 5.00 with a surcharge of 2.00 leaves 3.00 to spread. With a surcharge alone
    // the amount is negative and raises the lines.
    return ShareByWeight(S.DollarDiscount - S.Surcharge, totals);
}

} // namespace

std::string WriteMyobItemRows(TSell& Sale, const TMyobSale& S, int Version) {
    std::string out;
    const std::vector<Currency> shares = DiscountShares(Sale, S);
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        TSellItem& line = Sale.Line(i);
        const Currency qty = line.Qty();
        const TLineAmounts a = LineAmounts(line, shares[static_cast<size_t>(i - 1)]);
        const Currency gst = a.Gst, net = a.Net;
        TRow r = SaleColumns(S);
        r.Add(TrimText(line.CODE)).Add(MyobNumber(qty)).Add(TrimText(line.DESC));
        // The price is worked out from the net amount after the line's share. A quantity of zero
        // leaves the cell blank, since there is nothing to divide by.
        r.Add(qty.IsZero() ? std::string() : MyobNumber(net / qty));
        r.Add(MyobNumber(line.UnitPrice())).Empty(1).Add(MyobNumber(net)).Add(MyobNumber(a.Inc));
        r.Empty(7).Add(gst.IsZero() ? "FRE" : "GST").Empty(1).Add(MyobNumber(gst)).Empty(7).Add("I");
        // The tail is blank: the seventeen payment columns, the two record columns and, for
        // version 0, the currency, exchange rate and location columns. As they are all empty, one
        // run covers them although the location stands apart in the header.
        r.Empty((Version == 0 ? 3 : 0) + 17 + 2);
        out += r.Line();
    }
    // The extra line end leaves a blank line after the sale's rows.
    return out + "\r\n";
}

std::string WriteMyobServiceRows(TSell& Sale, const TMyobSale& S, int OrderInvoice, const TMyobDepartment& Department) {
    struct TGroup {
        int Dept = 0;
        Currency Net, Total;
    };
    std::map<std::string, TGroup> groups;   // in key order
    const std::vector<Currency> shares = DiscountShares(Sale, S);
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        const TSellItem& line = Sale.Line(i);
        const TLineAmounts a = LineAmounts(line, shares[static_cast<size_t>(i - 1)]);
        const std::string dept = std::to_string(line.DEPT);
        // Department 5 gives "05/1" for taxed lines and "05/0" for untaxed ones, so the two kinds
        // get separate rows with the untaxed one first. The zero in front keeps department 5 ahead
        // of 10 in the map's text order.
        const std::string key = (dept.size() < 2 ? std::string(2 - dept.size(), '0') : std::string()) + dept + "/" +
                                (line.TaxRate.IsZero() ? "0" : "1");
        TGroup& g = groups[key];
        g.Dept = line.DEPT;
        g.Total += a.Inc;
        // the taxed amount less GST, or the untaxed amount (an export sale's included)
        g.Net += a.Net + a.Untaxed;
    }
    std::string out;
    for (const auto& [key, g] : groups) {
        // With no lookup given, the name and account cells stay blank and the amounts are still
        // written.
        const auto [name, account] = Department ? Department(g.Dept) : std::pair<std::string, std::string>();
        TRow r = SaleColumns(S);
        r.Add(name).Add(account).Add(MyobNumber(g.Net)).Add(MyobNumber(g.Total)).Empty(7);
        // The group's GST is the difference of its two sums: a total of 110.00 and a net of 100.00
        // give 10.00 and the code GST, while equal sums give FRE.
        r.Add(g.Net == g.Total ? "FRE" : "GST").Empty(1).Add(MyobNumber(g.Total - g.Net)).Empty(7);
        // The last 21 cells are two for currency, seventeen for payment and two for the record
        // columns.
        r.Add(OrderInvoice != 0 ? "I" : "O").Empty(21);
        out += r.Line();
    }
    return out + "\r\n";
}

// An empty list means there is nothing to export, either because no path is set or because the
// folder is not there and could not be made.
std::vector<TPostStep> ExportSaleToMyob(TSell& Sale) {
    const TMyobSettings s = MyobSettings();
    if (s.Path.empty()) return {};
    const std::string folder = ResolveTerminalPath(s.Path);
    // The error code overloads keep a file system failure from throwing; the is_directory test
    // afterwards decides whether to go on.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return {};   // silently, as the store expects

    TMyobSale sale;
    // Details whose shared object is not set keep the defaults of TMyobSale, so the export goes
    // ahead without them.
    if (Debtors) sale.TradeName = Debtors->TradeName;
    if (PosGlobals) sale.InvoiceNo = PosGlobals->InvoiceNo;
    if (SaleMoney) {
        sale.DollarDiscount = SaleMoney->DollarDiscount();
        sale.Surcharge = SaleMoney->GetChargeSurcharge();
    }
    sale.Date = TClock::Now();
    TPostStep step;
    step.Kind = TPostKind::File;
    step.Table = ResolveFileName(folder, kMyobFile);
    step.Desc = kMyobOpenError;
    step.Queueable = true;
    if (s.Export == 0) {
        // The file step carries the header line in Tag and the sale's rows in Key, in both
        // layouts.
        step.Tag = MyobItemHeader(s.Version);
        step.Key = WriteMyobItemRows(Sale, sale, s.Version);
    } else {
        step.Tag = MyobServiceHeader();
        // DepartmentRow is passed as the lookup and opens the department table anew for each
        // group's row.
        step.Key = WriteMyobServiceRows(Sale, sale, s.OrderInvoice, DepartmentRow);
    }
    return {step};
}
