// The item dialogs of the sales screen on a whole terminal (mkstore store, store-server
// peer, the shopper server, the program's wiring): stock at the other stores, item information, price level
// and PLU shift, tare and weigh on a simulated scale, warranty, stock transfer and the
// item certificate. Pictures go to the build folder's gallery.
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <filesystem>

#include "PtyDevice.h"
#include "SalesScreenFixture.h"
#include "StockDbFile.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "ui/shell/KeyboardDriver.h"
#include "ui/sale/Certificate.h"
#include "ui/sale/ItemInfo.h"
#include "ui/sale/PriceLevel.h"
#include "ui/sale/StockLookup.h"
#include "ui/sale/StoreSelect.h"
#include "ui/sale/TareWeight.h"
#include "ui/sale/Warranty.h"
#include "TestValues.h"

namespace {

using namespace saletest;

// Takes a picture of a dialog while it is still open, so it has to be called from inside the
// WhenModal handler, before the button that closes the form is clicked. The folder is made on each
// call, which does nothing when it exists, so a test run on its own finds it too.
void DialogPicture(QWidget* w, const char* name) {
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + name));
}

// Each top-level row becomes one string with its columns joined by "|" and no bar before the
// first, so store 200, Harbour, 22 reads "200|Harbour|22". Child rows are not read, and an empty
// list gives an empty vector.
std::vector<std::string> Rows(QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        auto* it = list->topLevelItem(i);
        std::string row;
        for (int c = 0; c < list->columnCount(); ++c) row += (c ? "|" : "") + QToAnsi(it->text(c));
        out.push_back(row);
    }
    return out;
}

// The fixture does not start the terminal by itself: a test calls Open, OpenWithPrinter or
// OpenWithShopper, because some need their tables or settings written first, which the BeforeStart
// callback is for.
struct ItemExtras : TSalesScreen {
    // The receipt printer is the print form's, spooling to the peer's queue.
    void OpenWithPrinter(const std::function<void()>& BeforeStart = nullptr) {
        Open(false, true, BeforeStart);
        LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    }
    // Tests here point the scale at a simulated port and leave a tare in PosGlobals; both are put
    // back before the base class takes the terminal down. The null checks cover a test that ended
    // before its terminal was started.
    void TearDown() override {
        if (terminal && Store) Store->SetScalePort("None");
        if (PosGlobals) PosGlobals->TareWeight = Currency();
        TSalesScreen::TearDown();
    }
    // The sales grid takes the keys again once a dialog has closed.
    static void Refocus() {
        // Static, because the local TRefocus guard in Transfer::Choose calls it from a destructor
        // that has no fixture object at hand.
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
    }
    // The jobs handed to the queue, in order.
    std::vector<std::string> Jobs() {
        // The peer's request log is searched for each print request. What follows the mark up to
        // the line's end is cut at the next separator S, which leaves the spool file's name, and
        // that file is read from the data folder's Print directory. Tests take Jobs().size()
        // before an action and compare it afterwards, so jobs printed earlier do not disturb them.
        std::vector<std::string> out;
        const std::string log = Requests(), mark = "PRINT" + S + "PRINT" + S;
        for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            std::string name = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
            name = name.substr(0, name.find(S));
            out.push_back(postest::ReadFile(JoinPath(JoinPath(data, "Print"), name)));
        }
        return out;
    }
    // The shopper server (fsserver, whose stock table has S11 and S12 at stores 100, 200
    // and 300), this store being store "100".
    std::unique_ptr<postest::TFsServerProcess> fs;
    // The order matters: the settings are written and the server started inside the callback,
    // before the terminal starts. The server's port is known only from the running process, so the
    // link is pointed at it afterwards.
    void OpenWithShopper() {
        Open(true, true, [this] {
            TDBFIni store;
            store.SetFileName(JoinPath(data, "Tovrin.INI"));
            store.WriteString("Store", "ShopServer", "127.0.0.1");
            store.WriteBool("Store", "ShopLocal", false);
            store.WriteString("Store", "ID", "100");
            mkstore::MakeFsServerFolder(dir.path() + "/fs");
            fs = std::make_unique<postest::TFsServerProcess>(dir.path() + "/fs");
        });
        // The link is dropped, given the port of this test's server and connected again.
        // Connecting is not immediate, so the helper waits until the link reports it before a test
        // may send a request.
        TPosChat& link = *Hub().GetPosShopper();
        link.Disconnect();
        link.SetClientPort(fs->Port());
        link.Connect();
        ASSERT_TRUE(uitest::WaitFor([&link] { return link.Connected(); }));
    }
};

// ------------------------------------------------------------------ stock at other stores

