/*
 * Adds up what a terminal took since its last shift Z, one element per drawer, and prints it as a
 * shift X or Z report. GatherShiftData reads the start from the settings, Position turns it into a
 * place in the journal, and each of the three ways of walking it hands its records to Feed, which
 * does the adding. The report prints the drawers in turn and folds them into the first for the
 * summary, so the order of those steps matters. The number and date a Z saves at the end are what
 * the next scan starts from.
 */
#include "bpl/reports/ZelShiftReport.h"

#include <algorithm>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelCashKept.h"
#include "bpl/data/ZelData.h"
#include "bpl/print/ZelPrintReports.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelRecordBlocks.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/zelCards.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/tender/zelCustomTender.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

namespace {

std::string Trimmed(std::string_view s) { return std::string(dbfvalue::Trim(s)); }

std::string TerminalId() { return PosGlobals ? PosGlobals->TerminalID : std::string(); }

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The PRNTPORT description of a drawer, so that the count's lines say which drawer was
// counted; blank for an unnamed drawer or one not on file.
std::string DrawerDescription(const std::string& Drawer) {
    const std::string name = Trimmed(Drawer);
    if (name.empty() || !DM) return {};
    TDMTable& t = DM->tPrntPort;
    const bool opened = !t.Active();
    if (opened) t.Open();
    std::string description;
    try {
        if (t.Locate({"FILENAME"}, {name})) description = Trimmed(t.FieldByName("PORTDESC").AsString());
    } catch (...) {
        if (opened) t.Close();
        throw;
    }
    if (opened) t.Close();
    return description;
}

// A count line's label naming the drawer, within the money line's 28 characters.
std::string CountLabel(const std::string& Label, const std::string& Drawer) {
    return Drawer.empty() ? Label : (Label + " " + Drawer).substr(0, 28);
}

}  // namespace

// The terminal's ID ends each key, so terminals that share settings keep their shifts apart:
// terminal 02 uses zRepLastTr02, zRepLastDt02 and zRepShftNo02.
std::string TShiftScan::KeyLastTrans() { return "zRepLastTr" + TerminalId(); }
std::string TShiftScan::KeyLastDate() { return "zRepLastDt" + TerminalId(); }
std::string TShiftScan::KeyShiftNo() { return "zRepShftNo" + TerminalId(); }

size_t TShiftScan::DrawerIndex(std::vector<std::string>& Names, const TDbfRecord& Record) {
    const int at = Record.Table().FieldIndex("DRAWER");
    if (at < 0) throw EDatabaseError("Field 'DRAWER' not found in " + Record.Table().FileName());
    return DrawerAt(Names, Record, at);
}

// A new drawer goes at the end, so positions already given out keep matching Data: with A and B
// known, C gets 2. The iterator is taken anew from insert, as growing the vector may move its
// elements.
size_t TShiftScan::DrawerAt(std::vector<std::string>& Names, const TDbfRecord& Record, int Column) {
    std::string spare;
    const std::string_view drawer = FieldText(Record, Column, spare);
    auto found = std::find(Names.begin(), Names.end(), drawer);
    if (found == Names.end()) found = Names.insert(Names.end(), std::string(drawer));
    return static_cast<size_t>(found - Names.begin());
}

// Needs POSNUMHD selected, since the search for the shift Z and First both follow the active tag.
// With the Z at record 500 the scan begins at 501, seeking; with no Z saved it begins at record 1.
// A Z that is not found leads to the picked day or, with none picked, to the start of the number
// index.
TShiftScan::TStart TShiftScan::Position(bool TodayAllTerminals) {
    TDMTable& h = DM->tPosHead;
    if (TodayAllTerminals) return TStart{true, 0, false, TClock::Today()};
    if (Trimmed(FromNumber).empty()) return TStart{true, 1, false, {}};
    if (NtxFindKey(h, FromNumber, true)) return TStart{true, h.RecNo() + 1, true, {}};   // after the last shift Z
    // The last shift Z is gone from the journal: from a day the operator picks.
    const TDateTime day = AskDate ? AskDate() : TDateTime();
    if (day.Value != 0.0) return TStart{true, 0, false, DateOf(day)};
    h.First();
    return TStart{false, h.Eof() ? 0u : h.RecNo(), false, {}};
}

