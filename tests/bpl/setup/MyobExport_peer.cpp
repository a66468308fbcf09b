// The accounting package's import file: rows of sales worked by hand, read back with
// Python's csv module; the shared file's lock, layout change and interrupted appends.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/setup/ZelMyob.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "TestValues.h"

namespace {

using TRow = std::map<std::string, std::string>;   // header -> value; empty: the empty row

// The file as Python's csv reads it: each row by its header's names.
std::vector<TRow> ReadCsv(const std::string& path, size_t* columns = nullptr) {
    postest::TTempDir dir;
    const std::string py = dir.file("read.py");
    postest::WriteFile(py, "import csv, sys\n"
                           "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                           "    rows = list(csv.reader(f))\n"
                           "head = rows[0]\n"
                           "print(len(head))\n"
                           "for r in rows[1:]:\n"
                           "    if not r: print('<empty>'); continue\n"
                           "    assert len(r) == len(head), (len(r), len(head))\n"
                           "    print('\\x1f'.join(h + '\\x1e' + v for h, v in zip(head, r)))\n");
    auto r = postest::RunProgram({"/usr/bin/python3", py, path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<TRow> rows;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    if (columns) *columns = line.empty() ? 0 : std::stoul(line);
    while (std::getline(in, line)) {
        TRow row;
        if (line != "<empty>") {
            size_t start = 0;
            for (;;) {
                const size_t end = line.find('\x1f', start);
                const std::string cell = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
                const size_t sep = cell.find('\x1e');
                row[cell.substr(0, sep)] = cell.substr(sep + 1);
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

struct MyobExport : ::testing::Test {
    postest::TTempDir dir;
    TSell sale;
    TMyobSale head{"Acme Trading", "  INV77", EncodeDate(2026, 12, 14), Currency()};

    void SetUp() override { TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30)); }
    void TearDown() override { TClock::UseRealClock(); PostingStageHook = nullptr; }

    // A line at its price: taxed at 10 % when tax is set.
    TSellItem& Line(const std::string& code, const char* price, const char* qty, bool tax, int dept = 1) {
        TSellItem& l = sale.Items(sale.ItemCount() + 1);
        l.CODE = std::string(16 - code.size(), ' ') + code;
        l.DESC = "Item " + code;
        l.PRICE[0] = C(price);
        l.QTY = C(qty);
        l.LINETOT = C(price) * C(qty);
        l.TAX = tax ? 1 : 0;
        l.TaxRate = tax ? C("10") : Currency();
        l.DEPT = dept;
        return l;
    }
    std::string Write(const std::string& header, const std::string& rows) {
        const std::string path = dir.file("K7POS_MYOB.txt");
        postest::WriteFile(path, header + "\r\n" + rows);
        return path;
    }
};

// Worked by hand: 2 x 4.50 taxed at 10 % is 9.00 with GST 9 x 10/110 = 0.8182, posted to
// the cent as 0.82, and 8.18 without, 4.09 a unit; a muffin at 5.50 untaxed; 3 at 11.00/3
// taxed is 10.00 without GST, 3.3333 a unit.
TEST_F(MyobExport, ItemRowsWorkedByHand) {
    Line("0001", "4.50", "2", true);
    Line("0010", "5.50", "1", false);
    TSellItem& third = Line("0020", "3.6667", "3", true);
    third.LINETOT = C("11");
    struct TCase {
        int Version;
        size_t Columns;
    } cases[] = {{0, 60}, {1, 57}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Version);
        const std::string text = WriteMyobItemRows(sale, head, c.Version);
        EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");   // the empty row closes the sale
        size_t columns = 0;
        auto rows = ReadCsv(Write(MyobItemHeader(c.Version), text), &columns);
        EXPECT_EQ(columns, c.Columns);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_TRUE(rows[3].empty());
        const std::map<std::string, std::vector<std::string>> want = {
            {"Co./Last Name", {"Acme Trading", "Acme Trading", "Acme Trading"}},
            {"Inclusive", {"X", "X", "X"}},
            {"Date", {"14/12/2026", "14/12/2026", "14/12/2026"}},
            {"Customer PO", {"INV77", "INV77", "INV77"}},
            {"Item Number", {"0001", "0010", "0020"}},
            {"Quantity", {"2", "1", "3"}},
            {"Description", {"Item 0001", "Item 0010", "Item 0020"}},
            {"Price", {"4.09", "0", "3.3333"}},
            {"Inc-Tax Price", {"4.5", "5.5", "3.6667"}},
            {"Total", {"8.18", "0", "10"}},
            {"Inc-Tax Total", {"9", "5.5", "11"}},
            {"Tax Code", {"GST", "FRE", "GST"}},
            {"GST Amount", {"0.82", "0", "1"}},
            {"Sale Status", {"I", "I", "I"}},
            {"Discount", {"", "", ""}},
            {"Card ID", {"", "", ""}},
        };
        for (const auto& [col, values] : want)
            for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i].at(col), values[i]) << col << " row " << i;
        EXPECT_EQ(rows[0].count("Location ID") + rows[0].count("Currency Code") + rows[0].count("Exchange Rate"),
                  c.Version == 0 ? 3u : 0u);
    }
}

// Department 5 with a taxed 11.00 and an untaxed 4.00, department 12 taxed 2.20: the untaxed
// group 05/0 before 05/1, then 12/1; the department's name and account from its row.
// Department 20's 2 x 4.50 and 6.00 (15.00) carry the GST their lines post, each to the
// cent: 9 x 10/110 = 0.8182 -> 0.82, 6 x 10/110 = 0.5455 -> 0.55, 1.37 (15 x 10/110 would
// be 1.3636), 13.63 without.
TEST_F(MyobExport, ServiceRowsByDepartmentAndTax) {
    Line("A", "11.00", "1", true, 5);
    Line("B", "4.00", "1", false, 5);
    Line("C", "1.10", "2", true, 12);
    Line("D", "4.50", "2", true, 20);
    Line("E", "6.00", "1", true, 20);
    const auto departments = [](int d) {
        return d == 5 ? std::pair<std::string, std::string>{"Bakery", "4-1050"} : std::pair<std::string, std::string>{};
    };
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        size_t columns = 0;
        auto rows = ReadCsv(Write(MyobServiceHeader(), WriteMyobServiceRows(sale, head, order, departments)), &columns);
        EXPECT_EQ(columns, 55u);
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_TRUE(rows[4].empty());
        const std::string status = order ? "I" : "O";
        const std::map<std::string, std::vector<std::string>> want = {
            {"Description", {"Bakery", "Bakery", "", ""}},
            {"Account #", {"4-1050", "4-1050", "", ""}},
            {"Amount", {"4", "10", "2", "13.63"}},
            {"Inc-Tax Amount", {"4", "11", "2.2", "15"}},
            {"Tax Code", {"FRE", "GST", "GST", "GST"}},
            {"GST Amount", {"0", "1", "0.2", "1.37"}},
            {"Sale Status", {status, status, status, status}},
            {"Customer PO", {"INV77", "INV77", "INV77", "INV77"}},
        };
        for (const auto& [col, values] : want)
            for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i].at(col), values[i]) << col << " row " << i;
    }
}

