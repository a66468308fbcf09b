// Selling by code, barcode and menu button through the sale controller, with the item
// cache built from a store's item table and no store server.
#include "SellStore.h"
#include "TestMenu.h"
#include "bpl/sale/ZelBarcode.h"
#include "bpl/sale/ZelSellPLU.h"

using namespace selltest;

namespace {

// ---- the barcode decoder alone

struct TBarcodeCase {
    const char* code;
    bool decoded;
    const char* item;
    const char* amount;
};

TEST(PriceEmbeddedBarcode, TheTwoRulesAndWhatIsNoPrice) {
    TPriceEmbedRules rules;
    rules[0].Prefix = "02";
    rules[1].Prefix = "22";
    rules[1].PluStart = 3;
    rules[1].PluLength = 5;
    rules[1].PriceStart = 8;
    rules[1].PriceLength = 5;
    const TBarcodeCase cases[] = {
        {"0212340012345", true, "1234", "12.34"},      // position 13 ignored
        {"0212349999999", true, "1234", "9999.99"},
        {"0200120000050", true, "0012", "0.05"},
        {"2212345019999", true, "12345", "19.99"},     // rule 2 with its own positions
        {"02123400123X5", false, "", ""},              // a letter among the price digits
        {"021234 012345", false, "", ""},              // a blank is no digit either
        {"02123400.2345", false, "", ""},              // nor a point: never a float cent
        {"9912340012345", false, "", ""},              // no prefix
        {"021234001234", false, "", ""},               // 12 characters
        {"02123400123456", false, "", ""},             // 14 characters
    };
    for (const auto& c : cases) {
        std::string code = c.code;
        Currency amount = Currency(-1);
        EXPECT_EQ(DecodePriceEmbedded(code, amount, rules), c.decoded) << c.code;
        if (!c.decoded) {
            EXPECT_EQ(code, c.code);
            continue;
        }
        EXPECT_EQ(code, c.item) << c.code;
        EXPECT_EQ(amount, Currency::Parse(c.amount)) << c.code;
    }
    rules[0].Prefix.clear();   // an empty prefix switches the rule off
    std::string code = "0212340012345";
    Currency amount;
    EXPECT_FALSE(DecodePriceEmbedded(code, amount, rules));
}

TEST(PriceEmbeddedBarcode, StoreRulesDefault) {
    TPriceEmbedRules r = StorePriceEmbedRules();
    EXPECT_EQ(r[0].Prefix, "02");
    EXPECT_EQ(r[1].Prefix, "22");
    EXPECT_EQ(r[0].PluStart, 3);
    EXPECT_EQ(r[0].PriceLength, 6);
}

TEST(ShortDecimalText, ShortestForm) {
    EXPECT_EQ(ShortDecimal(Currency(3)), "3");
    EXPECT_EQ(ShortDecimal(Currency::Parse("-2.5")), "-2.5");
    EXPECT_EQ(ShortDecimal(Currency::Parse("0.125")), "0.125");
}

// ---- selling through the controller

struct SellCode : TSellStore {
    TTestMenu menu;
    void SetUp() override {
        TSellStore::SetUp();
        Menu = &menu;
        Item("1234", "Loaf", "3.20");
        Item("5000", "Flour kg", "2.00", {{"CALCQTY", "T"}});
        Item("77", "Coupon", "2.50", {{"NEGITEM", "T"}});
        Item("60", "Free water", "0");
        Item("61", "Water, no charge", "0", {{"ZEROPRICE", "T"}});
        Item("90", "Wine", "12.00", {{"CHECK_ID", "T"}});
        Item("91", "Hamper", "40.00", {{"PSTATUS", "S"}, {"MENU1", "00010"}});
        Item("92", "Cheese", "5.00");
        Item("93", "Burger", "9.00", {{"MENU1", "00010"}, {"MENU2", "00011"}, {"MENU3", "BAD"}});
        Item("94", "Apples", "4.00", {{"WEIGHITEM", "T"}, {"PKG_WEIGHT", "0.050"}, {"MENU1", "00010"}});
        Item("95", "Steak", "30.00", {{"SPECIAL1", "1.00"}});
        Item("96", "Closed sign", "0", {{"ISMSG", "T"}});
        Item("97", "Gift", "0", {{"ASKPRICE", "T"}});
        Item("88", "Cake", "6.00", {{"ASKDESC", "T"}});
        Item("87", "Kettle", "30.00", {{"ASKSN", "T"}});
        Item("89", "Meal", "8.00", {{"MENU1", "00011"}});
        menu.Menus["00010"] = MakeMenu("00010", 2, {"92", "1234"});
        menu.Menus["00011"] = MakeMenu("00011", 1, {"92"});
        menu.Menus["00012"] = MakeMenu("00012", 1, {});
        Open();
    }
    void TearDown() override {
        main.reset();
        Menu = nullptr;
        TSellStore::TearDown();
    }
};

TEST_F(SellCode, AnItemByCodeFillsItsLineRowAndJournal) {
    EXPECT_TRUE(Sell("1234", "2"));
    ASSERT_EQ(Sale().ItemCount(), 1);
    TSellItem& l = Last();
    EXPECT_EQ(l.CODE, "1234");
    EXPECT_EQ(l.DESC, "Loaf");
    EXPECT_EQ(l.STOKCODE, "S1234");
    EXPECT_EQ(l.QTY, Currency(2));
    EXPECT_EQ(l.LINETOT, C("6.40"));
    EXPECT_EQ(l.TIME, "1030");
    EXPECT_EQ(l.DATE, "20261214");
    EXPECT_EQ(l.TaxRate, Currency(10));   // K7SETUP's rate of tax code 1
    EXPECT_EQ(journal, std::vector<std::string>{"Loaf                             $6.40"});
    EXPECT_EQ(grid.Cell(2, 1), "1234");
    EXPECT_EQ(grid.RowCount(), 3);   // header, the line, the entry row
    EXPECT_EQ(grid.Row(), 2);
    // An empty or 0 quantity cell sells one.
    EXPECT_TRUE(Sell("1234", "0"));
    EXPECT_EQ(Last().QTY, Currency(1));
    EXPECT_TRUE(Sell("1234"));
    EXPECT_EQ(Last().QTY, Currency(1));
}

TEST_F(SellCode, UnknownCodesSearchesAndMessages) {
    EXPECT_FALSE(Sell("4321"));
    EXPECT_EQ(statuses.back(), TStatMsg::msNotFound);
    EXPECT_EQ(grid.Cell(2, 1), "");
    main->SellCode("?flo");
    EXPECT_EQ(searched, std::vector<std::string>{"flo"});
    EXPECT_FALSE(Sell("96"));
    EXPECT_EQ(statuses.back(), TStatMsg::msMessage);
    EXPECT_EQ(journal.back(), "\xFF" "Closed sign");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(grid.RowCount(), 2);
}

TEST_F(SellCode, PriceEmbeddedBarcodes) {
    EXPECT_TRUE(Sell("0212340012345"));
    EXPECT_EQ(Last().CODE, "1234");
    EXPECT_EQ(Last().UnitPrice(), C("12.34"));
    // An amount-entry item turns the amount into its quantity.
    EXPECT_TRUE(Sell("0250000003005"));
    EXPECT_EQ(Last().CODE, "5000");
    EXPECT_EQ(Last().QTY, C("1.5"));
    EXPECT_EQ(Last().LINETOT, C("3.00"));
    // The price is used by one line only.
    EXPECT_TRUE(Sell("1234"));
    EXPECT_EQ(Last().UnitPrice(), C("3.20"));
    // A barcode whose item is unknown leaves no price behind for the next item.
    EXPECT_FALSE(Sell("0299990012345"));
    EXPECT_FALSE(main->FEmbeddedPrice);
    EXPECT_TRUE(Sell("1234"));
    EXPECT_EQ(Last().UnitPrice(), C("3.20"));
    // Letters where the price stands: looked up as it is, and not found.
    EXPECT_FALSE(Sell("02123400X2345"));
    EXPECT_EQ(statuses.back(), TStatMsg::msNotFound);
}

TEST_F(SellCode, AgeCheckZeroPriceAndNegativeItems) {
    EXPECT_FALSE(Sell("90"));   // "No" to the ID question
    EXPECT_EQ(statuses.back(), TStatMsg::msUserCancelled);
    EXPECT_TRUE(Said("POS: Have you checked this persons ID?"));
    EXPECT_EQ(Sale().ItemCount(), 0);
    yesNo = {true};
    EXPECT_TRUE(Sell("90"));
    EXPECT_EQ(Sale().ItemCount(), 1);

    EXPECT_FALSE(Sell("60"));
    EXPECT_EQ(statuses.back(), TStatMsg::msNotZeroPrice);
    EXPECT_TRUE(Said("Zero Price Error: Attempt to sell non-zero priced item for $0.00"));
    EXPECT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_TRUE(Sell("61"));   // ZeroPrice set
    numbers = {C("15")};
    EXPECT_TRUE(Sell("97"));   // asks its price
    EXPECT_EQ(Last().UnitPrice(), Currency(15));

    EXPECT_TRUE(Sell("77"));
    EXPECT_EQ(Last().UnitPrice(), C("-2.50"));
    EXPECT_EQ(Last().LINETOT, C("-2.50"));

    // The size and colour choice, once the store uses it: cancelled removes the line.
    Ini->WriteBoolSetting(126, true);
    int matrix = -1;
    main->OnAskMatrix = [&] { return matrix; };
    const int before = Sale().ItemCount();
    EXPECT_FALSE(Sell("92"));
    EXPECT_EQ(statuses.back(), TStatMsg::msUserCancelled);
    EXPECT_EQ(Sale().ItemCount(), before);
    matrix = 2;
    EXPECT_TRUE(Sell("92"));
    EXPECT_EQ(Last().MatrixIndex, 2);
}

TEST_F(SellCode, AskedDescriptionsCannotCarryFieldOrLineBreaks) {
    texts = {"Birthday cake"};
    EXPECT_TRUE(Sell("88"));
    EXPECT_EQ(Last().DESC, "Birthday cake");
    EXPECT_EQ(grid.Cell(3, 1), "Birthday cake");
}

// A description or serial number the line's field (DESC C40, SN C20) cannot hold is said
// by its label and its limit, and the prompt, as wide as the field, opens again at what
// was typed; the mended answer is the line's.
TEST_F(SellCode, AskedTextIsHeldToItsFieldAndAskedAgainAtWhatWasTyped) {
    struct TCase {
        const char* code;
        std::string typed, said, mended;
        int width;
    };
    const TCase cases[] = {
        {"88", "Cake\r\nfor Ann", "Sorry: Description cannot hold a line break", "Cake for Ann", 40},
        {"88", "Cake \xA6 Ann", "Sorry: Description cannot hold the character '\xA6'", "Cake Ann", 40},
        {"88", std::string(41, 'c'), "Sorry: Description must be at most 40 characters", std::string(40, 'c'), 40},
        {"87", "SN\xA6" "1", "Sorry: Serial Number cannot hold the character '\xA6'", "SN-1", 20},
        {"87", std::string(21, '7'), "Sorry: Serial Number must be at most 20 characters", std::string(20, '7'), 20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> starts;
        std::vector<int> widths;
        const auto prompt = hub->OnKeyBoardText;
        hub->OnKeyBoardText = [&](const std::string& in, int len, const std::string& title, bool cancel) {
            starts.push_back(in);
            widths.push_back(len);
            return prompt(in, len, title, cancel);
        };
        messages.clear();
        texts = {c.typed, c.mended};
        EXPECT_TRUE(Sell(c.code));
        hub->OnKeyBoardText = prompt;
        EXPECT_EQ(std::string(c.code) == "88" ? Last().DESC : Last().SN, c.mended);
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[1], c.typed);
        EXPECT_EQ(widths, (std::vector<int>{c.width, c.width}));
        EXPECT_TRUE(Said(c.said)) << ::testing::PrintToString(messages);
    }
}

TEST_F(SellCode, AZeroPricedItemIsKeptWhileAPopupIsPending) {
    ASSERT_TRUE(main->QueuePopupMenu("00010"));
    EXPECT_TRUE(Sell("60"));
    EXPECT_EQ(Last().LINETOT, Currency());
}

TEST_F(SellCode, PackageModeAndSpecialPricesWithoutDates) {
    EXPECT_TRUE(Sell("91"));
    EXPECT_EQ(Last().PSTATUS, "SP");
    EXPECT_TRUE(main->FPackageMode);
    EXPECT_EQ(main->FPendingPopups.size(), 1u);   // the package's parts come from its popup
    EXPECT_TRUE(Sell("92"));
    EXPECT_EQ(Last().PSTATUS, "S");
    EXPECT_EQ(Last().UnitPrice(), Currency());
    main->FPackageMode = false;
    EXPECT_TRUE(Sell("95"));
    EXPECT_FALSE(Last().SpecialPriced);
    EXPECT_EQ(Last().LINETOT, Currency(30));
}

TEST_F(SellCode, LinkedMenusSellOneUnitAndQueueTheRest) {
    EXPECT_TRUE(Sell("93", "3"));
    TSellItem& l = Sale().Line(1);
    EXPECT_EQ(l.QTY, Currency(1));
    // the two menus went to the popup queue, the rest of the quantity waits
    EXPECT_TRUE(main->FPendingMenus.empty());
    ASSERT_EQ(main->FPendingPopups.size(), 2u);
    EXPECT_EQ(main->FPendingItems, std::vector<std::string>{"93=2"});
    EXPECT_EQ(menu.Out, 2);
    main->ClosePopupMenu();
    main->ClosePopupMenu();
    EXPECT_EQ(menu.Out, 0);

    // A weighed item with a linked menu is not split.
    weights = {C("2.050")};
    main->FPendingItems.clear();
    EXPECT_TRUE(Sell("94", "3"));
    EXPECT_EQ(Last().QTY, C("2.000"));
    EXPECT_TRUE(main->FPendingItems.empty());
}

TEST_F(SellCode, EachLinkedItemSellsWithItsOwnMenus) {
    std::vector<std::string> shown;
    main->OnShowPopupMenu = [&](TPosMenuItem* m) { shown.push_back(m->MENU_NO); };
    EXPECT_TRUE(Sell("89", "2"));
    EXPECT_EQ(main->FPendingItems, std::vector<std::string>{"89=1"});
    TPosMenuItem side;
    side.L_PLU = true;
    side.PLU_NUM = "92";
    side.MENU_NO = "00011";
    main->SelectMenuItem(&side);   // the side of the first meal, then the second meal
    ASSERT_EQ(Sale().ItemCount(), 3);
    EXPECT_EQ(Sale().Line(2).CODE, "92");
    EXPECT_EQ(Sale().Line(3).CODE, "89");
    EXPECT_EQ(Sale().Line(3).QTY, Currency(1));
    EXPECT_TRUE(main->FPendingItems.empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"00011", "00011"}));
    EXPECT_EQ(grid.RowCount(), 5);
}

