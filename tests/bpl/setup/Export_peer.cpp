// The export jobs against a real FTP server (pyftpdlib on a free loopback port) on an
// mkstore store: the Z-report send with its history, the re-send, the online update to
// mapped store paths and the FTP folder.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include <filesystem>
#include <sstream>

#include "FtpServer.h"
#include "bpl/setup/ZelBiFiles.h"
#include "bpl/setup/ZelExport.h"
#include "bpl/setup/ZelStoreList.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/DataFixture.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "common/IniObjectStorage.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"

namespace fs = std::filesystem;

namespace {

// An FTP server that refuses TLS (AUTH answered 502) and refuses every login, keeping the
// commands it was sent.
class TPlainOnlyFtp {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket listens before the thread starts, so a client can connect as soon as the constructor
    // returns.
    TPlainOnlyFtp() {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FListen, 4);
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        if (pipe(FStop) != 0) throw std::runtime_error("pipe");
        FThread = std::thread([this] { Serve(); });
    }
    // The byte in the pipe wakes the poll in Serve. The thread is joined before the descriptors
    // are closed because it still uses them. Serve looks at the pipe only between connections, so
    // a client must have disconnected first or the join waits.
    ~TPlainOnlyFtp() {
        (void)!write(FStop[1], "x", 1);
        FThread.join();
        close(FListen);
        close(FStop[0]);
        close(FStop[1]);
    }
    // Returns a copy made under the lock, since the server thread may be adding a command at the
    // same time.
    std::string Commands() {
        std::lock_guard<std::mutex> l(FLock);
        return FCommands;
    }
    int Port = 0;

private:
    void Serve() {
        for (;;) {
            // Waits without a timeout on both the listening socket and the stop pipe, so no
            // connection is needed to end the thread.
            pollfd p[2] = {{FListen, POLLIN, 0}, {FStop[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 || p[1].revents) return;
            const int fd = accept(FListen, nullptr, nullptr);
            if (fd < 0) continue;
            std::string in;
            // Without MSG_NOSIGNAL, a client that has hung up would raise SIGPIPE and end the
            // whole test process.
            auto say = [fd](const char* text) { send(fd, text, strlen(text), MSG_NOSIGNAL); };
            say("220 plain only\r\n");
            char buf[512];
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
                in.append(buf, static_cast<size_t>(n));
                // TCP keeps no line boundaries: one recv may bring half a command or several.
                // Complete lines are taken from the front and the rest stays in the buffer for the
                // next read.
                for (size_t end; (end = in.find("\r\n")) != std::string::npos; in.erase(0, end + 2)) {
                    const std::string line = in.substr(0, end);
                    {
                        std::lock_guard<std::mutex> l(FLock);
                        FCommands += line + "\n";
                    }
                    // USER is accepted so that a client willing to log in plainly goes on to send
                    // PASS, which is then on record before it is refused. AUTH falls through to
                    // the 502 like any other command.
                    if (line.rfind("USER", 0) == 0) say("331 password please\r\n");
                    else if (line.rfind("PASS", 0) == 0) say("530 login incorrect\r\n");
                    else say("502 not here\r\n");
                }
            }
            close(fd);
        }
    }
    int FListen = -1;
    int FStop[2] = {-1, -1};
    std::mutex FLock;
    std::string FCommands;
    std::thread FThread;
};

// Runs a TExportJobs against a generated store and a local FTP server whose root is remoteDir, so
// tests compare files on both sides directly. The job's log goes into log, and the server can be
// replaced in the middle of a test.
struct ExportJobs : TDataFixture {
    postest::TTempDir remoteDir, paths;
    std::string remote;
    std::unique_ptr<postest::TFtpServer> server;
    std::vector<std::string> log;
    TExportJobs jobs;

