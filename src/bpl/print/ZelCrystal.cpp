/*
 * Prints the document of the current sale by writing small dBase tables into the program folder
 * and running a Crystal report over them. PrintTransaction drives the sequence: empty the feed
 * tables, fill the header, fill the lines and payments, close the tables, then choose a template
 * and run it. The sale type steers each stage: CHG reads the invoice tables, LPY the layby tables,
 * and other types the sale held in memory. FillLines decides Sign, which the line writers depend
 * on, and stores the same decision in the local settings, where RunReport reads it back for the
 * heading. An error while filling empties the tables again and reaches the caller.
 */
#include "bpl/print/ZelCrystal.h"

#include <sys/stat.h>
#include <unistd.h>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/VornCrystal.h"
#include "bpl/print/ZelPrintText.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"

namespace {

using printtext::Trim;
using printtext::Upper;

constexpr int sidLaybyNaming = 72, sidGiveAwayName = 170;

TPosGlobals& G() {
    ZelAssert(PosGlobals != nullptr, "PosGlobals", TCrystalInvoice::kUnit);
    return *PosGlobals;
}
TPosMoney& Money() {
    ZelAssert(SaleMoney != nullptr, "SaleMoney", TCrystalInvoice::kUnit);
    return *SaleMoney;
}
TDM& Data() {
    ZelAssert(DM != nullptr, "DM", TCrystalInvoice::kUnit);
    return *DM;
}

std::string LaybyName() { return Ini ? Ini->ReadStringSetting(sidLaybyNaming) : std::string("Layby"); }
bool Training() { return Clerk && Clerk->HasRight(1); }
std::string ProgramFolder() { return TPosGlobals::EXEPath(); }

// True for a regular file alone, so a folder that happens to bear a template's name does not count
// as found.
bool FileExists(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file beside the program, found without regard to case; the name as given when missing.
std::string InProgramFolder(const std::string& Name) { return ResolveFileName(ProgramFolder(), Name); }

// A file name alone: no folder part, not "." or "..".
bool IsBareFileName(const std::string& Name) {
    // The colon is refused along with the slashes because a drive prefix such as "C:form" leads to
    // another place without containing a slash.
    return !Name.empty() && Name.find_first_of("/\\:") == std::string::npos && Name != "." && Name != "..";
}

void SetText(TDbfTable& T, const char* Field, const std::string& Value) { T.FieldByName(Field).SetAsString(Value); }
void SetMoney(TDbfTable& T, const char* Field, Currency Value) { T.FieldByName(Field).SetAsCurrency(Value); }

// The first record's field of a setup table, read through a table of our own.
std::string FirstRecordText(TDMTable& Table, const std::string& Field) {
    // A separate read-only table leaves the record position of the shared one where its other
    // users expect it. An empty table or an absent field gives an empty string rather than an
    // error.
    TDbfTable t;
    t.SetTableName(Table.FullPath());
    t.SetReadOnly(true);
    t.Open();
    t.First();
    std::string value = t.Eof() || !t.FindField(Field) ? std::string() : t.FieldByName(Field).AsString();
    t.Close();
    return value;
}

// Abort after the operator was told and the bug tracker has the line.
[[noreturn]] void FailInvoice(const std::string& Text) {
    // EAbort is thrown last, after the message and the log line. PrintTransaction catches it on
    // the way up, empties the feed tables and passes it on.
    G().MessageOk(Text, "POS");
    G().BugTrack(Text + " - " + G().TransNum());
    throw EAbort();
}

} // namespace

TCrystalInvoice& CrystalInvoice() {
    static TCrystalInvoice invoice;
    return invoice;
}

// Bare file names at this point; RecreateReportTable and EmptyFeedTables set the folder before
// they touch a file.
TCrystalInvoice::TCrystalInvoice() {
    tCrysHeader.SetTableName("REPORT1.DBF");
    tCrysLine.SetTableName("REPORT.DBF");
    tCrysPayment.SetTableName("payment.dbf");
}

// An exception leaving a destructor would end the program, so errors from closing are swallowed
// here.
TCrystalInvoice::~TCrystalInvoice() {
    try {
        CloseFeedTables();
    } catch (...) {
    }
}

// Each entry reads name;type;width;decimals and is parsed by FieldDef, which refuses names longer
// than ten characters. FillHeader appends the thirteen message fields to this list.
const TCrystalInvoice::TDefs& TCrystalInvoice::HeaderDefs() {
    static const TDefs defs = {
        "OrderNo;C;20;0",    "CustCode;C;16;0",  "InvNo;C;10;0",      "TrNum;C;10;0",      "STaxNo;C;12;0",
        "Terms;C;10;0",      "GstExAmt;N;11;2",  "GstAmt;N;10;2",     "GstIncAmt;N;12;2",  "CustAdr1;C;40;0",
        "CustAdr2;C;40;0",   "CustAdr3;C;40;0",  "CustAdr4;C;40;0",   "DelvAdr1;C;40;0",   "DelvAdr2;C;40;0",
        "DelvAdr3;C;40;0",   "DelvAdr4;C;40;0",  "Reference;C;30;0",  "ConNoteNum;C;16;0", "Carrier;C;24;0",
        "Rep_id;C;20;0",     "InvDate;D;8;0",    "InvMess;C;200;0",   "NOTES;C;400;0",     "ACN;C;30;0",
        "RefNo;C;25;0",      "Terminal;C;8;0",   "Store;C;8;0"};
    return defs;
}

const TCrystalInvoice::TDefs& TCrystalInvoice::LineDefs() {
    static const TDefs defs = {"ItemCode;C;16;0", "ItemDesc;C;50;0",  "Qty;N;9;3",      "Price;N;9;3",
                               "Discount;N;7;3",  "STAX;N;7;3",       "GSTAMT;N;9;3",   "WetAMT;N;9;3",
                               "LINETOTAL;N;10;3", "PER;C;4;0",       "ShelfUnit;C;8;0", "StokUnits;C;8;0",
                               "UNITSRATIO;N;6;1", "RRP;N;9;3"};
    return defs;
}

const TCrystalInvoice::TDefs& TCrystalInvoice::PaymentDefs() {
    static const TDefs defs = {"ItemDesc;C;32;0", "Dollar;N;8;2"};
    return defs;
}

// Turns "Price;N;9;3" into the name PRICE, type N, width 9 and 3 decimals. Text that does not
// split into exactly four usable parts throws EZelGeneralError quoting the definition.
TDbfFieldDef TCrystalInvoice::FieldDef(const std::string& Text) {
    std::vector<std::string> parts;
    std::string rest = Text;
    for (;;) {
        // With no semicolon left, substr takes the whole remainder, so the last part is stored
        // before the loop ends. A trailing semicolon yields a fifth, empty part and the definition
        // is refused.
        const auto semi = rest.find(';');
        parts.push_back(Trim(rest.substr(0, semi)));
        if (semi == std::string::npos) break;
        rest.erase(0, semi + 1);
    }
    TDbfFieldDef f;
    auto bad = [&] { return EZelGeneralError("Bad report field definition \"" + Text + "\""); };
    if (parts.size() != 4 || parts[0].empty() || parts[0].size() > 10 || parts[1].size() != 1) throw bad();
    f.Name = Upper(parts[0]);
    f.Type = Upper(parts[1])[0];
    try {
        // stoi throws on text without a leading number and on overflow; both become the same
        // definition error.
        f.Width = std::stoi(parts[2]);
        f.Decimals = std::stoi(parts[3]);
    } catch (const std::exception&) {
        throw bad();
    }
    if (std::string("CNDLMF").find(f.Type) == std::string::npos || f.Width < 1 || f.Width > (f.Type == 'C' ? 32767 : 254) || f.Decimals < 0 ||
        f.Decimals >= f.Width)
        throw bad();
    // These types have a fixed width, which replaces whatever the definition gave. The check above
    // has already run, so the text must still carry a valid width.
    if (f.Type == 'D') f.Width = 8;
    if (f.Type == 'M') f.Width = 10;
    if (f.Type == 'L') f.Width = 1;
    return f;
}

// Numbers 1 to 5 are header messages and 6 to 13 footer messages: 5 gives HeaderMsg5, 6 gives
// FooterMsg1, 13 gives FooterMsg8. From 15 on the name would be eleven characters long and
// FieldDef would reject it.
std::string TCrystalInvoice::MessageFieldName(int N) {
    return N <= 5 ? "HeaderMsg" + std::to_string(N) : "FooterMsg" + std::to_string(N - 5);
}

// ---------------------------------------------------------------- tables

void TCrystalInvoice::CreateReportTable(TDbfTable*& Table, const TDefs& FieldDefs) {
    // A null pointer asks for the class's own report.dbf table. The caller gets its address back
    // through the reference, but FReportTable keeps ownership, so it must not be deleted.
    if (!Table) {
        if (!FReportTable) FReportTable = std::make_unique<TDbfTable>();
        FReportTable->SetDatabaseName(ProgramFolder());
        FReportTable->SetTableName("report.dbf");
        Table = FReportTable.get();
    }
    // The definitions are all parsed before the table is closed or created, so a bad one throws
    // while this method has changed nothing on disk.
    std::vector<TDbfFieldDef> fields;
    for (const auto& d : FieldDefs) fields.push_back(FieldDef(d));
    if (Table->Active()) Table->Close();
    TDbfTable::CreateTable(Table->FullPath(), fields);
}

// Replaces the table's file in the program folder with an empty one of the given fields and leaves
// it open for exclusive use, ready for Append. Whatever the file held before is lost.
void TCrystalInvoice::RecreateReportTable(const TDefs& Definitions, TDbfTable& Table, const TDefs& ExtraDefinitions) {
    if (Table.Active()) Table.Close();
    // Drops a folder part, so that "feed/REPORT.DBF" becomes "REPORT.DBF". The separator is sought
    // in a normalized copy but the cut is made in the name itself, which relies on both having the
    // same length.
    std::string name = Table.TableName();
    const auto slash = NormalizeSeparators(name).rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    Table.SetDatabaseName(ProgramFolder());
    Table.SetTableName(name);
    ::unlink(Table.FullPath().c_str());
    TDefs all = Definitions;
    all.insert(all.end(), ExtraDefinitions.begin(), ExtraDefinitions.end());
    // CreateReportTable takes a reference to a pointer; a non-null one makes it build this table
    // instead of falling back to report.dbf.
    TDbfTable* t = &Table;
    CreateReportTable(t, all);
    Table.SetExclusive(true);
    Table.Open();
}

void TCrystalInvoice::CloseFeedTables() {
    for (TDbfTable* t : {&tCrysHeader, &tCrysLine, &tCrysPayment})
        if (t->Active()) {
            // A failure between Append and Post leaves a half-filled record pending. It is
            // cancelled, so closing cannot write it to the file.
            if (t->State() != TDataSetState::Browse) t->Cancel();
            t->Close();
        }
}

// A document that could not be filled leaves nothing behind that a report could print.
void TCrystalInvoice::EmptyFeedTables() {
    CloseFeedTables();
    for (TDbfTable* t : {&tCrysHeader, &tCrysLine, &tCrysPayment}) {
        t->SetDatabaseName(ProgramFolder());
        // A file that does not exist yet has nothing to empty; RecreateReportTable will create it.
        if (!FileExists(t->FullPath())) continue;
        // Zap removes all records at once and needs the table to itself, so exclusive use is set
        // before opening.
        t->SetExclusive(true);
        t->Open();
        t->Zap();
        t->Close();
    }
}

// ---------------------------------------------------------------- the sale's document

bool TCrystalInvoice::PrintTransaction(const std::string& InvNo, int Copies, bool Direct, bool Suspend) {
    // Only the filling is covered by the try. An error from the report run itself leaves the
    // tables filled.
    try {
        EmptyFeedTables();
        FillHeader(InvNo);
        FillLines();
        // The tables were opened for exclusive use, so they have to be closed before the report
        // engine can read the files.
        CloseFeedTables();
    } catch (...) {
        // An earlier document must not print as this one's.
        try {
            EmptyFeedTables();
        } catch (...) {
        }
        throw;
    }
    // RunSaleReport takes Suspend before Direct, the reverse of this method's order. Both are
    // bool, so a swap would compile unnoticed.
    return RunSaleReport(Copies, Suspend, Direct);
}

// Writes the single header record. A charge sale takes its order, date and carrier from the
// invoice head and its customer from Debtors; other sales use the globals and the selected
// shopper.
void TCrystalInvoice::FillHeader(const std::string& InvNo) {
    TPosGlobals& g = G();
    TDM& dm = Data();
    TDefs defs = HeaderDefs();
    for (int n = 1; n <= 13; ++n) defs.push_back(MessageFieldName(n) + ";C;40;0");
    RecreateReportTable(defs, tCrysHeader);
    TDbfTable& t = tCrysHeader;
    const std::string type = g.SaleType();
    const bool charge = type == "CHG";

    // The optional keeps the tag object alive past the if block to the end of the method, while
    // the invoice record found here is still being read. Other sale types never create it.
    std::optional<TTableOnTag> invoices;
    if (charge) {
        invoices.emplace(dm.tInvHead, "INVNUMHD");
        if (!dm.FindKey(dm.tInvHead, Trim(g.InvoiceNo), true, false))
            FailInvoice("Failed to find current invoice in INVHEAD.DBF");
    }

    t.Append();
    SetText(t, "InvNo", InvNo);
    SetText(t, "TrNum", g.TransNum());
    SetText(t, "Terminal", dm.tPosHead.Active() && !dm.tPosHead.Eof() ? dm.tPosHead.FieldByName("TERMINAL").AsString()
                                                                       : g.TerminalID);
    SetText(t, "Store", Store ? Store->GetStoreNumber() : std::string());
    // Blank terms, the code "C" and a missing debtor all print as "C.O.D."; other text is taken as
    // a number of days, so "30" prints as "30 Days".
    const std::string terms = Debtors ? Trim(Debtors->Terms) : std::string();
    SetText(t, "Terms", terms.empty() || Upper(terms) == "C" ? std::string("C.O.D.") : terms + " Days");

    if (!charge) {
        if (!g.When().IsEmpty()) t.FieldByName("InvDate").SetAsDateTime(DateOf(g.When()));
        SetText(t, "OrderNo", g.OrderNo);
        SetText(t, "Carrier", g.RefField[1]);
        // A sale without a frequent shopper has no customer block.
        if (Shopper && !Trim(Shopper->SelectedAccount).empty()) {
            const TPosShopper& s = *Shopper;
            // The name takes the first customer line, so the address starts at CustAdr2 but at
            // DelvAdr1 on the delivery side. That leaves DelvAdr4 free for the shopper's delivery
            // text.
            const std::string address[4] = {s.Addr1, s.Addr2, s.City + ", " + s.PostCode, s.Delivery};
            SetText(t, "CustCode", s.AccountNum);
            SetText(t, "CustAdr1", s.DisplayName);
            SetText(t, "CustAdr2", address[0]);
            SetText(t, "CustAdr3", address[1]);
            SetText(t, "CustAdr4", address[2]);
            SetText(t, "DelvAdr1", address[0]);
            SetText(t, "DelvAdr2", address[1]);
            SetText(t, "DelvAdr3", address[2]);
            SetText(t, "DelvAdr4", address[3]);
            SetText(t, "NOTES", s.Message);
        }
    } else {
        TDbfTable& inv = dm.tInvHead;
        SetText(t, "OrderNo", inv.FieldByName("ORDERNO").AsString());
        const TDateTime date = inv.FieldByName("INVDATE").AsDateTime();
        // An empty invoice date leaves the field blank instead of storing a meaningless day.
        if (!date.IsEmpty()) t.FieldByName("InvDate").SetAsDateTime(date);
        SetText(t, "Carrier", inv.FieldByName("CARRIER").AsString());
        if (Debtors) {
            const TPosDebtors& d = *Debtors;
            SetText(t, "CustCode", d.ShortName);
            SetText(t, "CustAdr1", d.TradeName);
            SetText(t, "CustAdr2", d.PostalAddr1);
            SetText(t, "CustAdr3", d.PostalAddr2);
            SetText(t, "CustAdr4", d.PostalCity + ", " + d.PostalCode);
            // With a company name the delivery goes to it, care of the trading name.
            SetText(t, "DelvAdr1", IsBlank(d.CustomerName) ? d.TradeName : (Trim(d.CustomerName) + " " + Trim(d.TradeName)).substr(0, 40));
            SetText(t, "DelvAdr2", d.Addr1);
            SetText(t, "DelvAdr3", d.Addr2);
            SetText(t, "DelvAdr4", Trim(d.City) + " " + d.PostCode);
            SetText(t, "NOTES", d.Notes);
        }
    }
    SetText(t, "RefNo", g.RefField[0]);
    SetText(t, "Rep_id", Clerk ? Clerk->DisplayName() : std::string());
    for (int n = 1; n <= 5; ++n) SetText(t, MessageFieldName(n).c_str(), Ini ? Ini->GetInvMsg(n) : std::string());
    // Footer n comes from LBYCOFSALn for the two layby types and from invoice message n + 5
    // otherwise. For n = 3 that is LBYCOFSAL3 or message 8, and either one lands in FooterMsg3.
    for (int n = 1; n <= 8; ++n) {
        const std::string text = type == "LBY" || type == "LPY"
                                     ? FirstRecordText(dm.tPosSetup, "LBYCOFSAL" + std::to_string(n))
                                     : (Ini ? Ini->GetInvMsg(n + 5) : std::string());
        SetText(t, MessageFieldName(n + 5).c_str(), text);
    }
    SetText(t, "ACN", FirstRecordText(dm.tK7Setup, "ACN"));
    SetText(t, "InvMess", FirstRecordText(dm.tK7Setup, "AR_INVMESS"));
    t.Post();
}

void TCrystalInvoice::FillLines() {
    TPosGlobals& g = G();
    // Both tables are rebuilt whatever the sale type. A charge sale adds no payment rows, and its
    // report must find an empty table rather than the previous sale's payments.
    RecreateReportTable(LineDefs(), tCrysLine);
    RecreateReportTable(PaymentDefs(), tCrysPayment);
    TSell& sale = *CurrentSale;

    // The sum serves only to find the direction of the sale. Unpriced LPREP lines are left out
    // here and again when the lines are written. Lines of -20 and 5 sum to -15 and make an
    // adjustment note; a zero sum stays a tax invoice unless the sale is marked as a refund.
    Currency sum;
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        TSellItem& l = sale.Line(i);
        if (l.LPREP && l.UnitPrice().IsZero()) continue;
        sum += l.LINETOT.Round(0);
    }
    // A refund is an adjustment note whether its lines are held negative (as the sale
    // engine holds them) or positive.
    Sign = sum < Currency() || g.Refund() ? -1 : 1;
    // RunReport reads this setting back to choose between "TAX INVOICE" and "ADJUSTMENT NOTE", so
    // it has to be written before the report runs.
    if (LIni) LIni->WriteBool("Options", "LastInvoiceWasTAX", Sign > 0);

