/*
 * Gathers stock figures, item details, price level choices, transfer files and certificate data
 * for the sales screen, and returns them as plain values or files. Stock elsewhere comes by three
 * separate routes: a server reply that is parsed, the other stores' tables, or a central database.
 * Item details and the special-price rules build on each other, from the date test up to the
 * decision to sell. A transfer is built in memory first and written to disk in a separate step, so
 * a refused sale leaves no file behind.
 */
#include "bpl/sale/ZelItemExtras.h"

#include <filesystem>
#include <fstream>

#include "bpl/shell/FailureText.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/shell/ZelTypes.h"
#include "bpl/sale/ZelItemSearch.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/data/ZelDataSQL.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "platform/StockDatabase.h"

namespace {
// A single byte, not the two-byte UTF-8 form; the position arithmetic in ParseStockReply counts on
// the separator being one character long.
const std::string kSep = "\xA6";

std::string Trim(std::string_view s) { return SaleTrim(s); }
// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}
bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The whole text under a temporary name, then renamed into place.
void WriteFileAtomic(const std::string& Path, const std::string& Text) {
    // The temporary file sits beside the target, so the rename stays within one folder and a
    // reader of Path does not meet a half-written text.
    const std::string tmp = Path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << Text;
        out.flush();
        // Tested after the flush, since a full disk may show only when the buffer is written out.
        if (!out) ThrowTold("The transfer file could not be written. The details are in the log.", "Could not write " + Path);
    }
    // The inner block has closed the stream by now; Windows would refuse to rename a file that is
    // still open.
    std::filesystem::rename(tmp, Path);
}
} // namespace

// ------------------------------------------------------------------ other stores

std::vector<TStoreStockRow> ParseStockReply(const std::vector<std::string>& Reply, const std::string& ThisStoreId) {
    std::vector<TStoreStockRow> rows;
    size_t i = 0;
    while (i < Reply.size() && Reply[i].rfind("DATA", 0) != 0) ++i;
    // Steps past the "DATA" line itself. Without such a line the index is already beyond the end
    // and the loop does not run.
    for (++i; i < Reply.size() && Reply[i].rfind(kSep + "DATA", 0) != 0; ++i) {
        const std::string& l = Reply[i];
        const size_t a = l.find(kSep);
        // In "02¦North¦5" the separators are at 2 and 8, so the name is the five characters from 3
        // and the quantity starts at 9. A line with no separator becomes a row with a store only.
        const size_t b = a == std::string::npos ? a : l.find(kSep, a + 1);
        TStoreStockRow r;
        r.Store = l.substr(0, a);
        if (a != std::string::npos) r.Name = l.substr(a + 1, b == std::string::npos ? b : b - a - 1);
        if (b != std::string::npos) r.Qty = l.substr(b + 1);
        if (r.Store == ThisStoreId) continue;
        rows.push_back(std::move(r));
    }
    return rows;
}

bool AskStockServer(TPosChat& Server, const std::string& StockCode, const std::string& ThisStoreId,
                    std::vector<TStoreStockRow>& Rows) {
    // Emptied first, so a refused or failed query does not leave the rows of an earlier item.
    Rows.clear();
    // A separator or line break inside the code would split the request into other fields than the
    // three meant here.
    if (!IsSafeRequestField(StockCode)) {
        TDM::BugTrack("Stock look-up refused: the stock code holds a field separator or line break");
        return false;
    }
    TRxTx r;
    r.AddTxFields({"STOCK", "LOOK", StockCode});
    if (!Server.SendQuery(r, 3)) return false;
    Rows = ParseStockReply(r.Rx, ThisStoreId);
    return true;
}

