// The sale grid kept with the sale (the grid view checks RowCount = ItemCount + 2 each time
// the controller comes to rest), the totals, row edits and line deletion.
#include "MainTestSupport.h"

#include <functional>
#include <random>

namespace {

// The totals the controller shows, or a whole walk gives.
struct TTotals {
    // Items is text and the rest are amounts, because the number of items is compared with what
    // the grid displays.
    Currency Due, Gross, Count, Vouchers, Surcharge;
    std::string Items;
};

// One string for all totals lets a single comparison cover them and show in its message which one
// is off. Four decimals keep fractions of a cent visible that a money format would round away.
std::string Print(const TTotals& t) {
    return "due " + t.Due.ToString(4) + " gross " + t.Gross.ToString(4) + " count " + t.Count.ToString(4) + " vouchers " +
           t.Vouchers.ToString(4) + " surcharge " + t.Surcharge.ToString(4) + " items " + t.Items;
}

TTotals Shown(TPosGlobals& hub, const TMemoryGrid& grid) {
    return TTotals{SaleMoney->CalcTotal(), hub.GrossSale, hub.NumItems, hub.VouchBuy, hub.SurchAmt(), grid.ItemCount};
}

// Every line priced again and added up as one would by hand, line by line.
TTotals WholeWalk(TSell& sale) {
    TTotals t;
    Currency items;
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        TSellItem& l = sale.Line(i);
        // The line's total is kept before CalcLineTotal() overwrites it. If pricing again gives
        // another amount, the controller had left the line with a stale price, even where the sums
        // would happen to agree.
        const Currency lineTotal = l.LINETOT;
        const Currency qty = l.Qty();
        l.CalcLineTotal();
        EXPECT_EQ(l.LINETOT, lineTotal) << "line " << i << " was left unpriced";
        // A weighed line counts as one article whatever it weighs: 0.455 of something adds 1, not
        // 0.455.
        t.Count += l.WeighItem ? Currency(1) : qty;
        t.Gross += l.UnitPrice() * l.QTY;
        // The amount due adds lines already rounded to cents, so two lines of 1.004 make 2.00,
        // while rounding their sum of 2.008 would give 2.01. The voucher sum below takes the line
        // totals unrounded.
        t.Due += l.LINETOT.Round(2);
        if (l.PSTATUS.find('N') != std::string::npos) t.Vouchers += l.LINETOT;
        t.Surcharge += l.Surcharge;
        // Linked lines are left out of the item count shown on the grid, and a main line with
        // LCALC or a weight counts once instead of by its quantity.
        if (l.IsMainLine()) items += (l.LCALC || l.WeighItem) ? Currency(1) : l.QTY;
    }
    t.Items = Format("%.0f", {items});
    return t;
}

// Reads the table from disk, not the sale, so it shows what was really recorded for deleted lines
// in the given data folder.
int DeletedLineRecords(const std::string& data) {
    auto t = OpenTable(data, "POSHEAD.DBF");
    int n = 0;
    for (; !t->Eof(); t->Next())
        if (SaleTrim(t->FieldByName("TR_TYPE").AsString()) == "DEL") ++n;
    return n;
}

// Buy one of mix A, get one free, every day, up to five times.
void AddBuyOneGetOneOnMixA(const std::string& data) {
    AppendOfferRow(data, {{"TYPE", "1"}, {"OFFERID", "F"}, {"MIX1", "A"}, {"AFTER", "1"}, {"MAXQTY", "5"}});
}

} // namespace

TEST_F(MainTest, EmptySaleShowsNothingDue) {
    Main->RecalcTotals();
    EXPECT_EQ(Grid.Total, "$0.00");
    EXPECT_EQ(Grid.ItemCount, "0");
    EXPECT_EQ(SaleMoney->CalcTotal(), Currency());
}

TEST_F(MainTest, TotalsSumTheLinesAndCountMainItems) {
    // Puts a text in the change panel first; otherwise the empty change checked below would prove
    // nothing.
    Grid.ShowChangePanel(true, "Change $1.00");
    Sell("A", "5", "2");
    TSellItem& weighed = Sell("W", "10", "1.25");
    weighed.WeighItem = true;
    weighed.Modified = true;   // drawn again at the next totals
    Sell("V", "20").PSTATUS = "N";
    TSellItem& sauce = Sell("S", "1", "2");
    sauce.LCOND = true;
    SaleMoney->SetPartPaid(C("4.5"));
    Main->RecalcTotals();
    // 2 x 5.00 + 1.25 x 10.00 + 20.00 + 2 x 1.00 = 44.50. The part payment of 4.50 leaves this
    // total alone and is only taken off the figure on the grid.
    EXPECT_EQ(SaleMoney->CalcTotal(), C("44.5"));
    EXPECT_EQ(Hub->GrossSale, C("44.5"));
    EXPECT_EQ(Hub->VouchBuy, C("20"));
    EXPECT_EQ(Hub->NumItems, C("6"));          // 2 + one weighed + 1 + 2
    EXPECT_EQ(Grid.ItemCount, "4");            // main lines; the weighed line counts once
    EXPECT_EQ(Grid.Total, "$40.00");           // less the part payment
    EXPECT_EQ(Grid.Change, "");                // hidden once the sale has lines
    // The cell is addressed by column, then row. The weighed line shows its quantity with three
    // decimals.
    EXPECT_EQ(Grid.Cell(4, 2), "1.250");
    EXPECT_EQ(Grid.Cell(7, 1), "10.00");
}

