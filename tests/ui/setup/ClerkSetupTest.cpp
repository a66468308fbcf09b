// Clerk setup on a terminal started through the program's wiring on an mkstore store: the
// clerk rows of the running totals and the clerk groups, read back by dbfread.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "SetupFixture.h"
#include "bpl/clerks/ZelClerk.h"
#include "dbf/DbfTable.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/Clerk.h"

using namespace setuptest;

namespace {

struct ClerkSetup : SetupFixture {
    std::string TrSum() { return JoinPath(data, "TRSUM100.DBF"); }
    std::string Groups() { return JoinPath(data, "CLERKGRP.DBF"); }
    // The clerk rows as stored, fields unstripped: NUMBR|DESCRIP|P1|P9|P5|ACTIVE.
    std::vector<std::string> ClerkRows() {
        return PythonLines("import dbfread,sys\n"
                           "for r in dbfread.DBF(sys.argv[1],encoding='cp1252',raw=True):\n"
                           "  if r['CATEG']==b'5': print('|'.join(r[f].decode('cp1252').rstrip() for f in "
                           "('NUMBR','DESCRIP','P1','P9','P5','ACTIVE')))\n",
                           {TrSum()});
    }
    std::vector<std::string> GroupRows() { return ReadRows(Groups(), "NUMBER,OPTIONS,REPORTS,DISCOUNTS"); }
    TfClerks* OpenClerks() { return OpenEntry<TfClerks>("Clerks"); }
    // The new-clerk dialog filled and saved; true when it closed with OK.
    bool AddClerk(TfClerks* page, const QString& name, const QString& number, const QString& code, int group) {
        TfNewClerk dlg(page->Groups(), page);
        dlg.eName->setText(name);
        dlg.eNumber->setText(number);
        dlg.ePassword->setText(code);
        dlg.cbGroup->setCurrentIndex(group);
        dlg.btnSaveClick();
        return dlg.result() == QDialog::Accepted;
    }
};

TEST_F(ClerkSetup, NewClerksAreNumberedPaddedAndTheirCodesSplitAndUnique) {
    Start();
    TfClerks* page = OpenClerks();
    ASSERT_EQ(page->DBGrid1->rowCount(), 2);
    const QString twenty = "ABCDEFGHIJKLMNOP1234";
    const struct {
        const char* name;
        QString number, code;
        bool added;
        const char* message;
    } cases[] = {
        {"Tess", "7", "77", true, nullptr},
        {"Twin", "7", "78", false, "This number or password are already being used"},
        {"Long", "9", twenty, true, nullptr},
        {"Copy", "10", "ABCDEFGHIJKLMNOPzz", false, "This number or password are already being used"},
        {"", "11", "5", false, "Please fill all compulsory fields"},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_EQ(AddClerk(page, c.name, c.number, c.code, 1), c.added) << c.name;
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0], std::string("POS: ") + c.message);
        }
    }
    page->LoadGrid();
    EXPECT_EQ(page->DBGrid1->rowCount(), 4);
    const auto rows = ClerkRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], "    7|Tess|2|77||T");
    EXPECT_EQ(rows[3], "    9|Long|2|ABCDEFGHIJKLMNOP|1234|T");
}

TEST_F(ClerkSetup, CodesNeverShowAndChangeOnlyThroughTheMaskedPrompt) {
    Start();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfClerks* page = OpenClerks();
    // The grid's model holds a mask, never a code.
    for (int r = 0; r < page->DBGrid1->rowCount(); ++r)
        for (int c = 0; c < page->DBGrid1->columnCount(); ++c)
            if (c != TfClerks::cNumber) EXPECT_NE(page->DBGrid1->item(r, c)->text(), QString::number(r + 1)) << r << c;
    EXPECT_FALSE(page->DBGrid1->item(0, TfClerks::cPassword)->text().isEmpty());
    SavePicture(nav, "clerk-setup.png");
    // A new code through the prompt; one another clerk has is refused.
    std::vector<std::string> titles;
    std::string answer = "2";
    Hub().OnKeyBoardPassword = [&](const std::string& in, int, const std::string& title) {
        EXPECT_EQ(in, "");
        titles.push_back(title);
        return answer;
    };
    messages.clear();
    page->CellClick(0, TfClerks::cPassword);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: This password is already used"});
    answer = "4321";
    page->CellClick(0, TfClerks::cPassword);
    EXPECT_EQ(titles, (std::vector<std::string>{"Enter Clerk ID", "Enter Clerk ID"}));
    EXPECT_EQ(ClerkRows().at(0), "    1|Manager|1|4321||T");
    // Active and Righthanded flip at a click.
    page->CellClick(1, TfClerks::cActive);
    EXPECT_EQ(ClerkRows().at(1), "    2|Sam|2|2||F");
    TfNewClerk dlg(page->Groups(), page);
    dlg.ePassword->setText("Secret99");
    EXPECT_EQ(dlg.ePassword->echoMode(), QLineEdit::Password);
    dlg.resize(420, 200);
    dlg.grab().save(QString::fromStdString(postest::GalleryDir() + "/clerk-new.png"));
}

TEST_F(ClerkSetup, GroupRightsArePaddedWrittenBackAndSavedWhole) {
    Start();
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("CLERKGRP.DBF");
        t.Open();
        t.First();
        t.Next();
        PostRecord(t, false, [&] {
            t.FieldByName("OPTIONS").SetAsString("1010101010");
            t.FieldByName("REPORTS").SetAsString("");
        });
        t.Close();
    }
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfClerks* page = OpenClerks();
    page->Pages->setCurrentIndex(1);
    page->lbGroups->setCurrentRow(1);
    SavePicture(nav, "clerk-groups.png");
    const std::string options = PadClerkOptions("1010101010");
    ASSERT_EQ(options.size(), 30u);
    EXPECT_EQ(GroupRows().at(1), "NUMBER=2|OPTIONS=" + options + "|REPORTS=" + std::string(19, '1') +
                                     "|DISCOUNTS=" + std::string(10, '0'));
    EXPECT_EQ(page->chlReports->item(18)->checkState(), Qt::Checked);
    // One right toggled writes all three strings.
    page->chlDiscounts->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(GroupRows().at(1), "NUMBER=2|OPTIONS=" + options + "|REPORTS=" + std::string(19, '1') +
                                     "|DISCOUNTS=0001000000");
    // The first group is untouched.
    EXPECT_EQ(GroupRows().at(0), "NUMBER=1|OPTIONS=0" + std::string(29, '1') + "|REPORTS=" + std::string(19, '1') +
                                     "|DISCOUNTS=" + std::string(10, '1'));
}

TEST_F(ClerkSetup, AClerkWithPeriodTotalsIsMadeInactiveInsteadOfDeleted) {
    Start();
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TRSUM100.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (TrimText(t.FieldByName("CATEG").AsString()) == "5" && TrimText(t.FieldByName("NUMBR").AsString()) == "2")
                PostRecord(t, false, [&] { t.FieldByName("DMTD").SetAsString("12.50"); });
        t.Close();
    }
    TfClerks* page = OpenClerks();
    yesNoAnswer = true;
    messages.clear();
    page->DeleteClerk(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be deleted"), std::string::npos) << messages[0];
    auto rows = ClerkRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "    2|Sam|2|2||F");
    // Without totals: asked, and gone.
    messages.clear();
    page->DeleteClerk(0);
    EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Delete Manager?"});
    rows = ClerkRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "    2|Sam|2|2||F");
}

} // namespace
