/*
 * Drives the sales screen from one sale to the next. The constructor hooks the object into the
 * sale, money, clerk and global modules, which call back through lambdas holding this; the
 * destructor unhooks them. HospitalityDone is the central path: depending on the industry it saves
 * the current table, resets the sale, settles the clerk, and then resumes a table or asks for
 * shopper and happy hour. Happy hour, discount key and pending level are shared state that the
 * hooks and the line repricing read.
 */
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelMainUtil.h"

#include <algorithm>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MiscFuncs.h"

TPosMain* MainController = nullptr;

namespace {

constexpr int kSidMainMenu = 112;
constexpr int kSidSkipMessage = 116;
constexpr int kSidAutoShow = 171;
constexpr int kRightDontSignOff = 29;

using mainutil::Globals;
using mainutil::Sale;

bool HasShopper() { return Shopper && !Shopper->SelectedAccount.empty(); }

std::string StoreNumber() { return Store ? Store->GetStoreNumber() : std::string(); }

// Takes an optional minus and digits, with blanks around them. The limit of six characters means
// std::stoi cannot overflow, and Out is untouched on failure.
bool ParseInt(const std::string& Text, int& Out) {
    std::string t = SaleTrim(Text);
    if (t.empty() || t.size() > 6) return false;
    size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    Out = std::stoi(t);
    return true;
}

struct THappyValue {
    std::string Name;
    int Level = 1;
    bool HasMenu = false;
    std::string Menu;
    Currency Adjust;
    int Key = 0;
};

// Name, level, menu, adjust, key. Blank adjust and key read as 0; anything else that is
// not a level 1..6, an amount or a key 0..10 makes the whole value unusable.
bool ParseHappy(const std::string& Value, THappyValue& Out, std::string& Why) {
    std::vector<std::string> f = ZelProtocol::SplitFields(Value);
    if (f.size() < 5) {
        Why = "fewer than five fields";
        return false;
    }
    Out.Name = f[0];
    if (!ParseInt(f[1], Out.Level) || Out.Level < 1 || Out.Level > TSellItem::LevelCount) {
        Why = "level '" + f[1] + "'";
        return false;
    }
    // The 2 skips the separators after name and level. HasMenu looks at all the text from the menu
    // field on, not at that field alone.
    std::string fromMenu = Value.substr(f[0].size() + f[1].size() + 2);
    Out.HasMenu = !IsBlank(fromMenu);
    Out.Menu = f[2];
    if (!IsBlank(f[3]) && !Currency::TryParse(SaleTrim(f[3]), Out.Adjust)) {
        Why = "adjust '" + f[3] + "'";
        return false;
    }
    // Blank leaves Key at its default of 0, which GetHappyHour reads as "no discount key given".
    if (!IsBlank(f[4]) && (!ParseInt(f[4], Out.Key) || Out.Key < 0 || Out.Key > 10)) {
        Why = "key '" + f[4] + "'";
        return false;
    }
    return true;
}

} // namespace

// Create this after PosGlobals, since the table label and status links are set just once, here.
// The On... handlers may come later: the hooks test them at each call.
TPosMain::TPosMain() {
    MainController = this;
    // The data module's answers until the program points the links elsewhere.
    Links.UpdatePluSubOnHand = [](TSellItem& Line, Currency Qty) {
        if (DM) DM->UpdatePluSubOnHand(Line.CODE, Line.MatrixIndex, Qty);
    };
    Links.GetTableStatus = [](const std::string& SaleID) {
        return DM ? std::string(1, DM->GetTableStatus(SaleID)) : std::string(" ");
    };
    SaleHooks.Loading = [this] { return FLoading; };
    SaleHooks.ExportSale = [this] { return FExportSale; };
    SaleHooks.HappyHour = [this] { return THappyHourState{FHappyHour, FHappyLevel, FHappyAdjust}; };
    SaleHooks.GetDiscountKey = [this] { return FDiscountKey; };
    SaleHooks.SetDiscountKey = [this](int Key) { FDiscountKey = Key; };
    SaleHooks.Grid = [this] { return SellGrid; };
    // Refreshes are swallowed while a sale is loading, so lines being added do not redraw the grid
    // one by one.
    SaleHooks.RefreshGrid = [this] {
        if (SellGrid && !FLoading) RefreshGrid();
    };
    SaleHooks.SetFrequentShopper = [this](const std::string& Account) {
        if (OnSetFrequentShopper) OnSetFrequentShopper(Account);
    };
    SaleHooks.DebtorResumed = [this] {
        if (OnDebtorResumed) OnDebtorResumed();
    };
    SaleHooks.ShowProgress = [this](int Min, int Pos, int Max) {
        if (OnShowProgress) OnShowProgress(Min, Pos, Max);
    };
    SaleHooks.HideProgress = [this] {
        if (OnHideProgress) OnHideProgress();
    };
    MoneyHooks.PartPaidChanged = [this](Currency Value) {
        if (OnPartPaidChanged) OnPartPaidChanged(Value);
    };
    // SetStatusMsg asserts that its handler is set; the test here lets clerk code report a status
    // before the screen is connected.
    ClerkLinks.SetStatusMsg = [this](TStatMsg Stat) {
        if (OnSetStatusMsgEvent) SetStatusMsg(Stat);
    };
    if (PosGlobals) {
        PosGlobals->Links.SetTableNameLabel = [this](const std::string& Text) {
            if (SellGrid) SellGrid->SetTableLabel(Text);
        };
        PosGlobals->Links.SetTableStatus = [this](const std::string& Text) { SetTableStatus(Text); };
    }
}

