#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/shell/FailureText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <unistd.h>

#include "bpl/accounts/ZelDebtor.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace DebtorAllocation {

Currency Allocated(const TDebtorDoc& Row) {
    Currency v;
    return Currency::TryParse(CalcTrim(Row.Allocation), v) ? v : Currency();
}

Currency Unallocated(Currency Payment, const std::vector<TDebtorDoc>& Rows) {
    Currency sum;
    for (const auto& r : Rows) sum += Allocated(r);
    return Payment - sum;
}

bool AnyAllocated(const std::vector<TDebtorDoc>& Rows) {
    return std::any_of(Rows.begin(), Rows.end(), [](const TDebtorDoc& r) { return !Allocated(r).IsZero(); });
}

namespace {
void Set(TDebtorDoc& Row, Currency V) { Row.Allocation = V.ToString(2); }
bool IsInvoice(const TDebtorDoc& Row) { return Row.Type == "INV"; }
bool IsPayment(const TDebtorDoc& Row) { return Row.Type == "PAY"; }
}  // namespace

void Auto(Currency Payment, std::vector<TDebtorDoc>& Rows) {
    for (auto& r : Rows) r.Allocation = "0";
    Currency remaining = Payment.Abs();
    for (auto& r : Rows) {
        if (remaining.IsZero()) break;
        if (IsPayment(r)) continue;
        const Currency a = std::min(r.Owing, remaining);
        Set(r, a);
        remaining -= a;
    }
}

void Click(Currency Payment, std::vector<TDebtorDoc>& Rows, size_t Row) {
    if (Row >= Rows.size()) return;
    TDebtorDoc& r = Rows[Row];
    const Currency u = Unallocated(Payment, Rows);
    const Currency a = Allocated(r);
    if (a > Currency())
        Set(r, Currency());
    else if (a < Currency())
        Set(r, u >= a.Abs() ? Currency() : a + u);
    else if (IsPayment(r))
        Set(r, -r.Owing);
    else   // never below 0: a negative amount on an invoice would raise what it owes
        Set(r, std::max(Currency(), std::min(r.Owing, u)));
}

bool DoubleClick(Currency Payment, std::vector<TDebtorDoc>& Rows, size_t Row,
                 const std::function<Currency(Currency)>& Ask) {
    if (Row >= Rows.size()) return false;
    TDebtorDoc& r = Rows[Row];
    const Currency avail = Unallocated(Payment, Rows) + Allocated(r);
    const bool invoice = IsInvoice(r);
    if (invoice && avail.IsZero()) return false;
    const Currency proposal = invoice ? std::min(r.Owing, avail) : r.Owing;
    Currency answer = Ask ? Ask(proposal) : proposal;
    if (answer < Currency()) answer = Currency();
    if (answer > r.Owing) answer = r.Owing;
    if (invoice)
        Set(r, std::max(Currency(), std::min({r.Owing, avail, answer})));
    else
        Set(r, avail >= Currency() ? -std::min(answer, r.Owing) : std::min(avail, -answer));
    return true;
}

void ReleaseCredits(Currency Payment, std::vector<TDebtorDoc>& Rows) {
    Currency remaining = Unallocated(Payment, Rows);
    for (size_t i = Rows.size(); i-- > 0;) {
        if (remaining.IsZero()) break;
        const Currency a = Allocated(Rows[i]);
        if (a < Currency() && remaining >= a.Abs()) {
            Set(Rows[i], Currency());
            remaining += a;
        }
    }
}

}  // namespace DebtorAllocation

int DebtorAllocationMode() { return FinaliseSettings().AllocateOldestInvoices; }

std::vector<TDebtorDoc> LoadDebtorDocs(const std::string& Account) {
    std::vector<TDebtorDoc> rows;
    const std::string account = CalcTrim(Account);
    if (account.empty()) return rows;
    TDM& dm = CalcData();
    // compared in code: the account text never becomes part of an expression
    TTableOnTag inv(dm.tInvHead, "INVDATE1");
    TDMTable& t = dm.tInvHead;
    for (t.First(); !t.Eof(); t.Next()) {
        if (CalcTrim(t.FieldByName("CUSTOMER").AsString()) != account) continue;
        const Currency owing = t.FieldByName("OWING").AsCurrency();
        if (!(owing > Currency())) continue;
        TDebtorDoc d;
        d.RecNo = t.RecNo();
        d.Number = CalcTrim(t.FieldByName("NUMBER").AsString());
        d.Type = CalcTrim(t.FieldByName("TR_TYPE").AsString());
        d.Date = t.FieldByName("INVDATE").AsDateTime();
        d.Owing = owing;
        rows.push_back(std::move(d));
    }
    return rows;
}

namespace {

constexpr const char* kFailedToConnect = "Failed to connect to FS server. Data has been stored locally.";
// A waiting PAY record's line: the mark, the captured append step, the posting's id.
constexpr const char* kPayRecordMark = "DEBTINV\xA6";

void SetIf(TDbfTable& t, const char* Name, const std::string& Value) {
    if (TDbfField* f = t.FindField(Name)) f->SetAsString(Value);
}

// The invoice number for the PAY record. The counter's record is held from here until the
// posting raises it; the raise claims the number before the intent, so a crash before the
// claim takes no number and one after the intent posts the record.
struct TInvoiceNumber {
    TPostStep Raise;
    std::string Number;
    explicit TInvoiceNumber(TDM& Dm) {
        const int64_t next = Dm.ReserveInvoiceNo(InvoiceNumbersTaken);
        Number = CalcTrim(CalcHub().InvoiceNo);
        Raise.Kind = TPostKind::Set;
        Raise.Table = Dm.tK7Setup.Name();
        Raise.RecNo = Dm.tK7Setup.RecNo();
        Raise.Claims = true;
        Raise.Fields.push_back({next == 1 ? '=' : 'm', "NEXTINV", std::to_string(next)});
    }
    ~TInvoiceNumber() {
        CalcHub().InvoiceNo.clear();
        if (DM) DM->ReleaseInvoiceNo();
    }
    TInvoiceNumber(const TInvoiceNumber&) = delete;
    TInvoiceNumber& operator=(const TInvoiceNumber&) = delete;
};

}  // namespace

