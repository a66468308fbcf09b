// The electronic journal of a terminal started through the program's wiring, opened from
// the sales screen's manager menu over sales rung and paid on that screen: the records and
// their lines, stepping and jumps, the finds, and the media change read back by dbfread.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <map>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>

#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/reports/ZelJournal.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "HeldRecord.h"
#include "JournalFixture.h"

using namespace journaltest;

namespace {


// POSHEAD's tenders and the running totals a media change moves, as dbfread reads them.
const char* kReader = R"PY(
import sys
from dbfread import DBF
folder, number = sys.argv[1], sys.argv[2]
for r in DBF(folder + '/POSHEAD.DBF', encoding='cp437'):
    if r['NUMBER'].strip() == number:
        print('H|%.2f|%.2f|%.2f|%.2f' % (r['INVTOTAL'] or 0, r['CASH_AMT'] or 0, r['CHANGE_AMT'] or 0,
                                         r['CCARD1_AMT'] or 0))
rows = {}
for r in DBF(folder + '/TRSUM100.DBF', encoding='cp437'):
    rows[r['CATEG'] + '/' + r['NUMBR'].strip()] = (r['QYES'] or 0, r['DYES'] or 0)
for key in ('2/04', '3/80', '2/06', '3/76', '2/28'):
    q, d = rows.get(key, (0, 0))
    print('T|%s|%.0f|%.2f' % (key, q, d))
)PY";

struct JournalViewer : TJournalTerminal {
    std::string ReadBack(const std::string& Number) {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kReader, data, Number});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

// Three sales: the viewer opens on the last, steps back and forth, shows the lines and the
// money of each, and the part payments of the one paid in parts at two times.
TEST_F(JournalViewer, OpensOnTheLastSaleAndShowsEachRecord) {
    OpenTerminal();
    const std::string first = Ring({"1", "9"}, "20.00");
    // two part payments at two times, then the rest in cash
    TakePartPayments();
    const std::string parts = Ring({"2"}, "1.00");
    const std::string last = Ring({"3", "3"}, "0", "9.60");
    ASSERT_NE(last, parts);
    WithJournal([&](TfJournalView* f) {
        const int rows = RowCount(f);
        ASSERT_GE(rows, 3);
        EXPECT_EQ(CurrentRow(f), rows - 1);
        EXPECT_EQ(Shown(f->DBGrid1, rows - 1, 3), CalcTrim(last));
        EXPECT_EQ(Shown(f->DBGrid1, rows - 1, 1), "10:30");
        EXPECT_EQ(Shown(f->DBGrid1, rows - 1, 4), "9.60");
        EXPECT_EQ(f->ID_TransType->text().toStdString(), "Purchase");
        ASSERT_EQ(f->PLGrid->rowCount(), 2);
        EXPECT_EQ(Shown(f->PLGrid, 0, 1), "Latte");
        EXPECT_EQ(Shown(f->PLGrid, 0, 3), "$4.80");
        EXPECT_EQ(f->MoneyLabels["CCARD1_AMT"]->text().toStdString(), "$9.60");
        EXPECT_FALSE(f->Pages->isTabVisible(1));
        Picture(f, "journal-viewer.png");

        f->Back->click();
        EXPECT_EQ(CurrentRow(f), rows - 2);
        EXPECT_EQ(Shown(f->DBGrid1, rows - 2, 3), CalcTrim(parts));
        ASSERT_TRUE(f->Pages->isTabVisible(1));
        ASSERT_EQ(f->PartPayList->count(), 2);
        EXPECT_NE(f->PartPayList->item(0)->text().toStdString().find("At: 10:00"), std::string::npos);
        EXPECT_NE(f->PartPayList->item(1)->text().toStdString().find("$1.50"), std::string::npos);
        f->Pages->setCurrentIndex(1);
        Picture(f, "journal-part-payments.png");
        f->Back->click();
        EXPECT_EQ(Shown(f->DBGrid1, CurrentRow(f), 3), CalcTrim(first));
        EXPECT_EQ(f->Pages->currentIndex(), 0);   // the hidden tab gave way to the journal
        EXPECT_FALSE(f->Pages->isTabVisible(1));
        f->Back->click();   // the first record stays
        EXPECT_EQ(CurrentRow(f), rows - 3);
        f->Forward->click();
        f->Forward->click();
        f->Forward->click();
        EXPECT_EQ(CurrentRow(f), rows - 1);
    });
    // The viewer leaves no sale behind and its tables closed.
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_FALSE(DM->tPosHead.Active());
    EXPECT_FALSE(DM->tejPosLine.Active());
}

