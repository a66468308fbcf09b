// Time and attendance as the sales screen's manager menu opens it through the program's
// wiring, on a store whose clerk log storepeer keeps from CLERK ON and OFF requests: the
// grid and its filter, the times typed, the CSV file saved and cleared or mailed, read
// back with Python's csv, and a row held by another process surviving a clear.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "HeldRecord.h"
#include "ReportTerminal.h"
#include "SmtpSink.h"
#include "bpl/clerks/ZelClerkLogOn.h"
#include "bpl/settings/CliConfig.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/reports/Attendance.h"
#include "ui/sale/Main.h"

namespace {

// The rows of a CSV file as Python's csv reads them, "|" between fields, one a line.
const char* kCsvRows = R"PY(
import csv, sys
with open(sys.argv[1], newline='') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)PY";

// CLERK100.DBF as python3-dbfread reads it: "CLKID|ON_TIME|OFF_TIME" per live row.
const char* kLogRows = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp437'):
    print('%s|%s|%s' % (r['CLKID'].strip(), r['ON_TIME'].strip(), (r['OFF_TIME'] or '').strip()))
)PY";

// mkstore's log: Manager 0900-1705, Sam 0830-1200 and 1230-1645 on one day, and Sam on
// since 0800 the next. Today (14/12/2026) storepeer adds the manager 0900-1730 from the
// terminal's requests, and the manager's open shift from 1800.
struct Attendance : TReportTerminal {
    std::string saveDir;

