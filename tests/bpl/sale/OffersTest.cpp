// Promotional offers on a sale: every kind on a table of scenarios, club and VIP rules,
// line by line against the whole sale, the buy-one-more prompt, and the offer ids.
#include "OfferTestStore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

namespace {

// One line to sell, as the text AddMixLine takes. An empty Mix sells a line that belongs to no
// offer.
struct TLineSpec {
    const char* Mix;
    const char* Price;
    const char* Qty;
};

// Offers go into the table in the order given, which decides who takes the units first. Expected
// uses the format of Lines() and has one entry per line after splitting, so it can be longer than
// Sale: one line of six units ends as three entries.
struct TScenario {
    const char* Name;
    std::vector<TFieldValues> Offers;
    std::vector<TLineSpec> Sale;
    std::vector<std::string> Expected;
};

std::vector<TScenario> Scenarios() {
    return {
        {"weekday percent",
         {{{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "10"}}},
         {{"A", "5", "2"}, {"B", "3", "1"}},
         {"2@4.5000p", "1@3.0000"}},
        {"weekday percent on another day",
         {{{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "10"}, {"MON", "F"}}},
         {{"A", "5", "2"}},
         {"2@5.0000"}},
        {"buy two get one free, MAXQTY 1, six units",
         {{{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "2"}, {"MAXQTY", "1"}}},
         {{"A", "5", "6"}},
         {"2@5.0000h", "1@0.0000ph", "3@5.0000"}},
        {"buy two get the cheapest free, MAXQTY 1",
         {{{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "2"}, {"MAXQTY", "1"}, {"CHEAPEST", "T"}}},
         {{"A", "5", "2"}, {"A", "3", "2"}, {"A", "4", "2"}},
         {"2@5.0000h", "1@0.0000ph", "2@4.0000", "1@3.0000"}},
        {"buy one get one at 1.00, two sets allowed, three units",
         {{{"TYPE", "2"}, {"OFFERID", "R"}, {"MIX1", "A"}, {"AFTER", "1"}, {"MAXQTY", "5"}, {"DOLLARS", "1"}}},
         {{"A", "5", "1"}, {"A", "5", "1"}, {"A", "5", "1"}},
         {"1@5.0000h", "1@1.0000ph", "1@5.0000"}},
        {"buy one get one free, MAXQTY 0 gives nothing",
         {{{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "1"}, {"MAXQTY", "0"}}},
         {{"A", "5", "2"}},
         {"2@5.0000"}},
        {"bait: the first two of five split off",
         {{{"TYPE", "3"}, {"OFFERID", "B"}, {"MIX1", "A"}, {"UNTIL", "2"}, {"DOLLARS", "2"}}},
         {{"A", "5", "5"}},
         {"2@2.0000ph", "3@5.0000"}},
        {"combo second item 1.50, three MIX1 and one MIX2 make one pair",
         {{{"TYPE", "4"}, {"OFFERID", "C"}, {"MIX1", "A"}, {"MIX2", "B"}, {"DOLLARS", "1.5"}}},
         {{"A", "5", "3"}, {"B", "4", "1"}},
         {"1@5.0000h", "1@1.5000ph", "2@5.0000"}},
        {"combo for 6.00",
         {{{"TYPE", "5"}, {"OFFERID", "C"}, {"MIX1", "A"}, {"MIX2", "B"}, {"DOLLARS", "6"}}},
         {{"A", "5", "1"}, {"B", "4", "1"}},
         {"1@6.0000ph", "1@0.0000ph"}},
        {"combo second item half off",
         {{{"TYPE", "6"}, {"OFFERID", "C"}, {"MIX1", "A"}, {"MIX2", "B"}, {"DISC", "50"}}},
         {{"A", "5", "1"}, {"B", "4", "1"}},
         {"1@5.0000h", "1@2.0000p"}},
        {"combo both 10 percent off",
         {{{"TYPE", "7"}, {"OFFERID", "C"}, {"MIX1", "A"}, {"MIX2", "B"}, {"DISC", "10"}}},
         {{"A", "5", "1"}, {"B", "4", "1"}},
         {"1@4.5000p", "1@3.6000p"}},
        {"combo without its second mix",
         {{{"TYPE", "7"}, {"OFFERID", "C"}, {"MIX1", "A"}, {"MIX2", "B"}, {"DISC", "10"}}},
         {{"A", "5", "1"}},
         {"1@5.0000"}},
        {"three for 10.00 with five units",
         {{{"TYPE", "8"}, {"OFFERID", "T"}, {"MIX1", "A"}, {"AFTER", "2"}, {"DOLLARS", "7"}, {"qty2", "3"}, {"dol2", "10"}}},
         {{"A", "5", "2"}, {"A", "5", "3"}},
         {"2@3.3333ph", "3@3.3333ph"}},
        {"two for 7.00 below the tier",
         {{{"TYPE", "8"}, {"OFFERID", "T"}, {"MIX1", "A"}, {"AFTER", "2"}, {"DOLLARS", "7"}, {"qty2", "3"}, {"dol2", "10"}}},
         {{"A", "5", "1"}, {"A", "5", "1"}},
         {"1@3.5000ph", "1@3.5000ph"}},
        {"multi-buy not reached",
         {{{"TYPE", "8"}, {"OFFERID", "T"}, {"MIX1", "A"}, {"AFTER", "2"}, {"DOLLARS", "7"}}},
         {{"A", "5", "1"}},
         {"1@5.0000"}},
        {"quantity discount: ten units reach the 15 percent tier",
         {{{"TYPE", "9"}, {"OFFERID", "Q"}, {"MIX1", "A"}, {"AFTER", "5"}, {"DOLLARS", "5"}, {"qty3", "10"}, {"dol3", "15"}}},
         {{"A", "5", "4"}, {"A", "5", "6"}},
         {"4@4.2500p", "6@4.2500p"}},
        {"quantity discount: six units get the base percent",
         {{{"TYPE", "9"}, {"OFFERID", "Q"}, {"MIX1", "A"}, {"AFTER", "5"}, {"DOLLARS", "5"}, {"qty3", "10"}, {"dol3", "15"}}},
         {{"A", "5", "6"}},
         {"6@4.7500p"}},
        {"quantity discount below AFTER",
         {{{"TYPE", "9"}, {"OFFERID", "Q"}, {"MIX1", "A"}, {"AFTER", "5"}, {"DOLLARS", "5"}}},
         {{"A", "5", "4"}},
         {"4@5.0000"}},
        {"a VIP offer outside a VIP sale",
         {{{"TYPE", "0"}, {"OFFERID", "V"}, {"MIX1", "A"}, {"DISC", "10"}, {"VIP", "T"}}},
         {{"A", "5", "1"}},
         {"1@5.0000"}},
        {"a unit price of 0 is not offered",
         {{{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "10"}}},
         {{"A", "0", "1"}, {"A", "5", "1"}},
         {"1@0.0000", "1@4.5000p"}},
        {"the first offer takes the units, the second finds none",
         {{{"TYPE", "3"}, {"OFFERID", "B"}, {"MIX1", "A"}, {"UNTIL", "2"}, {"DOLLARS", "2"}},
          {{"TYPE", "3"}, {"OFFERID", "B2"}, {"MIX1", "A"}, {"UNTIL", "5"}, {"DOLLARS", "1"}}},
         {{"A", "5", "2"}},
         {"2@2.0000ph"}},
    };
}

// Dates every table of the folder five minutes back, as tables set up before the sale.
void AgeTables(const std::string& folder) {
    // Moves only the write times of the entries directly in the folder; the records stay as they
    // are.
    for (const auto& f : std::filesystem::directory_iterator(folder))
        std::filesystem::last_write_time(f.path(), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
}

} // namespace

// All scenarios share one store, one sale and one FOffers, so each must empty the offers table and
// the sale before it starts. The day matters too: the scenario with MON set to F expects full
// price because the sale falls on a Monday.
TEST_F(OfferStoreTest, ScenarioTable) {
    // 2026-12-14 is a Monday.
    for (const TScenario& sc : Scenarios()) {
        // The checks below do not stop the loop, so the scenario's name is needed to tell which
        // one a failure belongs to.
        SCOPED_TRACE(sc.Name);
        {
            // Zap empties the whole table and needs it opened for exclusive use, so this is set
            // before Open. The table is closed again before AddOffer writes to it.
            TDbfTable t;
            t.SetDatabaseName(Data);
            t.SetTableName("offers.dbf");
            t.SetExclusive(true);
            t.Open();
            t.Zap();
            t.Close();
        }
        // A new sale also makes the offers be looked at again. With the old sale still running,
        // the offers of the previous scenario could stay in use.
        Sale.Clear();
        for (const auto& o : sc.Offers) AddOffer(o);
        for (const auto& l : sc.Sale) AddMixLine(l.Mix, l.Price, l.Qty);
        FOffers.ApplyToSale();
        EXPECT_EQ(Lines(), sc.Expected);
        // Applying again starts from scratch and ends the same way, the offers kept
        // loaded too.
        FOffers.ApplyToSale();
        // The second pass meets lines that are already split and marked. Were the first result not
        // undone, the bait offer could take two more of the three units left at 5.00.
        EXPECT_EQ(Lines(), sc.Expected);
        // The write times change here but no record does, so the next two passes must give the
        // same lines whether the offers are read again or kept.
        AgeTables(Data);
        FOffers.ApplyToSale();
        FOffers.ApplyToSale();
        EXPECT_EQ(Lines(), sc.Expected);
    }
}

// The tables are looked at once per sale: the sale on hand keeps the offers it was priced
// with, the next one sees the change.
TEST_F(OfferStoreTest, OffersKeptLoadedAreReadAgainForTheNextSaleWhenTheTableChanges) {
    // Worked prices: 5.00 less 20 % is 4.00, and after the change to 50 % it is 2.50, so the price
    // shows which state of the table was used.
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "20"}});
    AddMixLine("A", "5", "1");
    AgeTables(Data);
    FOffers.ApplyToSale();
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@4.0000p"}));
    {
        // Changes the record behind the back of FOffers, as an edit in the offers editor during a
        // sale would. The block ends the table object before the next re-pricing.
        TDbfTable t;
        t.SetDatabaseName(Data);
        t.SetTableName("offers.dbf");
        t.Open();
        t.First();
        t.Edit();
        t.FieldByName("DISC").SetAsString("50");
        t.Post();
    }
    // Still the same sale: the table now says 50 %, yet the line has to stay at 4.00.
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@4.0000p"}));
    // Clearing the sale is the step that lets the changed table in; nothing else tells FOffers
    // about it.
    Sale.Clear();
    AddMixLine("A", "5", "1");
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@2.5000p"}));
}