    const std::string type = g.SaleType();
    if (type == "LPY") {
        FillLaybyPaymentLines();
    } else if (type == "CHG") {
        FillInvoiceLines();
    } else {
        FillPayments();
        for (int i = 1; i <= sale.ItemCount(); ++i) {
            TSellItem& l = sale.Line(i);
            if (!(l.LPREP && l.UnitPrice().IsZero())) AddSaleLine(i);
        }
    }
}

// Writes one sale line, plus a second record when it carries warranty text. Sign must already be
// set by FillLines.
void TCrystalInvoice::AddSaleLine(int i) {
    TSellItem& l = CurrentSale->Line(i);
    TDbfTable& t = tCrysLine;
    Currency qty = l.Qty();
    Currency price = l.UnitPrice();
    const Currency unit = price;
    // On an adjustment note the minus moves so that the quantity prints positive. A returned line
    // of -2 at 5.00 becomes 2 at 5.00 and its total of -10.00 becomes 10.00; a line of 1 at 3.00
    // sold in the same sale becomes 1 at -3.00 with total -3.00. On a tax invoice quantity and
    // price stay as held.
    if (Sign < 0) {
        if (qty >= Currency()) price = Currency() - price;
        else qty = Currency() - qty;
    }
    t.Append();
    SetText(t, "ItemCode", l.CODE);
    SetText(t, "ItemDesc", l.DESC);
    SetMoney(t, "Qty", qty);
    SetMoney(t, "Price", price);
    SetMoney(t, "Discount", l.DISCOUNT);
    SetMoney(t, "STAX", l.TaxRate);
    // The line's tax as it was posted (to the cent), so the invoice's sum is the books'.
    SetMoney(t, "GSTAMT", CurrentSale->LineGST(i, 0) * Sign);
    SetMoney(t, "LINETOTAL", l.LINETOT * Sign);
    SetText(t, "PER", "0");
    // The price as it was before the sign change above, so this column does not turn negative with
    // Price.
    SetMoney(t, "RRP", unit);
    if (!IsBlank(l.STOKCODE) && DM) {
        TTableOnTag stock(DM->tStock, "STCOD10_");
        // A code missing from stock is no error: the unit fields stay blank and the line is still
        // posted.
        if (DM->FindKey(DM->tStock, l.STOKCODE, true, false)) {
            SetMoney(t, "UNITSRATIO", DM->tStock.FieldByName("UNITSRATIO").AsCurrency());
            SetText(t, "ShelfUnit", DM->tStock.FieldByName("SALESUNITS").AsString());
            SetText(t, "StokUnits", DM->tStock.FieldByName("STOKUNITS").AsString());
        }
    }
    t.Post();
    // The warranty text goes into a record of its own right after the item, with no quantity,
    // price or total, so it adds nothing to the sums.
    if (!IsBlank(l.W_USER1) || !IsBlank(l.W_USER2) || !IsBlank(l.W_PERIOD)) {
        t.Append();
        SetText(t, "ItemCode", "WARRANTY");
        SetText(t, "ItemDesc", l.W_USER1 + " " + l.W_USER2 + " " + l.W_PERIOD);
        t.Post();
    }
}

