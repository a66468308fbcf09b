// The paid-out and reason dialog on a started terminal: the keypad, the reasons of
// AUTOTEXT, the records of a paid out, no sale and drawer pickup in POSHEAD and the
// running totals (read back by dbfread), and the event dockets as jobs at the store peer.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <sstream>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/SellStore.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/Payout.h"
#include "TestValues.h"
#include "ScreenPicture.h"

namespace {

using uitest::WhenModal;

// Opens, appends and closes in one go, so a reason must be added before the dialog that is to list
// it. The code picks the list: here 1 serves paid outs, 2 no sales and 5 refunds.
void AddReason(const std::string& data, int code, const std::string& reason) {
    TDbfTable t;
    t.SetTableName(JoinPath(data, "AUTOTEXT.DBF"));
    t.Open();
    t.Append();
    t.FieldByName("CODE").SetAsInteger(code);
    t.FieldByName("REASON").SetAsString(reason);
    t.Post();
    t.Close();
}

// Answers the money prompt from a queue and reads the outcome outside the program's own objects:
// tables through a Python process, dockets and numbers from the peer's log. Tables and log grow
// through a test, so looped cases compare before and after.
struct Payout : TTerminalFixture {
    // Taken from the front, one per prompt. A refused amount is asked for again, so a case that is
    // refused queues a further answer, zero to give up.
    std::deque<Currency> amounts;   // answers to the money prompt
    std::vector<std::string> prompts;

