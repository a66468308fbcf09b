// The room-charge dialogs on a started terminal: the guest and category choice, the RPS
// list, and a room charge tendered on the real tender screen through them.
#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/Payment.h"
#include "ui/tender/RoomCharge.h"
#include "TestValues.h"
#include "ScreenPicture.h"

namespace {

using uitest::WhenModal;
using uitest::WhenShown;

// Name, room and guest key, parted by tabs. The last key, W3, is deliberately no whole number.
const std::vector<std::string> kGuests = {"Brown Ann\t102\t2", "Smith John\t101\t1", "Walk-in\t103\tW3"};

// Starts a terminal for each test and reaches the dialog's widgets directly. A failed ASSERT in
// SetUp makes gtest skip the test body, so the tests may use fKeyBoard without checking it.
struct RoomChargeDialogs : TTerminalFixture {
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal());
        ASSERT_NE(fKeyBoard, nullptr);
    }
    QTreeWidgetItem* Guest(TfRoomCharge& d, int row) { return d.ID_Guest->topLevelItem(row); }
    // Sends the signal of a click without moving the tree's current item, so what currentItem()
    // shows afterwards is the dialog's own doing.
    void Click(TfRoomCharge& d, int row) { emit d.ID_Guest->itemClicked(Guest(d, row), 0); }
    // Looks a button up by its label, since blank lines in the setting make button positions
    // differ from category indexes. Gives null when no label matches, and callers click the result
    // unchecked.
    QRadioButton* Category(TfRoomCharge& d, const QString& text) {
        for (QRadioButton* b : d.CategoryButtons)
            if (b->text() == text) return b;
        return nullptr;
    }
};

TEST_F(RoomChargeDialogs, CategoriesGuestsAndTheirChecks) {
    // Three lines with the middle one blank: two buttons are expected, yet the blank line still
    // counts in the index checked at the end.
    Ini->WriteStringSetting(191, "Breakfast\r\n\r\nDinner");
    TfRoomCharge d;
    // Stays at 1 if the refusals keep the same dialog open instead of showing it again.
    int shows = 0;
    std::function<void(QWidget*)> step = [&](QWidget* w) {
        ASSERT_EQ(w, &d);
        ++shows;
        EXPECT_EQ(d.windowTitle(), "Room Charge Selections");
        EXPECT_EQ(d.ID_Guest->headerItem()->text(0), "Name");
        EXPECT_EQ(d.ID_Guest->topLevelItemCount(), 3);
        EXPECT_TRUE(d.gbCategory->isVisible());
        ASSERT_EQ(d.CategoryButtons.size(), 2u);   // the blank line offers nothing
        for (QRadioButton* b : d.CategoryButtons) EXPECT_FALSE(b->isChecked());
        // Neither a category nor a guest, then a guest alone.
        messages.clear();
        d.CM_OK->click();
        Click(d, 1);
        // The category is checked before the guest, so the message is the same with and without a
        // guest chosen.
        d.CM_OK->click();
        EXPECT_EQ(messages, (std::vector<std::string>{"Unable to Proceed: Please select a room charge category.",
                                                      "Unable to Proceed: Please select a room charge category."}));
        // A key that is no whole number chooses nobody.
        Click(d, 2);
        // Row 1 was chosen before, so the click on the W3 row also undoes an earlier choice
        // instead of leaving it in force.
        EXPECT_FALSE(d.GuestChosen());
        EXPECT_EQ(d.ID_Guest->currentItem(), nullptr);
        Category(d, "Dinner")->click();
        messages.clear();
        d.CM_OK->click();
        EXPECT_EQ(messages, std::vector<std::string>{"Unable to Proceed: Please select a Customer"});
        // The room number search finds room 102.
        WhenShown(fKeyBoard, [] {
            for (const char* k : {"btn1", "btn0", "btn2"}) fKeyBoard->key(k)->click();
            fKeyBoard->key("btnAccept")->click();
        });
        // The keyboard's keys are registered first because this click returns after the number was
        // accepted; the next line already sees the guest.
        d.btnRoomNumber->click();
        EXPECT_TRUE(d.GuestChosen());
        EXPECT_EQ(d.ID_Guest->currentItem(), Guest(d, 0));
        Picture(&d, "room-charge.png");
        d.CM_OK->click();
    };
    WhenModal(step);
    ASSERT_TRUE(d.ShowGuests("OZWIZ", kGuests));
    EXPECT_EQ(shows, 1);
    // The index counts lines of the setting from 0, the blank one included: Breakfast 0, blank 1,
    // Dinner 2, although Dinner is the second button.
    EXPECT_EQ(d.CategoryIndex(), 2);
    // The key is the third field of Brown Ann's entry, not her row, which is 0.
    EXPECT_EQ(d.GuestKey(), 2);
    EXPECT_EQ(Hub().GuestName, "Brown Ann");
    EXPECT_EQ(Hub().RoomNo, "102");
}

