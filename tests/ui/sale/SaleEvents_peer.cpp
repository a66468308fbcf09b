// The sales screen's answers to the sale controller's events, on the real screen of a
// whole terminal against the store-server peer.
#include <QApplication>
#include <QMouseEvent>
#include <QAction>
#include <QDir>
#include <QPushButton>

#include "SalesScreenFixture.h"
#include "bpl/settings/zelCards.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "ui/accounts/FreqShop.h"
#include "ui/sale/F_Menu.h"

namespace {

using namespace saletest;

// Records the kitchen sends: the flag and the kitchen quantities the lines then had.
class TKitchenPrinter : public TRecordingPrinter {
public:
    std::vector<std::string> Kitchen;   // "reprint|first <KPQTY of each line>"
    std::function<void()> OnKitchen;
    bool PrintKitchenOrder(TSell& Sale, bool Reprint) override {
        std::string s = Reprint ? "reprint" : "first";
        for (int i = 1; i <= Sale.ItemCount(); ++i) s += " " + Sale.Line(i).KPQTY.ToString(0);
        Kitchen.push_back(s);
        if (OnKitchen) OnKitchen();
        return true;
    }
};

struct SaleEvents : TSalesScreen {
    TKitchenPrinter kitchen;
    std::deque<std::string> picks;   // the table map's answers; then the counter sale
    int depth = 0, maxDepth = 0;

