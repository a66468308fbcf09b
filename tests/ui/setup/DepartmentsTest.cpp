// The department and group pages, docked in the navigator of a terminal started through
// the program's wiring on an mkstore store; TRSUM100 is read back by dbfread.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include "SetupFixture.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/setup/Department.h"

using namespace setuptest;

struct Departments : SetupFixture {
    std::vector<std::string> names;   // answers to the text prompt, in order
    std::vector<std::string> titles;  // titles the prompts were opened with
    std::vector<int> lens;            // the lengths they took
    std::function<void()> beforeName;

    TfDepartment* Open(const char* Entry) {
        Start();
        Hub().OnKeyBoardText = [this](const std::string&, int len, const std::string& title, bool) {
            EXPECT_TRUE(len == 20 || len == 10) << len;   // a name 20, a GL code its field's 10
            lens.push_back(len);
            titles.push_back(title);
            if (beforeName) beforeName();
            if (names.empty()) return std::string();
            std::string n = names.front();
            names.erase(names.begin());
            return n;
        };
        auto* p = OpenEntry<TfDepartment>(Entry);
        codes.clear();
        return p;
    }
    std::string Table() { return JoinPath(data, "TRSUM100.DBF"); }
    // "CATEG|NUMBR|DESCRIP|GLACCTC" of the department and group rows, NUMBR unstripped.
    std::vector<std::string> Rows() {
        return PythonLines("import dbfread,sys\n"
                           "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                           "  if r['CATEG'] in ('1','8'):\n"
                           "    print('|'.join([r['CATEG'],'['+r['NUMBR']+']',r['DESCRIP'].strip(),"
                           "(r['GLACCTC'] or '').strip()]))\n",
                           {Table()});
    }
    static QStringList Column(TfDepartment* p, int c) {
        QStringList s;
        for (int r = 0; r < p->DBGrid1->rowCount(); ++r) s << p->DBGrid1->item(r, c)->text();
        return s;
    }
};

TEST_F(Departments, NumbersAreCheckedPaddedAndUniqueInTheirOwnKind) {
    TfDepartment* p = Open("Departments");
    EXPECT_EQ(p->lCaption->text(), "Edit Department Names");
    EXPECT_FALSE(p->DBGrid1->isColumnHidden(2));
    EXPECT_FALSE(p->btnDone->isVisible());
    EXPECT_EQ(Column(p, 1), (QStringList{"Coffee", "Drinks", "Food"}));

    codes = {"1234", "7"};
    names = {"Bakery"};
    p->NavButton("Insert")->click();
    EXPECT_TRUE(Said("Error: Value too big"));
    EXPECT_EQ(titles, std::vector<std::string>{"Enter Department Name"});
    // Index order: the padded "    7" comes before "   01".
    EXPECT_EQ(Column(p, 1), (QStringList{"Bakery", "Coffee", "Drinks", "Food"}));
    EXPECT_EQ(Column(p, 0), (QStringList{"7", "01", "02", "03"}));
    EXPECT_EQ(Rows().back(), "1|[    7]|Bakery|");

    // 7 again: taken; the next answer (none) ends the insert.
    messages.clear();
    codes = {"7"};
    p->NavButton("Insert")->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Error: The selected ID is already in use."});
    SavePicture(nav, "departments.png");
    nav->ClosePage();

    // A group 7 is another row.
    auto* g = OpenEntry<TfDepartment>("Groups");
    EXPECT_EQ(g->lCaption->text(), "Edit Group Names");
    EXPECT_TRUE(g->DBGrid1->isColumnHidden(2));
    EXPECT_EQ(Column(g, 1), (QStringList{"Cafe", "Kitchen"}));
    codes = {"7"};
    names = {"Bar"};
    messages.clear();
    g->NavButton("Insert")->click();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Column(g, 1), (QStringList{"Bar", "Cafe", "Kitchen"}));
    nav->setGeometry(0, 0, 1024, 768);
    SavePicture(nav, "groups.png");
    nav->ClosePage();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[6], "8|[    7]|Bar|");
    EXPECT_FALSE(DM->tGroup.Active());
    EXPECT_TRUE(DM->tGroup.WantFiltered());   // the view keeps its own filter
}

TEST_F(Departments, NamesAndGlCodesAreEditedButNeverBlankedAndSavedAtClose) {
    TfDepartment* p = Open("Departments");
    names = {"  "};
    p->EditCell(1, 1);
    EXPECT_TRUE(Said("Sorry: Blank values are not supported"));
    EXPECT_EQ(p->DBGrid1->item(1, 1)->text(), "Drinks");
    names = {"Cold Drinks", "4-100"};
    lens.clear();
    p->EditCell(1, 1);
    p->EditCell(1, 2);
    EXPECT_EQ(lens, (std::vector<int>{20, 10}));
    p->EditCell(0, 0);   // the number cannot be edited
    EXPECT_EQ(titles.size(), 3u);
    nav->ClosePage();
    EXPECT_EQ(Rows().at(1), "1|[   02]|Cold Drinks|4-100");
}