// A line priced twice alike is not priced again while nothing changes; a change to any
// of what its price is made of, by whatever code makes it, prices it again at the next
// sold line: the sale worked by hand for each.
TEST_F(MainTest, ASettledLineIsPricedAgainWhenWhatItsPriceIsMadeOfChanges) {
    struct TCase {
        const char* What;
        std::function<void(TSellItem&)> Change;
        const char* Total;
    };
    const TDateTime today = TClock::Today();
    // The changes write the fields directly, without a setter that could announce them. Each
    // starts from one article at 5.00: three make 15.00, a discount of 10 leaves 4.50, and with a
    // break at 2 two articles go to the second price, 2 x 4.00 = 8.00.
    const TCase cases[] = {
        {"quantity", [](TSellItem& l) { l.QTY = C("3"); }, "15.00"},
        {"level price", [](TSellItem& l) { l.PRICE[0] = C("7"); }, "7.00"},
        {"discount", [](TSellItem& l) { l.DISCOUNT = C("10"); }, "4.50"},
        {"manual price", [](TSellItem& l) { l.ManualPrice = C("2"); l.PriceOverridden = true; }, "2.00"},
        {"level", [](TSellItem& l) { l.PRICE[1] = C("4"); l.LEVEL = 2; }, "4.00"},
        {"special price", [&](TSellItem& l) { l.SPECIAL1 = C("1"); l.STARTDATE = TDateTime(today.Value - 1); l.ENDDATE = TDateTime(today.Value + 1); }, "1.00"},
        {"offer price", [](TSellItem& l) { l.OfferId = "X"; l.OfferPrice = C("3"); }, "3.00"},
        {"status S", [](TSellItem& l) { l.PSTATUS = "S"; }, "0.00"},
        {"quantity break", [](TSellItem& l) { l.PRICE[1] = C("4"); l.QTY = C("2"); l.QtyBreaks[0] = C("2"); }, "8.00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Main->ResetForNewSale();
        TSellItem& first = Sell("1", "5");
        Sell("2", "1");
        Sell("3", "1");   // the first line was priced twice alike: settled
        c.Change(first);
        // Nothing has asked for a new price since the change. Selling one more line is the only
        // trigger, so its pass over the sale must notice by itself that the first line is no
        // longer settled.
        Sell("4", "1");
        EXPECT_EQ(Sale().Line(1).LINETOT.ToString(2), c.Total);
        // The other three lines cost 1.00 each, so anything beyond 3.00 comes from the changed
        // line.
        EXPECT_EQ(SaleMoney->CalcTotal(), C(c.Total) + C("3"));
        EXPECT_EQ(Grid.Cell(7, 1), c.Total);
    }
    // What the whole sale is priced against: a surcharge switched on reaches every line.
    Main->ResetForNewSale();
    Sell("1", "5");
    Sell("2", "1");
    Sell("3", "1");
    ASSERT_NE(Hub->SurchargeInfo, nullptr);
    Hub->SurchargeInfo->Apply = true;
    Hub->SurchargeInfo->Percent = C("10");
    Sell("4", "1");
    EXPECT_EQ(Sale().Line(1).LINETOT, C("5.5"));
    // Four lines of 5.00, 1.00, 1.00 and 1.00 make 8.00, and 10 percent on top gives 8.80. The
    // surcharge is no field of a line, so the settled lines have to be checked against it as well.
    EXPECT_EQ(SaleMoney->CalcTotal(), C("8.8"));
    Hub->SurchargeInfo->Apply = false;
    Hub->SurchargeInfo->Percent = Currency();
}

// The totals a sold line leaves, from the lines' kept shares, are those of pricing every
// line of the sale again and adding them up, after every step of a table of sales: offers
// and mix-and-match, discounts, voids, refunds, price levels, weighed, voucher and linked
// lines, a surcharge switched on and off.
TEST_F(MainTest, TheKeptTotalsAreThoseOfAWholeRepriceAfterEveryStep) {
    // The offer has to be in the store's table before the mixed lines are sold, or nothing would
    // link the lines with MIX "A" to a free article.
    AddBuyOneGetOneOnMixA(Data);
    using TStep = std::function<void()>;
    auto sellMix = [&](const char* code, const char* price) {
        // The step runs long after sellMix() has returned, so it copies its arguments. The text
        // pointers stay valid because the callers pass string literals.
        return [=, this] {
            // Asking for the line after the last one adds it, so ItemCount() below already names
            // the new line.
            TSellItem& l = Sale().Items(Sale().ItemCount() + 1);
            l.CODE = code;
            l.PRICE[0] = C(price);
            l.QTY = C("1");
            l.MIX = "A";
            // The offer is applied before GotoNextLine() brings the totals up to date. In the
            // other order the totals would be worked out without the offer's effect on this line.
            Offers->AddLine(Sale().ItemCount());
            Grid.SetRow(Sale().ItemCount());
            Main->GotoNextLine();
        };
    };
    auto sell = [&](const char* code, const char* price, const char* qty = "1") { return [=, this] { Sell(code, price, qty); }; };
    // A change to a line already priced twice alike (settled, as two more sold lines leave
    // it), by code that writes the line's fields, then the totals.
    auto change = [&](int line, std::function<void(TSellItem&)> f) {
        return [=, this] {
            // Two passes in a row price the line twice alike, which settles it. Only then does the
            // change test that a settled line is picked up again.
            Main->RecalcTotals();
            Main->RecalcTotals();
            f(Sale().Line(line));
            Main->RecalcTotals();
        };
    };
    struct TSale {
        const char* Name;
        std::vector<TStep> Steps;
    };
    const std::vector<TSale> sales = {
        {"buy one get one, sold line by line, then the whole offer pass",
         {sell("1", "2.50"), sellMix("A1", "5"), sell("2", "1.25", "3"), sellMix("A2", "5"), sellMix("A3", "4"),
          [&] { Offers->ApplyToSale(); }, sell("3", "1")}},
        {"a discount on an earlier line, then on the line just sold",
         {sell("1", "9.99", "2"), sell("2", "3"), change(1, [](TSellItem& l) { l.DISCOUNT = C("12.5"); }), sell("3", "7"),
          change(3, [](TSellItem& l) { l.SetDiscount(C("50")); }), sell("4", "1")}},
        {"voids of the first, a middle and the last line",
         {sell("1", "1"), sell("2", "2"), sell("3", "3"), sell("4", "4"), [&] { Main->DeleteItem(1, false, true); },
          [&] { Main->DeleteItem(2, false, true); }, sell("5", "5"), [&] { Main->DeleteItem(Sale().ItemCount(), false, true); },
          sell("6", "6")}},
        {"refunds among sales",
         {sell("1", "10"), sell("2", "4", "-1"), change(2, [](TSellItem& l) { l.RefundLine = true; }), sell("3", "2.20", "-2"),
          sell("4", "1")}},
        {"price levels changed on a line and then all back to level 1",
         {sell("1", "5"), sell("2", "8"), change(1, [](TSellItem& l) { l.PRICE[1] = C("4"); l.SetLevel(2); }), sell("3", "2"),
          change(2, [](TSellItem& l) { l.PRICE[2] = C("6.5"); l.SetLevel(3); }), [&] { Main->ResetAllPrices(); Main->RecalcTotals(); },
          sell("4", "1")}},
        {"weighed, voucher and linked lines",
         {sell("1", "12", "0.455"), change(1, [](TSellItem& l) { l.WeighItem = true; }), sell("V", "20"),
          change(2, [](TSellItem& l) { l.PSTATUS = "N"; }), sell("3", "6"), [&] {
              SellLinked("S", "0.5", "", true);
              // A linked line is added without going through GotoNextLine() here, so the totals
              // are asked for before the loop compares them.
              Main->RecalcTotals();
          },
          change(4, [](TSellItem& l) { l.LCOND = true; }), sell("4", "1")}},
        {"a surcharge switched on and off",
         {sell("1", "5"), sell("2", "3"), sell("3", "2"),
          [&] {
              Hub->SurchargeInfo->Apply = true;
              Hub->SurchargeInfo->Percent = C("10");
              Main->RecalcTotals();
          },
          sell("4", "1"),
          [&] {
              Hub->SurchargeInfo->Apply = false;
              Hub->SurchargeInfo->Percent = Currency();
              Main->RecalcTotals();
          },
          sell("5", "1")}},
    };
    ASSERT_NE(Hub->SurchargeInfo, nullptr);
    for (const TSale& sale : sales) {
        Main->ResetForNewSale();
        for (size_t step = 0; step < sale.Steps.size(); ++step) {
            SCOPED_TRACE(std::string(sale.Name) + ", step " + std::to_string(step + 1));
            sale.Steps[step]();
            // Read before the walk and kept as a copy, because the walk prices the lines again and
            // could hide a total the controller had left stale.
            const TTotals kept = Shown(*Hub, Grid);
            EXPECT_EQ(Print(kept), Print(WholeWalk(Sale())));
        }
    }
    Hub->SurchargeInfo->Apply = false;
}

// The totals the controller keeps as lines come, change and go are those of a walk of the
// whole sale after every step of many random sales: sold, refunded, mixed, weighed, voucher
// and linked lines, quantities, discounts, discount keys and levels changed through the sale
// or through a reference kept since the line was sold, voids, splits, moves, the offer pass,
// all prices reset and a surcharge switched on and off.
TEST_F(MainTest, TheKeptTotalsAreAWholeWalksThroughRandomSales) {
    AddBuyOneGetOneOnMixA(Data);
    ASSERT_NE(Hub->SurchargeInfo, nullptr);
    // Key 2 carries a limit that its lines share, so a change to one of them can alter the price
    // of another that was not touched. Other keys get the default information, without a limit.
    SaleHooks.DiscountKey = [](int key) {
        TDiscountKeyInfo info;
        if (key == 2) info.DollarLimit = C("3");   // shared by every line of the key
        return info;
    };
    // A fixed seed gives the same sales on each run, so a failing sale and step can be reproduced.
    // Adding a draw or changing the order of the draws changes all the sales after it.
    std::mt19937 random(110);
    // Gives 0 to n - 1, and n must be above zero. A plain remainder is used because the standard
    // library's distributions may give other numbers on another platform.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Gives 0.01 up to the given number of cents and never zero: money(2000) lies between 0.01 and
    // 20.00. Scale / 100 is one cent in raw units.
    auto money = [&](int cents) { return Currency::FromRaw(static_cast<int64_t>(pick(cents) + 1) * (Currency::Scale / 100)); };
    std::vector<TSellItem*> sold;   // references kept since the lines were sold
    auto anyLine = [&]() -> TSellItem* {
        if (Sale().ItemCount() == 0) return nullptr;
        return &Sale().Line(1 + pick(Sale().ItemCount()));
    };
    // A line may have been deleted since its pointer was kept, so the pointer is looked up in the
    // sale before anyone uses it. After four misses it gives up with null, which the callers test
    // for.
    auto keptLine = [&]() -> TSellItem* {
        for (int tries = 0; tries < 4 && !sold.empty(); ++tries) {
            TSellItem* l = sold[static_cast<size_t>(pick(static_cast<int>(sold.size())))];
            if (Sale().IndexOf(l) > 0) return l;
        }
        return nullptr;
    };
    auto sellOne = [&](const std::string& code, Currency price, Currency qty, const char* mix) {
        TSellItem& l = Sale().Items(Sale().ItemCount() + 1);
        l.CODE = code;
        l.DESC = "Item " + code;
        l.PRICE[0] = price;
        // The second level costs 1.00 more than the first, so a change of level shows in the
        // totals.
        l.PRICE[1] = price + C("1");
        l.QTY = qty;
        l.MIX = mix;
        if (*mix) Offers->AddLine(Sale().ItemCount());
        Grid.SetRow(Sale().ItemCount());
        Main->GotoNextLine();
        // Kept so that later steps can write to the line behind the sale's back, as code holding
        // an old reference would.
        sold.push_back(&l);
        return &l;
    };
    // The names are only for the failure message and must stay in the order of the cases in the
    // switch: the index is the kind. Their number also sets the range of the draw.
    const char* const names[] = {"sell",     "refund",   "sell mixed", "weighed",  "voucher",    "linked",
                                 "quantity", "discount", "key",        "level",    "kept price", "kept quantity",
                                 "void",     "split",    "move",       "offers",   "reset",      "surcharge"};
    constexpr int kinds = static_cast<int>(std::size(names));
    for (int round = 0; round < 12; ++round) {
        Main->ResetForNewSale();
        // The pointers belong to the lines of the sale just reset and must not be carried into the
        // next one.
        sold.clear();
        for (int step = 0; step < 40; ++step) {
            // With fewer than two lines only the first three kinds are drawn, and they all sell
            // something. The other kinds can therefore use anyLine() without testing for null and
            // pick a line without dividing by zero.
            const int kind = Sale().ItemCount() < 2 ? pick(3) : pick(kinds);
            SCOPED_TRACE("sale " + std::to_string(round + 1) + ", step " + std::to_string(step + 1) + ": " + names[kind]);
            // Built from the counters, so a code is unique over all rounds. They start at 0 while
            // the trace starts at 1: code 0-0 belongs to sale 1, step 1.
            const std::string code = std::to_string(round) + "-" + std::to_string(step);
            switch (kind) {
            case 0: sellOne(code, money(2000), Currency(1 + pick(3)), ""); break;
            case 1: sellOne(code, money(900), -Currency(1 + pick(2)), "")->RefundLine = true; break;
            case 2: sellOne(code, money(800), Currency(1 + pick(2)), "A"); break;
            case 3: {
                TSellItem* l = sellOne(code, money(3000), C("0.455"), "");
                // Marked as weighed only after it was sold and counted, so the next totals must
                // correct its share of the count from 0.455 to 1.
                l->WeighItem = true;
                Main->RecalcTotals();
                break;
            }
            case 4: {
                TSellItem* l = sellOne(code, C("20"), Currency(1), "");
                l->PSTATUS = "N";
                Main->RecalcTotals();
                break;
            }
            case 5:
                SellLinked(code, "0.5", "", true);
                Main->RecalcTotals();
                break;
            case 6: anyLine()->SetQty(Currency(1 + pick(4))); Main->RecalcTotals(); break;
            case 7: anyLine()->SetDiscount(Currency(pick(4) * 10)); Main->RecalcTotals(); break;
            case 8: {
                TSellItem* l = anyLine();
                // Draws key 1 or key 2, so some lines share the limit set in the hook above and
                // others don't. The discount of 25 is set after the key.
                l->SetDiscountKey(1 + pick(2));
                l->SetDiscount(C("25"));
                Main->RecalcTotals();
                break;
            }
            case 9: anyLine()->SetLevel(1 + pick(2)); Main->RecalcTotals(); break;
            case 10:
                // The price changes without any call to the controller; the line sold next is what
                // must bring it into the totals.
                if (TSellItem* l = keptLine()) l->PRICE[0] = money(1500);
                sellOne(code, money(500), Currency(1), "");
                break;
            case 11:
                if (TSellItem* l = keptLine()) l->QTY = Currency(1 + pick(5));
                Main->RecalcTotals();
                break;
            case 12: Main->DeleteItem(1 + pick(Sale().ItemCount()), false, true); break;
            case 13: {
                const int at = 1 + pick(Sale().ItemCount());
                TSellItem& l = Sale().Line(at);
                // Only a main line of more than one can give one away. This leaves out refunds,
                // whose quantity is below zero, and weighed lines of 0.455.
                if (l.IsMainLine() && l.QTY > Currency(1)) Sale().SplitLine(at, Currency(1));
                Main->RecalcTotals();
                break;
            }
            case 14:
                // Moves the last line to any place, its own included. The grid is not told of a
                // move, so it is refreshed to put its rows back in the sale's order.
                Sale().MoveItem(Sale().ItemCount(), 1 + pick(Sale().ItemCount()));
                Main->RefreshGrid();
                break;
            case 15: Offers->ApplyToSale(); Main->RecalcTotals(); break;
            case 16: Main->ResetAllPrices(); Main->RecalcTotals(); break;
            case 17:
                // Turns the surcharge on at one draw and off at the next, so it can stay on for
                // many steps and even run into the following sale.
                Hub->SurchargeInfo->Apply = !Hub->SurchargeInfo->Apply;
                Hub->SurchargeInfo->Percent = C("10");
                Main->RecalcTotals();
                break;
            }
            // Stops at the first difference: the later steps build on the same totals and would
            // only repeat the failure.
            ASSERT_EQ(Print(Shown(*Hub, Grid)), Print(WholeWalk(Sale())));
        }
    }
    Hub->SurchargeInfo->Apply = false;
    Hub->SurchargeInfo->Percent = Currency();
}

TEST_F(MainTest, GridFollowsTheSaleLineByLine) {
    for (const char* code : {"1", "2", "3"}) Sell(code, "2");
    EXPECT_EQ(GridCodes(), Codes());
    // Three lines make five rows: row 0, the rows 1 to 3 and the entry row, where the cursor waits
    // at row 4. Column 0 holds the line number and column 2 the code.
    EXPECT_EQ(Grid.RowCount(), 5);
    EXPECT_EQ(Grid.Row(), 4);
    EXPECT_EQ(Grid.Cell(0, 3), "3");
    EXPECT_GT(Grid.Checks, 3);
}

TEST_F(MainTest, EntryRowLosesAHalfSoldLine) {
    Sell("1", "2");
    // Adds a second line to the sale without a sold article behind it, as an entry broken off
    // midway would. Clearing the entry row must drop it and leave the row its number, 2.
    Sale().Items(2).CODE = "LOST";
    Main->ClearEntryRow();
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Grid.Cell(0, 2), "2");
}

