// The frequent-shopper server as a terminal meets it: the real program on free loopback
// ports, its folder written by mkstore and read back by python3-dbfread and Perl's XBase.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "StorePeerProcess.h"
#include "bpl/link/ZelProtocol.h"
#include "TestSupport.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"
#include "TestValues.h"

namespace {

// A connection to 127.0.0.1:port from the loopback address from; -1 when refused. A
// server that never answers fails the read after 20 s instead of hanging the test.
int Connect(int port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything the server sends until it closes (or 20 s pass without a byte).
std::string ReadToEnd(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

// The processor time a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::istringstream in(postest::ReadFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 15 && in >> field; ++i)
        if (i >= 14) ticks += std::stol(field);   // utime, stime
    return ticks;
}

// One exchange as raw bytes: the request (one line plain, more as a block), sent in
// pieces of `piece` bytes when given, and everything the server sends back.
std::string Exchange(int port, const std::vector<std::string>& lines, size_t piece = 0, const char* from = "127.0.0.1") {
    const int fd = Connect(port + 1, from);
    if (fd < 0) return "connect failed";
    std::string body;
    for (const auto& l : lines) body += l + "\r\n";
    const std::string bytes = lines.size() == 1 ? body : "B" + S + std::to_string(body.size()) + S + "C\r\n" + body;
    const size_t step = piece ? piece : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += step) {
        send(fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL);
        if (piece) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string out = ReadToEnd(fd);
    close(fd);
    return out;
}

// The lines of a reply block, without its header.
std::vector<std::string> Lines(const std::string& reply) {
    std::vector<std::string> out;
    std::istringstream in(reply);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("B" + S, 0) == 0) continue;
        out.push_back(l);
    }
    return out;
}

// The first line of a reply.
std::string First(const std::string& reply) {
    auto l = Lines(reply);
    return l.empty() ? "no reply" : l[0];
}

std::string Stat(const std::string& reply) {
    for (const auto& l : Lines(reply))
        if (l.rfind("STAT" + S, 0) == 0) return l.substr(5);
    return "none";
}

struct FsServer : ::testing::Test {
    postest::TTempDir dir;
    std::string folder = dir.path() + "/fs";
    std::unique_ptr<postest::TFsServerProcess> server;