    void SetUp() override {
        peerArgs = {"--data", dir.path() + "/store", "--today", "20261214"};
        TReportTerminal::SetUp();
        saveDir = dir.path() + "/saved";
        std::filesystem::create_directories(saveDir);
        // The folder dialog starts in the test's own folder, never where the last run left it.
        Config().UI.LastAttendancePath = dir.path() + "/";
        // The clerks' names as the server gives them; Sam's with a comma the CSV must quote.
        ASSERT_TRUE(Hub().Tx("PEER\xA6SET\xA6" "CLERK\xA6" "100\xA6" "1\xA6=\xA6Manager", 3000, false));
        ASSERT_TRUE(Hub().Tx("PEER\xA6SET\xA6" "CLERK\xA6" "100\xA6" "2\xA6=\xA6Smith, J", 3000, false));
        ASSERT_TRUE(uitest::WaitFor([] {
            std::string name;
            DM->GetClerkName("2", name);
            if (name != "Smith, J") return false;
            DM->GetClerkName("1", name);
            return name == "Manager";
        }));
        Clock("0900");
        ASSERT_TRUE(ClerkServer::On("1", "1"));
        Clock("1730");
        ASSERT_TRUE(ClerkServer::Off("1"));
        Clock("1800");
        ASSERT_TRUE(ClerkServer::On("1", "1"));
    }
    void TearDown() override {
        Config().UI.LastAttendancePath.clear();
        TReportTerminal::TearDown();
    }
    void Clock(const char* Hhnn) {
        ASSERT_TRUE(Hub().Tx(std::string("PEER\xA6SET\xA6" "CLOCKTIME\xA6=\xA6") + Hhnn, 3000, false));
    }
    std::string Py(const char* Script, const std::string& File) {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", Script, File});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::string Log() { return Py(kLogRows, JoinPath(data, "CLERK100.DBF")); }
    // The form as the manager menu opens it, with Drive run on it.
    void Open(const std::function<void(TfAttendance&)>& Drive) {
        bool seen = false;
        uitest::WhenModal([&](QWidget* w) {
            auto* f = qobject_cast<TfAttendance*>(w);
            if (!f) {
                w->close();
                return;
            }
            seen = true;
            Drive(*f);
            f->btnClose->click();
        });
        TfMain* m = terminal->Forms->Main;
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(bool(m->Seams.ShowAttendance));
        m->Seams.ShowAttendance();
        EXPECT_TRUE(seen);
    }
    // The folder dialog of the next Send... answered with Folder; StartsAt: where it opened.
    void ChooseFolder(const std::string& Folder, std::string* StartsAt = nullptr) {
        uitest::WhenShown([]() -> QWidget* { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                          [Folder, StartsAt](QWidget* w) {
                              auto* d = static_cast<QFileDialog*>(w);
                              if (StartsAt) *StartsAt = d->directory().absolutePath().toStdString();
                              d->setDirectory(QString::fromStdString(Folder));
                              QMetaObject::invokeMethod(d, "accept");
                          });
    }
    static std::vector<std::string> Rows(TfAttendance& f) {
        std::vector<std::string> rows;
        for (int r = 0; r < f.DBGrid1->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < f.DBGrid1->columnCount(); ++c)
                row += (c ? "|" : "") + f.DBGrid1->item(r, c)->text().toStdString();
            rows.push_back(row);
        }
        return rows;
    }
};

const std::string kMkstoreDay = "09/12/2025", kNextDay = "10/12/2025";

TEST_F(Attendance, StorepeerShiftsShowInTheGridAndTheFilterHidesClosedOnes) {
    Open([&](TfAttendance& f) {
        EXPECT_EQ(f.windowTitle(), "Time and Attendance");
        EXPECT_FALSE(f.chHideLogoff->isChecked());
        const std::vector<std::string> all = Rows(f);
        EXPECT_EQ(all, (std::vector<std::string>{
                           "1|Manager|" + kMkstoreDay + "|0900|" + kMkstoreDay + "|1705",
                           "1|Manager|14/12/2026|0900|14/12/2026|1730",
                           "1|Manager|14/12/2026|1800||",
                           "2|Smith, J|" + kMkstoreDay + "|0830|" + kMkstoreDay + "|1200",
                           "2|Smith, J|" + kMkstoreDay + "|1230|" + kMkstoreDay + "|1645",
                           "2|Smith, J|" + kNextDay + "|0800||",
                       }));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
        EXPECT_TRUE(f.grab().save(QString::fromStdString(postest::GalleryDir() + "/attendance.png")));
        f.chHideLogoff->click();
        EXPECT_EQ(Rows(f), (std::vector<std::string>{"1|Manager|14/12/2026|1800||",
                                                     "2|Smith, J|" + kNextDay + "|0800||"}));
        f.chHideLogoff->click();
        EXPECT_EQ(Rows(f), all);
    });
}

// Only On Time and Off Time change, and only to four digits that make a time.
TEST_F(Attendance, TimesAreTypedAsFourValidDigits) {
    struct TCase {
        const char* Typed;
        const char* Said;     // empty: stored
    };
    const TCase cases[] = {{"930", "Sorry: Time number must have 4 digits"},
                           {"2575", "Sorry: This number is not a valid time"},
                           {"2400", "Sorry: This number is not a valid time"},
                           {"0930", ""}};
    Open([&](TfAttendance& f) {
        messages.clear();
        f.DBGrid1CellClick(0, TfAttendance::colClerk);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: This column is readonly"});
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Typed);
            messages.clear();
            std::string title;
            Hub().OnKeyBoardText = [&](const std::string&, int, const std::string& Title, bool) {
                title = Title;
                return std::string(c.Typed);
            };
            f.DBGrid1CellClick(0, TfAttendance::colOnTime);
            EXPECT_EQ(title, "Enter 4-digit time number");
            if (*c.Said)
                EXPECT_EQ(messages, std::vector<std::string>{c.Said});
            else
                EXPECT_TRUE(messages.empty());
        }
        EXPECT_EQ(f.DBGrid1->item(0, TfAttendance::colOnTime)->text(), "0930");
    });
    EXPECT_EQ(Log().substr(0, 12), "1|0930|1705\n");
}

