// The card step of OK against the simulated EFTPOS terminal, and the charge account on
// the store's debtor table with clerks of different rights.
#include "TenderFixture.h"
#include "dbf/DbfAliases.h"

#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/tender/ZelEftSeam.h"
#include "bpl/data/ZelDataUtil.h"
#include "dbf/DbfTable.h"

using namespace tendertest;

namespace {

// ---------------------------------------------------------------- card step

// The EFTPOS form's business side on the simulated PC-EFTPOS client, keeping the calls the
// card step made; Raise plays a form that fails outright.
class TRecordingEft : public TEftPosPlain {
public:
    std::vector<std::string> Calls;   // "Amount/CashOut/Tip card n" or "refund Amount card n"
    bool Raise = false;
    bool Purchase(Currency Amount, Currency CashOut, Currency Tip) override {
        // Logged before the call can fail or be declined, so an attempt without success is still
        // in the list. CurrentCard is read at this moment, so the card step has to choose the card
        // before it calls.
        Calls.push_back(ShortDecimal(Amount) + "/" + ShortDecimal(CashOut) + "/" + ShortDecimal(Tip) + " card " +
                        std::to_string(CurrentCard));
        // Thrown before the base class is reached, so the simulated terminal gets no request and
        // uses up no queued answer.
        if (Raise) throw EZelGeneralError("EFTPOS form failed");
        return TEftPosPlain::Purchase(Amount, CashOut, Tip);
    }
    bool Refund(Currency Amount) override {
        Calls.push_back("refund " + ShortDecimal(Amount) + " card " + std::to_string(CurrentCard));
        return TEftPosPlain::Refund(Amount);
    }
};

struct CardStep : TTenderFixture {
    std::shared_ptr<TEftSimulator> terminal = std::make_shared<TEftSimulator>();
    std::unique_ptr<TRecordingEft> eft;
    // Timer and screen share one list, because the order between the two is what the tests
    // compare.
    std::vector<std::string> events;   // the log-off timer and the screen, in order