TPosMain::~TPosMain() {
    // A TPosMain created later has already put its own lambdas into the hooks. Clearing them from
    // an older object would cut off the newer one, so this is done just by the current controller.
    if (MainController == this) {
        MainController = nullptr;
        SaleHooks.Loading = nullptr;
        SaleHooks.ExportSale = nullptr;
        SaleHooks.HappyHour = nullptr;
        SaleHooks.GetDiscountKey = nullptr;
        SaleHooks.SetDiscountKey = nullptr;
        SaleHooks.Grid = nullptr;
        SaleHooks.RefreshGrid = nullptr;
        SaleHooks.SetFrequentShopper = nullptr;
        SaleHooks.DebtorResumed = nullptr;
        SaleHooks.ShowProgress = nullptr;
        SaleHooks.HideProgress = nullptr;
        MoneyHooks.PartPaidChanged = nullptr;
        ClerkLinks.SetStatusMsg = nullptr;
        if (PosGlobals) {
            PosGlobals->Links.SetTableNameLabel = nullptr;
            PosGlobals->Links.SetTableStatus = nullptr;
        }
    }
    // Pending popups belong to this object, so they are released whether or not it is still the
    // controller.
    if (Menu) {
        Menu->ReleaseItems(FPendingPopups);
    }
    FPendingPopups.clear();
}

void TPosMain::Require(bool Assigned, const char* What) const { ZelAssert(Assigned, What, kUnit); }

void TPosMain::SetStatusMsg(TStatMsg Stat) {
    Require(bool(OnSetStatusMsgEvent), "OnSetStatusMsgEvent");
    FStatus = Stat;
    OnSetStatusMsgEvent(Stat);
}

// Brings sale, grid, shopper, debtor and globals back to the start of a sale. Anything that sets
// the discount key or happy hour for the new sale has to run after it, as both are cleared here.
void TPosMain::ResetForNewSale() {
    Require(CM_VIP != nullptr, "CM_VIP");
    Sale().Clear();
    if (SellGrid) {
        SellGrid->SetRowCount(2);
        SellGrid->SetCol(2);
        SellGrid->SetRow(1);
        ClearEntryRow();
        CheckItemCount();
    }
    FHappyHour = false;
    // Under level modes 1 and 3 a pending price level ends with the sale; under other modes it
    // carries over to the next.
    if (FLevelMode == 1 || FLevelMode == 3) FLevelPending = false;
    FKitchenParentLine = 0;
    FDiscountKey = 0;
    FPendingMenus.clear();
    FPendingItems.clear();
    if (Shopper) Shopper->SelectAccount("");
    if (Debtors) Debtors->SelectAccount("");
    if (Offers) Offers->Load();
    TPosGlobals& g = Globals();
    g.ResetSale();
    if (g.SurchargeInfo) g.SurchargeInfo->Apply = g.SurchargeInfo->IsActive();
    // Called last, so the handler finds the state already reset.
    if (OnResetForNewSale) OnResetForNewSale();
}

void TPosMain::ChangeClerk() {
    Require(bool(OnChangeClerk), "OnChangeClerk not Defined");
    Globals().DebugMark("TPosMain.ChangeClerk");
    OnChangeClerk();
    Globals().DebugElapsed("TPosMain.ChangeClerk");
}

// With the pop-clerk setting on, or no store object, the prompt comes for every sale unless the
// signed-on clerk holds right 29. With it off, the prompt comes just when nobody is signed on.
void TPosMain::AskForClerk() {
    bool pop = Store ? Store->GetPopClerk() : true;
    bool signedOn = Clerk && !Clerk->ClerkNumber().empty();
    if (pop && !(signedOn && Clerk->HasRight(kRightDontSignOff)))
        ChangeClerk();
    else if (!signedOn)
        ChangeClerk();
}