void TCrystalInvoice::FillInvoiceLines() {
    TDM& dm = Data();
    const std::string number = Trim(G().InvoiceNo);
    // The loop below stops at the first record with another invoice number, so it depends on this
    // tag keeping an invoice's lines together and on FindKey having landed on the first of them.
    TTableOnTag lines(dm.tInvLine, "INVNUMLN");
    if (!dm.FindKey(dm.tInvLine, number, true, false)) FailInvoice("Failed to find current invoice in INVLINE.DBF");
    const int dd = MoneySettings().DollarDecimals;
    TDbfTable& in = dm.tInvLine;
    TDbfTable& t = tCrysLine;
    // Each line's tax as the posting took it: less the sale's dollar discount, to the cent.
    const Currency ratio = SaleMoney ? SaleMoney->DiscountRatio() : Currency(1);
    for (; !in.Eof() && Trim(in.FieldByName("INVNUM").AsString()) == number; in.Next()) {
        const Currency qty = in.FieldByName("QTY").AsCurrency();
        const Currency price = in.FieldByName("PRICE").AsCurrency();
        const Currency discount = in.FieldByName("DISCOUNT").AsCurrency();
        const Currency tax = in.FieldByName("PTAX").AsCurrency();
        // A price of 11.00, quantity 2 and discount of 10 percent give 22.00 * 90 / 100 = 19.80.
        // The price is rounded before multiplying, so the total agrees with the unit price at that
        // precision. Sign turns the total here, while Qty and Price are written as the invoice
        // table holds them.
        const Currency total = (price.Round(dd) * qty).MulDiv(Currency(100) - discount, Currency(100)) * Sign;
        t.Append();
        SetMoney(t, "Qty", qty);
        SetText(t, "ItemCode", in.FieldByName("ITEMCODE").AsString());
        SetText(t, "ItemDesc", in.FieldByName("DESC").AsString());
        SetMoney(t, "Price", price);
        SetMoney(t, "Discount", discount);
        SetMoney(t, "STAX", tax);
        SetMoney(t, "RRP", in.FieldByName("RRP").AsCurrency());
        SetText(t, "PER", in.FieldByName("PER").AsString());
        SetMoney(t, "LINETOTAL", total);
        // The total includes tax, so the tax share is rate / (100 + rate): 19.80 at 10 percent
        // holds 1.80. A DiscountRatio of 0.95 lowers that to 1.71, whereas LINETOTAL is stored
        // without the ratio.
        SetMoney(t, "GSTAMT", RoundCurrency(total.MulDiv(tax, Currency(100) + tax) * ratio, 2));
        t.Post();
    }
}

