/*
 * Parks a sale as rows of a suspend table and builds it again from them, and appends sale records
 * to POSHEAD and POSLINE. A save merges item lines and part payments by time into one run of rows;
 * a load tells them apart by PSTATUS and adds the payments into the sale's money. Each row also
 * carries state of the whole sale: flag, discount key and VIP. Saving and loading must agree on
 * the STATUS bits and on the two time columns, which hold other values for lines that are not
 * time-charged. The local copy is given its columns first, then opened and filled.
 */
#include "bpl/sale/ZelSuspendLocal.h"

#include <algorithm>
#include <filesystem>

#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

// Bit 9 of a suspended row only: the count-down granted the line part of its quantity,
// and TIMEUNUSED (used by time-charged lines alone) holds that part.
constexpr uint16_t kPartGrantBit = 1u << 9;

// Each value is written only where its text differs from what the row holds.
void SaveText(TDbfTable& t, std::string_view name, const std::string& v) {
    // Trailing blanks of v do not count as a difference, so a seat of two blanks leaves an empty
    // column untouched.
    TDbfField& f = t.FieldByName(name);
    if (f.AsString() != dbfvalue::TrimRight(v)) f.SetAsString(v);
}
void SaveMoney(TDbfTable& t, std::string_view name, Currency v) {
    // The null test makes a zero get written into a null column; comparing values alone could take
    // the two for equal.
    TDbfField& f = t.FieldByName(name);
    if (f.IsNull() || f.AsCurrency() != v) f.SetAsCurrency(v);
}
void SaveInt(TDbfTable& t, std::string_view name, int64_t v) {
    TDbfField& f = t.FieldByName(name);
    if (f.IsNull() || f.AsInteger() != v) f.SetAsInteger(v);
}
void SaveBool(TDbfTable& t, std::string_view name, bool v) {
    TDbfField& f = t.FieldByName(name);
    if (f.IsNull() || f.AsBoolean() != v) f.SetAsBoolean(v);
}
// Only the day is compared and stored; a time of day in v is dropped. The second test catches the
// case where just one of the two sides is empty.
void SaveDate(TDbfTable& t, std::string_view name, TDateTime v) {
    TDbfField& f = t.FieldByName(name);
    if (f.AsDateTime() != DateOf(v) || (f.IsNull() != v.IsEmpty())) f.SetAsDateTime(DateOf(v));
}
void SaveFloat(TDbfTable& t, std::string_view name, double v) {
    TDbfField& f = t.FieldByName(name);
    if (f.IsNull() || f.AsFloat() != v) f.SetAsFloat(v);
}

std::string SaleID() { return PosGlobals ? PosGlobals->SaleID() : std::string(); }
std::string SaleFlagNoAsk() { return PosGlobals ? PosGlobals->GetSaleFlag(false) : std::string(); }
// The hook wins over the store's own number; with neither there, the table number is 0.
int SuspendTableNo() {
    if (SaleHooks.SuspendTableNo) return SaleHooks.SuspendTableNo();
    return Store ? Store->GetSuspendTableNo() : 0;
}
int DiscountKey() { return SaleHooks.GetDiscountKey ? SaleHooks.GetDiscountKey() : 0; }
bool Vip() { return PosGlobals && PosGlobals->VIP; }
TSaleCustomer Customer() { return SaleHooks.Customer ? SaleHooks.Customer() : TSaleCustomer{}; }

// STATUS bits 12-14 and 15 of a row become the controller's key and VIP.
void ReadSaleBits(int64_t status) {
    // Example: status 0xD000 shifted right by 12 is 13, and 13 & 7 gives key 5; bit 15 is set too,
    // so VIP becomes true.
    if (SaleHooks.SetDiscountKey) SaleHooks.SetDiscountKey(static_cast<int>((status >> 12) & 7));
    if (PosGlobals) PosGlobals->VIP = (status & 0x8000) != 0;
}

// A TIME that is not a number reads as "0000": the row still orders and loads.
std::string ReadTime(TDbfTable& t) {
    // A blank or all-digit TIME comes back as stored, blanks included; only the test works on the
    // trimmed text. "12:3" holds a colon, so it is logged and becomes "0000".
    std::string time = t.FieldByName("TIME").AsString();
    std::string trimmed = SaleTrim(time);
    bool digits = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (trimmed.empty() || digits) return time;
    GlobalsBugTrack("Suspended row with TIME '" + time + "' read as 0000");
    return "0000";
}

} // namespace

