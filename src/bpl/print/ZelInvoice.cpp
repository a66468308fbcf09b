/*
 * Prints the current sale as a receipt, bill, quote or delivery docket through the shared Printer,
 * or sends it to the A4 report. PrintSale is the way in: it regroups the sale's lines for
 * printing, runs the A4 or receipt path, adds the docket, then puts the original lines back. Both
 * paths run PrintBody, which clears and then fills the shared ItemCount, DeptTotals and
 * GroupTotals, so the blocks that print those must follow the item lines. Kinds 0 and 1 print
 * tenders, 1 being the reprint; 2 is a bill and 3 a quote. Sale, money and settings are read from
 * global objects, not passed in.
 */
#include "bpl/print/ZelInvoice.h"

#include <fstream>
#include <sstream>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/reports/ZelSendMail.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"

namespace {

const std::string kDashes(TInvoicePrinter::kWidth, '-');
const std::string kCrLf = "\r\n";

// Setting ids read here.
constexpr int sidReceiptDetailsOnLeft = 43, sidLaybyNaming = 72, sidPickupNaming = 81, sidAskForPickupDT = 82,
              sidFlagNaming = 146, sidSurchTotal = 165, sidGiveAwayName = 170;
// These two are read from the terminal's settings (LIni) through TerminalSetting; the ids above go
// through Ini.
constexpr int sidEnableRefField = 8, sidShowQty = 90;

using zelprint::Trim;
using zelprint::Upper;

// Outside text as it may stand in a line.
std::string P(std::string_view s) { return PrintableText(s); }

const std::string& Cur() { return FormatSettings.CurrencyString; }

// The Store helpers fall back to Default when no settings object exists, so a receipt can still be
// laid out without one.
bool StoreBool(const std::string& Section, const std::string& Key, bool Default) {
    return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
}
int StoreInt(const std::string& Section, const std::string& Key, int Default) {
    return Ini ? Ini->ReadInteger(Section, Key, Default) : Default;
}
std::string StoreText(const std::string& Section, const std::string& Key, const std::string& Default) {
    return Ini ? Ini->ReadString(Section, Key, Default) : Default;
}
// Default counts here only while Ini is null. Once it exists the id alone is passed on, so a
// Default given by a caller has no say in what comes back.
bool StoreSetting(int Id, bool Default) { return Ini ? Ini->ReadBoolSetting(Id) : Default; }
std::string StoreSettingText(int Id, const std::string& Default) { return Ini ? Ini->ReadStringSetting(Id) : Default; }
bool TerminalSetting(int Id, bool Default) { return LIni ? LIni->ReadBoolSetting(Id) : Default; }

// G, Money and Sale assert that their global exists before handing out a reference. Clerk,
// Shopper, Debtors, Store and DM may be null and are tested where they are used.
TPosGlobals& G() {
    ZelAssert(PosGlobals != nullptr, "PosGlobals", TInvoicePrinter::kUnit);
    return *PosGlobals;
}
TPosMoney& Money() {
    ZelAssert(SaleMoney != nullptr, "SaleMoney", TInvoicePrinter::kUnit);
    return *SaleMoney;
}
TSell& Sale() {
    ZelAssert(CurrentSale != nullptr, "CurrentSale", TInvoicePrinter::kUnit);
    return *CurrentSale;
}

// Without a clerk the sale does not count as training. The result adds the training lines in
// PrintBody and PrintSaleHeader.
bool Training() { return Clerk && Clerk->HasRight(1); }
std::string ClerkName() { return Clerk ? P(Clerk->Name()) : std::string(); }
bool ExportSale() { return SaleHooks.ExportSale && SaleHooks.ExportSale(); }
// A missing ExportSale hook counts as a domestic sale, so the tax mark then depends on the line's
// TAX alone.
bool Taxed(const TSellItem& Line) { return Line.TAX > 0 && !ExportSale(); }
bool Linked(const TSellItem& Line) { return Line.LineKind() != 0; }
// In this mode priced item lines are left out of the print and department totals are gathered and
// printed even when the "Inv Dept" option is off.
bool InSummary() { return PosGlobals && PosGlobals->BillSplitMode; }

std::string ClerkNameOf(const std::string& Code) {
    std::string name;
    if (DM) DM->GetClerkName(Code, name);
    return P(name);
}

// "hhnn" as "hh:nn".
std::string ShowTime(const std::string& T) {
    // "0930" gives "09:30" and "093015" gives the same, as digits after the fourth are dropped. A
    // shorter text is returned as it is.
    const std::string t = Trim(T);
    return t.size() >= 4 ? t.substr(0, 2) + ":" + t.substr(2, 2) : t;
}

// A duration in days as "hh:nn".
std::string HoursMinutes(double Days) {
    // A negative duration counts as none. The added 0.5 rounds to the nearest minute, and hours
    // run on past a day: 1.5 days is 2160 minutes, shown as "36:00".
    if (Days < 0) Days = 0;
    const long long minutes = static_cast<long long>(Days * 24 * 60 + 0.5);
    return Format("%.2d:%.2d", {minutes / 60, minutes % 60});
}

// Adds Value to the "key=amount" entry of List; a value that does not convert is replaced.
void AddTotal(std::vector<std::string>& List, int Key, Currency Value) {
    // The "=" belongs to the compared key, so that department 1 does not match an entry "12=...".
    // Adding 2.5 for key 3 to "3=10.0000" leaves "3=12.5000"; a key not yet in the list gets a new
    // entry.
    const std::string key = std::to_string(Key) + "=";
    for (auto& e : List)
        if (e.compare(0, key.size(), key) == 0) {
            const std::string old = Trim(e.substr(key.size()));
            Currency amount;
            if (old.empty()) amount = Value;
            else if (Currency::TryParse(old, amount)) amount += Value;
            else amount = Value;
            // Four decimals are kept in the list, so rounding to cents waits until the total is
            // printed.
            e = key + FormatFixed(amount, 4);
            return;
        }
    List.push_back(key + FormatFixed(Value, 4));
}

// Callers pass rate and amount with the sign turned, so a discount shows as a minus. The figures
// take 15 columns, padded to 17; with a name of up to 20 and the three-blank lead the line is 40
// wide.
std::string DiscountLine(const std::string& Name, Currency Rate, Currency Amount) {
    const std::string lead = StoreSetting(sidReceiptDetailsOnLeft, true) ? "   " : " ";
    return lead + PadRight(P(Name), 20) + PadLeft(Format("%5.1f%% %8.2f", {Rate, Amount}), 17);
}

// Read in binary mode so that line ends and printer control bytes arrive unchanged. A file that
// cannot be opened gives an empty string.
std::string ReadFileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// One printer object, made on first use, serves every caller, so its totals outlive a print and
// PrintBody has to reset them at the start of the next.
TInvoicePrinter& InvoicePrinter() {
    static TInvoicePrinter printer;
    return printer;
}

// ---------------------------------------------------------------- small blocks

int TInvoicePrinter::LabelWidth() const { return StoreSetting(sidReceiptDetailsOnLeft, true) ? 26 : 24; }

// The lines this class composes itself go out here, which keeps the check for a missing Printer in
// one place.
void TInvoicePrinter::PrintLine(const std::string& Text) {
    ZelAssert(Printer != nullptr, "Printer", kUnit);
    Printer->WriteLn(Text);
}

// A zero amount prints nothing unless Always is set, so callers can offer optional amounts without
// testing them first. With a label width of 26 and a one-character currency sign the line is 26 +
// 3 + 1 + 10 = 40 columns. Tall puts the \xA6T1 and \xA6T0 codes around it, which add no columns
// to the text.
void TInvoicePrinter::PrintMoneyLine(const std::string& Label, bool Always, Currency Amount, bool Tall) {
    if (Amount.IsZero() && !Always) return;
    const std::string line = PadLeft(Label, LabelWidth()) + "   " + Cur() + Format("%10.2f", {Amount});
    PrintLine(Tall ? "\xA6T1" + line + "\xA6T0" : line);
}

// Breaks at the last blank that still fits and drops that blank. A width below 2 is raised to 2,
// because the hard cut takes Width - 1 characters and a cut of none would never end the loop.
void TInvoicePrinter::PrintWrapped(std::string Text, int Width) {
    if (Width < 2) Width = 2;
    while (static_cast<int>(Text.size()) > Width) {
        // The search includes position Width itself, so a word that ends exactly at the edge stays
        // whole: at width 5, "abcde fgh" gives "abcde" and "fgh".
        const auto blank = Text.rfind(' ', static_cast<size_t>(Width));
        // A blank at position 0 is not used, as it would print an empty line; such text takes the
        // hard cut instead.
        if (blank != std::string::npos && blank > 0) {
            PrintLine(Text.substr(0, blank));
            Text.erase(0, blank + 1);
        } else {
            PrintLine(Text.substr(0, static_cast<size_t>(Width - 1)));
            Text.erase(0, static_cast<size_t>(Width - 1));
        }
    }
    if (!IsBlank(Text)) PrintLine(Text);
}

// Two fixed columns before the description, so a special and taxed item shows "S*" and a plain one
// two blanks. With details not on the left the result is empty, and PrintItemLine puts the tax
// mark after the price.
std::string TInvoicePrinter::ItemFlags(const TSellItem& Line) const {
    if (!StoreSetting(sidReceiptDetailsOnLeft, true)) return {};
    std::string f = "  ";
    if (Line.SpecialPriced) f[0] = 'S';
    if (Taxed(Line)) f[1] = '*';
    return f;
}

// Prints one share beside the full amount: 100.00 split by 3 adds "1/3 of the Bill" with 33.33. An
// unsplit bill adds nothing.
void TInvoicePrinter::PrintSplitShare(Currency Amount) {
    const int count = PosGlobals ? PosGlobals->BillSplit : 1;
    if (count > 1) PrintMoneyLine(Format("1/%d of the Bill", {count}), true, Amount / count);
}

// On a docket the customer and address lines are printed tall; on the receipt they are plain.
void TInvoicePrinter::PrintChargeLine(const std::string& Text, bool Docket) {
    PrintLine(Docket ? "\xA6T1" + Text + "\xA6T0" : Text);
}

// Both lines vanish at zero, so PrintTenders can pass a tender whether or not it was used. A layby
// names the payment "CASH DEPOSIT", other sales "CASH Tendered".
void TInvoicePrinter::PrintTenderLine(const std::string& Name, Currency Surcharge, Currency Amount) {
    PrintMoneyLine("Surcharge", false, Surcharge);
    PrintMoneyLine(P(Name) + (G().SaleType() == "LBY" ? " DEPOSIT" : " Tendered"), false, Amount);
}

// ---------------------------------------------------------------- the sale

// Copies and Direct are the A4 invoice's.
int TInvoicePrinter::PrintSale(const std::string& SaleID, int Kind, int Copies, bool Docket, bool A4, bool Direct) {
    ZelAssert(Printer != nullptr, "Printer", kUnit);
    TPosMoney& money = Money();
    const std::string type = G().SaleType();
    // A new sale worth something after cash rounding must have a tender or a dollar discount,
    // unless it is a charge or a layby, which may go unpaid. A sale that rounds to nothing passes.
    if (Kind == 0 && (money.GetTenderTotal() + money.DollarDiscount()).IsZero() && !CashRound(money.NetSale()).IsZero())
        ZelAssert(type == "CHG" || type == "LBY", "A sale receipt without tenders", kUnit);
    Printer->DoPrintValidation();

    TSell& sale = Sale();
    TSell kept;
    // An empty sale is neither copied nor reshaped, so there is nothing to put back for it.
    const bool reshaped = sale.ItemCount() > 0;
    int result = 0;
    try {
        if (reshaped) {
            // The print methods read the live sale through Sale(), so the lines are rolled up,
            // sorted and merged in place. The copy must be taken before the first of these steps,
            // or the sale could not be restored.
            sale.CopyTo(kept);
            sale.RollupForReceipt();
            sale.OrderByKeys(StoreInt("Order", "Receipt Primary", 0), StoreInt("Order", "Receipt Second", 0));
            if (StoreBool("Options", "ConsolidateReceipt", false)) sale.Consolidate(Kind <= 1 ? 2 : 1);
        }
        if (A4) {
            result = PrintA4Invoice(SaleID, Kind, Docket, Copies, Direct);
        } else {
            PrintReceipt(SaleID, Kind, false);
            // The mail's text is read from the preview file, so this has to follow the receipt. A
            // reprint sends no mail.
            if (Kind != 1) EmailChargeInvoice();
        }
        if (Docket) PrintReceipt(SaleID, Kind, true);
    } catch (...) {
        // The sale gets its own lines back before the error travels on; otherwise the till would
        // go on with the merged and reordered ones.
        if (reshaped) kept.CopyTo(sale);
        throw;
    }
    if (reshaped) kept.CopyTo(sale);
    // 0 after a receipt, 1 when the A4 document was shown for preview, 2 when it was not.
    return result;
}

int TInvoicePrinter::PrintA4Invoice(const std::string& SaleID, int Kind, bool Docket, int Copies, bool Direct) {
    // The receipt printer stays connected when a docket is wanted, because PrintSale prints that
    // on it afterwards.
    if (!Docket) Printer->DisconnectReceiptPrinter(0);
    // Spooling is off just while the body is written, and the earlier state comes back on both the
    // normal and the throwing way out. Leaving it off would carry over into the docket and later
    // prints.
    const bool spooling = Printer->SpoolOutput;
    Printer->SpoolOutput = false;
    try {
        PrintBody(SaleID, Kind, false);
    } catch (...) {
        Printer->SpoolOutput = spooling;
        throw;
    }
    Printer->SpoolOutput = spooling;
    // A quote goes by the id the caller passed; other documents use the invoice number of the
    // current sale.
    const std::string number = Kind == 3 ? SaleID : G().InvoiceNo;
    bool shown = false;
    try {
        shown = CrystalInvoice().PrintTransaction(number, Copies, Direct, Kind == 3);
    } catch (...) {
        // The preview file left by the body is deleted whether the report ran or threw.
        Printer->DeletePreviewFile();
        throw;
    }
    Printer->DeletePreviewFile();
    return shown ? 1 : 2;
}

void TInvoicePrinter::EmailChargeInvoice() {
    // Mail goes out for charge sales whose debtor has an address on file; other sales leave
    // without a message.
    if (G().SaleType() != "CHG" || !Debtors || Debtors->Email.empty()) return;
    const std::string address = Trim(Debtors->Email);
    // A dot is required on top of the general address test, so "name@host" is refused. The clerk
    // gets a message and the print goes on, as the receipt is already out.
    if (!IsMailAddress(address) || address.find('.') == std::string::npos) {
        G().MessageOk("Check email address", "POS");
        return;
    }
    const std::string body = TPosPrinter::PlainText(ReadFileBytes(Printer->PreviewFile));
    SendMail(address, "", body, "Invoice for " + Debtors->Contact);
}

void TInvoicePrinter::PrintReceipt(const std::string& SaleID, int Kind, bool Docket) {
    TPosGlobals& g = G();
    // the receipt's lines reach the preview and job files in one write each (were two a line)
    TPosPrinter::TBatch batch(*Printer);
    // The literal is split after \xA6 because B is a hex digit: written together, \xA6B1 would be
    // read as one overlong escape. \xA6T1 needs no split, as T is no hex digit.
    if (g.RoomChargeFailed) PrintLine("\xA6" "B1Room Charge Failed\r\nDeliver Manually\xA6" "B0");
    // The flag heads new sales and quotes, not reprints, bills or cash-outs. A flag of "-" counts
    // as none.
    if ((Kind == 0 || Kind == 3) && g.SaleType() != "CSH") {
        const std::string flag = P(g.GetSaleFlag(false));
        if (!IsBlank(flag) && flag != "-") {
            const std::string t = StoreSettingText(sidFlagNaming, "Flag") + " " + flag;
            PrintLine(kDashes);
            // Centres the text in 20 columns: 10 characters are padded to 20 - 5 = 15, which puts
            // five blanks before them.
            PrintLine("\xA6" "B1" + PadLeft(t, 20 - static_cast<int>(t.size()) / 2) + "\xA6" "B0");
            PrintLine(kDashes + kCrLf + kCrLf);
        }
    }
    // Bills and quotes share one form of header and footer. A docket takes the same header but
    // closes with PrintReceiptEnd instead of a footer.
    const bool bill = Kind == 2 || Kind == 3;
    Printer->PrintReceiptHeader(bill);
    PrintBody(SaleID, Kind, Docket);
    if (Docket) Printer->PrintReceiptEnd();
    else Printer->PrintReceiptFooter(bill);
    // Ended by hand on the normal path; if something above throws, leaving the scope destroys the
    // batch instead.
    batch.End();
}

void TInvoicePrinter::PrintBody(const std::string& SaleID, int Kind, bool Docket) {
    TPosGlobals& g = G();
    TPosMoney& money = Money();
    TSell& sale = Sale();
    const std::string type = g.SaleType();
    // Receipt and docket run this method one after the other on the same object, so without
    // clearing, the totals of the first would show up in the second.
    DeptTotals.clear();
    GroupTotals.clear();
    // Decides on the shopper details in the header and the points block below. Laybys are excluded
    // because PrintSaleHeader prints their customer in its own branch.
    const bool shopper = StoreBool("Options", "PrtShpr", true) && Shopper && !IsBlank(Shopper->DisplayName) &&
                         type != "CHG" && type != "LBY";

    Printer->SetJournalActive(true);
    // Switches the journal off if anything below throws. Errors are swallowed here, since an
    // exception leaving a destructor would end the program.
    struct TJournalEnd {
        TPosPrinter& p;
        ~TJournalEnd() {
            try {
                p.SetJournalActive(false);
            } catch (...) {
            }
        }
    } journalEnd{*Printer};

    // A receipt without lines counts none, whatever the receipt before it counted.
    ItemCount = Currency();
    if (Kind == 1) Printer->PrintReprintBanner();
    // A cash-out has no item lines but still gets its header. The item lines are printed from
    // inside that header call, so the totals are complete when it returns.
    if (type == "CSH" || sale.ItemCount() > 0) PrintSaleHeader(SaleID, Kind, Docket, shopper);

    PrintLine(kDashes);
    PrintMoneyLine("C A S H   O U T", false, money.CashOutAmt());

    // A refund prints its amount here unless cash was paid out as well. It skips the total and
    // balance blocks in the branches below.
    if (money.NetSale() < Currency()) {
        if (money.CashOutAmt().IsZero()) PrintMoneyLine("!!!!   R E F U N D", true, money.NetSale());
    } else if (Kind == 0 || Kind == 1) {
        // The amount before rounding is shown just when rounding changed something, and not on a
        // docket.
        const Currency rounding = money.GetRounding().Round(2);
        if (!Docket && !rounding.IsZero()) {
            PrintMoneyLine("Before Rounding", true, (money.NetSale() - money.DollarDiscount()).Round(2));
            PrintMoneyLine("ROUNDING", true, rounding);
        }
        // The total is left to the tender lines when a card surcharge applies, and is not printed
        // for cash-outs or dockets.
        if (money.GetCardSurchargeTotal().IsZero() && type != "CSH" && !Docket) {
            if ((money.Deposit().IsZero() && money.PartPaid().IsZero()) || type == "LBY") {
                Currency t = money.NetSale() + money.Tip() - money.DollarDiscount();
                // With cash among the tenders the total is rounded as cash, unless the tenders
                // already add up to it exactly. If cash rounds to five cents, 10.02 paid with
                // 10.00 cash shows 10.00.
                if (!money.CashAmt().IsZero() && money.GetTenderTotal() != t) t = CashRound(t);
                PrintMoneyLine("TOTAL", true, t, true);
            } else {
                // Cash handed out is not a payment towards the sale, so it is taken off the amount
                // due.
                const Currency part = money.GetTotalDue() - money.CashOutAmt();
                PrintMoneyLine("Part Payment", true, part);
                // The tax is split in proportion to the payment: with 15.00 tax on a net sale of
                // 115.00, a part payment of 46.00 carries 6.00. The test keeps a net sale of zero
                // out of the division.
                if (!money.NetSale().IsZero())
                    PrintMoneyLine("GST Component", false, sale.GetGST(0).MulDiv(part, money.NetSale()));
                // What remains after this payment and the earlier ones: 115.00 less 46.00 now and
                // 20.00 before leaves 49.00.
                PrintMoneyLine("Residual Balance", true, money.NetSale() - part - money.PartPaid());
            }
        }
    } else {
        // Bills and quotes end up here. The quote wording needs both industry 0 and the quotation
        // option; otherwise the amount due is printed. Either way a split bill adds its share.
        if (Store && Store->GetIndustry() == 0 && StoreBool("Options", "Ask Quotation", false)) {
            PrintMoneyLine("QUOTE AMOUNT", true, money.CalcTotal());
            PrintSplitShare(money.CalcTotal());
        } else {
            PrintMoneyLine("BALANCE DUE", true, money.GetTotalDue(), true);
            PrintSplitShare(money.GetTotalDue());
        }
    }

    // Tax is shown for the whole sale, so it is left out where a deposit or part payment is
    // involved, and on bills, laybys and dockets.
    if (!Docket && type != "LBY" && money.Deposit().IsZero() && money.PartPaid().IsZero() && Kind != 2)
        PrintMoneyLine("GST Amount", false, sale.GetGST(0));
    if (Training()) PrintLine("* TRAINING RECPT - NO VALUE *");
    if (Kind == 0 || Kind == 1) PrintTenders(Docket);
    // Relies on the totals gathered while the item lines were printed. A docket gathers none, so
    // nothing appears there.
    PrintDeptGroupTotals();
    if (Kind == 0 || Kind == 1) PrintLine(kDashes);

    // The balance comes straight from the loaded debtor. It needs Receipt Debtor Type 0; with type
    // 1 the receipt is headed "Transaction Record" and carries no balance.
    if (!Docket && type == "CHG" && Debtors && Store && Store->GetPrtBal() &&
        StoreInt("Options", "Receipt Debtor Type", 0) == 0) {
        PrintMoneyLine(Kind == 1 ? "ACCOUNT BALANCE" : "TOTAL OUTSTANDING", true, Debtors->Balance);
        PrintLine("");
    }
    if (shopper) PrintShopperBlock();

    // Sale lines count from 1. An item with any of its three warranty texts filled gets a block;
    // one with none is passed over.
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& l = sale.Line(i);
        if (IsBlank(l.W_USER1) && IsBlank(l.W_USER2) && IsBlank(l.W_PERIOD)) continue;
        PrintLine("WARRANTY");
        PrintLine(P(l.DisplayDescription()));
        PrintLine(P(l.W_USER1) + "  " + P(l.W_USER2) + "  " + P(l.W_PERIOD));
        PrintLine("");
    }
    if (Training()) {
        PrintLine("          ** TRAINING MODE **");
        PrintLine("          NOT A VALID RECEIPT");
    }
    // Counted by PrintItemLine: linked lines add nothing, and a weighed item adds one whatever its
    // weight.
    if (type != "CSH") PrintLine(Format("Total Items: %g\r\n", {ItemCount}));
    // Up to eight layby condition lines come from the current row of the setup table, so it must
    // be open and not at its end. Blank ones leave no gap.
    if (type == "LBY" && (Kind == 0 || Kind == 1) && DM && DM->tPosSetup.Active() && !DM->tPosSetup.Eof())
        for (int n = 1; n <= 8; ++n) {
            const std::string c = P(DM->tPosSetup.FieldByName("LBYCOFSAL" + std::to_string(n)).AsString());
            if (!IsBlank(c)) PrintLine(c);
        }
    // Called openly, so that an error in closing the journal reaches the caller; the guard's later
    // call would hide it.
    Printer->SetJournalActive(false);
}

