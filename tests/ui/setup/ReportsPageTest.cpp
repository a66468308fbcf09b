// The report definitions page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store: REPORTS.DBF read back by dbfread, the options in
// the settings tables and the client configuration, the X report run from the start menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include "SetupFixture.h"
#include "../sale/HeadlessSale.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/print/ZelPrintServices.h"
#include "ui/print/PrintPreview.h"
#include "ui/setup/ReportsEditor.h"
#include "ui/shell/StartClient.h"

using namespace setuptest;

namespace {
struct ReportsPage : SetupFixture {
    TfReports* Open() {
        if (!terminal) Start();
        return OpenEntry<TfReports>("Reports");
    }
    std::vector<std::string> Reports(const std::string& Fields) {
        return ReadRows(JoinPath(data, "REPORTS.DBF"), Fields, true);
    }
    static QStringList Items(QComboBox* c) {
        QStringList s;
        for (int i = 0; i < c->count(); ++i) s << c->itemText(i);
        return s;
    }
};

const QStringList kFour = {"POS Printer", "PC Printer", "PC Printer - Direct", "None"};
const QStringList kSix = kFour + QStringList{"Screen", "Ask"};
} // namespace

// The print outputs offered by report kind and DevMode, and the letters they stand for.
TEST_F(ReportsPage, PrintOutputsOfferedByReportAndDevMode) {
    struct TCase {
        int Row;   // 1 Z, 2 X, 6 the date-to-date report (stored "X")
        bool DevMode;
        QStringList Offered;
    };
    const TCase cases[] = {{1, false, kFour}, {2, false, kSix}, {6, false, kSix},
                           {1, true, kSix},   {2, true, kSix},  {6, true, kSix}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Row) + (c.DevMode ? " DevMode" : ""));
        LIni->WriteBoolSetting(sidDevMode, c.DevMode);
        TfReports* p = Open();
        p->MoveTo(c.Row);
        EXPECT_EQ(Items(p->cbReportPrn), c.Offered);
        nav->ClosePage();
    }
    LIni->WriteBoolSetting(sidDevMode, false);
    const char* letters = "PCDNSA";
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TfReports::PrnLetter(i), std::string(1, letters[i]));
        EXPECT_EQ(TfReports::PrnIndex(std::string(1, letters[i])), i);
        EXPECT_EQ(TfReports::PrnIndex(std::string(1, char(std::tolower(letters[i])))), i);
    }
    EXPECT_EQ(TfReports::PrnLetter(-1), "");
    EXPECT_EQ(TfReports::PrnIndex(""), -1);
    EXPECT_EQ(TfReports::PrnIndex("X"), -1);
}

// A Z report holding "S" shows no output; "None" is stored at the choice; moving between an
// X and a Z report takes "Screen" and "Ask" away and back, once.
TEST_F(ReportsPage, ChoicesAreStoredAtOnceAndFollowTheReport) {
    Start();
    TfReports* p = Open();
    {
        // The stored "S" of a Z report, as an older page left it.
        TDbfTable& t = DM->tReports;
        t.First();
        t.Next();
        t.Next();
        PostRecord(t, false, [&] { t.FieldByName("PRN").SetAsString("S"); });
    }
    p->MoveTo(2);
    p->MoveTo(3);
    EXPECT_EQ(p->cbReportPrn->currentIndex(), -1);
    EXPECT_EQ(Items(p->cbReportPrn), kFour);
    p->cbReportPrn->setCurrentIndex(3);
    p->cbEmail->setCurrentIndex(2);
    EXPECT_EQ(Reports("PRN,EMAIL")[2], "PRN=N|EMAIL=?");   // before the page closes
    EXPECT_EQ(p->DBGrid1->item(2, 1)->text(), "N");
    p->MoveTo(2);
    EXPECT_EQ(Items(p->cbReportPrn), kSix);
    EXPECT_EQ(p->cbReportPrn->currentText(), "Screen");
    p->MoveTo(1);
    EXPECT_EQ(Items(p->cbReportPrn), kFour);
    p->MoveTo(2);
    EXPECT_EQ(Items(p->cbReportPrn), kSix);
    nav->ClosePage();
    EXPECT_EQ(Reports("PRN,EMAIL")[1], "PRN=S|EMAIL=-");
    // Perl's XBase reads the same choices.
    EXPECT_EQ(PerlXBase("for my $i (1, 2) { my %r = $t->get_record_as_hash($i); print \"$r{PRN}$r{EMAIL} \"; }",
                        JoinPath(data, "REPORTS.DBF")),
              "S- N? ");
}

