/*
 * Holds the catalogue of numbered settings and the functions that interpret its default texts. A
 * caller passes an id to the lookup, which checks the range and returns the entry at that
 * position: where the value is filed, its default as text, its type, which of the two settings
 * tables keeps it, and whether it is secret. Since defaults are stored as text whatever the type,
 * three converters turn such text into a truth value, a whole number or an amount. They never
 * report bad text but fall back to false, zero or an empty amount. The catalogue is constant, so
 * nothing here changes state between calls.
 */
#include "ZelSettingDefs.h"

#include <strings.h>

#include "common/Errors.h"
#include "common/IniObjectStorage.h"

namespace {
// Marks one catalogue entry as secret. The entry comes in by value, so the braces in the table
// build a temporary, this copy gets the flag and the copy is returned as the row. Ids 56 and 63,
// both passwords, are the rows wrapped this way, and the flag is what makes the settings code seal
// the value on write and open it on read. Taking the wrapper off a row would leave new values of
// that setting in clear text. A plain row keeps whatever the struct gives the flag by default.
constexpr TSettingDef Secret(TSettingDef d) {
    // Touches the flag alone: section, key, default text, type and store pass through as written
    // in the braces. Id 56 is therefore still an ordinary terminal text setting in every other
    // respect, and its record is found under the same name with or without the wrapper.
    d.Secret = true;
    return d;
}
} // namespace

