// The printing scales' file of the data export form through the program's wiring: items
// written through the item import, "POS.GEN" compared with lines worked by hand, and a
// stand-in for the scale maker's program recording how it was started.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <sys/stat.h>

#include "SetupFixture.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "common/Clock.h"
#include "ui/sale/HeadlessSale.h"
#include "ui/setup/DataExport.h"
#include "ui/shell/UiDriver.h"

namespace {
using namespace setuptest;

// Worked by hand from the layout: 0123 at 12.50 and 11.00, CSYM 1, tare 5, best before 3.
const std::string kHam = "NAA00100001230000001250001100000000001005000000300004020001230000700000000000000000";

struct ScaleFile : SetupFixture {
    std::unique_ptr<TfExport> made;
    std::string wedderburn;

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 9, 0));
        wedderburn = dir.path() + "/Wedderburn";
        fs::create_directories(wedderburn);
        Config().PrintScale = TCfgPrintScale();
        Config().PrintScale.ScaleType = 1;
        Config().PrintScale.WedderburnDir = wedderburn;
        const std::string items = dir.file("scale.csv");
        postest::WriteFile(items,
                           "plu_num,caption,prnscale,price1,price2,special1,startdate,enddate,content,csym,tareweight,bestbefore\r\n"
                           "0123,Ham,1,12.50,11.00,,,,0,1,5,3\r\n"
                           "0124,Special now,1,12.50,11.00,9.99,13/12/2026,15/12/2026,0,1,5,3\r\n"
                           "0125,Special over,1,12.50,11.00,9.99,01/12/2026,13/12/2026,0,1,5,3\r\n"
                           "01234,Five,1,1,1,,,,0,1,5,3\r\n"
                           "0126,Not weighed,0,1,1,,,,0,1,5,3\r\n"
                           "0127,Second kind,2,1,1,,,,0,1,5,3\r\n"
                           "0128,No best before,1,1,1,,,,0,1,5,\r\n"
                           "0129,Too dear,1,10000.00,1,,,,0,1,5,3\r\n"
                           "0130,Negative,1,-1.25,1,,,,0,1,5,3\r\n");
        ImportPLUsFromCsvFile(items);
    }
    void TearDown() override {
        made.reset();
        TClock::UseRealClock();
        SetupFixture::TearDown();
    }
    TfExportForm& Open() {
        made = Welcome().Links.MakeExport(&Welcome());
        auto* f = dynamic_cast<TfExportForm*>(made.get());
        EXPECT_NE(f, nullptr);
        f->SelectPage(3);
        f->show();
        QApplication::processEvents();
        return *f;
    }
    void Stub() {
        const std::string stub = wedderburn + "/wccp.EXE";   // found without regard to case
        postest::WriteFile(stub, "#!/usr/bin/python3\nimport os, sys\n"
                                 "open('started.tmp', 'w').write('|'.join(sys.argv[1:]) + '\\n' + os.getcwd() + '\\n')\n"
                                 "os.rename('started.tmp', 'started.txt')\n");
        ::chmod(stub.c_str(), 0755);
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        const std::string text = postest::ReadFile(wedderburn + "/APPINOUT/POS.GEN");
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            if (end == std::string::npos) break;
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    std::string LineOf(const std::vector<std::string>& lines, const std::string& plu) {
        for (const auto& l : lines)
            if (l.rfind("NAA001000" + plu, 0) == 0) return l;
        return "";
    }
};

TEST_F(ScaleFile, TheFileWorkedByHandAndTheProgramStarted) {
    Stub();
    TfExportForm& f = Open();
    f.btnPrnSc->click();
    EXPECT_TRUE(messages.empty()) << messages.front();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 10u);   // 0123, 0124, 0125, 0127, 0128
    EXPECT_EQ(lines[0], kHam);
    EXPECT_EQ(lines[0].size(), 83u);
    EXPECT_EQ(lines[1], "NAB00100001230000000000Ham");
    std::string special = kHam;
    special.replace(9, 4, "0124");
    special.replace(23, 6, "000999");
    special.replace(55, 6, "000124");
    EXPECT_EQ(LineOf(lines, "0124"), special);
    std::string over = kHam;
    over.replace(9, 4, "0125");
    over.replace(55, 6, "000125");
    EXPECT_EQ(LineOf(lines, "0125"), over);
    EXPECT_EQ(LineOf(lines, "0127").substr(41, 4), "0001");
    const std::string none = LineOf(lines, "0128");
    EXPECT_EQ(none.substr(45, 3), "000");
    EXPECT_EQ(none.substr(65, 1), "0");
    for (const char* absent : {"01234", "0126", "0129", "0130"}) EXPECT_EQ(LineOf(lines, absent), "") << absent;
    const std::string log = f.Memo3->toPlainText().toStdString();
    EXPECT_NE(log.find("Warning: directory " + wedderburn + "/APPINOUT did not exist and will be created..."), std::string::npos) << log;
    EXPECT_NE(log.find("Item 0129 skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("Item 0130 skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("Starting WCCP program...\nComplete"), std::string::npos) << log;
    ASSERT_TRUE(uitest::WaitFor([&] { return fs::exists(wedderburn + "/started.txt"); }));
    EXPECT_EQ(postest::ReadFile(wedderburn + "/started.txt"), "/S:POS.GEN\n" + fs::canonical(wedderburn).string() + "\n");
    EXPECT_FALSE(fs::exists(wedderburn + "/APPINOUT/POS.GEN.tmp"));
    SavePicture(&f, "export-scale.png");
}

