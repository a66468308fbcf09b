#include <gtest/gtest.h>

#include <deque>

#include "ClerkTestStore.h"
#include "bpl/shell/ZelGlobals.h"

using clerktest::TStoreFolder;

namespace {

// Clerks of the rights table:
//  1 "Trainee"  code 111, group 1 with the option string "1"
//  2 "Boss"     blank code (signs on with "2"), group 2: manager
//  3 "Old"      code 333, inactive; 4 "New" code 333, active
//  5 "Lost"     code 555, group 9 which does not exist
//  6 "Blank"    code 666, group 3 whose rights strings are blank
//  7 "Short"    code 777, group 4: 18 report rights, discounts "101"
//  8 "Gone"     code 888, inactive only
//  9 "Long"     a 18-character code running from P9 into P5, group 2
TStoreFolder MakeRightsStore() {
    return TStoreFolder(
        {
            {{"CATEG", "5"}, {"NUMBR", "    1"}, {"DESCRIP", "Trainee"}, {"P9", "111"}, {"P1", "1"}, {"ACTIVE", "T"}},
            {{"CATEG", "5"}, {"NUMBR", "    2"}, {"DESCRIP", "Boss"}, {"P1", "2"}, {"P8", "T"}, {"ACTIVE", "T"}},
            {{"CATEG", "5"}, {"NUMBR", "    3"}, {"DESCRIP", "Old"}, {"P9", "333"}, {"P1", "1"}, {"ACTIVE", "F"}},
            {{"CATEG", "5"}, {"NUMBR", "    4"}, {"DESCRIP", "New"}, {"P9", "333"}, {"P1", "1"}, {"ACTIVE", "T"}},
            {{"CATEG", "5"}, {"NUMBR", "    5"}, {"DESCRIP", "Lost"}, {"P9", "555"}, {"P1", "9"}, {"ACTIVE", "T"}},
            {{"CATEG", "5"}, {"NUMBR", "    6"}, {"DESCRIP", "Blank"}, {"P9", "666"}, {"P1", "3"}, {"ACTIVE", "T"}},
            {{"CATEG", "5"}, {"NUMBR", "    7"}, {"DESCRIP", "Short"}, {"P9", "777"}, {"P1", "4"}, {"P4", "BAR"},
             {"ACTIVE", "T"}},
            {{"CATEG", "5"}, {"NUMBR", "    8"}, {"DESCRIP", "Gone"}, {"P9", "888"}, {"P1", "2"}, {"ACTIVE", "F"}},
            {{"CATEG", "5"}, {"NUMBR", "    9"}, {"DESCRIP", "Long"}, {"P9", "ABCDEFGHIJKLMNOP"}, {"P5", "QR"},
             {"P1", "2"}, {"ACTIVE", "T"}},
            // A department row whose number equals a code must never sign on.
            {{"CATEG", "1"}, {"NUMBR", "  111"}, {"DESCRIP", "Dept"}},
        },
        {
            {{"NUMBER", "1"}, {"OPTIONS", "1"}, {"REPORTS", "1"}, {"DISCOUNTS", "1"}, {"MAXDISC", "15"}},
            {{"NUMBER", "2"}, {"OPTIONS", "0000000000000010"}, {"REPORTS", std::string(19, '1')},
             {"DISCOUNTS", std::string(10, '1')}},
            {{"NUMBER", "3"}, {"OPTIONS", ""}, {"REPORTS", ""}, {"DISCOUNTS", ""}, {"MAXDISC", "50"}},
            {{"NUMBER", "4"}, {"OPTIONS", std::string(30, '1')}, {"REPORTS", std::string(18, '0')},
             {"DISCOUNTS", "101"}, {"MAXDISC", "12.5"}},
        });
}

// The hub with a scripted clerk prompt, its status line and its bug log captured.
struct THub {
    THub() {
        PosGlobals = &globals;
        globals.OnKeyBoardClerkNumber = [this](const std::string&, bool masked, const std::string& title) {
            EXPECT_TRUE(masked);
            titles.push_back(title);
            if (entries.empty()) {
                ADD_FAILURE() << "unexpected prompt " << title;
                return std::string();
            }
            std::string e = entries.front();
            entries.pop_front();
            return e;
        };
        globals.OnBugTrack = [this](const std::string& line) { log += line + "\n"; };
        ClerkLinks.SetStatusMsg = [this](TStatMsg m) { status.push_back(m); };
    }
    ~THub() {
        PosGlobals = nullptr;
        ClerkLinks = TClerkLinks();
    }
    TPosGlobals globals;
    std::deque<std::string> entries;
    std::vector<std::string> titles;
    std::vector<TStatMsg> status;
    std::string log;
};

} // namespace