// Shopper is not tested here. PrintBody calls this after its own check that a shopper with a
// display name is present.
void TInvoicePrinter::PrintShopperBlock() {
    if (StoreBool("Options", "PrtFSPoints", false) && Shopper->DollarsPerPoint != 0)
        PrintLine("    Accrued Shopper Points " + PadLeft(std::to_string(Shopper->Points.Trunc()), 13));
    if (StoreBool("Options", "PrtFSDol", false)) PrintMoneyLine("Usable Shopper Dollars", true, Shopper->DollarsAvailable);
    if (Offers && !Trim(Shopper->ClubOffer).empty()) {
        TFsOfferInfo info;
        Offers->GetShopperOfferInfo(info);
        PrintLine("Club Offer " + P(info.OfferName));
        // Each stamp takes two columns, earned or open, so the row keeps its length as stamps are
        // collected. With 3 of 5 earned, three filled marks are followed by "[][]"; a count above
        // the target adds no open ones.
        std::string stamps(11, ' ');
        for (int i = 0; i < info.ShopperCount; ++i) stamps += "\x20\xDB";
        for (int i = info.ShopperCount; i < info.OfferTarget; ++i) stamps += "[]";
        PrintLine(stamps);
    }
}

void TInvoicePrinter::PrintSaleHeader(const std::string& SaleID, int Kind, bool Docket, bool ShopperBlock) {
    TPosGlobals& g = G();
    const std::string type = g.SaleType();
    const std::string id = P(SaleID);
    // Apart from laybys, the sale gets its identification, a title and the reference lines
    // according to Kind. Both branches then meet at the item lines and subtotals at the end.
    if (type != "LBY") {
        // A quote shows two ids: the current sale's own, and the one the caller passed in as its
        // reference.
        if (Kind == 3) {
            PrintLine("ID: " + P(g.SaleID()));
            if (StoreBool("Options", "Ask Quotation", false)) PrintLine("\xA6" "B1Quote ID: " + id + "\xA6" "B0");
            else PrintLine("\xA6" "B1Ref No: " + id + "\xA6" "B0");
        }
        if (Kind == 0 || Kind == 1) {
            Printer->PrintTillLine(nullptr);
            Printer->PrintSaleNumberLine();
            if (!g.SaleID().empty() && Store && Store->IsTableService()) {
                // "OTC" is not a table, so the store's own name for it is printed in its place.
                const std::string table = g.SaleID() == "OTC" ? Store->GetOTCName() : g.SaleID();
                PrintLine("\xA6" "B1Table : " + P(table) + "\xA6" "B0");
            }
        }
        if (Kind == 2 && !IsBlank(id)) PrintLine("\xA6" "B1Bill for: " + id + "\xA6" "B0");
        if (g.Covers > 0 && StoreBool("Area." + g.AreaName, "ShowCovers", false))
            PrintLine("\xA6" "B1Covers: " + std::to_string(g.Covers) + "\xA6" "B0");
        PrintLine("Clerk: " + PadRight(ClerkName(), 14));
        if (Kind == 2) PrintLine("Date: " + FormatShortDate(TClock::Now()));
        // The order of these tests decides the title: a docket keeps its heading whatever the sale
        // type, and a charge sale becomes a tax invoice only if the debtor type option is not 1.
        // Room charges get no title.
        if ((Kind == 0 || Kind == 1) && type != "RCH") {
            if (Docket) {
                PrintLine("");
                PrintLine("[  D E L I V E R Y   D O C K E T  ]");
                PrintLine("");
            } else if (type == "CHG" && StoreInt("Options", "Receipt Debtor Type", 0) == 1) {
                PrintLine("Transaction Record");
            } else if (type == "CSH") {
                PrintLine("EFTPOS Cashout");
            } else if (ExportSale()) {
                PrintLine("Export Sale - Tax Exempt");
            } else {
                PrintLine("Tax Invoice");
            }
        }
        if (Kind == 0 || Kind == 1) {
            if (type == "CHG") {
                PrintLine("Invoice No. - " + P(g.InvoiceNo));
                if (!IsBlank(g.OrderNo))
                    PrintLine(PadRight(P(StoreText("Options", "Debt Chg Rec", "Order No.")), 11) + " - " + P(g.OrderNo));
            } else if (type == "RCH") {
                PrintLine("Charged to Room - " + P(g.RoomNo) + " - " + P(g.GuestName));
            }
            if (TerminalSetting(sidEnableRefField, false)) {
                std::vector<std::string> names;
                // One setting holds up to three names parted by semicolons. "Job;Truck" gives
                // "Job", "Truck" and an empty third; a text without a semicolon names the first
                // field and leaves the others empty.
                std::string rest = StoreText("Options", "Ref No Name", "Reference No.");
                for (int i = 0; i < 3; ++i) {
                    const auto semi = rest.find(';');
                    names.push_back(rest.substr(0, semi));
                    rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
                }
                for (size_t i = 0; i < 3; ++i)
                    if (!IsBlank(g.RefField[i]))
                        PrintLine(PadRight(P(names[i]), 12) + " - " + P(g.RefField[i]));
            }
        }
        PrintLine("");
    } else {
        Printer->PrintTillLine(nullptr);
        Printer->PrintSaleNumberLine();
        PrintLine("Clerk: " + ClerkName());
        // A layby prints its customer here. The flag tested further down is false for laybys, so
        // the details do not appear twice.
        if (Shopper) PrintShopperDetails();
        PrintLine(P(StoreSettingText(sidLaybyNaming, "Layby")) + " Details: ");
        PrintLine(std::string(14, '-'));
    }
    if (Training()) PrintLine("          ** TRAINING MODE **");
    if (ShopperBlock && !Shopper->DisplayName.empty()) PrintShopperDetails();
    PrintLine("\xA6P" + std::string(37, ' ') + "$");
    // Items come before subtotals, which sum up the lines above them.
    PrintItemLines(Kind, Docket);
    PrintSubtotals(Docket);
}