// The barcode field by format: 8 the code and six zeros, 5 nothing.
TEST_F(ScaleFile, TheBarcodeFormats) {
    Stub();
    const struct {
        int Format;
        std::string Line;
    } cases[] = {{8, kHam.substr(0, 51) + "0802" + "0123000000" + kHam.substr(65)},
                 {5, kHam.substr(0, 51) + "0502" + kHam.substr(65)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        Config().PrintScale.BarcodeFmt = c.Format;
        TfExportForm& f = Open();
        f.btnPrnSc->click();
        EXPECT_EQ(Lines().at(0), c.Line);
    }
}

// No program: the page's words, the path and the system's text in the log; the file is
// written all the same.
TEST_F(ScaleFile, AMissingProgramIsReported) {
    TfExportForm& f = Open();
    f.btnPrnSc->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Export: Update error: the details are in the log."});
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find(wedderburn + "/WCCP.exe: No such file or directory"),
              std::string::npos);
    EXPECT_EQ(Lines().size(), 10u);
    EXPECT_NE(f.Memo3->toPlainText().toStdString().find("Operation cancelled because of an error"), std::string::npos);
}

// The label and the till read a special by one rule: a blank start has begun, a blank end
// is over, and a special sells only below the price. Each item is 12.50 (PRICE1) and 11.00
// (PRICE2); on 14/12/2026 the scale's second price is the special exactly when the till
// sells one at it, else PRICE2.
TEST_F(ScaleFile, ASpecialWithoutAStartDateIsLabelledAsSold) {
    Stub();
    const struct {
        const char *Plu, *Special, *Start, *End, *Label, *Till;
    } cases[] = {
        {"0141", "9.99", "", "15/12/2026", "000999", "9.99"},             // no start, ends tomorrow
        {"0142", "9.99", "", "", "001100", "12.50"},                      // no dates at all
        {"0143", "9.99", "13/12/2026", "", "001100", "12.50"},            // begun, no end
        {"0144", "9.99", "15/12/2026", "20/12/2026", "001100", "12.50"},  // not begun
        {"0145", "9.99", "14/12/2026", "14/12/2026", "000999", "9.99"},   // today only
        {"0146", "9.99", "", "13/12/2026", "001100", "12.50"},            // no start, ended yesterday
        {"0147", "13.00", "13/12/2026", "15/12/2026", "001100", "12.50"}, // dearer than the price
        {"0148", "11.50", "13/12/2026", "15/12/2026", "001150", "11.50"}, // below the price, above PRICE2
        {"0149", "", "13/12/2026", "15/12/2026", "001100", "12.50"},      // dates without a special
        {"0150", "-1.00", "13/12/2026", "15/12/2026", "001100", "12.50"}, // a special below nothing
    };
    std::string csv = "plu_num,caption,prnscale,price1,price2,special1,startdate,enddate,content,csym,tareweight,bestbefore\r\n";
    for (const auto& c : cases)
        csv += std::string(c.Plu) + ",Dated,1,12.50,11.00," + c.Special + "," + c.Start + "," + c.End + ",0,1,5,3\r\n";
    const std::string items = dir.file("dated.csv");
    postest::WriteFile(items, csv);
    ImportPLUsFromCsvFile(items);
    DMS->Refresh(false, true);

    TfExportForm& f = Open();
    f.btnPrnSc->click();
    const auto lines = Lines();
    headless::THeadlessSale sale;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Plu);
        const std::string line = LineOf(lines, c.Plu);
        ASSERT_EQ(line.size(), 83u);
        EXPECT_EQ(line.substr(23, 6), c.Label);   // the label's second price
        sale.NewSale();
        EXPECT_EQ(sale.SellOne(c.Plu), Currency::Parse(c.Till));   // the till's
        sale.main->ResetForNewSale();
    }
}

} // namespace
