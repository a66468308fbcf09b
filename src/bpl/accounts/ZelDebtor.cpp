/*
 * Books sales and payments to debtor accounts in a local DBF table and, when debtors are remote,
 * exchanges balances and invoices with a server. An account is first loaded into a TPosDebtors
 * object, whose AccountNum then names the record that later calls look up again. With local
 * debtors a booking changes CURRENTBAL; with remote ones it goes to DLOCBAL, moves from there into
 * an outbox file, and leaves that file once the server's balance is stored in CURRENTBAL. The
 * balance shown is therefore the sum of these three places. Bookings and moves to the outbox run
 * as journalled steps, while other changes to existing records go through EditLocked.
 */
#include "bpl/accounts/ZelDebtor.h"

#include <algorithm>
#include <strings.h>

#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfQuote.h"
#include "dbf/NtxDbfIndex.h"

namespace {

constexpr int kDebtorsRemote = 202;
// One byte, 0xA6, shown as ¦ in the comments here. SyncInvoices passes kSep[0] to its parsers, so
// a separator of several bytes would not work. As a plain pointer it needs a std::string beside it
// before + can join it to a literal.
constexpr const char* kSep = "\xA6";

// Cuts blanks and control characters at both ends; text of blanks alone gives an empty string. The
// unsigned casts keep bytes above 0x7F, which are negative where char is signed, from counting as
// blanks.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Throws when the data module is not open, so code that must cope without it tests DM itself
// first, as DebtorUnsent and SwitchToLocalMode do.
TDM& Data() {
    if (!DM) throw EZelGeneralError("The debtors need the data module, which is not open");
    return *DM;
}

TDMTable& DebtorTable() { return Data().tDebtorsLocal; }

// A column the table lacks reads as empty text, the same as a blank one. Nothing is trimmed here:
// callers either trim both sides of a comparison or rely on the exact stored form.
std::string Text(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f ? f->AsString() : std::string();
}
Currency Money(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f ? f->AsCurrency() : Currency();
}

void DebugLog(const std::string& text) {
    if (PosGlobals) PosGlobals->DebugLog(text);
}

std::string ShortDate(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    if (!f || f->IsNull()) return std::string();
    return FormatDateTime("dd/mm/yyyy", f->AsDateTime());
}

// "SELL¦amount¦date" or "PAY¦amount¦date" of the record's last sale or payment.
std::string TailOf(TDbfTable& t, bool Sale) {
    return Sale ? "SELL" + std::string(kSep) + Money(t, "LST_PU_AMT").ToString(2) + kSep + ShortDate(t, "LST_PU_DTE")
                : "PAY" + std::string(kSep) + Money(t, "LST_PY_AMT").ToString(2) + kSep + ShortDate(t, "LST_PY_DTE");
}

// A record's own latest movement: its last sale unless a payment came later.
std::string OwnTail(TDbfTable& t) {
    TDbfField* sold = t.FindField("LST_PU_DTE");
    TDbfField* paid = t.FindField("LST_PY_DTE");
    // With equal dates the sale wins, since the payment must be strictly later. A payment date
    // with no sale date gives PAY; a record with neither gives SELL with an empty date.
    const bool paidLater = paid && !paid->IsNull() &&
                           (!sold || sold->IsNull() || paid->AsDateTime().Value > sold->AsDateTime().Value);
    return TailOf(t, !paidLater);
}

// The fields of the line a DEBTOR¦DBALANCE outbox line holds.
bool ParseDebtLine(const std::string& Line, std::string& Account, Currency& Amount) {
    const auto f = ZelProtocol::SplitFields(Line);
    // Fields past the fourth, such as the tail of the last movement, are ignored. Account is set
    // before the amount is parsed, so both outputs count only when the result is true.
    if (f.size() < 4 || f[0] != "DEBTOR" || f[1] != "DBALANCE") return false;
    Account = f[2];
    return Currency::TryParse(f[3], Amount);
}

// Null when there are no globals or no handler to supply the link, so callers test the pointer
// before they use it.
TPosChat* ShopperLink() {
    return PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
}

// Copies every field of From that To has under the same name, but those named in Keep.
void CopyFields(TDbfTable& From, TDbfTable& To, std::initializer_list<const char*> Keep = {}) {
    for (int i = 0; i < To.FieldCount(); ++i) {
        TDbfField& dst = To.Fields(i);
        TDbfField* src = From.FindField(dst.FieldName());
        // A null source field is skipped, so the target keeps the value it had.
        if (!src || src->IsNull()) continue;
        auto kept = [&](const char* k) { return strcasecmp(dst.FieldName().c_str(), k) == 0; };
        if (std::any_of(Keep.begin(), Keep.end(), kept)) continue;
        // The target's column type picks the conversion: numbers pass through Currency, and types
        // not listed are copied as text.
        switch (dst.DataType()) {
        case 'D': dst.SetAsDateTime(src->AsDateTime()); break;
        case 'L': dst.SetAsBoolean(src->AsBoolean()); break;
        case 'N':
        case 'F': dst.SetAsCurrency(src->AsCurrency()); break;
        default: dst.SetAsString(src->AsString()); break;
        }
    }
}

// Sets columns of the current record under its lock; false when the lock is refused.
bool EditLocked(TDbfTable& t, const std::function<void()>& Change) {
    // Kept because the unlock names the record by number, wherever the table stands by then.
    const uint32_t rec = t.RecNo();
    if (!Data().RLock(t)) return false;
    try {
        // Read again under the lock, so that Change works on what is stored now and not on a copy
        // read before another terminal wrote.
        t.Refresh();
        // Comes before Edit, so that journal steps still open on this record are dealt with before
        // Change writes over its columns.
        SettlePendingSteps(t, rec, [](const std::string& text) { TDM::BugTrack(text); });
        t.Edit();
        Change();
        t.Post();
    } catch (...) {
        // The unfinished edit is dropped while the record is still locked; the exception then goes
        // on to the caller, so false means a refused lock and nothing else.
        if (t.State() != TDataSetState::Browse) t.Cancel();
        t.RUnlock(rec);
        throw;
    }
    t.RUnlock(rec);
    return true;
}

// Closes a table at the end of a scope when the scope opened it.
struct TOpenFor {
    TDMTable& T;
    bool Opened = false;
    explicit TOpenFor(TDMTable& t) : T(t) {
        if (!T.Active()) {
            T.Open();
            Opened = true;
        }
    }
    ~TOpenFor() {
        // A destructor that lets an exception out ends the program, so a failing Close is
        // swallowed.
        try {
            if (Opened && T.Active()) T.Close();
        } catch (...) {
        }
    }
};

} // namespace

