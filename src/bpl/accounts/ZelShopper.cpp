/*
 * Works out and records what a sale does to a frequent shopper: points, reward dollars, dollars
 * spent, offer counts and history rows. The work of one sale is packed into a text line, the job,
 * which stays in TShopperOutbox until Run reports it done, so a locked member or an absent server
 * only delays it. Run sends a job either to the local tables, as one journalled posting, or to the
 * shopper server as separate requests. The load functions fill the selected shopper's fields,
 * which SaleJob and the bonus docket read. When a card is renumbered, waiting lines are moved to
 * the new number.
 */
#include "bpl/accounts/ZelShopper.h"

#include <algorithm>

#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/accounts/ZelShopperPoints.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataRemote.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "dbf/DbfQuote.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// One byte, 0xA6. Plain turns it into a blank in free text, since a separator inside a description
// would shift the fields after it in a job line.
const std::string kSep = "\xA6";
// The next four constants are setting numbers handed to Ini's read functions, not values in
// themselves; changing one makes the code read a different setting.
constexpr int kDontDisplayClub = 59;
constexpr int kPointsMinSale = 179;
constexpr int kPointsHappyX = 180;
constexpr int kVoucherPoints = 211;
// The first field of a job line. Lines already waiting in the outbox carry it, so after a change
// ParseJob would refuse them and Run would drop them as unreadable.
constexpr const char* kJob = "SHOPJOB";

// Takes off control characters as well as blanks. The cast to unsigned char matters: where char is
// signed, bytes from 0x80 up would compare as negative and be trimmed too.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// The cast is needed because toupper is undefined for negative values, which bytes from 0x80 up
// can be.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Text of a record for a request field: the separator and line ends become blanks.
std::string Plain(std::string s) {
    for (auto& c : s)
        if (c == '\xA6' || c == '\r' || c == '\n') c = ' ';
    return s;
}

// A column the table does not have reads as empty, so callers cannot tell a missing column from a
// blank one.
std::string Text(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f ? Trim(f->AsString()) : std::string();
}
// Gives zero for a missing column and for a null field alike.
Currency Number(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f && !f->IsNull() ? f->AsCurrency() : Currency();
}
// Cuts off decimals, it does not round: 2.9 gives 2.
int Int(TDbfTable& t, const char* name) { return static_cast<int>(Number(t, name).Trunc()); }

// Without settings the shopper is taken to be local, so no server is needed.
bool ShopLocal() { return !Ini || Ini->GetShopLocal(); }

TDM& Data() {
    if (!DM) throw EZelGeneralError("The frequent shopper needs the data module, which is not open");
    return *DM;
}

// The shopper link when it is connected.
TPosChat* Link() {
    // The handler is tested first, so GetPosShopper is called only when someone can supply the
    // link.
    TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
    return link && link->Connected() ? link : nullptr;
}

void Log(const std::string& text) { TDM::BugTrack(text); }

// The date of the call. History rows take it while the job runs, so a job that waited overnight
// carries the day it was done.
std::string Today(const char* format) { return FormatDateTime(format, TClock::Now()); }

// Store id and transaction number run together: store "002" and transaction "12345" give
// "00212345". The same key names the job in the outbox, in the posting journal and on the server,
// so it must not vary between tries.
std::string StoreKey() {
    const std::string id = Store ? Trim(Store->GetStoreID()) : std::string("001");
    return id + Trim(PosGlobals ? PosGlobals->TransNum() : std::string());
}

// The member and the club as exact matches, never Clipper's prefix rule.
std::string MemberFilter(const std::string& account) {
    return "filter=UPPER(ALLTRIM(ACCOUNTNUM))==" + DbfQuote(Upper(Trim(account)));
}
std::string ClubFilter(const std::string& club) { return "filter=UPPER(ALLTRIM(CLUB))==" + DbfQuote(Upper(Trim(club))); }

// The record of a trimmed key in a table on a tag, else by a scan.
bool FindTrimmed(TDbfTable& t, const char* field, const std::string& key, bool upper) {
    const std::string want = upper ? Upper(Trim(key)) : Trim(key);
    auto same = [&] {
        const std::string v = Trim(t.FieldByName(field).AsString());
        return (upper ? Upper(v) : v) == want;
    };
    // A seek is possible only with an active tag and a non-empty key. It can land among longer
    // keys, so the walk goes on while the field begins with the key: for "12" it passes over "123"
    // and accepts only a row that is "12" once trimmed.
    if (!NtxActiveTag(t).empty() && !want.empty()) {
        if (NtxFindKey(t, want, false))
            for (; !t.Eof() && t.FieldByName(field).AsString().rfind(want, 0) == 0; t.Next())
                if (same()) return true;
        return false;
    }
    // Reads the table from the top. An empty key comes here too and matches a row whose field is
    // blank.
    for (t.First(); !t.Eof(); t.Next())
        if (same()) return true;
    return false;
}

// A member's row by its card number in any case, as the member search and the server find
// it: the number as given, then upper-case (as this terminal writes new numbers), then a
// look at every row for a number with letters.
bool FindCard(TDbfTable& t, const std::string& account) {
    if (FindTrimmed(t, "ACCOUNTNUM", account, false)) return true;
    // A number without letters has only one case, so the failed search above is final and the
    // costly scan is spared.
    if (!freqshop::HasLetters(account)) return false;
    const std::string upper = Upper(Trim(account));
    // A number already in upper case was looked for just above and is not sought twice.
    if (upper != Trim(account) && FindTrimmed(t, "ACCOUNTNUM", upper, false)) return true;
    for (t.First(); !t.Eof(); t.Next())
        if (Upper(Trim(t.FieldByName("ACCOUNTNUM").AsString())) == upper) return true;
    return false;
}

// Mode: "L" local, "R" remote; a second letter "B" takes back what Amount earned.
struct TJob {
    // Key is StoreKey's value and Docket the bare transaction number, which the local history rows
    // store.
    std::string Key, Mode, Account, Docket;
    // Amount is what earns points and FSAmt the dollars spent. TakeBackJob gives both with the
    // opposite sign.
    Currency Amount, FSAmt, NetSale;
    int OfferChange = 0;
    // The sold lines for the history; a job that takes back has none.
    std::vector<TTrackLogUpdater::TRow> Rows;
};

