// The band-report renderer and A4 invoices as the program runs them: the shipped templates
// laid out on feed tables into PDFs read back by pdftotext (pages, texts in order) and
// drawn by pdftoppm into pictures; the preview on the print preview form's report page;
// printing straight to a private CUPS server's raw queue; the sale through the program's
// wiring.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <filesystem>
#include <map>

#include "bpl/print/CrystalStore.h"
#include "bpl/print/SpoolerStore.h"
#include "bpl/print/VornCrystal.h"
#include "bpl/print/ZelCrystal.h"
#include "bpl/sale/OfferTestStore.h"
#include "bpl/sale/SaleTestSupport.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "ui/print/PrintPreview.h"
#include "ui/services/BandReport.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "PdfPages.h"

namespace {

using namespace bandreport;
using namespace pdfpages;

// ---------------------------------------------------------------- the renderer alone

struct BandRenderer : ::testing::Test {
    // Templates and tables go into this one folder, since a TABLE line names a file beside its
    // template.
    postest::TTempDir dir;
    std::string Write(const std::string& Name, const std::string& Text) {
        postest::WriteFile(dir.file(Name), Text);
        return dir.file(Name);
    }
    // Writes one DBF table. Each row fills the fields from the left as text, so a row may be
    // shorter than Fields but not longer; numbers too are given as text and converted by the
    // field.
    void Table(const std::string& Name, const std::vector<TDbfFieldDef>& Fields,
               const std::vector<std::vector<std::string>>& Rows) {
        TDbfTable::CreateTable(dir.file(Name), Fields);
        TDbfTable t;
        t.SetTableName(dir.file(Name));
        t.Open();
        for (const auto& r : Rows) {
            t.Append();
            for (size_t i = 0; i < r.size(); ++i) t.Fields(static_cast<int>(i)).SetAsString(r[i]);
            t.Post();
        }
        t.Close();
    }
    // The template laid out on its tables into a PDF file.
    std::string Render(const std::string& Template, std::map<std::string, std::string> Formulas = {}) {
        // Takes the three steps of a print: parse the template, lay it out on its tables, render
        // the pages. The checks are EXPECT and not ASSERT because ASSERT returns without a value
        // and this function has to return the path.
        TTemplate t;
        std::string error;
        EXPECT_TRUE(ParseTemplate(Template, t, error)) << error;
        TLayout layout;
        EXPECT_TRUE(LayOut(t, Formulas, layout, error)) << error;
        const std::string pdf = Template + ".pdf";
        const QByteArray bytes = RenderPdf(layout);
        // Built with an explicit size, because a PDF may contain zero bytes that would end a C
        // string early.
        postest::WriteFile(pdf, std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
        return pdf;
    }
};

TEST_F(BandRenderer, AThreePageInvoiceRepeatsItsPageHeaderAndFooterAndKeepsItsLinesInOrder) {
    // The shipped invoice on 80 lines: 35 lines fit under the page header.
    postest::CopyFile(postest::SourceDir() + "/data/reports/receipt.rpt", dir.file("receipt.rpt"));
    auto defs = [](const TCrystalInvoice::TDefs& d) {
        std::vector<TDbfFieldDef> out;
        for (const auto& f : d) out.push_back(TCrystalInvoice::FieldDef(f));
        return out;
    };
    TCrystalInvoice::TDefs header = TCrystalInvoice::HeaderDefs();
    for (int n = 1; n <= 13; ++n) header.push_back(TCrystalInvoice::MessageFieldName(n) + ";C;40;0");
    Table("REPORT1.DBF", defs(header), {{"", "", "555", "42"}});
    std::vector<std::vector<std::string>> lines;
    // Three digits each, so that a search for one item cannot hit the start of another, as "Item
    // 1" would hit "Item 10".
    for (int i = 1; i <= 80; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%03d", i);
        lines.push_back({std::string("C") + code, std::string("Item ") + code, "1", "2.5", "0", "10", "0.227", "", "2.5"});
    }
    Table("REPORT.DBF", defs(TCrystalInvoice::LineDefs()), lines);
    Table("payment.dbf", defs(TCrystalInvoice::PaymentDefs()), {{"CASH Tendered", "200"}});
    // A formula's value is itself an expression, so a text needs the inner single quotes.
    const std::string pdf = Render(dir.file("receipt.rpt"), {{"CompDetails1", "'Demo Pty Ltd'"}, {"InvOrAdj", "'TAX INVOICE'"}});
    EXPECT_EQ(postest::ReadFile(pdf).rfind("%PDF-", 0), 0u);
    const auto pages = PdfPages(pdf);
    // 80 lines at 35 a page make 35 + 35 + 10. ASSERT, because the pages are indexed below.
    ASSERT_EQ(pages.size(), 3u);
    std::vector<std::string> all;
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(InOrder(pages[static_cast<size_t>(p)], {"Demo Pty Ltd", "TAX INVOICE", "Invoice No. 555", "Code",
                                                            "Description", "Page " + std::to_string(p + 1) + " of 3"}))
            << "page " << p + 1;
    }
    EXPECT_TRUE(InOrder(pages[0], {"Item 001", "Item 035"}));
    EXPECT_EQ(pages[0].find("Item 036"), std::string::npos);
    EXPECT_TRUE(InOrder(pages[1], {"Item 036", "Item 070"}));
    // 80 x 2.50 = 200.00, GST 80 x 0.227 = 18.16; then the tender.
    EXPECT_TRUE(InOrder(pages[2], {"Item 071", "Item 080", "GST included", "18.16", "TOTAL", "200.00",
                                   "CASH Tendered", "200.00", "Page 3 of 3"}));
}

TEST_F(BandRenderer, GroupsAddUpTheirOwnRowsAndTheFooterAddsUpAll) {
    // Rows of a group stand together in the table. {SUM S.AMT:2} is written alike in both footers
    // and takes its range from the band: 1.50 + 6.00 = 7.50 for Drinks, 2.25 for Food, and 9.75
    // for the report.
    Table("sales.dbf", {{"GRP", 'C', 10, 0}, {"NAME", 'C', 20, 0}, {"AMT", 'N', 10, 2}},
          {{"Drinks", "Tea", "1.50"}, {"Drinks", "Coffee", "6.00"}, {"Food", "Pie", "2.25"}});
    const std::string t = Write("groups.rpt",
                                "# two groups\nTABLE S sales.dbf\n"
                                "BAND GROUPHEADER S 6\n GROUP S.GRP\n TEXT 0 0 80 BOLD \"Group {S.GRP}\"\nEND\n"
                                "BAND DETAIL S 5\n TEXT 5 0 60 \"{S.NAME}\"\n TEXT 70 0 30 RIGHT \"{S.AMT:2}\"\nEND\n"
                                "BAND GROUPFOOTER S 6\n GROUP S.GRP\n TEXT 0 0 100 RIGHT \"{S.GRP} total {SUM S.AMT:2}\"\nEND\n"
                                "BAND REPORTFOOTER 6\n TEXT 0 0 100 RIGHT \"All {SUM S.AMT:2}\"\nEND\n");
    const auto pages = PdfPages(Render(t));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(InOrder(pages[0], {"Group Drinks", "Tea", "1.50", "Coffee", "6.00", "Drinks total 7.50", "Group Food",
                                   "Pie", "2.25", "Food total 2.25", "All 9.75"}));
}

TEST_F(BandRenderer, ATemplateThatCannotBeReadNamesItsFileAndLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"PAGE A4\nFOO bar\n", ", line 2: unknown statement FOO"},
        {"PAGE A5\n", ", line 1: only A4 pages are known"},
        {"TABLE L x.dbf\nBAND DETAIL L 5\n TEXT 0 0 10 \"{L.A\"\nEND\n", ", line 3: bad field in \"{L.A\""},
        {"TABLE L x.dbf\nBAND DETAIL L 5\n TEXT 0 0 10 \"unclosed\nEND\n", ", line 3: unclosed quote"},
        {"BAND DETAIL L 5\nEND\n", ": no TABLE L"},
        {"TABLE L x.dbf\nBAND DETAIL L 5\n", ", line 2: the last band has no END"},
        {"TABLE L x.dbf\nBAND GROUPFOOTER L 5\nEND\n", ", line 3: a group band needs GROUP"},
    };
    for (const auto& [text, what] : cases) {
        const std::string file = Write("bad.rpt", text);
        TTemplate t;
        std::string error;
        EXPECT_FALSE(ParseTemplate(file, t, error)) << text;
        EXPECT_EQ(error, file + what) << text;
    }
    // A field the table lacks stops the run with the table's name.
    Table("x.dbf", {{"A", 'C', 5, 0}}, {{"a"}});
    TTemplate t;
    std::string error;
    // The template itself is well formed, so it parses; field B is missed only when LayOut meets
    // the real table, and that message has no line number.
    ASSERT_TRUE(ParseTemplate(Write("ok.rpt", "TABLE L x.dbf\nBAND DETAIL L 5\n TEXT 0 0 10 \"{L.B}\"\nEND\n"), t, error));
    TLayout layout;
    EXPECT_FALSE(LayOut(t, {}, layout, error));
    EXPECT_EQ(error, dir.file("ok.rpt") + ": table L has no field B");
}

