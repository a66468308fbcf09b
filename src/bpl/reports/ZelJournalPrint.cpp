// Reprints of a recorded transaction: the sale (or its event docket), the layby it paid
// into and the debtor's payment receipt, each under the clerk who took it.
#include <optional>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintReports.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/posting/ZelPartPay.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/tender/ZelPayout.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

std::string Text(TDbfTable& T, const char* Field) { return T.FieldByName(Field).AsString(); }

std::string Upper(std::string S) {
    // The cast matters: toupper is undefined for a negative char, which a letter above 127 can be.
    for (char& c : S) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return S;
}

// The record's clerk signed on for the reprint and the one before put back afterwards; a
// clerk that is gone is only logged and the current one stays.
class TClerkSwitch {
public:
    // The current number is kept before Switch runs, because afterwards Clerk already answers with
    // the record's clerk.
    explicit TClerkSwitch(const std::string& Number) : FKept(Clerk ? Clerk->ClerkNumber() : std::string()) {
        Switch(Number, "EJournal.CM_PrintClick - Old Clerk not found");
    }
    ~TClerkSwitch() {
        // An exception leaving a destructor would end the program, so a failed switch back is
        // logged and dropped.
        try {
            Switch(FKept, "EJournal.CM_PrintClick - New Clerk not found");
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("EJournal.CM_PrintClick - ") + e.what());
        }
    }
    TClerkSwitch(const TClerkSwitch&) = delete;
    TClerkSwitch& operator=(const TClerkSwitch&) = delete;

private:
    void Switch(const std::string& Number, const char* Missing) {
        // Without a clerk object, with a blank number or with the clerk already signed on there is
        // nothing to switch, so a record without a clerk prints under the current one.
        if (!Clerk || CalcTrim(Number).empty() || CalcTrim(Number) == CalcTrim(Clerk->ClerkNumber())) return;
        const std::string before = Clerk->ClerkNumber();
        try {
            Clerk->SetClerk(Number);
        } catch (const EClerk&) {
            TDM::BugTrack(Missing);
            Clerk->SetClerk(before);   // a failed switch signs off: the clerk before comes back
        }
    }
    std::string FKept;
};

TPosGlobals& G() {
    // Checks three globals though it returns one: the reprints use SaleMoney and CurrentSale
    // without testing them again.
    ZelAssert(PosGlobals != nullptr && SaleMoney != nullptr && CurrentSale != nullptr, "the global state is not made",
              "ZelJournal");
    return *PosGlobals;
}

// The warranty rows of the sale (by ORDERNO, else NUMBER) onto the first line of each
// row's product whose warranty texts are still blank.
void LoadWarranties(TDbfTable& Head) {
    if (!DM) return;
    // The same key serves the search and the loop's end test, so an order's warranties are found
    // by the order and not by the sale number.
    std::string key = Text(Head, "ORDERNO");
    if (CalcTrim(key).empty()) key = Text(Head, "NUMBER");
    TDMTable& serials = DM->tSerials;
    TTableOnTag on(serials, "SERINNUM");
    if (!NtxFindKey(serials, key, true)) return;
    // Relies on the tag keeping the rows of one INV_NUM together: the walk stops at the first row
    // of another number.
    for (; !serials.Eof() && CalcTrim(Text(serials, "INV_NUM")) == CalcTrim(key); serials.Next()) {
        const std::string code = CalcTrim(Text(serials, "PRODCODE"));
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
            TSellItem& line = CurrentSale->Line(i);
            if (CalcTrim(line.CODE) != code || !line.W_USER1.empty() || !line.W_USER2.empty() || !line.W_PERIOD.empty())
                continue;
            line.W_USER1 = CalcTrim(Text(serials, "USERDEF1"));
            line.W_USER2 = CalcTrim(Text(serials, "USERDEF2"));
            line.W_PERIOD = CalcTrim(Text(serials, "PERIOD"));
            break;
        }
    }
}

