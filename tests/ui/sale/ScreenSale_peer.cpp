// A whole cash sale on the real terminal, keys only: clerk 2 signs on, three items are
// sold by code, an unknown code is refused, F12 totals, the tender screen takes $20.00,
// the change shows, the drawer opens and the sale is posted to the store's tables, which
// an independent reader (python3-dbfread) reads back.
#include <QImage>
#include <QPushButton>
#include <filesystem>

#include "SalesScreenFixture.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelIni.h"
#include "ui/tender/Payment.h"

using namespace saletest;

namespace {

const char* kScreenSaleReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%.2f|%.2f' % (r['TR_TYPE'], r['CASH_AMT'], r['CHANGE_AMT']))
for r in rows('POSLINE.DBF'):
    print('L|%s|%.2f' % (r['CODE'].strip(), r['LINETOT']))
for r in rows('TRSUM100.DBF'):
    if r['CATEG'] == '2' and r['NUMBR'].strip() == '01':
        print('T|%.2f' % (r['DYES'] or 0))
)";

std::string ReadBack(const std::string& folder) {
    auto r = postest::RunProgram({"/usr/bin/python3", "-c", kScreenSaleReader, folder});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

struct ScreenSale : TSalesScreen {};

TEST_F(ScreenSale, ACashSaleByKeysIsPostedAndPrinted) {
    Open(true, false);
    EXPECT_EQ(fMain->StatusBar->Text[1], "Clk: Sam");
    Sell("1");
    Sell("3");
    Sell("9");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Latte", "Toast"}));
    EXPECT_NE(Total().find("15.80"), std::string::npos) << Total();
    EXPECT_EQ(Grid().RowCount(), 5);   // header, three lines, entry row

    LIni->WriteInteger("Store", "PLUNotFound", 1);   // a bad beep for an unknown code
    Sell("999");
    EXPECT_EQ(Message(), "Item Not on File");
    EXPECT_EQ(badBeeps, 1);
    EXPECT_EQ(Sale().ItemCount(), 3);

    fMain->repaint();
    EXPECT_TRUE(fMain->grab().save(QString::fromStdString(postest::GalleryDir() + "/sales-screen.png")));

    // F12: 20.00 and OK on the tender screen; after the sale the clerk signs on again.
    codes = {"2"};
    printer.OnDrawer = [this] { printer.Steps.push_back("shown " + Message()); };
    bool tenderShown = false;
    uitest::WhenModal([&](QWidget* w) {
        tenderShown = w == fPayment;
        // Two receipts, as the copies button is pressed once.
        for (const char* key : {"SpeedButton2", "SpeedButton11", "btnCopies", "CM_MethodOK"})
            if (auto* b = fPayment->findChild<QPushButton*>(key)) b->click();
    });
    Press(Qt::Key_F12);
    EXPECT_TRUE(tenderShown);
    EXPECT_EQ(Message(), "Change   $4.20");
    // The "not found" shown before the sale no longer times out over the change.
    EXPECT_FALSE(fMain->TimerStatus->isActive());
    EXPECT_EQ(fMain->StatusBar->Text[3], "Sale: $15.80 Tender: $20.00 <red>Change: $4.20");
    ASSERT_EQ(printer.Steps.size(), 3u) << ::testing::PrintToString(printer.Steps);
    EXPECT_EQ(printer.Steps[0], "drawer");
    EXPECT_EQ(printer.Steps[1], "shown Change   $4.20");   // the change showed before the drawer
    EXPECT_EQ(printer.Steps[2].rfind("print ", 0), 0u);      // printed once, by the posting
    EXPECT_EQ(printer.Steps[2].substr(printer.Steps[2].size() - 3), " x2");
    EXPECT_EQ(Sale().ItemCount(), 0);                        // the next sale
    EXPECT_EQ(Clerk->ClerkNumber(), "2");
    fMain->repaint();
    EXPECT_TRUE(fMain->grab().save(QString::fromStdString(postest::GalleryDir() + "/sales-screen-change.png")));

    const std::string out = ReadBack(data);
    EXPECT_NE(out.find("H|PUR|20.00|4.20\n"), std::string::npos) << out;
    EXPECT_NE(out.find("L|1|4.50\nL|3|4.80\nL|9|6.50\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T|15.80\n"), std::string::npos) << out;
}

TEST_F(ScreenSale, APostingThatFailsLeavesTheSaleOnTheScreen) {
    Open();
    Sell("1");
    Sell("3");
    ASSERT_EQ(Sale().ItemCount(), 2);
    peer.reset();   // the store server is gone before GLOBAL¦TRANS
    payResults = {0};
    tendered = C("20.00");
    Press(Qt::Key_F12);
    EXPECT_TRUE(Said("POS: Failed to finalize sale: ")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Latte"}));
    EXPECT_EQ(printer.Steps, (std::vector<std::string>{"drawer"}));
}

// The item cache changed by another program between two scans of the same code: the
// later scan sells the item as the cache now holds it; the lines sold before keep theirs.
TEST_F(ScreenSale, AnItemChangedInTheCacheByAnotherProgramIsSoldAsItNowIsAtTheNextCode) {
    Open();
    Sell("1");
    Sell("3");
    Sell("1");
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Latte", "Flat White"}));
    const auto r = postest::RunProgram({"/usr/bin/sqlite3", DMS->DatabaseName(),
                                        "update PLU_Item set Caption='Long Black', Price1=3.9 where trim(PLU_NUM)='1'"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    Sell("1");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Latte", "Flat White", "Long Black"}));
    EXPECT_EQ(SaleLines(), "1 1.00 @4.500 =4.50;3 1.00 @4.800 =4.80;1 1.00 @4.500 =4.50;1 1.00 @3.900 =3.90;");
    EXPECT_NE(Total().find("17.70"), std::string::npos) << Total();
}

}  // namespace
