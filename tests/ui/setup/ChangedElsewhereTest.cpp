// Setup pages while another terminal changes the rows they show (a handle of its own on the
// same file, ChangeRowsElsewhere and DeleteElsewhere), and boxes whose values a save would
// otherwise drop without a word. Driven by clicks and key presses on a terminal started
// through the program's wiring; the tables are read back by dbfread.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "../accounts/DropElsewhere.h"
#include "SetupFixture.h"
#include "bpl/sale/ZelPumpTicket.h"
#include "bpl/settings/ZelIni.h"
#include "ui/services/AnsiText.h"
#include "ui/setup/Clerk.h"
#include "ui/setup/FuelConfig.h"
#include "ui/setup/HappyHour.h"
#include "ui/setup/Hardware.h"
#include "ui/setup/HardwareDevices.h"

using namespace setuptest;

namespace changedelsewhere {

const std::string kLeaveQuestion = "Unsaved Changes: The changes on this page were not saved.\r\n\r\nLeave it without saving them?";
const std::string kRemoved = ": the record was removed at another terminal meanwhile. Nothing was changed.";

// A click on the tick box of a check list's row, where a person clicks it.
void ClickTick(QListWidget* List, int Row) {
    QListWidgetItem* it = List->item(Row);
    List->scrollToItem(it);
    QStyleOptionViewItem o;
    o.initFrom(List->viewport());
    o.rect = List->visualItemRect(it);
    o.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    o.text = it->text();
    const QRect tick = List->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, List);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, tick.center());
}

void ClickTab(QTabWidget* Tabs, const QString& Text) {
    for (int i = 0; i < Tabs->count(); ++i)
        if (Tabs->tabText(i) == Text) {
            QTest::mouseClick(Tabs->tabBar(), Qt::LeftButton, {}, Tabs->tabBar()->tabRect(i).center());
            return;
        }
    ADD_FAILURE() << "no tab " << Text.toStdString();
}

// The box emptied and Text typed into it key by key.
void TypeOver(QLineEdit* Box, const QString& Text) {
    Box->setFocus();
    Box->selectAll();
    QTest::keyClick(Box, Qt::Key_Delete);
    uitest::TypeText(Box, Text);
}

struct Elsewhere : SetupFixture {
    // Leaves the page in hand by a click on another navigator entry; true when it was left.
    bool LeaveFor(const QString& Entry) {
        TOwnerDrawBB* b = nav->Button(Entry);
        EXPECT_TRUE(b && b->isVisible()) << Entry.toStdString();
        if (!b) return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return uitest::WaitFor([&] { return nav->CurrentEntry() == Entry; }, 2000);
    }
};

// ------------------------------------------------------------------ clerk groups

struct ClerkGroupsElsewhere : Elsewhere {
    std::string Groups() { return JoinPath(data, "CLERKGRP.DBF"); }
    std::string Row(const std::string& Number) {
        for (const std::string& r : ReadRows(Groups(), "NUMBER,OPTIONS,REPORTS,DISCOUNTS"))
            if (r.rfind("NUMBER=" + Number + "|", 0) == 0) return r;
        return {};
    }
    TfClerks* OpenGroups(int Row) {
        Start();
        auto* page = OpenEntry<TfClerks>("Clerks");
        nav->setGeometry(0, 0, 1024, 768);
        ClickTab(page->Pages, "Groups");
        QTest::mouseClick(page->lbGroups->viewport(), Qt::LeftButton, {},
                          page->lbGroups->visualItemRect(page->lbGroups->item(Row)).center());
        EXPECT_EQ(page->lbGroups->currentRow(), Row);
        return page;
    }
};