// Fills a layby payment from whichever record tLaybyHead currently stands on, so the caller must
// have positioned it. Without a head record no goods are listed and the total and owing rows drop
// out as zero.
void TCrystalInvoice::FillLaybyPaymentLines() {
    TDM& dm = Data();
    TPosMoney& money = Money();
    const std::string layby = LaybyName();
    TDbfTable& head = dm.tLaybyHead;
    const bool haveHead = head.Active() && !head.Eof();
    const std::string number = haveHead ? Trim(head.FieldByName("NUMBER").AsString()) : std::string();
    if (!number.empty()) {
        TTableOnTag lines(dm.tPosLine, "POSNUMLN");
        TDbfTable& in = dm.tPosLine;
        // Unlike a charge invoice, a layby whose lines are not found still prints, with its
        // payment rows alone.
        if (dm.FindKey(in, number, true, false))
            for (; !in.Eof() && Trim(in.FieldByName("TRSNUM").AsString()) == number; in.Next()) {
                tCrysLine.Append();
                SetMoney(tCrysLine, "Qty", in.FieldByName("QTY").AsCurrency());
                SetText(tCrysLine, "ItemDesc", in.FieldByName("DESC").AsString());
                SetMoney(tCrysLine, "Price", in.FieldByName("PRICE").AsCurrency());
                tCrysLine.Post();
            }
    }
    const Currency total = haveHead ? head.FieldByName("INVTOTAL").AsCurrency() : Currency();
    const Currency owing = haveHead ? head.FieldByName("OWING").AsCurrency() : Currency();
    AddPaymentRow("Original " + layby + " Total:", total);
    // Change is taken off what was handed over: 60.00 tendered with 10.00 change counts as 50.00
    // paid today.
    AddPaymentRow("Paid Today:", money.GetTenderTotal() - money.GetChange());
    // Paid so far is derived from the balance: an original total of 200.00 with 50.00 owing gives
    // 150.00. The owing row disappears once the balance is zero.
    AddPaymentRow("Total Amt Paid:", total - owing);
    AddPaymentRow("Balance Owing:", owing);
    const TDateTime start = haveHead ? head.FieldByName("INVDATE").AsDateTime() : TDateTime();
    // A month counts as 30 days, so the fallback of 3 puts the due date 90 days after the layby's
    // own date, not after today.
    const int months = Store ? Store->GetLaybyMax() : 3;
    AddPaymentRow("Full Payment due by: " + FormatShortDate(TDateTime(start.Value + 30.0 * months)), std::nullopt);
}