    void TearDown() override {
        if (terminal && Ini) {
            Ini->WriteInteger("Reg", "Industry", 0);
            Ini->Reload();
        }
        if (PosGlobals) PosGlobals->TableAction = 0;
        TSalesScreen::TearDown();
    }
    void OpenScreen() {
        Open(false);
        Welcome().Links.GetPosPrinter = [this]() -> TPosPrinter* { return &kitchen; };
    }
    TPosMain& Main() { return fMain->PosMain(); }
    void Industry(int i) {
        Ini->WriteInteger("Reg", "Industry", i);
        Ini->Reload();
    }
    void NewTable(const std::string& id) {
        ASSERT_NE(Request({"TABLE", "100", "NEW", id, "0", " ", " ", "", "0", "", "", "", "", "", ""}), "");
    }
    // Fine Dining whose table map answers from picks, then leaves the tables screen's mode
    // and takes the counter sale; the event handler's nesting is measured.
    void TableService() {
        Industry(1);
        fMain->Seams.PickTable = [this](bool) {
            if (picks.empty()) {
                PosGlobals->TableAction = 0;
                return std::string("OTC");
            }
            std::string t = picks.front();
            picks.pop_front();
            return t;
        };
        auto handler = Main().OnHospitalityDone;
        Main().OnHospitalityDone = [this, handler] {
            maxDepth = std::max(maxDepth, ++depth);
            handler();
            --depth;
        };
        codes = std::vector<std::string>(20, "2");   // a clerk for every table
    }
    int Count(const std::string& text) {
        const std::string all = Requests();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(SaleEvents, KitchenAndPayModesAskNeitherCoversNorSeat) {
    OpenScreen();
    const QString caption = fMain->btnItemExtra->text();
    for (uint8_t mode : {1, 8}) {
        PosGlobals->TableAction = mode;
        EXPECT_EQ(Main().OnGetCovers(), 0) << int(mode);
        EXPECT_EQ(Main().OnGetSeat(), "") << int(mode);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(fMain->btnItemExtra->text(), caption);
}

TEST_F(SaleEvents, ABlankSaleIdChangesNoTable) {
    OpenScreen();
    Sell("1");
    PosGlobals->SetSaleID("");
    PosGlobals->TableAction = 1;
    const int before = Count("TABLE\xA6");
    fMain->PosMainHospitalityDone();
    uitest::WaitFor([] { return false; }, 200);
    EXPECT_EQ(Count("TABLE\xA6"), before);
    EXPECT_TRUE(kitchen.Kitchen.empty());
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// A bistro tab sent from the tables screen's Kitchen mode: every line goes to the kitchen
// again as a first print, and the tab is cleared, not parked.
TEST_F(SaleEvents, KitchenModeOnATabSendsEveryLineAndClearsTheTab) {
    OpenScreen();
    NewTable("K1");
    Sell("1");
    Sell("3");
    for (int i = 1; i <= 2; ++i) Sale().Line(i).KPQTY = Sale().Line(i).QTY;
    PosGlobals->SetSaleID("K1");
    PosGlobals->TableAction = 1;
    Main().FBistroTab = true;
    Main().FBistroRelease = true;
    fMain->Seams.PickTable = [](bool) {
        PosGlobals->TableAction = 0;
        return std::string("OTC");
    };
    codes = std::vector<std::string>(5, "2");
    fMain->PosMainHospitalityDone();
    EXPECT_EQ(kitchen.Kitchen, (std::vector<std::string>{"first 0 0"}));
    EXPECT_EQ(Count("TABLE\xA6" "100\xA6" "CLEAR\xA6K1"), 1);
    EXPECT_EQ(Count("SUSPEND\xA6K1"), 0);
    EXPECT_FALSE(Main().FBistroRelease);
    EXPECT_NE(PosGlobals->SaleID(), "K1");
}

// Three tables served one after another in Kitchen mode: each next table comes from the
// event loop, so the handler never runs inside itself.
TEST_F(SaleEvents, TableServiceIsALoopNotARecursion) {
    OpenScreen();
    for (const char* t : {"T1", "T2", "T3"}) NewTable(t);
    TableService();
    picks = {"T1", "T2", "T3"};
    PosGlobals->TableAction = 1;
    fMain->Guard([this] { Main().HospitalityDone("TfMain.TimerInitTimer"); });
    ASSERT_TRUE(uitest::WaitFor([this] { return picks.empty() && PosGlobals->TableAction == 0; }));
    uitest::WaitFor([] { return false; }, 300);
    EXPECT_LE(maxDepth, 2);
    EXPECT_EQ(kitchen.Kitchen.size(), 3u);
    for (const char* t : {"T1", "T2", "T3"}) EXPECT_EQ(Count(std::string("SUSPEND\xA6") + t), 1) << t;
}

TEST_F(SaleEvents, AnUnansweredSuspendStopsTheTableLoopAndKeepsTheSale) {
    OpenScreen();
    for (const char* t : {"T1", "T2"}) NewTable(t);
    TableService();
    picks = {"T1", "T2"};
    PosGlobals->TableAction = 1;
    // T1 gets a line on the way, and the server does not answer its park.
    auto handler = Main().OnHospitalityDone;
    Main().OnHospitalityDone = [this, handler] {
        if (PosGlobals->SaleID() == "T1" && Sale().ItemCount() == 0) Main().SellCode("1");
        handler();
    };
    // the park and the question asked after it both go unanswered (the print queue's
    // polls, which go on meanwhile, are answered)
    kitchen.OnKitchen = [this] { Request({"PEER", "REFUSE", "2", "TABLE", "100"}); };
    fMain->Guard([this] { Main().HospitalityDone("TfMain.TimerInitTimer"); });
    const std::string unanswered = "Suspend: The store server did not answer, so it is not known whether the sale was parked.";
    EXPECT_TRUE(uitest::WaitFor([&] { return Said(unanswered); }, 30000));
    EXPECT_EQ(PosGlobals->SaleID(), "T1");
    EXPECT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(picks, std::deque<std::string>{"T2"}) << "no next table after the refusal";
}

TEST_F(SaleEvents, ARightHandedClerkHasTheMenusOnTheRight) {
    OpenScreen();
    auto setHand = [](const char* flag) {
        TTrSumRows rows("test");
        ASSERT_TRUE(rows.FindRow("5", "2"));
        rows.SaveRow([flag](TDbfTable& t) { t.FieldByName("P8").SetAsString(flag); });
    };
    setHand("T");
    Clerk->OnChange();
    QApplication::processEvents();
    EXPECT_GT(fMain->MenuPanel->x(), fMain->width() / 2);
    EXPECT_GT(fMain->Menu1->x(), fMain->Menu2->x());
    setHand("F");
    Clerk->OnChange();
    QApplication::processEvents();
    EXPECT_EQ(fMain->MenuPanel->x(), 0);
    EXPECT_LT(fMain->Menu1->x(), fMain->Menu2->x());
}

TEST_F(SaleEvents, AlreadyPaidShowsWhileTheScreenShows) {
    OpenScreen();
    Main().OnPartPaidChanged(Currency());
    EXPECT_TRUE(fMain->PartPayPanel->isHidden());
    Main().OnPartPaidChanged(C("12.5"));
    EXPECT_FALSE(fMain->PartPayPanel->isHidden());
    EXPECT_EQ(fMain->ID_PartPay->text(), "$12.50");
    Sell("1");
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    EXPECT_TRUE(fMain->grab().save(QString::fromStdString(postest::GalleryDir() + "/sales-screen-part-paid.png")));
    fMain->hide();
    Main().OnPartPaidChanged(Currency());
    EXPECT_FALSE(fMain->PartPayPanel->isHidden()) << "nothing changes while the screen is hidden";
    EXPECT_EQ(fMain->ID_PartPay->text(), "$12.50");
}

TEST_F(SaleEvents, OpenSalesCaptionFollowsTheIndustry) {
    OpenScreen();
    const std::pair<int, const char*> cases[] = {
        {1, "Open Tables Report"}, {2, "Open Clerk Sales Report"}, {0, "Open Sales Report"}, {3, "Open Sales Report"}};
    for (const auto& [industry, caption] : cases) {
        Industry(industry);
        fMain->PosMainResetForNewSale();
        EXPECT_EQ(fMain->miOpenSales->text().toStdString(), caption) << industry;
    }
}

// Six part payments by two clerks at three times: a list entry per run of the same
// time and clerk.
TEST_F(SaleEvents, AlreadyPaidGroupsPartPaymentsByTimeAndClerk) {
    OpenScreen();
    const struct {
        const char *Time, *Clerk, *Desc, *Amount;
    } pays[] = {{"1000", "2", "Cash", "5"},  {"1000", "2", "Visa", "7.5"}, {"1005", "2", "Cash", "1"},
                {"1005", "1", "Cash", "2"},  {"1005", "1", "Cheque", "3"}, {"1010", "2", "Cash", "4.25"}};
    for (const auto& p : pays) {
        TIPartPay& r = Sale().AddPartPay();
        r.TIME = p.Time;
        r.CLERK = p.Clerk;
        r.DESC = p.Desc;
        r.Amount = C(p.Amount);
    }
    std::string name1, name2;
    DM->GetClerkName("1", name1);
    DM->GetClerkName("2", name2);
    std::vector<std::string> shown;
    fMain->Seams.ShowPartPayments = [&](const std::vector<std::string>& e) { shown = e; };
    fMain->lPartPay->click();
    const std::string S = "\xA6";
    EXPECT_EQ(shown, (std::vector<std::string>{
                         name2 + S + "1000" + S + "Cash" + S + "$5.00" + S + "Visa" + S + "$7.50",
                         name2 + S + "1005" + S + "Cash" + S + "$1.00",
                         name1 + S + "1005" + S + "Cash" + S + "$2.00" + S + "Cheque" + S + "$3.00",
                         name2 + S + "1010" + S + "Cash" + S + "$4.25",
                     }));
}

TEST_F(SaleEvents, TheShopperPickerAndTheMatrixLeaveTheSaleGoingOn) {
    OpenScreen();
    Sell("1");
    // The shopper key opens the picker; cancelled, the sale has no shopper and goes on.
    messages.clear();
    Shopper->SelectAccount("1001");
    uitest::WhenShown([] { return fFreqShop && fFreqShop->isVisible() ? fFreqShop : nullptr; },
                      [](QWidget*) { fFreqShop->CM_Done->click(); });
    Main().OnNewFreqShopper();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Shopper->AccountNum, "");
    EXPECT_TRUE(fMain->SpeedPanel->isEnabled()) << "a popup that cannot show leaves the screen usable";
    EXPECT_EQ(Sale().ItemCount(), 1);
    // The size and colour matrix: an item without variants shows nothing, its line unchanged.
    messages.clear();
    const std::string desc = Sale().Line(1).DESC;
    EXPECT_EQ(Main().OnAskMatrix(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Sale().Line(1).DESC, desc);
}

// "F/S every sale" at the end of the sale: a press on the total of a sale without a
// shopper opens the shopper picker (no stand-in message); cancelled, the sale is tendered.
TEST_F(SaleEvents, EndOfSaleShopperPickerOpensAtTheTotal) {
    OpenScreen();
    LIni->WriteIntSetting(171, 2);
    Sell("1");
    Shopper->SelectAccount("");
    messages.clear();
    int picked = 0;
    uitest::WhenShown([] { return fFreqShop && fFreqShop->isVisible() ? fFreqShop : nullptr; }, [&](QWidget*) {
        ++picked;
        fFreqShop->CM_Done->click();
    });
    const size_t tenders = payCalls.size();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), fMain->ID_Total->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fMain->ID_Total, &press);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(payCalls.size(), tenders + 1);
    EXPECT_FALSE(Said("not available")) << ::testing::PrintToString(messages);
    LIni->WriteIntSetting(171, 0);
}

// The general suspend name is the sale id of the table requests: a name with a field
// separator or a line break is said and asked again at what was typed.
TEST_F(SaleEvents, ASuspendNameWithASeparatorIsAskedAgain) {
    OpenScreen();
    std::deque<std::string> typed = {"bad\xA6name", "two\r\nlines", "smith"};
    std::vector<std::string> starts;
    Hub().OnKeyBoardText = [&](const std::string& start, int, const std::string& title, bool) {
        EXPECT_EQ(title, "Name of suspended sale");
        starts.push_back(start);
        if (typed.empty()) throw EAbort();
        std::string t = typed.front();
        typed.pop_front();
        return t;
    };
    const int beeps = badBeeps;
    messages.clear();
    EXPECT_EQ(Main().OnSetGeneralSuspendName(), "SMITH");
    EXPECT_EQ(badBeeps, beeps + 2);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[1], "bad\xA6name");
    EXPECT_EQ(starts[2], "two\r\nlines");
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Suspend Name cannot hold the character '\xA6'",
                                                  "Sorry: Suspend Name cannot hold a line break"}));
}

}  // namespace