// Ten fixed fields, then five for each row, with the row count in the ninth so that ParseJob can
// check the length. Two rows make 20 fields. The order must stay in step with ParseJob, also for
// lines that are already queued.
std::string JobLine(const TJob& j) {
    std::string line = RequestLine({kJob, Plain(j.Key), j.Mode, Plain(j.Account), j.Amount.ToString(2), j.FSAmt.ToString(2),
                                    j.NetSale.ToString(2), std::to_string(j.OfferChange), std::to_string(j.Rows.size()),
                                    Plain(j.Docket)});
    for (const auto& r : j.Rows)
        line += kSep + RequestLine({Plain(r.Code), r.Dept, Plain(r.Description), r.Amount.ToString(4), r.Qty.ToString(4)});
    return line;
}

// Reads what JobLine wrote. False means the line cannot be used at all, and Run then drops it; J
// may be partly filled by then.
bool ParseJob(const std::string& line, TJob& j) {
    const auto f = ZelProtocol::SplitFields(line);
    if (f.size() < 10 || f[0] != kJob) return false;
    j.Key = f[1];
    j.Mode = f[2];
    j.Account = f[3];
    j.Docket = f[9];
    size_t rows = 0;
    // stoi and stoul throw on text that is no number or is out of range; either makes the line
    // unreadable instead of stopping the caller.
    try {
        j.OfferChange = std::stoi(f[7]);
        rows = static_cast<size_t>(std::stoul(f[8]));
    } catch (const std::exception&) {
        return false;
    }
    // The length is checked against the row count before a row is touched: a line that claims 2
    // rows needs at least 10 + 2 * 5 = 20 fields.
    if (!Currency::TryParse(f[4], j.Amount) || !Currency::TryParse(f[5], j.FSAmt) ||
        !Currency::TryParse(f[6], j.NetSale) || f.size() < 10 + rows * 5)
        return false;
    for (size_t i = 0; i < rows; ++i) {
        // Rows begin after the ten fixed fields, so the second one (i = 1) starts at index 15.
        const size_t at = 10 + i * 5;
        TTrackLogUpdater::TRow r{f[at], f[at + 1], f[at + 2], {}, {}};
        if (!Currency::TryParse(f[at + 3], r.Amount) || !Currency::TryParse(f[at + 4], r.Qty)) return false;
        j.Rows.push_back(std::move(r));
    }
    // Without a key the job could not be recognised when it is tried again, and without an account
    // there is nobody to credit.
    return !j.Key.empty() && !j.Account.empty();
}

bool TakesBack(const TJob& j) { return j.Mode.size() > 1 && j.Mode[1] == 'B'; }

// The closing separator keeps key "0011" from matching the jobs of "00112".
std::string JobPrefix(const std::string& key) { return std::string(kJob) + kSep + key + kSep; }

TShopperClubRule ClubRule(TDbfTable& club) {
    TShopperClubRule r;
    r.DollarsPerPoint = Int(club, "CLUBPTS");
    r.RewardPoints = Int(club, "CLUBREWRD");
    r.ClubDollars = Number(club, "CLUBDOLL");
    return r;
}

// ---- local jobs

// The sale's rows are in TRACKLOG once its balance row is.
bool LocalJobDone(const TJob& j) {
    TDMTable& log = Data().tTrackLog;
    TTableOnTag on(log, "TRACKLOG");
    // The seek finds the member's first history row; the loop then stays within that account.
    if (!NtxFindKey(log, j.Account, false)) return false;
    for (; !log.Eof() && Trim(log.FieldByName("ACCOUNTNUM").AsString()) == j.Account; log.Next()) {
        // These are the codes BalanceRow can give. A new code there has to be added here, or a
        // finished job would not be recognised and would run a second time.
        const std::string code = Text(log, "PRODCODE");
        if (Text(log, "DOCKET") == j.Docket && (code == "BALANCE" || code == "PTS" || code == "REFUND")) return true;
    }
    return false;
}

// Builds one append to TRACKLOG without writing it; the row appears when the posting that holds
// the step is run.
TPostStep HistoryStep(const std::string& account, const std::string& docket, const TTrackLogUpdater::TRow& r) {
    TPostStep s;
    s.Kind = TPostKind::Append;
    s.Table = Data().tTrackLog.Name();
    s.Tag = "TRACKLOG";
    s.KeyField = "ACCOUNTNUM";
    s.Key = account;
    s.Fields = {{'=', "ACCOUNTNUM", account},      {'=', "PRODCODE", r.Code},
                {'=', "GROUP", r.Dept},            {'=', "SALEDATE", Today("yyyymmdd")},
                {'=', "DESCRIPTIO", r.Description}, {'=', "DOCKET", docket},
                {'=', "AMOUNT", r.Amount.ToString(4)}, {'=', "QTY", r.Qty.ToString(4)}};
    return s;
}