TEST(Clerk, PaddingOfStoredRightsStrings) {
    EXPECT_EQ(PadClerkOptions("1"), "100000100111111010100010111000");
    EXPECT_EQ(PadClerkOptions("11111"), "111110100111111010100010111000");
    EXPECT_EQ(PadClerkOptions(std::string(30, '0')), std::string(30, '0'));
    EXPECT_EQ(PadClerkReports("0"), "011111111110000000");
    EXPECT_EQ(PadClerkDiscounts("01"), "0111111111");
}

// A group's stored OPTIONS string holding any byte but '0' and '1' (a damaged row) gives
// no rights at all, logged with the group; a short clean string is padded as always.
TEST(Clerk, ADamagedRightsStringGrantsNothing) {
    const struct {
        std::string Options;
        bool Damaged;
    } cases[] = {{"x", true}, {"0\xA6", true}, {"1 1", true}, {"0", false}, {"00000", false}};
    std::vector<clerktest::TRow> clerks, groups;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i + 1);
        clerks.push_back({{"CATEG", "5"}, {"NUMBR", "    " + n}, {"DESCRIP", "C" + n}, {"P9", "90" + n}, {"P1", n},
                          {"ACTIVE", "T"}});
        groups.push_back({{"NUMBER", n}, {"OPTIONS", cases[i].Options}, {"REPORTS", "1"}, {"DISCOUNTS", "1"}});
    }
    TStoreFolder store(clerks, groups);
    THub hub;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Options);
        const std::string group = std::to_string(i + 1);
        hub.log.clear();
        TPosClerk clerk;
        clerk.SignOn("90" + group);
        ASSERT_EQ(clerk.ClerkNumber(), group);
        const std::string padded = PadClerkOptions(cases[i].Options);
        for (int n = 1; n <= 30; ++n)
            EXPECT_EQ(clerk.HasRight(n), !cases[i].Damaged && padded[static_cast<size_t>(n - 1)] == '1') << "option " << n;
        EXPECT_EQ(clerk.ReportRight(1), !cases[i].Damaged);
        EXPECT_EQ(clerk.DiscountRight(1), !cases[i].Damaged);
        // "0" and "00000" take right 15 from the defaults with right 1 off: a manager
        EXPECT_EQ(TPosClerk().IsManager("90" + group), !cases[i].Damaged);
        EXPECT_EQ(hub.log.find("Clerk group " + group + ": OPTIONS holds a byte other than 0 or 1") != std::string::npos,
                  cases[i].Damaged)
            << hub.log;
    }
}

