// Item and stock period sales of a sale's lines, their department, group, discount-key,
// offer and export rows, the warranty register, and the POSLINE rows: all collected into
// the sale's posting (nothing is written here).
#include <algorithm>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/link/ZelRequest.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// Indexed by month number less one to build the stock field names: month 3 gives NSOLDMART.
const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Changes only the bytes a to z, so accented characters and the length stay as they were.
std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool Has(const std::string& s, char c) { return s.find(c) != std::string::npos; }

// Row keys for departments and groups: 7 becomes "07" and 12 stays "12". Negative numbers and
// those above 99 pass through unpadded.
std::string TwoDigits(int n) { return n <= 9 && n >= 0 ? "0" + std::to_string(n) : std::to_string(n); }

// Adds the same amount to the four running period fields of one prefix. A zero adds no field at
// all, which lets PostSaleItem drop a step that has nothing to post.
void AddPeriods(TPostStep& s, const std::string& prefix, Currency v) {
    if (v.IsZero()) return;
    for (const char* p : {"YTD", "MTD", "WTD", "YES"}) s.Fields.push_back({'+', prefix + p, v.ToString(4)});
}

// The linked function, when set, wins over the DiscountKeys list, which is numbered from 1. A
// blank result falls back to the key number, so key 3 becomes "Discount 3".
std::string DiscountKeyName(int Key) {
    std::string name;
    if (FinaliseLinks.DiscountKeyName) name = FinaliseLinks.DiscountKeyName(Key);
    else if (DiscountKeys && Key >= 1 && Key <= DiscountKeys->Count()) name = DiscountKeys->Items(Key).Name();
    // A key without a set-up row (or a name) still names its row on the reports.
    if (!CalcTrim(name).empty()) return name;
    return Key == 0 ? "Discount" : "Discount " + std::to_string(Key);
}

// The accumulators count only the lines whose item was found.
void AddLineSums(TSaleSums& Sums, Currency Qty, Currency Unit, bool Found) {
    if (!Found) return;
    // Refund lines carry a negative quantity, so both refund sums grow downwards: -2 at 5.00 adds
    // -10.00 to RefundValue and -2 to RefundQty.
    if (Qty > Currency()) {
        Sums.GrossValue += Qty * Unit;
        Sums.SoldQty += Qty;
    } else {
        Sums.RefundValue += Qty * Unit;
        Sums.RefundQty += Qty;
    }
}

} // namespace

void TCalc::UpdatePurchaseItemHistory(TSell& Sale, TSalePosting& Posting) {
    TPosGlobals& g = CalcHub();
    TDM& dm = CalcData();
    const std::string store = CalcStoreNumber();
    {
        TSell scratch;
        // The package price is spread over a copy, because the POSLINE rows further down must
        // still show the lines of the sale as they were rung up.
        Sale.CopyTo(scratch);
        if (scratch.HasPackageItems()) scratch.SpreadPackagePrices();
        // PostSaleItem seeks in both tables without choosing a tag itself, so these two must be in
        // place before the loop and stay until it ends.
        TTableOnTag plu(dm.tPLU_, "PLNUL" + store);
        TTableOnTag stock(dm.tStock, "STCOD" + store.substr(0, 2) + "_");
        for (int i = 1; i <= scratch.ItemCount(); ++i) {
            TSellItem& line = scratch.Line(i);
            const Currency gross = line.UnitPrice() * line.Qty();
            // The discount keeps the sign of the line: 2 at 10.00 sold for 18.00 gives 2.00, and
            // the refund of the same goods gives -2.00. At 22.00 the result would be -2.00 against
            // a positive gross, so it is set to zero.
            Currency discount = gross - line.LINETOT;
            // Only a real reduction is a discount: a line dearer than its price (a
            // surcharge day) gives none.
            if (gross.IsZero() || (discount < Currency()) != (gross < Currency())) discount = Currency();
            g.nDiscAmt += discount;
            PostSaleItem(line, PadLeft(CalcTrim(line.CODE), 16), discount, Posting);
        }
    }
    // Without Records the totals and item steps above are still collected; only the detail rows,
    // here and in the warranty register, are left out.
    if (!Posting.Records) return;
    // The POSLINE rows of the sale: every line with a code, then the part payments.
    TDMTable& pl = dm.tPosLine;
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        TSellItem& line = Sale.Line(i);
        if (line.CODE.empty()) continue;
        Posting.Lines.push_back(CaptureAppend(pl, "POSNUMLN", "TRSNUM", [&](TDbfTable& t) { WritePosLine(line, t); }));
    }
    for (int i = 1; i <= Sale.PartPayCount; ++i) {
        const TIPartPay& pp = Sale.PartPay(i);
        Posting.Lines.push_back(CaptureAppend(pl, "POSNUMLN", "TRSNUM", [&](TDbfTable& t) {
            t.FieldByName("CODE").SetAsString(pp.CODE);
            t.FieldByName("TRSNUM").SetAsString(g.TransNum());
            t.FieldByName("DESC").SetAsString(pp.DESC);
            t.FieldByName("PRICE").SetAsCurrency(pp.Amount);
            t.FieldByName("STORENUM").SetAsString(store);
            t.FieldByName("TERMINAL").SetAsString(g.TerminalID);
            t.FieldByName("CLERK").SetAsString(pp.CLERK);
            t.FieldByName("TIME").SetAsString(pp.TIME);
            // Part payments share the POSLINE table with the item lines; this status tells them
            // apart.
            t.FieldByName("PSTATUS").SetAsString("PP");
        }));
    }
}

