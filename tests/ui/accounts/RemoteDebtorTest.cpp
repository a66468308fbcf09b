// The remote debtor look-up through the program's SelectDebtor, with fsserver as the
// frequent-shopper server: what an entry finds there, the merge into the local DEBTORS
// (read back by python3-dbfread), the list of several, and the local page when the
// server cannot answer.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/accounts/Debtors.h"
#include "ui/accounts/RemoteDebtor.h"
#include "ui/accounts/RemoteDebtorTerminal.h"
#include "ui/shell/UiDriver.h"

namespace {

using uitest::WhenShown;

template <class T>
QWidget* OnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible()) return w;
    return nullptr;
}

std::string Pad(const std::string& account) { return std::string(16 - account.size(), ' ') + account; }

struct RemoteDebtorLookUp : shoppertest::TShopperServerTerminal {
    void SetUp() override {
        TShopperServerTerminal::SetUp();
        MakeStore();
        // the server: 1001 "Acme Pty Ltd" at 42.00, 1002 and 1003 "Debtor 100n", and
        // accounts that a loose comparison with "1001" would take
        mkstore::MakeFsServerFolder(fsDir, 3);
        ServerDebtor("100", "Hundred");
        ServerDebtor("10011", "Ten Oh Eleven");
        ServerDebtor("", "Nobody");
        ServerDebtor("Q7", "Say \"Hi\" Traders");
        SetServer("1001", "CURRENTBAL", "42.00");
        ASSERT_TRUE(accountstest::StartRemoteDebtors(*this));
        // this terminal still owes the server 7.50 of 1001, under an old trade name
        TDMTable& d = DM->tDebtorsLocal;
        d.Open();
        ASSERT_TRUE(NtxFindKey(d, Pad("1001"), true));
        d.Edit();
        d.FieldByName("DLOCBAL").SetAsCurrency(Currency::Parse("7.50"));
        d.FieldByName("TNAME").SetAsString("Old Name");
        d.Post();
        d.Close();
        ASSERT_TRUE(Debtors && SelectDebtor);
        Debtors->SelectAccount("");
    }
    std::unique_ptr<TDbfTable> ServerTable() {
        auto t = std::make_unique<TDbfTable>();
        t->SetDatabaseName(fsDir);
        t->SetTableName("DEBTORS.DBF");
        t->Open();
        if (std::filesystem::exists(JoinPath(fsDir, "ACCTNUM.NTX"))) NtxOpenIndex(*t, "ACCTNUM.NTX");
        return t;
    }
    void ServerDebtor(const std::string& account, const std::string& trade) {
        auto t = ServerTable();
        t->Append();
        t->FieldByName("ACCOUNTNUM").SetAsString(account.empty() ? std::string() : Pad(account));
        t->FieldByName("SHRTNAME").SetAsString("S" + account);
        t->FieldByName("TNAME").SetAsString(trade);
        t->FieldByName("CURRENTBAL").SetAsString("0");
        t->FieldByName("DLOCBAL").SetAsString("0");
        t->Post();
        t->Close();
    }
    void SetServer(const std::string& account, const char* field, const char* value) {
        auto t = ServerTable();
        for (t->First(); !t->Eof(); t->Next())
            if (zeldata::TrimText(t->FieldByName("ACCOUNTNUM").AsString()) == account) {
                t->Edit();
                t->FieldByName(field).SetAsString(value);
                t->Post();
            }
        t->Close();
    }
    // The local DEBTORS rows: the account as stored (quoted), then the named fields.
    std::string Local(const std::string& fields) {
        auto run = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import dbfread,sys\n"
             "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
             " print('|'.join([repr(r['ACCOUNTNUM'])]+[('%.2f' % v) if isinstance(v,float) else str(v).strip()"
             " for v in (r[f] for f in sys.argv[2].split(','))]))",
             JoinPath(data, "DEBTORS.DBF"), fields});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // The look-up with Entry typed; then Then runs on the form (still open, or null).
    void LookUp(const std::string& Entry, std::function<void(TfRemoteDebtor*)> Then = {}) {
        WhenShown(OnScreen<TfRemoteDebtor>, [Entry, Then](QWidget* w) {
            auto* f = static_cast<TfRemoteDebtor*>(w);
            f->ID_ScanAccount->setText(QString::fromLatin1(Entry.c_str()));
            f->CM_ScanSelect->click();
            if (Then) Then(f->isVisible() ? f : nullptr);
        });
        SelectDebtor(true);
    }
};

}  // namespace