std::vector<TStoreStockRow> ReadStoreTables(const std::string& DataDir, const std::string& ThisStore,
                                            const std::string& StockCode) {
    std::vector<TStoreStockRow> rows;
    TDbfTable list;
    list.SetDatabaseName(DataDir);
    list.SetTableName("STORLIST.DBF");
    list.SetTranslateASCII(true);
    list.Open();
    try {
        for (list.First(); !list.Eof(); list.Next()) {
            const std::string num = Trim(list.FieldByName("STORENUM").AsString());
            // The own store is passed over before its number is checked, so it is not logged as
            // skipped.
            if (SameText(num, ThisStore)) continue;
            if (!IsValidStoreNumber(num)) {
                TDM::BugTrack("STORLIST: store number \"" + num + "\" skipped (three digits expected)");
                continue;
            }
            // The stock table is named by the first two digits only, the item table by all three:
            // store "012" reads PLU__012.DBF and STOCK01_.DBF. Stores that share those two digits
            // therefore share one stock table.
            const std::string stock2 = num.substr(0, 2) + "_";
            TDbfTable plu, stock;
            plu.SetDatabaseName(DataDir);
            plu.SetTableName("PLU__" + num + ".DBF");
            stock.SetDatabaseName(DataDir);
            stock.SetTableName("STOCK" + stock2 + ".DBF");
            plu.SetTranslateASCII(true);
            stock.SetTranslateASCII(true);
            plu.Open();
            // The index has to be open and its tag selected before NtxFindKey can look up the code
            // below.
            NtxOpenIndex(plu, "PSTCD" + num + ".ntx");
            NtxSelectTag(plu, "PSTCD" + num);
            stock.Open();
            NtxOpenIndex(stock, "STCOD" + stock2 + ".ntx");
            NtxSelectTag(stock, "STCOD" + stock2);
            // A store gets a row only when the code is in both its item table and its stock table.
            if (NtxFindKey(plu, StockCode, true) && NtxFindKey(stock, Upper(StockCode), true)) {
                const double perSale = plu.FieldByName("QTYPERSALE").AsFloat();
                // With TOTALSTOCK 24 and QTYPERSALE 6 the store shows 4, the number of sales the
                // stock is good for.
                const double total = stock.FieldByName("TOTALSTOCK").AsFloat();
                rows.push_back({num, Trim(list.FieldByName("STORE_ID").AsString()),
                                Format("%f", {perSale == 0 ? total : total / perSale})});
            }
        }
    } catch (...) {
        list.Close();
        throw;
    }
    list.Close();
    return rows;
}

std::string OtherStoresStockText(const TStockDbLogin& Login, const std::string& StockCode) {
    TStockDatabase db;
    db.Connect(Login);
    std::string lines;
    for (const auto& [store, qty] : db.StoreStock(StockCode)) lines += "Store " + store + ": " + qty + "\r\n";
    db.Disconnect();
    return lines.empty() ? std::string("Nothing is found for this item") : "Stores qty on hand\r\n" + lines;
}

// ------------------------------------------------------------------ item details

Currency StockQtyOnHand(Currency TotalStock, Currency QtyPerSale, Currency Ratio) {
    // A zero ratio would otherwise be a division by zero. As an example, a total of 10 with 2 per
    // sale and ratio 3 is 6.67 and shows as 7.
    if (Ratio == Currency()) Ratio = Currency(1);
    return RoundCurrency(TotalStock.MulDiv(QtyPerSale, Ratio), 0);
}

bool SpecialDatesCover(TDateTime Start, TDateTime End, TDateTime Today) {
    // The time of day is dropped from all three dates, so a special still holds late on its last
    // day.
    const double d = DateOf(Today).Value;
    return (Start.IsEmpty() || DateOf(Start).Value <= d) && !End.IsEmpty() && d <= DateOf(End).Value;
}

bool SpecialPriceShown(Currency Special, TDateTime Start, TDateTime End, TDateTime Today) {
    return Special > Currency() && SpecialDatesCover(Start, End, Today);
}

// Sizes are compared without sign, then the signs must agree. For a returned item at -5.00 a
// special of -4.00 applies, since 4 is below 5 and both are negative; a special of 4.00 does not.
bool SpecialSells(Currency Special, Currency Price, TDateTime Start, TDateTime End, TDateTime Today) {
    // of the price's own sign: a special below nothing never sells an item at less than nothing
    return SpecialPriceShown(Special.Abs(), Start, End, Today) && Special.Abs() < Price.Abs() &&
           (Special < Currency()) == (Price < Currency());
}

