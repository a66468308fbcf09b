// The print form's own reports on a whole terminal (the program's wiring, a mkstore store
// and the peer): the start menu's time and attendance report with its clean-up, the open
// sales report listing the tables screen's open sales, and pictures of both previews.
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

#include "PtyDevice.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelIni.h"
#include "dbf/DbfTable.h"
#include "ui/print/PrintPreview.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/WorkingForms.h"

namespace {

struct PrintReports : TTerminalFixture {
    TfPrintForm* form = nullptr;
    QString shown;
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        form = terminal->Forms->Print;
        ASSERT_NE(form, nullptr);
        LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Both");
    }
    // The preview, pictured and closed when it shows modally.
    void PictureAndClose(const std::string& Png) {
        uitest::WhenModal([this, Png](QWidget*) {
            shown = form->MemoText();
            QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
            EXPECT_TRUE(form->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + Png)));
            form->CM_Close->click();
        });
    }
    std::string Request(std::initializer_list<std::string_view> fields) {
        TRxTx r;
        r.AddTxFields(fields);
        Hub().SendQuery(r, 3);
        std::string out;
        for (const auto& l : r.Rx) out += l + "\n";
        return out;
    }
    int LogEntries() {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "CLERK100.DBF"));
        t.Open();
        const int n = static_cast<int>(t.ExactCount());
        t.Close();
        return n;
    }
};

// "Time and Attendance" of the start menu: the seeded day in the preview, one job, and
// the reported entries deleted on Yes while Sam's open entry stays.
TEST_F(PrintReports, TimeAndAttendanceFromTheStartMenu) {
    Request({"PEER", "SET", "CLERK", "100", "1", "=", "Manager"});
    Request({"PEER", "SET", "CLERK", "100", "2", "=", "Sam"});
    ASSERT_EQ(LogEntries(), 4);
    yesNoAnswer = true;
    PictureAndClose("attendance-report.png");
    Welcome().Item("CM_TimeAttend")->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("Time and Attendance Report    (hours:min)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Manager\n  09/12/25 09:00-09/12/25 17:05=    8:05\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\n                                    7:45\n")));
    EXPECT_TRUE(Said("Delete History?: Do you want to delete the clerk entries that were reported on?"));
    EXPECT_TRUE(Said("Status: Clerk file has been packed!"));
    EXPECT_EQ(LogEntries(), 1);
    EXPECT_NE(postest::ReadFile(peer->LogFile()).find("PRINT\xA6PRINT\xA6NRECEIPT."), std::string::npos);
}

// The open sales of a retail store, as the tables screen lists them, with their values.
TEST_F(PrintReports, OpenSalesReportOfTheParkedSales) {
    for (auto [id, value] : {std::pair{"ANNA", "12.50"}, {"BOB", "7.25"}})
        Request({"PEER", "SET", "TABLE", "100", id, "=", "9998", "0", "1", " ", " ", value});
    PictureAndClose("open-sales.png");
    form->PrintOpenSalesReport();
    EXPECT_TRUE(shown.contains(QStringLiteral("Open Sales Report\n\nS A L E  I D               V A L U E\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("                    ANNA   $     12.50\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("              Open Sales   :     2\n")));
    EXPECT_TRUE(shown.contains(QStringLiteral("      T O T A L   V A L U E   $    19.75")));
}

// A printed sale's validated line reaches the slip printer through the program's wiring.
TEST_F(PrintReports, APrintedSaleSendsItsValidatedLinesToTheSlip) {
    postest::TPtyDevice slip;
    ASSERT_TRUE(slip.Ok());
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    LIni->WriteIndexedString("Print", "Output", 2, "Serial");
    LIni->WriteIndexedString("Print", "Port", 2, slip.Path());
    TSellItem& line = CurrentSale->Items(1);
    line.CODE = "1";
    line.DESC = "Flat White";
    line.SetQty(Currency(1));
    line.SetPrice(Currency::Parse("4.50"));
    line.LVALD = true;
    SaleMoney->ResetTotal(Currency::Parse("4.50"));
    SaleMoney->SetNetSale(Currency::Parse("4.50"));
    SaleMoney->SetCashAmt(Currency::Parse("5"));
    Hub().SetTransNum("       77");
    Hub().GetPosPrinter()->PrintSale("77", 0, 1, 0);
    const std::string end = "\x1Bq\r";
    ASSERT_TRUE(uitest::WaitFor([&] {
        const std::string r = slip.Received();
        return r.size() >= end.size() && r.compare(r.size() - end.size(), end.size(), end) == 0;
    }));
    const std::string all = slip.Received();
    EXPECT_EQ(all.substr(0, 4), "\x1B" "c40");
    EXPECT_NE(all.find("Cash                   $5.00\r\n"), std::string::npos);
    EXPECT_NE(all.find("1 x Flat White           $     4.50\r\n"), std::string::npos);
    EXPECT_TRUE(Said("Validation: Please insert a validation slip into the validation printer."));
    CurrentSale->Clear();
}

} // namespace