TEST_F(JournalViewer, AnEmptyJournalSaysSoAndShowsNoForm) {
    OpenTerminal();
    messages.clear();
    OpenFromManagerMenu();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: There are no transactions to display in the Electronic Journal"});
    EXPECT_FALSE(DM->tPosHead.Active());
}

// Jumps to a date (the first record of it, or the nearest), to a number, and the finds,
// whose typed text stays a literal.
TEST_F(JournalViewer, JumpsAndFindsLandOnTheRightRecord) {
    OpenTerminal();
    const std::string a = Ring({"1"}, "4.50");
    const std::string b = Ring({"2"}, "4.50");
    TClock::SetFixed(EncodeDateTime(2026, 12, 16, 9, 0));
    const std::string c = Ring({"3"}, "4.80");
    WithJournal([&](TfJournalView* f) {
        auto at = [&] { return CalcTrim(DM->tPosHead.FieldByName("NUMBER").AsString()); };
        struct TDate { int day; std::string number; };
        for (const TDate& d : {TDate{14, CalcTrim(a)}, TDate{16, CalcTrim(c)}, TDate{15, CalcTrim(c)}}) {
            f->JumpToDate(2026, 12, d.day);
            EXPECT_EQ(at(), d.number) << d.day;
            EXPECT_EQ(Shown(f->DBGrid1, CurrentRow(f), 3), d.number) << d.day;
        }
        struct TJump { std::string typed; std::string number; const char* message; };
        for (const TJump& j : {TJump{CalcTrim(b), CalcTrim(b), ""}, TJump{"1.5", CalcTrim(b), "Sorry: Sale #1.5 not found"},
                               TJump{"99999", CalcTrim(b), "Sorry: Sale #99999 not found"}}) {
            messages.clear();
            f->eSaleNum->setText(QString::fromStdString(j.typed));
            f->btnJumpNum->click();
            EXPECT_EQ(at(), j.number) << j.typed;
            EXPECT_EQ(messages.empty() ? "" : messages.back(), j.message) << j.typed;
        }
        // Cheque numbers: a quote and ".OR." are part of the number looked for.
        f->cbFilter->setCurrentIndex(1);
        f->eSaleNum->setText("12\" .OR. .T.");
        f->btnJumpNum->click();
        EXPECT_EQ(RowCount(f), 0);
        f->eSaleNum->clear();
        f->btnJumpNum->click();
        EXPECT_EQ(RowCount(f), 3);
        // The store filter keeps this store's records.
        f->cbFilter->setCurrentIndex(0);
        f->chOnlyStore->setChecked(true);
        EXPECT_EQ(RowCount(f), 3);
        EXPECT_EQ(DM->tPosHead.FilterText(), "STORNUM=\"100\"");
        // On a touch screen the box is typed on the screen's keyboard, and a find runs at
        // once; its Exit key changes nothing; off a touch screen the box is typed into.
        std::vector<std::string> asked;
        std::deque<std::string> answers;
        Hub().OnKeyBoardText = [&](const std::string& In, int, const std::string& Title, bool) {
            asked.push_back(Title + "/" + In);
            if (answers.empty()) throw EAbort();
            const std::string a = answers.front();
            answers.pop_front();
            return a;
        };
        f->cbFilter->setCurrentIndex(1);
        struct TTouch { bool touch; const char* answer; int rows; std::vector<std::string> asked; };
        for (const TTouch& t : {TTouch{true, "12\" .OR. .T.", 0, {"Enter String/"}},
                                TTouch{true, "", 0, {"Enter String/12\" .OR. .T."}}, TTouch{false, "", 0, {}}}) {
            Store->SetTouchScreen(t.touch);
            asked.clear();
            if (*t.answer) answers = {t.answer};
            QTest::mouseClick(f->eSaleNum, Qt::LeftButton);
            EXPECT_EQ(asked, t.asked) << t.answer;
            EXPECT_EQ(RowCount(f), t.rows) << t.answer;
        }
        EXPECT_EQ(f->eSaleNum->text(), "12\" .OR. .T.");
        f->eSaleNum->clear();
        f->btnJumpNum->click();
        EXPECT_EQ(RowCount(f), 3);
    });
}