// Quoting: a blank, a comma or a quote quotes the field; numbers stay "." under a comma
// locale.
TEST_F(MyobExport, ValuesAndNumbers) {
    const struct {
        const char* In;
        const char* Out;
    } texts[] = {{"ACME", "ACME"}, {"Acme Trading", "\"Acme Trading\""}, {"A,B", "\"A,B\""},
                 {"Say \"hi\"", "\"Say \"\"hi\"\"\""}, {"", ""}, {"tab\there", "\"tab\there\""},
                 // a formula goes as text, a negative number as a number
                 {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""}, {"+SUM(A1)", "'+SUM(A1)"}, {"@cmd", "'@cmd"},
                 {"-x", "'-x"}, {"-2.5", "-2.5"}, {"\t=1", "\"'\t=1\""}};
    for (const auto& t : texts) EXPECT_EQ(MyobValue(t.In), t.Out) << t.In;
    const char* keep = std::setlocale(LC_ALL, nullptr);
    const std::string before = keep ? keep : "C";
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    const struct {
        const char* In;
        const char* Out;
    } numbers[] = {{"3", "3"}, {"12.5", "12.5"}, {"3.3333", "3.3333"}, {"-2.10", "-2.1"}, {"0", "0"}, {"1234567.89", "1234567.89"}};
    for (const auto& n : numbers) EXPECT_EQ(MyobNumber(C(n.In)), n.Out) << n.In << (comma ? " (comma locale)" : "");
    std::setlocale(LC_ALL, before.c_str());
}

// A file of the other layout is moved aside with the date and a new one started.
TEST_F(MyobExport, ALayoutChangeStartsANewFile) {
    Line("0001", "4.50", "2", true);
    const std::string path = dir.file("K7POS_MYOB.txt");
    std::string error;
    ASSERT_TRUE(AppendSharedFile(path, MyobItemHeader(0), WriteMyobItemRows(sale, head, 0), 1000, -1, nullptr, error)) << error;
    ASSERT_TRUE(AppendSharedFile(path, MyobItemHeader(0), WriteMyobItemRows(sale, head, 0), 1000, -1, nullptr, error)) << error;
    EXPECT_EQ(ReadCsv(path).size(), 4u);   // two sales under one header
    ASSERT_TRUE(AppendSharedFile(path, MyobServiceHeader(), WriteMyobServiceRows(sale, head, 0, nullptr), 1000, -1, nullptr, error));
    size_t columns = 0;
    EXPECT_EQ(ReadCsv(dir.file("K7POS_MYOB-20261214.txt"), &columns).size(), 4u);
    EXPECT_EQ(columns, 60u);
    auto rows = ReadCsv(path, &columns);
    EXPECT_EQ(columns, 55u);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Inc-Tax Amount"), "9");
    // a second change the same day takes the next free name
    ASSERT_TRUE(AppendSharedFile(path, MyobItemHeader(1), WriteMyobItemRows(sale, head, 1), 1000, -1, nullptr, error));
    EXPECT_TRUE(std::filesystem::exists(dir.file("K7POS_MYOB-20261214-2.txt")));
}