// Another terminal takes the Managers' "Manager" right and their first report away while
// this screen shows them; a discount right unticked here then writes that right alone: the
// rights taken away stay away (they came back with this screen's copy), and the screen
// shows the row as it now is.
TEST_F(ClerkGroupsElsewhere, ARightTakenAwayElsewhereStaysAwayWhenThisScreenSavesAnother) {
    TfClerks* page = OpenGroups(0);
    const std::string options = "0" + std::string(29, '1');
    ASSERT_EQ(Row("1"), "NUMBER=1|OPTIONS=" + options + "|REPORTS=" + std::string(19, '1') + "|DISCOUNTS=" + std::string(10, '1'));
    ASSERT_EQ(page->chlOptions->item(14)->text(), "Manager");
    ASSERT_EQ(page->chlOptions->item(14)->checkState(), Qt::Checked);
    std::string fewer = options;
    fewer[14] = '0';
    ASSERT_EQ(ChangeRowsElsewhere(Groups(), {{"NUMBER", "1"}}, {{"OPTIONS", fewer}, {"REPORTS", "0" + std::string(18, '1')}}), 1);

    ClickTick(page->chlDiscounts, 2);
    EXPECT_EQ(Row("1"), "NUMBER=1|OPTIONS=" + fewer + "|REPORTS=0" + std::string(18, '1') + "|DISCOUNTS=1101111111");
    EXPECT_EQ(page->chlOptions->item(14)->checkState(), Qt::Unchecked);
    EXPECT_EQ(page->chlReports->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(page->chlDiscounts->item(2)->checkState(), Qt::Unchecked);
    // ticked again here: given back
    ClickTick(page->chlOptions, 14);
    EXPECT_EQ(Row("1"), "NUMBER=1|OPTIONS=" + options + "|REPORTS=0" + std::string(18, '1') + "|DISCOUNTS=1101111111");
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// Another terminal deletes the Staff group while this screen shows it: a right ticked here
// is told and written nowhere, and the group leaves the list.
TEST_F(ClerkGroupsElsewhere, AGroupDeletedElsewhereIsToldAndNothingIsWritten) {
    TfClerks* page = OpenGroups(1);
    ASSERT_EQ(page->lbGroups->count(), 2);
    DeleteElsewhere(Groups(), {{"NUMBER", "2"}});
    const std::string before = postest::ReadFile(Groups());
    ClickTick(page->chlOptions, 3);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: The clerk group could not be saved" + kRemoved});
    EXPECT_TRUE(postest::ReadFile(Groups()) == before) << "nothing written";
    ASSERT_EQ(page->lbGroups->count(), 1);
    EXPECT_EQ(page->lbGroups->item(0)->text(), "Managers");
}

// Another terminal deletes the Managers group and packs the table while this screen shows
// Staff, so Staff now sits at the Managers' record: a right ticked on Staff is written into
// Staff's row, never into another group's, and Staff stays shown. It was refused as
// removed elsewhere while it was only moved.
TEST_F(ClerkGroupsElsewhere, AGroupMovedByAPackElsewhereTakesItsTick) {
    TfClerks* page = OpenGroups(1);
    ASSERT_EQ(page->lbGroups->count(), 2);
    const std::string staff = Row("2");
    ASSERT_FALSE(staff.empty());
    auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, Groups(), "pack", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const Qt::CheckState was = page->chlOptions->item(3)->checkState();
    ClickTick(page->chlOptions, 3);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    std::string expect = staff;
    const size_t at = expect.find("OPTIONS=") + 8 + 3;
    expect[at] = was == Qt::Checked ? '0' : '1';
    EXPECT_EQ(ReadRows(Groups(), "NUMBER,OPTIONS,REPORTS,DISCOUNTS"), std::vector<std::string>{expect});
    EXPECT_EQ(page->lbGroups->currentItem()->text(), "Staff");
}

// A click on a clerk's Active or Righthanded cell asks for the opposite of what it shows:
// when another terminal made that change first, the click keeps it (it turned the stored
// flag over, so the two clicks undid each other); a click on what then shows turns it.
TEST_F(Elsewhere, AClerkFlagChangedElsewhereFirstIsKeptByTheClickForTheSameChange) {
    Start();
    auto* page = OpenEntry<TfClerks>("Clerks");
    nav->setGeometry(0, 0, 1024, 768);
    const std::string totals = JoinPath(data, "TRSUM100.DBF");
    auto flags = [&] {
        for (const std::string& r : ReadRows(totals, "CATEG,NUMBR,ACTIVE,P8"))
            if (r.rfind("CATEG=5|NUMBR=2|", 0) == 0) return r.substr(16);
        return std::string();
    };
    int row = -1;
    for (int r = 0; r < page->DBGrid1->rowCount(); ++r)
        if (page->DBGrid1->item(r, TfClerks::cNumber)->text().trimmed() == "2") row = r;
    ASSERT_GE(row, 0);
    for (const auto& [col, field] : {std::pair{int(TfClerks::cActive), "ACTIVE"}, std::pair{int(TfClerks::cRight), "P8"}}) {
        SCOPED_TRACE(field);
        auto click = [&] {
            QTableWidgetItem* cell = page->DBGrid1->item(row, col);
            page->DBGrid1->scrollToItem(cell);
            QTest::mouseClick(page->DBGrid1->viewport(), Qt::LeftButton, {}, page->DBGrid1->visualItemRect(cell).center());
        };
        const QString shown = page->DBGrid1->item(row, col)->text();
        ASSERT_TRUE(shown == "Yes" || shown == "No");
        const std::string wanted = shown == "Yes" ? "F" : "T";
        ASSERT_EQ(ChangeRowsElsewhere(totals, {{"CATEG", "5"}, {"NUMBR", "2"}}, {{field, wanted}}), 1);
        const std::string before = flags();
        click();
        EXPECT_EQ(flags(), before) << "the click turned back the change made elsewhere";
        EXPECT_EQ(page->DBGrid1->item(row, col)->text(), wanted == "T" ? "Yes" : "No");
        click();
        EXPECT_NE(flags(), before);
        EXPECT_EQ(page->DBGrid1->item(row, col)->text(), shown);
    }
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// ------------------------------------------------------------------ happy hour

struct HappyHourElsewhere : Elsewhere {
    std::string Table() { return JoinPath(data, "HAP_HOUR.DBF"); }
    std::string Row() {
        const auto rows = ReadRows(Table(), "DAYS,START,END,PRICE,DISC_NO,DISC_DOL,CONTINUE");
        return rows.empty() ? std::string() : rows[0];
    }
};

// Each box changed here writes its own field alone: what another terminal changed in the
// other fields of the row meanwhile is kept (the page wrote its whole copy of the row back).
TEST_F(HappyHourElsewhere, ABoxChangedHereKeepsTheOtherFieldsChangedElsewhere) {
    Start();
    AppendRow(Table(), {{"STORENUM", "100"}, {"CATEGORY", "Brunch"}, {"ACTIVE", "T"}, {"DAYS", "1111111"},
                        {"START", "0930"}, {"END", "1100"}, {"PRICE", "3"}, {"DISC_NO", "2"}, {"DISC_DOL", "0"},
                        {"CONTINUE", "F"}});
    const std::string start = postest::ReadFile(Table());
    // what the other terminal sets, by field, and how dbfread reads it back
    const std::map<std::string, std::pair<std::string, std::string>> elsewhere = {
        {"DAYS", {"0000011", "0000011"}}, {"START", {"0800", "0800"}}, {"PRICE", {"5", "5"}},
        {"DISC_DOL", {"1.25", "1.25"}},   {"CONTINUE", {"T", "True"}}};
    struct TCase {
        const char* box;
        const char* field;
        std::function<void(TfHappyHour*)> act;
        const char* read;   // the field as this page wrote it
    };
    const TCase cases[] = {
        {"End Time hour", "END", [](TfHappyHour* p) { QTest::keyClick(p->EndHour, Qt::Key_Up); }, "1200"},
        {"Monday", "DAYS", [](TfHappyHour* p) { QTest::mouseClick(p->Day[1], Qt::LeftButton, {}, QPoint(6, p->Day[1]->height() / 2)); },
         "1011111"},
        {"Price Level", "PRICE", [](TfHappyHour* p) { QTest::keyClick(p->PriceLevel, Qt::Key_Up); }, "4"},
        {"Amount", "DISC_DOL",
         [](TfHappyHour* p) {
             TypeOver(p->eDiscDol, "2.5");
             QTest::keyClick(p->eDiscDol, Qt::Key_Return);
         },
         "2.5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.box);
        postest::WriteFile(Table(), start);
        auto* p = OpenEntry<TfHappyHour>("Happy Hour");
        nav->setGeometry(0, 0, 1024, 768);
        ASSERT_EQ(p->ID_Category->count(), 1);
        messages.clear();
        std::map<std::string, std::string> set, read = {{"DAYS", "1111111"}, {"START", "0930"}, {"END", "1100"}, {"PRICE", "3"},
                                                       {"DISC_NO", "2"}, {"DISC_DOL", ""}, {"CONTINUE", ""}};
        for (const auto& [field, value] : elsewhere)
            if (field != c.field) {
                set[field] = value.first;
                read[field] = value.second;
            }
        read[c.field] = c.read;
        ASSERT_EQ(ChangeRowsElsewhere(Table(), {{"CATEGORY", "Brunch"}}, set), 1);
        c.act(p);
        std::string want;
        for (const char* f : {"DAYS", "START", "END", "PRICE", "DISC_NO", "DISC_DOL", "CONTINUE"})
            want += std::string(want.empty() ? "" : "|") + f + "=" + read[f];
        EXPECT_EQ(Row(), want);
        EXPECT_TRUE(messages.empty()) << messages[0];
        ASSERT_TRUE(LeaveFor("General"));
        EXPECT_EQ(Row(), want) << "leaving writes nothing more";
    }
}

// ------------------------------------------------------------------ hardware

struct HardwareBoxes : Elsewhere {};

// The Cadmus requests carry the merchant as one digit from 1 to 9. Anything else typed is
// refused by the box's label when the page is left, the page kept as typed and nothing
// written (it was dropped without a word and the old merchant kept); a digit is written,
// an empty box writes "1".
TEST_F(HardwareBoxes, TheCadmusMerchantIdIsOneDigitFrom1To9) {
    Start();
    const std::string oneDigit = "Sorry: Cadmus Merchant ID must be one digit from 1 to 9";
    const struct {
        QString typed;
        std::string stored;   // "" when refused
        std::string said;
    } cases[] = {{"0", "", oneDigit},
                 {"x", "", oneDigit},
                 {QString(QChar(0x20AC)), "", "Sorry: Cadmus Merchant ID cannot hold the character '\x80'"},
                 {"7", "7", ""},
                 {"", "1", ""}};
    LIni->WriteString("Store", "CadmusMerchant", "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto* page = OpenEntry<TfHardware>("Hardware");
        nav->setGeometry(0, 0, 1024, 768);
        THardwareDevices& d = *page->Devices;
        page->Pages1->setCurrentWidget(d.tsEftpos);
        d.cbEftposType->setCurrentIndex(0);
        ASSERT_TRUE(d.ID_Merchant->isVisible());
        const std::string before = postest::ReadFile(TerminalTable());
        TypeOver(d.ID_Merchant, c.typed);
        messages.clear();
        yesNoAnswer = false;
        if (c.stored.empty()) {
            EXPECT_FALSE(LeaveFor("General"));
            EXPECT_EQ(messages, (std::vector<std::string>{c.said, kLeaveQuestion}));
            EXPECT_EQ(d.ID_Merchant->text(), c.typed) << "the page keeps what was typed";
            EXPECT_TRUE(postest::ReadFile(TerminalTable()) == before) << "nothing written";
            yesNoAnswer = true;
            EXPECT_TRUE(LeaveFor("General"));
            EXPECT_EQ(ReadSettings(TerminalTable())["Store:CadmusMerchant"], "3");
        } else {
            EXPECT_TRUE(LeaveFor("General"));
            EXPECT_TRUE(messages.empty()) << messages[0];
            EXPECT_EQ(ReadSettings(TerminalTable())["Store:CadmusMerchant"], c.stored);
            LIni->WriteString("Store", "CadmusMerchant", "3");
        }
        yesNoAnswer = true;
    }
}

// ------------------------------------------------------------------ the store list

struct StoreListElsewhere : Elsewhere {
    std::string StorList() { return JoinPath(data, "STORLIST.DBF"); }
    QLineEdit* Box(TfGeneral* g, const char* Name) { return Control<QLineEdit>(g, Name); }
    static constexpr const char* kBoxes[] = {"eStoreName", "eUpdatePath1", "eUpdatePath6"};
};

// Only terminal 001 writes the store list, and only a store it lists: elsewhere the name and
// paths cannot be typed into (they took what was typed and dropped it without a word).
TEST_F(StoreListElsewhere, TheNameAndPathsAreShutOnOtherTerminalsAndWithoutTheStoresRow) {
    const struct {
        const char* terminal;
        bool listed;
        bool open;
    } cases[] = {{"001", true, true}, {"002", true, false}, {"001", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.terminal) + (c.listed ? " listed" : " not listed"));
        nav = nullptr;
        terminal.reset();
        peer.reset();
        Start(c.terminal);
        if (!c.listed) DeleteElsewhere(StorList(), {{"STORENUM", "100"}});
        TfGeneral* g = OpenGeneral();
        nav->setGeometry(0, 0, 1024, 768);
        for (const char* b : kBoxes) EXPECT_EQ(Box(g, b)->isEnabled(), c.open) << b;
        EXPECT_EQ(Box(g, "ID_RegPhone")->isEnabled(), true);
    }
}

// The store's row deleted at another terminal after the page showed it: the name typed
// here is refused with a message, nothing is written to the store list, and its boxes
// shut; the page is then left with the rest of what was typed saved.
TEST_F(StoreListElsewhere, AStoreRowDeletedElsewhereIsRefusedWithAMessage) {
    Start();
    TfGeneral* g = OpenGeneral();
    TypeOver(Box(g, "eStoreName"), "Corner Shop");
    TypeOver(Box(g, "ID_RegPhone"), "555");
    DeleteElsewhere(StorList(), {{"STORENUM", "100"}});
    const std::string before = postest::ReadFile(StorList());
    messages.clear();
    yesNoAnswer = false;
    EXPECT_FALSE(LeaveFor("Payment"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Store Name and Update Paths cannot be saved: the store was removed "
                                                  "from the store list at another terminal",
                                                  kLeaveQuestion}));
    EXPECT_TRUE(postest::ReadFile(StorList()) == before) << "nothing written";
    EXPECT_FALSE(Box(g, "eStoreName")->isEnabled());
    messages.clear();
    EXPECT_TRUE(LeaveFor("Payment"));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Stored("Reg:Phone"), "555");
    EXPECT_TRUE(postest::ReadFile(StorList()) == before);
}

// A name typed here and a path changed at another terminal meanwhile: both are kept (the
// page wrote its copy of the paths back over the other terminal's).
TEST_F(StoreListElsewhere, ANameTypedHereKeepsAPathChangedElsewhere) {
    Start();
    TfGeneral* g = OpenGeneral();
    TypeOver(Box(g, "eStoreName"), "Corner Shop");
    ASSERT_EQ(ChangeRowsElsewhere(StorList(), {{"STORENUM", "100"}}, {{"DIAL3", "D:\\Elsewhere\\"}, {"STORE_ID", "Other Name"}}), 1);
    EXPECT_TRUE(LeaveFor("Payment"));
    EXPECT_EQ(ReadRows(StorList(), "STORENUM,STORE_ID,DIAL2,DIAL3"),
              std::vector<std::string>{"STORENUM=100|STORE_ID=Corner Shop|DIAL2=|DIAL3=D:\\Elsewhere\\"});
}

// ------------------------------------------------------------------ fuel pumps

struct FuelBoxes : Elsewhere {
    TfS_FuelConfig* Open() {
        if (!terminal) Start();
        auto* p = OpenEntry<TfS_FuelConfig>("Fuel Pump Console");
        nav->setGeometry(0, 0, 1024, 768);
        return p;
    }
    std::string Pumps() {
        std::string out;
        for (auto& [k, v] : ReadSettings(StoreTable()))
            if (k.rfind("FuelPump:", 0) == 0) out += k.substr(9) + "=" + v + ";";
        return out;
    }
};

// What a pump's entry cannot hold is refused by its box's label, typed or through the touch
// prompt, and the list keeps its entries: the settings table's code page has no euro, the
// broken bar separates the server's fields, "=" separates the entry's parts, and the pump
// reader takes the two characters after the docket's "P" (a one-character id was stored and
// never found).
TEST_F(FuelBoxes, WhatAnEntryCannotHoldIsRefusedByItsLabel) {
    TfS_FuelConfig* p = Open();
    const QString euro(QChar(0x20AC)), bar(QChar(0xA6));
    const struct {
        QString id, plu;
        std::string said;
    } cases[] = {
        {euro + "1", "P1", "Sorry: Pump ID cannot hold the character '\x80'"},
        {bar + "1", "P1", "Sorry: Pump ID cannot hold the character '\xA6'"},
        {"=1", "P1", "Sorry: Pump ID cannot hold the character '='"},
        {"7", "P1", "Sorry: Pump ID must be 2 characters, as the pump's docket prints it"},
        {"07", "P" + euro, "Sorry: PLU Number cannot hold the character '\x80'"},
        {"07", "P" + bar, "Sorry: PLU Number cannot hold the character '\xA6'"},
        {"07", "P=1", "Sorry: PLU Number cannot hold the character '='"},
        {"7", "P=1", "Sorry: Pump ID must be 2 characters, as the pump's docket prints it\r\n"
                     "PLU Number cannot hold the character '='"},
    };
    const std::vector<std::string> entries = p->Entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        for (const bool touch : {false, true}) {
            if (touch) {
                // the prompt opens on a box holding nothing it cannot show
                TypeOver(p->ePumpId, "");
                TypeOver(p->ePlu, "");
                messages.clear();
                p->Links.TouchScreen = [] { return true; };
                std::vector<int> widths;
                const auto was = Hub().OnKeyBoardText;
                Hub().OnKeyBoardText = [&](const std::string&, int Len, const std::string&, bool) {
                    widths.push_back(Len);
                    return QToAnsi(widths.size() == 1 ? c.id : c.plu);
                };
                QTest::mouseClick(p->ePumpId, Qt::LeftButton);
                QTest::mouseClick(p->ePlu, Qt::LeftButton);
                Hub().OnKeyBoardText = was;
                p->Links.TouchScreen = [] { return false; };
                EXPECT_EQ(widths, (std::vector<int>{2, 18}));
            } else {
                messages.clear();
                TypeOver(p->ePumpId, c.id);
                TypeOver(p->ePlu, c.plu);
            }
            ASSERT_EQ(p->ePumpId->text(), c.id);
            QTest::mouseClick(p->btnAdd, Qt::LeftButton);
            EXPECT_EQ(messages, std::vector<std::string>{c.said}) << (touch ? "touch" : "typed");
            EXPECT_EQ(p->Entries(), entries);
        }
    }
    // a refused entry is still typed and not added: told when the page is left
    messages.clear();
    yesNoAnswer = true;
    EXPECT_TRUE(LeaveFor("General"));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(Pumps(), "");
}

