#pragma once
// The local posting journal. A finished sale touches many shared records (running
// totals, items, stock, sales header and lines, invoices, laybys); a crash, a power cut or
// a refused lock half way must never leave it half posted, nor let it be posted twice.
//
// So a posting is first computed as a list of steps (TPostStep: one record each), the
// whole list is written to the journal beside the program and synced, and only then are
// the steps applied, one at a time, each under its record lock. A step that changes a
// record first journals "before" ("=" and the values it found), leaves its pending mark
// beside the table (see SettlePendingSteps), writes, then journals "done"; a step that
// appends journals, under the table's header lock, the record number it takes ("#N"), and
// a resume that finds its key there only adds the index entries the crash may have cut. At
// the next start (and before every posting) an unfinished posting is completed from the
// first step not done: a step caught between its "before" and its "done" is written again
// only when its settled pending mark says it was not written (none: it never reached its
// write), whatever other terminals wrote to the record meanwhile, so nothing is lost or
// counted twice. A table is synced before the done-marks of its steps are written.
//
// Journal lines, fields separated by the byte 0xA6, text escaped as %XX:
//   I id trans what n      intent header, followed by n "P" lines and "C"
//   P id i step...         one step
//   C id                   the intent is complete (nothing is applied before it; a posting's
//                          claims go in just before it)
//   B id i before          the record was locked and found so ("=values"; "#N" an append's record)
//   D id i                 the step is done (written once its table is synced)
//   Q id i                 the record stayed locked: the step waits for a later posting
//   E id                   every step is done
//   U id i                 a manager's decision: step i was not written (its "B" is void)
//   V id                   a manager decided on the posting's damage
//   R id                   a manager set the posting aside: nothing more of it is posted
//   H id i rec col val...  the row of step i as it was when first held for a manager (its
//                          hold lives in the table's marks file: if that goes, the next
//                          resume holds the row again and tells whether it changed since)
//   L id i                 step i's marks may have been a line a damaged journal lost: it
//                          is judged from its pending mark, like a cut "before" mark
//   K                      the file's first line (a journal is never empty)
//   X                      the line before it was cut by a crash (put in when the file is
//                          next opened): read as the last write in flight, never as damage
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/Errors.h"

class TDbfTable;
class TPendingSteps;

// One column change of a step: '+' adds a number, '=' sets a value (text, number
// "12.5", date "yyyymmdd", logical "T"/"F"), 'h' adds a number only when the column's
// current value is above 0 (the on-hand quantity of an item that may not go below 0),
// 'm' raises a number to at least the value (a counter: repeating it changes nothing, and
// it never lowers what another terminal raised since).
//
// Money taken from rows other terminals change (a credit note, an open invoice) is
// decided when the row is written, under its lock, never from what was read when the
// posting was planned. The steps of one posting that share such money form its chain, in
// step order; the chain starts with Start (the charge, the payment):
//   'a' "Start;Cap": pays the column down by what the chain still holds, at most Cap and
//                    never below 0 (an invoice paid, a credit note used by a charge);
//   'd' "Start;Cap": draws at most Cap out of the column into the chain, never below 0
//                    (a credit drawn on by a payment);
//   'r' "Start":     sets the column to what the chain still holds (the new document's
//                    OWING); 'R' likewise, but only when that is above 0;
//   't' "k":         sets the column to what the chain's k-th 'a'/'d' step took ("-k":
//                    that negated).
// What a step took follows from the column's value in its "before" mark, so a resume
// decides the same; a step not written yet decides afresh under its lock.
struct TPostField {
    char Op = '+';
    std::string Name;
    std::string Value;
};

enum class TPostKind : char {
    Total = 'T',    // a running-totals row by CATEG+NUMBR, found or added
    Add = 'A',      // a record by number: add / set columns under its lock
    Set = 'S',      // a record by number: set columns under its lock (repeatable)
    Append = 'N',   // a new record; Key counts the records of that key under Tag
    Delete = 'X',   // a record by number is deleted (repeatable)
    Message = 'M',  // Key, with the step's id added, is handed to the runner's message queue
    File = 'F',     // Key, text, appended to the shared file Table (see AppendSharedFile)
};