// ---------------------------------------------------------------- through the program

struct A4Invoice : TTerminalFixture {
    TMemoryGrid grid;
    std::unique_ptr<TPosMain> main;
    int vip = 0;
    std::vector<TStatMsg> statuses;
    TfPrintForm* form = nullptr;
    std::vector<QByteArray> pdfs;   // what the engine rendered
    TFixedDebtors debtor;
    // The global Debtors as SetUp found it. Tests point Debtors at the fixture's debtor, which
    // dies with the fixture, so TearDown puts this back.
    TPosDebtors* keptDebtors = nullptr;

    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
        form = terminal->Forms->Print;
        main = std::make_unique<TPosMain>();
        WireSaleController(*main);
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [this](TStatMsg m) { statuses.push_back(m); };
        main->OnShowItemInfo = [](const std::string&) {};
        // Codes used here have to be found directly; a search for one fails the test.
        main->OnSearchPLU = [](const std::string& c) { ADD_FAILURE() << "searched " << c; };
        main->OnGetWeight = [] { return Currency(); };
        main->OnCountDown = [] {};
        main->OnJournal = [](const std::string&) {};
        AnswerScreenEvents(*main);
        main->ResetForNewSale();
        ASSERT_NO_THROW(Clerk->SignOn("1"));
        keptDebtors = Debtors;
        // Appends a copy of a finished PDF, so pdfs lists the renderings in order and SavePdf can
        // pick them by index.
        Engine().OnRendered = [this](const QByteArray& Pdf) { pdfs.push_back(Pdf); };
        // The company block of the invoice.
        printtest::SetCompany(data, {{"ACN", "12 345 678 901"}, {"AR_INVMESS", "Thank you for your business"},
                                     {"ADDR1", "1 Main St"}, {"ADDR3", "Sale"}, {"PCODE", "3850"},
                                     {"PHONE", "03 5144 0000"}});
    }
    void TearDown() override {
        // The callback captures this fixture, so it is removed while the engine still exists,
        // before the terminal goes.
        Engine().OnRendered = nullptr;
        Debtors = keptDebtors;
        main.reset();
        TClock::UseRealClock();
        TTerminalFixture::TearDown();
    }
    // Reaches the engine the program itself prints through, so that pdfs receives the bytes of the
    // real print and the test renders nothing of its own.
    static TBandReportEngine& Engine() {
        auto* e = dynamic_cast<TBandReportEngine*>(VornCrystal().Links.Engine());
        EXPECT_NE(e, nullptr);
        return *e;
    }
    // Enters one item as the cashier does: the quantity goes into column 4 of the current row
    // before the code is sold, and an empty one sells a single piece.
    void Sell(const std::string& code, const std::string& qty = "") {
        grid.SetCell(4, grid.Row(), qty);
        main->SellCode(code);
        ASSERT_FALSE(statuses.empty());
        ASSERT_EQ(statuses.back(), TStatMsg::msOK) << code;
    }
    // The totals are recalculated first, since the amount to pay and the net sale are both taken
    // from CalcTotal; the cash goes in last, after ResetTotal.
    void PayCash(const char* cash) {
        main->RecalcTotals();
        SaleMoney->ResetTotal(SaleMoney->CalcTotal());
        SaleMoney->SetNetSale(SaleMoney->CalcTotal());
        SaleMoney->SetCashAmt(C(cash));
    }
    // n counts renderings from 0. With too few of them the test is marked failed and the path
    // returned without a new file, instead of reading past the end of pdfs.
    std::string SavePdf(size_t n, const std::string& name) {
        EXPECT_GT(pdfs.size(), n);
        const std::string f = dir.file(name);
        if (pdfs.size() > n) postest::WriteFile(f, std::string(pdfs[n].constData(), static_cast<size_t>(pdfs[n].size())));
        return f;
    }
};

