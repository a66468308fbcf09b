// The X report of a terminal started through the program's wiring, after sales posted
// through that wiring: the start menu's "DURING DAY X" (report 2, shown on the screen)
// prints the department section worked by hand below and records one "X" in the journal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "bpl/print/VornCrystal.h"
#include "ui/print/PrintPreview.h"
#include "ui/services/BandReport.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/shell/HeldPostings.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "PdfPages.h"
#include "ScreenTestGuard.h"
#include "SmtpSink.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "ui/controls/MsgBox.h"
#include "ui/controls/MsgBoxEvents.h"
#include "ui/setup/DataExport.h"
#include "bpl/setup/ZelExport.h"
#include "FtpServer.h"

namespace {

const char* kPosHead = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/POSHEAD.DBF', encoding='cp437'):
    print('%s|%.2f' % (r['TR_TYPE'], r['INVTOTAL'] or 0))
)PY";

struct XReportRun : TTerminalFixture {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;
    std::vector<TStatMsg> statuses;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        main = headless::MakeMain(grid, vip, statuses);
        main->ResetForNewSale();
        ASSERT_NO_THROW(Clerk->SignOn("1"));   // the manager
    }
    void TearDown() override {
        Config().Smtp = TCfgSmtp{};
        Config().UI.LastBackupFolder.clear();
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    void Sell(const std::string& code, const std::string& qty = "") { headless::SellTyped(*main, grid, statuses, code, qty); }
    void Total() {
        main->RecalcTotals();
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
    }
    // The sales worked by hand below.
    void PostTheSales() {
        Sell("1", "2");
        Sell("6");
        Total();
        SaleMoney->SetCashAmt(C("20.00"));
        Calc->FinaliseSale(1);
        main->ResetForNewSale();
        Sell("9");
        Total();
        SaleMoney->SetCardAmount(1, C("6.50"));
        Calc->FinaliseSale(1);
        ASSERT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\n");
        messages.clear();
    }
    // Report n from the start menu, its preview answered by Answer.
    void RunReport(int N, const std::function<void(TfPrintForm*)>& Answer) {
        auto* print = terminal->Forms->Print;
        ASSERT_NE(print, nullptr);
        bool seen = false;
        uitest::WhenReady([print] { return print->isVisible() && QApplication::activeModalWidget() == print; },
                          [print, &seen, Answer] {
                              Answer(print);
                              seen = true;
                              print->CM_Close->click();
                          });
        Welcome().PrepareReportList(Clerk->ReportRights());
        Welcome().CM_EndOfDayClick(N);
        EXPECT_TRUE(seen);
        // The manager has no drawer of his own; the screen report tells so, as a sale does.
        std::erase(messages, std::string("POS: No cash drawer is set up"));
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    }
    // A field of report n's definition.
    void SetReport(int N, const char* Field, const std::string& Value) {
        TDbfTable reports;
        reports.SetTableName(JoinPath(data, "REPORTS.DBF"));
        reports.Open();
        reports.First();
        for (int i = 1; i < N; ++i) reports.Next();
        reports.Edit();
        reports.FieldByName(Field).SetAsString(Value);
        reports.Post();
        reports.Close();
    }
    void RunReport2(const std::function<void(TfPrintForm*)>& Answer) { RunReport(2, Answer); }
    // The print form's text as shown, without printer markup.
    std::vector<std::string> PrintedLines() {
        std::vector<std::string> lines;
        for (const auto& m : terminal->Forms->Print->MemoLines()) {
            std::string line = TPosPrinter::StripMarkup(m);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::string PosHead() {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kPosHead, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

std::string L(const std::string& Descrip, const std::string& Rest) { return PadRight(Descrip, 20) + Rest; }

// 2 x Flat White (item 1, 4.50, Coffee) and 1 x Orange Juice (item 6, 6.00, Drinks) paid
// 20.00 cash; 1 x Toast (item 9, 6.50, Food) on card 1. Gross sales 21.50. GST at 10 %
// inside the price, per line: 9.00/11 = 0.82, 6.00/11 = 0.55, 6.50/11 = 0.59.
// Ratios: 9.00/21.50 = 41.86 %, 6.00/21.50 = 27.91 %, 6.50/21.50 = 30.23 %;
// 4.50/21.50 = 20.93 %, 0.82/21.50 = 3.81 %, 0.55/21.50 = 2.56 %, 0.59/21.50 = 2.74 %.
TEST_F(XReportRun, XReportOfThreeSalesPostedThroughTheWiring) {
    PostTheSales();

    // The preview as the manager sees it, then closed.
    RunReport2([](TfPrintForm* Print) {
        QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
        Print->grab().save(QString::fromStdString(postest::GalleryDir() + "/x-report-preview.png"));
    });

    const std::vector<std::string> lines = PrintedLines();
    const auto from = std::find(lines.begin(), lines.end(), "DEPARTMENT SALES");
    ASSERT_NE(from, lines.end()) << ::testing::PrintToString(lines);
    const std::vector<std::string> departments(from, std::min(from + 15, lines.end()));
    EXPECT_EQ(departments, (std::vector<std::string>{
                               "DEPARTMENT SALES",
                               "",
                               L("Coffee", " 41.9%    2     9.00"),
                               L("   Avg Sale", " 20.9%          4.50"),
                               L("   Gst Amt", "  3.8%          0.82"),
                               L("Drinks", " 27.9%    1     6.00"),
                               L("   Avg Sale", " 27.9%          6.00"),
                               L("   Gst Amt", "  2.6%          0.55"),
                               L("Food", " 30.2%    1     6.50"),
                               L("   Avg Sale", " 30.2%          6.50"),
                               L("   Gst Amt", "  2.7%          0.59"),
                               std::string(26, ' ') + std::string(14, '-'),
                               PadRight("Section Total", 26) + "    4    21.50",
                               std::string(40, '-'),
                               "SALES SUMMARY",
                           }));
    EXPECT_EQ(lines.front().find("DURING DAY X"), std::string::npos);   // the receipt header comes first
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DURING DAY X"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "----------- END OF REPORT -------------"), lines.end());
    // The journal gains the report's record.
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nX|0.00\n");
}

const char* kFeed = R"PY(
import sys
from dbfread import DBF
d = sys.argv[1]
for r in DBF(d + '/REPORT1.DBF', encoding='cp437'):
    print('H|%s|%s|%s|%s' % (r['REPORTNO'].strip(), r['REPNAME'].strip(), r['CLERK'].strip(), r['OWNER'].strip()))
for r in DBF(d + '/REPORT.DBF', encoding='cp437'):
    if r['GROUP'].startswith('1 '):
        print('L|%s|%s|%s|%s|%.2f|%.2f' % (r['GROUP'].strip(), r['ITEMCODE'].strip(), r['DESCRIP'].rstrip(),
                                       '' if r['QTY'] is None else '%.0f' % r['QTY'], r['DOLLAR'], r['RATIO']))
)PY";

// Run with the A4 pages caught as the template renders them; the feed tables' rows as
// kFeed reads them back (Script: where it is written).
std::string OnA4(const std::string& Script, const std::function<void()>& Run, std::vector<QByteArray>& Pdfs) {
    auto* engine = dynamic_cast<bandreport::TBandReportEngine*>(VornCrystal().Links.Engine());
    EXPECT_NE(engine, nullptr);
    if (!engine) return {};
    engine->OnRendered = [&Pdfs](const QByteArray& Pdf) { Pdfs.push_back(Pdf); };
    Run();
    engine->OnRendered = nullptr;
    postest::WriteFile(Script, kFeed);
    return postest::RunProgram({"/usr/bin/python3", Script, TerminalDir()}).out;
}

// The same report with the PC printer (PRN "C"): the feed tables hold the header row and
// the section lines, and the A4 template lays the departments out in order.
TEST_F(XReportRun, XReportOnA4) {
    PostTheSales();
    SetReport(2, "PRN", "C");
    std::vector<QByteArray> pdfs;
    EXPECT_EQ(OnA4(dir.file("feed.py"), [this] { RunReport2([](TfPrintForm*) {}); }, pdfs), "H||DURING DAY X|Manager|Demo Pty Ltd\n"
                     "L|1 DEPARTMENT SALES|01|Coffee|2|9.00|41.90\n"
                     "L|1 DEPARTMENT SALES||   Avg Sale||4.50|20.90\n"
                     "L|1 DEPARTMENT SALES||   Gst Amt||0.82|3.80\n"
                     "L|1 DEPARTMENT SALES|02|Drinks|1|6.00|27.90\n"
                     "L|1 DEPARTMENT SALES||   Avg Sale||6.00|27.90\n"
                     "L|1 DEPARTMENT SALES||   Gst Amt||0.55|2.60\n"
                     "L|1 DEPARTMENT SALES|03|Food|1|6.50|30.20\n"
                     "L|1 DEPARTMENT SALES||   Avg Sale||6.50|30.20\n"
                     "L|1 DEPARTMENT SALES||   Gst Amt||0.59|2.70\n");
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nX|0.00\n");
    ASSERT_FALSE(pdfs.empty());
    const std::string pdf = dir.file("x-report.pdf");
    postest::WriteFile(pdf, std::string(pdfs.back().constData(), static_cast<size_t>(pdfs.back().size())));
    const std::string text = pdfpages::Pdftotext(pdf);
    EXPECT_TRUE(pdfpages::InOrder(text, {"DURING DAY X", "Clerk: Manager", "1 DEPARTMENT SALES", "Coffee", "41.9",
                                         "9.00", "Drinks", "6.00", "Food", "6.50", "2 SALES SUMMARY"}));
    pdfpages::Picture(pdf, "x-report-a4.png");
}

// The bodies of the messages a maildir received, oldest first, as the mail reader decodes
// them; each line ends in a line feed.
const char* kMailBodies = R"PY(
import email, os, sys
d = sys.argv[1] + '/new'
for name in sorted(os.listdir(d)):
    m = email.message_from_bytes(open(os.path.join(d, name), 'rb').read())
    part = m.get_payload()[0] if m.is_multipart() else m
    print('--- %s' % m['Subject'])
    sys.stdout.write(part.get_payload(decode=True).decode('utf-8').replace('\r\n', '\n'))
)PY";

// With EMAIL "+" and the sink's address as the store's report address, the mail holds the
// text the preview shows, line for line, and nothing else.
TEST_F(XReportRun, TheMailedReportIsThePreviewText) {
    postest::TSmtpSink sink(dir.path() + "/maildir");
    Config().Smtp.Enabled = true;
    Config().Smtp.Host = "127.0.0.1:" + std::to_string(sink.Port());
    Ini->WriteString("Store", "Email", "reports@example.com");
    PostTheSales();
    SetReport(2, "EMAIL", "+");
    RunReport2([](TfPrintForm*) {});

    std::string preview = "--- POS Notification\n";
    for (const auto& m : terminal->Forms->Print->MemoLines()) {
        std::string line = TPosPrinter::StripMarkup(m);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        preview += line + "\n";
    }
    ASSERT_NE(preview.find("Section Total"), std::string::npos) << preview;
    const std::string script = dir.file("mail.py");
    postest::WriteFile(script, kMailBodies);
    const auto r = postest::RunProgram({"/usr/bin/python3", script, dir.path() + "/maildir"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, preview);
}

const char* kClosed = R"PY(
import sys
from dbfread import DBF
d = sys.argv[1]
for r in DBF(d + '/TRSUM100.DBF'):
    if r['CATEG'] == '1' and r['NUMBR'].strip() == '01':
        print('TRSUM 1/01 %.2f' % (r['DYES'] or 0))
for r in DBF(d + '/Trssa100.dbf'):
    if r['CATEG'] == '1' and r['NUMBR'].strip() == '01':
        print('Trssa 1/01 %.4f %.2f' % (r['QYES'], r['DYES']))
for r in DBF(d + '/Plusa100.dbf'):
    print('Plusa %s %.3f %.2f' % (r['PLU_NUM'].strip(), r['QSALEP_YES'], r['DSALEP_YES']))
for r in DBF(d + '/RPCONSEC.DBF'):
    print('CONSEC1 %d' % r['CONSEC1'])
)PY";

struct ZCloseRun : XReportRun {
    // The day's Z from the start menu, printed on the screen and answered "printed", its
    // backup into the test's folder; the report as it showed under the question. Messages
    // other than the question are collected.
    QString RunZ() {
        SetReport(1, "PRN", "S");
        const std::string backups = dir.path() + "/backups";
        std::filesystem::create_directories(backups);
        Config().UI.LastBackupFolder = backups + "/";
        Welcome().Links.AskBackupFile = [](std::string&) { return true; };
        auto* print = terminal->Forms->Print;
        QString report;
        Hub().OnMessageYesNo = [&](const std::string& Text, const std::string& Caption) {
            messages.push_back(Caption + ": " + Text);
            if (Caption != "Zero transactions") return false;
            report = print->isVisible() ? print->MemoText() : QString();
            return true;
        };
        uitest::WhenReady([print] { return print->isVisible() && QApplication::activeModalWidget() == print; },
                          [print] { print->CM_Close->click(); });
        Welcome().PrepareReportList(Clerk->ReportRights());
        Welcome().CM_EndOfDayClick(1);
        std::erase(messages, std::string("POS: No cash drawer is set up"));
        return report;
    }
    // The running totals' cash (2/04) and "Debtor Payments" (2/94): quantity and amount of
    // the day, amount of the week.
    std::string Cash() {
        const char* cash = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/TRSUM100.DBF'):
    if r['CATEG'] == '2' and r['NUMBR'].strip() in ('04', '94'):
        print('%s %g %.2f %.2f' % (r['NUMBR'].strip(), r['QYES'] or 0, r['DYES'] or 0, r['DWTD'] or 0))
)PY";
        const std::string script = dir.file("cash.py");
        postest::WriteFile(script, cash);
        return postest::RunProgram({"/usr/bin/python3", script, data}).out;
    }
};

// "END OF DAY" from the start menu after the sales worked by hand above: the manager is
// asked whether the report printed, and on Yes the day is closed. Coffee's 2 x 4.50 = 9.00
// leaves the day column and enters the history; the report is number 1.
TEST_F(ZCloseRun, TheDaysZAsksAndClosesTheDay) {
    PostTheSales();
    SetReport(1, "PRN", "S");   // shown on the screen, as report 2
    auto* print = terminal->Forms->Print;
    bool asked = false;
    QString underTheQuestion;   // the report as the preview shows it while the question is up
    Hub().OnMessageYesNo = [this, print, &asked, &underTheQuestion](const std::string& Text, const std::string& Caption) {
        if (Caption != "Zero transactions") {
            messages.push_back(Caption + ": " + Text);
            return false;
        }
        underTheQuestion = print->isVisible() ? print->MemoText() : QString();
        TfMsgBox* box = GetFMsgBox();
        uitest::WhenReady([box] { return box->isVisible(); }, [box, print, &asked] {
            QPixmap shot(1024, 768);
            shot.fill(Qt::darkGray);
            QPainter painter(&shot);
            if (print->isVisible()) painter.drawPixmap(print->geometry().topLeft(), print->grab());
            painter.drawPixmap(box->geometry().topLeft(), box->grab());
            painter.end();
            QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
            shot.save(QString::fromStdString(postest::GalleryDir() + "/z-confirm.png"));
            asked = true;
            box->btnYes->click();
        });
        return PosMsgYesNo(Text, Caption);
    };
    // the start menu's backup after the Z (Reports:WeeklyBackups 0), into the test's folder
    const std::string backups = dir.path() + "/backups";
    std::filesystem::create_directories(backups);
    Config().UI.LastBackupFolder = backups + "/";
    std::string archive;
    Welcome().Links.AskBackupFile = [&archive](std::string& File) {
        archive = File;
        return true;
    };
    RunReport(1, [](TfPrintForm*) {});
    EXPECT_TRUE(asked);
    // "Show Printer Escapes" is off: no markup, as the printer prints it
    EXPECT_TRUE(underTheQuestion.contains("\nDEPARTMENT SALES\n")) << underTheQuestion.toStdString();
    EXPECT_FALSE(underTheQuestion.contains(QChar(0xA6))) << underTheQuestion.toStdString();
    ASSERT_FALSE(archive.empty()) << "no backup after the Z";
    bool written = false;
    for (const auto& e : std::filesystem::directory_iterator(backups))
        written = written || e.path().extension() == ".ZIP" || e.path().extension() == ".zip";
    EXPECT_TRUE(written) << archive;
    const std::string script = dir.file("closed.py");
    postest::WriteFile(script, kClosed);
    const auto r = postest::RunProgram({"/usr/bin/python3", script, data});
    EXPECT_EQ(r.out, "TRSUM 1/01 0.00\nTrssa 1/01 2.0000 9.00\nPlusa 1 2.000 9.00\nPlusa 6 1.000 6.00\n"
                     "Plusa 9 1.000 6.50\nCONSEC1 1\n");
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nZ|0.00\n");
}

// Terminal 2 of the store in a process of its own: its number and its own posting journal.
int AtTerminal2(const std::string& Journal, const std::function<void()>& Work) {
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            FinaliseLinks.JournalPath = Journal;
            PosGlobals->TerminalID = "002";
            PosGlobals->OnGetPosPrinter = [] { return static_cast<TPosPrinter*>(nullptr); };   // its printer is its own
            Work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "terminal 2: %s\n", e.what());
            rc = 2;
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A debtor payment of 150.00 cash taken at terminal 2 and kept there (its posting failed)
// when terminal 1 runs the day's Z: the Z names it before its question and on the report,
// and closes what was posted, worked by hand: cash in drawer 15.00 (the sales above), no
// "Debtor Payments". Terminal 2's next start posts it: the running totals then hold 2/94
// 1 / 150.00 and cash 150.00 for the next Z, and no Z names it any more.
TEST_F(ZCloseRun, TheZNamesADebtorPaymentKeptAtAnotherTerminal) {
    PostTheSales();
    const std::string t2 = dir.file("t2.jrnl");
    ASSERT_EQ(AtTerminal2(t2,
                          [] {
                              Debtors->SelectAccount(PadLeft("1001", 16));
                              SaleMoney->Clear();
                              SaleMoney->SetTotalDue(C("150.00"));
                              SaleMoney->SetCashAmt(C("150.00"));
                              KeepDebtorPayment(C("150.00"), {}, "      902");
                          }),
              0);
    const QString report = RunZ();
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind("Kept debtor payments: These debtor payments were taken but are kept unposted", 0), 0u)
        << messages[0];
    EXPECT_NE(messages[0].find("\nPayment 902 of 150.00 from debtor 1001, terminal 002, taken "), std::string::npos)
        << messages[0];
    EXPECT_EQ(messages[1], "Zero transactions: Did the Report Print Correctly?");
    EXPECT_TRUE(report.contains("KEPT UNPOSTED, NOT IN THIS REPORT:\nDr payment 902 term 002           150.00\n"))
        << report.toStdString();
    // the Z closed the day's 15.00 into the week; nothing of the kept payment
    EXPECT_EQ(Cash(), "04 0 0.00 15.00\n");
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nZ|0.00\n");
    // terminal 2 starts again: the payment is posted, its mark gone
    ASSERT_EQ(AtTerminal2(t2, [] { EXPECT_EQ(PostKeptDebtorPayments({}), 1); }), 0);
    EXPECT_EQ(Cash(), "04 1 150.00 165.00\n94 1 150.00 150.00\n");
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nZ|0.00\nPAY|150.00\n");
    EXPECT_TRUE(KeptPaymentMarks().empty());
}