// Asks the server whether a happy hour applies and redraws the menu in any case. The state is
// first set back to none, so a failed query, an empty value or an unusable reply leaves the
// default menu and level 1.
void TPosMain::GetHappyHour() {
    Require(bool(OnRedrawMenu), "OnRedrawMenu");
    FHappyHour = false;
    FHappyName.clear();
    FHappyLevel = 1;
    FActiveMenu = LIni ? LIni->ReadStringSetting(kSidMainMenu) : std::string("0");
    try {
        TSell& sale = Sale();
        // A sale with lines is judged by the time of its first line, so a table resumed later is
        // asked about under the time it was begun.
        std::string timeKey = sale.ItemCount() > 0 ? SaleTrim(sale.Line(1).TIME) : TimeStampHHNN(TClock::Now());
        FQuery.Clear();
        FQuery.AddTxFields({"STORE", StoreNumber(), "HAPPYHOUR", timeKey});
        if (Globals().SendQuery(FQuery, 3)) {
            std::string value = FQuery.GetValue("HAPPY");
            THappyValue happy;
            std::string why;
            if (value.empty()) {
                // No happy hour now.
            } else if (!ParseHappy(value, happy, why)) {
                Globals().BugTrack("Happy hour reply not used (" + why + "): " + value);
            } else {
                FHappyName = happy.Name;
                FHappyLevel = happy.Level;
                if (happy.HasMenu) FActiveMenu = happy.Menu;
                FHappyAdjust = happy.Adjust;
                // A key of 0 leaves the current discount key alone instead of clearing it.
                if (happy.Key != 0) FDiscountKey = happy.Key;
                // Set after the other values, so the HappyHour hook does not report an active
                // happy hour with values half taken over.
                FHappyHour = true;
            }
        }
    } catch (...) {
        // FActiveMenu was already reset, so the menu is redrawn before the error goes on;
        // otherwise the screen would show the old one.
        OnRedrawMenu();
        throw;
    }
    OnRedrawMenu();
}

void TPosMain::NewFreqShopper() {
    Require(bool(OnNewFreqShopper), "OnNewFreqShopper");
    if (SellGrid) SellGrid->ShowChangePanel(false, std::string());
    OnNewFreqShopper();
    SetStatusMsg(TStatMsg::msOK);
    if (Shopper && !IsBlank(Shopper->Message) && !(Ini && Ini->ReadBoolSetting(kSidSkipMessage)))
        Globals().MessageOk(Shopper->Message, "Special Note");
    TSell& sale = Sale();
    // Without a shopper the lines go back to a general level: happy hour first, then a pending
    // level, else 1. With happy hour at level 3 and level 2 pending, the lines get 3. A discount
    // key above 0 is put on each line with its name and rate.
    if (!HasShopper()) {
        int level = FHappyHour ? FHappyLevel : FLevelPending ? FPendingLevel : 1;
        for (int i = 1; i <= sale.ItemCount(); ++i) {
            TSellItem& line = sale.Line(i);
            line.SetLevel(level);
            line.Modified = true;
            if (FDiscountKey > 0 && DiscountKeys) {
                TPosDiscount& key = DiscountKeys->Items(FDiscountKey);
                line.SetDiscountKey(FDiscountKey);
                line.DISCNAME = key.Name();
                line.SetDiscount(key.Rate());
            }
        }
    }
    SetTableStatus(HasShopper() ? Shopper->DisplayName : std::string("."));
    // Offers are applied after the lines have their level and discount, and the totals are worked
    // out after both.
    if (Offers) Offers->ApplyToSale();
    RecalcTotals();
    FocusGrid(false);
}

