/*
 * Gives each test a store and wires the program's global pointers and link functions to members of
 * the fixture. Many links read those members when called, so a test steers the posting code by
 * assigning to Training, Settings or the shopper fields after SetUp. A test can add lines with
 * Line, pay with PayCash, run the posting, and then read the files back through Totals, QD or
 * Count, which open their own tables. Since the globals point into the fixture, TearDown has to
 * clear them before its members go.
 */
#pragma once
// A store made by mkstore with a data module on it, the global state, the sale and its
// money, the earlier-version sale, a posting object and a recording printer: what the
// finalisation tests post into. Transaction numbers count up from 1001.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bpl/sale/SaleTestSupport.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/data/ZelData.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfAliases.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"

// Prints nothing: sales and event dockets are kept as short texts, such as "1001x2" for two copies
// of 1001, and the other calls do no work, giving false or 0 where they return a value. Fault
// affects PrintSale alone.
class TRecordingPrinter : public TPosPrinter {
public:
    void AddToJournal(const std::string&) override {}
    bool ReprintLastReceipt() override { return false; }
    void OpenDrawer() override {}
    int GetPrinterList(std::vector<std::string>*, bool) override { return 0; }
    void PrintSale(const std::string& TransNum, int, int Copies, int) override {
        // Thrown before the sale is recorded, so a failed print leaves no entry in Printed. Fault
        // stays set until the test empties it.
        if (!Fault.empty()) throw EZelGeneralError(Fault);
        Printed.push_back(TransNum + "x" + std::to_string(Copies));
    }
    std::string Fault;   // the printer's error, thrown while set
    void PrintEventDocket(TEventDocketKind Kind, const std::string&, bool, const TEventDocketDetails&, Currency Amount,
                          const std::string&) override {
        // The kind is stored as its number, so a new order of the TEventDocketKind values would
        // change the expected texts.
        Dockets.push_back(std::to_string(static_cast<int>(Kind)) + ":" + Amount.ToString(2));
    }
    bool PrintKitchenOrder(TSell&, bool) override { return false; }
    std::vector<std::string> Printed, Dockets;
};

// Every column of one running-totals row, as text.
using TRow = std::map<std::string, std::string>;

