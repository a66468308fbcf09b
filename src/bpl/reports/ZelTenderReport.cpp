// Sales by tender, the unused-voucher list and the owing invoices of ZelBestWorst.h.
#include <algorithm>
#include <cmath>
#include <map>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelCashKept.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/reports/ZelBestWorst.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "common/Shares.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }
const std::string kRule(40, '-'), kSubRule = "                          --------------";

// Reached through here, a missing data module ends the report with a message instead of a null
// dereference further on.
TDM& Data() {
    if (!DM) throw EZelGeneralError("The sales records cannot be read: the data module is not open");
    return *DM;
}

// With no "=" find gives npos and substr returns the whole entry, so "12=Ann" and a bare "12" both
// give "12". After gives an empty text in that case.
std::string Before(const std::string& Entry) { return Entry.substr(0, Entry.find('=')); }
std::string After(const std::string& Entry) {
    const size_t eq = Entry.find('=');
    return eq == std::string::npos ? std::string() : Entry.substr(eq + 1);
}

// At most nine digits are taken, so N cannot overflow. "007" gives 7; an empty text, "0", "-3" and
// "1.5" are refused. N may hold a partial value after a refusal ("12x" leaves 12), so read it only
// when the result is true.
bool WholePositive(const std::string& Text, int64_t& N) {
    const std::string t = Trimmed(Text);
    if (t.empty() || t.size() > 9) return false;
    N = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        N = N * 10 + (c - '0');
    }
    return N != 0;
}

} // namespace

// ------------------------------------------------------------------------ sales by tender

std::vector<Currency> TTenderReport::Shares(Currency Amount, const std::vector<Currency>& LineTotals) {
    // Collect reads element i of the result as the share of line i, so the result must keep the
    // length and order of LineTotals.
    return ShareByWeight(Amount, LineTotals);
}

// K counts from 1, while the Cards array of an entry counts from 0; TextLines therefore passes k +
// 1. With no card settings, or a blank name, card 3 is labelled "Card 3".
std::string TTenderReport::CardLabel(int K) {
    const std::string name = Cards ? Trimmed(Cards->Items(K).Name()) : std::string();
    return name.empty() ? "Card " + std::to_string(K) : name;
}