// Three units at 5.00 less 20 % cost 4.00 each. OfferSaving is per unit, so it is 1 and not 3,
// while LINETOT covers the whole line, 3 x 4 = 12.
TEST_F(OfferStoreTest, LinesCarryTheOfferAndItsSavingAndTotals) {
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"OFFERNAME", "Monday apples"}, {"MIX1", "A"}, {"DISC", "20"}});
    AddMixLine("A", "5", "3");
    FOffers.ApplyToSale();
    TSellItem& l = Sale.Line(1);
    EXPECT_EQ(l.OfferId, "D");
    EXPECT_EQ(l.OfferSaving, C("1"));
    EXPECT_EQ(l.LINETOT, C("12"));
    // The name is found although the id is given with spaces around it.
    EXPECT_EQ(FOffers.GetOfferName(" D "), "Monday apples");
    EXPECT_TRUE(FOffers.OfferExists("D"));
    EXPECT_FALSE(FOffers.OfferExists("E"));
    // Used counts units, not lines: the one line sold has three.
    EXPECT_EQ(FOffers.FindOffer("D")->Used, 3);
}

// Five units with five sauces become two groups, 2 + 2 and 3 + 3. Each part of the main line needs
// its own sauce line straight after it, in the same quantity, so two lines turn into four.
TEST_F(OfferStoreTest, SplittingKeepsLinkedLinesWithTheirMainLine) {
    AddOffer({{"TYPE", "3"}, {"OFFERID", "B"}, {"MIX1", "A"}, {"UNTIL", "2"}, {"DOLLARS", "2"}});
    AddMixLine("A", "5", "5");
    AddCondiment("SAUCE", "1", "5");
    FOffers.ApplyToSale();
    ASSERT_EQ(Sale.ItemCount(), 4);
    EXPECT_EQ(Sale.Line(1).QTY, C("2"));
    EXPECT_EQ(Sale.Line(1).UnitPrice(), C("2"));
    // The linked line of an offered group is priced 0 with it.
    EXPECT_EQ(Sale.Line(2).CODE, "SAUCE");
    EXPECT_EQ(Sale.Line(2).QTY, C("2"));
    EXPECT_EQ(Sale.Line(2).UnitPrice(), C("0"));
    EXPECT_EQ(Sale.Line(3).QTY, C("3"));
    EXPECT_EQ(Sale.Line(3).UnitPrice(), C("5"));
    EXPECT_EQ(Sale.Line(4).CODE, "SAUCE");
    EXPECT_EQ(Sale.Line(4).QTY, C("3"));
}

