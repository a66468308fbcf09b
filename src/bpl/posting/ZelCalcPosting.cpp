#include "bpl/posting/ZelCalcPosting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/accounts/ZelShopper.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

TFinaliseLinks FinaliseLinks;
std::function<void(TDMTable& Table, const std::function<void(TDbfTable&)>& Fill)> CalcAppendCapture;

namespace {
constexpr int kOnHandBelowZero = 169;
constexpr int kAllocateOldestInvoices = 10;
constexpr int kDebtorsRemote = 202;
constexpr int kPrintRefund = 105;
constexpr int kLaybyNaming = 72;
} // namespace

TFinaliseSettings FinaliseSettings() {
    if (FinaliseLinks.Settings) return FinaliseLinks.Settings();
    TFinaliseSettings s;
    if (Ini) {
        s.OnHandBelowZero = Ini->ReadBoolSetting(kOnHandBelowZero);
        s.AllocateOldestInvoices = Ini->ReadIntSetting(kAllocateOldestInvoices);
        s.DebtorsRemote = Ini->ReadBoolSetting(kDebtorsRemote);
        s.PrintRefund = Ini->ReadBoolSetting(kPrintRefund);
        s.LaybyName = Ini->ReadStringSetting(kLaybyNaming);
        s.ShopLocal = Ini->GetShopLocal();
    }
    if (Store) {
        s.GSTMethod = Store->GetGSTMethod();
        s.StoreID = Store->GetStoreID();
    }
    s.FreqShopCredAccrue = Config().FreqShopCredAccrue;
    return s;
}

std::vector<TPostStep> TSalePosting::Steps() const {
    std::vector<TPostStep> all = Numbers;
    all.insert(all.end(), Items.begin(), Items.end());
    all.insert(all.end(), Lines.begin(), Lines.end());
    auto totals = TotalSteps(Totals);
    all.insert(all.end(), totals.begin(), totals.end());
    all.insert(all.end(), Accounts.begin(), Accounts.end());
    all.insert(all.end(), Head.begin(), Head.end());
    all.insert(all.end(), Cleanup.begin(), Cleanup.end());
    all.insert(all.end(), Exports.begin(), Exports.end());
    for (const auto& line : ShopperLines) {
        TPostStep m;
        m.Kind = TPostKind::Message;
        m.Table = "SHOPOUT";
        m.Key = line;
        all.push_back(std::move(m));
    }
    return all;
}

namespace {

void AddPeriods(TPostStep& s, const char* prefix, Currency v) {
    for (const char* p : {"YTD", "MTD", "WTD", "YES"}) s.Fields.push_back({'+', std::string(prefix) + p, v.ToString(4)});
}

} // namespace

std::vector<TPostStep> TotalSteps(const TPostingPlan& Plan) {
    std::vector<TPostStep> out;
    for (const TTotalStep& t : Plan.Steps()) {
        TPostStep s;
        s.Kind = TPostKind::Total;
        s.Table = "tTrSum";
        s.Key = TCalc::TotalKey(t.Categ, t.Numbr);
        s.Desc = t.Descrip.empty() ? t.DescripIfNew : t.Descrip;
        s.DescIfNew = t.Descrip.empty() && !t.DescripIfNew.empty();
        switch (t.Kind) {
        case TTotalStep::TKind::Touch: break;
        case TTotalStep::TKind::Declare:
            s.Fields.push_back({'=', "DYES", t.Amount.ToString(2)});
            s.Fields.push_back({'=', "QYES", ""});
            break;
        case TTotalStep::TKind::Add:
            AddPeriods(s, "Q", t.Qty);
            AddPeriods(s, "D", t.Amount);
            if (!t.Tax.IsZero()) AddPeriods(s, "GST", t.Tax);
            if (!t.Disc.IsZero()) AddPeriods(s, "DISCD", RoundCurrency(t.Disc, 2));
            break;
        }
        out.push_back(std::move(s));
    }
    if (!Plan.DrawerCash.IsZero() && DM) {
        const std::string drawer = CalcClerkDrawer();
        if (!drawer.empty()) {
            TDMTable& p = DM->tPrntPort;
            const bool opened = !p.Active();
            if (opened) p.Open();
            try {
                if (p.Locate({"filename"}, {drawer})) {
                    TPostStep s;
                    s.Kind = TPostKind::Add;
                    s.Table = p.Name();
                    s.RecNo = p.RecNo();
                    s.KeyField = "filename";
                    s.Key = drawer;
                    s.Fields.push_back({'+', "cash", Plan.DrawerCash.ToString(4)});
                    out.push_back(std::move(s));
                }
            } catch (...) {
                if (opened) p.Close();
                throw;
            }
            if (opened) p.Close();
        }
    }
    return out;
}