// Without settings the debtors count as local.
bool DebtorsRemoteMode() { return Ini && Ini->ReadBoolSetting(kDebtorsRemote); }

std::string DebtorOutboxPath() { return JoinPath(TerminalDir(), "DEBTOUT.DAT"); }

// Adds the signed amounts still in the outbox for one account: a sale of 10.00 and a payment of
// 4.00 wait as 10.00 and -4.00 and give 6.00. Lines that do not parse as a debtor balance are
// passed over.
Currency DebtorOutboxAmount(const std::string& Account) {
    Currency sum;
    std::string account;
    Currency amount;
    for (const auto& line : TShopperOutbox(DebtorOutboxPath()).Waiting())
        if (ParseDebtLine(line, account, amount) && Trim(account) == Trim(Account)) sum += amount;
    return sum;
}

// Looks for a line, not for a sum: a sale and a payment of the same amount add up to zero in
// DebtorOutboxAmount, yet both still wait.
bool DebtorOutboxWaits(const std::string& Account) {
    std::string account;
    Currency amount;
    for (const auto& line : TShopperOutbox(DebtorOutboxPath()).Waiting())
        if (ParseDebtLine(line, account, amount) && Trim(account) == Trim(Account)) return true;
    return false;
}

// Looks for amounts on their way in three places: the outbox, open steps against the current
// debtor record, and unfinished runs in the journal.
bool DebtorUnsent(const std::string& Account) {
    const std::string account = Trim(Account);
    if (DebtorOutboxWaits(account)) return true;
    // This check applies when the table is already open and stands on the account. The table is
    // neither opened nor moved here, so the caller's position is kept.
    if (DM && DM->tDebtorsLocal.Active() && !DM->tDebtorsLocal.Eof() &&
        Trim(Text(DM->tDebtorsLocal, "ACCOUNTNUM")) == account) {
        TDbfTable& t = DM->tDebtorsLocal;
        const std::vector<std::string> balances = {"CURRENTBAL", "DLOCBAL"};
        if (!PendingIncrease(t, t.RecNo(), balances).IsZero() || !PendingDecrease(t, t.RecNo(), balances).IsZero())
            return true;
    }
    for (const TPostingState& p : PostingJournal().Unfinished())
        for (size_t i = 0; i < p.Steps.size(); ++i) {
            // Steps marked D are passed over. Mark may be shorter than Steps, and a step without a
            // mark counts as still open.
            if (i < p.Mark.size() && p.Mark[i] == 'D') continue;
            const TPostStep& s = p.Steps[i];
            std::string named;
            Currency amount;
            // A message step names the account inside its outbox line, a table step in its key, so
            // each kind is matched in its own way.
            if (s.Kind == TPostKind::Message ? ParseDebtLine(s.Key, named, amount) && Trim(named) == account
                                             : s.Table == "tDebtorsLocal" && Trim(s.Key) == account)
                return true;
        }
    return false;
}

