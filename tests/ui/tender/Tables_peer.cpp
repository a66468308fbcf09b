// The tables screen and the split-bill dialog of a whole terminal (the program's wiring, an
// mkstore store made Fine Dining, the store-server peer), driven with mouse presses on the
// real map offscreen; what the peer holds afterwards is asked back with GET.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/settings/ZelStore.h"
#include "EftTerminalCard.h"
#include "common/Clock.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/KeyboardDriver.h"
#include "ui/shell/UiDriver.h"
#include "ui/services/AnsiText.h"
#include "ui/tender/Payment.h"
#include "ui/tender/SplitBill.h"
#include "ui/tender/Suspend.h"
#include "TestValues.h"

namespace {

// A receipt printer that only tells what the journal is sent.
class TKillingPrinter : public TPosPrinter {
public:
    std::function<void(const std::string&)> OnJournal;
    void AddToJournal(const std::string& Text) override {
        if (OnJournal) OnJournal(Text);
    }
    bool ReprintLastReceipt() override { return true; }
    int GetPrinterList(std::vector<std::string>*, bool) override { return 0; }
    void PrintSale(const std::string&, int, int, int) override {}
    bool PrintKitchenOrder(TSell&, bool) override { return false; }
};

struct Tables : TTerminalFixture {
    TfSuspendForm* form = nullptr;
    std::vector<std::string> texts;   // answers to the text prompts, in order
    std::vector<std::string> prompts;
    TKeyBoardTextEvent programText;   // the on-screen keyboard, as the program wires it

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        Ini->Industry.SetValue(indFineDining);
        Ini->WriteBool("Options", "ColorTableState", true);
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
        form = terminal->Forms->Suspend;
        ASSERT_NE(form, nullptr);
        // A lost store server: try again.
        Hub().OnMessageCancelYesNo = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return 6;
        };
        programText = Hub().OnKeyBoardText;
        Hub().OnKeyBoardText = [this](const std::string&, int, const std::string& title, bool) {
            prompts.push_back(title);
            if (texts.empty()) return std::string();
            std::string t = texts.front();
            texts.erase(texts.begin());
            return t;
        };
    }
    void TearDown() override {
        TClock::UseRealClock();
        if (LIni) LIni->WriteBool("Store", "CashDrawer", false);
        TTerminalFixture::TearDown();
    }

    bool Tx(const std::string& line) { return Hub().Tx(line, 3, true); }
    // A table of area 0 at slot n, with its left, top and shape.
    void NewTable(const std::string& name, int slot, int left, int top, int shape = 0) {
        ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "NEW" + S + name + S + std::to_string(slot) + S + " " + S + " " + S + S + "0" + S +
                       S + std::to_string(left) + S + std::to_string(top) + S + "112" + S + "60" + S + std::to_string(shape)));
    }
    void SetState(const std::string& name, const std::string& a, const std::string& b) {
        ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "SET" + S + name + S + "0" + S + a + S + b + S + S + S + S + S + S + S + S + S));
    }
    // Opens a table on this terminal, puts lines on it and parks it (state "U").
    void Park(const std::string& name, const std::vector<std::pair<std::string, int>>& lines, const std::string& seat = "") {
        Hub().SetSaleID(name);
        ASSERT_TRUE(MainController->ResumeTable(false, false));
        for (const auto& [descr, qty] : lines) {
            TSellItem l(CurrentSale);
            l.DESC = descr;
            l.CODE = descr;
            l.QTY = Currency(qty);
            l.PRICE[0] = Currency(5);
            l.LINETOT = Currency(5 * qty);
            l.SEAT = seat;
            CurrentSale->Append(l);
        }
        ASSERT_TRUE(MainController->SuspendTable());
    }
    // GET's fields: 6 sale state, 7 table state, 8 details, 10 caption.
    std::string Get(const std::string& name, int field) {
        TRxTx r;
        r.AddTx("TABLE" + S + "100" + S + "GET" + S + name + S + "0");
        if (!Hub().SendQuery(r, 3)) return "?";
        const auto f = ZelProtocol::SplitFields(r.CurrentLine());
        return field <= static_cast<int>(f.size()) ? f[static_cast<size_t>(field - 1)] : std::string();
    }
    char State(const std::string& name) {
        const std::string a = Get(name, 6), b = Get(name, 7);
        if (!a.empty() && a != " ") return a[0];
        return b.empty() ? ' ' : b[0];
    }
    std::string Requests() { return postest::ReadFile(peer->LogFile()); }
    size_t Count(const std::string& text) {
        const std::string all = Requests();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    QPoint Centre(const std::string& name) {
        for (const auto& s : form->Slots())
            if (s.Name == name) return {s.Left + s.Width / 2, s.Top + s.Height / 2};
        ADD_FAILURE() << name << " is not on the map";
        return {};
    }
    void Click(const std::string& name) { QTest::mouseClick(form->Box, Qt::LeftButton, {}, Centre(name)); }
    QPushButton* Button(QWidget* in, const char* name) { return in->findChild<QPushButton*>(name); }

    // Runs the map modally; step acts on it once it shows, then the map is left by Cancel
    // unless the step closed it.
    std::string Pick(std::function<void()> step) {
        uitest::WhenShown(form->Box, [this, step] {
            step();
            if (form->isVisible()) form->btnCancel->click();
        });
        return form->PickTable(false);
    }
    void Picture(QWidget* w, const char* file) {
        w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + file));
    }
};

