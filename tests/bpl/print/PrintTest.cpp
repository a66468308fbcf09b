// The receipt printer's lines without a server: outside text, word wrap, the header and
// footer message lines, the receipt end with its barcode, and the plain text of a job.
#include "PrintStore.h"
#include "bpl/print/ZelKitchen.h"

using namespace printtest;

namespace {

// The byte after a separator is kept as text, so S followed by CO'Brien yields CO'Brien. The
// literals are split where a hex escape meets a digit, because "\xA35" would read as one escape,
// and the case holding a zero byte gives its length of 8.
TEST(PrintableText, RemovesTheSeparatorAndControlBytesOnly) {
    struct {
        std::string in, out;
    } cases[] = {
        {"Mrs O'Brien", "Mrs O'Brien"},
        {"Mrs " + S + "CO'Brien", "Mrs CO'Brien"},          // no cut
        {"Jo\x1B" "p0Smith", "Jop0Smith"},                   // no drawer kick
        {std::string("Jo\0Smith", 8), "JoSmith"},
        {"Jo\r\nSmith\t\x7F", "JoSmith"},
        {"Caf\xE9 \xA3" "5", "Caf\xE9 \xA3" "5"},            // Windows-1252 letters stay
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.in;
}

// Tests on this fixture read each printed entry from lines, without its closing line break. The
// preview file is still written alongside, with the breaks, which the receipt end test relies on.
struct PrintLines : TPrintStore {
    std::vector<std::string> lines;
    void SetUp() override {
        TPrintStore::SetUp();
        // The base SetUp must run first, since it creates the printer. The printer holds a bare
        // pointer to lines, and TearDown destroys it while lines still exists.
        printer->CaptureList = &lines;
    }
};

// A full line takes width - 1 characters, and the indent comes on top of that from the second line
// on. So 60 x's at width 28 print as 27 and 27 and leave 6. At width 1 one character still goes
// out per line, otherwise the loop would never advance.
TEST_F(PrintLines, WordWrapCutsAtBlanksLineEndsOrTheWidthLosingNothing) {
    struct TCase {
        std::string text;
        int indent, width;
        std::vector<std::string> printed;
        std::string left;
    } cases[] = {
        {std::string(60, 'x'), 2, 28, {std::string(27, 'x'), "  " + std::string(27, 'x')}, std::string(6, 'x')},
        {"abc def", 2, 5, {"abc"}, "def"},
        {"Pie\r\nno sauce", 1, 28, {"Pie"}, "no sauce"},
        {"Chicken pie large with extra gravy", 3, 16, {"Chicken pie", "   large with"}, "extra gravy"},
        {"short", 0, 28, {}, "short"},
        {"abc", 0, 1, {"a", "b"}, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        lines.clear();
        std::string text = c.text;
        // The result tells whether a line was printed. The unprinted rest comes back in text,
        // without indent, for the caller to print, hence the copy of the case's text.
        EXPECT_EQ(printer->WordWrap(text, c.indent, c.width), !c.printed.empty());
        EXPECT_EQ(lines, c.printed);
        EXPECT_EQ(text, c.left);
    }
}

TEST_F(PrintLines, HeaderPrintsUpToTheLastSetLineAndBillModeSkipsLinesOffForBills) {
    Ini->SetInvMsg(1, "Corner Bakery");
    Ini->SetInvMsg(3, "1 Main St");
    printer->PrintReceiptHeader(false);
    EXPECT_EQ(lines, (std::vector<std::string>{S + "L", "Corner Bakery", "", "1 Main St", ""}));

    lines.clear();
    Ini->SetInvBill(3, false);
    Ini->SetInvEx(1, true);
    printer->PrintReceiptHeader(true);
    EXPECT_EQ(lines, (std::vector<std::string>{S + "L", S + "T1Corner Bakery" + S + "T0", ""}));
}

TEST_F(PrintLines, FooterUsesReceiptLinesSixToThirteenOrTheBillLines) {
    Ini->SetInvMsg(7, "Thank you");
    Ini->WriteIndexedStringSetting(2, 12, "Tip not included");
    Ini->WriteIndexedBoolSetting(2, 13, true);
    printer->PrintReceiptFooter(false);
    const std::vector<std::string> end{"\r\n\r\n\r\n\r\n", S + "C"};
    std::vector<std::string> want{"", "Thank you"};
    want.insert(want.end(), end.begin(), end.end());
    EXPECT_EQ(lines, want);

    lines.clear();
    printer->PrintReceiptFooter(true);
    want = {"", S + "T1Tip not included" + S + "T0"};
    want.insert(want.end(), end.begin(), end.end());
    EXPECT_EQ(lines, want);
}

TEST_F(PrintLines, TheReceiptEndsWithItsBarcodeFeedPendingFooterAndCut) {
    DM->tLaybyHead.Open();
    DM->tLaybyHead.Append();
    DM->tLaybyHead.FieldByName("NUMBER").SetAsString("L000077");
    DM->tLaybyHead.Post();
    // A layby payment (LPY) takes its barcode number from the current record of this table, so the
    // table must be open and standing on the record.
    DM->tLaybyHead.First();

    // The second string needs its explicit length: it ends in a zero byte, at which a plain
    // literal would be cut short.
    auto barcode = [](const std::string& number) {
        std::string b("\x1B\x61\x01\x1D\x68\x50\x1D\x48\x02\x1D\x6B\x04", 12);
        return b + number + std::string(1, '\0') + std::string("\x1B\x61\x00", 3) + "\r\n";
    };
    // Four breaks are the feed entry itself and the fifth is the one that ends every written line.
    const std::string tail = "\r\n\r\n\r\n\r\n\r\n" + S + "C\r\n";
    // Setting 84 governs PUR, and 85 governs LBY and LPY. The number is trimmed, so "  1234"
    // becomes "1234", and an all-blank one gives no barcode even with both settings on.
    struct TCase {
        std::string saleType, trans;
        bool receiptBarcode, laybyBarcode;
        std::string number;   // empty: no barcode
    } cases[] = {
        {"PUR", "  1234", true, false, "1234"},
        {"PUR", "  1234", false, true, ""},
        {"PUR", "   ", true, true, ""},
        {"LBY", "  1234", true, false, ""},
        {"LBY", "  1234", false, true, "1234"},
        {"LPY", "  1234", true, true, "L000077"},
        {"LPY", "  1234", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saleType + c.trans);
        // Lines are appended to the preview file, so without this each case would also see the
        // output of the one before.
        std::filesystem::remove(Preview());
        hub->SetSaleType(c.saleType);
        hub->SetTransNum(c.trans);
        Ini->WriteBoolSetting(84, c.receiptBarcode);
        Ini->WriteBoolSetting(85, c.laybyBarcode);
        printer->PrintReceiptEnd();
        EXPECT_EQ(PreviewBytes(), (c.number.empty() ? std::string() : barcode(c.number)) + tail);
    }
    DM->tLaybyHead.Close();

    // A pending footer prints once, after the feed and before the cut.
    std::filesystem::remove(Preview());
    lines.clear();
    hub->SetTransNum("");
    printer->PendingFooter = "CARD RECEIPT";
    printer->PrintReceiptEnd();
    // The first call has emptied PendingFooter, so this one adds just the feed and the cut.
    printer->PrintReceiptEnd();
    EXPECT_EQ(lines, (std::vector<std::string>{"\r\n\r\n\r\n\r\n", "CARD RECEIPT", "", S + "C", "\r\n\r\n\r\n\r\n", S + "C"}));
    EXPECT_TRUE(printer->PendingFooter.empty());
}

TEST_F(PrintLines, SaleNumberAndMoneyLinesKeepTheirColumns) {
    hub->SetTransNum("    981");
    hub->SetWhen(EncodeDateTime(2026, 12, 14, 9, 5));
    printer->PrintSaleNumberLine();
    printer->PrintMoneyLine("Total", false, C("20.54"));
    // A zero amount is left out when the flag is false. Change passes true and so prints as 0.00.
    printer->PrintMoneyLine("Rounding", false, Currency());
    printer->PrintMoneyLine("Change", true, Currency());
    EXPECT_EQ(lines, (std::vector<std::string>{"Sale No. 981            14/12/2026 09:05",
                                               "                   Total   $     20.54",
                                               "                  Change   $      0.00"}));
}

TEST_F(PrintLines, TillLineAndReprintBanner) {
    hub->TerminalID = "004";
    Ini->WriteBool("Options", "PrintStoreNumber", false);
    Ini->Reload();
    printer->PrintTillLine(nullptr);
    Ini->WriteBool("Options", "PrintStoreNumber", true);
    Ini->Reload();
    printer->PrintTillLine(nullptr);
    // Given a list, the till line goes there instead of to the printer, and starts with the date
    // and time even though the store number is switched on. That is why lines holds three entries
    // below, not four.
    TPosPrinter::TLines report;
    printer->PrintTillLine(&report);
    printer->PrintReprintBanner();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Till 004");
    EXPECT_EQ(lines[1].size(), 40u);
    EXPECT_EQ(lines[1].substr(0, 6), "Store ");
    EXPECT_EQ(lines[1].substr(32), "Till 004");
    EXPECT_EQ(report, std::vector<std::string>{"14/12/2026 10:30                Till 004"});
    EXPECT_EQ(lines[2], "- - - REPRINT on 14/12/2026 10:30 - - -\r\n");
}

TEST_F(PrintLines, AnAreaWithNoKitchenSendsNoDockets) {
    Item("50", "Soup", "6.00");
    Open();
    // Kitchen printer 1 has its settings at index 11. It matches KP[0] on the sale line, bit 1 of
    // ActiveSlots and the "1:" in front of its captured lines.
    Terminal("Print", "Output", 11, "Screen");
    ASSERT_TRUE(Sell("50"));
    Last().KP[0] = true;
    hub->AreaName = "Bar";
    Ini->WriteBool("Area.Bar", "NoKP", true);
    EXPECT_FALSE(printer->PrintKitchenOrder(Sale(), false));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(TfP_Kitchen::ActiveSlots(), 0u);
    hub->AreaName = "Cafe";
    EXPECT_EQ(TfP_Kitchen::ActiveSlots(), 1u << 1);
    EXPECT_FALSE(printer->PrintKitchenOrder(Sale(), false));   // shown, not printed
    // The text reads as the code T1 followed by "1 Soup", quantity first.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1:" + S + "T11 Soup" + S + "T0"), lines.end());
    // A docket that was merely shown still counts as sent: KPQTY catches up with QTY although the
    // call returned false.
    EXPECT_EQ(Last().KPQTY, Last().QTY);
    Terminal("Print", "Output", 11, "None");
}

// Kitchen lines are collected and put out in printer order, so Steak for printer 1 precedes Soup
// for printer 2, ahead of the next ordinary line. The cut code leaves an empty line behind.
TEST(StripMarkup, DropsCodesAndGroupsKitchenLinesUnderTheirPrinter) {
    const std::string job = S + "L" + S + "B1Big" + S + "B0\r\n2:Soup\r\n1:Steak\r\nNote\r\n" + S + "C\r\n";
    EXPECT_EQ(TPosPrinter::StripMarkup(job),
              "Big\r\n---------- Kitchen Printer 1 -----------\r\nSteak\r\n"
              "---------- Kitchen Printer 2 -----------\r\nSoup\r\nNote\r\n\r\n");
    // T is normally followed by a digit. Here the text ends first, and the line still gets its
    // break.
    EXPECT_EQ(TPosPrinter::StripMarkup("a" + S + "T"), "a\r\n");   // a code at the very end
}

// Text for a reader: the barcode's line goes, and so do the printer's sequences with their
// arguments and any other control byte; the text around them stays.
TEST(PlainText, LeavesOutTheBarcodeLineAndThePrintersControlBytes) {
    const std::string nul(1, '\0');
    const std::string barcode = std::string("\x1B\x61\x01\x1D\x68\x50\x1D\x48\x02\x1D\x6B\x04") + "4711" + nul +
                                std::string("\x1B\x61") + nul + "\r\n";
    // Sequences have to be recognised with their length, as arguments can be printable: dropping
    // control bytes alone would leave "VA" of the cut or \xFA of the drawer sequence in the text.
    // A tab stays here, unlike in PrintableText.
    const struct {
        std::string In, Out;
    } cases[] = {
        {"Total 4.50\r\n" + barcode + "Thank you\r\n", "Total 4.50\r\nThank you\r\n"},
        {"\x1B@\x1B" "a\x01" "Centred\r\n", "Centred\r\n"},
        {"\x1B" "E\x01" "Bold\x1B" "E" + nul + " text\r\n", "Bold text\r\n"},
        {"\x1Bp" + nul + "\x19\xFA" "drawer\r\n", "drawer\r\n"},
        {"cut\x1DVA\x10\r\n", "cut\r\n"},
        {S + "B1Total" + S + "B0\r\n", "Total\r\n"},
        {"Bell\x07 and tab\there\x7F\r\n", "Bell and tab\there\r\n"},
        {"Caf\xE9 \x80" "5\r\n", "Caf\xE9 \x80" "5\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(TPosPrinter::PlainText(c.In), c.Out) << c.In;
}

} // namespace

namespace {

struct KeptFiles : TPrintStore {};

// The preview file stays open between lines; a file deleted or replaced meanwhile is
// made again instead of lines going into the old one.
TEST_F(KeptFiles, APreviewFileRemovedOrReplacedBetweenLinesIsWrittenAgain) {
    printer->WriteLn("one");
    printer->WriteLn("two");
    EXPECT_EQ(PreviewBytes(), "one\r\ntwo\r\n");
    // On POSIX an open handle still accepts writes after its file is deleted, so "three" would
    // vanish without an error if the printer did not check the path.
    std::filesystem::remove(Preview());
    printer->WriteLn("three");
    EXPECT_EQ(PreviewBytes(), "three\r\n");
    postest::WriteFile(Preview() + ".new", "other\r\n");
    // The rename puts a different file under the same name. Its content must survive, with "four"
    // appended to it.
    std::filesystem::rename(Preview() + ".new", Preview());
    printer->WriteLn("four");
    EXPECT_EQ(PreviewBytes(), "other\r\nfour\r\n");
    printer->ClearPreviewFile();
    printer->WriteLn("five");
    EXPECT_EQ(PreviewBytes(), "five\r\n");
}

// Lines a batch cannot write are a failure at its end, and only a note in the bug log
// when the batch is left by a failure of its own.
TEST_F(KeptFiles, ABatchThatCannotWriteItsLinesFailsAtItsEnd) {
    // The folder does not exist, so the file cannot be opened.
    printer->PreviewFile = JoinPath(dir.path(), "no-such-folder/INVOICE.WPI");
    {
        TPosPrinter::TBatch batch(*printer);
        // WriteLn itself does not throw inside a batch; the failure is kept until End.
        printer->WriteLn("lost");
        EXPECT_THROW(batch.End(), std::system_error);
    }
    // Here the batch is destroyed while the runtime_error is unwinding. A second exception leaving
    // the destructor would terminate the program, so the write failure goes to the log and the
    // caller sees the original error.
    EXPECT_THROW(
        {
            TPosPrinter::TBatch batch(*printer);
            printer->WriteLn("lost too");
            throw std::runtime_error("the report failed");
        },
        std::runtime_error);
    EXPECT_NE(BugLog().find("The printed lines were not all written"), std::string::npos);
}

} // namespace