    void SetUp() override {
        TTenderFixture::SetUp();
        // Terminal settings are read from and written to LIni, so a test changes the port or the
        // EFTPOS type by writing there before it runs the step.
        SetupLinks.ReadTerminal = [](const std::string& s, const std::string& k, const std::string& d) {
            return LIni->ReadString(s, k, d);
        };
        SetupLinks.WriteTerminal = [](const std::string& s, const std::string& k, const std::string& v) {
            LIni->WriteString(s, k, v);
        };
        // The bank's client (EFTPOS type 1), cash-out and tips allowed, answers awaited.
        SetEftTerminal(terminal);
        LIni->WriteIntSetting(58, 1);
        LIni->WriteBoolSetting(66, true);
        LIni->WriteBoolSetting(67, true);
        Ini->WriteBoolSetting(19, false);
        eft = std::make_unique<TRecordingEft>();
        fEftPos = eft.get();
        s.Hooks.LogonTimer = [this](bool on) {
            events.push_back(on ? "timer on" : "timer off");
            return true;
        };
        s.Hooks.EnableScreen = [this](bool on) { events.push_back(on ? "screen on" : "screen off"); };
        Card(1, "Visa");
        Card(2, "Amex");
        Cards->Items(1).SetLinked2Eft(true);
        Cards->Items(2).SetLinked2Eft(true);
    }
    void TearDown() override {
        // fEftPos is a plain pointer to the object that eft owns, so it is cleared before that
        // object is destroyed.
        fEftPos = nullptr;
        eft.reset();
        SetEftTerminal(nullptr);
        TTenderFixture::TearDown();
    }
};

// TenderCard returns true when the card needs no approval, as with no card amount or a card not
// linked to EFTPOS, so OK can go on. It returns false after a decline, after a No to the question,
// and for two card types at once, which are refused without a call to the terminal.
TEST_F(CardStep, TerminalCallOrQuestion) {
    struct TCase {
        const char* name;
        const char* card1;
        const char* card2;
        const char* cashOut;
        const char* tip;
        bool refund;
        bool linked;
        const char* port;
        int eftposType;   // Options:EftposIngenico
        bool answer;      // to the question, or the terminal's
        bool result;
        const char* call;      // the EFTPOS form's call, "" none
        const char* message;   // the message asked, "" none
    };
    const char* const confirm = "Credit Card Confirmation: Credit Card Payment is: $75.00\r\n\r\nWas the amount received OK?";
    // The card amount already contains the cash-out and the tip: 75 less 20 and 5 leaves 50 for
    // the purchase, logged as 50/20/5. With type 1 the terminal is called even though the port is
    // None; the question to the operator belongs to type 0, where None in either case or a blank
    // port means no terminal.
    const TCase cases[] = {
        {"purchase with cash-out and tip", "75", "0", "20", "5", false, true, "None", 1, true, true, "50/20/5 card 1", ""},
        {"refund of the card total", "75", "0", "0", "0", true, true, "None", 1, true, true, "refund 75 card 1", ""},
        {"declined", "75", "0", "0", "0", false, true, "None", 1, false, false, "75/0/0 card 1", ""},
        {"the second card type", "0", "30", "0", "0", false, true, "None", 1, true, true, "30/0/0 card 2", ""},
        {"two card types", "50", "25", "0", "0", false, true, "None", 1, true, false, "",
         "Sorry: Sorry, the use of multiple cards is not allowed."},
        {"no card amount", "0", "0", "0", "0", false, true, "None", 1, true, true, "", ""},
        {"not linked", "75", "0", "0", "0", false, false, "None", 1, true, true, "", ""},
        {"port None", "75", "0", "0", "0", false, true, "None", 0, true, true, "", confirm},
        {"port none, answered No", "75", "0", "0", "0", false, true, "none", 0, false, false, "", confirm},
        {"port blank", "75", "0", "0", "0", false, true, " ", 0, true, true, "", confirm},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one screen and one money object, so each row sets every input again and
        // starts from cleared amounts.
        SaleMoney->Clear();
        SaleMoney->SetCardAmount(1, C(c.card1));
        SaleMoney->SetCardAmount(2, C(c.card2));
        SaleMoney->SetCashOutAmt(C(c.cashOut));
        SaleMoney->SetTip(C(c.tip));
        s.Mode = c.refund ? PaymentMode::Refund : PaymentMode::Sale;
        Cards->Items(1).SetLinked2Eft(c.linked);
        LIni->WriteString("Store", "EFTPOS Port", c.port);
        LIni->WriteIntSetting(58, c.eftposType);
        // A decline is queued only when the row expects a call; otherwise it would wait in the
        // queue and answer a later row. With nothing queued the terminal approves.
        if (!c.answer && *c.call) terminal->Queue(TEftSimulator::TAnswer::Decline);
        yesNo = {c.answer};
        messages.clear();
        eft->Calls.clear();
        // The request list keeps growing through the rows, so the check below compares its size
        // with the size before the step.
        const size_t sent = terminal->Requests().size();
        EXPECT_EQ(s.TenderCard(), c.result);
        EXPECT_EQ(eft->Calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(terminal->Requests().size(), sent + (*c.call ? 1 : 0));
        if (*c.call) {
            const TEftRequest r = terminal->Requests().back();
            EXPECT_EQ(r.Refund, c.refund);
            EXPECT_TRUE(r.CashOut.IsZero() || !r.Refund) << "a refund never carries a cash-out";
        }
        // Checked in both directions: a row that expects no question fails if one is asked.
        EXPECT_EQ(Said("Credit Card Confirmation"), std::string(c.message) == confirm);
        if (*c.message) EXPECT_TRUE(Said(c.message)) << c.message;
        // A row that asks nothing leaves its answer unused; it must not reach the next question.
        yesNo.clear();
    }
}

TEST_F(CardStep, DeclineLeavesTheScreenOpenAndAFailingFormRestoresIt) {
    LIni->WriteString("Store", "EFTPOS Port", "None");
    Total("15.80");
    // The lambda plays the operator while the payment screen is up, and the checks after Pay look
    // at the finished sale.
    EXPECT_EQ(Pay([&] {
                  Choose(TenderCode::FirstCard);
                  // This one decline serves the first OK. The second OK fails before it reaches
                  // the terminal, so the third finds the queue empty and is approved.
                  terminal->Queue(TEftSimulator::TAnswer::Decline);
                  s.OkClick();
                  EXPECT_FALSE(s.Closed);
                  // The two are restored in reverse order: the timer stops before the screen is
                  // disabled and starts again only once the screen is back.
                  EXPECT_EQ(events, (std::vector<std::string>{"timer off", "screen off", "screen on", "timer on"}));
                  // The form fails outright: the error reaches the screen, the timer and the
                  // screen come back all the same.
                  events.clear();
                  eft->Raise = true;
                  EXPECT_THROW(s.OkClick(), EZelGeneralError);
                  eft->Raise = false;
                  EXPECT_EQ(events, (std::vector<std::string>{"timer off", "screen off", "screen on", "timer on"}));
                  EXPECT_FALSE(s.Closed);
                  s.OkClick();   // approved
                  EXPECT_TRUE(s.Closed);
              }),
              0);
    EXPECT_EQ(SaleMoney->GetCardAmount(1), C("15.80"));
    // The log drops the trailing zero, so 15.80 reads 15.8 here, while the request below is
    // compared as an amount.
    EXPECT_EQ(eft->Calls.back(), "15.8/0/0 card 1");
    EXPECT_EQ(terminal->Requests().back().Amount, C("15.80"));
}

// ---------------------------------------------------------------- charge account

// The sale's debtor read from the store's DEBTORS.DBF, as the accounts area keeps it.
class TDbfDebtors : public TPosDebtors {
public:
    // Clears all the debtor's fields before it looks anything up, so an empty or unknown number
    // leaves no debtor selected and nothing of the previous one. The table is opened and read on
    // each call, which means a change to DEBTORS.DBF takes effect at the next selection, not on a
    // debtor already selected.
    void SelectAccount(const std::string& A) override {
        const std::string Table = JoinPath(PosGlobals->DataPath(), "DEBTORS.DBF");
        AccountNum.clear();
        ShortName = CustomerName = TradeName = InvoicePrompt = "";
        Balance = Limit = Currency();
        StopCredit = false;
        if (A.empty()) return;
        TDbfTable t;
        t.SetTableName(Table);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            // Only the stored number is trimmed, so A has to come without padding. The loop does
            // not stop at a match; if two rows had the same number, the later one would win.
            if (zeldata::TrimText(t.FieldByName("ACCOUNTNUM").AsString()) != A) continue;
            AccountNum = A;
            ShortName = zeldata::TrimText(t.FieldByName("SHRTNAME").AsString());
            CustomerName = zeldata::TrimText(t.FieldByName("CNAME").AsString());
            TradeName = zeldata::TrimText(t.FieldByName("TNAME").AsString());
            InvoicePrompt = zeldata::TrimText(t.FieldByName("INVCOMMENT").AsString());
            auto money = [&t](const char* f) {
                const std::string v = zeldata::TrimText(t.FieldByName(f).AsString());
                // An empty field counts as zero and is not handed to Parse.
                return v.empty() ? Currency() : Currency::Parse(v);
            };
            Limit = money("LIMIT");
            Balance = money("CURRENTBAL");
            StopCredit = t.FieldByName("STOPCREDIT").AsBoolean();
        }
        t.Close();
    }
    // The calls below accept everything or do nothing, so the outcome of a charge here rests on
    // clerk rights, credit limit, stop credit and the operator's answers.
    bool Sell(Currency) override { return true; }
    bool RemoteOK() override { return true; }
    void FetchOwingInvoices() override {}
    void SyncInvoices() override {}
    void SwitchToLocalMode() override {}
};

// Fixture for charging a sale to a debtor. The operator is played by queues: codes answers the
// clerk prompt and picks the debtor picker. An empty codes queue stands for a prompt left blank,
// and an empty picks queue for a picker closed without a choice.
struct ChargeAccount : TTenderFixture {
    TPosDebtors* savedDebtors = nullptr;
    TPosDebtorsFactory savedFactory = nullptr;
    std::deque<std::string> codes;     // answers to "Enter Clerk ID"
    std::deque<std::string> picks;     // what the debtor picker leaves selected
    int pickerRuns = 0;
    std::vector<std::string> starts;   // what the order number prompt opened at
    std::string savedDebtorsPath;

