// Recalling recorded sales into the sale state, one record of each kind the journal holds:
// the mix the sale engine posts (mkstore's sales of a day), a sale paid in parts rung on the
// sales screen, and a room charge appended in its record layout. What each recall gives back
// is compared with what dbfread reads from POSHEAD, POSLINE, LAYBYHED and INVHEAD.
#include <map>
#include <sstream>

#include "JournalFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/shell/ZelMoney.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkSales.h"

using namespace journaltest;

namespace {

// H|number|type|invtotal|cash|cheque|card1..card6|voucher|shopper dollars|customer|debtor|order
// L|number (TRSNUM)|code|qty|price|status    Y|number|deposit    I|invoice number|orderno|accbal
const char* kJournal = R"PY(
import sys
from dbfread import DBF
folder = sys.argv[1]
def m(v): return '%.2f' % (v or 0)
for r in DBF(folder + '/POSHEAD.DBF', encoding='cp437'):
    print('|'.join(['H', r['NUMBER'], r['TR_TYPE'].strip(), m(r['INVTOTAL']), m(r['CASH_AMT']), m(r['CHQ_AMT'])]
                   + [m(r['CCARD%d_AMT' % n]) for n in range(1, 7)]
                   + [m(r['VOUCH_AMT']), m(r['FS_AMT']), r['CUSTOMER'].strip(), r['DEBTOR_ACC'].strip(),
                      r['ORDERNO'].strip()]))
for r in DBF(folder + '/POSLINE.DBF', encoding='cp437'):
    print('|'.join(['L', r['TRSNUM'], r['CODE'].strip(), '%.0f' % (r['QTY'] or 0), m(r['PRICE']),
                    r['PSTATUS'].strip()]))
for r in DBF(folder + '/LAYBYHED.DBF', encoding='cp437'):
    print('|'.join(['Y', r['NUMBER'], m((r['INVTOTAL'] or 0) - (r['OWING'] or 0))]))
for r in DBF(sys.argv[2], encoding='cp437'):
        print('|'.join(['I', r['NUMBER'].strip(), r['ORDERNO'].strip(), m(r['ACCBAL'])]))
)PY";

std::vector<std::string> Split(const std::string& Line) {
    std::vector<std::string> out;
    std::stringstream s(Line);
    for (std::string f; std::getline(s, f, '|');) out.push_back(f);
    if (!Line.empty() && Line.back() == '|') out.push_back("");
    return out;
}

struct TRecord {
    std::vector<std::string> head;   // the H fields
    std::vector<std::vector<std::string>> lines;
    std::string Type() const { return head[2]; }
    Currency Money(int Field) const { return Currency::Parse(head[Field]); }
    bool HasPart() const {
        for (const auto& l : lines)
            if (l[5] == "PP") return true;
        return false;
    }
};

struct JournalRecall : TJournalTerminal {
    std::vector<TRecord> records;
    std::map<std::string, std::string> deposits;
    std::map<std::string, std::pair<std::string, std::string>> invoices;   // by NUMBER: orderno, accbal

    void ReadJournal() {
        records.clear();
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kJournal, data, DM->tInvHead.FullPath()});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::map<std::string, size_t> byNumber;
        std::stringstream s(r.out);
        for (std::string line; std::getline(s, line);) {
            const std::vector<std::string> f = Split(line);
            if (f[0] == "H") {
                ASSERT_EQ(byNumber.count(f[1]), 0u) << "two records numbered " << f[1];
                byNumber[f[1]] = records.size();
                records.push_back({f, {}});
            } else if (f[0] == "L" && byNumber.count(f[1])) {
                records[byNumber[f[1]]].lines.push_back(f);
            } else if (f[0] == "Y") {
                deposits[f[1]] = f[2];
            } else if (f[0] == "I") {
                invoices[f[1]] = {f[2], f[3]};
            }
        }
    }
};