// The position of a row is its id; the trailing number is a reminder the compiler does not check.
// A row inserted before id 17 would push EftposTimeout to 18 and shift every later setting, so
// rows must not be inserted, removed or reordered. Ids 39, 73, 133 and 212 have neither type nor
// store but still hold their places. Too many rows fail to compile, while too few leave blank ones
// at the end. Section and key form the record name, odd spellings included: respelling one would
// orphan values already stored. Indexed rows (12, 13, 192) get a number appended to the key.
const std::array<TSettingDef, kSettingIdCount> SettingDefs = {{
    {"Options", "AskKitchenPrepTime", "0", TSettingType::Bool, TSettingStore::Store},  // 0
    {"Options", "ClerkLogonButtonsX", "3", TSettingType::Int, TSettingStore::Store},  // 1
    {"Options", "ClerkLogonButtonsY", "5", TSettingType::Int, TSettingStore::Store},  // 2
    {"UI", "PizzaMenuColumns", "2", TSettingType::Int, TSettingStore::Store},  // 3
    {"Options", "PrintPriceForKitchen", "0", TSettingType::Bool, TSettingStore::Store},  // 4
    {"Options", "AlwaysShowQty", "0", TSettingType::Bool, TSettingStore::Store},  // 5
    {"Options", "AllowNegativeDiscount", "0", TSettingType::Bool, TSettingStore::Store},  // 6
    {"Options", "LastInvoiceWasTAX", "1", TSettingType::Bool, TSettingStore::Terminal},  // 7
    {"Crystal", "EnableRefField", "0", TSettingType::Bool, TSettingStore::Terminal},  // 8
    {"Options", "LogonTimeout", "5", TSettingType::Currency, TSettingStore::Store},  // 9
    {"Options", "AllocateOldestInvoices", "1", TSettingType::Int, TSettingStore::Store},  // 10
    {"Options", "DisplayClerkSales", "1", TSettingType::Bool, TSettingStore::Store},  // 11
    {"Message", "BillBottomLine", "", TSettingType::IndexedText, TSettingStore::Store},  // 12
    {"Message", "BillBottomTall", "0", TSettingType::IndexedBool, TSettingStore::Store},  // 13
    {"VidevOR", "ExportToSumma", "0", TSettingType::Bool, TSettingStore::Terminal},  // 14
    {"Options", "KPPriorityPrint", "0", TSettingType::Int, TSettingStore::Store},  // 15
    {"Options", "KPTall2ndLinet", "0", TSettingType::Bool, TSettingStore::Store},  // 16
    {"Options", "EftposTimeout", "60", TSettingType::Int, TSettingStore::Store},  // 17
    {"Kitchen", "NoDate", "0", TSettingType::Bool, TSettingStore::Store},  // 18
    {"Options", "EftposOneWay", "1", TSettingType::Bool, TSettingStore::Store},  // 19
    {"Options", "SecurCameraPort", "", TSettingType::Text, TSettingStore::Terminal},  // 20
    {"Options", "EftposAskTwoWay", "0", TSettingType::Bool, TSettingStore::Store},  // 21
    {"Options", "DevMode", "0", TSettingType::Bool, TSettingStore::Terminal},  // 22
    {"Options", "SecurCameraBaud", "9600", TSettingType::Int, TSettingStore::Terminal},  // 23
    {"Options", "ShowMenuInItems", "1", TSettingType::Bool, TSettingStore::Store},  // 24
    {"Options", "NewTableStyle", "0", TSettingType::Bool, TSettingStore::Store},  // 25
    {"Options", "RestaurantPlan", "", TSettingType::Text, TSettingStore::Terminal},  // 26
    {"Options", "TableAreas", "Main\r\nBistro\r\nBar\r\nOutside\r\nRestaurant", TSettingType::Text, TSettingStore::Store},  // 27
    {"Options", "ColorTableState", "0", TSettingType::Bool, TSettingStore::Store},  // 28
    {"Options", "TableColorA", "clWhite", TSettingType::Colour, TSettingStore::Store},  // 29
    {"Options", "TableColorB", "clBtnFace", TSettingType::Colour, TSettingStore::Store},  // 30
    {"Options", "TableColorU", "clLime", TSettingType::Colour, TSettingStore::Store},  // 31
    {"Options", "TableColorC", "clYellow", TSettingType::Colour, TSettingStore::Store},  // 32
    {"Options", "TableColorR", "clRed", TSettingType::Colour, TSettingStore::Store},  // 33
    {"Options", "TableColorP", "clSkyBlue", TSettingType::Colour, TSettingStore::Store},  // 34
    {"Options", "TableColorK", "clBtnFace", TSettingType::Colour, TSettingStore::Store},  // 35
    {"Options", "EftposPrint", "0", TSettingType::Bool, TSettingStore::Store},  // 36
    {"Options", "EftposLog", "0", TSettingType::Bool, TSettingStore::Terminal},  // 37
    {"Options", "AutoKP", "0", TSettingType::Int, TSettingStore::Store},  // 38
    {"Options", "ShiftVouchers", "0", TSettingType::None, TSettingStore::None},  // 39
    {"Options", "DueButtonWidth", "Due", TSettingType::Text, TSettingStore::Store},  // 40
    {"Options", "RearShowQuantity", "0", TSettingType::Bool, TSettingStore::Terminal},  // 41
    {"Options", "SearchStart", "0", TSettingType::Bool, TSettingStore::Store},  // 42
    {"Options", "ReceiptDetailsOnLeft", "1", TSettingType::Bool, TSettingStore::Store},  // 43
    {"CustomerPanel", "Enabled", "1", TSettingType::Bool, TSettingStore::Terminal},  // 44
    {"CustomerPanel", "Image", "", TSettingType::Text, TSettingStore::Terminal},  // 45
    {"CustomerPanel", "CustomImage", "", TSettingType::Text, TSettingStore::Terminal},  // 46
    {"CustomerPanel", "PresentationMode", "0", TSettingType::Int, TSettingStore::Terminal},  // 47
    {"CustomerPanel", "SwfFile", "", TSettingType::Text, TSettingStore::Terminal},  // 48
    {"CustomerPanel", "SeriesFolder", "", TSettingType::Text, TSettingStore::Terminal},  // 49
    {"CustomerPanel", "SeriesDelay", "1", TSettingType::Int, TSettingStore::Terminal},  // 50
    {"Options", "WristbandPort", "", TSettingType::Text, TSettingStore::Terminal},  // 51
    {"CustomerPanel", "ImageBk", "", TSettingType::Text, TSettingStore::Terminal},  // 52
    {"CustomerPanel", "Color", "clTeal", TSettingType::Colour, TSettingStore::Terminal},  // 53
    {"VidevOR", "FtpURL", "", TSettingType::Text, TSettingStore::Terminal},  // 54
    {"VidevOR", "FtpLogin", "", TSettingType::Text, TSettingStore::Terminal},  // 55
    Secret({"VidevOR", "FtpPassword", "", TSettingType::Text, TSettingStore::Terminal}),  // 56
    {"Options", "UseCsvReports", "", TSettingType::Bool, TSettingStore::Terminal},  // 57
    {"Options", "EftposIngenico", "0", TSettingType::Int, TSettingStore::Terminal},  // 58
    {"Options", "DontDisplayClub", "0", TSettingType::Bool, TSettingStore::Store},  // 59
    {"SpecialDays", "Disabled", "0", TSettingType::Bool, TSettingStore::Terminal},  // 60
    {"OnlineUpdate", "Host", "", TSettingType::Text, TSettingStore::Store},  // 61
    {"OnlineUpdate", "User", "", TSettingType::Text, TSettingStore::Store},  // 62
    Secret({"OnlineUpdate", "Password", "", TSettingType::Text, TSettingStore::Store}),  // 63
    {"UI", "PayButtonSize", "1", TSettingType::Currency, TSettingStore::Store},  // 64
    {"OnlineUpdate", "Folder", "", TSettingType::Text, TSettingStore::Store},  // 65
    {"Eftpos", "AllowTips", "", TSettingType::Bool, TSettingStore::Terminal},  // 66
    {"Eftpos", "AllowCashout", "", TSettingType::Bool, TSettingStore::Terminal},  // 67
    {"Eftpos", "CombineReceipt", "", TSettingType::Bool, TSettingStore::Terminal},  // 68
    {"Kitchen", "DontPrintTableMove", "0", TSettingType::Bool, TSettingStore::Terminal},  // 69
    {"Options", "SurchargeOnRefunds", "0", TSettingType::Bool, TSettingStore::Store},  // 70
    {"VidevOR", "StoreId", "", TSettingType::Text, TSettingStore::Terminal},  // 71
    {"Layby", "Naming", "Layby", TSettingType::Text, TSettingStore::Store},  // 72
    {"Options", "NamedFlags", "", TSettingType::None, TSettingStore::None},  // 73
    {"Kitchen", "Buzzer", "0", TSettingType::Bool, TSettingStore::Terminal},  // 74
    {"Receipt", "Rollup", "0", TSettingType::Bool, TSettingStore::Store},  // 75
    {"FreqShop", "AccruePointsLayby", "0", TSettingType::Bool, TSettingStore::Store},  // 76
    {"Debtors", "AskOrderNo", "1", TSettingType::Bool, TSettingStore::Store},  // 77
    {"Receipt", "RollupItemize", "0", TSettingType::Bool, TSettingStore::Store},  // 78
    {"Reports", "PluRatio", "0", TSettingType::Int, TSettingStore::Terminal},  // 79
    {"FreqShop", "AutoGenNumber", "0", TSettingType::Bool, TSettingStore::Store},  // 80
    {"Layby", "PickupNaming", "Pickup", TSettingType::Text, TSettingStore::Store},  // 81
    {"Layby", "AskForPickupDT", "0", TSettingType::Bool, TSettingStore::Store},  // 82
    {"FreqShop", "AutoGenStart", "1", TSettingType::Int, TSettingStore::Store},  // 83
    {"Receipt", "Barcode", "0", TSettingType::Bool, TSettingStore::Store},  // 84
    {"Layby", "Barcode", "0", TSettingType::Bool, TSettingStore::Store},  // 85
    {"Eftpos", "DuplicateReceipt", "", TSettingType::Bool, TSettingStore::Terminal},  // 86
    {"Eftpos", "PromptSettlementIng", "", TSettingType::Bool, TSettingStore::Terminal},  // 87
    {"Layby", "PickupDate", "1", TSettingType::Int, TSettingStore::Store},  // 88
    {"Layby", "ShowPanel", "0", TSettingType::Bool, TSettingStore::Store},  // 89
    {"CustomerPanel", "ShowQty", "1", TSettingType::Bool, TSettingStore::Terminal},  // 90
    {"Options", "RecordVoids", "2", TSettingType::Int, TSettingStore::Store},  // 91
    {"Options", "ExplainDelete", "0", TSettingType::Bool, TSettingStore::Store},  // 92
    {"Options", "ExplainRefund", "0", TSettingType::Bool, TSettingStore::Store},  // 93
    {"Options", "AllowCharge", "1", TSettingType::Bool, TSettingStore::Store},  // 94
    {"OnlineUpdate", "PassiveFtp", "0", TSettingType::Bool, TSettingStore::Store},  // 95
    {"Payment", "ChangeLimit", "0", TSettingType::Currency, TSettingStore::Store},  // 96
    {"FreqShop", "PointsProvider", "0", TSettingType::Int, TSettingStore::Store},  // 97
    {"FreqShop", "PointsCreated", "1", TSettingType::Currency, TSettingStore::Store},  // 98
    {"FreqShop", "PointsUsed", "1", TSettingType::Currency, TSettingStore::Store},  // 99
    {"Options", "SearchFields", "Caption", TSettingType::Text, TSettingStore::Store},  // 100
    {"Minus", "PrintCancelled", "0", TSettingType::Bool, TSettingStore::Store},  // 101
    {"Minus", "PrintDeleted", "0", TSettingType::Bool, TSettingStore::Store},  // 102
    {"UI", "ShowItemExtras", "1", TSettingType::Bool, TSettingStore::Store},  // 103
    {"Minus", "PrintPayout", "1", TSettingType::Bool, TSettingStore::Store},  // 104
    {"Minus", "PrintRefund", "0", TSettingType::Bool, TSettingStore::Store},  // 105
    {"Minus", "EodCancelled", "0", TSettingType::Bool, TSettingStore::Store},  // 106
    {"Minus", "EodDeleted", "1", TSettingType::Bool, TSettingStore::Store},  // 107
    {"Minus", "EodNonSales", "0", TSettingType::Bool, TSettingStore::Store},  // 108
    {"Minus", "EodPayout", "0", TSettingType::Bool, TSettingStore::Store},  // 109
    {"Minus", "EodRefund", "0", TSettingType::Bool, TSettingStore::Store},  // 110
    {"Minus", "ExplainPayout", "0", TSettingType::Bool, TSettingStore::Store},  // 111
    {"Store", "MainMenu", "0", TSettingType::Text, TSettingStore::Terminal},  // 112
    {"Options", "AllowNoGst", "0", TSettingType::Bool, TSettingStore::Store},  // 113
    {"Options", "NoGstLevel", "1", TSettingType::Int, TSettingStore::Store},  // 114
    {"Options", "PrepTimeStart", "15", TSettingType::Int, TSettingStore::Store},  // 115
    {"FreqShop", "SkipMessage", "0", TSettingType::Bool, TSettingStore::Store},  // 116
    {"Options", "EditPrepQty", "0", TSettingType::Bool, TSettingStore::Store},  // 117
    {"UI", "ShowDetails", "1", TSettingType::Bool, TSettingStore::Store},  // 118
    {"UI", "ShowChangeMenu", "1", TSettingType::Bool, TSettingStore::Store},  // 119
    {"UI", "ShowVip", "1", TSettingType::Bool, TSettingStore::Store},  // 120
    {"UI", "ShowSuspend", "1", TSettingType::Bool, TSettingStore::Store},  // 121
    {"UI", "ShowPriceLevel", "1", TSettingType::Bool, TSettingStore::Store},  // 122
    {"Reports", "ShiftZeroSkip", "0", TSettingType::Bool, TSettingStore::Store},  // 123
    {"Kitchen", "EnableInGeneral", "0", TSettingType::Bool, TSettingStore::Store},  // 124
    {"Options", "CompulsoryLogon", "0", TSettingType::Bool, TSettingStore::Store},  // 125
    {"Fashion", "Enabled", "0", TSettingType::Bool, TSettingStore::Store},  // 126
    {"Fashion", "Opt1", "Colour", TSettingType::Text, TSettingStore::Store},  // 127
    {"Fashion", "Opt2", "Size", TSettingType::Text, TSettingStore::Store},  // 128
    {"Fashion", "Opt3", "Style", TSettingType::Text, TSettingStore::Store},  // 129
    {"Reports", "IncludeSurcharge", "0", TSettingType::Bool, TSettingStore::Store},  // 130
    {"CustomerPanel", "DisplayPicture", "0", TSettingType::Bool, TSettingStore::Terminal},  // 131
    {"VidevOR", "FtpFolder", "", TSettingType::Text, TSettingStore::Terminal},  // 132
    {"UI", "PictureResize", "0", TSettingType::None, TSettingStore::None},  // 133
    {"Options", "AskVouchers", "0", TSettingType::Int, TSettingStore::Store},  // 134
    {"Options", "PluShift", "10000", TSettingType::Int, TSettingStore::Store},  // 135
    {"FreqShop", "Prefix", "", TSettingType::Text, TSettingStore::Store},  // 136
    {"Reports", "Cashup", "0", TSettingType::Bool, TSettingStore::Store},  // 137
    {"Menu", "LeftToRight", "0", TSettingType::Bool, TSettingStore::Store},  // 138
    {"Print", "StubSize", "0", TSettingType::Int, TSettingStore::Store},  // 139
    {"Print", "StubTrans", "1", TSettingType::Bool, TSettingStore::Store},  // 140
    {"Print", "StubItem", "0", TSettingType::Bool, TSettingStore::Store},  // 141
    {"Print", "StubHeader", "0", TSettingType::Bool, TSettingStore::Store},  // 142
    {"UI", "ShowPluShift", "0", TSettingType::Bool, TSettingStore::Store},  // 143
    {"UI", "TogglePluShift", "1", TSettingType::Int, TSettingStore::Store},  // 144
    {"Layby", "DefaultPickupTime", "16:00", TSettingType::Text, TSettingStore::Store},  // 145
    {"UI", "FlagNaming", "Flag", TSettingType::Text, TSettingStore::Store},  // 146
    {"Reports", "ResetFlags", "0", TSettingType::Bool, TSettingStore::Store},  // 147
    {"Options", "SimpleClerk", "0", TSettingType::Int, TSettingStore::Store},  // 148
    {"Options", "FixedPriceLevel", "0", TSettingType::Int, TSettingStore::Store},  // 149
    {"Options", "NoPriceLevelForSurcharge", "0", TSettingType::Bool, TSettingStore::Store},  // 150
    {"Reports", "WeeklyBackups", "0", TSettingType::Int, TSettingStore::Store},  // 151
    {"Options", "FixedPriceLength", "0", TSettingType::Int, TSettingStore::Store},  // 152
    {"Reports", "ExportSales", "0", TSettingType::Bool, TSettingStore::Store},  // 153
    {"FreqShop", "NoMembershipTerminals", "", TSettingType::Text, TSettingStore::Store},  // 154
    {"FreqShop", "RefundToBalance", "1", TSettingType::Bool, TSettingStore::Store},  // 155
    {"Options", "PizzaDearest", "", TSettingType::Bool, TSettingStore::Store},  // 156
    {"Options", "FlagsOnlyKitchen", "0", TSettingType::Bool, TSettingStore::Store},  // 157
    {"Options", "TakeAway", "0", TSettingType::Int, TSettingStore::Terminal},  // 158
    {"Options", "FlagsY", "3", TSettingType::Int, TSettingStore::Store},  // 159
    {"Options", "FlagsX", "10", TSettingType::Int, TSettingStore::Store},  // 160
    {"Options", "SeatsY", "3", TSettingType::Int, TSettingStore::Store},  // 161
    {"Options", "SeatsX", "10", TSettingType::Int, TSettingStore::Store},  // 162
    {"Kitchen", "Sympathetic", "0", TSettingType::Bool, TSettingStore::Store},  // 163
    {"Kitchen", "SympatheticNoPrep", "0", TSettingType::Bool, TSettingStore::Store},  // 164
    {"Print", "SurchTotal", "0", TSettingType::Bool, TSettingStore::Store},  // 165
    {"UI", "ShowSpecials", "0", TSettingType::Bool, TSettingStore::Store},  // 166
    {"FreqShop", "HistoryPL", "0", TSettingType::Bool, TSettingStore::Store},  // 167
    {"Kitchen", "NoDotsForSeats", "0", TSettingType::Bool, TSettingStore::Store},  // 168
    {"Options", "OnHandBelowZero", "3", TSettingType::Bool, TSettingStore::Store},  // 169
    {"UI", "GiveAwayName", "Give Away", TSettingType::Text, TSettingStore::Store},  // 170
    {"FreqShop", "AutoShow", "0", TSettingType::Int, TSettingStore::Terminal},  // 171
    {"FreqShop", "PostEdit", "0", TSettingType::Int, TSettingStore::Store},  // 172
    {"UI", "SuspendName", "Suspend", TSettingType::Text, TSettingStore::Store},  // 173
    {"Reports", "WarnOpenSales", "0", TSettingType::Bool, TSettingStore::Store},  // 174
    {"Options", "SatinSeqNum", "0", TSettingType::Int, TSettingStore::Store},  // 175
    {"UI", "CdFontSize", "8", TSettingType::Int, TSettingStore::Store},  // 176
    {"UI", "NoGridLines", "0", TSettingType::Bool, TSettingStore::Store},  // 177
    {"UI", "CdDecimals", "0", TSettingType::Int, TSettingStore::Store},  // 178
    {"FreqShop", "PointsMinSale", "0", TSettingType::Currency, TSettingStore::Store},  // 179
    {"FreqShop", "PointsHappyX", "1", TSettingType::Int, TSettingStore::Store},  // 180
    {"Myob", "Path", "", TSettingType::Text, TSettingStore::Store},  // 181
    {"Myob", "Version", "0", TSettingType::Int, TSettingStore::Store},  // 182
    {"Myob", "Export", "0", TSettingType::Int, TSettingStore::Store},  // 183
    {"Myob", "OrderInvoice", "0", TSettingType::Int, TSettingStore::Store},  // 184
    {"Options", "SpecialDiscount", "1", TSettingType::Bool, TSettingStore::Store},  // 185
    {"PriceEmbed", "PluStart2", "3", TSettingType::Int, TSettingStore::Store},  // 186
    {"PriceEmbed", "PluLength2", "4", TSettingType::Int, TSettingStore::Store},  // 187
    {"PriceEmbed", "PriceStart2", "7", TSettingType::Int, TSettingStore::Store},  // 188
    {"PriceEmbed", "PriceLength2", "6", TSettingType::Int, TSettingStore::Store},  // 189
    {"Options", "OpenDrawer", "1", TSettingType::Bool, TSettingStore::Terminal},  // 190
    {"RoomCharge", "Categories", "Breakfast\r\nLunch\r\nDinner\r\nRoom Service\r\nDrinks", TSettingType::Text, TSettingStore::Store},  // 191
    {"PriceLevel", "Name", "", TSettingType::IndexedText, TSettingStore::Store},  // 192
    {"Options", "NoCash", "0", TSettingType::Bool, TSettingStore::Terminal},  // 193
    {"FreqShop", "PrefixIsPart", "0", TSettingType::Bool, TSettingStore::Store},  // 194
    {"Kitchen", "SuspendNoKp", "0", TSettingType::Bool, TSettingStore::Store},  // 195
    {"PriceLevel", "AlwaysAsk", "0", TSettingType::Bool, TSettingStore::Store},  // 196
    {"RoomCharge", "RoomMasterServer", "", TSettingType::Text, TSettingStore::Store},  // 197
    {"Options", "AutosaveTimeout", "0", TSettingType::Int, TSettingStore::Store},  // 198
    {"Print", "AvoidSMB", "0", TSettingType::Bool, TSettingStore::Terminal},  // 199
    {"RoomCharge", "OzwizTenderRooms", "1000,2000,3000,4000,5000,6000,7000", TSettingType::Text, TSettingStore::Terminal},  // 200
    {"PriceLevel", "AddNameToItems", "1", TSettingType::Bool, TSettingStore::Store},  // 201
    {"Debtors", "Remote", "0", TSettingType::Bool, TSettingStore::Store},  // 202
    {"Stock", "LocalLookup", "0", TSettingType::Bool, TSettingStore::Store},  // 203
    {"Print", "SecondInvDest", "0", TSettingType::Int, TSettingStore::Terminal},  // 204
    {"Kitchen", "TableName", "0", TSettingType::Bool, TSettingStore::Store},  // 205
    {"Options", "PopClerk", "1", TSettingType::Bool, TSettingStore::Terminal},  // 206
    {"UI", "ShowFs", "1", TSettingType::Bool, TSettingStore::Terminal},  // 207
    {"Options", "UseStockCodeAsPluNum", "0", TSettingType::Bool, TSettingStore::Store},  // 208
    {"Reports", "TimedSales", "0", TSettingType::Bool, TSettingStore::Store},  // 209
    {"Reports", "OpenSalesEod", "0", TSettingType::Bool, TSettingStore::Store},  // 210
    {"FreqShop", "VoucherPoints", "0", TSettingType::Bool, TSettingStore::Store},  // 211
    {"", "", "", TSettingType::None, TSettingStore::None},  // 212
}};

