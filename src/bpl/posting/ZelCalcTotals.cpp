// The running totals TRSUM<store>: finding and making rows, and applying a posting plan
// under the row locks.
#include <algorithm>
#include <map>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"

using namespace dbfvalue;

// Holds posting plans and applies them to the rows of the totals table. ApplyPlan finds or appends
// a row for each key, gathers the steps per row and passes them to WriteRows, which locks all the
// rows, works out and checks all new values, and only then writes. PostPlan does the same with the
// table opened and closed around it; the other posting methods need it open already. The
// single-row methods work on the current row, which FindOrAddTotal, LocateTotal or an applied plan
// has set.
TCalcLinks CalcLinks;

// ---- TPostingPlan

namespace {

TTotalStep MakeStep(TTotalStep::TKind Kind, std::string_view Categ, std::string_view Numbr,
                    std::string_view Descrip) {
    TTotalStep s;
    s.Kind = Kind;
    s.Categ = std::string(Categ);
    s.Numbr = std::string(Numbr);
    s.Descrip = std::string(Descrip);
    return s;
}

}  // namespace

TTotalStep& TPostingPlan::Add(std::string_view Categ, std::string_view Numbr, std::string_view Descrip,
                              Currency Qty, Currency Amount, Currency Tax) {
    // Amount and tax are rounded to cents here. The returned step lets the caller fill in the
    // rest, such as a discount, which is rounded when the row is planned.
    TTotalStep s = MakeStep(TTotalStep::TKind::Add, Categ, Numbr, Descrip);
    s.Qty = Qty;
    s.Amount = RoundCurrency(Amount, 2);
    s.Tax = RoundCurrency(Tax, 2);
    FSteps.push_back(std::move(s));
    return FSteps.back();
}

TTotalStep& TPostingPlan::Touch(std::string_view Categ, std::string_view Numbr, std::string_view Descrip) {
    // Carries no amounts: it makes sure the row exists and has this description.
    FSteps.push_back(MakeStep(TTotalStep::TKind::Touch, Categ, Numbr, Descrip));
    return FSteps.back();
}

TTotalStep& TPostingPlan::Declare(std::string_view Categ, std::string_view Numbr, std::string_view Descrip,
                                  Currency Amount) {
    TTotalStep s = MakeStep(TTotalStep::TKind::Declare, Categ, Numbr, Descrip);
    // The amount replaces the day's figure and is not added to it.
    s.Amount = RoundCurrency(Amount, 2);
    FSteps.push_back(std::move(s));
    return FSteps.back();
}

void TPostingPlan::Append(const TPostingPlan& Other) {
    FSteps.insert(FSteps.end(), Other.FSteps.begin(), Other.FSteps.end());
    // The cash of both plans is summed, so the drawer record is changed once for the joined plan.
    DrawerCash += Other.DrawerCash;
}

TPostingPlan TPostingPlan::Reversed() const {
    TPostingPlan r;
    r.FSteps = FSteps;
    for (TTotalStep& s : r.FSteps) {
        // Declaring overwrites a value that is not kept anywhere in the plan, so there is nothing
        // to go back to.
        if (s.Kind == TTotalStep::TKind::Declare)
            throw EZelGeneralError("A declared cash total cannot be reversed");
        // Quantities turn as well as amounts: a step of 1 and 42.50 becomes -1 and -42.50, and
        // applying both plans leaves the row's sums as they were.
        s.Qty = -s.Qty;
        s.Amount = -s.Amount;
        s.Tax = -s.Tax;
        s.Disc = -s.Disc;
    }
    r.DrawerCash = -DrawerCash;
    return r;
}

void TPostingPlan::Clear() {
    FSteps.clear();
    DrawerCash = Currency();
}

// ---- Rows

