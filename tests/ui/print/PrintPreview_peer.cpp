// The print preview form as the program makes it: the receipt printer's host, its memo
// and escape toggle, the report output rules, the kitchen callbacks, the period reports
// and the two date pages.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "TestSupport.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "ui/print/PrintPreview.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/Prompts.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "TestValues.h"

namespace {

// Exercises the print form of a started terminal through three traces: the memo text, the print
// jobs in the peer's log and the INVOICE.WPI file in the terminal's folder. A preview or date page
// runs modally and blocks its caller, so each test queues its answer with WhenModal before making
// the call that opens it. Handlers put what they see in shown, which the test examines once the
// call has returned.
struct PrintPreview : TTerminalFixture {
    TfPrintForm* form = nullptr;
    std::vector<QString> shown;   // what the memo showed, each time the preview was shown
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        form = terminal->Forms->Print;
        ASSERT_NE(form, nullptr);
        // Output slot 1 goes to a queue named NRECEIPT, which is the name PrintedJobs looks for in
        // the log.
        LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    }
    // Every time the preview shows modally, note what it shows and close it.
    void ClosePreviews(int times) {
        // Each handler queues the next one after closing its own preview, so 2 handles two
        // previews in turn and 0 queues nothing.
        if (times <= 0) return;
        uitest::WhenModal([this, times](QWidget*) {
            shown.push_back(form->MemoText());
            form->CM_Close->click();
            ClosePreviews(times - 1);
        });
    }
    int PrintedJobs() {
        // The log keeps growing during a test, so callers compare the count before and after a
        // step instead of expecting an absolute number.
        const std::string log = postest::ReadFile(peer->LogFile());
        int n = 0;
        for (auto at = log.find("PRINT" + S + "PRINT" + S + "NRECEIPT."); at != std::string::npos;
             at = log.find("PRINT" + S + "PRINT" + S + "NRECEIPT.", at + 1))
            ++n;
        return n;
    }
    std::string PreviewFile() { return postest::ReadFile(JoinPath(TerminalDir(), "INVOICE.WPI")); }
};

TEST_F(PrintPreview, IsTheReceiptPrintersHostAndTheInvoiceLayoutsPrinter) {
    EXPECT_EQ(Hub().GetPosPrinter(), &form->PosPrinter);
    EXPECT_EQ(form->windowTitle(), "Print Preview");
    // A width of zero still gives one space.
    EXPECT_EQ(form->Spaces(0), " ");
    EXPECT_EQ(form->Spaces(3), "   ");
    EXPECT_TRUE(bool(form->PosPrinter.OnAskReadyTime));
    EXPECT_TRUE(bool(form->PosPrinter.OnKitchenPrinterUnused));
}

// Print:Output1 decides whether the report shows, and whether OutputReport prints.
TEST_F(PrintPreview, ReportOutputFollowsTheReceiptOutputSetting) {
    struct TCase {
        const char* Output;
        bool Shows;
        bool OutputPrints;
    };
    // The setting is matched by exact spelling: "Screen" shows the report, while "screen" neither
    // shows it nor lets OutputReport print.
    const TCase cases[] = {
        {"Screen", true, false}, {"Both", true, true},       {"Printer", false, true},
        {"screen", false, false}, {"A4SCREEN", false, false}, {"a4screen", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Output);
        LIni->WriteIndexedString("Print", "Output", 1, c.Output);
        shown.clear();
        ClosePreviews(c.Shows ? 1 : 0);
        int before = PrintedJobs();
        // The "$" in the text is a placeholder that the memo replaces with the currency string, as
        // the check on shown[0] expects.
        form->ShowAndPrintReport({"Takings $ 12.50"});
        EXPECT_EQ(shown.size(), c.Shows ? 1u : 0u);
        EXPECT_EQ(PrintedJobs(), before + 1) << "ShowAndPrintReport prints in every case";
        if (c.Shows) EXPECT_TRUE(shown[0].contains(AnsiToQ(FormatSettings.CurrencyString + " 12.50")));

        shown.clear();
        ClosePreviews(c.Shows ? 1 : 0);
        before = PrintedJobs();
        form->OutputReport({"Takings $ 12.50"});
        EXPECT_EQ(shown.size(), c.Shows ? 1u : 0u);
        EXPECT_EQ(PrintedJobs(), before + (c.OutputPrints ? 1 : 0));
    }
}

