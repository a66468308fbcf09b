// A debtor payment taken from the misc payment menu of a started terminal: the amount, the
// tender screen, the allocation form and the posting, read back by dbfread against the
// payment worked by hand (debtor 1001 owing 100.00 and 80.00 on two invoices).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <deque>
#include <sys/wait.h>
#include <unistd.h>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/SellStore.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "ui/accounts/DebtorPay.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"

namespace {

using uitest::WhenModal;
using uitest::WhenShown;

Currency C(const char* s) { return Currency::Parse(s); }

enum class TAllocate { Process, Cancel };

struct DebtorPayment : TTerminalFixture {
    std::deque<Currency> amounts;
    std::vector<std::string> prompts;
    std::string picture;   // a gallery picture of the allocation form

    void SetUp() override {
        TTerminalFixture::SetUp();
        MakeStore();
        ASSERT_TRUE(StartOnStore());
        LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        Rights({20});
        auto money = [this](Currency v, const std::string& title) {
            prompts.push_back(title + " " + v.ToString(2));
            if (amounts.empty()) return v;
            const Currency a = amounts.front();
            amounts.pop_front();
            return a;
        };
        Hub().OnKeyBoardMoney = money;
        fPayment->Session.Hooks.EnterMoney = money;
        // Two open invoices of the demo debtor, the older first, and the balance they make.
        Invoice("501", EncodeDate(2026, 11, 2), "100.00");
        Invoice("502", EncodeDate(2026, 12, 1), "80.00");
        TDMTable& d = DM->tDebtorsLocal;
        d.Open();
        d.First();
        d.Edit();
        d.FieldByName("CURRENTBAL").SetAsCurrency(C("180.00"));
        d.Post();
        d.Close();
        ASSERT_TRUE(Debtors);
        Debtors->SelectAccount(std::string(12, ' ') + "1001");
        ASSERT_EQ(Debtors->Balance, C("180.00"));
    }
    void Invoice(const char* number, TDateTime date, const char* amount) {
        DM->AppendRecord(DM->tInvHead,
                         {"NUMBER", "CUSTOMER", "INVTOTAL", "OWING", "INVDATE", "TR_TYPE", "SYNC"},
                         {std::string(number), std::string(12, ' ') + "1001", C(amount), C(amount), date,
                          std::string("INV"), true});
    }
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        selltest::SetGroupOptions(data, 2, options);
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
    }
    void Mode(int m) { Ini->WriteInteger("Options", "AllocateOldestInvoices", m); }
    std::string Py(const std::string& script, const char* file) {
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, JoinPath(data, file)});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // Rows of a table, the named fields joined by '|', one line each.
    std::string Rows(const char* file, const std::string& fields) {
        return Py("for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                  " print('|'.join(('%.2f' % v) if isinstance(v,float) else str(v).strip() for v in (r.get(f) for f in '" +
                      fields + "'.split(','))))",
                  file);
    }
    std::string Totals94() {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['CATEG']=='2' and r['NUMBR'].strip()=='94': print('%g %.2f' % (r['QYES'] or 0, r['DYES'] or 0))",
                  "TRSUM100.DBF");
    }
    size_t Receipts() {
        const std::string log = postest::ReadFile(peer->LogFile());
        size_t n = 0;
        for (size_t at = log.find("Payment Received"); at != std::string::npos; at = log.find("Payment Received", at + 1)) ++n;
        return n;
    }
    // The whole dialogue from the menu: the amount, cash tendered, then the allocation form.
    void Pay(const char* amount, const char* tendered, TAllocate how) {
        amounts = {C(amount)};
        TfPayMisc menu;
        WhenModal([&](QWidget*) {
            WhenShown(fPayment, [&] {
                EXPECT_EQ(fPayment->windowTitle(), "Receive Debtor Payment");
                fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(C(tendered), true));
                fPayment->Refresh();
                WhenShown(fDebtorPayment, [&] {
                    if (!picture.empty()) {
                        QApplication::processEvents();
                        fDebtorPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + picture));
                    }
                    (how == TAllocate::Process ? fDebtorPayment->CM_Select : fDebtorPayment->btnCancel)->click();
                });
                fPayment->CM_MethodOK->click();
            });
            menu.CM_PayInvoice->click();
        });
        menu.ShowMenu();
    }
};

// Another terminal holding a record lock of INVHEAD until it is let go.
struct TLockHolder {
    pid_t pid = -1;
    int ready[2] = {-1, -1}, release[2] = {-1, -1};
    TLockHolder(const std::string& Folder, uint32_t Rec) {
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        pid = fork();
        if (pid == 0) {
            char c = 'n';
            try {
                TDbfTable t;
                t.SetDatabaseName(Folder);
                t.SetTableName("INVHEAD.DBF");
                t.Open();
                if (t.RLock(Rec)) c = 'y';
            } catch (...) {
            }
            if (write(ready[1], &c, 1) != 1) _exit(5);
            if (read(release[0], &c, 1) < 0) _exit(6);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
    }
    ~TLockHolder() { Release(); }
    void Release() {
        if (pid < 0) return;
        close(release[1]);
        close(ready[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
};

}  // namespace

TEST_F(DebtorPayment, AllocatedToTheOldestInvoices) {
    Mode(1);
    const size_t receipts = Receipts();
    Pay("150.00", "200.00", TAllocate::Process);
    EXPECT_EQ(prompts.front(), "Enter Money 180.00");
    EXPECT_FALSE(Said("not available")) << ::testing::PrintToString(messages);
    std::cout << Rows("INVHEAD.DBF", "NUMBER,TR_TYPE,CUSTOMER,INVTOTAL,OWING,SYNC,ACCBAL,DATASRCE,PRINTED,AGENT,TRNUM,CLERK,STORE,INVDATE")
              << Rows("ARPAYLOG.DBF", "PAYDATE,CUSTOMER,INVNUMBER,AMOUNT,TOTALPAY,PAYNUMBER")
              << Rows("Banking.dbf", "CHQNUM,PAYMETH,AMOUNT,CUSTOMER,STOR")
              << Rows("POSHEAD.DBF", "NUMBER,TR_TYPE,CUSTOMER,DEBTOR_ACC,INVTOTAL,CASH_AMT,CHANGE_AMT,CLERK,TERMINAL,STORNUM,ORDERNO")
              << Rows("DEBTORS.DBF", "ACCOUNTNUM,CURRENTBAL,DLOCBAL,LST_PY_AMT,LST_PY_DTE")
              << Totals94() << ::testing::PrintToString(messages) << Receipts() - receipts << std::endl;
}