// A kept payment's mark that cannot be read (its terminal 002 can be told): the Z names it
// before its question and on the report, and closes what was posted (cash 15.00).
TEST_F(ZCloseRun, TheZNamesAMarkItCannotRead) {
    PostTheSales();
    postest::WriteFile(data + "/KEPTPAY_903.DAT", std::string("002\xA6/t2/POSTJRNL.DAT\xA6   9\x01"));
    const QString report = RunZ();
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind("Kept debtor payments: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("\nThe mark KEPTPAY_903.DAT of terminal 002 cannot be read: a debtor payment may be kept "
                               "unposted behind it."),
              std::string::npos)
        << messages[0];
    EXPECT_EQ(messages[1], "Zero transactions: Did the Report Print Correctly?");
    EXPECT_TRUE(report.contains("KEPT UNPOSTED, NOT IN THIS REPORT:\nUnreadable mark, term 002\n  KEPTPAY_903.DAT\n"))
        << report.toStdString();
    EXPECT_EQ(Cash(), "04 0 0.00 15.00\n");
}

// A debtor payment of 150.00 cash kept at this terminal and set aside by the manager on
// "Stopped Postings...", terminal 2 selling cash before and after: the Z closes its cash
// once, with the rest. Worked by hand: cash 15.00 (the sales above) + 4.50 (terminal 2, a
// Flat White) + 150.00 (set aside) + 6.00 (terminal 2, an Orange Juice) = 175.50 into the
// week (4 / 175.50 on the report); "Debtor Payments" 1 / 150.00; no kept payment named;
// the day's figures empty after it. Every cash sale and the payment go into one drawer, as
// the drawer row holds it: 175.50 before the Z, nothing after.
TEST_F(ZCloseRun, ASetAsidePaymentIsClosedOnceByTheZ) {
    Store->SetDrawerPort("DRAWER1");
    DM->AppendRecord(DM->tPrntPort, {"PORTID", "FILENAME", "PORTTYPE", "CASH", "MAXCASH"},
                     {std::string("100001"), std::string("DRAWER1"), std::string("N"), C("0"), C("1000.00")});
    ASSERT_NO_THROW(Clerk->SignOn("1"));   // the manager, now with the store's drawer
    auto drawer = [this] {
        return postest::RunProgram({"/usr/bin/python3", "-c",
                                    "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1] + '/PRNTPORT.DBF'):\n"
                                    " if r['FILENAME'].strip() == 'DRAWER1': print('%.2f' % (r['CASH'] or 0))",
                                    data})
            .out;
    };
    PostTheSales();
    Debtors->SelectAccount(PadLeft("1001", 16));
    SaleMoney->Clear();
    SaleMoney->SetTotalDue(C("150.00"));
    SaleMoney->SetCashAmt(C("150.00"));
    KeepDebtorPayment(C("150.00"), {}, "      903");
    auto t2Sells = [this](const char* Code, const char* Cash) {
        return AtTerminal2(dir.file("t2.jrnl"), [&] {
            main->ResetForNewSale();
            Sell(Code);
            Total();
            SaleMoney->SetCashAmt(C(Cash));
            Calc->FinaliseSale(1);
        });
    };
    ASSERT_EQ(t2Sells("1", "4.50"), 0);
    ASSERT_EQ(Cash(), "04 2 19.50 19.50\n");
    codes = {"1"};   // the manager's code, should the check ask for one
    bool listed = false, closed = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfHeldPostings*>(w);
        ASSERT_NE(f, nullptr) << w->objectName().toStdString();
        listed = f->lbHeld->count() == 1 && f->lbHeld->item(0)->text().contains("903 of 150.00 from debtor 1001");
        QTest::mouseClick(f->btSetAside, Qt::LeftButton);
        closed = !f->isVisible();
        if (!closed) f->btLater->click();
    });
    ClickUtility("Stopped Postings...");
    EXPECT_TRUE(listed);
    ASSERT_TRUE(closed) << ::testing::PrintToString(messages);
    ASSERT_EQ(t2Sells("6", "6.00"), 0);
    EXPECT_EQ(Cash(), "04 4 175.50 175.50\n94 1 150.00 150.00\n");
    EXPECT_EQ(drawer(), "175.50\n");
    messages.clear();
    const QString report = RunZ();
    EXPECT_EQ(messages, std::vector<std::string>{"Zero transactions: Did the Report Print Correctly?"});
    EXPECT_FALSE(report.contains("KEPT UNPOSTED")) << report.toStdString();
    // 32.00 of goods (Coffee 3 / 13.50, Drinks 2 / 12.00, Food 1 / 6.50) over 4 sales
    for (const char* line : {"Gross Sales           100%    6    32.00\n", "Cash in Drawer        548%    4   175.50\n",
                             "Debtor Payments       469%    1   150.00\n", "Cash Taken            548%    4   175.50\n"})
        EXPECT_TRUE(report.contains(line)) << line << report.toStdString();
    EXPECT_EQ(Cash(), "04 0 0.00 175.50\n94 0 0.00 150.00\n");
    EXPECT_EQ(drawer(), "0.00\n");
    EXPECT_EQ(PosHead(), "PUR|15.00\nPUR|6.50\nPUR|4.50\nPAY|150.00\nPUR|6.00\nZ|0.00\n");
    EXPECT_TRUE(KeptPaymentMarks().empty());
}

