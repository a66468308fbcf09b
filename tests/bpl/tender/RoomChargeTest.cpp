// The hotel room-charge interfaces: what each system's guest list becomes and what a
// posting writes (whole files compared), on guest files in a temporary folder, python3-dbf
// guest tables and loopback TCP fakes of RoomMaster and RPS.
#include "TenderFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "TcpSink.h"
#include "bpl/data/ZelData.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/tender/ZelRoomCharge.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

using namespace tendertest;
namespace fs = std::filesystem;

namespace {

// An RPS host: answers each carriage-return-ended request with the next scripted reply
// and keeps the requests.
class TRpsFake {
public:
    // The socket is listening and Port is filled in before the thread starts, so a client can
    // connect as soon as the constructor returns.
    explicit TRpsFake(std::vector<std::string> replies) : FReplies(std::move(replies)) {
        FListen = postest::ListenLoopback(Port);
        FThread = std::thread([this] { Run(); });
    }
    // The thread is joined before the listening socket is closed, since Run still polls it until
    // it sees FStop.
    ~TRpsFake() {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    // Chosen when the listener is made; the tests write it into setting 197 after the host
    // address.
    int Port = 0;
    // Returns a copy made under the lock, as Run may still be adding requests.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> l(FLock);
        return FRequests;
    }

private:
    // Serves one connection at a time: while a client is connected the listener is not polled. The
    // position in the replies is kept across connections, so a client that reconnects gets the
    // next reply and not the first one again.
    void Run() {
        int c = -1;
        std::string got;
        size_t next = 0;
        while (!FStop) {
            pollfd p{c >= 0 ? c : FListen, POLLIN, 0};
            // The 20 ms timeout lets the loop notice FStop even when no one connects or sends.
            if (::poll(&p, 1, 20) <= 0) continue;
            if (c < 0) {
                c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[256];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // Zero means the client closed and a negative value is an error. Either way the loop
            // goes back to waiting for a connection.
            if (n <= 0) {
                ::close(c);
                c = -1;
                continue;
            }
            got.append(buf, static_cast<size_t>(n));
            // One read can bring part of a request or several at once. Only text up to a carriage
            // return is taken, and the rest waits in got for the next read.
            for (size_t cr; (cr = got.find('\r')) != std::string::npos;) {
                {
                    std::lock_guard<std::mutex> l(FLock);
                    // Kept without its carriage return, and before the reply is sent, so a client
                    // that has its answer can count on the request being in the list.
                    FRequests.push_back(got.substr(0, cr));
                }
                got.erase(0, cr + 1);
                if (next < FReplies.size()) {
                    const std::string& r = FReplies[next++];
                    (void)!::send(c, r.data(), r.size(), MSG_NOSIGNAL);
                } else {
                    ::close(c);   // nothing more to say: the host hangs up
                    // With c at -1 the outer loop polls the listener again. The break is needed
                    // because there is no longer a connection to answer on.
                    c = -1;
                    break;
                }
            }
        }
        if (c >= 0) ::close(c);
    }
    std::vector<std::string> FReplies;
    std::vector<std::string> FRequests;
    std::mutex FLock;
    std::atomic<bool> FStop{false};
    int FListen = -1;
    std::thread FThread;
};

// Sets up a hotel folder, dialogs that answer from fields, and a 12.00 sale put wholly on the
// room. A test picks the interface with System, writes the guest data, sets the choice and calls
// Charge.
struct RoomCharge : TTenderFixture {
    std::string hotel;
    TRoomChargeDialogs dialogs;
    std::string shownSystem;
    std::vector<std::string> shownGuests;
    // What the guest dialog hands back: the number that ends the chosen guest's entry, and the
    // index of the category counted from 0.
    int chooseKey = 0, chooseCategory = -1;
    std::vector<std::string> listed;   // what RPS offered
    // Index into the list RPS offered, counted from 0; -1 stands for no choice.
    int listAnswer = 0;