TEST_F(PrintPreview, TheMemoShowsTheCurrencyStringAndKitchenLinesBySlotUnlessEscapesAreShown) {
    const std::string currency = FormatSettings.CurrencyString;
    // CurrencyString is global, so the old value is put back as soon as the lines are added. The
    // memo keeps the euro sign because the replacement happens when a line is added, not when it
    // is displayed.
    FormatSettings.CurrencyString = "\x80";   // the euro sign in Windows-1252
    form->PosPrinterShowPreview();
    // A leading "1:" or "2:" assigns a line to a kitchen slot. Slot 2 comes first here and the
    // slots alternate, to show that the preview sorts by slot but keeps the order within each:
    // Steak, Chips, then Soup, Bread.
    for (const std::string& line : std::vector<std::string>{"Order 7  $3.00", "2:" + S + "T1Soup" + S + "T0", "1:Steak", "2:Bread", "1:Chips"})
        form->PosPrinterAddToMemo(line);
    FormatSettings.CurrencyString = currency;
    // The literal is split because a hex escape takes in every hex digit that follows, so the 3
    // would otherwise become part of it.
    EXPECT_EQ(form->MemoLines()[0], "Order 7  \x80" "3.00");

    uitest::WhenModal([this](QWidget*) {
        shown.push_back(form->MemoText());
        // Toggling the box rebuilds the text at once, so one modal run yields both views. It is
        // unticked again before closing so the form is left as it was found.
        form->chShowEscapes->setChecked(true);
        shown.push_back(form->MemoText());
        form->chShowEscapes->setChecked(false);
        form->CM_Close->click();
    });
    // This is the call that runs the preview modally, so the handler above has to be queued by
    // now.
    form->PosPrinterHidePreview();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], QString::fromUtf8("Order 7  €3.00\n"
                                          "---------- Kitchen Printer 1 -----------\nSteak\nChips\n"
                                          "---------- Kitchen Printer 2 -----------\nSoup\nBread\n"));
    EXPECT_EQ(shown[1], QString::fromUtf8("Order 7  €3.00\n2:¦T1Soup¦T0\n1:Steak\n2:Bread\n1:Chips\n"));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PrintPreview, AnUnusedKitchenSlotLeavesNoLinesAndOtherSlotsStay) {
    form->PosPrinterShowPreview();
    for (const std::string line : {"2:Table 4", "12:Table 4", "12:Pasta", "1:Steak", "Notes 2:"})
        form->PosPrinterAddToMemo(line);
    // Only lines that begin with "2:" go. "12:Table 4" has another slot number and "Notes 2:" has
    // the mark at its end, so both must stay.
    form->PosPrinter.OnKitchenPrinterUnused(2);   // slot 2 printed its heading but no items
    EXPECT_EQ(form->MemoLines(), (std::vector<std::string>{"12:Table 4", "12:Pasta", "1:Steak", "Notes 2:"}));
    // The lines still carry their slot prefixes here, because the grouped view with headings
    // appears when PosPrinterHidePreview shows the form.
    EXPECT_EQ(form->MemoText(), "12:Table 4\n12:Pasta\n1:Steak\nNotes 2:");
}

TEST_F(PrintPreview, PrintedLinesReachTheMemoOnlyWithTheEchoFlag) {
    form->PosPrinterShowPreview();
    form->SetPreviewEcho(false);
    form->WriteLn("not shown");
    form->SetPreviewEcho(true);
    // A partial line is held back and joined to the next WriteLn, giving the single memo line
    // "Cash drawer".
    form->SetPartialLine("Cash ");
    form->WriteLn("drawer");
    // Of these four calls two leave a line: a zero amount is skipped, and -2.00 is printed only
    // when the second argument allows negatives.
    form->PrintMoneyLine("Refunds", false, Currency());
    form->PrintMoneyLine("Voids", false, Currency::Parse("-2.00"));
    form->PrintMoneyLine("Voids", true, Currency::Parse("-2.00"));
    form->PrintMoneyLine("Sales", false, Currency::Parse("1234.5"));
    form->SetPreviewEcho(false);
    EXPECT_EQ(form->MemoLines(), (std::vector<std::string>{"Cash drawer",
                                                           "                       Voids  " + FormatSettings.CurrencyString + "    -2.00",
                                                           "                       Sales  " + FormatSettings.CurrencyString + "  1234.50"}));
    // FormatMoneyLine follows the same skipping rules but returns its text, empty for a skipped
    // amount, and uses its own column widths. Labels are right-aligned, so Sales gets two more
    // leading spaces than Refunds.
    EXPECT_EQ(FormatMoneyLine("Sales", false, Currency::Parse("1234.5")), "                   Sales   $   1234.50");
    EXPECT_EQ(FormatMoneyLine("Sales", false, Currency()), "");
    EXPECT_EQ(FormatMoneyLine("Refunds", false, Currency::Parse("-1")), "");
    EXPECT_EQ(FormatMoneyLine("Refunds", true, Currency::Parse("-1")), "                 Refunds   $     -1.00");
}

