/*
 * Finds clerks in the category "5" rows of the running totals, joins them with the rights of their
 * group in CLERKGRP, and answers whether a clerk may do something. SignOn looks a clerk up by code
 * and SetClerk by number; both then let GetClerkDrawer fill FInfo, which the right checks read
 * without going back to the tables. RequireRights and IsManager work on a second, short-lived
 * TPosClerk, so the signed-on clerk stays as it was. What goes wrong on the way ends in strings of
 * zeros, which refuse.
 */
#include "bpl/clerks/ZelClerk.h"

#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

TClerkLinks ClerkLinks;

namespace {

// Signed off, or a clerk without a usable group: no right at all.
const std::string kNoRights(99, '0');

std::string Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// A longer string comes back uncut. For a stored option string of 26 characters the pattern adds
// its last four, "1000", so right 27 is given and 28 to 30 are not.
std::string PadFrom(const std::string& stored, std::string_view pattern) {
    if (stored.size() >= pattern.size()) return stored;
    return stored + std::string(pattern.substr(stored.size()));
}

// P9 followed by P5, trimmed: P9 keeps its blanks up to its width so a code that runs
// on into P5 is read as it was written.
std::string StoredCode(TDbfTable& t) {
    TDbfField& p9 = t.FieldByName("P9");
    return Trim(PadRight(p9.AsString(), p9.Size()) + t.FieldByName("P5").AsString());
}

// Rights count from 1, so right 1 is character 0. A number within count but beyond the end of the
// string is granted, so a string meant to refuse everything must be at least count long; kNoRights
// with its 99 zeros is.
bool Right(const std::string& rights, int N, int count) {
    if (N < 1 || N > count) return false;
    if (static_cast<size_t>(N) > rights.size()) return true;
    return rights[static_cast<size_t>(N - 1)] == '1';
}

// The link wins over PosGlobals, so the tables can be read without the shell as long as DataPath
// is set.
std::string DataFolder() {
    if (SetupLinks.DataPath) return SetupLinks.DataPath();
    ZelAssert(PosGlobals != nullptr, "no data folder for the clerk groups", "ZelClerk");
    return PosGlobals->DataPath();
}

// The group row of CLERKGRP: false when there is none.
bool LoadGroup(int group, TClerkInfo& info) {
    if (group <= 0) return false;
    TDbfTable t;
    t.SetDatabaseName(DataFolder());
    t.SetTableName("CLERKGRP.DBF");
    t.SetTranslateASCII(true);
    t.SetReadOnly(true);
    t.Open();
    bool found = false;
    try {
        const int number = t.FieldIndex("NUMBER");
        if (number < 0) throw EZelGeneralError("CLERKGRP has no NUMBER column");
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.Fields(number).AsString().empty() || t.Fields(number).AsInteger() != group) continue;
            const std::string options = Trim(t.FieldByName("OPTIONS").AsString());
            const std::string reports = Trim(t.FieldByName("REPORTS").AsString());
            const std::string discounts = Trim(t.FieldByName("DISCOUNTS").AsString());
            // Set before the strings are checked: a damaged group still counts as found, and the
            // caller does not log it a second time as missing.
            found = true;
            // a damaged string grants nothing: padding it would hand out the defaults
            const char* damaged = options.find_first_not_of("01") != std::string::npos   ? "OPTIONS"
                                  : reports.find_first_not_of("01") != std::string::npos ? "REPORTS"
                                  : discounts.find_first_not_of("01") != std::string::npos ? "DISCOUNTS"
                                                                                          : nullptr;
            if (damaged) {
                GlobalsBugTrack("Clerk group " + std::to_string(group) + ": " + damaged +
                                " holds a byte other than 0 or 1, no rights given");
                // The three rights strings are left as the caller filled them, which in
                // GetClerkDrawer is all zeros.
                info.MaxDisc = Currency();
                break;
            }
            // A blank string is no rights of that kind; only a present one is padded.
            info.Options = options.empty() ? kNoRights : PadClerkOptions(options);
            info.Reports = reports.empty() ? kNoRights : PadClerkReports(reports);
            info.Discounts = discounts.empty() ? kNoRights : PadClerkDiscounts(discounts);
            TDbfField& maxdisc = t.FieldByName("MAXDISC");
            // An empty MAXDISC means a limit of 100, while a stored 0 stays 0.
            info.MaxDisc = maxdisc.IsNull() ? Currency(100) : maxdisc.AsCurrency();
            break;
        }
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
    return found;
}

} // namespace

std::string PadClerkOptions(const std::string& Stored) { return PadFrom(Stored, kDefaultClerkOptions); }
std::string PadClerkReports(const std::string& Stored) { return PadFrom(Stored, kDefaultClerkReports); }
// Unlike the other two patterns this one is all ones, so missing discount rights are granted: "01"
// becomes "0111111111".
std::string PadClerkDiscounts(const std::string& Stored) { return PadFrom(Stored, std::string(kDiscountRights, '1')); }

