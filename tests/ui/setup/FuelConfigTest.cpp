// The fuel pump map, docked in the navigator of a terminal started through the program's
// wiring, and as the dialog ShowFuelConfig; the store settings table (Tovrin.dbf) is read
// back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "SetupFixture.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "ui/setup/FuelConfig.h"

using namespace setuptest;

struct FuelMap : SetupFixture {
    TfS_FuelConfig* Open() {
        if (!terminal) Start();
        return OpenEntry<TfS_FuelConfig>("Fuel Pump Console");
    }
    static void Enter(TfS_FuelConfig* p, const char* id, const char* plu) {
        p->ePumpId->setText(id);
        p->ePlu->setText(plu);
    }
    std::map<std::string, std::string> Pumps() {
        std::map<std::string, std::string> out;
        for (auto& [k, v] : ReadSettings(StoreTable()))
            if (k.rfind("FuelPump:", 0) == 0) out[k.substr(9)] = v;
        return out;
    }
    using TMap = std::map<std::string, std::string>;
};

TEST_F(FuelMap, SamplesAreShownButSavedOnlyOnceTheListChanges) {
    TfS_FuelConfig* p = Open();
    EXPECT_TRUE(p->ShowingSamples());
    EXPECT_EQ(p->Entries(), (std::vector<std::string>{"02=P12345", "03=P54321"}));
    EXPECT_EQ(p->lbEntries->item(0)->foreground().color(), QColor(Qt::gray));
    nav->ClosePage();
    EXPECT_TRUE(Pumps().empty());
    EXPECT_TRUE(Ini->FuelPumps.empty());

    // Both samples deleted and one entry added: Count 1, Data1.
    p = Open();
    p->lbEntries->setCurrentRow(1);
    EXPECT_EQ(p->ePumpId->text(), "03");
    EXPECT_EQ(p->ePlu->text(), "P54321");
    p->btnDelete->click();
    EXPECT_EQ(p->lbEntries->currentRow(), 0);   // the last one went: the one before it
    p->btnDelete->click();
    Enter(p, "07", " 9001 ");
    p->btnAdd->click();
    nav->ClosePage();
    EXPECT_EQ(Pumps(), (TMap{{"Count", "1"}, {"Data1", "07=9001"}}));
    EXPECT_EQ(Ini->FuelPumps, std::vector<std::string>{"07=9001"});
}

TEST_F(FuelMap, AnAddedSampleListIsKeptAndADuplicateIdReplacesItsEntryWhenWanted) {
    TfS_FuelConfig* p = Open();
    Enter(p, "01", "P777");
    p->btnAdd->click();   // the samples become entries too
    EXPECT_FALSE(p->ShowingSamples());
    EXPECT_EQ(p->lbEntries->item(1)->foreground().style(), Qt::NoBrush);   // no longer greyed
    EXPECT_EQ(p->Entries(), (std::vector<std::string>{"01=P777", "02=P12345", "03=P54321"}));

    // Pump 02 again: asked; No keeps the list, Yes replaces the entry.
    yesNoAnswer = false;
    Enter(p, "02", "P999");
    p->btnAdd->click();
    EXPECT_TRUE(Said("POS: Pump ID 02 is already mapped to P12345. Replace that entry?"));
    EXPECT_EQ(p->Entries().size(), 3u);
    yesNoAnswer = true;
    p->btnAdd->click();
    EXPECT_EQ(p->Entries(), (std::vector<std::string>{"01=P777", "02=P999", "03=P54321"}));
    nav->setGeometry(0, 0, 1024, 768);
    SavePicture(nav, "fuel-pump-map.png");
    p->Pages->setCurrentIndex(1);
    SavePicture(nav, "fuel-pump-map-sample.png");
    p->Pages->setCurrentIndex(0);
    nav->ClosePage();
    EXPECT_EQ(Pumps(), (TMap{{"Count", "3"}, {"Data1", "01=P777"}, {"Data2", "02=P999"}, {"Data3", "03=P54321"}}));

    // Shrunk to one: the keys beyond the count stay, unread.
    p = Open();
    p->lbEntries->setCurrentRow(0);
    p->btnDelete->click();
    p->btnDelete->click();
    nav->ClosePage();
    EXPECT_EQ(Pumps(), (TMap{{"Count", "1"}, {"Data1", "03=P54321"}, {"Data2", "02=P999"}, {"Data3", "03=P54321"}}));
    Ini->LoadFuelPumps();
    EXPECT_EQ(Ini->FuelPumps, std::vector<std::string>{"03=P54321"});
}

TEST_F(FuelMap, TheDialogSavesWhenItIsClosed) {
    Start();
    QTimer::singleShot(0, [] {
        TfS_FuelConfig* p = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TfS_FuelConfig*>(w); f && f->isVisible()) p = f;
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->Embedded());
        EXPECT_TRUE(p->isModal());
        Enter(p, "05", "P5");
        p->btnReplace->click();   // nothing chosen: nothing replaced
        p->lbEntries->setCurrentRow(0);
        Enter(p, "04", "P4");
        p->btnReplace->click();
        p->close();
    });
    ShowFuelConfig(nav ? nav->Links : TSetupLinksUi{});
    EXPECT_EQ(Pumps(), (TMap{{"Count", "2"}, {"Data1", "03=P54321"}, {"Data2", "04=P4"}}));
    EXPECT_EQ(Ini->FuelPumps, (std::vector<std::string>{"03=P54321", "04=P4"}));
}