// With an FTP host set for the terminal, the export page opens on its first tab after the
// day's Z and sends the "sales.ecr" the Z wrote to the server.
TEST_F(ZCloseRun, TheExportPageSendsTheDaysFileOn) {
    postest::TTempDir remote;
    postest::TFtpServer server(remote.path());
    LIni->WriteStringSetting(54, server.Host());
    LIni->WriteStringSetting(55, "user");
    LIni->WriteStringSetting(56, "s3cret-pw");
    Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, false);   // the local server has no TLS
    PostTheSales();
    SetReport(1, "PRN", "S");
    Hub().OnMessageYesNo = [this](const std::string& Text, const std::string& Caption) {
        if (Caption == "Zero transactions") return true;   // the report printed
        messages.push_back(Caption + ": " + Text);
        return false;
    };
    Welcome().Links.AskBackupFile = [](std::string&) { return false; };   // no backup today
    auto exportPage = []() -> TfExportForm* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TfExportForm*>(w); f && f->isVisible()) return f;
        return nullptr;
    };
    std::string log;
    bool shown = false;
    uitest::WhenReady([exportPage] { return exportPage() && exportPage()->JobDone(); }, [exportPage, &log, &shown] {
        TfExportForm* f = exportPage();
        shown = true;
        log = f->Memo1->toPlainText().toStdString();
        f->btnClose->click();
    });
    RunReport(1, [](TfPrintForm*) {});
    ASSERT_TRUE(shown) << "no export page after the Z";
    EXPECT_NE(log.find("Uploading file sales.ecr\n  Done"), std::string::npos) << log;
    // what the Z wrote, as its journal copy keeps it
    std::string written;
    for (const auto& e : std::filesystem::directory_iterator(JoinPath(data, "Journals")))
        if (e.path().filename().string().rfind("s141226_1.", 0) == 0) written = postest::ReadFile(e.path().string());
    EXPECT_NE(written.find("\r\n010000100000009000002000000000082\r\n"), std::string::npos) << written;
    EXPECT_EQ(postest::ReadFile(remote.file("sales.ecr")), written);
}