// ---- POSLINE

void WritePosLine(TSellItem& Line, TDbfTable& t) {
    // Fills the current row without posting it: the caller appends before and posts after. Values
    // are set without comparing, unlike in the suspend helpers above.
    t.FieldByName("CODE").SetAsString(Line.CODE);
    t.FieldByName("TRSNUM").SetAsString(PosGlobals ? PosGlobals->TransNum() : std::string());
    t.FieldByName("DESC").SetAsString(Line.DESC);
    t.FieldByName("QTY").SetAsCurrency(Line.Qty());
    t.FieldByName("PRICE").SetAsCurrency(Line.UnitPrice());
    t.FieldByName("DISCOUNT").SetAsCurrency(Line.DISCOUNT);
    t.FieldByName("STORENUM").SetAsString(SaleHooks.StoreNumber ? SaleHooks.StoreNumber() : std::string());
    t.FieldByName("TERMINAL").SetAsString(PosGlobals ? PosGlobals->TerminalID : std::string());
    t.FieldByName("STAX").SetAsInteger(Line.TAX);
    t.FieldByName("CLERK").SetAsString(Line.CLERK);
    t.FieldByName("TIME").SetAsString(Line.TIME);
    t.FieldByName("DISCRATE").SetAsInteger(Line.DISCRATE);
    t.FieldByName("DISCNAME").SetAsString(Line.DISCNAME);
    t.FieldByName("DEPT").SetAsInteger(Line.DEPT);
    t.FieldByName("GROUP").SetAsInteger(Line.GROUP);
    t.FieldByName("PRTPRICE").SetAsBoolean(Line.PRTPRICE);
    t.FieldByName("LCOND").SetAsBoolean(Line.LCOND);
    t.FieldByName("LPREP").SetAsBoolean(Line.LPREP);
    t.FieldByName("LRED").SetAsBoolean(Line.LRED);
    t.FieldByName("LEVEL").SetAsInteger(Line.LEVEL);
    t.FieldByName("PSTATUS").SetAsString(Line.PSTATUS);
    // The sales record takes the total in cents (2.345 does not go in whole), while SaveToSuspend
    // hands over LINETOT unrounded, so a parked line can go on calculating with it.
    t.FieldByName("LINETOT").SetAsCurrency(RoundCurrency(Line.LINETOT, 2));
    t.FieldByName("LDISC").SetAsBoolean(Line.LDISC);
    t.FieldByName("STAT").SetAsInteger(Line.STAT);
    t.FieldByName("SN").SetAsString(Line.SN);
}

void SaleAppendRecords(const std::string& TransNum, const std::vector<TSaleRecord>& Records) {
    if (DM) {
        // through the data module (its rules, mirror files and indexes), journalled as one
        std::vector<TPostStep> steps;
        // An unknown table name throws while the steps are still being gathered, so Run is not
        // reached and the records before it are not run either.
        for (const auto& r : Records) {
            const bool head = r.Table == "POSHEAD";
            if (!head && r.Table != "POSLINE") throw EZelGeneralError("No sale record table " + r.Table);
            steps.push_back(CaptureAppend(head ? DM->tPosHead : DM->tPosLine, head ? "POSNUMHD" : "POSNUMLN",
                                          head ? "NUMBER" : "TRSNUM", r.Fill));
        }
        TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run(TransNum, "SaleRecords", steps);
        return;
    }
    // Without a data module (the line writer's own tests) the table in the data folder.
    for (const auto& r : Records) {
        // The table is opened for each record, because consecutive records may name different
        // tables.
        TDbfTable t;
        t.SetDatabaseName(PosGlobals ? PosGlobals->DataPath() : TerminalDir());
        t.SetTableName(r.Table + ".DBF");
        t.SetTranslateASCII(true);
        t.Open();
        try {
            t.Append();
            r.Fill(t);
            t.Post();
        } catch (...) {
            // A row that was appended but not posted is dropped before the close, so a Fill that
            // throws leaves no half-filled record. After a finished Post the table is back in
            // Browse and there is nothing to cancel.
            if (t.State() != TDataSetState::Browse) t.Cancel();
            t.Close();
            throw;
        }
        t.Close();
    }
}

void TSellItem::WritePosLine() {
    // A line without a code leaves no sales record.
    if (CODE.empty()) return;
    // One line goes as a run of one record. The leading :: in the lambda picks the free function;
    // without it the name would mean this method.
    SaleAppendRecords(PosGlobals ? PosGlobals->TransNum() : std::string(),
                      {{"POSLINE", [this](TDbfTable& t) { ::WritePosLine(*this, t); }}});
}