// Two Flat Whites (2 x 4.50) and a Muffin (5.50), 10 % tax inside the prices, 20.00 cash:
// the A4 tax invoice shows on the preview form's report page.
TEST_F(A4Invoice, ACashSaleWithA4ScreenShowsItsTaxInvoiceOnThePreviewForm) {
    LIni->WriteIndexedString("Print", "Output", 1, "A4SCREEN");
    Sell("1", "2");
    Sell("10");
    PayCash("20.00");
    int modal = 0;
    // Registered before FinaliseSale, which opens the form modally and returns only when it is
    // closed.
    uitest::WhenModal([&](QWidget* w) {
        ++modal;
        EXPECT_EQ(w, form);
        EXPECT_EQ(form->PageIndex(), TfPrintForm::pgCrystal);
        auto previews = form->CrystalPanel->findChildren<TReportPreview*>();
        EXPECT_EQ(previews.size(), 1);
        // Guarded, because EXPECT_EQ above does not stop the action and an empty list has no first
        // element.
        if (!previews.isEmpty()) EXPECT_EQ(previews[0]->PageCount(), 1);
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(QString::fromStdString(postest::GalleryDir() + "/a4-preview.png")));
        form->BitBtn3->click();
    });
    Calc->FinaliseSale(1);
    // Shows that the action ran, once: without it the checks inside would have been skipped
    // unnoticed.
    EXPECT_EQ(modal, 1);
    // Close took the preview down with the report engine.
    EXPECT_TRUE(form->CrystalPanel->findChildren<TReportPreview*>().isEmpty());
    const auto pages = PdfPages(SavePdf(0, "sale.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // 9.00 + 5.50 = 14.50; GST 9.00 x 10/110 = 0.818 and 5.50 x 10/110 = 0.5: 1.32; change 5.50.
    EXPECT_TRUE(InOrder(pages[0], {"Demo Pty Ltd", "TAX INVOICE", "1 Main St", "Sale", "3850", "Ph. 03 5144 0000",
                                   "Flat White", "2", "4.50", "0.82", "9.00", "Muffin", "5.50", "0.50", "5.50",
                                   "GST included", "1.32", "TOTAL", "14.50", "CASH Tendered", "20.00", "CHANGE",
                                   "5.50", "Thank you for your business", "Page 1 of 1"}));
}

// A charge sale of 75 items on account "ACME": 35 lines a page make three pages.
TEST_F(A4Invoice, AChargeInvoiceOfThreePages) {
    LIni->WriteIndexedString("Print", "Output", 1, "A4SCREEN");
    LIni->WriteString("Crystal", "InvoiceFile", "receipt");
    // The sale type and number are set by hand, since no sale is made here: the invoice is read
    // from the tables filled below.
    Hub().SetSaleType("CHG");
    Hub().InvoiceNo = "88";
    Debtors = &debtor;   // the debtor account is a double until the accounts area makes it
    Debtors->TradeName = "Acme Pty Ltd";
    Debtors->ShortName = "ACME";
    Debtors->PostalAddr1 = "PO Box 5";
    Debtors->PostalCity = "Sale";
    Debtors->PostalCode = "3850";
    Debtors->Terms = "30";
    // The invoice as the posting wrote it: 75 lines of 1 x 4.50.
    DM->AppendRecord(DM->tInvHead, {"NUMBER", "ORDERNO", "INVDATE", "CARRIER"}, {"88", "PO-88", TClock::Now(), "Truck"});
    for (int i = 1; i <= 75; ++i)
        DM->AppendRecord(DM->tInvLine, {"INVNUM", "QTY", "ITEMCODE", "DESC", "PRICE", "PTAX", "RRP"},
                         {"88", C("1"), "FW", "Flat White " + std::to_string(i), C("4.50"), C("10"), C("4.50")});
    // Prints straight from the stored invoice. The form does not run modally on this path, so the
    // test goes on and closes it itself; true comes back where the print went to the preview,
    // false in the A4Direct test.
    EXPECT_TRUE(CrystalInvoice().PrintTransaction("88", 1, false, false));
    form->CloseClick();
    const std::string pdf = SavePdf(0, "charge.pdf");
    const auto pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(InOrder(pages[static_cast<size_t>(p)], {"TAX INVOICE", "Invoice No. 88", "Acme Pty Ltd", "PO-88",
                                                            "PO Box 5", "30 Days", "Page " + std::to_string(p + 1) + " of 3"}));
    // 75 x 4.50 = 337.50, GST 75 x 0.41 = 30.75.
    EXPECT_TRUE(InOrder(pages[1], {"Flat White 36", "Flat White 70"}));
    // The tax is rounded line by line: 4.50 x 10/110 = 0.409 becomes 0.41, and 75 of them make
    // 30.75, where 337.50 taxed in one go would give 30.68.
    EXPECT_TRUE(InOrder(pages[2], {"Flat White 71", "Flat White 75", "30.75", "TOTAL", "337.50"}));
    Picture(pdf, "a4-invoice.png");
}

TEST_F(A4Invoice, ALaybyPaymentAndAQuoteHaveTheirOwnTemplates) {
    LIni->WriteIndexedString("Print", "Output", 1, "A4SCREEN");
    // A layby of a Flat White and a Muffin (10.00), 4.00 paid before, 3.00 today.
    DM->AppendRecord(DM->tLaybyHead, {"NUMBER", "INVDATE", "INVTOTAL", "OWING"},
                     {"L77", EncodeDate(2026, 12, 1), C("10.00"), C("3.00")});
    // The layby's items carry in TRSNUM the same number as the head record.
    DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "QTY", "PRICE"}, {"L77", "1", "Flat White", C("1"), C("4.50")});
    DM->AppendRecord(DM->tPosLine, {"TRSNUM", "CODE", "DESC", "QTY", "PRICE"}, {"L77", "10", "Muffin", C("1"), C("5.50")});
    DM->tLaybyHead.Open();
    DM->tLaybyHead.First();
    Hub().SetSaleType("LPY");
    // Today's payment, not the value of the goods, is the total here; the cash equals it, so no
    // change is due.
    SaleMoney->ResetTotal(C("3.00"));
    SaleMoney->SetNetSale(C("3.00"));
    SaleMoney->SetCashAmt(C("3.00"));
    EXPECT_TRUE(CrystalInvoice().PrintTransaction("L77", 1, false, false));
    form->CloseClick();
    DM->tLaybyHead.Close();
    const std::string layby = SavePdf(0, "layby.pdf");
    auto pages = PdfPages(layby);
    // OWING holds the balance after today's payment: 10.00 - 4.00 - 3.00 = 3.00, so 7.00 is paid
    // in all. From 1 December, 30 + 31 + 28 = 89 days reach 28 February, and the 90th is 1 March
    // 2027.
    ASSERT_EQ(pages.size(), 1u);
    // Paid 10.00 - 3.00 = 7.00 in all; due 1 December + 90 days.
    EXPECT_TRUE(InOrder(pages[0], {"LAYBY PAYMENT", "No. L77", "Flat White", "4.50", "Muffin", "5.50",
                                   "Original Layby Total:", "10.00", "Paid Today:", "3.00", "Total Amt Paid:", "7.00",
                                   "Balance Owing:", "3.00", "Full Payment due by: 01/03/2027"}));
    Picture(layby, "a4-layby.png");

    // A quote of the sale on the screen.
    Hub().SetSaleType("PUR");
    // Removes the 3.00 cash of the layby payment, which would otherwise still be there as a
    // tender; the check for "Tendered" below depends on it.
    SaleMoney->ClearTenders();
    Sell("1");
    Sell("10", "3");
    main->RecalcTotals();
    EXPECT_TRUE(CrystalInvoice().PrintTransaction("Q12", 1, false, true));
    form->CloseClick();
    const std::string quote = SavePdf(1, "quote.pdf");
    pages = PdfPages(quote);
    ASSERT_EQ(pages.size(), 1u);
    // 4.50 + 3 x 5.50 = 21.00, GST 0.41 + 1.50 = 1.91.
    EXPECT_TRUE(InOrder(pages[0], {"QUOTATION", "Quote No. Q12", "Flat White", "Muffin", "3", "16.50", "1.91", "21.00"}));
    EXPECT_EQ(pages[0].find("Tendered"), std::string::npos);
    Picture(quote, "a4-quote.png");
}