namespace {

// Endings of the period columns. A prefix is put in front, so D gives DYTD, DMTD, DWTD and DYES.
const char* const kPeriods[] = {"YTD", "MTD", "WTD", "YES"};

TDbfTable& OpenTrSum() {
    if (!DM) throw EZelGeneralError("The running totals cannot be posted: the data module is not open");
    TDbfTable& t = DM->tTrSum;
    if (!t.Active()) throw EZelGeneralError("The running totals table is not open");
    return t;
}

// Written only where it differs from the new record's value.
void SaveText(TDbfTable& t, const char* name, const std::string& value) {
    TDbfField& f = t.FieldByName(name);
    if (f.AsString() != value) f.SetAsString(value);
}

// Zero can stand for not found because record numbers start at 1. Only the index is asked, so a
// row missing from it is not seen here.
uint32_t SeekRow(TDbfTable& t, const std::string& key) { return NtxFindKey(t, key, true) ? t.RecNo() : 0; }

// The first live row of the key in the table's natural order; 0 when none.
uint32_t ScanRow(TDbfTable& t, std::string_view Categ, std::string_view Numbr) {
    const int categ = t.FieldIndex("CATEG"), numbr = t.FieldIndex("NUMBR");
    if (categ < 0 || numbr < 0) return 0;
    const std::string c(Trim(Categ)), n(Trim(Numbr));
    std::string bytes;
    // Reads the table from record 1 until no record is left. That is slow on a large table, so it
    // is used only after the index has failed twice.
    for (uint32_t r = 1; t.ReadRecord(r, bytes); ++r) {
        const TDbfRecord rec(t, r, bytes);
        if (!rec.Deleted() && Trim(rec.RawField(categ)) == c && Trim(rec.RawField(numbr)) == n) return r;
    }
    return 0;
}

// The row of the key, appended when missing: under the table lock and after a second
// look, so two terminals never add the same key.
uint32_t FindOrAppend(TDbfTable& t, std::string_view Categ, std::string_view Numbr, std::string_view Descrip,
                      bool& Created) {
    Created = false;
    const std::string key = TCalc::TotalKey(Categ, Numbr);
    // The first look takes no lock, so the usual case of an existing row does not hold up other
    // terminals.
    if (uint32_t rec = SeekRow(t, key)) return rec;
    // a table lock the caller holds (the Z's, through its whole report) stays held
    const bool held = t.IsTableLocked();
    if (!held) DM->FLock(t);
    uint32_t rec = 0;
    try {
        rec = SeekRow(t, key);
        // a row whose index entries a crash cut off is found by reading the table, and
        // entered in its indexes, never added a second time
        if (!rec) rec = ScanRow(t, Categ, Numbr);
        if (rec) {
            t.EnsureIndexed(rec);
        } else {
            t.Append();
            SaveText(t, "CATEG", std::string(Categ));
            // Stored with the same padding that TotalKey uses. Otherwise the index could not find
            // the new row by its key.
            SaveText(t, "NUMBR", PadLeft(Numbr, 5));
            SaveText(t, "DESCRIP", std::string(Descrip));
            t.Post();
            rec = t.RecNo();
            Created = true;
        }
    } catch (...) {
        // A half-made row is cancelled while the table lock is still held, and only a lock taken
        // here is given back.
        if (t.State() == TDataSetState::Insert) t.Cancel();
        if (!held) t.Unlock();
        throw;
    }
    if (!held) t.Unlock();
    return rec;
}

struct TColumnValue {
    int Field;
    Currency Value;
    // When set, the column is cleared and Value is ignored.
    bool Empty = false;   // blank the column (a declared total's quantity)
};

struct TRowChange {
    // Points into the plan's own steps, so the plan must stay alive and unchanged until the rows
    // are written.
    std::vector<const TTotalStep*> Steps;
    bool Created = false;
    // Empty means that the row keeps the description it has.
    std::string Descrip;
    std::vector<TColumnValue> Values;
};

int Column(TDbfTable& t, const std::string& name) {
    const int i = t.FieldIndex(name);
    if (i < 0) throw EZelGeneralError("The running totals table has no column " + name);
    return i;
}

// The four period columns of a prefix, each with the increment added.
void AddPeriods(TDbfTable& t, const TDbfRecord& rec, const std::string& prefix, Currency add,
                std::map<int, Currency>& sums) {
    // The map holds running sums by column. The first step loads the stored value and later ones
    // build on it: a stored 100.00 with steps of 10.00 and 5.00 ends at 115.00, written once.
    for (const char* p : kPeriods) {
        const int f = Column(t, prefix + p);
        auto it = sums.find(f);
        if (it == sums.end()) {
            Currency now;
            // A column that does not parse as a number stops the posting. Taking it as zero would
            // wipe out the total.
            if (!TryParseCurrency(rec.RawField(f), now))
                throw EZelGeneralError("The running total " + std::string(Trim(rec.RawField(0))) + " column " +
                                       prefix + p + " holds no number");
            it = sums.emplace(f, now).first;
        }
        it->second += add;
    }
}

void Fail(const std::string& why) {
    TDM::BugTrack(why);
    throw EZelGeneralError(why);
}

void Plan(TDbfTable& t, uint32_t recNo, TRowChange& change) {
    // Works out the row's new values into change and writes nothing, so it can fail for any row
    // while the table is still as it was.
    t.GoTo(recNo);
    const TDbfRecord rec = t.CurrentRecord();
    const std::string key = std::string(rec.RawField(Column(t, "CATEG"))) + std::string(rec.RawField(Column(t, "NUMBR")));
    std::map<int, Currency> sums;
    std::vector<TColumnValue> blanks;
    try {
        for (const TTotalStep* s : change.Steps) {
            // When several steps name the same row, the last description that is not empty wins.
            if (!s->Descrip.empty()) change.Descrip = s->Descrip;
            switch (s->Kind) {
                case TTotalStep::TKind::Touch:
                    break;
                case TTotalStep::TKind::Declare: {
                    const int d = Column(t, "DYES");
                    // Assigned and not added, so it overrides the stored value and earlier steps.
                    // An Add that follows on the same row builds on the declared figure.
                    sums[d] = s->Amount;
                    blanks.push_back({Column(t, "QYES"), Currency(), true});
                    break;
                }
                case TTotalStep::TKind::Add:
                    // Quantity and amount are worked out for every Add step, while the tax and
                    // discount columns are touched only when the step has such a value.
                    AddPeriods(t, rec, "Q", s->Qty, sums);
                    AddPeriods(t, rec, "D", s->Amount, sums);
                    if (s->Tax != Currency()) AddPeriods(t, rec, "GST", s->Tax, sums);
                    if (s->Disc != Currency()) AddPeriods(t, rec, "DISCD", RoundCurrency(s->Disc, 2), sums);
                    break;
            }
        }
    } catch (const EOverflow&) {
        Fail("The running total " + key + " cannot hold the sum; nothing was posted");
    }
    // Every sum must fit its column before anything is written.
    char buf[64];
    for (const auto& [field, value] : sums) {
        const TDbfFieldDef& d = t.FieldDefs()[static_cast<size_t>(field)];
        // Formatting into a scratch buffer shows whether the sum fits. A column 8 wide with 2
        // decimals holds at most 99999.99, so 100000.00 is refused.
        if (d.Width > static_cast<int>(sizeof buf) || !FormatCurrency(value, d.Width, d.Decimals, buf))
            Fail("The running total " + key + " column " + d.Name + " cannot hold " + value.ToString() +
                 "; nothing was posted");
        change.Values.push_back({field, value});
    }
    // The blanks go last, so clearing a column wins over a sum worked out for that same column.
    change.Values.insert(change.Values.end(), blanks.begin(), blanks.end());
    // A description that already matches is dropped. A row with only a Touch step then has no
    // change left and is not edited.
    if (!change.Descrip.empty() && Trim(t.FieldByName("DESCRIP").AsString()) == Trim(change.Descrip))
        change.Descrip.clear();
}

// Locks every row (in record order, so two terminals never wait on each other in a
// circle), works out and checks every new value, then writes them all.
void WriteRows(TDbfTable& t, std::map<uint32_t, TRowChange>& rows) {
    // Lists only the locks taken so far, so a failure on the third row gives back the first two.
    std::vector<uint32_t> locked;
    try {
        for (auto& [recNo, change] : rows) {
            if (!t.RLock(recNo)) {
                TDM::BugTrack("TDM.RLock - Failed on " + t.TableName());
                t.GoTo(recNo);
                const TDbfRecord rec = t.CurrentRecord();
                throw EZelGeneralError("The running total " + std::string(rec.RawField(Column(t, "CATEG"))) +
                                       std::string(rec.RawField(Column(t, "NUMBR"))) +
                                       " is in use by another terminal; nothing was posted");
            }
            locked.push_back(recNo);
            // a posting interrupted on this row is settled before the row changes
            t.GoTo(recNo);
            // Done under the lock and before Plan reads the row, so the new sums start from
            // settled values.
            SettlePendingSteps(t, recNo, [](const std::string& text) { TDM::BugTrack(text); });
        }
        // A separate pass on purpose: a sum that does not fit in the last row is found while the
        // first is still unchanged.
        for (auto& [recNo, change] : rows) Plan(t, recNo, change);
        for (auto& [recNo, change] : rows) {
            if (change.Values.empty() && change.Descrip.empty()) continue;
            t.GoTo(recNo);
            t.Edit();
            try {
                if (!change.Descrip.empty()) t.FieldByName("DESCRIP").SetAsString(change.Descrip);
                // Values are written in list order, which is what lets the blanks at the end take
                // effect.
                for (const TColumnValue& v : change.Values) {
                    if (v.Empty)
                        t.Fields(v.Field).Clear();
                    else
                        t.Fields(v.Field).SetAsCurrency(v.Value);
                }
                t.Post();
            } catch (...) {
                if (t.State() == TDataSetState::Edit) t.Cancel();
                throw;
            }
        }
    } catch (...) {
        for (uint32_t r : locked) t.RUnlock(r);
        throw;
    }
    // All locks are held until the last row is written, so another terminal that locks these rows
    // cannot change them between planning and writing.
    for (uint32_t r : locked) t.RUnlock(r);
}

}  // namespace