namespace {

// The journal's columns the scan reads, in this order.
enum TScanColumn : size_t {
    scTerminal, scStore, scNumber, scType, scTotal, scVouchSold, scDiscount, scCash, scCashOut, scCheque,
    scFsAmount, scVoucher, scCustomA, scCard1, scCustom1 = scCard1 + 6, scDrawer = scCustom1 + 9
};

// The order must match TScanColumn, as Feed uses an enum value directly as a position. CCARD1_AMT
// to CCARD6_AMT fall on 13 to 18, CUSTM1_AMT to CUSTM9_AMT on 19 to 27 and DRAWER on 28; a name
// put in between shifts those after it.
std::vector<std::string> ScanColumnNames() {
    std::vector<std::string> c = {"TERMINAL", "STORNUM", "NUMBER",  "TR_TYPE", "INVTOTAL", "VOUCHSOLD", "DOL_DISC",
                                  "CASH_AMT", "CASHOUT", "CHQ_AMT", "FS_AMT", "VOUCH_AMT", "CUSTMA_AMT"};
    for (int n = 1; n <= 6; ++n) c.push_back("CCARD" + std::to_string(n) + "_AMT");
    for (int n = 1; n <= 9; ++n) c.push_back("CUSTM" + std::to_string(n) + "_AMT");
    c.push_back("DRAWER");
    return c;
}

}  // namespace

// Data and Names are not cleared here: the snapshot fills them with five elements before it calls,
// and a second call on the same scan would add to the first one's amounts.
void TShiftScan::GatherShiftData(const TIndexFunction& IndexFunction, bool TodayAllTerminals) {
    const std::string last = Ini ? Ini->ReadString("Reports", KeyLastTrans(), "") : std::string();
    // The number is searched nine wide, so a saved "12345" is padded on the left. A blank setting
    // stays blank, which Position takes as no earlier shift.
    FromNumber = Trimmed(last).empty() ? last : PadLeft(Trimmed(last), 9);
    ToNumber = FromNumber;
    LastDate = Ini ? Ini->ReadString("Reports", KeyLastDate(), "N/A") : std::string("N/A");
    // read once for the scan's records
    FStore = Trimmed(Store ? Store->GetStoreNumber() : std::string());
    FTerminal = Trimmed(TerminalId());
    TDMTable& h = DM->tPosHead;
    const bool opened = !h.Active();
    if (opened) h.Open();
    const std::string tag = NtxActiveTag(h);
    try {
        static const std::vector<std::string> kNames = ScanColumnNames();
        FColumns.clear();
        for (const std::string& n : kNames) FColumns.push_back(h.FieldIndex(n));
        FCash.emplace(h);
        NtxSelectTag(h, "POSNUMHD");
        const TStart start = Position(TodayAllTerminals);
        FSeeking = start.Seeking;
        auto feed = [&](const TDbfRecord& r) { Feed(IndexFunction, TodayAllTerminals, r); };
        if (!start.Since.IsEmpty()) {
            const int date = h.FieldIndex("INVDATE");
            if (date < 0) throw EDatabaseError("Field 'INVDATE' not found in " + h.FileName());
            std::vector<uint32_t> recs = JournalRecordsDated(h, FormatDateTime("yyyymmdd", start.Since), "");
            // Feed depends on the order: what it passes over follows from the records before, and
            // ToNumber ends as the last number it took.
            std::sort(recs.begin(), recs.end());
            ForEachRecordIn(h, recs, [&](const TDbfRecord& r) {
                if (DateOf(r.AsDateTime(date)).Value >= start.Since.Value) feed(r);
            });
        } else if (start.InRecordOrder) {
            // The rest of the journal read in blocks (was a read per record).
            if (start.From) ForEachRecordFrom(h, start.From, feed);
        } else {
            for (; !h.Eof(); h.Next()) feed(h.CurrentRecord());
        }
    } catch (...) {
        if (opened) h.Close();
        else NtxSelectTag(h, tag);
        throw;
    }
    if (opened) h.Close();
    else NtxSelectTag(h, tag);
}