// Prepares a booking without running it; Table must stand on the account's record. A sale adds and
// a payment subtracts: with a balance of 100.00, a payment of 30.00 gives a delta of -30.00 and a
// next balance of 70.00. Throws when the amount or the new balance does not fit its column, before
// any step exists.
TPostStep DebtorBookingStep(TDbfTable& Table, Currency Amount, bool Sale, bool Remote) {
    const std::string account = Text(Table, "ACCOUNTNUM");
    const char* column = Remote ? "DLOCBAL" : "CURRENTBAL";
    const Currency delta = Sale ? Amount : -Amount;
    TDbfField& balance = Table.FieldByName(column);
    const Currency next = balance.AsCurrency() + delta;
    // Told in the clerk's words with the limit, never the column's name.
    // Money received is taken to the cent its column keeps: a pad answer's third decimal
    // would be rounded into the account and its tender without a word.
    auto fits = [&](const char* Column, const std::string& What, Currency v, bool Exact) {
        TDbfField& f = Table.FieldByName(Column);
        // Held between 0 and 4 for the rounding. With Exact set and a column of two decimals,
        // 12.345 differs from its rounded value and is refused, while 12.340 passes.
        const int d = std::min(std::max(f.Decimals(), 0), 4);
        if (FitsNumericField(v, f.Size(), f.Decimals()) && (!Exact || v.Round(d) == v)) return;
        std::string why = FieldComplaint(What, FieldRuleOf(Table, Column), v.ToString(Exact ? 4 : d));
        if (why.empty()) why = What + " cannot hold " + v.ToString(2);
        // Strips zeros from the end but leaves two decimals: 12.5000 becomes 12.50, and 12.3450
        // becomes 12.345, so the message shows the digit that caused the refusal.
        std::string asTyped = Amount.ToString(4);   // the cents and any digit past them
        while (asTyped.size() > 3 && asTyped.back() == '0' && asTyped[asTyped.size() - 3] != '.') asTyped.pop_back();
        throw EZelGeneralError("The account " + Trim(account) + " cannot take " + asTyped + ": " + why +
                               ". Nothing was booked.");
    };
    const char* amountColumn = Sale ? "LST_PU_AMT" : "LST_PY_AMT";
    // Exact is asked for payments alone; a sale only has to fit the size of its column.
    fits(amountColumn, Sale ? "a purchase" : "a payment", Amount, !Sale);
    fits(column, "its balance", next, false);

    TPostStep s;
    s.Kind = TPostKind::Add;
    s.Table = "tDebtorsLocal";
    s.RecNo = Table.RecNo();
    s.KeyField = "ACCOUNTNUM";
    s.Key = account;
    // The balance travels as a signed difference, not as the total in next, which served only for
    // the fit check. The '=' entries below replace their columns outright.
    s.Fields.push_back({'+', column, delta.ToString(4)});
    if (Sale) s.Fields.push_back({'=', "UPD", "T"});
    s.Fields.push_back({'=', amountColumn, Amount.ToString(2)});
    // DBF files keep dates as yyyymmdd text, unlike the dd/mm/yyyy form sent in the tail.
    s.Fields.push_back({'=', Sale ? "LST_PU_DTE" : "LST_PY_DTE", FormatDateTime("yyyymmdd", TClock::Now())});
    return s;
}

// ---------------------------------------------------------------- TPosDebtors

void TPosDebtors::LoadDebtor(const std::string& Key, bool ByAccount, bool KeepRecord) {
    // Finds a debtor by account number or short name and fills the object from the record. With
    // KeepRecord and a table that is already open, the record it stands on is taken as it is: the
    // key then matters only for being empty or not, so the caller must have placed the table.
    const std::string key = Trim(Key);
    auto clear = [this] {
        AccountNum.clear();
        ShortName.clear();
        Contact.clear();
        CustomerName.clear();
        TradeName.clear();
        Notes.clear();
        InvoicePrompt.clear();
        Addr1.clear();
        Addr2.clear();
        City.clear();
        PostCode.clear();
        Terms.clear();
        Phone.clear();
        Fax.clear();
        InvoiceName.clear();
        PostalAddr1.clear();
        PostalAddr2.clear();
        PostalCity.clear();
        PostalCode.clear();
        Email.clear();
        PriceLevel = 0;
        Discount = Currency();
        Balance = Currency();
        Limit = Currency();
        StopCredit = false;
    };
    if (key.empty()) return clear();
    TDMTable& t = DebtorTable();
    TOpenFor open(t);
    bool found = false;
    // A table opened just now has no position chosen by the caller, so even with KeepRecord the
    // key is searched for.
    if (KeepRecord && !open.Opened) {
        found = !t.Eof() && !t.Bof() && t.RecNo() > 0;
    } else {
        const char* field = ByAccount ? "ACCOUNTNUM" : "SHRTNAME";
        auto matches = [&] { return !t.Eof() && Trim(t.FieldByName(field).AsString()) == key; };
        // Tries the current record first, which spares a search when the table already stands on
        // the debtor.
        found = t.RecordCount() > 0 && matches();
        // account numbers are stored right-aligned in 16: the index finds them at once
        if (!found && ByAccount && NtxActiveTag(t) == DebtorsLocal::kTag && key.size() <= 16)
            found = NtxFindKey(t, std::string(16 - key.size(), ' ') + key, true) && matches();
        // Reads from the top and takes the first match, so among equal short names the first in
        // the table's current order wins.
        if (!found)
            for (t.First(); !t.Eof(); t.Next())
                if (matches()) {
                    found = true;
                    break;
                }
    }
    // No such debtor: none is loaded, so nothing is ever charged to the one before.
    if (!found) return clear();
    if (!KeepRecord) t.Refresh();   // what another terminal wrote since
    AccountNum = Text(t, "ACCOUNTNUM");
    ShortName = Text(t, "SHRTNAME");
    Contact = Text(t, "CONTACT");
    CustomerName = Text(t, "CNAME");
    TradeName = Text(t, "TNAME");
    Notes = Text(t, "COMMENT");
    InvoicePrompt = Text(t, "INVCOMMENT");
    Addr1 = Text(t, "ADDR1");
    Addr2 = Text(t, "ADDR2");
    City = Text(t, "CITY");
    PostCode = Text(t, "PCODE");
    Terms = Text(t, "TERMS");
    Phone = Text(t, "PHONE");
    Fax = Text(t, "FAX");
    InvoiceName = Text(t, "INVNAME");
    PostalAddr1 = Text(t, "PADDR1");
    PostalAddr2 = Text(t, "PADDR2");
    PostalCity = Text(t, "PCITY");
    PostalCode = Text(t, "PPCODE");
    Email = Text(t, "EMLINVOICE");
    const std::string level = Trim(Text(t, "PRICELVL"));
    // A price level that does not begin with a number becomes 0, as a blank one does.
    PriceLevel = level.empty() ? 0 : std::atoi(level.c_str());
    Discount = Money(t, "DISC");
    Limit = Money(t, "LIMIT");
    TDbfField* stop = t.FindField("STOPCREDIT");
    StopCredit = stop && stop->AsBoolean();
    // Adds the settled balance, the part not yet moved out and the part waiting in the outbox:
    // 100.00, 20.00 and 15.00 show as 135.00. Moving an amount from DLOCBAL to the outbox leaves
    // this total unchanged.
    Balance = Money(t, "CURRENTBAL") + Money(t, "DLOCBAL") + DebtorOutboxAmount(AccountNum);
}

