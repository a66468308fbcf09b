// Reprints from the electronic journal of a terminal started through the program's wiring:
// the viewer's Print button hands each record's printout to the store server's print queue
// on the program's own receipt printer; the jobs are compared with receipts worked by hand.
#include <QListWidget>
#include <QPushButton>

#include "JournalFixture.h"
// after the fixture: its money helper is the sales screen's
#include "bpl/data/ZelData.h"
#include "bpl/print/ReceiptStore.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/settings/ZelIni.h"

using namespace journaltest;

namespace {

struct JournalReprint : TJournalTerminal {
    void TearDown() override {
        if (LIni) {
            LIni->WriteIndexedString("Print", "Output", 1, "None");
            LIni->WriteIntSetting(58, 0);
            LIni->WriteBoolSetting(66, false);
        }
        TJournalTerminal::TearDown();
    }
    // The jobs handed to the print queue so far, in order.
    std::vector<std::string> Jobs() {
        std::vector<std::string> out;
        const std::string log = postest::ReadFile(peer->LogFile()), mark = "PRINT\xA6PRINT\xA6";
        for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const std::string name = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
            out.push_back(postest::ReadFile(JoinPath(JoinPath(data, "Print"), name)));
        }
        return out;
    }
    // A journal record of a kind no path on this screen posts, as the posting lays it out.
    void AppendHead(const std::map<std::string, std::string>& Fields) {
        TDMTable& h = DM->tPosHead;
        const bool was = h.Active();
        if (!was) h.Open();
        h.Append();
        h.FieldByName("INVDATE").SetAsString("20261214");
        h.FieldByName("TRN_TIME").SetAsString("10:15");
        h.FieldByName("STORNUM").SetAsString("100");
        h.FieldByName("TERMINAL").SetAsString("001");
        for (const auto& [f, v] : Fields) h.FieldByName(f).SetAsString(v);
        h.Post();
        if (!was) h.Close();
    }
    // Layby L500 of 01/12/2026: $120.00 with $10.91 GST, $80.00 owing; its one line.
    void Layby() {
        TDMTable& lay = DM->tLaybyHead;
        lay.Open();
        lay.Append();
        for (auto [f, v] : {std::pair{"NUMBER", "     L500"}, {"INVDATE", "20261201"}, {"INVTOTAL", "120"},
                            {"OWING", "80"}, {"GSTAMOUNT", "10.91"}, {"CLERK", "2"}, {"SALENUMBER", "1"}})
            lay.FieldByName(f).SetAsString(v);
        lay.Post();
        lay.Close();
        TDMTable& l = DM->tPosLine;
        l.Open();
        l.Append();
        for (auto [f, v] : {std::pair{"CODE", "96"}, {"TRSNUM", "     L500"}, {"DESC", "Kids bike"}, {"QTY", "1"},
                            {"PRICE", "120"}, {"LINETOT", "120"}, {"STAX", "1"}, {"LEVEL", "1"}, {"PRTPRICE", "T"}})
            l.FieldByName(f).SetAsString(v);
        l.Post();
        l.Close();
    }
};

