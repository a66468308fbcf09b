// The clerk report as the start menu opens it through the program's wiring, on an
// mkstore store: the form's starting choices, "Do all the Clerks", and the two reports
// on the receipt printer after a cash sale worked by hand.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/reports/ClerkReport.h"
#include "ui/shell/UiDriver.h"
#include "ReportTerminal.h"

namespace {

using ClerkReport = TReportTerminal;

// 2 x Flat White (4.50, department 1 "Coffee") paid 10.00 cash by the manager: the clerk
// report by department shows 2 for 9.00; the cash/card report 9.00 cash (10.00 less 1.00
// change) and no card, all of it cash.
TEST_F(ClerkReport, StartMenuOpensItAndBothReportsPrintWorkedByHand) {
    Sale("1", "2", "10.00");
    Receipts();   // the sale's own receipt
    messages.clear();

    bool seen = false;
    std::vector<std::string> printed;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfClerkReportForm*>(w);
        if (!f) {
            w->close();
            return;
        }
        seen = true;
        EXPECT_EQ(f->windowTitle(), "Clerk Report");
        // The starting choices: the last 30 days, the first clerk, by department, sales.
        EXPECT_EQ(f->ID_StartDate->date(), QDate(2026, 11, 14));
        EXPECT_EQ(f->ID_EndDate->date(), QDate(2026, 12, 14));
        EXPECT_EQ(f->ID_Clerk->currentText(), "Manager");
        EXPECT_EQ(f->ID_Clerk->count(), 2);
        EXPECT_TRUE(f->rbDepartment->isChecked());
        EXPECT_TRUE(f->rbSales->isChecked());
        for (QCheckBox* c : {f->ID_ShowItems, f->ID_ShowAverages, f->ID_DoAll}) EXPECT_FALSE(c->isChecked());
        // Every clerk: no clerk to choose.
        f->ID_DoAll->click();
        EXPECT_FALSE(f->ID_Clerk->isEnabled());
        EXPECT_FALSE(f->lClerk->isEnabled());
        f->ID_DoAll->click();
        EXPECT_TRUE(f->ID_Clerk->isEnabled());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
        EXPECT_TRUE(f->grab().save(QString::fromStdString(postest::GalleryDir() + "/clerk-report.png")));

        f->ID_ShowItems->click();
        f->ID_ShowAverages->click();
        f->CM_PrnRPT->click();
        f->btnCashCards->click();
        printed = Receipts();
        f->CM_DoneBW->click();
    });
    QAction* item = nullptr;
    for (QAction* a : Welcome().ReportPopup->actions())
        if (a->objectName() == "CM_ClerkReport") item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_EQ(printed.size(), 2u);
    const std::string rule(40, '-');
    EXPECT_NE(printed[0].find("   From 14/11/2026 to 14/12/2026\r\n   Sorted by Department\r\n" + rule + "\r\n"),
              std::string::npos) << printed[0];
    const std::string want = "Clerk - Manager";
    EXPECT_NE(printed[0].find(want), std::string::npos) << printed[0];
    const std::string block = rule + "\r\n1   Coffee\r\n" + PadRight("Flat White", 25) + "    2     9.00\r\n" +
                              "                          --------------\r\n" +
                              "  Gross Sales                2     9.00\r\n" +
                              "    Average                        4.50\r\n" + rule + "\r\n            END OF REPORT\r\n" + rule;
    EXPECT_NE(printed[0].find(block), std::string::npos) << printed[0];
    const std::string cash = "1\tManager\r\n" + std::string(40, '*') + "\r\n" + PadLeft("$9.00", 20) +
                             PadLeft("$0.00", 10) + PadLeft("100.0%", 10) + "\r\n";
    EXPECT_NE(printed[1].find("Cash/card report for last 30 days\r\n14/11/2026 - 14/12/2026\r\n"), std::string::npos)
        << printed[1];
    EXPECT_NE(printed[1].find(cash), std::string::npos) << printed[1];
    EXPECT_NE(printed[1].find("All clerks:\r\n" + std::string(40, '*')), std::string::npos) << printed[1];
}

}  // namespace