TEST_F(MainTest, InvariantBreachesAreInternalFailures) {
    Sell("1", "2");
    // The sale now has two lines while the grid has rows for one. The message gives both counts,
    // sale first: 2/1.
    Sale().Items(2).CODE = "X";
    try {
        Main->CheckItemCount();
        FAIL() << "no failure";
    } catch (const EZelGeneralError& e) {
        EXPECT_STREQ(e.what(), "Internal failure - items count: 2/1");
    }
    // Rebuilding the grid from the sale repairs the difference: 2 lines + 2 = 4 rows. The next
    // failure therefore comes from the cursor on row 0, which is no sale line, and not from the
    // counts.
    Main->RefreshGrid();
    EXPECT_EQ(Grid.RowCount(), 4);
    Grid.SetRow(0);
    EXPECT_THROW(Main->GotoNextLine(), EZelGeneralError);
}

TEST_F(MainTest, RetypingTheSameCodeDoesNothing) {
    Sell("1", "2");
    Sell("2", "3");
    // The blanks around the code must not make it a different one, or the line would be deleted
    // and sold again, leaving a deletion record.
    Grid.SetCell(2, 2, " 2 ");
    Main->RowEdited(2);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(DeletedLineRecords(Data), 0);
}

TEST_F(MainTest, EmptyingACodeMovesTheRowsBelowUpAndRecordsTheDeletion) {
    for (const char* code : {"1", "2", "3", "4", "5"}) Sell(code, "2");
    // An empty code in column 2 is how a row is deleted by typing. The edit only takes effect with
    // the call to RowEdited().
    Grid.SetCell(2, 3, "");
    Main->RowEdited(3);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1", "2", "4", "5"}));
    EXPECT_EQ(GridCodes(), Codes());
    // The rows that moved up are numbered again: code 4 now stands in row 3 under number 3. Four
    // lines leave 4 + 2 = 6 rows.
    EXPECT_EQ(Grid.Cell(0, 3), "3");
    EXPECT_EQ(Grid.Cell(0, 4), "4");
    EXPECT_EQ(Grid.RowCount(), 6);
    EXPECT_EQ(DeletedLineRecords(Data), 1);
}