    // SetUp reads this when it makes the store, so a derived fixture must change it before calling
    // ExportJobs::SetUp.
    int items = 20;
    void SetUp() override {
        TDataFixture::SetUp();
        mkstore::TOptions o;
        o.Items = items;
        mkstore::MakeStore(data, o);
        OpenModule();
        DM = dm.get();
        hub->SetDataPath(data);
        remote = remoteDir.path() + "/";
        server = std::make_unique<postest::TFtpServer>(remoteDir.path());
        TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
        LIni = new TLIni;
        LIni->SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        ASSERT_NE(Ini, nullptr);   // the data module's, on the store's settings
        LIni->WriteStringSetting(54, server->Host());
        LIni->WriteStringSetting(55, "user");
        LIni->WriteStringSetting(56, "s3cret-pw");
        LIni->WriteBoolSetting(14, true);
        Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, false);   // the local server has no TLS
        // Appended text is joined to the last entry, so a test can match a whole line even when
        // the job logs it in pieces.
        jobs.OnLog = [this](const std::string& t, bool append) {
            if (append && !log.empty())
                log.back() += t;
            else
                log.push_back(t);
        };
        // The fixed time makes history names predictable: 31 January 2025, 10:05:00 gives the
        // prefix "25-01-31 10-05-00 ".
        TClock::SetFixed(EncodeDateTime(2025, 1, 31, 10, 5, 0));
    }
    void TearDown() override {
        // The clock is shared by the process, so a fixed time left behind would reach the tests
        // that run after this one.
        TClock::UseRealClock();
        server.reset();
        delete LIni;
        LIni = nullptr;
        DM = nullptr;
        TDataFixture::TearDown();
    }
    std::string Local(const std::string& name) { return data + "/" + name; }
    // Count compares whole entries, while Logged accepts a match anywhere inside an entry.
    int Count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }
    bool Logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ExportJobs, ZReportSendAppendsKeepsHistoryAndMakesTheFolder) {
    LIni->WriteStringSetting(132, "zdays");
    jobs.KeepHistory = jobs.Append = true;
    // The text has no line end, so the second send shows that appending adds nothing of its own:
    // the remote file must be exactly these 2048 bytes followed by "day2\r\n".
    const std::string day1(2048, 'a');
    postest::WriteFile(Local(kBiTransactionFile), day1);
    postest::WriteFile(Local(kBiDetailsFile), "");
    postest::WriteFile(Local("sales.ecr"), "Z1\r\n");
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::CloseLater) << messages.size();
    EXPECT_EQ(postest::ReadFile(remote + "zdays/sbiTransaction.txt"), day1);
    EXPECT_FALSE(fs::exists(remote + "zdays/sbiTransactionDetails.txt"));   // empty: not sent
    EXPECT_EQ(postest::ReadFile(data + "/ftphist/25-01-31 10-05-00 sbiTransaction.txt"), day1);
    EXPECT_TRUE(fs::exists(data + "/ftphist/25-01-31 10-05-00 sbiTransactionDetails.txt"));
    EXPECT_EQ(postest::ReadFile(data + "/ftphist/25-01-31 10-05-00 sales.ecr"), "Z1\r\n");
    EXPECT_TRUE(Logged("File does not exist"));   // no payments file today
    EXPECT_EQ(Count("  Done"), 3);
    EXPECT_FALSE(fs::exists(Local(kBiTransactionFile)));   // the next Z starts empty

    // The next day is appended to the remote files.
    TClock::SetFixed(EncodeDateTime(2025, 2, 1, 10, 5, 0));
    // The first send took the local file away, so this is a new file holding only the second day.
    // The clock has moved as well, which gives its history copy another name.
    postest::WriteFile(Local(kBiTransactionFile), "day2\r\n");
    postest::WriteFile(Local("sales.ecr"), "Z2\r\n");
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::CloseLater);
    EXPECT_EQ(postest::ReadFile(remote + "zdays/sbiTransaction.txt"), day1 + "day2\r\n");
    EXPECT_EQ(postest::ReadFile(remote + "zdays/sales.ecr"), "Z1\r\nZ2\r\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportJobs, CsvReportsGoOutAsSalesCsvAndAResendReplacesTheRemoteFile) {
    LIni->WriteBoolSetting(57, true);
    LIni->WriteBoolSetting(14, false);
    jobs.KeepHistory = jobs.Append = true;
    postest::WriteFile(Local("sales.ecr"), "Z1\r\n");
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::CloseLater);
    EXPECT_EQ(postest::ReadFile(remote + "sales.csv"), "Z1\r\n");
    EXPECT_TRUE(fs::exists(data + "/ftphist/25-01-31 10-05-00 sales.csv"));
    EXPECT_FALSE(fs::exists(remote + "sbiTransaction.txt"));

    // The remote file already has other content. Append is still on, so only a resend that ignores
    // the flag leaves the chosen copy's text alone.
    postest::WriteFile(remote + "sales.ecr", "something else\r\n");
    const std::string copy = data + "/ftphist/25-01-31 10-05-00 sales.ecr";
    postest::WriteFile(copy, "Z of the 31st\r\n");
    // Plays the person picking one history file and confirming. The time prefix is not part of the
    // remote name: the copy goes out as plain sales.ecr.
    jobs.OnChooseFiles = [&](std::vector<std::string>& f) {
        f = {copy};
        return true;
    };
    EXPECT_EQ(jobs.ResendDaysData(), TExportJobs::TEnd::CloseLater);
    EXPECT_EQ(postest::ReadFile(remote + "sales.ecr"), "Z of the 31st\r\n");
    EXPECT_EQ(postest::ReadFile(copy), "Z of the 31st\r\n");
    EXPECT_TRUE(jobs.KeepHistory);   // the page's flags are back
}