TEST_F(SellCode, DeliveryChargeIsAskedOnceAndMadeWhenMissing) {
    yesNo = {true};
    numbers = {C("7.505"), C("7.50")};   // a third decimal is refused and asked again
    messages.clear();
    main->AskDeliveryCharge();
    EXPECT_EQ(messages, (std::vector<std::string>{"Delivery: Does this sale need to have a delivery charge added?",
                                                  "keyboard: Delivery Charge", "Sorry: Delivery Charge takes at most 2 decimals",
                                                  "keyboard: Delivery Charge"}));
    EXPECT_TRUE(numbers.empty());
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Last().CODE, "DELIVERY");
    EXPECT_EQ(Last().LINETOT, C("7.50"));
    messages.clear();
    main->AskDeliveryCharge();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// The charge's pad left (Escape): no charge, and no DELIVERY item made at 0.00 for every
// later sale to find.
TEST_F(SellCode, ALeftDeliveryChargePadAddsNothingAndMakesNoItem) {
    yesNo = {true};
    hub->OnKeyBoardLeft = [](bool Reset) { return !Reset; };   // every pad left
    main->AskDeliveryCharge();
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_FALSE(DMS->PluRecord().Find("DELIVERY"));
    hub->OnKeyBoardLeft = nullptr;
    yesNo = {true};
    numbers = {C("7.50")};
    main->AskDeliveryCharge();
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Last().LINETOT, C("7.50"));
}