// An entry typed and never added is told when the page is left, and the page stays as
// typed (it was dropped without a word); added, it is saved and the pump reader finds it.
TEST_F(FuelBoxes, AnEntryTypedButNotAddedIsToldWhenThePageIsLeft) {
    TfS_FuelConfig* p = Open();
    TypeOver(p->ePumpId, "05");
    TypeOver(p->ePlu, "P5");
    messages.clear();
    yesNoAnswer = false;
    EXPECT_FALSE(LeaveFor("General"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Pump ID 05 and PLU Number P5 were typed but not added: press Add "
                                                  "New Entry, or clear the boxes.",
                                                  kLeaveQuestion}));
    EXPECT_EQ(Pumps(), "");
    EXPECT_EQ(p->ePumpId->text(), "05");
    QTest::mouseClick(p->btnAdd, Qt::LeftButton);
    messages.clear();
    EXPECT_TRUE(LeaveFor("General"));
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Pumps(), "Count=3;Data1=02=P12345;Data2=03=P54321;Data3=05=P5;");
    EXPECT_EQ(PumpItem(Ini->FuelPumps, PumpId("P05 UNLEADED @$1.300/L   3.80L     $4.94")), "P5");

    // An entry picked from the list, or typed and cleared again, is nothing to tell.
    p = Open();
    QTest::mouseClick(p->lbEntries->viewport(), Qt::LeftButton, {}, p->lbEntries->visualItemRect(p->lbEntries->item(1)).center());
    TypeOver(p->ePumpId, "09");
    TypeOver(p->ePumpId, "");
    TypeOver(p->ePlu, "");
    EXPECT_TRUE(LeaveFor("General"));
    EXPECT_TRUE(messages.empty()) << messages[0];
}

} // namespace changedelsewhere