TEST_F(MainTest, The501stRowIsRefused) {
    // Fills the sale directly and draws the grid once at the end, instead of running 500 single
    // sales through the controller.
    for (int i = 1; i <= TPosMain::kMaxLines; ++i) {
        TSellItem& l = Sale().Items(i);
        l.CODE = std::to_string(i);
        l.PRICE[0] = C("1");
        l.QTY = C("1");
    }
    Main->RefreshGrid();
    ASSERT_EQ(Grid.RowCount(), 502);
    // With 500 lines, row 501 is the entry row. The refusal must come before a line is added, so
    // the sale, the rows and the entry row's number stay as they are.
    Grid.SetCell(2, 501, "1");
    Main->RowEdited(501);
    EXPECT_EQ(Statuses.back(), TStatMsg::ms500Limit);
    EXPECT_EQ(Sale().ItemCount(), 500);
    EXPECT_EQ(Grid.RowCount(), 502);
    EXPECT_EQ(Grid.Cell(0, 501), "501");
}

// Who must identify before a line goes: right 10 deletes new lines, right 11 lines that
// came from the table (after a clerk identifies), a manager covers the rest.
TEST_F(MainTest, DeletionRightsMatrix) {
    struct TCase {
        const char* Name;
        bool Resumed;
        std::initializer_list<int> Rights;
        bool ClerkSays, ManagerSays, SkipRights;
        bool Deleted;
        std::vector<std::string> Asked;
        bool NotPermitted;
    };
    // The columns are: resumed line, rights, answer of the clerk, answer of the manager, rights
    // skipped, deleted, who was asked, refusal shown. Right 11 alone doesn't help with a new line,
    // nor right 10 with a table line; both lead to the manager.
    const TCase cases[] = {
        {"new line, right 10", false, {10}, true, true, false, true, {}, false},
        {"new line, no right, manager yes", false, {}, true, true, false, true, {"manager"}, false},
        {"new line, no right, manager no", false, {}, true, false, false, false, {"manager"}, true},
        {"new line, right 11 only", false, {11}, true, false, false, false, {"manager"}, true},
        {"table line, right 11, clerk identifies", true, {11}, true, false, false, true, {"clerk"}, false},
        {"table line, right 11, clerk declines", true, {11}, false, true, false, false, {"clerk"}, false},
        {"table line, right 10 only, manager yes", true, {10}, true, true, false, true, {"manager"}, false},
        {"table line, right 10 only, manager no", true, {10}, true, false, false, false, {"manager"}, true},
        {"rights skipped", true, {}, false, false, true, true, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SignOnStaffWithRights(c.Rights);
        Main->ResetForNewSale();
        // Resumed is what makes this a line from the table. The second line stays in each case and
        // shows that only the first was deleted.
        Sell("1", "2").Resumed = c.Resumed;
        Sell("2", "3");
        // Cleared after selling, so that only what the deletion itself asks and reports is
        // compared.
        Prompts.clear();
        Statuses.clear();
        BadBeeps = 0;
        ClerkAnswer = c.ClerkSays;
        ManagerAnswer = c.ManagerSays;
        Main->DeleteItem(1, false, c.SkipRights);
        const std::vector<std::string> left = c.Deleted ? std::vector<std::string>{"2"} : std::vector<std::string>{"1", "2"};
        EXPECT_EQ(Codes(), left);
        EXPECT_EQ(Prompts, c.Asked);
        // A refusal by the manager gives one message and one beep. A clerk who declines to
        // identify gives neither, though the line stays as well.
        EXPECT_EQ(Count(TStatMsg::msNotPermit), c.NotPermitted ? 1 : 0);
        EXPECT_EQ(BadBeeps, c.NotPermitted ? 1 : 0);
    }
}

TEST_F(MainTest, DeletionAsksOrLetsTheScreenExplain) {
    Clerk->SetClerk("1");
    Sell("1", "2");
    // Answers the question with no, so the line must still be there although the question was
    // asked.
    Yes = false;
    Main->DeleteItem(1, true, false);
    EXPECT_EQ(Messages.back(), "Delete Item: Delete item: Item 1?");
    EXPECT_EQ(Sale().ItemCount(), 1);

    // From here on the screen's handler takes the place of the yes/no question: its result false
    // keeps the line and true deletes it. Messages must not grow, or the clerk would be asked
    // twice.
    Ini->WriteBool("Options", "ExplainDelete", true);
    std::vector<int> explained;
    bool reason = false;
    Main->OnExplainDelete = [&](int row) {
        explained.push_back(row);
        return reason;
    };
    size_t asked = Messages.size();
    Main->DeleteItem(1, true, false);
    EXPECT_EQ(Sale().ItemCount(), 1);
    reason = true;
    Main->DeleteItem(1, true, false);
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(explained, (std::vector<int>{1, 1}));
    EXPECT_EQ(Messages.size(), asked);
}

TEST_F(MainTest, MainLineGoesWithItsLinkedLines) {
    Sell("M1", "5");
    // One linked line is a preparation and the other has only a status. Both belong to the main
    // line above them, up to the next main line, M2.
    SellLinked("PREP", "0", "", true);
    SellLinked("KIT", "0", "K");
    Sell("M2", "4");
    Main->DeleteItem(1, false, true);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"M2"}));
    EXPECT_EQ(GridCodes(), Codes());
}