std::string ItemInfoKey(const std::string& Code) {
    std::string k = Upper(Trim(Code));
    // "ab12" becomes twelve blanks and "AB12". A code of 16 characters or more is kept whole, not
    // cut.
    if (k.size() < 16) k.insert(0, 16 - k.size(), ' ');
    return k;
}

namespace {
// A plain decimal number: no trailing zeros or point.
std::string PlainNumber(Currency v) {
    std::string s = v.ToString(4);
    // Zeros are stripped only behind a decimal point, so "12.5000" becomes "12.5" and "10.0000"
    // becomes "10", while a plain "100" would keep its zeros.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}
std::string DateText(const TDbfField& f) {
    const TDateTime d = f.AsDateTime();
    return d.Value == 0 ? std::string() : FormatDateTime("dd/mm/yyyy", d);
}
} // namespace

// Items is read where it stands and not moved, but the lookup moves Stock to another record. The
// caller must have positioned Items first.
TItemDetails ReadItemDetails(TDbfTable& Items, TDbfTable& Stock, bool ShowCost, TDateTime Today) {
    TItemDetails d;
    auto text = [&](TDbfTable& t, const char* f) { return Trim(t.FieldByName(f).AsString()); };
    auto money = [&](TDbfTable& t, const char* f) { return t.FieldByName(f).AsCurrency(); };
    d.PluNum = text(Items, "PLU_NUM");
    d.Caption = text(Items, "CAPTION");
    d.Notes = Items.FieldByName("NOTES").AsString();
    d.Picture = text(Items, "PICTURE");
    for (size_t i = 0; i < 6; ++i)
        d.Prices[i] = FormatMoneyDec(money(Items, ("PRICE" + std::to_string(i + 1)).c_str()), false);
    d.SalesMTD = PlainNumber(money(Items, "QSALEP_MTD"));
    d.SalesYTD = PlainNumber(money(Items, "QSALEP_YTD"));
    d.PluQtyOnHand = PlainNumber(money(Items, "PQTYONHAND"));
    const std::string code = text(Items, "STOKCODE");
    // An item without a stock code is not looked up at all. When HasStock is false the stock texts
    // stay empty.
    d.HasStock = !code.empty() && NtxFindKey(Stock, code, true);
    if (d.HasStock) {
        Currency ratio = money(Stock, "UNITSRATIO");
        // StockQtyOnHand guards against zero itself, but the order quantity and the cost below use
        // the ratio directly: zero would turn every order into 0 and divide the cost by zero.
        if (ratio == Currency()) ratio = Currency(1);
        const Currency perSale = money(Items, "QTYPERSALE");
        d.Description = text(Stock, "STKDESCR");
        d.StockCode = text(Stock, "STOKCODE");
        d.PurchaseUnits = text(Stock, "STOKUNITS");
        d.Supplier = text(Stock, "SUP_CODE");
        d.Location = text(Stock, "LOCATION");
        d.QtyOnHand = PlainNumber(StockQtyOnHand(money(Stock, "TOTALSTOCK"), perSale, ratio)) + " " +
                      text(Stock, "SALESUNITS");
        // The ordered quantity is multiplied by the ratio, so 3 on order at ratio 12 shows as 36,
        // followed by the order date if there is one.
        d.OnOrder = PlainNumber(money(Stock, "QTYONORDER") * ratio) + " " + DateText(Stock.FieldByName("ORDERDATE"));
        // Cost of one sale of the item: an average cost of 12.00 with 2 per sale and ratio 24
        // gives 1.00.
        d.ItemCost = ShowCost ? FormatMoneyDec(money(Stock, "AVGCOST").MulDiv(perSale, ratio), false) : "N/A";
    }
    const Currency special = money(Items, "SPECIAL1");
    d.Special = SpecialPriceShown(special, Items.FieldByName("STARTDATE").AsDateTime(),
                                  Items.FieldByName("ENDDATE").AsDateTime(), Today);
    // Filled in even when no special is running, so the Special flag must be tested before this
    // text is shown.
    d.SpecialPrice = FormatMoneyDec(special, false);
    return d;
}

std::vector<TInfoSearchRow> SearchItemInfo(TDMS& Cache, TInfoSearchBy By, const std::string& Text, TInfoFilter Filter,
                                           const std::string& FilterEntry) {
    // A column name cannot be a bound parameter, so it is chosen from fixed names here; what the
    // user typed reaches the query only as bound values.
    const char* column = By == TInfoSearchBy::Code ? "PLU_NUM" : By == TInfoSearchBy::Style ? "StockCode" : "Caption";
    std::vector<std::string> words;
    std::string rest = Text;
    // Cuts the text at blanks; the empty pieces between repeated blanks are dropped. With no words
    // left the search has no text condition and returns every item the filter allows.
    for (size_t p = 0; p < rest.size();) {
        const size_t q = rest.find(' ', p);
        const std::string w = rest.substr(p, q == std::string::npos ? q : q - p);
        if (!w.empty()) words.push_back(w);
        if (q == std::string::npos) break;
        p = q + 1;
    }
    std::string sql = "SELECT PLU_NUM, StockCode, Caption, DeptID, GroupID, Menu1, Menu2, QtyOnHand FROM PLU_Item WHERE 1";
    for (size_t i = 0; i < words.size(); ++i)
        sql += std::string(" AND ") + column + " LIKE :w" + std::to_string(i) + " ESCAPE '\\'";
    long long filter = -1;
    // Takes the part before the equals sign: "12=Drinks" gives "12". An entry without one is used
    // whole.
    const std::string number = FilterEntry.substr(0, FilterEntry.find('='));
    if (Filter != TInfoFilter::None && WholeNumberCode(number, filter) && filter != -1)
        sql += Filter == TInfoFilter::Department ? " AND DeptID = :f" : " AND GroupID = :f";
    else
        filter = -1;
    sql += " ORDER BY Caption, PLU_NUM";
    TSQLQuery q(Cache, sql);
    for (size_t i = 0; i < words.size(); ++i) q.ParamByName("w" + std::to_string(i), LikePattern(words[i], false));
    // The filter is anything but -1 exactly when ":f" was put into the SQL, which is why the
    // branch above resets it. The two conditions must change together.
    if (filter != -1) q.ParamByName("f", static_cast<int64_t>(filter));
    std::vector<TInfoSearchRow> rows;
    try {
        q.Open();
        for (; !q.Eof(); q.Next())
            rows.push_back({Trim(q.FieldText("PLU_NUM")), Trim(q.FieldText("StockCode")), q.FieldText("Caption"),
                            Trim(q.FieldText("Menu1")), Trim(q.FieldText("Menu2")), q.FieldText("QtyOnHand")});
    } catch (...) {
        q.Close();
        throw;
    }
    q.Close();
    return rows;
}

// ------------------------------------------------------------------ price levels

int TLevelChoice::Count() const {
    int n = 0;
    for (bool b : Offered) n += b;
    return n;
}

TLevelChoice ChoosePriceLevels(bool SaleHasLines, const std::array<std::string, 6>& LastLineNames,
                               const std::array<std::string, 6>& SetupNames,
                               const std::array<std::string, 6>& StoreNames) {
    TLevelChoice c;
    for (size_t i = 0; i < 6; ++i) c.Captions[i] = "Price Level " + std::to_string(i + 1);
    // Once the sale has lines, its last line decides: a level is offered only if that line names
    // it. The setup names merely caption the levels that are not offered.
    if (SaleHasLines) {
        for (size_t i = 0; i < 6; ++i) {
            c.Offered[i] = !IsBlank(LastLineNames[i]);
            c.Captions[i] = c.Offered[i] ? LastLineNames[i] : SetupNames[i];
        }
        return c;
    }
    // For an empty sale the store names decide. If none is set, all six levels are offered under
    // their default captions; if only 1 and 3 are named, just those two are.
    bool anyNamed = false;
    for (const auto& n : StoreNames) anyNamed = anyNamed || !IsBlank(n);
    for (size_t i = 0; i < 6; ++i) {
        c.Offered[i] = !anyNamed || !IsBlank(StoreNames[i]);
        if (anyNamed && c.Offered[i]) c.Captions[i] = StoreNames[i];
    }
    return c;
}

bool WholeNumberCode(const std::string& Code, long long& Value) {
    const std::string t = Trim(Code);
    // At most 17 characters, sign included, always fit a long long, so the conversion below cannot
    // overflow and throw. Value is left untouched whenever the answer is false.
    if (t.empty() || t.size() > 17) return false;
    size_t i = t[0] == '-' ? 1 : 0;
    // A minus sign alone is not a number. A leading plus is refused too, by the digit test below.
    if (i == t.size()) return false;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return false;
    Value = std::stoll(t);
    return true;
}

// ------------------------------------------------------------------ weight ticket

std::vector<std::string> WeightTicketLines(TDateTime Today, Currency Weight) {
    return {kSep + "T1" + FormatDateTime("dd/mm/yyyy", Today) + kSep + "T0",
            kSep + "T1Weight:" + FormatQty(Weight) + kSep + "T0"};
}

// ------------------------------------------------------------------ stock transfer

namespace {
// Hands each STORLIST record to Row and closes the table even when Row throws. Row has no way to
// end the scan early.
template <class F>
void ScanStoreList(const std::string& DataDir, F Row) {
    TDbfTable t;
    t.SetDatabaseName(DataDir);
    t.SetTableName("STORLIST.DBF");
    t.SetTranslateASCII(true);
    t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next()) Row(t);
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
}
} // namespace

