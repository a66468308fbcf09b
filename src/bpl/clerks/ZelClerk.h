#pragma once
// TPosClerk: the clerk signed on at the terminal (the global Clerk) and, as short-lived
// extra objects, the checks that let another clerk or a manager authorise one action.
//
// Clerks are category "5" rows of the running totals; their group in CLERKGRP gives three
// rights strings of "0" and "1": 30 option rights, 19 report rights, 10 discount rights.
// Sign-on codes are compared as stored but never logged, shown or put in a message.
#include <functional>
#include <string>
#include <string_view>

#include "bpl/shell/ZelTypes.h"
#include "common/Currency.h"
#include "common/Errors.h"

// An unknown or inactive clerk.
class EClerk : public EPosError {
public:
    using EPosError::EPosError;
};

struct TClerkInfo {
    std::string Drawer;
    std::string Options;     // option rights, padded
    std::string Reports;     // report rights, padded
    std::string Code;        // sign-on code
    std::string Discounts;   // discount rights, padded
    std::string P6;
    Currency MaxDisc = Currency(100);
    bool Active = false;
    bool RightHanded = false;
    int WristBand = -1;
    int Group = 0;
};

// What the clerk reads from units built beside it; unset members read the defaults.
struct TClerkLinks {
    std::function<std::string()> StoreDrawer;    // the store's drawer port
    std::function<int()> QuantityDecimals;       // Decimals:Quantity (default 2)
    std::function<void(TStatMsg)> SetStatusMsg;  // the sales screen's status line
};
extern TClerkLinks ClerkLinks;

inline constexpr int kOptionRights = 30;
inline constexpr int kReportRights = 19;
inline constexpr int kDiscountRights = 10;
inline constexpr const char* kDefaultClerkOptions = "000000100111111010100010111000";
inline constexpr const char* kDefaultClerkReports = "111111111110000000";

// The padding of stored rights strings (older set-up wrote shorter ones): a string of
// length L keeps its characters and takes characters L+1.. of the default pattern.
std::string PadClerkOptions(const std::string& Stored);
std::string PadClerkReports(const std::string& Stored);
std::string PadClerkDiscounts(const std::string& Stored);

// The clerk row and its group. A clerk without a group row, or whose group holds a blank
// rights string, has none of those rights. StoreDrawer: a blank drawer becomes the
// store's drawer (not in command-line mode). False when no clerk row has the number.
bool GetClerkDrawer(const std::string& Number, TClerkInfo& Info, bool StoreDrawer);

// Options:DevMode of the terminal. In development mode the start menu's clerk checks and
// the manager check are skipped; the start menu shows the flag.
bool IsDevMode();
// True when development mode skips the check named What; every skip is logged.
bool DevModeSkips(const std::string& What);

class TPosClerk {
public:
    TPosClerk();

    void SignOn(const std::string& Code);
    void SetClerk(const std::string& Number);
    bool FindClerk(const std::string& Number);
    // 0 found and active, 1 not found, 2 found but not active.
    int FindByCode(const std::string& Code);

    // Option right N (1..30); numbers outside are refused.
    bool HasRight(int N) const;
    bool HasRights(const TPermArray& Rights) const;
    // Report right N (1..19).
    bool ReportRight(int N) const;
    const std::string& ReportRights() const { return FInfo.Reports; }
    // Discount-key right N (1..10).
    bool DiscountRight(int N) const;

    // Another clerk authorises an action: true at once for a trusted signed-on clerk who
    // holds every right of the set; otherwise when the typed code signs on a clerk
    // holding them (any active clerk for an empty set).
    bool RequireRights(const TPermArray& Rights);
    bool RequireManager();
    bool IsManager(const std::string& Code);

    std::string ClerkNumber() const;
    const std::string& Name() const { return FName; }
    const std::string& GetCode() const { return FCode; }
    const std::string& Drawer() const { return FInfo.Drawer; }
    const std::string& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const std::string& Value) { FDisplayName = Value; }
    const TClerkInfo& Info() const { return FInfo; }
    // Counts the sign-ons of this object: what is told once per sign-on keys on it.
    unsigned SignOns() const { return FSignOns; }
    Currency MaxDiscount();
    bool IsRightHanded();

    TNotifyEvent OnChange;
    // Set by the sales screen's log-on loop for a clerk who keyed a code: RequireRights
    // then grants the clerk's own rights without asking again. The idle log-off clears it.
    bool ClerkTrusted = false;

private:
    void SignOff();
    void Status(TStatMsg Msg);

    std::string FName;
    std::string FNumber;   // 5 characters, padded on the left
    std::string FCode;
    std::string FDisplayName;
    TClerkInfo FInfo;
    unsigned FSignOns = 0;
};

// The text before "%" (or the whole text) as a number.
Currency PercentToCurr(const std::string& Text);
// The value with Decimals:Quantity places.
std::string FormatDecimals(Currency Value);