TEST(Clerk, RightsTable) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;

    struct TCase {
        const char* code;
        const char* number;
        std::vector<int> granted, refused;             // option rights
        std::vector<int> reportsGranted, reportsRefused;
        std::vector<int> discGranted, discRefused;
        bool manager;
        Currency maxDisc;
    };
    const TCase cases[] = {
        // option "1": training, right 7 and 15 from the pattern; still no manager (right 1 is "1")
        {"111", "1", {1, 7, 10, 15, 27}, {2, 3, 16, 28, 0, 31, 100}, {1, 11}, {12, 18, 0, 20}, {1, 2, 10}, {0, 11},
         false, Currency(15)},
        // blank code signs on with the number; manager: right 1 "0", right 15 "1"
        {"2", "2", {15, 17, 19}, {1, 14, 16, 18, 30, 31}, {1, 19}, {20}, {1, 10}, {11}, true, Currency(100)},
        // an inactive row, then an active row with the same code: the active one
        {"333", "4", {1, 7}, {2}, {1}, {12}, {1}, {}, false, Currency(15)},
        // group row missing: no rights at all, never a manager
        {"555", "5", {}, {1, 7, 15, 30}, {}, {1, 19}, {}, {1, 10}, false, Currency()},
        // group row with blank strings: no rights either
        {"666", "6", {}, {1, 7, 15, 27}, {}, {1, 18, 19}, {}, {1, 10}, false, Currency(50)},
        // 18 report rights: 19 lies beyond and is granted; discounts "101" padded with "1"
        {"777", "7", {1, 15, 30}, {0, 31}, {19}, {1, 18, 20}, {1, 3, 4, 10}, {2, 11}, false, Currency::Parse("12.5")},
        // a code that runs from P9 on into P5
        {"ABCDEFGHIJKLMNOPQR", "9", {15}, {1}, {1}, {}, {1}, {}, true, Currency(100)},
    };
    int changes = 0;
    clerk.OnChange = [&] { ++changes; };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.number);
        changes = 0;
        clerk.SignOn(c.code);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(clerk.ClerkNumber(), c.number);
        for (int n : c.granted) EXPECT_TRUE(clerk.HasRight(n)) << "option " << n;
        for (int n : c.refused) EXPECT_FALSE(clerk.HasRight(n)) << "option " << n;
        for (int n : c.reportsGranted) EXPECT_TRUE(clerk.ReportRight(n)) << "report " << n;
        for (int n : c.reportsRefused) EXPECT_FALSE(clerk.ReportRight(n)) << "report " << n;
        for (int n : c.discGranted) EXPECT_TRUE(clerk.DiscountRight(n)) << "discount " << n;
        for (int n : c.discRefused) EXPECT_FALSE(clerk.DiscountRight(n)) << "discount " << n;
        EXPECT_EQ(clerk.MaxDiscount(), c.maxDisc);
        EXPECT_EQ(TPosClerk().IsManager(c.code), c.manager);
    }

    // The drawer: the clerk's own, else the store's.
    ClerkLinks.StoreDrawer = [] { return std::string("DRAWER1"); };
    clerk.SignOn("777");
    EXPECT_EQ(clerk.Drawer(), "BAR");
    clerk.SignOn("2");
    EXPECT_EQ(clerk.Drawer(), "DRAWER1");
    EXPECT_EQ(clerk.DisplayName(), "Boss");
    EXPECT_TRUE(clerk.IsRightHanded());

    // Signed off: no right at all, also beyond the strings.
    clerk.SignOn("   ");
    EXPECT_EQ(clerk.ClerkNumber(), "");
    EXPECT_EQ(clerk.DisplayName(), "");
    for (int n = 0; n <= 100; ++n) EXPECT_FALSE(clerk.HasRight(n)) << n;
    for (int n = 0; n <= 20; ++n) EXPECT_FALSE(clerk.ReportRight(n)) << n;
    EXPECT_FALSE(clerk.HasRights({15}));
    EXPECT_EQ(clerk.MaxDiscount(), Currency());
}

TEST(Clerk, UnknownAndInactiveCodesSignOffAndNeverShowTheCode) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;
    clerk.SignOn("2");
    ASSERT_TRUE(clerk.HasRight(15));

    struct TCase { const char* code; const char* message; };
    for (const TCase& c : {TCase{"S3cret", "Clerk does not exist"}, TCase{"888", "Clerk Not Active"},
                           TCase{"111 ", nullptr}, TCase{"4", "Clerk does not exist"}}) {
        SCOPED_TRACE(c.code);
        if (!c.message) {
            EXPECT_NO_THROW(clerk.SignOn(c.code));   // blanks around a code are not part of it
            EXPECT_EQ(clerk.ClerkNumber(), "1");
            continue;
        }
        try {
            clerk.SignOn(c.code);
            ADD_FAILURE() << "no EClerk";
        } catch (const EClerk& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(clerk.ClerkNumber(), "");
        EXPECT_FALSE(clerk.HasRight(15));
    }
    // "4" is a clerk number, but clerk 4 has a code: the number alone is no code.
    EXPECT_EQ(hub.log.find("S3cret"), std::string::npos) << hub.log;
    EXPECT_EQ(hub.log.find("888"), std::string::npos) << hub.log;
}

TEST(Clerk, SetClerkByNumber) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;
    clerk.SetClerk("7");
    EXPECT_EQ(clerk.ClerkNumber(), "7");
    EXPECT_EQ(clerk.Name(), "Short");
    EXPECT_TRUE(clerk.ReportRight(19));
    try {
        clerk.SetClerk("77");
        ADD_FAILURE() << "no EClerk";
    } catch (const EClerk& e) {
        EXPECT_STREQ(e.what(), "Clerk 77 does not exist!");
    }
    EXPECT_EQ(clerk.ClerkNumber(), "");
    EXPECT_FALSE(clerk.HasRight(1));
    clerk.SetClerk("7");
    clerk.SetClerk("");
    EXPECT_FALSE(clerk.HasRight(1));
}

