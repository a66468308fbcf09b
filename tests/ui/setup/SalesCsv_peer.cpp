// The sales and item exports of the data export form through the program's wiring:
// the column picker driven offscreen, the files read back with Python's csv module.
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>

#include "SetupFixture.h"
#include "ScreenTestGuard.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "ui/setup/DataExport.h"

namespace {
using namespace setuptest;

struct SalesCsv : SetupFixture {
    std::unique_ptr<TfExport> made;
    std::vector<std::string> opened;    // files handed to the shell open
    std::vector<std::string> titles;    // answers to "Enter exported name", in order

    void SetUp() override {
        SetupFixture::SetUp();
        Start();
        Welcome().Links.ShellOpen = [this](const std::string& f) {
            opened.push_back(f);
            return true;
        };
        Hub().OnKeyBoardText = [this](const std::string& in, int, const std::string& title, bool) {
            EXPECT_EQ(title, "Enter exported name");
            if (titles.empty()) return in;
            std::string t = titles.front();
            titles.erase(titles.begin());
            return t;
        };
        Config().ExcelExport = TCfgExcelExport();
        Config().UI.LastCsvPluFields.clear();
        Config().UI.LastCsvFile.clear();
    }
    void TearDown() override {
        made.reset();
        SetupFixture::TearDown();
    }
    TfExportForm& Open(int Page) {
        made = Welcome().Links.MakeExport(&Welcome());
        auto* f = dynamic_cast<TfExportForm*>(made.get());
        EXPECT_NE(f, nullptr);
        f->SelectPage(Page);
        f->show();
        QApplication::processEvents();
        return *f;
    }
    static std::vector<std::string> Texts(QListWidget* l) {
        std::vector<std::string> t;
        for (int i = 0; i < l->count(); ++i) t.push_back(l->item(i)->text().toStdString());
        return t;
    }
    static void Select(QListWidget* l, const std::string& text) {
        const auto found = l->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        l->setCurrentItem(found.front());
        found.front()->setSelected(true);
    }
    void Export(TfExportForm& f, const std::string& field, const std::string& title) {
        Select(f.lbExcelRelevant, field);
        titles.push_back(title);
        f.btnExcelRight->click();
    }
    // The rows of a file as Python's csv reads them, cells joined by "|".
    std::vector<std::string> Csv(const std::string& path) {
        return PythonLines("import csv,sys\n"
                           "for r in csv.reader(open(sys.argv[1], newline='', encoding='cp1252')):\n"
                           "  print('|'.join(r))\n",
                           {path});
    }
    void Sale(const std::string& number, const std::string& type, const std::string& date,
              const std::vector<std::vector<std::string>>& lines) {
        DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "INVTOTAL", "INVDATE", "CCARD1_NUM"},
                         {number, type, "10", date, "4111111111111111"});
        for (const auto& l : lines)
            DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "LINETOT", "LCOND"}, {number, l[0], l[1], l[2], l[3]});
    }
};

// Worked by hand: sale 101 (PUR) of three lines, 102 (LBY) of one, 100 before the range.
TEST_F(SalesCsv, TheExportedColumnsWorkedByHand) {
    Sale("      100", "PUR", "20261212", {{"9", "Old", "1", "F"}});
    Sale("      101", "PUR", "20261214", {{"1", "Tea, green", "5.5", "F"}, {"2", "Muffin", "5.5", "F"}, {"3", "Soy", "0.6", "T"}});
    Sale("      102", "lby", "20261214", {{"4", "Say \"hi\"", "12", "F"}});
    TfExportForm& f = Open(4);
    f.dtExcelStart->setDate(QDate(2026, 12, 13));
    f.dtExcelEnd->setDate(QDate(2026, 12, 14));
    Export(f, "NUMBER", "Sale");
    Export(f, "TR_TYPE", "TR_TYPE");
    Export(f, "CODE", "Code");
    Export(f, "DESC", "Item");
    Export(f, "LINETOT", "Total");
    titles = {"Note"};
    f.Button5->click();
    f.Button5->click();   // no title given: drawn "BLANK"
    EXPECT_EQ(Texts(f.lbExcelExported), (std::vector<std::string>{"Sale", "TR_TYPE", "Code", "Item", "Total", "Note", "BLANK"}));
    EXPECT_EQ(f.ExcelColumns().Names(),
              (std::vector<std::string>{"NUMBER", "TR_TYPE", "CODE", "DESC", "LINETOT", "!blank 0", "!blank 1"}));
    SavePicture(&f, "export-excel.png");
    f.btnExcel->click();
    ASSERT_EQ(opened, std::vector<std::string>{JoinPath(TerminalDir(), "sales.csv")});
    const std::string raw = postest::ReadFile(opened[0]);
    EXPECT_NE(raw.find(",    5.50,"), std::string::npos) << raw;   // "%8.2f", bare
    EXPECT_EQ(Csv(opened[0]), (std::vector<std::string>{"Sale|TR_TYPE|Code|Item|Total|Note|!blank 1",
                                                        "102|lby|4|Say \"hi\"|   12.00||",
                                                        "101|Purchase|1|Tea, green|    5.50||",
                                                        "||2|Muffin|    5.50||",
                                                        "||3|Soy|    0.60||"}));
    // the condiment skipped
    f.chExcelSkipPrep->setChecked(true);
    f.btnExcel->click();
    EXPECT_EQ(Csv(opened[1]).size(), 4u);
    EXPECT_TRUE(Config().UI.UtilExcelSkipPreps);
}

