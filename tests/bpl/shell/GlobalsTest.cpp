/*
 * Tests TPosGlobals, the hub that holds the state of the current sale and passes requests to the
 * rest of the program through its On... events and its Links. The tests put lambdas in those
 * places and check what the hub asks, stores and reports. A hub needs SetDataPath before
 * CreateGlobals, which then builds the objects behind global pointers such as SaleMoney and Menu.
 * These pointers, PosGlobals, the plain dialogs and the object factories are process-wide, so a
 * test that changes them has to leave them as the next one expects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "common/MainThread.h"

namespace fs = std::filesystem;

namespace {

// A hub whose bug log and trace are kept for the test to read.
struct THub : public ::testing::Test {
    TPosGlobals G;
    std::vector<std::string> Log;
    std::vector<std::string> Trace;
    void SetUp() override {
        G.OnBugTrack = [this](const std::string& s) { Log.push_back(s); };
        G.OnStartLog = [this](const std::string& s) { Trace.push_back(s); };
    }
    // Tests here replace the plain dialogs with lambdas that capture their own local variables;
    // those must not outlive the test.
    void TearDown() override { ResetPlainDialogs(); }
};

} // namespace

// Every field the new-sale reset touches, with what it must look like afterwards.
TEST_F(THub, ResetSaleClearsPerSaleFieldsAndKeepsTheRest) {
    postest::TTempDir dir;
    G.SetDataPath(dir.path());
    TDBFIni::CreateSettingsTable(dir.file("Tovrin.dbf"));
    G.CreateGlobals(false);
    // CreateGlobals fills both global pointers; the assertion ends the test before the lines below
    // would use a null one.
    ASSERT_TRUE(SaleMoney && PreviousMoney);
    SaleMoney->SetCheckAmt(Currency(20));
    PreviousMoney->SetCheckAmt(Currency(7));
    int surchargeLoads = 0;
    // Stands in for the store's surcharge settings. The reset has to call it exactly once and keep
    // what it filled in, 5 percent and price level 2, while the Apply mark set further down
    // survives.
    G.Links.LoadSurcharge = [&](TSurchargeInfo& s) {
        ++surchargeLoads;
        s.Percent = Currency(5);
        s.PriceLevel = 2;
    };
    std::string label = "unset";
    G.Links.SetTableNameLabel = [&](const std::string& t) { label = t; };

    // One row of the reset table. The set function gives the field a value other than its reset
    // value, so cleared tells afterwards whether the reset touched it. Comparing cleared with
    // resets checks both directions: a field marked false must still hold what was set.
    struct TField {
        const char* name;
        std::function<void()> set;
        std::function<bool()> cleared;  // true when the field holds its reset value
        bool resets;
    };
    // Two reset values are not blank or zero: BillSplit returns to 1 and SaleType to "PUR". A new
    // per-sale field belongs in the first group, and one that must outlive the sale goes below the
    // "kept" mark.
    const std::vector<TField> fields = {
        {"Covers", [&] { G.Covers = 4; }, [&] { return G.Covers == 0; }, true},
        {"VIP", [&] { G.VIP = true; }, [&] { return !G.VIP; }, true},
        {"RefundItem", [&] { G.RefundItem = true; }, [&] { return !G.RefundItem; }, true},
        {"SaleType", [&] { G.SetSaleType("LAY"); }, [&] { return G.SaleType() == "PUR"; }, true},
        {"SaleFlag", [&] { G.SaleFlag = "12"; }, [&] { return G.SaleFlag.empty(); }, true},
        {"FlagAsked", [&] { G.FlagAsked = true; }, [&] { return !G.FlagAsked; }, true},
        {"InvoiceNo", [&] { G.InvoiceNo = "I1"; }, [&] { return G.InvoiceNo.empty(); }, true},
        {"Reason", [&] { G.Reason = "r"; }, [&] { return G.Reason.empty(); }, true},
        {"EftTxnRef", [&] { G.EftTxnRef = "E"; }, [&] { return G.EftTxnRef.empty(); }, true},
        {"BillSplit", [&] { G.BillSplit = 3; }, [&] { return G.BillSplit == 1; }, true},
        {"BillSplitMode", [&] { G.BillSplitMode = true; }, [&] { return !G.BillSplitMode; }, true},
        {"PickupTime", [&] { G.PickupTime = TDateTime(45000.5); }, [&] { return G.PickupTime.IsEmpty(); }, true},
        {"TransNum", [&] { G.SetTransNum("T9"); }, [&] { return G.TransNum().empty(); }, true},
        {"SavedTransNum", [&] { G.SavedTransNum = "T8"; }, [&] { return G.SavedTransNum.empty(); }, true},
        {"ChequeNo", [&] { G.ChequeNo = "1"; }, [&] { return G.ChequeNo.empty(); }, true},
        {"ChequeName", [&] { G.ChequeName = "n"; }, [&] { return G.ChequeName.empty(); }, true},
        {"ChequeBank", [&] { G.ChequeBank = "b"; }, [&] { return G.ChequeBank.empty(); }, true},
        {"ChequeBranch", [&] { G.ChequeBranch = "br"; }, [&] { return G.ChequeBranch.empty(); }, true},
        {"VoucherNo", [&] { G.VoucherNo = "v"; }, [&] { return G.VoucherNo.empty(); }, true},
        {"CardNo 1..6", [&] { for (auto& c : G.CardNo) c = "4111"; },
         [&] { for (auto& c : G.CardNo) if (!c.empty()) return false; return true; }, true},
        {"RefField 1..3", [&] { for (auto& r : G.RefField) r = "ref"; },
         [&] { for (auto& r : G.RefField) if (!r.empty()) return false; return true; }, true},
        {"SurchAmt", [&] { G.SetSurchAmt(Currency(2)); }, [&] { return G.SurchAmt().IsZero(); }, true},
        {"GrossSale", [&] { G.GrossSale = Currency(10); }, [&] { return G.GrossSale.IsZero(); }, true},
        {"nDiscAmt", [&] { G.nDiscAmt = Currency(1); }, [&] { return G.nDiscAmt.IsZero(); }, true},
        {"VouchBuy", [&] { G.VouchBuy = Currency(1); }, [&] { return G.VouchBuy.IsZero(); }, true},
        {"TareWeight", [&] { G.TareWeight = Currency(1); }, [&] { return G.TareWeight.IsZero(); }, true},
        // kept
        {"Refund", [&] { G.SetRefund(true); }, [&] { return !G.Refund(); }, false},
        {"NumItems", [&] { G.NumItems = Currency(3); }, [&] { return G.NumItems.IsZero(); }, false},
        {"When", [&] { G.SetWhen(TDateTime(45000)); }, [&] { return G.When().IsEmpty(); }, false},
        {"OrderNo", [&] { G.OrderNo = "PO1"; }, [&] { return G.OrderNo.empty(); }, false},
        {"RoomNo", [&] { G.RoomNo = "12"; }, [&] { return G.RoomNo.empty(); }, false},
        {"GuestName", [&] { G.GuestName = "g"; }, [&] { return G.GuestName.empty(); }, false},
        {"AreaName", [&] { G.AreaName = "Bar"; }, [&] { return G.AreaName.empty(); }, false},
        {"AreaIndex", [&] { G.AreaIndex = 2; }, [&] { return G.AreaIndex == 0; }, false},
        {"LaybySeq", [&] { G.LaybySeq = 3; }, [&] { return G.LaybySeq == 0; }, false},
        {"ReasonName", [&] { G.ReasonName = "n"; }, [&] { return G.ReasonName.empty(); }, false},
        {"ReasonPhone", [&] { G.ReasonPhone = "p"; }, [&] { return G.ReasonPhone.empty(); }, false},
        {"StoreIdent", [&] { G.StoreIdent = "S"; }, [&] { return G.StoreIdent.empty(); }, false},
        {"DrawerOverLimit", [&] { G.DrawerOverLimit = Currency(9); }, [&] { return G.DrawerOverLimit.IsZero(); }, false},
        {"TableAction", [&] { G.TableAction = 8; }, [&] { return G.TableAction == 0; }, false},
        {"RoomChargeFailed", [&] { G.RoomChargeFailed = true; }, [&] { return !G.RoomChargeFailed; }, false},
        {"SurchargeInfo.Apply", [&] { G.SurchargeInfo->Apply = true; }, [&] { return !G.SurchargeInfo->Apply; }, false},
    };
    G.SetSaleID("T5");  // SaleID is kept too
    // All fields are set before the one reset, so a reset that clears too much is caught as well
    // as one that clears too little.
    for (const auto& f : fields) f.set();
    G.ResetSale();
    for (const auto& f : fields) EXPECT_EQ(f.cleared(), f.resets) << f.name;
    EXPECT_EQ(G.SaleID(), "T5");
    EXPECT_TRUE(SaleMoney->CheckAmt().IsZero());
    EXPECT_EQ(PreviousMoney->CheckAmt(), Currency(7));  // the earlier version's money is not the sale's
    EXPECT_EQ(surchargeLoads, 1);
    EXPECT_EQ(G.SurchargeInfo->Percent, Currency(5));
    EXPECT_EQ(G.SurchargeInfo->PriceLevel, 2);
    EXPECT_EQ(label, "#T5");  // the covers reset refreshed the label
}

TEST_F(THub, SurchargeInfoKnowsWhenItIsActive) {
    TSurchargeInfo s;
    EXPECT_FALSE(s.IsActive());
    // A negative percentage counts as active too; the test is for a value other than zero, not for
    // a positive one.
    s.Percent = Currency(-5);
    EXPECT_TRUE(s.IsActive());
    // Clearing the percentage first shows that a price level alone is enough to make the surcharge
    // active.
    s.Clear();
    s.PriceLevel = 2;
    EXPECT_TRUE(s.IsActive());
}

TEST_F(THub, GetSaleFlagAsksForATableFlagOncePerSale) {
    int asked = 0;
    std::string answer;
    std::vector<std::string> statuses;
    // Reads answer at the time of the call, so changing the variable later changes what the
    // operator seems to have typed.
    G.OnGetTableFlag = [&] { ++asked; return answer; };
    G.Links.SetTableStatus = [&](const std::string& t) { statuses.push_back(t); };
    // Mode 2 asks through OnGetTableFlag. The first call below raises asked to 1, and the second
    // does not ask again although the flag is still blank, because the sale remembers that the
    // question was put.
    G.Links.GetTableFlagsMode = [] { return 2; };

    EXPECT_EQ(G.GetSaleFlag(true), "");
    EXPECT_EQ(G.GetSaleFlag(true), "");  // blank answer: not asked again in this sale
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(statuses.empty());

    // The reset drops the remembered question, so the next call asks again and brings asked to 2.
    G.ResetSale();
    answer = "Red";
    EXPECT_EQ(G.GetSaleFlag(true), "Red");
    EXPECT_EQ(G.GetSaleFlag(false), "Red");
    EXPECT_EQ(asked, 2);
    // Two calls returned "Red" but the status was set once: the second call found the stored flag
    // and did not announce it again.
    EXPECT_EQ(statuses, std::vector<std::string>{"Red"});

    G.SetSaleID("7");
    G.SetSaleID("");  // a blank sale id drops the flag but not the "asked" mark
    EXPECT_EQ(G.GetSaleFlag(true), "");
    EXPECT_EQ(asked, 2);
}

TEST_F(THub, GetSaleFlagModesAndKitchenOnlyFlags) {
    int pizza = 0, asked = 0;
    std::string nextPizza;
    G.OnGetPizzaNo = [&] { ++pizza; return nextPizza; };
    G.OnGetTableFlag = [&] { ++asked; return std::string("A"); };
    int mode = 0;
    bool kitchenOnly = false;
    G.Links.GetTableFlagsMode = [&] { return mode; };
    // Answers only the FlagsOnlyKitchen option and hands back the caller's default for anything
    // else, so other settings behave as if they were not in the store.
    G.Links.ReadStoreBool = [&](const std::string& sec, const std::string& key, bool def) {
        return sec == "Options" && key == "FlagsOnlyKitchen" ? kitchenOnly : def;
    };

    EXPECT_EQ(G.GetSaleFlag(true), "");  // mode 0 never asks
    EXPECT_EQ(pizza + asked, 0);

    mode = 1;  // automatic numbers: asked again while the number is blank
    EXPECT_EQ(G.GetSaleFlag(true), "");
    nextPizza = "41";
    EXPECT_EQ(G.GetSaleFlag(true), "41");
    EXPECT_EQ(G.GetSaleFlag(true), "41");
    // Three calls in mode 1 but two requests for a number: the first got a blank, the second got
    // "41", and the third returned the stored "41".
    EXPECT_EQ(pizza, 2);

    // Without this reset the stored "41" would be returned and mode 3 would have nothing to ask.
    G.ResetSale();
    mode = 3;
    kitchenOnly = true;
    // With kitchen-only flags, a call with false returns blank without asking. It must not mark
    // the question as put either, since the call with true just below still has to ask.
    EXPECT_EQ(G.GetSaleFlag(false), "");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(G.GetSaleFlag(true), "A");
    EXPECT_EQ(asked, 1);
}

TEST_F(THub, GetSaleFlagWithoutItsHandlerIsAnAssertion) {
    G.Links.GetTableFlagsMode = [] { return 2; };
    try {
        G.GetSaleFlag(true);
        // FAIL leaves the test function at once, so reaching this line is the failure; the
        // expected way out is the catch below, which checks that the message names both the unit
        // and the missing event.
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("ZelGlobals"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("OnGetTableFlag"), std::string::npos);
    }
}

TEST_F(THub, UpdateTableLabelCases) {
    struct TCase {
        const char* saleId;
        int industry;
        int covers;
        bool showCovers;
        const char* otcName;  // nullptr: the store facade gives nothing, "OTC" by default
        const char* expected;
    };
    // The cover count appears only when it is above zero and ShowCovers is on: sale "12" with 4
    // covers gives "#12(4)", with 0 covers "#12". "OTC" takes no cover count and shows the store's
    // own name for it if there is one. In industry 2 the sale ID is a clerk code: the lambda below
    // drops the first two characters of "0042", which gives "Clerk 42".
    const TCase cases[] = {
        {"", 1, 0, false, nullptr, ""},
        {"12", 1, 0, false, nullptr, "#12"},
        {"12", 1, 4, true, nullptr, "#12(4)"},
        {"12", 1, 4, false, nullptr, "#12"},
        {"12", 1, 0, true, nullptr, "#12"},
        {"OTC", 1, 3, true, nullptr, "#OTC"},
        {"OTC", 1, 0, false, "Counter 2", "#Counter 2"},
        {"0042", 2, 0, false, nullptr, "Clerk 42"},
    };
    for (const auto& c : cases) {
        // A new hub for each row, so covers, links and label cannot carry over from the row
        // before.
        TPosGlobals h;
        h.OnBugTrack = [](const std::string&) {};
        std::string label = "unset";
        std::string areaAsked;
        h.AreaName = "Bar";
        h.Links.SetTableNameLabel = [&](const std::string& t) { label = t; };
        h.Links.GetIndustry = [&] { return c.industry; };
        h.Links.GetClerkName = [](const std::string& code) { return "Clerk " + code.substr(2); };
        if (c.otcName) h.Links.GetOTCName = [&] { return std::string(c.otcName); };
        h.Links.ReadStoreBool = [&](const std::string& sec, const std::string& key, bool def) {
            if (key != "ShowCovers") return def;
            // Notes the section only for ShowCovers, to show that the option is read per area:
            // AreaName "Bar" has to lead to the section "Area.Bar".
            areaAsked = sec;
            return c.showCovers;
        };
        h.Covers = c.covers;
        h.SetSaleID(c.saleId);
        h.UpdateTableLabel();
        EXPECT_EQ(label, c.expected) << c.saleId << " industry " << c.industry;
        // Checked for each "12" row, including those with no covers, so the option is expected to
        // be read even then. For the other sale IDs nothing is claimed.
        if (std::string(c.saleId) == "12") {
            EXPECT_EQ(areaAsked, "Area.Bar");
        }
    }
}

TEST_F(THub, SaleIdIsTrimmedLoggedAndBlankClearsFlagAndLabel) {
    std::string label = "unset";
    G.Links.SetTableNameLabel = [&](const std::string& t) { label = t; };
    G.SetSaleID("  12  ");
    EXPECT_EQ(G.SaleID(), "12");
    EXPECT_EQ(label, "#12");
    ASSERT_FALSE(Log.empty());
    // The log keeps the text as it was passed in, blanks included, although the stored ID is
    // trimmed; the quotes make such blanks visible.
    EXPECT_EQ(Log.back(), "Sale ID '  12  '");
    G.SaleFlag = "Blue";
    G.SetSaleID("");
    EXPECT_EQ(G.SaleFlag, "");
    EXPECT_EQ(label, "");
}

TEST_F(THub, DataPathGetsASeparatorItsFoldersAndOneTraceLine) {
    postest::TTempDir dir;
    std::string data = dir.path() + "/data";
    G.SetDataPath(data);
    G.SetDataPath(data);
    // With and without the final separator it is the same folder, so the second and third calls
    // must find the path unchanged and do no work.
    G.SetDataPath(data + "/");
    EXPECT_EQ(G.DataPath(), data + "/");
    int lookups = 0;
    // rfind with position 0 matches only at the start of the line, and the resulting true or false
    // is added as 1 or 0.
    for (const auto& t : Trace) lookups += t.rfind("Looking up ", 0) == 0;
    EXPECT_EQ(lookups, 1);
    for (const char* sub : {"Print", "Table", "Media"}) EXPECT_TRUE(fs::is_directory(data + "/" + sub)) << sub;
    EXPECT_TRUE(fs::is_directory(TPosGlobals::EXEPath() + "Media"));
    EXPECT_EQ(G.DebugPath(), data + "/Debug/");

    // The status file belongs to one terminal: ID "003" gives STATUS003.TXT in the Debug folder,
    // which must exist once the name has been handed out.
    G.TerminalID = "003";
    EXPECT_EQ(G.GetStatusFileName(), data + "/Debug/STATUS003.TXT");
    EXPECT_TRUE(fs::is_directory(data + "/Debug"));

    TPosGlobals h;
    h.SetDataPath("");  // equal to the empty start value: nothing happens
    EXPECT_EQ(h.DataPath(), "");
    h.SetDataPath(".");  // relative: against the terminal folder, never the working folder
    EXPECT_EQ(h.DataPath(), TerminalDir() + "/");
}

TEST_F(THub, AFolderThatCannotBeMadeIsReportedAndThePathStays) {
    postest::TTempDir dir;
    postest::WriteFile(dir.file("afile"), "x");
    std::vector<std::string> boxes;
    G.OnMessageOk = [&](const std::string& text, const std::string& caption) {
        boxes.push_back(caption + "|" + text);
        return true;
    };
    G.SetDataPath(dir.file("afile"));  // a file where the folder should be
    EXPECT_EQ(G.DataPath(), dir.file("afile") + "/");
    // No folder can be made below a plain file, so Print, Table and Media all fail. The check is
    // for at least three boxes, and the first must be about Print.
    ASSERT_GE(boxes.size(), 3u);
    // Only the start of the box is compared, which leaves open what follows the folder name.
    EXPECT_EQ(boxes[0].rfind("Program Failure|Could not make directory : " + dir.file("afile") + "/Print/", 0), 0u)
        << boxes[0];
}

// Without screens the texts go to the console, which reads UTF-8: a request line's field
// separator shows as "¦", never as the raw byte 0xA6.
TEST_F(THub, PlainDialogsWriteTheConsoleInUtf8) {
    ::testing::internal::CaptureStderr();
    // The literal is split after \xA6 because a hex escape takes every hex digit that follows, and
    // the A and D of "ADD" are hex digits. "V5" needs no split, as V is not one. The input is
    // single-byte text: 0xA6 and 0xE9 must come out as the two-byte UTF-8 forms of U+00A6 and
    // U+00E9.
    PlainDialogs().Error("Refused: VOUCHER\xA6" "ADD\xA6V5 (caf\xE9)", "POS");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "POS: Refused: VOUCHER\u00A6ADD\u00A6V5 (caf\u00E9)\n");
}

TEST_F(THub, RequiredHandlersAssertAndMessageBoxesFallBackToPlainDialogs) {
    std::vector<std::string> plain;
    PlainDialogs().Information = [&](const std::string& t, const std::string& c) { plain.push_back("I:" + c + ":" + t); };
    PlainDialogs().Confirm = [&](const std::string& t, const std::string&) {
        plain.push_back("C:" + t);
        return true;
    };
    EXPECT_TRUE(G.MessageOk("Hello", "POS"));
    EXPECT_TRUE(G.MessageYesNo("Sure?", "POS"));
    EXPECT_EQ(plain, (std::vector<std::string>{"I:POS:Hello", "C:Sure?"}));

    // Once the hub has its own handler, that one decides: it answers no, although the scripted
    // plain dialog would still answer yes.
    G.OnMessageYesNo = [](const std::string&, const std::string&) { return false; };
    EXPECT_FALSE(G.MessageYesNo("Sure?", "POS"));

    // Calls that have no fallback: with the event unassigned each must raise an assertion, so that
    // a forgotten connection is noticed at once. The name beside each call is the event that the
    // message has to mention.
    const std::vector<std::pair<const char*, std::function<void()>>> required = {
        {"OnMessageWait", [&] { G.MessageWait("x", "y"); }},
        {"OnMessageESC", [&] { G.MessageESC("x", "y"); }},
        {"OnMessageHide", [&] { G.MessageHide(); }},
        {"OnTerminate", [&] { G.Terminate(); }},
        {"OnSplashMessage", [&] { G.ShowProgress("x"); }},
        {"OnYieldFor", [&] { G.YieldFor(0); }},
        {"OnTx", [&] { G.Tx("GLOBAL\xA6TRANS", 3, true); }},
        {"OnGetPosServer", [&] { G.IsServerConnected(); }},
        {"OnKeyBoardMoney", [&] { G.KeyBoardMoney(Currency(1), "t"); }},
        {"OnKeyBoardText", [&] { G.KeyBoardText("", 5, "t", true); }},
    };
    for (const auto& [name, call] : required) {
        try {
            call();
            // Unlike FAIL, ADD_FAILURE does not leave the function, so the remaining rows are
            // still tried.
            ADD_FAILURE() << name << " did not assert";
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("(ZelGlobals)"), std::string::npos) << e.what();
        }
    }
    G.GoodBeep();  // optional events are skipped when unassigned
    G.BadBeep();
    G.SetProgress(5);
    G.HideProgress();
}

TEST_F(THub, KeyboardAndLinkEventsPassTheirArgumentsAndResultsThrough) {
    std::string seen;
    G.OnKeyBoardText = [&](const std::string& in, int len, const std::string& title, bool allowCancel) {
        seen = in + "|" + std::to_string(len) + "|" + title + "|" + (allowCancel ? "1" : "0");
        return std::string("typed");
    };
    EXPECT_EQ(G.KeyBoardText("abc", 16, "Name", false), "typed");
    EXPECT_EQ(seen, "abc|16|Name|0");
    G.OnTx = [&](const std::string& q, int timeOut, bool bug) {
        seen = q + "|" + std::to_string(timeOut) + (bug ? "|log" : "");
        return true;
    };
    // The values replace %s and %d in order, and the time-out and log mark pass through unchanged.
    // The expected text is split after the last separators because digits would otherwise be read
    // as part of the hex escape.
    EXPECT_TRUE(G.TxFmt("TABLE\xA6GET\xA6%s\xA6%d", {"100", int64_t(7)}, 3, true));
    EXPECT_EQ(seen, "TABLE\xA6GET\xA6" "100\xA6" "7|3|log");
    seen.clear();  // typed text never adds a field to the request
    // The value holds the field separator itself. The exception must come before OnTx is called,
    // which the still empty seen confirms: nothing was sent.
    EXPECT_THROW(G.TxFmt("TABLE\xA6GET\xA6%s", {"1\xA6X"}, 3, true), ERequestField);
    EXPECT_TRUE(seen.empty());
}

TEST_F(THub, ProgressShowsThenTellsTheSplash) {
    std::vector<std::string> calls;
    G.OnShowProgress = [&] { calls.push_back("show"); };
    G.OnSplashMessage = [&](const std::string& s) { calls.push_back("splash:" + s); };
    G.OnProgress = [&](int p) { calls.push_back("pos:" + std::to_string(p)); };
    G.OnHideProgress = [&] { calls.push_back("hide"); };
    G.ShowProgress("Loading");
    G.SetProgress(40);
    G.HideProgress();
    // The progress window has to be shown before its text is set, so the order of the calls
    // matters here, not only their number.
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "splash:Loading", "pos:40", "hide"}));
}

TEST(GlobalsWithoutHub, BugTrackAndYieldForAreSafeBeforeTheHubExists) {
    // Holds only if no earlier test left a hub registered; the rest of the test depends on
    // starting without one.
    ASSERT_EQ(PosGlobals, nullptr);
    GlobalsBugTrack("early");
    // Posted work belongs to the main thread, so this thread has to be declared as that before
    // anything is posted.
    MainThread::MarkCurrentAsMain();
    int ran = 0;
    MainThread::Post([&] { ++ran; });
    // With no hub to pass the wait to, the function itself runs what was posted, even for a wait
    // of 0.
    GlobalsYieldFor(0);
    EXPECT_EQ(ran, 1);

    {
        // The inner block ends the hub's life before the last check, which needs its destructor to
        // have run.
        TPosGlobals g;
        PosGlobals = &g;
        std::string got;
        g.OnBugTrack = [&](const std::string& s) { got = s; };
        g.OnYieldFor = [&](int ms) { got += "+" + std::to_string(ms); };
        GlobalsBugTrack("late");
        GlobalsYieldFor(10);
        EXPECT_EQ(got, "late+10");
    }
    EXPECT_EQ(PosGlobals, nullptr);  // the hub's destructor drops the global reference
}

TEST_F(THub, DebugTimerWritesOnlyWhileDebuggingIsOn) {
    bool on = false;
    // Reads the variable on each call, so debugging can be switched on in the middle of the test.
    // The three calls made before that must leave the log empty.
    G.Links.DebugEnabled = [&] { return on; };
    G.DebugBegin("Sale");
    G.DebugLog("x");
    G.DebugElapsed("y");
    EXPECT_TRUE(Log.empty());
    on = true;
    G.DebugBegin("Sale");
    G.DebugMark("Posting");
    G.DebugElapsed("");
    G.DebugElapsed("Printed");
    G.DebugLog("Done");
    // Five calls give four lines: DebugMark and the DebugElapsed with blank text together make the
    // single line "Posting". The times vary from run to run, so only the bracket and the end of
    // the mark are compared.
    ASSERT_EQ(Log.size(), 4u);
    EXPECT_EQ(Log[0], "+------------ Sale");
    EXPECT_EQ(Log[1].front(), '[');
    EXPECT_NE(Log[1].find("ms] Posting"), std::string::npos) << Log[1];
    EXPECT_NE(Log[2].find("ms] Printed"), std::string::npos) << Log[2];
    EXPECT_EQ(Log[3], "Done");
    EXPECT_EQ(G.DebugLabel, "Done");
    G.OnBugTrack = [](const std::string&) { throw std::runtime_error("log broken"); };
    EXPECT_NO_THROW(G.DebugElapsed("z"));  // the timing lines never break the caller
}

TEST_F(THub, CreateGlobalsNeedsTheDataPathAndTracesItsSteps) {
    // No data path has been set yet, and CreateGlobals refuses to start without one.
    EXPECT_THROW(G.CreateGlobals(false), EAssertionFailed);
    postest::TTempDir dir;
    G.SetDataPath(dir.path());
    TDBFIni::CreateSettingsTable(dir.file("Tovrin.dbf"));
    // SetDataPath writes its own trace line; clearing it here leaves only the steps of
    // CreateGlobals for the exact comparison below.
    Trace.clear();
    G.CreateGlobals(false);
    // The order is part of the check, so a step that is added or moved in CreateGlobals has to be
    // changed here too.
    const std::vector<std::string> steps = {"  Local Ini... ", "  Global Ini... ", "  Calc... ", "  Store... ",
                                            "  ISell... ", "  Offers... ", "  Clerk... ", "  Menu... ",
                                            "  Debtor... ", "  Shopper... ", "  Money... "};
    EXPECT_EQ(Trace, steps);
    ASSERT_TRUE(SaleMoney && PreviousMoney);
    G.SetRefund(true);
    EXPECT_TRUE(MoneyHooks.IsRefund());  // the money reads the hub's refund mode
}

TEST(ZelTypes, StatusTextsRoomChargeNamesAndStoreNumbers) {
    EXPECT_EQ(StatMsgText(TStatMsg::msOK), "");
    EXPECT_EQ(StatMsgText(TStatMsg::ms500Limit), "Too many items");
    EXPECT_EQ(StatMsgText(TStatMsg::msChange), "");
    EXPECT_EQ(StatMsgText(TStatMsg::msUserCancelled), "Cancelled by Operator");
    EXPECT_EQ(StatMsgText(TStatMsg::msWeighUntouchabale), "Weighed Item - Not Allowed");
    // Ties the last status to the count, so a status added at the end without raising the count is
    // caught here.
    EXPECT_EQ(static_cast<int>(TStatMsg::msWeighUntouchabale) + 1, kStatMsgCount);

    EXPECT_EQ(RoomChargeSystemIndex("ozwiz"), 0);
    EXPECT_EQ(RoomChargeSystemIndex("ROOMMASTER"), 5);
    // A text that matches no system gives -1; the trailing blank counts as part of the text.
    EXPECT_EQ(RoomChargeSystemIndex("RPS "), -1);

    // Exactly three digits, leading zeros allowed. The number becomes part of file names such as
    // PLU__100.DBF, so blanks, signs, separators and wildcards have to be refused.
    for (const char* ok : {"100", "007", "999"}) EXPECT_TRUE(IsValidStoreNumber(ok)) << ok;
    for (const char* bad : {"", "10", "1000", "1a0", "../", " 10", "10 ", "-10", "1*0"})
        EXPECT_FALSE(IsValidStoreNumber(bad)) << bad;
    // The same rule as an exception, for callers that cannot go on with a bad number.
    EXPECT_THROW(CheckStoreNumber("1/0"), EZelGeneralError);
}

// The neighbours' objects made by CreateGlobals through their areas' factories, in order,
// and freed in the stated reverse order.
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelReportServices.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/setup/ZelSetupServices.h"
#include "bpl/tender/ZelTenderServices.h"

namespace {
// Filled by the constructors and destructors of the fakes below. It is global so that the entries
// written while the hub is being destroyed can still be read afterwards.
std::vector<std::string> gLifeLog;

// The logging in the constructor and destructor is what the test uses; the overrides only make the
// class complete enough to create. The entry also records whether pictures were asked for.
struct TLogMenu : TPosMenu {
    explicit TLogMenu(bool pictures) { gLifeLog.push_back(pictures ? "+Menu(pictures)" : "+Menu"); }
    ~TLogMenu() override { gLifeLog.push_back("-Menu"); }
    void CopyMenuTable() override {}
    Currency ReduceCountDownForItem(TSellItem&, Currency) override { return {}; }
    bool MenuExists(const std::string&) override { return true; }
    TPosMenuItem* NewItem() override { return nullptr; }
    void ReleaseItem(TPosMenuItem*) override {}
    void ReleaseItems(std::vector<TPosMenuItem*>&) override {}
    void LoadMenu(const std::string&, std::vector<TPosMenuItem*>&) override {}
    bool IsCountDownItem(TSellItem&) override { return false; }
};
struct TLogDebtors : TPosDebtors {
    TLogDebtors() { gLifeLog.push_back("+Debtors"); }
    ~TLogDebtors() override { gLifeLog.push_back("-Debtors"); }
    void SelectAccount(const std::string&) override {}
    bool Sell(Currency) override { return true; }
    bool RemoteOK() override { return true; }
    void FetchOwingInvoices() override {}
    void SyncInvoices() override {}
    void SwitchToLocalMode() override {}
};
struct TLogShopper : TPosShopper {
    TLogShopper() { gLifeLog.push_back("+Shopper"); }
    ~TLogShopper() override { gLifeLog.push_back("-Shopper"); }
    int NextDocketNumber() override { return 1; }
    void ProcessSale(Currency) override {}
    void SelectAccount(const std::string&) override {}
    void Reload() override {}
};
} // namespace

TEST(GlobalsOrder, NeighboursAreMadeInOrderAndFreedInReverse) {
    // The factories must be in place before CreateGlobals, which calls them. The return type is
    // spelled out so that the lambda returns a pointer to the base class.
    CreatePosMenu = [](bool pictures) -> std::unique_ptr<TPosMenu> { return std::make_unique<TLogMenu>(pictures); };
    CreatePosDebtors = []() -> std::unique_ptr<TPosDebtors> { return std::make_unique<TLogDebtors>(); };
    CreatePosShopper = []() -> std::unique_ptr<TPosShopper> { return std::make_unique<TLogShopper>(); };
    postest::TTempDir dir;
    {
        TPosGlobals g;
        g.SetDataPath(dir.path());
        TDBFIni::CreateSettingsTable(dir.file("Tovrin.dbf"));
        g.CreateGlobals(false);  // not plain: the menu draws its pictures
        EXPECT_NE(Menu, nullptr);
        EXPECT_NE(Debtors, nullptr);
        EXPECT_NE(Shopper, nullptr);
        EXPECT_TRUE(Debtors->AccountNum.empty());
        g.CreateGlobals(false);  // once only
    }
    // Compared after the block, when the hub is gone and the three "-" entries have been written.
    // One "+" entry for each object also shows that the second CreateGlobals made nothing new.
    EXPECT_EQ(gLifeLog, (std::vector<std::string>{"+Menu(pictures)", "+Debtors", "+Shopper", "-Shopper", "-Debtors",
                                                   "-Menu"}));
    EXPECT_EQ(Menu, nullptr);
    EXPECT_EQ(SaleMoney, nullptr);
    // The factories outlive this test, so they are cleared to keep later hubs from being given the
    // fakes.
    CreatePosMenu = nullptr;
    CreatePosDebtors = nullptr;
    CreatePosShopper = nullptr;
}