// HIRUM shows no categories, so a guest alone is enough and the index stays -1. RMS shows
// categories but no room search, and Cancel makes ShowGuests return false.
TEST_F(RoomChargeDialogs, HirumNeedsOnlyAGuestAndRmsHasNoRoomSearch) {
    TfRoomCharge d;
    WhenModal([&](QWidget*) {
        EXPECT_FALSE(d.gbCategory->isVisible());
        EXPECT_TRUE(d.btnRoomNumber->isVisible());
        Click(d, 1);
        d.CM_OK->click();
    });
    ASSERT_TRUE(d.ShowGuests("HIRUM", kGuests));
    EXPECT_EQ(d.CategoryIndex(), -1);
    EXPECT_EQ(d.GuestKey(), 1);

    TfRoomCharge rms;
    WhenModal([&](QWidget*) {
        EXPECT_TRUE(rms.gbCategory->isVisible());
        EXPECT_FALSE(rms.btnRoomNumber->isVisible());
        rms.CM_Cancel->click();
    });
    EXPECT_FALSE(rms.ShowGuests("RMS", kGuests));
}

TEST_F(RoomChargeDialogs, ListSelection) {
    WhenModal([&](QWidget* w) {
        // Select creates the dialog itself, so the test gets hold of it through the modal widget
        // it is handed.
        auto* d = qobject_cast<TfListSelection*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "List Selection");
        messages.clear();
        // Yes without a row gives the message and leaves the dialog open, so the same steps can go
        // on to pick one.
        d->btnYes->click();
        EXPECT_EQ(messages, std::vector<std::string>{"POS: Please select an option"});
        d->lbItems->setCurrentRow(1);
        Picture(d, "list-selection.png");
        d->btnYes->click();
    });
    // The result is the row counted from 0, so 1 is "Smith Mary"; No gives -1, which can't be
    // mistaken for a row.
    EXPECT_EQ(TfListSelection::Select({"Smith John", "Smith Mary"}), 1);
    WhenModal([&](QWidget* w) { qobject_cast<TfListSelection*>(w)->btnNo->click(); });
    EXPECT_EQ(TfListSelection::Select({"Smith John"}), -1);
}

// A sale of one line of group 1, its money reset to that line's total.
void OneLineSale(const char* code, const char* desc, const char* total) {
    CurrentSale->ClearItems();
    // Sale lines are numbered from 1.
    TSellItem& l = CurrentSale->Items(1);
    l.CODE = code;
    l.DESC = desc;
    l.QTY = C("1");
    l.LINETOT = C(total);
    l.GROUP = 1;
    // Cleared before the total is set, so that a discount or part payment of an earlier case
    // doesn't reduce this one.
    SaleMoney->Clear();
    SaleMoney->ResetTotal(C(total));
    SaleMoney->SetNetSale(C(total));
}

// A HIRUM hotel folder with one guest, set up as the store's room-charge system; clerk 2
// signed on and the clock at 10:30 on 14/12/2026. Returns the folder.
std::string HirumHotel(const std::string& root, const std::string& data) {
    const std::string hotel = root + "/hotel";
    std::filesystem::create_directories(hotel);
    // One guest as room and name, so row 0 of the guest list is Smith John in room 101.
    postest::WriteFile(hotel + "/Guest.dat", "101,Smith John\r\n");
    TDbfTable t;
    t.SetTableName(JoinPath(data, "POSSETUP.DBF"));
    t.Open();
    // Changes the first setup record in place; no second one is added.
    t.First();
    t.Edit();
    t.FieldByName("ROOMCHTYPE").SetAsString("hirum");
    t.FieldByName("ROOMCHGPTH").SetAsString(hotel);
    t.Post();
    t.Close();
    Clerk->SignOn("2");
    // The charge line carries the time to the second, so a fixed clock is needed to compare it
    // exactly. The caller has to put the real clock back.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    return hotel;
}