TEST(Clerk, RequireRightsAsksAnotherClerk) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;
    struct TCase {
        const char* entry;
        TPermArray rights;
        bool ok;
        std::vector<TStatMsg> status;
    };
    const TCase cases[] = {
        {"", {}, false, {}},
        {"111", {}, true, {}},                                 // any active clerk for an empty set
        {"111", {1, 7}, true, {}},
        {"111", {1, 2}, false, {TStatMsg::msAccessDenied}},
        {"777", {30}, true, {}},
        {"777", {31}, false, {TStatMsg::msAccessDenied}},      // beyond the option rights
        {"555", {}, true, {}},                                 // active, though without rights
        {"555", {7}, false, {TStatMsg::msAccessDenied}},
        {"888", {}, false, {TStatMsg::msPassword}},            // inactive
        {"nobody", {}, false, {TStatMsg::msPassword}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.entry);
        hub.entries = {c.entry};
        hub.status.clear();
        hub.titles.clear();
        EXPECT_EQ(clerk.RequireRights(c.rights), c.ok);
        EXPECT_EQ(hub.status, c.status);
        EXPECT_EQ(hub.titles, std::vector<std::string>{"Enter Clerk ID"});
    }
    // The signed-on clerk stays as it was.
    EXPECT_EQ(clerk.ClerkNumber(), "");
}

TEST(Clerk, RequireManagerAndDevelopmentMode) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;
    struct TCase { const char* entry; bool ok; };
    for (const TCase& c : {TCase{"2", true}, TCase{"ABCDEFGHIJKLMNOPQR", true}, TCase{"111", false},
                           TCase{"555", false}, TCase{"666", false}, TCase{"888", false}, TCase{"", false}}) {
        SCOPED_TRACE(c.entry);
        hub.entries = {c.entry};
        hub.status.clear();
        EXPECT_EQ(clerk.RequireManager(), c.ok);
        EXPECT_EQ(hub.titles.back(), "Enter Manager ID");
        if (!c.ok) {
            ASSERT_FALSE(hub.status.empty());
            EXPECT_EQ(hub.status.back(), TStatMsg::msPassword);
        }
    }
    EXPECT_FALSE(IsDevMode());
    EXPECT_EQ(hub.log.find("DevMode"), std::string::npos);

    // Development mode: no prompt (the scripted prompt has nothing left), every skip logged.
    store.terminal["Options:DevMode"] = "1";
    EXPECT_TRUE(IsDevMode());
    hub.titles.clear();
    EXPECT_TRUE(clerk.RequireManager());
    EXPECT_TRUE(clerk.RequireManager());
    EXPECT_TRUE(hub.titles.empty());
    size_t first = hub.log.find("Options:DevMode is on: manager check skipped");
    ASSERT_NE(first, std::string::npos) << hub.log;
    EXPECT_NE(hub.log.find("Options:DevMode is on: manager check skipped", first + 1), std::string::npos);
    EXPECT_TRUE(DevModeSkips("clerk check of Reports"));
    EXPECT_NE(hub.log.find("clerk check of Reports skipped"), std::string::npos);
    // The identity check of another clerk is not a start-menu check: it still asks.
    hub.entries = {"111"};
    EXPECT_FALSE(clerk.RequireRights({2}));
}

TEST(Clerk, IsManagerNeedsACode) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;
    EXPECT_FALSE(clerk.IsManager("  "));
    EXPECT_FALSE(clerk.IsManager("nobody"));
    EXPECT_FALSE(clerk.IsManager("888"));   // a manager group, but not active
    EXPECT_FALSE(clerk.IsManager("111"));
    EXPECT_TRUE(clerk.IsManager("2"));
    EXPECT_EQ(hub.status, (std::vector<TStatMsg>{TStatMsg::msPassword, TStatMsg::msPassword, TStatMsg::msPassword,
                                                  TStatMsg::msAccessDenied, TStatMsg::msOK}));
}

TEST(Clerk, SignOnWhileTheTotalsAreOpenIsRefused) {
    TStoreFolder store = MakeRightsStore();
    THub hub;
    TPosClerk clerk;
    {
        TTrSumRows open("test");
        EXPECT_THROW(clerk.SignOn("111"), EAssertionFailed);
    }
    bool dmOpen = true;
    SetupLinks.TrSumActive = [&] { return dmOpen; };
    EXPECT_THROW(clerk.SignOn("111"), EAssertionFailed);
    dmOpen = false;
    EXPECT_NO_THROW(clerk.SignOn("111"));
}

TEST(Clerk, PercentAndDecimalHelpers) {
    EXPECT_EQ(PercentToCurr("12.5%"), Currency::Parse("12.5"));
    EXPECT_EQ(PercentToCurr(" 7 "), Currency(7));
    EXPECT_THROW(PercentToCurr("abc%"), EConvertError);
    EXPECT_EQ(FormatDecimals(Currency::Parse("2.5")), "2.50");
    ClerkLinks.QuantityDecimals = [] { return 3; };
    EXPECT_EQ(FormatDecimals(Currency::Parse("2.5")), "2.500");
    ClerkLinks = TClerkLinks();
}