// The CLUB.DBF record is what ties offer CL to a club. With AFTER 1, four units make two sets of
// one paid and one free; MAXQTY 1 would allow one set, but the club's shopper gets both.
TEST_F(OfferStoreTest, ClubOfferAppliesOnlyForTheClubsShopperWithoutItsLimit) {
    AddOffer({{"TYPE", "1"}, {"OFFERID", "CL"}, {"MIX1", "A"}, {"AFTER", "1"}, {"MAXQTY", "1"}});
    AppendTo("CLUB.DBF", {{"CLUB", "GOLD"}, {"OFFER", "CL"}});
    for (int i = 0; i < 4; ++i) AddMixLine("A", "5", "1");

    // No shopper is selected yet, so the club's offer must leave all four lines at 5.00.
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@5.0000", "1@5.0000", "1@5.0000", "1@5.0000"}));

    // Both fields are needed: the selected account says that there is a shopper, and ClubOffer
    // says which offer is theirs.
    FShopper.SelectedAccount = "1234";
    FShopper.ClubOffer = "CL";
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@5.0000h", "1@0.0000ph", "1@5.0000h", "1@0.0000ph"}));
    // ApplyToSale reaches the shopper's Reload, through which the stored count of units joins the
    // mix count.
    EXPECT_GE(FShopper.Reloads, 2);

    // ShopperCount comes from the shopper's OfferItems, and OfferTarget is the AFTER value of the
    // club's offer, here 1.
    TFsOfferInfo info;
    FShopper.OfferItems = 3;
    FOffers.GetShopperOfferInfo(info);
    EXPECT_EQ(info.ShopperCount, 3);
    EXPECT_EQ(info.OfferTarget, 1);
    // The 3 put into OfferItems after the last re-pricing is not part of this count; it holds just
    // the 2 added here.
    FOffers.AddShopperOfferCount(2);
    EXPECT_EQ(FOffers.ShopperOfferCount(), 2);

    // ClubOffer still says CL. The empty account alone is enough to bring the target and the count
    // back to 0.
    FShopper.SelectedAccount.clear();
    FOffers.GetShopperOfferInfo(info);
    EXPECT_EQ(info.OfferTarget, 0);
    EXPECT_EQ(FOffers.ShopperOfferCount(), 0);
}