// ---- Suspended rows

void TSellItem::SaveToSuspend(TDbfTable& t) {
    // The customer is read once, so ACCOUNT and DEBTOR come from the same answer. With no hook set
    // both are empty.
    TSaleCustomer c = Customer();
    SaveText(t, "NAME", SaleID());
    SaveInt(t, "ID", SuspendTableNo());
    SaveText(t, "TAKEAWAY", SaleFlagNoAsk());
    SaveText(t, "CLERK", CLERK);
    SaveText(t, "TIME", TIME);
    SaveText(t, "DATE", DATE);
    SaveText(t, "MENU", MENU);
    SaveText(t, "CODE", CODE);
    SaveText(t, "DESCR", DisplayDescription());
    SaveMoney(t, "QTY", Qty());
    SaveMoney(t, "Price", UnitPrice());
    SaveBool(t, "LDISC", LDISC);
    SaveBool(t, "LDESC", LDESC);
    SaveBool(t, "LCALC", LCALC);
    SaveBool(t, "LCOND", LCOND);
    SaveBool(t, "LPREP", LPREP);
    SaveBool(t, "LRED", LRED);
    SaveBool(t, "LVALD", LVALD);
    SaveMoney(t, "DISCOUNT", DISCOUNT);
    SaveInt(t, "DISCRATE", DISCRATE);
    SaveText(t, "DISCNAME", DISCNAME);
    SaveMoney(t, "KPQTY", KPQTY);
    SaveText(t, "ACCOUNT", c.ShopperAccount);
    SaveText(t, "DEBTOR", c.DebtorAccount);
    for (int n = 1; n <= LevelCount; ++n) SaveMoney(t, "PRICE" + std::to_string(n), LevelPrice(n));
    SaveInt(t, "LEVEL", LEVEL);
    for (int n = 1; n <= KitchenPrinters; ++n) {
        SaveBool(t, "KP" + std::to_string(n), KP[static_cast<size_t>(n - 1)]);
        SaveBool(t, "KP" + std::to_string(n) + "_symp", KP_symp[static_cast<size_t>(n - 1)]);
    }
    SaveInt(t, "DEPT", DEPT);
    SaveInt(t, "GROUP", GROUP);
    SaveInt(t, "TAX", TAX);
    SaveInt(t, "KPORDER", KPORDER);
    SaveText(t, "PSTATUS", PSTATUS);
    SaveText(t, "MIX", MIX);
    // Only the size of the notes goes into the row, not their text. LoadFromSuspend uses it as a
    // yes or no and fetches the notes again by CODE.
    SaveInt(t, "NOTELEN", static_cast<int64_t>(Notes.size()));
    SaveMoney(t, "LINETOT", LINETOT);
    SaveInt(t, "ITEMNUM", Index());
    SaveDate(t, "STARTDATE", STARTDATE);
    SaveDate(t, "ENDDATE", ENDDATE);
    SaveMoney(t, "SPECIAL1", SPECIAL1);
    SaveText(t, "SEAT", SEAT);
    SaveText(t, "W_USER1", W_USER1);
    SaveText(t, "W_USER2", W_USER2);
    SaveText(t, "W_PERIOD", W_PERIOD);
    SaveText(t, "KPCAPTION", KPCAPTION);
    SaveText(t, "STOKCODE", STOKCODE);
    SaveText(t, "VOUCHNUM", VOUCHNUM);
    SaveText(t, "TIMESALE", TIMESALE);
    // This decides what TIME_END and TIMEUNUSED mean in the row: times for a time-charged line,
    // otherwise possibly a price and a quantity. LoadFromSuspend makes the same test on TIMESALE,
    // so the two must change together.
    const bool timed = !IsBlank(TIMESALE);
    // A metered price (a pump's 1.459/L) is finer than the store's price columns (cents):
    // it rides whole in the stop-time column, which only a time-charged line uses.
    if (MeteredPrice && !timed) SaveMoney(t, "TIME_END", UnitPrice());
    else SaveFloat(t, "TIME_END", TIME_END.Value);
    // A line the count-down granted only part of its quantity keeps that part in the
    // unused-time column, which only a time-charged line uses: a recall gives back what
    // the line still holds of the count, not nothing.
    const bool partGrant = !timed && !CountedDown.IsZero() && CountedDown != QTY;
    // Example: a line of 5 that was granted 3 stores 3 here and sets kPartGrantBit. Granted all 5,
    // it sets kCountedDownBit instead and needs no column, since QTY already holds the number.
    if (partGrant) SaveMoney(t, "TIMEUNUSED", CountedDown);
    else SaveFloat(t, "TIMEUNUSED", TIMEUNUSED.Value);
    // A semicolon follows each name, so an empty name still keeps its place. A name must not
    // contain a semicolon itself, or the names after it would shift when the row is loaded.
    std::string pizza = t.FieldByName("pizzaprice").AsString();
    for (const auto& name : PizzaNames) pizza += name + ";";
    t.FieldByName("pizzaprice").SetAsString(pizza);
    // a metered price, and a line whose whole quantity the count-down granted, go with the sale
    const bool counted = !CountedDown.IsZero() && CountedDown == QTY;
    // The three flags are cleared first and then set from the line as it is now, so a bit left
    // over in STAT cannot claim a grant or a metered price the line does not have.
    uint16_t stat = static_cast<uint16_t>(STAT & ~(kSuspendMeteredBit | kCountedDownBit | kPartGrantBit));
    if (MeteredPrice) stat |= kSuspendMeteredBit;
    if (counted) stat |= kCountedDownBit;
    if (partGrant) stat |= kPartGrantBit;
    t.FieldByName("STATUS").SetAsInteger(EncodeSuspendStatus(stat, DiscountKey(), Vip()));
    t.FieldByName("PRICE1").SetAsCurrency(LevelPrice(1));
}