TEST_F(ExportJobs, AWrongPasswordIsNeverShownOrLogged) {
    LIni->WriteStringSetting(56, "wrong-pw-77");
    postest::WriteFile(Local(kBiTransactionFile), "line\r\n");
    jobs.KeepHistory = jobs.Append = true;
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::Stay);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("VidevOR: VidevOR sending error: ", 0), 0u) << messages[0];
    // Gathers the message, the bug log and the job's own log, so the password is looked for in
    // each of them.
    std::string all = messages[0] + BugLog();
    for (const auto& l : log) all += l;
    EXPECT_EQ(all.find("wrong-pw-77"), std::string::npos);
    EXPECT_EQ(postest::ReadFile(Local(kBiTransactionFile)), "line\r\n");   // nothing lost

    // With no host configured there is nothing to send, so the job ends at once with CloseNow
    // instead of an error.
    LIni->WriteStringSetting(54, "");
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::CloseNow);
}

// Appending to a server that refuses the upload, then to one that dies in the middle of it:
// each send fails and keeps the batch, and the next whole send brings only what the server
// lacks, so the remote file holds every row once after what it held before.
TEST_F(ExportJobs, AnUploadCutShortIsResumedAndEachRowArrivesOnce) {
    jobs.KeepHistory = jobs.Append = true;
    std::string rows;
    // Each row is 12 bytes, "row 100000" plus the line end, so 20,000 rows make 240,000 bytes.
    // That is far more than the 65,536 at which the second server dies, so the upload is cut
    // partway. The numbers differ, so a lost or repeated row would change the comparison.
    for (int i = 0; i < 20000; ++i) rows += "row " + std::to_string(100000 + i) + "\r\n";
    const std::string remoteFile = remote + "sbiTransaction.txt";
    postest::WriteFile(remoteFile, "earlier\r\n");
    postest::WriteFile(Local(kBiTransactionFile), rows);
    postest::WriteFile(Local("sales.ecr"), "Z1\r\n");
    // The old server is stopped before the new one starts on the same folder, so what was uploaded
    // stays there between attempts. The host setting is written again because it must name the new
    // server.
    auto serve = [&](bool writable, long dieAfter) {
        server.reset();
        server = std::make_unique<postest::TFtpServer>(remoteDir.path(), writable, dieAfter);
        LIni->WriteStringSetting(54, server->Host());
    };
    serve(false, 0);
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::Stay);
    EXPECT_EQ(postest::ReadFile(remoteFile), "earlier\r\n");
    serve(true, 65536);
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::Stay);
    const auto cut = fs::file_size(remoteFile);
    // Shows that part of the batch really arrived. Without that, the last send would be a plain
    // upload and not a resumed one.
    EXPECT_GE(cut, 65536u);
    EXPECT_LT(cut, rows.size());
    ASSERT_EQ(messages.size(), 2u);
    serve(true, 0);
    EXPECT_EQ(jobs.SendZReport(), TExportJobs::TEnd::CloseLater) << messages.back();
    EXPECT_EQ(postest::ReadFile(remoteFile), "earlier\r\n" + rows);
    EXPECT_EQ(postest::ReadFile(remote + "sales.ecr"), "Z1\r\n");
    // Once the send is complete, neither the batch nor the .send.at file beside it may remain, or
    // a later send would find them again.
    EXPECT_FALSE(fs::exists(Local(kBiTransactionFile) + ".send"));
    EXPECT_FALSE(fs::exists(Local(kBiTransactionFile) + ".send.at"));
    EXPECT_EQ(postest::ReadFile(data + "/ftphist/25-01-31 10-05-00 sbiTransaction.txt"), rows);   // kept once
}