// Units bought on earlier visits count towards the club's buy-n-get-one, once.
TEST_F(OfferStoreTest, ShoppersStoredCountShortensTheFirstSetOnly) {
    // Two units must be paid before one is free. The stored two already meet that, so the very
    // first unit of this sale is the free one.
    AddOffer({{"TYPE", "1"}, {"OFFERID", "CL"}, {"MIX1", "A"}, {"AFTER", "2"}, {"MAXQTY", "1"}});
    AppendTo("CLUB.DBF", {{"CLUB", "GOLD"}, {"OFFER", "CL"}});
    FShopper.SelectedAccount = "1234";
    FShopper.ClubOffer = "CL";
    FShopper.OfferItems = 2;
    AddMixLine("A", "5", "1");
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@0.0000ph"}));

    // Four units with two stored make two sets: the second pays its two units in full.
    for (int i = 0; i < 3; ++i) AddMixLine("A", "5", "1");
    // If the stored 2 from the first re-pricing stayed in the count, 2 + 2 = 4 would pay for both
    // sets. Starting afresh, they pay for the first set only, and the second holds two units at
    // 5.00 before its free one.
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@0.0000ph", "1@5.0000h", "1@5.0000h", "1@0.0000ph"}));
}

// The counterpart of the VIP scenario in the table: the same offer gives nothing there, and with
// Globals->VIP set before the re-pricing it takes 10 % off, 5.00 to 4.50.
TEST_F(OfferStoreTest, VipOfferAppliesInAVipSale) {
    AddOffer({{"TYPE", "0"}, {"OFFERID", "V"}, {"MIX1", "A"}, {"DISC", "10"}, {"VIP", "T"}});
    AddMixLine("A", "5", "1");
    Globals->VIP = true;
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@4.5000p"}));
}

// The shopper's 10 % only fills a gap. A line with its own 5 % keeps it: the two are neither added
// to 15 nor is the higher one chosen. No offer is needed for this, so the table stays without any.
TEST_F(OfferStoreTest, ShopperDiscountGoesToLinesWithoutOne) {
    FShopper.SelectedAccount = "1234";
    FShopper.ClubDiscount = C("10");
    AddLine("X", "5").DISCOUNT = C("5");
    AddLine("Y", "5");
    FOffers.ApplyToSale();
    EXPECT_EQ(Sale.Line(1).DISCOUNT, C("5"));
    EXPECT_EQ(Sale.Line(2).DISCOUNT, C("10"));
}

// Selling line by line, each line offered as it is sold, prices the sale as one
// re-pricing of the whole sale does.
TEST_F(OfferStoreTest, AddLineGivesTheSamePricesAsApplyToSale) {
    // Six kinds of offer run side by side on mixes sold in turn, so a later line often changes the
    // price of earlier ones. The lines of mix C go from 4.00 to 7 / 2 = 3.50 and then 9 / 3 =
    // 3.00, and those of G from 10 % off at three units to 20 % off at five. One J is sold before
    // its H, so a pair must also form in that order.
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "B"}, {"DISC", "10"}});
    AddOffer({{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "2"}, {"MAXQTY", "2"}});
    AddOffer({{"TYPE", "8"}, {"OFFERID", "T"}, {"MIX1", "C"}, {"AFTER", "2"}, {"DOLLARS", "7"}, {"qty2", "3"}, {"dol2", "9"}});
    AddOffer({{"TYPE", "3"}, {"OFFERID", "W"}, {"MIX1", "E"}, {"UNTIL", "2"}, {"DOLLARS", "1"}});
    AddOffer({{"TYPE", "9"}, {"OFFERID", "Q"}, {"MIX1", "G"}, {"AFTER", "3"}, {"DOLLARS", "10"}, {"qty2", "5"}, {"dol2", "20"}});
    AddOffer({{"TYPE", "4"}, {"OFFERID", "K"}, {"MIX1", "H"}, {"MIX2", "J"}, {"DOLLARS", "2"}});
    const std::vector<TLineSpec> sold = {
        {"A", "5", "1"}, {"B", "3", "1"}, {"C", "4", "1"}, {"A", "5", "1"}, {"E", "6", "1"}, {"C", "4", "1"},
        {"G", "2", "1"}, {"A", "5", "1"}, {"E", "6", "1"}, {"C", "4", "1"}, {"G", "2", "1"}, {"", "9", "1"},
        {"E", "6", "1"}, {"A", "5", "1"}, {"G", "2", "1"}, {"H", "8", "1"}, {"B", "3", "1"}, {"J", "3", "1"},
        {"A", "5", "1"}, {"A", "5", "1"}, {"G", "2", "1"}, {"G", "2", "1"}, {"J", "3", "1"}, {"H", "8", "1"},
    };
    // Nothing has been re-priced yet, and AddLine is called directly, so the offers have to be
    // loaded first.
    FOffers.Load();
    for (const TLineSpec& l : sold) {
        AddMixLine(l.Mix, l.Price, l.Qty);
        // Lines are numbered from 1, so ItemCount() is the number of the line just added.
        FOffers.AddLine(Sale.ItemCount());
    }
    // Taken as text, since the sale is cleared and built again for the comparison.
    std::vector<std::string> lineByLine = Lines();

    Sale.Clear();
    for (const TLineSpec& l : sold) AddMixLine(l.Mix, l.Price, l.Qty);
    FOffers.ApplyToSale();
    EXPECT_EQ(lineByLine, Lines());
}