TEST_F(Tables, TheMapShowsTheAreaAndAClickChoosesATable) {
    NewTable("T1", 0, 20, 20);
    NewTable("T2", 1, 160, 20);
    NewTable("T3", 2, 300, 20, 3);
    NewTable("T4", 3, 440, 20, 2);
    NewTable("T5", 4, 20, 140);
    NewTable("T6", 5, 160, 140);
    NewTable("T7", 6, 300, 140, 3);
    NewTable("T8", 49, 500, 500);     // 49 mod 100: not a slot of the map
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 11, 15));
    Park("T3", {{"Soup", 2}});          // used, 45 minutes ago at noon
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
    SetState("T2", "B", "");
    SetState("T4", "", "C");
    SetState("T5", "", "R");
    SetState("T6", "P", "");
    SetState("T7", "K", "");
    ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "SET" + S + "T5" + S + "0" + S + S + S + "Smith 7pm" + S + S + "SMITH" + S + S + S + S + S));
    std::string shownStates;
    const std::string chosen = Pick([&] {
        for (int i = 0; i < 7; ++i) shownStates += form->Slots()[static_cast<size_t>(i)].State;
        Picture(form, "table-map.png");
        Click("T1");
    });
    EXPECT_EQ(shownStates, " BUCRPK");
    EXPECT_EQ(chosen, "T1");
    EXPECT_EQ(Hub().AreaName, "Main");
    EXPECT_EQ(Hub().AreaIndex, 1);
    EXPECT_FALSE(form->StatusTimerOn());
    // A busy table is not picked; the map stays.
    EXPECT_EQ(Pick([&] { Click("T2"); }), "");
}