    void SetUp() override {
        // Both globals are saved and the factory replaced before the base SetUp runs, so that the
        // Debtors object found after it reads the test's own table.
        savedDebtors = Debtors;
        savedFactory = CreatePosDebtors;
        // The accounts area's object, made as the globals make it.
        CreatePosDebtors = []() -> std::unique_ptr<TPosDebtors> { return std::make_unique<TDbfDebtors>(); };
        TTenderFixture::SetUp();
        ASSERT_NE(Debtors, nullptr);
        hub->OnKeyBoardClerkNumber = [this](const std::string&, bool password, const std::string& title) {
            EXPECT_TRUE(password);
            messages.push_back("keyboard: " + title);
            if (codes.empty()) return std::string();
            std::string c = codes.front();
            codes.pop_front();
            return c;
        };
        s.Hooks.EnterText = [this](const std::string& t, int len, const std::string& title) {
            EXPECT_EQ(len, 12);   // INVHEAD ORDERNO, where the charge keeps it
            starts.push_back(t);
            return hub->AskText(t, len, title, true);
        };
        SelectDebtor = [this](bool closeAfter) {
            EXPECT_TRUE(closeAfter);
            // Counted before the queue is looked at, so a picker that selects nothing still counts
            // as run.
            ++pickerRuns;
            if (picks.empty()) return;
            Debtors->SelectAccount(picks.front());
            picks.pop_front();
        };
        // Clerks 3..6 with rights 19, 7, 15 and none.
        AddClerk("3", "19", 3, {19});
        AddClerk("4", "7", 4, {7});
        AddClerk("5", "15", 5, {15});
        AddClerk("6", "0", 6, {});
        // The clerk at the till can sell to debtors by default; tests of the clerk prompt take the
        // right away again.
        Rights({19});
        // the debtors' folder, as the program's start names it: the charge's invoice is there
        savedDebtorsPath = TDbfAliases::Instance().Get("DEBTORSPATH");
        TDbfAliases::Instance().Set("DEBTORSPATH", data + "/");
    }
    void TearDown() override {
        // The alias table is shared by the whole process, so the old path is put back for the
        // tests that follow.
        TDbfAliases::Instance().Set("DEBTORSPATH", savedDebtorsPath);
        SelectDebtor = nullptr;
        TTenderFixture::TearDown();
        // Put back only after the base TearDown, in the reverse order of SetUp.
        CreatePosDebtors = savedFactory;
        Debtors = savedDebtors;
    }
    // Writes two linked rows: the clerk in TRSUM100.DBF, with the typed code in P9 and the group
    // number in P1, and that group in CLERKGRP.DBF with its rights. The group number has to be new
    // for each clerk, or two groups would share it.
    void AddClerk(const std::string& number, const std::string& code, int group, std::initializer_list<int> rights) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "TRSUM100.DBF"));
        t.Open();
        t.Append();
        t.FieldByName("CATEG").SetAsString("5");
        t.FieldByName("NUMBR").SetAsString(selltest::PadL(number, 5));
        t.FieldByName("DESCRIP").SetAsString("Clerk " + number);
        t.FieldByName("P1").SetAsString(std::to_string(group));
        t.FieldByName("P9").SetAsString(code);
        t.FieldByName("ACTIVE").SetAsString("T");
        t.FieldByName("STORE").SetAsString("100");
        t.Post();
        t.Close();
        std::string options(30, '0');
        // Right n is the flag at position n - 1, so right 19 sets options[18]. Rights must lie
        // between 1 and 30, the length of the string.
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        TDbfTable g;
        g.SetTableName(JoinPath(data, "CLERKGRP.DBF"));
        g.Open();
        g.Append();
        g.FieldByName("STORE").SetAsString("100");
        g.FieldByName("NUMBER").SetAsString(std::to_string(group));
        g.FieldByName("OPTIONS").SetAsString(options);
        g.Post();
        g.Close();
    }
    // Fields of account 1001 ("ACME", limit 1000).
    void Acme(const selltest::TFields& fields) {
        // Edits the first row of the table, so account 1001 has to stay first. The values remain
        // for the rest of the test.
        TDbfTable t;
        t.SetTableName(JoinPath(data, "DEBTORS.DBF"));
        t.Open();
        t.First();
        t.Edit();
        for (const auto& [name, value] : fields) t.FieldByName(name).SetAsString(value);
        t.Post();
        t.Close();
    }
    // The exit code alone would also be true for a cash sale, so the sale type has to say CHG as
    // well.
    bool Charged() const { return s.ExitCode == PaymentExit::Paid && hub->SaleType() == "CHG"; }
};