struct TPostStep {
    TPostKind Kind = TPostKind::Total;
    std::string Table;      // data-module table name (tTrSum, tPLU_, tPosHead ...); File: the path
    std::string Tag;        // Append: the tag whose key is Key; File: the header line of a new file
    std::string Key;        // Total: CATEG+NUMBR; Add/Set/Delete: KeyField's value; Append: the key
    std::string KeyField;   // Add/Set/Delete: the column that must still hold Key
    uint32_t RecNo = 0;     // Add/Set/Delete
    std::string Desc;       // Total: the row's description; File: the message when it stays locked
    bool DescIfNew = false; // Total: Desc is written only when the row is created
    bool Queueable = false; // a record that stays locked waits ('Q') instead of failing
    // A counter's raise (Set, 'm'/'=') or a debtor's booking on a record the caller holds
    // locked since it read it: its pending mark goes in before the intent is whole (see
    // CounterClaims, PendingIncrease). Not journalled.
    bool Claims = false;
    std::vector<TPostField> Fields;

    // Whether a field takes part in the posting's chain ('a', 'd', 'r', 'R', 't').
    static bool ChainOp(char Op) { return Op == 'a' || Op == 'd' || Op == 'r' || Op == 'R' || Op == 't'; }

    // Same step with every '+' and 'h' amount negated.
    TPostStep Negated() const;
    // Currency value of a '+' field (0 when absent).
    Currency Amount(const std::string& Name) const;
};

// A posting whose journal or pending marks cannot be read whole: whether a step was
// written cannot be told, so it is not completed until a manager decides.
class EDamagedPosting : public EZelGeneralError {
public:
    EDamagedPosting(std::string TransNum, std::string File, const std::string& What)
        : EZelGeneralError(TransNum.empty()
                               ? "The posting journal " + File + " is damaged (" + What +
                                     "): a sale it held may be unposted or half posted. Its sales are not completed "
                                     "until a manager decides."
                               : "The posting of sale " + TrimmedTrans(TransNum) + " cannot be completed: " + File +
                                     " is damaged (" + What + "). Nothing more of it is posted until a manager decides."),
          TransNum(std::move(TransNum)), File(std::move(File)) {}
    std::string TransNum, File;

private:
    static std::string TrimmedTrans(const std::string& t) {
        const size_t b = t.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
    }
};

// A posting a start left for a manager (see TPostRunner::Held).
struct THeldPosting {
    std::string Id;         // empty: the journal as a whole
    std::string TransNum;
    std::string File;       // the damaged file
    std::string Text;       // what the terminal said
    bool Whole = false;     // its intent is whole: the rest of it can be posted
};
// Step caught between its before-mark and done-mark: written, or not (written again); or
// the posting set aside (nothing more of it posted).
enum class THeldDecision : int { Written, NotWritten, SetAside };

std::string SerialiseStep(const TPostStep& Step);
// EConvertError for a line that is no step.
TPostStep ParseStep(const std::string& Text);

// The state of one posting read back from the journal.
struct TPostingState {
    std::string Id, TransNum, What;
    std::vector<TPostStep> Steps;
    std::vector<char> Mark;              // per step: 0 none, 'B', 'D', 'Q'
    std::vector<std::string> Before;     // per step: the "B" text
    std::vector<std::string> Held;       // per step: the row when it was first held ("H"); empty: never
    bool Complete = false;               // "C" seen: the intent is whole
    bool Ended = false;                  // "E" seen
    // Why its lines cannot be read whole (a line garbled or cut, the file emptied):
    // whether a step was written cannot be told. Empty: sound.
    std::string Damage;
};

class TPostJournal {
public:
    // The journal file; empty: "POSTJRNL.DAT" in the terminal folder.
    explicit TPostJournal(std::string Path = {});
    const std::string& Path() const { return FPath; }

    // A new posting's id.
    static std::string NewId(const std::string& TransNum);
    // Writes and syncs the intent; returns the posting's id (Id, or a new one when empty).
    // Not Whole: its end ("C") is left to Complete (claims go in between).
    std::string Begin(const std::string& TransNum, const std::string& What, const std::vector<TPostStep>& Steps,
                      std::string Id = {}, bool Whole = true);
    void Complete(const std::string& Id);
    void MarkBefore(const std::string& Id, size_t Step, const std::string& Before);
    void MarkDone(const std::string& Id, size_t Step);
    void MarkQueued(const std::string& Id, size_t Step);
    void MarkHeld(const std::string& Id, size_t Step, const std::string& Row);
    void End(const std::string& Id);
    // A manager's decision on a damaged posting: its steps caught between their
    // before-mark and done-mark were written (they are marked done) or not (they are
    // written again); the rest is completed by the next resume.
    void Decide(const std::string& Id, bool Written);
    // A manager set the posting aside: nothing more of it is posted ("R").
    void SetAsidePosting(const std::string& Id);
    // A step that could not be applied and was skipped: a line of "POSTEXC.LOG" beside
    // the journal, for the back office.
    void Exception(const std::string& Text);
    std::string ExceptionPath() const;
    // The marks reach the disk. The intent, the queue marks and the end are synced as they
    // are written; "before" and "done" marks at the end of each table's run of steps (a
    // killed process loses none of them, the disk cache keeps them).
    void Sync();