// ---------------------------------------------------------------- item lines

void TInvoicePrinter::PrintItemLines(int Kind, bool Docket) {
    TSell& sale = Sale();
    if (sale.ItemCount() == 0) return;
    TLineState st;
    // Unit prices show at least two decimals, and more if the money settings ask for it.
    st.DollarDecimals = std::max(MoneySettings().DollarDecimals, 2);
    ItemCount = Currency();
    // Starting from the first line's seat keeps a subtotal from being printed ahead of the first
    // item.
    st.Seat = sale.Line(1).SEAT;
    const TSellItem& first = sale.Line(1);
    const TSellItem& last = sale.Line(sale.ItemCount());
    // Subtotals need a bill or quote sorted with primary order 1 and more than one seat. Comparing
    // just the first and last line is enough for that when the lines are sorted by seat.
    st.SeatSubtotals = (Kind == 2 || Kind == 3) && StoreBool("Options", "Bill Subtotals", false) &&
                       StoreInt("Order", "Receipt Primary", 0) == 1 && first.SEAT != last.SEAT;
    st.DateHeadings = Kind == 2 && first.DATE != last.DATE;
    // The options are read once for the whole list, so the item lines share one layout and do not
    // look them up again.
    st.OnLeft = StoreSetting(sidReceiptDetailsOnLeft, true);
    st.ShowPlu = StoreBool("Options", "ShowPlu", true);
    st.Notes = StoreBool("Options", "RcptNotes", false);
    st.InvDept = StoreBool("Options", "Inv Dept", false);
    st.InvGroup = StoreBool("Options", "Inv Group", false);
    st.SurchTotal = StoreSetting(sidSurchTotal, false);
    st.ShowQty = TerminalSetting(sidShowQty, true);
    st.Summary = InSummary();

    // Lines of kind 3 get no print of their own.
    for (int i = 1; i <= sale.ItemCount(); ++i)
        if (sale.Line(i).LineKind() != 3) PrintItemLine(sale.Line(i), Docket, st);

    // Discount keys set to print a total appear once here, after the items, and PrintItemLine
    // leaves their discount out under each line. The array index is the key number, 1 to 10.
    for (int k = 1; k <= 10 && DiscountKeys; ++k) {
        const Currency total = st.DiscountTotals[static_cast<size_t>(k)];
        if (total.IsZero()) continue;
        const TPosDiscount& key = DiscountKeys->Items(k);
        if (key.PrintTotal()) PrintLine(DiscountLine(key.Name(), -key.Rate(), -total));
    }
    // A change of seat prints the seat before it, so the last seat has to be closed here.
    PrintSeatSubtotal(st, st.Seat);
}