// The picker: a field moved back returns to its place; ">>" and "<<"; the choice and the
// titles come back when the page is shown again, even after an empty range.
TEST_F(SalesCsv, ThePickerRemembersTheChoice) {
    Config().ExcelExport.ExcludedFields.clear();
    TfExportForm& f = Open(4);
    const std::vector<std::string> offered = Texts(f.lbExcelRelevant);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "CCARD" + std::to_string(n) + "_NUM"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "CODE"), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "NUMBER"), 1);
    Export(f, "INVTOTAL", "Total");
    Select(f.lbExcelExported, "Total");
    f.btnExcelLeft->click();
    // back in its place, drawn with its title
    std::vector<std::string> back = offered;
    *std::find(back.begin(), back.end(), "INVTOTAL") = "Total";
    EXPECT_EQ(Texts(f.lbExcelRelevant), back);
    f.Button3->click();
    EXPECT_TRUE(Texts(f.lbExcelRelevant).empty());
    EXPECT_EQ(Texts(f.lbExcelExported).size(), offered.size());
    f.Button4->click();
    EXPECT_EQ(Texts(f.lbExcelRelevant), back);
    Export(f, "NUMBER", "Sale");
    titles = {"Gap"};
    f.Button5->click();
    Export(f, "Total", "Amount");
    f.dtExcelStart->setDate(QDate(2001, 1, 1));
    f.dtExcelEnd->setDate(QDate(2001, 1, 2));
    messages.clear();
    f.btnExcel->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Nothing to export for the date range given"});
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(fs::exists(JoinPath(TerminalDir(), "sales.csv")));
    made.reset();
    TfExportForm& again = Open(4);
    EXPECT_EQ(Texts(again.lbExcelExported), (std::vector<std::string>{"Sale", "Gap", "Amount"}));
    EXPECT_EQ(again.ExcelColumns().Names(), (std::vector<std::string>{"NUMBER", "!blank 0", "INVTOTAL"}));
}

// plu.csv: the header alone without data; with data a caption holding a comma is quoted.
TEST_F(SalesCsv, TheItemExport) {
    postest::WriteFile(dir.file("tea.csv"), "plu_num,caption,price1\r\nTG1,\"Tea, green\",3.20\r\n");
    ImportPLUsFromCsvFile(dir.file("tea.csv"));
    Config().UI.LastCsvPluFields = "plu_num,caption,price1,dept";
    const auto save = [this](const std::string& path) {
        uitest::WhenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                          [path] {
                              auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                              EXPECT_EQ(d->objectName(), "dlgSavePlus");
                              d->selectFile(QString::fromStdString(path));
                              QMetaObject::invokeMethod(d, "accept");
                          });
    };
    TfExportForm& f = Open(6);
    EXPECT_EQ(f.chlPluXl->item(0)->text(), "plu_num");
    EXPECT_FALSE(f.chlPluXl->item(1)->flags() & Qt::ItemIsEnabled);
    f.chlPluXl->findItems("dept", Qt::MatchExactly).front()->setCheckState(Qt::Unchecked);
    SavePicture(&f, "export-pluxl.png");
    yesNoAnswer = false;
    save(dir.file("head.csv"));
    f.RzBitBtn5->click();
    EXPECT_EQ(postest::ReadFile(dir.file("head.csv")), "plu_num,caption,price1\r\n");
    EXPECT_EQ(Config().UI.LastCsvFile, dir.file("head.csv"));
    yesNoAnswer = true;
    save(dir.file("all.csv"));
    f.RzBitBtn5->click();
    const std::string all = postest::ReadFile(dir.file("all.csv"));
    EXPECT_NE(all.find("\r\nTG1,\"Tea, green\",3.20\r\n"), std::string::npos) << all;
    const auto rows = Csv(dir.file("all.csv"));
    EXPECT_NE(std::find(rows.begin(), rows.end(), "TG1|Tea, green|3.20"), rows.end());
    EXPECT_EQ(opened, (std::vector<std::string>{dir.file("head.csv"), dir.file("all.csv")}));
}

} // namespace
