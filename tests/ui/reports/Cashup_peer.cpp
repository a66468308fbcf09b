// The cash-up count as the program makes it for the start menu: counts and values typed
// and prompted, the totals worked by hand, the slip on the receipt printer, the drawer
// opened, and the declaration the period report records (rows 2/36 and 2/37, dbfread).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/print/PrintPreview.h"
#include "ui/reports/Cashup.h"
#include "ui/shell/UiDriver.h"
#include "ReportTerminal.h"

namespace {

namespace fs = std::filesystem;

const char* kDeclared = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/TRSUM100.DBF', encoding='cp437'):
    if r['CATEG'].strip() == '2' and r['NUMBR'].strip() in ('04', '36', '37'):
        print('%s|%s|%.2f' % (r['NUMBR'].strip(), r['DESCRIP'].strip(), r['DYES'] or 0))
)PY";

struct Cashup : TReportTerminal {
    std::unique_ptr<TfCashupForm> form;

    void TearDown() override {
        form.reset();
        TReportTerminal::TearDown();
    }
    // The form the start menu gets from the program.
    TfCashupForm& Make() {
        EXPECT_TRUE(bool(Welcome().Links.MakeCashup));
        std::unique_ptr<TfCashup> made = Welcome().Links.MakeCashup(nullptr);
        form.reset(dynamic_cast<TfCashupForm*>(made.release()));
        EXPECT_NE(form, nullptr);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(uitest::WaitFor([this] { return form->isActiveWindow(); }));
        return *form;
    }
    // Text typed into an edit, as the operator types it, then the focus moved on.
    void Type(QLineEdit* Edit, const QString& Text) {
        Edit->setFocus();
        ASSERT_TRUE(uitest::WaitFor([Edit] { return Edit->hasFocus(); }));
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QWidget* next = static_cast<TfCashupForm*>(Edit->window())->CM_DoneBW;
        next->setFocus();
        ASSERT_TRUE(uitest::WaitFor([next] { return next->hasFocus(); }));
    }
    std::vector<std::string> Jobs(const std::string& Prefix) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(JoinPath(data, "Print")))
            if (e.path().filename().string().rfind(Prefix, 0) == 0) found.push_back(postest::ReadFile(e.path().string()));
        return found;
    }
    std::string Declared() {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kDeclared, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

TEST_F(Cashup, CountsAndValuesMakeTheTotalsWorkedByHand) {
    Store->SetTouchScreen(false);
    TfCashupForm& f = Make();
    // The denominations are the captions.
    EXPECT_EQ(f.lCurr[0]->text(), "0.05");
    EXPECT_EQ(f.lCurr[10]->text(), "100.00");
    // 3 x 10.00 in row 7.
    Type(f.eQty[7], "3");
    EXPECT_EQ(f.eCash[7]->text(), "$30.00");
    EXPECT_EQ(f.eCashTotal->text(), "$30.00");
    // Then 3 x 20.00 instead, and 7 x 0.50: 60.00 + 3.50 = 63.50.
    Type(f.eQty[7], "0");
    Type(f.eQty[8], "3");
    Type(f.eQty[3], "7");
    EXPECT_EQ(f.eCash[3]->text(), "$3.50");
    EXPECT_EQ(f.eCashTotal->text(), "$63.50");
    EXPECT_EQ(f.eSales->text(), "$63.50");
    // A float of 50.00 leaves 13.50 from sales; a float above the total a negative figure.
    Type(f.eFloat, "$50.00");
    EXPECT_EQ(f.eSales->text(), "$13.50");
    Type(f.eFloat, "$70.00");
    EXPECT_EQ(f.eSales->text(), "-$6.50");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

    // A count that is no whole number keeps its whole part and says so.
    f.eQty[5]->setFocus();
    f.eQty[5]->selectAll();
    f.eQty[5]->insert(QStringLiteral("2.5"));   // pasted whole: the cut happens at once
    EXPECT_TRUE(f.eCash[5]->hasFocus());
    Type(f.eQty[5], "2");
    EXPECT_EQ(f.eQty[5]->text(), "2");
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Wrong value entered"});
    EXPECT_EQ(f.eCash[5]->text(), "$4.00");
    EXPECT_EQ(f.eCashTotal->text(), "$67.50");

    // A value typed: digits go in behind the "$", "." passes, anything else is dropped.
    struct TCase {
        const char* typed;
        const char* shown;   // while typing
        const char* after;   // once the focus moved on
    };
    for (const TCase& c : {TCase{"12.5", "$12.5", "$12.50"}, TCase{"4x.2a", "$4.2", "$4.20"}, TCase{"-7", "$7", "$7.00"}}) {
        SCOPED_TRACE(c.typed);
        f.eCash[10]->setFocus();
        f.eCash[10]->selectAll();
        QTest::keyClicks(f.eCash[10], QString::fromLatin1(c.typed));
        EXPECT_EQ(f.eCash[10]->text(), QString::fromLatin1(c.shown));
        f.CM_DoneBW->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(f.eCash[10]->text(), QString::fromLatin1(c.after));
        EXPECT_EQ(f.eQty[10]->text(), "0");   // the count follows a value only on a touch screen
    }
    EXPECT_EQ(f.eCashTotal->text(), "$74.50");   // 67.50 + 7.00

    // The picture.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(f.grab().save(QString::fromStdString(postest::GalleryDir() + "/cashup.png")));
}

// What cannot be counted is refused naming its box when the box is left: a count of
// letters or of seven digits, letters pasted into a value, a float of twelve digits. The
// counts and totals stay as worked by hand (3 x 20.00 = 60.00), Print prints nothing while
// one is there, and once mended the slip carries the count.
TEST_F(Cashup, ABoxThatCannotBeCountedIsRefusedAndPrintsNothing) {
    Store->SetTouchScreen(false);
    for (const auto& e : fs::directory_iterator(JoinPath(data, "Print"))) fs::remove(e.path());
    TfCashupForm& f = Make();
    Type(f.eQty[8], "3");
    struct TCase {
        QLineEdit* box;
        const char* typed;
        bool pasted;
        const char* said;
    };
    const TCase cases[] = {
        {f.eQty[0], "abc", false, "Sorry: The count of 0.05 pieces must be a whole number of at most 6 digits, not 'abc'"},
        {f.eQty[10], "1234567", false, "Sorry: The count of 100.00 pieces must be a whole number of at most 6 digits, not '1234567'"},
        {f.eCash[9], "abc", true, "Sorry: The value of 50.00 pieces must be an amount from 0.00 to 99999999.99, not 'abc'"},
        // a value's keys: every digit stays in the box, the refusal names it
        {f.eCash[9], "$1234567890123", false, "Sorry: The value of 50.00 pieces must be an amount from 0.00 to 99999999.99, not '$1234567890123'"},
        {f.eCash[9], "$12.345", false, "Sorry: The value of 50.00 pieces must be an amount from 0.00 to 99999999.99, not '$12.345'"},
        {f.eFloat, "$999999999999", false, "Sorry: Less Float must be an amount from 0.00 to 99999999.99, not '$999999999999'"},
        {f.eFloat, "$50.125", false, "Sorry: Less Float must be an amount from 0.00 to 99999999.99, not '$50.125'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        if (c.pasted) {
            c.box->setFocus();
            c.box->selectAll();
            c.box->insert(QString::fromLatin1(c.typed));
            f.CM_DoneBW->setFocus();
            QApplication::processEvents();
        } else {
            Type(c.box, QString::fromLatin1(c.typed));
        }
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(c.box->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(f.eCash[8]->text(), "$60.00");
        EXPECT_EQ(f.eCashTotal->text(), "$60.00");
        // no figure from a float that cannot be counted
        EXPECT_EQ(f.eSales->text(), c.box == f.eFloat ? "" : "$60.00");
    }
    messages.clear();
    f.CM_PrnBW->click();
    EXPECT_EQ(messages, std::vector<std::string>{cases[0].said});
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(Jobs("NRECEIPT").empty());
    for (QLineEdit* e : {f.eQty[0], f.eQty[10]}) Type(e, "0");
    f.eCash[9]->setText("$0.00");
    Type(f.eFloat, "$50.00");
    messages.clear();
    f.CM_PrnBW->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_FALSE(f.isVisible());
    const std::vector<std::string> slips = Jobs("NRECEIPT");
    ASSERT_EQ(slips.size(), 1u);
    EXPECT_NE(slips[0].find("              3     20.00    $60.00\r\n"), std::string::npos) << slips[0];
    EXPECT_NE(slips[0].find("          Cash from Sales    $10.00\r\n"), std::string::npos) << slips[0];
}

TEST_F(Cashup, TouchPromptsCountWholePieces) {
    Store->SetTouchScreen(true);
    TfCashupForm& f = Make();
    std::vector<std::string> prompts;
    Currency money = C("7.30");
    Hub().OnKeyBoardMoney = [&](Currency Start, const std::string& Title) {
        prompts.push_back(Title + "/" + Start.ToString(2));
        return money;
    };
    Hub().OnKeyBoardFloat = [&](Currency Start, bool Negative, const std::string& Title) {
        prompts.push_back(Title + "/" + Start.ToString(0) + (Negative ? "/neg" : ""));
        return Currency(4);
    };
    // $7.30 on the 0.20 row: 36.5 pieces cut to 36, worth 7.20.
    QTest::mouseClick(f.eCash[2], Qt::LeftButton);
    EXPECT_EQ(f.eQty[2]->text(), "36");
    EXPECT_EQ(f.eCash[2]->text(), "$7.20");
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Wrong value entered"});
    // 4 pieces of 20.00 from the number prompt.
    QTest::mouseClick(f.eQty[8], Qt::LeftButton);
    EXPECT_EQ(f.eCash[8]->text(), "$80.00");
    EXPECT_EQ(f.eCashTotal->text(), "$87.20");
    // The float from the money prompt: a third decimal stays as typed and is refused.
    money = C("50.125");
    messages.clear();
    QTest::mouseClick(f.eFloat, Qt::LeftButton);
    EXPECT_EQ(f.eFloat->text(), "50.125");
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Less Float must be an amount from 0.00 to 99999999.99, not '50.125'"});
    EXPECT_EQ(f.eSales->text(), "");
    money = C("50.00");
    QTest::mouseClick(f.eFloat, Qt::LeftButton);
    EXPECT_EQ(f.eSales->text(), "$37.20");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter Money/0.00", "Enter Number/0", "Enter Money/0.00", "Enter Money/0.00"}));
    // A value typed on a touch screen sets the count from it.
    Type(f.eCash[6], "15");
    EXPECT_EQ(f.eQty[6]->text(), "3");
    EXPECT_EQ(f.eCashTotal->text(), "$102.20");
}

// The start menu's "DURING DAY X" with Reports:Cashup on, after a cash sale of 2 x Flat
// White (9.00) paid 10.00: the drawer opens, the count is 3 x 20.00 + 7 x 0.50 = 63.50
// less a 50.00 float = 13.50 from sales; printed, it is declared against the 9.00 of row
// 2/04, a variance of 4.50, and only then the report runs.
TEST_F(Cashup, PrintedCountIsDeclaredBeforeTheReport) {
    Sale("1", "2", "10.00");
    for (const auto& e : fs::directory_iterator(JoinPath(data, "Print"))) fs::remove(e.path());   // the sale's own jobs
    messages.clear();

    Ini->WriteBoolSetting(137, true);
    ReportPrinters[1] = "P";
    bool counted = false, reported = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfCashupForm*>(w);
        if (!f) {
            w->close();
            return;
        }
        EXPECT_EQ(Jobs("NDRAWER").size(), 1u);   // the drawer opened with the form
        Type(f->eQty[8], "3");
        Type(f->eQty[3], "7");
        Type(f->eFloat, "$50.00");
        counted = true;
        // The report follows on the print form.
        auto* print = terminal->Forms->Print;
        uitest::WhenReady([print] { return print->isVisible() && QApplication::activeModalWidget() == print; },
                          [print, &reported] {
                              reported = true;
                              print->CM_Close->click();
                          });
        f->CM_PrnBW->click();
    });
    Welcome().PrepareReportList(Clerk->ReportRights());
    Welcome().CM_EndOfDayClick(2);
    ASSERT_TRUE(counted);
    EXPECT_TRUE(reported);
    EXPECT_EQ(Declared(), "04|Cash in Drawer|9.00\n36|Cash Declared|13.50\n37|Cash Variance|4.50\n");
    const std::vector<std::string> receipts = Jobs("NRECEIPT");
    ASSERT_EQ(receipts.size(), 1u) << ::testing::PrintToString(messages);   // the report went to the preview
    const std::string& slip = receipts[0];
    const std::string want =
        "14/12/2026 17:45                Till 001\r\n"
        "Clerk " + Clerk->DisplayName() + "\r\n"
        "\r\n            Qty      Unit     Total\r\n" +
        std::string(40, '-') + "\r\n"
        "              0      0.05     $0.00\r\n"
        "              0      0.10     $0.00\r\n"
        "              0      0.20     $0.00\r\n"
        "              7      0.50     $3.50\r\n"
        "              0      1.00     $0.00\r\n"
        "              0      2.00     $0.00\r\n"
        "              0      5.00     $0.00\r\n"
        "              0     10.00     $0.00\r\n"
        "              3     20.00    $60.00\r\n"
        "              0     50.00     $0.00\r\n"
        "              0    100.00     $0.00\r\n"
        "                          --------------\r\n"
        "                    TOTAL    $63.50\r\n"
        "               Less Float    $50.00\r\n"
        "          Cash from Sales    $13.50\r\n";
    EXPECT_NE(slip.find(want), std::string::npos) << slip;
}

TEST_F(Cashup, CancelAfterTheDrawerOpenedRunsNoReport) {
    Ini->WriteBoolSetting(137, true);
    ReportPrinters[1] = "P";
    bool seen = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfCashupForm*>(w);
        if (!f) {
            w->close();
            return;
        }
        seen = true;
        Type(f->eQty[8], "3");
        f->CM_DoneBW->click();
    });
    Welcome().CM_EndOfDayClick(2);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Jobs("NDRAWER").size(), 1u);
    EXPECT_TRUE(Jobs("NRECEIPT").empty());   // no slip, no report
    EXPECT_EQ(Declared().find("36|"), std::string::npos);
    // Execute answers false with nothing counted.
    TfCashupForm& f = Make();
    f.hide();
    uitest::WhenShown(&f, [&f] { f.CM_DoneBW->click(); });
    Currency out = C("1.00");
    EXPECT_FALSE(f.Execute(out));
    EXPECT_EQ(out, C("1.00"));
}

}  // namespace
