#pragma once
// A store made by mkstore with a data module on it, the global offers on a sale of the
// test, a frequent shopper that the test can set, and offer records written the way the
// offers editor writes them.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SaleTestSupport.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/data/ZelData.h"
#include "mkstore/MkStore.h"

// A shopper of the sale that stands still: Reload and the rest do nothing.
class TFixedShopper : public TPosShopper {
public:
    int NextDocketNumber() override { return 0; }
    void ProcessSale(Currency) override {}
    void SelectAccount(const std::string& a) override {
        SelectedAccount = a;
        AccountNum = a;
        ++Selects;
    }
    // As the shopper unit does: the stored count of the club offer joins the mix count.
    void Reload() override {
        ++Reloads;
        if (Offers && !SelectedAccount.empty()) Offers->AddShopperOfferCount(OfferItems);
    }
    int Selects = 0, Reloads = 0;
};

class TFixedDebtors : public TPosDebtors {
public:
    void SelectAccount(const std::string& a) override { AccountNum = a; }
    bool Sell(Currency) override { return true; }
    bool RemoteOK() override { return true; }
    void FetchOwingInvoices() override {}
    void SyncInvoices() override {}
    void SwitchToLocalMode() override {}
};

// Another process (terminal) holding the table lock of a DBF file until destroyed.
class TOtherTerminalLock {
public:
    TOtherTerminalLock(const std::string& folder, const std::string& table) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            close(ready[0]);
            close(release[1]);
            char c = '0';
            try {
                TDbfTable t;
                t.SetDatabaseName(folder);
                t.SetTableName(table);
                t.Open();
                if (t.TryFLock()) c = '1';
                if (write(ready[1], &c, 1) != 1) _exit(2);
                (void)!read(release[0], &c, 1);
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        FRelease = release[1];
        char c = 0;
        Locked = read(ready[0], &c, 1) == 1 && c == '1';
        close(ready[0]);
    }
    ~TOtherTerminalLock() {
        close(FRelease);
        int status = 0;
        waitpid(FPid, &status, 0);
    }
    TOtherTerminalLock(const TOtherTerminalLock&) = delete;
    TOtherTerminalLock& operator=(const TOtherTerminalLock&) = delete;
    bool Locked = false;

private:
    pid_t FPid = -1;
    int FRelease = -1;
};

using TFieldValues = std::map<std::string, std::string>;

class OfferStoreTest : public SaleTest {
public:
    void SetUp() override {
        SaleTest::SetUp();
        Globals->OnMessageYesNo = [this](const std::string& text, const std::string& caption) {
            Questions.push_back(caption + ": " + text);
            return Answer;
        };
        Globals->CommandLineMode = true;
        Data = Dir.path() + "/data";
        mkstore::MakeStore(Data, {});
        Dm = std::make_unique<TDM>();
        Dm->SetDataPath(Data);
        DM = Dm.get();
        Shopper = &FShopper;
        Debtors = &FDebtors;
        Offers = &FOffers;
        FOffers.Sale = &Sale;
    }
    void TearDown() override {
        Offers = nullptr;
        Shopper = nullptr;
        Debtors = nullptr;
        DM = nullptr;
        Dm.reset();
        SaleTest::TearDown();
    }

    // One offers.dbf record; every weekday is on unless the values say otherwise.
    void AddOffer(TFieldValues values) { AppendOfferRow(Data, std::move(values)); }
    void AppendTo(const std::string& table, const TFieldValues& values) {
        TDbfTable t;
        t.SetDatabaseName(Data);
        t.SetTableName(table);
        t.Open();
        t.Append();
        for (const auto& [name, value] : values) t.FieldByName(name).SetAsString(value);
        t.Post();
        t.Close();
    }
    std::vector<std::string> Column(const std::string& table, const std::string& field) {
        auto t = OpenTable(Data, table);
        std::vector<std::string> out;
        for (; !t->Eof(); t->Next()) out.push_back(SaleTrim(t->FieldByName(field).AsString()));
        return out;
    }

    TSellItem& AddMixLine(const std::string& mix, const char* price, const char* qty = "1") {
        TSellItem& l = AddLine("P" + std::to_string(Sale.ItemCount() + 1), price, qty);
        l.MIX = mix;
        return l;
    }

    // Each line as "qty@unit price" with "p" when priced and "h" when held by an offer.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale.ItemCount(); ++i) {
            TSellItem& l = Sale.Line(i);
            std::string s = l.QTY.ToString(0) + "@" + l.UnitPrice().ToString(4);
            if (l.STAT & kOfferPricedBit) s += "p";
            if (l.STAT & kOfferHeldBit) s += "h";
            out.push_back(s);
        }
        return out;
    }

    postest::TTempDir Dir;
    std::string Data;
    std::unique_ptr<TDM> Dm;
    TFixedShopper FShopper;
    TFixedDebtors FDebtors;
    TPosOffers FOffers;
    std::vector<std::string> Questions;
    bool Answer = true;
};