void TIPartPay::SaveToSuspend(TDbfTable& t) {
    t.FieldByName("NAME").SetAsString(SaleID());
    t.FieldByName("ID").SetAsInteger(SuspendTableNo());
    t.FieldByName("TAKEAWAY").SetAsString(SaleFlagNoAsk());
    t.FieldByName("CLERK").SetAsString(CLERK);
    t.FieldByName("TIME").SetAsString(TIME);
    t.FieldByName("DATE").SetAsString(DATE);
    t.FieldByName("CODE").SetAsString(CODE);
    t.FieldByName("DESCR").SetAsString(DESC);
    // "PP" is the mark by which TSell::LoadFromSuspend knows a part payment; a row with another
    // PSTATUS is loaded as an item line.
    t.FieldByName("PSTATUS").SetAsString("PP");
    t.FieldByName("PRICE").SetAsCurrency(Amount);
    // A payment has no flags of its own, but the key and VIP must still be in its row: each row
    // loaded sets them anew, so a payment row without them would undo what the item rows set.
    t.FieldByName("STATUS").SetAsInteger(EncodeSuspendStatus(0, DiscountKey(), Vip()));
    t.FieldByName("ACCOUNT").SetAsString(Customer().ShopperAccount);
    t.FieldByName("ITEMNUM").SetAsInteger(Index);
}

