#pragma once
// The sales screen of a whole terminal started in-process (mkstore store, store-server
// peer on loopback, the program's wiring), opened from the start menu with a clerk signed
// on, driven by key presses through the application's key hook. The tender screen's
// result is scripted through the screen's payment seam unless a test uses the real one;
// the receipt printer records.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <deque>
#include <functional>
#include <map>
#include <sstream>

#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "ui/sale/Main.h"
#include "ui/shell/BigMenu.h"
#include "ui/services/AnsiText.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "TestValues.h"

namespace saletest {

// The sales screen active again after a form over it closed, its sell grid taking the keys.
// Keys or a scan sent before that go to the closing form and are lost, so callers check it.
inline bool BackToSalesScreen() {
    fMain->activateWindow();
    if (!uitest::WaitFor([] { return QApplication::activeWindow() == fMain && !QApplication::activeModalWidget(); }))
        return false;
    fMain->FocusSellGrid();
    fMain->ID_Sell->setFocus();
    return uitest::WaitFor([] { return QApplication::focusWidget() == fMain->ID_Sell; });
}

// The touch menu on screen, and its rows.
inline TfBigMenu* ShownBigMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TfBigMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
}
inline std::vector<std::string> BigMenuRows(TfBigMenu* m) {
    std::vector<std::string> rows;
    for (int i = 0; i < m->MenuList->count(); ++i) rows.push_back(m->MenuList->item(i)->text().toStdString());
    return rows;
}

// The receipt printer as the sales screen reaches it: it records what it was asked.
class TRecordingPrinter : public TPosPrinter {
public:
    std::vector<std::string> Steps;   // "drawer", "print <trans> x<copies>"
    std::vector<std::string> Kitchen; // "<code> x<quantity>" of each line sent to the kitchen
    std::function<void()> OnDrawer;
    void AddToJournal(const std::string&) override {}
    bool ReprintLastReceipt() override {
        Steps.push_back("reprint");
        return true;
    }
    int GetPrinterList(std::vector<std::string>*, bool) override { return 0; }
    void PrintSale(const std::string& TransNum, int, int Copies, int) override {
        Steps.push_back("print " + TransNum + " x" + std::to_string(Copies));
    }
    void PrintEventDocket(TEventDocketKind, const std::string&, bool, const TEventDocketDetails&, Currency,
                          const std::string&) override {}
    bool PrintKitchenOrder(TSell& Sale, bool) override {
        for (int i = 1; i <= Sale.ItemCount(); ++i)
            Kitchen.push_back(Sale.Line(i).CODE + " x" + Sale.Line(i).QTY.ToString(0));
        return false;
    }
    void OpenDrawer() override {
        Steps.push_back("drawer");
        if (OnDrawer) OnDrawer();
    }
};

struct TSalesScreen : TTerminalFixture {
    TRecordingPrinter printer;
    int badBeeps = 0;
    std::deque<int> payResults;               // scripted tender screen results
    std::vector<bool> payCalls;               // AllowSplit of each call
    Currency tendered;                        // cash the scripted tender takes on 0

    void SetUp() override { TTerminalFixture::SetUp(); }
    // The terminal's settings live in the process's terminal folder: what a test changed
    // there goes back to its default for the next test.
    void TearDown() override {
        if (terminal && LIni) {
            LIni->WriteBoolSetting(8, false);
            LIni->WriteInteger("Store", "PLUNotFound", 0);
            LIni->WriteBool("Store", "CashDrawer", false);
        }
        TTerminalFixture::TearDown();
    }

    // A terminal with the sales screen open and clerk 2 (Sam) signed on.
    // The tender screen's result is scripted unless the real one is wanted.
    // BeforeStart runs on the store made, before the terminal starts.
    void Open(bool withPrinter = true, bool scriptedTender = true, const std::function<void()>& BeforeStart = nullptr) {
        MakeStore();
        if (BeforeStart) BeforeStart();
        ASSERT_TRUE(StartOnStore()) << terminal->Failure;
        InstallKeyRouter();
        yesNoAnswer = false;
        Hub().OnBadBeep = [this] { ++badBeeps; };
        if (withPrinter) Welcome().Links.GetPosPrinter = [this]() -> TPosPrinter* { return &printer; };
        if (scriptedTender) fMain->PaySale = [this](bool allowSplit) {
            payCalls.push_back(allowSplit);
            const int r = payResults.empty() ? 1 : payResults.front();
            if (!payResults.empty()) payResults.pop_front();
            if (r == 0) SaleMoney->SetCashAmt(tendered);
            return r;
        };
        codes = {"2"};
        Welcome().CM_MainClick();
        ASSERT_TRUE(uitest::WaitFor([] { return fMain->StartMessages == 1; }));
        ASSERT_TRUE(uitest::WaitFor([] { return Clerk && Clerk->ClerkNumber() == "2"; }));
        ASSERT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
    }