// Every record of the journal recalled: its tenders, lines and part payments, its shopper,
// and by kind the layby's deposit, the charge's debtor with its invoice and balance, and
// the room; each kind of the table is met at least once.
TEST_F(JournalRecall, EachKindOfRecordComesBackAsPosted) {
    OpenTerminal();
    mkstore::TSalesOptions sales;
    sales.Days = 1;
    sales.PerDay = 22;   // two rounds of the engine's whole mix
    sales.TermIds = {"001"};
    const mkstore::TSalesResult posted = mkstore::PostSales(data, sales);
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    ASSERT_EQ(posted.Sales, 22);
    // the screen's numbers follow the engine's
    ASSERT_TRUE(Hub().Tx("PEER\xA6SET\xA6GLOBAL\xA6TRANS\xA6=\xA6" "500", 3000, false));
    TakePartPayments();
    const std::string parts = Ring({"2"}, "1.00");
    ASSERT_EQ(CalcTrim(parts), "501");
    // a room charge, appended in the record layout its tender writes
    {
        TDMTable& h = DM->tPosHead;
        h.Open();
        h.Append();
        for (const auto& [f, v] : std::map<std::string, std::string>{
                 {"NUMBER", "      900"}, {"TR_TYPE", "RCH"}, {"DEBTOR_ACC", "101"}, {"INVTOTAL", "7.5"},
                 {"INVDATE", "20261214"}, {"TRN_TIME", "10:20"}, {"STORNUM", "100"}, {"TERMINAL", "001"}, {"CLERK", "2"}})
            h.FieldByName(f).SetAsString(v);
        h.Post();
        h.Close();
    }
    ASSERT_NO_FATAL_FAILURE(ReadJournal());

    struct TKind {
        const char* name;
        std::function<bool(const TRecord&)> is;
        int seen = 0;
    };
    std::vector<TKind> kinds = {
        {"cash with change", [](const TRecord& r) { return r.Type() == "PUR" && r.Money(4) > r.Money(3) && r.head[14].empty(); }},
        {"card", [](const TRecord& r) { return r.Money(6) != Currency(); }},
        {"cheque", [](const TRecord& r) { return r.Money(5) != Currency(); }},
        {"refund", [](const TRecord& r) { return r.Money(3) < Currency(); }},
        {"charge", [](const TRecord& r) { return r.Type() == "CHG"; }},
        {"layby", [](const TRecord& r) { return r.Type() == "LBY"; }},
        {"paid-out", [](const TRecord& r) { return r.Type() == "PO"; }},
        {"no-sale", [](const TRecord& r) { return r.Type() == "NS"; }},
        {"cancelled", [](const TRecord& r) { return r.Type() == "C"; }},
        {"deleted line", [](const TRecord& r) { return r.Type() == "DEL"; }},
        {"shopper", [](const TRecord& r) { return r.Type() == "PUR" && !r.head[14].empty(); }},
        {"part payments", [](const TRecord& r) { return r.HasPart(); }},
        {"room charge", [](const TRecord& r) { return r.Type() == "RCH"; }},
    };

    TDMTable& h = DM->tPosHead;
    TDMTable& l = DM->tejPosLine;
    h.Open();
    l.IndexName = "POSNUMLN";
    l.Open();
    for (const TRecord& r : records) {
        const std::string number = r.head[1];
        SCOPED_TRACE(number + " " + r.Type());
        for (TKind& k : kinds) k.seen += k.is(r);
        ASSERT_TRUE(h.Locate({"NUMBER"}, {number}));
        // each recall starts from an empty sale, as the sales screen's does
        SaleMoney->Clear();
        Shopper->SelectAccount("");
        Debtors->SelectAccount("");
        PosGlobals->InvoiceNo.clear();
        PosGlobals->RoomNo.clear();
        messages.clear();
        TfJournal::LoadSaleHeader(h);
        ASSERT_TRUE(NtxSetRange(l, number, number) || r.lines.empty());
        TfJournal::LoadSaleLines(l, 0);
        NtxClearRange(l);

        EXPECT_EQ(PosGlobals->TransNum(), number);
        EXPECT_EQ(PosGlobals->SaleType(), r.Type());
        const TPosMoney& m = *SaleMoney;
        // a layby's due is its deposit
        if (r.Type() == "LBY") EXPECT_EQ(m.GetTotalDue(), m.Deposit());
        else EXPECT_EQ(m.GetTotalDue() + m.GetCardSurchargeTotal(), r.Money(3));
        EXPECT_EQ(m.CashAmt(), r.Money(4));
        EXPECT_EQ(m.CheckAmt(), r.Money(5));
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(m.GetCardAmount(n), r.Money(5 + n)) << "card " << n;
        EXPECT_EQ(m.VouchAmt(), r.Money(12));
        EXPECT_EQ(m.FSAmt(), r.Money(13));
        std::vector<std::string> lines, partPays, wanted, wantedParts;
        for (const auto& f : r.lines)
            if (f[5] == "PP") wantedParts.push_back(f[2] + " " + f[4]);
            else wanted.push_back(f[2] + " " + f[3] + " " + f[4]);
        for (int i = 1; i <= Sale().ItemCount(); ++i)
            lines.push_back(CalcTrim(Sale().Line(i).CODE) + " " + Sale().Line(i).QTY.ToString(0) + " " +
                            Sale().Line(i).PRICE[0].ToString(2));
        for (int i = 1; i <= Sale().PartPayCount; ++i)
            partPays.push_back(CalcTrim(Sale().PartPay(i).CODE) + " " + Sale().PartPay(i).Amount.ToString(2));
        EXPECT_EQ(lines, wanted);
        EXPECT_EQ(partPays, wantedParts);
        EXPECT_EQ(Shopper->AccountNum, r.head[14]);
        if (r.Type() == "CHG") {
            EXPECT_EQ(CalcTrim(Debtors->AccountNum), r.head[15]);
            // the charge's invoice: INVHEAD by its number, the record's ORDERNO
            ASSERT_EQ(invoices.count(r.head[16]), 1u) << "no invoice " << r.head[16];
            EXPECT_EQ(CalcTrim(PosGlobals->InvoiceNo), invoices[r.head[16]].first);
            EXPECT_EQ(Debtors->InvoiceBalance, Currency::Parse(invoices[r.head[16]].second));
        } else {
            EXPECT_EQ(Debtors->AccountNum, "");
        }
        if (r.Type() == "LBY") {
            ASSERT_TRUE(deposits.count(number));
            EXPECT_EQ(m.Deposit(), Currency::Parse(deposits[number]));
            EXPECT_GT(m.Deposit(), Currency());
        }
        EXPECT_EQ(PosGlobals->RoomNo, r.Type() == "RCH" ? r.head[15] : "");
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    }
    l.Close();
    l.IndexName.clear();
    h.Close();
    Sale().Clear();
    SaleMoney->Clear();
    for (const TKind& k : kinds) EXPECT_GT(k.seen, 0) << k.name;
}

}  // namespace