TCalc::TCalc() = default;
TCalc::~TCalc() = default;

TDbfTable& TCalc::TrSum() { return OpenTrSum(); }

std::string TCalc::TotalKey(std::string_view Categ, std::string_view Numbr) {
    // The number is padded but not otherwise changed, so "091" and "91" are the keys of two
    // different rows.
    return std::string(Categ) + PadLeft(Numbr, 5);
}

std::string TCalc::HourSpanText(int Hour) {
    // The last hour has its own text, because the general form would call midnight 12am.
    if (Hour == 23) return "23pm to 0am";
    auto part = [](int h) {
        // Hours 0 and 12 both show as 12: hour 0 gives "12am to 1am" and hour 11 gives "11am to
        // 12pm". Each part ends in a space, which the trimmed comparisons of descriptions ignore.
        const int twelve = h % 12 == 0 ? 12 : h % 12;
        return std::to_string(twelve) + (h < 12 || h == 24 ? "am " : "pm ");
    };
    return part(Hour) + "to " + part(Hour + 1);
}

bool TCalc::FindOrAddTotal(std::string_view Categ, std::string_view Numbr, std::string_view Descrip) {
    TDbfTable& t = TrSum();
    const bool named = !Trim(Descrip).empty();
    // An existing row becomes the current one, and its description is brought up to date if a
    // different one is given.
    if (uint32_t rec = SeekRow(t, TotalKey(Categ, Numbr))) {
        FCurrentRec = rec;
        if (named && std::string(Trim(t.FieldByName("DESCRIP").AsString())) != std::string(Trim(Descrip))) {
            std::map<uint32_t, TRowChange> rows;
            // The new name goes through WriteRows as a Touch step, so it gets the same row lock
            // and settling as an amount.
            TTotalStep touch = MakeStep(TTotalStep::TKind::Touch, Categ, Numbr, Descrip);
            rows[rec].Steps.push_back(&touch);
            WriteRows(t, rows);
            t.GoTo(rec);
        }
        return true;
    }
    bool created = false;
    FCurrentRec = FindOrAppendTotal(t, Categ, Numbr, Descrip, created);
    t.GoTo(FCurrentRec);
    // An existing row gives true. A row just added gives true only if it was given a description.
    return created ? named : true;
}