TEST_F(ItemExtras, StockAtOtherStoresFromTheShopperServerLeavesThisStoreOut) {
    OpenWithShopper();
    std::vector<std::string> rows;
    std::string name;
    // The handler is set up before the sale is typed, because a modal dialog holds the calling
    // code until it is closed. It also has to close the form itself, or Sell would not return.
    uitest::WhenModal([&](QWidget* w) {
        rows = Rows(fStockLookup->ListView1);
        name = QToAnsi(fStockLookup->lName->text());
        DialogPicture(w, "stock-lookup.png");
        fStockLookup->CM_Close->click();
    });
    // With this switch on, the next code typed is looked up instead of sold: "11" opens the stock
    // list of S11 and the sale stays at 0 lines. Store 100 has stock on the server as well, but it
    // is this store, so only 200 and 300 are listed.
    fMain->PosMain().FItemInfo = true;
    Sell("11");
    EXPECT_EQ(rows, (std::vector<std::string>{"200|Harbour|22", "300|Hills|32"}));
    EXPECT_EQ(name, "Item Name Croissant");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Sale().ItemCount(), 0);   // the look-up sells nothing
}

TEST_F(ItemExtras, AServerThatDoesNotAnswerIsSaidAndTheListStaysEmpty) {
    OpenWithShopper();
    // The server goes away after the link was connected, so the request itself fails and not the
    // connecting. The rows start as "?" so that an empty list at the end also proves that the
    // dialog opened and was read.
    fs.reset();
    std::vector<std::string> rows = {"?"};
    uitest::WhenModal([&](QWidget*) {
        rows = Rows(fStockLookup->ListView1);
        fStockLookup->CM_Close->click();
    });
    fStockLookup->ShowStock("S11");
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(Said("Stock at Other Stores: Server request failed"));
}

// S separates the fields of a request, so a stock code with S inside would be read as two fields,
// "S11" and "X". The look-up reports a failed request, and the link must still be connected
// afterwards, ready for the next one.
TEST_F(ItemExtras, AStockCodeThatWouldChangeTheRequestIsNotSent) {
    OpenWithShopper();
    uitest::WhenModal([&](QWidget*) { fStockLookup->CM_Close->click(); });
    fStockLookup->ShowStock("S11" + S + "X");
    EXPECT_TRUE(Said("Server request failed"));
    EXPECT_TRUE(Hub().GetPosShopper()->Connected());
}

// ------------------------------------------------------------------ item information

struct TInfoRun {
    // What the item form showed, copied out while it was open, since the test compares the values
    // after the form has closed. Special and Stock say whether those two groups were showing on
    // the form.
    std::string Page, Caption, Price1, Cost, StockQty;
    bool Special = false, Stock = false;
};

TEST_F(ItemExtras, ItemInformationShowsTheItemsDetails) {
    // The prices are changed in the table before the terminal starts, so it starts with them in
    // place. Against the fixed date of 14/12/2026, item 1's special ended the day before, while
    // item 2's starts and ends on that very day, which checks that both limits count as within the
    // period.
    Open(true, true, [this] {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.Open();
        t.First();   // item 1: a special price until yesterday
        t.Edit();
        t.FieldByName("SPECIAL1").SetAsString("3.00");
        t.FieldByName("STARTDATE").SetAsString("01/12/2026");
        t.FieldByName("ENDDATE").SetAsString("13/12/2026");
        t.FieldByName("QTYPERSALE").SetAsString("2");
        t.Post();
        t.Next();   // item 2: a special price today
        t.Edit();
        t.FieldByName("SPECIAL1").SetAsString("3.00");
        t.FieldByName("STARTDATE").SetAsString("14/12/2026");
        t.FieldByName("ENDDATE").SetAsString("14/12/2026");
        t.Post();
        t.Close();
    });
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
    // Opens the form for one code and returns what it showed. The handler writes to r by
    // reference, so the form must be closed before run returns; the click on Done at the end sees
    // to that.
    auto run = [&](const std::string& code, bool picture) {
        TInfoRun r;
        uitest::WhenModal([&, picture](QWidget* w) {
            auto* f = static_cast<TfItemInfo*>(w);
            r.Page = f->PC->currentWidget()->objectName().toStdString();
            r.Caption = QToAnsi(f->ID_StockItem->text());
            r.Price1 = QToAnsi(f->Value("Price 1 -")->text());
            r.Cost = QToAnsi(f->Value("Item Cost -")->text());
            r.StockQty = QToAnsi(f->Value("Stock Qty on Hand -")->text());
            r.Special = f->GRP_Special->isVisibleTo(f);
            r.Stock = f->gbStock->isVisibleTo(f);
            if (picture) DialogPicture(w, "item-info.png");
            f->CM_Done->click();
        });
        fMain->Seams.ShowItemInfo(code);
        return r;
    };
    TInfoRun one = run("1", false);
    EXPECT_EQ(one.Page, "TB_Details");
    EXPECT_EQ(one.Caption, "Flat White");
    EXPECT_EQ(one.Price1, "4.50");
    EXPECT_EQ(one.StockQty, "200 ");   // 100 in stock, two a sale, ratio 1
    EXPECT_EQ(one.Cost, "N/A");        // clerk 2 is no manager
    EXPECT_FALSE(one.Special);
    EXPECT_TRUE(one.Stock);
    EXPECT_TRUE(run("2", true).Special);
    EXPECT_EQ(run("NOSUCH", false).Caption, "Flat White");   // the first record
    EXPECT_FALSE(ItemInfoIsOpen());
    // The fixed clock is shared by the whole process, so it is released here and does not reach
    // the tests that follow.
    TClock::UseRealClock();
}