// Another terminal deletes the department on the first row while the page shows it: a name
// or a GL code typed on its row is told and written nowhere, the grid drops the row, and the
// page is left after (before, both went into the deleted record without a word).
TEST_F(Departments, ARowDeletedElsewhereTakesNothingTyped) {
    TfDepartment* p = Open("Departments");
    ASSERT_EQ(p->DBGrid1->item(1, 1)->text(), "Drinks");
    const struct {
        int Col;
        const char* Typed;
    } cases[] = {{1, "Juices"}, {2, "4-200"}};
    std::string before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        QTableWidget* grid = p->DBGrid1;
        const QString shown = grid->item(1, 1)->text();
        DeleteElsewhere(Table(), {{"CATEG", "1"}, {"DESCRIP", shown.toStdString()}});
        before = postest::ReadFile(Table());
        names = {c.Typed};
        messages.clear();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, c.Col)).center());
        EXPECT_EQ(messages, std::vector<std::string>{"POS: The department could not be saved: the record was removed "
                                                     "at another terminal meanwhile. Nothing was changed."});
        EXPECT_TRUE(postest::ReadFile(Table()) == before) << "nothing written";
        EXPECT_FALSE(Column(p, 1).contains(shown)) << "the grid still shows the removed department";
    }
    nav->ClosePage();
    EXPECT_TRUE(postest::ReadFile(Table()) == before) << "nothing written at the close";
}

// Departments and groups share numbers in the totals table. Another terminal packs away the
// records from a department up to the group of the same number (the last such department,
// so others stay), so the group sits at the department's record while its name is typed: the row's check must not pass on the number.
TEST_F(Departments, AGroupMovedIntoADepartmentsRecordIsNotWrittenOver) {
    static const char* const kMoveGroup = R"PY(
import sys, struct
path, pack = sys.argv[1], len(sys.argv) > 2
b = bytearray(open(path, 'rb').read())
n = struct.unpack('<I', b[4:8])[0]; h, l = struct.unpack('<HH', b[8:12])
f, off = {}, 1
for i in range(32, h - 1, 32):
    f[bytes(b[i:i + 11]).split(b'\0')[0].decode()] = (off, b[i + 16]); off += b[i + 16]
rows = [bytes(b[h + i * l:h + (i + 1) * l]) for i in range(n)]
get = lambda r, k: r[f[k][0]:f[k][0] + f[k][1]].decode('cp1252').strip()
for d, r in reversed(list(enumerate(rows))):
    if r[:1] == b'*' or get(r, 'CATEG') != '1': continue
    for g in range(d + 1, n):
        if get(rows[g], 'CATEG') == '8' and get(rows[g], 'NUMBR') == get(r, 'NUMBR'):
            print(get(r, 'DESCRIP'))
            if pack:
                kept = rows[:d] + rows[g:]
                head = b[:h]; head[4:8] = struct.pack('<I', len(kept))
                open(path, 'wb').write(bytes(head) + b''.join(kept) + b'\x1a')
            sys.exit(0)
sys.exit(3)
)PY";
    TfDepartment* p = Open("Departments");
    const auto found = PythonLines(kMoveGroup, {Table()});
    ASSERT_EQ(found.size(), 1u) << "no department is followed by a group of its number";
    QTableWidget* grid = p->DBGrid1;
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1)->text().toStdString() == found[0]) row = r;
    ASSERT_GE(row, 0) << found[0];
    std::string packed;
    beforeName = [&] {
        if (!packed.empty()) return;
        const auto run = postest::RunProgram({"/usr/bin/python3", "-c", kMoveGroup, Table(), "pack"});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        packed = postest::ReadFile(Table());
    };
    names = {"Typed here"};
    messages.clear();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 1)).center());
    ASSERT_FALSE(packed.empty());
    nav->ClosePage();   // the name is posted as the page is left
    EXPECT_EQ(messages, std::vector<std::string>{"POS: The department could not be saved: the record was removed "
                                                 "at another terminal meanwhile. Nothing was changed."});
    EXPECT_TRUE(postest::ReadFile(Table()) == packed) << "the group was written over";
}

TEST_F(Departments, ANumberAddedByAnotherTerminalMeanwhileIsNotAddedTwice) {
    TfDepartment* p = Open("Departments");
    codes = {"8"};
    names = {"Deli"};
    // While this terminal asks for the name, another terminal adds department 8.
    beforeName = [this] {
        beforeName = nullptr;
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                TDbfTable t;
                t.SetDatabaseName(data);
                t.SetTableName("TRSUM100.DBF");
                t.Open();
                NtxOpenIndex(t, "TRNUM100");
                NtxSelectTag(t, "TRNUM100");
                bool created = false;
                TCalc::FindOrAppendTotal(t, "1", "8", "Other Deli", created);
                t.Close();
                _exit(created ? 0 : 4);
            } catch (const std::exception& e) {
                fprintf(stderr, "other terminal: %s\n", e.what());
                _exit(3);
            }
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    p->NavButton("Insert")->click();
    EXPECT_TRUE(Said("Error: The selected ID is already in use."));
    nav->ClosePage();
    const auto rows = Rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.find("[    8]") != std::string::npos; }), 1);
    EXPECT_EQ(rows.back(), "1|[    8]|Other Deli|");
}