TEST_F(SellCode, PopupsAreShownUpToTheirMax) {
    std::vector<std::string> shown;
    int hidden = 0;
    main->OnShowPopupMenu = [&](TPosMenuItem* m) { shown.push_back(m->MENU_NO); };
    main->OnHidePopupMenu = [&] { ++hidden; };
    EXPECT_FALSE(main->QueuePopupMenu("00012"));   // only its title
    EXPECT_FALSE(main->QueuePopupMenu("0001"));    // not 5 characters
    ASSERT_TRUE(main->QueuePopupMenu("00011"));
    ASSERT_TRUE(main->QueuePopupMenu("00010"));    // MAX 2, on top
    TPosMenuItem button;
    button.L_PLU = true;
    button.PLU_NUM = "92";
    button.MENU_NO = "00010";
    main->ShowNextPopupMenu();
    main->SelectMenuItem(&button);
    main->SelectMenuItem(&button);
    main->SelectMenuItem(&button);
    EXPECT_EQ(shown, (std::vector<std::string>{"00010", "00010", "00011"}));
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(main->FPackageMode);
    EXPECT_EQ(Sale().ItemCount(), 3);
    EXPECT_EQ(Sale().Line(1).MENU, "00010");
    EXPECT_EQ(menu.Out, 0);
}