void TShiftScan::Feed(const TIndexFunction& IndexFunction, bool TodayAllTerminals, const TDbfRecord& r) {
    // A column the store's journal lacks fails when the scan first needs it.
    auto column = [&](size_t Column) {
        const int at = FColumns[Column];
        if (at < 0) throw EDatabaseError("Field '" + ScanColumnNames()[Column] + "' not found in " + r.Table().FileName());
        return at;
    };
    // Texts looked at where they lie (each compared at once: Spare is the next one's too).
    std::string spare;
    auto text = [&](size_t Column) { return dbfvalue::Trim(FieldText(r, column(Column), spare)); };
    auto money = [&](size_t Column) { return MoneyField(r, column(Column)); };
    const bool mine = TodayAllTerminals || text(scTerminal) == FTerminal;
    // While seeking, a Z or X of this terminal moves ToNumber on and is left out of the amounts.
    // The terminal's first other record ends the seeking and falls through to the checks below.
    if (FSeeking) {
        // this terminal's next record, day reports passed over
        if (!mine) return;
        const std::string_view type = text(scType);
        if (type == "Z" || type == "X") {
            ToNumber = r.AsString(column(scNumber));
            return;
        }
        FSeeking = false;
    }
    if (!mine || text(scStore) != FStore) return;
    // by drawer (the shift report's own split): the column found once a scan, not by name
    // at every record
    using TPlain = size_t (*)(std::vector<std::string>&, const TDbfRecord&);
    // target gives a pointer when a plain function of this type is held, and null for a lambda
    // such as the snapshot's. DrawerIndex is thus recognised and replaced by DrawerAt, which gives
    // the same position without looking the column up by name.
    const TPlain* plain = IndexFunction.target<TPlain>();
    const size_t index =
        plain && *plain == &TShiftScan::DrawerIndex ? DrawerAt(Names, r, column(scDrawer)) : IndexFunction(Names, r);
    // Names may just have grown by a drawer, and an index function may also return a position
    // without adding a name, so both enlarge Data. The reference e is taken after that, as resize
    // can move the elements.
    if (Data.size() < Names.size()) Data.resize(Names.size());
    if (index >= Data.size()) Data.resize(index + 1);
    TStatInfo& e = Data[index];
    ToNumber = r.AsString(column(scNumber));

    const std::string type = Upper(std::string(text(scType)));
    const Currency total = money(scTotal);
    // A type not named here ends in the last branch as a sale, so a new kind of record that is no
    // sale needs a branch of its own. A sale with INVTOTAL 50.00, VOUCHSOLD 10.00 and DOL_DISC
    // 5.00 adds 35.00 to the net sales.
    if (type == "PAY") e.A[saDebtorPayments] += total;
    else if (type == "FSD") e.A[saFSDeposits] += total;
    else if (type == "C") e.A[saCancelled] += total;
    else if (type == "DEL") e.A[saVoided] += total;
    // a deleted layby's refund takes its sale back out, as the day's net sales do
    else if (type == "LBR") e.A[saNetSales] -= total;
    // a paid-out or pickup is money out of the drawer, no sale
    else if (type != "PO" && type != "DP") e.A[saNetSales] += total - money(scVouchSold) - money(scDiscount);
    // The drawer's cash as its own figure counts it, whatever the record: paid-outs,
    // pickups and layby refunds take theirs out.
    e.A[saCash] += CashKept(r, *FCash);

    // Every tender as the running totals keep it, whatever the record: a deleted layby's
    // deposit and payments (LBD, LPD) were taken by card or cheque, and its refund gives
    // the shopper dollars back; a charge sale's part paid by card is on the card.
    for (size_t n = 0; n < 6; ++n) e.Amounts[n] += money(scCard1 + n);
    for (size_t n = 0; n < 9; ++n) e.Custom[n] += money(scCustom1 + n);
    // CUSTMA_AMT is the tenth custom tender: it takes index 9, where PrintStatBlock looks for
    // number 10.
    e.Custom[9] += money(scCustomA);
    e.A[saCheque] += money(scCheque);
    e.A[saFSSales] += money(scFsAmount);
    e.A[saCashOut] += money(scCashOut);
    e.A[saVouchers] += money(scVoucher);

    static const char* const kTendered[] = {"LBY", "LPY", "PUR", "DPY", "PAY", "FSD", "CSH", "FSS"};
    if (std::find(std::begin(kTendered), std::end(kTendered), type) != std::end(kTendered)) {
        // a debtor paying an account is no customer of the shift; a part payment's sale
        // counts once, when it ends, as the running totals' customers do
        if (type != "PAY" && type != "DPY") ++e.Count;
    } else if (type == "CHG") {
        // A charge sale shows twice, in Net Sales through the last branch above and again under
        // Charge Sales, so the two must not be added together.
        ++e.Count;
        e.A[saCharge] += total;
    } else if (type == "PO") {
        e.A[saPaidOut] += money(scCash);
    }
    FSeeking = true;
}

// ------------------------------------------------------------------- the shift report