std::vector<std::pair<std::string, std::string>> OtherStoreList(const std::string& DataDir, const std::string& ThisStore) {
    std::vector<std::pair<std::string, std::string>> rows;
    ScanStoreList(DataDir, [&](TDbfTable& t) {
        const std::string num = Trim(t.Fields(0).AsString());
        if (!SameText(num, ThisStore)) rows.emplace_back(num, Trim(t.Fields(1).AsString()));
    });
    return rows;
}

std::string StoreListName(const std::string& DataDir, const std::string& Number) {
    std::string name;
    ScanStoreList(DataDir, [&](TDbfTable& t) {
        // The scan runs on after a match, so the test for an empty name keeps the first non-blank
        // STORE_ID. The number is compared exactly, case included.
        if (name.empty() && Trim(t.FieldByName("STORENUM").AsString()) == Number)
            name = Trim(t.FieldByName("STORE_ID").AsString());
    });
    return name;
}

TTransfer BuildTransfer(TSell& Sale, const TTransferInput& In) {
    // A comma would add a field to the file line and a line end would break it in two. All lines
    // are checked before the first one is built.
    for (int i = 1; i <= Sale.ItemCount(); ++i)
        if (Sale.Line(i).CODE.find_first_of(",\r\n") != std::string::npos)
            throw EZelGeneralError("Item code \"" + Sale.Line(i).CODE + "\" cannot go into a transfer file");
    TTransfer t;
    auto& d = t.Docket;
    d.push_back(kSep + "B1Stock Transfer" + kSep + "B0");
    d.insert(d.end(), In.TillLine.begin(), In.TillLine.end());
    d.push_back("Clerk " + In.ClerkName);
    d.push_back(Format("From: %s", {In.SourceName.empty() ? In.SourceId : In.SourceId + " " + In.SourceName}));
    d.push_back(Format("To  : %s %s", {In.DestStore, In.DestName}));
    d.push_back("\r\nQty           Code        SRP       Cost");
    d.push_back(std::string(40, '-'));
    const std::string date = FormatDateTime("dd/mm/yyyy", In.Today);
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        TSellItem& l = Sale.Line(i);
        const Currency qty = l.Qty();
        const std::string code = Trim(l.CODE);
        // The widths 5, 19, 7 and 9 add up to the 40 columns of the dashed rule, and the total
        // line below does so with 30 and 10. The price is per unit but the cost is for the whole
        // quantity: 3 at a cost of 2.00 shows 6.00.
        d.push_back(Format("%5s%19s%7s%9s", {FormatQty(qty), code, FormatMoneyDec(l.UnitPrice(), true),
                                              FormatMoneyDec(qty * l.Cost, true)}));
        d.push_back(l.DESC);
        t.FileLines.push_back(In.SourceId + "," + In.DestStore + "," + code + "," + FormatQty(qty) + "," + date);
    }
    d.push_back(std::string(26, ' ') + std::string(14, '-'));
    // The total is asked from the sale, not summed from the rows printed above.
    d.push_back(Format("%30s%10s", {"Total", FormatMoneyDec(Sale.TotalCost(), true)}));
    d.push_back(std::string(26, ' ') + std::string(14, '-'));
    return t;
}