// Adding 0 with AddMixCount returns the count without changing it, which is how the count is read
// here. AFTER 5 keeps the three units below a set.
TEST_F(OfferStoreTest, RemoveLineAndCountLineKeepTheMixCounts) {
    AddOffer({{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "5"}, {"MAXQTY", "1"}});
    FOffers.Load();
    TSellItem& l = AddMixLine("A", "5", "3.7");
    FOffers.CountLine(l);
    EXPECT_EQ(FOffers.AddMixCount("A", 0), 3);   // whole units only
    // The line must give back the same three whole units that it brought in, or the count would
    // not return to 0.
    FOffers.RemoveLine(l);
    EXPECT_EQ(FOffers.AddMixCount("A", 0), 0);
    EXPECT_EQ(FOffers.AddMixCount("Z", 4), 0);   // a mix no offer names is not counted
    // A held unit already pays for a set, so counting it as free for another set would use it
    // twice.
    l.STAT |= kOfferHeldBit;
    FOffers.CountLine(l);
    EXPECT_EQ(FOffers.AddMixCount("A", 0), 0);
    // A plain assignment, which also clears the held bit. The line now belongs to offer F, so its
    // three units go to the offer's Used and not to the mix count.
    l.STAT = kOfferPricedBit;
    l.OfferId = "F";
    FOffers.CountLine(l);
    EXPECT_EQ(FOffers.FindOffer("F")->Used, 3);
    EXPECT_EQ(AddMixCount("A", 0), 0);
}

// With two units, Q comes first in the table but is three short of its five, while F is one short
// of its free third unit, so the prompt is about F. The mix name comes from OFF_NAME.DBF and the
// end of the question from OFFERNAME.
TEST_F(OfferStoreTest, BuyOneMoreAsksForTheFirstOfferOneUnitShort) {
    AppendTo("OFF_NAME.DBF", {{"STORE", "100"}, {"MIXID", "A"}, {"OFFERNAME", "Apples"}});
    AddOffer({{"TYPE", "9"}, {"OFFERID", "Q"}, {"MIX1", "A"}, {"AFTER", "5"}, {"DOLLARS", "5"}});
    AddOffer({{"TYPE", "1"}, {"OFFERID", "F"}, {"OFFERNAME", "one free"}, {"MIX1", "A"}, {"AFTER", "2"}, {"MAXQTY", "1"}});
    AddMixLine("A", "5", "2");
    FOffers.ApplyToSale();
    Answer = true;
    // A yes gives 0. A no gives 1, and so does having nothing to ask, as the calls further down
    // show.
    EXPECT_EQ(FOffers.AskBuyOneMore(), 0);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], "One off an offer: Buy one more Apples\r\nand get one free?");
    Answer = false;
    EXPECT_EQ(FOffers.AskBuyOneMore(), 1);

    // Three units reach the free one: nothing to ask.
    Questions.clear();
    // The third unit completes the set and is itself the free one, so no offer is one unit short
    // any more.
    AddMixLine("A", "5", "1");
    FOffers.ApplyToSale();
    EXPECT_EQ(FOffers.AskBuyOneMore(), 1);
    EXPECT_TRUE(Questions.empty());
}

// Two units with AFTER 2 are the same position that leads to a question in the test above;
// NOPROMPT alone keeps it quiet.
TEST_F(OfferStoreTest, BuyOneMoreNeverAsksForANopromptOffer) {
    AddOffer({{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "2"}, {"MAXQTY", "1"}, {"NOPROMPT", "T"}});
    AddMixLine("A", "5", "2");
    FOffers.ApplyToSale();
    EXPECT_EQ(FOffers.AskBuyOneMore(), 1);
    EXPECT_TRUE(Questions.empty());
}