// False: the job waits (the member's record is locked elsewhere, an interrupted run of it
// is still in the posting journal, or the renumber its sale follows is not finished).
// Queued: the card the job was queued for, when its sale now names another.
bool RunLocal(const TJob& j, const std::string& Queued, Currency& bonus, Currency& dollars) {
    // An interrupted run is finished by the journal's own resume. Starting the job again beside it
    // would add the same dollars and points twice.
    for (const auto& p : PostingJournal().Unfinished())
        if (p.What == "ShopperJob" && p.TransNum == j.Key) return false;
    // Done earlier but still queued, for instance when the terminal stopped between the posting
    // and the removal from the outbox. Bonus stays zero, so no second docket is printed.
    if (LocalJobDone(j)) return true;
    TDM& dm = Data();
    TDMTable& tracker = dm.tTracker;
    TTableOnTag on(tracker, "TRAKNUM");
    if (!FindCard(tracker, j.Account)) {
        // the sale's record moved before the member's own row (another terminal's renumber
        // under way, or cut and finished at its next posting)
        if (!Queued.empty() && FindCard(tracker, Queued)) {
            Log("Frequent shopper " + Queued + " is being renumbered " + j.Account + ": the work of " + j.Key + " waits");
            return false;
        }
        Log("Frequent shopper " + j.Account + " is no longer on file: the work of " + j.Key + " is dropped");
        return true;
    }
    // Kept because the lock must be released on this very record, wherever the table stands by
    // then.
    const uint32_t rec = tracker.RecNo();
    if (!dm.RLock(tracker)) {
        Log("Frequent shopper " + j.Account + " is locked at another terminal: the work of " + j.Key + " waits");
        return false;
    }
    // Gives the record back on every way out below, exceptions included. Errors are swallowed
    // because an exception leaving a destructor ends the program.
    struct TUnlock {
        TDbfTable& T;
        uint32_t R;
        ~TUnlock() {
            try {
                T.RUnlock(R);
            } catch (...) {
            }
        }
    } unlock{tracker, rec};
    // Read again under the lock: another terminal may have changed the balance between the search
    // and the lock, and the sums below must start from the current row.
    tracker.Refresh();
    // A member without a club, or with a club code that is not on file, is reckoned with the
    // default rule.
    TShopperClubRule rule;
    const std::string club = Text(tracker, "CLUB");
    if (!club.empty()) {
        TDMTable& clubs = dm.tClub;
        TTableOnTag onClub(clubs, "");
        if (FindTrimmed(clubs, "CLUB", club, true)) rule = ClubRule(clubs);
    }
    const TShopperAccrual a = AccrueShopperPoints(Number(tracker, "DOLLAVAIL"), Number(tracker, "TTL_PU_AMT"), rule,
                                                  j.Amount, j.FSAmt, TakesBack(j));
    // spent at another terminal since the sale's check: the sale is closed, its dollars are
    // taken all the same, and the posting log names the member for the manager
    if (const Currency before = Number(tracker, "DOLLAVAIL"); j.FSAmt > Currency() && before - j.FSAmt < Currency())
        PostingJournal().Exception("Frequent shopper " + j.Account + " paid " + j.FSAmt.ToString(2) +
                                   " in dollars with only " + before.ToString(2) +
                                   " left (spent elsewhere since it was checked): the work of " + j.Key +
                                   " takes it below 0.");
    // Checked before the run starts, so a balance too large for the column stops the job with
    // nothing written.
    TDbfField& d = tracker.FieldByName("DOLLAVAIL");
    if (!FitsNumericField(a.DollarsAvailable, d.Size(), d.Decimals()))
        throw EZelGeneralError("The dollars of frequent shopper " + j.Account + " would not fit");
    std::vector<TPostStep> steps;
    // What the job changes, added: a terminal stopped after its intent lets go of the member,
    // and its resume must not write back figures another terminal's work has moved since.
    TPostStep m;
    // The step carries differences, not new balances: with 40.00 in DOLLAVAIL and 37.50 worked
    // out, it holds -2.50. Both sides of the subtraction come from the row refreshed above.
    m.Kind = TPostKind::Add;
    m.Table = tracker.Name();
    m.RecNo = rec;
    m.KeyField = "ACCOUNTNUM";
    m.Key = j.Account;
    m.Fields = {{'+', "DOLLAVAIL", (a.DollarsAvailable - Number(tracker, "DOLLAVAIL")).ToString(4)},
                {'+', "TTL_PU_AMT", (a.Points - Number(tracker, "TTL_PU_AMT")).ToString(4)},
                {'+', "OFFRITEM", std::to_string(j.OfferChange)}};
    // taking back is no purchase
    if (!TakesBack(j)) {
        m.Fields.push_back({'=', "LST_PU_DTE", Today("yyyymmdd")});
        m.Fields.push_back({'=', "LST_PU_AMT", j.NetSale.ToString(4)});
    }
    steps.push_back(std::move(m));
    // A bonus row is written only when the job reached a reward, and it comes before the balance
    // row that includes it.
    if (a.Rewards != 0)
        steps.push_back(HistoryStep(j.Account, j.Docket,
                                    {"BONUS", "99", "Bonus - Balance " + FormatMoney(a.DollarsAvailable, true), a.Bonus,
                                     Currency(1)}));
    for (const auto& r : j.Rows) steps.push_back(HistoryStep(j.Account, j.Docket, r));
    // Must stay the last step: LocalJobDone takes this row as proof that the member's figures and
    // the other rows were written.
    steps.push_back(HistoryStep(j.Account, j.Docket, TTrackLogUpdater::BalanceRow(j.FSAmt, a.DollarsAvailable)));
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    // The key and the name "ShopperJob" are what the check at the top of this function looks for
    // in the journal; they have to match it.
    runner.Run(j.Key, "ShopperJob", steps);
    // Set only after the run, so each earlier return leaves the caller's zeros and no bonus is
    // announced.
    bonus = a.Bonus;
    dollars = a.DollarsAvailable;
    return true;
}

// ---- remote jobs

bool Exchange(const std::vector<std::string>& lines, int timeOut, TRxTx& rx) {
    TPosChat* link = Link();
    if (!link) return false;
    for (const auto& l : lines) rx.AddTx(l);
    return link->SendQuery(rx, timeOut);
}

// The member's dollars as the server holds them; false when it cannot tell. Missing: the
// server answered and has no member of that number.
bool RemoteDollars(const std::string& account, Currency& dollars, bool* Missing = nullptr) {
    if (!DMR ||
        !DMR->ReadCopy(DMR->tTrackerO, {RequestLine({"DBF", "READ", "TRACKER"}), RequestLine({MemberFilter(account)})}, 5))
        return false;
    TDMTable& t = DMR->tTrackerO;
    t.Open();
    // Set only once the server's copy was read. When the request itself fails the caller's value
    // stands, which keeps "no such member" apart from "no answer".
    if (Missing) *Missing = t.Eof();
    // A balance that cannot be read as money fails too, though the member exists and Missing is
    // then false.
    const bool ok = !t.Eof() && Currency::TryParse(Trim(t.FieldByName("DOLLAVAIL").AsString()), dollars);
    t.Close();
    return ok;
}