    void SetUp() override {
        TTenderFixture::SetUp();
        hotel = dir.path() + "/hotel";
        fs::create_directories(hotel);
        // This terminal number turns up in the postings of several systems, so it is fixed here.
        hub->TerminalID = "001";
        LIni->WriteString("Store", "TermID", "001");
        // The dialogs read the fields at the moment they are called, so a test can set its choice
        // after SetUp. This one always accepts.
        dialogs.ShowGuests = [this](const std::string& system, const std::vector<std::string>& guests, int& key,
                                    int& category) {
            shownSystem = system;
            shownGuests = guests;
            key = chooseKey;
            category = chooseCategory;
            return true;
        };
        dialogs.SelectFromList = [this](const std::vector<std::string>& items) {
            listed = items;
            return listAnswer;
        };
        dialogs.EnterText = [this](const std::string& start, const std::string& title) {
            return hub->AskText(start, 10, title, true);
        };
        // The sale: two coffees in department 1 (group 1), a cake in department 2 (group 2).
        CurrentSale->ClearItems();
        // The lines come to 7.00, 3.00 and 2.00. Group 1 and department 1 therefore hold 9.00,
        // group 2 and department 2 hold 3.00.
        SaleLine("Flat White", "2", "7.00", 1, 1);
        SaleLine("Cake, Lemon|Lime", "1", "3.00", 2, 2);
        SaleLine("Latte", "1", "2.00", 1, 1);
        Total("12.00");
        SaleMoney->SetTotalDue(C("12.00"));
        // The room has to carry the whole due, because a charge mixed with another tender is
        // refused.
        SaleMoney->SetRoomAmt(C("12.00"));
    }
    void SaleLine(const std::string& desc, const char* qty, const char* total, int dept, int group) {
        // Lines count from 1, and asking for the one after the last adds it. ItemCount already
        // includes the new line below, so the first code is C1.
        TSellItem& l = CurrentSale->Items(CurrentSale->ItemCount() + 1);
        l.CODE = "C" + std::to_string(CurrentSale->ItemCount());
        l.DESC = desc;
        l.QTY = C(qty);
        l.LINETOT = C(total);
        l.DEPT = dept;
        l.GROUP = group;
    }
    // Puts the interface's name and folder into the first record of the setup table, where the
    // next charge finds them.
    void System(const std::string& type, const std::string& folder) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "POSSETUP.DBF"));
        t.Open();
        t.First();
        t.Edit();
        t.FieldByName("ROOMCHTYPE").SetAsString(type);
        t.FieldByName("ROOMCHGPTH").SetAsString(folder);
        t.Post();
        t.Close();
    }
    std::string File(const std::string& name) { return postest::ReadFile(JoinPath(hotel, name)); }
    void Write(const std::string& name, const std::string& text) { postest::WriteFile(JoinPath(hotel, name), text); }
    bool Charge() {
        bool done = false;
        const bool ok = ChargeRoomSale(done, dialogs);
        // The returned value and the done flag must agree, whether the charge went through or not.
        EXPECT_EQ(ok, done);
        return ok;
    }
    // A guest table of the hotel's own making.
    void GuestTable(const std::string& name, const std::string& fields, const std::string& rows) {
        // A separate Python process writes the table, so the program's reader is tried on a file
        // its own table code did not make. Rows are split at semicolons and cells at commas, so a
        // value can hold neither.
        auto run = postest::RunProgram({"/usr/bin/python3", "-c",
                                        "import dbf,sys\n"
                                        "t=dbf.Table(sys.argv[1], sys.argv[2], codepage='cp1252')\n"
                                        "t.open(dbf.READ_WRITE)\n"
                                        "for r in sys.argv[3].split(';'):\n"
                                        "    if r: t.append(tuple(r.split(',')))\n"
                                        "t.close()\n",
                                        JoinPath(hotel, name), fields, rows});
        ASSERT_EQ(run.exitCode, 0) << run.out;
    }
};

// ---------------------------------------------------------------- common rules

TEST_F(RoomCharge, DelimitedListQuotingAndCurrencyText) {
    // An item is quoted when it holds a blank, a tab, a quote or the separator in use, and inner
    // quotes are doubled. An empty item stays bare. With '|' as separator, "c,d" needs no quotes.
    EXPECT_EQ(DelimitedText({"1000", "", "a b", "x,y", "say \"hi\"", "tab\there", "plain"}, ','),
              "1000,,\"a b\",\"x,y\",\"say \"\"hi\"\"\",\"tab\there\",plain");
    EXPECT_EQ(DelimitedText({"a|b", "c,d"}, '|'), "\"a|b\"|c,d");
    // The separator and each line-break character become one blank apiece, so a description cannot
    // add a column or a line. The comma's blank joins the one after it, which gives two.
    EXPECT_EQ(RecordText("Cake, Lemon|Lime\r\n", ','), "Cake  Lemon|Lime  ");
    // Trailing zeros are dropped, so 12.50 is written as 12.5.
    EXPECT_EQ(CurrencyText(C("12.50")), "12.5");
    EXPECT_EQ(CurrencyText(C("-3")), "-3");
    EXPECT_EQ(CurrencyText(C("0.05")), "0.05");
    SetRoomChargePath("");
    std::string terminal = TerminalDir();
    // RoomChargePath always ends in a slash here, so the expected text is brought to the same
    // form.
    if (terminal.back() != '/') terminal += '/';
    EXPECT_EQ(RoomChargePath, terminal);
    // Blanks around the path are trimmed and the slash is added.
    SetRoomChargePath("  " + hotel + "  ");
    EXPECT_EQ(RoomChargePath, hotel + "/");
    // Names match in any case. HIRUM gets no object from this factory although ChargeRoomSale does
    // handle it, as the HIRUM tests show.
    EXPECT_NE(TCustomRoomCharge::CreateForSystem("ozwiz"), nullptr);
    EXPECT_NE(TCustomRoomCharge::CreateForSystem("roommaster"), nullptr);
    EXPECT_EQ(TCustomRoomCharge::CreateForSystem("HIRUM"), nullptr);
    EXPECT_EQ(TCustomRoomCharge::CreateForSystem("Nobody"), nullptr);
}