TEST_F(SellCode, PriceEnquiryAndItemInformationSellNothing) {
    main->FPriceEnquiry = true;
    Sell("1234", "2");
    EXPECT_TRUE(Said("Price Enquiry: Loaf     $3.20"));
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_FALSE(main->FPriceEnquiry);
    main->FPriceEnquiry = true;
    yesNo = {true};   // "Sell"
    EXPECT_TRUE(Sell("1234"));
    EXPECT_EQ(Sale().ItemCount(), 1);
    std::vector<std::string> looked;
    main->OnStockLookup = [&](const std::string& s) { looked.push_back(s); };
    main->FItemInfo = true;
    Sell("92");
    EXPECT_EQ(looked, std::vector<std::string>{"S92"});
    EXPECT_EQ(Sale().ItemCount(), 1);
}

TEST_F(SellCode, WeighingWithTareAndPackage) {
    hub->TareWeight = C("0.100");
    weights = {C("1.250")};
    EXPECT_TRUE(Sell("94"));
    EXPECT_EQ(Last().QTY, C("1.100"));
    EXPECT_EQ(Last().PackageWeight, C("0.100"));
    EXPECT_EQ(hub->TareWeight, Currency());
    // A scale answer of -1 cancels.
    weights = {Currency(-1)};
    EXPECT_FALSE(Sell("94"));
    EXPECT_EQ(statuses.back(), TStatMsg::msWeigh);
    // Nothing on the scale: the weight is typed.
    numbers = {C("0.550")};
    EXPECT_TRUE(Sell("94"));
    EXPECT_EQ(Last().QTY, C("0.500"));
    EXPECT_TRUE(Last().WeightKeyed);
    // Under the tare: Yes weighs again, No cancels the item.
    hub->TareWeight = C("0.500");
    weights = {C("0.400"), C("0.300")};
    yesNo = {true, false};
    EXPECT_FALSE(Sell("94"));
    EXPECT_EQ(statuses.back(), TStatMsg::msWeigh);
    EXPECT_EQ(Sale().ItemCount(), 2);
    EXPECT_EQ(hub->TareWeight, Currency());
}