void TInvoicePrinter::PrintSeatSubtotal(TLineState& State, const std::string& NextSeat) {
    // With subtotals off this returns at once, so PrintItemLine can call it at any change of seat.
    // A blank seat is labelled "Table".
    if (!State.SeatSubtotals) return;
    PrintLine(std::string(26, ' ') + std::string(14, '-'));
    PrintMoneyLine(IsBlank(State.Seat) ? std::string("Table") : "Seat " + P(Trim(State.Seat)), true, State.SeatTotal);
    PrintLine("");
    State.SeatTotal = Currency();
    State.Seat = NextSeat;
}

void TInvoicePrinter::PrintItemLine(TSellItem& Line, bool Docket, TLineState& State) {
    const bool onLeft = State.OnLeft;
    const bool summary = State.Summary;
    const bool linked = Linked(Line);
    const bool tare = !Line.PackageWeight.IsZero();
    const int dd = MoneySettings().DollarDecimals;

    // 1. Date headings.
    if (State.DateHeadings && Line.DATE != State.LastDate) {
        PrintLine("");
        // An eight-character date yyyymmdd is shown as yyyy-mm-dd; another length is printed as it
        // stands.
        const std::string d = Line.DATE;
        PrintLine(d.size() == 8 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : P(d));
        State.LastDate = Line.DATE;
    }
    // 2. Quantity per main unit.
    const Currency qty = Line.Qty();
    Currency q = qty;
    // The first line sets the main quantity even if it is linked, so such a line divides by itself
    // and shows 1.
    if (Line.Index() == 1) State.MainQty = q;
    if (!linked) {
        State.MainQty = q;
        // A weighed or LCALC line counts as one item, others by their quantity: 1.250 kg of one
        // product and 3 of another make 4.
        ItemCount += Line.WeighItem || Line.LCALC ? Currency(1) : q;
    } else if (!State.MainQty.IsZero()) {
        // A linked line shows its quantity for one main item: 6 under a main quantity of 2 becomes
        // 3. The test before it avoids dividing by zero and leaves the quantity as it is.
        q = q / State.MainQty;
    }
    // 3. A delivery docket: quantities and descriptions only.
    if (Docket) {
        // The docket leaves before values are worked out, so it prints no prices and adds nothing
        // to the seat, discount, department or group totals.
        std::string t = linked ? "  " : "";
        t += Format("%.3f", {q});
        if (Line.WeighItem) t += std::string(" kg ") + (tare ? "N" : "") + (Line.WeightKeyed ? "(#)" : "");
        t += " x " + P(Line.DisplayDescription());
        PrintWrapped(t, 39);
        return;
    }
    // 4. Seat change.
    if (Line.SEAT != State.Seat) PrintSeatSubtotal(State, Line.SEAT);
    // 5. Value and 6. discount.
    const Currency unit = Line.UnitPrice();
    // The value is normally before discount, as the discount gets a line of its own. A time sale
    // takes the line total, and so does a sale-wide surcharge with the total option on. With no
    // price or quantity it stays zero.
    Currency v;
    if (!Line.TIMESALE.empty()) v = Line.LINETOT;
    else if (!unit.IsZero() && !qty.IsZero())
        v = !G().SurchAmt().IsZero() && State.SurchTotal ? Line.LINETOT : unit * qty;
    // Absolute values make a refund come out like a sale: 2 at 5.00 with a line total of 9.00
    // gives 1.00, and so does -2 with -9.00. The unit price is rounded first, so fractions of a
    // cent do not pass for a discount. At 100 the whole value is the discount.
    Currency d;
    if (Line.DISCOUNT != Currency(100)) d = (unit.Round(dd) * qty).Abs() - Line.LINETOT.Round(dd).Abs();
    else d = unit * qty;
    // Added before the price test below, so a line given away in full still counts towards its
    // key's total.
    if (Line.DISCRATE >= 1 && Line.DISCRATE <= 10) State.DiscountTotals[static_cast<size_t>(Line.DISCRATE)] += d;
    // 7. The quantity line.
    std::string q2;
    // A weighed item has its quantity line even at exactly 1 kg, for example "  1.250 kg @
    // $4.00/kg "; other items need a quantity other than 1. When the output is captured, the
    // terminal setting can drop it.
    if (!Printer->CaptureList || State.ShowQty) {
        if (Line.WeighItem)
            q2 = Format("  %s kg %s%s@ $%0.*f/kg ", {Format("%.3f", {qty}), tare ? "N " : "",
                                                   Line.WeightKeyed ? "(#) " : "", State.DollarDecimals, unit});
        else if (Line.TIMESALE.empty() && q != Currency(1))
            q2 = Format("  %s @ $%0.*f", {FormatDecimals(q), State.DollarDecimals, unit});
    }
    // 8. The description.
    std::string text = linked ? "  " : "";
    // A pizza part is set in two more columns, on top of the two for a linked line.
    if (Line.IsPizzaPart()) text = "  " + text;
    if (State.ShowPlu) text += P(Trim(Line.CODE)) + " ";
    text += P(Line.DisplayDescription());
    if (State.Notes && !IsBlank(Line.Notes)) text += kCrLf + P(Line.Notes);
    // 9. Width, 10. marks and 11. wrap.
    int w = (Line.PRTPRICE ? 30 : 31) + (onLeft ? 2 : 0) - (Printer->CaptureList ? 2 : 0);
    const std::string flags = onLeft ? ItemFlags(Line) : std::string();
    const int indent = static_cast<int>(flags.size());
    text = flags + text;
    if (Printer->WordWrap(text, indent, 30 - indent)) text.insert(0, static_cast<size_t>(indent), ' ');
    // Padding keeps the prices in one column: with details on the left, a priced line is 30 + 2 =
    // 32 wide, or 30 when captured.
    text = PadRight(text, w);
    // 12. Without a price.
    if (!Line.PRTPRICE || Line.LINETOT.IsZero()) {
        // Such a line adds nothing to the seat, department or group totals. Its quantity line, if
        // there is one, still follows in step 16.
        PrintLine(text);
    } else {
        // 13. The quantity line carries the price.
        if (!q2.empty() && !summary) {
            // The description goes out on its own line and the quantity line takes its place, so
            // the price lands behind the quantity. Clearing q2 stops step 16 from printing it a
            // second time.
            if (!IsBlank(text)) PrintLine(text);
            text = PadRight(q2, w);
            q2.clear();
        }
        // 14. The price and the totals.
        const Currency price = (v + Line.RolledUpValue).Round(2);
        // The currency sign goes behind a minus, so a refund reads "-$5.00". Captured output has
        // no sign and a narrower column.
        if (Printer->CaptureList) text += Format("%8.2f", {price});
        else text += PadLeft(FormatMoney(price, false).insert(price < Currency() ? 1 : 0, Cur()), 10);
        // The totals take the line's own value, without the rolled-up value that the printed price
        // includes.
        State.SeatTotal += v;
        // The condition matches the one in PrintDeptGroupTotals, so that what is printed there has
        // been gathered here. Department 0 is not counted.
        if ((State.InvDept || summary) && Line.DEPT != 0) AddTotal(DeptTotals, Line.DEPT, v);
        if (State.InvGroup && Line.GROUP != 0) AddTotal(GroupTotals, Line.GROUP, v);
        // 15. The taxed mark, the line and its discount.
        if (!onLeft && Taxed(Line)) text += " *";
        // In summary mode the line has now done its part by adding to the totals, and neither it
        // nor its discount is printed.
        if (!summary) {
            PrintLine(text);
            auto keyTotal = [&] {
                return Line.DISCRATE >= 1 && Line.DISCRATE <= 10 && DiscountKeys &&
                       DiscountKeys->Items(Line.DISCRATE).PrintTotal();
            };
            const bool surchargeTotal = !G().SurchAmt().IsZero() && State.SurchTotal;
            // The discount line is dropped if there is none, if the value above is already the
            // final line total, or if the key prints its total after the items.
            if (!d.IsZero() && !surchargeTotal && !keyTotal()) {
                // A sale-wide surcharge percentage, if set, is shown instead of the line's own
                // discount rate.
                const Currency today = G().SurchargeInfo ? G().SurchargeInfo->Percent : Currency();
                PrintLine(DiscountLine(Line.DISCNAME, today.IsZero() ? -Line.DISCOUNT : today, -d));
                // The seat total took the value before discount, so the printed discount comes off
                // again: 10.00 less 1.00 leaves 9.00.
                State.SeatTotal -= d;
            }
        }
    }
    // 16. The quantity line under the description.
    if (!summary && !q2.empty()) PrintLine(q2);
    // 17. Offers, 18. voucher, 19. time sale.
    if (!Trim(Line.OfferId).empty() && Offers) PrintWrapped("  Offer: " + P(Offers->GetOfferName(Line.OfferId)), 34);
    if (!IsBlank(Line.VOUCHNUM)) PrintLine("Voucher No " + P(Line.VOUCHNUM));
    if (!Line.TIMESALE.empty() && !Line.DATE.empty()) {
        const TDateTime start = Line.SaleTime();
        // An item still running is stamped with the present time on the line itself, so "Finish"
        // and the total below refer to the same moment.
        if (Line.TIME_END.IsEmpty()) Line.TIME_END = TClock::Now();
        PrintLine("Start  " + FormatDateTime("dd/mm/yy hh:nn", start));
        PrintLine("Finish " + FormatDateTime("dd/mm/yy hh:nn", Line.TIME_END));
        PrintLine("Total/Unused " + HoursMinutes(Line.TIME_END.Value - start.Value) + "/" +
                  HoursMinutes(Line.TIMEUNUSED.Value));
    }
}

