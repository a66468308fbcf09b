// The debtors page: the chooser the program's SelectDebtor opens (sort orders, quick
// search, select, leaving with a debtor current), the page docked under the navigator's
// "Customers" / "Debtors", and the roads of the sale and tender screens that reach it.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/accounts/Debtors.h"
#include "ui/setup/SetupFixture.h"
#include "ui/shell/UiDriver.h"

namespace {

using setuptest::SetupFixture;

QWidget* PickerShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfDebtors*>(w) && w->isVisible()) return w;
    return nullptr;
}

struct DebtorPages : SetupFixture {
    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        // a second debtor, after ACME by trade name and before it by short name
        DM->AppendRecord(DM->tDebtorsLocal, {"ACCOUNTNUM", "SHRTNAME", "TNAME"},
                         {std::string(12, ' ') + "1002", std::string("AARDVARK"), std::string("Zed Traders")});
        ASSERT_TRUE(SelectDebtor);
        ASSERT_TRUE(Debtors);
    }
    QStringList Column(TfDebtors* p) {
        QStringList s;
        for (int r = 0; r < p->Grid->rowCount(); ++r) s << p->Grid->item(r, 0)->text();
        return s;
    }
};

}  // namespace

TEST_F(DebtorPages, ChooserThroughTheProgram) {
    Debtors->SelectAccount("");
    uitest::WhenShown(PickerShown, [&](QWidget* w) {
        auto* p = static_cast<TfDebtors*>(w);
        // opened on the trade-name order
        EXPECT_EQ(Column(p), (QStringList{"ACME", "AARDVARK"}));
        p->btnSortShortName->click();
        EXPECT_EQ(Column(p), (QStringList{"AARDVARK", "ACME"}));
        struct TCase {
            const char* typed;
            const char* row;
            bool red;
        };
        for (const TCase& c : {TCase{"ac", "ACME", false}, TCase{"AB", "ACME", true}, TCase{"aa", "AARDVARK", false},
                               TCase{"zz", "ACME", true}}) {
            SCOPED_TRACE(c.typed);
            p->leQuickSearch->setText(c.typed);
            EXPECT_EQ(p->Grid->item(p->Grid->currentRow(), 0)->text(), c.row);
            EXPECT_EQ(p->leQuickSearch->styleSheet().contains("red"), c.red);
        }
        p->leQuickSearch->setText("ACM");
        QApplication::processEvents();
        p->grab().save(QString::fromStdString(postest::GalleryDir() + "/debtors-browse.png"));
        p->CM_Select->click();
    });
    SelectDebtor(true);
    EXPECT_EQ(Debtors->AccountNum, std::string(12, ' ') + "1001");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

TEST_F(DebtorPages, LeavingWithADebtorCurrentAsks) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        Debtors->SelectAccount(std::string(12, ' ') + "1001");
        messages.clear();
        yesNoAnswer = clear;
        uitest::WhenShown(PickerShown, [](QWidget* w) { static_cast<TfDebtors*>(w)->CM_Done->click(); });
        SelectDebtor(false);
        EXPECT_EQ(messages, std::vector<std::string>{"POS: Clear current debtor?"});
        EXPECT_EQ(Debtors->AccountNum, clear ? std::string() : std::string(12, ' ') + "1001");
    }
}

TEST_F(DebtorPages, DockedUnderTheNavigator) {
    OpenSetup();
    nav->OpenPage("Customers");
    auto* page = OpenEntry<TfDebtors>("Debtors");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->ClosePanel->isVisible());
    EXPECT_EQ(Column(page), (QStringList{"AARDVARK", "ACME"}));
    nav->ClosePage();
}