// Print:Output1 "A4Direct": the PDF goes to the default queue of a private CUPS server
// whose raw queue writes what it gets into a file.
TEST_F(A4Invoice, A4DirectSendsThePdfToTheRawQueue) {
    postest::TTempDir cupsDir;
    printtest::TCupsServer cups(cupsDir.path());
    ASSERT_TRUE(cups.Ready) << cups.Log();
    ::setenv("CUPS_SERVER", cups.Server.c_str(), 1);
    ASSERT_EQ(postest::RunProgram({"/usr/sbin/lpadmin", "-h", cups.Server, "-d", "POSRAW"}).exitCode, 0);
    LIni->WriteIndexedString("Print", "Output", 1, "A4Direct");
    Sell("1");
    PayCash("4.50");
    // Asks for two copies. false comes back on this path, as no preview is opened.
    EXPECT_FALSE(CrystalInvoice().PrintTransaction("123", 2, false, false));
    ::unsetenv("CUPS_SERVER");
    // The jobs reach the file after the call has returned, so the test waits, up to the given
    // limit, for two copies' worth of bytes. at(0) throws if nothing was rendered.
    EXPECT_TRUE(uitest::WaitFor([&] { return cups.Bytes().size() >= 2 * static_cast<size_t>(pdfs.at(0).size()); }, 15000))
        << cups.Log();
    const std::string got = cups.Bytes();
    EXPECT_EQ(got.rfind("%PDF-", 0), 0u);
    const std::string one(pdfs[0].constData(), static_cast<size_t>(pdfs[0].size()));
    // A raw queue passes the data on unchanged, so the file must hold the one rendering twice, end
    // to end.
    EXPECT_EQ(got, one + one);   // two copies, one job each
    EXPECT_FALSE(form->isVisible());
}