// Saved twice: the second file takes "_1". No keeps every row; Yes keeps the open shifts.
TEST_F(Attendance, SendSavesTheCsvAndClearsOnlyWhatItSaved) {
    const std::string first = saveDir + "/Store001 2026-12-14.csv", second = saveDir + "/Store001 2026-12-14_1.csv";
    const std::string before = Log();
    std::string startedAt;
    Open([&](TfAttendance& f) {
        yesNoAnswer = false;
        ChooseFolder(saveDir);
        f.RzBitBtn3->click();
        EXPECT_EQ(Log(), before);
        yesNoAnswer = true;
        ChooseFolder(saveDir, &startedAt);
        f.RzBitBtn3->click();
        EXPECT_EQ(Rows(f).size(), 2u);
    });
    EXPECT_EQ(startedAt, saveDir) << "the dialog starts at the folder last chosen";
    EXPECT_EQ(Config().UI.LastAttendancePath, saveDir + "/");
    const std::string csv =
        "Clerk|Payroll number|Logged On|Logged Off|Hours\n"
        "Manager|1|09/12/25 09:00|09/12/25 17:05|8.083\n"
        "Manager|1|14/12/26 09:00|14/12/26 17:30|8.500\n"
        "Smith, J|2|09/12/25 08:30|09/12/25 12:00|3.500\n"
        "Smith, J|2|09/12/25 12:30|09/12/25 16:45|4.250\n";
    EXPECT_EQ(Py(kCsvRows, first), csv);
    EXPECT_EQ(Py(kCsvRows, second), csv);
    EXPECT_NE(postest::ReadFile(first).find("\"Smith, J\",2,09/12/25 08:30,09/12/25 12:00,3.500\r\n"), std::string::npos);
    EXPECT_EQ(Log(), "2|0800|\n1|1800|\n");
}

// A file that cannot be written: the message, no question, every row kept.
TEST_F(Attendance, AFileThatCannotBeWrittenKeepsEveryRow) {
    const std::string before = Log();
    // The file cannot be made there, not even by root: its temporary name is taken by a folder.
    const std::string locked = dir.path() + "/blocked";
    std::filesystem::create_directories(locked + "/Store001 2026-12-14.csv.tmp" + std::to_string(::getpid()));
    Open([&](TfAttendance& f) {
        ChooseFolder(locked);
        messages.clear();
        f.RzBitBtn3->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("could not be written"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("Nothing was cleared."), std::string::npos);
        EXPECT_EQ(messages[0].find(locked), std::string::npos) << "the folder is for the log";
    });
    EXPECT_EQ(Log(), before);
}

// Another process holds the manager's closed shift of today while the clear runs: it stays,
// and the operator hears so.
TEST_F(Attendance, ARowHeldElsewhereSurvivesTheClearAndIsReported) {
    postest::THeldRecord held(JoinPath(data, "CLERK100.DBF"), 5);
    Open([&](TfAttendance& f) {
        messages.clear();
        yesNoAnswer = true;
        ChooseFolder(saveDir);
        f.RzBitBtn3->click();
        EXPECT_TRUE(Said("1 entries were in use elsewhere and stay for the next clear"));
    });
    held.Release();
    EXPECT_EQ(Log(), "2|0800|\n1|0900|1730\n1|1800|\n");
}

// Another terminal's clear while this grid shows the log: it deletes the manager's first
// shift (record 1) and, when nothing else has the log open, packs it, so that Smith's 08:30
// shift sits in record 1. A time typed on the shift that went is written nowhere: before,
// the pack put it on Smith's shift and the delete into a record nobody reads, without a
// word. The grid then shows the log as it is, and a time typed there lands on its row.
struct AttendanceClearedElsewhere : Attendance, testing::WithParamInterface<bool> {
    // The other terminal's clear, on a handle of its own as that terminal opens the log.
    void ClearElsewhere(bool Pack) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("CLERK100.DBF");
        t.SetExclusive(Pack);
        t.Open();
        NtxOpenIndex(t, "CLERK100.NTX");
        t.GoTo(1);
        ASSERT_TRUE(t.RLock(1, 1, 0));
        t.Delete();
        t.RUnlock(1);
        if (Pack) t.Pack();
        t.Close();
    }
    static int RowOf(TfAttendance& f, const std::string& Shown) {
        const std::vector<std::string> rows = Rows(f);
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r] == Shown) return int(r);
        return -1;
    }
    // A click on the row's On Time cell, the prompt answered with Typed.
    void TypeOnTime(TfAttendance& f, int Row, const char* Typed) {
        ASSERT_GE(Row, 0);
        Hub().OnKeyBoardText = [Typed](const std::string&, int, const std::string&, bool) { return std::string(Typed); };
        QTableWidgetItem* cell = f.DBGrid1->item(Row, TfAttendance::colOnTime);
        f.DBGrid1->scrollToItem(cell);
        QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, f.DBGrid1->visualItemRect(cell).center());
    }
};