// The print form as it stands on a 1024x768 screen.
void Picture(QWidget* Form, const char* Name) {
    QPixmap shot(1024, 768);
    shot.fill(Qt::darkGray);
    QPainter painter(&shot);
    painter.drawPixmap(Form->geometry().topLeft(), Form->grab());
    painter.end();
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    shot.save(QString::fromStdString(postest::GalleryDir() + "/" + Name));
}

// Three days of sales through the wiring, each closed by the day's Z from the start menu:
// 2 x Flat White (4.50, Coffee); then Orange Juice (6.00, Drinks) and a Flat White; then
// Toast (6.50, Food). The date-to-date report over the three days (the date page of the
// print form) adds up to the three Zs' department lines, worked by hand: Coffee 3 x 4.50 =
// 13.50 (ratio 13.50 / 26.00 = 51.9 %), Drinks 6.00 (23.1 %), Food 6.50 (25.0 %), 5 for
// 26.00 in all.
struct DateToDateRun : XReportRun {
    void ThreeDaysClosedByZs() {
        SetReport(1, "PRN", "S");
        Hub().OnMessageYesNo = [this](const std::string& Text, const std::string& Caption) {
            if (Caption == "Zero transactions") return true;   // the Z printed correctly
            messages.push_back(Caption + ": " + Text);
            return false;
        };
        Welcome().Links.AskBackupFile = [](std::string&) { return false; };   // no backup after the Zs
        const std::vector<std::vector<std::pair<std::string, std::string>>> days = {
            {{"1", "2"}}, {{"6", ""}, {"1", ""}}, {{"9", ""}}};
        for (size_t d = 0; d < days.size(); ++d) {
            SCOPED_TRACE("day " + std::to_string(d + 1));
            TClock::SetFixed(EncodeDateTime(2026, 12, 12 + static_cast<int>(d), 10, 30));
            for (const auto& [code, qty] : days[d]) Sell(code, qty);
            Total();
            SaleMoney->SetCashAmt(SaleMoney->CalcTotal());
            Calc->FinaliseSale(1);
            main->ResetForNewSale();
            RunReport(1, [](TfPrintForm*) {});
        }
        TClock::SetFixed(EncodeDateTime(2026, 12, 15, 9, 0));
    }
    // The report from the start menu over the three days; Shown answers the page the report
    // ends on (Page) before it is closed. False when a step was not reached.
    bool RunOverTheThreeDays(int Page, const std::function<void(TfPrintForm*)>& Shown) {
        auto* print = terminal->Forms->Print;
        auto modal = [print](int P) {
            return [print, P] {
                return print->isVisible() && QApplication::activeModalWidget() == print && print->PageIndex() == P;
            };
        };
        bool dated = false, shown = false;
        uitest::WhenReady(modal(TfPrintForm::pgDateToDate), [&] {
            print->ID_StartDate->setDate(QDate(2026, 12, 12));
            print->ID_EndDate->setDate(QDate(2026, 12, 14));
            Picture(print, "date-to-date-page.png");
            dated = true;
            uitest::WhenReady(modal(Page), [&] {
                Shown(print);
                shown = true;
                print->CM_Close->click();
            });
            print->CM_PrnPJ->click();
        });
        Welcome().PrepareReportList(Clerk->ReportRights());
        Welcome().CM_EndOfDayClick(6);
        std::erase(messages, std::string("POS: No cash drawer is set up"));
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        return dated && shown;
    }
};