// ---------------------------------------------------------------- templates stay in their folder

struct BandTemplate : A4Invoice {
    std::string Write(const std::string& Name, const std::string& Text) {
        postest::WriteFile(dir.file(Name), Text);
        return dir.file(Name);
    }
    // A charge sale of one line on account ACME whose debtor names the template Own.
    std::vector<std::string> ChargeInvoice(const std::string& Own) {
        // Called several times in one test, so the earlier renderings are dropped and index 0
        // below is this call's.
        pdfs.clear();
        LIni->WriteIndexedString("Print", "Output", 1, "A4SCREEN");
        LIni->WriteString("Crystal", "InvoiceFile", "receipt");
        Hub().SetSaleType("CHG");
        Hub().InvoiceNo = "89";
        Debtors = &debtor;
        // The number is padded on the left to 16 characters; the log message shows it without the
        // spaces.
        Debtors->AccountNum = std::string(12, ' ') + "ACME";
        Debtors->TradeName = "Acme Pty Ltd";
        Debtors->InvoiceName = Own;
        DM->AppendRecord(DM->tInvHead, {"NUMBER", "INVDATE"}, {"89", TClock::Now()});
        DM->AppendRecord(DM->tInvLine, {"INVNUM", "QTY", "ITEMCODE", "DESC", "PRICE", "PTAX", "RRP"},
                         {"89", C("1"), "FW", "Flat White", C("4.50"), C("10"), C("4.50")});
        EXPECT_TRUE(CrystalInvoice().PrintTransaction("89", 1, false, false));
        form->CloseClick();
        return PdfPages(SavePdf(0, "own.pdf"));
    }
};