// Fills the line from the current row. The order matters: STATUS is decoded before the quantity,
// because its flags say how much was counted down, and CODE must be set before the notes and the
// count-down link are looked up by it.
void TSellItem::LoadFromSuspend(TDbfTable& t) {
    Clear();
    if (PosGlobals) PosGlobals->SaleFlag = t.FieldByName("TAKEAWAY").AsString();
    MENU = t.FieldByName("MENU").AsString();
    CODE = t.FieldByName("CODE").AsString();
    int64_t status = t.FieldByName("STATUS").AsInteger();
    ReadSaleBits(status);
    // Leaves the line's own low twelve bits without the three flags that apply to rows only.
    // Example: 0xD200 gives STAT 0, as bits 12, 14 and 15 went to key and VIP and bit 9 is the
    // part grant.
    STAT = static_cast<uint16_t>(status & 0x0FFF & ~(kSuspendMeteredBit | kCountedDownBit | kPartGrantBit));
    // Before any total is worked: a metered price (a pump's 1.459/L) is charged whole again.
    MeteredPrice = (status & kSuspendMeteredBit) != 0;
    // The quantity as parked: the line took it then, so no check of the clerk who recalls it
    // (a returned line's negative quantity needs a right) leaves the line at 0.
    QTY = t.FieldByName("QTY").AsCurrency();
    Modified = true;
    // The whole quantity was granted, so QTY stands for the count: a line of 3 holds 3 to give
    // back, and a returned line of -3 holds -3.
    if (status & kCountedDownBit) CountedDown = QTY;
    DESC = t.FieldByName("DESCR").AsString();
    if (StatBit(1)) {
        OfferPrice = UnitPrice();
        OfferId = "?";
    }
    LDISC = true;
    DISCOUNT = t.FieldByName("DISCOUNT").AsCurrency();
    DISCRATE = static_cast<int>(t.FieldByName("DISCRATE").AsInteger());
    DISCNAME = t.FieldByName("DISCNAME").AsString();
    LDISC = t.FieldByName("LDISC").AsBoolean();
    CLERK = t.FieldByName("CLERK").AsString();
    TIME = ReadTime(t);
    DATE = t.FieldByName("DATE").AsString();
    KPQTY = t.FieldByName("KPQTY").AsCurrency();
    for (int n = 1; n <= LevelCount; ++n) PRICE[static_cast<size_t>(n - 1)] = t.FieldByName("PRICE" + std::to_string(n)).AsCurrency();
    LEVEL = static_cast<int>(t.FieldByName("LEVEL").AsInteger());
    // A level outside 1 to LevelCount is brought to the nearer end, so it stays a valid number for
    // the price levels loaded above.
    if (LEVEL == 0) LEVEL = 1;
    LEVEL = std::clamp(LEVEL, 1, LevelCount);
    LCALC = t.FieldByName("LCALC").AsBoolean();
    LDESC = t.FieldByName("LDESC").AsBoolean();
    LCOND = t.FieldByName("LCOND").AsBoolean();
    LPREP = t.FieldByName("LPREP").AsBoolean();
    LRED = t.FieldByName("LRED").AsBoolean();
    for (int n = 1; n <= KitchenPrinters; ++n) {
        KP[static_cast<size_t>(n - 1)] = t.FieldByName("KP" + std::to_string(n)).AsBoolean();
        KP_symp[static_cast<size_t>(n - 1)] = t.FieldByName("KP" + std::to_string(n) + "_symp").AsBoolean();
    }
    DEPT = static_cast<int>(t.FieldByName("DEPT").AsInteger());
    GROUP = static_cast<int>(t.FieldByName("GROUP").AsInteger());
    TAX = static_cast<int>(t.FieldByName("TAX").AsInteger());
    // The row keeps the tax code but not the rate. The rate is looked up at recall, and is zero
    // when no hook is set.
    TaxRate = SaleHooks.TaxRate ? SaleHooks.TaxRate(TAX) : Currency();
    PSTATUS = t.FieldByName("PSTATUS").AsString();
    KPORDER = static_cast<int>(t.FieldByName("KPORDER").AsInteger());
    MIX = t.FieldByName("MIX").AsString();
    LVALD = t.FieldByName("LVALD").AsBoolean();
    KPCAPTION = t.FieldByName("KPCAPTION").AsString();
    STOKCODE = t.FieldByName("STOKCODE").AsString();
    if (t.FieldByName("NOTELEN").AsInteger() != 0) Notes = TSell::GetPLUNotes(CODE);
    Resumed = true;
    // Stands in for a missing date. With both dates null the period starts and ends two days ago,
    // so neither today nor a later day falls inside it.
    TDateTime twoDaysAgo(TClock::Today().Value - 2);
    STARTDATE = t.FieldByName("STARTDATE").IsNull() ? twoDaysAgo : t.FieldByName("STARTDATE").AsDateTime();
    ENDDATE = t.FieldByName("ENDDATE").IsNull() ? twoDaysAgo : t.FieldByName("ENDDATE").AsDateTime();
    SPECIAL1 = t.FieldByName("SPECIAL1").AsCurrency();
    SetLineTotal(t.FieldByName("LINETOT").AsCurrency());
    // A blank seat reads back as the two blanks of a new line, so resumed and new lines
    // still compare equal by seat.
    std::string seat = t.FieldByName("SEAT").AsString();
    SetSeat(IsBlank(seat) ? std::string("  ") : seat);
    W_USER1 = t.FieldByName("W_USER1").AsString();
    W_USER2 = t.FieldByName("W_USER2").AsString();
    W_PERIOD = t.FieldByName("W_PERIOD").AsString();
    // Has to come before the next line, which looks at TIMESALE to know whether TIMEUNUSED holds a
    // granted quantity or a time.
    SetTimeSale(t.FieldByName("TIMESALE").AsString());
    if ((status & kPartGrantBit) && IsBlank(TIMESALE)) CountedDown = t.FieldByName("TIMEUNUSED").AsCurrency();
    else TIMEUNUSED = TDateTime(t.FieldByName("TIMEUNUSED").AsFloat());
    // A linked line took from its linked item: what it holds goes back there, not to its
    // own code. The row keeps no link; the item's does.
    if (!CountedDown.IsZero()) LookupCountDownLink(CODE, LinkPlu, QtyPerSale);
    // Read as a time for now; for a metered line that is not time-charged the column holds a
    // price, and the block further down puts this right.
    TIME_END = TDateTime(t.FieldByName("TIME_END").AsFloat());
    std::string pizza = t.FieldByName("pizzaprice").AsString();
    for (auto& name : PizzaNames) {
        // Takes one name off the front: "ham;egg;" gives "ham" and leaves "egg;". Once the text is
        // used up, the remaining names become empty.
        size_t semi = pizza.find(';');
        name = pizza.substr(0, semi);
        pizza = semi == std::string::npos ? std::string() : pizza.substr(semi + 1);
    }
    SetPrice(t.FieldByName("Price").AsCurrency());
    // Comes after the setting from Price so that the finer value wins. A column holding 1.459
    // makes the price 1.459.
    if (MeteredPrice && IsBlank(TIMESALE)) {
        // the metered price whole, where the park kept it; a row without it keeps Price
        const Currency whole = t.FieldByName("TIME_END").AsCurrency();
        // The number just read was a price, so it must not stay behind as a stop time.
        TIME_END = TDateTime();
        if (!whole.IsZero()) SetPrice(whole);
    }
    // The suspend table has no column for this, so a recalled line gets true whatever it had when
    // it was parked.
    PRTPRICE = true;
    // Last on purpose: the hook gets the line with quantity, price and count-down already in
    // place.
    if (SaleHooks.CountLine) SaleHooks.CountLine(*this);
}

