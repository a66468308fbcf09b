/*
 * Finds, numbers, lists and renumbers frequent-shopper members in open DBF tables, and posts a
 * paid subscription. Card comparisons go through Trim and Upper, so padded or differently cased
 * numbers match. Scans run through EachRow, which moves the table's cursor and does not put it
 * back. Renumbering starts with RenumberWaitsFor, whose answer must be empty before RepointMember
 * runs, as that does not ask again; it gathers one step per affected row through RepointSteps and
 * hands them to the posting journal as one run. The journal, data module and current shopper are
 * shared globals.
 */
#include "bpl/accounts/ZelFreqShop.h"

#include <algorithm>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelShopper.h"
#include "bpl/data/ZelData.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfQuote.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace freqshop {

namespace {

constexpr int64_t kLastNumber = 999999;

std::string Field(TDbfTable& T, const char* Name) { return Trim(T.FieldByName(Name).AsString()); }

// The rows the scan visits: not deleted, honouring no filter of the caller.
template <class F> void EachRow(TDbfTable& T, F&& Visit) {
    // The walk follows whichever index is active and leaves the table past its last row, so Visit
    // must neither move the cursor nor switch the index, and a caller that needs its old position
    // must restore it.
    for (T.First(); !T.Eof(); T.Next())
        if (!T.Deleted()) Visit();
}

}  // namespace