    // The file stays open from Hold to the matching Release (a posting's run: one open for
    // its marks, not one a mark); without a hold each write opens and closes it.
    void Hold() { ++FHolds; }
    void Release();
    class THold {
    public:
        explicit THold(TPostJournal& J) : FJ(J) { J.Hold(); }
        ~THold() { FJ.Release(); }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;
    private:
        TPostJournal& FJ;
    };

    // Every posting of the file, in order. A line that cannot be read damages its posting
    // (Damage), or the whole journal when it names no known posting; a cut intent was
    // never applied and is passed over.
    std::vector<TPostingState> Read() const;
    std::vector<TPostingState> Read(std::string& WholeDamage) const;
    // Why the journal as a whole cannot be read (an emptied file, a line of no known
    // posting); empty when it can.
    std::string Damage() const;
    // The postings with a whole intent and no end, and the damaged ones.
    std::vector<TPostingState> Unfinished() const;
    // Starts the file afresh when every posting in it ended (a damaged one is kept).
    void Compact();
    // A manager's decision on a damaged journal: the file is kept as "<name>.<Suffix>" for
    // the back office and a fresh one holds Keep, the postings still to be completed; the
    // steps not done of those Lost names may have lost a mark with the damage ("L").
    void SetAside(const std::string& Suffix, const std::vector<TPostingState>& Keep = {},
                  const std::set<std::string>& Lost = {});

    ~TPostJournal();
    TPostJournal(const TPostJournal&) = delete;
    TPostJournal& operator=(const TPostJournal&) = delete;

private:
    void Write(const std::string& Line, bool Sync = true);
    void Fresh();
    static void ReadCutLine(std::vector<TPostingState>& Out, const std::string& Line);
    int Fd();          // the open file (opened when it is not)
    void CloseFd();
    std::string FPath;
    int FFd = -1;
    int FHolds = 0;
    char FKind = 0;   // the kind of line being written: what a failure did to the posting
};

// Applies steps to the data module's tables. Table resolves a name to an open table (the
// runner opens a closed one with its component's settings and closes it again at the
// end); Lock is the record lock of the data module (ten tries 50 ms apart).
class TPostRunner {
public:
    struct TLinks {
        std::function<TDbfTable*(const std::string& Name)> Table;
        std::function<bool(TDbfTable&)> Lock;
        // Opens (true) or closes (false) a data-module table with its usual index.
        std::function<void(const std::string& Name, bool Open)> OpenClose;
        std::function<void(const std::string& Text)> Log;
        // Queues a message step's line for the frequent-shopper server.
        std::function<void(const std::string& Line)> Message;
        // Appends a record (the data module's append, with its rules and mirror files);
        // unset: the runner appends itself.
        std::function<void(const std::string& Name, const std::vector<TPostField>& Fields)> Append;
        // The key a step's rows hold now when it changed since the posting was planned (a
        // member renumbered), as the posting's own records say: a row step writes the row
        // holding it, an append writes it in its key column. Unset or "": as planned.
        std::function<std::string(const TPostStep& Step, const TPostingState& P)> KeyNow;
    };

    TPostRunner(TPostJournal& Journal, TLinks Links);
    ~TPostRunner();
    TPostRunner(const TPostRunner&) = delete;
    TPostRunner& operator=(const TPostRunner&) = delete;