// The event docket of a paid-out, no-sale, cancelled sale or deleted line, as a reprint.
void ReprintDocket(TDbfTable& Head, int Kind) {
    TPayout docket;
    docket.Kind = Kind;
    docket.AddReason(CalcTrim(Text(Head, "COMMENT")));
    docket.Name = CalcTrim(Text(Head, "NAME"));
    docket.Phone = CalcTrim(Text(Head, "PHONE"));
    // For a cancelled sale or deleted line the docket keeps its default amount, as CASH_AMT is
    // read just for the two kinds that concern the drawer.
    if (Kind == PayoutKind::PaidOut || Kind == PayoutKind::NoSale) docket.Amount = Head.FieldByName("CASH_AMT").AsCurrency();
    docket.Row = 1;
    // The reason can be asked for once it has been added and its row chosen, so this stays behind
    // both.
    PosGlobals->Reason = docket.SelectedReason();
    docket.PrintDocket(true);
}

}  // namespace

// Rebuilds the recorded sale in the global SaleMoney and CurrentSale and prints from there, so
// whatever sale those held before is lost. The header and lines come first, then part payments,
// discount ratio and warranties, since the later steps work on the loaded sale.
void TfJournal::ReprintSale(TDbfTable& Head, TDbfTable& Lines, bool AskPrinter) {
    TPosGlobals& g = G();
    SaleMoney->Clear();
    CurrentSale->Clear();
    // Lives until the function returns, so the early returns below also put the clerk back.
    TClerkSwitch clerk(Text(Head, "CLERK"));
    LoadSaleHeader(Head);
    LoadSaleLines(Lines, 0);
    if (CurrentSale->PartPayCount > 0) {
        // A part-paid sale's record holds what it took when it ended; its part-payment rows
        // are every tender it was paid with, as its receipt showed them.
        SaleMoney->ClearTenders();
        SaleMoney->SetCashOutAmt(Currency());
        ApplyPartPays(*CurrentSale, 1, -1, TPartPayKinds::Tenders);
        // The surcharge is asked for after the part payments are in. INVTOTAL includes it, the
        // total due does not: 102.00 with a surcharge of 2.00 leaves 100.00 due.
        SaleMoney->SetTotalDue(Head.FieldByName("INVTOTAL").AsCurrency() - SaleMoney->GetCardSurchargeTotal());
    }
    SaleMoney->CalcDiscountRatio();
    g.RefField = {Text(Head, "USERDEF1"), Text(Head, "CARRIER"), Text(Head, "CARDOCKET")};
    g.OrderNo = Text(Head, "ORDERNO");
    LoadWarranties(Head);
    const std::string type = Upper(CalcTrim(Text(Head, "TR_TYPE")));
    // Record types that were never a sale receipt. They print a docket and return before the
    // printer is fetched.
    const std::map<std::string, int> dockets = {{"PO", PayoutKind::PaidOut},
                                                {"NS", PayoutKind::NoSale},
                                                {"C", PayoutKind::CancelledSale},
                                                {"DEL", PayoutKind::DeletedItem}};
    if (const auto docket = dockets.find(type); docket != dockets.end()) {
        ReprintDocket(Head, docket->second);
        return;
    }
    TPosPrinter* printer = g.GetPosPrinter();
    if (!printer) return;
    // AskPrinter leaves the way of reprinting to the printer object; otherwise the receipt is
    // printed directly.
    if (AskPrinter) printer->ReprintJournalSale(Text(Head, "NUMBER"));
    else printer->PrintSale(Text(Head, "NUMBER"), 0, 1, 1);
}

// Chooses the reprint by record type, ignoring case and blanks. False means that the type has no
// reprint; true means that one was started, even if it ended in a message such as a layby not
// found.
bool TfJournal::ReprintTransaction(TDbfTable& Head, TDbfTable& Lines) {
    const std::string type = Upper(CalcTrim(Text(Head, "TR_TYPE")));
    if (type == "FSD") return false;
    if (type == "LBR" || type == "LPY" || type == "LPD") ReprintLayby(Head);
    else if (type == "PAY") ReprintDebtorPayment(Head);
    else ReprintSale(Head, Lines, false);
    return true;
}