std::string Trim(const std::string& Text) {
    // Bytes are compared unsigned: where char is signed, accented Windows-1252 letters would be
    // negative, count as below a blank and be cut off.
    size_t b = 0, e = Text.size();
    while (b < e && static_cast<unsigned char>(Text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(Text[e - 1]) <= ' ') --e;
    return Text.substr(b, e - b);
}

std::string Upper(std::string Text) {
    for (char& c : Text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return Text;
}

bool SameCard(const std::string& A, const std::string& B) { return Upper(Trim(A)) == Upper(Trim(B)); }

bool HasLetters(const std::string& Number) {
    return std::any_of(Number.begin(), Number.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

std::string NextFreeAccountNumber(const std::set<std::string>& Used, int64_t Start) {
    if (Start < 1 || Start > kLastNumber) return {};
    for (int64_t n = Start; n <= kLastNumber; ++n) {
        std::string text = std::to_string(n);
        if (!Used.count(text)) return text;
    }
    return {};
}

std::string NextFreeAccountNumber(TDbfTable& Tracker, int64_t Start) {
    // A deleted member's number is not given again while its row is in the file: the
    // store's sales, laybys and history keep it, and work still waiting for that card
    // would reach the newcomer.
    std::set<std::string> used;
    for (uint32_t rec = 1; rec <= Tracker.RecordCount(); ++rec) {
        Tracker.GoTo(rec);
        used.insert(Upper(Field(Tracker, "ACCOUNTNUM")));
    }
    return NextFreeAccountNumber(used, Start);
}

bool AccountInUse(TDbfTable& Tracker, const std::string& Account) {
    bool found = false;
    EachRow(Tracker, [&] { found = found || SameCard(Field(Tracker, "ACCOUNTNUM"), Account); });
    return found;
}

std::string ScanCut(const std::string& Scan, int Start, int Length) {
    // A Start below 1 counts as 1. Scan "9912345" with Start 3 and Length 4 gives offset 2 and
    // "1234".
    const size_t from = static_cast<size_t>(std::max(Start, 1) - 1);
    // A Length of zero or less means the rest of the scan. The offset is tested first because
    // substr throws when it lies beyond the end.
    if (from >= Scan.size() || Length <= 0) return from >= Scan.size() ? std::string() : Scan.substr(from);
    return Scan.substr(from, static_cast<size_t>(Length));
}

std::string MemberSearchFilter(const std::string& Account, const std::string& Surname, const std::string& FirstName,
                               const std::string& Phone) {
    std::string filter;
    // A blank criterion adds no term. Blankness is judged on the trimmed text but the text goes in
    // as typed, which is why the account is trimmed by its caller. Two criteria typed give two
    // terms with one AND.
    auto term = [&](const std::string& Typed, const std::string& Tail) {
        if (Trim(Typed).empty()) return;
        if (!filter.empty()) filter += " AND ";
        filter += "(" + DbfQuote(Upper(Typed)) + Tail + ")";
    };
    // The account compares whole, so "0012" finds the padded "0012" and not "00123".
    term(Trim(Account), "==UPPER(ALLTRIM(ACCOUNTNUM))");
    term(Surname, "$UPPER(SURNAME)");
    term(FirstName, "$UPPER(FIRSTNAME)");
    term(Phone, "$UPPER(PHONE)");
    return filter;
}

bool CardExpired(TDateTime Expiry, TDateTime Today) {
    return !Expiry.IsEmpty() && DateOf(Expiry).Value < DateOf(Today).Value;
}

std::string BirthdayGreeting(TDateTime Birthday, const std::string& FirstName, const std::string& Surname,
                             TDateTime Today) {
    if (Birthday.IsEmpty()) return {};
    const TDateParts b = DecodeDate(Birthday), t = DecodeDate(Today);
    if (b.Day != t.Day || b.Month != t.Month) return {};
    std::string name = Trim(Trim(FirstName) + " " + Trim(Surname));
    if (name.empty()) name = "Customer";
    return "It is " + name + "'s Birthday today!";
}

std::string BrowseTag(int Order) {
    static const char* const kTags[] = {"TRAKNUM", "TRAKFNAM", "TRAKNAME", "TRAKPHON", "TRAKADR1", "TRAKADR2"};
    return Order >= 1 && Order <= 6 ? kTags[Order - 1] : "";
}

std::string BrowseKey(const TBrowseRow& R, int Order) {
    switch (Order) {
    case 2: return Upper(R.FirstName);
    case 3: return Upper(R.Surname);
    case 4: return R.Phone;
    case 5: return Upper(R.Addr1);
    case 6: return Upper(R.Addr2);
    default: return R.Account;
    }
}

std::vector<TBrowseRow> BrowseRows(TDbfTable& Tracker, int Order) {
    const std::string tag = BrowseTag(Order);
    const int index = tag.empty() ? -1 : NtxFindTag(Tracker, tag);
    const int keep = Tracker.ActiveIndexNo();
    std::vector<TBrowseRow> rows;
    rows.reserve(Tracker.RecordCount());
    // the fields by number: looked up once, not per row
    const int f[] = {Tracker.FieldIndex("ACCOUNTNUM"), Tracker.FieldIndex("FIRSTNAME"), Tracker.FieldIndex("SURNAME"),
                     Tracker.FieldIndex("PHONE"),      Tracker.FieldIndex("ADDR1"),     Tracker.FieldIndex("ADDR2"),
                     Tracker.FieldIndex("CITY"),       Tracker.FieldIndex("PCODE")};
    auto text = [&Tracker](int No) { return No < 0 ? std::string() : Trim(Tracker.Fields(No).AsString()); };
    Tracker.SetActiveIndex(index);
    try {
        EachRow(Tracker, [&] {
            // The braces fill TBrowseRow by position, so the order of f must stay that of its
            // members.
            rows.push_back({Tracker.RecNo(), text(f[0]), text(f[1]), text(f[2]), text(f[3]), text(f[4]), text(f[5]),
                            text(f[6]), text(f[7])});
        });
    } catch (...) {
        Tracker.SetActiveIndex(keep);
        throw;
    }
    Tracker.SetActiveIndex(keep);
    if (index < 0)
        std::stable_sort(rows.begin(), rows.end(), [Order](const TBrowseRow& a, const TBrowseRow& b) {
            return BrowseKey(a, Order) < BrowseKey(b, Order);
        });
    return rows;
}

int CountOwingLaybys(TDbfTable& LaybyHead, const std::string& Account) {
    int owing = 0;
    EachRow(LaybyHead, [&] {
        if (SameCard(Field(LaybyHead, "CUSTOMER"), Account) && LaybyHead.FieldByName("OWING").AsCurrency() > Currency())
            ++owing;
    });
    return owing;
}

bool CustomerIsMember(const std::string& TrType) {
    const std::string type = Upper(Trim(TrType));
    return type != "PAY" && type != "M";
}

bool CustomerIsMember(TDbfTable& PosHead) {
    TDbfField* type = PosHead.FindField("TR_TYPE");
    return !type || CustomerIsMember(type->AsString());
}

std::string CardOfTransaction(TDM& Dm, const std::string& TransNum) {
    const std::string number = Trim(TransNum), store = Trim(CalcStoreNumber());
    if (number.empty()) return {};
    TDMTable& h = Dm.tPosHead;
    TTableOnTag on(h, "POSNUMHD");
    std::string card;
    // The index is searched with the number padded to nine characters, while the loop compares it
    // trimmed and ends at the first record of another number.
    if (!NtxFindKey(h, PadLeft(number, 9), true)) return {};
    for (; !h.Eof() && Field(h, "NUMBER") == number; h.Next()) {
        const std::string at = Field(h, "STORNUM"), customer = Field(h, "CUSTOMER");
        if (h.Deleted() || (!at.empty() && !store.empty() && at != store) || customer.empty() || !CustomerIsMember(h))
            continue;
        // Records naming "ab12" and "AB12" agree, and the later spelling is returned; "12" and
        // "15" contradict each other, so the answer is empty rather than a choice between them.
        if (!card.empty() && !SameCard(card, customer)) return {};
        card = customer;
    }
    return card;
}

std::vector<TPostStep> RepointSteps(const std::vector<TMemberColumn>& Tables, const std::string& OldNumber,
                                    const std::string& NewNumber) {
    const std::string old = Trim(OldNumber);
    // The steps are only gathered here and nothing is written: changing a column while walking the
    // index built on it would move rows under the scan.
    std::vector<TPostStep> steps;
    for (const TMemberColumn& c : Tables) {
        TDbfTable& t = *c.Table;
        const int tag = c.Tag ? NtxFindTag(t, c.Tag) : -1;
        const int keep = t.ActiveIndexNo();
        // Puts each table back as soon as it is finished, also when the scan throws. The
        // destructor swallows failures because an exception leaving it would end the program.
        struct TRestore {
            TDbfTable& T;
            int Tag, Keep;
            ~TRestore() {
                if (Tag < 0) return;
                try {
                    NtxClearRange(T);
                    T.SetActiveIndex(Keep);
                } catch (...) {
                }
            }
        } restore{t, tag, keep};
        // the keys starting with the number ("100" also finds "1001"); each compared whole.
        // A number with letters is looked for in every row: the index keeps each spelling apart.
        if (tag >= 0 && !HasLetters(old)) {
            t.SetActiveIndex(tag);
            NtxSetRange(t, old, old);
        }
        EachRow(t, [&] {
            // Member tests the row the table stands on. It keeps a debtor payment in POSHEAD,
            // whose CUSTOMER may happen to equal the card number, from being moved to the new
            // card.
            if (!SameCard(Field(t, c.Field), old) || (c.Member && !c.Member(t))) return;
            TPostStep s;
            s.Kind = TPostKind::Set;
            s.Table = c.Name;
            s.RecNo = t.RecNo();
            s.KeyField = c.Field;
            s.Key = Field(t, c.Field);   // the row's own spelling, which the runner checks
            s.Fields = {{'=', c.Field, NewNumber}};
            steps.push_back(std::move(s));
        });
    }
    return steps;
}

namespace {
// Whether a step not yet written names the card: a member column it writes or keys on, or
// the member of a shopper line it queues.
bool StepNamesCard(const TPostStep& S, const std::string& Number) {
    if (S.Kind == TPostKind::Message) {
        // A queued message has its text in Key, and the card's place depends on the kind of line;
        // a line too short to hold it names no card.
        const auto f = ZelProtocol::SplitFields(S.Key);
        const auto at = [&](size_t i) { return i < f.size() && SameCard(f[i], Number); };
        if (!f.empty() && f[0] == "SHOPJOB") return at(3);
        if (f.size() > 2 && f[0] == "SHOPPER" && f[1] == "DOLLARS") return at(2);
        if (f.size() > 2 && f[0] == "SHOPPER" && f[1] == "OFFER") return at(3);
        return false;
    }
    // the invoices, payment logs and banking rows name debtors in CUSTOMER, as a debtor
    // payment's POSHEAD record does
    if (DM) {
        // Only steps on these four tables are looked at. Without the data module the names cannot
        // be compared, and any CUSTOMER or ACCOUNTNUM column counts, which errs towards holding
        // the renumber back.
        const bool head = S.Table == DM->tPosHead.Name();
        if (!head && S.Table != DM->tLaybyHead.Name() && S.Table != DM->tTrackLog.Name() &&
            S.Table != DM->tTracker.Name())
            return false;
        if (head && std::any_of(S.Fields.begin(), S.Fields.end(), [](const TPostField& x) {
                return Upper(x.Name) == "TR_TYPE" && !CustomerIsMember(x.Value);
            }))
            return false;
    }
    const auto member = [](const std::string& Name) {
        return Upper(Name) == "CUSTOMER" || Upper(Name) == "ACCOUNTNUM";
    };
    if (member(S.KeyField) && SameCard(S.Key, Number)) return true;
    return std::any_of(S.Fields.begin(), S.Fields.end(),
                       [&](const TPostField& x) { return member(x.Name) && SameCard(x.Value, Number); });
}
} // namespace

std::string RenumberWaitsFor(const std::string& Number) {
    {
        // Unfinished postings get another try first, so only what still could not be written
        // blocks the renumber. The runner's scope ends before the journal is read.
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Resume();
    }
    std::string waiting;
    // A step counts as open unless its mark is 'D', and so does one beyond the end of Mark: with
    // four steps and Mark "DD" the last two are examined. The break lists a posting once, however
    // many of its steps name the card.
    for (const TPostingState& p : PostingJournal().Unfinished())
        // a kept debtor payment names a debtor, never a card
        for (size_t i = 0; p.What.rfind("Kept", 0) != 0 && i < p.Steps.size(); ++i)
            if ((i >= p.Mark.size() || p.Mark[i] != 'D') && StepNamesCard(p.Steps[i], Number)) {
                waiting += (waiting.empty() ? "" : ", ") + Trim(p.TransNum);
                break;
            }
    if (waiting.empty()) return {};
    return "Card " + Trim(Number) + " cannot be renumbered yet: this terminal has not finished posting transaction " +
           waiting + " of it (see the Debug status file). Try again once it is posted.";
}

void RepointMember(TDM& Dm, uint32_t MemberRec, const std::string& OldNumber, const std::string& NewNumber) {
    // Remembers which tables were closed on entry, so that only those are closed again and the
    // ones the caller had open stay open.
    std::vector<TDMTable*> opened;
    for (TDMTable* x : {&Dm.tPosHead, &Dm.tLaybyHead, &Dm.tTrackLog, &Dm.tTracker})
        if (!x->Active()) {
            x->Open();
            opened.push_back(x);
        }
    struct TClose {
        std::vector<TDMTable*>& Tables;
        ~TClose() {
            for (TDMTable* x : Tables) try {
                    x->Close();
                } catch (...) {
                }
        }
    } close{opened};
    // A blank old number is kept out of the table scan because SameCard finds two blanks equal:
    // every sale and layby without a card would be given the new number.
    std::vector<TPostStep> steps;
    if (!Trim(OldNumber).empty())
        steps = RepointSteps({{&Dm.tPosHead, "CUSTOMER", nullptr, Dm.tPosHead.Name(), &CustomerIsMember},
                              {&Dm.tLaybyHead, "CUSTOMER", nullptr, Dm.tLaybyHead.Name()},
                              {&Dm.tTrackLog, "ACCOUNTNUM", "TRACKLOG", Dm.tTrackLog.Name()}},
                             OldNumber, NewNumber);
    if (MemberRec != 0) {
        TPostStep card;
        card.Kind = TPostKind::Set;
        card.Table = Dm.tTracker.Name();
        card.RecNo = MemberRec;
        card.KeyField = "ACCOUNTNUM";
        card.Key = Trim(OldNumber);
        card.Fields = {{'=', "ACCOUNTNUM", NewNumber}};
        steps.push_back(std::move(card));
    }
    // member work already waiting here follows the card, whatever the tables do
    if (!Trim(OldNumber).empty()) RepointShopperJobs(OldNumber, NewNumber);
    if (!steps.empty()) {
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Run("RENUM " + Trim(OldNumber), "RenumberMember", steps);
    }
    // Reached only when the run did not throw, so a sale in progress keeps the old card while the
    // renumber is incomplete.
    if (Shopper && !Trim(OldNumber).empty() && SameCard(Shopper->AccountNum, OldNumber))
        Shopper->SelectAccount(NewNumber);
}

void RenumberMember(TDM& Dm, uint32_t MemberRec, const std::string& OldNumber, const std::string& NewNumber) {
    RepointMember(Dm, MemberRec, OldNumber, NewNumber);
}

bool CopyRecentHistory(TDbfTable& TrackLog, const std::string& Account, int Count, const std::string& TargetPath) {
    const std::string want = Upper(Trim(Account));
    std::vector<uint32_t> rows;
    std::vector<std::string> dockets;
    EachRow(TrackLog, [&] {
        if (Upper(Field(TrackLog, "ACCOUNTNUM")) != want) return;
        rows.push_back(TrackLog.RecNo());
        dockets.push_back(Field(TrackLog, "DOCKET"));
    });
    if (rows.empty()) return false;
    // Backwards over Count runs of one docket (0: all of them).
    const int groups = Count <= 0 ? 65535 : Count;
    // Runs are counted from the end. Dockets 7, 7, 8, 9, 9 with Count 2 take first from 5 to 3 and
    // then to 2, so the rows of 8 and 9 are copied. A docket met again after another one is a new
    // run.
    size_t first = rows.size();
    for (int g = 0; g < groups && first > 0; ++g) {
        const std::string docket = dockets[first - 1];
        while (first > 0 && dockets[first - 1] == docket) --first;
    }
    TDbfTable::CreateTable(TargetPath, TrackLog.FieldDefs());
    TDbfTable target;
    target.SetTableName(TargetPath);
    target.Open();
    try {
        for (size_t i = first; i < rows.size(); ++i) {
            TrackLog.GoTo(rows[i]);
            target.Append();
            // Fields pair up by position, which holds because the target was created from the same
            // definitions. Null fields are passed over and stay as Append made them, and dates go
            // across as dates, so no text format comes between.
            for (int f = 0; f < TrackLog.FieldCount(); ++f) {
                TDbfField& from = TrackLog.Fields(f);
                if (from.IsNull()) continue;
                if (from.DataType() == 'D') target.Fields(f).SetAsDateTime(from.AsDateTime());
                else target.Fields(f).SetAsString(from.AsString());
            }
            target.Post();
        }
    } catch (...) {
        // A row still being filled is cancelled before the close, and the error goes on to the
        // caller.
        if (target.State() != TDataSetState::Browse) target.Cancel();
        target.Close();
        throw;
    }
    target.Close();
    return true;
}

void PostSubscription(TDbfTable& Tracker, TDateTime NewExpiry) {
    if (!Calc || !DM || !PosGlobals) throw EZelGeneralError("Posting is not available");
    TPostStep expiry;
    expiry.Kind = TPostKind::Set;
    expiry.Table = DM->tTracker.Name();
    expiry.RecNo = Tracker.RecNo();
    expiry.KeyField = "ACCOUNTNUM";
    expiry.Key = Tracker.FieldByName("ACCOUNTNUM").AsString();
    expiry.Fields = {{'=', "EXP_DATE", DateToDbf(NewExpiry)}};
    TPostingPlan plan;
    Calc->AddTenders(plan);
    // The callback leaves writing the head to PostPlanWithHead. The expiry step goes in beside the
    // plan, so the payment and the new date are finished or resumed together.
    PostPlanWithHead(plan, PosGlobals->TransNum(), "btnReceiveSubscrptionClick", [] { Calc->WritePosHead("", ""); },
                     {expiry});
}

}  // namespace freqshop