TEST_F(DateToDateRun, ThreeDaysClosedByZsAddUpToTheirZs) {
    SetReport(6, "PRN", "S");
    ThreeDaysClosedByZs();
    EXPECT_TRUE(RunOverTheThreeDays(TfPrintForm::pgPrint, [](TfPrintForm* Print) { Picture(Print, "date-to-date-report.png"); }));
    const std::vector<std::string> lines = PrintedLines();
    const auto from = std::find(lines.begin(), lines.end(), "DEPARTMENT SALES");
    ASSERT_NE(from, lines.end()) << ::testing::PrintToString(lines);
    std::vector<std::string> departments;
    for (auto l = from + 2; l != lines.end(); ++l) {
        if (l->rfind("   ", 0) == 0 && l->size() > 3 && (*l)[3] != ' ') continue;   // the average under a department
        departments.push_back(*l);
        if (l->rfind("Section Total", 0) == 0) break;
    }
    EXPECT_EQ(departments, (std::vector<std::string>{L("Coffee", " 51.9%    3    13.50"), L("Drinks", " 23.1%    1     6.00"),
                                                     L("Food", " 25.0%    1     6.50"),
                                                     std::string(26, ' ') + std::string(14, '-'),
                                                     PadRight("Section Total", 26) + "    5    26.00"}))
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Start : 12 December 2026"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "End   : 14 December 2026"), lines.end());
    // Three Zs and the report's "X"; the sales' records before them.
    const std::string heads = PosHead();
    EXPECT_EQ(heads.substr(heads.size() - std::string("Z|0.00\nX|0.00\n").size()), "Z|0.00\nX|0.00\n") << heads;
}