// Makes an empty entry for every group or department, then walks the journal and splits the
// tenders of each sale over its lines, adding every share to the entry of the line's group or
// department. TextLines and WriteA4Tables read Entries, so this runs before them.
void TTenderReport::Collect() {
    TDM& dm = Data();
    Entries.clear();
    std::vector<std::string> names, numbers;
    if (Options.Groups)
        dm.AddGroups(names, &numbers);
    else
        dm.AddDepartments(names, &numbers);
    for (size_t i = 0; i < names.size(); ++i) Entries.push_back({numbers[i], names[i], {}, {}, {}, {}, {}});
    auto entryOf = [&](const std::string& Key) -> TTenderFigures* {
        // The comparison is on exact text, which is why line numbers are rewritten without leading
        // zeros below. The pointer stays valid because Entries does not grow during the walk.
        for (TTenderFigures& e : Entries)
            if (e.Number == Key) return &e;
        return nullptr;
    };
    const std::string clerk = Trimmed(Before(Options.ClerkEntry));
    // The whole part of a TDateTime is its day. Without the time of day both end days count in
    // full: an End of 45000.4 still takes in a sale at 45000.9.
    const double first = std::floor(Options.Start.Value), last = std::floor(Options.End.Value);

    TTableOnTag head(dm.tPosHead, "");
    // The lines must be in sale-number order: the walk finds a sale's first line by key and reads
    // on until the number changes.
    TTableOnTag lines(dm.tPosLine, "POSNUMLN");
    TDbfTable& h = dm.tPosHead;
    TDbfTable& l = dm.tPosLine;
    // The journal is in the order of ringing up: back from the end to the start date.
    for (h.Last(); !h.Bof(); h.Prior()) {
        const double day = std::floor(h.FieldByName("INVDATE").AsDateTime().Value);
        // This relies on dates rising with the record order: the first record before the start day
        // ends the walk, and older ones are not read. A record after the end day is merely
        // skipped, since the wanted ones still lie ahead.
        if (day < first) break;
        if (day > last || Trimmed(h.FieldByName("TR_TYPE").AsString()) != "PUR") continue;
        if (!Options.AllClerks && Trimmed(h.FieldByName("CLERK").AsString()) != clerk) continue;
        const std::string number = Trimmed(h.FieldByName("NUMBER").AsString());
        std::vector<Currency> totals, qtys;
        std::vector<std::string> keys;
        // A part-paid sale's record carries what it took when it ended; its part-payment
        // rows are every tender the sale was paid with.
        std::map<std::string, Currency> partPays;
        // The search takes the number as the field gives it, while the loop compares trimmed text.
        // A sale without lines leaves the lists empty and drops out at the zero-sum test.
        if (NtxFindKey(l, h.FieldByName("NUMBER").AsString(), false))
            for (; !l.Eof() && Trimmed(l.FieldByName("TRSNUM").AsString()) == number; l.Next()) {
                // Rows of the same tender add up under the sale-record column they stand for, so
                // two cash part payments become one cash amount.
                if (Trimmed(l.FieldByName("PSTATUS").AsString()) == "PP")
                    partPays[PartPayHeadColumn(l.FieldByName("CODE").AsString())] += l.FieldByName("PRICE").AsCurrency();
                totals.push_back(l.FieldByName("LINETOT").AsCurrency());
                qtys.push_back(l.FieldByName("QTY").AsCurrency());
                int64_t key = 0;
                const std::string raw = Trimmed(l.FieldByName(Options.Groups ? "GROUP" : "DEPT").AsString());
                // "007" becomes "7" to match an entry's number; a text that is no whole positive
                // number is kept as it stands.
                keys.push_back(WholePositive(raw, key) ? std::to_string(key) : raw);
            }
        Currency sum;
        for (Currency t : totals) sum += t;
        // Line totals adding to 0, such as 5.00 and -5.00, give no weights to share by, so the
        // whole sale is left out, its quantities too.
        if (sum.IsZero()) continue;
        const bool partPaid = !partPays.empty();
        // For a part-paid sale the tender columns come from its part-payment rows, and a tender
        // without a row counts as 0. Other columns come from the sale record; one the table lacks
        // also counts as 0.
        auto amount = [&](const std::string& Field) {
            if (partPaid && IsPartPayHeadColumn(Field)) return partPays[Field];
            TDbfField* f = h.FindField(Field);
            return f ? f->AsCurrency() : Currency();
        };
        // The line totals serve as weights; the amount shared is the one on the sale record. An
        // INVTOTAL of 9.00 over lines of 6.00 and 4.00 gives 5.40 and 3.60.
        const std::vector<Currency> total = Shares(amount("INVTOTAL"), totals);
        // CashKept works from the sale record, which for a part-paid sale lacks the earlier
        // payments, so cash is there taken from the rows less the cash paid out.
        const std::vector<Currency> cash = Shares(partPaid ? amount("CASH_AMT") - amount("CASHOUT") : CashKept(h), totals);
        const std::vector<Currency> cheque = Shares(amount("CHQ_AMT"), totals);
        std::vector<std::vector<Currency>> cards;
        for (int k = 1; k <= 6; ++k) cards.push_back(Shares(amount("CCARD" + std::to_string(k) + "_AMT"), totals));
        for (size_t i = 0; i < keys.size(); ++i) {
            TTenderFigures* e = entryOf(keys[i]);
            // A line whose group or department is not listed drops out with its shares, so the
            // entries can add up to less than the sales.
            if (!e) continue;
            e->Total += total[i];
            e->Cash += cash[i];
            e->Cheque += cheque[i];
            for (int k = 0; k < 6; ++k) e->Cards[k] += cards[static_cast<size_t>(k)][i];
            e->Qty += qtys[i];
        }
    }
}