uint32_t TCalc::FindOrAppendTotal(TDbfTable& Table, std::string_view Categ, std::string_view Numbr,
                                  std::string_view Descrip, bool& Created) {
    return FindOrAppend(Table, Categ, Numbr, Descrip, Created);
}

bool TCalc::LocateTotal(std::string_view Categ, std::string_view Numbr) {
    TDbfTable& t = TrSum();
    if (uint32_t rec = SeekRow(t, TotalKey(Categ, Numbr))) {
        FCurrentRec = rec;
        return true;
    }
    // On a miss the current row becomes the first one, in the table's order, whose category and
    // number both reach those sought, or 0 when there is none. The comparison is by text, so "100"
    // comes before "99".
    const std::string categ(Trim(Categ)), numbr(Trim(Numbr));
    for (t.First(); !t.Eof(); t.Next()) {
        const TDbfRecord rec = t.CurrentRecord();
        if (std::string(Trim(rec.RawField(Column(t, "CATEG")))) >= categ &&
            std::string(Trim(rec.RawField(Column(t, "NUMBR")))) >= numbr)
            break;
    }
    FCurrentRec = t.Eof() ? 0 : t.RecNo();
    return false;
}

void TCalc::AddToCurrentTotal(std::string_view Descrip, Currency Qty, Currency Amount, Currency Tax) {
    TDbfTable& t = TrSum();
    // FindOrAddTotal, LocateTotal or a plan has to set the current row first; 0 means that none is
    // set.
    if (FCurrentRec == 0) throw EZelGeneralError("The running totals have no current row to add to");
    TPostingPlan one;
    // The category and number stay blank because the row is already known by its record number and
    // no key is sought.
    one.Add("", "", Descrip, Qty, Amount, Tax);
    std::map<uint32_t, TRowChange> rows;
    rows[FCurrentRec].Steps.push_back(&one.Steps().front());
    WriteRows(t, rows);
    t.GoTo(FCurrentRec);
}