// The item information key ("Details"): the search page on an empty sale; the current
// line's item once there is one, with "Sell This Item", which sells it again.
TEST_F(ItemExtras, TheDetailsKeyShowsTheCurrentLineOrTheSearch) {
    Open();
    std::vector<std::string> seen;
    // Presses the key once, notes the page, the item's caption and whether the sell button shows,
    // then leaves by "Sell This Item" or by Done. Refocus comes last, so that the next Sell types
    // into the sales grid again.
    auto look = [&](bool sell) {
        uitest::WhenModal([&seen, sell](QWidget* w) {
            auto* f = static_cast<TfItemInfo*>(w);
            seen.push_back(f->PC->currentWidget()->objectName().toStdString() + " " + QToAnsi(f->ID_StockItem->text()) +
                           (f->CM_SellItem->isVisibleTo(f) ? " sell" : ""));
            (sell ? f->CM_SellItem : f->CM_Done)->click();
        });
        fMain->btnDetails->click();
        Refocus();
    };
    look(false);
    Sell("2");
    look(true);
    // The first entry has two blanks because the caption is empty on the search page: "TB_Search",
    // a blank, nothing, then " sell". The second look sells the current line's item again, so
    // Cappuccino ends up on the sale twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"TB_Search  sell", "TB_Details Cappuccino sell"}));
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Cappuccino", "Cappuccino"}));
}

// "Check other stores stock" reads the central stock database the client configuration
// names; a database it cannot open is told in the form's words, the reason in the log.
TEST_F(ItemExtras, CheckOtherStoresStockAsksTheStockDatabase) {
    Open();
    auto& cfg = Config().OnlineUpdate;
    // cfg is a reference to the program's own settings, and each case overwrites three of them.
    // This is a copy, written back after the loop.
    const auto keep = cfg;
    struct TCase {
        std::string Host, Db, Password, Said;
    } cases[] = {
        {"", postest::StockDb().path, "pw", "POS: Stores qty on hand\r\nStore 205: 12.5\r\nStore 310: 3\r\n"},
        // the stock database's and its client's words go to the log
        {"", postest::StockDb().path, "", "Error: The stock at other stores could not be read. The details are in the log."},
        {"127.0.0.1/" + std::to_string(postest::FreeLoopbackPort()), postest::StockDb().path, "pw",
         "Error: The stock at other stores could not be read. The details are in the log."},
    };
    // The cases are a database that answers, one refused for its empty password, and a host
    // address with a port nobody listens on. The last two must give the clerk the same words, so
    // the cause cannot be told from the message.
    for (const auto& c : cases) {
        cfg.StockSqlHost = c.Host;
        cfg.StockSqlDb = c.Db;
        cfg.StockSqlPassword = c.Password;
        messages.clear();
        uitest::WhenModal([](QWidget* w) {
            auto* f = static_cast<TfItemInfo*>(w);
            f->RzBitBtn1->click();
            f->CM_Done->click();
        });
        fMain->Seams.ShowItemInfo("1");
        ASSERT_EQ(messages.size(), 1u) << c.Host;
        // Only the beginning is compared, as long as the expected text, so a message may go on
        // after the stores listed here.
        EXPECT_EQ(messages[0].substr(0, c.Said.size()), c.Said);
    }
    cfg = keep;
}