TEST_F(MainTest, PizzaPartsGoTogetherButNotTheLinesAfterThem) {
    Sell("P1", "5").SetPizzaPart(true);
    Sell("P2", "1").SetPizzaPart(true);
    // The run of pizza parts ends at the first line without that mark. This one stays although it
    // is a linked line, so being linked is not what decides here.
    SellLinked("SAUCE", "0", "", true);
    Sell("M", "4");
    Main->DeleteItem(1, false, true);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"SAUCE", "M"}));
}

TEST_F(MainTest, PackageComponentGoesWithItsPreparationsOnly) {
    Sell("PK", "20").PSTATUS = "SP";
    SellLinked("C1", "0", "S");
    SellLinked("RARE", "0", "", true);
    SellLinked("C2", "0", "S");
    Sell("M", "4");
    Main->DeleteItem(2, false, true);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"PK", "C2", "M"}));
}

TEST_F(MainTest, TableLinesReachTheKitchenVoidsWithQuantityZero) {
    TSellItem& m = Sell("M", "5", "2");
    TSellItem& s = SellLinked("SAUCE", "0", "", true);
    for (TSellItem* l : {&m, &s}) {
        // Coming from the table and having a kitchen quantity together mark the line as one the
        // kitchen has already been told about.
        l->Resumed = true;
        l->KPQTY = C("2");
    }
    Sell("NEW", "3");
    Main->DeleteItem(1, false, true);
    ASSERT_EQ(KitchenVoidSale->ItemCount(), 2);
    EXPECT_EQ(KitchenVoidSale->Line(1).CODE, "M");
    EXPECT_EQ(KitchenVoidSale->Line(2).CODE, "SAUCE");
    // Quantity zero in the void sale tells the kitchen that nothing of the line is left. The
    // linked sauce gets its own void, as it went with the main line.
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(KitchenVoidSale->Line(i).QTY, Currency());

    // A line that never went to the kitchen leaves no void.
    Main->DeleteItem(1, false, true);
    EXPECT_EQ(KitchenVoidSale->ItemCount(), 2);
}