// A cheque find lists the sales whose cheque number starts with the text typed, in number
// order, and lands on the sale shown when the find lists it, else on the first one listed;
// a cheque number another station writes meanwhile is found by the next find.
TEST_F(JournalViewer, AChequeFindListsItsSalesAndLandsOnTheShownOneOrTheFirst) {
    OpenTerminal();
    const std::string a = CalcTrim(Ring({"1"}, "4.50")), b = CalcTrim(Ring({"2"}, "4.50"));
    const std::string c = CalcTrim(Ring({"3"}, "4.80")), d = CalcTrim(Ring({"1"}, "4.50"));
    // the cheque numbers as another station writes them, through a handle of its own
    auto cheque = [](const std::string& Number, const std::string& Cheque) {
        TDbfTable t;
        t.SetDatabaseName(DM->tPosHead.DatabaseName());
        t.SetTableName(DM->tPosHead.TableName());
        t.SetTranslateASCII(DM->tPosHead.TranslateASCII());
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (CalcTrim(t.FieldByName("NUMBER").AsString()) == Number) {
                ASSERT_TRUE(t.RLock(t.RecNo()));
                t.Edit();
                t.FieldByName("CHQ_NUM").SetAsString(Cheque);
                t.Post();
                t.RUnlock(t.RecNo());
            }
    };
    cheque(a, "5501");
    cheque(b, "77");
    cheque(c, "5502");
    WithJournal([&](TfJournalView* f) {
        auto at = [&] { return CalcTrim(DM->tPosHead.FieldByName("NUMBER").AsString()); };
        f->eSaleNum->setText(QString::fromStdString(b));
        f->btnJumpNum->click();
        ASSERT_EQ(at(), b);
        f->cbFilter->setCurrentIndex(1);
        struct TFind { const char* typed; std::vector<std::string> rows; std::string at; };
        for (const TFind& t : {TFind{"55", {a, c}, a}, TFind{"5502", {c}, c}, TFind{"55", {a, c}, c},
                               TFind{"77", {b}, b}, TFind{"9", {}, ""}}) {
            f->eSaleNum->setText(t.typed);
            f->btnJumpNum->click();
            std::vector<std::string> rows;
            for (int r = 0; r < RowCount(f); ++r) rows.push_back(Shown(f->DBGrid1, r, 3));
            EXPECT_EQ(rows, t.rows) << t.typed;
            EXPECT_EQ(DM->tPosHead.RecNo() == 0 ? "" : at(), t.at) << t.typed;
            if (!t.at.empty()) EXPECT_EQ(Shown(f->DBGrid1, CurrentRow(f), 3), t.at) << t.typed;
        }
        cheque(d, "5503");
        f->eSaleNum->setText("55");
        f->btnJumpNum->click();
        EXPECT_EQ(RowCount(f), 3);
        EXPECT_EQ(at(), a);
        // the find cleared: every sale again, on the one shown
        f->eSaleNum->clear();
        f->btnJumpNum->click();
        EXPECT_EQ(RowCount(f), 4);
        EXPECT_EQ(at(), a);
        // a letter outside ASCII is found as the clerk typed it, whatever the table's code page
        cheque(b, "N\xE9" "77");
        f->eSaleNum->setText(QString::fromLatin1("N\xE9"));
        f->btnJumpNum->click();
        EXPECT_EQ(RowCount(f), 1);
        EXPECT_EQ(at(), b);
    });
}