// Two processes appending 200 sales each: every sale's rows whole and together.
TEST_F(MyobExport, TwoProcessesNeverInterleave) {
    const std::string path = dir.file("K7POS_MYOB.txt");
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = fork();
        if (kids[k] == 0) {
            TSell own;
            for (int i = 0; i < 3; ++i) {
                TSellItem& l = own.Items(i + 1);
                l.CODE = "P" + std::to_string(k);
                l.DESC = "Process " + std::to_string(k) + " line " + std::to_string(i);
                l.PRICE[0] = C("1.10");
                l.QTY = C("1");
                l.LINETOT = C("1.10");
            }
            for (int n = 0; n < 200; ++n) {
                TMyobSale s{"T" + std::to_string(k), std::to_string(n), EncodeDate(2026, 12, 14), Currency()};
                std::string error;
                if (!AppendSharedFile(path, MyobItemHeader(0), WriteMyobItemRows(own, s, 0), 10000, -1, nullptr, error)) _exit(2);
            }
            _exit(0);
        }
    }
    for (pid_t p : kids) {
        int status = 0;
        waitpid(p, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto rows = ReadCsv(path);
    ASSERT_EQ(rows.size(), 400u * 4);
    std::map<std::string, int> next;
    for (size_t i = 0; i < rows.size(); i += 4) {
        const std::string who = rows[i].at("Co./Last Name"), sale = rows[i].at("Customer PO");
        EXPECT_EQ(sale, std::to_string(next[who]++)) << "sales of " << who << " out of order";
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(rows[i + j].at("Co./Last Name"), who);
            EXPECT_EQ(rows[i + j].at("Customer PO"), sale);
            EXPECT_EQ(rows[i + j].at("Description"), "Process " + who.substr(1) + " line " + std::to_string(j));
        }
        EXPECT_TRUE(rows[i + 3].empty());
    }
    EXPECT_EQ(next["T0"], 200);
    EXPECT_EQ(next["T1"], 200);
}

// Another program holding the file: the posting queues the rows with the message; once
// the file is free the resume appends them once. A crash after the write and before its
// mark: the resume finds them and writes nothing again.
TEST_F(MyobExport, LockedOrInterruptedRowsAreWrittenOnce) {
    Line("0001", "4.50", "2", true);
    const std::string path = dir.file("K7POS_MYOB.txt");
    TPostStep step;
    step.Kind = TPostKind::File;
    step.Table = path;
    step.Tag = MyobItemHeader(0);
    step.Key = WriteMyobItemRows(sale, head, 0);
    step.Desc = kMyobOpenError;
    step.Queueable = true;
    TPostJournal journal(dir.file("POSTJRNL.DAT"));
    TPostRunner::TLinks links;
    links.Table = [](const std::string&) -> TDbfTable* { return nullptr; };
    std::vector<std::string> log;
    links.Log = [&log](const std::string& t) { log.push_back(t); };

    // a holder in another process (fcntl locks are per process)
    int toHolder[2], fromHolder[2];
    ASSERT_EQ(pipe(toHolder), 0);
    ASSERT_EQ(pipe(fromHolder), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) _exit(3);
        char c = 'L';
        if (write(fromHolder[1], &c, 1) != 1 || read(toHolder[0], &c, 1) != 1) _exit(4);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(fromHolder[0], &c, 1), 1);
    {
        TPostRunner runner(journal, links);
        EXPECT_EQ(runner.Run("    42", "FinaliseSale", {step}), 1);
        EXPECT_EQ(runner.QueuedNotes(), std::vector<std::string>{"Could not open MYOB export file!"});
        EXPECT_EQ(journal.Unfinished().size(), 1u);
        EXPECT_EQ(postest::ReadFile(path), "");
    }
    ASSERT_EQ(write(toHolder[1], "x", 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        TPostRunner runner(journal, links);
        EXPECT_EQ(runner.Resume(), 1);
        EXPECT_TRUE(journal.Unfinished().empty());
        EXPECT_EQ(ReadCsv(path).size(), 2u);
        EXPECT_EQ(runner.Resume(), 0);
        EXPECT_EQ(ReadCsv(path).size(), 2u);
    }

    // killed at each stage of a second sale's append
    for (const char* stage : {"begin:", "write:"}) {
        SCOPED_TRACE(stage);
        const pid_t kid = fork();
        if (kid == 0) {
            PostingStageHook = [stage](const std::string& s) {
                if (s.rfind(stage, 0) == 0) _exit(9);
            };
            TPostRunner runner(journal, links);
            runner.Run("    43", "FinaliseSale", {step});
            _exit(0);
        }
        waitpid(kid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
        TPostRunner runner(journal, links);
        EXPECT_EQ(runner.Resume(), 1);
        EXPECT_TRUE(journal.Unfinished().empty());
    }
    EXPECT_EQ(ReadCsv(path).size(), 6u);   // the first sale and each killed one, once
}

} // namespace