TEST_F(PrintPreview, TheReadyTimeIsAskedOnlyWhenASettingWantsItAndNotWhileTheTablesScreenSendsOrPays) {
    struct TCase {
        bool Store, Area;
        uint8_t TableAction;
        bool Asked;
    };
    // Either the store or the area setting is enough to ask. Table actions 1 and 8 suppress the
    // question even with both settings on, while action 2 does not.
    const TCase cases[] = {
        {false, false, 0, false}, {true, false, 0, true}, {false, true, 0, true},
        {true, false, 1, false},  {true, true, 8, false}, {true, false, 2, true},
    };
    // The area name selects the settings section, here "Area.Bar", which the loop writes PrepTime
    // to.
    Hub().AreaName = "Bar";
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Store << c.Area << int(c.TableAction));
        Ini->WriteBoolSetting(0, c.Store);   // Options:AskKitchenPrepTime
        Ini->WriteBool("Area.Bar", "PrepTime", c.Area);
        Hub().TableAction = c.TableAction;
        QString readyAt;
        bool asked = false;
        // The handler is queued only where a dialog is expected; left over from another case, it
        // would answer the wrong window.
        if (c.Asked)
            uitest::WhenModal([&](QWidget* w) {
                auto* dialog = qobject_cast<TfReadyWhen*>(w);
                ASSERT_NE(dialog, nullptr);
                asked = true;
                readyAt = dialog->eReadyAt->text();
                dialog->btnProceed->click();
            });
        const std::string answer = form->PosPrinter.OnAskReadyTime();
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(answer, c.Asked ? QToAnsi(readyAt) : std::string());
        if (c.Asked) EXPECT_FALSE(answer.empty());
    }
    // The hub's table action would otherwise remain at the last case's value.
    Hub().TableAction = 0;
}

// A period report run of the reports area that notes what it was asked and prints a line.
struct TRecordingEndOfDay : TEndOfDay {
    // Both pointers are borrowed from the fixture, which must outlive the run object.
    std::vector<std::string>* Calls;
    TfPrintForm* Form;
    TRecordingEndOfDay(std::vector<std::string>* calls, TfPrintForm* form) : Calls(calls), Form(form) {}
    void RunReport(int ReportNo) override {
        Calls->push_back("RunReport " + std::to_string(ReportNo));
        // Writing through the form sends the line down the same path as a real report, so it can
        // reach both the printer and the memo.
        Form->WriteLn("Report " + std::to_string(ReportNo) + " $ 10.00");
    }
    void DateToDate(TDateTime Start, TDateTime End) override {
        Calls->push_back("DateToDate " + FormatDateTime("yyyy-mm-dd", Start) + " " + FormatDateTime("yyyy-mm-dd", End));
        Form->WriteLn("From to");
    }
};

// Replaces the two hooks RunEndOfDay works through, the maker of the report run and the Crystal
// template runner, with recorders. calls therefore shows which run was made and what it was asked,
// in order, and crystal shows the templates started.
struct EndOfDay : PrintPreview {
    std::vector<std::string> calls;
    std::vector<std::string> crystal;
    void SetUp() override {
        PrintPreview::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would use a null form.
        if (HasFatalFailure()) return;
        form->MakeEndOfDay = [this](bool Crystal) {
            calls.push_back(Crystal ? "made with Crystal" : "made");
            return std::make_unique<TRecordingEndOfDay>(&calls, form);
        };
        form->RunCrystalReport = [this](const std::string& File, int Copies, bool Direct) {
            // Notes the file name without its folder, then the copies: one copy of a path ending
            // in "/EODReport.rpt" becomes "EODReport.rpt 1". Without a slash, rfind gives npos,
            // and adding 1 wraps to 0, which keeps the whole name.
            crystal.push_back(File.substr(File.rfind('/') + 1) + " " + std::to_string(Copies) + (Direct ? " direct" : ""));
        };
        // The setting says printer, so a preview in these tests comes from the output letter
        // passed to RunEndOfDay.
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    }
};