// One debtor found: chosen without the list, copied into DEBTORS from the server's record
// but for what this terminal has not sent yet; an account is matched whole, and the
// typed text is only ever a literal.
TEST_F(RemoteDebtorLookUp, OneFoundIsChosenAndMerged) {
    struct TCase {
        const char* typed;
        const char* account;   // chosen, trimmed
    };
    for (const TCase& c : {TCase{"?acme", "1001"}, TCase{"?pTy L", "1001"}, TCase{" 1001 ", "1001"},
                           TCase{"100", "100"}, TCase{"10011", "10011"}, TCase{"?say \"hi", "Q7"}, TCase{"q7", "Q7"}}) {
        SCOPED_TRACE(c.typed);
        Debtors->SelectAccount("");
        WhenShown(OnScreen<TfRemoteDebtors>, [](QWidget* w) {
            ADD_FAILURE() << "the list was shown";
            static_cast<TfRemoteDebtors*>(w)->CM_Cancel->click();
        });
        WhenShown(OnScreen<TfDebtors>, [](QWidget* w) {
            ADD_FAILURE() << "the local page was shown";
            static_cast<TfDebtors*>(w)->CM_Done->click();
        });
        LookUp(c.typed, [](TfRemoteDebtor* still) { EXPECT_EQ(still, nullptr); });
        EXPECT_EQ(zeldata::TrimText(Debtors->AccountNum), c.account);
        uitest::CancelPendingAnswers();
    }
    EXPECT_EQ(Debtors->Balance, Currency::Parse("0.00"));   // Q7
    Debtors->SelectAccount(Pad("1001"));
    EXPECT_EQ(Debtors->Balance, Currency::Parse("49.50"));   // the server's 42.00 and the 7.50 unsent
    EXPECT_EQ(Local("TNAME,CURRENTBAL,DLOCBAL"),
              "'            1001'|Acme Pty Ltd|42.00|7.50\n"
              "'             100'|Hundred|0.00|0.00\n"
              "'           10011'|Ten Oh Eleven|0.00|0.00\n"
              "'              Q7'|Say \"Hi\" Traders|0.00|0.00\n");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// Nothing found: the form says so and stays; Cancel leaves without the local page.
TEST_F(RemoteDebtorLookUp, NothingFoundStaysOpen) {
    const std::string before = Local("TNAME");
    WhenShown(OnScreen<TfDebtors>, [](QWidget* w) {
        ADD_FAILURE() << "the local page was shown";
        static_cast<TfDebtors*>(w)->CM_Done->click();
    });
    WhenShown(OnScreen<TfRemoteDebtor>, [](QWidget* w) {
        auto* f = static_cast<TfRemoteDebtor*>(w);
        EXPECT_FALSE(f->lblNotFound->isVisible());
        for (const char* typed : {"999", "", "1001\" .OR. \"X", "?zzz", "10O1"}) {
            SCOPED_TRACE(typed);
            f->ID_ScanAccount->setText(typed);
            f->CM_ScanSelect->click();
            EXPECT_TRUE(f->isVisible());
            EXPECT_TRUE(f->lblNotFound->isVisible());
        }
        QApplication::processEvents();
        f->grab().save(QString::fromStdString(postest::GalleryDir() + "/debtor-remote-lookup.png"));
        f->CM_ScanCacel->click();
    });
    SelectDebtor(true);
    EXPECT_TRUE(Debtors->AccountNum.empty());
    EXPECT_EQ(Local("TNAME"), before);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// Several found: the list; Cancel there chooses nothing and the look-up stays, Select
// takes the chosen row.
TEST_F(RemoteDebtorLookUp, SeveralFoundAreListed) {
    int lists = 0;
    WhenShown(OnScreen<TfRemoteDebtor>, [&](QWidget* w) {
        auto* f = static_cast<TfRemoteDebtor*>(w);
        f->ID_ScanAccount->setText("?DEBTOR");
        WhenShown(OnScreen<TfRemoteDebtors>, [&](QWidget* l) {
            auto* list = static_cast<TfRemoteDebtors*>(l);
            ++lists;
            ASSERT_EQ(list->Grid->rowCount(), 2);
            EXPECT_EQ(list->Grid->item(0, 0)->text() + "/" + list->Grid->item(1, 1)->text(), "1002/Debtor 1003");
            list->CM_Cancel->click();
        });
        f->CM_ScanSelect->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(Debtors->AccountNum.empty());
        WhenShown(OnScreen<TfRemoteDebtors>, [&](QWidget* l) {
            auto* list = static_cast<TfRemoteDebtors*>(l);
            ++lists;
            list->Grid->selectRow(1);
            QApplication::processEvents();
            list->grab().save(QString::fromStdString(postest::GalleryDir() + "/debtor-remote.png"));
            list->CM_Select->click();
        });
        f->CM_ScanSelect->click();
    });
    SelectDebtor(false);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(Debtors->AccountNum, Pad("1003"));
    EXPECT_EQ(Debtors->TradeName.substr(0, 11), "Debtor 1003");
}

// The server gone: the look-up gives way to the local page.
TEST_F(RemoteDebtorLookUp, ServerDownFallsBackToTheLocalPage) {
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    WhenShown(OnScreen<TfDebtors>, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Select->click(); });
    LookUp("1001");
    EXPECT_EQ(Debtors->AccountNum, Pad("1001"));
    EXPECT_EQ(Local("TNAME,DLOCBAL").substr(0, 36), "'            1001'|Old Name|7.50\n");
}

namespace {

// In the shopper server's place on its ports: a program that keeps the link's connection
// and closes every exchange unanswered, until destroyed.
class TClosingServer {
public:
    explicit TClosingServer(int Port) {
        const char* script =
            "import select,socket,sys\n"
            "p=int(sys.argv[1]);ls=[]\n"
            "for port in (p,p+1):\n"
            " s=socket.socket();s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
            " s.bind(('127.0.0.1',port));s.listen(8);ls.append(s)\n"
            "sys.stdout.write('y');sys.stdout.flush();held=[]\n"
            "while True:\n"
            " for s in select.select(ls,[],[])[0]:\n"
            "  c=s.accept()[0]\n"
            "  (held.append(c) if s is ls[0] else c.close())\n";
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const std::string port = std::to_string(Port);
        FPid = fork();
        if (FPid == 0) {
            close(ready[0]);
            dup2(ready[1], 1);
            execl("/usr/bin/python3", "python3", "-c", script, port.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char c = 0;
        Ready = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~TClosingServer() {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    TClosingServer(const TClosingServer&) = delete;
    TClosingServer& operator=(const TClosingServer&) = delete;
    bool Ready = false;

private:
    pid_t FPid = -1;
};

}  // namespace

// The link's socket failing under the exchange cancels the look-up: no local page,
// nothing merged, no debtor.
TEST_F(RemoteDebtorLookUp, ASocketErrorCancels) {
    const std::string before = Local("TNAME,CURRENTBAL,DLOCBAL");
    fs->Kill();
    ASSERT_TRUE(WaitConnected(false));
    TClosingServer closing(fs->Port());
    ASSERT_TRUE(closing.Ready);
    ASSERT_TRUE(WaitConnected());
    bool closed = false;
    WhenShown(OnScreen<TfDebtors>, [](QWidget* w) {
        ADD_FAILURE() << "the local page was shown";
        static_cast<TfDebtors*>(w)->CM_Done->click();
    });
    LookUp("1001", [&](TfRemoteDebtor* still) { closed = still == nullptr; });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Debtors->AccountNum.empty());
    EXPECT_EQ(Local("TNAME,CURRENTBAL,DLOCBAL"), before);
}
