// The supplies order from the start menu through the program's wiring: quantities entered
// in the grid, the order mailed to an SMTP sink, the order list read back with dbfread.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "../accounts/DropElsewhere.h"
#include "SetupFixture.h"
#include "ScreenTestGuard.h"
#include "SmtpSink.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/setup/ZelSupplies.h"
#include "ui/setup/Supplies.h"

namespace {
using namespace setuptest;

struct Supplies : SetupFixture {
    std::unique_ptr<postest::TSmtpSink> sink;
    std::unique_ptr<TfSupplies> made;
    std::vector<std::string> answers;   // the text keyboard's answers, in order
    std::vector<std::string> asked;     // its titles

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        sink = std::make_unique<postest::TSmtpSink>(dir.path() + "/maildir");
        Config().Smtp.Enabled = true;
        Config().Smtp.Host = "127.0.0.1:" + std::to_string(sink->Port());
        Config().Smtp.Username.clear();
        Config().Smtp.Password.clear();
        Ini->WriteString("Store", "Email", "shop@example.com");
        Ini->WriteString("Reg", "RegOwner", "Corner Cafe");
        Ini->WriteString("Reg", "Cust1", "1 Main St");
        Ini->WriteString("Reg", "Cust2", "Smalltown, 2000");
        Ini->WriteString("Reg", "Phone", "02 5550 1234");
        Ini->WriteString("Reg", "Fax", "");
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            asked.push_back(title);
            if (answers.empty()) return in;
            std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
    }
    void TearDown() override {
        made.reset();
        sink.reset();
        Config().Smtp = TCfgSmtp{};
        SetupFixture::TearDown();
    }
    // The form as the start menu makes it, its list open, on screen.
    TfSuppliesForm& Open() {
        made = Welcome().Links.MakeSupplies(&Welcome());
        auto* f = dynamic_cast<TfSuppliesForm*>(made.get());
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(f->OpenList());
        f->show();
        QApplication::processEvents();
        return *f;
    }
    void Click(TfSuppliesForm& f, int row, int col) { emit f.Grid1->cellClicked(row, col); }
    std::vector<std::string> Stored() { return ReadRows(data + "/BUYLIST.DBF", "QTY,ITEM", true); }
};

TEST_F(Supplies, AnOrderIsMailedAndTheQuantitiesStay) {
    TfSuppliesForm& f = Open();
    ASSERT_EQ(f.Grid1->rowCount(), 4);
    answers = {"2", "1"};
    Click(f, 0, 0);
    Click(f, 3, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"Enter String", "Enter String"}));
    Ini->Supplies.SetValue("rolls@supplier.example");
    SavePicture(&f, "supplies.png");
    f.CM_Email->click();
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u) << ::testing::PrintToString(messages);
    const std::string& m = mails[0];
    EXPECT_NE(m.find("Subject: POS Notification"), std::string::npos) << m;
    EXPECT_NE(m.find("To: rolls@supplier.example"), std::string::npos) << m;
    // the sink's mailbox keeps lines with LF
    EXPECT_NE(m.find("\n\nCorner Cafe\n1 Main St\nSmalltown, 2000\n02 5550 1234\n\n2 x Thermal receipt rolls 57 x 40 mm "
                     "(box of 50)\n1 x Ink ribbons, black/red (pack of 5)\n"),
              std::string::npos)
        << m;
    EXPECT_EQ(Stored(), (std::vector<std::string>{"QTY=2.0|ITEM=Thermal receipt rolls 57 x 40 mm (box of 50)",
                                                  "QTY=0.0|ITEM=Thermal receipt rolls 80 x 80 mm (box of 24)",
                                                  "QTY=0.0|ITEM=Kitchen docket rolls 76 x 76 mm (box of 50)",
                                                  "QTY=1.0|ITEM=Ink ribbons, black/red (pack of 5)"}));
    f.CloseList();
    made.reset();
    TfSuppliesForm& again = Open();   // the next order starts from them
    EXPECT_EQ(again.Grid1->item(0, 0)->text(), "2");
}

// Nothing ordered: no print, no mail, but a blank supplier address is reported first.
TEST_F(Supplies, NothingOrderedSendsNothing) {
    TfSuppliesForm& f = Open();
    f.CM_Email->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The supplier email is not configured properly\r\nPlease contact your supplier manually"});
    messages.clear();
    Ini->Supplies.SetValue("rolls@supplier.example");
    f.CM_Email->click();
    f.CM_Print->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(sink->Messages().empty());
}