// Each request stands on its own; the server takes each (verb, account, key) once.
bool RunRemote(const TJob& j, Currency& bonus, Currency& dollars) {
    // Sends three requests in turn: the offers, the dollars, then the history rows. A failed one
    // does not hold back the next, but it makes the result false, so the whole job is sent again
    // later with the same key.
    if (!Link()) return false;
    bool ok = true;
    TRxTx offer;
    if (!Exchange({RequestLine({"SHOPPER", "OFFER", "SINGLE", j.Account, std::to_string(j.OfferChange), j.Key})}, 5,
                  offer)) {
        Log("Frequent shopper " + j.Account + ": the single-use offers of " + j.Key + " wait for the server");
        ok = false;
    }
    TRxTx accrue;
    const std::string amount = j.Amount.ToString(2), spent = j.FSAmt.ToString(2), net = j.NetSale.ToString(2);
    // An extra last field marks the request as a take-back; otherwise both forms are the same,
    // with the amounts already negative.
    const std::string dollarsLine =
        TakesBack(j) ? RequestLine({"SHOPPER", "DOLLARS", j.Account, amount, spent, net, j.Key, "TAKEBACK"})
                     : RequestLine({"SHOPPER", "DOLLARS", j.Account, amount, spent, net, j.Key});
    // Only a reply with BONUS set to TRUE and a readable BONUSAMT counts as a bonus.
    if (Exchange({dollarsLine}, 5, accrue)) {
        Currency amount;
        if (accrue.GetValue("BONUS") == "TRUE" && Currency::TryParse(accrue.GetValue("BONUSAMT"), amount)) bonus = amount;
    } else {
        Log("Frequent shopper " + j.Account + ": the points of " + j.Key + " wait for the server");
        ok = false;
    }
    // A card renumbered (or deleted) on the server since, by no terminal of this store: the
    // changes above reach it under its new number, but its balance cannot be looked up by
    // the old one. The balance the award's reply gives, where the server gives one; else
    // the history rows are not written, and the manager is told.
    bool missing = false;
    // Asked after the award, so that the balance written into the history includes it.
    if (!RemoteDollars(j.Account, dollars, &missing)) {
        // Without a balance the job waits, unless the server plainly said the member is missing
        // and both requests above went through. Only then is trying again pointless and the
        // fallback below used.
        if (!missing || !ok) return false;
        if (!Currency::TryParse(accrue.GetValue("DOLLAVAIL"), dollars)) {
            PostingJournal().Exception("Frequent shopper " + j.Account + " is no longer on the shopper server under that "
                                       "number (renumbered or deleted there): the points of " + j.Key +
                                       " were sent, its history rows were not.");
            return true;
        }
    }
    // The first three columns of each row; AddRemoteRow adds the other five. DOCKET holds the full
    // key with the store id here, while local rows hold the bare transaction number.
    const std::string prefix = j.Account + kSep + Today("dd/mm/yyyy") + kSep + j.Key + kSep;
    // The column names must follow the order of the prefix and AddRemoteRow. The literals are
    // split after the separator where a name starts with A to F, because the hex escape would
    // otherwise swallow that letter.
    std::vector<std::string> lines = {RequestLine({"DBF", "APPEND", "TRACKLOG", j.Key}), "INDEX=TRACKLOG,TRAKHIST", "DATA",
                                      "ACCOUNTNUM\xA6SALEDATE\xA6" "DOCKET\xA6PRODCODE\xA6GROUP\xA6" "DESCRIPTIO\xA6"
                                      "AMOUNT\xA6QTY"};
    for (const auto& r : j.Rows) lines.push_back(TTrackLogUpdater::AddRemoteRow(prefix, r));
    lines.push_back(TTrackLogUpdater::AddRemoteRow(prefix, TTrackLogUpdater::BalanceRow(j.FSAmt, dollars)));
    lines.push_back(kSep + "DATA");
    TRxTx rows;
    if (!Exchange(lines, 5, rows)) {
        Log("TPosShopper.UpdateTrackLog - Failed to update TrackLog on remote server.");
        ok = false;
    }
    return ok;
}

// The working shopper behind TPosShopper. The fields it reads, such as AccountNum and OfferItems,
// are filled by TPosShopper::LoadFields, so a shopper must be selected before a job is built for a
// sale.
class TZelShopper : public TPosShopper {
public:
    int NextDocketNumber() override;
    std::string SaleJob(Currency Amount) override;
    std::string TakeBackJob(const std::string& Account, Currency Earned, Currency VoucherLines, Currency NetSale,
                            Currency DollarsBack) override;
    void ProcessSale(Currency Amount) override;
    // Work done later from the queue: a bonus is only logged, since the shopper may no longer be
    // at the counter.
    bool RunJob(const std::string& Line) override { return Run(Line, false); }
    void SelectAccount(const std::string& Account) override;
    void Reload() override;
    bool DollarsNow(Currency& Dollars) override;

private:
    // True means the line may leave the outbox: the work was done, or it can never be done. Now
    // tells whether the sale is still at the till.
    bool Run(const std::string& Line, bool Now);
    void PrintBonus(Currency Bonus);
};

void TZelShopper::SelectAccount(const std::string& Account) {
    // Choosing the same shopper again reads nothing; Reload is the way to fresh figures.
    if (Account == SelectedAccount) return;
    if (ShopLocal()) LoadLocal(Account);
    else LoadRemote(Account);
    // Listeners are told before the debtor is selected, and also when the shopper was not found
    // and the fields are now empty.
    if (OnChange) OnChange();
    if (!Trim(DebtorShortName).empty() && Debtors) Debtors->SelectShortName(DebtorShortName);
}

void TZelShopper::Reload() {
    // SelectedAccount is passed by reference and LoadFields assigns to it, so LoadFields must take
    // the number over before it clears anything. Unlike SelectAccount, this tells no listener.
    if (ShopLocal()) LoadLocal(SelectedAccount);
    else LoadRemote(SelectedAccount);
}

// Reads the balance from the table or the server instead of the loaded DollarsAvailable. False
// means that it cannot be told, which is not the same as zero.
bool TZelShopper::DollarsNow(Currency& Dollars) {
    if (Trim(AccountNum).empty()) return false;
    if (!ShopLocal()) return RemoteDollars(AccountNum, Dollars);
    TDM& dm = Data();
    TDMTable& tracker = dm.tTracker;
    TTableOnTag on(tracker, "TRAKNUM");
    if (!FindCard(tracker, AccountNum)) return false;
    const uint32_t rec = tracker.RecNo();
    try {
        tracker.Refresh();
        // less what another terminal's work stopped after its intent still takes
        Dollars = Number(tracker, "DOLLAVAIL") - PendingDecrease(tracker, rec, {"DOLLAVAIL"});
    } catch (const std::exception& e) {
        Log("Frequent shopper " + AccountNum + ": the dollars cannot be read again: " + e.what());
        return false;
    }
    return true;
}