struct OnlineUpdate : ExportJobs {
    std::string x, share;
    void SetUp() override {
        ExportJobs::SetUp();
        x = paths.path() + "/x/";
        share = paths.path() + "/share/";
        // The store's paths use Windows prefixes, which PathMap turns into local folders. Here a
        // drive and a network share both lead into the temporary directory.
        TIniFile cfg(Config().FileName());
        cfg.WriteString("PathMap", "X:\\", x);
        cfg.WriteString("PathMap", "\\\\srv\\pos\\", share);
        cfg.UpdateFile();
        Config().OnlineUpdate.SentFiles = "menu.txt\r\nprices.txt";
        Config().OnlineUpdate.ReceivedFiles = "news.txt\r\nrates.txt";
        postest::WriteFile(Local("menu.txt"), "menu");
        postest::WriteFile(Local("prices.txt"), "prices");
        // Only rates.txt exists locally before it is received, so one run covers both a replaced
        // file and a new one.
        postest::WriteFile(Local("rates.txt"), "old rates");
        fs::create_directories(remote + "upd");
        postest::WriteFile(remote + "upd/news.txt", "news");
        postest::WriteFile(remote + "upd/rates.txt", "new rates");
    }
    // Writes the record of store 100 with up to three of its six paths. A failed ASSERT here only
    // leaves this helper; the calling test runs on.
    void Paths(const std::string& ini1, const std::string& dial2, const std::string& dial3 = "") {
        TStoreListRecord r;
        r.StoreNum = "100";
        r.StoreName = "Demo Store 100";
        r.Paths = {ini1, dial2, dial3, "", "", ""};
        ASSERT_TRUE(WriteStoreList(r));
    }
};

TEST_F(OnlineUpdate, CopiesToMappedPathsThenExchangesWithTheFtpFolder) {
    // The mapped prefix is replaced and the remaining backslashes become folders: X:\tills\t2 is x
    // + "tills/t2". Nothing in the test creates these folders, so the job has to.
    Paths("X:\\tills\\t2", "\\\\srv\\pos\\t3");
    // An empty host ends the update after the path copies, which lets them be checked without the
    // FTP exchange.
    Ini->WriteStringSetting(61, "");
    jobs.OnlineUpdate();
    EXPECT_EQ(postest::ReadFile(x + "tills/t2/menu.txt"), "menu");
    EXPECT_EQ(postest::ReadFile(share + "t3/prices.txt"), "prices");
    EXPECT_EQ(log.back(), "Ftp host not configured. Update complete.");

    Ini->WriteStringSetting(61, server->Host());
    Ini->WriteStringSetting(62, "user");
    Ini->WriteStringSetting(63, "s3cret-pw");
    Ini->WriteStringSetting(65, "upd");
    log.clear();
    jobs.OnlineUpdate();
    // The text after << is evaluated only when the check fails, so messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(postest::ReadFile(remote + "upd/menu.txt"), "menu");
    EXPECT_EQ(postest::ReadFile(Local("news.txt")), "news");          // new: no .bak
    EXPECT_FALSE(fs::exists(Local("news.bak")));
    EXPECT_EQ(postest::ReadFile(Local("rates.txt")), "new rates");
    EXPECT_EQ(postest::ReadFile(Local("rates.bak")), "old rates");
    EXPECT_EQ(log.back(), "Disconnecting");
}

