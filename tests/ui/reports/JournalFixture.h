#pragma once
// A terminal started through the program's wiring with its sales screen open, whose sales
// are rung on that screen and paid through the screen's payment seam (the scripted tenders
// below, or the program's tender screen for a refund); the journal viewer opened from the
// manager menu.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>

#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "ui/reports/Journal.h"
#include "ui/sale/SalesScreenFixture.h"
#include "ui/tender/Payment.h"

namespace journaltest {

using namespace saletest;

struct TJournalTerminal : TSalesScreen {
    // The tenders the scripted tender screen takes for the next sale.
    Currency cash, card1;
    std::function<void()> beforeTotal;   // runs once on the next sale rung, before its total

    std::function<int(bool)> tenderScreen;   // the program's own

    // RealPrinter: the program's own receipt printer instead of the recording one.
    void OpenTerminal(bool RealPrinter = false) {
        Open(!RealPrinter, false);
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        tenderScreen = fMain->PaySale;
        Cards->Items(1).SetName("Visa");   // a card a move can reach
        fMain->PaySale = [this](bool) {
            SaleMoney->SetCashAmt(cash);
            SaleMoney->SetCardAmount(1, card1);
            return 0;
        };
    }
    void TearDown() override {
        TClock::UseRealClock();
        if (Cards) Cards->Items(1).SetName("");
        TSalesScreen::TearDown();
    }
    // One sale of the codes ("refund" presses the refund key), paid as given; its
    // transaction number.
    std::string Ring(const std::vector<std::string>& Codes, const char* Cash, const char* Card1 = "0") {
        // the keys go to the sale grid once the sales screen is active again
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
        // the clerk signs off with each sale: Sam signs on for the next
        if (Clerk->ClerkNumber().empty()) Clerk->SignOn("2");
        const std::string before = LastNumber();
        for (const std::string& c : Codes) {
            if (c == "refund") fMain->FunctionKeyPress(8);   // the refund key
            else Sell(c);
        }
        cash = C(Cash);
        card1 = C(Card1);
        EXPECT_GT(Sale().ItemCount(), 0) << Message();
        if (beforeTotal) beforeTotal();
        beforeTotal = nullptr;
        Press(Qt::Key_F12);
        EXPECT_TRUE(uitest::WaitFor([&] { return LastNumber() != before; })) << Message();
        std::erase(messages, std::string("VIP: Is this a VIP customer?"));
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        return LastNumber();
    }
    // Two part payments taken on the next sale, at 10:00 and 10:05.
    void TakePartPayments() {
        for (const auto& [time, amount] : {std::pair{"1000", "2.00"}, std::pair{"1005", "1.50"}}) {
            TIPartPay& p = Sale().AddPartPay();
            p.TIME = time;
            p.CLERK = "2";
            p.DESC = "Cash";
            p.Amount = C(amount);
        }
    }
    // A refund of one Flat White rung by the manager with the refund key and paid out in
    // cash on the program's tender screen; its transaction number.
    std::string RingRefund() {
        Clerk->SignOn("1");
        codes = {"1", "1", "1"};
        auto scripted = fMain->PaySale;
        fMain->PaySale = tenderScreen;
        uitest::WhenModal([](QWidget*) {
            if (auto* ok = fPayment->findChild<QPushButton*>("CM_MethodOK")) ok->click();
            if (fPayment->isVisible()) fPayment->findChild<QPushButton*>("CM_MethodCancel")->click();
        });
        const std::string number = Ring({"refund", "1"}, "0");
        fMain->PaySale = scripted;
        return number;
    }
    // The NUMBER of the journal's last record, as dbfread reads it.
    std::string LastNumber() {
        const auto r = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import sys\nfrom dbfread import DBF\nn=''\nfor r in DBF(sys.argv[1]+'/POSHEAD.DBF'): n=r['NUMBER']\nprint(n)",
             data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out.substr(0, r.out.find('\n'));
    }
    // The viewer opened from the manager menu; Steps runs on it, then it is closed.
    void WithJournal(const std::function<void(TfJournalView*)>& Steps) {
        bool seen = false;
        uitest::WhenModal([&](QWidget* w) {
            auto* f = qobject_cast<TfJournalView*>(w);
            if (f) {
                seen = true;
                Steps(f);
            }
            w->close();
        });
        OpenFromManagerMenu();
        EXPECT_TRUE(seen);
    }
    // "Electronic Journal" chosen in the manager menu (function 1).
    void OpenFromManagerMenu() {
        fMain->FunctionKeyPress(1);
        ChooseMenuRow("Electronic Journal");
    }
    // The row of that caption chosen in the touch menu on screen.
    static void ChooseMenuRow(const std::string& Caption) {
        TfBigMenu* menu = ShownBigMenu();
        ASSERT_NE(menu, nullptr);
        const std::vector<std::string> rows = BigMenuRows(menu);
        const auto item = std::find(rows.begin(), rows.end(), Caption);
        ASSERT_NE(item, rows.end()) << Caption;
        menu->ChooseRow(static_cast<int>(item - rows.begin()));
    }
    static std::string Shown(QTableView* g, int Row, int Col) {
        return g->model()->index(Row, Col).data().toString().toStdString();
    }
    static int RowCount(TfJournalView* f) { return f->DBGrid1->model()->rowCount(); }
    static int CurrentRow(TfJournalView* f) {
        const auto rows = f->DBGrid1->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    static void Choose(QListWidget* l, int Type) {
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->data(Qt::UserRole).toInt() == Type) l->setCurrentRow(i);
    }
    void Move(TfJournalView* f, int From, int To, const std::string& Amount) {
        Choose(f->ID_MoveFrom, From);
        Choose(f->ID_MoveTo, To);
        f->ID_MoveAmt->setText(QString::fromStdString(Amount));
        f->CM_Move->click();
    }
    void Picture(QWidget* w, const std::string& Name) {
        EXPECT_TRUE(w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + Name)));
    }
    // The viewer standing on the record of Number.
    static void GoTo(TfJournalView* f, const std::string& Number) {
        f->cbFilter->setCurrentIndex(0);
        f->eSaleNum->setText(QString::fromStdString(CalcTrim(Number)));
        f->btnJumpNum->click();
    }
};

}  // namespace journaltest