int TZelShopper::NextDocketNumber() {
    if (!ShopLocal()) {
        TRxTx rx;
        // With no answer there is no number: the abort stops the caller, so a docket is never
        // numbered by guess.
        if (!Exchange({RequestLine({"SHOPPER", "SEQ", AccountNum})}, 5, rx)) throw EAbort();
        const std::string seq = Trim(rx.GetValue("SEQ"));
        if (seq.empty()) throw EAbort();
        try {
            return LastDocket = std::stoi(seq);
        } catch (const std::exception&) {
            throw EAbort();
        }
    }
    TDM& dm = Data();
    TDMTable& tracker = dm.tTracker;
    TTableOnTag on(tracker, "TRAKNUM");
    if (!FindCard(tracker, AccountNum)) throw EAbort();
    const uint32_t rec = tracker.RecNo();
    // another terminal's lock is waited for twice over; then the docket is refused, never 0
    bool locked = false;
    for (int round = 0; round < 3 && !locked; ++round) locked = dm.RLock(tracker);
    if (!locked) {
        Log("Frequent shopper " + AccountNum + " stays locked: no docket number");
        throw EAbort();
    }
    int next = 0;
    try {
        // Read, raised and written under the lock, so two terminals cannot draw the same number:
        // 41 in LST_PU_NUM becomes 42 and 42 is returned.
        tracker.Refresh();
        next = Int(tracker, "LST_PU_NUM") + 1;
        tracker.Edit();
        tracker.FieldByName("LST_PU_NUM").SetAsCurrency(Currency(next));
        tracker.Post();
    } catch (...) {
        // A failed write can leave the table in edit state; the edit is dropped before the record
        // is unlocked, then the error goes on to the caller.
        if (tracker.State() != TDataSetState::Browse) tracker.Cancel();
        tracker.RUnlock(rec);
        throw;
    }
    tracker.RUnlock(rec);
    return LastDocket = next;
}

// Packs the current sale into a job line and changes nothing itself. Empty when no shopper is
// selected.
std::string TZelShopper::SaleJob(Currency Amount) {
    if (Trim(AccountNum).empty()) return {};
    TJob j;
    j.Key = StoreKey();
    j.Docket = Trim(PosGlobals ? PosGlobals->TransNum() : std::string());
    j.Mode = ShopLocal() ? "L" : "R";
    j.Account = Trim(AccountNum);
    Currency vouchers;
    if (CurrentSale) {
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) {
            TSellItem& l = CurrentSale->Line(i);
            // Lines marked N in PSTATUS are summed apart, because ShopperPointsAmount treats them
            // by the voucher setting.
            if (l.PSTATUS.find('N') != std::string::npos) vouchers += l.LINETOT;
        }
        TTrackLogUpdater::ForEachRow(*CurrentSale, [&](const TTrackLogUpdater::TRow& r) { j.Rows.push_back(r); });
    }
    const Currency net = SaleMoney ? SaleMoney->NetSale() : Currency();
    const bool happy = MainController && MainController->FHappyHour;
    // Without settings the minimum sale is zero and the happy-hour factor 1. The result is rounded
    // to cents because the job line carries two decimals.
    j.Amount = ShopperPointsAmount(Amount, vouchers, Ini && Ini->ReadBoolSetting(kVoucherPoints), net,
                                   Ini ? Ini->ReadCurrencySetting(kPointsMinSale) : Currency(),
                                   Ini ? Ini->ReadIntSetting(kPointsHappyX) : 1, happy)
                   .Round(2);
    j.FSAmt = SaleMoney ? SaleMoney->FSAmt() : Currency();
    j.NetSale = net;
    // The change since the member was loaded: a count of 5 with 3 loaded gives 2, which is then
    // added to OFFRITEM. A difference leaves room for changes made elsewhere meanwhile.
    j.OfferChange = Offers ? Offers->ShopperOfferCount() - OfferItems : 0;
    return JobLine(j);
}

std::string TZelShopper::TakeBackJob(const std::string& Account, Currency Earned, Currency VoucherLines,
                                     Currency NetSale, Currency DollarsBack) {
    if (Trim(Account).empty()) return {};
    TJob j;
    j.Key = StoreKey();
    j.Docket = Trim(PosGlobals ? PosGlobals->TransNum() : std::string());
    // The second letter makes the run take points back and leave the last-purchase date and amount
    // alone.
    j.Mode = ShopLocal() ? "LB" : "RB";
    j.Account = Trim(Account);
    // as the sale reckoned it (a happy hour then is not known now)
    j.Amount = -ShopperPointsAmount(Earned, VoucherLines, Ini && Ini->ReadBoolSetting(kVoucherPoints), NetSale,
                                    Ini ? Ini->ReadCurrencySetting(kPointsMinSale) : Currency(), 1, false)
                    .Round(2);
    // the dollars spent on it go back: a refund of dollars, told in the history
    j.FSAmt = -DollarsBack;
    j.NetSale = NetSale;
    // With no points to take and no dollars to return, no job is queued.
    if (j.Amount.IsZero() && j.FSAmt.IsZero()) return {};
    return JobLine(j);
}

// Runs the jobs of the current transaction at once. Those that cannot be done yet stay in the
// outbox for RunJob.
void TZelShopper::ProcessSale(Currency Amount) {
    if (Trim(AccountNum).empty()) return;
    const std::string prefix = JobPrefix(StoreKey());
    TShopperOutbox box;
    // Returns copies, so the loop below can remove lines from the outbox while it goes through
    // them.
    auto mine = [&] {
        std::vector<std::string> out;
        for (const auto& l : box.Waiting())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    };
    // the posting queued it with the sale; called on its own (a layby payment), it is queued here
    if (mine().empty()) box.Add({SaleJob(Amount)});
    for (const auto& l : mine())
        if (Run(l, true)) box.Remove(l);
}