// A table is named by its file name: an absolute path, a "..", a folder part in either
// separator are refused, the message naming the template and its line.
TEST_F(BandTemplate, TableNamesWithAFolderAreRefused) {
    // On Linux a backslash and a colon are ordinary characters in a file name, so the refusal has
    // to come from the text of the name and not from the file system. "C:DEBTORS.DBF" has no
    // separator and is refused all the same.
    for (const std::string table : {"/any/folder/DEBTORS.DBF", "../DEBTORS.DBF", "..", "sub/x.dbf", "..\\x.dbf",
                                    "C:\\data\\DEBTORS.DBF", "C:DEBTORS.DBF"}) {
        const std::string file = Write("bad.rpt", "PAGE A4\nTABLE S " + table + "\nBAND DETAIL S 5\nEND\n");
        TTemplate t;
        std::string error;
        EXPECT_FALSE(ParseTemplate(file, t, error)) << table;
        EXPECT_EQ(error, file + ", line 2: TABLE " + table + " is not a table name (a file name without a folder)");
    }
    TTemplate t;
    std::string error;
    EXPECT_TRUE(ParseTemplate(Write("ok.rpt", "TABLE S DEBTORS.DBF\nBAND DETAIL S 5\nEND\n"), t, error)) << error;
    ASSERT_EQ(t.Tables.size(), 1u);
    // An accepted name is joined to the folder of the template, not to the current directory.
    EXPECT_EQ(t.Tables[0].second, dir.path() + "/DEBTORS.DBF");
}