    // Gives the staff group (clerk 2's) exactly these option rights.
    void StaffRights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        TDbfTable t;
        t.SetTableName(ResolveFileName(data, "CLERKGRP.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("NUMBER").AsString().find('2') != std::string::npos) {
                t.Edit();
                t.FieldByName("OPTIONS").SetAsString(options);
                t.Post();
            }
        t.Close();
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
    }

    // Refund mode, switched on by the manager (clerk 1) signed on with F3.
    void RefundMode() {
        codes = {"1"};
        Press(Qt::Key_F3);
        ASSERT_EQ(Clerk->ClerkNumber(), "1");
        codes = std::vector<std::string>(5, "1");
        Press(Qt::Key_F8);
        ASSERT_TRUE(Hub().Refund());
    }
    // Item records changed in the store's item table: code -> (field, value) pairs.
    void SetItems(const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& Changes) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const auto change = Changes.find(std::string(dbfvalue::Trim(t.FieldByName("PLU_NUM").AsString())));
            if (change == Changes.end()) continue;
            t.Edit();
            for (const auto& [field, value] : change->second) t.FieldByName(field).SetAsString(value);
            t.Post();
        }
        t.Close();
    }

    // A request line sent to the peer as the terminal sends it; the reply lines, each
    // ended by a line feed.
    std::string Request(std::initializer_list<std::string_view> fields) {
        TRxTx r;
        r.AddTxFields(fields);
        Hub().SendQuery(r, 3);
        std::string out;
        for (const auto& l : r.Rx) out += l + "\n";
        return out;
    }
    // The peer's count-down of an item, "" when it has none.
    std::string Left(const std::string& Code) {
        const std::string reply = Request({"STORE", "100", "COUNTDOWN", "SUMMARY"});
        std::istringstream in(reply);
        for (std::string l; std::getline(in, l);) {
            const auto f = ZelProtocol::SplitFields(l);
            if (f.size() >= 3 && f[0] == Code) return f[2];
        }
        return "";
    }
    // Every request the peer received.
    std::string Requests() { return postest::ReadFile(peer->LogFile()); }

    // One key press as the keyboard sends it: to the focused widget, through the hook.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : fMain;
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
    }
    void Type(const std::string& text) {
        for (char c : text) Press(c >= 'a' && c <= 'z' ? c - 32 : c, Qt::NoModifier, QString(QChar(c)));
    }
    void Enter() { Press(Qt::Key_Return); }
    void Sell(const std::string& code) {
        Type(code);
        Enter();
    }

    // The sales screen with the touch menu drawn where it shows, into the gallery.
    void Picture(const std::string& Name) {
        QImage img = fMain->grab().toImage();
        if (TfBigMenu* m = ShownBigMenu()) {
            QPainter p(&img);
            p.drawPixmap(fMain->mapFromGlobal(m->pos()), m->grab());
        }
        EXPECT_TRUE(img.save(QString::fromStdString(postest::GalleryDir() + "/" + Name)));
    }
    TSellGrid& Grid() { return *fMain->ID_Sell; }
    TSell& Sale() { return *CurrentSale; }
    std::string Cell(int col, int row) { return Grid().Cell(col, row); }
    std::string Message() { return QToAnsi(fMain->pMessage->text()); }
    std::string Total() { return QToAnsi(fMain->ID_Total->text()); }
    // Each line as "code qty @unit =total;".
    std::string SaleLines() {
        std::string s;
        for (int i = 1; i <= Sale().ItemCount(); ++i) {
            TSellItem& l = Sale().Line(i);
            s += SaleTrim(l.CODE) + " " + l.QTY.ToString(2) + " @" + l.UnitPrice().ToString(3) + " =" + l.LINETOT.ToString(2) + ";";
        }
        return s;
    }
    std::vector<std::string> Descriptions() {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale().ItemCount(); ++i) out.push_back(Sale().Line(i).DESC);
        return out;
    }
};

}  // namespace saletest