bool TZelShopper::Run(const std::string& Line, bool Now) {
    TJob j;
    if (!ParseJob(Line, j)) {
        Log("Frequent shopper: an unreadable job is dropped: " + Line);
        return true;
    }
    // A card renumbered since (at any terminal of the store) took its sales' records along:
    // the work goes to the card its own sale names now, never to whoever holds the old number.
    std::string queued, now;
    try {
        if (DM) now = freqshop::CardOfTransaction(*DM, j.Docket);
    } catch (const std::exception& e) {
        Log("Frequent shopper " + j.Account + ": the sale of " + j.Key + " could not be read (" + e.what() +
            "); its work goes to the card it was queued for");
    }
    if (!now.empty() && !freqshop::SameCard(now, j.Account)) {
        Log("Frequent shopper " + j.Account + " is card " + now + " now: the work of " + j.Key + " follows it");
        // Remembered so that RunLocal can tell a renumber still under way, which it waits for,
        // from a card that is gone.
        queued = j.Account;
        j.Account = now;
    }
    Currency bonus, dollars;
    bool done = false;
    try {
        // The first letter of the mode chosen when the job was queued decides, not today's
        // setting. An EAbort counts as "wait"; other errors pass to the caller.
        done = j.Mode.rfind('L', 0) == 0 ? RunLocal(j, queued, bonus, dollars) : RunRemote(j, bonus, dollars);
    } catch (const EAbort&) {
        done = false;
    }
    if (j.Mode.rfind('L', 0) == 0 && bonus > Currency()) BonusDollars = bonus;
    // The selected shopper's figures are read again before PrintBonus, whose docket prints
    // DollarsAvailable and Points from these fields.
    if (j.Account == Trim(AccountNum)) {
        try {
            Reload();
        } catch (const EAbort&) {
        }
    }
    if (bonus > Currency()) {
        if (Now) PrintBonus(bonus);
        else Log("Frequent shopper " + j.Account + " earned a bonus of " + FormatMoney(bonus, true) + " with " + j.Key);
    }
    return done;
}

void TZelShopper::PrintBonus(Currency Bonus) {
    if (!PosGlobals) return;
    TPosGlobals& g = *PosGlobals;
    // The clerk is told even when there is no printer; only the docket is then left out.
    g.MessageOk("Frequent Shopper Bonus!!!", "Beep Beep");
    TPosPrinter* printer = g.OnGetPosPrinter ? g.GetPosPrinter() : nullptr;
    if (!printer) {
        Log("Frequent shopper " + AccountNum + ": no printer for the bonus docket");
        return;
    }
    TPosPrinter::TLines till;
    printer->PrintTillLine(&till);
    printer->PrintLines(BonusDocketLines(till.empty() ? std::string() : till.front(), Clerk ? Clerk->DisplayName() : "",
                                         *this, Bonus),
                        true, true);
}

} // namespace

// ---- loading

void TPosShopper::LoadFields(const std::string& Account, TDbfTable* Member, TDbfTable* ClubRecord, bool Remote) {
    // Taken over before the clearing below, as Account may be a reference to SelectedAccount
    // itself.
    SelectedAccount = Account;
    AccountNum = Trim(Account);
    // Emptied first, so nothing of the previous shopper remains when the new one has no club or is
    // not found.
    for (std::string* s : {&DisplayName, &Title, &Message, &Club, &ClubDescription, &ClubOffer, &ClubMessage1,
                           &ClubMessage2, &ClubMessage3, &ClubMessage4, &ClubMessage5, &DebtorShortName, &Phone,
                           &Addr1, &Addr2, &City, &PostCode, &Delivery})
        s->clear();
    HasOtherNames = false;
    DollarsAvailable = Points = ClubDollars = ClubDiscount = Currency();
    ClubRecNo = ClubPriceLevel = DollarsPerPoint = RewardPoints = 0;
    if (AccountNum.empty() || !Member) return;
    // the card as the member's row holds it: a number typed in another case finds the row,
    // and what the sale sends and stores must name it as the server and the tables do
    if (const std::string stored = Text(*Member, "ACCOUNTNUM"); !stored.empty()) SelectedAccount = AccountNum = stored;
    if (DM) DM->GetShopperName(*Member, &HasOtherNames, DisplayName);
    Title = Text(*Member, "TITLE");
    Message = Text(*Member, "MESSAGE");
    Addr1 = Text(*Member, "ADDR1");
    Addr2 = Text(*Member, "ADDR2");
    City = Text(*Member, "CITY");
    PostCode = Text(*Member, "PCODE");
    Delivery = Text(*Member, "DELIVERY");
    DollarsAvailable = Number(*Member, "DOLLAVAIL");
    LastDocket = Int(*Member, "LST_PU_NUM");
    Phone = Text(*Member, "PHONE");
    Points = Number(*Member, "TTL_PU_AMT");
    OfferItems = Int(*Member, "OFFRITEM");
    DebtorShortName = Text(*Member, "DEBTOR");
    Club = Text(*Member, "CLUB");
    // Without a club record the member keeps the club code, but discount, price level and point
    // rules stay at the zeros set above.
    if (!ClubRecord) return;
    // The server's copy has record numbers of its own, so the club's real number comes from the
    // RECNO column; a local table simply gives its position.
    if (Remote) {
        Currency n;
        ClubRecNo = Currency::TryParse(Text(*ClubRecord, "RECNO"), n) ? static_cast<int>(n.Trunc()) : 0;
    } else {
        ClubRecNo = static_cast<int>(ClubRecord->RecNo());
    }
    ClubDescription = Text(*ClubRecord, "CLUBDESC");
    ClubOffer = Text(*ClubRecord, "OFFER");
    // Puts the member's stored count into the sale's offer count; SaleJob later subtracts the same
    // OfferItems to find the change.
    if (Offers) Offers->AddShopperOfferCount(OfferItems);
    ClubDiscount = Number(*ClubRecord, "DISC");
    ClubPriceLevel = Int(*ClubRecord, "PRICELEVEL");
    DollarsPerPoint = Int(*ClubRecord, "CLUBPTS");
    RewardPoints = Int(*ClubRecord, "CLUBREWRD");
    ClubDollars = Number(*ClubRecord, "CLUBDOLL");
    ClubMessage1 = Text(*ClubRecord, "MESSAGE1");
    ClubMessage2 = Text(*ClubRecord, "MESSAGE2");
    ClubMessage3 = Text(*ClubRecord, "MESSAGE3");
    ClubMessage4 = Text(*ClubRecord, "MESSAGE4");
    ClubMessage5 = Text(*ClubRecord, "MESSAGE5");
    TDbfField* show = ClubRecord->FindField("DISPNAME");
    // The club's name goes in front of the member's own message when the club asks for it and the
    // setting does not forbid it.
    if (show && !show->IsNull() && show->AsBoolean() && !ClubDescription.empty() &&
        !(Ini && Ini->ReadBoolSetting(kDontDisplayClub)))
        Message = "Club name: " + ClubDescription + "\r\n\r\n" + Message;
}

