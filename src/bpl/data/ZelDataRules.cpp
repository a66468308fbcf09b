// The rules the shared tables carry whatever screen or business object changes them:
// required fields and change stamps of items with the store-server notices, offer links,
// number formats of departments and groups, defaults of new records, refusals to delete,
// the drawer of a sales header, the business-intelligence export and today's surcharge.
// A refusal shows its message and aborts silently; the record stays as it was.
#include <algorithm>
#include <cmath>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"

namespace {

using zeldata::Hub;
using zeldata::TrimText;

constexpr TSettingId kFashionEnabled = 126;
constexpr TSettingId kSpecialDaysDisabled = 60;

// Meant for Before handlers: the EAbort leaves the handler and so stops the post, delete or scroll
// that raised the event. It never returns, so callers need no return after it.
[[noreturn]] void Refuse(const std::string& Text, const std::string& Caption) {
    Hub().MessageOk(Text, Caption);
    throw EAbort();
}

bool Confirmed(const std::string& Text, const std::string& Caption) { return Hub().MessageYesNo(Text, Caption); }

// The saved index, filter and open state of a shared dataset, put back on leaving.
class TViewGuard {
public:
    // Must be created before the caller changes anything, because it records the state it finds at
    // that moment.
    explicit TViewGuard(TDMTable& t)
        : FTable(t), FWasOpen(t.Active()), FFilter(t.FilterText()), FFiltered(t.WantFiltered()), FTag(t.IndexName) {}
    // Filtering is off while the text is swapped, so the old text never runs with the wrong flag.
    // The index is selected again only if the table is still open. Exceptions are swallowed
    // because one leaving a destructor ends the program.
    ~TViewGuard() {
        try {
            if (!FWasOpen && FTable.Active()) FTable.Close();
            FTable.SetFiltered(false);
            FTable.SetFilterText(FFilter);
            FTable.SetFiltered(FFiltered);
            FTable.IndexName = FTag;
            if (FTable.Active()) NtxSelectTag(FTable, FTag);
        } catch (...) {
        }
    }
    bool WasOpen() const { return FWasOpen; }

private:
    // Held by reference, so the table has to outlive the guard.
    TDMTable& FTable;
    bool FWasOpen;
    std::string FFilter;
    bool FFiltered;
    std::string FTag;
};

} // namespace

// Connects the rules to the table events. Each assignment replaces the handler set before it. The
// lambdas read members such as NewClubCode and the On... hooks when the event fires, so these can
// be set or changed later.
void TDM::AttachRules() {
    using T = TDbfTable&;
    tEditPLU.BeforePost = [this](T t) { tEditPLUBeforePost(t); };
    tEditPLU.AfterPost = [this](T t) { tEditPLUAfterPost(t); };
    tEditPLU.BeforeDelete = [this](T t) { tEditPLUBeforeDelete(t); };
    // A delete sends the same notice as a post, but through its own event, so SetPluNotify does
    // not switch it off.
    tEditPLU.AfterDelete = [this](T t) { tEditPLUAfterPost(t); };
    tOffers.BeforeScroll = [this](T t) { tOffersBeforeScroll(t); };
    tDepartment.AfterInsert = [](T t) { t.FieldByName("CATEG").SetAsString("1"); };
    tGroup.AfterInsert = [](T t) { t.FieldByName("CATEG").SetAsString("8"); };
    tDepartment.BeforePost = [this](T t) { tDepartmentBeforePost(t); };
    tGroup.BeforePost = [this](T t) { tDepartmentBeforePost(t); };
    // NewClubCode has to be filled in before the insert, since the new record takes it at once.
    tClub.AfterInsert = [this](T t) { t.FieldByName("CLUB").SetAsString(NewClubCode); };
    tTracker.AfterInsert = [this](T t) { tTrackerAfterInsert(t); };
    tSurcharge.OnNewRecord = [this](T t) { tSurchargeNewRecord(t); };
    tAutoText.AfterInsert = [this](T t) { tAutoTextAfterInsert(t); };
    tAutoText.BeforePost = [this](T t) { tAutoTextBeforePost(t); };
    tDebtorsLocal.BeforeDelete = [this](T t) { tDebtorsLocalBeforeDelete(t); };
    tPosHead.BeforePost = [this](T t) { tPosHeadBeforePost(t); };
    // The export hooks are optional; while one is empty, its records are posted without any
    // export.
    tPosHead.AfterPost = [this](T t) {
        if (OnAppendBiTransaction) OnAppendBiTransaction(t);
    };
    tPosLine.AfterPost = [this](T t) {
        if (OnAppendBiDetail) OnAppendBiDetail(t);
    };
    tPluSub.BeforeDelete = [](T) {
        if (!Confirmed("Are you sure you want to delete this item.", "Are you Sure ?")) throw EAbort();
    };
}