    // Journals and applies a new posting. Throws when a step fails (the posting stays in
    // the journal and is completed later); returns the number of queued steps.
    int Run(const std::string& TransNum, const std::string& What, const std::vector<TPostStep>& Steps);
    // Completes every unfinished posting of the journal. A posting that fails again is
    // logged and left for the next time; returns the number of postings completed.
    int Resume();
    // The queued steps after the last Run or Resume.
    int Queued() const { return FQueued; }
    // The messages of the file steps among them (each once).
    const std::vector<std::string>& QueuedNotes() const { return FQueuedNotes; }
    // What the last Resume found damaged and left for a manager: one text a posting.
    const std::vector<std::string>& Damaged() const { return FDamaged; }
    // The same, each with its posting; the rows their unfinished steps write are held
    // (no other posting, at any terminal, writes them) until a manager decides.
    const std::vector<THeldPosting>& Held() const { return FHeld; }
    // Why each posting the last Resume left unfinished (not damaged) stopped, by its
    // transaction number.
    const std::map<std::string, std::string>& WhyUnfinished() const { return FWhyUnfinished; }
    // A manager's decision on a held posting (Id empty: the whole journal, which can only
    // be set aside). Its rows are released; Written and NotWritten leave the rest for the
    // next Resume. EZelGeneralError for a decision that cannot be carried out.
    void Decide(const std::string& Id, THeldDecision Decision);

private:
    void Apply(TPostingState& P);
    void ClearPending(const TPostingState& P, size_t First, size_t Last, const std::vector<size_t>& Written);
    void Claim(const std::string& Id, size_t i, const TPostStep& S);
    void DropClaims(const std::string& Id, const std::vector<TPostStep>& Steps);
    void TakeBackClaims(const TPostingState& P);
    void EndMarks(const TPostingState& P);
    bool KeysMoved(const TPostingState& P, size_t i) const;
    void RepairIndexes(TDbfTable& t, bool All);
    // Every column a step names is in its table; EZelGeneralError before anything is
    // written. The tables it opened stay open for Apply, which closes them.
    void CheckColumns(const std::vector<TPostStep>& Steps);
    // Step i of P (its "before" mark noted into P as it is written).
    bool ApplyStep(TPostingState& P, size_t i);
    // Step i of P cannot be told written or not: held for a manager.
    EDamagedPosting Damaged(const TPostingState& P, size_t i, const std::string& What) const;
    // Stands on a step's own record when its key changed since to the one KeyNow gives;
    // false otherwise.
    bool AtMovedRow(TDbfTable& t, const TPostStep& S, const TPostingState& P);
    // Stands on the record holding the step's key as KeyNow gives it (the record packed
    // since); false when the key did not change or no record holds it.
    bool AtRowNow(TDbfTable& t, const TPostStep& S, const TPostingState& P);
    // KeyNow of a step ("" when unset or unchanged); the first time a posting's key is
    // found moved, the posting log says where its work goes.
    std::string KeyNow(const TPostStep& S, const TPostingState& P);
    TDbfTable& Open(const std::string& Name);
    void CloseOpened();
    // The pending-marks file of a table, open for the rest of the posting (unlocked).
    TPendingSteps& Pending(const TDbfTable& t);

    TPostJournal& FJournal;
    TLinks FLinks;
    std::vector<std::string> FOpened;
    // Opened tables synced after their last write: closing them needs no second sync.
    std::vector<const TDbfTable*> FSynced;
    bool ApplyFile(const std::string& Id, size_t i, const TPostStep& S, const std::string* Before);
    int FQueued = 0;
    std::vector<std::string> FQueuedNotes;
    std::vector<std::string> FDamaged;
    std::vector<THeldPosting> FHeld;
    std::map<std::string, std::string> FWhyUnfinished;
    // The record a row step writes, found as the step finds it (0: none).
    uint32_t StepRecord(const TPostStep& S);
    // What is to be told of rows another writer changed while their hold was gone.
    std::string Hold(const TPostingState& P);
    void Unhold(const TPostingState& P);
    bool FResuming = false;
    std::vector<std::unique_ptr<TPendingSteps>> FPending;
    std::set<std::string> FToldMoved;   // postings whose moved key the log has
};

// Text appended to a file other programs read and other terminals append to, under an
// fcntl write lock on the whole file (waited for about WaitMs). The file's first line must
// be Header: a new file starts with it, and a file with another first line is renamed with
// a date suffix ("NAME-yyyymmdd.txt", then "-2" ...) and a new one started. Before
// receives the offset the text goes to before it is written; a Resume offset (>= 0) is
// where an interrupted append put it: when the file holds Text there, nothing is written.
// false (Error filled) when the file cannot be opened or the lock could not be had;
// EZelGeneralError when a write fails (the file is cut back to where it was).
bool AppendSharedFile(const std::string& Path, const std::string& Header, const std::string& Text, int WaitMs,
                      int64_t Resume, const std::function<void(int64_t Offset)>& Before, std::string& Error);