// The whole road: a HIRUM room charge pressed on the tender screen, the guest clicked in
// the real dialog, the charge written to the hotel's Charges.dat.
TEST_F(RoomChargeDialogs, HirumRoomChargeFromTheTenderScreen) {
    const std::string hotel = HirumHotel(dir.path(), data);
    // Restores the clock in its destructor, so an ASSERT that leaves the test early doesn't pass
    // the fixed time on to later tests.
    struct TRealClock {
        ~TRealClock() { TClock::UseRealClock(); }
    } realClock;
    OneLineSale("92", "Cheese", "15.80");
    // Finds the payment row by the start of its text and not by position, and reads fPayment when
    // called, once the tender screen is up.
    auto chooseRoom = [] {
        for (int i = 0; i < fPayment->ID_Pay->count(); ++i)
            if (fPayment->ID_Pay->item(i)->text().startsWith("Room Charge"))
                emit fPayment->ID_Pay->itemClicked(fPayment->ID_Pay->item(i));
    };
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, fPayment);
        // Cash beside the room amount is refused.
        chooseRoom();
        // The cash is set twice, in the edit box and in the sale's money, as typing it would leave
        // both filled.
        fPayment->Session.SetEditText(TTenderEdit::CashIn, "$1.00");
        SaleMoney->SetCashAmt(C("1.00"));
        messages.clear();
        fPayment->CM_RoomCharge->click();
        EXPECT_EQ(messages,
                  std::vector<std::string>{"Invalid method of payment: You cannot mix Room Charge with other payments !"});
        EXPECT_TRUE(Hub().RoomChargeFailed);
        // Taking the cash out of the sale's money is enough for the second press to go through.
        SaleMoney->SetCashAmt(Currency());
        // The guest dialog opens on top of the tender screen, so its steps are registered from
        // inside the outer ones, just before the press that shows it.
        WhenModal([&](QWidget* g) {
            auto* d = qobject_cast<TfRoomCharge*>(g);
            ASSERT_NE(d, nullptr);
            emit d->ID_Guest->itemClicked(d->ID_Guest->topLevelItem(0), 0);
            d->CM_OK->click();
        });
        fPayment->CM_RoomCharge->click();
    });
    EXPECT_EQ(fPayment->PaySale(false), 0);
    // The flag raised by the refused press is down again after the charge went through.
    EXPECT_FALSE(Hub().RoomChargeFailed);
    EXPECT_EQ(Hub().SaleType(), "RCH");
    EXPECT_EQ(SaleMoney->RoomAmt(), C("15.80"));
    EXPECT_EQ(postest::ReadFile(hotel + "/Charges.dat"), "101, Cafe, 1, 15.80, 001, 14/12/2026 10:30:00\r\n");
}

// Through the tender screen: a bill of 50.00 with a 10.00 dollar discount, or with 20.00
// already part paid, charges the guest what the sale records as its room amount.
TEST_F(RoomChargeDialogs, HirumChargesTheGuestTheRoomAmountOfTheSale) {
    const std::string hotel = HirumHotel(dir.path(), data);
    struct TRealClock {
        ~TRealClock() { TClock::UseRealClock(); }
    } realClock;
    struct TCase {
        const char* name;
        const char* discount;
        const char* partPaid;
        const char* charged;
    };
    // The charge is what is left of the 50.00: 50.00 - 10.00 = 40.00 with the discount, 50.00 -
    // 20.00 = 30.00 with the part payment.
    const TCase cases[] = {
        {"10.00 dollar discount", "10.00", "0", "101, Cafe, 1, 40.00, 001, 14/12/2026 10:30:00\r\n"},
        {"20.00 part paid", "0", "20.00", "101, Cafe, 1, 30.00, 001, 14/12/2026 10:30:00\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is compared whole, so the line of the case before must not be in it.
        std::filesystem::remove(hotel + "/Charges.dat");
        OneLineSale("5000", "Hamper", "50.00");
        // Set after OneLineSale, which clears the sale's money and would wipe both amounts.
        SaleMoney->SetDollarDiscount(C(c.discount));
        SaleMoney->SetPartPaid(C(c.partPaid));
        WhenModal([&](QWidget*) {
            for (int i = 0; i < fPayment->ID_Pay->count(); ++i)
                if (fPayment->ID_Pay->item(i)->text().startsWith("Room Charge"))
                    emit fPayment->ID_Pay->itemClicked(fPayment->ID_Pay->item(i));
            WhenModal([&](QWidget* g) {
                auto* d = qobject_cast<TfRoomCharge*>(g);
                ASSERT_NE(d, nullptr);
                emit d->ID_Guest->itemClicked(d->ID_Guest->topLevelItem(0), 0);
                d->CM_OK->click();
            });
            fPayment->CM_RoomCharge->click();
        });
        EXPECT_EQ(fPayment->PaySale(false), 0);
        // Ties the three figures together: the room amount recorded equals the total due, and the
        // hotel's file must show that same amount.
        EXPECT_EQ(SaleMoney->RoomAmt(), SaleMoney->GetTotalDue());
        EXPECT_EQ(postest::ReadFile(hotel + "/Charges.dat"), c.charged);
    }
}

} // namespace