// The running totals a move changes, as "categ/numbr" -> "quantity amount" moved since
// the Before read.
std::map<std::string, std::string> Moved(const std::string& Before, const std::string& After) {
    auto rows = [](const std::string& Text) {
        std::map<std::string, std::pair<double, double>> out;
        std::istringstream in(Text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("T|", 0) != 0) continue;
            const size_t a = line.find('|', 2), b = line.find('|', a + 1);
            out[line.substr(2, a - 2)] = {std::stod(line.substr(a + 1, b - a - 1)), std::stod(line.substr(b + 1))};
        }
        return out;
    };
    const auto before = rows(Before), after = rows(After);
    std::map<std::string, std::string> out;
    for (const auto& [key, v] : after) {
        const double q = v.first - before.at(key).first, d = v.second - before.at(key).second;
        if (q == 0 && std::abs(d) < 0.001) continue;
        char text[64];
        snprintf(text, sizeof text, "%+.0f %+.2f", q, d);
        out[key] = text;
    }
    return out;
}
std::string HeadLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }
// Piece N of the record's line ("H|total|cash|change|card1"), "0.00" text kept.
std::string Piece(const std::string& Text, int N) {
    std::string line = HeadLine(Text);
    for (int i = 0; i < N; ++i) line = line.substr(line.find('|') + 1);
    return line.substr(0, line.find('|'));
}

using MediaChange = JournalViewer;

// Worked by hand: 1 Flat White 4.50 paid $3.50 on card 1 and $3.00 cash, $2.00 change.
// Moving $5 from cash to card 1 folds the change in (cash 1.00) and moves that dollar:
// CASH_AMT 0.00, CHANGE_AMT 0.00, CCARD1_AMT 4.50; cash in drawer and cash taken -1.00,
// the credit cards and card 1 +1.00, the media change row +1.00. Then on the same sale and
// on a refund (-1 Flat White, $4.50 cash paid out), each move below: the refund's $1 moved
// from cash to card 1 gives cash back $1.00 and takes it from the card, each counted once.
TEST_F(MediaChange, MovesTheTendersOfARecordedSaleAndItsTotalsTogether) {
    OpenTerminal();
    const std::string sale = Ring({"1"}, "3.00", "3.50");
    const std::string refund = RingRefund();
    ASSERT_EQ(HeadLine(ReadBack(CalcTrim(sale))), "H|4.50|3.00|2.00|3.50");
    ASSERT_EQ(HeadLine(ReadBack(CalcTrim(refund))), "H|-4.50|-4.50|0.00|0.00");
    using TMoved = std::map<std::string, std::string>;
    struct TCase {
        std::string number;
        int from, to;
        const char* amount;
        const char* head;      // the record after the move
        TMoved moved;          // the running totals moved
        const char* message;
    };
    const TCase cases[] = {
        {sale, 0, 4, "$5", "H|4.50|0.00|0.00|4.50",
         {{"2/04", "-1 -1.00"}, {"3/80", "-1 -1.00"}, {"2/06", "+1 +1.00"}, {"3/76", "+1 +1.00"}, {"2/28", "+1 +1.00"}}, ""},
        {sale, 4, 0, "$9", "H|4.50|0.00|0.00|4.50", {}, "Error: The transfer value is too large"},
        {sale, 4, 0, "$-2", "H|4.50|2.00|0.00|2.50",
         {{"2/04", "+1 +2.00"}, {"3/80", "+1 +2.00"}, {"2/06", "-1 -2.00"}, {"3/76", "-1 -2.00"}, {"2/28", "+1 +2.00"}}, ""},
        {sale, 0, 4, "abc", "H|4.50|2.00|0.00|2.50", {},
         "Error: \"abc\" is not an amount of money. Nothing was moved."},
        {sale, 0, 4, "$-", "H|4.50|2.00|0.00|2.50", {}, "Error: \"$-\" is not an amount of money. Nothing was moved."},
        {sale, 0, 4, "$0.125", "H|4.50|2.00|0.00|2.50", {},
         "Sorry: The amount to move takes at most 2 decimals. Nothing was moved."},
        {sale, 0, 4, "1.00001", "H|4.50|2.00|0.00|2.50", {},
         "Sorry: The amount to move takes at most 2 decimals. Nothing was moved."},
        {sale, 0, 4, "0", "H|4.50|2.00|0.00|2.50", {}, ""},
        {refund, 0, 4, "$1", "H|-4.50|-3.50|0.00|-1.00",
         {{"2/04", "+1 +1.00"}, {"3/80", "+1 +1.00"}, {"2/06", "+1 -1.00"}, {"3/76", "+1 -1.00"}, {"2/28", "+1 +1.00"}}, ""},
        {refund, 4, 0, "$3", "H|-4.50|-3.50|0.00|-1.00", {}, "Error: The transfer value is too large"},
    };
    WithJournal([&](TfJournalView* f) {
        for (const TCase& c : cases) {
            const std::string what = CalcTrim(c.number) + " " + c.amount;
            const std::string before = ReadBack(CalcTrim(c.number));
            GoTo(f, c.number);
            messages.clear();
            Move(f, c.from, c.to, c.amount);
            const std::string after = ReadBack(CalcTrim(c.number));
            EXPECT_EQ(HeadLine(after), c.head) << what;
            EXPECT_EQ(Moved(before, after), c.moved) << what;
            EXPECT_EQ(messages.empty() ? "" : messages.back(), c.message) << what;
            // the viewer shows the record as it now is
            EXPECT_EQ(f->MoneyLabels["CASH_AMT"]->text().toStdString(), "$" + Piece(after, 2)) << what;
            if (c.amount == std::string("$5")) {
                // the source's amount offered for the next move
                Choose(f->ID_MoveFrom, 4);
                f->ID_MoveFromClick();
                EXPECT_EQ(f->ID_MoveAmt->text().toStdString(), "$4.50");
                Picture(f, "journal-media-change.png");
            }
        }
    });
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
}