TEST_F(Tables, ModesActByTheTablesState) {
    NewTable("A", 0, 20, 20);
    NewTable("U1", 1, 160, 20);
    NewTable("P1", 2, 300, 20);
    NewTable("C1", 3, 440, 20);
    NewTable("R1", 4, 20, 140);
    Park("U1", {{"Steak", 1}});
    SetState("P1", "P", "");
    SetState("C1", "", "C");
    SetState("R1", "", "R");
    ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "SET" + S + "R1" + S + "0" + S + S + S + "Jones 8pm" + S + S + S + S + S + S + S));
    struct Case {
        int mode;
        std::string table;
        bool cashDrawer;
        std::vector<std::string> answers;
        std::string result;        // the table chosen
        std::string said;          // part of a message
        std::string after;         // table:state afterwards
    } cases[] = {
        {0, "C1", false, {}, "", "Table Status: Has this table been cleaned?", "C1: "},
        {0, "R1", false, {}, "", "Reserved: Jones 8pm\r\nHave the people for this table arrived?", "R1: "},
        {5, "P1", false, {}, "", "Change Status: The status cant be changed until table is paid off.", "P1:P"},
        {5, "U1", false, {"smith"}, "", "", "U1:U"},
        {8, "U1", true, {}, "", "", "U1:U"},     // "Accept No Tender": Pay does nothing
        {8, "U1", false, {}, "U1", "", "U1:U"},
        {1, "A", false, {}, "", "", "A: "},      // Kitchen acts on K, P and U only
        {1, "P1", false, {}, "P1", "", "P1:P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.table);
        messages.clear();
        texts = c.answers;
        LIni->WriteBool("Store", "CashDrawer", c.cashDrawer);
        const std::string chosen = Pick([&] {
            form->btnSetupClick(c.mode);
            Click(c.table);
        });
        EXPECT_EQ(chosen, c.result);
        if (!c.said.empty()) EXPECT_TRUE(Said(c.said)) << (messages.empty() ? "" : messages.back());
        const std::string name = c.after.substr(0, c.after.find(':'));
        EXPECT_EQ(std::string(1, State(name)), c.after.substr(c.after.find(':') + 1));
    }
    // The customer name went as the caption and left the status letters.
    EXPECT_EQ(Get("U1", 10), "smith");
    EXPECT_EQ(Get("U1", 6), "U");
    EXPECT_EQ(Get("R1", 8), "");   // made available: the details went
}

// A deposit taken from a parked table (Deposit mode) by card on the EFTPOS terminal, a
// Cadmus played on a pseudo-terminal: the terminal is asked for the 4.00, the table keeps
// its two steaks with the 4.00 paid against them, and the running totals carry it.
TEST_F(Tables, ADepositFromATableIsPaidOnTheEftposTerminal) {
    efttest::TPtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Script = [](const std::string& r) {
        return r.rfind("PUR", 0) == 0 ? std::vector<std::string>{"\x02" "APPROVED TRAN 000777 \x03"} : std::vector<std::string>{};
    };
    efttest::TTerminalCard card(pty, 1, "Eftpos");
    std::vector<std::string> asked;
    fPayment->Session.Hooks.EnterMoney = [&asked](Currency, const std::string& title) {
        asked.push_back(title);
        return Currency(4);
    };
    NewTable("U1", 0, 20, 20);
    Park("U1", {{"Steak", 2}});   // 2 x 5.00
    bool tendered = false;
    Pick([&] {
        uitest::WhenShown(fPayment, [&] {
            for (int i = 0; i < fPayment->ID_Pay->count(); ++i)
                if (fPayment->ID_Pay->item(i)->text().startsWith("Eftpos")) emit fPayment->ID_Pay->itemClicked(fPayment->ID_Pay->item(i));
            tendered = true;
            fPayment->CM_MethodOK->click();
        });
        form->btnSetupClick(TfSuspendForm::tmDeposit);
        Click("U1");
    });
    EXPECT_TRUE(tendered);
    EXPECT_EQ(asked, std::vector<std::string>{"Part Pay: How Much?"});
    EXPECT_EQ(pty.Frames(), std::vector<std::string>{"PUR,1,000004.00,000000.00"});
    EXPECT_EQ(State("U1"), 'U');
    // The table comes back with its lines and the card's 4.00 paid against them.
    Hub().SetSaleID("U1");
    ASSERT_TRUE(MainController->ResumeTable(false, false));
    ASSERT_EQ(CurrentSale->ItemCount(), 1);
    ASSERT_EQ(CurrentSale->PartPayCount, 1);
    EXPECT_EQ(CurrentSale->PartPay(1).Amount, Currency(4));
    EXPECT_EQ(CurrentSale->PartPay(1).DESC, "Eftpos");
    ASSERT_TRUE(MainController->SuspendTable());
    auto totals = postest::RunProgram({"/usr/bin/python3", "-c",
                                       "import dbfread,sys\n"
                                       "for r in dbfread.DBF(sys.argv[1]):\n"
                                       " if r['QYES'] or r['DYES']: print(r['CATEG']+'/'+r['NUMBR'].strip()+' %g %.2f' % (r['QYES'] or 0, r['DYES'] or 0))\n",
                                       JoinPath(data, "TRSUM100.DBF")});
    EXPECT_EQ(totals.out, "3/76 1 4.00\n2/06 1 4.00\n2/38 0 4.00\n");   // the card, the takings, the part paid
}