// The online update to a server without TLS while "FTP requires TLS" is on: its log and
// its message name the box to untick.
TEST_F(OnlineUpdate, AServerWithoutTlsIsToldWithTheBoxToUntick) {
    // With every path empty the update has only its FTP part to do, so the message can come from
    // nowhere else.
    Paths("", "");
    Ini->WriteStringSetting(61, server->Host());
    Ini->WriteStringSetting(62, "user");
    Ini->WriteStringSetting(63, "s3cret-pw");
    Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, true);
    jobs.OnlineUpdate();
    const std::string told = "The ftp server " + server->Host() +
                             " does not offer TLS, so nothing was sent. To send to it without encryption, untick "
                             "\"FTP requires TLS\" on the Online Update tab (Setup, Store Options, General).";
    EXPECT_EQ(messages, std::vector<std::string>{"Export: Update error: " + told});
    EXPECT_TRUE(Logged(told));
    EXPECT_EQ(log.back(), "Operation cancelled because of an error");
}

TEST_F(OnlineUpdate, ABareNameStopsItBeforeAnyPathGetsAFile) {
    // "tills" has neither a drive nor a leading slash, so it is refused. All paths are checked
    // before the first copy: the valid X:\t2 gets no file either.
    Paths("X:\\t2", "/abs/ignored", "tills");
    jobs.OnlineUpdate();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Export: Update error: Invalid path in field \"DIAL3\": \"tills\"");
    EXPECT_EQ(log.back(), "Operation cancelled because of an error");
    EXPECT_FALSE(fs::exists(x + "t2/menu.txt"));
}

TEST_F(OnlineUpdate, ATerminalWithoutItsCopyOfThePasswordAsksOnce) {
    Paths("", "");
    Ini->WriteStringSetting(61, server->Host());
    Ini->WriteStringSetting(62, "user");
    Ini->WriteStringSetting(65, "upd");
    int asked = 0;
    // Setting 63 is left unset, so the first update has to ask. The second finds the password the
    // terminal kept, so the count stays at 1.
    jobs.OnAskPassword = [&](std::string& p) {
        ++asked;
        p = "s3cret-pw";
        return true;
    };
    jobs.OnlineUpdate();
    jobs.OnlineUpdate();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(postest::ReadFile(remote + "upd/prices.txt"), "prices");
    // The terminal's settings must not hold the typed password in readable form.
    EXPECT_EQ(LIni->ReadString("OnlineUpdate", "Password", "").find("s3cret"), std::string::npos);   // sealed
}

// ------------------------------------------------------------------ item send

