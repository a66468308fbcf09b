// The sale line dialog on the real sales screen of a whole terminal: quantity steps and
// prompts, price rights (the clerk's own, a passing clerk's, none), discount keys and the
// clerk's limit, the timed-sale counter, level and shift buttons and the condiments.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <memory>

#include "../../bpl/sale/SellStore.h"
#include "SalesScreenFixture.h"
#include "bpl/sale/ZelLineChange.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/zelDiscount.h"
#include "common/Clock.h"
#include "ui/sale/MainRules.h"
#include "ui/sale/PLUItem.h"
#include "ui/sale/PopupMenu.h"
#include "ui/shell/KeyBoard.h"

using namespace saletest;

namespace {

struct LineDialog : TSalesScreen {
    std::vector<std::string> journal;

    void TearDown() override {
        TClock::UseRealClock();
        TSalesScreen::TearDown();
    }
    void OpenScreen() {
        Open();
        fMain->PosMain().OnJournal = [this](const std::string& t) { journal.push_back(t); };
    }
    // Clerk 2's group gets the option rights given, and clerk 2 signs on again.
    void Rights(std::initializer_list<int> rights) {
        std::string options(30, '0');
        for (int r : rights) options[static_cast<size_t>(r - 1)] = '1';
        selltest::SetGroupOptions(data, 2, options);
        codes = {"2"};
        fMain->ChangeClerk();
        ASSERT_EQ(Clerk->ClerkNumber(), "2");
    }
    // The next keyboard prompts, in turn: a text typed and accepted, or "#n" for quick
    // button n (0-based).
    void Keys(std::vector<QString> answers) {
        auto left = std::make_shared<std::deque<QString>>(answers.begin(), answers.end());
        auto* timer = new QTimer(&uitest::TestOwned());   // dies with the test
        timer->setInterval(5);
        auto answered = std::make_shared<bool>(false);
        // A prompt asked again at once is never seen hidden: its end resets the mark.
        QObject::connect(fKeyBoard, &QDialog::finished, timer, [answered](int) { *answered = false; });
        QObject::connect(timer, &QTimer::timeout, [timer, left, answered] {
            if (!fKeyBoard->isVisible()) {
                if (left->empty()) {
                    timer->stop();
                    timer->deleteLater();
                }
                return;
            }
            if (*answered || left->empty()) return;
            *answered = true;
            const QString a = left->front();
            left->pop_front();
            if (a.startsWith('#')) {
                fKeyBoard->key(("SpeedButtonS" + std::to_string(a.mid(1).toInt() + 1)).c_str())->click();
            } else {
                fKeyBoard->activeEdit()->setText(a);
                fKeyBoard->key("btnAccept")->click();
            }
        });
        timer->start();
    }
    void KeyIn(const QString& text) { Keys({text}); }
    void QuickIn(int n) { Keys({"#" + QString::number(n)}); }
    TSellItem& Line(int n) { return Sale().Line(n); }
};

TEST_F(LineDialog, QuantityStepsPromptsAndRefusals) {
    OpenScreen();
    Sell("1");
    ASSERT_EQ(Sale().ItemCount(), 1);
    fMain->StepLine(1, 1);
    EXPECT_EQ(Line(1).QTY, Currency(2));
    EXPECT_NE(Total().find("9.00"), std::string::npos) << Total();
    EXPECT_EQ(Cell(4, 1), "2.00");
    fMain->StepLine(1, -1);
    EXPECT_EQ(Line(1).QTY, Currency(1));
    // Typed through the quantity column.
    KeyIn("3");
    fMain->SoldLineTouched(4, 1);
    EXPECT_EQ(Line(1).QTY, Currency(3));
    EXPECT_NE(Total().find("13.50"), std::string::npos) << Total();
    // A weighed line keeps its quantity.
    Line(1).WeighItem = true;
    fPLUItem->ChangeQuantity(1, 1);
    EXPECT_TRUE(Said("POS: Qty cannot be changed for a weighed item"));
    EXPECT_EQ(Line(1).QTY, Currency(3));
    Line(1).WeighItem = false;
    // A resumed line needs right 9: no code, no change; the manager's code, changed.
    Line(1).Resumed = true;
    codes = {""};
    fPLUItem->ChangeQuantity(1, 1);
    EXPECT_EQ(Line(1).QTY, Currency(3));
    codes = {"1"};
    fPLUItem->ChangeQuantity(1, 1);
    EXPECT_EQ(Line(1).QTY, Currency(4));
    Line(1).Resumed = false;
    // 1 - 1 gives 0: the line is deleted (a deletion the manager allows).
    Line(1).QTY = Currency(1);
    codes = {"1"};
    fMain->StepLine(1, -1);
    EXPECT_EQ(Sale().ItemCount(), 0);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().substr(0, 10), "Flat White");
    EXPECT_NE(journal.back().find("****Deleted***"), std::string::npos);
}