TEST_F(ChargeAccount, ClerkRightsForADebtorSale) {
    struct TCase {
        const char* name;
        std::vector<int> own;
        const char* code;        // nullptr: not asked
        bool picker;             // the step went on to the picker
        const char* message;
    };
    // SetUp gave each clerk a code equal to the right it holds: 19 finds clerk 3, 15 finds clerk
    // 5, 0 finds clerk 6 who has no rights, and 999 finds nobody.
    const TCase cases[] = {
        {"own right 19", {19}, nullptr, true, ""},
        {"own right 15", {15}, nullptr, true, ""},
        {"another clerk's code", {}, "19", true, ""},
        {"a manager's code", {}, "15", true, ""},
        {"blank", {}, "", false, ""},
        {"wrong code", {}, "999", false, "POS: Wrong password"},
        {"a clerk without the right", {}, "0", false, "POS: Debtor Sale not allowed"},
    };
    Total("100.00");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string options(30, '0');
        for (int r : c.own) options[static_cast<size_t>(r - 1)] = '1';
        Rights(options);
        codes.clear();
        if (c.code) codes.push_back(c.code);
        pickerRuns = 0;
        Pay([&] {
            messages.clear();
            s.ChargeClick();
            // No pick is queued, so even a permitted clerk ends with no debtor. That is why the
            // screen is expected to stay open in every row.
            EXPECT_EQ(pickerRuns, c.picker ? 1 : 0);
            EXPECT_EQ(Said("keyboard: Enter Clerk ID"), c.code != nullptr);
            // Hides the fixture's counter of the same name. It keeps the last message that is not
            // a keyboard prompt, which is compared with the row's text.
            std::string shown;
            for (const auto& m : messages)
                if (m.rfind("keyboard:", 0) != 0) shown = m;
            EXPECT_EQ(shown, c.message);
            EXPECT_FALSE(s.Closed);
            s.CancelClick();
        });
    }
}