TEST_F(Tables, DroppingAUsedTableOnAnotherMovesItsSale) {
    NewTable("T1", 0, 20, 20);
    NewTable("T2", 1, 200, 20);
    NewTable("T3", 2, 380, 20);
    Park("T1", {{"Fish", 2}, {"Chips", 1}});
    // Every line stays under "Transfer to": the whole sale moves.
    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [this](QWidget*) {
        EXPECT_EQ(fSplitBill->windowTitle(), "Transfer Table Items");
        EXPECT_EQ(fSplitBill->Now.size(), 2u);
        fSplitBill->btnAccept->click();
    });
    Pick([&] { QTest::mouseClick(form->Box, Qt::LeftButton, {}, Centre("T2")); });  // a refresh first
    const size_t holds = Count("HOLD");
    Pick([&] {
        QTest::mousePress(form->Box, Qt::LeftButton, {}, Centre("T1"));
        QTest::mouseMove(form->Box, Centre("T2"));
        QTest::mouseRelease(form->Box, Qt::LeftButton, {}, Centre("T2"));
    });
    EXPECT_EQ(State("T2"), 'U');
    EXPECT_EQ(State("T1"), ' ');
    EXPECT_EQ(Count("TRANSFER" + S + "T1" + S + "T2"), 1u);
    EXPECT_EQ(Count("HOLD"), holds + 2);   // HOLD and UNHOLD
    // An available table dropped on another does nothing.
    Pick([&] {
        QTest::mousePress(form->Box, Qt::LeftButton, {}, Centre("T3"));
        QTest::mouseRelease(form->Box, Qt::LeftButton, {}, Centre("T1"));
    });
    EXPECT_EQ(Count("HOLD"), holds + 2);
    // A destination in another state than the source and not available: nothing happens.
    NewTable("T4", 3, 20, 140);
    SetState("T4", "", "R");
    form->TransferTable("T2", "T4");
    EXPECT_EQ(Count("HOLD"), holds + 2);
    // A second hold on a table held by another transfer is refused: nothing is resumed.
    ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "HOLD" + S + "T2" + S + "T3"));
    const size_t resumes = Count("RESUME" + S + "T2");
    form->TransferTable("T2", "T1");
    EXPECT_EQ(Count("RESUME" + S + "T2"), resumes);
    EXPECT_EQ(State("T2"), 'U');
    EXPECT_EQ(State("T1"), ' ');
}