    void SetUp() override {
        TTerminalFixture::SetUp();
        // The order matters: the store must exist before reasons are added to its AUTOTEXT, and
        // they are in place before the terminal starts on it.
        MakeStore();
        // Reasons of paid outs (CODE 1) and no sales (CODE 2) besides mkstore's.
        AddReason(data, 1, "Milk");
        AddReason(data, 2, "Change for float");
        ASSERT_TRUE(StartOnStore());
        LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        Clerk->SignOn("2");
        // With the queue empty the hook hands back the value it was offered, so a prompt nobody
        // planned for still returns instead of waiting for a person.
        Hub().OnKeyBoardMoney = [this](Currency v, const std::string& title) {
            prompts.push_back(title);
            if (amounts.empty()) return v;
            const Currency a = amounts.front();
            amounts.pop_front();
            return a;
        };
    }
    // The script finds the table's path in sys.argv[1]. Output comes back with the newline of each
    // print, which is why expected strings end in \n. A failing script is recorded as a test
    // failure, but the test goes on with whatever was printed.
    std::string Py(const std::string& script, const char* file) {
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, JoinPath(data, file)});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // POSHEAD rows: "TYPE|COMMENT|INVTOTAL|CASH_AMT" each.
    std::string Heads() {
        // dbfread gives None for an empty field, hence the "or" defaults: a row without a comment
        // or amounts prints those parts as nothing and 0.00.
        return Py("for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                  " print('%s|%s|%.2f|%.2f' % (r['TR_TYPE'].strip(),(r['COMMENT'] or '').strip(),"
                  "r['INVTOTAL'] or 0,r['CASH_AMT'] or 0))",
                  "POSHEAD.DBF");
    }
    // Running-total rows of the drawer events in category 3 and 2/04: "NUMBR count amount".
    std::string Totals() {
        // Rows are sorted as text, so the expected string doesn't depend on the order in which the
        // table got them: 2/04 comes before 3/79. A row not yet created is simply absent from the
        // result.
        return Py("rows=[]\n"
                  "for r in dbfread.DBF(sys.argv[1]):\n"
                  " n=r['NUMBR'].strip()\n"
                  " if (r['CATEG']=='3' and n in ('79','90','92','95')) or (r['CATEG']=='2' and n=='04'):\n"
                  "  rows.append(r['CATEG']+'/'+n+' %g %.2f' % (r['QYES'] or 0, r['DYES'] or 0))\n"
                  "for x in sorted(rows): print(x)",
                  "TRSUM100.DBF");
    }
    // A running count since the log began, so callers subtract an earlier reading. The \xA6 escape
    // ends at the P because P is no hex digit; a marker going on with A to F would need its
    // literal split there.
    size_t Jobs() {
        const std::string log = postest::ReadFile(peer->LogFile());
        size_t n = 0;
        for (size_t at = log.find("PRINT\xA6PRINT\xA6"); at != std::string::npos; at = log.find("PRINT\xA6PRINT\xA6", at + 1))
            ++n;
        return n;
    }
    // Counts the TRANS requests in the peer's log, which the tests take as one for each number
    // drawn. Cumulative like Jobs.
    size_t Numbers() {
        const std::string log = postest::ReadFile(peer->LogFile());
        size_t n = 0;
        for (size_t at = log.find("GLOBAL\xA6TRANS"); at != std::string::npos; at = log.find("GLOBAL\xA6TRANS", at + 1)) ++n;
        return n;
    }
    // Qt ignores click() on a disabled button, so a test can't get past a Pay button that is still
    // greyed out.
    static void Click(QPushButton* b) { b->click(); }
    // Emits the signal a mouse click would send; the list's own current row is not moved by this.
    // Rows count from 0 in the order listed, and the row must exist, as item() gives null beyond
    // the end.
    static void ChooseReason(TfPayout& d, int row) {
        QListWidget* l = d.lbReason;
        emit l->itemClicked(l->item(row));
    }
};

// The steps are registered before PayOut is called, because PayOut runs the modal dialog and
// returns after it closes. They therefore run inside it, and the records are checked once it is
// gone.
TEST_F(Payout, KeypadNegativeAndTheLimit) {
    Ini->WriteBoolSetting(111, true);   // Minus:ExplainPayout: the dialog shows
    TfPayout d;
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, &d);
        EXPECT_EQ(d.windowTitle(), "Cash Out");
        EXPECT_EQ(d.lHeader->text(), "Petty Cash Payout");
        EXPECT_EQ(d.lbReason->count(), 2);   // "Customer changed mind" and "Milk"
        EXPECT_FALSE(d.btnPay->isEnabled());
        const char* keys[] = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4"};
        // Four digits are pressed but the box reads 123.00: the 4 is dropped instead of giving
        // 1234.00.
        for (const char* k : keys) Click(d.findChild<QPushButton*>(k));
        EXPECT_EQ(d.ECash->text(), "123.00");
        // After the point the digits fill the cents from the left, 123.50 and then 123.56; delete
        // puts a 0 back in the last place and keeps two decimals.
        for (const char* k : {"CM_DecPt", "SpeedButton5", "SpeedButton6"}) Click(d.findChild<QPushButton*>(k));
        EXPECT_EQ(d.ECash->text(), "123.56");
        Click(d.CM_NumDel);
        EXPECT_EQ(d.ECash->text(), "123.50");
        EXPECT_FALSE(d.btnPay->isEnabled()) << "no reason chosen yet";
        ChooseReason(d, 1);
        EXPECT_TRUE(d.btnPay->isEnabled());
        // More than 999 either way is refused and the dialog stays.
        d.Payout.SetAmountText("1200.00");
        // 1200.00 had to be set directly, since the keypad takes no fourth whole digit.
        Click(d.btnPay);
        EXPECT_TRUE(Said("Sorry: The amount paid out is limited to be a max of $999 and min of -$999"));
        EXPECT_TRUE(d.isVisible());
        // A third decimal pasted into the box is refused, the amount kept.
        QApplication::clipboard()->setText("12.345");
        // Selecting the text first makes the paste replace 1200.00 instead of being inserted into
        // it.
        d.ECash->selectAll();
        QTest::keyClick(d.ECash, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(d.ECash->text(), "12.345");
        Click(d.btnPay);
        EXPECT_TRUE(Said("Sorry: The amount paid out takes at most 2 decimals"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.ECash->text(), "12.345");
        // "Negative" on 20.00 pays out -20.00.
        d.Payout.SetAmountText("20.00");
        Click(d.btnMinus);
        EXPECT_EQ(d.ECash->text(), "-20.00");
        Picture(&d, "payout.png");
        // The reason was chosen once, before both refusals, and still holds: the POSHEAD row
        // carries Milk.
        Click(d.btnPay);
    });
    EXPECT_TRUE(d.PayOut(false));
    EXPECT_EQ(Heads(), "PO|Milk|-20.00|-20.00\n");
    // The two totals take opposite signs: paying out -20.00 adds -20.00 to 3/90 and +20.00 to
    // 2/04.
    EXPECT_EQ(Totals(), "2/04 1 20.00\n3/90 1 -20.00\n");
}

TEST_F(Payout, PaidOutsNoSalesAndPickups) {
    struct TCase {
        const char* name;
        std::function<bool(TfPayout&)> run;
        std::deque<Currency> amounts;
        bool dialog;        // the dialog shows: the first reason is chosen, then OK
        bool training;
        // Also decides the number check: an event that went through draws one number, one given up
        // draws none.
        bool result;
        // Compared as text appended to the earlier rows, so an empty string demands that nothing
        // was added.
        const char* heads;  // the new POSHEAD rows
        size_t jobs;        // dockets sent to the peer
        // An empty string means no message is checked.
        const char* said;
    };
    // In the limit case 1200 and -1000 are both refused and the zero then gives up, leaving no row
    // and no docket. The pickup refuses -5, asks again and takes 300. A no sale in training still
    // prints a docket and draws a number, but writes no POSHEAD row.
    const TCase cases[] = {
        {"paid out without the dialog", [](TfPayout& d) { return d.PayOut(false); }, {C("250")}, false, false, true,
         "PO||250.00|250.00\n", 1, ""},
        {"paid out refund", [](TfPayout& d) { return d.PayOut(true); }, {C("20")}, false, false, true,
         "PO||-20.00|-20.00\n", 1, ""},
        {"paid out over the limit", [](TfPayout& d) { return d.PayOut(false); }, {C("1200"), C("-1000"), Currency()}, false,
         false, false, "", 0, "Sorry: The amount paid out is limited to be a max of $999 and min of -$999"},
        {"no sale", [](TfPayout& d) { return d.NoSale(Currency()); }, {}, true, false, true,
         "NS|Change for float|0.00|0.00\n", 1, ""},
        {"no sale in training", [](TfPayout& d) { return d.NoSale(Currency()); }, {}, true, true, true, "", 1, ""},
        {"drawer pickup", [](TfPayout& d) { return d.DrawerPickup(); }, {C("-5"), C("300")}, false, false, true,
         "DP||300.00|300.00\n", 1, ""},
        {"paid out past the cent", [](TfPayout& d) { return d.PayOut(false); }, {C("12.345"), Currency()}, false, false,
         false, "", 0, "Sorry: The amount paid out takes at most 2 decimals"},
        {"drawer pickup past the cent", [](TfPayout& d) { return d.DrawerPickup(); }, {C("0.001"), Currency()}, false, false,
         false, "", 0, "Sorry: The drawer pickup takes at most 2 decimals"},
        {"drawer pickup of 0", [](TfPayout& d) { return d.DrawerPickup(); }, {Currency()}, false, false, false, "", 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Thirty option characters for group 2, the first set to 1 for training. The clerk signs
        // on again afterwards so that the case runs under the options just written.
        selltest::SetGroupOptions(data, 2, c.training ? "1" + std::string(29, '0') : std::string(30, '0'));
        Clerk->SignOn("2");
        const std::string before = Heads();
        const size_t jobs = Jobs(), numbers = Numbers();
        // Emptied so that Said can't be satisfied by an earlier case's message.
        messages.clear();
        amounts = c.amounts;
        TfPayout d;
        if (c.dialog)
            WhenModal([&](QWidget*) {
                ChooseReason(d, 0);
                Click(d.btnPay);
            });
        EXPECT_EQ(c.run(d), c.result);
        EXPECT_EQ(Heads(), before + c.heads);
        EXPECT_EQ(Jobs() - jobs, c.jobs);
        EXPECT_EQ(Numbers() - numbers, c.result ? 1u : 0u) << "a number for each event";
        if (*c.said) EXPECT_TRUE(Said(c.said));
        // Shows that each queued answer was asked for, so every refusal really led to another
        // prompt.
        EXPECT_TRUE(amounts.empty());
    }
    // Sums over all cases: 3/90 is 250 - 20 = 230 from two paid outs, 3/92 the pickup of 300, and
    // 2/04 the three together with the sign turned, -(230 + 300) = -530. The training no sale is
    // missing from 3/79, which counts 1.
    EXPECT_EQ(Totals(), "2/04 3 -530.00\n3/79 1 0.00\n3/90 2 230.00\n3/92 1 300.00\n");
}

// Each drawer event is one posting of its running totals and its POSHEAD record: a failure
// after the first running total was written leaves it in the journal, and what the next
// start runs completes it, every row once.
TEST_F(Payout, AnEventCutShortIsCompletedWholeAtTheNextStart) {
    struct TCase {
        const char* name;
        std::function<bool(TfPayout&)> run;
        std::deque<Currency> amounts;
        bool dialog;
        const char* heads;    // the POSHEAD row once completed
    };
    const TCase cases[] = {
        {"paid out", [](TfPayout& d) { return d.PayOut(false); }, {C("20")}, false, "PO||20.00|20.00\n"},
        {"no sale", [](TfPayout& d) { return d.NoSale(Currency()); }, {}, true, "NS|Change for float|0.00|0.00\n"},
        {"drawer pickup", [](TfPayout& d) { return d.DrawerPickup(); }, {C("300")}, false, "DP||300.00|300.00\n"},
        {"drawer opened without a reason", [](TfPayout&) {
             // Goes past the dialog straight to the drawer; it also records an NS row, but without
             // a comment.
             Calc->OpenDrawer();
             return true;
         }, {}, false, "NS||0.00|0.00\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Heads();
        amounts = c.amounts;
        messages.clear();
        int writes = 0;
        PostingStageHook = [&writes](const std::string& s) {
            // The counter makes the first running-total write of the case fail and lets later ones
            // through.
            if (s == "write:tTrSum" && ++writes == 1) throw EZelGeneralError("the disk is full");
        };
        TfPayout d;
        if (c.dialog)
            WhenModal([&](QWidget*) {
                ChooseReason(d, 0);
                Click(d.btnPay);
                if (d.isVisible()) Click(d.CM_Cancel);   // the failure was told; the dialog stays
            });
        // The failure may come out as an exception or be told by the dialog, so neither the result
        // nor a throw is checked; the journal afterwards is what counts.
        try {
            c.run(d);
        } catch (const EZelGeneralError&) {
        }
        // The hook refers to this pass's counter, so it must be gone before the counter goes out
        // of scope.
        PostingStageHook = nullptr;
        EXPECT_EQ(Heads(), before) << "no header before the whole posting";
        // Exactly one also shows that the case before left nothing behind.
        ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
        Calc->ResumePostings();   // as the next start does
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_EQ(Heads(), before + c.heads);
    }
    // Each event counts once although its posting was begun twice: 2/04 is -(20 + 300) = -320. The
    // drawer opened without a reason is counted under 3/95, the no sale with one under 3/79.
    EXPECT_EQ(Totals(), "2/04 2 -320.00\n3/79 1 0.00\n3/90 1 20.00\n3/92 1 300.00\n3/95 1 0.00\n");
}

TEST_F(Payout, ReasonsAddedRefusedAndConfirmed) {
    TfPayout d;
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, &d);
        EXPECT_EQ(d.windowTitle(), "Refund");
        EXPECT_FALSE(d.Panel2->isVisible());
        // With Panel2 hidden the dialog shrinks to 466.
        EXPECT_EQ(d.width(), 783 - 317);
        EXPECT_EQ(d.lbReason->count(), 0);
        d.EReason->setText("Faulty");
        Click(d.SpeedButton10);
        EXPECT_EQ(d.lbReason->count(), 1);
        EXPECT_TRUE(d.EReason->text().isEmpty());
        EXPECT_FALSE(d.btnPay->isEnabled()) << "a new reason is not chosen";
        // Typed again because a successful add empties the box.
        d.EReason->setText("Faulty");
        Click(d.SpeedButton10);
        EXPECT_TRUE(Said("Sorry: This reason already exists"));
        // Blanks alone count as empty, so the list stays at one reason.
        d.EReason->setText("   ");
        Click(d.SpeedButton10);
        EXPECT_TRUE(Said("Cannot save IsEmpty message"));
        EXPECT_EQ(d.lbReason->count(), 1);
        ChooseReason(d, 0);
        Picture(&d, "reason-refund.png");
        Click(d.btnPay);
    });
    EXPECT_TRUE(d.AskRefundReason());
    EXPECT_EQ(Hub().Reason, "Faulty");
    // The reason is in AUTOTEXT under CODE 5, and no record or number came of it.
    EXPECT_EQ(Py("print([(r['CODE'],r['REASON'].strip()) for r in dbfread.DBF(sys.argv[1])])", "AUTOTEXT.DBF"),
              "[(1, 'Customer changed mind'), (1, 'Milk'), (2, 'Change for float'), (5, 'Faulty')]\n");
    EXPECT_EQ(Heads(), "");
    EXPECT_EQ(Numbers(), 0u);

    // A cancelled sale of 1,500.00: no amount limit for a reason.
    TfPayout cancel;
    WhenModal([&](QWidget*) {
        EXPECT_TRUE(cancel.pNamePhone->isVisible());
        EXPECT_FALSE(cancel.ECash->isVisible());
        cancel.EReason->setText("Walked out");
        Click(cancel.SpeedButton10);
        // Row 0 is the reason just added: the refund's "Faulty" is stored under another code and
        // isn't listed here.
        ChooseReason(cancel, 0);
        cancel.eName->setText("Jo");
        Click(cancel.btnPay);
    });
    EXPECT_TRUE(cancel.AskCancelReason(C("1500")));
    EXPECT_EQ(Hub().Reason, "Walked out");
    EXPECT_EQ(Hub().ReasonName, "Jo");
    EXPECT_EQ(Heads(), "");

    // Cancel is no.
    TfPayout no;
    WhenModal([&](QWidget*) { Click(no.CM_Cancel); });
    EXPECT_FALSE(no.AskDeleteReason(1));
}

} // namespace