// ---------------------------------------------------------------- OZWIZ

TEST_F(RoomCharge, OzwizGuestsChargeAndTenders) {
    // Blanks and lower case in the setup table do not matter: the dialog is still given OZWIZ.
    System(" ozwiz ", hotel);
    Write("GUEST.DAT", "1000,Smith John,x\r\n2000,Brown Ann,y\r\n3000\r\n");
    // The key is the number at the end of a guest's entry, which is the line's place in the file
    // from 0. Key 1 is account 2000, wherever sorting puts it in the list.
    chooseKey = 1;
    chooseCategory = 2;
    ASSERT_TRUE(Charge());
    EXPECT_EQ(shownSystem, "OZWIZ");
    // "3000" has no name: its entry starts with the tab and sorts first.
    EXPECT_EQ(shownGuests, (std::vector<std::string>{"\t3000\t2", "Brown Ann\t2000\t1", "Smith John\t1000\t0"}));
    // One record per sale line. The category was chosen as 2 counting from 0 and is written as 3.
    EXPECT_EQ(File("CHARGES.DAT"), "2000,0,2,7.00,14/12/2026,10:30:00,,,3\r\n"
                                   "2000,0,1,3.00,14/12/2026,10:30:00,,,3\r\n"
                                   "2000,0,1,2.00,14/12/2026,10:30:00,,,3\r\n");
    // A charge that went through marks the sale RCH; a failed one leaves it PUR.
    EXPECT_EQ(hub->SaleType(), "RCH");
    EXPECT_EQ(SaleMoney->RoomAmt(), C("12.00"));

    // Tenders: 50.00 cash with 2.50 change is 47.50 on account 1000.
    fs::remove(JoinPath(hotel, "CHARGES.DAT"));
    SaleMoney->ClearTenders();
    SaleMoney->SetTotalDue(C("47.50"));
    SaleMoney->SetCashAmt(C("50.00"));
    ASSERT_EQ(SaleMoney->GetChange(), C("2.50"));
    SetRoomChargePath(hotel);
    TCustomRoomCharge::CreateForSystem("OZWIZ")->PostTenders();
    EXPECT_EQ(File("CHARGES.DAT"), "1000,0,3,47.50,14/12/2026,10:30:00,,,12\r\n");
    // A card-only sale writes the card's account alone.
    fs::remove(JoinPath(hotel, "CHARGES.DAT"));
    SaleMoney->ClearTenders();
    // Cash goes to account 1000 and card n to (n + 1) * 1000, so card 3 is written to 4000.
    SaleMoney->SetCardAmount(3, C("12.00"));
    TCustomRoomCharge::CreateForSystem("OZWIZ")->PostTenders();
    EXPECT_EQ(File("CHARGES.DAT"), "4000,0,3,12.00,14/12/2026,10:30:00,,,12\r\n");
}

TEST_F(RoomCharge, OzwizWithoutItsFolderKeepsTendersUntilTheNextSale) {
    // The folder does not exist yet, which stands for a hotel system that cannot be reached.
    SetRoomChargePath(hotel + "/away");
    SaleMoney->ClearTenders();
    SaleMoney->SetCardAmount(1, C("12.00"));
    TCustomRoomCharge::CreateForSystem("OZWIZ")->PostTenders();
    EXPECT_TRUE(Said("POS: Room charge file unavailable, will send data next time."));
    // The tender is kept in the terminal's own folder, already in its final form, so it can be
    // appended unchanged later.
    const std::string local = TOzwiz::LocalChargesFile();
    EXPECT_EQ(fs::path(local).parent_path(), fs::path(TerminalDir()));
    EXPECT_EQ(postest::ReadFile(local), "2000,0,3,12.00,14/12/2026,10:30:00,,,12\r\n");
    // The charge itself fails without the folder.
    EXPECT_FALSE(TCustomRoomCharge::CreateForSystem("OZWIZ")->PostCharge());

    // The next sale finds the folder: the hotel's own lines stay, the kept ones follow,
    // then this sale's; the local file goes.
    fs::create_directories(hotel + "/away");
    // A record from the day before shows that the hotel's file is added to and not replaced.
    postest::WriteFile(hotel + "/away/CHARGES.DAT", "9000,0,1,1.00,13/12/2026,09:00:00,,,1\r\n");
    SaleMoney->ClearTenders();
    SaleMoney->SetCardAmount(2, C("5.00"));
    TCustomRoomCharge::CreateForSystem("OZWIZ")->PostTenders();
    EXPECT_EQ(postest::ReadFile(hotel + "/away/CHARGES.DAT"), "9000,0,1,1.00,13/12/2026,09:00:00,,,1\r\n"
                                                              "2000,0,3,12.00,14/12/2026,10:30:00,,,12\r\n"
                                                              "3000,0,3,5.00,14/12/2026,10:30:00,,,12\r\n");
    // If the local file stayed, the kept tender would be posted again with the next sale.
    EXPECT_FALSE(fs::exists(local));
}