void TCrystalInvoice::AddPaymentRow(const std::string& Text, std::optional<Currency> Amount) {
    // A zero amount suppresses the row, while no amount at all writes the text alone, as the
    // due-date rows need. Pass std::nullopt, not zero, for a plain text row.
    if (Amount && Amount->IsZero()) return;
    TDbfTable& t = tCrysPayment;
    t.Append();
    SetText(t, "ItemDesc", Text);
    if (Amount) SetMoney(t, "Dollar", *Amount);
    t.Post();
}

// Writes up to two rows, the tender and then its surcharge; AddPaymentRow drops whichever is zero.
void TCrystalInvoice::AddTenderRows(const std::string& Name, Currency Surcharge, Currency Amount) {
    AddPaymentRow(Name + (G().SaleType() == "LBY" ? " DEPOSIT" : " Tendered"), Amount);
    AddPaymentRow("Surcharge", Surcharge);
}

// Offers each kind of tender in turn and lets AddPaymentRow discard the unused ones, so a cash
// sale ends up with a cash row and perhaps change.
void TCrystalInvoice::FillPayments() {
    TPosMoney& money = Money();
    const bool layby = G().SaleType() == "LBY";
    const std::string naming = LaybyName();
    if (layby) AddPaymentRow("Total " + naming + " DEPOSIT", money.Deposit());
    AddTenderRows("CASH", Currency(), money.CashAmt());
    AddTenderRows("CHEQUE", money.GetCheckSurcharge(), money.GetCheckTotal());
    // Cards are numbered from 1 up to and including CardCount. Without the card settings the row
    // is named by its number, such as "Card 3 Tendered".
    for (int c = 1; c <= TPosMoney::CardCount; ++c)
        AddTenderRows(Cards ? Cards->Items(c).Name() : "Card " + std::to_string(c), money.GetCardSurcharge(c),
                      money.GetCardTotal(c));
    AddTenderRows("Room Charge", money.GetRoomSurcharge(), money.GetRoomTotal());
    AddTenderRows("Bonus Dollars", Currency(), money.FSAmt());
    AddTenderRows("Voucher", Currency(), money.VouchAmt());
    AddTenderRows(Ini ? Ini->ReadStringSetting(sidGiveAwayName) : std::string("Give Away"), Currency(),
                  money.GiveAwayAmt());
    // What remains after the deposit: a net sale of 100.00 with 20.00 deposited shows 80.00.
    if (layby) AddPaymentRow(Upper(naming) + " AMOUNT", money.NetSale() - money.Deposit());
    // A negative net sale is shown as a refund with its minus sign, and then no change row is
    // written even if the sale reports change.
    if (money.NetSale() < Currency()) AddPaymentRow("REFUND", money.NetSale());
    else if (money.GetChange() > Currency())
        AddPaymentRow(money.CashOutAmt() > Currency() ? "TOTAL CHANGE" : "CHANGE", money.GetChange());
    if (layby) {
        const int months = Store ? Store->GetLaybyMax() : 3;
        // A new layby's term runs from now, whereas FillLaybyPaymentLines counts from the stored
        // date of the layby.
        AddPaymentRow("Full Payment due by: " + FormatShortDate(TDateTime(TClock::Now().Value + 30.0 * months)),
                      std::nullopt);
    }
}