// The words may stand in either order: "choc 17" and "17 choc" both find the same single item, and
// "flat 17" finds none because no item has both. Exactly one match moves on to the details page,
// while none or several stay on the search page.
TEST_F(ItemExtras, TheSearchNeedsEveryWordAndOneMatchOpensTheDetails) {
    Open();
    TfItemInfo f(fMain);
    f.OpenTables();
    EXPECT_EQ(badBeeps, 0);
    f.DBGridCellClick(0);
    EXPECT_EQ(badBeeps, 1);   // no search has run
    struct TCase {
        const char* Text;
        const char* Filter;   // "" none, "D1" department 1, "G8" ...
        int Found;
        const char* Page;
    } cases[] = {
        {"a", "", 19, "TB_Search"},      {"hot", "", 2, "TB_Search"},     {"choc 17", "", 1, "TB_Details"},
        {"17 choc", "", 1, "TB_Details"}, {"flat 17", "", 0, "TB_Search"}, {"a", "D3", 3, "TB_Search"},
        {"a", "D-1", 19, "TB_Search"},
    };
    for (const auto& c : cases) {
        // An earlier case with one match has left the form on the details page, so each case goes
        // back to the search page first.
        f.PC->setCurrentWidget(f.TB_Search);
        std::string filter = c.Filter;
        if (!filter.empty()) {   // filtered cases come last: a chosen filter stays chosen
            // setChecked does not send a button's clicked signal, so rbNameClick is called by hand
            // after it.
            f.ID_DeptFilter->setChecked(true);
            f.rbNameClick();
            // The filter's first letter is dropped and "=" added, so "D3" looks for a row whose
            // data starts with "3=". The "=" keeps department 3 from matching a row such as "30=".
            // "D-1" picks the row that filters nothing, which brings the count from 3 back to 19.
            for (int i = 0; i < f.ID_Group->count(); ++i)
                if (QToAnsi(f.ID_Group->item(i)->data(Qt::UserRole).toString()).rfind(filter.substr(1) + "=", 0) == 0)
                    f.ID_Group->setCurrentRow(i);
        }
        f.ID_Desc->setText(c.Text);
        f.CM_SearchDClick();
        EXPECT_EQ(f.DBGrid->rowCount(), c.Found) << c.Text << " " << c.Filter;
        EXPECT_EQ(f.PC->currentWidget()->objectName().toStdString(), c.Page) << c.Text;
    }
    EXPECT_EQ(QToAnsi(f.ID_Group->item(0)->text()), "No Filter");
    f.CloseTables();
}

// ------------------------------------------------------------------ price level and PLU shift

TEST_F(ItemExtras, LevelsNamedOnTheLastLineAreTheButtons) {
    Open();
    Sell("1");
    ASSERT_EQ(Sale().ItemCount(), 1);
    // Only levels 2 and 5 have names, so two of the buttons show. The button's index is one less
    // than its level: the click on Btn[4], "Family", makes AskPriceLevel return 5.
    Sale().Line(1).LevelNames = {"", "Large", "", "", "Family", ""};
    std::vector<std::string> shown;
    QSize size;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = static_cast<TfPriceLevel*>(w);
        for (auto* b : f->Btn)
            if (b->isVisible()) shown.push_back(QToAnsi(b->text()));
        size = f->size();
        DialogPicture(w, "price-level.png");
        f->Btn[4]->click();
    });
    EXPECT_EQ(fMain->Seams.AskPriceLevel(), 5);
    EXPECT_EQ(shown, (std::vector<std::string>{"Large", "Family"}));
    // With two buttons showing, the form shrinks to 540 * 2 / 3 = 360 wide and 260 / 2 + 16 = 146
    // high.
    EXPECT_EQ(size, QSize(540 * 2 / 3, 260 / 2 + 16));
    // nothing named: level 1 without a question
    Sale().Line(1).LevelNames = {};
    EXPECT_EQ(fMain->Seams.AskPriceLevel(), 1);
}

TEST_F(ItemExtras, PluShiftOffersTheCodesFoundAndWritesTheChosenOne) {
    Open(true, true, [this] {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.SetTranslateASCII(true);
        t.Open();
        for (const char* code : {"10001", "20001"}) {
            t.Append();
            t.FieldByName("LASTCHANGE").SetAsString("2025123100000");
            // The code is right-aligned in 16 places, as SetItem in the headless sale does to find
            // one: "10001" gets 11 blanks in front.
            t.FieldByName("PLU_NUM").SetAsString(std::string(16 - strlen(code), ' ') + code);
            t.FieldByName("CAPTION").SetAsString(std::string("Shift ") + code);
            t.FieldByName("PRICE1").SetAsString("1");
            t.FieldByName("STORE").SetAsString("100");
            t.Post();
        }
        t.Close();
    });
    Grid().SetCell(2, Grid().Row(), "10001");
    std::vector<std::string> shown;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = static_cast<TfPriceLevel*>(w);
        for (auto* b : f->Btn)
            if (b->isVisible()) shown.push_back(QToAnsi(b->text()));
        f->Btn[2]->click();
    });
    TfPriceLevel(fMain).AskPluShift(Grid());
    // From the typed 10001 the form offers items 1, 10001 and 20001, codes that differ by whole
    // ten thousands and share the rest. The third button writes its code to column 2 of the entry
    // row, replacing what was typed.
    EXPECT_EQ(shown, (std::vector<std::string>{"Flat White", "Shift 10001", "Shift 20001"}));
    EXPECT_EQ(Cell(2, Grid().Row()), "20001");
    // only the code itself, or no whole number: nothing is asked
    Grid().SetCell(2, Grid().Row(), "7");
    EXPECT_EQ(TfPriceLevel(fMain).AskPluShift(Grid()), 0);
    Grid().SetCell(2, Grid().Row(), "7B");
    EXPECT_EQ(TfPriceLevel(fMain).AskPluShift(Grid()), 0);
}