TEST_F(Tables, APartialTransferKeepsTheStayingLinesThroughALostLink) {
    NewTable("T1", 0, 20, 20);
    NewTable("T2", 1, 200, 20);
    Park("T1", {{"Fish", 1}, {"Wine", 1}});
    // Wine stays; the link dies once the transfer has moved Fish.
    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [](QWidget*) {
        fSplitBill->ID_Now->setCurrentRow(1);
        fSplitBill->btnToLater->click();
        fSplitBill->btnAccept->click();
    });
    // The store server dies as the journal hears of the transfer: between the park of the
    // lines to move and the move itself.
    TKillingPrinter printer;
    printer.OnJournal = [this](const std::string& text) {
        if (text.rfind("Partial transfer", 0) == 0) peer->Kill();
    };
    Welcome().Links.GetPosPrinter = [&printer]() -> TPosPrinter* { return &printer; };
    // The clerk tries again twice while the server is down, then gives up.
    int tries = 0;
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string& c) {
        messages.push_back(c + ": " + t);
        return t != "Failed to connect to server. Try again?" || ++tries <= 2;
    };
    form->TransferTable("T1", "T2");
    EXPECT_TRUE(std::filesystem::exists(TfSuspendForm::RecoveryPath()));
    peer->Restart();
    ASSERT_TRUE(uitest::WaitFor([this] { return Hub().IsServerConnected() || Tx("VERS"); }, 8000));
    messages.clear();
    Pick([] {});
    EXPECT_TRUE(Said("put back")) << (messages.empty() ? "" : messages.back());
    EXPECT_FALSE(std::filesystem::exists(TfSuspendForm::RecoveryPath()));
    EXPECT_EQ(State("T1"), 'U');
    // Nothing was lost: the table holds the lines to move and the line that stays.
    TRxTx r;
    r.AddTx("TABLE" + S + "100" + S + "PREVIEW" + S + "T1" + S + "0");
    ASSERT_TRUE(Hub().SendQuery(r, 3));
    std::string lines;
    for (const auto& l : r.Rx) lines += l + "\n";
    EXPECT_NE(lines.find("Fish"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Wine"), std::string::npos) << lines;
    Welcome().Links.GetPosPrinter = nullptr;
}

TEST_F(Tables, SetupNeedsAManagerAndSendsOneGeometryOnRelease) {
    NewTable("T1", 0, 20, 20);
    Ini->WriteBool("Options", "NewTableStyle", true);
    // No manager right and no code: the mode stays off.
    Pick([&] { form->btnSetupClick(TfSuspendForm::tmSetup); });
    EXPECT_EQ(Hub().TableAction, 0);
    codes = {"1"};   // the manager's code
    const size_t before = Count("SET" + S + "T1");
    Pick([&] {
        form->btnSetupClick(TfSuspendForm::tmSetup);
        ASSERT_EQ(Hub().TableAction, TfSuspendForm::tmSetup);
        form->boxLegend->repaint();
        Picture(form, "table-setup.png");
        const QPoint c = Centre("T1");
        QTest::mousePress(form->Box, Qt::LeftButton, {}, c);
        for (int i = 1; i <= 10; ++i) QTest::mouseMove(form->Box, c + QPoint(30 * i, 10 * i));
        QTest::mouseMove(form->Box, c + QPoint(5000, -5000));   // off the map: clamped
        QTest::mouseRelease(form->Box, Qt::LeftButton, {}, c + QPoint(5000, -5000));
    });
    const std::string all = Requests();
    EXPECT_EQ(Count("SET" + S + "T1"), before + 1) << all;
    const int right = form->Box->width() - 112;
    EXPECT_NE(all.find("SET" + S + "T1" + S + "0" + S + S + S + S + S + S + std::to_string(right) + S + "0" + S + "112" + S + "60"),
              std::string::npos);
    Ini->WriteBool("Options", "NewTableStyle", false);
}

TEST_F(Tables, StartUpReleasesOnlyThisTerminalsTables) {
    NewTable("T1", 0, 20, 20);
    NewTable("T2", 1, 200, 20);
    ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "RESUME" + S + "T1" + S + "0" + S + "001"));
    ASSERT_TRUE(Tx("TABLE" + S + "100" + S + "RESUME" + S + "T2" + S + "0" + S + "002"));
    {
        TfSuspendForm second;   // made at start-up: the automatic unlock
    }
    EXPECT_EQ(State("T1"), ' ');
    EXPECT_EQ(State("T2"), 'B');
    // By hand: the page lists the other terminal's table; the ticked one is unlocked.
    yesNoAnswer = true;
    uitest::WhenShown([this] { return form->pgUnlock; }, [this](QWidget*) {
        ASSERT_EQ(form->UnlockGrid->rowCount(), 1);
        Picture(form, "unlock-tables.png");
        form->UnlockGrid->item(0, 0)->setCheckState(Qt::Checked);
        form->btnUnlockOK->click();
    });
    form->UnlockTables(false);
    EXPECT_TRUE(Said("Confirm: Locked Tables are possibly just open on another terminal - have you checked?"));
    EXPECT_EQ(State("T2"), ' ');
    messages.clear();
    form->UnlockTables(false);
    EXPECT_TRUE(Said("Nothing to do: There are no tables which require unlocking at the present time."));
}

