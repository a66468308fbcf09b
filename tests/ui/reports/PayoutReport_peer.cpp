// The paid-out report as the start menu opens it through the program's wiring, over two
// paid-outs made on the paid-out screen: 5.00 and 7.50 for "Milk" give a subtotal of 12.50
// and a total of $12.50 on the receipt printer.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "../print/PdfPages.h"
#include "ReportTerminal.h"
#include "ui/reports/PayoutReport.h"
#include "ui/tender/Payout.h"

namespace {

using PayoutReport = TReportTerminal;

// A paid-out for Reason of the amount typed on the screen's keypad ("1".."9", "0", ".").
void PayOut(const char* Reason, const std::string& Keys) {
    TfPayout d;
    uitest::WhenModal([&](QWidget*) {
        if (d.lbReason->findItems(Reason, Qt::MatchExactly).isEmpty()) {
            d.EReason->setText(Reason);
            d.SpeedButton10->click();
        }
        QListWidgetItem* item = d.lbReason->findItems(Reason, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        emit d.lbReason->itemClicked(item);
        for (char k : Keys) d.Keys[k == '.' ? 10 : k == '0' ? 9 : k - '1']->click();
        d.btnPay->click();
    });
    EXPECT_TRUE(d.PayOut(false));
}

TEST_F(PayoutReport, StartMenuPrintsTwoPaidOutsUnderTheirReasonWorkedByHand) {
    Ini->WriteBoolSetting(111, true);   // the paid-out screen asks the reason
    PayOut("Milk", "5");
    PayOut("Milk", "7.5");
    Receipts();   // the paid-out dockets
    bool seen = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfPayoutRepForm*>(w);
        if (!f) {
            w->close();
            return;
        }
        seen = true;
        EXPECT_EQ(f->lCaption->text(), "Payout Report");
        EXPECT_EQ(f->dtFrom->date(), QDate(2026, 12, 14));
        EXPECT_EQ(f->dtTo->date(), QDate(2026, 12, 14));
        ASSERT_GE(f->CClerks->count(), 2);
        EXPECT_EQ(f->CClerks->currentText(), "All");
        EXPECT_EQ(f->CClerks->itemText(1), "Manager");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
        EXPECT_TRUE(f->grab().save(QString::fromStdString(postest::GalleryDir() + "/payout-report.png")));
        f->btnPrint->click();
        f->btnClose->click();
    });
    QAction* item = nullptr;
    for (QAction* a : Welcome().ReportPopup->actions())
        if (a->objectName() == "CM_PaidOut") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(seen);
    const auto printed = Receipts(1);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(pdfpages::InOrder(printed[0], {" MONEY PAID OUT 14/12/2026 - 14/12/2026",
                                               "    Date    Time         Clerk    Amount", "Milk",
                                               "14/12/2026 17:45       Manager     $5.00",
                                               "14/12/2026 17:45       Manager     $7.50",
                                               "                       Subtotal - $12.50",
                                               "                          Total - $12.50"}))
        << printed[0];
}

}  // namespace
