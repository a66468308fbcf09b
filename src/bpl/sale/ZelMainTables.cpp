// The table side of the sale controller: parking the sale on the store server (suspend),
// opening a parked sale or table (resume), clearing a table, naming and parking a general
// retail sale, kitchen dockets of a table, and the sales screen's suspend/resume key.
//
// Every text that goes into a TABLE request (sale names, shopper and debtor names, the
// values of the suspended lines) passes the request-field check: a name holding 0xA6, CR
// or LF is refused where it is entered, a line value before the request is built.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/shell/FailureText.h"
#include "bpl/print/ZelKitchen.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelMainUtil.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

std::string StoreNo() { return Store ? Store->GetStoreNumber() : std::string(); }
int SuspendNo() { return Store ? Store->GetSuspendTableNo() : 0; }
int Industry() { return Store ? Store->GetIndustry() : indGeneralRetail; }
bool TableService() { return Store && Store->IsTableService(); }
std::string SaleID() { return PosGlobals ? PosGlobals->SaleID() : std::string(); }
void SetSaleID(const std::string& id) {
    if (PosGlobals) PosGlobals->SetSaleID(id);
}

bool AreaBool(const char* key) {
    if (!Ini || !PosGlobals) return false;
    return Ini->ReadBool("Area." + PosGlobals->AreaName, key, false);
}

std::string Money2(Currency v) { return v.ToString(2); }

// The number in its shortest decimal text ("46370", "4.25").
std::string NumberText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The values of the current record joined by 0xA6 in field order: null empty, dates as
// the serial day number, logicals True/False, numbers with the field's decimals.
std::string RecordLine(TDbfTable& t) {
    std::string line;
    const auto defs = t.FieldDefs();
    for (size_t i = 0; i < defs.size(); ++i) {
        if (i) line += '\xA6';
        TDbfField& f = t.FieldByName(defs[i].Name);
        if (f.IsNull()) continue;
        std::string v;
        switch (defs[i].Type) {
        case 'D': v = NumberText(static_cast<double>(f.AsDateTime().Days())); break;
        case 'L': v = f.AsBoolean() ? "True" : "False"; break;
        case 'N':
        case 'F': {
            Currency c;
            v = SaleTrim(f.AsString());
            if (defs[i].Decimals > 0 && Currency::TryParse(v, c)) v = ShortDecimal(c);
            break;
        }
        default: v = f.AsString(); break;
        }
        CheckRequestField(v);
        line += v;
    }
    return line;
}

} // namespace

void TPosMain::BuildSuspendMessage() {
    const std::string source = ResolveFileName(PosGlobals->DataPath(), "SUSP_" + StoreNo() + ".DBF");
    SaveSaleToLocalSuspend(*CurrentSale, source);
    TDbfTable t;
    t.SetDatabaseName(TerminalDir());
    t.SetTableName("SUSPEND.DBF");
    t.SetTranslateASCII(true);
    t.SetReadOnly(true);
    t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next()) FQuery.AddTx(RecordLine(t));
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
}

void TPosMain::BuildPark() {
    FQuery.Clear();
    const std::string changed = FormatDateTime("yyyy-mm-dd hh:nn:ss", CurrentSale->LastChange());
    FQuery.AddTxFmt(FBistroTab ? "TABLE\xA6%s\xA6" "BISTRO\xA6" "ADD\xA6%s\xA6%s\xA6%d" : "TABLE\xA6%s\xA6SUSPEND\xA6%s\xA6%s\xA6%d",
                    {StoreNo(), SaleID(), changed, static_cast<int64_t>(SuspendNo())});
    BuildSuspendMessage();
}