void TIPartPay::LoadFromSuspend(TDbfTable& t) {
    if (PosGlobals) PosGlobals->SaleFlag = t.FieldByName("TAKEAWAY").AsString();
    CODE = t.FieldByName("CODE").AsString();
    ReadSaleBits(t.FieldByName("STATUS").AsInteger());
    DESC = t.FieldByName("DESCR").AsString();
    // The amount is taken as stored, with no sign for its kind; TSell::LoadFromSuspend decides by
    // CODE whether it adds, subtracts or goes elsewhere.
    Amount = t.FieldByName("PRICE").AsCurrency();
    CLERK = t.FieldByName("CLERK").AsString();
    TIME = ReadTime(t);
    DATE = t.FieldByName("DATE").AsString();
}

void TSell::SaveToSuspend(TDbfTable& t) {
    // One message is enough, so the loop ends at the first time-charged line that has a stop time.
    // It only informs: the save goes on after it.
    for (auto& l : FItems) {
        if (!IsBlank(l->TIMESALE) && !l->TIME_END.IsEmpty()) {
            if (PosGlobals)
                PosGlobals->MessageOk("There is stop timed sale", "POS");
            else
                PlainDialogs().Information("There is stop timed sale", "POS");
            break;
        }
    }
    // Merges two lists, both counted from 1, by taking the earlier head each time; neither list is
    // sorted here. Lines at 1200 and 1215 with a payment at 1210 give rows 1200, 1210, 1215.
    int i = 1, j = 1;
    while (i <= ItemCount() || j <= PartPayCount) {
        t.Append();
        // True takes the next line, false the next payment. When one list has run out the other
        // supplies the rest, and at equal times the payment goes first, because the comparison is
        // strict.
        bool line;
        if (i > ItemCount())
            line = false;
        else if (j > PartPayCount)
            line = true;
        else
            line = PartPay(j).SaleTime() > Line(i).SaleTime();
        if (line)
            Line(i++).SaveToSuspend(t);
        else
            PartPay(j++).SaveToSuspend(t);
        t.Post();
    }
}

