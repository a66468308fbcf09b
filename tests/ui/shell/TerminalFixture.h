#pragma once
// A terminal started in-process the way posclient starts it: a store written by mkstore,
// the store-server peer on loopback, "Server.INI" and the terminal settings pointing at
// both. Message boxes of the start menu are caught once the start-up has run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScreenTestGuard.h"
#include "StorePeerProcess.h"
#include "TestSupport.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "ui/controls/GradBtn.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/StartClient.h"
#include "ui/shell/Welcome.h"

struct TTerminalFixture : ::testing::Test {
    postest::TTempDir dir;
    std::string data;
    std::unique_ptr<postest::TStorePeerProcess> peer;
    std::unique_ptr<TTerminal> terminal;
    std::vector<std::string> messages;   // "caption: text"
    std::vector<std::string> codes;      // answers to the clerk prompt, in order
    bool yesNoAnswer = true;
    int connectRetries = 0;   // "Try again?" asked with the server away
    std::vector<std::string> peerArgs;   // more of the peer's command line (--data ...)
    mkstore::TOptions storeOptions;      // how MakeStore writes the store

    void SetUp() override {
        data = dir.path() + "/store";
        ResetApplicationTerminated();
    }
    void TearDown() override {
        // Answers still queued reach into the test's locals and screens: gone before they are.
        uitest::CancelPendingAnswers();
        terminal.reset();
        peer.reset();
        // The discount keys and custom tenders load once from the store they first met:
        // the next test's store loads its own.
        *DiscountKeys = TPosDiscounts();
        *CustomTenders = TPosCustomTenders();
        // A test whose terminal was ended (Cancel on the connect question) leaves the
        // process marked as ending, and Qt refusing every new event loop (modal boxes
        // would return at once) until the application's own loop has run: the next test
        // starts a live one.
        if (ApplicationTerminated()) {
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
            ResetApplicationTerminated();
        }
    }

    // The store, and the terminal's own settings (its number and store).
    void MakeStore(const std::string& termId = "001", const std::string& store = "100") {
        mkstore::MakeStore(data, storeOptions);
        mkstore::CopyReportTemplates(TerminalDir());
        TLIni settings;
        settings.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        settings.WriteString("Store", "TermID", termId);
        settings.WriteString("Store", "Number", store);
        // No pole display on the machine's first serial port unless a test plays one.
        settings.WriteString("Rear Display", "Port", "None");
    }
    void StartPeer() {
        std::filesystem::create_directories(dir.path() + "/peer");
        peer = std::make_unique<postest::TStorePeerProcess>(dir.path() + "/peer", peerArgs);
    }
    void WriteServerIni(const std::string& server, int port) {
        std::string text = "[Store]\r\n";
        if (!server.empty()) text += "Server=" + server + "\r\n";
        text += "ServerPort=" + std::to_string(port) + "\r\nShopServerPort=" + std::to_string(port) + "\r\n";
        postest::WriteFile(JoinPath(TerminalDir(), "Server.INI"), text);
    }
    // A whole terminal on a fresh store and peer.
    bool StartTerminal(const std::string& termId = "001") {
        MakeStore(termId);
        return StartOnStore();
    }
    // A whole terminal on the store already made, with a fresh peer.
    bool StartOnStore() {
        StartPeer();
        WriteServerIni("127.0.0.1", peer->Port());
        terminal = std::make_unique<TTerminal>();
        TStartOptions o;
        o.ConnectWindowMs = 300;
        const bool ok = terminal->Start(o);
        if (ok && !terminal->Ended) {
            CatchMessages();
            // The wiring: the receipt printer of the print form reaches the business layer.
            EXPECT_NE(Hub().GetPosPrinter(), nullptr);
        }
        return ok;
    }
    TfWelcome& Welcome() { return *terminal->Welcome; }
    TPosGlobals& Hub() { return terminal->Welcome->PosGlobals; }

    void CatchMessages() {
        Hub().OnMessageOk = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return true;
        };
        Hub().OnMessageYesNo = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            // With the store server away the link asks again as long as the clerk says yes:
            // this clerk tries three times, then gives up.
            if (t == "Failed to connect to server. Try again?") return yesNoAnswer && ++connectRetries % 4 != 0;
            return yesNoAnswer;
        };
        Hub().OnKeyBoardClerkNumber = [this](const std::string&, bool, const std::string&) {
            if (codes.empty()) return std::string();
            std::string c = codes.front();
            codes.erase(codes.begin());
            return c;
        };
    }
    // The start menu's Utilities list, and a click on its row Caption (scrolled to, as a
    // person does: some rows sit below the list's fold).
    void ClickUtility(const QString& Caption, const std::function<void(TfBigMenu&)>& Shown = {}) {
        QTest::mouseClick(Welcome().CM_utilities, Qt::LeftButton, {}, Welcome().CM_utilities->rect().center());
        TfBigMenu& menu = *Welcome().BigMenu;
        ASSERT_TRUE(menu.isVisible());
        if (Shown) Shown(menu);
        for (int i = 0; i < menu.MenuList->count(); ++i)
            if (menu.MenuList->item(i)->text().remove('&') == Caption) {
                QListWidgetItem* it = menu.MenuList->item(i);
                menu.MenuList->scrollToItem(it);
                QTest::mouseClick(menu.MenuList->viewport(), Qt::LeftButton, {}, menu.MenuList->visualItemRect(it).center());
                return;
            }
        ADD_FAILURE() << "no row " << Caption.toStdString();
    }
    bool Said(const std::string& part) const {
        for (const auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};