// The debtor's own invoice template (INVNAME, which the server's debtor data also brings)
// is a file of the report folder: a path to a template elsewhere is not used and the bug
// log names it; a bare name in the folder is.
TEST_F(BandTemplate, ADebtorsTemplateNameCannotLeaveTheReportFolder) {
    const std::string folder = TPosGlobals::EXEPath();
    const std::string receipt = postest::ReadFile(JoinPath(folder, "receipt.rpt"));
    ASSERT_NE(receipt.find("{@InvOrAdj}"), std::string::npos);
    std::string evil = receipt;
    // 11 is the length of "{@InvOrAdj}". The altered template prints ELSEWHERE as its title, so
    // the word on a page shows which template was used.
    evil.replace(evil.find("{@InvOrAdj}"), 11, "ELSEWHERE");
    postest::WriteFile(dir.file("evil.rpt"), evil);
    // For a folder that ends in a separator the first parent_path only strips it: /a/b/ gives /a/b
    // and then /a, which is where "../evil" leads.
    const std::string parent = std::filesystem::path(folder).parent_path().parent_path().string();
    // The file really exists at the place "../evil" names, so a page without ELSEWHERE comes from
    // the refusal and not from a missing file.
    postest::WriteFile(JoinPath(parent, "evil.rpt"), evil);
    for (const std::string& own : {dir.file("evil"), std::string("../evil"), std::string("..\\evil")}) {
        SCOPED_TRACE(own);
        const auto pages = ChargeInvoice(own);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(InOrder(pages[0], {"TAX INVOICE", "Acme Pty Ltd", "Flat White", "4.50"}));
        EXPECT_EQ(pages[0].find("ELSEWHERE"), std::string::npos);
        const std::string log = postest::ReadFile(PosGlobals->GetStatusFileName());
        // The message quotes the name as the debtor has it, so each round finds its own entry in
        // the log.
        EXPECT_NE(log.find("The invoice template \"" + own + "\" of debtor ACME is not a file name of the report folder"),
                  std::string::npos) << log;
    }
    std::string own = receipt;
    own.replace(own.find("{@InvOrAdj}"), 11, "OWN INVOICE");
    postest::WriteFile(JoinPath(folder, "acme.rpt"), own);
    // The counterpart: a bare name is looked up in the report folder and its template replaces the
    // configured one.
    const auto pages = ChargeInvoice("acme");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(InOrder(pages[0], {"OWN INVOICE", "Acme Pty Ltd", "Flat White"}));
}

} // namespace