namespace {

// A value of a parked line as its field type compares: dates as yyyymmdd (the terminal
// sends the day number; a server may answer with that, yyyymmdd or dd/mm/yyyy), numbers by
// value, logicals by truth, text without its padding. Nothing for a date in no such form.
std::optional<std::string> ParkedValue(const std::string& Value, char Type) {
    const std::string v = SaleTrim(Value);
    Currency c;
    switch (Type) {
    case 'D': {
        if (v.empty()) return v;
        TDateTime d;
        const bool digits = v.find_first_not_of("0123456789") == std::string::npos;
        if (digits && v.size() <= 7) return DateToDbf(v == "0" ? EncodeDate(1899, 12, 30) : TDateTime(std::stod(v)));
        if (digits && v.size() == 8 && TryDbfToDate(v, d)) return v;
        if (v.find('/') != std::string::npos && TryParseShortDate(v, d)) return DateToDbf(d);
        return std::nullopt;
    }
    case 'N':
    case 'F': return Currency::TryParse(v, c) ? c.ToString(4) : v;
    case 'L': return !v.empty() && std::string("TtYy").find(v[0]) != std::string::npos ? "T" : "F";
    default: return v;
    }
}

enum class THolds { Yes, No, CannotTell };

// Whether the lines of a table's DATA block are those a park sent: all of them for a
// suspend, a run of them for what a tab added.
THolds HoldsParkedLines(TRxTx& Reply, const std::vector<std::string>& Sent, bool Tab) {
    if (Reply.FindLine("DATA") < 0) return THolds::No;
    std::vector<char> types;
    for (const auto& d : ZelProtocol::SplitFields(Reply.NextLine())) {
        const size_t semi = d.find(';');
        const char type = semi != std::string::npos && semi + 1 < d.size() ? d[semi + 1] : 'C';
        types.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(type))));
    }
    bool unreadable = false;
    auto values = [&](const std::string& line, std::vector<std::string>& out) {
        auto f = ZelProtocol::SplitFields(line);
        if (f.size() != types.size()) return false;
        std::string joined;
        for (size_t i = 0; i < f.size(); ++i) {
            const auto v = ParkedValue(f[i], types[i]);
            unreadable = unreadable || !v;
            joined += v.value_or(f[i]) + '\xA6';
        }
        out.push_back(joined);
        return true;
    };
    std::vector<std::string> held, mine;
    for (std::string line = Reply.NextLine(); !line.empty() && line.rfind("\xA6" "DATA", 0) != 0; line = Reply.NextLine())
        if (!values(line, held)) return THolds::No;
    for (const auto& line : Sent)
        if (!values(line, mine)) return THolds::No;
    const bool holds = Tab ? std::search(held.begin(), held.end(), mine.begin(), mine.end()) != held.end() : held == mine;
    if (holds) return THolds::Yes;
    return unreadable ? THolds::CannotTell : THolds::No;
}

} // namespace

// Asked after a park that got no answer. The table is locked to the terminal that resumed it
// until its park arrives: still this terminal's, the park did not arrive (Held); otherwise it
// did, or the table was released or cleared since, and its lines tell which (Parked or
// Elsewhere). NoAnswer when the server cannot be asked.
TPosMain::TParkResult TPosMain::ReadBackPark(std::string& Holder) {
    const std::string& id = FUnansweredPark.Id;
    TRxTx all;
    all.AddTxFmt("TABLE\xA6%s\xA6" "ALL\xA6%d", {StoreNo(), static_cast<int64_t>(SuspendNo())});
    if (!PosGlobals->SendQuery(all, 3)) return TParkResult::NoAnswer;
    Holder.clear();
    if (all.FindLine("DATA") >= 0)
        for (std::string line = all.NextLine(); !line.empty() && line.rfind("\xA6" "DATA", 0) != 0; line = all.NextLine()) {
            const auto f = ZelProtocol::SplitFields(line);
            if (f.size() < 2 || SaleTrim(f[1]) != id) continue;
            if (f.size() >= 7) Holder = SaleTrim(f[6]);
            if (!Holder.empty() && Holder == SaleTrim(PosGlobals->TerminalID)) return TParkResult::Held;
            break;
        }
    TRxTx preview;
    preview.AddTxFmt("TABLE\xA6%s\xA6PREVIEW\xA6%s\xA6%d", {StoreNo(), id, static_cast<int64_t>(SuspendNo())});
    if (!PosGlobals->SendQuery(preview, 3))
        return preview.Answered ? TParkResult::Elsewhere : TParkResult::NoAnswer;
    switch (HoldsParkedLines(preview, FUnansweredPark.Lines, FUnansweredPark.Tab)) {
    case THolds::Yes: return TParkResult::Parked;
    case THolds::CannotTell: return TParkResult::Unknown;
    default: return TParkResult::Elsewhere;
    }
}