TEST_F(SellCode, CountDownInLocalModeWarnsAndSells) {
    Item("98", "Pie", "4.50", {{"COUNTDOWN", "T"}});
    dms->Refresh(false, false);
    EXPECT_TRUE(Sell("98"));
    EXPECT_TRUE(Said("Local Mode Operation: Countdown Items do NOT work in local mode operation."));
}

TEST_F(SellCode, RowMismatchAndUsedRows) {
    EXPECT_TRUE(Sell("1234"));
    grid.SetRow(1);
    grid.SetCell(2, 1, "92");
    EXPECT_TRUE(main->FindPLUItem("92", false));
    EXPECT_TRUE(Said("POS: Current row is already used. Pos will sell to a new row"));
    Sale().Items(Sale().ItemCount() + 1);   // a line the grid does not show
    grid.SetRow(grid.RowCount() - 1);
    EXPECT_THROW(main->FindPLUItem("92", false), EZelGeneralError);
}

} // namespace

namespace {

// A refund of two meals with a linked menu: each meal line, the first and the one the
// queue sells after the side, carries the refund's sign once.
TEST_F(SellCode, ARefundOfMealsWithMenusKeepsTheRefundSignOnEveryLine) {
    hub->SetRefund(true);
    EXPECT_TRUE(Sell("89", "2"));
    EXPECT_EQ(Last().QTY, Currency(-1));
    TPosMenuItem side;
    side.L_PLU = true;
    side.PLU_NUM = "92";
    side.MENU_NO = "00011";
    main->SelectMenuItem(&side);
    ASSERT_EQ(Sale().ItemCount(), 3);
    EXPECT_EQ(Sale().Line(2).QTY, Currency(-1));
    EXPECT_EQ(Sale().Line(3).CODE, "89");
    EXPECT_EQ(Sale().Line(3).QTY, Currency(-1));
    EXPECT_EQ(Sale().Line(3).LINETOT, C("-8.00"));
    hub->SetRefund(false);
}

// A line taken back before it was ever sold leaves no void behind: no void total and no
// "DEL" record (the controller's void hook is never called).
TEST_F(SellCode, LinesTakenBackWhileSellingAreNotVoided) {
    int voids = 0;
    main->Links.VoidItem = [&](TSellItem&) { ++voids; };
    EXPECT_FALSE(Sell("90"));                       // the age check declined
    Ini->WriteBoolSetting(126, true);
    main->OnAskMatrix = [] { return -1; };          // size and colour cancelled
    EXPECT_FALSE(Sell("92"));
    Ini->WriteBoolSetting(126, false);
    weights = {Currency(-1)};                       // the scale gave up
    EXPECT_FALSE(Sell("94"));
    main->FPriceEnquiry = true;                     // only its price asked, not sold
    Sell("1234");
    main->OnStockLookup = [](const std::string&) {};
    main->FItemInfo = true;                         // only its stock looked up
    Sell("1234");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(voids, 0);
    EXPECT_EQ(grid.RowCount(), 2);
}

// A combo spanning lines (soup and bread for 6.00) prices the soup sold first again when
// the bread comes three lines later, and the lines between and after keep their prices: the
// sale worked by hand after each line.
TEST_F(SellCode, AnOfferAcrossLinesRepricesTheEarlierLineWhenALaterOneCompletesIt) {
    Item("501", "Soup", "5.00", {{"MIXMATCH", "A"}});
    Item("502", "Bread", "4.00", {{"MIXMATCH", "B"}});
    AppendOfferRow(data, {{"TYPE", "5"}, {"OFFERID", "C"}, {"MIX1", "A"}, {"MIX2", "B"}, {"DOLLARS", "6"}});
    Open();
    auto totals = [&] {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale().ItemCount(); ++i) out.push_back(Sale().Line(i).LINETOT.ToString(2));
        out.push_back("= " + SaleMoney->CalcTotal().ToString(2));
        return out;
    };
    using V = std::vector<std::string>;
    ASSERT_TRUE(Sell("501"));
    EXPECT_EQ(totals(), (V{"5.00", "= 5.00"}));
    ASSERT_TRUE(Sell("1234"));
    ASSERT_TRUE(Sell("1234"));
    EXPECT_EQ(totals(), (V{"5.00", "3.20", "3.20", "= 11.40"}));
    ASSERT_TRUE(Sell("502"));   // completes the combo: the soup takes its price, the bread none
    EXPECT_EQ(totals(), (V{"6.00", "3.20", "3.20", "0.00", "= 12.40"}));
    ASSERT_TRUE(Sell("1234"));
    EXPECT_EQ(totals(), (V{"6.00", "3.20", "3.20", "0.00", "3.20", "= 15.60"}));
    EXPECT_EQ(grid.Cell(7, 1), "6.00");
    main->DeleteItem(4, false, true);   // the bread goes: the soup is back at its own price
    EXPECT_EQ(totals(), (V{"5.00", "3.20", "3.20", "3.20", "= 14.60"}));
    EXPECT_EQ(grid.Cell(7, 1), "5.00");
    ASSERT_TRUE(Sell("1234"));
    EXPECT_EQ(totals(), (V{"5.00", "3.20", "3.20", "3.20", "3.20", "= 17.80"}));
}

} // namespace
