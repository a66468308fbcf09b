// Media change: money moved between the tenders of a recorded sale after the fact. The
// record's tender columns and the running totals change together, as one posting of the
// journal, so a crash half way is completed once at the next start.
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "common/Echo.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "dbf/DbfTable.h"

namespace {

// Slack in the comparisons with what a tender holds: at four decimals this is 0.0050, so a move
// less than a cent over through rounding is not refused.
const Currency kHalfCent = Currency::FromRaw(50);

void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

TCalc& TheCalc() {
    ZelAssert(Calc != nullptr, "the posting is not made", "ZelJournal");
    return *Calc;
}

// The running totals of a tender moved by Count and Amount.
void MoveTotals(TTenderMove& Move, int Type, Currency Count, Currency Amount) {
    // Every total goes into Move.Plan, which MoveTender turns into posting steps later. Cash has
    // two totals to keep in step, the takings and the drawer. Types from 4 up are credit cards, so
    // type 5 reaches CreditCard as card 2.
    TCalc& c = TheCalc();
    switch (Type) {
    case 0:
        c.CashTaken(Count, Amount, &Move.Plan);
        c.CashInDrawer(Count, Amount, &Move.Plan);
        break;
    case 1: c.Cheque(Count, Amount, &Move.Plan); break;
    case 2: c.VouchersRedeemed(Count, Amount, &Move.Plan); break;
    case 3: c.FSDollarsUsed(Count, Amount, &Move.Plan); break;
    default: c.CreditCard(Type - 3, Count, Amount, &Move.Plan); break;
    }
}

}  // namespace

// Takes a copy of the change and the ten tender columns. Later checks work on this copy and not on
// the record, so the caller refreshes the record first.
TTenderMove::TTenderMove(TDbfTable& Head) {
    Now["CHANGE_AMT"] = Head.FieldByName("CHANGE_AMT").AsCurrency();
    for (int type = 0; type <= 9; ++type) {
        const std::string f = TfJournal::TenderField(type);
        Now[f] = Head.FieldByName(f).AsCurrency();
    }
}

// A field that was never loaded or grown counts as zero.
Currency TTenderMove::Get(const std::string& Field) const {
    auto it = Now.find(Field);
    return it == Now.end() ? Currency() : it->second;
}

// Now carries the amount the column would hold after the move, Added the difference alone. The
// posting is built from Added, so both have to change together.
void TTenderMove::Grow(const std::string& Field, Currency By) {
    Now[Field] = Get(Field) + By;
    Added[Field] = Added[Field] + By;
}

// Types 4 to 9 give CCARD1_AMT to CCARD6_AMT. An empty name means there is no such tender, and the
// callers test for that before they touch a field.
std::string TfJournal::TenderField(int Type) {
    switch (Type) {
    case 0: return "CASH_AMT";
    case 1: return "CHQ_AMT";
    case 2: return "VOUCH_AMT";
    case 3: return "FS_AMT";
    default:
        if (Type >= 4 && Type <= 9) return "CCARD" + std::to_string(Type - 3) + "_AMT";
        return {};
    }
}

Currency TfJournal::TenderAmount(TDbfTable& Head, int Type) {
    const std::string f = TenderField(Type);
    return f.empty() ? Currency() : Head.FieldByName(f).AsCurrency();
}

// Moves a signed Value on a sale's tender: negative takes money out, positive puts it in. Value is
// a reference because cash may give less than was asked, and the caller has to move the same
// reduced amount to the other side.
bool TfJournal::TakeFromTender(TTenderMove& Move, int Type, Currency& Value) {
    const std::string field = TenderField(Type);
    if (field.empty()) return false;
    if (Type == 0) {
        // Change is netted out of cash first: 50.00 cash with 12.00 change becomes 38.00 cash and
        // no change. Cash has to be reduced first, since the second call brings CHANGE_AMT to
        // zero.
        Move.Grow("CASH_AMT", -Move.Get("CHANGE_AMT"));
        Move.Grow("CHANGE_AMT", -Move.Get("CHANGE_AMT"));
    }
    // Other tenders refuse more than they hold, while cash gives what is there: 45.00 asked of
    // 38.00 sets Value to -38.00.
    if (Value < Currency() && (-Value) - kHalfCent > Move.Get(field)) {
        if (Type != 0) return false;
        Value = -Move.Get("CASH_AMT");
    }
    if (Value.IsZero()) return true;
    MoveTotals(Move, Type, Value < Currency() ? Currency(-1) : Currency(1), Value);
    Move.Grow(field, Value);
    return true;
}