// ---------------------------------------------------------------- totals and tenders

void TInvoicePrinter::PrintSubtotals(bool Docket) {
    TPosMoney& money = Money();
    // The subtotal appears when a tip, dollar discount or card surcharge sets the final amount
    // apart from the items. This block is printed on a docket too.
    if (!money.Tip().IsZero() || !money.DollarDiscount().IsZero() || !money.GetCardSurchargeTotal().IsZero()) {
        PrintLine(kDashes);
        PrintMoneyLine("Sub Total", true, money.NetSale());
        PrintMoneyLine("Tip", false, money.Tip());
        PrintMoneyLine("Dollar Discount", false, money.DollarDiscount());
    }
    if (Docket) return;
    const Currency surcharge = G().SurchAmt();
    // The sign picks the label, and a negative surcharge keeps its minus under "Discount".
    if (surcharge < Currency()) PrintMoneyLine("Discount", true, surcharge);
    else if (surcharge > Currency()) PrintMoneyLine("Surcharge", true, surcharge);

    TSell& sale = Sale();
    std::string lastTime;
    for (int i = 1; i <= sale.PartPayCount; ++i) {
        const TIPartPay& pp = sale.PartPay(i);
        if (i == 1) {
            PrintLine(kDashes);
            PrintMoneyLine("Gross Total", true, money.NetSale());
        }
        // Payments taken at the same time stand under one heading, which names the clerk of the
        // first. A change of time starts a new one.
        if (i == 1 || pp.TIME != lastTime) {
            PrintLine(kDashes);
            PrintLine("Taken By: " + ClerkNameOf(pp.CLERK) + "  At: " + ShowTime(pp.TIME));
        }
        lastTime = pp.TIME;
        PrintMoneyLine(P(pp.DESC), true, pp.Amount);
    }
}