TEST_F(MainTest, DeletingPartOfATableGroupCancelsItAndOrdersTheRestAnew) {
    const char* codes[] = {"PK", "C1", "RARE", "C2"};
    const char* status[] = {"SP", "S", "", "S"};
    for (int i = 0; i < 4; ++i) {
        // Builds one package group: the first line is a main line and the others are linked, with
        // RARE as the preparation of C1. All four have come from the table and have been at the
        // kitchen.
        TSellItem& l = i == 0 ? Sell(codes[i], "20") : SellLinked(codes[i], "0", status[i], i == 2);
        l.PSTATUS = status[i];
        l.Resumed = true;
        l.KPQTY = C("1");
    }
    Main->DeleteItem(2, false, true);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"PK", "C2"}));
    std::vector<std::string> voids;
    for (int i = 1; i <= KitchenVoidSale->ItemCount(); ++i) {
        TSellItem& l = KitchenVoidSale->Line(i);
        voids.push_back(l.CODE + " " + l.QTY.ToString(0) + " " + l.KPQTY.ToString(0));
    }
    // Each entry is code, quantity and kitchen quantity. The whole group is first cancelled as it
    // was ordered (0 wanted, 1 sent), then the two lines left are ordered anew (1 wanted, 0 sent).
    // The cancellations have to come first, or the kitchen would strike out the new order.
    EXPECT_EQ(voids, (std::vector<std::string>{"PK 0 1", "C1 0 1", "RARE 0 1", "C2 0 1", "PK 1 0", "C2 1 0"}));
}