// A park whose reply is lost is never sent again blindly: the server is asked first, and the
// park goes again only while the table is still locked to this terminal, so a table another
// terminal has opened since keeps its lines.
TPosMain::TParkResult TPosMain::ParkSale(std::string& Holder) {
    bool notified = false;
    for (int sends = 0;;) {
        if (FUnansweredPark.Id == SaleID()) {
            const TParkResult r = ReadBackPark(Holder);
            if (r == TParkResult::NoAnswer) return r;
            const std::vector<std::string> sent = std::move(FUnansweredPark.Lines);
            FUnansweredPark = {};
            if (r == TParkResult::Elsewhere || r == TParkResult::Unknown) return r;
            BuildPark();
            // Taken as first sent: lines changed on the screen since can no longer follow.
            if (r == TParkResult::Parked)
                return std::equal(FQuery.Tx.begin() + 1, FQuery.Tx.end(), sent.begin(), sent.end()) ? r
                                                                                                   : TParkResult::Elsewhere;
            if (sends == 2) return TParkResult::Held;
        } else {
            BuildPark();
        }
        if (!notified && OnSuspend) OnSuspend();
        notified = true;
        ++sends;
        if (PosGlobals->SendQuery(FQuery, 3)) return TParkResult::Parked;
        if (!FQuery.OutcomeUnknown()) return TParkResult::Refused;
        FUnansweredPark = {SaleID(), FBistroTab, std::vector<std::string>(FQuery.Tx.begin() + 1, FQuery.Tx.end())};
        GlobalsBugTrack("The park of " + SaleID() + " got no answer: the server is asked what it holds");
    }
}

bool TPosMain::SuspendTable(bool SendKitchen) {
    const std::string id = SaleID();
    if (id.empty() || id == "OTC") return true;
    TableLog({"Table closed", id, Money2(CurrentSale->TotalLineTotals(false))});
    if (CurrentSale->ItemCount() == 0) SetTableStatus(".");
    std::string holder;
    const TParkResult r = ParkSale(holder);
    switch (r) {
    case TParkResult::Parked: break;
    case TParkResult::NoAnswer:
        PosGlobals->MessageOk("The store server did not answer, so it is not known whether the sale was parked. It "
                              "stays on the screen; parking it again first asks the server what the table holds.",
                              "Suspend");
        return false;
    case TParkResult::Unknown:
    case TParkResult::Elsewhere:
        // Sending it again would overwrite the table; the clerk decides what the table lacks.
        PosGlobals->MessageOk(
            (r == TParkResult::Unknown ? "The store server's copy of table " + id +
                                             " could not be compared with this sale, so it cannot be told whether "
                                             "the sale was parked"
                                       : "Table " + id + " now holds other lines than this sale") +
                (holder.empty() ? std::string() : " (the table is open at terminal " + holder + ")") +
                ". So that nothing on the table is overwritten, this sale was not sent again: it "
                "stays on the screen without the table. Check the table's bill, then add what is "
                "missing to it or cancel this sale.",
            "Suspend");
        GlobalsBugTrack("The park of " + id + " was not sent again: " +
                        (r == TParkResult::Unknown ? "the table's lines could not be read" : "the table holds other lines"));
        TableLog({"Park not sent again", id, holder});
        FBistroTab = false;
        if (TableService()) {
            SetSaleID("OTC");
            PosGlobals->AreaName = "OTC";
        } else {
            SetSaleID("");
        }
        return false;
    default:
        // The server still holds the earlier version: the sale stays on the screen and
        // the kitchen gets nothing yet.
        PosGlobals->MessageOk("The sale was not parked, so it stays on the screen.\r\n" +
                                  mainutil::StatusText(FQuery.GetStat().empty() ? LastServerStatus() : FQuery.GetStat()),
                              "Suspend");
        return false;
    }
    if (SendKitchen) {
        std::vector<Currency> sent;
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) sent.push_back(CurrentSale->Line(i).KPQTY);
        SendKitchenOrders(true);
        bool changed = static_cast<size_t>(CurrentSale->ItemCount()) != sent.size();
        for (int i = 1; !changed && i <= CurrentSale->ItemCount(); ++i) changed = CurrentSale->Line(i).KPQTY != sent[i - 1];
        // The parked lines learn what the kitchen now has (a tab's lines were added once).
        // Only the terminal holding a table parks it, so the table is taken again first.
        if (changed && !FBistroTab) {
            TRxTx lock;
            lock.AddTxFmt("TABLE\xA6%s\xA6RESUME\xA6%s\xA6%d\xA6%s",
                          {StoreNo(), id, static_cast<int64_t>(SuspendNo()), PosGlobals->TerminalID});
            if (!PosGlobals->SendQuery(lock, 3) || ParkSale(holder) != TParkResult::Parked)
                GlobalsBugTrack("The kitchen quantities of table " + id + " were not stored: " + LastServerStatus());
        }
    }
    SetSaleID("");
    ResetForNewSale();
    return true;
}