TEST_F(EndOfDay, AScreenReportRunsShowsItsLinesAndLeavesAnEmptyPreviewFile) {
    ClosePreviews(1);
    form->RunEndOfDay(3, false, 'S');
    EXPECT_EQ(calls, (std::vector<std::string>{"made", "RunReport 3"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Report 3 ") + AnsiToQ(FormatSettings.CurrencyString) + " 10.00"));
    // Existence is checked separately, so the empty text below is known to come from a file that
    // is there.
    EXPECT_TRUE(std::filesystem::exists(JoinPath(TerminalDir(), "INVOICE.WPI")));
    EXPECT_EQ(PreviewFile(), "");
    EXPECT_TRUE(crystal.empty());
}

TEST_F(EndOfDay, TheReceiptPrinterPrintsWithOutputPAndNothingIsShown) {
    const int before = PrintedJobs();
    form->RunEndOfDay(4, false, 'P');
    EXPECT_EQ(calls, (std::vector<std::string>{"made", "RunReport 4"}));
    EXPECT_EQ(PrintedJobs(), before + 1);
    EXPECT_EQ(PreviewFile(), "");
}

TEST_F(EndOfDay, DateToDateCancelledRunsNothingShowsNothingButTheTemplateStillRuns) {
    uitest::WhenModal([this](QWidget*) {
        EXPECT_EQ(form->PageIndex(), TfPrintForm::pgDateToDate);
        form->CM_DonePJ->click();
    });
    form->RunEndOfDay(6, true, 'C');
    // The run object is made before the date page is answered, so cancelling leaves "made with
    // Crystal" without a DateToDate entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"made with Crystal"}));
    EXPECT_EQ(crystal, (std::vector<std::string>{"EODReport.rpt 1"}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(PreviewFile(), "");
}

TEST_F(EndOfDay, DateToDatePrintKeepsBothDatesAndRunsForThem) {
    // These dates must appear in the two date fields when the page opens; the handler then changes
    // them to show that Print stores the new ones.
    Config().Reports.SetLastStartDate(EncodeDate(2026, 11, 1).Value);
    Config().Reports.SetLastEndDate(EncodeDate(2026, 11, 30).Value);
    uitest::WhenModal([this](QWidget*) {
        EXPECT_EQ(form->ID_StartDate->date(), QDate(2026, 11, 1));
        EXPECT_EQ(form->ID_EndDate->date(), QDate(2026, 11, 30));
        form->ID_StartDate->setDate(QDate(2026, 12, 1));
        form->ID_EndDate->setDate(QDate(2026, 12, 13));
        QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
        form->grab().save(QString::fromStdString(postest::GalleryDir() + "/date-to-date.png"));
        // Queued inside the date page's handler and before Print is clicked, so that it answers
        // the report preview that follows and not the date page itself.
        ClosePreviews(1);
        form->CM_PrnPJ->click();
    });
    form->RunEndOfDay(6, false, 'S');
    EXPECT_EQ(calls, (std::vector<std::string>{"made", "DateToDate 2026-12-01 2026-12-13"}));
    EXPECT_EQ(Config().Reports.GetLastStartDate(), EncodeDate(2026, 12, 1).Value);
    EXPECT_EQ(Config().Reports.GetLastEndDate(), EncodeDate(2026, 12, 13).Value);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains("From to"));
}

TEST_F(EndOfDay, DrawersOpenAfterReportsOneAndTwoOnlyWithTheSetting) {
    // A drawer opening is recognised by the printer status query it puts in the peer's log.
    auto asked = [this] {
        const std::string log = postest::ReadFile(peer->LogFile());
        int n = 0;
        for (auto at = log.find("PRINT" + S + "STATUS" + S + "GET"); at != std::string::npos;
             at = log.find("PRINT" + S + "STATUS" + S + "GET", at + 1))
            ++n;
        return n;
    };
    struct TCase {
        int Report;
        bool Setting;
        bool Opens;
    };
    // Report 3 with the setting on and report 1 with it off must both leave the drawers alone, so
    // the report number and the setting are each shown to matter.
    for (const TCase c : {TCase{1, true, true}, TCase{2, true, true}, TCase{3, true, false}, TCase{1, false, false}}) {
        SCOPED_TRACE(c.Report);
        Config().Printing.RptOpenDrawers = c.Setting;
        const int before = asked();
        form->RunEndOfDay(c.Report, false, 'N');
        EXPECT_EQ(asked(), before + (c.Opens ? 1 : 0));
    }
    Config().Printing.RptOpenDrawers = false;
}

// The open tables' total, read from the store server, is warned about before reports 1 to 5
// in table service; No ends the run before anything prints.
TEST_F(EndOfDay, OpenTablesAreWarnedAboutOnlyInTableServiceForReportsOneToFive) {
    // Puts two open tables on the store server, worth 30.00 and 12.50, which gives the $42.50 in
    // the warning when both names are listed.
    for (const auto& [id, value] : {std::pair{"T5", "30.00"}, std::pair{"T6", "12.50"}})
        ASSERT_TRUE(Hub().Tx("PEER" + S + "SET" + S + "TABLE" + S + "100" + S + id + S + "=" + S + "1" + S + "2" + S +
                                 "1" + S + "U" + S + " " + S + value,
                             3000, false));
    Ini->WriteBoolSetting(174, true);   // Reports:WarnOpenSales
    struct TCase {
        int Industry;
        int Report;
        std::vector<std::string> Names;
        bool Answer;
        bool Warned;
        bool Runs;
    };
    // Industries 1 and 3 warn and industry 0 does not. T9 is listed but has no value on the
    // server, so there is nothing to warn about, and report 6 is outside the range.
    const TCase cases[] = {
        {1, 3, {"T5", "T6"}, false, true, false}, {3, 1, {"T5"}, true, true, true},
        {0, 3, {"T5", "T6"}, false, false, true}, {1, 3, {"T9"}, false, false, true},
        {1, 6, {"T5", "T6"}, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Industry << " " << c.Report);
        Ini->Industry.SetValue(c.Industry);
        // Capturing c by reference works because RunEndOfDay calls this within the same pass of
        // the loop.
        form->GetSuspendedNames = [&c] { return c.Names; };
        yesNoAnswer = c.Answer;
        messages.clear();
        calls.clear();
        // Report 6 opens the date page, which has to be dismissed or the call would not return.
        if (c.Report == 6) uitest::WhenModal([this](QWidget*) { form->CM_DonePJ->click(); });
        form->RunEndOfDay(c.Report, false, 'N');
        EXPECT_EQ(Said(c.Names.size() == 2 ? "$42.50 on Open Tables - Continue ?" : "$30.00 on Open Tables - Continue ?"),
                  c.Warned);
        // Making the run object already adds an entry, so empty calls after a No means the run
        // ended before one was made.
        EXPECT_EQ(!calls.empty(), c.Runs);
    }
}

TEST_F(EndOfDay, WithoutTheReportsAreaTheOperatorIsToldAndNothingIsShown) {
    // An empty hook stands for a program without the reports area; RunEndOfDay must then tell the
    // operator instead of calling it.
    form->MakeEndOfDay = nullptr;
    form->RunEndOfDay(1, false, 'S');
    EXPECT_TRUE(Said("Period report 1 is not available in this version."));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PrintPreview, AskDateGivesTheCalendarsDateOrZeroForAllDates) {
    uitest::WhenModal([this](QWidget*) {
        EXPECT_EQ(form->PageIndex(), TfPrintForm::pgDate);
        form->Calendar->setSelectedDate(QDate(2026, 10, 5));
        QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
        form->grab().save(QString::fromStdString(postest::GalleryDir() + "/ask-date.png"));
        // BitBtn2 accepts the selected day, while BitBtn1 in the second half returns 0, the value
        // for all dates.
        form->BitBtn2->click();
    });
    EXPECT_EQ(form->AskDate().Value, EncodeDate(2026, 10, 5).Value);
    uitest::WhenModal([this](QWidget*) { form->BitBtn1->click(); });
    EXPECT_EQ(form->AskDate().Value, 0.0);
}

TEST_F(PrintPreview, Picture) {
    const std::string receipt = postest::ReadFile(postest::TestDataDir() + "/receipt-demo.txt");
    std::vector<std::string> lines;
    // Splits the file at each CR LF and steps over both characters; text after the last line end
    // is left out.
    for (size_t from = 0; from < receipt.size();) {
        const auto end = receipt.find("\r\n", from);
        if (end == std::string::npos) break;
        lines.push_back(receipt.substr(from, end - from));
        from = end + 2;
    }
    uitest::WhenModal([this](QWidget*) {
        QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
        EXPECT_TRUE(form->grab().save(QString::fromStdString(postest::GalleryDir() + "/print-preview.png")));
        EXPECT_TRUE(form->MemoText().contains(QStringLiteral("C H A N G E   $      4.20")));
        // The demo receipt's separator characters must not be visible, since the preview hides
        // printer codes unless they are asked for.
        EXPECT_FALSE(form->MemoText().contains(AnsiToQ(S)));
        form->CM_Close->click();
    });
    // ShowLines opens the preview modally, so the picture is taken and the form closed by the
    // handler before this returns.
    form->PosPrinter.ShowLines(lines);
}

} // namespace