void TPosDebtors::SelectAccount(const std::string& Account) {
    // Choosing the loaded account again reads nothing; Reload is the call that brings its figures
    // up to date. The comparison is exact, so the same number with other padding is looked up
    // afresh.
    if (Account == AccountNum) return;
    LoadDebtor(Account, true, false);
}

void TPosDebtors::SelectShortName(const std::string& Name) { LoadDebtor(Name, false, false); }

// With the table open this reads the record it stands on, so it must already be on this account.
// With the table closed the account is searched for, and with no account loaded the fields are
// cleared.
void TPosDebtors::Reload() { LoadDebtor(AccountNum, true, !AccountNum.empty() && DebtorTable().Active()); }

// On success the table is left open on the account's record, and the caller has to close it. When
// the search fails the table is closed here. The match is exact and untrimmed, since AccountNum
// was loaded from the same column.
bool TPosDebtors::LocateCurrent() {
    if (Trim(AccountNum).empty()) return false;
    TDMTable& t = DebtorTable();
    if (!t.Active()) t.Open();
    bool found = false;
    if (NtxActiveTag(t) == DebtorsLocal::kTag) found = NtxFindKey(t, AccountNum, true);
    found = found && t.FieldByName("ACCOUNTNUM").AsString() == AccountNum;
    if (!found) {
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("ACCOUNTNUM").AsString() == AccountNum) {
                found = true;
                break;
            }
    }
    if (!found) t.Close();
    return found;
}

namespace {

// SellLocal and Paylocal: the booking step run alone, under the record lock taken first,
// so a refused lock books nothing and leaves nothing in the journal.
bool BookLocal(TPosDebtors& D, Currency Amount, bool Sale) {
    if (!D.LocateCurrent()) return false;
    TDMTable& t = DebtorTable();
    const uint32_t rec = t.RecNo();
    if (!Data().RLock(t)) {
        t.Close();
        return false;
    }
    try {
        // Refreshed under the lock, so the fit check in DebtorBookingStep starts from the balance
        // as it stands now.
        t.Refresh();
        // Read once, so that the step and the log line agree on the mode.
        const bool remote = DebtorsRemoteMode();
        TPostStep step = DebtorBookingStep(t, Amount, Sale, remote);
        if (remote)
            DebugLog(Format("DLOCBAL %s (%s) for %s - %s %f",
                            {Money(t, "DLOCBAL").ToString(2), Money(t, "CURRENTBAL").ToString(2), D.AccountNum,
                             std::string(Sale ? "SellLocal" : "Paylocal"), Amount.ToDouble()}));
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Run(Trim(D.AccountNum), Sale ? "SellLocal" : "Paylocal", {step});
        // Goes back to the booked record because Reload takes whatever record the open table
        // stands on.
        t.GoTo(rec);
        D.Reload();
    } catch (...) {
        // The unlock is made only if the lock is still held after the run; closing the table comes
        // after it.
        if (t.IsRecordLocked(rec)) t.RUnlock(rec);
        t.Close();
        throw;
    }
    if (t.IsRecordLocked(rec)) t.RUnlock(rec);
    t.Close();
    return true;
}

} // namespace

bool TPosDebtors::SellLocal(Currency Amount) { return BookLocal(*this, Amount, true); }
bool TPosDebtors::Paylocal(Currency Amount) { return BookLocal(*this, Amount, false); }

bool TPosDebtors::Sell(Currency Amount) {
    // The result tells whether the local booking was made, not whether it reached the server;
    // RemoteOK answers that. In remote mode the sync runs even after a refused lock, and so still
    // carries earlier pending amounts. An exception from the booking skips it.
    const bool ok = SellLocal(Amount);
    if (DebtorsRemoteMode()) SyncSale();
    return ok;
}

// Mirrors Sell, with the payment tail sent in place of the sale tail.
bool TPosDebtors::Pay(Currency Amount) {
    const bool ok = Paylocal(Amount);
    if (DebtorsRemoteMode()) SyncPayment();
    return ok;
}

void TPosDebtors::SyncSale() {
    if (!LocateCurrent()) return;
    // The tail is taken while the table still stands on the account; SyncRemoteBalance then opens
    // the table for itself.
    const std::string tail = TailOf(DebtorTable(), true);
    DebtorTable().Close();
    SyncRemoteBalance(tail);
}

void TPosDebtors::SyncPayment() {
    if (!LocateCurrent()) return;
    const std::string tail = TailOf(DebtorTable(), false);
    DebtorTable().Close();
    SyncRemoteBalance(tail);
}