// ------------------------------------------------------------------ tare and weigh

TEST_F(ItemExtras, TareAndAWeightTicket) {
    OpenWithPrinter();
    // Stands in for the number keyboard. It answers by title, so 0.25 goes to the tare question
    // alone and any other question gets zero.
    Hub().OnKeyBoardFloat = [](Currency, bool, const std::string& title) {
        return title == "Enter Tare" ? C("0.25") : Currency();
    };
    uitest::WhenModal([](QWidget* w) {
        DialogPicture(w, "tare-weight.png");
        static_cast<TfTareWeight*>(w)->cmTare->click();
    });
    fMain->Seams.TareWeight();
    EXPECT_EQ(PosGlobals->TareWeight.ToString(4), "0.2500");

    // The simulated scale answers the letter W with one weight and stays silent on anything else.
    // The string is split after "\x02" because a hex escape takes in every hex digit that follows:
    // "\x021" would be one character, not two.
    postest::TPtyDevice scale([](char c) { return c == 'W' ? std::string("\x02" "1.250\r") : std::string(); });
    Store->SetScalePort(scale.Path());
    Store->SetScaleMode(0);
    // The devices were started with the terminal, before the scale port was set, so they are
    // started again here for the new port to be used.
    fMain->StopScanner();
    fMain->Guard([] { fMain->StartDevices(); });
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
    const size_t before = Jobs().size();
    uitest::WhenModal([](QWidget* w) { static_cast<TfTareWeight*>(w)->cmWeigh->click(); });
    fMain->Seams.TareWeight();
    TClock::UseRealClock();
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), before + 1);
    // S with "T1" or "T0" is a printer mark, so "T114/12/2026" is the mark T1 followed by the date
    // 14/12/2026. The scale's 1.250 is printed as 1.25. The comparison below covers just these
    // first two lines of the job.
    const std::string ticket = S + "T114/12/2026" + S + "T0\r\n" + S + "T1Weight:1.25" + S + "T0\r\n";
    EXPECT_EQ(jobs.back().substr(0, ticket.size()), ticket);
}

TEST_F(ItemExtras, AScaleErrorPrintsNothing) {
    OpenWithPrinter();
    Store->SetScalePort("None");
    // A negative weight is how a failed weighing is told to the form. The clerk is asked to try
    // again and the number of print jobs must not change.
    fMain->PosMain().OnGetWeight = [] { return Currency(-1); };
    const size_t before = Jobs().size();
    uitest::WhenModal([](QWidget* w) { static_cast<TfTareWeight*>(w)->cmWeigh->click(); });
    fMain->Seams.TareWeight();
    EXPECT_TRUE(Said("Try Again: Item did not weigh correctly"));
    EXPECT_EQ(Jobs().size(), before);
}

// ------------------------------------------------------------------ warranty

TEST_F(ItemExtras, WarrantyValuesAreWrittenOnDoneOnly) {
    Open();
    Sell("1");
    Sell("2");
    auto edit = [&](bool done) {
        uitest::WhenModal([done](QWidget* w) {
            auto* f = static_cast<TfWarranty*>(w);
            f->Grid->item(1, 2)->setText("SN123");
            f->Grid->item(2, 3)->setText("2 years");
            if (done) {
                DialogPicture(w, "warranty.png");
                f->btnDone->click();
            } else {
                f->reject();
            }
        });
        fMain->Seams.ChooseWarranty();
    };
    edit(false);
    EXPECT_EQ(Sale().Line(1).W_USER1, "");
    edit(true);
    EXPECT_EQ(Sale().Line(1).W_USER1, "SN123");
    EXPECT_EQ(Sale().Line(2).W_USER2, "2 years");
    EXPECT_EQ(Sale().Line(1).W_USER2, "");
}