// Only a quantity the line takes moves the server's count-down and the size/colour stock;
// one it refuses (above the maximum, negative without right 14) sends and moves nothing
// and leaves the line as it was.
TEST_F(LineDialog, OnlyAQuantityTheLineTakesMovesCountDownAndStock) {
    OpenScreen();
    Rights({9});   // no right 14
    Request({"PEER", "SET", "COUNTDOWN", "100", "1", "=", "50.000", "Flat White", "2"});
    ASSERT_NE(ZelMenu(), nullptr);
    ZelMenu()->RefreshCountDown();
    std::vector<std::string> stock;   // "code qty" of each move of the size/colour stock
    auto& links = fMain->PosMain().Links;
    const auto update = links.UpdatePluSubOnHand;
    links.UpdatePluSubOnHand = [&stock, update](TSellItem& L, Currency Qty) {
        stock.push_back(MainRules::Trimmed(L.CODE) + " " + Qty.ToString(0));
        if (update) update(L, Qty);
    };
    Sell("1");   // on the count-down
    Sell("9");   // a line of a size and colour
    ASSERT_EQ(Sale().ItemCount(), 2);
    Line(2).MatrixIndex = 1;
    auto reductions = [this] {
        const std::string log = Requests(), mark = "COUNTDOWN\xA6REDUCEBY\xA6" "1\xA6";
        int n = 0;
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++n;
        return n;
    };
    struct TCase {
        const char* name;
        int line;
        const char* typed;   // typed at the prompt; nullptr: -1 given straight to the line change
        const char* qty;     // the line's quantity afterwards
        int reduceBy;        // count-down requests sent
        std::vector<std::string> moved;
    };
    const TCase cases[] = {
        {"20000 on the count-down item", 1, "20000", "1", 0, {}},
        {"-1 without right 14", 1, nullptr, "1", 0, {}},
        {"20000 on the matrix line", 2, "20000", "1", 0, {}},
        {"3 on the count-down item", 1, "3", "3", 1, {"1 2"}},
        {"3 on the matrix line", 2, "3", "3", 0, {"9 2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        stock.clear();
        messages.clear();
        const int before = reductions();
        if (c.typed) {
            KeyIn(c.typed);
            fPLUItem->ChangeQuantity(c.line, 0);
        } else {
            EXPECT_EQ(ChangeLineQuantity(Line(c.line), c.line, Currency(-1), true, links.UpdatePluSubOnHand),
                      TQtyChange::Unchanged);
        }
        EXPECT_EQ(Line(c.line).QTY, Currency::Parse(c.qty));
        EXPECT_EQ(reductions() - before, c.reduceBy);
        EXPECT_EQ(stock, c.moved);
        EXPECT_EQ(fPLUItem->Modified, c.reduceBy > 0 || !c.moved.empty());
        EXPECT_EQ(Said("Sorry: Quantity value too big"), std::string(c.typed ? c.typed : "") == "20000");
    }
}

TEST_F(LineDialog, PriceChangeRights) {
    OpenScreen();
    Sell("3");   // Latte 4.80
    struct Case {
        std::vector<int> Rights;
        std::vector<std::string> Codes;   // the clerk code prompt's answers
        bool Quick;                        // a level button rather than a typed price
        bool Result;
        const char* Price;
    } cases[] = {
        {{9, 2}, {}, false, true, "3.00"},        // free price entry
        {{9, 18}, {}, true, true, "3.80"},        // the level list only
        {{}, {"1"}, false, true, "3.00"},         // the manager passing by decides
        {{}, {""}, false, true, "4.80"},          // nobody: nothing changes
        {{}, {"99999"}, false, false, "4.80"},    // no such clerk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Price);
        Line(1).PriceOverridden = false;
        Line(1).PRICE[1] = Currency::Parse("3.80");
        if (c.Rights.empty()) Rights({});
        else if (c.Rights[1] == 2) Rights({9, 2});
        else Rights({9, 18});
        codes = c.Codes;
        if (c.Result && c.Price != std::string("4.80")) {
            if (c.Quick) QuickIn(1);
            else KeyIn("3");
        }
        EXPECT_EQ(fPLUItem->ChangePrice(1), c.Result);
        EXPECT_EQ(Line(1).UnitPrice(), Currency::Parse(c.Price));
    }
}

TEST_F(LineDialog, ANegativePriceIsAskedAgain) {
    OpenScreen();
    Rights({9, 2});
    Sell("3");
    Keys({"-1", "2"});
    EXPECT_TRUE(fPLUItem->ChangePrice(1));
    EXPECT_TRUE(Said("Sorry: Price cannot be negative")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Line(1).UnitPrice(), Currency(2));
}

// The pad takes four decimals; the line charges two: "4.555" is asked again, not charged as 4.56.
TEST_F(LineDialog, APriceWithMoreDecimalsThanTheLineChargesIsAskedAgain) {
    OpenScreen();
    Rights({9, 2});
    Sell("3");
    messages.clear();
    Keys({"4.555", "4.55"});
    EXPECT_TRUE(fPLUItem->ChangePrice(1));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Price takes at most 2 decimals"});
    EXPECT_EQ(Line(1).UnitPrice(), C("4.55"));
}

// A line's total typed on its pad is kept at the money decimals: "5.555" is asked again.
TEST_F(LineDialog, ATotalWithMoreDecimalsThanMoneyIsAskedAgain) {
    OpenScreen();
    Rights({9, 2});
    Sell("3");   // Latte 4.80
    messages.clear();
    Keys({"5.555", "5.55"});
    fPLUItem->ChangeTotal(1);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Total takes at most 2 decimals"});
    EXPECT_EQ(Line(1).LINETOT, C("5.55"));
}

TEST_F(LineDialog, DiscountKeysAndTheClerksLimit) {
    OpenScreen();
    Rights({3, 9, 2});   // the staff group's limit is 10%
    DiscountKeys->Items(2).SetName("Staff");
    DiscountKeys->Items(2).SetRate(Currency(5));
    DiscountKeys->Items(5).SetName("Mates");
    DiscountKeys->Items(5).SetRate(Currency(15));
    DiscountKeys->Items(7).SetName("Boss");
    DiscountKeys->Items(7).SetRate(Currency(150));
    for (int n : {2, 5, 7}) DiscountKeys->Items(n).SetDays(TPosDiscount::kEveryDay);
    Sell("1");
    // The list is widened ("Dummy" after each key): entry 2 is key 5, above the limit.
    QuickIn(2);
    fPLUItem->ChangeDiscount(1);
    EXPECT_EQ(Line(1).DISCRATE, 5);
    EXPECT_EQ(Line(1).DISCOUNT, Currency(15));
    EXPECT_EQ(Line(1).DISCNAME, "Mates");
    // Typed above the limit: told, asked again.
    messages.clear();
    Keys({"20", "8"});
    fPLUItem->ChangeDiscount(1);
    EXPECT_TRUE(Said("Sorry!: Maximum manual discount permitted for this clerk is 10.0%")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Line(1).DISCRATE, 0);
    EXPECT_EQ(Line(1).DISCOUNT, Currency(8));
    // A key above 100% gives 100%; through the discount column the line is recalculated.
    QuickIn(4);
    fMain->SoldLineTouched(6, 1);
    EXPECT_EQ(Line(1).DISCRATE, 7);
    EXPECT_EQ(Line(1).DISCOUNT, Currency(100));
    EXPECT_EQ(Line(1).LINETOT, Currency());
}

TEST_F(LineDialog, TheDialogItsCounterLevelsAndShifts) {
    OpenScreen();
    Rights({9, 18, 2});
    Ini->WriteIntSetting(135, 2);   // PluShift: item 3 shifts to 1 and 5
    // The line is sold on the test's clock: sold on the wall clock, its time charge would
    // depend on the day the test runs.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
    Sell("3");
    Line(1).TIMESALE = "Pool";
    Line(1).PRICE[2] = Currency::Parse("5.20");
    yesNoAnswer = true;
    bool checked = false;
    uitest::WhenShown(fPLUItem, [&] {
        EXPECT_EQ(fPLUItem->windowTitle(), "Item Details");
        EXPECT_TRUE(fPLUItem->btnStopTimed->isVisible());
        EXPECT_FALSE(fPLUItem->btnContinueTimed->isEnabled());
        fPLUItem->btnStopTimed->click();
        EXPECT_EQ(Line(1).TIME_END.Value, TClock::Now().Value);
        TClock::Advance(600);
        fPLUItem->btnContinueTimed->click();
        checked = true;
        fPLUItem->btnDone->click();
    });
    fPLUItem->ShowLine(1);
    EXPECT_TRUE(checked);
    EXPECT_NEAR(Line(1).TIMEUNUSED.Value, 600.0 / 86400, 1e-9);
    EXPECT_EQ(Line(1).TIME_END.Value, 0);
    Line(1).TIMESALE.clear();

    checked = false;
    uitest::WhenShown(fPLUItem, [&] {
        EXPECT_FALSE(fPLUItem->btnStopTimed->isVisible());
        // Levels: 1 and 2 hold 4.80, 3 holds 5.20, the rest 0 and disabled.
        EXPECT_TRUE(fPLUItem->LevelButtons[0]->isEnabled());
        EXPECT_TRUE(fPLUItem->LevelButtons[2]->isEnabled());
        EXPECT_FALSE(fPLUItem->LevelButtons[3]->isEnabled());
        EXPECT_EQ(fPLUItem->LevelButtons[0]->text().toStdString(), "Normal\n$4.80");
        EXPECT_EQ(fPLUItem->LevelButtons[3]->text().toStdString(), "Price Level 4\n");
        fPLUItem->LevelButtons[2]->click();
        // The shifted codes 1, 3 and 5 exist.
        EXPECT_TRUE(fPLUItem->gbShift->isVisible());
        EXPECT_EQ(fPLUItem->ShiftButtons[0]->text(), "Flat White");
        EXPECT_EQ(fPLUItem->ShiftButtons[2]->text(), "Hot Chocolate");
        fPLUItem->repaint();
        EXPECT_TRUE(fPLUItem->grab().save(QString::fromStdString(postest::GalleryDir() + "/line-dialog.png")));
        checked = true;
        fPLUItem->btnDone->click();
    });
    fMain->SoldLineTouched(3, 1);
    EXPECT_TRUE(checked);
    EXPECT_EQ(Line(1).UnitPrice(), Currency::Parse("5.20"));
    EXPECT_NE(Total().find("5.20"), std::string::npos) << Total();

    // No shifted code exists: no shift group. A shift button refills the line.
    Ini->WriteIntSetting(135, 10000);
    uitest::WhenShown(fPLUItem, [] {
        EXPECT_FALSE(fPLUItem->gbShift->isVisible());
        fPLUItem->btnDone->click();
    });
    fPLUItem->ShowLine(1);
    Ini->WriteIntSetting(135, 2);
    uitest::WhenShown(fPLUItem, [] {
        fPLUItem->ShiftButtons[0]->click();
        fPLUItem->btnDone->click();
    });
    fMain->SoldLineTouched(3, 1);
    EXPECT_EQ(Line(1).DESC, "Flat White");
    EXPECT_EQ(Sale().ItemCount(), 1);
    EXPECT_NE(Total().find("4.50"), std::string::npos) << Total();
}

struct LineDialogChoices : LineDialog {
    void SetUp() override {
        LineDialog::SetUp();
        storeOptions.ChoiceMenus = true;
    }
};

TEST_F(LineDialogChoices, ChangeCondimentSwapsCodeCaptionAndPrices) {
    OpenScreen();
    Sell("1");
    ASSERT_TRUE(fPopupMenu && fPopupMenu->isVisible());
    EXPECT_EQ(fPopupMenu->ID_Name->text(), "Milk");
    fPopupMenu->GridClick(0, 0);   // Full Cream
    ASSERT_TRUE(fPopupMenu->isVisible());
    EXPECT_EQ(fPopupMenu->ID_Name->text(), "Extras");
    fPopupMenu->CM_BtnCancel->click();
    EXPECT_FALSE(fPopupMenu->isVisible());
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Full Cream"}));
    uitest::WhenShown(fPLUItem, [] {
        EXPECT_EQ(fPLUItem->btnChangeCond->text(), "Change Condiment");
        uitest::WhenShown([] { return QApplication::activePopupWidget(); }, [](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 4);
            EXPECT_EQ(menu->actions()[2]->text(), "Soy Milk");
            menu->actions()[2]->trigger();
            menu->close();
        });
        fPLUItem->btnChangeCond->click();
    });
    fMain->SoldLineTouched(2, 2);
    EXPECT_EQ(Line(2).CODE, "103");
    EXPECT_EQ(Line(2).DESC, "Soy Milk");
    EXPECT_EQ(Line(2).LevelPrice(1), Currency::Parse("0.60"));
    EXPECT_NE(Total().find("5.10"), std::string::npos) << Total();
}

}  // namespace
