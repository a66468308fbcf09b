// A tip from the journal on a card payment made on the Ingenico terminal: the record's
// reference found in the tip table the payment wrote, the tip through the simulated
// EFTPOS client, and the row marked tipped as python3-dbf reads it.
#include <gtest/gtest.h>

#include "bpl/data/ZelData.h"
#include "bpl/print/PrintStore.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/tender/ZelEftSeam.h"

namespace {

struct JournalTips : printtest::TPrintStore {
    std::shared_ptr<TEftSimulator> sim = std::make_shared<TEftSimulator>();
    std::unique_ptr<TEftPosPlain> form;
    TfEftPos* savedForm = nullptr;

    void SetUp() override {
        TPrintStore::SetUp();
        SetEftTerminal(sim);
        LIni->WriteIntSetting(58, 1);   // cards through Ingenico
        Ini->WriteBoolSetting(19, false);
        form = std::make_unique<TEftPosPlain>();
        savedForm = fEftPos;
        fEftPos = form.get();
    }
    void TearDown() override {
        if (dm && dm->tPosHead.Active()) dm->tPosHead.Close();
        fEftPos = savedForm;
        form.reset();
        SetEftTerminal(nullptr);
        TPrintStore::TearDown();
    }
    // A journal record holding the payment reference Txn.
    void Record(const std::string& Number, const std::string& Txn) {
        TDMTable& h = dm->tPosHead;
        h.Append();
        h.FieldByName("NUMBER").SetAsString(Number);
        h.FieldByName("TR_TYPE").SetAsString("PUR");
        h.FieldByName("ING_TXN").SetAsString(Txn);
        h.FieldByName("INVTOTAL").SetAsString("20");
        h.FieldByName("CCARD1_AMT").SetAsString("20");
        h.Post();
    }
    // "TXNREF|TIPPED" of each tip-table row.
    std::string TipRows() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbf,sys\n"
                                      "t=dbf.Table(sys.argv[1]); t.open()\n"
                                      "for r in t: print(r.txnref.strip() + '|' + str(r.tipped))\n",
                                      JoinPath(data, "INGENICO.DBF")});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

// Refused without a selected record, without a reference, with a reference the tip table
// does not hold and on a payment tipped already; otherwise the tip goes to the terminal
// and the payment's row is marked tipped.
TEST_F(JournalTips, OnlyAnUntippedIngenicoPaymentTakesATip) {
    ASSERT_TRUE(form->Purchase(Currency::Parse("20"), {}, {}));
    const std::string ref = hub->EftTxnRef;
    ASSERT_EQ(TipRows(), ref + "|False\n");
    TDMTable& h = dm->tPosHead;
    h.Open();
    Record("      950", "");
    Record("      951", "NOSUCHREF");
    Record("      952", ref);

    struct TCase {
        const char* number;   // nullptr: past the last record
        std::vector<std::string> said;
        bool tipped;
    };
    const std::vector<TCase> cases = {
        {nullptr, {"Error: Transaction not selected"}, false},
        {"      950", {"Sorry: This transaction has not been marked as Ingenico"}, false},
        {"      951", {"Sorry: Cannot find an Ingenico transaction for Txn NOSUCHREF"}, false},
        {"      952", {"keyboard: Tip Amount"}, true},
        {"      952", {"Sorry: This transaction already has tips"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.number ? c.number : "end");
        if (c.number) {
            ASSERT_TRUE(h.Locate({"NUMBER"}, {c.number}));
        } else {
            h.Last();
            h.Next();
        }
        messages.clear();
        numbers = {Currency::Parse("5")};
        EXPECT_EQ(TfJournal::AddIngenicoTip(h), c.tipped);
        EXPECT_EQ(messages, c.said);
    }
    const TEftProperties p = sim->Calls().back().second;
    EXPECT_EQ(p.TxnType, "T");
    EXPECT_EQ(p.AmtPurchase, Currency::Parse("5"));
    EXPECT_EQ(TipRows(), ref + "|True\n");
}

}  // namespace