// Combines two sources: the number, time, surcharge and tenders come from the journal record, the
// goods from the sale that opened the layby.
void TfJournal::ReprintLayby(TDbfTable& Head) {
    TPosGlobals& g = G();
    ZelAssert(DM != nullptr, "the data module is not made", "ZelJournal");
    TClerkSwitch clerk(Text(Head, "CLERK"));
    TDMTable& lay = DM->tLaybyHead;
    TTableOnTag layOn(lay, "LYBNUMHD");
    // The layby table has to stay on the record found here, because its NUMBER selects the goods
    // lines further down.
    if (!NtxFindKey(lay, Text(Head, "LAYBY_ACC"), true) || lay.Eof()) {
        g.MessageOk("Could not find the selected layby! Is it already deleted?", "Sorry!");
        return;
    }
    const std::string customer = CalcTrim(Text(Head, "CUSTOMER"));
    if (Shopper) Shopper->SelectAccount(customer);
    g.SetTransNum(Text(Head, "NUMBER"));
    // Date and time are stored apart and added as days: 18:00 adds 0.75 to the day's whole number.
    g.SetWhen(TDateTime(Head.FieldByName("INVDATE").AsDateTime().Value + ParseTrnTime(Text(Head, "TRN_TIME")).Value));
    g.SetSurchAmt(Head.FieldByName("SURCH_AMT").AsCurrency());
    g.SetSaleType(CalcTrim(Text(Head, "TR_TYPE")));
    LoadSaleTenders(Head);
    TPosPrinter* printer = g.GetPosPrinter();
    if (!printer) return;
    // the layby sale's own rows
    TDMTable& lines = DM->tPosLine;
    TTableOnTag linesOn(lines, "POSNUMLN");
    // Taken from the layby and not from Head, whose number belongs to the payment being reprinted.
    const std::string number = Text(lay, "NUMBER");
    // The same number at both ends limits the shared line table to one sale. The range is cleared
    // after printing and also on an exception, or later users of the table would see just these
    // rows.
    NtxSetRange(lines, number, number);
    try {
        TPrintReports(*printer).ReprintSaleTo(1, true, lines);
    } catch (...) {
        NtxClearRange(lines);
        throw;
    }
    NtxClearRange(lines);
}

// Prints the receipt of a debtor's payment from its record. False means an unknown debtor, no
// printer or a receipt the printer reported as failed.
bool TfJournal::ReprintDebtorPayment(TDbfTable& Head, int Copies, bool AsReprint, bool AsRecorded) {
    TPosGlobals& g = G();
    const std::string account = CalcTrim(Text(Head, "DEBTOR_ACC"));
    std::optional<TPosPrinter::TRecordedCustomer> recorded;
    if (!SelectDebtor(account)) {
        if (!AsRecorded) {
            g.MessageOk("Debtor " + account + " not found", "POS");
            return false;
        }
        // With AsRecorded a debtor that can't be selected does not stop the receipt: the account
        // and name stored in the record stand in.
        recorded = TPosPrinter::TRecordedCustomer{account, CalcTrim(Text(Head, "CUSTOMER"))};
    }
    TClerkSwitch clerk(Text(Head, "CLERK"));
    SaleMoney->Clear();
    LoadSaleTenders(Head);
    g.SetTransNum(Text(Head, "NUMBER"));
    g.SetWhen(TDateTime(Head.FieldByName("INVDATE").AsDateTime().Value + ParseTrnTime(Text(Head, "TRN_TIME")).Value));
    TPosPrinter* printer = g.GetPosPrinter();
    // The pointer refers to the local optional, which lives until the call is over; null leaves
    // the printer with the debtor selected above.
    return printer && printer->PrintPaymentReceipt(Copies, false, AsReprint, false, recorded ? &*recorded : nullptr);
}