// On a touch screen a detail is typed on the real keyboard, held to the register's field
// that keeps it: a refused one is said by the column's name and asked again at what was
// typed. A cell typed in place too wide for the field is refused at Done, the form kept.
TEST_F(ItemExtras, AWarrantyDetailIsHeldToItsField) {
    Open();
    Sell("1");
    Store->SetTouchScreen(true);
    std::vector<uitest::TKeyboardShowing> shown;
    std::string heading;
    bool keptOpen = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = static_cast<TfWarranty*>(w);
        heading = f->Grid->item(0, 2)->text().toStdString();
        // The keyboard is modal, so its answer is set up before the click that opens it. The first
        // answer holds a character the field refuses; its callback then sets up the second answer,
        // "SN1", for the keyboard that opens again with the refused text.
        uitest::AnswerKeyboard(QString("SN") + QChar(0xA6) + "1", &shown, "",
                               [&] { uitest::AnswerKeyboard("SN1", &shown, "warranty-detail-refused.png"); });
        // Item views take mouse events on their viewport, and visualItemRect gives the cell's
        // place in the viewport's coordinates, so the click has to go there and not to the grid
        // itself.
        QTest::mouseClick(f->Grid->viewport(), Qt::LeftButton, {}, f->Grid->visualItemRect(f->Grid->item(1, 2)).center());
        EXPECT_EQ(f->Grid->item(1, 2)->text(), "SN1");
        // typed in place, one character more than the field
        f->Grid->item(1, 3)->setText(QString(31, 'x'));
        f->btnDone->click();
        keptOpen = f->isVisible();
        f->Grid->item(1, 3)->setText("Blue");
        f->btnDone->click();
    });
    messages.clear();
    fMain->Seams.ChooseWarranty();
    Store->SetTouchScreen(false);
    const std::string label1 = heading.empty() ? "Warranty 1" : heading;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Width, 30);
    EXPECT_EQ(shown[1].Text, "SN\xA6" "1");
    EXPECT_TRUE(keptOpen);
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Sorry: " + label1 + " cannot hold the character '\xA6'");
    EXPECT_NE(messages[1].find(" must be at most 30 characters"), std::string::npos) << messages[1];
    EXPECT_EQ(Sale().Line(1).W_USER1, "SN1");
    EXPECT_EQ(Sale().Line(1).W_USER2, "Blue");
}

// ------------------------------------------------------------------ stock transfer

struct Transfer : ItemExtras {
    // Starts the terminal with its printer, adds two other stores to the store list and deletes
    // transfer files left in the terminal's folder, so that File() and the count of copies begin
    // from nothing. The stores are added after the start, which is why the tests call LoadStores
    // before choosing one.
    void SetUp() override {
        ItemExtras::SetUp();
        OpenWithPrinter();
        TDbfTable list;
        list.SetTableName(JoinPath(data, "STORLIST.DBF"));
        list.Open();
        for (const auto& [num, name] : {std::pair{"205", "North"}, {"310", "South"}}) {
            list.Append();
            list.FieldByName("STORENUM").SetAsString(num);
            list.FieldByName("STORE_ID").SetAsString(name);
            list.Post();
        }
        list.Close();
        std::filesystem::remove(JoinPath(TerminalDir(), "TRANSFERS.ecr"));
        for (const auto& e : std::filesystem::directory_iterator(TerminalDir()))
            if (e.path().filename().string().rfind("TRANSFERS-", 0) == 0) std::filesystem::remove(e.path());
    }
    // Chooses the store in the chooser; Row -1 presses Save without a choice first.
    bool Choose(int Row) {
        // The guard's destructor runs after the return value has been worked out, so the sales
        // grid gets the keys back on the way out without changing the answer.
        struct TRefocus {
            ~TRefocus() { Refocus(); }
        } refocus;
        uitest::WhenModal([Row](QWidget* w) {
            auto* f = static_cast<TfStoreSelect*>(w);
            f->btnSave->click();   // nothing chosen yet: nothing happens
            if (Row < 0) return f->btnCancel->click();
            f->ListView1->setCurrentItem(f->ListView1->topLevelItem(Row));
            f->btnSave->click();
        });
        fMain->StockTransferClick();
        return fMain->StockTransferMode;
    }
    std::string File() { return postest::ReadFile(JoinPath(TerminalDir(), "TRANSFERS.ecr")); }
};