std::vector<std::string> TTenderReport::TextLines() const {
    std::vector<std::string> out;
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, "B1" would be read as part of the character code.
    out.push_back("\xA6" "B1  Sales by Tender\xA6" "B0\r\n");
    out.push_back(Options.AllClerks ? std::string("All Clerks\r\n") : "Clerk: " + After(Options.ClerkEntry) + "\r\n");
    out.push_back(Format("Date range: %s - %s\r\n",
                         {FormatDateTime("dd/mm/yyyy", Options.Start), FormatDateTime("dd/mm/yyyy", Options.End)}));
    Currency grand;
    for (const TTenderFigures& e : Entries) {
        int64_t n = 0;
        // An entry without a whole positive number is treated as a heading: its name and a blank
        // line, with no figures and nothing added to the grand total.
        if (!WholePositive(e.Number, n)) {
            out.push_back(e.Name);
            out.push_back("");
            continue;
        }
        if (e.Total.IsZero()) continue;
        grand += e.Total;
        out.push_back(Format("\xA6" "B1%d - %s\xA6" "B0", {n, Trimmed(e.Name)}));
        auto line = [&](const std::string& Label, Currency Amount) {
            if (!Amount.IsZero()) out.push_back(Format("%-30s%10.2f", {Label, Amount}));
        };
        line("Cash", e.Cash);
        line("Cheque", e.Cheque);
        for (int k = 0; k < 6; ++k) line(CardLabel(k + 1), e.Cards[k]);
        out.push_back(kSubRule);
        // Ten characters of label and 30 of amount end in column 40, as the tender lines do with
        // 30 and 10 and the grand total with 12 and 28. Keep the sums equal when changing a width.
        out.push_back(Format("Total     %30.2f", {e.Total}));
        out.push_back("");
    }
    out.push_back(Format("Grand Total %28.2f\r\n", {grand}));
    return out;
}

// Writes the figures Collect left in Entries to two tables: REPORT1.DBF gets one row with the
// clerk and date range, report.dbf one row for each entry that has a number and a total other than
// 0.
void TTenderReport::WriteA4Tables() const {
    TCrystalInvoice& crystal = CrystalInvoice();
    {
        TDbfTable h;
        h.SetTableName("REPORT1.DBF");
        crystal.RecreateReportTable({"RPTCLERK;C;16;0", "CLERK;C;16;0", "S_DATE;D;8;0", "E_DATE;D;8;0"}, h);
        h.Append();
        h.FieldByName("RPTCLERK").SetAsString(Clerk ? Clerk->ClerkNumber() : std::string());
        if (!Options.AllClerks) h.FieldByName("CLERK").SetAsString(Options.ClerkEntry);
        h.FieldByName("S_DATE").SetAsDateTime(Options.Start);
        h.FieldByName("E_DATE").SetAsDateTime(Options.End);
        h.Post();
        h.Close();
    }
    TDbfTable d;
    d.SetTableName("report.dbf");
    crystal.RecreateReportTable({"DEPTNAME;C;20;0", "DEPTNUMBER;C;5;0", "DOLLARS;N;10;2", "QTY;N;10;2", "GLACCOUNT;C;10;0",
                                 "GLACCOUNT2;C;10;0", "PCGROUP;C;20;0", "CASH;N;10;2", "CCARD1;N;10;2", "CCARD2;N;10;2",
                                 "CCARD3;N;10;2", "CCARD4;N;10;2", "CCARD5;N;10;2", "CCARD6;N;10;2", "DEBTORS;N;10;2",
                                 "FSDOLLARS;N;10;2", "CHEQUE;N;10;2", "DATE;D;8;0"},
                                d);
    // The general-ledger fields of each listed entry, read from its running-total row.
    struct TGl {
        std::string Categ, Number, Gl1, Gl2, PcGroup;
    };
    std::vector<TGl> gl;
    {
        TDMTable& t = Data().tTrSum;
        // The table is closed again only if it was opened here, also after an exception, so other
        // users find it open or closed as before. One already open is left standing at its end.
        const bool opened = !t.Active();
        if (opened) t.Open();
        try {
            for (t.First(); !t.Eof(); t.Next()) {
                auto text = [&t](const char* Field) {
                    TDbfField* f = t.FindField(Field);
                    return f ? Trimmed(f->AsString()) : std::string();
                };
                gl.push_back({text("CATEG"), text("NUMBR"), text("GLACCT1"), text("GLACCT2"), text("PCGROUP")});
            }
        } catch (...) {
            if (opened) t.Close();
            throw;
        }
        if (opened) t.Close();
    }
    // Running-total rows of category 8 belong to groups, those of category 1 to departments. The
    // same number can occur in both, so the look-up needs the category as well.
    const std::string categ = Options.Groups ? "8" : "1";
    for (const TTenderFigures& e : Entries) {
        int64_t n = 0;
        if (!WholePositive(e.Number, n) || e.Total.IsZero()) continue;
        // Numbers are compared by value, so a stored "007" matches entry 7. The first match
        // counts; without one the ledger fields stay unset.
        const auto row = std::find_if(gl.begin(), gl.end(), [&](const TGl& g) {
            int64_t m = 0;
            return g.Categ == categ && WholePositive(g.Number, m) && m == n;
        });
        d.Append();
        d.FieldByName("DEPTNAME").SetAsString(Trimmed(e.Name));
        d.FieldByName("DEPTNUMBER").SetAsString(std::to_string(n));
        d.FieldByName("DOLLARS").SetAsCurrency(e.Total);
        d.FieldByName("QTY").SetAsCurrency(e.Qty);
        if (row != gl.end()) {
            d.FieldByName("GLACCOUNT").SetAsString(row->Gl1);
            d.FieldByName("GLACCOUNT2").SetAsString(row->Gl2);
            d.FieldByName("PCGROUP").SetAsString(row->PcGroup);
        }
        d.FieldByName("CASH").SetAsCurrency(e.Cash);
        for (int k = 0; k < 6; ++k) d.FieldByName("CCARD" + std::to_string(k + 1)).SetAsCurrency(e.Cards[k]);
        // Collect gathers no figures for these two columns, so they are written as 0.
        d.FieldByName("DEBTORS").SetAsCurrency(Currency());
        d.FieldByName("FSDOLLARS").SetAsCurrency(Currency());
        d.FieldByName("CHEQUE").SetAsCurrency(e.Cheque);
        // This is the day the report is run; the range it covers stands in REPORT1.DBF.
        d.FieldByName("DATE").SetAsDateTime(TDateTime(std::floor(TClock::Now().Value)));
        d.Post();
    }
    d.Close();
}