// The result speaks for the clerk row alone. A clerk whose group is missing still gives true, with
// no rights and a discount limit of 0.
bool GetClerkDrawer(const std::string& Number, TClerkInfo& Info, bool StoreDrawer) {
    // Everything is reset first, so nothing of a clerk read earlier into the same Info survives a
    // failed search. MaxDisc needs its own zero because a fresh TClerkInfo starts at 100.
    Info = TClerkInfo();
    Info.Options = Info.Reports = Info.Discounts = kNoRights;
    Info.MaxDisc = Currency();
    bool found = false;
    {
        // The inner block ends the use of the running totals before LoadGroup opens CLERKGRP.
        TTrSumRows rows("GetClerkDrawer");
        if (!Trim(Number).empty() && rows.FindRow("5", Number)) {
            TDbfTable& t = rows.Table();
            Info.Drawer = Trim(t.FieldByName("P4").AsString());
            Info.Code = StoredCode(t);
            Info.P6 = t.FieldByName("P6").AsString();
            Info.Active = t.FieldByName("ACTIVE").AsBoolean();
            Info.RightHanded = SetupStrToBool(t.FieldByName("P8").AsString());
            Info.WristBand = SetupStrToInt(t.FieldByName("P10").AsString(), -1);
            Info.Group = SetupStrToInt(t.FieldByName("P1").AsString(), 0);
            found = true;
        }
    }
    if (found && !LoadGroup(Info.Group, Info)) {
        GlobalsBugTrack("Clerk " + Trim(Number) + ": clerk group " + std::to_string(Info.Group) +
                        " not found, no rights given");
    }
    const bool commandLine = PosGlobals && PosGlobals->CommandLineMode;
    // This also runs when no clerk was found, so Drawer can be filled although the result is
    // false.
    if (Info.Drawer.empty() && StoreDrawer && !commandLine && ClerkLinks.StoreDrawer)
        Info.Drawer = ClerkLinks.StoreDrawer();
    return found;
}

bool IsDevMode() {
    if (!SetupLinks.ReadTerminal) return false;
    return SetupStrToBool(SetupLinks.ReadTerminal("Options", "DevMode", "0"));
}

// The log line is written by the question itself, so ask only at the point where the check is
// really left out.
bool DevModeSkips(const std::string& What) {
    if (!IsDevMode()) return false;
    GlobalsBugTrack("Options:DevMode is on: " + What + " skipped");
    return true;
}

// ---- TPosClerk

TPosClerk::TPosClerk() { SignOff(); }

// FSignOns keeps its count and OnChange is not called, so whoever follows the clerk through that
// event hears of sign-ons but not of this.
void TPosClerk::SignOff() {
    ClerkTrusted = false;
    FNumber.clear();
    FDisplayName.clear();
    FCode.clear();
    FName.clear();
    FInfo = TClerkInfo();
    FInfo.Options = FInfo.Reports = FInfo.Discounts = kNoRights;
    FInfo.MaxDisc = Currency();
}

void TPosClerk::Status(TStatMsg Msg) {
    if (ClerkLinks.SetStatusMsg) ClerkLinks.SetStatusMsg(Msg);
}

// Changes FName and FCode but neither FNumber nor the rights, so by itself it signs nobody on.
// When the number is missing, FName is blank and FCode keeps its old value. ACTIVE is not looked
// at.
bool TPosClerk::FindClerk(const std::string& Number) {
    FName.clear();
    TTrSumRows rows("FindClerk");
    if (!rows.FindRow("5", Number)) return false;
    FName = rows.Table().FieldByName("DESCRIP").AsString();
    FCode = StoredCode(rows.Table());
    return true;
}

// Sets FName and FNumber for an active match and leaves the rights alone; SignOn and IsManager
// load those afterwards through GetClerkDrawer.
int TPosClerk::FindByCode(const std::string& Code) {
    const std::string want = Trim(Code);
    int result = 1;
    TTrSumRows rows("FindByCode");
    TDbfTable& t = rows.Table();
    const int categ = t.FieldIndex("CATEG");
    if (want.empty() || categ < 0) return 1;
    for (t.First(); !t.Eof(); t.Next()) {
        if (Trim(t.Fields(categ).AsString()) != "5") continue;
        const std::string stored = StoredCode(t);
        const std::string number = Trim(t.FieldByName("NUMBR").AsString());
        // The number stands in for the code only where no code is stored; a clerk with a code is
        // not found by number.
        if (!(stored.empty() ? number == want : stored == want)) continue;
        if (t.FieldByName("ACTIVE").AsBoolean()) {
            FName = t.FieldByName("DESCRIP").AsString();
            FNumber = PadLeft(number, 5);
            return 0;
        }
        // The search goes on after an inactive match, because a later active clerk may hold the
        // same code, and that one wins.
        result = 2;
    }
    return result;
}