// Gives read access to a catalogue row by id. The result refers to the row itself, not to a copy,
// and the table lives as long as the program, so callers may keep the reference. Id 17, for
// example, yields the row with section "Options", key "EftposTimeout", default "60", type Int and
// the store-wide table. Id 212 is in range as well and yields the blank last row, so a caller that
// needs a real setting must look at the type or the store, not just rely on the call having
// succeeded.
const TSettingDef& SettingDef(TSettingId id) {
    // The check has to come before the indexing, because operator[] of std::array does no checking
    // of its own. Both ends matter: -1 is caught by the first test, and 213, one past the last
    // row, by the second. The message carries the rejected number, so a wrong id can be traced
    // from the error text.
    if (id < 0 || id >= kSettingIdCount) throw ERangeError("Setting id " + std::to_string(id) + " is out of range");
    // The cast is harmless only after the range check, since a negative id turned into size_t
    // would become a huge index far outside the table.
    return SettingDefs[static_cast<size_t>(id)];
}

// Reads a default text as a truth value in two steps: first as a number, where anything but zero
// is true, then as the word "True" in any mix of case. Everything else is false, with no error
// raised. So "1" gives true, "0" gives false, and "3", the default of id 169, gives true because
// it is not zero. Several Bool rows, such as 57 and 66, have an empty default; that is neither a
// number nor the word, so they come out false.
bool SettingDefaultToBool(std::string_view text) {
    // The number goes into 64 bits although only its being zero or not matters, so that a value
    // too wide for 32 bits can still count as a number.
    int64_t n = 0;
    // A text that parses is settled here, whatever its value: "0" returns false at once and never
    // reaches the word test. Only text the parser refuses goes on to the next line.
    if (TryParseIniInt64(text, n)) return n != 0;
    // The length test does two jobs. It demands the whole word, so "Truest" does not pass on its
    // first four letters, and it keeps the comparison inside the view, which need not end in a
    // null character and may be shorter than four characters. "TRUE" and "true" both match; "Yes",
    // "T" and "True" with a space after it are false.
    return text.size() == 4 && strncasecmp(text.data(), "True", 4) == 0;
}

// Reads a default text as a 32-bit whole number: "60" of id 17 gives 60 and "10000" of id 135
// gives 10000. Text that does not parse gives 0 without an error, so the result alone cannot tell
// a genuine "0" from a mistyped default. Colour rows hold names such as "clWhite", not numbers,
// and need a conversion by colour name instead of this one.
int32_t SettingDefaultToInt(std::string_view text) {
    int32_t n = 0;
    // On failure a literal 0 is returned rather than n, so the result does not depend on what the
    // parser may have left in n before it gave up.
    return TryParseIniInteger(text, n) ? n : 0;
}

// Reads a default text as a Currency. The type also serves rows that are not money: id 9,
// LogonTimeout, has the default "5" and id 64, PayButtonSize, has "1", and both pass through the
// same decimal type. A new row may thus use Currency wherever a setting needs fractions. As with
// the whole numbers, unreadable text raises no error.
Currency SettingDefaultToCurrency(std::string_view text) {
    Currency c;
    // A failed parse yields a freshly made Currency, not c, so nothing half-read can reach the
    // caller. A caller that must tell bad text from a default of "0" has to call TryParse itself.
    return Currency::TryParse(text, c) ? c : Currency();
}