// Ids are given in record order: the first blank gets A, the next B. Of the two records with X the
// first keeps it and the second gets C, the next id not in use.
TEST_F(OfferStoreTest, MissingAndRepeatedIdsAreRepairedOnceUnderTheTableLock) {
    AddOffer({{"TYPE", "0"}, {"MIX1", "A"}, {"DISC", "10"}});
    AddOffer({{"TYPE", "0"}, {"OFFERID", "X"}, {"MIX1", "B"}, {"DISC", "10"}});
    AddOffer({{"TYPE", "0"}, {"MIX1", "C"}, {"DISC", "10"}});
    AddOffer({{"TYPE", "0"}, {"OFFERID", "X"}, {"MIX1", "D"}, {"DISC", "10"}});
    FOffers.Load();
    EXPECT_EQ(Column("offers.dbf", "OFFERID"), (std::vector<std::string>{"A", "X", "B", "C"}));
    // The list in memory must match the table. The size is asserted first because the entry at
    // index 3 is read next.
    ASSERT_EQ(FOffers.List().size(), 4u);
    EXPECT_EQ(FOffers.List()[3]->MIX1, "D");
    EXPECT_EQ(FOffers.List()[3]->OFFERID, "C");

    // With the ids sound the table is not written again.
    auto before = std::filesystem::last_write_time(Data + "/offers.dbf");
    // Writing the same ids again would also touch the file, so its write time is compared as well
    // as the ids being left alone.
    FOffers.Load();
    EXPECT_EQ(std::filesystem::last_write_time(Data + "/offers.dbf"), before);
}

// The offers still need ids to be usable in this sale, so they get A and B in memory while the
// records in the table keep their blank ids.
TEST_F(OfferStoreTest, IdsWaitWhileAnotherTerminalHoldsTheTable) {
    AddOffer({{"TYPE", "0"}, {"MIX1", "A"}, {"DISC", "10"}});
    AddOffer({{"TYPE", "0"}, {"MIX1", "B"}, {"DISC", "10"}});
    // Taken after the records are written and held to the end of the test, so it covers both the
    // Load and the look at the table.
    TOtherTerminalLock other(Data, "offers.dbf");
    // Without the lock in place Load would be free to write the ids, and the test would prove
    // nothing.
    ASSERT_TRUE(other.Locked);
    FOffers.Load();
    ASSERT_EQ(FOffers.List().size(), 2u);
    EXPECT_EQ(FOffers.List()[0]->OFFERID, "A");
    EXPECT_EQ(FOffers.List()[1]->OFFERID, "B");
    EXPECT_EQ(Column("offers.dbf", "OFFERID"), (std::vector<std::string>{"", ""}));
}

// The 26 letters serve records 0 to 25. Record 26 starts the alphabet again with a number behind
// the letter, A1, and record 27 gets B1.
TEST_F(OfferStoreTest, IdSequenceRunsThroughTheAlphabetThenNumbers) {
    for (int i = 0; i < 28; ++i) AddOffer({{"TYPE", "0"}, {"MIX1", "A"}, {"DISC", "1"}});
    FOffers.Load();
    auto ids = Column("offers.dbf", "OFFERID");
    ASSERT_EQ(ids.size(), 28u);
    EXPECT_EQ(ids[0], "A");
    EXPECT_EQ(ids[25], "Z");
    EXPECT_EQ(ids[26], "A1");
    EXPECT_EQ(ids[27], "B1");
}

// The three unsound records stand ahead of the sound one and name the same mix, so D must still be
// loaded and price the line at 4.50. The AFTER check depends on the type: D gives no AFTER and is
// accepted.
TEST_F(OfferStoreTest, UnsoundRecordsAreSkippedAndLoggedNotFatal) {
    AddOffer({{"TYPE", "12"}, {"OFFERID", "U"}, {"MIX1", "A"}});
    AddOffer({{"TYPE", "1"}, {"OFFERID", "Z"}, {"MIX1", "A"}, {"AFTER", "0"}});
    AddOffer({{"TYPE", "8"}, {"OFFERID", "N"}, {"MIX1", "A"}, {"AFTER", "-1"}, {"DOLLARS", "3"}});
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "10"}});
    AddMixLine("A", "5", "1");
    FOffers.ApplyToSale();
    ASSERT_EQ(FOffers.List().size(), 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@4.5000p"}));
    // Looks for the part anywhere in a logged entry, so the wording around it is free to change.
    auto logged = [&](const std::string& part) {
        return std::any_of(BugLog.begin(), BugLog.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(logged("unknown TYPE 12"));
    EXPECT_TRUE(logged("AFTER 0 for TYPE 1"));
    EXPECT_TRUE(logged("AFTER -1 for TYPE 8"));
}

namespace {

// A percentage offer prices the linked lines of its group as well: a line marked as
// priced by the offer takes the offer's price, and loses it with the offer.
TEST_F(OfferStoreTest, APercentageOfferPricesTheLinkedLinesItMarks) {
    // Worked at 20 % off: 5.00 becomes 4.00 and the sauce 1.00 becomes 0.80. The bait offer treats
    // a linked line differently and sets it to 0.
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "20"}});
    AddMixLine("A", "5", "1");
    AddCondiment("SAUCE", "1", "1");
    FOffers.ApplyToSale();
    ASSERT_EQ(Sale.ItemCount(), 2);
    TSellItem& sauce = Sale.Line(2);
    EXPECT_EQ(sauce.OfferPrice, C("0.80"));
    EXPECT_EQ(sauce.UnitPrice(), C("0.80"));
    EXPECT_EQ(sauce.LINETOT, C("0.80"));
    EXPECT_EQ(sauce.OfferId, "D");
    EXPECT_EQ(Sale.Line(1).LINETOT, C("4"));
    // Out of the offer's mix, both lines are back at their prices.
    Sale.Line(1).MIX = "";
    // The sauce has no change of its own; it must lose price and offer id because its main line
    // left the offer.
    FOffers.ApplyToSale();
    EXPECT_EQ(sauce.UnitPrice(), C("1"));
    EXPECT_EQ(sauce.LINETOT, C("1"));
    EXPECT_EQ(sauce.OfferId, "");
    EXPECT_EQ(Sale.Line(1).LINETOT, C("5"));
}