TEST_F(MainTest, DeletedLinesGiveBackCountDownAndSizeColourStockAndAreVoided) {
    std::vector<std::string> stock, voided;
    // The hook gets the change in the quantity sold, so a deletion passes it with a minus: two
    // deleted articles arrive as -2.
    Main->Links.UpdatePluSubOnHand = [&](TSellItem& l, Currency q) { stock.push_back(l.CODE + " " + q.ToString(0)); };
    Main->Links.VoidItem = [&](TSellItem& l) { voided.push_back(l.CODE); };
    // CD1 is a count-down item the server granted nothing: nothing is given back (what a
    // granted line gives back is tried against the store-server peer)
    Sell("CD1", "5", "2");
    Sell("N", "5", "3");
    Main->DeleteItem(1, false, true);
    EXPECT_TRUE(FMenu.Reduced.empty());
    EXPECT_EQ(CountDowns, 0);
    Main->DeleteItem(1, false, true);
    EXPECT_EQ(CountDowns, 0);
    EXPECT_EQ(stock, (std::vector<std::string>{"CD1 -2", "N -3"}));
    EXPECT_EQ(voided, (std::vector<std::string>{"CD1", "N"}));
}

TEST_F(MainTest, DeletionReappliesTheOffers) {
    AddBuyOneGetOneOnMixA(Data);
    Sell("1", "5").MIX = "A";
    Sell("2", "5").MIX = "A";
    Offers->ApplyToSale();
    EXPECT_EQ(Sale().Line(2).UnitPrice(), Currency());
    EXPECT_EQ(Grid.Total, "$5.00");
    Main->DeleteItem(1, false, true);
    // The line left has lost the partner that made it free, so its price returns from 0 to 5.00.
    // The total stays at 5.00 by that route, which is why the unit price is checked too.
    EXPECT_EQ(Sale().Line(1).UnitPrice(), C("5"));
    EXPECT_EQ(Grid.Total, "$5.00");
    EXPECT_EQ(Grid.Row(), 2);
}