class CalcStoreTest : public SaleTest {
public:
    void SetUp() override {
        SaleTest::SetUp();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 14, 5));
        DataDir = Dir.path() + "/data";
        // The child works on the store named in the variable, so it must not make a new one and
        // has to point the aliases there itself.
        if (const char* store = std::getenv("POS_TEST_POST_STORE")) {   // a child of PostCrashTest
            DataDir = store;
            auto& aliases = TDbfAliases::Instance();
            aliases.SetFileName(TDbfAliases::DefaultFileName());
            aliases.Write("POSPATH", DataDir + "/");
            aliases.Write("DEBTORSPATH", DataDir + "/");
        } else {
            mkstore::MakeStore(DataDir, {});
        }
        Globals->CommandLineMode = true;
        Globals->SetDataPath(DataDir);
        Globals->OnMessageYesNo = [this](const std::string& t, const std::string& c) {
            Messages.push_back(c + ": " + t);
            return YesAnswer;
        };
        Globals->OnGetPosPrinter = [this]() -> TPosPrinter* { return &Printer; };
        Dm = std::make_unique<TDM>();
        DM = Dm.get();
        Dm->SetDataPath(DataDir);
        Dm->OnGetStoreNumber = [] { return std::string("100"); };
        PreviousMoney = std::make_unique<TPosMoney>();
        CurrentSale = &Sale;
        PreviousSale = &Previous;
        CalcLinks = TCalcLinks{};
        // Counts up before use and pads to nine characters, so the first number is "     1001".
        CalcLinks.NextTransNo = [this](bool) { return PadLeft(std::to_string(++LastTrans), 9); };
        CalcLinks.StoreNumber = [] { return std::string("100"); };
        CalcLinks.ClerkNumber = [] { return std::string("7"); };
        CalcLinks.Training = [this] { return Training; };
        CalcLinks.IncludeSurcharge = [] { return false; };
        CalcLinks.Shopper = [this](std::string& a, std::string& c, int& n) {
            a = ShopperAccount;
            c = ShopperClub;
            n = ShopperClubNumber;
        };
        CalcLinks.DebtorAccount = [this] { return DebtorAccount; };
        FinaliseLinks = TFinaliseLinks{};
        FinaliseLinks.Settings = [this] { return Settings; };
        FinaliseLinks.GetInvoiceNo = [this] { return std::to_string(++LastInvoice); };
        FinaliseLinks.ReleaseInvoiceNo = [this] { ++Released; };
        Calc = &Posting;
    }
    void TearDown() override {
        Calc = nullptr;
        // SetUp does not set this one; clearing it here keeps a test that did from affecting the
        // next.
        CalcAppendCapture = nullptr;
        CalcLinks = TCalcLinks{};
        FinaliseLinks = TFinaliseLinks{};
        CurrentSale = nullptr;
        PreviousSale = nullptr;
        PreviousMoney.reset();
        Dm.reset();
        DM = nullptr;
        SaleTest::TearDown();
    }

    // Points the data module, the globals and the alias file at another store folder.
    void UseStoreAt(const std::string& folder) {
        // The module, the globals, the aliases and DataDir move together. If one stayed behind,
        // posting and reading back could work on different stores.
        Dm->SetDataPath(folder);
        Globals->SetDataPath(folder);
        DataDir = folder;
        auto& aliases = TDbfAliases::Instance();
        aliases.Write("POSPATH", folder + "/");
        aliases.Write("DEBTORSPATH", folder + "/");
    }

    // A line of an item of the store (codes "1" to "20").
    TSellItem& Line(const std::string& code, const char* price, const char* qty = "1", int dept = 5, int group = 3) {
        TSellItem& l = AddLine(code, price, qty);
        l.DEPT = dept;
        l.GROUP = group;
        l.TIME = "1405";
        l.DATE = "20261214";
        l.CLERK = "7";
        l.TAX = 1;
        l.TaxRate = C("10");
        // Worked out once from the first price, 2.50 x 2 = 5.00 for instance. A test that changes
        // PRICE or QTY through the returned reference has to set LINETOT too.
        l.LINETOT = RoundCurrency(l.PRICE[0] * l.QTY, 2);
        return l;
    }
    // The money of a cash sale of the lines.
    void PayCash(const char* cash) {
        // Call this after the lines are added, since the total is taken from them here. Cash above
        // the total becomes change.
        Currency total = Sale.TotalLineTotals(false);
        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        SaleMoney->SetCashAmt(C(cash));
        Globals->GrossSale = total;
    }

    std::unique_ptr<TDbfTable> Table(const std::string& name) { return OpenTable(DataDir, name); }
    // A record added through the data module (its indexes kept).
    void AppendTo(TDMTable& t, const std::function<void(TDbfTable&)>& fill) {
        t.Open();
        t.Append();
        fill(t);
        t.Post();
        t.Close();
    }

    // Every running-totals row by key.
    std::map<std::string, TRow> Totals() {
        std::map<std::string, TRow> out;
        auto t = Table("TRSUM100.DBF");
        for (t->First(); !t->Eof(); t->Next()) {
            TRow row;
            for (int i = 0; i < t->FieldCount(); ++i) row[t->Fields(i).FieldName()] = t->Fields(i).AsString();
            // The number is padded to five characters, so that 2 and 01 give "2   01", the form
            // that Key returns.
            out[t->FieldByName("CATEG").AsString() + PadLeft(t->FieldByName("NUMBR").AsString(), 5)] = row;
        }
        return out;
    }
    static std::string Key(const std::string& categ, const std::string& numbr) { return TCalc::TotalKey(categ, numbr); }
    // QYES/DYES of a row ("" when missing).
    std::string QD(const std::string& categ, const std::string& numbr) {
        auto all = Totals();
        auto it = all.find(Key(categ, numbr));
        // A row that does not exist gives the word missing, while one with both columns blank
        // gives "/".
        if (it == all.end()) return "missing";
        return it->second["QYES"] + "/" + it->second["DYES"];
    }
    int Count(const std::string& table) {
        auto t = Table(table);
        return static_cast<int>(t->ExactCount());
    }

    // Declared first and so destroyed last of these members, after the objects that may still use
    // files in the folder.
    postest::TTempDir Dir;
    std::string DataDir;
    std::unique_ptr<TDM> Dm;
    TSell Previous;
    TCalc Posting;
    TRecordingPrinter Printer;
    TFinaliseSettings Settings;
    bool Training = false;
    bool YesAnswer = false;
    int LastTrans = 1000, LastInvoice = 500, Released = 0;
    std::string ShopperAccount, ShopperClub, DebtorAccount;
    int ShopperClubNumber = 0;
};