// A re-pricing reads the customer, the surcharge and the day once for all its lines; what
// changed before the next re-pricing of the same sale prices its lines there. Worked by
// hand: A is 2 x 5.00 at 10 % off by the offer (9.00), B 1 x 3.00 (2.00 at level 2).
TEST_F(OfferStoreTest, ChangesBetweenTwoRepricingsOfTheSameSaleRepriceItsLines) {
    // Change receives the test object so that a case can reach Globals, and the totals are those
    // after the second re-pricing. The 5 % debtor's discount comes on top of the offer: 9.00 x
    // 0.95 = 8.55 and 3.00 x 0.95 = 2.85. The surcharge gives 9.00 x 1.10 = 9.90 and 3.30.
    struct TCase {
        const char* Name;
        std::function<void(OfferStoreTest&)> Change;
        const char* TotalA;
        const char* TotalB;
    };
    TSaleCustomer customer;
    // The hook returns the customer as it stands at the time of the call, so a case changes the
    // sale's customer by writing to the local variable.
    SaleHooks.Customer = [&customer] { return customer; };
    const TCase cases[] = {
        {"the debtor's 5 % discount", [&](OfferStoreTest&) { customer.DebtorAccount = "D1"; customer.DebtorDiscount = C("5"); },
         "8.55", "2.85"},
        {"the shopper's club level 2", [&](OfferStoreTest&) { customer.ShopperAccount = "FS1"; customer.ShopperPriceLevel = 2; },
         "9.00", "2.00"},
        {"a 10 % surcharge",
         [](OfferStoreTest& t) {
             t.Globals->SurchargeInfo->Apply = true;
             t.Globals->SurchargeInfo->Percent = C("10");
         },
         "9.90", "3.30"},
        {"the next day, when the offer is off", [](OfferStoreTest&) { TClock::Advance(86400); }, "10.00", "3.00"},
    };
    // Off on Tuesdays only: the Monday start gets the 10 %, and one day later A is back at 2 x
    // 5.00.
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "10"}, {"TUE", "F"}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Customer, surcharge and clock go back to their starting values for each case. Otherwise
        // the 5 % of the first case would still lower the totals of the next.
        customer = TSaleCustomer{};
        *Globals->SurchargeInfo = TSurchargeInfo{};
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));   // a Monday
        Sale.Clear();
        AddMixLine("A", "5", "2");
        // PRICE[1] is the price at level 2. A gets no such price here, and its total stays 9.00 in
        // the level 2 case.
        AddMixLine("B", "3", "1").PRICE[1] = C("2");
        FOffers.ApplyToSale();
        ASSERT_EQ(Sale.ItemCount(), 2);
        EXPECT_EQ(Sale.Line(1).LINETOT, C("9.00"));
        EXPECT_EQ(Sale.Line(2).LINETOT, C("3.00"));
        // The sale is not cleared between the two re-pricings, so the new totals must come from
        // the change alone.
        c.Change(*this);
        FOffers.ApplyToSale();
        EXPECT_EQ(Sale.Line(1).LINETOT, C(c.TotalA));
        EXPECT_EQ(Sale.Line(2).LINETOT, C(c.TotalB));
    }
}