TEST_F(MainTest, ExportSaleRepricesEveryLine) {
    TSellItem& l = Sell("1", "11");
    l.TAX = 1;
    l.TaxRate = C("10");
    Main->RecalcTotals();
    // The price includes the tax: 11.00 at 10 percent holds 11 x 10 / 110 = 1.00.
    EXPECT_EQ(l.GetGST(0), C("1"));
    Statuses.clear();
    Main->SetExportSale(true);
    EXPECT_TRUE(SaleHooks.ExportSale());
    // The line itself was not touched; switching the sale to export must price it again, or the
    // old tax of 1.00 would remain.
    EXPECT_EQ(l.GetGST(0), Currency());
    EXPECT_EQ(Statuses, (std::vector<TStatMsg>{TStatMsg::msOK}));
}

TEST_F(MainTest, ResetAllPricesReturnsToLevelOne) {
    TSellItem& l = Sell("1", "5");
    // PRICE counts from 0 and levels from 1, so index 2 is the price of level 3. The reset must
    // put back the level and clear the discount for the unit price to be 5.00 again.
    l.PRICE[2] = C("3");
    l.SetLevel(3);
    l.DISCOUNT = C("10");
    Main->ResetAllPrices();
    EXPECT_EQ(l.LEVEL, 1);
    EXPECT_EQ(l.DISCOUNT, Currency());
    EXPECT_EQ(l.UnitPrice(), C("5"));
}

TEST_F(MainTest, GridFocusAndTheLastRow) {
    Sell("1", "5");
    Grid.SetRow(1);
    // With false the cursor stays where it was and only the focus moves; with true it also goes to
    // the entry row, here row 2 below the single line.
    Main->FocusGrid(false);
    EXPECT_EQ(Grid.Row(), 1);
    Main->FocusGrid(true);
    EXPECT_EQ(Grid.Row(), 2);
    EXPECT_EQ(Grid.Focused, 2);
}

TEST_F(MainTest, WithoutTouchScreenTheCursorMovesOneRowDown) {
    // Without a touch screen the cursor steps down from the row it is in instead of jumping to the
    // entry row, so a clerk can walk through the lines with the keyboard.
    Store->SetTouchScreen(false);
    Sell("1", "5");
    Sell("2", "5");
    Grid.SetRow(1);
    Main->GotoNextLine();
    EXPECT_EQ(Grid.Row(), 2);
    Main->GotoNextLine();
    EXPECT_EQ(Grid.Row(), 3);
    Main->GotoNextLine();   // the entry row stays the last
    EXPECT_EQ(Grid.Row(), 3);
    EXPECT_EQ(Grid.RowCount(), 4);
}

TEST_F(MainTest, DeletedLinesArePostedAsVoidsInTheRunningTotals) {
    // Finds the row with category 3 and number 97 and returns its count and amount as one text.
    // The table is opened anew for the call, and "none" tells a missing row from one holding
    // zeros.
    auto voids = [this] {
        auto t = OpenTable(Data, "TRSUM100.DBF");
        for (; !t->Eof(); t->Next())
            if (SaleTrim(t->FieldByName("CATEG").AsString()) == "3" && SaleTrim(t->FieldByName("NUMBR").AsString()) == "97")
                return t->FieldByName("QYES").AsCurrency().ToString(0) + " " + t->FieldByName("DYES").AsCurrency().ToString(2);
        return std::string("none");
    };
    Sell("1", "5", "2");
    Sell("2", "3");
    Main->DeleteItem(1, false, true);
    Main->DeleteItem(1, false, true);
    // Counts deleted lines, not articles: 2 lines, and 5.00 + 3.00 = 8.00. The first line's
    // quantity of 2 enters neither figure.
    EXPECT_EQ(voids(), "2 8.00");
}

TEST_F(MainTest, DeletedLinesGiveTheirSizeAndColourBack) {
    Ini->WriteBool("Fashion", "Enabled", true);
    {
        // The block closes the table before the sale starts, so the deletion finds the posted row
        // and no second open handle.
        TDbfTable t;
        t.SetDatabaseName(Data);
        t.SetTableName("PluSub100.DBF");
        t.Open();
        t.Append();
        // The code is stored right-aligned: 15 blanks and "1" fill 16 places.
        t.FieldByName("PLUNUM").SetAsString(std::string(15, ' ') + "1");
        t.FieldByName("ID").SetAsInteger(3);
        t.FieldByName("ONHAND").SetAsString("5");
        t.Post();
        t.Close();
    }
    // The index 3 picks the row with ID 3 added above, so it is the size and colour whose stock
    // must move.
    Sell("1", "5", "2").MatrixIndex = 3;
    Main->DeleteItem(1, false, true);
    auto t = OpenTable(Data, "PluSub100.DBF");
    // The 5 on hand and the 2 given back make 7. The table is read again from disk to see what was
    // stored.
    EXPECT_EQ(t->FieldByName("ONHAND").AsCurrency(), C("7"));
}