void SetChainField(TPostStep& Step, const std::string& Name, char Op, const std::string& Value) {
    for (auto& f : Step.Fields)
        if (f.Name == Name) {
            f.Op = Op;
            f.Value = Value;
            return;
        }
    Step.Fields.push_back({Op, Name, Value});
}

TPostStep CaptureAppend(TDMTable& Table, const std::string& Tag, const std::string& KeyField,
                        const std::function<void(TDbfTable&)>& Fill) {
    std::vector<TDbfFieldDef> defs;
    if (Table.Active()) {
        defs = Table.FieldDefs();
    } else {
        Table.Open();
        defs = Table.FieldDefs();
        Table.Close();
    }
    const std::string path = JoinPath(TerminalDir(), "~CAP_" + Table.Name() + ".DBF");
    TDbfTable::CreateTable(path, defs);
    TDbfTable t;
    t.SetDatabaseName(TerminalDir());
    t.SetTableName("~CAP_" + Table.Name() + ".DBF");
    t.SetTranslateASCII(Table.TranslateASCII());
    t.SetExclusive(true);
    t.Open();
    TPostStep s;
    s.Kind = TPostKind::Append;
    s.Table = Table.Name();
    s.Tag = Tag;
    s.KeyField = KeyField;
    try {
        t.Append();
        Fill(t);
        for (int i = 0; i < t.FieldCount(); ++i) {
            TDbfField& f = t.Fields(i);
            if (f.IsNull()) continue;
            std::string v;
            switch (f.DataType()) {
            case 'N':
            case 'F': v = f.AsCurrency().ToString(std::min(f.Decimals(), 4)); break;
            case 'D': v = DateToDbf(f.AsDateTime()); break;
            case 'L': v = f.AsBoolean() ? "T" : "F"; break;
            default: v = f.AsString(); break;
            }
            s.Fields.push_back({'=', f.FieldName(), v});
            if (f.FieldName() == KeyField) s.Key = v;
        }
        t.Cancel();
    } catch (...) {
        if (t.State() != TDataSetState::Browse) t.Cancel();
        t.Close();
        throw;
    }
    t.Close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return s;
}

std::set<int64_t> InvoiceNumbersTaken(TDbfTable& Counter) { return CounterClaims(Counter, Counter.RecNo(), "NEXTINV"); }

TPostRunner::TLinks DataModuleRunnerLinks() {
    TPostRunner::TLinks l;
    auto find = [](const std::string& name) -> TDMTable* {
        if (!DM) return nullptr;
        for (TDMTable* t : DM->Tables())
            if (t->Name() == name) return t;
        return nullptr;
    };
    l.Table = [find](const std::string& name) -> TDbfTable* { return find(name); };
    l.Lock = [](TDbfTable& t) { return DM->RLock(t); };
    l.OpenClose = [find](const std::string& name, bool open) {
        TDMTable* t = find(name);
        if (!t) return;
        if (open) t->Open();
        else t->Close();
    };
    l.Log = [](const std::string& text) { TDM::BugTrack(text); };
    // A member renumbered since a posting of its work was planned (a step waited, or the
    // terminal stopped midway): its own sale's record names the card now, never whoever took
    // the old number. A member's job is keyed by store and sale; its history rows name the
    // sale. A renumber's own steps move the card.
    l.KeyNow = [](const TPostStep& S, const TPostingState& P) -> std::string {
        if (!DM || freqshop::Upper(S.KeyField) != "ACCOUNTNUM" || P.What == "RenumberMember" ||
            (S.Table != DM->tTracker.Name() && S.Table != DM->tTrackLog.Name()))
            return {};
        std::string trans = P.TransNum;
        if (P.What == "ShopperJob") {
            trans.clear();
            for (const TPostStep& x : P.Steps)
                for (const TPostField& f : x.Fields)
                    if (trans.empty() && x.Table == DM->tTrackLog.Name() && f.Name == "DOCKET") trans = f.Value;
        }
        const std::string card = freqshop::CardOfTransaction(*DM, trans);
        return card.empty() || freqshop::SameCard(card, S.Key) ? std::string() : card;
    };
    // A debtor balance waits in its own outbox: its reply is stored, not only taken. A debtor
    // payment's PAY record waiting for an invoice number is no server line at all.
    l.Message = [](const std::string& line) {
        const bool debtor = line.rfind("DEBTOR\xA6" "DBALANCE\xA6", 0) == 0;
        if (line.rfind("DEBTINV\xA6", 0) == 0) return TShopperOutbox(JoinPath(TerminalDir(), "DEBTINV.DAT")).Add({line});
        (debtor ? TShopperOutbox(JoinPath(TerminalDir(), "DEBTOUT.DAT")) : TShopperOutbox()).Add({line});
    };
    l.Append = [find](const std::string& name, const std::vector<TPostField>& fields) {
        TDMTable* t = find(name);
        if (!t) throw EZelGeneralError("Posting: no table " + name);
        TDbfTable& table = *t;
        std::vector<std::string> names;
        std::vector<TFieldValue> values;
        for (const auto& f : fields) {
            TDbfField* col = table.FindField(f.Name);
            if (!col) continue;
            names.push_back(f.Name);
            switch (col->DataType()) {
            case 'N':
            case 'F': values.emplace_back(Currency::Parse(f.Value)); break;
            case 'L': values.emplace_back(f.Value == "T"); break;
            default: values.emplace_back(f.Value); break;
            }
        }
        DM->AppendRecord(*t, names, values);
    };
    return l;
}