// Refused before anything is journalled: a paid-out record, and a sale whose record another
// process holds locked (told by its number).
TEST_F(MediaChange, IsRefusedOnAPaidOutAndOnARecordLockedElsewhere) {
    OpenTerminal();
    const std::string sale = Ring({"1"}, "3.00", "3.50");
    Calc->WriteDrawerEvent("PO", "      900", "Milk", C("10.00"));
    uint32_t recNo = 0;
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("POSHEAD.DBF");
        t.Open();
        for (t.First(); !t.Eof() && t.FieldByName("NUMBER").AsString() != sale; t.Next()) {
        }
        ASSERT_FALSE(t.Eof());
        recNo = t.RecNo();
    }
    // another terminal editing the sale's record
    postest::THeldRecord holder(JoinPath(data, "POSHEAD.DBF"), recNo);
    const std::string before = ReadBack(CalcTrim(sale));
    WithJournal([&](TfJournalView* f) {
        struct TCase { std::string number; const char* message; };
        for (const TCase& c : {TCase{"      900", "POS: this is a bad idea"},
                               TCase{sale, "Sorry: Sale 1 is in use on another terminal. Nothing was moved."}}) {
            GoTo(f, c.number);
            messages.clear();
            Move(f, 0, 4, "$1");
            EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.number;
        }
    });
    holder.Release();
    EXPECT_EQ(ReadBack(CalcTrim(sale)), before);
    for (const auto& p : PostingJournal().Read()) EXPECT_NE(p.What, "MediaChange");
}

// A terminal killed after it wrote the record's tenders, before it marked them done:
// the next start completes the move, and the totals move once.
TEST_F(MediaChange, KilledHalfWayIsCompletedOnceAtTheNextStart) {
    OpenTerminal();
    const std::string sale = Ring({"1"}, "3.00", "3.50");
    const std::string before = ReadBack(CalcTrim(sale));
    TDMTable& head = DM->tPosHead;
    head.Open();
    {
        TTableOnTag byNumber(head, "POSNUMHD");
        ASSERT_TRUE(NtxFindKey(head, sale, true));
    }
    const pid_t child = fork();
    if (child == 0) {
        PostingStageHook = [](const std::string& Stage) {
            if (Stage == "write:tPosHead") _exit(3);
        };
        TfJournal::MoveTender(head, 0, 4, "$5");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    head.Close();
    ASSERT_EQ(PostingJournal().Unfinished().size(), 1u);
    messages.clear();
    EXPECT_EQ(Calc->ResumePostings(), 1);
    EXPECT_EQ(Calc->ResumePostings(), 0);
    const std::string after = ReadBack(CalcTrim(sale));
    EXPECT_EQ(HeadLine(after), "H|4.50|0.00|0.00|4.50");
    EXPECT_EQ(Moved(before, after), (std::map<std::string, std::string>{
                                        {"2/04", "-1 -1.00"}, {"3/80", "-1 -1.00"}, {"2/06", "+1 +1.00"},
                                        {"3/76", "+1 +1.00"}, {"2/28", "+1 +1.00"}}));
}

}  // namespace