void TInvoicePrinter::PrintVoucherBalance() {
    const std::string number = G().VoucherNo;
    PrintLine(Format("%10s%16s%14s", {"", "Voucher No", P(number)}));
    // With the ShopLocal option on, the number is printed but no balance is requested.
    if (StoreBool("Store", "ShopLocal", true)) return;
    // The balance is a courtesy: a failed request prints no balance line.
    try {
        TPosChat* link = G().GetPosShopper();
        if (!link) return;
        TRxTx rx;
        rx.AddTxFields({"VOUCHER", "ADD", number, ""});
        if (!link->SendQuery(rx, 3)) return;
        Currency balance;
        if (!Currency::TryParse(Trim(rx.GetValue("BALANCE")), balance)) return;
        PrintLine(Format("%10s%20s%10.2f", {"", "Voucher Balance   " + Cur(), balance}));
    } catch (const std::exception& e) {
        // Logged and not passed on: an error leaving here would break off the receipt halfway,
        // over a line it can do without.
        GlobalsBugTrack(std::string("Voucher balance not printed: ") + e.what());
    }
}

void TInvoicePrinter::PrintTenders(bool Docket) {
    TPosGlobals& g = G();
    TPosMoney& money = Money();
    const std::string type = g.SaleType();
    const std::string layby = P(StoreSettingText(sidLaybyNaming, "Layby"));
    if (!Docket && !money.NetSale().IsZero()) PrintLine(kDashes);
    if (type == "LBY") {
        PrintMoneyLine("Total " + layby + " DEPOSIT", true, money.Deposit());
        PrintLine("         Paid as :");
    }
    // The tenders follow in a fixed order, and those with neither surcharge nor amount leave no
    // line.
    PrintTenderLine("CASH", Currency(), money.CashAmt());
    PrintTenderLine("CHEQUE", money.GetCheckSurcharge(), money.GetCheckTotal());
    // Names are looked up only for tenders in use.
    for (int c = 1; c <= TPosMoney::CardCount; ++c)
        if (!money.GetCardSurcharge(c).IsZero() || !money.GetCardTotal(c).IsZero())
            PrintTenderLine(Cards ? Cards->Items(c).Name() : "Card " + std::to_string(c), money.GetCardSurcharge(c),
                            money.GetCardTotal(c));
    for (int c = 1; c <= TPosMoney::CustomCount; ++c) {
        const Currency amount = money.CustomAmt(c);
        if (amount.IsZero()) continue;
        PrintTenderLine(CustomTenders ? CustomTenders->Items(c).Name() : std::string(), Currency(), amount);
        const std::string message = CustomTenders ? P(CustomTenders->Items(c).Message()) : std::string();
        // The tender's message and the rule to write on go to paper; captured output leaves them
        // out.
        if (!IsBlank(message) && !Printer->CaptureList) {
            PrintLine("");
            PrintLine(message);
            PrintLine(std::string(kWidth, '_'));
        }
    }
    PrintTenderLine("Room Charge", money.GetRoomSurcharge(), money.GetRoomTotal());
    PrintTenderLine("Bonus Dollars", Currency(), money.FSAmt());
    PrintTenderLine("Voucher", Currency(), money.VouchAmt());
    PrintTenderLine(StoreSettingText(sidGiveAwayName, "Give Away"), Currency(), money.GiveAwayAmt());

    if (!money.VouchAmt().IsZero() && !g.VoucherNo.empty()) PrintVoucherBalance();

    if (type == "CHG" && Debtors) {
        PrintChargeLine("Chg To  : " + P(Debtors->CustomerName), Docket);
        PrintChargeLine(std::string(10, ' ') + P(Debtors->TradeName), Docket);
        PrintChargeLine("Acc Code: " + P(Debtors->ShortName), Docket);
        PrintChargeLine("Address : " + P(Debtors->Addr1), Docket);
        PrintChargeLine(std::string(10, ' ') + P(Debtors->Addr2), Docket);
        PrintLine("");
    }
    if (money.NetSale() < Currency()) {
        PrintMoneyLine("R E F U N D", true, money.NetSale());
    } else if (money.GetChange() > Currency()) {
        // With a cash-out the change gets the "total" label in normal height; plain change is
        // printed tall.
        if (!money.CashOutAmt().IsZero()) PrintMoneyLine("T O T A L   C H A N G E", true, money.GetChange());
        else PrintMoneyLine("C H A N G E", true, money.GetChange(), true);
    }
    if (type == "LBY") {
        PrintLine("");
        // What is still owed: a layby of 200.00 with a deposit of 50.00 shows 150.00.
        PrintMoneyLine(Upper(layby) + " AMOUNT", true, money.NetSale() - money.Deposit());
        PrintLine("");
        // Where a pickup time is asked for, it replaces the due date, and if none was entered
        // neither is printed.
        if (StoreSetting(sidAskForPickupDT, false)) {
            if (!g.PickupTime.IsEmpty())
                PrintLine(P(StoreSettingText(sidPickupNaming, "Pickup")) + ": " +
                          FormatDateTime("dd/mm/yyyy hh:nn:ss", g.PickupTime));
        } else {
            // A month counts as 30 days, so the default of 3 sets the due date 90 days from now.
            const int months = Store ? Store->GetLaybyMax() : 3;
            PrintLine("Full payment due by -> " +
                      FormatDateTime("dd mmm yyyy", TDateTime(TClock::Now().Value + 30.0 * months)));
        }
    }
    TSell& sale = Sale();
    for (int i = 1; i <= sale.ItemCount(); ++i)
        if (sale.Line(i).WeightKeyed) {
            PrintLine("(#) = Manually Entered Quantity");
            // One explanation is enough, however many weights were keyed in.
            break;
        }
    if (!Printer->CaptureList) PrintMoneyLine("Saved by Offer/Special", false, sale.GetTotalSaved(), true);
}