// ---------------------------------------------------------------- running a report

bool TCrystalInvoice::RunSaleReport(int Copies, bool Suspend, bool Direct) {
    const std::string type = G().SaleType();
    std::string report;
    if (type == "LPY") {
        // Tested before Suspend, so a layby payment keeps its own template even when suspended.
        report = InProgramFolder("layby.rpt");
    } else if (type == "CHG" && !Suspend) {
        const std::string file = Store ? Trim(Store->GetCrystalInvoiceFile()) : std::string();
        // The name with the extension ".rpt" in place of its own.
        auto withRpt = [](const std::string& f) {
            // A dot counts as the start of an extension only after the last separator: "form.frx"
            // becomes "form.rpt", but "inv.old/form" becomes "inv.old/form.rpt".
            const auto dot = f.rfind('.');
            const auto sep = NormalizeSeparators(f).rfind('/');
            return (dot == std::string::npos || (sep != std::string::npos && dot < sep) ? f : f.substr(0, dot)) + ".rpt";
        };
        auto fileName = [](const std::string& f) {
            const std::string n = NormalizeSeparators(f);
            return n.substr(n.rfind('/') == std::string::npos ? 0 : n.rfind('/') + 1);
        };
        // Candidates in order of preference: the debtor's own template, the store's file at its
        // configured path, then that same file name in the program folder. The first one that
        // exists is used.
        std::vector<std::string> tries;
        // the debtor's own template is a file of the report folder: the name comes with the
        // debtor's data (the server's too), so a path never leads elsewhere
        const std::string own = Debtors ? Trim(Debtors->InvoiceName) : std::string();
        if (!own.empty() && IsBareFileName(own)) tries.push_back(InProgramFolder(withRpt(own)));
        else if (!own.empty())
            G().BugTrack("The invoice template \"" + own + "\" of debtor " + Trim(Debtors->AccountNum) +
                         " is not a file name of the report folder " + ProgramFolder() + "; it is not used");
        if (!file.empty()) {
            tries.push_back(ResolveTerminalPath(withRpt(file)));
            tries.push_back(InProgramFolder(withRpt(fileName(file))));
        }
        for (const auto& f : tries)
            if (FileExists(f)) {
                report = f;
                break;
            }
        if (report.empty()) {
            G().MessageOk("Could not find Crystal Reports (RPT) file in local path.", "Sorry - Crystal File Missing");
            return false;
        }
    } else {
        // A missing file is not detected here, because InProgramFolder hands back a name either
        // way; it comes to light when RunReport opens the report.
        report = InProgramFolder(Suspend ? "suspend.rpt" : "receipt.rpt");
    }
    return RunReport(report, Copies, Direct, Suspend);
}