void TCalc::Post(Currency Qty, Currency Amount) { AddToCurrentTotal("", Qty, Amount, Currency()); }

void TCalc::PostNamed(std::string_view Descrip, Currency Qty, Currency Amount) {
    AddToCurrentTotal(Descrip, Qty, Amount, Currency());
}

void TCalc::ApplyPlan(const TPostingPlan& Plan) {
    // The drawer record is locked and checked before any row is written.
    TDrawerCash drawer(Plan.DrawerCash);
    if (!Plan.Steps().empty()) {
        TDbfTable& t = TrSum();
        std::map<uint32_t, TRowChange> rows;
        std::map<std::string, uint32_t> seen;   // each key is sought once per plan
        for (const TTotalStep& s : Plan.Steps()) {
            uint32_t rec = 0;
            bool created = false;
            const std::string key = TotalKey(s.Categ, s.Numbr);
            if (auto it = seen.find(key); it != seen.end()) {
                // Further steps of a known key join its row, so they are summed and written
                // together under one lock.
                rows[it->second].Steps.push_back(&s);
                continue;
            }
            // Such a step never creates its row. A missing one is logged with its amount and
            // skipped, and the rest of the plan is still posted.
            if (s.MustExist) {
                rec = SeekRow(t, key);
                if (!rec) {
                    TDM::BugTrack("Running total " + key + " is missing; " +
                                  s.Amount.ToString() + " not posted to it");
                    continue;
                }
            } else {
                // DescripIfNew names a row only when it is added. Plan looks at Descrip alone, so
                // an existing row keeps its name.
                rec = FindOrAppend(t, s.Categ, s.Numbr, s.Descrip.empty() ? s.DescripIfNew : s.Descrip, created);
            }
            seen[key] = rec;
            rows[rec].Steps.push_back(&s);
        }
        WriteRows(t, rows);
        if (!rows.empty()) {
            // The map is ordered by record number, so the current row becomes the one with the
            // highest number, not the one of the last step.
            FCurrentRec = rows.rbegin()->first;
            t.GoTo(FCurrentRec);
        }
    }
    // Stored only after the rows have been written, using the lock taken at the start.
    drawer.Write();
}