TEST_F(Tables, TimesListsTheWaitingItemsFromThePreviewTable) {
    NewTable("T1", 0, 20, 20);
    Park("T1", {{"Soup", 1}, {"Lamb", 2}});
    int rows = 0;
    std::string heading;
    Pick([&] {
        form->btnSetupClick(TfSuspendForm::tmTimes);
        Click("T1");
        ASSERT_EQ(form->Book->currentWidget(), form->pgTimeOfSale);
        EXPECT_EQ(form->windowTitle(), "Time of Sale");
        rows = form->TimeList->count();
        heading = QToAnsi(form->lTimeHeading->text());
        form->btnTimeOK->click();
        EXPECT_EQ(form->Book->currentWidget(), form->pgTableArray);
    });
    EXPECT_EQ(heading, "Table: T1");
    EXPECT_EQ(rows, 3);   // the headings and two items
    EXPECT_EQ(Hub().TableAction, 0);
    // The preview's rows as an independent reader finds them in SUSPEND.DBF.
    const std::string script = dir.path() + "/suspend.py";
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1], encoding='cp1252'):\n"
                               "    print('%s|%.3f' % (r['DESCR'].strip(), r['QTY']))\n");
    auto r = postest::RunProgram({"/usr/bin/python3", script, LocalSuspendPath()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "Soup|1.000\nLamb|2.000\n");
}

TEST_F(Tables, TheStatusTimerRunsOnlyWhileTheMapShowsWithoutABox) {
    bool duringBox = true, beforeBox = false, afterBox = false;
    Pick([&] {
        beforeBox = form->StatusTimerOn();
        uitest::WhenModal([&](QWidget* box) {
            duringBox = form->StatusTimerOn();
            static_cast<QDialog*>(box)->done(0);
        });
        GetMsgBox()->ShowOk("A message", "POS");
        afterBox = form->StatusTimerOn();
    });
    EXPECT_TRUE(beforeBox);
    EXPECT_FALSE(duringBox);
    EXPECT_TRUE(afterBox);
    EXPECT_FALSE(form->StatusTimerOn());
}

TEST_F(Tables, TheBillSplitPanelNeverCountsBelowOne) {
    form->edCustomers->setText("2");
    auto* down = form->BillSplitPanel->findChild<QPushButton*>("btnDown");
    for (int i = 0; i < 4; ++i) down->click();
    EXPECT_EQ(form->edCustomers->text(), "1");
    form->edCustomers->setText("x");
    form->BillSplitPanel->findChild<QPushButton*>("btnUp")->click();
    EXPECT_EQ(form->edCustomers->text(), "2");
}

// The bill split among customers: the count typed into the panel is whole, from 1 to 99, or
// refused by its label before the table is resumed; the panel stays with the text to mend.
TEST_F(Tables, TheBillSplitCountIsWholeOrRefusedBeforeTheTableIsTaken) {
    NewTable("U1", 0, 20, 20);
    Park("U1", {{"Steak", 1}});
    struct TCase {
        const char* typed;
        bool printed;
    };
    for (const TCase& c : {TCase{"x", false}, TCase{"2.5", false}, TCase{"0", false}, TCase{"100", false},
                           TCase{"3", true}}) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        bool panelKept = false;
        QString kept;
        Pick([&] {
            form->btnSetupClick(10);   // split the bill
            Click("U1");
            ASSERT_TRUE(form->BillSplitPanel->isVisible());
            QTest::keyClick(form->edCustomers, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(form->edCustomers, QString::fromLatin1(c.typed));
            form->BillSplitPanel->findChild<QPushButton*>("btnPrintBill")->click();
            panelKept = form->isVisible() && form->BillSplitPanel->isVisible();
            kept = form->edCustomers->text();
            if (panelKept) form->BillSplitPanel->findChild<QPushButton*>("btnSplitCancel")->click();
        });
        EXPECT_EQ(panelKept, !c.printed);
        EXPECT_EQ(kept.toStdString(), c.typed);
        EXPECT_EQ(messages, c.printed ? std::vector<std::string>{}
                                      : std::vector<std::string>{"Sorry: Customers must be a whole number from 1 to 99"});
        EXPECT_EQ(State("U1"), c.printed ? 'P' : 'U');
    }
}

// ---- the split dialog on the current sale

struct SplitDialog : Tables {
    void Lines(const std::vector<std::tuple<std::string, int, bool, int>>& lines) {
        CurrentSale->ClearItems();
        for (const auto& [descr, qty, linked, kp] : lines) {
            TSellItem l(CurrentSale);
            l.DESC = descr;
            l.QTY = Currency(qty);
            l.KPQTY = Currency(kp);
            if (linked) {
                l.PSTATUS = "S";
                l.LCOND = true;
            }
            CurrentSale->Append(l);
        }
    }
};

