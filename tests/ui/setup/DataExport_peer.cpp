// The data export form through the program's wiring on an offscreen terminal, with a
// local FTP server: the Z-report send of page 0 and the item send of page 2.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "FtpServer.h"
#include "bpl/setup/ZelExport.h"
#include "SetupFixture.h"
#include "bpl/setup/ZelBiFiles.h"
#include "bpl/setup/ZelStoreList.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelIni.h"
#include "ui/setup/DataExport.h"

namespace {
using namespace setuptest;

// Strips spaces only, not tabs or line breaks. A string of nothing but spaces comes out empty: the
// first erase takes everything, then find_last_not_of gives npos, and npos + 1 wraps to 0, which
// is a valid position to erase from.
std::string TrimCopy(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Each test fills the tables and files it needs and then calls Open(), which runs the page's job
// to its end, so the checks can read the log, the messages and the uploaded files at once.
struct DataExportForm : SetupFixture {
    postest::TTempDir remoteDir, storePath;
    std::unique_ptr<postest::TFtpServer> server;
    std::unique_ptr<TfExport> made;

    void SetUp() override {
        SetupFixture::SetUp();
        server = std::make_unique<postest::TFtpServer>(remoteDir.path());
        Start();
        LIni->WriteStringSetting(54, server->Host());
        LIni->WriteStringSetting(55, "user");
        LIni->WriteStringSetting(56, "s3cret-pw");
        // Switches the master data on: with it off, AppendMasterData leaves sales.ecr as it was.
        LIni->WriteBoolSetting(14, true);
        // The store id, which becomes the last field of the exported lines.
        LIni->WriteStringSetting(71, "S1");
        Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, false);   // the local server has no TLS
    }
    void TearDown() override {
        // The form goes first, while the server and the fixture it was built on still exist.
        made.reset();
        server.reset();
        SetupFixture::TearDown();
    }
    // The form as the start menu makes it, on Page, left open once its job has run.
    TfExportForm& Open(int Page) {
        made = Welcome().Links.MakeExport(&Welcome());
        auto* f = dynamic_cast<TfExportForm*>(made.get());
        EXPECT_NE(f, nullptr);
        f->SelectPage(Page);
        f->show();
        // The job needs a running event loop, so events are pumped in slices of up to 50 ms. After
        // 20 s the wait gives up and the test fails instead of hanging. The returned reference is
        // owned by made and ends with the next Open() or TearDown().
        QElapsedTimer t;
        t.start();
        while (!f->JobDone() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(f->JobDone());
        return *f;
    }
};

TEST_F(DataExportForm, SendZReportUploadsTheFilesWithTheirHistory) {
    // A sale posted through the program's wiring writes its line.
    DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "INVTOTAL", "INVDATE", "CASH_AMT", "CHANGE_AMT"},
                     {"42", "PUR", "16.50", "20250131", "20", "3.50"});
    postest::WriteFile(data + "/sales.ecr", "Z report\r\n");
    TfExportForm& f = Open(0);
    const std::string log = f.Memo1->toPlainText().toStdString();
    EXPECT_NE(log.find("Uploading file sbiTransaction.txt\n  Done"), std::string::npos) << log;
    EXPECT_NE(log.find("Uploading file sales.ecr\n  Done"), std::string::npos) << log;
    // 16.50 is written without its trailing zero; it is both INVTOTAL and the cash less the
    // change, 20 - 3.50.
    EXPECT_EQ(postest::ReadFile(remoteDir.file("sbiTransactionPaymentMethods.txt")), "S100142,0,,16.5,S1\r\n");
    EXPECT_EQ(postest::ReadFile(remoteDir.file("sales.ecr")), "Z report\r\n");
    // is_empty throws when the folder does not exist, so a missing history fails the test as well.
    EXPECT_FALSE(fs::is_empty(data + "/ftphist"));
    EXPECT_TRUE(f.Timer->isActive());   // closes by itself
    EXPECT_TRUE(messages.empty()) << messages[0];
    SavePicture(&f, "export-log-z-send.png");
}

// "FTP requires TLS" on and a server without TLS: the export's log and its message say
// so and name the box to untick; nothing is sent.
TEST_F(DataExportForm, AServerWithoutTlsIsToldWithTheBoxToUntick) {
    // Overrides what SetUp stored, and has to come before Open(), which runs the send.
    Ini->WriteBool(kFtpTlsSection, kFtpTlsKey, true);
    postest::WriteFile(data + "/sales.ecr", "Z report\r\n");
    TfExportForm& f = Open(0);
    const std::string told = "The ftp server " + server->Host() +
                             " does not offer TLS, so nothing was sent. To send to it without encryption, untick "
                             "\"FTP requires TLS\" on the Online Update tab (Setup, Store Options, General).";
    const std::string log = f.Memo1->toPlainText().toStdString();
    EXPECT_NE(log.find(told), std::string::npos) << log;
    // Comparing the whole vector also proves that the user is told just once.
    EXPECT_EQ(messages, std::vector<std::string>{"VidevOR: VidevOR sending error: " + told});
    EXPECT_FALSE(fs::exists(remoteDir.file("sales.ecr")));
    SavePicture(&f, "export-log-no-tls.png");
}