TEST_F(ChargeAccount, OverspendNeedsTheOverrideRight) {
    // 450 already owed plus this sale of 100 makes 550, which is 50 over the limit.
    Acme({{"LIMIT", "500"}, {"CURRENTBAL", "450"}});
    Total("100.00");
    picks = {"1001"};
    // Select this debtor; overspent: override by a clerk without the right, then again
    // by one with right 7.
    yesNo = {true, true, true};
    // Code 0 belongs to clerk 6 without rights, so the override is refused and the question comes
    // again; code 7 belongs to clerk 4, who may override.
    codes = {"0", "7"};
    texts = {"PO-77"};
    EXPECT_EQ(Pay([&] { s.ChargeClick(); }), 0);
    EXPECT_TRUE(Charged());
    EXPECT_TRUE(Said("Select This Debtor?: Code: ACME\r\n\r\nAcme Pty Ltd"));
    EXPECT_TRUE(Said("ACCOUNT OVERSPENT: ACCOUNT OVERSPENT\r\nCurrent Limit $500.00\r\nCurrent Balance $450.00\r\n"
                     "Allow manager override?"));
    EXPECT_TRUE(Said("POS: Override Limit not allowed"));
    EXPECT_TRUE(Said("keyboard: Please enter customer Purchase Order number"));
    EXPECT_EQ(hub->OrderNo, "PO-77");
    EXPECT_EQ(SaleMoney->ChargeAmt(), C("100.00"));
    EXPECT_EQ(SaleMoney->CashAmt(), Currency());
    EXPECT_EQ(s.Copies, 1);   // Print:NumRcpt5

    // Refused by the manager's own No: the fallback keeps the screen open as a cash sale.
    Debtors->SelectAccount("");
    // The selection was emptied first, because a debtor already chosen would be charged without
    // the picker.
    picks = {"1001"};
    // Yes to the debtor, then No to the override.
    yesNo = {true, false};
    messages.clear();
    Pay([&] {
        s.ChargeClick();
        EXPECT_FALSE(s.Closed);
        EXPECT_EQ(hub->SaleType(), "PUR");
        EXPECT_EQ(Debtors->AccountNum, "");
        s.CancelClick();
    });
}