// ------------------------------------------------------------------- items

int64_t TDM::ChangeStamp(TDateTime When) {
    // Builds one number from date and second of the day, so that a later change has a larger
    // stamp. 5 March 2024, 14:30:00 gives 20240305 and 52200, together 2024030552200. That no
    // longer fits 32 bits, hence the 64-bit cast on the year.
    TDateParts d = DecodeDate(When);
    const double fraction = When.Value - std::floor(When.Value);
    // A time a hair before midnight must not round into a second that does not exist.
    const int64_t seconds = std::min<int64_t>(std::llround(fraction * 86400.0), 86399);
    return (static_cast<int64_t>(d.Year) * 10000 + d.Month * 100 + d.Day) * 100000 + seconds;
}

// Remembers the trimmed item number for the notice sent after the post, then refuses a blank
// number or caption. The stamp and flag are set last, so they are saved in the same post as the
// change they describe.
void TDM::tEditPLUBeforePost(TDbfTable& T) {
    FEditPluNum = TrimText(T.FieldByName("PLU_NUM").AsString());
    if (FEditPluNum.empty())
        Refuse("A Valid PLU number is required before saving the PLU details", "Enter Valid PLU Number");
    if (TrimText(T.FieldByName("CAPTION").AsString()).empty())
        Refuse("A Valid Caption is required before saving the PLU details", "Enter Valid Caption");
    T.FieldByName("LASTCHANGE").SetAsString(std::to_string(ChangeStamp(TClock::Now())));
    T.FieldByName("UPDATEFLAG").SetAsString("U");
}

// After a post or a delete: the store server learns which item changed. The change is
// saved whatever becomes of the notice.
void TDM::tEditPLUAfterPost(TDbfTable&) {
    try {
        Hub().Tx(RequestLine({"STORE", CurrentStoreNumber(), "PLU", "ONE", FEditPluNum}), 3, false);
    } catch (const std::exception& e) {
        BugTrack("The store server was not told of item " + FEditPluNum + ": " + e.what());
    }
}

void TDM::tEditPLUBeforeDelete(TDbfTable& T) {
    // Kept now because the notice after the delete can no longer read it from the deleted record.
    FEditPluNum = TrimText(T.FieldByName("PLU_NUM").AsString());
    bool inMenu = false;
    // The menu table is closed again only if it was opened here, also when the scan throws.
    const bool wasOpen = tTOVNMenu.Active();
    if (!wasOpen) tTOVNMenu.Open();
    try {
        // Stops at the first hit. Rows with ITEM_NO "000" do not count as use of the item.
        for (tTOVNMenu.First(); !tTOVNMenu.Eof() && !inMenu; tTOVNMenu.Next())
            inMenu = tTOVNMenu.FieldByName("ITEM_NO").AsString() != "000" &&
                     TrimText(tTOVNMenu.FieldByName("PLU_NUM").AsString()) == FEditPluNum;
    } catch (...) {
        if (!wasOpen) tTOVNMenu.Close();
        throw;
    }
    if (!wasOpen) tTOVNMenu.Close();
    // A hit in the menus changes only the question; the clerk can still confirm the delete.
    const bool yes = inMenu ? Confirmed("The PLU to be deleted is used in the menus. Are you sure you want to delete this "
                                        "item? You will need to be manually remove it from the menu system.",
                                        "Warning . . . Are you Sure ?")
                            : Confirmed("Are you sure you want to delete the PLU item.", "Are you Sure ?");
    if (!yes) throw EAbort();
}