// Returns true only after a preview. A report sent to the printer gives false, just like one that
// could not be opened, so false does not by itself mean failure.
bool TCrystalInvoice::RunReport(const std::string& ReportFile, int Copies, bool Direct, bool Suspend) {
    TVornCrystal& crystal = VornCrystal();
    crystal.SetRuntimePath(Config().Reports.RuntimePath);
    if (!crystal.OpenReport(ReportFile)) return false;
    // Closes the print job on every way out below, the early return and exceptions included. It is
    // declared after OpenReport succeeds, so a failed open has no job to close.
    struct TCloseJob {
        TVornCrystal& c;
        ~TCloseJob() { c.ClosePrintJob(); }
    } closeJob{crystal};
    // Points the report at the folder where the feed tables were built, in place of the locations
    // stored in the template.
    crystal.SetTableLocations(ProgramFolder());
    crystal.SetEventOptions();
    // The caller's formulas go in first; for a name that is also set below, the value below is
    // therefore set last.
    for (const auto& [name, value] : Formulas) crystal.SetFormula(name, value);

    auto k7 = [](const char* Field) { return DM ? Trim(FirstRecordText(DM->tK7Setup, Field)) : std::string(); };
    crystal.SetFormula("CompDetails1", k7("OWNERNAME"));
    crystal.SetFormula("CompDetails2", k7("ADDR1"));
    crystal.SetFormula("CompDetails3", k7("ADDR2"));
    crystal.SetFormula("CompDetails4", k7("ADDR3") + ", " + k7("PCODE"));
    crystal.SetFormula("CompDetails5", Trim("Ph. " + k7("PHONE")));
    crystal.SetFormula("CompDetails6", "FAX " + k7("FAX"));
    crystal.SetFormula("CompDetails7", "eMail " + k7("EMAILADDR"));
    crystal.SetFormula("InvMess", DM ? FirstRecordText(DM->tK7Setup, "AR_INVMESS") : std::string());

    // Builds the document's heading. A layby payment gives "LAYBY PAYMENT" with the default
    // naming, and a clerk in training turns that into "Training LAYBY PAYMENT - No Value".
    // Training is tested before the tax wording, so a practice sale is never headed as a tax
    // invoice.
    const std::string type = G().SaleType();
    std::string kind;
    if (type == "LBY" || type == "LPY") {
        kind = Upper(LaybyName()) + (type == "LPY" ? " PAYMENT" : "");
        if (Training()) kind = "Training " + kind + " - No Value";
    } else if (Training()) {
        kind = G().Refund() ? "Training Refund - No Value" : "Training Sale - No Value";
    } else {
        // Reads the flag FillLines stored, so it describes the last document filled. Without local
        // settings the heading is "TAX INVOICE".
        kind = LIni && !LIni->ReadBool("Options", "LastInvoiceWasTAX", true) ? "ADJUSTMENT NOTE" : "TAX INVOICE";
    }
    crystal.SetFormula("InvOrAdj", kind);

    // Suspended and charge documents always print one copy, whatever the caller asked for. Other
    // types keep the requested number and also go straight to the printer when the local output
    // setting is A4DIRECT.
    bool direct;
    if (Suspend) {
        Copies = 1;
        const int itemise = Store ? Store->GetItemise() : 1;
        direct = itemise == 2 || itemise == 3;
    } else if (type == "CHG") {
        Copies = 1;
        direct = Direct;
    } else {
        const std::string out = LIni ? LIni->ReadIndexedString("Print", "Output", 1, "") : std::string();
        direct = Direct || Upper(out) == "A4DIRECT";
    }
    bool shown = false;
    if (direct) {
        // With no copies wanted nothing is started, and closeJob still closes the opened report. A
        // preview ignores the number of copies.
        if (Copies <= 0) return false;
        crystal.PrintToPrinter(Copies);
    } else {
        // A preview needs both callbacks, so they must be assigned before a report is run without
        // direct printing.
        ZelAssert(bool(OnShowReport) && bool(OnHideReport), "OnShowReport", kUnit);
        OnShowReport();
        crystal.PreviewInPanel(PreviewPanel);
        OnHideReport();
        shown = true;
    }
    // The destination has to be chosen before the job starts, so this follows both branches.
    crystal.StartJob();
    return shown;
}