// A step that changes a record in place leaves a pending mark in "<table>.PND" beside
// the table (its posting, step, record and the columns' stored bytes before and after)
// under the record's lock before the record is written, cleared once its done-mark is
// synced. Whoever locks that record next settles every pending mark on it by the record's
// bytes (its after image: written; its before image: not written) before changing it, so
// the answer stands whatever other terminals wrote since; a resume reads it. Settle is
// called under the record's lock with the record read afresh, by every writer of rows
// that postings change.
std::string PendingStepsPath(const TDbfTable& t);
void SettlePendingSteps(TDbfTable& t, uint32_t Rec, const std::function<void(const std::string&)>& Log = {});

// A counter (the invoice numbers in K7SETUP) is read and its raise is the first step of the
// posting that uses the number, the record held locked in between. A kill after the intent
// drops that lock before the resume raises the counter, so the raise (a step with Claims)
// leaves its pending mark before the intent is written: the numbers below the after images
// of the marks still open on the counter's record are taken, and whoever takes a number
// passes them. A mark the counter has passed is dropped here (the raise never lowers the
// counter, so writing it again changes nothing). The mark goes in after the intent's steps
// and before its end ("C"): a kill between leaves an intent the next resume ends, taking its
// marks back (the number is free again unless another terminal passed it); a posting
// refused before its intent drops its mark.
std::set<int64_t> CounterClaims(TDbfTable& t, uint32_t Rec, const std::string& Column);

// A debtor's charge claims its amount the same way (its booking step's mark goes in under
// the record lock of the limit check, before the intent is whole), so a terminal stopped
// between its intent and its booking still counts in other terminals' limit checks. What
// postings under way still add to Columns of record Rec: the last mark of each step, not
// written (a claim, or a step stopped before its write); increases only. Called under the
// record's lock once its marks are settled (SettlePendingSteps). A layby's payment claims
// what it takes off OWING the same way (PendingDecrease: decreases only, as a positive sum).
Currency PendingIncrease(TDbfTable& t, uint32_t Rec, const std::vector<std::string>& Columns);
Currency PendingDecrease(TDbfTable& t, uint32_t Rec, const std::vector<std::string>& Columns);
Currency PendingMoves(TDbfTable& t, uint32_t Rec, const std::vector<std::string>& Columns, bool Down);

// ---- postings under way
// A posting keeps the pending marks of its row steps until it ends (a Z close's go at the end
// of each table's run of steps: it takes off only what its walk read), so the marks say which
// postings are under way and what each wrote to a row: a Z leaves such a posting out whole.
// A posting's kept marks go as it ends, under a shared lock of "POSTEND.LCK" in the folder of
// the marks files; a Z's walk holds that lock alone, so no posting ends half way through it.
bool KeepsMarksToEnd(const std::string& What);
class TPostingEndsHeld {
public:
    // The folders' lock files locked (waited for) in name order: Alone by a Z's walk, shared
    // by a posting ending.
    explicit TPostingEndsHeld(std::vector<std::string> Folders, bool Alone = true);
    ~TPostingEndsHeld();
    TPostingEndsHeld(const TPostingEndsHeld&) = delete;
    TPostingEndsHeld& operator=(const TPostingEndsHeld&) = delete;
private:
    std::vector<int> FFds;
    std::vector<std::string> FFolders;   // held alone: the ending postings' list kept short as it goes
};
// One pending mark as the file holds it ('P' pending, 'W' written, 'N' not written).
struct TRowMark {
    std::string Id;
    char State = 0;
    uint32_t Rec = 0;
    std::vector<std::string> Cols;   // column, before, after ...
};
// Read runs under the lock of the table's marks file, with the marks of postings not ended
// (nor ending: one killed while it cleared its marks left some, on rows it wrote whole):
// no mark is added or settled while it reads, so a row it reads holds the before or the
// after image of a mark still pending on it.
void ReadUnderMarks(const TDbfTable& t, const std::function<void(const std::vector<TRowMark>&)>& Read);

// The test hook of the posting stages: called with "claim:<table>" (a counter's mark before
// the intent), "intent", "begin:<table>",
// "write:<table>" (a record written, its mark not yet), "end:<table>" and "done".
extern std::function<void(const std::string& Stage)> PostingStageHook;

// The id a message step's line carries as its last field (the posting's id and the step):
// the shopper outbox and the server take a line with an id they hold once.
std::string MessageId(const std::string& PostingId, size_t Step);

// Whether a Currency value fits a numeric column of that width and decimals.
bool FitsNumericField(Currency Value, int Width, int Decimals);