void TPosDebtors::SyncRemoteBalance(const std::string& Tail) {
    TDMTable& t = DebtorTable();
    // 1. Every pending local balance moves, record by record under its lock, into the
    // outbox, in one journalled run each: a crash leaves it in DLOCBAL or in the outbox.
    {
        TOpenFor open(t);
        // Pending amounts may sit on records a filter hides, so the filter is lifted for the scan
        // and put back on the normal and the exception path.
        const bool filtered = t.WantFiltered();
        t.SetFiltered(false);
        // Record numbers are gathered first, because the runs below change DLOCBAL and may move
        // the table, which would disturb a scan in progress.
        std::vector<uint32_t> pending;
        for (t.First(); !t.Eof(); t.Next())
            if (!Money(t, "DLOCBAL").IsZero()) pending.push_back(t.RecNo());
        const std::string runId =
            (Store ? Trim(Store->GetStoreID()) : std::string()) + "." + (PosGlobals ? PosGlobals->TerminalID : "000");
        for (uint32_t rec : pending) {
            t.GoTo(rec);
            if (!Data().RLock(t)) {
                TDM::BugTrack("Debtor " + Trim(Text(t, "ACCOUNTNUM")) + " stays locked: its pending balance waits");
                continue;
            }
            try {
                t.Refresh();
                // Read again under the lock: another terminal may have changed the amount since
                // the scan, and a zero now means there is nothing to move.
                const Currency amount = Money(t, "DLOCBAL");
                const std::string account = Text(t, "ACCOUNTNUM");
                if (!amount.IsZero()) {
                    // The caller's tail describes the loaded account alone; other debtors, and
                    // calls without a tail, use the record's own last movement.
                    const std::string tail = account == AccountNum && !Tail.empty() ? Tail : OwnTail(t);
                    TPostStep move;
                    move.Kind = TPostKind::Add;
                    move.Table = "tDebtorsLocal";
                    move.RecNo = rec;
                    move.KeyField = "ACCOUNTNUM";
                    move.Key = account;
                    // Takes off the amount read above. The same amount goes into the outbox line,
                    // so a DLOCBAL of 12.50 becomes 0 and a line for 12.50 waits.
                    move.Fields.push_back({'+', "DLOCBAL", (-amount).ToString(4)});
                    TPostStep send;
                    send.Kind = TPostKind::Message;
                    send.Table = "DEBTOUT";
                    send.Key = RequestLine({"DEBTOR", "DBALANCE", account, amount.ToString(2)}) + kSep + tail;
                    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
                    runner.Run(runId, "DebtorBalance", {move, send});
                }
            } catch (...) {
                if (t.IsRecordLocked(rec)) t.RUnlock(rec);
                t.SetFiltered(filtered);
                throw;
            }
            if (t.IsRecordLocked(rec)) t.RUnlock(rec);
        }
        t.SetFiltered(filtered);
    }
    // 2. The outbox goes out in order; a stored reply removes its line.
    TShopperOutbox box(DebtorOutboxPath());
    TPosChat* link = ShopperLink();
    for (const auto& line : box.Waiting()) {
        std::string account;
        Currency amount;
        // Lines of another form stay in the outbox and are not sent from here.
        if (!ParseDebtLine(line, account, amount)) continue;
        TRxTx rx;
        rx.AddTx(line);
        if (!link || !link->Connected() || !link->SendQuery(rx, 3)) {
            RemoteOKFlag = false;
            TDM::BugTrack("Debtor balance kept for a resend: " + line);
            // The first failed exchange ends the round, so later lines are not tried ahead of this
            // one and all of them remain waiting.
            break;
        }
        RemoteOKFlag = true;
        Currency balance;
        if (!Currency::TryParse(Trim(rx.GetValue("CURBALANCE")), balance)) {
            TDM::BugTrack("Debtor balance reply without a CURBALANCE number, kept for a resend: " + line);
            // The exchange itself worked, so the round goes on with the next line while this one
            // stays.
            continue;
        }
        bool stored = false;
        {
            TOpenFor open(t);
            const bool filtered = t.WantFiltered();
            t.SetFiltered(false);
            try {
                bool found = NtxActiveTag(t) == DebtorsLocal::kTag && NtxFindKey(t, account, true) &&
                             Text(t, "ACCOUNTNUM") == account;
                // The index is tried first; Locate covers a table without the expected tag or a
                // seek that misses. Both results are compared with the full account, so a near
                // match is not accepted.
                if (!found) found = t.Locate({"ACCOUNTNUM"}, {account}) && Text(t, "ACCOUNTNUM") == account;
                if (found) {
                    TDbfField& cur = t.FieldByName("CURRENTBAL");
                    if (!FitsNumericField(balance, cur.Size(), cur.Decimals())) {
                        TDM::BugTrack("The server's balance " + balance.ToString(2) + " of " + Trim(account) +
                                      " does not fit CURRENTBAL; kept for a resend");
                    } else {
                        stored = EditLocked(t, [&] {
                            DebugLog(Format("DLOCBAL %s (%s) for %s (SyncRemoteBalance)",
                                            {Money(t, "DLOCBAL").ToString(2), balance.ToString(2), account}));
                            // The server's figure replaces CURRENTBAL and leaves DLOCBAL alone, so
                            // what was booked since the move still counts on top.
                            cur.SetAsCurrency(balance);
                        });
                        if (!stored)
                            TDM::BugTrack("Debtor " + Trim(account) + " stays locked: the server's balance is stored later");
                    }
                } else {
                    // the account went from this store: the server has the amount, nothing is left here
                    TDM::BugTrack("Debtor " + Trim(account) + " is gone; the server's balance " + balance.ToString(2) +
                                  " is not kept here");
                    stored = true;
                }
            } catch (...) {
                t.SetFiltered(filtered);
                throw;
            }
            t.SetFiltered(filtered);
        }
        // Removed only after the balance is stored. With 100.00 in CURRENTBAL and 15.00 in the
        // outbox, a reply of 115.00 leaves the shown total at 115.00 once the line is gone.
        if (stored) box.Remove(line);
    }
    // Loads by a fresh search, since the table may be closed by now or stand on another debtor.
    LoadDebtor(AccountNum, true, false);
}