// Collects all the steps of one line. The order matters: department and group rows and DeptQty
// come before the item is looked up, so they count even for an unknown code, while everything
// after the lookup needs the item's record.
void TCalc::PostSaleItem(TSellItem& Line, const std::string& Code, Currency Discount, TSalePosting& Posting) {
    TPosGlobals& g = CalcHub();
    TDM& dm = CalcData();
    const TFinaliseSettings settings = FinaliseSettings();
    const Currency qty = Line.Qty();
    const Currency unit = Line.UnitPrice();
    TPostingPlan& plan = Posting.Totals;

    // 1-2. Non-sales lines tell the shopper server of a sold voucher; the others go to their
    // department and group rows.
    if (Has(Line.PSTATUS, 'N')) {
        // The voucher goes to the shopper server only when the shop does not keep its shoppers
        // locally and the line has a voucher number.
        if (!settings.ShopLocal && !CalcTrim(Line.VOUCHNUM).empty())
            Posting.ShopperLines.push_back(RequestLine({"VOUCHER", "ADD", Line.VOUCHNUM, ShopperMoneyText(Line.LINETOT),
                                                        CalcTrim(settings.StoreID) + CalcTrim(g.TransNum())}));
    } else {
        const std::string dept = TwoDigits(Line.DEPT), group = TwoDigits(Line.GROUP);
        plan.Add("1", dept, "", qty, Line.LINETOT, Line.GetGST(0)).DescripIfNew = "Department " + dept;
        plan.Add("8", group, "", qty, Line.LINETOT, Line.GetGST(0)).DescripIfNew = "Group " + group;
    }
    // 3.
    FSums.DeptQty += qty;

    // 4. The item.
    TDMTable& plu = dm.tPLU_;
    TDMTable& stock = dm.tStock;
    const std::string code = Upper(Code);
    const std::string codeTrim = CalcTrim(code);
    auto pluNum = [&] { return CalcTrim(Upper(plu.FieldByName("PLU_NUM").AsString())); };
    // a prefix seek: the item tags are PLU_NUM alone or PLU_NUM+PSTATUS
    if (codeTrim.empty() || !NtxFindKey(plu, code, false) || pluNum() != codeTrim) {
        AddLineSums(FSums, qty, unit, false);
        return;
    }
    // Besides answering, this leaves the stock table on the record found. The reads of UNITSRATIO,
    // AVGCOST and STKSTATUS that follow a true result depend on that position.
    auto stockOf = [&](const std::string& stokcode) {
        return !CalcTrim(stokcode).empty() && NtxFindKey(stock, PadRight(stokcode, 16), true) &&
               stock.FieldByName("STOKCODE").AsString() == stokcode;
    };

    // 5. Cost of an item made of components.
    Currency componentCost;
    // Adds up what the '#' records cost for one sale of the '!' item. A component with average
    // cost 12.00, 2 per sale and a ratio of 24 adds 1.00; a ratio of zero is taken as no
    // conversion. The sum is needed in advance, since step 6 divides the line total by it.
    if (Has(plu.FieldByName("PSTATUS").AsString(), '!')) {
        const uint32_t start = plu.RecNo();
        for (; !plu.Eof() && pluNum() == codeTrim; plu.Next()) {
            if (!Has(plu.FieldByName("PSTATUS").AsString(), '#')) continue;
            if (!stockOf(plu.FieldByName("STOKCODE").AsString())) continue;
            Currency perSale = plu.FieldByName("QTYPERSALE").AsCurrency();
            Currency ratio = stock.FieldByName("UNITSRATIO").AsCurrency();
            Currency avg = stock.FieldByName("AVGCOST").AsCurrency();
            componentCost += ratio.IsZero() ? avg * perSale : avg * perSale / ratio;
        }
        // The loop above has left the table beyond the item, so it goes back to the exact record
        // where the walk in step 6 must begin.
        NtxFindKey(plu, code, false);
        if (plu.RecNo() != start) plu.GoTo(start);
    }

    // 6. Walk the item's records.
    const TDateTime today = TClock::Now();
    const TDateParts d = DecodeDate(today);
    // Day 17 with DayOfWeek 3 gives 21 / 7 = 3. The first days of a month can give 0, as day 1
    // with DayOfWeek 7 does, and then no DSALEP_WK field is posted.
    const int week = (d.Day - DayOfWeek(today) + 7) / 7;
    // The sale's own date picks only the NSOLD month; the week number and LASTSOLD go by today.
    const TDateParts sold = DecodeDate(g.When().IsEmpty() ? today : g.When());
    // An ordinary item takes one pass. An item with '!' goes on through the '#' records that
    // directly follow it under the same number.
    for (;;) {
        const std::string pstatus = plu.FieldByName("PSTATUS").AsString();
        const std::string stokcode = plu.FieldByName("STOKCODE").AsString();
        const Currency perSale = plu.FieldByName("QTYPERSALE").AsCurrency();
        const bool match = stockOf(stokcode);
        Currency ratio, avg;
        if (match) {
            ratio = stock.FieldByName("UNITSRATIO").AsCurrency();
            avg = stock.FieldByName("AVGCOST").AsCurrency();
        }
        TPostStep item;
        item.Kind = TPostKind::Add;
        item.Table = plu.Name();
        item.RecNo = plu.RecNo();
        item.KeyField = "PLU_NUM";
        item.Key = plu.FieldByName("PLU_NUM").AsString();
        item.Queueable = true;
        Currency cost;
        if (match) {
            cost = avg * qty * perSale;
            if (!ratio.IsZero()) cost = cost / ratio;
            AddPeriods(item, "DCOSTP_", cost);
        } else if (Has(pstatus, '!')) {
            AddPeriods(item, "DCOSTP_", qty * componentCost);
        }
        Currency r = Line.LINETOT;
        // A component gets the part of the line total that matches its part of the cost: with 3.00
        // of a total cost of 4.00, a line of 10.00 gives it 7.50. Without a ratio or a total cost
        // there is nothing to divide by, and it gets zero.
        if (Has(pstatus, '#'))
            r = (!ratio.IsZero() && !componentCost.IsZero()) ? Line.LINETOT * (avg * perSale / ratio) / componentCost : Currency();
        AddPeriods(item, "DSALEP_", r);
        if (week >= 1 && week <= 5 && !r.IsZero()) item.Fields.push_back({'+', "DSALEP_WK" + std::to_string(week), r.ToString(4)});
        AddPeriods(item, "QSALEP_", qty);
        // Countdown items leave the quantity on hand alone. The sign is turned, so a refund puts
        // its goods back.
        if (!plu.FieldByName("COUNTDOWN").AsBoolean() && !qty.IsZero())
            item.Fields.push_back({settings.OnHandBelowZero ? '+' : 'h', "PQTYONHAND", (-qty).ToString(4)});
        if (!item.Fields.empty()) Posting.Items.push_back(std::move(item));

        if (!CalcTrim(stokcode).empty() && match) {
            TPostStep st;
            st.Kind = TPostKind::Add;
            st.Table = stock.Name();
            st.RecNo = stock.RecNo();
            st.KeyField = "STOKCODE";
            st.Key = stokcode;
            st.Queueable = true;
            TDbfField* status = stock.FindField("STKSTATUS");
            // TOTALSTOCK moves by quantity times QTYPERSALE, before the ratio is applied, while
            // QSALES_ and NSOLD take the converted units: 3 sold at 2 per sale takes off 6, and
            // with a ratio of 24 counts as 0.25. A table without STKSTATUS is treated as normal
            // stock.
            if (!(status && Has(status->AsString(), 'N')) && !(qty * perSale).IsZero())
                st.Fields.push_back({'+', "TOTALSTOCK", (-(qty * perSale)).ToString(4)});
            AddPeriods(st, "DSALES_", Line.LINETOT);
            AddPeriods(st, "DCOSTS_", cost);
            Currency units = ratio.IsZero() ? Currency() : qty * perSale / ratio;
            AddPeriods(st, "QSALES_", units);
            if (!units.IsZero())
                st.Fields.push_back({'+', std::string("NSOLD") + kMonths[sold.Month - 1] + "T", units.ToString(4)});
            // Set even when all amounts are zero, so this step always has a field and needs no
            // test for being empty.
            st.Fields.push_back({'=', "LASTSOLD", DateToDbf(today)});
            Posting.Items.push_back(std::move(st));
        }
        // e. The next record of the same item, when it is one of its components.
        if (!Has(pstatus, '!') && !Has(pstatus, '#')) break;
        plu.Next();
        if (plu.Eof() || pluNum() != codeTrim || !Has(plu.FieldByName("PSTATUS").AsString(), '#')) break;
    }

    // 7.
    AddLineSums(FSums, qty, unit, true);
    // 8. The discount-key row, found or added with the key's name: a missing row never
    // passes the discount to the row after it.
    if (!Discount.IsZero()) {
        // Keys outside the range go to its nearest end: -3 counts as 0 and uses row 89, 14 counts
        // as 10.
        const int key = std::clamp(Line.DISCRATE, 0, 10);
        const std::string numbr = key == 0 ? "89" : std::to_string(TPosDiscount::RowNumber(key));
        plan.Add("3", numbr, "", qty, Discount).DescripIfNew = DiscountKeyName(key);
    }
    // 9. Offer row.
    if (!Line.OfferId.empty() && Line.OfferSaving > Currency()) {
        // The row number is built from the bytes of the id: "A" gives 65 and "AB" gives 65 * 256 +
        // 66 = 16706. The unsigned casts keep bytes above 127 from turning negative.
        int number = static_cast<unsigned char>(Line.OfferId[0]);
        if (Line.OfferId.size() == 2) number = number * 256 + static_cast<unsigned char>(Line.OfferId[1]);
        std::string name = FinaliseLinks.OfferName ? FinaliseLinks.OfferName(Line.OfferId)
                                                   : (Offers ? Offers->GetOfferName(Line.OfferId) : std::string());
        // The quantity is 1 whatever the line sold, so the row counts lines that had the offer.
        plan.Add("7", std::to_string(number), name, 1, Line.OfferSaving);
    }
    // 10. Export sale.
    if (CalcExportSale()) plan.Add("2", "16", "Export Sales", qty, Line.LINETOT);
    // 11. Warranty register.
    if (Posting.Records && (!CalcTrim(Line.W_USER1).empty() || !CalcTrim(Line.W_USER2).empty() || !CalcTrim(Line.W_PERIOD).empty())) {
        const std::string inv = CalcTrim(g.InvoiceNo).empty() ? g.TransNum() : g.InvoiceNo;
        // Price of a single unit after the line's percentage, not of the whole line: 80.00 with a
        // DISCOUNT of 25 gives 60.00.
        const Currency amount = unit * (Currency(100) - Line.DISCOUNT) / Currency(100);
        Posting.Items.push_back(CaptureAppend(dm.tSerials, "SERINNUM", "INV_NUM", [&](TDbfTable& t) {
            t.FieldByName("INV_NUM").SetAsString(inv);
            t.FieldByName("SER_DATE").SetAsDateTime(today);
            t.FieldByName("USERDEF1").SetAsString(Line.W_USER1);
            t.FieldByName("USERDEF2").SetAsString(Line.W_USER2);
            t.FieldByName("PRODCODE").SetAsString(Line.CODE);
            t.FieldByName("PRODDESC").SetAsString(Line.DESC);
            t.FieldByName("PERIOD").SetAsString(Line.W_PERIOD);
            t.FieldByName("AMOUNT").SetAsCurrency(RoundCurrency(amount, 2));
        }));
    }
}