    void SetUp() override { mkstore::MakeFsServerFolder(folder); }
    void Start(std::vector<std::string> extra = {}) {
        server = std::make_unique<postest::TFsServerProcess>(folder, std::move(extra));
    }
    std::string Ask(const std::vector<std::string>& lines, size_t piece = 0, const char* from = "127.0.0.1") {
        return Exchange(server->Port(), lines, piece, from);
    }
    // Appends rows to a table of the server's folder, its indexes kept.
    void AddRows(const std::string& file, const std::vector<std::string>& indexes,
                 const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
        TDbfTable t;
        t.SetDatabaseName(folder);
        t.SetTableName(file);
        t.SetTranslateASCII(true);
        t.Open();
        for (const auto& ix : indexes) NtxOpenIndex(t, ix);
        for (const auto& row : rows) {
            t.Append();
            for (const auto& [name, value] : row) t.FieldByName(name).SetAsString(value);
            t.Post();
        }
        t.Close();
    }
    std::string Dbfread(const std::string& script) {
        const std::string path = dir.file("read.py");
        postest::WriteFile(path, "from dbfread import DBF\nd = '" + folder + "'\n" + script);
        auto r = postest::RunProgram({"/usr/bin/python3", path});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::string Balance(const std::string& account) {
        return Dbfread("for r in DBF(d + '/DEBTORS.DBF'):\n    if r['ACCOUNTNUM'].strip() == '" + account +
                       "': print('%.2f' % r['CURRENTBAL'])\n");
    }
    std::vector<std::string> DBalance(const std::string& account, const std::string& amount, const std::string& id) {
        return {"DEBTOR" + S + "DBALANCE" + S + std::string(16 - account.size(), ' ') + account + S + amount + S +
                "SELL" + S + amount + S + "14/12/2026" + S + id};
    }
};

// The whole reply to a table read, byte for byte: the block header, DATA, the
// descriptors, one line per row (dates as dd/mm/yyyy, empty fields empty), ¦DATA, STAT.
TEST_F(FsServer, ADataReplyByteForByte) {
    Start();
    const std::string body = "DATA\r\nNUMBER;C;16;0" + S + "SOLDDATE;D;8;0" + S + "AMOUNT;N;12;2" + S +
                             "BALANCE;N;12;2" + S + "RECNO;N;10;0\r\nV100" + S + "14/12/2026" + S + "50" + S + "50" + S +
                             "1\r\n" + S + "DATA\r\nSTAT" + S + "OK" + S + "\r\n";
    // the day mkstore wrote the vouchers
    const std::string today = Lines(Ask({"VOUCHER" + S + "UNUSED"})).at(1).substr(0, 10);
    std::string want = body;
    want.replace(want.find("14/12/2026"), 10, today);
    EXPECT_EQ(Ask({"dbf" + S + "read" + S + "voucher", "filter=ALLTRIM(NUMBER)==\"V100\"", "RECNO=1"}),
              "B" + S + std::to_string(want.size()) + S + "C\r\n" + want);
}

// What the server refuses, each with a STAT error and nothing stored; what it takes in
// any letter case or in pieces.
TEST_F(FsServer, RequestsItRefusesAndTakes) {
    Start();
    const std::string read = "dbf" + S + "read" + S;
    struct TCase {
        const char* What;
        std::vector<std::string> Lines;
        const char* Stat;   // prefix
    };
    const std::vector<TCase> cases = {
        {"unknown verb", {"SHOPPER" + S + "JUGGLE"}, "ERROR\xA6Unknown request"},
        {"bad filter", {read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"10"}, "ERROR\xA6" "Bad filter"},
        {"a path for a table", {read + "../x"}, "ERROR\xA6Unknown table"},
        {"a path for an index", {read + "debtors", "INDEX=/etc/passwd"}, "ERROR\xA6Unknown index"},
        {"an unknown request line", {read + "debtors", "shell=rm"}, "ERROR\xA6" "Bad request line"},
        {"upper-case table read", {"DBF" + S + "READ" + S + "DEBTORS"}, "OK\xA6"},
        {"lower-case voucher list", {"voucher" + S + "unused"}, "OK\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(Stat(Ask(c.Lines)).rfind(c.Stat, 0), 0u) << c.What << ": " << Stat(Ask(c.Lines));

    // a literal holding " is a literal, not the end of the expression
    AddRows("DEBTORS.DBF", {"ACCTNUM.NTX"}, {{{"ACCOUNTNUM", "    2\"OR.T.OR\""}, {"SHRTNAME", "QUOTE"}}});
    auto rows = Lines(Ask({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)=='2\"OR.T.OR\"'"}));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_NE(rows[2].find("QUOTE"), std::string::npos);
    rows = Lines(Ask({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"2\" .OR. .T."}));
    EXPECT_EQ(rows.size(), 6u);   // the expression as written: both debtors

    // a request that arrives three bytes at a time
    EXPECT_EQ(Stat(Ask({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\""}, 3)), "OK\xA6");
    EXPECT_EQ(Lines(Ask({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\""}, 3)).size(), 5u);

    // an invoice block whose descriptors are not the table's stores nothing
    const std::string before = Dbfread("print(len(DBF(d + '/INVHEAD.DBF')), len(DBF(d + '/INVLINE.DBF')))\n");
    for (const auto& block : std::vector<std::vector<std::string>>{
             {"DEBTOR" + S + "OPER_DETAIL", "DATA", "NUMBER;C;9;0" + S + "NOSUCH;C;5;0", "12" + S + "x", S + "DATA",
              "DATA", "INVNUM;C;9;0", "12", S + "DATA"},
             {"DEBTOR" + S + "OPER_DETAIL", "DATA", "NUMBER;N;9;0", "12", S + "DATA", "DATA", "INVNUM;C;9;0", "12",
              S + "DATA"},
             {"DEBTOR" + S + "OPER_DETAIL", "DATA", "NUMBER;C;9;0" + S + "OWING;N;12;2", "12", S + "DATA", "DATA",
              "INVNUM;C;9;0", "12", S + "DATA"},
             {"DEBTOR" + S + "OPER_DETAIL", "DATA", "NUMBER;C;9;0", "12", S + "DATA", "DATA", "INVNUM;C;9;0", "13",
              S + "DATA"},
             {"DEBTOR" + S + "OPER_DETAIL", "DATA", "NUMBER;C;9;0", "12", S + "DATA"},
         })
        EXPECT_EQ(Stat(Ask(block)).rfind("ERROR", 0), 0u) << block[2];
    EXPECT_EQ(Dbfread("print(len(DBF(d + '/INVHEAD.DBF')), len(DBF(d + '/INVLINE.DBF')))\n"), before);
}

// Reading one account's rows returns that account's only: "1001" is not a prefix of
// "10011", and a blank account matches nothing but blanks.
TEST_F(FsServer, ExactMatchesOfAccountsAndInvoices) {
    for (const char* a : {"100", "1", "", "10011"}) {
        AddRows("DEBTORS.DBF", {"ACCTNUM.NTX"},
                {{{"ACCOUNTNUM", std::string(16 - std::string(a).size(), ' ') + a}, {"SHRTNAME", std::string("D") + a}}});
    }
    // INVHEAD: each account owes on one invoice; 1001 also on a paid one; a left-aligned 1001
    AddRows("INVHEAD.DBF", {"INVNUMHD.NTX", "INVOICES.NTX"},
            {{{"NUMBER", "12"}, {"CUSTOMER", "            1001"}, {"OWING", "5"}},
             {{"NUMBER", "13"}, {"CUSTOMER", "            1001"}, {"OWING", "0"}},
             {{"NUMBER", "14"}, {"CUSTOMER", "1001"}, {"OWING", "7"}},
             {{"NUMBER", "17"}, {"CUSTOMER", "    1001"}, {"OWING", "4"}},
             {{"NUMBER", "123"}, {"CUSTOMER", "           10011"}, {"OWING", "9"}},
             {{"NUMBER", "15"}, {"CUSTOMER", "             100"}, {"OWING", "3"}},
             {{"NUMBER", "16"}, {"CUSTOMER", ""}, {"OWING", "2"}}});
    AddRows("INVLINE.DBF", {"INVNUMLN.NTX"},
            {{{"INVNUM", "12"}, {"DESC", "twelve"}}, {{"INVNUM", "123"}, {"DESC", "one two three"}},
             {{"INVNUM", "12"}, {"DESC", "twelve b"}}});
    Start();
    const std::string read = "dbf" + S + "read" + S;
    auto rows = [&](const std::vector<std::string>& request) {
        auto l = Lines(Ask(request));
        std::vector<std::string> firsts;
        for (size_t i = 2; i + 2 < l.size(); ++i) firsts.push_back(l[i].substr(0, l[i].find(S)));
        return firsts;
    };
    auto trimmed = [](std::vector<std::string> v) {
        for (auto& s : v) s.erase(0, s.find_first_not_of(' '));
        return v;
    };
    EXPECT_EQ(trimmed(rows({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\""})), std::vector<std::string>{"1001"});
    EXPECT_EQ(trimmed(rows({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1\""})), std::vector<std::string>{"1"});
    // filters near the line's 64 KB cap are read in one pass, the server serving on
    const std::string tail = " .AND. ACCOUNTNUM <> \"" + std::string(60000, 'x') + "\"";
    EXPECT_EQ(trimmed(rows({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\"" + tail})), std::vector<std::string>{"1001"});
    // .OR. binds looser than .AND.: other accounts match too
    auto sorted = [&](std::vector<std::string> v) {
        v = trimmed(v);
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(rows({read + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\" .AND. .T. .or. ALLTRIM(ACCOUNTNUM)==\"1\""})),
              (std::vector<std::string>{"1", "1001"}));
    for (const std::string& filter : {"ALLTRIM(ACCOUNTNUM)==\"" + std::string(60000, '1') + "\"",
                                      "UPPER(ALLTRIM(ACCOUNTNUM" + std::string(60000, ' ') + "))==\"A\""}) {
        const auto reply = Lines(Ask({read + "debtors", "filter=" + filter}));
        EXPECT_EQ(reply.size(), 4u);   // DATA, the descriptors, the end, STAT
        EXPECT_EQ(reply.back(), "STAT" + S + "OK" + S);
    }
    // the owing invoices of 1001, as the terminal asks for them (the numbers in NUMBER's column)
    auto head = Lines(Ask({read + "invhead", "filter=ALLTRIM(CUSTOMER)==\"1001\" .AND. OWING > 0"}));
    std::vector<std::string> numbers;
    for (size_t i = 2; i + 2 < head.size(); ++i) {
        const auto f = head[i];
        size_t at = 0;
        for (int k = 0; k < 3; ++k) at = f.find(S, at) + 1;   // STORE, CLERK, ORDERNO
        numbers.push_back(f.substr(at, f.find(S, at) - at));
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(trimmed(numbers), (std::vector<std::string>{"12", "14", "17"}));
    auto lines = Lines(Ask({read + "invline", "filter=ALLTRIM(INVNUM)==\"12\""}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[2].find("twelve"), std::string::npos);
    EXPECT_NE(lines[3].find("twelve b"), std::string::npos);
}

// A member read as the terminal asks it (UPPER(ALLTRIM(...))==) answers through the member
// index, every spelling of the number's letters, with the whole filter still applied. A
// row added behind the index's back shows which way an answer came: a read of the table
// finds it, the index does not.
TEST_F(FsServer, MemberReadsInAnyCaseGoThroughTheIndex) {
    const std::vector<std::string> accounts = {"ab12", "            AB12", "Ab12", "   aB12", "AB123", "XB12", "1001x"};
    const std::vector<std::string> indexes = {"TRAKNUM.NTX",  "TRAKNAME.NTX", "TRAKPHON.NTX",
                                              "TRAKFNAM.NTX", "TRAKADR1.NTX", "TRAKADR2.NTX"};
    for (const auto& a : accounts) AddRows("TRACKER.DBF", indexes, {{{"ACCOUNTNUM", a}, {"SURNAME", "S" + a}}});
    AddRows("TRACKER.DBF", {}, {{{"ACCOUNTNUM", "ZZ9"}, {"SURNAME", "Unindexed"}}});
    Start();
    const std::string read = "dbf" + S + "read" + S + "tracker";
    auto accountsOf = [&](const std::string& filter) {
        auto l = Lines(Ask({read, "filter=" + filter}));
        std::vector<std::string> got;
        for (size_t i = 2; i + 2 < l.size(); ++i) {
            std::string a = l[i].substr(0, l[i].find(S));
            a.erase(0, a.find_first_not_of(' '));
            got.push_back(a);
        }
        std::sort(got.begin(), got.end());
        return got;
    };
    const struct {
        const char* filter;
        std::vector<std::string> want;
    } cases[] = {
        {"UPPER(ALLTRIM(ACCOUNTNUM))==\"AB12\"", {"AB12", "Ab12", "aB12", "ab12"}},
        {"ALLTRIM(UPPER(ACCOUNTNUM))==\"AB12\"", {"AB12", "Ab12", "aB12", "ab12"}},
        {"upper( alltrim( accountnum ) ) == \"AB12\" .AND. SURNAME=\"Sa\"", {"ab12"}},
        {"UPPER(ALLTRIM(ACCOUNTNUM))==\"ab12\"", {}},   // UPPER gives no small letters
        {"UPPER(ALLTRIM(ACCOUNTNUM))==\"1001X\"", {"1001x"}},
        {"UPPER(ALLTRIM(ACCOUNTNUM))==\"1001\"", {"1001"}},
        {"UPPER(ALLTRIM(ACCOUNTNUM))==\"ZZ9\"", {}},    // through the index
        {"UPPER(ACCOUNTNUM)=\"ZZ9\"", {"ZZ9"}},         // read through
    };
    for (const auto& c : cases) EXPECT_EQ(accountsOf(c.filter), c.want) << c.filter;
}

// A balance change: applied once per id, also when its reply was lost or the server was
// killed after applying it; the folder read back by dbfread and Perl's XBase.
TEST_F(FsServer, EachBalanceChangeIsAppliedOnce) {
    Start({"--drop-reply", "1"});
    // the first change is applied and its reply dropped: the terminal resends it
    EXPECT_EQ(Ask(DBalance("1001", "10.00", "100.001.7/1")), "");
    auto again = Ask(DBalance("1001", "10.00", "100.001.7/1"));
    EXPECT_EQ(First(again), "CURBALANCE" + S + "10.00");
    EXPECT_EQ(Balance("1001"), "10.00\n");
    // a new id adds; the server killed and restarted keeps what it applied
    EXPECT_EQ(First(Ask(DBalance("1001", "-2.50", "100.001.8/1"))), "CURBALANCE" + S + "7.50");
    server->Kill();
    server->Restart();
    EXPECT_EQ(First(Ask(DBalance("1001", "-2.50", "100.001.8/1"))), "CURBALANCE" + S + "7.50");
    // the restarted server drops its next reply again: the resend finds it applied
    EXPECT_EQ(First(Ask(DBalance("1001", "1.00", "100.002.1/1"))), "no reply");
    EXPECT_EQ(First(Ask(DBalance("1001", "1.00", "100.002.1/1"))), "CURBALANCE" + S + "8.50");
    EXPECT_EQ(Balance("1001"), "8.50\n");
    // an unknown account and an amount that is no number store nothing
    EXPECT_EQ(Stat(Ask(DBalance("99", "1.00", "100.002.2/1"))).rfind("ERROR", 0), 0u);
    EXPECT_EQ(Stat(Ask(DBalance("1001", "ten", "100.002.3/1"))).rfind("ERROR", 0), 0u);
    // Perl's XBase reads the same balance
    const std::string pl = dir.file("read.pl");
    postest::WriteFile(pl, "use XBase; my $t = XBase->new('" + folder +
                               "/DEBTORS.DBF') or die; my @r = $t->get_record(0, 'CURRENTBAL'); print $r[1];");
    auto r = postest::RunProgram({"/usr/bin/perl", pl});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(std::stod(r.out), 8.5);
}

// A balance change has 7 fields, or 8 with its id. A separator inside a value makes another
// count or shape: refused whole with nothing stored, and a field it pushed to the end was
// never an id, so a later change carrying it is applied.
TEST_F(FsServer, ABalanceChangeOfAnotherShapeIsRefusedWhole) {
    Start();
    const std::string head = "DEBTOR" + S + "DBALANCE" + S + "            1001" + S;
    const struct {
        const char* What;
        std::string Line;
    } refused[] = {
        {"a separator in the sale's amount", head + "5.00" + S + "SELL" + S + "5" + S + "00" + S + "14/12/2026"},
        {"a separator in the account", "DEBTOR" + S + "DBALANCE" + S + "10" + S + "01" + S + "5.00" + S + "SELL" + S +
                                           "5.00" + S + "14/12/2026"},
        {"no date", head + "5.00" + S + "SELL" + S + "5.00"},
        {"a field after the id", head + "5.00" + S + "PAY" + S + "5.00" + S + "14/12/2026" + S + "100.001.9/1" + S + "x"},
        {"no movement", head + "5.00" + S + "CASH" + S + "5.00" + S + "14/12/2026"},
        {"a fraction of a cent", head + "5.001" + S + "SELL" + S + "5.00" + S + "14/12/2026"},
        {"a sale's fraction of a cent", head + "5.00" + S + "SELL" + S + "5.0001" + S + "14/12/2026"},
    };
    for (const auto& c : refused) EXPECT_EQ(Stat(Ask({c.Line})).rfind("ERROR", 0), 0u) << c.What;
    EXPECT_EQ(Balance("1001"), "0.00\n");
    EXPECT_EQ(First(Ask(DBalance("1001", "3.00", "14/12/2026"))), "CURBALANCE" + S + "3.00");
    EXPECT_EQ(First(Ask({head + "1.00" + S + "PAY" + S + "1.00" + S})), "CURBALANCE" + S + "4.00");   // 7: no id
    EXPECT_EQ(Balance("1001"), "4.00\n");
}

// An invoice sent twice (a resend after a lost reply) is stored once, its lines replaced.
TEST_F(FsServer, AnInvoiceSentTwiceIsKeptOnce) {
    Start();
    const std::vector<std::string> invoice = {"DEBTOR" + S + "OPER_DETAIL", "DATA",
                                              "NUMBER;C;9;0" + S + "CUSTOMER;C;16;0" + S + "OWING;N;12;2",
                                              "77" + S + "            1001" + S + "12.50", S + "DATA", "DATA",
                                              "INVNUM;C;9;0" + S + "DESC;C;40;0", "77" + S + "Flat White",
                                              "77" + S + "Muffin", S + "DATA"};
    EXPECT_EQ(Stat(Ask(invoice)), "OK\xA6");
    EXPECT_EQ(Stat(Ask(invoice)), "OK\xA6");
    EXPECT_EQ(Dbfread("print(sum(1 for r in DBF(d + '/INVHEAD.DBF') if r['NUMBER'].strip() == '77'),"
                      " sum(1 for r in DBF(d + '/INVLINE.DBF') if r['INVNUM'].strip() == '77'),"
                      " [r['OWING'] for r in DBF(d + '/INVHEAD.DBF')])\n"),
              "1 2 [12.5]\n");
}

// Vouchers: each (voucher, key) once; an empty amount only asks; the unused list; the
// stock of the other stores.
TEST_F(FsServer, VouchersAndStock) {
    Start();
    const std::string add = "VOUCHER" + S + "ADD" + S;
    EXPECT_EQ(First(Ask({add + "V100" + S + S})), "BALANCE" + S + "50.00");
    EXPECT_EQ(First(Ask({add + "V100" + S + "-5" + S + "1001042"})), "BALANCE" + S + "45.00");
    EXPECT_EQ(First(Ask({add + "V100" + S + "-5" + S + "1001042" + S + "post/3"})), "BALANCE" + S + "45.00");
    EXPECT_EQ(First(Ask({add + "V100" + S + "-5" + S + "2001042"})), "BALANCE" + S + "40.00");
    EXPECT_EQ(First(Ask({add + "V300" + S + "25" + S + "1001043"})), "BALANCE" + S + "25.00");   // sold now
    EXPECT_EQ(First(Ask({add + "V999" + S + S})), "STAT" + S + "OK" + S);   // unknown: no balance
    auto unused = Lines(Ask({"VOUCHER" + S + "UNUSED"}));
    ASSERT_EQ(unused.size(), 5u);
    EXPECT_EQ(unused[1].substr(10), S + "V100" + S + "40.00");
    EXPECT_EQ(unused[2].substr(10), S + "V300" + S + "25.00");
    auto stock = Lines(Ask({"STOCK" + S + "LOOK" + S + "S12"}));
    EXPECT_EQ(stock, (std::vector<std::string>{"DATA", "100" + S + "Main Street" + S + "17", "200" + S + "Harbour" + S + "27",
                                               "300" + S + "Hills" + S + "37", S + "DATA", "STAT" + S + "OK" + S}));
}

// Only the callers the allow list names are served, and this host: 127.0.0.2 plays a
// terminal outside the list. A refused caller changes nothing and is closed on either port.
TEST_F(FsServer, CallersOutsideTheAllowListAreRefused) {
    Start({"--allow", "10.20.0.0/16, 192.168.1.7"});
    const std::string vouchers = "print([(r['NUMBER'].strip(), r['BALANCE']) for r in DBF(d + '/VOUCHER.DBF')])\n";
    const std::string before = Dbfread(vouchers);
    const std::vector<std::vector<std::string>> changes = {
        {"VOUCHER" + S + "ADD" + S + "FREE1" + S + "500" + S + "k1"},
        {"VOUCHER" + S + "ADD" + S + "V200" + S + "1000" + S + "k2"},
        DBalance("1001", "-900.00", "100.009.1/1"),
    };
    for (const auto& c : changes) EXPECT_EQ(Ask(c, 0, "127.0.0.2"), "") << c[0];
    EXPECT_EQ(Ask({"DBF" + S + "READ" + S + "debtors"}, 0, "127.0.0.2"), "");
    EXPECT_EQ(Dbfread(vouchers), before);
    EXPECT_EQ(Balance("1001"), "0.00\n");
    const int pushed = Connect(server->Port(), "127.0.0.2");
    ASSERT_GE(pushed, 0);
    char c;
    EXPECT_EQ(recv(pushed, &c, 1, 0), 0);   // closed by the server
    close(pushed);
    // this host is always served
    EXPECT_EQ(First(Ask({"VOUCHER" + S + "ADD" + S + "V100" + S + S})), "BALANCE" + S + "50.00");

    // the folder's ALLOW.TXT adds callers; a bad entry stops the server at its start
    postest::WriteFile(folder + "/ALLOW.TXT", "# the terminals\n127.0.0.2/32\n");
    server->Restart();
    EXPECT_EQ(First(Ask({"VOUCHER" + S + "ADD" + S + "V100" + S + S}, 0, "127.0.0.2")), "BALANCE" + S + "50.00");
    server.reset();
    for (const char* bad : {"10.0.0.0/33", "terminal-1", "10.0.0/8"}) {
        auto r = postest::RunProgram({postest::ProgramPath("fsserver"), "--port", std::to_string(postest::FreeLoopbackPort()),
                                      "--dir", folder, "--allow", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.out.find(bad), std::string::npos) << r.out;
    }
}

// A caller that asks for a large table and never reads holds only its own reply: another
// terminal is answered meanwhile, and the slow one still gets its reply whole. The reply
// is larger than the socket buffers can take.
TEST_F(FsServer, ACallerThatStopsReadingStallsOnlyItself) {
    std::filesystem::remove_all(folder);
    mkstore::MakeFsServerFolder(folder, 50000);
    Start();
    const int slow = Connect(server->Port() + 1, "127.0.0.1", 4096);
    ASSERT_GE(slow, 0);
    const std::string request = "DBF" + S + "READ" + S + "debtors\r\n";
    ASSERT_EQ(send(slow, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The server is writing the reply. It builds 50,000 rows first: beside a second test
    // suite that took over 20 s, so the wait is only a guard against a hang.
    pollfd p{slow, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 180000), 1);
    EXPECT_EQ(Stat(Ask({"VOUCHER" + S + "UNUSED"})), "OK" + S);
    const std::string reply = ReadToEnd(slow);
    close(slow);
    EXPECT_GT(reply.size(), 4000000u);
    EXPECT_EQ(Stat(reply), "OK" + S);
    EXPECT_EQ(Lines(reply).size(), 50000u + 4);
}

// Connections beyond a port's cap wait unaccepted, so a flood of idle ones under a low
// descriptor limit neither starves an exchange nor keeps the server busy; an idle
// main-port connection is closed after the idle time.
TEST_F(FsServer, AFloodOfIdleConnectionsLeavesTheServerServingAndAtRest) {
    rlimit normal{};
    getrlimit(RLIMIT_NOFILE, &normal);
    rlimit low = normal;
    low.rlim_cur = 160;   // each port: (160 - 64) / 2 connections
    setrlimit(RLIMIT_NOFILE, &low);
    Start({"--allow", "127.0.0.0/8", "--idle-timeout", "0"});
    setrlimit(RLIMIT_NOFILE, &normal);

    std::vector<int> held;
    for (int i = 0; i < 300; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + i % 10);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        a.sin_port = htons(static_cast<uint16_t>(server->Port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        held.push_back(fd);
    }
    EXPECT_EQ(Stat(Ask({"VOUCHER" + S + "UNUSED"})), "OK" + S);
    // a second of the flood costs the server next to no processor time
    const long before = CpuTicks(server->Pid());
    const auto start = std::chrono::steady_clock::now();
    poll(nullptr, 0, 1000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(static_cast<double>(CpuTicks(server->Pid()) - before), 0.25 * seconds * sysconf(_SC_CLK_TCK));
    EXPECT_EQ(Stat(Ask({"VOUCHER" + S + "UNUSED"}, 0, "127.0.0.5")), "OK" + S);
    for (int fd : held) close(fd);

    server.reset();   // one server per folder
    Start({"--idle-timeout", "1"});
    const int idle = Connect(server->Port());
    ASSERT_GE(idle, 0);
    char c;
    EXPECT_EQ(recv(idle, &c, 1, 0), 0);   // closed by the server, well before the 20 s limit
    close(idle);
}

// A line without its end is cut off at 64 KB: that connection is dropped at once and the
// next request of another caller is answered.
TEST_F(FsServer, AnEndlessLineDropsItsConnection) {
    Start();
    const int fd = Connect(server->Port() + 1);
    ASSERT_GE(fd, 0);
    const std::string megabyte(1u << 20, 'x');
    size_t sent = 0;
    for (ssize_t n; sent < megabyte.size() && (n = send(fd, megabyte.data() + sent, megabyte.size() - sent, MSG_NOSIGNAL)) > 0;)
        sent += static_cast<size_t>(n);
    errno = 0;
    const std::string reply = ReadToEnd(fd);
    const int err = errno;
    close(fd);
    EXPECT_TRUE(reply.empty() || Stat(reply) == "ERROR" + S + "Request line too long") << reply.substr(0, 200);
    EXPECT_NE(err, EAGAIN);   // closed, not timed out
    EXPECT_EQ(Stat(Ask({"VOUCHER" + S + "UNUSED"})), "OK" + S);
}

// A request block announced over 1 MB is refused at its header: the reply comes before
// any byte of the body is sent, from several callers at once, and the server serves on.
TEST_F(FsServer, ARequestBlockOverTheCapIsRefusedWithoutBufferingIt) {
    Start();
    std::vector<int> callers;
    for (int i = 0; i < 8; ++i) {
        const int fd = Connect(server->Port() + 1);
        ASSERT_GE(fd, 0);
        const std::string header = "B" + S + std::to_string(64u * 1024u * 1024u) + S + "C\r\n";
        ASSERT_EQ(send(fd, header.data(), header.size(), MSG_NOSIGNAL), static_cast<ssize_t>(header.size()));
        callers.push_back(fd);
    }
    for (int fd : callers) {
        EXPECT_EQ(Stat(ReadToEnd(fd)), "ERROR" + S + "Request too large");
        close(fd);
    }
    // a block just under the cap is still taken
    std::vector<std::string> read{"DBF" + S + "READ" + S + "debtors"};
    for (size_t bytes = 0; bytes < 1000000; bytes += 9) read.push_back("RECNO=0");
    EXPECT_EQ(Stat(Ask(read)), "OK" + S);
    EXPECT_EQ(Stat(Ask({"VOUCHER" + S + "UNUSED"})), "OK" + S);
}

// ---- a browse of a whole table is built beside the serving, not in its way

struct FsServerFairness : FsServer {
    // Sends a request on a connection of its own and leaves the reply to be read.
    int Send(const std::vector<std::string>& lines) {
        const int fd = Connect(server->Port() + 1);
        std::string body;
        for (const auto& l : lines) body += l + "\r\n";
        const std::string bytes = lines.size() == 1 ? body : "B" + S + std::to_string(body.size()) + S + "C\r\n" + body;
        EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        return fd;
    }
    static bool HasBytes(int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    // The stalled connections read at last and closed: how many got the reply whole, and
    // how many were refused for the replies waiting.
    static std::pair<size_t, size_t> WholeAndRefused(const std::vector<int>& fds, const std::string& whole) {
        std::pair<size_t, size_t> n{0, 0};
        for (int fd : fds) {
            const std::string reply = ReadToEnd(fd);
            close(fd);
            if (reply == whole) ++n.first;
            else if (Stat(reply) == "ERROR" + S + "Too many replies are waiting for this caller") ++n.second;
            else ADD_FAILURE() << reply.substr(0, 200);
        }
        return n;
    }
};

// Three browses of 10,000 debtors in flight (two readers build, one waits): a sale's
// voucher, member and debtor exchanges are answered before the last browse has a byte,
// and every browse still gets its whole reply.
TEST_F(FsServerFairness, ASalesExchangesAreAnsweredWhileThreeLargeReadsAreBuilt) {
    std::filesystem::remove_all(folder);
    mkstore::MakeFsServerFolder(folder, 10000);
    Start();
    const std::vector<std::string> browse{"DBF" + S + "READ" + S + "debtors"};
    std::vector<int> large;
    for (int i = 0; i < 3; ++i) large.push_back(Send(browse));
    const std::vector<std::vector<std::string>> probes = {
        {"VOUCHER" + S + "ADD" + S + "V100" + S + S},
        {"dbf" + S + "read" + S + "tracker", "filter=ALLTRIM(ACCOUNTNUM)==\"1001\""},
        {"dbf" + S + "read" + S + "debtors", "filter=ALLTRIM(ACCOUNTNUM)==\"5001\""},
    };
    for (const auto& probe : probes) EXPECT_EQ(Stat(Ask(probe)), "OK" + S) << probe[0];
    EXPECT_EQ(First(Ask(probes[0])), "BALANCE" + S + "50.00");
    EXPECT_EQ(Lines(Ask(probes[2])).size(), 5u);
    int waiting = 0;
    for (int fd : large) waiting += HasBytes(fd) ? 0 : 1;
    EXPECT_GE(waiting, 1) << "the sale's exchanges waited for every browse";
    for (int fd : large) {
        const std::string reply = ReadToEnd(fd);
        close(fd);
        EXPECT_EQ(Stat(reply), "OK" + S);
        EXPECT_EQ(Lines(reply).size(), 10000u + 4);
    }
}

// Exact matches of one member's 12,000 history rows, plain and with a filter tail, three of
// each from one caller: a sale's exchanges are answered before the last read has a byte,
// and every read still gets its whole reply.
TEST_F(FsServerFairness, ExactMatchesOfManyRowsAreBuiltBesideTheSales) {
    std::filesystem::remove_all(folder);
    mkstore::MakeFsServerFolder(folder, 1, 1, 12000);
    Start();
    const std::vector<std::vector<std::string>> reads = {
        {"DBF" + S + "READ" + S + "tracklog", "FILTER=ALLTRIM(ACCOUNTNUM) == \"1001\""},
        {"DBF" + S + "READ" + S + "tracklog", "FILTER=ALLTRIM(ACCOUNTNUM) == \"1001\" .AND. AMOUNT > 0 .AND. QTY > 0"},
    };
    std::vector<int> large;
    for (int i = 0; i < 3; ++i)
        for (const auto& r : reads) large.push_back(Send(r));
    const std::vector<std::vector<std::string>> probes = {
        {"VOUCHER" + S + "ADD" + S + "V100" + S + S},
        {"SHOPPER" + S + "SEQ" + S + "1001"},
        {"VOUCHER" + S + "ADD" + S + "V100" + S + S},
    };
    for (const auto& probe : probes) EXPECT_EQ(Stat(Ask(probe)), "OK" + S) << probe[0];
    int waiting = 0;
    for (int fd : large) waiting += HasBytes(fd) ? 0 : 1;
    EXPECT_GE(waiting, 1) << "the sale's exchanges waited for every read";
    for (int fd : large) {
        const std::string reply = ReadToEnd(fd);
        close(fd);
        EXPECT_EQ(Stat(reply), "OK" + S);
        EXPECT_EQ(Lines(reply).size(), 12000u + 4);
    }
}

// Callers that ask for large reads and never read them hold at most --max-waiting-mb of
// replies per address (here 4 MB of 1 MB replies): the replies beyond are refused with a
// STAT error, the others wait whole for their callers, and the server serves on. (What
// the bound saves in memory is not measured here: the sanitizer build keeps freed memory.)
TEST_F(FsServerFairness, StalledCallersHoldBoundedReplies) {
    std::filesystem::remove_all(folder);
    mkstore::MakeFsServerFolder(folder, 12000);
    Start({"--max-waiting-mb", "4"});
    const std::string one = Ask({"DBF" + S + "READ" + S + "debtors"});
    ASSERT_EQ(Stat(one), "OK" + S);
    ASSERT_GT(one.size(), 1000000u);
    std::vector<int> stalled;
    const std::string request = "DBF" + S + "READ" + S + "debtors\r\n";
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(Connect(server->Port() + 1, "127.0.0.1", 4096));
        ASSERT_GE(stalled.back(), 0);
        ASSERT_EQ(send(stalled.back(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    }
    // every read built and given to its connection: its first bytes or its refusal
    for (int fd : stalled) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 180000), 1);
    }
    EXPECT_EQ(Stat(Ask({"VOUCHER" + S + "UNUSED"})), "OK" + S);
    const auto [whole, refused] = WholeAndRefused(stalled, one);
    EXPECT_GE(refused, 1u);
    EXPECT_GE(whole, 4u);
    // read at once, the same reads are all answered
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask({"DBF" + S + "READ" + S + "debtors"}), one);
}

// The same with the sockets' usual buffers and replies the kernel takes whole (about 400 kB
// each, a 1 MB bound): what the server's kernel holds unacknowledged for a caller that
// stopped reading counts (what the caller's own buffer took does not), also when the caller
// shut its sending side, so replies beyond the bound are still refused; once read, the same
// reads are all answered.
TEST_F(FsServerFairness, StalledCallersAreBoundedWithUsualSocketBuffers) {
    std::filesystem::remove_all(folder);
    mkstore::MakeFsServerFolder(folder, 4600);
    Start({"--max-waiting-mb", "1"});
    const std::vector<std::string> read{"DBF" + S + "READ" + S + "debtors"};
    const std::string one = Ask(read);
    ASSERT_EQ(Stat(one), "OK" + S);
    ASSERT_GT(one.size(), 300000u);
    ASSERT_LT(one.size(), 450000u);
    for (const bool shut : {false, true}) {
        SCOPED_TRACE(shut ? "callers done sending" : "callers still connected both ways");
        std::vector<int> stalled;
        for (int i = 0; i < 12; ++i) {
            stalled.push_back(Send(read));
            if (shut) shutdown(stalled.back(), SHUT_WR);
            // its reply given to the connection, whole or refused, before the next is asked
            pollfd p{stalled.back(), POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 60000), 1);
        }
        const auto [whole, refused] = WholeAndRefused(stalled, one);
        EXPECT_GE(whole, 2u);
        EXPECT_GE(refused, 4u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(read), one);
    }
}

// Browses, ordered reads and look-ups in flight at once: each connection's reply is the
// one its request gets alone, byte for byte, its rows in their order and STAT last.
TEST_F(FsServerFairness, EachConnectionGetsItsOwnReplyInOrder) {
    std::filesystem::remove_all(folder);
    mkstore::MakeFsServerFolder(folder, 5000, 2000);
    Start();
    const std::vector<std::vector<std::string>> requests = {
        {"DBF" + S + "READ" + S + "debtors"},
        {"DBF" + S + "READ" + S + "debtors", "INDEX=ACCTNUM", "RECNO=1"},
        {"DBF" + S + "READ" + S + "tracker", "filter=VAL(ACCOUNTNUM) > 2000"},
        {"DBF" + S + "READ" + S + "tracker", "filter=ALLTRIM(ACCOUNTNUM)==\"1002\""},
        {"VOUCHER" + S + "UNUSED"},
        {"DBF" + S + "READ" + S + "nosuchtable"},
        {"DBF" + S + "READ" + S + "debtors", "INDEX=NOSUCH"},
    };
    std::vector<std::string> alone;
    for (const auto& r : requests) alone.push_back(Ask(r));
    EXPECT_GT(Lines(alone[2]).size(), 4u);
    for (int round = 0; round < 2; ++round) {
        std::vector<int> fds;
        for (const auto& r : requests) fds.push_back(Send(r));
        for (size_t i = fds.size(); i-- > 0;) {
            EXPECT_TRUE(ReadToEnd(fds[i]) == alone[i]) << requests[i][0] << " " << requests[i].back();
            close(fds[i]);
        }
    }
}

// One server per folder; a damaged table stops the server at its start, naming the file.
TEST_F(FsServer, TheFolderIsChecked) {
    Start();
    auto second = postest::RunProgram({postest::ProgramPath("fsserver"), "--port", std::to_string(postest::FreeLoopbackPort()),
                                       "--dir", folder});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.out.find("another fsserver"), std::string::npos) << second.out;
    server.reset();
    std::string bytes = postest::ReadFile(folder + "/INVLINE.DBF");
    postest::WriteFile(folder + "/INVLINE.DBF", bytes.substr(0, 40));
    auto damaged = postest::RunProgram({postest::ProgramPath("fsserver"), "--port", std::to_string(postest::FreeLoopbackPort()),
                                        "--dir", folder});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("INVLINE.DBF"), std::string::npos) << damaged.out;
}

// mkstore's server folder as an independent reader sees it.
TEST(FsServerFolder, MkstoreWritesTheServerFolder) {
    postest::TTempDir dir;
    auto r = postest::RunProgram({postest::ProgramPath("mkstore"), "--fsserver", dir.path() + "/fs", "--debtor-count", "3",
                                  "--allow", "10.1.1.5,10.1.1.6"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(postest::ReadFile(dir.path() + "/fs/ALLOW.TXT"), "10.1.1.5,10.1.1.6\n");
    postest::WriteFile(dir.file("read.py"),
                       "from dbfread import DBF\nd = '" + dir.path() + "/fs'\n"
                       "print([r['ACCOUNTNUM'].strip() for r in DBF(d + '/DEBTORS.DBF')])\n"
                       "print([(r['NUMBER'].strip(), r['BALANCE']) for r in DBF(d + '/VOUCHER.DBF')])\n"
                       "print(sorted(set(r['STORE_ID'] for r in DBF(d + '/STOCK.DBF'))), len(DBF(d + '/INVHEAD.DBF')))\n");
    auto py = postest::RunProgram({"/usr/bin/python3", dir.file("read.py")});
    ASSERT_EQ(py.exitCode, 0) << py.out;
    EXPECT_EQ(py.out, "['1001', '1002', '1003']\n[('V100', 50.0), ('V200', 0.0)]\n['100', '200', '300'] 0\n");
}

} // namespace

namespace {

// The member rows a save leaves, as dbfread reads them: number, surname, phone, club,
// dollars, points and whether SINCE is set.
const char* kMembers =
    "for r in DBF(d + '/TRACKER.DBF'):\n"
    "    print('%s|%s|%s|%s|%.2f|%.2f|%s' % (r['ACCOUNTNUM'].strip(), r['SURNAME'].strip(), r['PHONE'].strip(),\n"
    "          r['CLUB'].strip(), r['DOLLAVAIL'], r['TTL_PU_AMT'], r['SINCE'] is not None))\n";

}   // namespace

// Members saved from a terminal: an edit changes only the lines sent, a new member takes the
// number given or the next one for AUTO, every bad save is refused whole (points or dollars
// below 0, or finer than their columns keep, among them: no member holds less than nothing),
// and an edit of the dollars outlives a restart after a sale's logged balance.
TEST_F(FsServer, MembersAreEditedAndAdded) {
    Start();
    const std::string edit = "SHOPPER" + S + "EDIT", append = "SHOPPER" + S + "APPEND";
    // a deposit of 5.00 logs the member's balance
    EXPECT_EQ(Stat(Ask({"SHOPPER" + S + "DOLLARS" + S + "1001" + S + "0" + S + "-5" + S + "0" + S + "dep1"})), "OK" + S);
    EXPECT_EQ(Stat(Ask({"SHOPPER" + S + "DOLLARS" + S + "1001" + S + "0" + S + "-5.001" + S + "0" + S + "dep0"})),
              "ERROR" + S + "The amount -5.001 has fractions of a cent");
    EXPECT_EQ(First(Ask({edit, "ACCOUNTNUM=1001", "SURNAME=Lee-Smith", "PHONE=0400 999 888", "DOLLAVAIL=12.50",
                         "TTL_PU_AMT=3", "BIRTHDAY=02/03/1990"})),
              "ACCOUNTNUM" + S + "1001");
    EXPECT_EQ(First(Ask({append, "ACCOUNTNUM=AUTO", "SURNAME=Ng", "FIRSTNAME=Al", "CLUB=VIP"})), "ACCOUNTNUM" + S + "1002");
    EXPECT_EQ(First(Ask({append, "ACCOUNTNUM=M77", "SURNAME=Roe", "FIRSTNAME=Jo", "CLUB=VIP"})), "ACCOUNTNUM" + S + "M77");
    EXPECT_EQ(First(Ask({append, "ACCOUNTNUM=auto", "SURNAME=Day", "FIRSTNAME=Di", "CLUB=VIP"})), "ACCOUNTNUM" + S + "1003");
    const std::string want = "1001|Lee-Smith|0400 999 888|VIP|12.50|3.00|True\n"
                             "1002|Ng||VIP|0.00|0.00|True\n"
                             "M77|Roe||VIP|0.00|0.00|True\n"
                             "1003|Day||VIP|0.00|0.00|True\n";
    EXPECT_EQ(Dbfread(kMembers), want);
    EXPECT_EQ(Dbfread("r = [r for r in DBF(d + '/TRACKER.DBF')][0]\nprint(r['CITY'], r['BIRTHDAY'])\n"), "Sale 1990-03-02\n");

    const std::string bytes = postest::ReadFile(folder + "/TRACKER.DBF");
    const struct {
        const char* What;
        std::vector<std::string> Lines;
    } refused[] = {
        {"a number in use", {append, "ACCOUNTNUM=M77", "SURNAME=Twice"}},
        {"an unknown member", {edit, "ACCOUNTNUM=9999", "SURNAME=Nobody"}},
        {"no number", {edit, "SURNAME=Lee"}},
        {"a line without =", {edit, "ACCOUNTNUM=1001", "SURNAME Lee"}},
        {"an unknown field", {edit, "ACCOUNTNUM=1001", "SHOESIZE=9"}},
        {"a surname too long", {edit, "ACCOUNTNUM=1001", "SURNAME=" + std::string(31, 'x')}},
        {"a number too long", {append, "ACCOUNTNUM=" + std::string(17, '7'), "SURNAME=Long"}},
        {"dollars that are not a number", {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "DOLLAVAIL=ten"}},
        {"a date that is not one", {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "BIRTHDAY=31/02/1990"}},
        // no balance is set below 0, nor finer than its column keeps
        {"points below 0", {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "TTL_PU_AMT=-3"}},
        {"dollars below 0", {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "DOLLAVAIL=-0.01"}},
        {"a new member's points below 0", {append, "ACCOUNTNUM=M78", "SURNAME=Neg", "TTL_PU_AMT=-1"}},
        {"a fraction of a cent", {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "DOLLAVAIL=12.505"}},
        {"points finer than kept", {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "TTL_PU_AMT=3.00001"}},
    };
    for (const auto& r : refused) EXPECT_EQ(Stat(Ask(r.Lines)).rfind("ERROR", 0), 0u) << r.What;
    EXPECT_EQ(postest::ReadFile(folder + "/TRACKER.DBF"), bytes);

    // the new members are found through the number index; the edited dollars stay after a restart
    server->Restart();
    EXPECT_EQ(Dbfread(kMembers), want);
    auto found = Lines(Ask({"dbf" + S + "read" + S + "tracker", "filter=UPPER(ALLTRIM(ACCOUNTNUM))==\"M77\""}));
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[2].substr(0, 4), "M77" + S);
    EXPECT_EQ(First(Ask({"SHOPPER" + S + "DOLLARS" + S + "1001" + S + "0" + S + "-1" + S + "0" + S + "dep2"})),
              "BONUS" + S + "FALSE");
    EXPECT_EQ(Dbfread(kMembers).substr(0, 41), "1001|Lee-Smith|0400 999 888|VIP|13.50|3.0");
}

// Dollars and points changed by hand are added to what the server holds, each request
// once by its key, with a history row each; what an adjustment lacks is refused whole.
TEST_F(FsServer, HandAdjustmentsAddToTheMemberOncePerKey) {
    Start();
    const std::string edit = "SHOPPER" + S + "EDIT";
    auto adjust = [&](const std::string& line, const std::string& key) {
        return Ask({edit, "ACCOUNTNUM=1001", line, "KEY=" + key});
    };
    // two terminals, each adding 5.00 to the 0.00 the member had; the second sent twice
    EXPECT_EQ(Stat(adjust("ADD_DOLLAR=5.00", "100.001.1")), "OK" + S);
    const auto reply = Lines(adjust("ADD_DOLLAR=5", "100.002.1"));
    EXPECT_EQ(reply, (std::vector<std::string>{"DOLLAVAIL" + S + "10.00", "TTL_PU_AMT" + S + "0.0000", "ACCOUNTNUM" + S + "1001",
                                               "STAT" + S + "OK" + S}));
    EXPECT_EQ(Lines(adjust("ADD_DOLLAR=5", "100.002.1")), reply);
    EXPECT_EQ(Stat(adjust("ADD_POINT=20", "100.001.2")), "OK" + S);
    const std::string bytes = postest::ReadFile(folder + "/TRACKER.DBF");
    const std::vector<std::vector<std::string>> refused = {
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=5"},                                  // no key
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=five", "KEY=k"},                      // not a number
        {edit, "ACCOUNTNUM=9999", "ADD_DOLLAR=5", "KEY=k"},                         // nobody
        {"SHOPPER" + S + "APPEND", "ACCOUNTNUM=AUTO", "SURNAME=N", "ADD_DOLLAR=5", "KEY=k"},   // not on a new member
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=99999999999", "KEY=k"},               // too much
        {edit, "ACCOUNTNUM=1001", "ADD_POINT=-20.01", "KEY=k"},                     // below 0 points
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=-10.01", "KEY=k"},                    // below 0 dollars
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=5.001", "KEY=k"},                     // a fraction of a cent
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=-0.005", "KEY=k"},                    // the same, taken off
        {edit, "ACCOUNTNUM=1001", "ADD_POINT=1.00001", "KEY=k"},                    // finer than points are kept
    };
    for (const auto& r : refused) EXPECT_EQ(Stat(Ask(r)).rfind("ERROR", 0), 0u) << r[2];
    EXPECT_EQ(Stat(Ask(refused[7])), "ERROR" + S + "ADD_DOLLAR: The amount 5.001 has fractions of a cent");
    EXPECT_EQ(postest::ReadFile(folder + "/TRACKER.DBF"), bytes);
    const std::string members = "1001|Lee|0400 111 222|VIP|10.00|20.00|True\n";
    const std::string rows = "ADD_DOLLAR 99 Manual - Balance $5.00 5.0 100.001.1\n"
                             "ADD_DOLLAR 99 Manual - Balance $10.00 5.0 100.002.1\n"
                             "ADD_POINT 99 Manual - Points 20.00 20.0 100.001.2\n";
    const std::string history = "for r in DBF(d + '/TRACKLOG.DBF'):\n"
                                "    print(r['PRODCODE'].strip(), r['GROUP'], r['DESCRIPTIO'].strip(), r['AMOUNT'],\n"
                                "          r['DOCKET'].strip())\n";
    EXPECT_EQ(Dbfread(kMembers), members);
    EXPECT_EQ(Dbfread(history), rows);
    // the keys are remembered across a restart; a repeat tells what the member holds now
    server->Restart();
    EXPECT_EQ(Lines(adjust("ADD_DOLLAR=5", "100.002.1")),
              (std::vector<std::string>{"DOLLAVAIL" + S + "10.00", "TTL_PU_AMT" + S + "20.0000",
                                        "ACCOUNTNUM" + S + "1001", "STAT" + S + "OK" + S}));
    EXPECT_EQ(Dbfread(kMembers), members);
    EXPECT_EQ(Dbfread(history), rows);
}

// An edit whose change of dollars or points the server refuses answers ERROR and changes
// nothing: not the member's other columns, not its history, not the log a restart reads.
TEST_F(FsServer, ARefusedEditChangesNothing) {
    Start();
    const std::string edit = "SHOPPER" + S + "EDIT";
    ASSERT_EQ(Stat(Ask({edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=4", "ADD_POINT=3", "KEY=k0"})), "OK" + S);
    const auto files = [&] {
        std::string all;
        for (const char* f : {"/TRACKER.DBF", "/TRACKLOG.DBF", "/APPLIED.DAT"}) all += postest::ReadFile(folder + f) + "|";
        return all;
    };
    const std::string before = files();
    const std::string members = Dbfread(kMembers);
    const std::vector<std::vector<std::string>> refused = {
        {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "ADD_DOLLAR=-4.01", "KEY=k1"},
        {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "ADD_POINT=-3.01", "KEY=k2"},
        {edit, "ACCOUNTNUM=1001", "ADD_DOLLAR=-1", "SURNAME=Changed", "ADD_POINT=-50", "KEY=k3"},
        {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "ADD_DOLLAR=99999999999", "KEY=k4"},
        {edit, "ACCOUNTNUM=1001", "SURNAME=Changed", "DOLLAVAIL=1", "ADD_DOLLAR=-2", "KEY=k5"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(Stat(Ask(r)).rfind("ERROR", 0), 0u) << r[3];
        EXPECT_EQ(files(), before) << r[3];
    }
    server->Restart();
    EXPECT_EQ(Dbfread(kMembers), members);
}

// A member's history: the rows of the last N dockets in the order written, all for 0; no
// rows of another member.
TEST_F(FsServer, AMembersHistoryByItsLastDockets) {
    const std::vector<std::string> ix = {"TRACKLOG.NTX", "TRAKHIST.NTX"};
    auto row = [](const std::string& account, const std::string& docket, const std::string& what) {
        return std::vector<std::pair<std::string, std::string>>{
            {"ACCOUNTNUM", account}, {"PRODCODE", "1"}, {"GROUP", "1"},         {"SALEDATE", "20261214"},
            {"AMOUNT", "4.50"},      {"DOCKET", docket}, {"DESCRIPTIO", what}, {"QTY", "1"}};
    };
    AddRows("TRACKLOG.DBF", ix,
            {row("1001", "7", "Tea"), row("1001", "7", "Scone"), row("10011", "8", "Other member"),
             row("1001", "8", "Latte"), row("1001", "9", "Muffin"), row("1001", "8", "Late row of 8")});
    Start();
    auto history = [&](const std::string& count) {
        std::vector<std::string> got;
        const auto l = Lines(Ask({"SHOPPER" + S + "HISTORY" + S + "1001" + S + count}));
        if (l.size() < 4 || l[0] != "DATA" || l[1].rfind("ACCOUNTNUM;C;16;0", 0) != 0) return std::vector<std::string>{"bad"};
        for (size_t i = 2; i + 2 < l.size(); ++i) {
            const auto f = ZelProtocol::SplitFields(l[i]);
            got.push_back(f.at(5) + ":" + f.at(6));
        }
        return got;
    };
    EXPECT_EQ(history("2"), (std::vector<std::string>{"8:Latte", "9:Muffin", "8:Late row of 8"}));
    EXPECT_EQ(history("0"), (std::vector<std::string>{"7:Tea", "7:Scone", "8:Latte", "9:Muffin", "8:Late row of 8"}));
    EXPECT_EQ(history("1"), (std::vector<std::string>{"8:Latte", "8:Late row of 8"}));
    EXPECT_EQ(Lines(Ask({"SHOPPER" + S + "HISTORY" + S + "4242" + S + "5"})).size(), 4u);   // DATA, names, ¦DATA, STAT
    for (const char* bad : {"x", "-1", ""})
        EXPECT_EQ(Stat(Ask({"SHOPPER" + S + "HISTORY" + S + "1001" + S + bad})).rfind("ERROR", 0), 0u) << bad;
}