std::string DebtorPaymentRefusal(Currency Payment) {
    if (Payment < Currency())
        return "A payment cannot be negative (" + Payment.ToString(2) + "). Enter the amount received.";
    if (!Debtors || CalcTrim(Debtors->AccountNum).empty()) return "No debtor is chosen for the payment.";
    TDM& dm = CalcData();
    const std::string account = PadLeft(CalcTrim(Debtors->AccountNum), 16);
    TTableOnTag debtors(dm.tDebtorsLocal, DebtorsLocal::kTag);
    if (!NtxFindKey(dm.tDebtorsLocal, account, true) || dm.tDebtorsLocal.FieldByName("ACCOUNTNUM").AsString() != account)
        return "The debtor " + CalcTrim(account) + " is not on file.";
    try {
        DebtorBookingStep(dm.tDebtorsLocal, Payment, false, FinaliseSettings().DebtorsRemote);
    } catch (const EZelGeneralError& e) {
        return e.what();
    }
    return {};
}

namespace {

// What the tender screen decided of a payment, as steps: the running totals of its tenders
// and of "Debtor Payments", and its POSHEAD record. A payment that cannot be posted now keeps
// them in the posting journal with the rest it needs, and is posted from them later.
struct TTenderedPayment {
    std::vector<TPostStep> Totals;
    TPostStep Head;
    TDateTime When;
    std::string ClerkNumber, ClerkName;
};

constexpr const char* kKeptPayment = "KeptDebtorPayment";
// A kept payment a manager set aside: its money posted, no debtor credited.
constexpr const char* kSetAside = "DebtorPaymentSetAside";

// The sale the payment's records are written as.
void PaymentSale(const std::string& TransNum, TDateTime When) {
    TPosGlobals& g = CalcHub();
    g.SetTransNum(TransNum);
    g.SetSaleType("PAY");
    g.SetWhen(When);
    g.InvoiceNo.clear();
}

// The running totals of the payment's tenders and of "Debtor Payments".
TPostingPlan PaymentPlan(Currency Payment) {
    TPostingPlan plan;
    Calc->AddTenders(plan);
    plan.Add("2", "94", "Debtor Payments", 1, Payment);
    return plan;
}

// The POSHEAD record as the sale engine writes it, made a debtor payment.
void WritePaymentHead(Currency Payment) {
    const std::string account = PadLeft(CalcTrim(Debtors->AccountNum), 16);
    auto outer = CalcAppendCapture;
    CalcAppendCapture = [&, outer](TDMTable& t, const std::function<void(TDbfTable&)>& fill) {
        outer(t, [&](TDbfTable& r) {
            fill(r);
            r.FieldByName("CUSTOMER").SetAsString(Debtors->TradeName);
            r.FieldByName("DEBTOR_ACC").SetAsString(account);
            r.FieldByName("INVTOTAL").SetAsCurrency(Payment);
        });
    };
    try {
        Calc->WritePosHead("", "");
    } catch (...) {
        CalcAppendCapture = outer;
        throw;
    }
    CalcAppendCapture = outer;
}

// The payment as tendered now: its totals and its POSHEAD record as steps.
TTenderedPayment Tendered(Currency Payment, const std::string& TransNum) {
    if (!Calc || !SaleMoney) throw EZelGeneralError("Posting is not available");
    TTenderedPayment t;
    t.When = TClock::Now();
    t.ClerkNumber = CalcClerkNumber();
    t.ClerkName = Clerk ? Clerk->DisplayName() : std::string();
    PaymentSale(TransNum, t.When);
    const TPostingPlan plan = PaymentPlan(Payment);
    t.Totals = TotalSteps(plan);
    std::vector<TPostStep> head;
    CalcAppendCapture = [&head](TDMTable& table, const std::function<void(TDbfTable&)>& fill) {
        head.push_back(CaptureAppend(table, "POSNUMHD", "NUMBER", fill));
    };
    try {
        WritePaymentHead(Payment);
    } catch (...) {
        CalcAppendCapture = nullptr;
        throw;
    }
    CalcAppendCapture = nullptr;
    if (head.size() != 1) throw EZelGeneralError("The payment's sales record was not made");
    t.Head = std::move(head.front());
    return t;
}

bool PostPayment(Currency Payment, const std::vector<TDebtorDoc>& Rows, const std::string& TransNum,
                 const TTenderedPayment* Kept, const std::function<void(const std::string&)>& Tell);

}  // namespace

bool PostDebtorPayment(Currency Payment, const std::vector<TDebtorDoc>& Rows, const std::string& TransNum,
                       const std::function<void(const std::string&)>& Tell) {
    return PostPayment(Payment, Rows, TransNum, nullptr, Tell);
}