// The order number goes into the charge's invoice (ORDERNO C12): a longer one or one with
// a line break is refused by its name and limit and asked again at what was typed.
TEST_F(ChargeAccount, AnOrderNumberItsInvoiceCannotKeepIsAskedAgain) {
    Total("10.00");
    picks = {"1001"};
    yesNo = {true};
    // The first number has 13 characters, one too many. The second is short enough but holds a
    // line break, and the third fits.
    texts = {"PO-2026-00077", "PO\r\n77", "PO-77"};
    EXPECT_EQ(Pay([&] { s.ChargeClick(); }), 0);
    EXPECT_TRUE(Charged());
    EXPECT_EQ(hub->OrderNo, "PO-77");
    // Each prompt opens at the text just refused, so the operator corrects it and does not type it
    // again.
    EXPECT_EQ(starts, (std::vector<std::string>{"", "PO-2026-00077", "PO\r\n77"}));
    EXPECT_TRUE(Said("Sorry: Customer Purchase Order number must be at most 12 characters"));
    EXPECT_TRUE(Said("Sorry: Customer Purchase Order number cannot hold a line break"));
}

TEST_F(ChargeAccount, RefundAsksNoOverride) {
    // The same figures as in the overspend test, where a sale of 100.00 asks for an override.
    Acme({{"LIMIT", "500"}, {"CURRENTBAL", "450"}});
    Total("100.00");
    hub->SetRefund(true);
    picks = {"1001"};
    yesNo = {true};
    // Turns the order number prompt off, so this test queues no text for it.
    Ini->WriteBool("Debtors", "AskOrderNo", false);
    Pay([&] {
        s.Mode = PaymentMode::Refund;
        s.ChargeClick();
        EXPECT_TRUE(s.Closed);
    });
    EXPECT_FALSE(Said("ACCOUNT OVERSPENT"));
    EXPECT_FALSE(Said("keyboard: Please enter"));
    // The charge amount stays positive on a refund; the direction lies in the mode.
    EXPECT_EQ(SaleMoney->ChargeAmt(), C("100.00"));
}