TEST_P(AttendanceClearedElsewhere, ATimeTypedOnAnEntryThatWentIsWrittenNowhere) {
    const bool pack = GetParam();
    const std::string file = JoinPath(data, "CLERK100.DBF");
    const std::string first = "1|Manager|" + kMkstoreDay + "|0900|" + kMkstoreDay + "|1705";
    const std::string later = "2|Smith, J|" + kMkstoreDay + "|1230|" + kMkstoreDay + "|1645";
    Open([&](TfAttendance& f) {
        ASSERT_EQ(RowOf(f, first), 0);
        ClearElsewhere(pack);
        const std::string before = postest::ReadFile(file);
        messages.clear();
        TypeOnTime(f, 0, "0915");
        EXPECT_EQ(messages, std::vector<std::string>{"Time and Attendance: The time could not be saved: the record was "
                                                     "removed at another terminal meanwhile. Nothing was changed."});
        EXPECT_EQ(postest::ReadFile(file), before) << "nothing written";
        EXPECT_EQ(RowOf(f, first), -1) << "the grid shows the log as it is now";
        messages.clear();
        TypeOnTime(f, RowOf(f, later), "1240");
        EXPECT_TRUE(messages.empty());
        EXPECT_NE(RowOf(f, "2|Smith, J|" + kMkstoreDay + "|1240|" + kMkstoreDay + "|1645"), -1);
    });
    EXPECT_EQ(Log(), "2|0830|1200\n2|1240|1645\n2|0800|\n1|0900|1730\n1|1800|\n");
}

INSTANTIATE_TEST_SUITE_P(DeletedOrPacked, AttendanceClearedElsewhere, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Packed" : "Deleted"; });

TEST_F(Attendance, EmailSendsTheCsvToTheStoreAndSaysWhenItHasNoAddress) {
    postest::TSmtpSink sink(dir.path() + "/maildir");
    Config().Smtp.Enabled = true;
    Config().Smtp.Host = "127.0.0.1:" + std::to_string(sink.Port());
    Store->SetEmail("manager@example.com");
    Open([&](TfAttendance& f) { f.btnEmail->click(); });
    Config().Smtp = TCfgSmtp{};
    ASSERT_TRUE(uitest::WaitFor([&] { return sink.Messages().size() == 1; }));
    const std::string mail = sink.Messages()[0];
    EXPECT_NE(mail.find("attendance.csv"), std::string::npos);
    EXPECT_NE(mail.find("Attendance report"), std::string::npos);
    EXPECT_EQ(Py(kCsvRows, JoinPath(TerminalDir(), "attendance.csv")).substr(0, 48),
              "Clerk|Payroll number|Logged On|Logged Off|Hours\n");
    EXPECT_EQ(Log().size(), std::string("1|0900|1705\n1|0900|1730\n1|1800|\n2|0830|1200\n2|1230|1645\n2|0800|\n").size())
        << "mailing clears nothing";
    // Without the store's address nothing goes, and the operator hears why.
    Store->SetEmail("");
    Open([&](TfAttendance& f) {
        messages.clear();
        f.btnEmail->click();
        EXPECT_EQ(messages, std::vector<std::string>{
                                "Email Error: The store has no e-mail address for its reports; nothing was sent"});
    });
    EXPECT_EQ(sink.Messages().size(), 1u);
}

}  // namespace