// "Move This Many" takes a whole count from 1 to what the line holds, typed as the clerk
// types it; anything else is refused by the box's label, the panel and the lists kept.
TEST_F(SplitDialog, TheCountToMoveIsWholeOrRefusedByItsBox) {
    struct TCase {
        const char* typed;
        const char* nowQty;   // the steak left to pay now, empty: refused
    };
    for (const TCase& c : {TCase{"2.5", ""}, TCase{"1.00001", ""}, TCase{"0", ""}, TCase{"4", ""}, TCase{"abc", ""},
                           TCase{"-1", ""}, TCase{"2", "1"}}) {
        SCOPED_TRACE(c.typed);
        Lines({{"Steak", 3, false, 0}, {"Salad", 1, false, 0}});
        messages.clear();
        bool panelKept = false;
        QString kept;
        uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [&](QWidget*) {
            fSplitBill->ID_Now->setCurrentRow(0);
            fSplitBill->btnToLater->click();
            ASSERT_TRUE(fSplitBill->SplitPanel->isVisible());
            QTest::keyClick(fSplitBill->edCount, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(fSplitBill->edCount, QString::fromLatin1(c.typed));
            fSplitBill->btnMoveMany->click();
            panelKept = fSplitBill->SplitPanel->isVisible();
            kept = fSplitBill->edCount->text();
            fSplitBill->btnAccept->click();
        });
        fSplitBill->TransferItems("T1", "T2");
        const bool moved = *c.nowQty != 0;
        EXPECT_EQ(panelKept, !moved);
        EXPECT_EQ(kept.toStdString(), c.typed);
        EXPECT_EQ(messages, moved ? std::vector<std::string>{}
                                  : std::vector<std::string>{"Sorry: The quantity to move must be a whole number from 1 to 3"});
        ASSERT_FALSE(fSplitBill->Now.empty());
        EXPECT_EQ(fSplitBill->Now[0].Qty, moved ? C(c.nowQty) : Currency(3));
    }
}

TEST_F(SplitDialog, OneOfThreeMovesWithItsCondimentAndTheResultsFollowTheLists) {
    Lines({{"Steak", 3, false, 2}, {"Pepper sauce", 3, true, 0}, {"Salad", 1, false, 0}});
    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [this](QWidget*) {
        fSplitBill->ID_Now->setCurrentRow(1);   // the condiment selects its steak
        EXPECT_EQ(fSplitBill->ID_Now->currentRow(), 0);
        fSplitBill->btnToLater->click();
        ASSERT_TRUE(fSplitBill->SplitPanel->isVisible());
        fSplitBill->btnMoveOne->click();
        fSplitBill->ID_Now->setCurrentRow(2);   // the salad (1) moves whole
        fSplitBill->btnToLater->click();
        EXPECT_FALSE(fSplitBill->SplitPanel->isVisible());
        fSplitBill->ID_Now->setCurrentRow(0);
        fSplitBill->btnToLater->click();
        fSplitBill->edCount->setText("5");      // more than there is: nothing moves
        fSplitBill->btnMoveMany->click();
        Picture(fSplitBill, "split-bill.png");
        fSplitBill->btnAccept->click();
    });
    EXPECT_EQ(fSplitBill->TransferItems("T1", "T2"), 1);
    ASSERT_EQ(fSplitBill->Now.size(), 2u);
    EXPECT_EQ(fSplitBill->Now[0].Qty, Currency(2));
    ASSERT_EQ(fSplitBill->Later.size(), 3u);
    EXPECT_EQ(fSplitBill->Later[0].Qty, Currency(1));
    EXPECT_EQ(fSplitBill->Later[1].Descr, "Pepper sauce");
    fSplitBill->TakeNowItems();
    EXPECT_EQ(CurrentSale->Line(1).KPQTY, Currency(2));   // 2 of the 3 were sent
    fSplitBill->TakeLaterItems();
    EXPECT_EQ(CurrentSale->Line(1).KPQTY, Currency());    // so the split-off one was not
    EXPECT_EQ(CurrentSale->Line(2).QTY, Currency(1));     // the condiment follows its steak

    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [](QWidget*) { fSplitBill->btnAccept->click(); });
    EXPECT_EQ(fSplitBill->TransferItems("T1", "T2"), 3);
    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [](QWidget*) { fSplitBill->btnAccept->click(); });
    EXPECT_EQ(fSplitBill->SplitBill(), 2);
    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [](QWidget*) { fSplitBill->btnCancel->click(); });
    EXPECT_EQ(fSplitBill->TransferItems("T1", "T2"), 2);
}

} // namespace