// Brackets a bulk change: switch off, post the items, switch on. Instead of one notice per item
// the server then gets a single MANY notice.
void TDM::SetPluNotify(bool On) {
    if (!On) {
        tEditPLU.AfterPost = nullptr;
        return;
    }
    // An empty handler is the sign that notices were off. Switching on when they already are on
    // therefore sends nothing.
    if (!tEditPLU.AfterPost) {
        try {
            Hub().Tx(RequestLine({"STORE", CurrentStoreNumber(), "PLU", "MANY"}), 3, false);
        } catch (const std::exception& e) {
            BugTrack(std::string("The store server was not told of the changed items: ") + e.what());
        }
    }
    tEditPLU.AfterPost = [this](TDbfTable& t) { tEditPLUAfterPost(t); };
}

// ------------------------------------------------------------------- offers

void TDM::tOffersBeforeScroll(TDbfTable& T) {
    // Applies only while the offers are being set up, with a current record that is not being
    // edited. A refusal keeps the cursor on the offer until its discount is filled in.
    if (!OnOffersInSetup || !OnOffersInSetup() || T.RecNo() == 0 || T.State() != TDataSetState::Browse) return;
    TDbfField& type = T.FieldByName("TYPE");
    TDbfField& disc = T.FieldByName("DISC");
    if (type.AsInteger() == 0 && disc.AsCurrency().IsZero()) Refuse("Day of week disc is set to zero", "POS");
}

// ------------------------------------------------------------------- departments, groups, new records

void TDM::tDepartmentBeforePost(TDbfTable& T) {
    // Trimmed before it is padded to 5 characters, so posting a record again leaves its number
    // unchanged.
    TDbfField& numbr = T.FieldByName("NUMBR");
    numbr.SetAsString(PadLeft(TrimText(numbr.AsString()), 5));
}

// NewAccountNum must be set before the insert. The early Post means that cancelling the typing
// later drops only the details, not the record with its account number and date. The table is left
// in edit state.
void TDM::tTrackerAfterInsert(TDbfTable& T) {
    T.FieldByName("ACCOUNTNUM").SetAsString(NewAccountNum);
    T.FieldByName("SINCE").SetAsDateTime(TClock::Now());
    T.Post();   // the customer exists while the details are typed
    T.Edit();
}

// With one first name the result is first name and surname, such as "Ann Lee". If FIRSTNAME2 holds
// "Ben", the surname is left out and the result is "Ann, Ben". HasExtraNames may be null.
void TDM::GetShopperName(TDbfTable& Record, bool* HasExtraNames, std::string& Name) {
    Name.clear();
    const std::string surname = Record.FieldByName("SURNAME").AsString();
    const std::string first = Record.FieldByName("FIRSTNAME").AsString();
    if (!surname.empty()) Name = surname;
    if (!first.empty()) Name = Name.empty() ? first : first + " " + Name;
    std::string extra;
    for (int n = 2; n <= 6; ++n) {
        // FindField gives null for a missing column, so records with fewer name fields work as
        // well.
        TDbfField* f = Record.FindField("FIRSTNAME" + std::to_string(n));
        if (f && !TrimText(f->AsString()).empty()) extra += ", " + f->AsString();
    }
    if (HasExtraNames) *HasExtraNames = !extra.empty();
    if (!extra.empty()) Name = first + extra;
}

// ------------------------------------------------------------------- surcharge days

void TDM::tSurchargeNewRecord(TDbfTable& T) {
    // A new row starts harmless: it fits any store, but with zero percent and price level 0.
    T.FieldByName("STORE").SetAsString("???");
    T.FieldByName("DATE").SetAsDateTime(TClock::Today());
    T.FieldByName("PERC").SetAsCurrency(Currency());
    T.FieldByName("P_LEV").SetAsInteger(0);
}