namespace {

bool PostPayment(Currency Payment, const std::vector<TDebtorDoc>& Rows, const std::string& TransNum,
                 const TTenderedPayment* Kept, const std::function<void(const std::string&)>& Tell) {
    TDM& dm = CalcData();
    if (!Debtors || CalcTrim(Debtors->AccountNum).empty()) throw EZelGeneralError("No debtor is chosen for the payment");
    if (!Calc || !SaleMoney) throw EZelGeneralError("Posting is not available");
    const TFinaliseSettings settings = FinaliseSettings();
    const bool remote = settings.DebtorsRemote;
    const std::string account = PadLeft(CalcTrim(Debtors->AccountNum), 16);
    const std::string payNumber = CalcTrim(TransNum);
    // a kept payment is posted as it was tendered, whoever is signed on now
    TTenderedPayment tendered;
    if (Kept) {
        tendered = *Kept;
    } else {
        tendered.When = TClock::Now();
        tendered.ClerkNumber = CalcClerkNumber();
        tendered.ClerkName = Clerk ? Clerk->DisplayName() : std::string();
    }
    const TDateTime now = tendered.When;
    PaymentSale(TransNum, now);
    const Currency unallocated = DebtorAllocation::Unallocated(Payment, Rows);

    // The balance booking, found before anything is touched.
    TPostStep booking;
    {
        TTableOnTag debtors(dm.tDebtorsLocal, DebtorsLocal::kTag);
        if (!NtxFindKey(dm.tDebtorsLocal, account, true) ||
            dm.tDebtorsLocal.FieldByName("ACCOUNTNUM").AsString() != account)
            throw EZelGeneralError("The debtor " + CalcTrim(account) + " is not on file. Nothing was posted.");
        booking = DebtorBookingStep(dm.tDebtorsLocal, Payment, false, remote);
    }

    // The counter held by another terminal (a charge sale being posted) does not hold the
    // money up: the payment is posted now and its PAY document waits beside the program,
    // as a step of this posting, for a number at the next posting or start.
    std::optional<TInvoiceNumber> invoice;
    try {
        invoice.emplace(dm);
    } catch (const EDataModule& e) {
        TDM::BugTrack("Debtor payment " + payNumber + ": " + e.what() + " Its PAY record waits for a number.");
    }
    std::vector<TPostStep> appends, documents;
    auto payLog = [&](const std::string& Number, const Currency* Amount, int Take) {
        TPostStep row = CaptureAppend(dm.tPayLog, "ARPAYLOG", "PAYNUMBER", [&](TDbfTable& t) {
            t.FieldByName("PAYDATE").SetAsDateTime(now);
            t.FieldByName("CUSTOMER").SetAsString(account);
            t.FieldByName("INVNUMBER").SetAsString(Number);
            if (Amount) t.FieldByName("AMOUNT").SetAsCurrency(*Amount);
            t.FieldByName("TOTALPAY").SetAsCurrency(Payment);
            t.FieldByName("PAYNUMBER").SetAsString(payNumber);
        });
        // what take k gave ("-k" for a credit drawn on, logged negative); -1 none
        if (Take >= 0) SetChainField(row, "AMOUNT", 't', std::to_string(Take));
        if (Take <= -2) SetChainField(row, "AMOUNT", 't', "-" + std::to_string(-2 - Take));
        appends.push_back(std::move(row));
    };
    if (DebtorAllocation::AnyAllocated(Rows)) payLog("PAYMENT", nullptr, -1);
    // What the rows give is decided as each is written, under its lock (another terminal
    // may pay an invoice or use a credit meanwhile): the credits drawn on first, then the
    // invoices paid from the payment and what the credits gave; the PAY record owes the
    // rest. A positive amount on a credit only raises it.
    Currency start = Payment;
    for (const auto& r : Rows)
        if (r.Type != "INV" && DebtorAllocation::Allocated(r) > Currency()) start -= DebtorAllocation::Allocated(r);
    const std::string chain = start.ToString(4) + ";";
    int takes = 0;
    auto document = [&](const TDebtorDoc& r, TPostField Owing) {
        TPostStep s;
        s.Kind = TPostKind::Add;
        s.Table = dm.tInvHead.Name();
        s.RecNo = r.RecNo;
        s.KeyField = "NUMBER";
        s.Key = r.Number;
        s.Fields.push_back(std::move(Owing));
        s.Fields.push_back({'=', "SYNC", remote ? "F" : "T"});
        documents.push_back(std::move(s));
    };
    for (const auto& r : Rows) {
        const Currency a = DebtorAllocation::Allocated(r);
        if (r.Type == "INV" || a.IsZero()) continue;
        if (a > Currency()) {
            document(r, {'+', "OWING", a.ToString(4)});
            if (r.Type != "PAY") payLog(r.Number, &a, -1);
        } else {
            document(r, {'d', "OWING", chain + (-a).ToString(4)});
            if (r.Type != "PAY") payLog(r.Number, &a, -2 - takes);   // logged as drawn: negative
            ++takes;
        }
    }
    for (const auto& r : Rows) {
        const Currency a = DebtorAllocation::Allocated(r);
        if (r.Type != "INV" || a.IsZero()) continue;
        document(r, {'a', "OWING", chain + a.ToString(4)});
        payLog(r.Number, &a, takes++);
    }
    const Currency balanceAfter = Debtors->Balance - Payment;
    TPostStep payRecord = CaptureAppend(dm.tInvHead, "INVNUMHD", "NUMBER", [&](TDbfTable& t) {
        if (invoice) t.FieldByName("NUMBER").SetAsString(invoice->Number);
        t.FieldByName("CUSTOMER").SetAsString(account);
        t.FieldByName("INVTOTAL").SetAsCurrency(Payment);
        if (unallocated > Currency()) t.FieldByName("OWING").SetAsCurrency(unallocated);
        t.FieldByName("PRINTED").SetAsBoolean(true);
        t.FieldByName("INVDATE").SetAsDateTime(now);
        t.FieldByName("ENTRYDATE").SetAsDateTime(now);
        t.FieldByName("DATASRCE").SetAsString("P");
        t.FieldByName("TR_TYPE").SetAsString("PAY");
        t.FieldByName("CLERK").SetAsString(tendered.ClerkNumber);
        SetIf(t, "AGENT", tendered.ClerkName);
        SetIf(t, "TRNUM", payNumber);
        t.FieldByName("ACCBAL").SetAsCurrency(balanceAfter);
        t.FieldByName("STORE").SetAsString(settings.StoreID);
        t.FieldByName("SYNC").SetAsBoolean(!remote);
    });
    if (invoice) {
        if (!documents.empty()) SetChainField(payRecord, "OWING", 'R', start.ToString(4));
        appends.insert(appends.begin(), std::move(payRecord));
    } else {
        // its OWING as allocated: the record is written by a later run, outside the chain
        TPostStep waits;
        waits.Kind = TPostKind::Message;
        waits.Table = "DEBTINV";
        waits.Key = kPayRecordMark + SerialiseStep(payRecord);
        appends.push_back(std::move(waits));
    }
    appends.push_back(CaptureAppend(dm.tblBanking, "", "", [&](TDbfTable& t) {
        t.FieldByName("AMOUNT").SetAsCurrency(Payment);
        t.FieldByName("CUSTOMER").SetAsString(CalcTrim(Debtors->ShortName).substr(0, 6));
        t.FieldByName("STOR").SetAsString(CalcStoreNumber());
    }));

    std::vector<TPostStep> more;
    if (invoice) more.push_back(invoice->Raise);
    // the documents before the records that tell what they gave
    more.insert(more.end(), documents.begin(), documents.end());
    more.insert(more.end(), appends.begin(), appends.end());
    more.push_back(std::move(booking));
    try {
        if (Kept) {
            CalcData().CheckTrSum("DebtorPayment");
            std::vector<TPostStep> steps = Kept->Totals;
            steps.push_back(Kept->Head);
            steps.insert(steps.end(), more.begin(), more.end());
            TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
            runner.Run(TransNum, "DebtorPayment", steps);
        } else {
            PostPlanWithHead(PaymentPlan(Payment), TransNum, "DebtorPayment",
                             [&] { WritePaymentHead(Payment); }, more);
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // before the intent nothing is written and the error stands as it is
        const auto waiting = PostingJournal().Unfinished();
        if (std::none_of(waiting.begin(), waiting.end(),
                         [&](const TPostingState& p) { return p.TransNum == TransNum && p.What == "DebtorPayment"; }))
            throw;
        TDM::BugTrack("Debtor payment " + payNumber + ": " + e.what());
        if (Tell)
            Tell("The payment " + payNumber + " is stored but not fully posted yet: " +
                 FailureReason(e, "Debtor payment " + payNumber) + " It will be completed at the next posting or start.");
        return false;
    }
    if (!invoice) {
        PostWaitingPayRecords();
        if (Tell && !TShopperOutbox(DebtorPayRecordsPath()).Waiting().empty())
            Tell("The payment " + payNumber + " is posted. Another terminal holds the invoice numbers: its " +
                 "invoice record is written at the next posting or start.");
    }
    Debtors->Reload();
    if (!remote) return true;
    Debtors->SyncPayment();
    if (!Debtors->RemoteOK() && Tell) Tell(kFailedToConnect);
    Debtors->SyncInvoices();
    if (!Debtors->RemoteOK() && Tell) Tell(kFailedToConnect);
    Debtors->Reload();
    return true;
}

// A kept payment's own line: what its posting needs besides the tendered steps.
TPostStep KeptLine(Currency Payment, const std::vector<TDebtorDoc>& Rows, const TTenderedPayment& T, int Copies) {
    TPostStep s;
    s.Kind = TPostKind::Message;
    s.Table = kKeptPayment;
    s.Key = PadLeft(CalcTrim(Debtors->AccountNum), 16);
    s.Fields = {{'=', "PAYMENT", Payment.ToString(4)},
                {'=', "WHEN", std::to_string(T.When.Value)},
                {'=', "CLERK", T.ClerkNumber},
                {'=', "AGENT", T.ClerkName},
                {'=', "COPIES", std::to_string(Copies)}};
    for (const TDebtorDoc& r : Rows)
        if (!DebtorAllocation::Allocated(r).IsZero())
            s.Fields.push_back({'d', r.Number, std::to_string(r.RecNo) + "," + r.Type + "," + r.Allocation});
    return s;
}

// Whether the journal holds the posting of payment TransNum (the kept record stays unfinished
// until it goes, so the journal is not emptied meanwhile).
bool PaymentJournalled(const std::string& TransNum, bool* SetAside = nullptr) {
    for (const TPostingState& p : PostingJournal().Read())
        if (p.Complete && (p.What == "DebtorPayment" || p.What == kSetAside) && p.TransNum == TransNum) {
            if (SetAside) *SetAside = p.What == kSetAside;
            return true;
        }
    return false;
}

// ---- The kept payments' marks: one file a payment beside the running totals, written
// whole (a temporary file renamed) and synced, so a Z at any terminal finds each.

constexpr char kMarkSep = '\xA6';

std::string MarksFolder() {
    if (!DM) return {};
    return std::filesystem::path(DM->tTrSum.FileName()).parent_path().string();
}

// Only letters and digits of a name part reach a file name.
std::string NamePart(const std::string& Text) {
    std::string name;
    for (char c : CalcTrim(Text))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// A mark's file names the terminal that wrote it ("KEPTPAY_<terminal>-<number>.DAT"): a mark
// garbled inside is still that terminal's to clear. The number comes from the store server.
std::string MarkPath(const std::string& TransNum) {
    return JoinPath(MarksFolder(), "KEPTPAY_" + NamePart(CalcHub().TerminalID) + "-" + NamePart(TransNum) + ".DAT");
}
// The name marks had before they named their terminal ("KEPTPAY_<number>.DAT").
std::string UnnamedMarkPath(const std::string& TransNum) {
    return JoinPath(MarksFolder(), "KEPTPAY_" + NamePart(TransNum) + ".DAT");
}
// The terminal a mark's file name gives; empty for a name of the earlier form.
std::string TerminalOfMarkFile(const std::string& Path) {
    const std::string name = std::filesystem::path(Path).filename().string();
    const size_t dash = name.find('-');
    return dash == std::string::npos || dash <= 8 ? std::string() : name.substr(8, dash - 8);
}

void SyncFolder(const std::string& Folder) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void WriteMark(const std::string& TransNum, const std::string& Account, Currency Payment, TDateTime When) {
    const std::string path = MarkPath(TransNum), tmp = path + ".tmp";
    const std::string text = CalcHub().TerminalID + kMarkSep + PostingJournal().Path() + kMarkSep + TransNum + kMarkSep +
                             CalcTrim(Account) + kMarkSep + Payment.ToString(2) + kMarkSep +
                             FormatDateTime("dd/mm/yyyy hh:nn", When) + "\n";
    // every terminal's Z reads it, as it reads POSTEND.DAT
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        ThrowTold("The payment's mark could not be written. The details are in the log.",
                  "Cannot write " + tmp + ": " + std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        ThrowTold("The payment's mark could not be written. The details are in the log.",
                  "Cannot write " + path + ": " + std::strerror(errno ? errno : EIO));
    }
    SyncFolder(MarksFolder());
}

void DropMark(const std::string& TransNum) {
    bool gone = ::unlink(MarkPath(TransNum).c_str()) == 0;
    gone = ::unlink(UnnamedMarkPath(TransNum).c_str()) == 0 || gone;
    if (gone) SyncFolder(MarksFolder());
}

std::string ReadFileText(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A mark is one short line: what lies beyond this is never read (a mark that long is garbled).
constexpr size_t kMarkMost = 4096;
std::string ReadMarkText(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::string text(kMarkMost, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::vector<std::string> Split(const std::string& Line) {
    std::vector<std::string> out(1);
    for (char c : Line)
        if (c == kMarkSep) out.emplace_back();
        else if (c != '\n') out.back() += c;
    return out;
}

// The marks in the folder, each one's path and fields.
struct TMarkFile {
    std::string Path;
    std::vector<std::string> Fields;
};
std::vector<TMarkFile> MarkFiles() {
    std::vector<TMarkFile> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(MarksFolder(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("KEPTPAY_", 0) != 0 || e.path().extension() != ".DAT") continue;
        out.push_back({e.path().string(), Split(ReadMarkText(e.path().string()))});
    }
    return out;
}

// Mark File read; false (with the terminal as far as it can be told) when it cannot be.
bool ReadMark(const TMarkFile& File, TKeptPaymentMark& M) {
    const std::vector<std::string>& f = File.Fields;
    M = {};
    if (f.size() == 6 && !CalcTrim(f[2]).empty() && Currency::TryParse(f[4], M.Payment)) {
        M.Terminal = f[0];
        M.TransNum = f[2];
        M.Account = f[3];
        M.When = f[5];
        return true;
    }
    M.Payment = Currency();
    M.Unreadable = std::filesystem::path(File.Path).filename().string();
    // the file's name tells its terminal whatever became of its text
    M.Terminal = TerminalOfMarkFile(File.Path);
    if (!M.Terminal.empty()) return false;
    // a terminal number is a few letters or digits: anything else is no terminal told
    const std::string t = f.size() >= 2 ? f[0] : std::string();
    if (!t.empty() && t.size() <= 8 &&
        std::all_of(t.begin(), t.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        M.Terminal = t;
    return false;
}

// Whether mark File is this terminal's (by its journal, or its number when it cannot be read).
bool OurMark(const TMarkFile& File, const TKeptPaymentMark& M) {
    return (File.Fields.size() >= 2 && File.Fields[1] == PostingJournal().Path()) ||
           (!M.Unreadable.empty() && M.Terminal == NamePart(CalcHub().TerminalID));
}

// Items less those whose payment's sales record is written (posted, or set aside).
template <class T, class F>
void DropWritten(std::vector<T>& Items, F Number) {
    if (!DM || Items.empty()) return;
    TDMTable& head = DM->tPosHead;
    const bool opened = !head.Active();
    if (opened) head.Open();
    Items.erase(std::remove_if(Items.begin(), Items.end(), [&](const T& i) { return head.Locate({"NUMBER"}, {Number(i)}); }),
                Items.end());
    if (opened) head.Close();
}

// Why the last try of each kept payment failed, by its transaction number.
std::map<std::string, std::string>& KeptWhy() {
    static std::map<std::string, std::string> why;
    return why;
}

// A kept record read back.
struct TKept {
    std::string Id, TransNum, Account;
    Currency Payment;
    int Copies = 1;
    TTenderedPayment Tendered;
    std::vector<TDebtorDoc> Rows;
};

TKept ReadKept(const TPostingState& p) {
    if (p.Steps.size() < 2 || p.Steps.back().Table != kKeptPayment)
        throw EZelGeneralError("its record in the posting journal is not whole");
    const TPostStep& line = p.Steps.back();
    auto value = [&line](const char* Name) {
        for (const auto& f : line.Fields)
            if (f.Op == '=' && f.Name == Name) return f.Value;
        return std::string();
    };
    TKept k;
    k.Id = p.Id;
    k.TransNum = p.TransNum;
    k.Account = line.Key;
    k.Tendered.Totals.assign(p.Steps.begin(), p.Steps.end() - 2);
    k.Tendered.Head = p.Steps[p.Steps.size() - 2];
    try {
        k.Payment = Currency::Parse(value("PAYMENT"));
        k.Tendered.When = TDateTime(std::stod(value("WHEN")));
        if (!value("COPIES").empty()) k.Copies = std::max(1, std::stoi(value("COPIES")));
    } catch (const std::exception&) {
        throw EZelGeneralError("its record in the posting journal is not whole");
    }
    k.Tendered.ClerkNumber = value("CLERK");
    k.Tendered.ClerkName = value("AGENT");
    for (const auto& f : line.Fields) {
        if (f.Op != 'd') continue;
        TDebtorDoc d;
        d.Number = f.Name;
        const size_t a = f.Value.find(','), b = f.Value.find(',', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            throw EZelGeneralError("its record in the posting journal is not whole");
        d.RecNo = static_cast<uint32_t>(std::stoul(f.Value.substr(0, a)));
        d.Type = f.Value.substr(a + 1, b - a - 1);
        d.Allocation = f.Value.substr(b + 1);
        k.Rows.push_back(std::move(d));
    }
    return k;
}

// The unfinished kept record of payment TransNum.
TPostingState KeptRecord(const std::string& TransNum) {
    for (const TPostingState& p : PostingJournal().Unfinished())
        if (p.What == kKeptPayment && p.TransNum == TransNum) return p;
    throw EZelGeneralError("The debtor payment " + CalcTrim(TransNum) + " is no longer kept at this terminal.");
}

// The drawer the payment's cash went into when it was tendered.
std::string KeptDrawer(const TTenderedPayment& T) {
    for (const TPostStep& s : T.Totals)
        if (s.KeyField == "filename") return s.Key;
    return {};
}

// A receipt owed: "number¦copies", "¦P" added once it is being handed to a printer.
constexpr const char* kHanded = "P";

// The receipt of kept payment K owed (once: a run stopped before the kept record ended left
// it owed already).
void OweReceipt(const TKept& K) {
    TShopperOutbox owed(OwedReceiptsPath());
    for (const std::string& line : owed.Waiting())
        if (Split(line)[0] == K.TransNum) return;
    owed.Add({K.TransNum + kMarkSep + std::to_string(K.Copies)});
}

void Stage(const char* Name) {
    if (PostingStageHook) PostingStageHook(Name);
}

// At most Most characters of damaged Text as one plain log line.
std::string LogText(const std::string& Text, size_t Most) {
    std::string out;
    for (char c : Text.substr(0, Most)) out += c == kMarkSep ? '|' : (static_cast<unsigned char>(c) < 32 || c == 0x7F ? ' ' : c);
    return out;
}

// Each payment still kept here has a readable mark (a stop between its record and its mark
// left none; a damaged one is written again, never offered to a manager to clear).
void MarkKeptWhole() {
    for (const TPostingState& p : PostingJournal().Unfinished()) {
        if (p.What != kKeptPayment) continue;
        const std::string path = MarkPath(p.TransNum);
        TKeptPaymentMark m;
        const bool whole = std::filesystem::exists(path) && ReadMark({path, Split(ReadMarkText(path))}, m);
        try {
            if (!whole) {
                const TKept k = ReadKept(p);
                WriteMark(k.TransNum, k.Account, k.Payment, k.Tendered.When);
            }
            // one written before marks named their terminal goes once this one stands
            if (::unlink(UnnamedMarkPath(p.TransNum).c_str()) == 0) SyncFolder(MarksFolder());
        } catch (const std::exception& e) {
            TDM::BugTrack("The kept debtor payment " + CalcTrim(p.TransNum) + " has no mark for the Z: " + e.what());
        }
    }
}

// Debtor Account made current, as the tables hold it now.
void ChooseDebtor(const std::string& Account) {
    if (!Debtors) throw EZelGeneralError("the debtors are not open");
    const std::string account = PadLeft(CalcTrim(Account), 16);
    Debtors->SelectAccount(account);
    Debtors->LoadDebtor(account, true, false);
    if (CalcTrim(Debtors->AccountNum) != CalcTrim(Account))
        throw EZelGeneralError("the debtor " + CalcTrim(Account) + " is not on file");
}

// The posting log's line of a payment set aside, once: a terminal stopped after the set-aside's
// posting writes it at its start (the line is all that says no debtor was credited).
void LogSetAside(const TKept& K) {
    const std::string what = "Debtor payment " + CalcTrim(K.TransNum) + " of " + K.Payment.ToString(2) + " from debtor " +
                             CalcTrim(K.Account) + " set aside by a manager";
    if (ReadFileText(PostingJournal().ExceptionPath()).find(what) != std::string::npos) return;
    PostingJournal().Exception(what + " at terminal " + CalcHub().TerminalID +
                               ": its money is in the running totals and the drawer, no debtor account was credited.");
}

// Posts kept record K to the current debtor; its record is ended once the posting is in the
// journal. A payment posted to another debtor than it was tendered for names that one in its
// sales record and is not allocated.
void PostKept(TKept K, const std::function<void(const std::string&)>& Tell) {
    const bool moved = CalcTrim(Debtors->AccountNum) != CalcTrim(K.Account);
    if (moved) {
        K.Rows.clear();
        for (TPostField& f : K.Tendered.Head.Fields) {
            if (f.Name == "CUSTOMER") f.Value = Debtors->TradeName;
            if (f.Name == "DEBTOR_ACC") f.Value = PadLeft(CalcTrim(Debtors->AccountNum), 16);
        }
    }
    bool setAside = false;
    const bool now = !PaymentJournalled(K.TransNum, &setAside);
    if (now) PostPayment(K.Payment, K.Rows, K.TransNum, &K.Tendered, Tell);
    // set aside by a manager and stopped before its line was logged
    if (setAside) LogSetAside(K);
    // the clerk got no receipt at the counter, and none is printed before the record ends:
    // owed from here, whether posted now or by a run stopped before the record ended
    else OweReceipt(K);
    PostingJournal().End(K.Id);
    KeptWhy().erase(K.TransNum);
    try {
        DropMark(K.TransNum);
        if (now) CheckDrawerLimitOf(KeptDrawer(K.Tendered));
        Stage("kept-ended");
        PrintKeptPaymentReceipts();
    } catch (const std::exception& e) {
        TDM::BugTrack("The kept debtor payment " + CalcTrim(K.TransNum) + " is posted: " + e.what());
    }
}

}  // namespace

void KeepDebtorPayment(Currency Payment, const std::vector<TDebtorDoc>& Rows, const std::string& TransNum, int Copies) {
    if (!Debtors || CalcTrim(Debtors->AccountNum).empty()) throw EZelGeneralError("No debtor is chosen for the payment");
    const TTenderedPayment t = Tendered(Payment, TransNum);
    std::vector<TPostStep> steps = t.Totals;
    steps.push_back(t.Head);
    steps.push_back(KeptLine(Payment, Rows, t, Copies));
    PostingJournal().Begin(TransNum, kKeptPayment, steps);
    // kept whatever the mark does: without it a Z does not name the payment
    try {
        WriteMark(TransNum, Debtors->AccountNum, Payment, t.When);
    } catch (const std::exception& e) {
        TDM::BugTrack("The kept debtor payment " + CalcTrim(TransNum) + " has no mark for the Z: " + e.what());
    }
}

void ForgetKeptDebtorPayment(const std::string& TransNum) {
    for (const TPostingState& p : PostingJournal().Unfinished())
        if (p.What == kKeptPayment && p.TransNum == TransNum) PostingJournal().End(p.Id);
    KeptWhy().erase(TransNum);
    DropMark(TransNum);
}

int PostKeptDebtorPayments(const std::function<void(const std::string& Text)>& Tell) {
    int posted = 0;
    std::vector<std::string> kept;
    for (const TPostingState& p : PostingJournal().Unfinished()) {
        if (p.What != kKeptPayment) continue;
        kept.push_back(CalcTrim(p.TransNum));
        const std::string number = CalcTrim(p.TransNum);
        try {
            TKept k = ReadKept(p);
            if (!PaymentJournalled(p.TransNum)) ChooseDebtor(k.Account);
            PostKept(std::move(k), Tell);
            kept.pop_back();
            ++posted;
        } catch (const std::exception& e) {
            KeptWhy()[p.TransNum] = e.what();
            // the manager's screen names it with the reason (KeptDebtorPayments)
            TDM::BugTrack("The kept debtor payment " + number + " is still not posted: " + e.what());
        }
    }
    MarkKeptWhole();
    // this terminal's marks (by its journal) of payments no longer kept: posted ones (a crash
    // between the posting and the mark's removal) go; one never posted stays, as the last
    // trace of money taken (its record lost with a journal emptied or replaced)
    std::vector<std::string> gone;
    std::map<std::string, std::string> paths;
    for (const TMarkFile& m : MarkFiles())
        if (m.Fields.size() >= 3 && m.Fields[1] == PostingJournal().Path() &&
            std::find(kept.begin(), kept.end(), CalcTrim(m.Fields[2])) == kept.end()) {
            gone.push_back(m.Fields[2]);
            paths[m.Fields[2]] = m.Path;
        }
    std::vector<std::string> lost = gone;
    DropWritten(lost, [](const std::string& n) { return n; });
    for (const std::string& n : gone)
        if (std::find(lost.begin(), lost.end(), n) == lost.end()) DropMark(n);
    for (const std::string& n : lost) {
        const std::string text = "The debtor payment " + CalcTrim(n) + " was kept at this terminal but is no longer in " +
                                 "its posting journal and was never posted: its money is not in the day's figures. " +
                                 "Its mark " + paths[n] + " stays, and each Z names it, until a manager clears it " +
                                 "under Utilities, \"Stopped Postings\".";
        TDM::BugTrack(text);
        if (Tell) Tell(text);
    }
    return posted;
}

std::string OwedReceiptsPath() { return JoinPath(TerminalDir(), "KEPTRCPT.DAT"); }

int PrintKeptPaymentReceipts() {
    TPosGlobals& g = CalcHub();
    TShopperOutbox owed(OwedReceiptsPath());
    const std::vector<std::string> lines = owed.Waiting();
    if (lines.empty() || !DM || !g.OnGetPosPrinter || !g.GetPosPrinter()) return 0;
    int printed = 0;
    TDMTable& head = DM->tPosHead;
    const bool opened = !head.Active();
    if (opened) head.Open();
    for (std::string line : lines) {
        const std::vector<std::string> f = Split(line);
        const std::string number = f[0];
        auto digits = [](const std::string& t) {
            return !t.empty() && t.size() < 4 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        // a line cut or garbled could name another sale: only a whole one is printed
        const bool whole = f.size() >= 2 && f.size() <= 3 && !CalcTrim(number).empty() && digits(f[1]) &&
                           (f.size() == 2 || f[2] == kHanded);
        const int copies = whole ? std::max(1, std::stoi(f[1])) : 1;
        // a stop caught it while it went to a printer: the paper may be out already
        const bool handed = f.size() > 2 && f[2] == kHanded;
        try {
            std::string why;
            if (!whole) why = "its line in " + OwedReceiptsPath() + " cannot be read";
            else if (!head.Locate({"NUMBER"}, {number})) why = "its sales record is not on file";
            if (!why.empty()) {
                PostingJournal().Exception("The receipt of a kept debtor payment owed as \"" + LogText(line, 80) +
                                           "\" is not printed: " + why);
                owed.Remove(line);
                continue;
            }
            if (!handed) {
                const std::string mark = line + kMarkSep + kHanded;
                owed.Replace(line, mark);
                line = mark;
            }
            Stage("kept-receipt");
            // a job not sent is told below, naming the payment: at a start the clerk cannot
            // tell which receipt a bare "not sent" means
            TPosPrinter& printer = *g.GetPosPrinter();
            struct TQuiet {
                TPosPrinter& P;
                ~TQuiet() { P.QuietReceiptFaults = false; }
            } quiet{printer};
            printer.QuietReceiptFaults = true;
            // a debtor deleted since: the receipt names the account and name the record holds
            if (!TfJournal::ReprintDebtorPayment(head, copies, handed, true)) {
                const TPosPrinter::TReceiptJob job = printer.LastReceiptJob();
                // still owed; as a reprint next time unless none of it can have reached paper
                if (job.NothingOut && !handed) owed.Replace(line, f[0] + kMarkSep + f[1]);
                const std::string text = "The receipt of the kept debtor payment " + CalcTrim(number) +
                                         " was not printed: " + (job.Why.empty() ? "no printer took it" : job.Why) +
                                         ". It is kept and printed at the next start or kept payment posted.";
                PostingJournal().Exception(text);
                if (!job.Told) g.MessageOk(text, "POS");
                continue;
            }
            owed.Remove(line);
            ++printed;
        } catch (const std::exception& e) {
            // still owed: tried again at the next start or kept payment posted
            TDM::BugTrack("The receipt of the kept debtor payment " + CalcTrim(number) + " is not printed yet: " + e.what());
        }
    }
    if (opened) head.Close();
    return printed;
}

std::vector<TKeptPayment> KeptDebtorPayments() {
    std::vector<TKeptPayment> out;
    for (const TPostingState& p : PostingJournal().Unfinished()) {
        if (p.What != kKeptPayment) continue;
        TKeptPayment k;
        k.TransNum = p.TransNum;
        const auto why = KeptWhy().find(p.TransNum);
        k.Why = why == KeptWhy().end() ? "not posted yet" : why->second;
        try {
            const TKept r = ReadKept(p);
            k.Account = CalcTrim(r.Account);
            k.Payment = r.Payment;
            k.Text = "Debtor payment " + CalcTrim(p.TransNum) + " of " + r.Payment.ToString(2) + " from debtor " +
                     k.Account + ", taken " + FormatDateTime("dd/mm/yyyy hh:nn", r.Tendered.When) +
                     ", kept in the posting journal: " + k.Why;
        } catch (const std::exception& e) {
            k.Text = "Debtor payment " + CalcTrim(p.TransNum) + " kept in the posting journal: " + e.what();
        }
        out.push_back(std::move(k));
    }
    return out;
}

void PostKeptDebtorPaymentTo(const std::string& TransNum, const std::string& Account) {
    TKept k = ReadKept(KeptRecord(TransNum));
    try {
        ChooseDebtor(Account);
    } catch (const std::exception& e) {
        throw EZelGeneralError("The debtor payment " + CalcTrim(TransNum) + " is not posted: " + e.what() + ".");
    }
    PostKept(std::move(k), [](const std::string& Text) { TDM::BugTrack(Text); });
}

void SetAsideKeptDebtorPayment(const std::string& TransNum) {
    const TKept k = ReadKept(KeptRecord(TransNum));
    if (!PaymentJournalled(k.TransNum)) {
        CalcData().CheckTrSum(kSetAside);
        std::vector<TPostStep> steps = k.Tendered.Totals;
        steps.push_back(k.Tendered.Head);
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Run(k.TransNum, kSetAside, steps);
    }
    LogSetAside(k);
    PostingJournal().End(k.Id);
    KeptWhy().erase(k.TransNum);
    DropMark(k.TransNum);
    CheckDrawerLimitOf(KeptDrawer(k.Tendered));
}

std::vector<TKeptPaymentMark> KeptPaymentMarks() {
    std::vector<TKeptPaymentMark> out, unreadable;
    for (const TMarkFile& file : MarkFiles()) {
        TKeptPaymentMark m;
        if (ReadMark(file, m)) {
            out.push_back(std::move(m));
        } else {
            TDM::BugTrack("A kept debtor payment's mark cannot be read: " + file.Path);
            unreadable.push_back(std::move(m));
        }
    }
    // one whose sales record is written is posted (its mark goes at its terminal's start)
    DropWritten(out, [](const TKeptPaymentMark& m) { return m.TransNum; });
    std::sort(out.begin(), out.end(),
              [](const TKeptPaymentMark& a, const TKeptPaymentMark& b) { return a.TransNum < b.TransNum; });
    std::sort(unreadable.begin(), unreadable.end(),
              [](const TKeptPaymentMark& a, const TKeptPaymentMark& b) { return a.Unreadable < b.Unreadable; });
    out.insert(out.end(), unreadable.begin(), unreadable.end());
    return out;
}

std::vector<TLostPaymentMark> LostPaymentMarks() {
    std::vector<TLostPaymentMark> out;
    if (!DM) return out;
    MarkKeptWhole();
    std::vector<std::string> kept;
    for (const TPostingState& p : PostingJournal().Unfinished())
        if (p.What == kKeptPayment) kept.push_back(CalcTrim(p.TransNum));
    std::vector<std::pair<TKeptPaymentMark, std::string>> lost;   // with its file's name
    std::vector<TLostPaymentMark> unreadable;
    for (const TMarkFile& file : MarkFiles()) {
        TKeptPaymentMark m;
        const bool readable = ReadMark(file, m);
        if (!readable) {
            if (OurMark(file, m) || m.Terminal.empty())
                unreadable.push_back({m.Unreadable, "The mark " + m.Unreadable +
                                                 (m.Terminal.empty() ? std::string(" of no terminal that can be told")
                                                                     : " of terminal " + m.Terminal) +
                                                 " cannot be read: a debtor payment may have been kept behind it"});
        } else if (OurMark(file, m) && std::find(kept.begin(), kept.end(), CalcTrim(m.TransNum)) == kept.end()) {
            lost.emplace_back(std::move(m), std::filesystem::path(file.Path).filename().string());
        }
    }
    DropWritten(lost, [](const std::pair<TKeptPaymentMark, std::string>& l) { return l.first.TransNum; });
    for (const auto& [m, name] : lost)
        out.push_back({name, "The mark of debtor payment " + CalcTrim(m.TransNum) + " of " + m.Payment.ToString(2) +
                           " from debtor " + m.Account + ", taken " + m.When +
                           ": no longer in this terminal's posting journal and never posted"});
    std::sort(unreadable.begin(), unreadable.end(),
              [](const TLostPaymentMark& a, const TLostPaymentMark& b) { return a.File < b.File; });
    out.insert(out.end(), unreadable.begin(), unreadable.end());
    return out;
}

void ClearLostPaymentMark(const std::string& File) {
    std::string text;
    for (const TLostPaymentMark& m : LostPaymentMarks())
        if (m.File == File) text = m.Text;
    if (text.empty()) throw EZelGeneralError("The mark " + File + " is no longer one to clear at this terminal.");
    const std::string path = JoinPath(MarksFolder(), File);
    // what it said goes into the log first: the mark was the last trace of the money
    const std::string said = LogText(ReadMarkText(path), 240);
    PostingJournal().Exception(text + ": cleared by a manager at terminal " + CalcHub().TerminalID + " (clerk " +
                               CalcTrim(CalcClerkNumber()) + "). It read: " + CalcTrim(said));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        ThrowTold("The payment's mark could not be cleared. The details are in the log.",
                  "Cannot remove " + path + ": " + std::strerror(errno));
    SyncFolder(MarksFolder());
}

std::string DebtorPayRecordsPath() { return JoinPath(TerminalDir(), "DEBTINV.DAT"); }

namespace {

// The captured INVHEAD append of a waiting line; false for a line that holds none.
bool ParsePayRecord(const std::string& Line, TPostStep& Step) {
    const std::string mark = kPayRecordMark;
    const size_t id = Line.rfind('\xA6');
    if (Line.rfind(mark, 0) != 0 || id == std::string::npos || id < mark.size()) return false;
    try {
        Step = ParseStep(Line.substr(mark.size(), id - mark.size()));
    } catch (const std::exception&) {
        return false;
    }
    return Step.Kind == TPostKind::Append;
}

std::string StepValue(const TPostStep& Step, const char* Name) {
    for (const auto& f : Step.Fields)
        if (f.Name == Name) return f.Value;
    return {};
}

// Whether INVHEAD already holds the PAY record of the payment (its TRNUM and CUSTOMER).
bool PayRecordWritten(TDM& Dm, const TPostStep& Step) {
    const std::string trans = CalcTrim(StepValue(Step, "TRNUM")), customer = CalcTrim(StepValue(Step, "CUSTOMER"));
    TTableOnTag heads(Dm.tInvHead, "INVNUMHD");
    TDMTable& t = Dm.tInvHead;
    if (!t.FindField("TRNUM") || trans.empty()) return false;
    for (t.First(); !t.Eof(); t.Next())
        if (CalcTrim(t.FieldByName("TR_TYPE").AsString()) == "PAY" && CalcTrim(t.FieldByName("TRNUM").AsString()) == trans &&
            CalcTrim(t.FieldByName("CUSTOMER").AsString()) == customer)
            return true;
    return false;
}

}  // namespace

int PostWaitingPayRecords() {
    TShopperOutbox box(DebtorPayRecordsPath());
    const auto waiting = box.Waiting();
    if (waiting.empty() || !DM) return 0;
    TDM& dm = *DM;
    int posted = 0;
    for (const auto& line : waiting) {
        TPostStep append;
        if (!ParsePayRecord(line, append)) {
            TDM::BugTrack("A waiting debtor PAY record cannot be read and stays in " + DebtorPayRecordsPath() + ": " + line);
            continue;
        }
        // written already: a crash came between its posting and this line going
        if (PayRecordWritten(dm, append)) {
            box.Remove(line);
            continue;
        }
        try {
            TInvoiceNumber invoice(dm);
            const std::string number = invoice.Number;
            append.Fields.erase(std::remove_if(append.Fields.begin(), append.Fields.end(),
                                               [](const TPostField& f) { return f.Name == "NUMBER"; }),
                                append.Fields.end());
            append.Fields.insert(append.Fields.begin(), TPostField{'=', "NUMBER", number});
            // the key as a captured record holds it
            append.Key = CaptureAppend(dm.tInvHead, "INVNUMHD", "NUMBER", [&](TDbfTable& t) {
                             t.FieldByName("NUMBER").SetAsString(number);
                         }).Key;
            TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
            runner.Run(StepValue(append, "TRNUM"), "DebtorPayRecord", {invoice.Raise, append});
        } catch (const std::exception& e) {
            // still held, or not written at all: it waits for the next posting or start
            TDM::BugTrack(std::string("A debtor PAY record waits: ") + e.what());
            break;
        }
        box.Remove(line);
        ++posted;
    }
    return posted;
}