namespace {

void ClickPanelButton(QWidget* Panel, const char* Text) {
    for (auto* b : Panel->findChildren<QPushButton*>())
        if (b->text() == Text) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << Text << " is not on the panel";
}

} // namespace

// Each text the map sends to the store server, typed on the real keyboard: what a request
// field cannot carry is refused by its box and limit, the keyboard opens again at what was
// typed, and the mended text is what the server keeps.
TEST_F(Tables, ATypedTableTextIsRefusedByItsBoxAndAskedAgainAtWhatWasTyped) {
    Hub().OnKeyBoardText = programText;
    NewTable("U1", 0, 20, 20);
    NewTable("A", 1, 160, 20);
    NewTable("B", 2, 300, 20);
    Park("U1", {{"Steak", 1}});
    const QString sep(QChar(0xA6));
    struct Case {
        std::string name;
        std::function<void()> open;   // on the map: opens the prompt
        QString refused, mended;
        std::string title, said;
        int width;
        std::function<std::string()> kept;   // what the server holds afterwards
    } cases[] = {
        {"customer", [&] { form->btnSetupClick(TfSuspendForm::tmStatus); Click("U1"); }, "Jo" + sep + "Smith", "Jo Smith",
         "Enter Customer Name", "Sorry: Customer Name cannot hold the character '\xA6'", 25, [&] { return Get("U1", 10); }},
        {"reservation",
         [&] {
             form->btnSetupClick(TfSuspendForm::tmStatus);
             Click("A");
             ClickPanelButton(form->StatusPanel, "Reserve Table");
         },
         "7pm\r\nfor 4", "7pm for 4", "Enter Reservation Details", "Sorry: Reservation Details cannot hold a line break", 25,
         [&] { return Get("A", 8); }},
        {"name",
         [&] {
             form->btnSetupClick(TfSuspendForm::tmStatus);
             Click("B");
             ClickPanelButton(form->StatusPanel, "Name Table");
         },
         "Window" + sep, "Window", "Enter Name", "Sorry: Name cannot hold the character '\xA6'", 25, [&] { return Get("B", 10); }},
        {"new",
         [&] {
             codes = {"1"};   // the manager's code for the setup mode
             form->btnSetupClick(TfSuspendForm::tmSetup);
             ASSERT_EQ(Hub().TableAction, TfSuspendForm::tmSetup);
             QTest::mouseClick(form->Box, Qt::LeftButton, {}, QPoint(600, 400));
         },
         "Pa" + sep + "io", "Patio", "Enter Table Name", "Sorry: Table Name cannot hold the character '\xA6'", 8,
         [&] { return Get("Patio", 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        std::vector<uitest::TKeyboardShowing> shown;
        uitest::AnswerKeyboard(c.refused, &shown, "",
                               [&] { uitest::AnswerKeyboard(c.mended, &shown, "table-text-refused-" + c.name + ".png"); });
        Pick(c.open);
        Hub().TableAction = 0;
        const std::string w = std::to_string(c.width);
        std::vector<std::string> seen;
        for (const auto& k : shown) seen.push_back(k.Title + "|" + k.Text + "|" + std::to_string(k.Width));
        EXPECT_EQ(seen, (std::vector<std::string>{c.title + "||" + w, c.title + "|" + QToAnsi(c.refused) + "|" + w}));
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(c.kept(), QToAnsi(c.mended));
    }
    // the refused texts went nowhere
    EXPECT_EQ(Requests().find("Jo\xA6Smith"), std::string::npos);
    EXPECT_EQ(Requests().find("7pm\r"), std::string::npos);
}