// ---------------------------------------------------------------- HIRUM

TEST_F(RoomCharge, HirumChargesByGroupOrDepartment) {
    // A room surcharge of 1.50 on the 12.00 sale, so the lines of each case below add up to 13.50.
    Ini->WriteInteger("Surcharge", "RoomType", 1);
    Ini->WriteCurrency("Surcharge", "RoomAmount", C("1.50"));
    struct TCase {
        const char* name;
        // Sort 0 adds up the lines by group and 1 by department. Default names the department that
        // takes the surcharge; 0 gives it a line of its own without a name. With department 2 its
        // 3.00 becomes 4.50.
        int sort, byDefault;
        const char* expected;
    };
    const TCase cases[] = {
        {"by group, surcharge on its own line", 0, 0,
         "101, Cafe, 1, 9.00, 001, 14/12/2026 10:30:00\r\n"
         "101, Kitchen, 1, 3.00, 001, 14/12/2026 10:30:00\r\n"
         "101, , 1, 1.50, 001, 14/12/2026 10:30:00\r\n"},
        {"by department, surcharge into department 2", 1, 2,
         "101, Coffee, 1, 9.00, 001, 14/12/2026 10:30:00\r\n"
         "101, Drinks, 1, 4.50, 001, 14/12/2026 10:30:00\r\n"},
    };
    System("HIRUM", hotel);
    // The line without a comma is left out and takes no number, so the guests are 1 and 2. A name
    // must stand between two commas: 102 lacks the second one, is listed without a name and sorts
    // first.
    Write("Guest.dat", "101,Smith John,x\r\nno comma here\r\n102,Brown Ann\r\n");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ini->WriteInteger("Hirum", "Sort", c.sort);
        Ini->WriteInteger("Hirum", "Default", c.byDefault);
        // Whole files are compared, so the lines of the case before must not be left in this one.
        fs::remove(JoinPath(hotel, "Charges.dat"));
        hub->RoomNo = "101";   // set by the dialog's choice
        chooseKey = 1;
        SaleMoney->SetRoomAmt(C("12.00"));
        ASSERT_TRUE(Charge());
        EXPECT_EQ(shownGuests, (std::vector<std::string>{"\t102\t2", "Smith John\t101\t1"}));
        EXPECT_EQ(File("Charges.dat"), c.expected);
    }
}