TEST_F(ChargeAccount, StopCreditSameAccountOperatorMessageAndCashOut) {
    Total("20.00");
    // A stop-credit account is refused even for a manager.
    Rights({15});
    Acme({{"STOPCREDIT", "T"}});
    picks = {"1001"};
    yesNo = {true};
    Pay([&] {
        s.ChargeClick();
        EXPECT_FALSE(s.Closed);
        s.CancelClick();
    });
    EXPECT_TRUE(Said("WARNING - STOP CREDIT: This customer is on STOP CREDIT. This transaction may NOT continue."));

    // The picker leaving the account already selected abandons the charge.
    Acme({{"STOPCREDIT", "F"}, {"INVCOMMENT", "Deliver to the back door"}});
    picks = {"1001"};
    messages.clear();
    Pay([&] {
        // Selected once the screen is up; chosen before Pay, the debtor would be charged by the
        // program without a click.
        Debtors->SelectAccount("1001");
        s.ChargeClick();
        EXPECT_FALSE(s.Closed);
        EXPECT_EQ(Debtors->AccountNum, "");   // the fallback clears it
        s.CancelClick();
    });
    EXPECT_FALSE(Said("Select This Debtor?"));

    // No to the first choice runs the picker again; the invoice comment shows before the charge.
    picks = {"1001", "1001"};
    yesNo = {false, true};
    // An empty order number is accepted and the charge goes through.
    texts = {""};
    messages.clear();
    pickerRuns = 0;
    EXPECT_EQ(Pay([&] { s.ChargeClick(); }), 0);
    EXPECT_EQ(pickerRuns, 2);
    EXPECT_TRUE(Said("Operator Message: Deliver to the back door"));
    EXPECT_TRUE(Charged());

    // A cash-out cannot go on a charge account.
    Debtors->SelectAccount("");
    Card(1, "Visa", "0", true);
    messages.clear();
    pickerRuns = 0;
    Pay([&] {
        SaleMoney->SetCashOutAmt(C("10"));
        s.ChargeClick();
        EXPECT_FALSE(s.Closed);
        s.CancelClick();
    });
    // The cash-out is refused before a debtor is even asked for.
    EXPECT_EQ(pickerRuns, 0);
    EXPECT_TRUE(Said("Non-Charge Sale: Cash out not allowed against a charge account"));
}

TEST_F(ChargeAccount, ADebtorAlreadyChosenIsChargedByTheProgram) {
    Total("20.00");
    Debtors->SelectAccount("1001");
    texts = {"PO-1"};
    // Called directly and not through Pay, as no operator action is needed once the debtor is
    // chosen and the order number is queued.
    EXPECT_EQ(s.PaySale(false), 0);
    EXPECT_EQ(shown, 0);           // charged without showing the screen
    EXPECT_EQ(pickerRuns, 0);
    EXPECT_TRUE(Charged());
    EXPECT_EQ(SaleMoney->ChargeAmt(), C("20.00"));
    // Exit in the order-number prompt: the screen shows as it stands for another tender.
    texts.clear();
    // Replaces the keyboard handler with one that aborts, as leaving the prompt does. Account 1001
    // is still selected, so the next payment starts with the automatic charge and breaks off at
    // this prompt.
    hub->OnKeyBoardText = [](const std::string&, int, const std::string&, bool) -> std::string { throw EAbort(); };
    EXPECT_EQ(Pay([&] {
                  // The abandoned charge has already put the sale type back, so the sale can be
                  // finished in cash.
                  EXPECT_EQ(hub->SaleType(), "PUR");
                  Choose(TenderCode::Cash);
                  s.OkClick();
              }),
              0);
    // Only the second payment showed the screen.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(SaleMoney->ChargeAmt(), Currency());
}

} // namespace