TEST_F(Transfer, TheChooserListsTheOtherStoresOnly) {
    std::vector<std::string> rows;
    uitest::WhenModal([&](QWidget* w) {
        rows = Rows(fStoreSelect->ListView1);
        DialogPicture(w, "store-select.png");
        fStoreSelect->btnSave->click();   // no selection: stays open
        EXPECT_TRUE(w->isVisible());
        fStoreSelect->btnCancel->click();
    });
    // The list is read again so that the two stores added in SetUp are in it. Cancelling then has
    // to leave the transfer mode off.
    fStoreSelect->LoadStores();
    fMain->StockTransferClick();
    EXPECT_FALSE(fMain->StockTransferMode);
    EXPECT_EQ(rows, (std::vector<std::string>{"205|North", "310|South"}));
}

TEST_F(Transfer, TheDocketAndFileAndTheSaleIsGone) {
    fStoreSelect->LoadStores();
    ASSERT_TRUE(Choose(1));
    Sell("1");
    Sell("2");
    // The costs are set by hand so that the docket's total is known: 1 x 1.50 + 1 x 2.00 = 3.50.
    // The selling price of 4.50 is printed on each line but does not enter the total.
    Sale().Line(1).Cost = C("1.5");
    Sale().Line(2).Cost = C("2");
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 9, 30));
    const size_t before = Jobs().size();
    EXPECT_EQ(fMain->Seams.TransferTarget(), "310 South");
    fMain->StockTransferClick();   // the second choice prints and ends the transfer
    EXPECT_FALSE(fMain->StockTransferMode);
    TClock::UseRealClock();
    auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), before + 1);
    // The docket is 40 characters wide: date and time take 16, the gap 16 and "Till 001" 8, and
    // the rule above the total is 26 blanks and 14 dashes. It is searched for inside the job, so
    // other text may stand around it.
    const std::string docket = S + "B1Stock Transfer" + S + "B0\r\n"
                               "14/12/2026 09:30                Till 001\r\n"
                               "Clerk Sam\r\n"
                               "From: 001\r\n"
                               "To  : 310 South\r\n"
                               "\r\nQty           Code        SRP       Cost\r\n" +
                               std::string(40, '-') + "\r\n" +
                               "    1                  1  $4.50    $1.50\r\n"
                               "Flat White\r\n"
                               "    1                  2  $4.50    $2.00\r\n"
                               "Cappuccino\r\n" +
                               std::string(26, ' ') + std::string(14, '-') + "\r\n" +
                               "                         Total     $3.50\r\n" + std::string(26, ' ') +
                               std::string(14, '-') + "\r\n";
    EXPECT_NE(jobs.back().find(docket), std::string::npos) << jobs.back();
    // One line per item: the sending store, the receiving store, the code, the quantity and the
    // date. Cappuccino, one unit going to store 310, reads "001,310,2,1,14/12/2026".
    EXPECT_EQ(File(), "001,310,1,1,14/12/2026\r\n001,310,2,1,14/12/2026\r\n");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(PosGlobals->TransNum(), "");
}

TEST_F(Transfer, AnEmptySaleAndASecondTransferKeepBothCopies) {
    fStoreSelect->LoadStores();
    ASSERT_TRUE(Choose(0));
    // An empty sale still counts as a transfer that worked: its docket prints a total of $0.00 and
    // TRANSFERS.ecr has no lines.
    ASSERT_TRUE(fStoreSelect->PrintTransfer(*fMain));
    EXPECT_EQ(File(), "");
    EXPECT_NE(Jobs().back().find("                         Total     $0.00"), std::string::npos);
    codes = {"2"};   // a transfer asks for the clerk again before the next line
    Sell("3");
    ASSERT_TRUE(fStoreSelect->PrintTransfer(*fMain));
    EXPECT_EQ(File().substr(0, 8), "001,205,");
    // Every transfer leaves its own file beginning with "TRANSFERS-", the empty one included, so
    // two transfers must give two. TRANSFERS.ecr is a different name and is not counted.
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(TerminalDir()))
        copies += e.path().filename().string().rfind("TRANSFERS-", 0) == 0;
    EXPECT_EQ(copies, 2);
}