void TInvoicePrinter::PrintDeptGroupTotals() {
    auto block = [this](const std::vector<std::string>& Totals, bool Groups) {
        // Names and numbers are parallel lists: the index where the number matches the entry's key
        // gives the name. For "3=12.5000" the line shows the name of number 3 and 12.50; a number
        // not in the list prints nothing.
        if (Totals.empty() || !DM) return;
        std::vector<std::string> names, numbers;
        if (Groups) DM->AddGroups(names, &numbers);
        else DM->AddDepartments(names, &numbers);
        PrintLine(kDashes);
        for (const auto& e : Totals) {
            const auto eq = e.find('=');
            Currency amount;
            if (!Currency::TryParse(Trim(e.substr(eq + 1)), amount)) continue;
            const std::string key = e.substr(0, eq);
            for (size_t i = 0; i < numbers.size() && i < names.size(); ++i)
                if (Trim(numbers[i]) == key) {
                    PrintMoneyLine(P(Trim(names[i])), true, amount);
                    break;
                }
        }
    };
    // Departments also print in summary mode, where they stand in for the item lines that were
    // left out.
    if (StoreBool("Options", "Inv Dept", false) || InSummary()) block(DeptTotals, false);
    if (StoreBool("Options", "Inv Group", false)) block(GroupTotals, true);
}

void TInvoicePrinter::PrintShopperDetails() {
    if (!Shopper) return;
    const TPosShopper& s = *Shopper;
    auto field = [this](const std::string& Label, const std::string& Value) {
        // Labels end at column 16, so the values line up. An empty label continues the address
        // under the line before.
        PrintLine(PadLeft(Label + " ", 16) + P(Value));
    };
    field("Customer Code", s.SelectedAccount);
    if (!s.DisplayName.empty()) field("Name", s.DisplayName);
    // The option hides phone and address; customer code, name and the delivery or sequence line do
    // not depend on it.
    if (StoreBool("Options", "PrtFSAddr", true)) {
        if (!s.Phone.empty()) field("Phone", s.Phone);
        if (!s.Addr1.empty()) field("Address", s.Addr1);
        if (!s.Addr2.empty()) field("", s.Addr2);
        if (!s.City.empty()) field("", s.City);
    }
    if (G().SaleType() != "LBY") {
        if (!s.Delivery.empty()) field("", s.Delivery);
    } else {
        // For a layby its sequence number takes the place of the delivery text.
        field("Sequence", std::to_string(G().LaybySeq));
    }
    PrintLine("");
}