void TSell::LoadFromSuspend(TDbfTable& t, bool Append, bool ShowProgress) {
    // The hook is asked first and the store server only without it. There the current count is the
    // starting value, so it stands unless GetTableValue changes it.
    if (SaleHooks.GetCovers && PosGlobals) {
        PosGlobals->SetCovers(SaleHooks.GetCovers(PosGlobals->SaleID(), SuspendTableNo()));
    } else if (DM && PosGlobals && !PosGlobals->SaleID().empty()) {
        // The covers of a table come from the store server.
        int covers = PosGlobals->Covers;
        DM->GetTableValue(PosGlobals->SaleID(), SuspendTableNo(), covers);
        PosGlobals->SetCovers(covers);
    }
    // Collects the part payments of this load and is booked once after the loop, so an error on
    // the way leaves PartPaid as it was.
    Currency partSum;
    int rows = 0;
    bool firstRow = true;
    // The progress window goes however the load ends.
    struct THideProgress {
        bool Shown = false;
        ~THideProgress() {
            if (Shown && SaleHooks.HideProgress) SaleHooks.HideProgress();
        }
    } progress;
    // Starts at the current row, not the first: the caller positions the table and may have
    // limited it to one sale.
    for (; !t.Eof(); t.Next()) {
        // The customer belongs to the sale, so it is taken from the first row alone. When rows are
        // appended to a running sale, that sale keeps its own customer.
        if (firstRow && !Append) {
            if (SaleHooks.SetFrequentShopper) SaleHooks.SetFrequentShopper(SaleTrim(t.FieldByName("ACCOUNT").AsString()));
            std::string debtor = t.FieldByName("DEBTOR").AsString();
            if (SaleHooks.SelectDebtor && SaleHooks.SelectDebtor(debtor)) {
                if (PosGlobals) PosGlobals->SetSaleType("CHG");
                if (SaleHooks.DebtorResumed) SaleHooks.DebtorResumed();
            }
        }
        firstRow = false;
        if (SaleTrim(t.FieldByName("PSTATUS").AsString()) != "PP") {
            // The index one past the end asks for a new last line, which then fills itself from
            // the row.
            Items(ItemCount() + 1).LoadFromSuspend(t);
        } else {
            TIPartPay& p = AddPartPay();
            p.LoadFromSuspend(t);
            // Example: rows of 50.00 as an ordinary payment, 20.00 as PPCASHOUT and 5.00 as PPTIP
            // leave partSum at 30.00 and set the tip to 5.00. A tip or dollar discount is set, not
            // added, so a later row of the same code replaces an earlier one.
            std::string code = SaleTrim(p.CODE);
            if (IndexOfText(code, {"PPCASHOUT"}) == 0)
                partSum -= p.Amount;
            else if (IndexOfText(code, {"PPTIP"}) == 0) {
                if (SaleMoney) SaleMoney->SetTip(p.Amount);
            } else if (IndexOfText(code, {"PPDOLDISC"}) == 0) {
                if (SaleMoney) SaleMoney->SetDollarDiscount(p.Amount);
            } else
                partSum += p.Amount;
        }
        ++rows;
        if (ShowProgress && SaleHooks.ShowProgress) {
            progress.Shown = true;
            SaleHooks.ShowProgress(-1, rows, -1);
        }
    }
    // Points just past the loaded lines: with three lines in the sale it is 4.
    FAppendIndex = ItemCount() + 1;
    // Added to what is already paid rather than put in its place, so appending a second parked
    // sale keeps the first one's payments.
    if (!partSum.IsZero() && SaleMoney) SaleMoney->SetPartPaid(SaleMoney->PartPaid() + partSum);
}

// ---- SUSPEND.DBF