struct ItemSend : OnlineUpdate {
    // Two targets for the same table: a is given as a plain local path, while b is reached through
    // the mapped drive X:.
    std::string a, b;
    void SetUp() override {
        // Has to come before SetUp, which makes the store. The tests flag record 480, so the
        // default 20 items would not be enough.
        items = 500;
        OnlineUpdate::SetUp();
        a = paths.path() + "/a/";
        b = x + "b/";
        Paths(a, "X:\\b");
        Flag({7, 123, 480});
    }
    // Items (record numbers) changed on this terminal: flagged "U" with a note.
    void Flag(std::initializer_list<uint32_t> recs) {
        // Record numbers and item numbers agree in the generated store, so record 7 is expected to
        // come out as "7|note of 7".
        TDMTable& t = dm->tPLU_;
        t.Open();
        for (uint32_t r : recs) {
            t.GoTo(r);
            PostRecord(t, false, [&] {
                t.FieldByName("UPDATEFLAG").SetAsString("U");
                t.FieldByName("LASTCHANGE").SetAsString("2026010100000");
                t.FieldByName("NOTES").SetAsString("note of " + std::to_string(r));
            });
        }
        t.Close();
    }
    std::vector<uint32_t> Flagged() {
        std::vector<uint32_t> out;
        TDMTable& t = dm->tPLU_;
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("UPDATEFLAG").AsString() == "U") out.push_back(t.RecNo());
        t.Close();
        return out;
    }
    // The records of a PLUPD table as an independent reader sees them: "PLU_NUM|NOTES".
    static std::vector<std::string> Read(const std::string& file) {
        // The notes are read along with the item numbers, so a table that arrived without its memo
        // data does not pass. An empty memo comes back as None and is turned into an empty string.
        const auto r = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import sys, dbfread\n"
             "for r in dbfread.DBF(sys.argv[1], encoding='cp437'):\n"
             "    print(r['PLU_NUM'].strip() + '|' + (r['NOTES'] or '').strip())\n",
             file});
        std::vector<std::string> out;
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

TEST_F(ItemSend, ChangedItemsReachEveryPathAndAreAppendedUntilApplied) {
    jobs.SendItemUpdates(false);
    EXPECT_TRUE(messages.empty()) << messages[0];
    // The escape \x92 ends before the s, which is not a hexadecimal digit. The byte is the right
    // single quote of Windows-1252, so the text must be matched as bytes and not as UTF-8.
    EXPECT_TRUE(Logged("Sending 3 plu\x92s to other terminals\r\n"));
    EXPECT_TRUE(Logged("Sending to " + a + "... OK"));
    const std::vector<std::string> three = {"7|note of 7", "123|note of 123", "480|note of 480"};
    EXPECT_EQ(Read(a + "PLUPD100.dbf"), three);
    EXPECT_EQ(Read(b + "PLUPD100.dbf"), three);
    // The flags go only after both paths have the table; APathThatFailsKeepsEveryFlag covers the
    // other outcome.
    EXPECT_TRUE(Flagged().empty());
    EXPECT_FALSE(fs::exists(a + "TOVNMENU.dbf"));   // the menu only when ticked

    // Nobody has applied the first table yet, so item 9 must be added behind the three records
    // already waiting. Replacing the table would lose them.
    Flag({9});
    jobs.SendMenu = true;
    jobs.SendItemUpdates(false);
    auto four = three;
    four.push_back("9|note of 9");
    EXPECT_EQ(Read(a + "PLUPD100.dbf"), four);
    EXPECT_TRUE(fs::exists(b + "TOVNMENU.dbf"));
    EXPECT_TRUE(fs::exists(b + "TOVNMENU.NTX"));

    // A full send holds exactly the 500 items. Appending to the four waiting records would have
    // given 504.
    jobs.SendItemUpdates(true);   // Send All replaces
    EXPECT_EQ(Read(b + "PLUPD100.dbf").size(), 500u);
}

// The person reads the job's words; the store path and the system's reason are in the log.
TEST_F(ItemSend, APathThatFailsKeepsEveryFlag) {
    // A directory with the table's name blocks the copy to b, while a stays writable.
    fs::create_directories(b + "PLUPD100.dbf");   // no file can be written there
    const std::string status = TDM::StatusFileName();
    // The status log may already hold text from before, so its size is remembered and only what
    // this send adds is searched.
    const size_t before = fs::exists(status) ? postest::ReadFile(status).size() : 0;
    jobs.SendItemUpdates(false);
    EXPECT_EQ(Read(a + "PLUPD100.dbf").size(), 3u);   // the other path still gets it
    EXPECT_EQ(Flagged(), (std::vector<uint32_t>{7, 123, 480}));
    EXPECT_EQ(messages, std::vector<std::string>{"Export: Update error: the details are in the log."});
    const std::string logged = postest::ReadFile(status).substr(before);
    EXPECT_NE(logged.find("Update error: "), std::string::npos) << logged;
    EXPECT_NE(logged.find(b), std::string::npos) << logged;
}

