// The surcharge and discount days page, docked in the navigator of a terminal started
// through the program's wiring on an mkstore store; SURCHRG.DBF is read back by dbfread
// and today's surcharge is checked in the next headless sale.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include <sys/wait.h>
#include <unistd.h>

#include "SetupFixture.h"
#include "../sale/HeadlessSale.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "ui/setup/SpecialDays.h"

using namespace setuptest;
using namespace headless;

namespace {
const TDateTime kToday = EncodeDateTime(2026, 12, 14, 10, 30);   // a Monday
}

struct SpecialDays : SetupFixture {
    std::vector<std::string> texts;   // answers to the text prompt
    Currency percent, level;
    TDateTime day;

    void SetUp() override {
        SetupFixture::SetUp();
        TClock::SetFixed(kToday);
    }
    void TearDown() override {
        TClock::UseRealClock();
        SetupFixture::TearDown();
    }
    TfSpecialDays* Open() {
        Start();
        Hub().OnKeyBoardText = [this](const std::string&, int len, const std::string& title, bool) {
            EXPECT_EQ(len, 3);
            EXPECT_EQ(title, "Enter Store Number Filter");
            std::string t = texts.empty() ? std::string() : texts.front();
            if (!texts.empty()) texts.erase(texts.begin());
            return t;
        };
        Hub().OnKeyBoardPercent = [this](Currency, bool negative, const std::string& title) {
            EXPECT_TRUE(negative);
            EXPECT_EQ(title, "Discount/Surcharge");
            return percent;
        };
        Hub().OnKeyBoardFloat = [this](Currency, bool, const std::string& title) {
            EXPECT_EQ(title, "Price Level");
            return level;
        };
        OpenSetup();
        nav->Links.Prompts.EditDate = [this](TDateTime& d, const std::string&) {
            d = day;
            return true;
        };
        return OpenEntry<TfSpecialDays>("Special Days");
    }
    std::string Table() { return JoinPath(data, "SURCHRG.DBF"); }
    // "STORE|DATE|PERC|P_LEV" of every record, deleted ones marked "*".
    std::vector<std::string> Rows() {
        return PythonLines("import dbfread,sys\n"
                           "t=dbfread.DBF(sys.argv[1],load=True)\n"
                           "for d,rs in (('',t.records),('*',t.deleted)):\n"
                           "  for r in rs: print(d+'|'.join(str(r[f]) for f in ('STORE','DATE','PERC','P_LEV')))\n",
                           {Table()});
    }
    void Insert(TfSpecialDays* p) { p->NavButton("Insert")->click(); }
};

TEST_F(SpecialDays, MasksAndLevelsAreCheckedAndTodaysRowSurchargesTheNextSale) {
    TfSpecialDays* p = Open();
    ASSERT_EQ(p->DBGrid1->rowCount(), 0);
    Insert(p);
    ASSERT_EQ(p->DBGrid1->rowCount(), 1);
    EXPECT_EQ(p->DBGrid1->item(0, 0)->text(), "???");
    EXPECT_EQ(p->DBGrid1->item(0, 1)->text(), "14/12/2026");

    // Masks: "10" and "ab?" refused, "10?" taken.
    struct {
        const char* typed;
        const char* shown;
        bool refused;
    } masks[] = {{"10", "???", true}, {"ab?", "???", true}, {"10?", "10?", false}};
    for (const auto& m : masks) {
        messages.clear();
        texts = {m.typed};
        p->EditCell(0, 0);
        EXPECT_EQ(p->DBGrid1->item(0, 0)->text(), m.shown) << m.typed;
        EXPECT_EQ(messages.size(), m.refused ? 1u : 0u) << m.typed;
        if (m.refused) EXPECT_EQ(messages[0], "POS: Store Number must be exactly 3 digits or \"???\"");
    }
    level = Currency(7);
    p->EditCell(0, 3);
    EXPECT_TRUE(Said("POS: The price level must be a whole number from 0 to 6"));
    EXPECT_EQ(p->DBGrid1->item(0, 3)->text(), "0");
    level = Currency(3);
    p->EditCell(0, 3);
    percent = C("10");
    p->EditCell(0, 2);
    EXPECT_EQ(p->DBGrid1->item(0, 2)->text(), "10.00");

    // A second row, another day, a discount for every store.
    Insert(p);
    day = EncodeDate(2026, 12, 25);
    p->EditCell(1, 1);
    percent = C("-5");
    p->EditCell(1, 2);
    nav->setGeometry(0, 0, 1024, 768);
    SavePicture(nav, "special-days.png");
    nav->ClosePage();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"10?|2026-12-14|10.0|3", "???|2026-12-25|-5.0|0"}));

    // "10?" covers store 100: today is a 10 % day at level 3.
    ASSERT_TRUE(Hub().SurchargeInfo);
    EXPECT_EQ(Hub().SurchargeInfo->Percent, C("10"));
    EXPECT_EQ(Hub().SurchargeInfo->PriceLevel, 3);
    // The next sale: a Flat White of 4.50 (both levels) with 10 % on top: 4.95.
    THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("1"), C("4.95"));
}