bool TDM::SurchargeMaskValid(const std::string& Mask) {
    // Any other character would never match a store number, so the row would be dead.
    return Mask.size() == 3 &&
           std::all_of(Mask.begin(), Mask.end(), [](char c) { return c == '?' || (c >= '0' && c <= '9'); });
}

// Checks the typed text without its outer blanks, so " 10? " is accepted like "10?".
void TDM::tSurchargeSTOREValidate(const std::string& DisplayText) {
    if (!SurchargeMaskValid(TrimText(DisplayText)))
        Refuse("Store must be 3 chracters long, eg\r\n     100 - for store 100 \r\n     10? - for store 100 to 109 "
               "\r\n     ??? - for any store.",
               "Please enter store mask");
}

// Compares the first three characters, where '?' fits anything, even a missing character. Mask
// "10?" matches store "105" but not "115". A mask that is too short matches nothing.
bool TDM::SurchargeMaskMatches(const std::string& Mask, const std::string& StoreNo) {
    if (Mask.size() < 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (Mask[i] != '?' && (i >= StoreNo.size() || Mask[i] != StoreNo[i])) return false;
    return true;
}

// Creates the object on first use, so LoadSurcharge can write to it without a null check.
void TDM::ClearSurchargeInfo() {
    TPosGlobals& hub = Hub();
    if (!hub.SurchargeInfo) hub.SurchargeInfo = std::make_unique<TSurchargeInfo>();
    hub.SurchargeInfo->Clear();
}

// Old values are cleared before any early return, so a surcharge from an earlier day or another
// area cannot stay in force when none applies now.
void TDM::LoadSurcharge() {
    TPosGlobals& hub = Hub();
    const bool areaOff = Ini && Ini->ReadBool("Area." + hub.AreaName, "NoSurcharge", false);
    const bool daysOff = LIni && LIni->ReadBoolSetting(kSpecialDaysDisabled);
    ClearSurchargeInfo();
    if (areaOff || daysOff) return;
    const std::string store = CurrentStoreNumber();
    const TDateTime today = TClock::Today();
    tSurcharge.Open();
    try {
        for (tSurcharge.First(); !tSurcharge.Eof(); tSurcharge.Next()) {
            TDbfField& date = tSurcharge.FieldByName("DATE");
            // The null test comes first so that a row without a date is skipped before its date is
            // read.
            if (date.IsNull() || date.AsDateTime() != today ||
                !SurchargeMaskMatches(tSurcharge.FieldByName("STORE").AsString(), store))
                continue;
            hub.SurchargeInfo->Percent = tSurcharge.FieldByName("PERC").AsCurrency();
            hub.SurchargeInfo->PriceLevel = static_cast<int>(tSurcharge.FieldByName("P_LEV").AsInteger());
            // The first row that fits today and this store wins, so with overlapping masks the
            // order of the rows decides.
            break;
        }
    } catch (...) {
        tSurcharge.Close();
        throw;
    }
    tSurcharge.Close();
}

// ------------------------------------------------------------------- reasons, debtors, sales

void TDM::tAutoTextAfterInsert(TDbfTable& T) {
    // The text is needed before the Post, since the BeforePost rule refuses a blank reason. That
    // same Post also assigns the code.
    T.FieldByName("REASON").SetAsString("New reason");
    T.Post();
    T.Edit();
}

void TDM::tAutoTextBeforePost(TDbfTable& T) {
    if (TrimText(T.FieldByName("REASON").AsString()).empty()) Refuse("Cannot save IsEmpty message", "Sorry");
    TDbfField& code = T.FieldByName("CODE");
    const std::string& filter = tAutoText.FilterText();
    // A code other than 0 is kept. Otherwise NewReasonCode is used if positive, else the last
    // character of the active filter: one ending in "=3" gives 3, and one not ending in a digit
    // gives 1. With neither, the code stays 0.
    if (code.AsInteger() == 0 && NewReasonCode > 0) {
        code.SetAsInteger(NewReasonCode);
    } else if (code.AsInteger() == 0 && !filter.empty()) {
        const char last = filter.back();
        code.SetAsInteger(last >= '0' && last <= '9' ? last - '0' : 1);
    }
}

void TDM::tDebtorsLocalBeforeDelete(TDbfTable& T) {
    // A balance this terminal has not yet sent to the server is a balance too, whether it
    // waits in DLOCBAL or already in the outbox.
    if (!T.FieldByName("CURRENTBAL").AsCurrency().IsZero() || !T.FieldByName("DLOCBAL").AsCurrency().IsZero() ||
        (OnDebtorUnsent && OnDebtorUnsent(T.FieldByName("ACCOUNTNUM").AsString())))
        Refuse("Can't delete a debtor that has a current balance", "Error");
}

void TDM::tPosHeadBeforePost(TDbfTable& T) {
    // The drawer is filled in only while tTrSum is closed and the field is blank, so a drawer
    // chosen earlier survives later posts of the header.
    if (tTrSum.Active()) return;
    TDbfField& drawer = T.FieldByName("DRAWER");
    if (!TrimText(drawer.AsString()).empty()) return;
    // The hook takes precedence over the signed-on clerk; with neither, the field stays blank.
    std::string clerkDrawer = OnClerkDrawer ? OnClerkDrawer() : (Clerk ? Clerk->Drawer() : std::string());
    if (!clerkDrawer.empty()) drawer.SetAsString(clerkDrawer);
}

// ------------------------------------------------------------------- item sub-records

void TDM::AdjustPluSub(Currency Qty) {
    // Remembered before the edit, so that the unlock names the record that was locked even if the
    // cursor has moved.
    const uint32_t rec = tPluSub.RecNo();
    // A failed lock shows a message and returns normally: the stock stays unchanged and the caller
    // carries on.
    if (!RLock(tPluSub)) {
        Hub().MessageOk("tPluSub: Could not lock record", "Error");
        return;
    }
    try {
        tPluSub.Edit();
        TDbfField& onhand = tPluSub.FieldByName("ONHAND");
        // Read and written under the lock, so two terminals cannot overwrite each other's change.
        // From 10 on hand, a quantity of 3 leaves 7, and a refund, which arrives as -3, gives 13.
        onhand.SetAsCurrency(onhand.AsCurrency() - Qty);
        tPluSub.Post();
    } catch (...) {
        // Cancels only a pending edit, then unlocks, so a failed change leaves neither an open
        // edit nor a lock behind.
        if (tPluSub.State() != TDataSetState::Browse) tPluSub.Cancel();
        tPluSub.RUnlock(rec);
        throw;
    }
    tPluSub.RUnlock(rec);
}

// Changes the stock of one sub-record, and only when the fashion setting is on and SubId is
// positive. A refund flips the sign, so the goods go back into stock.
void TDM::UpdatePluSubOnHand(const std::string& PluNum, int SubId, Currency Qty) {
    if (SubId <= 0 || !Ini || !Ini->ReadBoolSetting(kFashionEnabled)) return;
    if (Hub().Refund()) Qty = -Qty;
    // When the table is already open its current record is adjusted, without a search by PluNum
    // and SubId; the caller must have placed the cursor on it.
    if (tPluSub.Active()) {
        if (tPluSub.RecNo() != 0) AdjustPluSub(Qty);
        return;
    }
    // On leaving, the guard closes the table and restores its filter and index, also after an
    // exception.
    TViewGuard guard(tPluSub);
    tPluSub.SetFiltered(false);
    // The number is padded to 16 characters to compare with the stored key, and the text is set
    // while filtering is off. If no record fits, nothing is adjusted.
    tPluSub.SetFilterText("PLUNUM=" + DbfQuote(PadLeft(TrimText(PluNum), 16)) + " .AND. ID=" + std::to_string(SubId));
    tPluSub.SetFiltered(true);
    tPluSub.Open();
    tPluSub.First();
    if (!tPluSub.Eof()) AdjustPluSub(Qty);
}
