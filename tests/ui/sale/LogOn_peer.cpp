// The sales screen's clerk log-on loop against the store-server peer: compulsory clock-on
// with the keyboard's Logon and Logoff keys, a refused clock-on, wrong codes, and clerk
// codes kept out of the logs.
#include <QPushButton>
#include <deque>

#include "SalesScreenFixture.h"
#include "bpl/data/ZelData.h"
#include "bpl/link/ZelChat.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelTypes.h"
#include "dbf/DbfTable.h"
#include "ui/shell/KeyBoard.h"
#include "ui/tender/SplitBill.h"

using namespace saletest;

namespace {

struct LogOn : TSalesScreen {
    struct TEntry {
        std::string Code;
        const char* Key = nullptr;   // "btnOn", "btnOff" or none
    };
    std::deque<TEntry> entries;
    std::vector<std::string> keysShown;

    // The clerk prompt answered from the script; a key is held down as the clerk would.
    void Script(std::initializer_list<TEntry> list) {
        entries = list;
        Hub().OnKeyBoardClerkNumber = [this](const std::string&, bool password, const std::string& title) {
            EXPECT_TRUE(password);
            EXPECT_EQ(title, "Enter Clerk ID");
            keysShown.push_back(fKeyBoard->key("btnOn")->isVisibleTo(fKeyBoard) ? "keys" : "no keys");
            if (entries.empty()) return std::string();
            TEntry e = entries.front();
            entries.pop_front();
            if (e.Key) fKeyBoard->key(e.Key)->setChecked(true);
            return e.Code;
        };
    }
};

TEST_F(LogOn, ACompulsoryClerkMustClockOnFirst) {
    Open();
    Request({"PEER", "SET", "CLERK", "100", "2", "=", "Sam"});
    Ini->WriteBoolSetting(125, true);   // Options:CompulsoryLogon
    messages.clear();
    Script({{"2"}, {"2", "btnOn"}, {"2"}});
    fMain->LogOnClerk();
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Clerk not logged on"}));
    EXPECT_EQ(keysShown, (std::vector<std::string>{"keys", "keys", "keys"}));
    EXPECT_EQ(Clerk->ClerkNumber(), "2");
    EXPECT_TRUE(Clerk->ClerkTrusted);
    EXPECT_NE(Requests().find("CLERK\xA6" "100\xA6ON\xA6" "2\xA6-1"), std::string::npos);
    EXPECT_EQ(Request({"CLERK", "100", "ALL"}).find("DATA\n2\xA6Sam\xA6-1\n\xA6" "DATA"), 0u);
    EXPECT_FALSE(fKeyBoard->key("btnOn")->isVisibleTo(fKeyBoard));

    // Logon again says so; Logoff clocks off, and then the clerk may not sell.
    messages.clear();
    Script({{"2", "btnOn"}, {"2", "btnOff"}, {"2"}});
    fMain->LogOnClerk();
    EXPECT_EQ(messages, (std::vector<std::string>{"POS: Clerk Sam already logged on", "Sorry: Clerk not logged on"}));
    EXPECT_NE(Requests().find("CLERK\xA6" "100\xA6OFF\xA6" "2"), std::string::npos);
    EXPECT_EQ(Clerk->ClerkNumber(), "");
    EXPECT_EQ(Request({"CLERK", "100", "ALL"}).find("DATA\n\xA6" "DATA\n"), 0u);
}

TEST_F(LogOn, ARefusedClockOnShowsTheServersStatusAndKeepsTheClerk) {
    Open();
    Ini->WriteBoolSetting(125, true);
    Request({"PEER", "SET", "CLERKFAIL", "=", "Time clock closed"});
    messages.clear();
    Script({{"2", "btnOn"}});
    fMain->LogOnClerk();   // then the prompt is cancelled
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error: ", 0), 0u);
    EXPECT_NE(messages[0].find("Time clock closed"), std::string::npos) << messages[0];
    EXPECT_EQ(Clerk->ClerkNumber(), "2");
}

TEST_F(LogOn, WrongCodesAreAskedAgain) {
    Open();
    for (bool compulsory : {false, true}) {
        Ini->WriteBoolSetting(125, compulsory);
        Request({"PEER", "SET", "CLERKON", "100", "2", "=", "-1"});
        messages.clear();
        Script({{"4711"}, {"2"}});
        fMain->LogOnClerk();
        ASSERT_EQ(messages.size(), 1u);
        if (compulsory) {
            EXPECT_EQ(messages[0], "Sorry: Wrong clerk code entered");
        } else {
            EXPECT_EQ(messages[0].rfind("POS: ", 0), 0u) << messages[0];
        }
        EXPECT_EQ(Clerk->ClerkNumber(), "2");
        EXPECT_EQ(keysShown.back(), compulsory ? "keys" : "no keys");
    }
    // A cancelled prompt leaves the loop with no clerk.
    Script({});
    fMain->LogOnClerk();
    EXPECT_EQ(Clerk->ClerkNumber(), "");
    EXPECT_FALSE(Clerk->ClerkTrusted);
}

TEST_F(LogOn, ClerkCodesStayOutOfTheLogs) {
    Open();
    {
        TDbfTable t;
        t.SetTableName(ResolveFileName(data, "TRSUM100.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("CATEG").AsString() == "5" && t.FieldByName("DESCRIP").AsString().find("Sam") == 0) {
                t.Edit();
                t.FieldByName("P9").SetAsString("73519");
                t.Post();
            }
        t.Close();
    }
    Ini->WriteBoolSetting(125, true);
    Request({"PEER", "SET", "CLERKFAIL", "=", "no clock"});
    Script({{"999999"}, {"73519", "btnOn"}, {"73519"}});
    fMain->LogOnClerk();
    EXPECT_EQ(Clerk->ClerkNumber(), "");
    EXPECT_EQ(Clerk->GetCode(), "");
    const std::string logs = postest::ReadFile(Hub().GetStatusFileName()) + Requests();
    EXPECT_EQ(logs.find("73519"), std::string::npos);
    EXPECT_EQ(logs.find("999999"), std::string::npos);
    // Nor on the screen.
    for (QWidget* w : fMain->findChildren<QWidget*>()) {
        const QVariant text = w->property("text");
        EXPECT_FALSE(text.isValid() && text.toString().contains(QStringLiteral("73519"))) << w->objectName().toStdString();
    }
}

// Clerk Interrupt: each clerk keeps a sale on the table of the clerk's number. A change of
// clerk parks the open sale and moves it to the new clerk's table, where it goes on.
TEST_F(LogOn, AChangeOfClerkMovesTheOpenSaleToTheNewClerksTable) {
    Open();
    Request({"PEER", "SET", "CLERK", "100", "1", "=", "Manager"});
    Ini->Industry.SetValue(indClerkInterrupt);
    Hub().SetSaleID("2");
    ASSERT_EQ(DM->GetTableStatus("2"), ' ');   // made on the server for clerk 2
    ASSERT_TRUE(MainController->ResumeTable(false, false));
    Sell("3");
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Latte"}));
    // The transfer shows every line to move; all of them go.
    bool transferShown = false;
    uitest::WhenShown([] { return static_cast<QWidget*>(fSplitBill); }, [&](QWidget*) {
        transferShown = true;
        EXPECT_EQ(fSplitBill->Now.size(), 1u);
        fSplitBill->btnAccept->click();
    });
    codes = {"1"};
    fMain->ChangeClerk();
    EXPECT_TRUE(transferShown);
    EXPECT_EQ(Clerk->ClerkNumber(), "1");
    EXPECT_EQ(Hub().SaleID(), "1");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte"}));
    // The server holds the sale on clerk 1's table; clerk 2's table is free.
    EXPECT_NE(Request({"TABLE", "100", "PREVIEW", "1", "9999"}).find("Latte"), std::string::npos);
    EXPECT_EQ(Request({"TABLE", "100", "PREVIEW", "2", "9999"}).find("Latte"), std::string::npos);
}

}  // namespace