// ITEM is read-only until Shift+Alt+E, which also asks the supplier's address.
TEST_F(Supplies, TheItemColumnAndTheSupplierAddress) {
    TfSuppliesForm& f = Open();
    Click(f, 1, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: This column is readonly"});
    // An address the settings cannot hold is refused by name and changes nothing.
    const std::string was = Ini->Supplies.GetValue();
    messages.clear();
    answers = {"orders\x80rolls.example"};
    QKeyEvent refused(QEvent::KeyPress, Qt::Key_E, Qt::ShiftModifier | Qt::AltModifier);
    QApplication::sendEvent(&f, &refused);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Supplier email cannot hold the character '\x80'"});
    EXPECT_EQ(Ini->Supplies.GetValue(), was);
    EXPECT_FALSE(f.ItemEditable());
    asked.clear();
    answers = {"orders@rolls.example", "Thermal rolls 80 mm"};
    QKeyEvent key(QEvent::KeyPress, Qt::Key_E, Qt::ShiftModifier | Qt::AltModifier);
    QApplication::sendEvent(&f, &key);
    EXPECT_EQ(Ini->Supplies.GetValue(), "orders@rolls.example");
    EXPECT_TRUE(f.ItemEditable());
    Click(f, 1, 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"Please enter your supplier email", "Enter String"}));
    EXPECT_EQ(Stored()[1], "QTY=0.0|ITEM=Thermal rolls 80 mm");
}

// A whole-number quantity column takes the pad's digits as typed: a part of one is refused
// by the column's heading and the row keeps its quantity, never rounded.
TEST_F(Supplies, AWholeQuantityColumnRefusesAPartOfOne) {
    const std::string file = data + "/BUYLIST.DBF";
    fs::remove(file);
    // the list as an older store keeps it: QTY N(10,0), one row ordering 1
    auto made = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import struct,sys\n"
         "f=[('CODE','C',16),('DESCRIP','C',40),('QTY','N',10),('SUPPLIER','C',30),('ITEM','C',60)]\n"
         "h=struct.pack('<BBBBIHH17xB2x',3,126,12,17,1,33+32*len(f),1+sum(w for _,_,w in f),3)\n"
         "for n,t,w in f: h+=struct.pack('<11sc4xBB14x',n.encode(),t.encode(),w,0)\n"
         "r=b' '+b'R1'.ljust(56)+b'1'.rjust(10)+b' '*30+b'Rolls'.ljust(60)\n"
         "open(sys.argv[1],'wb').write(h+b'\\r'+r+b'\\x1a')\n",
         file});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    std::string pad = "2.5";
    Hub().OnKeyBoardFloat = [&](Currency, bool, const std::string&) { return Currency::Parse(pad); };
    TfSuppliesForm& f = Open();
    ASSERT_EQ(f.Grid1->rowCount(), 1);
    Click(f, 0, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("must be a whole number"), std::string::npos) << messages[0];
    EXPECT_EQ(Stored(), std::vector<std::string>{"QTY=1|ITEM=Rolls"});
    EXPECT_EQ(f.Grid1->item(0, 0)->text(), "1");
    pad = "3";
    Click(f, 0, 0);
    EXPECT_EQ(Stored(), std::vector<std::string>{"QTY=3|ITEM=Rolls"});
}

// Another terminal packs the order list while a quantity is typed at the pad: the row's
// record then holds the next item, or lies past the file's end. The quantity is refused in
// words, written onto no other item, and the list shown again as the file holds it.
TEST_F(Supplies, AQuantityTypedOnARowMovedByAPackElsewhereIsWrittenOntoNoOtherItem) {
    const std::string file = data + "/BUYLIST.DBF";
    const std::string start = postest::ReadFile(file);
    const struct {
        int row;       // the grid row typed on
        int packed;    // the record the other terminal packs away
    } cases[] = {{1, 1}, {3, 2}, {1, 2}, {0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", record " + std::to_string(c.packed) + " packed away");
        postest::WriteFile(file, start);
        TfSuppliesForm& f = Open();
        ASSERT_EQ(f.Grid1->rowCount(), 4);
        const QString item = f.Grid1->item(c.row, 1)->text();
        std::vector<std::string> left;
        Hub().OnKeyBoardText = [&](const std::string&, int, const std::string&, bool) {
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, "pack", std::to_string(c.packed)});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            left = Stored();
            return std::string("7");
        };
        messages.clear();
        QTest::mouseClick(f.Grid1->viewport(), Qt::LeftButton, {}, f.Grid1->visualItemRect(f.Grid1->item(c.row, 0)).center());
        ASSERT_EQ(left.size(), 3u);
        const bool stillThere = c.row + 1 < c.packed;   // the row's record not moved
        if (stillThere) {
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
            std::vector<std::string> want = left;
            want[size_t(c.row)].replace(0, want[size_t(c.row)].find('|'), "QTY=7.0");
            EXPECT_EQ(Stored(), want);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The order list could not be saved: the record was removed "
                                                         "at another terminal meanwhile. Nothing was changed."});
            EXPECT_EQ(Stored(), left) << "nothing written over another item";
            EXPECT_EQ(f.Grid1->rowCount(), 3);
        }
        for (int r = 0; r < f.Grid1->rowCount(); ++r)
            if (f.Grid1->item(r, 1)->text() != item) EXPECT_EQ(f.Grid1->item(r, 0)->text(), "0") << r;
        f.CloseList();
        made.reset();
    }
}

// Without the order list: the message and no form.
TEST_F(Supplies, AMissingListIsReported) {
    fs::remove(data + "/BUYLIST.DBF");
    Welcome().Links.MakeSupplies(&Welcome())->ShowSupplies();
    EXPECT_EQ(messages, std::vector<std::string>{"Critical error: Can't find the BuyList table"});
}

} // namespace