// The counterpart for records with a negative INVTOTAL, whose tenders are held as negative
// amounts. A positive Value is checked against the size of the held amount: with -20.00 held,
// 25.00 is refused. Nothing is cut down to fit and the change is left alone.
bool TfJournal::AddToTender(TTenderMove& Move, int Type, Currency Value) {
    const std::string field = TenderField(Type);
    if (field.empty()) return false;
    const Currency held = Move.Get(field);
    if (Value > Currency() && Value - kHalfCent > (held < Currency() ? -held : held)) return false;
    MoveTotals(Move, Type, Currency(1), Value);
    Move.Grow(field, Value);
    return true;
}

namespace {
// The number of a move amount: leading "$", "-" and blanks dropped.
std::string MoveDigits(const std::string& Text) {
    size_t i = 0;
    while (i < Text.size() && (Text[i] == '$' || Text[i] == '-' || Text[i] == ' ')) ++i;
    std::string rest = Text.substr(i);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    return rest;
}
} // namespace

// The sign is dropped with the other leading marks, so "-5.00" reads as 5.00 and the direction
// comes from From and To alone. Text with nothing left after that is refused.
bool TfJournal::ReadMoveAmount(const std::string& Text, Currency& Amount) {
    const std::string rest = MoveDigits(Text);
    if (rest.empty()) return false;
    return Currency::TryParse(rest, Amount);
}

bool TfJournal::MoveTender(TDMTable& Head, int From, int To, const std::string& AmountText) {
    if (!Head.Active() || Head.RecNo() == 0) return false;
    if (CalcTrim(Head.FieldByName("TR_TYPE").AsString()) == "PO") {
        Tell("this is a bad idea", "POS");
        return false;
    }
    if (TenderField(From).empty() || TenderField(To).empty()) return false;
    Currency amount;
    if (!ReadMoveAmount(AmountText, amount)) {
        Tell("\"" + EchoOf(AmountText) + "\" is not an amount of money. Nothing was moved.", "Error");
        return false;
    }
    // the tender columns keep cents: more is refused, never rounded into them
    if (const std::string c = FieldComplaint("The amount to move", FieldRuleOf(Head, TenderField(From)), MoveDigits(AmountText));
        !c.empty()) {
        Tell(c + ". Nothing was moved.", "Sorry");
        return false;
    }
    // the same tender on both sides would only count a media change that moved nothing
    if (amount.IsZero() || From == To) return false;
    ZelAssert(DM != nullptr, "the data module is not made", "ZelJournal");
    // Kept as the key of the record's posting step and as the name of the journal run.
    const std::string number = Head.FieldByName("NUMBER").AsString();
    // Another terminal working on the record: refused before anything is journalled.
    if (!DM->RLock(Head)) {
        Tell("Sale " + CalcTrim(number) + " is in use on another terminal. Nothing was moved.", "Sorry");
        return false;
    }
    Head.RUnlock(Head.RecNo());
    DM->CheckTrSum("Journal.CM_MoveClick");

    // The amounts are read again before they are copied, so the limits are checked against the
    // record as it stands now.
    Head.Refresh();
    TTenderMove move(Head);
    bool accepted = false;
    if (Head.FieldByName("INVTOTAL").AsCurrency() >= Currency()) {
        Currency value = -amount;
        accepted = TakeFromTender(move, From, value);
        if (accepted) {
            // Takes over what cash really gave. Moving 45.00 from cash of 50.00 with 12.00 change
            // to card 1 ends as CASH_AMT -50.00, CHANGE_AMT -12.00 and CCARD1_AMT +38.00.
            amount = -value;
            Currency to = amount;
            TakeFromTender(move, To, to);
        }
    } else {
        accepted = AddToTender(move, From, amount);
        if (accepted) AddToTender(move, To, -amount);
    }
    if (!accepted) {
        Tell("The transfer value is too large", "Error");
        return false;
    }
    // Cash that held nothing is accepted with a zero amount; the function leaves before anything
    // is posted.
    if (amount.IsZero()) return false;
    TheCalc().MediaChange(amount, &move.Plan);

    std::vector<TPostStep> steps = TotalSteps(move.Plan);
    TPostStep head;
    // The step carries differences, not new column values, and finds its record by number and
    // NUMBER key. Fields whose changes cancel out are left out.
    head.Kind = TPostKind::Add;
    head.Table = Head.Name();
    head.RecNo = Head.RecNo();
    head.KeyField = "NUMBER";
    head.Key = number;
    for (const auto& [field, by] : move.Added)
        if (!by.IsZero()) head.Fields.push_back({'+', field, by.ToString(4)});
    steps.push_back(std::move(head));
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    runner.Run(number, "MediaChange", steps);
    // Brings the posted amounts back into the caller's record.
    Head.Refresh();
    return true;
}
