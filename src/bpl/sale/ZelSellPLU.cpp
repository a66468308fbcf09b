// TSellItem::SellPLU: the new last line of CurrentSale from the current item record of
// the cache, with every selling rule of the item. The sale controller's per-sale state is
// read and consumed through MainController.
#include "bpl/sale/ZelSellPLU.h"

#include <algorithm>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelMainUtil.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

namespace {

std::string StoreNo() {
    if (Store) return Store->GetStoreNumber();
    return SaleHooks.StoreNumber ? SaleHooks.StoreNumber() : std::string();
}

bool InRefund() { return PosGlobals && PosGlobals->Refund(); }
// "Refund Item": the next item sold is a refund line.
bool RefundItemAsked() { return PosGlobals && PosGlobals->RefundItem; }

// Typed reads of the item record by column name.
struct TItemRecord {
    const TSQL_PLU& r;
    std::string Text(const char* column) const { return r.GetStringField(column); }
    bool Bool(const char* column) const { return r.GetBooleanField(column); }
    Currency Money(const std::string& column) const {
        const std::string text = SaleTrim(r.GetStringField(column));
        Currency c;
        if (text.empty() || Currency::TryParse(text, c)) return c;
        try {
            return Currency::FromDouble(std::stod(text));   // "1.0e-05" as SQLite writes small reals
        } catch (...) {
            return Currency();
        }
    }
    int Int(const char* column) const {
        Currency c = Money(column);
        return static_cast<int>(c.Raw() / Currency::Scale);
    }
    TDateTime Date(const char* column) const { return r.GetDateTimeField(column); }
};

// A line that was never sold leaves the sale without a void: no void total and no "DEL"
// record; the grid keeps one entry row after the last line.
void DropLine(TPosMain& main, TSell& sale, int index) {
    if (index >= 1 && index <= sale.ItemCount()) sale.DeleteItem(index);
    if (main.SellGrid) main.SellGrid->SetRowCount(sale.ItemCount() + 2);
    main.DrawRow(sale.ItemCount() + 1);
}

} // namespace

void TPosMain::WithdrawLine(int Row, Currency StockTaken) {
    TSell& sale = *CurrentSale;
    if (Row < 1 || Row > sale.ItemCount()) return;
    TSellItem& line = sale.Line(Row);
    const bool countedDown = !line.CountedDown.IsZero();
    const bool mixed = !SaleTrim(line.MIX).empty();   // counted by the offers once sold
    GiveBackCountDown(line);
    if (!StockTaken.IsZero() && Links.UpdatePluSubOnHand) Links.UpdatePluSubOnHand(line, -StockTaken);
    // what this line queued or began goes with it
    FPendingMenus.clear();
    FPendingItems.clear();
    if (line.PSTATUS == "SP") FPackageMode = false;
    if (FKitchenParentLine == Row) FKitchenParentLine = 0;
    DropLine(*this, sale, Row);
    if (mixed && Offers) Offers->ApplyToSale();
    if (SellGrid) RecalcTotals();
    if (countedDown && OnCountDown) OnCountDown();
}

namespace {

bool SameVoucherEarlier(TSell& sale, int me, const std::string& number) {
    for (int i = 1; i < me && i <= sale.ItemCount(); ++i)
        if (SaleTrim(sale.Line(i).VOUCHNUM) == number) return true;
    return false;
}

} // namespace