// The date-to-date report has no period and no X/Z choice; a Details edit still pending
// when the page closes is kept.
TEST_F(ReportsPage, DetailsOfTheDateToDateReportAndAPendingEdit) {
    TfReports* p = Open();
    nav->setGeometry(0, 0, 1024, 768);
    p->PC->setCurrentIndex(1);
    EXPECT_FALSE(p->DB_XorZ->isHidden());
    EXPECT_TRUE(p->D2DPanel->isHidden());
    EXPECT_EQ(p->DB_Period->currentText(), "Day");
    p->findChild<QPushButton*>("nbLast")->click();
    EXPECT_EQ(p->Current(), 6);
    EXPECT_TRUE(p->DB_XorZ->isHidden());
    EXPECT_TRUE(p->DB_Period->isHidden());
    EXPECT_FALSE(p->D2DPanel->isHidden());
    SavePicture(nav, "reports-details.png");
    EXPECT_EQ(CutTexts(nav), std::vector<std::string>{});

    p->findChild<QPushButton*>("nbPrior")->click();
    p->DBEdit1->setText("YEARLY");
    emit p->DBEdit1->textEdited("YEARLY");
    p->DB_Period->setCurrentIndex(2);
    emit p->DB_Period->activated(2);
    p->findChild<QCheckBox*>("PLU_N")->click();
    EXPECT_TRUE(p->Editing());
    EXPECT_EQ(Reports("RNAME,RTYPE,PLU_N")[4], "RNAME=END OF YEAR|RTYPE=Y|PLU_N=False");
    nav->ClosePage();
    EXPECT_EQ(Reports("RNAME,RTYPE,PLU_N")[4], "RNAME=YEARLY|RTYPE=M|PLU_N=True");
    // Cancel takes an edit back.
    p = Open();
    p->MoveTo(5);
    EXPECT_EQ(p->DBEdit1->text(), "YEARLY");
    p->findChild<QCheckBox*>("DPT_0")->click();
    p->findChild<QPushButton*>("nbCancel")->click();
    EXPECT_FALSE(p->Editing());
    EXPECT_TRUE(p->findChild<QCheckBox*>("DPT_0")->isChecked());
    nav->ClosePage();
    EXPECT_EQ(Reports("DPT_0")[4], "DPT_0=True");
}

// A section switched off on report 2 is missing from the next X report.
TEST_F(ReportsPage, ASectionSwitchedOffIsMissingFromTheNextXReport) {
    Start();
    // One cash sale of item 1: a report of no sales is refused.
    headless::THeadlessSale sale;
    sale.NewSale();
    sale.SellOne("1");
    SaleMoney->ResetTotal(SaleMoney->CalcTotal());
    SaleMoney->SetNetSale(SaleMoney->CalcTotal());
    SaleMoney->SetCashAmt(C("5.00"));
    Calc->FinaliseSale(1);
    auto run = [this] {
        auto* print = terminal->Forms->Print;
        bool seen = false;
        std::vector<std::string> lines;
        uitest::WhenReady([print] { return print->isVisible() && QApplication::activeModalWidget() == print; },
                          [print, &seen, &lines] {
                              for (const auto& m : print->MemoLines()) {
                                  std::string line = TPosPrinter::StripMarkup(m);
                                  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                                  lines.push_back(line);
                              }
                              seen = true;
                              print->CM_Close->click();
                          });
        Welcome().PrepareReportList(Clerk->ReportRights());
        Welcome().CM_EndOfDayClick(2);
        EXPECT_TRUE(seen);
        return lines;
    };
    auto has = [](const std::vector<std::string>& lines, const char* heading) {
        return std::find(lines.begin(), lines.end(), heading) != lines.end();
    };
    auto before = run();
    EXPECT_TRUE(has(before, "SALES SUMMARY")) << ::testing::PrintToString(before);
    EXPECT_TRUE(has(before, "DEPARTMENT SALES"));
    TfReports* p = Open();
    p->MoveTo(2);
    p->findChild<QCheckBox*>("SALES_SUM")->click();
    nav->OpenPage("Close Setup");
    auto after = run();
    EXPECT_FALSE(has(after, "SALES SUMMARY")) << ::testing::PrintToString(after);
    EXPECT_TRUE(has(after, "DEPARTMENT SALES"));
}