// The same three days on A4 (PRN "C"): the template is laid out from the feed tables once
// the report has written them whole, so the page holds the three departments as worked by
// hand above, and the feed tables read back the same.
TEST_F(DateToDateRun, ThreeDaysOnA4) {
    SetReport(6, "PRN", "C");
    ThreeDaysClosedByZs();
    std::vector<QByteArray> pdfs;
    bool reached = false;
    const std::string feed =
        OnA4(dir.file("feed.py"), [&] { reached = RunOverTheThreeDays(TfPrintForm::pgCrystal, [](TfPrintForm*) {}); }, pdfs);
    EXPECT_TRUE(reached);
    // each department's average sale under it: 13.50 / 3 = 4.50 (4.50 / 26.00 = 17.3 %)
    EXPECT_EQ(feed, "H||DATE TO DATE|Manager|Demo Pty Ltd\n"
                    "L|1 DEPARTMENT SALES|01|Coffee|3|13.50|51.90\n"
                    "L|1 DEPARTMENT SALES||   Avg Sale||4.50|17.30\n"
                    "L|1 DEPARTMENT SALES|02|Drinks|1|6.00|23.10\n"
                    "L|1 DEPARTMENT SALES||   Avg Sale||6.00|23.10\n"
                    "L|1 DEPARTMENT SALES|03|Food|1|6.50|25.00\n"
                    "L|1 DEPARTMENT SALES||   Avg Sale||6.50|25.00\n");
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string pdf = dir.file("date-to-date.pdf");
    postest::WriteFile(pdf, std::string(pdfs.back().constData(), static_cast<size_t>(pdfs.back().size())));
    const std::string text = pdfpages::Pdftotext(pdf);
    EXPECT_TRUE(pdfpages::InOrder(text, {"DATE TO DATE", "12/12/2026 - 14/12/2026", "1 DEPARTMENT SALES", "Coffee",
                                         "51.9", "13.50", "Drinks", "6.00", "Food", "6.50", "2 SALES SUMMARY"}));
    pdfpages::Picture(pdf, "date-to-date-a4.png");
}

} // namespace