// With local debtors there is no server to wait for, so the answer is true whatever the flag
// holds.
bool TPosDebtors::RemoteOK() { return !DebtorsRemoteMode() || RemoteOKFlag; }

void TPosDebtors::SwitchToLocalMode() {
    if (!DM) return;
    TDMTable& t = DebtorTable();
    TOpenFor open(t);
    const bool filtered = t.WantFiltered();
    t.SetFiltered(false);
    try {
        // Adds a pending amount to CURRENTBAL under the record lock. With fromRecord the amount is
        // DLOCBAL as read under that lock, and it is zeroed in the same post: 100.00 and 20.00
        // become 120.00 and 0. Otherwise the amount comes from an outbox line and DLOCBAL is
        // untouched. Returns false when the lock is refused.
        auto fold = [&](const std::string& why, Currency amount, bool fromRecord) {
            return EditLocked(t, [&] {
                TDbfField& cur = t.FieldByName("CURRENTBAL");
                const Currency pending = fromRecord ? Money(t, "DLOCBAL") : amount;
                DebugLog(Format("DLOCBAL %s (%s) for %s - SwitchToLocalMode%s",
                                {pending.ToString(2), cur.AsCurrency().ToString(2), Text(t, "ACCOUNTNUM"), why}));
                const Currency next = cur.AsCurrency() + pending;
                // The exception makes EditLocked cancel the edit and ends the whole switch;
                // records already folded keep their new balances.
                if (!FitsNumericField(next, cur.Size(), cur.Decimals()))
                    throw EZelGeneralError("The balance of account " + Trim(Text(t, "ACCOUNTNUM")) + " (" +
                                           next.ToString(2) + ") does not fit CURRENTBAL");
                cur.SetAsCurrency(next);
                if (fromRecord) t.FieldByName("DLOCBAL").SetAsCurrency(Currency());
            });
        };
        std::vector<uint32_t> pending;
        for (t.First(); !t.Eof(); t.Next())
            if (!Money(t, "DLOCBAL").IsZero()) pending.push_back(t.RecNo());
        for (uint32_t rec : pending) {
            t.GoTo(rec);
            if (!fold("", Currency(), true))
                TDM::BugTrack("Debtor " + Trim(Text(t, "ACCOUNTNUM")) + " stays locked: its local balance waits");
        }
        // Balances waiting to be sent are this store's too: without the server they belong
        // to the local balance again.
        TShopperOutbox box(DebtorOutboxPath());
        for (const auto& line : box.Waiting()) {
            std::string account;
            Currency amount;
            if (!ParseDebtLine(line, account, amount)) continue;
            // A line whose account is not in this table stays in the outbox.
            if (!t.Locate({"ACCOUNTNUM"}, {account}) || Text(t, "ACCOUNTNUM") != account) continue;
            // The line goes only after its amount is posted; a locked record leaves it waiting.
            if (fold(" (unsent)", amount, false)) box.Remove(line);
        }
    } catch (...) {
        t.SetFiltered(filtered);
        throw;
    }
    t.SetFiltered(filtered);
}

void TPosDebtors::FetchOwingInvoices() {
    if (!DebtorsRemoteMode() || !DMR) return;
    RemoteOKFlag = false;
    const std::string account = Trim(AccountNum);
    if (account.empty()) return;
    // 1. The customer's owing invoices, exactly this account's.
    if (!DMR->ReadCopy(DMR->tInvHead,
                       {"dbf" + std::string(kSep) + "read" + kSep + "invhead",
                        "filter=ALLTRIM(CUSTOMER)==" + DbfQuote(account) + " .AND. OWING > 0"},
                       3))
        return;
    // Local invoices are touched only from here on, so a failed read above leaves the owing
    // amounts as they were.
    TDM& dm = Data();
    TDMTable& head = dm.tInvHead;
    TDMTable& lines = dm.tInvLine;
    TTableOnTag onCustomer(head, "INVOICES");
    // 2. This customer's synchronised invoices stop owing until the server says otherwise.
    {
        // Gathered before any edit, because the edits reposition the table the loop is walking.
        std::vector<uint32_t> owing;
        // Relies on the INVOICES tag to keep one customer's invoices together, so the walk can
        // stop at the first other customer.
        if (NtxFindKey(head, AccountNum, false))
            for (; !head.Eof() && head.FieldByName("CUSTOMER").AsString() == AccountNum; head.Next())
                if (head.FieldByName("SYNC").AsBoolean() && !head.FieldByName("OWING").AsCurrency().IsZero())
                    owing.push_back(head.RecNo());
        for (uint32_t rec : owing) {
            head.GoTo(rec);
            if (!EditLocked(head, [&] { head.FieldByName("OWING").SetAsCurrency(Currency()); }))
                TDM::BugTrack("Invoice " + Trim(Text(head, "NUMBER")) + " stays locked; its owing amount is kept");
        }
    }
    // 3.
    NtxSelectTag(head, "INVNUMHD");
    TDMTable& copy = DMR->tInvHead;
    TOpenFor openCopy(copy);
    copy.First();
    if (copy.Eof()) {
        RemoteOKFlag = true;
        return;
    }
    // 4.
    lines.SetFiltered(false);
    TOpenFor openLines(lines);
    for (; !copy.Eof(); copy.Next()) {
        const std::string number = Text(copy, "NUMBER");
        const Currency owing = Money(copy, "OWING");
        if (NtxFindKey(head, number, true) && Text(head, "NUMBER") == number) {
            // An equal amount needs no write, which also spares taking the lock. After step 2 a
            // synchronised invoice normally stands at zero here and gets the server's amount back.
            if (Money(head, "OWING") != owing &&
                !EditLocked(head, [&] {
                    head.FieldByName("OWING").SetAsCurrency(owing);
                    head.FieldByName("SYNC").SetAsBoolean(true);
                }))
                TDM::BugTrack("Invoice " + Trim(number) + " stays locked; its owing amount is kept");
            continue;
        }
        // The lines first: an invoice is stored whole or not at all.
        if (!DMR->ReadCopy(DMR->tInvLine,
                           {"dbf" + std::string(kSep) + "read" + kSep + "invline",
                            "filter=ALLTRIM(INVNUM)==" + DbfQuote(Trim(number))},
                           5))
            return;
        head.Append();
        try {
            CopyFields(copy, head);
            // It came from the server, so it is marked synchronised and SyncInvoices does not send
            // it back.
            head.FieldByName("SYNC").SetAsBoolean(true);
            head.Post();
        } catch (...) {
            if (head.State() != TDataSetState::Browse) head.Cancel();
            throw;
        }
        TDMTable& copyLines = DMR->tInvLine;
        TOpenFor openCopyLines(copyLines);
        for (copyLines.First(); !copyLines.Eof(); copyLines.Next()) {
            lines.Append();
            try {
                CopyFields(copyLines, lines);
                lines.Post();
            } catch (...) {
                if (lines.State() != TDataSetState::Browse) lines.Cancel();
                throw;
            }
        }
    }
}