// Each record kind reprinted with the Print button: the sale as a reprint of its receipt
// (with its warranty rows),
// the paid-out and the no-sale as their event dockets, the layby payment as its layby's
// receipt and the debtor payment as the debtor's receipt; a shopper-dollar deposit prints
// nothing and keeps the sale on the sales screen. A record of a clerk who is gone prints
// under the clerk signed on, and the clerk signed on stays.
TEST_F(JournalReprint, EachKindPrintsAsWorkedByHand) {
    OpenTerminal(true);
    // the sale's drawer opens on the receipt printer
    LIni->WriteIndexedString("Print", "Port", 20, "RECEIPT");
    Clerk->SignOn("2");
    const std::string sale = Ring({"1"}, "5.00");   // Flat White 4.50, 0.50 change
    Clerk->SignOn("2");
    // a sale of a Flat White and a Toast whose warranty register has two rows of the Flat
    // White: the first goes on its line, the second finds no line left without texts
    const std::string warranty = Ring({"1", "9"}, "11.00");
    Clerk->SignOn("2");
    {
        TDMTable& serials = DM->tSerials;
        serials.Open();
        for (const char* serial : {"SN-A", "SN-B"}) {
            serials.Append();
            for (auto [f, v] : {std::pair{"INV_NUM", warranty.c_str()}, {"PRODCODE", "1"}, {"USERDEF1", serial},
                                {"USERDEF2", "Cup"}, {"PERIOD", "12 months"}})
                serials.FieldByName(f).SetAsString(v);
            serials.Post();
        }
        serials.Close();
    }
    Calc->WriteDrawerEvent("PO", "      900", "Milk", C("10.00"));
    Calc->WriteDrawerEvent("NS", "      901", "Change for float", C("0"));
    Layby();
    AppendHead({{"NUMBER", "      902"}, {"TR_TYPE", "LPY"}, {"LAYBY_ACC", "     L500"}, {"INVTOTAL", "20"},
                {"CASH_AMT", "20"}, {"CLERK", "2"}});
    AppendHead({{"NUMBER", "      903"}, {"TR_TYPE", "PAY"}, {"DEBTOR_ACC", "1001"}, {"INVTOTAL", "50"},
                {"CASH_AMT", "50"}, {"CLERK", "1"}});
    AppendHead({{"NUMBER", "      904"}, {"TR_TYPE", "FSD"}, {"COMMENT", "1"}, {"INVTOTAL", "30"},
                {"CASH_AMT", "30"}, {"CLERK", "2"}});
    AppendHead({{"NUMBER", "      905"}, {"TR_TYPE", "NS"}, {"COMMENT", "Till check"}, {"CLERK", "77"}});
    LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    // an Ingenico terminal taking tips: the viewer offers them
    LIni->WriteIntSetting(58, 1);
    LIni->WriteBoolSetting(66, true);
    // reprinted a day later: each docket keeps the time of its record
    TClock::SetFixed(EncodeDateTime(2026, 12, 15, 16, 45));
    int newSales = 0;
    struct TCase {
        std::string number;
        const char* golden;   // nullptr: nothing printed
    };
    WithJournal([&](TfJournalView* f) {
        const auto newSale = f->NewSale;
        f->NewSale = [&] {
            ++newSales;
            newSale();
        };
        EXPECT_TRUE(f->btnIngTips->isVisible());
        GoTo(f, sale);
        Picture(f, "journal-reprint.png");
        for (const TCase& c : {TCase{sale, "journal-sale"}, TCase{warranty, "journal-warranty"}, TCase{"900", "journal-paid-out"},
                               TCase{"901", "journal-no-sale"}, TCase{"902", "journal-layby-payment"},
                               TCase{"903", "journal-debtor-payment"}, TCase{"904", nullptr},
                               TCase{"905", "journal-gone-clerk"}}) {
            SCOPED_TRACE(c.number);
            GoTo(f, c.number);
            ASSERT_EQ(CalcTrim(DM->tPosHead.FieldByName("NUMBER").AsString()), CalcTrim(c.number));
            const size_t before = Jobs().size();
            const int sales = newSales;
            messages.clear();
            if (c.golden) {
                ASSERT_TRUE(f->CM_Print->isEnabled());
                f->CM_Print->click();
                const auto jobs = Jobs();
                ASSERT_EQ(jobs.size(), before + 1) << ::testing::PrintToString(messages);
                EXPECT_TRUE(printtest::MatchesGolden(c.golden, jobs.back()));
                EXPECT_EQ(newSales, sales + 1);
            } else {
                EXPECT_FALSE(f->CM_Print->isEnabled());
                f->CM_PrintClick();
                EXPECT_EQ(Jobs().size(), before);
                EXPECT_EQ(newSales, sales);
            }
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
            EXPECT_EQ(CalcTrim(Clerk->ClerkNumber()), "2");
        }
    });
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("EJournal.CM_PrintClick - Old Clerk not found"),
              std::string::npos);
}

}  // namespace

namespace {

// A charge or payment whose debtor is gone, recalled after another debtor was current:
// the recall says so and carries no debtor on, and the payment's reprint prints nothing.
// A debtor found by its short name is carried on.
TEST_F(JournalReprint, ADebtorThatIsGoneIsSaidAndCarriedOnByNoOne) {
    OpenTerminal(true);
    LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    struct TCase {
        const char* number;
        const char* type;
        const char* account;
        std::vector<std::string> said;
        const char* carried;   // the debtor's short name afterwards
    };
    const std::vector<TCase> cases = {
        {"      910", "CHG", "9999", {"POS: Debtor 9999 not found"}, ""},
        {"      911", "PAY", "9999", {"POS: Debtor 9999 not found"}, ""},
        {"      912", "CHG", "ACME", {"POS: Can't find invoice "}, "ACME"},
    };
    for (const TCase& c : cases)
        AppendHead({{"NUMBER", c.number}, {"TR_TYPE", c.type}, {"DEBTOR_ACC", c.account}, {"INVTOTAL", "12"},
                    {"CASH_AMT", c.type == std::string("PAY") ? "12" : "0"}, {"CLERK", "2"}});
    TDMTable& h = DM->tPosHead;
    h.Open();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.number);
        Debtors->SelectAccount("1001");
        ASSERT_EQ(Debtors->ShortName, "ACME");
        ASSERT_TRUE(h.Locate({"NUMBER"}, {c.number}));
        messages.clear();
        TfJournal::LoadSaleHeader(h);
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(CalcTrim(Debtors->ShortName), c.carried);
    }
    h.Close();

    // the payment's reprint from the viewer
    const size_t before = Jobs().size();
    WithJournal([&](TfJournalView* f) {
        GoTo(f, "911");
        messages.clear();
        f->CM_Print->click();
        EXPECT_EQ(messages, std::vector<std::string>{"POS: Debtor 9999 not found"});
    });
    EXPECT_EQ(Jobs().size(), before);
}

}  // namespace
