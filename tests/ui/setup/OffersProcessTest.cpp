// `posclient offers 100 <folder>` as a real process on its own X display (Xvfb), driven
// as a person would through the X test extension: the manager's code typed into its
// prompt, a discount typed into the offer and the window closed. Then a terminal started
// on the same store prices a sale by the saved offer.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>
#include <thread>

#include "SetupFixture.h"
#include "XJob.h"
#include "../sale/HeadlessSale.h"
#include "ui/setup/Offers.h"
#include "bpl/data/ZelData.h"
#include "common/Clock.h"

using namespace setuptest;
using namespace headless;

namespace {

// Types the code into the prompt, clicks a point of the editor, types and closes it.
const char* kDriver = R"PY(
manager_code(sys.argv[2])
editor = click_window('Offers Editor', int(sys.argv[3]), int(sys.argv[4]))
replace_text(sys.argv[5])
time.sleep(0.3)
close(editor)
)PY";

} // namespace

struct OffersProcess : SetupFixture {};

TEST_F(OffersProcess, AnOfferEditedInTheOffersJobPricesTheNextSale) {
    MakeStore();
    StartPeer();
    WriteServerIni("127.0.0.1", peer->Port());
    // Group A holds item 4 (Long Black, 4.00); its every-day offer takes 10 % off.
    AppendRow(JoinPath(data, "OFF_NAME.DBF"), {{"STORE", "100"}, {"MIXID", "A"}, {"OFFERNAME", "Coffee"}});
    AppendRow(JoinPath(data, "offers.dbf"),
              {{"TYPE", "0"}, {"OFFERNAME", "Coffee day"}, {"OFFERID", "A"}, {"MIX1", "A"}, {"DISC", "10"},
               {"STORE", "100"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"}, {"WED", "T"}, {"THU", "T"}, {"FRI", "T"},
               {"SAT", "T"}, {"VIP", "F"}});
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        t.GoTo(4);
        t.Edit();
        t.FieldByName("MIXMATCH").SetAsString("A");
        // Stamped as the data module stamps an item edit: a cache made before the edit
        // (by the offers job, or left unfinished when it closed) takes the change by its
        // stamp; without one the item kept no mix and sold at 4.00.
        t.FieldByName("LASTCHANGE").SetAsString(std::to_string(TDM::ChangeStamp(TClock::Now())));
        t.Post();
        t.Close();
    }
    // Where the discount box of a day-of-week offer is in the editor's window.
    QPoint disc;
    {
        TfOffers shape;
        shape.show();
        auto* e = shape.findChild<QLineEdit*>("DISC_0");
        ASSERT_NE(e, nullptr);
        disc = e->mapTo(&shape, e->rect().center());
    }

    xjob::DriveJob("offers", data, dir.file("drive.py"), kDriver, disc, "25");
    if (HasFatalFailure()) return;
    // The whole offer as saved, and the item's group: whatever the job changed besides the
    // discount (a day or VIP flag a stray click toggles, the group, the type) is named here
    // rather than only seen as a price.
    EXPECT_EQ(ReadRows(JoinPath(data, "offers.dbf"), "TYPE,OFFERNAME,OFFERID,MIX1,DISC,SUN,MON,TUE,WED,THU,FRI,SAT,VIP",
                       true),
              std::vector<std::string>{"TYPE=0|OFFERNAME=Coffee day|OFFERID=A|MIX1=A|DISC=25.0|SUN=True|MON=True|"
                                       "TUE=True|WED=True|THU=True|FRI=True|SAT=True|VIP=False"});
    EXPECT_EQ(ReadRows(JoinPath(data, "PLU__100.DBF"), "PLU_NUM,MIXMATCH")[3], "PLU_NUM=4|MIXMATCH=A");

    // A terminal on the same store: the Long Black at 4.00 less 25 % is 3.00.
    ASSERT_TRUE(StartOnStore());
    THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("4"), C("3.00"));
}

// Two X job tests at once (a suite beside another) must never share a display: one
// driver's clicks and keys would reach the other's job, where a stray click on the offer
// grid can turn a day or VIP off and the offer then prices nothing. Two displays made at
// the same moment in one process race for the same number.
TEST(XJobDisplays, TwoMadeAtOnceAreTwoServersOfTheirOwn) {
    std::unique_ptr<xjob::TXvfb> a, b;
    {
        std::thread one([&] { a = std::make_unique<xjob::TXvfb>(); });
        std::thread two([&] { b = std::make_unique<xjob::TXvfb>(); });
        one.join();
        two.join();
    }
    ASSERT_GT(a->Pid, 0);
    ASSERT_GT(b->Pid, 0);
    EXPECT_NE(a->Display, b->Display);
    // Each server started is still running: one that found its display taken has ended.
    for (const auto* x : {a.get(), b.get()}) EXPECT_EQ(waitpid(x->Pid, nullptr, WNOHANG), 0) << x->Display;
}