// The file separates its fields with commas, so the code "1,2" would add a field to the line. The
// check comes before any output: a refused transfer leaves no docket, no file and the sale as it
// was, ready to be corrected.
TEST_F(Transfer, APrintingErrorWritesNoFileAndKeepsTheSale) {
    fStoreSelect->LoadStores();
    ASSERT_TRUE(Choose(0));
    Sell("1");
    Sale().Line(1).CODE = "1,2";   // a code the file cannot hold: refused before printing
    const size_t before = Jobs().size();
    EXPECT_FALSE(fStoreSelect->PrintTransfer(*fMain));
    EXPECT_EQ(Jobs().size(), before);
    EXPECT_FALSE(std::filesystem::exists(JoinPath(TerminalDir(), "TRANSFERS.ecr")));
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// ------------------------------------------------------------------ certificate

TEST_F(ItemExtras, CertificateFeedTableAndTheTemplateCheck) {
    Open();
    Sell("1");
    Sell("2");
    // The template is removed from the terminal's folder so that the first run finds none. Before
    // the second run it is put in the data folder only, and it must then turn up in the terminal's
    // folder, copied from there.
    std::filesystem::remove(JoinPath(TerminalDir(), "CERTIFICATE.RPT"));
    std::string owner = "?", notes;
    int selected = -1;
    auto run = [&](bool picture) {
        uitest::WhenModal([&, picture](QWidget* w) {
            auto* f = static_cast<TfCertificate*>(w);
            owner = QToAnsi(f->ID_Owner->text());
            selected = f->Items->currentIndex();
            f->ID_Owner->setText("Ann Lee");
            f->ID_PLU->setPlainText("Gold ring");
            if (picture) DialogPicture(w, "certificate.png");
            // Print is pressed twice, in both runs, yet the table read at the end holds a single
            // record: a new print replaces the last one and does not add to it.
            f->btnPrint->click();
            f->btnPrint->click();
            f->btnDone->click();
        });
        fMain->Seams.ShowCertificate();
    };
    run(true);
    EXPECT_EQ(owner, "");   // no shopper
    // The list of items counts from 0, so 1 is the second sale line: the form opens on the item
    // sold last.
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(Said("Sorry - Report File Missing: Could not find Reports file CERTIFICATE.RPT in local path or on server."));
    postest::WriteFile(JoinPath(data, "CERTIFICATE.RPT"), "template");
    messages.clear();
    run(false);
    EXPECT_TRUE(Said("Code required: Need programming to print a certificate."));
    EXPECT_EQ(postest::ReadFile(JoinPath(TerminalDir(), "CERTIFICATE.RPT")), "template");
    // The table is read with a separate DBF library, not the program's own, so a mistake made
    // alike in writing and reading would still be seen.
    const std::string script = dir.file("cert.py");
    postest::WriteFile(script, "import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1], encoding='cp1252'):\n"
                               "    print(repr((r['OWNER'], r['PLU_NOTES'])))\n");
    auto r = postest::RunProgram({"/usr/bin/python3", script, JoinPath(TerminalDir(), "CERTIFICATE.DBF")});
    EXPECT_EQ(r.out, "('Ann Lee', 'Gold ring')\n");
}

// The certificate's table cannot be written (a folder stands in its place): the clerk reads
// the form's words, never the system's with the terminal's path, which go to the log; the
// form keeps what was typed.
TEST_F(ItemExtras, ACertificateThatCannotBeWrittenKeepsWhatWasTyped) {
    Open();
    Sell("1");
    postest::WriteFile(JoinPath(data, "CERTIFICATE.RPT"), "template");
    const std::string table = JoinPath(TerminalDir(), "CERTIFICATE.DBF");
    std::filesystem::remove(table);
    // The folder is given something inside, because an empty one could be removed like a file and
    // the table then written after all.
    std::filesystem::create_directories(JoinPath(table, "kept"));
    const std::string log = TDM::StatusFileName();
    // The log's length before the test, so that only the text added by the failed save is searched
    // below.
    const size_t logged = postest::ReadFile(log).size();
    QString owner, notes;
    std::vector<std::string> said;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = static_cast<TfCertificate*>(w);
        f->ID_Owner->setFocus();
        QTest::keyClicks(f->ID_Owner, "Ann Lee");
        f->ID_PLU->setFocus();
        QTest::keyClicks(f->ID_PLU, "Gold ring");
        // Cleared right before the print and copied right after it, so the comparison sees the
        // messages of this one click and nothing from opening or closing the form.
        messages.clear();
        f->btnPrint->click();
        said = messages;
        owner = f->ID_Owner->text();
        notes = f->ID_PLU->toPlainText();
        f->btnDone->click();
    });
    fMain->Seams.ShowCertificate();
    EXPECT_EQ(said, std::vector<std::string>{
                        "Item Certificate: The certificate could not be saved. The details are in the log."});
    EXPECT_EQ(owner, "Ann Lee");
    EXPECT_EQ(notes, "Gold ring");
    const std::string added = postest::ReadFile(log).substr(logged);
    EXPECT_NE(added.find("The certificate could not be saved: "), std::string::npos) << added;
    // The path the clerk is not shown has to be in the log, where it tells whoever looks into it
    // which table failed.
    EXPECT_NE(added.find(table), std::string::npos) << added;
    std::filesystem::remove_all(table);
}

} // namespace