TEST_F(SpecialDays, ClosingPacksDeletedRowsUnlessAnotherTerminalHoldsTheTable) {
    TfSpecialDays* p = Open();
    Insert(p);
    Insert(p);
    percent = C("15");
    p->EditCell(1, 2);
    p->NavButton("First")->click();
    p->NavButton("Delete")->click();
    ASSERT_EQ(p->DBGrid1->rowCount(), 1);

    // Another terminal has SURCHRG open: no exclusive access, the row stays deleted.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("SURCHRG.DBF");
        t.Open();
        char c = '1';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    nav->ClosePage();
    EXPECT_TRUE(Said("Safe Pack Failed: Could not get exclusive access to SURCHRG.DBF"));
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"???|2026-12-14|15.0|0", "*???|2026-12-14|0.0|0"}));

    // Free again: the next close packs it away.
    messages.clear();
    OpenEntry<TfSpecialDays>("Special Days");
    nav->ClosePage();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Rows(), std::vector<std::string>{"???|2026-12-14|15.0|0"});
}

TEST_F(SpecialDays, EveryRowDeletedLeavesOneForTodayAndTheTerminalsTickTurnsTodayOff) {
    TfSpecialDays* p = Open();
    Insert(p);
    percent = C("10");
    p->EditCell(0, 2);
    nav->ClosePage();
    EXPECT_EQ(Hub().SurchargeInfo->Percent, C("10"));

    p = OpenEntry<TfSpecialDays>("Special Days");
    ASSERT_EQ(p->DBGrid1->rowCount(), 1);
    p->NavButton("Delete")->click();
    EXPECT_EQ(p->DBGrid1->rowCount(), 0);
    p->cbDisabled->click();
    nav->ClosePage();
    for (auto& m : messages) ADD_FAILURE() << m;
    EXPECT_EQ(Rows(), std::vector<std::string>{"???|2026-12-14|0.0|0"});
    EXPECT_EQ(ReadSettings(TerminalTable())["SpecialDays:Disabled"], "1");
    EXPECT_FALSE(Hub().SurchargeInfo->Apply);

    // The tick alone turns a 10 % day off on this terminal.
    p = OpenEntry<TfSpecialDays>("Special Days");
    EXPECT_TRUE(p->cbDisabled->isChecked());
    p->cbDisabled->click();
    percent = C("10");
    p->EditCell(0, 2);
    nav->ClosePage();
    EXPECT_EQ(Hub().SurchargeInfo->Percent, C("10"));
    EXPECT_TRUE(Hub().SurchargeInfo->Apply);
    p = OpenEntry<TfSpecialDays>("Special Days");
    p->cbDisabled->click();
    nav->ClosePage();
    EXPECT_EQ(Hub().SurchargeInfo->Percent, C("0"));
    EXPECT_FALSE(Hub().SurchargeInfo->Apply);
    THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("1"), C("4.50"));
}