namespace {

// "yyyy-mm-dd hh:nn[:ss]" of a resume reply; false when it is not one.
bool ParseResumeTime(const std::string& text, TDateTime& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::string t = SaleTrim(text);
    int n = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
    if (n < 5 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
    try {
        out = EncodeDateTime(y, mo, d, h, mi, s);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

bool TPosMain::ResumeTable(bool AskPrompts, bool AskSeatArg) {
    Require(bool(OnGetFrequentShopper), "OnGetFrequentShopper");
    auto shopperPrompt = [this] {
        const bool autoShow = LIni && LIni->ReadIntSetting(171) == 1;
        if ((autoShow || AreaBool("FS")) && OnGetFrequentShopper().empty()) NewFreqShopper();
    };
    auto tablePrompts = [&](bool shopperAsked) {
        if (!AskPrompts) return;
        if (OnGetCovers && PosGlobals->Covers == 0 && TableService() && AreaBool("GetCovers")) {
            const int covers = OnGetCovers();
            PosGlobals->SetCovers(covers);
            PosGlobals->TxFmt("TABLE\xA6%s\xA6" "COVERS\xA6SET\xA6%s\xA6%d", {StoreNo(), SaleID(), static_cast<int64_t>(covers)}, 3, true);
        }
        if (!shopperAsked) shopperPrompt();
        if (PosGlobals->TableAction != 1 && PosGlobals->TableAction != 8) AskSeat(AskSeatArg);
    };

    const std::string id = SaleID();
    if (id == "OTC") {
        shopperPrompt();
        tablePrompts(true);
        GetHappyHour();
        return true;
    }
    FQuery.Clear();
    FQuery.AddTxFmt("TABLE\xA6%s\xA6RESUME\xA6%s\xA6%d\xA6%s", {StoreNo(), id, static_cast<int64_t>(SuspendNo()), PosGlobals->TerminalID});
    if (!PosGlobals->SendQuery(FQuery, 3)) {
        // Every refusal shows why the server said no (or that it did not answer).
        std::string text = Industry() == indClerkInterrupt ? "Clerk open on other terminal" : "Sale open on other terminal";
        const std::string why = mainutil::StatusText(FQuery.GetStat().empty() ? LastServerStatus() : FQuery.GetStat());
        if (!why.empty()) text += "\r\n" + why;
        PosGlobals->MessageOk(text, "Cannot resume sale");
        SetSaleID("");
        return false;
    }
    bool hasLines = false;
    try {
        ZelAssert(DM != nullptr, "DM", kUnit);
        hasLines = DM->LoadReplyIntoTable(FQuery, DM->tLocalSuspend);
    } catch (const EPosError& e) {
        // The reply could not rebuild the sale: say so rather than blame another terminal.
        PosGlobals->MessageOk("The sale could not be opened from the store server's reply: " +
                                  FailureReason(e, "The sale could not be opened"),
                              "Cannot resume sale");
        SetSaleID("");
        return false;
    }
    const std::string resume = FQuery.GetValue("RESUME");
    if (resume.empty()) {
        PosGlobals->MessageOk("The server's reply did not open the sale.", "Cannot resume sale");
        return false;
    }
    // opened again here: an earlier park's question is answered by what the table holds now
    if (FUnansweredPark.Id == id) FUnansweredPark = {};
    const size_t sep = resume.find('\xA6');
    TDateTime changed = TClock::Now();
    if (sep != std::string::npos) ParseResumeTime(resume.substr(sep + 1), changed);
    ResetForNewSale();
    // Without a DATA block the local table still holds an older sale: nothing to load.
    if (hasLines && !(FBistroTab && !FLoadFullTab)) LoadSuspendedSale(false);
    CurrentSale->SetLastChange(changed);
    const std::string error = FQuery.GetValue("ERROR");
    if (!SaleTrim(error).empty()) {
        PosGlobals->BugTrack("Resume " + id + ": " + error);
        PosGlobals->MessageOk("Please verify that all items are present on the bill.", "Check the bill");
    }
    tablePrompts(false);
    GetHappyHour();
    TableLog({"Table opened", id, Money2(CurrentSale->TotalLineTotals(false))});
    return true;
}

void TPosMain::LoadSuspendedSale(bool KeepLines) {
    const bool wasNegative = SaleMoney && SaleMoney->CalcTotal() < Currency();
    FLoading = true;
    try {
        if (!KeepLines) CurrentSale->ClearItems();
        LoadSaleFromLocalSuspend(*CurrentSale, KeepLines, true);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
    if (wasNegative) {
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) CurrentSale->Line(i).Negate();
        PosGlobals->SetRefund(true);
        if (FRefundLabel) FRefundLabel(true);
        if (FTotalLabel) FTotalLabel(false);
    }
    RefreshGrid();
    FocusGrid(true);
}

void TPosMain::ClearTable() {
    const std::string id = SaleID();
    if (id.empty()) return;
    const bool otc = id == "OTC";
    if (!otc) SetTableStatus(".");
    TableLog({"Cleared table", id, Money2(SaleMoney ? SaleMoney->NetSale() : Currency())});
    if (!otc) {
        if (!PosGlobals->TxFmt("TABLE\xA6%s\xA6" "CLEAR\xA6%s\xA6%d", {StoreNo(), id, static_cast<int64_t>(SuspendNo())}, 3, true)) {
            TableLog({"Clear table", id, "Failed"});
            return;
        }
        const std::string status = Links.GetTableStatus ? Links.GetTableStatus(id) : std::string(" ");
        TableLog({"Table status", id, "'" + status + "'"});
    }
    if (Industry() == indGeneralRetail)
        PosGlobals->TxFmt("TABLE\xA6%s\xA6" "DELETE\xA6%s\xA6%d", {StoreNo(), id, static_cast<int64_t>(SuspendNo())}, 3, true);
    if (TableService()) {
        SetSaleID("OTC");
        PosGlobals->AreaName = "OTC";
    } else {
        SetSaleID("");
        PosGlobals->AreaName.clear();
    }
    ResetForNewSale();
}

void TPosMain::SetTableStatus(const std::string& Text) {
    if (!TableService() || SaleID() == "OTC" || SaleID().empty()) return;
    if (!IsSafeRequestField(Text)) {
        PosGlobals->BugTrack("Table status of " + SaleID() + " not sent: the text holds a field or line break");
        return;
    }
    PosGlobals->TxFmt("TABLE\xA6%s\xA6SET\xA6%s\xA6" "0\xA6\xA6\xA6\xA6\xA6%s\xA6\xA6\xA6\xA6\xA6", {StoreNo(), SaleID(), Text}, 3, true);
}

// A table keeps its lines as sold: the refund's negated lines and money turn back. Before
// the kitchen dockets only the mode goes off: the lines keep their signs, so that a refund
// rung up is still tendered as one.
void TPosMain::SwitchRefundOff(bool KeepLines) {
    if (Calc && !KeepLines)
        Calc->ToggleRefund();
    else
        PosGlobals->SetRefund(false);
    if (FRefundLabel) FRefundLabel(false);
    if (FTotalLabel) FTotalLabel(true);
}

bool TPosMain::SaveTable(const std::string& Caller) {
    struct TDepth {
        int& d;
        explicit TDepth(int& x) : d(x) { ++d; }
        ~TDepth() { --d; }
    } depth(FSaveTableDepth);
    if (FSaveTableDepth > 1) {
        GlobalsBugTrack("TPosMain.SaveTable - Re-entrancy problem : " + Caller);
        return false;
    }
    return SaveSaleToTable();
}

bool TPosMain::SaveSaleToTable() {
    Require(bool(OnGetFrequentShopper), "OnGetFrequentShopper");
    Require(bool(OnSetFrequentShopper), "OnSetFrequentShopper");
    Require(bool(OnTableArrayResume), "OnTableArrayResume");
    if (SaleTrim(SaleID()).empty()) return true;
    if (PosGlobals->Refund()) SwitchRefundOff();
    if (SaleID() == "OTC") {
        if (CurrentSale->ItemCount() == 0 ||
            !PosGlobals->MessageYesNo("Incomplete Sale - What Now?\r\n\r\nSave the current sale to a table?", "Incomplete Sale - What Now?"))
            return false;
        FQuery.Clear();
        BuildSuspendMessage();
        const std::string local = ResolveFileName(TerminalDir(), "SUSPEND.DBF");
        const std::string otc = JoinPath(TerminalDir(), "otcsusp.dbf");
        std::filesystem::copy_file(local, otc, std::filesystem::copy_options::overwrite_existing);
        while (SaleID() == "OTC" || SaleID().empty()) {
            const std::string shopper = OnGetFrequentShopper();
            const std::string table = OnTableArrayResume(true);
            if (SaleTrim(table).empty()) {
                // Nothing picked: the sale stays over the counter instead of asking forever.
                SetSaleID("OTC");
                std::filesystem::remove(otc);
                return false;
            }
            SetSaleID(table);
            if (!ResumeTable()) {
                SetSaleID("");
                continue;
            }
            std::filesystem::remove(ResolveFileName(TerminalDir(), "SUSPEND.DBF"));
            std::filesystem::rename(otc, JoinPath(TerminalDir(), "SUSPEND.DBF"));
            LoadSuspendedSale(true);
            if (!shopper.empty()) OnSetFrequentShopper(shopper);
        }
    }
    return SuspendTable(!(Ini && Ini->ReadBoolSetting(195)));
}

void TPosMain::SendKitchenOrders(bool PrintCopy) {
    if (KitchenVoidSale->ItemCount() == 0 && CurrentSale->ItemCount() == 0) return;
    TPosPrinter* printer = PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr;
    const bool voidsSent = printer && printer->PrintKitchenOrder(*KitchenVoidSale, false);
    // The voids a failed docket left unsent go with the next send.
    if (voidsSent || TfP_Kitchen::ActiveSlots() == 0) KitchenVoidSale->Clear();
    for (int i = KitchenVoidSale->ItemCount(); i >= 1; --i)
        if (KitchenVoidSale->Line(i).KPQTY == KitchenVoidSale->Line(i).QTY) KitchenVoidSale->DeleteItem(i);
    if (PosGlobals->Refund()) SwitchRefundOff(true);
    const bool printed = printer && printer->PrintKitchenOrder(*CurrentSale, false);
    const int copies = Ini ? Ini->SuspendCopies.GetValue() : 0;
    if (printed && PrintCopy && CurrentSale->ItemCount() > 0 && copies > 0) {
        if (PosGlobals->SurchargeInfo && PosGlobals->Links.LoadSurcharge) PosGlobals->Links.LoadSurcharge(*PosGlobals->SurchargeInfo);
        if (SaleMoney) SaleMoney->SetTotalDue(SaleMoney->CalcTotal());
        PosGlobals->SetWhen(TClock::Now());
        printer->PrintSale(PosGlobals->TransNum(), 0, copies, 2);
    }
}

namespace {

// A name that would add a field or a line to a request is refused where it is entered.
bool AcceptableName(const std::string& name) {
    if (IsSafeRequestField(name)) return true;
    PosGlobals->MessageOk("The name may not contain the characters \xA6, CR or LF.", "Suspend");
    return false;
}

} // namespace

void TPosMain::SuspendGeneral(bool StartNewSale, std::string& Name) {
    Require(bool(OnSetGeneralSuspendName), "OnSetGeneralSuspendName");
    Name.clear();
    if (CurrentSale->ItemCount() == 0 && SaleID().empty()) return;
    if (SaleID().empty()) {
        const bool hasShopper = Shopper && !Shopper->SelectedAccount.empty();
        std::string name;
        if (Debtors && !Debtors->AccountNum.empty())
            name = SaleTrim(Debtors->ShortName);
        else if (hasShopper)
            name = SaleTrim(Shopper->AccountNum);
        else
            name = SaleTrim(OnSetGeneralSuspendName());
        while (!AcceptableName(name)) name = SaleTrim(OnSetGeneralSuspendName());
        if (name.empty()) return;
        SetSaleID(name);
        int k = 0;
        for (;;) {
            FQuery.Clear();
            FQuery.AddTxFmt("TABLE\xA6%s\xA6NEW\xA6%s\xA6" "9998\xA6 \xA6 \xA6\xA6" "0\xA6\xA6\xA6\xA6\xA6\xA6", {StoreNo(), SaleID()});
            if (PosGlobals->SendQuery(FQuery, 3)) break;
            // No answer at all is a server that is down, not a name that is taken.
            if (FQuery.GetStat().empty() || !PosGlobals->IsServerConnected()) {
                PosGlobals->MessageOk("The store server did not answer, so the sale was not parked.\r\n" + mainutil::StatusText(LastServerStatus()), "Suspend");
                SetSaleID("");
                return;
            }
            if (hasShopper) SetSaleID(SaleTrim(Shopper->AccountNum) + "-" + std::to_string(k++));
            std::string next = SaleTrim(OnSetGeneralSuspendName());
            while (!AcceptableName(next)) next = SaleTrim(OnSetGeneralSuspendName());
            if (next.empty()) {
                SetSaleID("");
                return;
            }
            SetSaleID(next);
        }
        FQuery.Clear();
        FQuery.AddTxFmt("TABLE\xA6%s\xA6RESUME\xA6%s\xA6%d\xA6%s", {StoreNo(), SaleID(), static_cast<int64_t>(SuspendNo()), PosGlobals->TerminalID});
        if (!PosGlobals->SendQuery(FQuery, 3)) {
            PosGlobals->MessageOk("The sale was not parked.\r\n" + mainutil::StatusText(FQuery.GetStat()), "Suspend");
            SetSaleID("");
            return;
        }
    }
    Name = SaleID();
    if (!SuspendTable(!(Ini && Ini->ReadBoolSetting(195)))) {
        Name.clear();
        return;
    }
    if (StartNewSale) HospitalityDone("TPosMain.SuspendGeneral");
}

void TPosMain::ResumeGeneral() {
    Require(bool(OnGetGeneralResumedName), "OnGetGeneralResumedName");
    const std::string name = OnGetGeneralResumedName();
    if (name.empty()) return;
    ResetForNewSale();
    SetSaleID(name);
    if (name != "OTC") ResumeTable();
    if (CurrentSale->ItemCount() == 0 && Industry() == indGeneralRetail) {
        ClearTable();
        SetSaleID("");
    }
}

void TPosMain::SuspendResumeButton() {
    if (Industry() != indGeneralRetail) {
        if (FBistroTab && CurrentSale->ItemCount() > 0) {
            SetStatusMsg(TStatMsg::msBistro);
        } else {
            FForceClerkChange = true;
            HospitalityDone("TZelMain.SuspendResumeButton");
        }
    } else if (CurrentSale->ItemCount() == 0) {
        ResumeGeneral();
        SetStatusMsg(FStatus);
    } else {
        bool copy = false;
        if (!SaleMoney || SaleMoney->PartPaid().IsZero()) {
            if (Ini && Ini->AskQuotation.GetValue()) {
                copy = PosGlobals->MessageYesNo("Is this a quotation?", "Quotation");
            } else {
                const int itemise = Store ? Store->GetItemise() : 0;
                copy = itemise == 1 || itemise == 2 ||
                       (itemise == 3 && PosGlobals->MessageYesNo("Print suspend details?", "Suspended sale"));
            }
        }
        std::string name;
        if (copy) {
            SuspendGeneral(false, name);
            if (!name.empty()) {
                ResetForNewSale();
                SetSaleID(name);
                if (ResumeTable()) {
                    PosGlobals->SetWhen(TClock::Now());
                    TPosPrinter* printer = PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr;
                    if (printer) printer->PrintSale(PosGlobals->TransNum(), 0, 1, 3);
                }
            }
        }
        SuspendGeneral(true, name);
    }
    FocusGrid(false);
}

void TPosMain::AskSeat(bool Ask) {
    if (!Ask || !OnGetSeat || !AreaBool("GetSeat") || !TableService()) return;
    const std::string seat = OnGetSeat();
    FSeat = seat.substr(0, std::min<size_t>(3, seat.size()));
}