std::string ShortDecimal(Currency Value) {
    std::string s = Value.ToString(4);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

bool ReduceCountDownOnServer(TSellItem& Line, Currency Qty, Currency& Taken) {
    Taken = Currency();
    std::string code = SaleTrim(Line.CODE);
    Currency qty = Qty;
    const bool linked = !SaleTrim(Line.LinkPlu).empty();
    if (linked) {
        if (Line.QtyPerSale.IsZero()) return true;
        code = SaleTrim(Line.LinkPlu);
        qty = Qty * Line.QtyPerSale;
    }
    // A line of a refund already holds its quantity negative: sent as it is, the item comes
    // back to the count-down, as a sale's line takes it off.
    Currency answer;
    if (!ReduceCountDownByCode(code, qty, answer)) return false;
    if (linked) answer = answer / Line.QtyPerSale;
    Taken = answer;
    return true;
}

bool GiveBackCountDown(TSellItem& Line, Currency Keep) {
    const Currency held = Line.CountedDown;
    if (held.IsZero()) return true;
    // what is kept has the sign of what is held and is no more than it
    Currency keep;
    if (!Keep.IsZero() && (Keep < Currency()) == (held < Currency())) keep = Keep.Abs() < held.Abs() ? Keep : held;
    const Currency give = held - keep;
    if (give.IsZero()) return true;
    Currency back;
    if (!ReduceCountDownOnServer(Line, -give, back)) return false;
    Line.CountedDown = held + back;
    return true;
}

bool ReduceCountDownByCode(const std::string& Code, Currency Qty, Currency& Taken) {
    Taken = Currency();
    if (!PosGlobals) return false;
    TRxTx rx;
    rx.AddTxFmt("STORE\xA6%s\xA6" "COUNTDOWN\xA6REDUCEBY\xA6%s\xA6%s", {StoreNo(), Code, Qty.ToString(3)});
    if (!PosGlobals->SendQuery(rx, 3)) return false;
    if (!Currency::TryParse(SaleTrim(rx.GetValue("QTY")), Taken)) {
        Taken = Currency();
        SetLastServerStatus("Count-down reply without a quantity");
        return false;
    }
    return true;
}

std::string SaleStoreNumber() { return StoreNo(); }

bool LookupItemFacts(const std::string& Code, TItemFacts& Facts) {
    if (!DMS) return false;
    TSQL_PLU& record = DMS->PluRecord();
    if (!record.Find(SaleTrim(Code))) return false;
    const TItemRecord item{record};
    for (int n = 1; n <= TSellItem::KitchenPrinters; ++n) {
        const std::string kp = "KP" + std::to_string(n);
        Facts.KP[static_cast<size_t>(n - 1)] = item.Bool(kp.c_str());
        Facts.KP_symp[static_cast<size_t>(n - 1)] = item.Bool((kp + "_Symp").c_str());
    }
    for (int n = 1; n <= TSellItem::LevelCount; ++n) {
        Facts.PriceNames[static_cast<size_t>(n - 1)] = item.Text(("PriceName" + std::to_string(n)).c_str());
        Facts.Prices[static_cast<size_t>(n - 1)] = item.Money("Price" + std::to_string(n));
    }
    Facts.Priority = item.Int("Priority");
    Facts.TimeSale = SaleTrim(item.Text("TimeSale"));
    return true;
}

bool LookupCountDownLink(const std::string& Code, std::string& LinkPlu, Currency& QtyPerSale) {
    if (!DMS) return false;
    TSQL_PLU& record = DMS->PluRecord();
    if (!record.Find(SaleTrim(Code))) return false;
    const TItemRecord item{record};
    LinkPlu = item.Text("LinkPlu");
    QtyPerSale = item.Money("QtyPerSale");
    return true;
}

TVoucherCheck CheckVoucherOnServer(const std::string& Number, Currency* Balance) {
    if (Balance) *Balance = Currency();
    TPosChat* link = PosGlobals ? PosGlobals->GetPosShopper() : nullptr;
    if (!link) return TVoucherCheck::NoAnswer;
    TRxTx rx;
    rx.AddTxFields({"VOUCHER", "ADD", Number, ""});
    if (!link->SendQuery(rx, 3)) {
        // The link's own failures name the request in quotes; anything else is the
        // server's status: it answered, and refused.
        const std::string stat = rx.GetStat();
        return !stat.empty() && stat[0] != '"' ? TVoucherCheck::Refused : TVoucherCheck::NoAnswer;
    }
    const std::string balance = SaleTrim(rx.GetValue("BALANCE"));
    if (balance.empty()) return TVoucherCheck::Unknown;
    Currency value;
    if (Balance && Currency::TryParse(balance, value)) *Balance = value;
    return TVoucherCheck::Known;
}

TStatMsg TSellItem::SellPLU(bool withMenus, Currency qty) {
    ZelAssert(MainController != nullptr, "MainController", kUnit);
    ZelAssert(DMS != nullptr, "DMS", kUnit);
    ZelAssert(FOwner != nullptr, "the line belongs to no sale", kUnit);
    TPosMain& main = *MainController;
    TSell& sale = *FOwner;
    const TItemRecord item{DMS->PluRecord()};
    // The tare is for one item, sold or not.
    struct TTareReset {
        ~TTareReset() {
            if (PosGlobals) PosGlobals->TareWeight = Currency();
        }
    } tareReset;

    // 1. Identity.
    Clear();
    SEAT = main.FSeat;
    MENU = main.FMenuNumber;
    CODE = SaleTrim(item.Text("PLU_NUM"));
    STOKCODE = item.Text("StockCode");
    Picture = item.Text("Picture");
    KPCAPTION = item.Text("KPCaption");
    LCOND = item.Bool("Condiment");
    LPREP = item.Bool("PrepItem");
    LinkPlu = item.Text("LinkPlu");
    QtyPerSale = item.Money("QtyPerSale");

    // 2. Age check.
    CheckId = item.Bool("CheckID");
    if (CheckId && !(PosGlobals && PosGlobals->MessageYesNo("Have you checked this persons ID?", "POS"))) {
        DropLine(main, sale, Index());
        return TStatMsg::msUserCancelled;
    }

    // 3. Quantity. A refund-item line is negative whatever sign was typed; right 14 was
    // asked when the flag was set, perhaps of a manager for this one line.
    // A quantity the line refuses (too big, negative without the right) sells nothing: a
    // line left at 0 would be posted and printed.
    RefundLine = RefundItemAsked();
    const Currency asked = RefundLine ? -qty.Abs() : InRefund() ? -qty : qty;
    if (!TakesQty(asked, true)) {
        DropLine(main, sale, Index());
        return TStatMsg::msUserCancelled;
    }
    SetQty(asked);
    STAT = 0;

    // 4. Count-down.
    if (item.Bool("CountDown") || !SaleTrim(LinkPlu).empty()) {
        if (PosGlobals && PosGlobals->IsServerConnected()) {
            Currency taken;
            const bool answered = ReduceCountDownOnServer(*this, QTY, taken);
            if (!answered) {
                // A request that failed grants nothing: the item is not sold unseen.
                if (PosGlobals)
                    PosGlobals->MessageOk("The count-down of this item could not be checked with the server (" +
                                              LastServerStatus() + "). The item was not sold.",
                                          "Count-down");
                DropLine(main, sale, Index());
                return TStatMsg::msCountDown;
            }
            CountedDown = taken;
            if (taken != QTY && SaleTrim(LinkPlu).empty()) {
                if (!taken.IsZero()) {
                    Currency back;
                    ReduceCountDownOnServer(*this, -taken, back);   // what was taken of a refused line goes back
                }
                DropLine(main, sale, Index());
                return TStatMsg::msCountDown;
            }
            if (main.OnCountDown) main.OnCountDown();
        } else if (PosGlobals) {
            PosGlobals->MessageOk(
                "Countdown Items do NOT work in local mode operation. Please check that the item is available!",
                "Local Mode Operation");
        }
    }

    // A line cancelled from here on gives its count-down back and leaves without a void,
    // the one way a line whose prompt was left goes.
    auto takeBack = [&] { main.WithdrawLine(Index(), Currency()); };

    // 5. Description, prices, breaks.
    DESC = item.Text("Caption");
    AskPriceLevel = item.Bool("AskPLevel");
    NoSurcharge = item.Bool("NoSurch");
    for (int n = 1; n <= LevelCount; ++n) {
        LevelNames[static_cast<size_t>(n - 1)] = item.Text(("PriceName" + std::to_string(n)).c_str());
        PRICE[static_cast<size_t>(n - 1)] = item.Money("Price" + std::to_string(n));
    }
    AllowZeroPrice = item.Bool("ZeroPrice");
    Cost = item.Money("Cost");
    LCALC = item.Bool("CalcQty");
    TIME = TimeStampHHNN(TClock::Now());
    DATE = TimeStampDate(TClock::Now());
    NegativeItem = item.Bool("NEGITEM");
    if (NegativeItem) PRICE[0] = -PRICE[0];
    for (int n = 1; n <= BreakCount; ++n) QtyBreaks[static_cast<size_t>(n - 1)] = item.Money("PB" + std::to_string(n));

    // 6. Package mode or a price from the barcode.
    PSTATUS.clear();
    PricePending = false;
    const bool metered = !main.FPackageMode && main.FEmbeddedPrice && main.FEmbeddedMetered;
    main.FEmbeddedMetered = false;
    if (main.FPackageMode) {
        PSTATUS = "S";
    } else {
        PricePending = main.FEmbeddedPrice;
        if (main.FEmbeddedPrice) {
            Currency unit = UnitPrice();
            if (LCALC && !unit.IsZero() && !metered) {
                const Currency fromPrice = main.FEmbeddedAmount / unit;
                if (!TakesQty(fromPrice, true)) {
                    main.FEmbeddedPrice = false;
                    takeBack();
                    return TStatMsg::msUserCancelled;
                }
                SetQty(fromPrice);
            } else {
                SetPrice(main.FEmbeddedAmount);
                LCALC = false;
                MeteredPrice = true;
            }
        }
        main.FEmbeddedPrice = false;
    }

    // 7. Special price: an item without dates never takes it.
    const TDateTime twoDaysAgo(TClock::Today().Value - 2);
    STARTDATE = item.Date("StartDate");
    ENDDATE = item.Date("EndDate");
    if (STARTDATE.IsEmpty()) STARTDATE = twoDaysAgo;
    if (ENDDATE.IsEmpty()) ENDDATE = twoDaysAgo;
    SPECIAL1 = item.Money("SpecialPrice");

    // 8. Price level.
    if (main.FLevelPending) {
        LEVEL = std::clamp(main.FPendingLevel, 1, LevelCount);
        if (main.FLevelMode == 0) main.FLevelPending = false;
    } else {
        Changed();
    }

    // 9. Serial number.
    AskSerial = item.Bool("AskSN");
    if (AskSerial && PosGlobals) {
        // held to the line's SN: what it cannot hold is said and asked again at what was typed
        const TFieldRule rule = TextRuleOf(DM ? &DM->tPosLine : nullptr, "SN", 30);
        // The item asks for its serial: the prompt left (Escape) sells nothing rather than a
        // line without one.
        std::optional<std::string> typed;
        try {
            typed = AskTextUntilTaken(
                "Serial Number", rule, "",
                [&](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter serial number", false); },
                [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
        } catch (const EAbort&) {
            typed.reset();
        }
        if (!typed) {
            takeBack();
            return TStatMsg::msUserCancelled;
        }
        SN = *typed;
    }

    // 10. Price level asked: the chooser left (0) sells nothing at a level nobody chose.
    if (AskPriceLevel && main.OnAskPriceLevel) {
        const int level = main.OnAskPriceLevel();
        if (level < 1) {
            takeBack();
            return TStatMsg::msUserCancelled;
        }
        LEVEL = std::min(level, LevelCount);
    }

    // 11. Size and colour.
    if (Ini && Ini->ReadBoolSetting(126) && main.OnAskMatrix) {
        MatrixIndex = main.OnAskMatrix();
        if (MatrixIndex < 0) {
            takeBack();
            return TStatMsg::msUserCancelled;
        }
    }

    // 12. Discounts: the shopper's club, else the running key.
    LDISC = true;
    DISCOUNT = Currency();
    DISCRATE = 0;
    LDISC = item.Bool("AllowDiscount");
    PackageWeight = item.Money("pkg_weight");
    if (LDISC && Shopper && !Shopper->SelectedAccount.empty()) DISCOUNT = Shopper->ClubDiscount;
    if (DISCOUNT.IsZero() && main.FDiscountKey > 0 && DiscountKeys) {
        TPosDiscount& key = DiscountKeys->Items(main.FDiscountKey);
        if (LDISC || key.IgnoreItem()) {
            DISCRATE = main.FDiscountKey;
            DISCOUNT = key.Rate();
            DISCNAME = key.Name();
        }
    }

    // 13.
    PRTPRICE = true;
    Stubs = item.Int("Stubs");
    DEPT = item.Int("DeptID");
    GROUP = item.Int("GroupID");
    SetTimeSale(SaleTrim(item.Text("TimeSale")));

    // 14. Item status, vouchers, kitchen parent, package head.
    const std::string itemStatus = item.Text("PStatus");
    if (!main.FPackageMode) {
        PSTATUS = itemStatus;
        const bool shopLocal = Ini ? Ini->GetShopLocal() : true;
        const int askVouchers = Ini ? Ini->ReadIntSetting(134) : 0;
        if (!shopLocal && askVouchers != 2 && PSTATUS.find('N') != std::string::npos && PosGlobals) {
            const int me = Index();
            for (;;) {
                // The prompt can be cancelled: the item is then not sold.
                // The number goes into server requests: a separator or line break is said and
                // asked again at what was typed.
                // Held to the store's suspended-sale column, so that a parked sale keeps it whole,
                // and to the sale header's, where the voucher is taken when it is redeemed.
                TFieldRule rule = TextRuleOf(DM ? &DM->tGlSuspend : nullptr, "VOUCHNUM", 20);
                rule.Def.Width = TextRuleOf(DM ? &DM->tPosHead : nullptr, "VOUCH_NUM", rule.Def.Width).Def.Width;
                std::optional<std::string> typed;
                try {
                    typed = AskTextUntilTaken(
                        "Voucher Number", rule, VOUCHNUM,
                        [&rule](const std::string& s) { return PosGlobals->AskText(s, rule.Def.Width, "Enter voucher number", true); },   // left: the line is taken back
                        [](const std::string& why) { PosGlobals->MessageOk(why, "Sorry"); });
                } catch (const EAbort&) {
                    typed.reset();
                }
                if (!typed) {
                    takeBack();
                    return TStatMsg::msUserCancelled;
                }
                VOUCHNUM = SaleTrim(*typed);
                bool taken = SameVoucherEarlier(sale, me, VOUCHNUM);
                if (!taken) {
                    TVoucherCheck check = CheckVoucherOnServer(VOUCHNUM);
                    if (check == TVoucherCheck::Known) taken = true;
                    if (check == TVoucherCheck::NoAnswer &&
                        !PosGlobals->MessageYesNo("The Frequent Shopper server did not answer, so voucher number " +
                                                      VOUCHNUM + " could not be checked.\r\nUse this number anyway?",
                                                  "POS"))
                        continue;
                    if (check == TVoucherCheck::Refused &&
                        !PosGlobals->MessageYesNo("The Frequent Shopper server refused voucher number " + VOUCHNUM +
                                                      ": " + mainutil::StatusText(LastServerStatus()) +
                                                      "\r\nUse this number anyway?",
                                                  "POS"))
                        continue;
                }
                if (!taken) break;
                if (askVouchers == 1) {
                    if (PosGlobals->MessageYesNo("This number is already being used. Try again?", "POS")) continue;
                    VOUCHNUM.clear();
                    break;
                }
            }
        }
        const char first = PSTATUS.empty() ? ' ' : PSTATUS[0];
        if (first == 'K') {
            PSTATUS = "K";
            main.FKitchenParentLine = Index();
        } else if (first == 'M') {
            PSTATUS.clear();
        } else if (first == 'S') {
            main.FPackageMode = true;
            PSTATUS = "SP";
        }
    }

    // 15.
    LVALD = item.Bool("Validation");
    Notes = item.Text("Notes");
    TAX = item.Int("Tax");
    if (Store)
        TaxRate = TAX >= 0 && TAX <= 5 ? Store->GetTaxRate(TAX) : Currency();
    else
        TaxRate = SaleHooks.TaxRate ? SaleHooks.TaxRate(TAX) : Currency();
    AskPrice = item.Bool("AskPrice");
    AskDesc = item.Bool("AskDesc");
    AskQty = item.Bool("AskQty");
    DoubleQty = item.Bool("DblQty");
    WeighItem = item.Bool("WeighItem");
    LDESC = item.Bool("PrintDesc");
    LRED = item.Bool("RedPrint");
    if (metered) AskPrice = AskQty = DoubleQty = false;   // the pump gave both
    Resumed = false;
    CLERK = Clerk ? Clerk->ClerkNumber() : std::string();

    // 16. Kitchen printers: a kitchen-linked line follows its parent.
    const int me = Index();
    if (main.FKitchenParentLine > 0 && main.FKitchenParentLine != me && main.FKitchenParentLine <= sale.ItemCount()) {
        TSellItem& parent = sale.Line(main.FKitchenParentLine);
        KP = parent.KP;
        KP_symp = parent.KP_symp;
    } else {
        for (int n = 1; n <= KitchenPrinters; ++n) {
            KP[static_cast<size_t>(n - 1)] = item.Bool(("KP" + std::to_string(n)).c_str());
            KP_symp[static_cast<size_t>(n - 1)] = item.Bool(("KP" + std::to_string(n) + "_Symp").c_str());
        }
    }
    KPQTY = Currency();
    KPORDER = item.Int("Priority");

    // 17. Linked menus.
    // A pump's line was not keyed: its choices are not asked (a compulsory one would
    // hold the clerk at every ticket).
    int menusQueued = 0;
    if (withMenus && !metered) {
        for (int n = 4; n >= 1; --n) {
            std::string name = SaleTrim(item.Text(("Menu" + std::to_string(n)).c_str())).substr(0, 16);
            Menus[static_cast<size_t>(n - 1)] = name;
            if (name.size() == 5 && (!Menu || Menu->MenuExists(name))) {
                main.FPendingMenus.insert(main.FPendingMenus.begin(), name);
                ++menusQueued;
            }
        }
    }

    // 18.
    MIX = item.Text("MixMatch").substr(0, 2);

    // 19. Weighing with tare.
    const Currency tare = PosGlobals ? PosGlobals->TareWeight : Currency();
    if (WeighItem) {
        ZelAssert(bool(main.OnGetWeight), "OnGetWeight", kUnit);
        Currency weight;
        for (;;) {
            weight = main.OnGetWeight();
            if (weight == Currency(-1)) {
                takeBack();
                return TStatMsg::msWeigh;
            }
            if (weight <= Currency()) {
                const std::optional<Currency> keyed = PosGlobals ? PosGlobals->AskFloat(Currency(), false, "Enter weight") : Currency();
                if (!keyed) {   // left: nothing weighed, nothing sold
                    takeBack();
                    return TStatMsg::msWeigh;
                }
                weight = *keyed;
                WeightKeyed = true;
            }
            if (weight > PackageWeight + tare) break;
            // No to the retry cancels the item: a weight under the tare would sell a
            // negative or zero quantity.
            if (!(PosGlobals && PosGlobals->MessageYesNo("Weighed item is less than the tare. Retry?", "POS"))) {
                takeBack();
                return TStatMsg::msWeigh;
            }
        }
        Currency net = weight - tare - PackageWeight;
        if (!TakesQty(InRefund() || RefundLine ? -net : net, true)) {
            takeBack();
            return TStatMsg::msWeigh;
        }
        SetQty(InRefund() || RefundLine ? -net : net);
        if (!tare.IsZero()) PackageWeight = tare;
    }

    // 20. Linked menus sell one unit per line; the rest waits in the pending items. A
    // quantity that came with its price (a barcode's) stays whole: the rest would sell
    // without that price.
    if (menusQueued > 0 && !WeighItem && !PricePending) {
        AskQty = false;
        Currency q = QTY;
        // The rest is queued as typed: step 3 gives it the refund's sign again.
        auto queueRest = [&](Currency rest) {
            main.FPendingItems.push_back(CODE + "=" + ShortDecimal(InRefund() ? -rest : rest));
        };
        if (q.Abs() >= Currency(1)) {
            if (q < Currency(-1)) {
                SetQty(Currency(-1));
                queueRest(q + Currency(1));
            } else if (q > Currency(1)) {
                SetQty(Currency(1));
                if (itemStatus != "S") queueRest(q - Currency(1));
            }
        }
    }

    // 21.
    CalcLineTotal();

    // 22. Zero price.
    if (RefusesZeroPrice() && !AskPrice && main.FPendingPopups.empty()) {
        takeBack();   // the refused line gives its count-down back
        const int drop = std::min<int>(menusQueued, static_cast<int>(main.FPendingMenus.size()));
        main.FPendingMenus.erase(main.FPendingMenus.begin(), main.FPendingMenus.begin() + drop);
        main.FPackageMode = false;
        if (PosGlobals) PosGlobals->MessageESC("Attempt to sell non-zero priced item for $0.00", "Zero Price Error");
        return TStatMsg::msNotZeroPrice;
    }

    // 23. A kept line.
    if (!SaleTrim(MIX).empty() && QTY.Abs() >= Currency(1) && Offers) Offers->AddLine(me);
    if (!SaleTrim(Notes).empty() && (!Ini || Ini->ShowNotes.GetValue()) && main.OnShowItemInfo)
        main.OnShowItemInfo(item.Text("PLU_NUM"));
    if (!AskPrice && !AskQty && main.OnRearDisplay) main.OnRearDisplay(me);
    if (main.OnJournal) main.OnJournal(PadRight(DESC, 33) + FormatMoney(LINETOT, true));
    main.DrawRow(me);
    return TStatMsg::msOK;
}