void TShiftReport::PrintShiftAmount(const std::string& Label, Currency Amount) {
    if (!FZeroSkip) FZeroSkip = Ini && Ini->ReadBoolSetting(123);   // Reports.ShiftZeroSkip
    if (Amount.IsZero() && *FZeroSkip) return;
    TPrintReports(FPrinter).PrintMoneyLine(Label, true, Amount);
}

void TShiftReport::PrintStatBlock(const TStatInfo& Info) {
    TPosPrinter::TBatch batch(FPrinter);   // the block's lines reach the files at once
    FPrinter.WriteLn("Number of Cust.          " + PadLeft(std::to_string(Info.Count), 9));
    const std::pair<const char*, size_t> first[] = {{"Net Sales", saNetSales},  {"Cash in Drawer", saCash},
                                                    {"Cheque in Drawer", saCheque}, {"Cashout", saCashOut},
                                                    {"Paid out", saPaidOut},      {"Charge Sales", saCharge}};
    for (const auto& [label, at] : first) PrintShiftAmount(label, Info.A[at]);
    for (int n = 1; n <= 6; ++n) {
        std::string name = Cards ? Trimmed(Cards->Items(n).Name()) : std::string();
        PrintShiftAmount(name.empty() ? "Card " + std::to_string(n) : name, Info.Amounts[static_cast<size_t>(n - 1)]);
    }
    for (int n = 1; n <= 10; ++n) {
        std::string name = CustomTenders ? Trimmed(CustomTenders->Items(n).Name()) : std::string();
        PrintShiftAmount(name.empty() ? "Cust.T. " + std::to_string(n) : name, Info.Custom[static_cast<size_t>(n - 1)]);
    }
    const std::pair<const char*, size_t> last[] = {{"FS Sales", saFSSales},          {"Vouchers Redeemed", saVouchers},
                                                   {"Debtor Payments", saDebtorPayments}, {"FS Deposits", saFSDeposits},
                                                   {"Cancelled Sales", saCancelled}, {"Voided Items", saVoided}};
    for (const auto& [label, at] : last) PrintShiftAmount(label, Info.A[at]);
    batch.End();
}

void TShiftReport::PrintOpenSales() {
    // The store gives the number the parked sales are looked up under. Their values stand beside
    // the shift's figures and are not added to the scan's amounts.
    if (!Links.OpenSaleNames || !Store) return;
    const std::vector<std::string> names = Links.OpenSaleNames();
    if (names.empty()) return;
    FPrinter.WriteLn(std::string(40, '-'));
    Currency total;
    int covers = 0;
    const int park = Store->GetSuspendTableNo();
    for (const std::string& name : names) {
        int c = 0;
        total += DM->GetTableValue(name, park, c);
        if (c > 0) covers += c;
    }
    TPrintReports(FPrinter).PrintMoneyLine(std::to_string(names.size()) + " open sale(s)", true, total);
    if (covers > 0) FPrinter.WriteLn("    with " + std::to_string(covers) + " cover(s)");
}

