/*
 * Builds a fresh store in a temporary folder for each test and points the program's global objects
 * at instances the fixture owns. SetUp makes the globals first, then the data module, the posting
 * object, the money and the sale, and TearDown takes them down in the opposite order. A test adds
 * lines to the sale, lets the posting code run and reads the totals back through tables of its
 * own, so it sees what reached the file. The messages, the training flag and the server state are
 * plain members that the installed callbacks use.
 */
#pragma once
// A store made by mkstore with a data module on it, the global state with its messages
// and bug-log lines caught, the posting object, the sale money and a current sale.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"
#include "TestValues.h"

namespace calctest {

// One row of TRSUM as read back: quantity, amount and tax of today and the year.
struct TRowRead {
    // Stays false when no row matches, and the amounts are then zero. The raw texts are kept
    // beside the values so that a test can check how a number is written in its column.
    bool Found = false;
    std::string Descrip;
    Currency QYes, QYtd, DYes, DWtd, DMtd, DYtd, GstYes, DiscYes;
    std::string QYesRaw, GstYesRaw;
};

class CalcFixture : public ::testing::Test {
public:
    void SetUp() override {
        data = dir.path() + "/data";
        mkstore::TOptions o;
        o.Items = 5;
        mkstore::MakeStore(data, o);
        // The hooks and links are global and outlive a test, so both start from empty values here.
        SaleHooks = TSaleHooks{};
        CalcLinks = TCalcLinks{};
        hub = std::make_unique<TPosGlobals>();
        PosGlobals = hub.get();
        // Messages are stored as caption, colon and text, the form in which tests compare them.
        // Returning true answers the message at once, so nothing waits for a user.
        hub->OnMessageOk = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return true;
        };
        hub->OnBugTrack = [](const std::string& s) { TDM::BugTrack(s); };
        hub->OnSplashMessage = [](const std::string&) {};
        hub->OnYieldFor = [](int) {};
        hub->CommandLineMode = true;
        hub->TerminalID = "004";
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->SetDataPath(data);
        // This number is also part of the totals file's name, TRSUM100.DBF, which the readers
        // below open directly.
        dm->OnGetStoreNumber = [] { return std::string("100"); };
        CalcLinks.StoreNumber = [] { return std::string("100"); };
        CalcLinks.ClerkNumber = [] { return std::string("    7"); };
        CalcLinks.Training = [this] { return training; };
        // With the server down a silent request aborts and any other one raises an error. The
        // counters move after that check, so a failed request uses up no number. The first one
        // given out is 501.
        CalcLinks.NextTransNo = [this](bool Silent) -> std::string {
            if (!serverUp) {
                if (Silent) throw EAbort();
                throw EZelGeneralError("no server");
            }
            ++numbersTaken;
            return PadLeft(std::to_string(nextNumber++), 9);
        };
        calc = std::make_unique<TCalc>();
        Calc = calc.get();
        SaleMoney = std::make_unique<TPosMoney>();
        sale = std::make_unique<TSell>();
        CurrentSale = sale.get();
        // A fixed clock gives the postings the same day and time in every run.
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 14, 5, 30));
    }
    void TearDown() override {
        // SetUp may have stopped before the data module existed, so it is checked before the table
        // is closed.
        if (dm && dm->tTrSum.Active()) dm->tTrSum.Close();
        // The global pointers do not own their objects, so each is cleared before its object is
        // freed and no code run by a destructor can reach a dead one.
        CurrentSale = nullptr;
        sale.reset();
        SaleMoney.reset();
        Calc = nullptr;
        calc.reset();
        DM = nullptr;
        dm.reset();
        PosGlobals = nullptr;
        hub.reset();
        // The callbacks hold this fixture's address and must not remain once it is gone.
        CalcLinks = TCalcLinks{};
        SaleHooks = TSaleHooks{};
        TClock::UseRealClock();
    }

    // Opens tTrSum as a posting does.
    void OpenTotals() {
        // The check comes before the open, as in a posting. A test that leaves the table open is
        // covered by TearDown.
        dm->CheckTrSum("test");
        dm->tTrSum.Open();
    }
    void CloseTotals() { dm->tTrSum.Close(); }

    // A row read with a table of its own (as another terminal would).
    TRowRead Row(const std::string& categ, const std::string& numbr) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TRSUM100.DBF");
        t.SetTranslateASCII(true);
        t.Open();
        TRowRead r;
        // Right-aligns the number in five characters, so "12" becomes three blanks and 12. The min
        // keeps the unsigned subtraction from wrapping round when the text is longer than five.
        const std::string padded = std::string(5 - std::min<size_t>(5, numbr.size()), ' ') + numbr;
        for (t.First(); !t.Eof(); t.Next()) {
            // The number is compared as raw text, so a row stored with other padding counts as not
            // found. The loop goes on after a match in order to report a second row with the same
            // key.
            if (t.FieldByName("CATEG").AsString() != categ || t.FieldByName("NUMBR").RawText() != padded) continue;
            EXPECT_FALSE(r.Found) << "row " << categ << padded << " twice";
            r.Found = true;
            r.Descrip = t.FieldByName("DESCRIP").AsString();
            r.QYes = t.FieldByName("QYES").AsCurrency();
            r.QYtd = t.FieldByName("QYTD").AsCurrency();
            r.DYes = t.FieldByName("DYES").AsCurrency();
            r.DWtd = t.FieldByName("DWTD").AsCurrency();
            r.DMtd = t.FieldByName("DMTD").AsCurrency();
            r.DYtd = t.FieldByName("DYTD").AsCurrency();
            r.GstYes = t.FieldByName("GSTYES").AsCurrency();
            r.DiscYes = t.FieldByName("DISCDYES").AsCurrency();
            r.QYesRaw = std::string(t.FieldByName("QYES").RawText());
            r.GstYesRaw = std::string(t.FieldByName("GSTYES").RawText());
        }
        return r;
    }
    uint32_t TotalRows() {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TRSUM100.DBF");
        t.Open();
        return t.RecordCount();
    }
    // Every numeric column of every row, to show that a failed posting wrote nothing.
    std::string TotalsImage() { return postest::ReadFile(data + "/TRSUM100.DBF"); }

    TSellItem& AddLine(const std::string& code, const char* price, const char* qty, const std::string& time) {
        // Asking for the line after the last one adds it to the sale. The reference returned lets
        // a test change further fields.
        TSellItem& l = sale->Items(sale->ItemCount() + 1);
        l.CODE = code;
        l.DESC = "Item " + code;
        l.PRICE[0] = C(price);
        l.QTY = C(qty);
        // The line total is price times quantity without discount: 2.50 and 2 give 5.00.
        l.LINETOT = C(price) * C(qty);
        l.TIME = time;
        l.CLERK = "    7";
        return l;
    }

    // Declared first and so destroyed last: the folder outlives the objects below that may still
    // have files open in it.
    postest::TTempDir dir;
    std::string data;
    std::unique_ptr<TPosGlobals> hub;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TCalc> calc;
    std::unique_ptr<TSell> sale;
    std::vector<std::string> messages;
    bool training = false;
    bool serverUp = true;
    int nextNumber = 501;
    int numbersTaken = 0;
};

}  // namespace calctest