std::string WriteTransferFile(const std::string& Folder, const std::vector<std::string>& Lines, TDateTime Now) {
    std::string text;
    for (const auto& l : Lines) text += l + "\r\n";
    const std::string stamp = FormatDateTime("yyyymmdd-hhnnss", Now);
    std::string copy;
    // The stamp goes down to the second only, so a second transfer within that second finds the
    // name taken and gets "-1", the next one "-2". Earlier copies are not overwritten.
    for (int n = 0;; ++n) {
        copy = ResolveFileName(Folder, "TRANSFERS-" + stamp + (n ? "-" + std::to_string(n) : "") + ".ecr");
        if (!std::filesystem::exists(copy)) break;
    }
    // The dated copy first: a failure here leaves the last transfer file as it was.
    WriteFileAtomic(copy, text);
    WriteFileAtomic(ResolveFileName(Folder, "TRANSFERS.ecr"), text);
    return copy;
}

// ------------------------------------------------------------------ certificate

void WriteCertificateTable(const std::string& Folder, const std::string& Owner, const std::string& StockComment,
                           const std::string& Notes) {
    const std::string path = ResolveFileName(Folder, "CERTIFICATE.DBF");
    std::error_code ec;
    // The error is ignored because on a first run there is no old table to remove.
    std::filesystem::remove(path, ec);
    std::vector<TDbfFieldDef> defs;
    // Each entry reads name, type, length and decimals: OWNER is a text of 40 characters and
    // PLU_NOTES a memo.
    for (const char* d : {"OWNER;C;40;0", "STK_COMM;C;30;0", "PLU_NOTES;M;10;0", "NUMBER;C;12;0"})
        defs.push_back(TCrystalInvoice::FieldDef(d));
    TDbfTable::CreateTable(path, defs);
    TDbfTable t;
    t.SetDatabaseName(Folder);
    t.SetTableName(std::filesystem::path(path).filename().string());
    t.SetExclusive(true);
    t.Open();
    try {
        // typed at the counter: refused whole rather than cut by the fields
        TCheckedWrite w(t);
        w.Set("OWNER", "Owner's Name", Owner).Set("STK_COMM", "Stock comment", StockComment).Set("PLU_NOTES", "Notes", Notes);
        // Checked before Append, so a refused text does not leave a blank record behind.
        if (!w.Ok()) throw EFieldValue(w.Message());
        t.Append();
        w.Store();
        t.FieldByName("NUMBER").SetAsString("");
        t.Post();
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
}

bool EnsureCertificateTemplate(const std::string& ProgramFolder, const std::string& DataFolder) {
    namespace fs = std::filesystem;
    std::string local, shared;
    const bool haveLocal = FindFileNoCase(ProgramFolder, "CERTIFICATE.RPT", local);
    const bool haveShared = FindFileNoCase(DataFolder, "CERTIFICATE.RPT", shared);
    if (!haveShared) return haveLocal;
    // With no local copy there is no found path, so the target is named here. With one, equal file
    // times count as up to date and nothing is copied.
    if (!haveLocal) local = JoinPath(ProgramFolder, "CERTIFICATE.RPT");
    else if (fs::last_write_time(shared) <= fs::last_write_time(local)) return true;
    fs::copy_file(shared, local, fs::copy_options::overwrite_existing);
    return true;
}