void TShiftReport::PrintShiftReport() {
    FZeroSkip.reset();
    const bool cashup = Ini && Ini->ReadBoolSetting(137);   // Reports.Cashup
    if (cashup) FPrinter.OpenDrawer();
    int32_t shiftNo = Ini ? Ini->ReadInteger("Reports", TShiftScan::KeyShiftNo(), 0) : 0;

    TShiftScan scan;
    scan.AskDate = Links.AskDate;
    scan.GatherShiftData(TShiftScan::DrawerIndex, false);
    bool counted = false;
    Currency declared, expected;
    std::string countedDrawer;
    if (cashup && !scan.Data.empty()) {
        if (!Links.Cashup || !Links.Cashup(declared)) throw EAbort();
        counted = true;
        // Must be taken before printing, which adds the other drawers into Data[0]. With 300.00
        // and 200.00 expected and 295.00 declared for the first, the variance is -5.00; read
        // afterwards it would be -205.00.
        expected = scan.Data[0].A[saCash];   // the first drawer's own figure
        countedDrawer = DrawerDescription(scan.Names.empty() ? std::string() : scan.Names[0]);
    }
    const std::string output = Store ? Store->GetPrinterOutput(1) : std::string();
    if (output == "Screen" || output == "Both") {
        FPrinter.ClearPreviewFile();
        FPrinter.Echo = true;
    }
    FPrinter.LineBuffer.clear();
    std::string number;
    // Drawn after the scan, and the journal record is written later still, so the report does not
    // count itself. A shift Z saves this number as the start of the next shift.
    DM->GetNextTransNo(true, number);
    FPrinter.ConnectReceiptPrinter();
    FPrinter.SpoolOutput = true;   // one job, as the period reports print
    try {
        FPrinter.PrintReceiptHeader(false);
        const TDateTime now = TClock::Now();
        // The literals are split after the A6 because a hex escape takes in all hex digits that
        // follow it, and the B and its digit would become part of it.
        FPrinter.WriteLn("\r\n\xA6" "B1** SHIFT REPORT **\xA6" "B0\r\n");
        FPrinter.WriteLn("Trans No." + number + "  " + FormatDateTime("dd/mm/yyyy hh:nn", now));
        FPrinter.WriteLn("Clerk   : " + (Clerk ? Clerk->DisplayName() : std::string()));
        FPrinter.WriteLn("TILL    : " + TerminalId());
        FPrinter.WriteLn("STORE   : " + (Store ? Store->GetStoreNumber() : std::string()) + "  " +
                         (PosGlobals ? PosGlobals->StoreIdent : std::string()));
        for (size_t i = 0; i < scan.Data.size(); ++i) {
            const std::string drawer = i < scan.Names.size() ? Trimmed(scan.Names[i]) : std::string();
            FPrinter.WriteLn("");
            FPrinter.WriteLn("DRAWER: " + std::to_string(i) + (drawer.empty() ? " (unnamed)" : ", " + drawer));
            FPrinter.WriteLn("");
            PrintStatBlock(scan.Data[i]);
            // Added once this drawer's own block is out; the first drawer's was printed in round
            // 0. So each block shows its own figures while Data[0] grows into the sum for the
            // summary.
            if (i > 0) AddStatInfo(scan.Data[0], scan.Data[i]);
        }
        if (scan.Data.size() > 1) {
            FPrinter.WriteLn("");
            FPrinter.WriteLn("SUMMARY");
            FPrinter.WriteLn("");
            PrintStatBlock(scan.Data[0]);
        }
        PrintOpenSales();
        if (counted) {
            TPrintReports(FPrinter).PrintMoneyLine(CountLabel("Cash Declared", countedDrawer), true, declared);
            // Declared less expected, so missing cash shows as negative. PrintMoneyLine is called
            // directly, so a variance of zero is printed even when zero amounts are left out.
            TPrintReports(FPrinter).PrintMoneyLine(CountLabel("Cash Variance", countedDrawer), true, declared - expected);
        }
        FPrinter.WriteLn(std::string(40, '-'));
        FPrinter.WriteLn("Report for Trans. " + scan.FromNumber + " " + scan.LastDate + " to " + scan.ToNumber + " " +
                         FormatDateTime("dd/mm/yyyy", now));
        ++shiftNo;
        // A completed count closes the shift without asking. With no count, because cash-up is off
        // or there was nothing to count, the operator's answer decides, and without PosGlobals the
        // report is an X.
        const bool close = counted || (PosGlobals && PosGlobals->MessageYesNo("Clear the Sales Journal?", "Are you Sure?"));
        DM->AppendRecord(DM->tPosHead, {"STORNUM", "TERMINAL", "NUMBER", "CLERK", "INVDATE", "TRN_TIME", "TR_TYPE"},
                         {Store ? Store->GetStoreNumber() : std::string(), TerminalId(), number,
                          Clerk ? Clerk->ClerkNumber() : std::string(), DateOf(now), FormatTime(now),
                          std::string(close ? "SHZ" : "SHX")});
        // Comes after the SHZ record is in the journal, because the next scan searches for this
        // number there. If the append throws, the keys still name the earlier Z and the shift
        // stays open. An X leaves them alone, so the next report covers the same records again.
        if (close && Ini) {
            Ini->WriteString("Reports", TShiftScan::KeyLastTrans(), number);
            Ini->WriteString("Reports", TShiftScan::KeyLastDate(), FormatDateTime("dd/mm/yyyy", now));
        }
        if (!close) FPrinter.WriteLn("X Report");
        if (Ini) Ini->WriteInteger("Reports", TShiftScan::KeyShiftNo(), shiftNo);
        FPrinter.WriteLn("----------------------------------------\r\n\r\n\r\n");
        FPrinter.PrintReceiptEnd();
        FPrinter.OpenDrawer();
    } catch (...) {
        FPrinter.Echo = false;
        FPrinter.DisconnectReceiptPrinter(1);
        throw;
    }
    FPrinter.Echo = false;
    FPrinter.DisconnectReceiptPrinter(1);
}
