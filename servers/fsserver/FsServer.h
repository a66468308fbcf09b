#pragma once
// The frequent-shopper server's answers. Its state lives in one folder: the DBF tables
// DEBTORS, INVHEAD, INVLINE, VOUCHER, STOCK, TRACKER, CLUB and TRACKLOG (with their NTX
// files) and "APPLIED.DAT", the log of applied change ids. A balance change is logged (and
// synced) with the balance it sets before the table is written, so a killed server redoes
// the last change of each account at the next start and never applies an id twice; a
// card's new number is logged before its rows move. The log keeps the ids of the last
// keepDays days: it is compacted at each start.
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbf/DbfTable.h"

struct TFsReply {
    std::vector<std::string> Lines;
    std::string Status = "OK\xA6";
    bool Changed = false;   // the request changed stored state
    void Value(const std::string& name, const std::string& value) { Lines.push_back(name + "\xA6" + value); }
    void Fail(const std::string& text) { Status = "ERROR\xA6" + text; }
};

class TFsServer {
public:
    // Opens every table of the folder; EPosError naming the file when one is missing or
    // damaged. Redoes the changes a kill may have cut, then compacts the log.
    explicit TFsServer(std::string folder, int keepDays = 30);
    ~TFsServer();

    TFsReply Answer(const std::vector<std::string>& lines);
    // Whether the request only reads (a table read of any kind, the unused vouchers, a
    // stock look-up, a member's history): one that ReadApart builds off the serving thread.
    static bool IsRead(const std::vector<std::string>& lines);
    // The reply to a table read from the folder's table opened read-only for it alone, as
    // another station reads it: safe on any thread beside Answer.
    static TFsReply ReadApart(const std::string& folder, const std::vector<std::string>& lines);

    // One table the server keeps: its request name, file and single-field indexes.
    struct TIndexSpec {
        std::string File, Tag, Field;
    };
    struct TTableSpec {
        std::string Name, File;
        std::vector<TIndexSpec> Indexes;
    };
    static const std::vector<TTableSpec>& Tables();

private:
    struct TTable {
        const TTableSpec* Spec;
        std::unique_ptr<TDbfTable> Dbf;
    };
    TTable* Find(const std::string& name);
    TDbfTable& Dbf(const std::string& name) { return *Find(name)->Dbf; }

    struct TReadOptions {
        std::string Filter, Tag;
        bool RecNo = false;
    };
    // The entry of a table named in a request, in any case; none for an unknown name.
    static const TTableSpec* SpecOf(const std::string& name);
    static const TTableSpec* ReadsTable(const std::vector<std::string>& lines);
    static void VoucherUnusedOf(TDbfTable& d, TFsReply& out);
    static void StockLookOf(TDbfTable& d, const std::vector<std::string>& f, TFsReply& out);
    static void ShopperHistoryOf(TDbfTable& d, const std::vector<std::string>& f, TFsReply& out);
    // The FILTER, INDEX and RECNO lines of a read; false (out says why) on a bad one.
    static bool ReadOptions(const std::vector<std::string>& lines, const TTableSpec& def, TReadOptions& o, TFsReply& out);
    static void ReadTable(const std::vector<std::string>& lines, TTable& t, TFsReply& out);
    void DebtorBalance(const std::vector<std::string>& f, TFsReply& out);
    void OperDetail(const std::vector<std::string>& lines, TFsReply& out);
    void VoucherAdd(const std::vector<std::string>& f, TFsReply& out);
    void VoucherUnused(TFsReply& out);
    void StockLook(const std::vector<std::string>& f, TFsReply& out);
    void ShopperSeq(const std::vector<std::string>& f, TFsReply& out);
    void ShopperDollars(const std::vector<std::string>& f, TFsReply& out);
    void ShopperOffer(const std::vector<std::string>& f, TFsReply& out);
    void ShopperEditNumber(const std::vector<std::string>& f, TFsReply& out);
    void AppendTrackLog(const std::vector<std::string>& lines, TFsReply& out);
    void SaveMember(const std::vector<std::string>& lines, bool append, TFsReply& out);
    bool AdjustMember(const std::string& account, const std::string& key, Currency dollars, Currency points,
                      TFsReply& out);
    static bool AdjustAllowed(TDbfTable& d, const std::string& account, Currency heldDollars, Currency heldPoints,
                              Currency dollars, Currency points, TFsReply& out);
    void ShopperHistory(const std::vector<std::string>& f, TFsReply& out);
    static std::string MemberState(TDbfTable& d);
    // Sets the member's columns under its record lock, the state it sets logged first
    // (kind "S"), and appends its history rows (logged with it, kind "L" historyId, in the
    // same synced write); false (out says why) when a lock is refused.
    bool SetMember(const std::string& id, const std::string& account, Currency dollars, Currency points, int offers,
                   const Currency* lastAmount, int docket, TFsReply& out, const std::string& historyId = {},
                   const std::vector<std::vector<std::string>>& rows = {});
    // Appends history rows, the count logged first (kind "L"), so a kill between is undone.
    void AppendHistory(const std::string& id, const std::string& account, const std::vector<std::vector<std::string>>& rows);
    // The member's history records, through its index; its rows of one docket counted (and
    // deleted when asked).
    std::vector<uint32_t> HistoryRecords(const std::string& account);
    size_t HistoryRows(const std::string& account, const std::string& docket, bool erase);
    static void WriteRows(TDbfTable& d, const std::string& account, const std::vector<std::vector<std::string>>& rows);

    // Finds the record whose trimmed field equals value, through the field's index when
    // there is one.
    bool Seek(TTable& t, const std::string& field, const std::string& value);
    // Adds amount to the column of d's current record under its lock, the balance it sets
    // logged first; false (out says why) when the lock or the column refuses.
    bool AddLogged(TDbfTable& d, const char* column, Currency amount, const std::string& kind, const std::string& id,
                   const std::string& target, TFsReply& out);
    // Appends "kind¦id¦target¦balance¦yyyymmdd" to the applied log and syncs it.
    void LogApplied(const std::string& kind, const std::string& id, const std::string& target, const std::string& balance);
    // Several lines (kind, id, target, balance) in one write, synced once.
    void LogApplied(const std::vector<std::array<std::string, 4>>& lines);
    std::vector<std::vector<std::string>> ReadLog() const;
    // Redoes what the log says a kill cut; takes out of log a change it undid.
    void Recover(std::vector<std::vector<std::string>>& log);
    void Compact(std::vector<std::vector<std::string>> log);
    // Moves a member's history rows, then its card, to the new number under both tables'
    // locks (logged with log); false when a lock is refused, before anything is written.
    bool MoveCard(const std::string& from, const std::string& to, bool log);
    // The number the card account has now: a number no card has any more follows the card's
    // moves, so that a change another terminal queued before a renumber reaches its member.
    std::string CardNow(const std::string& account);

    std::string FFolder;
    int FKeepDays = 30;
    std::vector<TTable> FTables;
    int FLogFd = -1;
    std::set<std::string> FApplied;   // "kind¦id"
    std::map<std::string, std::string> FBonus;   // the bonus a member change granted, by id
    std::map<std::string, std::string> FAppended;   // the number a new member got, by id
    std::map<std::string, std::string> FMovedTo;   // a card's old number -> the number it was given
};