std::vector<TDbfFieldDef> SuspendTableFields() {
    std::vector<TDbfFieldDef> f = {
        {"NAME", 'C', 20, 0, 0},      {"ID", 'N', 6, 0, 0},         {"TAKEAWAY", 'C', 10, 0, 0},
        {"CLERK", 'C', 6, 0, 0},      {"TIME", 'C', 4, 0, 0},       {"DATE", 'C', 8, 0, 0},
        {"MENU", 'C', 6, 0, 0},       {"CODE", 'C', 16, 0, 0},      {"DESCR", 'C', 60, 0, 0},
        {"QTY", 'N', 12, 4, 0},       {"PRICE", 'N', 12, 4, 0},     {"LDISC", 'L', 1, 0, 0},
        {"LDESC", 'L', 1, 0, 0},      {"LCALC", 'L', 1, 0, 0},      {"LCOND", 'L', 1, 0, 0},
        {"LPREP", 'L', 1, 0, 0},      {"LRED", 'L', 1, 0, 0},       {"LVALD", 'L', 1, 0, 0},
        {"DISCOUNT", 'N', 10, 4, 0},  {"DISCRATE", 'N', 2, 0, 0},   {"DISCNAME", 'C', 20, 0, 0},
        {"KPQTY", 'N', 12, 4, 0},     {"ACCOUNT", 'C', 20, 0, 0},   {"DEBTOR", 'C', 20, 0, 0},
    };
    // The 6 here and the 8 below must cover LevelCount and KitchenPrinters: SaveToSuspend and
    // LoadFromSuspend build these column names by counting up to those constants.
    for (int n = 1; n <= 6; ++n) f.push_back({"PRICE" + std::to_string(n), 'N', 12, 4, 0});
    f.push_back({"LEVEL", 'N', 2, 0, 0});
    for (int n = 1; n <= 8; ++n) f.push_back({"KP" + std::to_string(n), 'L', 1, 0, 0});
    for (int n = 1; n <= 8; ++n) f.push_back({"KP" + std::to_string(n) + "_SYMP", 'L', 1, 0, 0});
    // STATUS needs five digits at most, as its sixteen bits end at 65535. The time columns count
    // in days, so their eight decimals resolve about a millisecond (0.00000001 x 86400 s =
    // 0.000864 s).
    const std::vector<TDbfFieldDef> rest = {
        {"DEPT", 'N', 4, 0, 0},       {"GROUP", 'N', 4, 0, 0},      {"TAX", 'N', 1, 0, 0},
        {"KPORDER", 'N', 4, 0, 0},    {"PSTATUS", 'C', 4, 0, 0},    {"STATUS", 'N', 6, 0, 0},
        {"MIX", 'C', 2, 0, 0},        {"NOTELEN", 'N', 6, 0, 0},    {"LINETOT", 'N', 14, 4, 0},
        {"ITEMNUM", 'N', 4, 0, 0},    {"STARTDATE", 'D', 8, 0, 0},  {"ENDDATE", 'D', 8, 0, 0},
        {"SPECIAL1", 'N', 12, 4, 0},  {"SEAT", 'C', 3, 0, 0},       {"W_USER1", 'C', 30, 0, 0},
        {"W_USER2", 'C', 30, 0, 0},   {"W_PERIOD", 'C', 10, 0, 0},  {"KPCAPTION", 'C', 40, 0, 0},
        {"STOKCODE", 'C', 16, 0, 0},  {"VOUCHNUM", 'C', 20, 0, 0},  {"TIMESALE", 'C', 20, 0, 0},
        {"TIME_END", 'N', 18, 8, 0},  {"TIMEUNUSED", 'N', 18, 8, 0}, {"PIZZAPRICE", 'C', 120, 0, 0},
    };
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

std::string LocalSuspendPath() { return JoinPath(TerminalDir(), "SUSPEND.DBF"); }

// Gives the local table the columns of the source table and none of its rows. The source therefore
// has to have the columns that the SaveToSuspend methods write.
void CopySuspendStructure(const std::string& SourcePath) {
    std::vector<TDbfFieldDef> fields;
    {
        TDbfTable src;
        auto p = std::filesystem::path(SourcePath);
        src.SetDatabaseName(p.parent_path().string());
        src.SetTableName(p.filename().string());
        src.SetReadOnly(true);
        src.Open();
        // Copied out so that the definitions outlive src, which is closed and gone at the end of
        // this block, before the target is created.
        fields = src.FieldDefs();
        src.Close();
    }
    std::string target = ResolveFileName(TerminalDir(), "SUSPEND.DBF");
    TDbfTable::CreateTable(target, fields);
}

void SaveSaleToLocalSuspend(TSell& Sale, const std::string& SourcePath) {
    // Must run before the open below: it creates the table that is then opened for this save
    // alone.
    CopySuspendStructure(SourcePath);
    TDbfTable t;
    t.SetDatabaseName(TerminalDir());
    t.SetTableName("SUSPEND.DBF");
    t.SetTranslateASCII(true);
    t.SetExclusive(true);
    t.Open();
    try {
        Sale.SaveToSuspend(t);
    } catch (...) {
        // A row still being filled when the error came is dropped before the close; the error then
        // goes on to the caller.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        t.Close();
        throw;
    }
    t.Close();
}

void LoadSaleFromLocalSuspend(TSell& Sale, bool Append, bool ShowProgress) {
    TDbfTable t;
    t.SetDatabaseName(TerminalDir());
    t.SetTableName("SUSPEND.DBF");
    t.SetTranslateASCII(true);
    t.Open();
    try {
        // Sale.LoadFromSuspend reads on from wherever the table stands, so it is put on the first
        // row here.
        t.First();
        Sale.LoadFromSuspend(t, Append, ShowProgress);
    } catch (...) {
        // Loading changes no row, so unlike the save there is nothing to cancel before closing.
        t.Close();
        throw;
    }
    t.Close();
}
