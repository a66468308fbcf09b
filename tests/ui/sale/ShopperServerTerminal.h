#pragma once
// A terminal started the way posclient starts, on an mkstore store, with the store-server
// peer and fsserver on its own folder as its frequent-shopper server; and another
// terminal (a process of its own) holding one DBF record's lock.
#include <QCoreApplication>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "bpl/settings/ZelIni.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"
#include "ui/shell/TerminalFixture.h"

namespace shoppertest {

// Another process holding what Take takes (a lock: fcntl locks belong to a process) until
// destroyed; Held tells whether it took it.
class TOtherProcessHolds {
public:
    explicit TOtherProcessHolds(const std::function<bool()>& Take) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            close(ready[0]);
            close(release[1]);
            char c = '0';
            try {
                if (Take()) c = '1';
            } catch (...) {
                _exit(3);
            }
            if (write(ready[1], &c, 1) != 1) _exit(2);
            (void)!read(release[0], &c, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        FRelease = release[1];
        char c = 0;
        Held = read(ready[0], &c, 1) == 1 && c == '1';
        close(ready[0]);
    }
    ~TOtherProcessHolds() {
        close(FRelease);
        waitpid(FPid, nullptr, 0);
    }
    TOtherProcessHolds(const TOtherProcessHolds&) = delete;
    TOtherProcessHolds& operator=(const TOtherProcessHolds&) = delete;
    bool Held = false;

private:
    pid_t FPid = -1;
    int FRelease = -1;
};

// Another terminal holding one record's lock until destroyed.
class TOtherRecordLock {
public:
    TOtherRecordLock(const std::string& folder, const std::string& table, uint32_t rec)
        : FHolder([&] {
              static TDbfTable t;   // the child's: open while it holds the lock
              t.SetDatabaseName(folder);
              t.SetTableName(table);
              t.Open();
              return t.RLock(rec, 1, 0);
          }),
          Locked(FHolder.Held) {}

private:
    TOtherProcessHolds FHolder;

public:
    bool Locked = false;
};

// Another program holding a whole-file fcntl write lock until destroyed.
class TOtherFileLock {
public:
    explicit TOtherFileLock(const std::string& path)
        : FHolder([&] {
              struct flock fl {};
              fl.l_type = F_WRLCK;
              fl.l_whence = SEEK_SET;
              const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
              return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
          }),
          Locked(FHolder.Held) {}

private:
    TOtherProcessHolds FHolder;

public:
    bool Locked = false;
};

// Rows written with every index of the table kept.
inline void AddRow(const std::string& folder, const std::string& table, std::initializer_list<const char*> indexes,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(table);
    t.SetTranslateASCII(true);
    t.Open();
    for (const char* ix : indexes) NtxOpenIndex(t, ix);
    t.Append();
    for (const auto& [k, v] : values) t.FieldByName(k).SetAsString(v);
    t.Post();
    t.Close();
}

inline int EnvPort(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

struct TShopperServerTerminal : TTerminalFixture {
    std::string fsDir;
    std::unique_ptr<postest::TFsServerProcess> fs;

    void SetUp() override {
        TTerminalFixture::SetUp();
        fsDir = dir.path() + "/fs";
        // the terminal folder is the test program's: no earlier test's journal or outbox
        for (const char* f : {"DEBTOUT.DAT", "DEBTINV.DAT", "POSTJRNL.DAT", "SHOPOUT.DAT"}) std::filesystem::remove(JoinPath(TerminalDir(), f));
    }
    void TearDown() override {
        TClock::UseRealClock();
        terminal.reset();
        fs.reset();
        TTerminalFixture::TearDown();
    }
    // The terminal with both servers (a crash test's child finds their ports in the
    // environment variables named); the clock at 14/12/2026 10:30.
    bool StartTerminal(const char* fsPortVar, const char* peerPortVar) {
        int fsPort = EnvPort(fsPortVar), peerPort = EnvPort(peerPortVar);
        if (!fsPort) {
            if (!fs) fs = std::make_unique<postest::TFsServerProcess>(fsDir);
            fsPort = fs->Port();
        }
        if (!peerPort) {
            if (!peer) StartPeer();
            peerPort = peer->Port();
        }
        postest::WriteFile(JoinPath(TerminalDir(), "Server.INI"),
                           "[Store]\r\nServer=127.0.0.1\r\nServerPort=" + std::to_string(peerPort) +
                               "\r\nShopServerPort=" + std::to_string(fsPort) + "\r\n");
        terminal = std::make_unique<TTerminal>();
        TStartOptions o;
        o.ConnectWindowMs = 300;
        if (!terminal->Start(o) || terminal->Ended) return false;
        CatchMessages();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        Link().ReconnectDelayMs = 50;
        return true;
    }
    // The store and the shopper server's folder; the store keeps its shoppers or not.
    void MakeStores(bool local = true) {
        MakeStore();
        mkstore::MakeFsServerFolder(fsDir, 1);
        TDBFIni store;
        store.SetFileName(JoinPath(data, "Tovrin.INI"));
        store.WriteString("Store", "ShopServer", "127.0.0.1");
        store.WriteBool("Store", "ShopLocal", local);
    }
    // A member and a club on both sides.
    void Member(const std::string& account, const std::string& club, const std::string& dollars,
                const std::string& points, const std::string& debtor = "") {
        for (const auto& f : {data, fsDir})
            AddRow(f, "TRACKER.DBF",
                   {"TRAKNAME.NTX", "TRAKNUM.NTX", "TRAKPHON.NTX", "TRAKFNAM.NTX", "TRAKADR1.NTX", "TRAKADR2.NTX"},
                   {{"ACCOUNTNUM", account}, {"SURNAME", "Member " + account}, {"FIRSTNAME", "Pat"}, {"CLUB", club},
                    {"DOLLAVAIL", dollars}, {"TTL_PU_AMT", points}, {"LST_PU_NUM", "0"}, {"OFFRITEM", "0"},
                    {"DEBTOR", debtor}});
    }
    void Club(const std::string& code, int dpp, int reward, const std::string& dollars) {
        for (const auto& f : {data, fsDir})
            AddRow(f, "CLUB.DBF", {"CLUB.NTX"},
                   {{"CLUB", code}, {"CLUBDESC", "Club " + code}, {"CLUBPTS", std::to_string(dpp)},
                    {"CLUBREWRD", std::to_string(reward)}, {"CLUBDOLL", dollars}, {"DISPNAME", "F"},
                    {"MESSAGE1", "See you soon"}});
    }
    TPosChat& Link() { return *Hub().GetPosShopper(); }
    bool WaitConnected(bool want = true) {
        for (int i = 0; i < 400 && Link().Connected() != want; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (Link().Connected() != want)
            for (const auto& m : messages) ADD_FAILURE() << m;
        return Link().Connected() == want;
    }
};

} // namespace shoppertest