// The end-of-day options: the address in both places, the FTP password sealed and never
// shown, the switches in their stores.
TEST_F(ReportsPage, EndOfDayOptionsAndTheFtpPassword) {
    TfReports* p = Open();
    auto* pw = Control<QLineEdit>(p, "eSummaPassword");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    Type(p, "ID_SalesEmail", "eod@example.com");
    Type(p, "eSummaPassword", "Summa#Secret9");
    Type(p, "eSummaServer", "ftp.example.com");
    Tick(p, "chCashup", true);
    Tick(p, "chCsvReports", true);
    Tick(p, "chOpenDrawers", true);
    Tick(p, "ID_OptExport", false);
    Tick(p, "chZeroSkipShift", true);
    p->findChild<QWidget*>("rgPluRatio")->findChildren<QRadioButton*>()[2]->click();
    nav->ClosePage();
    EXPECT_EQ(Config().Reports.EodEmail, "eod@example.com");
    EXPECT_NE(postest::ReadFile(JoinPath(TerminalDir(), "ClientConfig.ini")).find("eod@example.com"), std::string::npos);
    EXPECT_EQ(Stored("Store:Email"), "eod@example.com");
    EXPECT_EQ(Stored("Reports:Cashup"), "1");
    EXPECT_EQ(Stored("Reports:ShiftZeroSkip"), "1");
    EXPECT_EQ(Stored("Options:Export"), "0");
    const auto terminalSettings = ReadSettings(TerminalTable());
    EXPECT_EQ(terminalSettings.at("Options:UseCsvReports"), "1");
    EXPECT_EQ(terminalSettings.at("VidevOR:FtpURL"), "ftp.example.com");
    EXPECT_EQ(terminalSettings.at("Reports:PluRatio"), "2");
    EXPECT_TRUE(Config().Printing.RptOpenDrawers);
    // Never in the clear in any file; the upload reads it back.
    for (const std::string& f : {TerminalTable(), StoreTable(), JoinPath(TerminalDir(), "ClientConfig.ini")})
        EXPECT_EQ(postest::ReadFile(f).find("Summa#Secret9"), std::string::npos) << f;
    EXPECT_EQ(LIni->ReadStringSetting(56), "Summa#Secret9");
    // Shown empty; left empty it stays as stored.
    p = Open();
    EXPECT_EQ(Control<QLineEdit>(p, "eSummaPassword")->text(), "");
    EXPECT_EQ(Control<QLineEdit>(p, "ID_SalesEmail")->text(), "eod@example.com");
    nav->ClosePage();
    EXPECT_EQ(LIni->ReadStringSetting(56), "Summa#Secret9");
}

TEST_F(ReportsPage, PicturesOfTheReportsAndEndOfDayTabs) {
    Start();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfReports* p = Open();
    SavePicture(nav, "reports-page.png");
    EXPECT_EQ(CutTexts(nav), std::vector<std::string>{});
    p->PC->setCurrentIndex(2);
    SavePicture(nav, "reports-eod.png");
    EXPECT_EQ(CutTexts(nav), std::vector<std::string>{});
    nav->ClosePage();
}