TEST_F(DataExportForm, PluPageSendsEveryItemToTheStorePaths) {
    TStoreListRecord r;
    r.StoreNum = "100";
    r.StoreName = "Demo Store 100";
    // Only the first of the six paths is filled. The test makes the temporary folder but not till2
    // below it.
    r.Paths = {storePath.path() + "/till2", "", "", "", "", ""};
    ASSERT_TRUE(WriteStoreList(r));
    TfExportForm& f = Open(2);
    EXPECT_TRUE(messages.empty()) << messages[0];
    const auto rows = ReadRows(storePath.path() + "/till2/PLUPD100.dbf", "PLU_NUM");
    EXPECT_EQ(rows.size(), 20u);
    EXPECT_NE(f.Memo2->toPlainText().toStdString().find("Sending 20 plu"), std::string::npos);
    // The menu table is absent after the page's own send and appears only once the box is ticked.
    // It is looked for right after click(), with no events pumped between, so the button's send
    // must finish inside the click.
    EXPECT_FALSE(fs::exists(storePath.path() + "/till2/TOVNMENU.dbf"));
    f.chSendMenu->setChecked(true);
    f.findChild<QPushButton*>("btnSendAll")->click();
    EXPECT_TRUE(fs::exists(storePath.path() + "/till2/TOVNMENU.dbf"));
    SavePicture(&f, "export-item-send.png");
}

// The master data after the Z report, through the program's item cache and wiring.
TEST_F(DataExportForm, MasterDataFollowsTheZReportWithoutCommasInValues) {
    DM->tPLU_.Open();
    DM->tPLU_.First();
    PostRecord(DM->tPLU_, false, [] { DM->tPLU_.FieldByName("CAPTION").SetAsString("Tea, green"); });
    // Read while the table is still on the renamed record; it later proves that the "Tea" line
    // belongs to this item.
    const std::string plu = TrimCopy(DM->tPLU_.FieldByName("PLU_NUM").AsString());
    DM->tPLU_.Close();
    // Reloads the item cache after the direct table edit, so that the export sees the new caption.
    DMS->Refresh(false, true);
    postest::WriteFile(data + "/sales.ecr", "Z\r\n");

    LIni->WriteBoolSetting(14, false);
    TExportJobs::AppendMasterData("sales.ecr");
    EXPECT_EQ(postest::ReadFile(data + "/sales.ecr"), "Z\r\n");

    LIni->WriteBoolSetting(14, true);
    TExportJobs::AppendMasterData("sales.ecr");
    const std::string text = postest::ReadFile(data + "/sales.ecr");
    std::vector<std::string> clerks;
    DM->FillClerkList(clerks);
    int clerkLines = 0, itemLines = 0;
    std::string tea;
    std::istringstream in(text);
    // getline cuts at \n only, so each line keeps its \r, which the checks on line ends include.
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("15,", 0) == 0) ++clerkLines;
        if (l.rfind("27,", 0) == 0) ++itemLines;
        // The comma in the caption becomes a space next to the one already there, hence two spaces
        // in "Tea  green".
        if (l.rfind("27,Tea  green,", 0) == 0) tea = l;
    }
    // rfind with position 0 tests the start of the text: the Z report stays in front and the
    // master data follows it.
    EXPECT_EQ(text.rfind("Z\r\n\r\nDepartments\r\n11,", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\r\nGroups\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nItems (plu's)\r\n27,"), std::string::npos);
    EXPECT_EQ(clerkLines, static_cast<int>(clerks.size()));
    EXPECT_GT(clerkLines, 0);
    EXPECT_EQ(itemLines, 20);
    // Must stop the test here, since on an empty string size() - 4 would wrap and substr would
    // throw.
    ASSERT_FALSE(tea.empty()) << text;
    EXPECT_EQ(std::count(tea.begin(), tea.end(), ','), 12);   // 13 fields
    EXPECT_NE(tea.find("," + plu + ","), std::string::npos);
    EXPECT_EQ(tea.substr(tea.size() - 4), ",S1\r");
}

// A store id typed with a comma and a line break: every master-data line keeps its fields.
TEST_F(DataExportForm, MasterDataKeepsItsFieldsWhateverTheStoreIdHolds) {
    // The comma, \r and \n each turn into one space, giving "S 1  2".
    LIni->WriteStringSetting(71, "S,1\r\n2");
    postest::WriteFile(data + "/sales.ecr", "Z\r\n");
    TExportJobs::AppendMasterData("sales.ecr");
    const std::string text = postest::ReadFile(data + "/sales.ecr");
    int lines = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        const size_t commas = std::count(l.begin(), l.end(), ',');
        if (commas == 0) continue;   // the headings and blank lines
        ++lines;
        // Item lines have 13 fields, the others 4. A line break left in the id would put "2" on a
        // line without commas, which the loop skips as a heading; the check of the line's end is
        // what catches that.
        EXPECT_EQ(commas, l.rfind("27,", 0) == 0 ? 12u : 3u) << l;
        EXPECT_TRUE(std::string_view(l).ends_with(",S 1  2\r")) << l;
    }
    // Guards against a loop that checked nothing: the 20 items alone are not enough, other kinds
    // of line must be there too.
    EXPECT_GT(lines, 20);
}

} // namespace
