// The shift report as the sales screen's "End of Shift" runs it on the print form, through
// the program's wiring, on an mkstore store with the store server: a shift worked by hand
// with a cash-up count, and a shift X that leaves the shift open.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfValue.h"
#include "ui/print/PrintPreview.h"
#include "ui/reports/Cashup.h"
#include "ui/shell/UiDriver.h"
#include "ReportTerminal.h"

namespace {

const char* kHeads = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1] + '/POSHEAD.DBF', encoding='cp437'):
    print('%s|%s|%s' % (r['NUMBER'].strip(), r['TR_TYPE'].strip(), r['TERMINAL'].strip()))
)PY";

std::string Trim(const std::string& Text) { return std::string(dbfvalue::Trim(Text)); }
std::string Money(const char* Label, const char* Amount) { return PadLeft(Label, 28) + "  $ " + PadLeft(Amount, 8); }

struct ShiftReport : TReportTerminal {
    void SetUp() override {
        TReportTerminal::SetUp();
        Store->SetTouchScreen(false);
    }
    TfPrintForm& Print() { return *terminal->Forms->Print; }
    static std::string TrimmedIni(const std::string& Key) { return Trim(Ini->ReadString("Reports", Key, "")); }
    // The count answered with Twos on the 2.00 row, then Print (the slip, then OK).
    static void CountTwos(const char* Twos, const char* Want, bool& Counted) {
        uitest::WhenModal([Twos, Want, &Counted](QWidget* w) {
            auto* f = qobject_cast<TfCashupForm*>(w);
            if (!f) {
                w->close();
                return;
            }
            QLineEdit* two = f->eQty[5];   // the 2.00 row
            two->setFocus();
            ASSERT_TRUE(uitest::WaitFor([two] { return two->hasFocus(); }));
            two->selectAll();
            QTest::keyClicks(two, Twos);
            f->CM_DoneBW->setFocus();
            ASSERT_TRUE(uitest::WaitFor([f] { return f->CM_DoneBW->hasFocus(); }));
            EXPECT_EQ(f->eSales->text(), Want);
            Counted = true;
            f->CM_PrnBW->click();
        });
    }
    std::vector<std::string> Heads() {
        const auto r = postest::RunProgram({"/usr/bin/python3", "-c", kHeads, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        std::vector<std::string> out;
        for (size_t p = 0; p < r.out.size();) {
            const size_t q = r.out.find('\n', p);
            out.push_back(r.out.substr(p, q - p));
            p = q + 1;
        }
        return out;
    }
};

// After a shift Z: 2 x Flat White (9.00) paid 10.00 cash, 1 x Toast (6.50) on card 1 and a
// 5.00 paid-out; the count 2 x 2.00. Worked by hand: 2 customers, net sales 9.00 + 6.50 =
// 15.50, cash in drawer 10.00 - 1.00 change - 5.00 paid out = 4.00, card 1 6.50, paid
// out 5.00; declared 4.00, variance 4.00 - 4.00 = 0.00. The count closes the shift (SHZ).
TEST_F(ShiftReport, ShiftWithCashupWorkedByHand) {
    yesNoAnswer = true;
    ASSERT_NO_THROW(Print().PrintShiftReport());   // the shift Z the shift starts after
    const std::string start = TrimmedIni(TShiftScan::KeyLastTrans());
    ASSERT_FALSE(start.empty());
    Receipts(1);

    Sale("1", "2", "10.00");
    Sale("9", "1", "0", "6.50");
    std::string po;
    DM->GetNextTransNo(false, po);
    TPostingPlan plan;   // as the paid-out screen posts it: totals and record together
    Calc->PaidOut(C("5.00"), &plan);
    PostPlanWithHead(plan, po, "PaidOut", [&] { Calc->WriteDrawerEvent("PO", po, "Milk", C("5.00")); });
    Receipts();
    messages.clear();

    Ini->WriteBoolSetting(137, true);   // Reports.Cashup
    bool counted = false;
    CountTwos("2", "$4.00", counted);
    const int32_t shifts = Ini->ReadInteger("Reports", TShiftScan::KeyShiftNo(), 0);
    ASSERT_NO_THROW(Print().PrintShiftReport());
    ASSERT_TRUE(counted);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);   // no "Clear the Sales Journal?"

    const std::vector<std::string> printed = Receipts(2);
    ASSERT_EQ(printed.size(), 2u);   // the count's slip, then the report
    const std::string& report = printed[0].find("SHIFT REPORT") != std::string::npos ? printed[0] : printed[1];
    std::string card1 = Cards ? Trim(Cards->Items(1).Name()) : std::string();
    if (card1.empty()) card1 = "Card 1";
    const std::string block = std::string("DRAWER: 0, NDRAWER\r\n\r\n") + "Number of Cust.                  2\r\n" +
                              Money("Net Sales", "15.50") + "\r\n" + Money("Cash in Drawer", "4.00") + "\r\n" +
                              Money("Cheque in Drawer", "0.00") + "\r\n" + Money("Cashout", "0.00") + "\r\n" +
                              Money("Paid out", "5.00") + "\r\n" + Money("Charge Sales", "0.00") + "\r\n" +
                              Money(card1.c_str(), "6.50") + "\r\n";
    EXPECT_NE(report.find(block), std::string::npos) << report;
    EXPECT_NE(report.find(Money("Cash Declared", "4.00") + "\r\n" + Money("Cash Variance", "0.00") + "\r\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("SUMMARY"), std::string::npos);
    EXPECT_EQ(report.find("X Report"), std::string::npos);
    EXPECT_NE(report.find("Report for Trans. " + PadLeft(start, 9) + " 14/12/2026 to "), std::string::npos) << report;

    const std::vector<std::string> heads = Heads();
    ASSERT_FALSE(heads.empty());
    const std::string last = heads.back();
    EXPECT_EQ(last.substr(last.find('|')), "|SHZ|001");
    EXPECT_EQ(TrimmedIni(TShiftScan::KeyLastTrans()), last.substr(0, last.find('|')));
    EXPECT_EQ(Ini->ReadInteger("Reports", TShiftScan::KeyShiftNo(), 0), shifts + 1);
}

// Two drawers, the store's second one named in the printer ports: the count is compared
// with the first drawer's cash, and its lines say which drawer that is. Front till: 3.00
// cash; the clerk's own drawer: 5.00 cash. Declared 2 x 2.00 = 4.00, variance 4.00 - 3.00 =
// 1.00; the summary's cash 8.00.
TEST_F(ShiftReport, CountLinesNameTheCountedDrawer) {
    yesNoAnswer = true;
    ASSERT_NO_THROW(Print().PrintShiftReport());   // the shift starts after this Z
    Receipts(1);
    DM->AppendRecord(DM->tPrntPort, {"PORTID", "FILENAME", "PORTDESC"},
                     {Store->GetStoreNumber() + "001", std::string("TILL2"), std::string("Front till")});
    int n = 0;
    for (const auto& [drawer, cash] : {std::pair<const char*, const char*>{"TILL2", "3.00"}, {"", "5.00"}}) {
        std::string number;
        DM->GetNextTransNo(false, number);
        DM->AppendRecord(DM->tPosHead,
                         {"NUMBER", "TR_TYPE", "TERMINAL", "STORNUM", "INVDATE", "TRN_TIME", "INVTOTAL", "CASH_AMT",
                          "DRAWER", "CLERK"},
                         {number, std::string("PUR"), Hub().TerminalID, Store->GetStoreNumber(), TClock::Today(),
                          std::string("17:0") + std::to_string(++n), C(cash), C(cash), std::string(drawer), std::string("1")});
    }
    Ini->WriteBoolSetting(137, true);   // Reports.Cashup
    bool counted = false;
    CountTwos("2", "$4.00", counted);
    ASSERT_NO_THROW(Print().PrintShiftReport());
    ASSERT_TRUE(counted);
    const std::vector<std::string> printed = Receipts(2);
    ASSERT_EQ(printed.size(), 2u);
    const std::string& report = printed[0].find("SHIFT REPORT") != std::string::npos ? printed[0] : printed[1];
    EXPECT_NE(report.find("DRAWER: 0, TILL2\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("DRAWER: 1"), std::string::npos) << report;
    EXPECT_NE(report.find("SUMMARY\r\n\r\nNumber of Cust.                  2\r\n" + Money("Net Sales", "8.00") + "\r\n" +
                          Money("Cash in Drawer", "8.00") + "\r\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(Money("Cash Declared Front till", "4.00") + "\r\n" +
                          Money("Cash Variance Front till", "1.00") + "\r\n"),
              std::string::npos)
        << report;
}

// The start menu's (hidden) "End of Shift Report" item runs the same report: a cancelled
// count ends it without a word, a report without a count asks and writes its record.
TEST_F(ShiftReport, StartMenuItemRunsTheReport) {
    QAction* item = nullptr;
    for (QAction* a : Welcome().ReportPopup->actions())
        if (a->objectName() == "CM_EndOfShift") item = a;
    ASSERT_NE(item, nullptr);
    Sale("1", "1", "5.00");   // something to count
    Receipts(1);
    const size_t heads = Heads().size();
    Ini->WriteBoolSetting(137, true);
    uitest::WhenModal([](QWidget* w) {
        if (auto* f = qobject_cast<TfCashupForm*>(w)) f->CM_DoneBW->click();
        else w->close();
    });
    EXPECT_NO_THROW(item->trigger());
    EXPECT_EQ(Heads().size(), heads);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

    Ini->WriteBoolSetting(137, false);
    yesNoAnswer = false;
    item->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{"Are you Sure?: Clear the Sales Journal?"});
    const std::string x = Heads().back();
    EXPECT_EQ(x.substr(x.find('|')), "|SHX|001");
    EXPECT_EQ(Receipts(1).size(), 1u);
}

// Without a count the operator is asked; No keeps the shift open (SHX, "X Report"), so a
// second report covers the same sales; a cancelled count prints and writes nothing.
TEST_F(ShiftReport, XKeepsTheShiftAndACancelledCountWritesNothing) {
    yesNoAnswer = false;
    // Output Both: printed, and the preview shows it afterwards.
    LIni->WriteIndexedString("Print", "Output", 1, "Both");
    QString shown;
    uitest::WhenModal([&](QWidget* w) {
        if (w == &Print()) {
            shown = Print().MemoText();
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
            EXPECT_TRUE(w->grab().save(QString::fromStdString(postest::GalleryDir() + "/shift-report-preview.png")));
            Print().CM_Close->click();
        } else {
            w->close();
        }
    });
    ASSERT_NO_THROW(Print().PrintShiftReport());
    EXPECT_TRUE(shown.contains("** SHIFT REPORT **")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("X Report")) << shown.toStdString();
    EXPECT_EQ(messages, std::vector<std::string>{"Are you Sure?: Clear the Sales Journal?"});
    const std::string x = Heads().back();
    EXPECT_EQ(x.substr(x.find('|')), "|SHX|001");
    EXPECT_EQ(TrimmedIni(TShiftScan::KeyLastTrans()), "");
    const std::vector<std::string> printed = Receipts(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("X Report\r\n"), std::string::npos) << printed[0];

    Ini->WriteBoolSetting(137, true);
    const size_t heads = Heads().size();
    const int32_t shifts = Ini->ReadInteger("Reports", TShiftScan::KeyShiftNo(), 0);
    bool seen = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfCashupForm*>(w);
        if (!f) {
            w->close();
            return;
        }
        seen = true;
        f->CM_DoneBW->click();
    });
    EXPECT_THROW(Print().PrintShiftReport(), EAbort);
    EXPECT_TRUE(seen);
    EXPECT_EQ(Heads().size(), heads);
    EXPECT_EQ(Ini->ReadInteger("Reports", TShiftScan::KeyShiftNo(), 0), shifts);
    EXPECT_TRUE(Receipts().empty());
}

}  // namespace