void TPosDebtors::SyncInvoices() {
    if (!DebtorsRemoteMode()) return;
    TPosChat* link = ShopperLink();
    RemoteOKFlag = link && link->Connected();
    if (!RemoteOKFlag) return;
    TDM& dm = Data();
    TDMTable& head = dm.tInvHead;
    TDMTable& lines = dm.tInvLine;
    TTableOnTag onNumber(head, "INVNUMHD");
    // 2. Invoices not yet synchronised that have a number.
    std::vector<uint32_t> unsent;
    for (head.First(); !head.Eof(); head.Next())
        if (!head.FieldByName("SYNC").AsBoolean() && Trim(Text(head, "NUMBER")) != "0") unsent.push_back(head.RecNo());
    if (unsent.empty()) return;
    // 3.
    TPosGlobals* g = PosGlobals;
    if (g) g->ShowProgress("Synchronising remote data...");
    // Hides the progress display on every way out, including the break after a failed send and
    // exceptions.
    struct TEnd {
        TPosGlobals* G;
        ~TEnd() {
            if (G) G->HideProgress();
        }
    } end{g};
    TTableOnTag onInvoice(lines, "INVNUMLN");
    std::string headDesc, headNames, lineDesc, lineNames;
    dm.GetFieldLists(head, "", headDesc, headNames);
    dm.GetFieldLists(lines, "", lineDesc, lineNames);
    // The column lists are parsed once and used for all records, so the rows match the
    // descriptions sent above them.
    const TAwkParser headFields(kSep[0], headNames), lineFields(kSep[0], lineNames);
    std::vector<std::string> sent;
    for (size_t i = 0; i < unsent.size(); ++i) {
        // The share already handled, in whole percent: at index 3 of 12 invoices it shows 25.
        if (g) g->SetProgress(static_cast<int>(i * 100 / unsent.size()));
        AppLock().ProcessMessages();
        head.GoTo(unsent[i]);
        const std::string number = Text(head, "NUMBER");
        // An invoice with a blank number is not sent, but joins the list that is marked at the
        // end.
        if (Trim(number).empty()) {
            sent.push_back(number);
            continue;
        }
        TRxTx rx;
        // One query carries two blocks, the invoice head and then its lines. Both open with DATA
        // and a column description and close with a separator followed by DATA.
        rx.AddTxFields({"DEBTOR", "OPER_DETAIL"});
        rx.AddTx("DATA");
        rx.AddTx(headDesc);
        std::string record;
        dm.GetRecordLine(head, headFields, record);
        rx.AddTx(record);
        rx.AddTx(std::string(kSep) + "DATA");
        rx.AddTx("DATA");
        rx.AddTx(lineDesc);
        // The INVNUMLN order keeps an invoice's lines together, so the loop ends at the first line
        // of another number. An invoice without lines sends an empty block.
        if (NtxFindKey(lines, number, true))
            for (; !lines.Eof() && Text(lines, "INVNUM") == number; lines.Next()) {
                dm.GetRecordLine(lines, lineFields, record);
                rx.AddTx(record);
            }
        rx.AddTx(std::string(kSep) + "DATA");
        if (!link->SendQuery(rx, 3)) {
            RemoteOKFlag = false;
            // Stops at the first failure, yet the invoices sent before it are still marked below.
            break;
        }
        sent.push_back(number);
    }
    // 5.
    dm.SplashMessage("Updating local records...");
    for (const auto& number : sent) {
        // Looked up again by number, as the table has moved on since; the full comparison keeps a
        // near match from being marked.
        if (!NtxFindKey(head, number, true) || Text(head, "NUMBER") != number) continue;
        if (!EditLocked(head, [&] { head.FieldByName("SYNC").SetAsBoolean(true); }))
            TDM::BugTrack("Invoice " + Trim(number) + " stays locked; it is sent again next time");
    }
}

// Turns what the clerk typed into a filter the server evaluates. An entry starting with ? searches
// trading names: ?smi becomes the quoted text SMI followed by $, the xBase operator for "is
// contained in". Other entries must equal the whole account number. The entry is put in capitals
// to match the UPPER on the column side.
std::string RemoteDebtorFilter(const std::string& Entry) {
    std::string key = Trim(Entry);
    for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!key.empty() && key.front() == '?') return DbfQuote(key.substr(1)) + "$UPPER(ALLTRIM(TNAME))";
    return "UPPER(ALLTRIM(ACCOUNTNUM))==" + DbfQuote(key);
}