// A blank code signs off quietly. An unknown or inactive clerk signs off too and then throws, so a
// failed attempt does not leave the previous clerk signed on.
void TPosClerk::SignOn(const std::string& Code) {
    if (Trim(Code).empty()) {
        SignOff();
        return;
    }
    switch (FindByCode(Code)) {
    case 0:
        break;
    case 2:
        SignOff();
        throw EClerk("Clerk Not Active");
    default:
        SignOff();
        throw EClerk("Clerk does not exist");
    }
    // The whole code was compared above; just its first five characters are kept, padded on the
    // left.
    FCode = PadLeft(Code.substr(0, 5), 5);
    GetClerkDrawer(FNumber, FInfo, true);
    // The count and the display name are settled before OnChange, so a handler sees the new clerk
    // complete. A name given earlier through SetDisplayName is replaced here.
    ++FSignOns;
    FDisplayName = FName;
    if (OnChange) OnChange();
}

// Does by number what SignOn does by code, with the same ending.
void TPosClerk::SetClerk(const std::string& Number) {
    if (Trim(Number).empty()) {
        SignOff();
        return;
    }
    if (!FindClerk(Number)) {
        SignOff();
        throw EClerk("Clerk " + Trim(Number) + " does not exist!");
    }
    FNumber = PadLeft(Number.substr(0, 5), 5);
    GetClerkDrawer(FNumber, FInfo, true);
    ++FSignOns;
    FDisplayName = FName;
    if (OnChange) OnChange();
}

bool TPosClerk::HasRight(int N) const { return Right(FInfo.Options, N, kOptionRights); }
bool TPosClerk::ReportRight(int N) const { return Right(FInfo.Reports, N, kReportRights); }
bool TPosClerk::DiscountRight(int N) const { return Right(FInfo.Discounts, N, kDiscountRights); }

// An empty set is held by everyone, which is how RequireRights accepts any active clerk for it.
bool TPosClerk::HasRights(const TPermArray& Rights) const {
    for (uint8_t n : Rights)
        if (!HasRight(n)) return false;
    return true;
}

bool TPosClerk::RequireRights(const TPermArray& Rights) {
    // Trust alone is not enough: a trusted clerk who lacks one of the rights is asked for a code
    // like anyone else.
    if (ClerkTrusted && !ClerkNumber().empty() && HasRights(Rights)) return true;
    if (!PosGlobals) return false;
    const std::string entry = PosGlobals->KeyBoardClerkNumber("", true, "Enter Clerk ID");
    if (Trim(entry).empty()) return false;
    // Signing on a separate object leaves this clerk's number, rights and sign-on count untouched,
    // and its OnChange is not called.
    TPosClerk other;
    try {
        other.SignOn(entry);
    } catch (const EClerk&) {
        // Unknown and inactive clerks get the same message; msAccessDenied is kept for a valid
        // clerk without the rights.
        Status(TStatMsg::msPassword);
        return false;
    }
    if (other.ClerkNumber().empty()) {
        Status(TStatMsg::msPassword);
        return false;
    }
    if (other.HasRights(Rights)) return true;
    Status(TStatMsg::msAccessDenied);
    return false;
}

bool TPosClerk::IsManager(const std::string& Code) {
    if (Trim(Code).empty()) {
        Status(TStatMsg::msPassword);
        return false;
    }
    TPosClerk other;
    if (other.FindByCode(Code) != 0) {
        Status(TStatMsg::msPassword);
        return false;
    }
    // FindByCode has set just the name and number, so the rights must be loaded before they are
    // tested; until then they are all zeros. The drawer does not matter here, hence false.
    GetClerkDrawer(other.FNumber, other.FInfo, false);
    // A manager has right 15 and lacks right 1, so a group with all 30 options set is refused.
    if (!other.HasRight(1) && other.HasRight(15)) {
        Status(TStatMsg::msOK);
        return true;
    }
    Status(TStatMsg::msAccessDenied);
    return false;
}

bool TPosClerk::RequireManager() {
    if (DevModeSkips("manager check")) return true;
    bool ok = false;
    if (PosGlobals) {
        const std::string entry = PosGlobals->KeyBoardClerkNumber("", true, "Enter Manager ID");
        if (!Trim(entry).empty()) ok = IsManager(entry);
    }
    // Every refusal ends on msPassword, also where IsManager has just reported msAccessDenied.
    if (!ok) Status(TStatMsg::msPassword);
    return ok;
}

std::string TPosClerk::ClerkNumber() const { return Trim(FNumber); }

// Reads the tables afresh instead of using FInfo, so a changed limit counts without a new sign-on.
Currency TPosClerk::MaxDiscount() {
    if (ClerkNumber().empty()) return Currency();
    TClerkInfo info;
    GetClerkDrawer(FNumber, info, true);
    return info.MaxDisc;
}

bool TPosClerk::IsRightHanded() {
    if (ClerkNumber().empty()) return false;
    TClerkInfo info;
    GetClerkDrawer(FNumber, info, true);
    return info.RightHanded;
}

// What follows the first "%" is ignored: "12.5% off" is parsed as "12.5".
Currency PercentToCurr(const std::string& Text) {
    const size_t p = Text.find('%');
    return Currency::Parse(Trim(p == std::string::npos ? std::string_view(Text) : std::string_view(Text).substr(0, p)));
}

std::string FormatDecimals(Currency Value) {
    const int decimals = ClerkLinks.QuantityDecimals ? ClerkLinks.QuantityDecimals() : 2;
    return Format("%0.*f", {decimals, Value});
}