void TPosShopper::LoadLocal(const std::string& Account) {
    if (Trim(Account).empty()) return LoadFields(Account, nullptr, nullptr, false);
    TDM& dm = Data();
    TTableOnTag on(dm.tTracker, "TRAKNUM");
    // No tag, so FindTrimmed scans the clubs and compares without regard to case.
    TTableOnTag onClub(dm.tClub, "");
    if (!FindCard(dm.tTracker, Account)) {
        // A number that is not on file leaves no shopper selected.
        LoadFields("", nullptr, nullptr, false);
        return;
    }
    const std::string club = Text(dm.tTracker, "CLUB");
    const bool hasClub = !club.empty() && FindTrimmed(dm.tClub, "CLUB", club, true);
    LoadFields(Account, &dm.tTracker, hasClub ? &dm.tClub : nullptr, false);
}

void TPosShopper::LoadRemote(const std::string& Account) {
    if (Trim(Account).empty() || !DMR) return LoadFields(Trim(Account).empty() ? Account : "", nullptr, nullptr, true);
    TDMTable& member = DMR->tTrackerO;
    TDMTable& club = DMR->tClubO;
    if (!DMR->ReadCopy(member, {RequestLine({"DBF", "READ", "TRACKER"}), RequestLine({MemberFilter(Account)})}, 5))
        return LoadFields("", nullptr, nullptr, true);
    // Closes both copies on each way out, early returns and errors included.
    struct TClose {
        TDMTable &A, &B;
        ~TClose() {
            try {
                if (A.Active()) A.Close();
                if (B.Active()) B.Close();
            } catch (...) {
            }
        }
    } close{member, club};
    member.Open();
    if (member.Eof()) {
        member.Close();
        if (PosGlobals)
            PosGlobals->MessageOk("A frequent shopper that was previously used, has been removed from the server.",
                                  "Sorry");
        return LoadFields("", nullptr, nullptr, true);
    }
    Currency dollars;
    // Checked before loading, because Number gives zero for a missing or null field and a lost
    // balance would look like an empty one.
    if (!Currency::TryParse(Trim(member.FieldByName("DOLLAVAIL").AsString()), dollars)) {
        if (PosGlobals)
            PosGlobals->MessageOk("The shopper server sent frequent shopper " + Trim(Account) +
                                      " without a dollar balance that can be read. The shopper is not loaded.",
                                  "Sorry");
        return LoadFields("", nullptr, nullptr, true);
    }
    const std::string code = Text(member, "CLUB");
    bool hasClub = false;
    // The club is optional: when it cannot be read the member is still loaded, without club terms.
    if (!code.empty() &&
        DMR->ReadCopy(club, {RequestLine({"DBF", "READ", "CLUB"}), "RECNO=1", RequestLine({ClubFilter(code)})}, 5)) {
        club.Open();
        hasClub = !club.Eof();
    }
    LoadFields(Account, &member, hasClub ? &club : nullptr, true);
}

void TPosShopper::DepositDollars(Currency Amount, std::vector<TPostStep>& Steps) {
    const std::string account = Trim(AccountNum);
    if (!ShopLocal()) {
        TPostStep send;
        send.Kind = TPostKind::Message;
        send.Table = "SHOPOUT";
        // A credit travels as negative spending: 20.00 bought is sent as "-20.00" in the spent
        // field, with zero earning points.
        send.Key = RequestLine({"SHOPPER", "DOLLARS", account, "0", (-Amount).ToString(2), "0"});
        Steps.push_back(std::move(send));
        return;
    }
    TDM& dm = Data();
    TDMTable& tracker = dm.tTracker;
    TTableOnTag on(tracker, "TRAKNUM");
    // The caller's posting goes on without a credit step, and the log line is the only trace of
    // the dollars.
    if (!FindCard(tracker, account)) {
        Log("Shopper deposit " + Trim(PosGlobals ? PosGlobals->TransNum() : std::string()) + " of " +
            FormatMoney(Amount, true) + " not credited: frequent shopper " + account + " is not on file");
        return;
    }
    // This sum serves the size check and the history text only; the step itself adds Amount, so
    // changes made elsewhere in the meantime are kept.
    const Currency dollars = Number(tracker, "DOLLAVAIL") + Amount;
    TDbfField& d = tracker.FieldByName("DOLLAVAIL");
    if (!FitsNumericField(dollars, d.Size(), d.Decimals()))
        throw EZelGeneralError("The dollars of frequent shopper " + account + " would not fit");
    TPostStep add;
    add.Kind = TPostKind::Add;
    add.Table = tracker.Name();
    add.RecNo = tracker.RecNo();
    add.KeyField = "ACCOUNTNUM";
    add.Key = account;
    add.Queueable = true;   // a member held at another terminal is credited at a later posting
    add.Fields = {{'+', "DOLLAVAIL", Amount.ToString(4)}};
    Steps.push_back(std::move(add));
    Steps.push_back(HistoryStep(account, Trim(PosGlobals ? PosGlobals->TransNum() : std::string()),
                                {"DEPOSIT", "99", "Recvd - Balance " + FormatMoney(dollars, true), Amount, Currency(1)}));
}

// True once the server took the new number. Otherwise its error is shown and the caller must keep
// the old number.
bool TPosShopper::ChangeCardNumber(const std::string& OldNumber, const std::string& NewNumber) {
    TRxTx rx;
    if (Exchange({RequestLine({"SHOPPER", "EDIT_NUMBER", OldNumber, NewNumber, Clerk ? Clerk->DisplayName() : ""})}, 3,
                 rx))
        return true;
    std::string stat = rx.GetStat();
    // Cuts the leading "ERROR" and its separator, 5 + 1 = 6 bytes, so the clerk sees only the
    // message.
    if (stat.rfind("ERROR" + kSep, 0) == 0) stat = stat.substr(6);
    if (PosGlobals) PosGlobals->MessageOk("Shopper Server error: " + stat, "POS");
    return false;
}

// ---- history rows