bool ConnectDebtorsLink(bool Wait) {
    TPosChat* link = ShopperLink();
    if (!link) return false;
    // a link started already keeps trying by itself; one never started (remote debtors
    // ticked with the shoppers kept here) is started now
    if (!link->Connected() && !link->WantConnected() && DebtorsRemoteMode()) {
        // The address is set before the link starts and falls back to localhost when the settings
        // name no server.
        if (Ini) link->ServerAddress = Ini->ReadString("Store", "ShopServer", "localhost");
        if (Wait) link->TryConnect();
        else link->Connect();
    }
    // Reports the state at this moment; a link started without waiting may still come up later.
    return link->Connected();
}

TRemoteDebtorRead ReadRemoteDebtors(const std::string& Entry) {
    if (!DMR) return TRemoteDebtorRead::Failed;
    TDMTable& copy = DMR->tDebtors;
    // Closes the copy left by an earlier read before a new reply is asked for.
    if (copy.Active()) copy.Close();
    TPosChat* link = ShopperLink();
    // A true result also means link is not null, because the function gets its pointer from the
    // same ShopperLink.
    if (!ConnectDebtorsLink(true)) return TRemoteDebtorRead::Failed;
    TRxTx rx;
    rx.AddTxFields({"dbf", "read", "debtors"});
    rx.AddTx("filter=" + RemoteDebtorFilter(Entry));
    if (!link->SendQuery(rx, 3)) {
        // The link's own socket failed (the exchange could not be opened, or broke off
        // before the reply was whole); a time-out or the server's refusal is a failed read.
        const bool timedOut = rx.GetStat().find("Server timed out") != std::string::npos;
        // Either the query was not sent, or its outcome is unknown for a reason other than a
        // time-out.
        return (!rx.Sent || (rx.OutcomeUnknown() && !timedOut)) ? TRemoteDebtorRead::SocketError
                                                                 : TRemoteDebtorRead::Failed;
    }
    return Data().LoadReplyIntoTable(rx, copy) ? TRemoteDebtorRead::Read : TRemoteDebtorRead::Failed;
}

// Brings the local debtors up to date from a copy of the server's and returns how many were
// updated or added. Copy is opened when needed and left open on its first record; an empty one
// gives 0 and leaves the local table alone.
int MergeIntoLocal(TDbfTable& Copy, bool CloseLocal) {
    if (!Copy.Active()) Copy.Open();
    Copy.First();
    if (Copy.Eof()) return 0;
    TDMTable& t = DebtorTable();
    t.SetFiltered(false);
    const bool opened = !t.Active();
    if (opened) t.Open();
    // Closes the local table when the caller asked for it or when it was opened here, also after
    // an exception.
    struct TClose {
        TDMTable& T;
        bool Close;
        ~TClose() {
            try {
                if (Close && T.Active()) T.Close();
            } catch (...) {
            }
        }
    } close{t, CloseLocal || opened};
    // Declared after close and so destroyed before it: the tag object is finished with the table
    // while the table is still open.
    TTableOnTag onAccount(t, DebtorsLocal::kTag);
    int merged = 0;
    for (; !Copy.Eof(); Copy.Next()) {
        const std::string account = Trim(Text(Copy, "ACCOUNTNUM"));
        // A row without an account number has nothing to be matched by; it is skipped and not
        // counted.
        if (account.empty()) continue;
        // stored right-aligned in 16, as every seek by account expects
        const std::string padded = PadLeft(account, 16);
        bool found = NtxFindKey(t, padded, true) && Trim(Text(t, "ACCOUNTNUM")) == account;
        if (!found)
            for (t.First(); !t.Eof(); t.Next())
                if (Trim(Text(t, "ACCOUNTNUM")) == account) {
                    found = true;
                    break;
                }
        // DLOCBAL is what this terminal has not sent yet: the server's figure never replaces it.
        // Nor CURRENTBAL while a sent amount waits for its reply: a lost reply's amount is in
        // the server's figure and in the outbox, and would count twice until the resend.
        if (found) {
            const bool waits = DebtorOutboxWaits(Text(t, "ACCOUNTNUM"));
            if (!EditLocked(t, [&] {
                    // ACCOUNTNUM is left out of both copies so that the record keeps its stored
                    // form, which the index and the exact comparisons elsewhere depend on.
                    if (waits) CopyFields(Copy, t, {"ACCOUNTNUM", "DLOCBAL", "CURRENTBAL"});
                    else CopyFields(Copy, t, {"ACCOUNTNUM", "DLOCBAL"});
                }))
                throw EZelGeneralError("The debtor " + account +
                                       " is locked by another terminal; it was not brought up to date");
        } else {
            t.Append();
            try {
                CopyFields(Copy, t, {"ACCOUNTNUM", "DLOCBAL"});
                t.FieldByName("ACCOUNTNUM").SetAsString(padded);
                // A new debtor has nothing pending on this terminal, so it starts at zero whatever
                // the server's copy holds.
                if (TDbfField* f = t.FindField("DLOCBAL")) f->SetAsCurrency(Currency());
                t.Post();
            } catch (...) {
                if (t.State() != TDataSetState::Browse) t.Cancel();
                throw;
            }
        }
        ++merged;
    }
    Copy.First();
    return merged;
}

std::unique_ptr<TPosDebtors> MakePosDebtors() { return std::make_unique<TPosDebtors>(); }