void TCalc::PostPlan(const TPostingPlan& Plan, const std::string& Caller) {
    if (!DM) throw EZelGeneralError("The running totals cannot be posted: the data module is not open");
    DM->CheckTrSum(Caller);
    // The table is closed again on both ways out, so a caller that needs it to stay open has to
    // use ApplyPlan.
    DM->tTrSum.Open();
    try {
        ApplyPlan(Plan);
    } catch (...) {
        DM->tTrSum.Close();
        throw;
    }
    DM->tTrSum.Close();
}

void TCalc::ApplyOrAdd(TPostingPlan& Local, TPostingPlan* Into) {
    if (Into)
        Into->Append(Local);
    else
        ApplyPlan(Local);
}

void TCalc::PostSalesByTime(TSellItem* Line, Currency Sign, TPostingPlan* Into) {
    // With a line, the hour comes from the line's own time and its amount is posted. Without one,
    // the net sale is posted under the current hour.
    int hour = -1;
    if (Line) {
        const std::string& time = Line->TIME;
        // A line whose time does not start with two digits from 00 to 23 is left out of the hourly
        // rows without an error.
        if (time.size() < 2 || !isdigit(static_cast<unsigned char>(time[0])) ||
            !isdigit(static_cast<unsigned char>(time[1])))
            return;
        hour = (time[0] - '0') * 10 + (time[1] - '0');
        if (hour > 23) return;
    } else {
        hour = DecodeTime(TClock::Now()).Hour;
    }
    // Rows are numbered one above the hour: hour 0 is "01", hour 13 is "14" and hour 23 is "24".
    const std::string number = hour == 23 ? std::string("24") : PadLeft(std::to_string(hour + 1), 2, '0');
    const std::string descrip = HourSpanText(hour);
    TPostingPlan plan;
    if (Line) {
        Currency share;
        // The card surcharge is split evenly by the number of lines, not by their value: 3.00 on
        // four lines adds 0.75 to each. The item count is tested first, so there is no division by
        // zero.
        if (CalcIncludeSurcharge() && SaleMoney && Line->Owner() && Line->Owner()->ItemCount() > 0)
            share = SaleMoney->GetCardSurchargeTotal() / Line->Owner()->ItemCount();
        plan.Add("4", number, descrip, Sign * Line->Qty(), Sign * (Line->LINETOT + share));
    } else {
        // The leading 1 keeps whole sales apart from lines: at hour 9 a sale posts to row 110 and
        // a line to row 10. The quantity is the sign alone, so a reversed sale counts as -1.
        plan.Add("4", "1" + number, descrip, Sign, Sign * (SaleMoney ? SaleMoney->NetSale() : Currency()));
    }
    ApplyOrAdd(plan, Into);
}