// Caller is compared as text in two places below, so callers must pass those names exactly. Both
// handlers are required before anything is saved or reset.
void TPosMain::HospitalityDone(const std::string& Caller) {
    Require(bool(OnChangeClerk), "OnChangeClerk not Defined");
    Require(bool(OnHospitalityDone), "OnHospitalityDone not Defined");
    TPosGlobals& g = Globals();
    // Shared by the normal end, the early return after a failed save and the error path, so the
    // screen is told in each case.
    auto finish = [&] {
        OnHospitalityDone();
        g.DebugElapsed("TPosMain.HospitalityDone: called from " + Caller);
    };
    try {
        FSeat.clear();
        int industry = Store ? Store->GetIndustry() : indGeneralRetail;
        auto terminating = [this] { return Links.Terminating && Links.Terminating(); };
        if (industry == indGeneralRetail) {
            g.DebugMark("TPosMain.HospitalityDone indGeneral");
            ResetForNewSale();
            g.SetSaleID("");
            if (Store) Store->RefreshPluData(2);
            AskForClerk();
            if (LIni && LIni->ReadIntSetting(kSidAutoShow) == 1 && !HasShopper()) {
                g.DebugMark("FrequentShopper");
                NewFreqShopper();
            }
            g.DebugMark("GetHappyHour");
            // Comes after ResetForNewSale, which would otherwise wipe the happy hour and the
            // discount key it may set.
            GetHappyHour();
            g.DebugElapsed("IndGeneral");
        } else {
            // Read before the save and the reset, because the reset empties the sale.
            bool hadLines = Sale().ItemCount() > 0;
            // Saving is skipped when the total button ended a sale that has no ID, as there is no
            // table to save to.
            if (!(IsBlank(g.SaleID()) && Caller == "TfMain.ID_TotalClick")) {
                g.DebugMark("SaveTable " + g.SaleID());
                bool saved = SaveTable(Caller);
                // A sale with lines that could not be saved stays on the screen: returning here
                // avoids the reset that would lose it. A failed save of an empty sale does not
                // stop the flow.
                if (hadLines && !saved) {
                    finish();
                    return;
                }
            }
            ResetForNewSale();
            if (Store) Store->RefreshPluData(2);
            // A cancelled clerk prompt leaves the table loops: the sales screen stays with
            // neither clerk nor table, and nothing is opened in nobody's name.
            auto noClerk = [] { return Clerk && SaleTrim(Clerk->ClerkNumber()).empty(); };
            if (industry == indFineDining || industry == indBistro) {
                bool askFirst = !Config().Tables.AskBeforeClerk;
                // Repeats until a table is resumed, the clerk prompt is cancelled or the program
                // is terminating. A false ResumeTable starts the round again, clerk question
                // included.
                while (!terminating()) {
                    g.DebugMark("IndWithTables - repeat loop inner");
                    if (askFirst) {
                        AskForClerk();
                        if (noClerk()) break;
                    }
                    bool tableDemand = Store && Store->GetTableDemand();
                    // With table demand on, the sale goes straight to "OTC" without a table
                    // choice; the suspend/resume button still brings up the choice.
                    if (tableDemand && Caller != "TZelMain.SuspendResumeButton") {
                        g.SetSaleID("OTC");
                        g.AreaName = "OTC";
                        g.AreaIndex = 0;
                    } else {
                        Require(bool(OnTableArrayResume), "OnTableArrayResume");
                        g.SetSaleID(OnTableArrayResume(false));
                    }
                    // In this order the clerk is asked just once a table is chosen. If the prompt
                    // is cancelled the chosen ID is cleared again, so no table stays selected
                    // without a clerk.
                    if (!askFirst && !IsBlank(g.SaleID())) {
                        AskForClerk();
                        if (noClerk()) {
                            g.SetSaleID("");
                            break;
                        }
                    }
                    // No table chosen: the loop offers the choice again.
                    if (IsBlank(g.SaleID())) continue;
                    // Worked out from the table's status before ResumeTable, so the flag already
                    // fits the table being resumed.
                    FBistroTab = Links.GetTableStatus && SaleTrim(Links.GetTableStatus(g.SaleID())) == "K";
                    if (ResumeTable()) break;
                }
                FEmptyTable = Sale().ItemCount() == 0;
            } else if (industry == indClerkInterrupt) {
                g.DebugMark("IndWaiter");
                // After a sale with lines the clerk prompt always comes; after an empty one
                // AskForClerk decides. The force flag is used up by one pass.
                if (FForceClerkChange || hadLines)
                    ChangeClerk();
                else
                    AskForClerk();
                FForceClerkChange = false;
                for (int pass = 0;; ++pass) {
                    g.DebugMark("IndWaiter repeat loop");
                    // A further pass means ResumeTable failed for the previous clerk, so another
                    // one is asked for.
                    if (pass > 0) ChangeClerk();
                    if (noClerk()) {
                        g.SetSaleID("");
                        break;
                    }
                    std::string clerk = Clerk ? Clerk->ClerkNumber() : std::string();
                    // The clerk's number serves as the sale ID, giving each clerk a sale of their
                    // own. The blank check above must come first, or a blank number would become
                    // the ID.
                    g.SetSaleID(clerk);
                    if (Links.GetTableStatus) Links.GetTableStatus(clerk);
                    if (ResumeTable() || terminating()) break;
                }
            } else {
                ChangeClerk();
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