TEST_F(RoomCharge, MissingOrEmptyGuestFiles) {
    struct TCase {
        const char* system;
        // Null leaves the file out altogether. For HIRUM a missing file and an empty one give
        // different messages.
        const char* file;       // written empty when set
        const char* message;
    };
    const TCase cases[] = {
        {"HIRUM", nullptr, "Abort: Sorry, there is no guest file available!"},
        {"HIRUM", "Guest.dat", "Abort: Sorry, there are no guests on file!"},
        {"RMS", nullptr, "Abort: Sorry, there is no guest file available!"},
        {"MILLENIUM", nullptr, "Abort: Sorry, can't find the guest file!"},
        {"RoomMaster", nullptr, "Abort: Sorry, can't find the guest file!"},
        {"OZWIZ", nullptr, "Abort: Sorry, there are no guests on file!"},
        {"Nowhere", nullptr, "Sorry: An unknown RoomCharge system is in use!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.system);
        // The folder is made afresh so that no guest file of an earlier case can be found.
        fs::remove_all(hotel);
        fs::create_directories(hotel);
        if (c.file) Write(c.file, "");
        System(c.system, hotel);
        messages.clear();
        EXPECT_FALSE(Charge());
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // A charge that fails this early must leave the sale an ordinary purchase.
        EXPECT_EQ(hub->SaleType(), "PUR");
    }
    // The clerk is told only that the system is unknown; its name goes to the bug log.
    EXPECT_EQ(bugs.back(), "Unknown RoomCharge Type: Nowhere");
    // Another tender beside the room amount.
    System("HIRUM", hotel);
    // The hotel folder is empty at this point, yet the only message is about mixed payments, so
    // that check comes before the guest file is looked for.
    SaleMoney->SetCashAmt(C("1.00"));
    messages.clear();
    EXPECT_FALSE(Charge());
    EXPECT_EQ(messages, std::vector<std::string>{"Invalid method of payment: You cannot mix Room Charge with other payments !"});
}

// ---------------------------------------------------------------- SATIN

TEST_F(RoomCharge, SatinPostingsEachInANewFile) {
    System("SATIN", hotel);
    // The guest's key is the number after G#, not a position in a list, which is why chooseKey is
    // 55 below.
    Write("room0101.txt", "X|RN101|G#55|GNSmith John|end\r\nX|RN102|G#56|GNBrown Ann\r\n");
    // The name has letters where digits belong, so the file is passed over and its guest is not in
    // the list.
    Write("roomABCD.txt", "X|RN999|G#99|GNNobody\r\n");
    // A posting file with this number already exists. The charge must leave it alone and take the
    // next free number, 00002.
    Write("pos00001.txt", "the hotel's own\r\n");
    // Setting 175 holds the last posting number used. From 40, the three lines of the first charge
    // take 41 to 43 and those of the second 44 to 46.
    Ini->WriteIntSetting(175, 40);
    hub->SetTransNum("1234");
    hub->RoomNo = "101";
    chooseKey = 55;
    ASSERT_TRUE(Charge());
    EXPECT_EQ(shownGuests, (std::vector<std::string>{"Brown Ann\t102\t56", "Smith John\t101\t55"}));
    EXPECT_EQ(File("pos00001.txt"), "the hotel's own\r\n");
    // Amounts are in cents, so 7.00 is TA700. The separator here is '|', so the one in the cake's
    // description becomes a blank and its comma stays.
    EXPECT_EQ(File("pos00002.txt"), "PS|P#41|RN101|G#55|SO001|BDFlat White|CT|TA700|C#1234\r\n"
                                    "PS|P#42|RN101|G#55|SO001|BDCake, Lemon Lime|CT|TA300|C#1234\r\n"
                                    "PS|P#43|RN101|G#55|SO001|BDLatte|CT|TA200|C#1234\r\n");
    ASSERT_TRUE(Charge());
    EXPECT_TRUE(fs::exists(JoinPath(hotel, "pos00003.txt")));
    EXPECT_EQ(File("pos00003.txt").substr(0, 12), "PS|P#44|RN10");
    EXPECT_EQ(Ini->ReadIntSetting(175), 46);
    // Reading the settings again shows that 46 was stored and not only held in memory; otherwise a
    // restart would repeat posting numbers.
    Ini->Reload();
    EXPECT_EQ(Ini->ReadIntSetting(175), 46);
}

// ---------------------------------------------------------------- RMS

TEST_F(RoomCharge, RmsLinesWithTheAccountCodeAndALockedFile) {
    {
        TTrSumRows rows("RoomChargeTest");
        ASSERT_TRUE(rows.FindRow("1", PadNumbr("01")));
        // Department 1 posts under account 4100. The "0" given to department 2 counts as no
        // account, so its line carries the department number 2 instead.
        rows.SaveRow([](TDbfTable& t) { t.FieldByName("GLACCTC").SetAsString("4100"); });
        ASSERT_TRUE(rows.FindRow("1", PadNumbr("02")));
        rows.SaveRow([](TDbfTable& t) { t.FieldByName("GLACCTC").SetAsString("0"); });
    }
    System("RMS", hotel);
    // The file names carry the sale's day as ddmmyy, 141226 for 14/12/2026. Rows give the surname
    // before the first name, and the list turns them round.
    Write("RMS141226.csv", "101,55,Smith,John\r\n102,56,Brown,Ann\r\n");
    hub->RoomNo = "101";
    chooseKey = 55;
    ASSERT_TRUE(Charge());
    EXPECT_EQ(shownGuests, (std::vector<std::string>{"Ann Brown\t102\t56", "John Smith\t101\t55"}));
    EXPECT_EQ(File("SYSNET141226.csv"), "101,55,4100,Flat White,7.00,14/12/26,10:30:00\r\n"
                                        "101,55,2,Cake  Lemon|Lime,3.00,14/12/26,10:30:00\r\n"
                                        "101,55,4100,Latte,2.00,14/12/26,10:30:00\r\n");
    // The hotel holds the file: after ten tries the charge fails and is not marked charged.
    const int fd = ::open(JoinPath(hotel, "SYSNET141226.csv").c_str(), O_RDWR);
    // An open-file-description lock belongs to this descriptor, so it also blocks other opens
    // within the same process. An ordinary fcntl lock belongs to the process and would not stop
    // the charge here. The zeroed fields make it cover the whole file.
    struct flock l {};
    l.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
    hub->SetSaleType("PUR");
    const std::string before = File("SYSNET141226.csv");
    messages.clear();
    bool done = false;
    EXPECT_FALSE(ChargeRoomSale(done, dialogs));
    EXPECT_FALSE(done);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Room charge data is unavailable."});
    EXPECT_EQ(hub->SaleType(), "PUR");
    ::close(fd);
    // The failed charge must not have written any part of its lines.
    EXPECT_EQ(File("SYSNET141226.csv"), before);
}

// ---------------------------------------------------------------- MILLENIUM

TEST_F(RoomCharge, MilleniumQuotedFields) {
    System("MILLENIUM", hotel);
    // The key is the record's number in the table from 1, so key 2 is Brown Ann, whose folio F-78
    // is what gets posted.
    GuestTable("MILLGUES.dbf", "NAME C(30); ROOM C(6); FOLIO C(10)", "Smith John,101,F-77;Brown Ann,102,F-78");
    // The charge adds to this file but does not create it; the end of the test removes it and
    // expects an exception.
    Write("Charges.dat", "");
    // One category per line, and the blank line counts as well: Breakfast is 0, the blank is 1 and
    // Dinner is 2.
    Ini->WriteStringSetting(191, "Breakfast\r\n\r\nDinner");
    chooseKey = 2;
    chooseCategory = 2;
    ASSERT_TRUE(Charge());
    EXPECT_EQ(shownGuests, (std::vector<std::string>{"Brown Ann\t102\t2", "Smith John\t101\t1"}));
    // A single record carries the room total, not one record for each sale line.
    EXPECT_EQ(File("Charges.dat"), "\"F-78\",\"Dinner\",\"1\",\"12.00\",\"001\"\r\n");
    // A refund posts the room total negative; no Charges.dat is an error passed on.
    hub->SetRefund(true);
    ASSERT_TRUE(Charge());
    EXPECT_EQ(File("Charges.dat"), "\"F-78\",\"Dinner\",\"1\",\"12.00\",\"001\"\r\n"
                                   "\"F-78\",\"Dinner\",\"1\",\"-12.00\",\"001\"\r\n");
    hub->SetRefund(false);
    fs::remove(JoinPath(hotel, "Charges.dat"));
    EXPECT_THROW(Charge(), EZelGeneralError);
    // Although the exception is passed on, the room amount has been taken off the sale by then.
    EXPECT_EQ(SaleMoney->RoomAmt(), Currency());
}

// ---------------------------------------------------------------- TCP systems

TEST_F(RoomCharge, RoomMasterRecordAndAHostWithoutPort) {
    System("RoomMaster", hotel);
    GuestTable("Guest.dbf", "NAME C(30); ROOM C(6); ACCOUNTNO C(10)", "Smith John,101,A-1;Brown Ann,102,A-2");
    postest::TTcpSink sink;
    // Setting 197 holds host and port joined by a colon.
    Ini->WriteStringSetting(197, "127.0.0.1:" + std::to_string(sink.Port));
    Ini->WriteInteger("Surcharge", "RoomType", 1);
    // The surcharge is part of what is sent: 12.00 and 0.50 give the 12.5 in the record.
    Ini->WriteCurrency("Surcharge", "RoomAmount", C("0.50"));
    chooseKey = 1;
    chooseCategory = 3;
    ASSERT_TRUE(Charge());
    // The bytes may reach the sink after Charge has returned, so this waits for them, up to 250
    // times 20 ms or 5 seconds.
    for (int i = 0; i < 250 && sink.All().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Category 3, counted from 0, is sent as number 4 and again with its name.
    EXPECT_EQ(sink.All(), "A-1,\"Smith John\",4,\"4 - Room Service\",001,12.5,10:30");
    // No port: tried on port 0, refused.
    Ini->WriteStringSetting(197, "127.0.0.1");
    messages.clear();
    EXPECT_FALSE(Charge());
    // The interface reports its own error first, then the general message of the charge follows.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("RoomMaster Error: ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "POS: Room charge data is unavailable.");
    // the host, port and the system's reason go to the log, not to the clerk
    EXPECT_EQ(messages[0], "RoomMaster Error: The room charge system could not be reached. The details are in the log.");
    const std::string log = postest::ReadFile(TDM::StatusFileName());
    EXPECT_NE(log.find("Cannot connect to 127.0.0.1:0"), std::string::npos) << log;
}

TEST_F(RoomCharge, RpsExchanges) {
    System("RPS", hotel);
    struct TCase {
        const char* name;
        // The first reply answers the room enquiry and the second the posting. When the list runs
        // out, the fake hangs up on the next request.
        std::vector<std::string> replies;
        int choose;
        bool result;
        const char* message;      // the RPS message, before "Room charge data is unavailable."
        // One when the exchange ends with the enquiry, two when a posting was sent as well.
        size_t requests;
        // The defaults let a case leave out the last two fields when the room is accepted at once.
        std::vector<std::string> typed = {"101"};   // at "Enter Guest Room", in turn
        const char* refusal = "";                   // of the first typed
    };
    // In a reply's second field O is success and E an error with its text; anything else is a bad
    // response. A quote inside the reported text is doubled, so what's appears as what''s. A host
    // that hangs up is reported as an empty response.
    const TCase cases[] = {
        {"posted", {"I|O|Smith John|Smith Mary\r", "P|O\r"}, 1, true, "", 2},
        {"an error reply", {"I|E|Room not in use\r"}, 0, false, "POS: RPS Error: 'Room not in use'", 1},
        {"no guests, No", {"I|O\r"}, -1, false, "", 1},
        {"a bad reply", {"I|X|what's this\r"}, 0, false, "POS: Bad response from RPS: 'I|X|what''s this'", 1},
        {"a refused posting", {"I|O|Smith John\r", "P|E|Closed\r"}, 0, false, "POS: RPS Error: 'Closed'", 2},
        {"no answer to the posting", {"I|O|Smith John\r"}, 0, false, "POS: Bad response from RPS: ''", 2},
        // a line break would end the host's request line early
        {"a room asked again", {"I|O|Smith John|Smith Mary\r", "P|O\r"}, 1, true, "", 2, {"10\r\n1", "101"},
         "Sorry: Guest Room cannot hold a line break"},
    };
    // Groups 2 and 12: the first in amount 2, the second in amount 8.
    CurrentSale->ClearItems();
    SaleLine("Cake", "1", "3.00", 2, 2);
    SaleLine("Wine", "2", "9.50", 3, 12);
    Total("12.50");
    SaleMoney->SetTip(C("1.00"));
    hub->SetTransNum("777");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRpsFake rps(c.replies);
        Ini->WriteStringSetting(197, "127.0.0.1:" + std::to_string(rps.Port));
        texts = {c.typed.begin(), c.typed.end()};
        listAnswer = c.choose;
        listed.clear();
        messages.clear();
        // A posting without its answer waits the reply time: shortened here by the fake's silence.
        EXPECT_EQ(Charge(), c.result);
        std::vector<std::string> expected;
        if (*c.refusal) expected.push_back(c.refusal);
        if (*c.message) expected.push_back(c.message);
        if (!c.result) expected.push_back("POS: Room charge data is unavailable.");
        // Keyboard prompts are noted in messages too. They are left out here so that only what the
        // clerk was told is compared.
        std::vector<std::string> shown;
        for (const auto& m : messages)
            if (m.rfind("keyboard:", 0) != 0) shown.push_back(m);
        EXPECT_EQ(shown, expected);
        const auto requests = rps.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The terminal and then the room. In the case with the line break the refused text never
        // reaches the host, as this is its first request.
        EXPECT_EQ(requests[0], "I|001|101");
        // Guests count from 1 on the wire, so choice 0 is sent as 1. The last nine fields are
        // eight group amounts, with 3 second and 9.5 eighth, and then the tip of 1.
        if (c.requests > 1) EXPECT_EQ(requests[1], "P|001|101|" + std::to_string(c.choose + 1) + "|777|3|0|3|0|0|0|0|0|9.5|1");
    }
    EXPECT_EQ(hub->RoomNo, "101");
    // A line without an item group cannot be sent.
    SaleLine("Open item", "1", "1.00", 1, 0);
    // One reply is enough: the item without a group stops the charge before the posting is sent.
    TRpsFake rps({"I|O|Smith John\r"});
    Ini->WriteStringSetting(197, "127.0.0.1:" + std::to_string(rps.Port));
    texts = {"101"};
    listAnswer = 0;
    messages.clear();
    EXPECT_FALSE(Charge());
    // The keyboard prompt is counted here, so the error about the item is the second message.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], "RoomMaster Error: Item group 0 of C3 cannot be sent to RPS");
    EXPECT_EQ(rps.Requests().size(), 1u);
}

// ---------------------------------------------------------------- the amount charged

// What every interface charges the guest adds up to the room amount the sale records: the
// 12.00 sale less a 2.00 dollar discount and a 1.00 part payment is 9.00. Files of lines
// carry it spread over the lines (7.00, 3.00, 2.00 become 5.25, 2.25, 1.50); HIRUM over
// its groups (Cafe 9.00 and Kitchen 3.00 become 6.75 and 2.25).
TEST_F(RoomCharge, EveryInterfaceChargesTheRoomAmountOfTheSale) {
    // Takes column at, counted from 0, from each line and skips lines too short to have it. Quotes
    // are not understood, so a separator inside a quoted cell would shift the columns.
    auto fields = [](const std::string& text, char sep, size_t at) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // getline stops at the line feed and leaves the carriage return, which would otherwise
            // stick to the last column.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> f;
            std::string cell;
            std::istringstream l(line);
            while (std::getline(l, cell, sep)) f.push_back(cell);
            if (at < f.size()) out.push_back(f[at]);
        }
        return out;
    };
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \""));
        s.erase(s.find_last_not_of(" \"") + 1);
        return s;
    };
    postest::TTcpSink sink;
    // Lives outside the cases because prepare creates the host and charged reads its requests
    // later.
    std::unique_ptr<TRpsFake> rps;
    struct TCase {
        const char* system;
        // Both are run in the case's own turn: prepare after the folder has been emptied and the
        // system set, charged after the charge.
        std::function<void()> prepare;
        std::function<std::vector<std::string>()> charged;
        std::vector<std::string> expected;
    };
    // The share of each line is 9.00 / 12.00 = 0.75, so 7.00 becomes 5.25. The texts differ by
    // system: HIRUM has a blank after the comma, SATIN uses cents, MILLENIUM quotes the amount,
    // and RoomMaster and RPS drop trailing zeros.
    const TCase cases[] = {
        {"HIRUM", [&] {
             Write("Guest.dat", "101,Smith John\r\n");
             hub->RoomNo = "101";
             chooseKey = 1;
         },
         [&] { return fields(File("Charges.dat"), ',', 3); }, {" 6.75", " 2.25"}},
        {"OZWIZ", [&] {
             Write("GUEST.DAT", "1000,Smith John\r\n");
             chooseKey = 0;
         },
         [&] { return fields(File("CHARGES.DAT"), ',', 3); }, {"5.25", "2.25", "1.50"}},
        {"SATIN", [&] {
             Write("room0101.txt", "X|RN101|G#55|GNSmith John\r\n");
             hub->RoomNo = "101";
             chooseKey = 55;
         },
         [&] { return fields(File("pos00001.txt"), '|', 7); }, {"TA525", "TA225", "TA150"}},
        {"RMS", [&] {
             Write("RMS141226.csv", "101,55,Smith,John\r\n");
             hub->RoomNo = "101";
             chooseKey = 55;
         },
         [&] { return fields(File("SYSNET141226.csv"), ',', 4); }, {"5.25", "2.25", "1.50"}},
        {"MILLENIUM", [&] {
             GuestTable("MILLGUES.dbf", "NAME C(30); ROOM C(6); FOLIO C(10)", "Smith John,101,F-77");
             Write("Charges.dat", "");
             chooseKey = 1;
         },
         [&] { return fields(File("Charges.dat"), ',', 3); }, {"\"9.00\""}},
        {"RoomMaster", [&] {
             GuestTable("Guest.dbf", "NAME C(30); ROOM C(6); ACCOUNTNO C(10)", "Smith John,101,A-1");
             Ini->WriteStringSetting(197, "127.0.0.1:" + std::to_string(sink.Port));
             chooseKey = 1;
         },
         [&] {
             // The record can arrive after the charge has returned, so give it up to 5 seconds.
             for (int i = 0; i < 250 && sink.All().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
             return fields(sink.All(), ',', 5);
         },
         {"9"}},
        {"RPS", [&] {
             rps = std::make_unique<TRpsFake>(std::vector<std::string>{"I|O|Smith John\r", "P|O\r"});
             Ini->WriteStringSetting(197, "127.0.0.1:" + std::to_string(rps->Port));
             texts = {"101"};
             listAnswer = 0;
         },
         [&] {
             // the eight groups and the tip
             const auto requests = rps->Requests();
             std::vector<std::string> f;
             // Without both requests there is no posting to read, and the empty list fails the
             // comparison.
             if (requests.size() == 2) {
                 std::istringstream l(requests[1]);
                 for (std::string cell; std::getline(l, cell, '|');) f.push_back(cell);
                 // Drops the six fields before the amounts. The min keeps a shorter request from
                 // being erased past its end.
                 f.erase(f.begin(), f.begin() + std::min<size_t>(6, f.size()));
             }
             return f;
         },
         {"6.75", "2.25", "0", "0", "0", "0", "0", "0", "0"}},
    };
    hub->SetTransNum("1234");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.system);
        fs::remove_all(hotel);
        fs::create_directories(hotel);
        System(c.system, hotel);
        c.prepare();
        // 12.00 less 2.00 and 1.00 leaves 9.00 due, and the room amount is set to exactly that.
        SaleMoney->SetDollarDiscount(C("2.00"));
        SaleMoney->SetPartPaid(C("1.00"));
        ASSERT_EQ(SaleMoney->GetTotalDue(), C("9.00"));
        SaleMoney->SetRoomAmt(C("9.00"));
        ASSERT_TRUE(Charge());
        EXPECT_EQ(SaleMoney->RoomAmt(), C("9.00"));
        const std::vector<std::string> got = c.charged();
        EXPECT_EQ(got, c.expected);
        Currency sum;
        for (const std::string& a : got) {
            const std::string t = trim(a);
            // SATIN's amounts are cents behind "TA", so TA525 is turned into 5.25 before it is
            // added; the others are read as they stand.
            sum += C((t.rfind("TA", 0) == 0 ? std::to_string(std::stoi(t.substr(2)) / 100.0) : t).c_str());
        }
        EXPECT_EQ(RoundCurrency(sum, 2), C("9.00"));
    }
}

TEST_F(RoomCharge, TrainingClerkPostsNothingOutside) {
    // Right 1 makes the clerk a trainee. The charge goes through and the sale is marked RCH as
    // usual, but no posting file appears in the hotel's folder.
    Rights({1});
    System("HIRUM", hotel);
    Write("Guest.dat", "101,Smith John\r\n");
    chooseKey = 1;
    ASSERT_TRUE(Charge());
    EXPECT_FALSE(fs::exists(JoinPath(hotel, "Charges.dat")));
    EXPECT_EQ(hub->SaleType(), "RCH");
}

} // namespace