TPostJournal& PostingJournal() {
    static std::string path;
    static std::unique_ptr<TPostJournal> journal;
    const std::string want = FinaliseLinks.JournalPath.empty() ? JoinPath(TerminalDir(), "POSTJRNL.DAT") : FinaliseLinks.JournalPath;
    if (!journal || path != want) {
        journal = std::make_unique<TPostJournal>(want);
        path = want;
    }
    return *journal;
}

// ---- messages to the frequent-shopper server

std::string ShopperMoneyText(Currency Value) {
    std::string s = Value.ToString(4);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

TShopperOutbox::TShopperOutbox(std::string Path)
    : FPath(Path.empty() ? JoinPath(TerminalDir(), "SHOPOUT.DAT") : std::move(Path)) {}

// A line of the file is a message, or a message that went out without an answer behind a
// tab, the voucher's balance before it and a tab.
std::vector<TShopperOutbox::TEntry> TShopperOutbox::Entries() const {
    std::vector<TEntry> out;
    std::ifstream in(FPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        TEntry e;
        const size_t tab = line[0] == '\t' ? line.find('\t', 1) : std::string::npos;
        if (tab != std::string::npos) {
            e.Unanswered = true;
            e.Before = line.substr(1, tab - 1);
            e.Line = line.substr(tab + 1);
        } else {
            e.Line = line;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> TShopperOutbox::Waiting() const {
    std::vector<std::string> out;
    for (const auto& e : Entries()) out.push_back(e.Line);
    return out;
}

void TShopperOutbox::Save(const std::vector<TEntry>& Entries) {
    const std::string tmp = FPath + ".tmp";
    std::string text;
    for (const auto& e : Entries) text += (e.Unanswered ? "\t" + e.Before + "\t" : std::string()) + e.Line + '\n';
    // voucher numbers and debtor accounts: readable by the terminal's user only
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw EZelGeneralError("Cannot write " + tmp);
    ::fchmod(fd, 0600);
    bool ok = true;
    for (size_t at = 0; ok && at < text.size();) {
        ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        ok = n > 0;
        if (ok) at += static_cast<size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) throw EZelGeneralError("Cannot write " + tmp);
    std::filesystem::rename(tmp, FPath);
}

void TShopperOutbox::Add(const std::vector<std::string>& Lines) {
    if (Lines.empty()) return;
    auto all = Entries();
    // a line is the same message only when its id is too (a posting resumed after the
    // crash that cut it between this write and its mark)
    for (const auto& l : Lines)
        if (std::none_of(all.begin(), all.end(), [&](const TEntry& e) { return e.Line == l; })) all.push_back({l, false, {}});
    Save(all);
}

void TShopperOutbox::Remove(const std::string& Line) {
    auto all = Entries();
    const auto at = std::find_if(all.begin(), all.end(), [&](const TEntry& e) { return e.Line == Line; });
    if (at == all.end()) return;
    all.erase(at);
    Save(all);
}

void TShopperOutbox::Replace(const std::string& Line, const std::string& With) {
    auto all = Entries();
    const auto at = std::find_if(all.begin(), all.end(), [&](const TEntry& e) { return e.Line == Line; });
    if (at == all.end()) return;
    at->Line = With;
    Save(all);
}

namespace {

// "VOUCHER¦ADD¦number¦amount..." with an amount: a message that changes a balance.
bool VoucherChange(const std::string& Line, std::string& Number, Currency& Amount) {
    const auto f = ZelProtocol::SplitFields(Line);
    if (f.size() < 4 || f[0] != "VOUCHER" || f[1] != "ADD" || CalcTrim(f[3]).empty()) return false;
    Number = f[2];
    return Currency::TryParse(CalcTrim(f[3]), Amount);
}

// What goes on the wire: a voucher change as its four fields. The sale's name and the
// posting's id stay in the outbox (they tell one message from another there); the balance
// read-back, not the server, keeps a change from being made twice.
std::string WireLine(const std::string& Line) {
    std::string number;
    Currency amount;
    if (!VoucherChange(Line, number, amount)) return Line;
    size_t at = 0;
    for (int n = 0; n < 4 && at != std::string::npos; ++n) at = Line.find('\xA6', at + (n ? 1 : 0));
    return at == std::string::npos ? Line : Line.substr(0, at);
}

} // namespace

// A voucher change is never sent twice on a guess. Its balance is read first and kept
// with the line; after a send without an answer the balance is read again before
// anything is resent: moved by the amount, the server took it; unmoved, it did not.
bool TShopperOutbox::Flush() {
    FRefused = false;
    auto entries = Entries();
    if (entries.empty()) return true;
    TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
    std::vector<bool> done(entries.size(), false);
    // A job may add or remove lines meanwhile: what is on disk stays, with the lines
    // handled here dropped when done or written back in their present state.
    auto saveState = [&] {
        std::vector<TEntry> out;
        for (const TEntry& d : Entries()) {
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) { return e.Line == d.Line; });
            if (it == entries.end()) out.push_back(d);
            else if (!done[static_cast<size_t>(it - entries.begin())]) out.push_back(*it);
        }
        Save(out);
    };
    bool answering = link && link->Connected();
    for (size_t i = 0; i < entries.size(); ++i) {
        TEntry& e = entries[i];
        if (e.Line.rfind("SHOPJOB\xA6", 0) == 0) {
            // a member's work of a sale: the shopper runs it, locally or on the server
            try {
                done[i] = Shopper && Shopper->RunJob(e.Line);
            } catch (const std::exception& x) {
                TDM::BugTrack(std::string("Frequent shopper work kept for later: ") + x.what());
            }
            continue;
        }
        if (!answering) {
            if (!link || !link->Connected()) TDM::BugTrack("Shopper server not connected: kept for later: " + e.Line);
            continue;
        }
        if (const std::string now = ShopperLineNow(e.Line); now != e.Line) {
            // on the disk first: a cut never leaves the credit under both numbers
            Replace(e.Line, now);
            e.Line = now;
        }
        std::string number;
        Currency amount;
        if (VoucherChange(e.Line, number, amount)) {
            TRxTx ask;
            ask.AddTxFields({"VOUCHER", "ADD", number, ""});
            // a voucher the server does not know yet has no balance
            Currency now;
            const bool read = link->SendQuery(ask, 3);
            if (!read || (!ask.GetValue("BALANCE").empty() && !Currency::TryParse(ask.GetValue("BALANCE"), now))) {
                answering = ask.Answered;
                continue;
            }
            if (e.Unanswered) {
                Currency before;
                Currency::TryParse(e.Before, before);
                if (now == before + amount) {
                    TDM::BugTrack("Voucher " + number + " was debited before its reply was lost: not sent again: " + e.Line);
                    done[i] = true;
                    continue;
                }
                if (now != before)
                    TDM::BugTrack("Voucher " + number + " changed otherwise since its message went unanswered: sent again "
                                  "with its id: " + e.Line);
            }
            // the server takes it below nothing: the sale is closed and its voucher is debited
            // all the same, and the posting log names the voucher for the manager
            if (!e.Unanswered && amount < Currency() && now + amount < Currency())
                PostingJournal().Exception("Voucher " + number + " redeemed for " + (-amount).ToString(2) + " with only " +
                                           now.ToString(2) + " left on it (used elsewhere since it was checked): it stands at " +
                                           (now + amount).ToString(2) + ".");
            // the balance it had goes to disk before the message goes out
            e.Unanswered = true;
            e.Before = now.ToString(4);
            saveState();
        }
        TRxTx send;
        send.AddTx(WireLine(e.Line));
        if (link->SendQuery(send, 3)) {
            done[i] = true;
            continue;
        }
        // an answer or a request that never went out leaves the balance as it was
        if (!send.OutcomeUnknown()) e.Unanswered = false;
        answering = send.Answered;
        FRefused = FRefused || send.Answered;
    }
    saveState();
    return std::all_of(done.begin(), done.end(), [](bool d) { return d; });
}

// ---- helpers

TPosGlobals& CalcHub() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

TDM& CalcData() {
    if (!DM) throw EZelGeneralError("The data module is not made");
    return *DM;
}

std::string CalcTrim(std::string_view Text) { return std::string(dbfvalue::Trim(Text)); }

TTableOnTag::TTableOnTag(TDMTable& Table, const std::string& Tag) : FTable(Table), FKeep(Table.IndexName) {
    if (Table.Active()) {
        FKeepActive = NtxActiveTag(Table);
        NtxSelectTag(Table, Tag);
    } else {
        Table.IndexName = Tag;
        try {
            Table.Open();
        } catch (...) {
            Table.IndexName = FKeep;
            throw;
        }
        FOpened = true;
    }
}

TTableOnTag::~TTableOnTag() {
    try {
        if (FOpened) FTable.Close();
        else if (FTable.Active()) NtxSelectTag(FTable, FKeepActive);
    } catch (...) {
    }
    FTable.IndexName = FKeep;
}