void TTrackLogUpdater::ForEachRow(TSell& Sale, const std::function<void(const TRow&)>& Row) {
    // Sale lines count from 1, not 0.
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        TSellItem& l = Sale.Line(i);
        // DISCOUNT is a percentage: 2 at 10.00 less 25 gives 10 * 2 * 75 / 100 = 15.0000.
        const Currency amount =
            (l.UnitPrice() * l.Qty() * (Currency(100) - l.DISCOUNT) / Currency(100)).Round(4);
        Row({Trim(l.CODE), std::to_string(l.DEPT), Trim(l.DESC), amount, l.Qty()});
    }
}

// Closes a job's history. With no dollars used Amount holds the balance itself; otherwise it holds
// what moved and the balance is only in the text. 12.50 spent gives PTS 12.50, and -5.00 gives
// REFUND 5.00.
TTrackLogUpdater::TRow TTrackLogUpdater::BalanceRow(Currency FSAmt, Currency DollarsAvailable) {
    const std::string balance = FormatMoney(DollarsAvailable, true);
    if (FSAmt.IsZero()) return {"BALANCE", "99", "Shopper Balance " + balance, DollarsAvailable, Currency()};
    if (FSAmt > Currency()) return {"PTS", "99", "Paid  - Balance " + balance, FSAmt, Currency(1)};
    return {"REFUND", "99", "Refnd - Balance " + balance, FSAmt.Abs(), Currency(1)};
}

// RowPrefix must already end with a separator. Amounts go out with two decimals, where the local
// rows keep four.
std::string TTrackLogUpdater::AddRemoteRow(const std::string& RowPrefix, const TRow& Row) {
    return RowPrefix + RequestLine({Row.Code, Row.Dept, Plain(Row.Description), Row.Amount.ToString(2), FormatQty(Row.Qty)});
}

std::vector<std::string> BonusDocketLines(const std::string& TillLine, const std::string& ClerkName,
                                          const TPosShopper& S, Currency Bonus) {
    const std::string rule(40, '-');
    // Pads labels to 28 characters, so with the 10-wide figures each line takes 38 of the 40
    // columns. A longer label is left whole and pushes its figure to the right.
    auto right = [](const std::string& s) { return s.size() >= 28 ? s : std::string(28 - s.size(), ' ') + s; };
    std::vector<std::string> out = {TillLine, "Clerk: " + ClerkName, "", rule, "", "\xA6T1                BONUS\xA6T0",
                                    "", rule, "", S.DisplayName, "",
                                    right("NEW BONUS OF   $") + Format("%10.2f", {Bonus}), "",
                                    right("DOLLARS AVAILABLE   $") + Format("%10.2f", {S.DollarsAvailable}),
                                    right("POINTS ACCRUED    ") + Format("%10.0f", {S.Points}), ""};
    // Blank club messages are left out, so they leave no gaps on the docket.
    for (const std::string* m : {&S.ClubMessage1, &S.ClubMessage2, &S.ClubMessage3, &S.ClubMessage4, &S.ClubMessage5})
        if (!Trim(*m).empty()) out.push_back(*m);
    out.push_back("");
    return out;
}

// TZelShopper is local to this source, so other code gets one only through here.
std::unique_ptr<TPosShopper> MakePosShopper() { return std::make_unique<TZelShopper>(); }

namespace {
// Where the member of a credit of dollars bought (SHOPPER¦DOLLARS¦account¦...) stands in
// its line: [From, End). False for another line.
bool CreditMember(const std::string& Line, size_t& From, size_t& End) {
    // The empty last field leaves a separator at the end, so the length of this text is where the
    // account begins: in SHOPPER¦DOLLARS¦57¦0 that is index 16, and End is 18.
    static const std::string credit = RequestLine({"SHOPPER", "DOLLARS", ""});
    if (Line.rfind(credit, 0) != 0) return false;
    From = credit.size();
    // When no separator follows, the account runs to the end of the line.
    End = std::min(Line.find(kSep, From), Line.size());
    return true;
}
} // namespace

// Moves the waiting work of a renumbered card to its new number, both whole jobs and credits of
// dollars bought.
void RepointShopperJobs(const std::string& OldNumber, const std::string& NewNumber) {
    const std::string old = Trim(OldNumber), now = Trim(NewNumber);
    // Compared exactly, so a change of case alone still goes through.
    if (old.empty() || now.empty() || old == now) return;
    TShopperOutbox box;
    // the sale's member is the number as typed or scanned: any case
    // a credit of dollars bought waits for the card as a job does
    for (const std::string& line : box.Waiting()) {
        std::string moved;
        TJob j;
        size_t from = 0, end = 0;
        if (line.rfind(std::string(kJob) + kSep, 0) == 0 && ParseJob(line, j) && freqshop::SameCard(j.Account, old)) {
            // Only the account changes. The key stays, so ProcessSale still finds the job by its
            // prefix.
            j.Account = now;
            moved = JobLine(j);
        } else if (CreditMember(line, from, end)) {
            if (!freqshop::SameCard(line.substr(from, end - from), old)) continue;
            moved = line.substr(0, from) + Plain(now) + line.substr(end);
        }
        if (!moved.empty()) box.Replace(line, moved);
    }
}

// Gives the line to send now: a credit queued before a renumber gets the card its own transaction
// names today. Each doubtful case returns the line as it was queued.
std::string ShopperLineNow(const std::string& Line) {
    size_t from = 0, end = 0;
    if (!DM || !CreditMember(Line, from, end)) return Line;
    // its last field is the posting's message id, "transaction.pid.count.ticks/step"
    const size_t id = Line.rfind(kSep);
    // The last field must lie beyond the account and hold a slash; otherwise it is no message id
    // and no transaction can be read from it.
    if (id == std::string::npos || id < end || Line.find('/', id) == std::string::npos) return Line;
    const std::string trans = Line.substr(id + 1, Line.find('.', id) - id - 1);
    std::string now;
    try {
        now = freqshop::CardOfTransaction(*DM, trans);
    } catch (const std::exception& e) {
        Log("Frequent shopper credit: the sale of " + trans + " could not be read (" + e.what() + "); sent as queued");
        return Line;
    }
    const std::string queued = Line.substr(from, end - from);
    // No card found for the transaction, or the same card in another case, leaves the line
    // untouched.
    if (now.empty() || freqshop::SameCard(now, queued)) return Line;
    Log("Frequent shopper " + queued + " is card " + now + " now: the dollars of " + trans + " follow it");
    return Line.substr(0, from) + Plain(now) + Line.substr(end);
}