// Mixes are numbered in a table that grows as offers name more of them: twenty mixes, each
// with its own offer of n + 1 percent off a 10.00 line (worked by hand: 9.90 down to 8.00),
// and a mix no offer names.
TEST_F(OfferStoreTest, EveryMixOfManyFindsItsOwnOffer) {
    std::vector<std::string> expected;
    for (int n = 0; n < 20; ++n) {
        // Gives M0 to M9 and then N0 to N9, so that no two offers share a mix.
        const std::string mix = std::string(1, static_cast<char>('M' + n / 10)) + std::to_string(n % 10);
        AddOffer({{"TYPE", "0"}, {"OFFERID", "D" + std::to_string(n)}, {"MIX1", mix}, {"DISC", std::to_string(n + 1)}});
        // Every second line carries its mix with a space in front, which must still find the offer
        // of the mix without it.
        AddMixLine(n % 2 ? " " + mix : mix, "10");
        // For n = 0 this is 10 - 0.1 = 9.90, and for n = 19 it is 10 - 2 = 8.00. Each percentage
        // is different, so a line matched to the wrong mix shows a wrong price.
        expected.push_back("1@" + (C("10") - C("0.1") * Currency(n + 1)).ToString(4) + "p");
    }
    AddMixLine("ZZ", "10");
    expected.push_back("1@10.0000");
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), expected);
    // N9 is the last mix named by an offer. ZZ was sold on a line, but that does not make it a
    // known mix.
    EXPECT_TRUE(FOffers.HasMix("N9"));
    EXPECT_FALSE(FOffers.HasMix("ZZ"));
}

// A line's mix is looked up again when its text changed since the last re-pricing, and
// when the offers were read again with their mixes in another order. Worked by hand on a
// 10.00 line: 10 % off in mix A, 20 % off in mix B, none in mix C; then the table holds B
// first and A at 30 %.
TEST_F(OfferStoreTest, ALineFindsItsMixAgainWhenItsTextOrTheOffersChange) {
    // The two percentages differ, so the price tells which mix the line was matched to.
    AddOffer({{"TYPE", "0"}, {"OFFERID", "A"}, {"MIX1", "A"}, {"DISC", "10"}});
    AddOffer({{"TYPE", "0"}, {"OFFERID", "B"}, {"MIX1", "B"}, {"DISC", "20"}});
    TSellItem& line = AddMixLine("A", "10");
    AgeTables(Data);
    struct TStep {
        const char* Mix;
        const char* Expected;
    };
    // The steps cover a new mix, the same mix with other spacing, a mix without an offer, a return
    // to an earlier mix, and the same mix with its space removed.
    const TStep steps[] = {{"A", "1@9.0000p"}, {"B", "1@8.0000p"}, {" B", "1@8.0000p"},
                           {"C", "1@10.0000"},  {"A ", "1@9.0000p"}, {"A", "1@9.0000p"}};
    for (const TStep& step : steps) {
        SCOPED_TRACE(std::string("MIX '") + step.Mix + "'");
        // The text is changed directly on the line and FOffers is not told, so it has to notice
        // the difference itself.
        line.MIX = step.Mix;
        FOffers.ApplyToSale();
        EXPECT_EQ(Lines(), (std::vector<std::string>{step.Expected}));
    }
    {
        TDbfTable t;
        t.SetDatabaseName(Data);
        t.SetTableName("offers.dbf");
        t.Open();
        t.First();
        // Rewrites the two records in place, the first as B at 20 % and the second as A at 30 %,
        // which swaps the order of the mixes.
        for (auto [mix, disc] : {std::pair{"B", "20"}, std::pair{"A", "30"}}) {
            t.Edit();
            t.FieldByName("OFFERID").SetAsString(mix);
            t.FieldByName("MIX1").SetAsString(mix);
            t.FieldByName("DISC").SetAsString(disc);
            t.Post();
            t.Next();
        }
    }
    // Clearing removes the line that the reference above points to, so a new one is added and the
    // reference is not used again.
    Sale.Clear();
    AddMixLine("A", "10");
    FOffers.ApplyToSale();
    // 10.00 less 30 % is 7.00. A place remembered from the old order would lead to B, now first,
    // and give 8.00.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@7.0000p"}));
}

// The offers follow the data module to another folder within the same sale, whose offers
// are otherwise kept while the tables stand still.
TEST_F(OfferStoreTest, OffersAreReadAgainWhenTheDataModuleMoves) {
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "20"}});
    AgeTables(Data);
    AddMixLine("A", "5", "1");
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@4.0000p"}));
    const std::string first = Data;
    // AddOffer and AgeTables follow Data, while FOffers reads where the data module points. The
    // second store can therefore be filled before the switch.
    Data = Dir.path() + "/other";
    mkstore::MakeStore(Data, {});
    AddOffer({{"TYPE", "0"}, {"OFFERID", "D"}, {"MIX1", "A"}, {"DISC", "50"}});
    // The tables of both folders look equally old, and the sale is not cleared, so the move of the
    // data module is what must cause the new reading.
    AgeTables(Data);
    Dm->SetDataPath(Data);
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@2.5000p"}));
    // Going back must bring the first folder's 20 % again, 4.00, and not keep the 50 % just read.
    Dm->SetDataPath(first);
    FOffers.ApplyToSale();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1@4.0000p"}));
}

} // namespace