TEST_F(ItemSend, AFailingMemoCopyFailsTheSend) {
    fs::create_directories(JoinPath(TerminalDir(), "PLUPD100.DBT.tmp"));   // the memo copy cannot be written
    jobs.SendItemUpdates(false);
    // Removed before the checks, because an ASSERT that fails leaves the test at once and the
    // directory would stay in the terminal's folder for later tests.
    fs::remove(JoinPath(TerminalDir(), "PLUPD100.DBT.tmp"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Export: Update error: Could not copy plupd100.dbt; the details are in the log.");
    // The memo copy is made before any path is served, so its failure means that not even the
    // table reaches a.
    EXPECT_FALSE(fs::exists(a + "PLUPD100.dbf"));
    EXPECT_EQ(Flagged(), (std::vector<uint32_t>{7, 123, 480}));
}

// Another terminal edits item 123 while the table goes out: it keeps its flag.
TEST_F(ItemSend, AnItemEditedDuringTheSendStaysFlagged) {
    bool edited = false;
    // The log callback is used for timing: the first "Sending to" marks the moment when the table
    // goes out. The edited flag keeps the second path from starting another edit.
    jobs.OnLog = [&](const std::string& t, bool) {
        if (edited || t.rfind("Sending to", 0) != 0) return;
        edited = true;
        // The edit runs in a separate process, as another terminal's would. The child leaves
        // through _exit so that it does not run the parent's clean-up.
        const pid_t child = fork();
        if (child == 0) {
            TDbfTable t2;
            t2.SetDatabaseName(data);
            t2.SetTableName("PLU__100");
            t2.Open();
            t2.GoTo(123);
            t2.Edit();
            // Differs from the value Flag wrote, so the record no longer matches what was sent.
            // The flag itself is left at "U".
            t2.FieldByName("LASTCHANGE").SetAsString("2026010200000");
            t2.FieldByName("PRICE1").SetAsString("9.95");
            t2.Post();
            t2.Close();
            _exit(0);
        }
        int status = 0;
        // Waiting here finishes the edit before the job goes on, so it always falls between
        // building the table and clearing the flags.
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    };
    jobs.SendItemUpdates(false);
    EXPECT_TRUE(edited);
    EXPECT_EQ(Flagged(), (std::vector<uint32_t>{123}));
}

// FTP requires TLS (the default): a server that refuses TLS never gets the password. Set
// off, the login goes plain and the log says so each time.
TEST_F(ExportJobs, AServerWithoutTlsGetsNoPasswordUnlessTheStoreAllowsIt) {
    TPlainOnlyFtp plain;
    // The order matters: the server never clears its command record, so the round with TLS
    // required must come first. After the plain round, PASS would be found in any case.
    for (bool required : {true, false}) {
        SCOPED_TRACE(required);
        Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, required);
        // Both rounds throw, for different reasons: first the client gives up without TLS, then
        // the server refuses the login. Only the recorded commands tell them apart.
        EXPECT_THROW(jobs.Connect("127.0.0.1:" + std::to_string(plain.Port), "user", "S3cretFtpPw"), EPosError);
        // Ends the connection, which frees the single-client server for the next round and for its
        // destructor.
        jobs.Disconnect();
        EXPECT_NE(plain.Commands().find("AUTH"), std::string::npos) << plain.Commands();
        EXPECT_EQ(plain.Commands().find("PASS S3cretFtpPw") != std::string::npos, !required) << plain.Commands();
    }
    // the local server logs in plain with the switch off: warned
    log.clear();
    jobs.Connect(server->Host(), "user", "s3cret-pw");
    jobs.Disconnect();
    EXPECT_TRUE(Logged("Warning: the ftp login to " + server->Host() + " was not encrypted")) << log.front();
    // and refuses with it on
    Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, true);
    // This server accepts the same login when the switch is off, so the refusal can only come from
    // the TLS requirement.
    EXPECT_THROW(jobs.Connect(server->Host(), "user", "s3cret-pw"), EPosError);
}

} // namespace