// ------------------------------------------------------------------------ vouchers, owing

std::vector<std::string> UnusedVoucherLines(const std::vector<std::string>& Reply) {
    auto starts = [](const std::string& Line, std::string_view Prefix) { return Line.rfind(Prefix, 0) == 0; };
    const auto data = std::find_if(Reply.begin(), Reply.end(), [&](const std::string& l) { return starts(l, "DATA"); });
    const auto end = std::find_if(Reply.begin(), Reply.end(), [&](const std::string& l) { return starts(l, "\xA6" "DATA"); });
    if (data == Reply.end() || end == Reply.end() || end < data) throw EZelGeneralError("Malformed server response");
    std::vector<std::string> out{"\xA6" "B1Unused Vouchers\xA6" "B0", Format("%10s%20s%10s", {"Sell Date", "Number", "Unused $"}),
                                 kRule};
    for (auto it = data + 1; it != end; ++it) {
        std::string rest = *it, fields[3];
        // Cuts off one field per turn at the \xA6 mark: "a\xA6" "b7\xA6" "5.00" gives "A", "B7"
        // and "5.00". Missing fields come out empty, and anything after the third is ignored.
        for (std::string& f : fields) {
            const size_t sep = rest.find('\xA6');
            f = Trimmed(rest.substr(0, sep));
            std::transform(f.begin(), f.end(), f.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
            rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
        }
        out.push_back(Format("%10s%20s%10s", {fields[0], fields[1], fields[2]}));
    }
    return out;
}

// Walks the owing invoices customer by customer. On A4 the rows go to report.dbf and the returned
// list is empty; otherwise the list holds the printed lines.
std::vector<std::string> InvoicesOwingLines(const TOwingOptions& Options) {
    TDM& dm = Data();
    std::vector<std::string> out{"\xA6" "B1Invoices Owing\xA6" "B0", kRule};
    TDbfTable report;
    if (Options.A4) {
        report.SetTableName("report.dbf");
        CrystalInvoice().RecreateReportTable({"code;C;16;0", "name;C;50;0", "qty;N;12;3", "dollar;N;12;3", "level;N;4;0"}, report);
    }
    // A heading row (level 0) leaves the money blank.
    auto addRow = [&](const std::string& Code, const std::string& Name, Currency Dollar, int Level) {
        report.Append();
        report.FieldByName("code").SetAsString(Code);
        report.FieldByName("name").SetAsString(Name);
        if (Level > 0) report.FieldByName("dollar").SetAsCurrency(Dollar);
        report.FieldByName("level").SetAsInteger(Level);
        report.Post();
    };
    // The customer's name from the debtor table: cname and tname, else the account itself.
    auto customerName = [&](const std::string& Account) {
        TDMTable& d = dm.tDebtorsLocal;
        const bool opened = !d.Active();
        std::string name;
        try {
            if (opened) d.Open();
            for (d.First(); !d.Eof(); d.Next())
                if (Trimmed(d.FieldByName("ACCOUNTNUM").AsString()) == Account) {
                    name = Trimmed(Trimmed(d.FieldByName("CNAME").AsString()) + " " + Trimmed(d.FieldByName("TNAME").AsString()));
                    break;
                }
        } catch (const std::exception&) {
            // A debtor table that cannot be opened or read costs the name, not the report: the
            // account is shown instead.
            name.clear();
        }
        if (opened && d.Active()) d.Close();
        return name.empty() ? Account : name;
    };
    const std::string want = Trimmed(Options.Customer);
    // A new heading starts whenever the account changes, so this order has to keep the invoices of
    // one customer together.
    TTableOnTag head(dm.tInvHead, "ALLOWING");
    TTableOnTag lines(dm.tInvLine, "INVNUMLN");
    TDbfTable& h = dm.tInvHead;
    TDbfTable& l = dm.tInvLine;
    std::string customer;
    bool listed = false;
    int count = 0;
    Currency sum, grand;
    // Closes the customer just listed and carries the sum into the grand total. It runs at each
    // change of customer and once after the walk; with nothing listed it does nothing and the
    // total stays 0.
    auto subtotal = [&] {
        if (!listed) return;
        out.push_back(kSubRule);
        out.push_back(Format("%30d%10s", {count, FormatMoney(sum, true)}));
        grand += sum;
    };
    for (h.First(); !h.Eof(); h.Next()) {
        const std::string account = Trimmed(h.FieldByName("CUSTOMER").AsString());
        const Currency owing = h.FieldByName("OWING").AsCurrency();
        if (owing.IsZero()) continue;   // the order lists invoices with money owing
        if (!want.empty() && account != want) continue;
        const std::string number = Trimmed(h.FieldByName("NUMBER").AsString());
        const std::string type = Trimmed(h.FieldByName("TR_TYPE").AsString());
        // The listed flag gives the first invoice its heading even when its account is blank and
        // so equals the initial customer text.
        if (!listed || account != customer) {
            const std::string name = customerName(account);
            if (Options.A4) {
                addRow(account, name, Currency(), 0);
            } else {
                // This must come before count and sum are reset below, or the previous customer's
                // subtotal would be lost.
                subtotal();
                out.push_back("\xA6" "B1Customer - " + name + "\xA6" "B0");
                out.push_back(kRule);
            }
            count = 0;
            sum = Currency();
            customer = account;
            listed = true;
        }
        if (Options.A4) {
            addRow(number, customerName(account), type == "INV" ? owing : -owing, 1);
        } else {
            out.push_back(Format("%10s%4s%16s%10s", {FormatDateTime("dd/mm/yyyy", h.FieldByName("INVDATE").AsDateTime()), type,
                                                     number, FormatMoney(owing, true)}));
            if (Options.Itemise && NtxFindKey(l, h.FieldByName("NUMBER").AsString(), false))
                for (; !l.Eof() && Trimmed(l.FieldByName("INVNUM").AsString()) == number; l.Next()) {
                    const std::string desc = Trimmed(l.FieldByName("DESC").AsString());
                    // The description is cut to its column's 22 characters; a longer one would
                    // push quantity and price to the right.
                    out.push_back(Format("%2s%22s%7s%9s", {"", desc.substr(0, std::min<size_t>(22, desc.size())),
                                                           Format("%g", {l.FieldByName("QTY").AsCurrency()}),
                                                           FormatMoney(l.FieldByName("PRICE").AsCurrency(), true)}));
                }
        }
        ++count;
        // Any type other than INV counts against the customer: an INV of 50.00 and another type of
        // 20.00 make 30.00. The text line shows that 20.00 as stored, with its type beside it,
        // while the A4 row carries -20.00.
        sum += type == "INV" ? owing : -owing;
    }
    if (Options.A4) {
        report.Close();
        return {};
    }
    subtotal();
    out.push_back(Format("\r\n%30s%10s", {"Total", FormatMoney(grand, true)}));
    return out;
}
