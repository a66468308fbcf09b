#pragma once
// The answers of the store-server peer: state kept in memory and in its folder, one
// handler per request verb in a dispatch table, and the switches that let tests play
// a flaky link (delay, drop, refuse, cut, split, no status line).
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct TPeerRequest {
    std::vector<std::string> Lines;  // every request line
    std::vector<std::string> Fields; // fields of the first line
    std::string Field(size_t i) const { return i < Fields.size() ? Fields[i] : std::string(); }
};

struct TPeerReply {
    std::vector<std::string> Lines;
    std::string Status = "OK\xA6";
    bool Block = false; // send as one block (table data)
    void Value(const std::string& name, const std::string& value) { Lines.push_back(name + "\xA6" + value); }
    void Fail(const std::string& code, const std::string& text) { Status = code + "\xA6" + text; }
};

// How the next replies misbehave; each count is used up one exchange at a time.
struct TPeerFaults {
    int DelayMs = 0;     // every reply
    int Drop = 0;        // read the request, close without a reply
    int Refuse = 0;      // close the connection before reading
    int NoStat = 0;      // reply without its status line, keep the socket open
    int Cut = 0;         // send half of the reply, then close
    int SplitBytes = 0;  // write replies in pieces of this many bytes (0: whole)
    bool AllBlocks = false; // every reply as one block
};

class TStorePeer {
public:
    explicit TStorePeer(std::string folder);

    // Answers one request. Thread-safe.
    TPeerReply Answer(const TPeerRequest& request);
    // The faults to apply to this exchange (counts are used up).
    TPeerFaults TakeFaults();
    TPeerFaults& Faults() { return FFaults; } // for start-up flags, before serving
    // Whether this request, by the start of its first line, is to lose its reply
    // (PEER¦DROP¦n¦prefix...) or to be closed unread (PEER¦REFUSE¦n¦prefix...); counts are
    // used up.
    bool TakeVerbFault(const std::string& FirstLine, bool Refuse);
    std::string Version = "15.05.21";
    // The store's "Print" folder, where a new job's empty file is made; empty: none.
    std::string PrintDir;

    // --data: the store folder whose HAP_HOUR.DBF answers HAPPYHOUR; empty: seeded answers.
    std::string DataFolder;
    // --today yyyymmdd: the day whose weekday HAPPYHOUR uses; empty: the peer's clock.
    std::string Today;

    // Lines to push to every terminal on the main socket.
    std::function<void(const std::string&)> OnPush;
    // Applies each request line of a file (seed state, before serving); false with the
    // first refused line in Failure.
    bool Seed(const std::string& file, std::string& Failure);

    // The stored table record, field by field.
    enum TTabField {
        kTabN, kTabCovers, kTabStamp, kTabA, kTabB, kTabValue, kTabText, kTabDetails,
        kTabLeft, kTabTop, kTabWidth, kTabHeight, kTabShape, kTabTime, kTabDrag, kTabNote, kTabFields
    };

private:
    using THandler = std::function<void(TStorePeer&, const TPeerRequest&, TPeerReply&)>;
    void Register(const std::string& key, THandler h) { FHandlers[key] = std::move(h); }
    const THandler* Find(const TPeerRequest& r) const;
    void Load();
    void Save();
    std::string Get(const std::string& key, const std::string& def = {}) const;
    void Set(const std::string& key, const std::string& value);
    std::vector<std::pair<std::string, std::string>> WithPrefix(const std::string& prefix) const;
    long long Next(const std::string& key);
    void Push(const std::string& line);

    // verbs
    void Now(TPeerReply& out);
    void LogClerkClock(const std::string& Store, const std::string& Clerk, bool On, TPeerReply& out);
    void TableGet(const TPeerRequest& r, TPeerReply& out);
    void TableSet(const TPeerRequest& r, TPeerReply& out);
    void TableNew(const TPeerRequest& r, TPeerReply& out);
    void TableValue(const TPeerRequest& r, TPeerReply& out);
    void TableCovers(const TPeerRequest& r, TPeerReply& out);
    void TableClear(const TPeerRequest& r, TPeerReply& out, bool remove);
    void Clerks(const TPeerRequest& r, TPeerReply& out);
    void ClerksOn(const TPeerRequest& r, TPeerReply& out);
    void ClerkClock(const TPeerRequest& r, TPeerReply& out, bool On);
    void HappyHour(const TPeerRequest& r, TPeerReply& out);
    void CountDownReduce(const TPeerRequest& r, TPeerReply& out);
    void CountDownSummary(const TPeerRequest& r, TPeerReply& out);
    void PrintRequest(const TPeerRequest& r, TPeerReply& out);
    void PrintPrint(const TPeerRequest& r, TPeerReply& out);
    void PrintDelete(const TPeerRequest& r, TPeerReply& out);
    void PrintStatus(const TPeerRequest& r, TPeerReply& out);
    void PrintNext(const TPeerRequest& r, TPeerReply& out);
    void PrintContent(const TPeerRequest& r, TPeerReply& out);
    std::vector<std::string> PrinterFields(const std::string& printer) const;
    void Dequeue(const std::string& job);
    void Journal(const TPeerRequest& r, TPeerReply& out);
    void Voucher(const TPeerRequest& r, TPeerReply& out);
    void Control(const TPeerRequest& r, TPeerReply& out);
    // Suspend, resume and tab verbs of the tables (PeerSuspend.cpp).
    void RegisterSuspendVerbs();
    // The map's verbs: GROUP, ALL, UNLOCK, DRAG, COVERS GET, HOLD, UNHOLD (PeerSuspend.cpp).
    void RegisterMapVerbs();
    // One field of a stored table record; false when there is no such table.
    bool SetTableField(const std::string& store, const std::string& id, TTabField field, const std::string& value);
    std::string TableField(const std::string& store, const std::string& id, TTabField field) const;

    std::string FFolder;
    mutable std::mutex FLock;
    std::map<std::string, std::string> FValues;
    std::map<std::string, THandler> FHandlers;
    TPeerFaults FFaults;
    std::map<std::string, int> FVerbFaults[2];   // drop, refuse: by request prefix
};
