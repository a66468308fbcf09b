// Mail through a local SMTP sink (aiosmtpd's mailbox handler writing a maildir), and the
// charge invoice mailed to the debtor of a charge sale.
#include <deque>

#include "../print/ReceiptStore.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/reports/ZelSendMail.h"
#include "bpl/settings/CliConfig.h"
#include "SmtpSink.h"

using namespace printtest;

namespace {

// Every test has a sink of its own, and Config().Smtp points at it. The login stays blank here
// because the sink offers no STARTTLS and a send with a login would fail.
struct Mail : TReceiptStore {
    std::unique_ptr<postest::TSmtpSink> sink;
    void SetUp() override {
        // The base goes first, as the steps after it use the store's folder and settings. The sink
        // must then exist before the host is written, since its port becomes part of the host.
        TReceiptStore::SetUp();
        sink = std::make_unique<postest::TSmtpSink>(dir.path() + "/maildir");
        Config().Smtp.Enabled = true;
        Config().Smtp.Host = "127.0.0.1:" + std::to_string(sink->Port());
        Config().Smtp.Username = "";
        Config().Smtp.Password = "";
        Ini->WriteString("Store", "Email", "shop@example.com");
    }
    void TearDown() override {
        // The sink goes before the base is torn down, because its maildir lies in the base's
        // folder. The mail settings return to their defaults so that no later test finds this port
        // or a login set by a test.
        sink.reset();
        Config().Smtp = TCfgSmtp{};
        TReceiptStore::TearDown();
    }
    // Looks for the text anywhere in a logged line, so a caller gives only the part that matters.
    bool Logged(const std::string& part) const {
        for (const auto& b : bugs)
            if (b.find(part) != std::string::npos) return true;
        return false;
    }
    // A charge sale of one flat white for the debtor with this address.
    void ChargeSale(const std::string& address) {
        // The helper stops short of printing: the tests call PrintSale themselves and can change
        // the sale first, for example its transaction number.
        DebtorOn();
        debtor.Email = address;
        hub->SetSaleType("CHG");
        hub->InvoiceNo = "1001";
        LIni->WriteIntSetting(204, 4);
        Sell("1");
        Pay("");
    }
};

TEST_F(Mail, TheChargeInvoiceArrivesOnceAsPlainTextToTheDebtor) {
    ChargeSale("jo@acme.example");
    printer->PrintSale("123", 0, 1, 0);
    // Messages() gives all mails since the sink started, not just the new ones, so a size of 1
    // shows that the invoice went out once.
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u) << ::testing::PrintToString(messages);
    const std::string& m = mails[0];
    EXPECT_NE(m.find("Subject: Invoice for Jo Smith"), std::string::npos) << m;
    EXPECT_NE(m.find("To: jo@acme.example"), std::string::npos) << m;
    EXPECT_NE(m.find("From: shop@example.com"), std::string::npos) << m;
    EXPECT_NE(m.find("Invoice No. - 1001"), std::string::npos) << m;
    EXPECT_NE(m.find("                     TOTAL   $      4.50"), std::string::npos) << m;
    EXPECT_EQ(m.find('\xA6'), std::string::npos);   // no markup
    // A mail that went out leaves no message for the operator.
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

// With the receipt barcode on, the mailed invoice is text: neither the barcode's line nor
// any control byte of the printer reaches the mail.
TEST_F(Mail, TheMailedInvoiceLeavesTheBarcodeAndThePrintersBytesOut) {
    Ini->WriteBoolSetting(84, true);   // the receipt barcode
    ChargeSale("jo@acme.example");
    // The same number is passed to PrintSale below, and the last checks search the mail for it as
    // part of the barcode's sequence.
    hub->SetTransNum("4711");
    printer->PrintSale("4711", 0, 1, 0);
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u) << ::testing::PrintToString(messages);
    const std::string& m = mails[0];
    EXPECT_NE(m.find("Invoice No. - 1001"), std::string::npos) << m;
    EXPECT_NE(m.find("                     TOTAL   $      4.50"), std::string::npos) << m;
    // The cast matters where char is signed: a byte above 0x7F, as in UTF-8 text, would be
    // negative there and would pass for a control byte.
    for (char c : m)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t')
            << "byte " << static_cast<int>(c) << " in\n" << m;
    // the barcode's sequence without its control bytes would read "a" "hPH" "k4711" "a"
    EXPECT_EQ(m.find("k4711"), std::string::npos) << m;
    EXPECT_EQ(m.find("hPH"), std::string::npos) << m;
}

TEST_F(Mail, ABodyLineStartingWithADotArrivesIntactAndTextIsUtf8) {
    // In SMTP a line with a lone dot ends the message, so leading dots must be doubled on the way
    // and restored on arrival. The bytes E9 and 80 are é and € in Windows-1252 and must arrive as
    // C3 A9 and E2 82 AC. The literal is split before the 5 because the hex escape would otherwise
    // take that digit in.
    ASSERT_TRUE(SendMail("a@example.com", "", ".hidden?\r\n..two\r\n.\r\nCaf\xE9 \x80" "5\r\n", "Note"));
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("\n.hidden?\n..two\n.\nCaf\xC3\xA9 \xE2\x82\xAC" "5\n"), std::string::npos) << mails[0];
}

TEST_F(Mail, BadAddressesAndASwitchedOffTerminalSendNothing) {
    // The first address carries a line break that would otherwise add a header of its own. A
    // semicolon separates recipients, yet one at the end is refused. The last address is good, so
    // only the switched-off mail can stop it.
    struct TCase {
        std::string to;
        bool enabled;
        std::string said;
    } cases[] = {
        {"jo@acme.example\r\nBcc: x@evil.example", true, "POS: Check email address"},
        {"jo @acme.example", true, "POS: Check email address"},
        {"jo@acme@example", true, "POS: Check email address"},
        {"jo@acme.example;", true, "POS: Check email address"},
        {"jo@acme.example", false, "Email Error: Error sending mail (mail is not set up on this terminal)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        messages.clear();
        // The last case leaves mail switched off, which is why it is switched on again before the
        // charge sale below.
        Config().Smtp.Enabled = c.enabled;
        EXPECT_FALSE(SendMail(c.to, "", "body", "Subject"));
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
    }
    // A charge sale to an address with a line break: the printout stands, no mail.
    Config().Smtp.Enabled = true;
    messages.clear();
    ChargeSale("jo@acme.example\r\nBcc: x@evil.example");
    printer->PrintSale("123", 0, 1, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Check email address"});
    EXPECT_NE(PreviewBytes().find("Tax Invoice"), std::string::npos);
    // The sink has kept everything since the test began, so this covers the five sends above as
    // well as the invoice.
    EXPECT_TRUE(sink->Messages().empty());
}

TEST_F(Mail, MoreThanFiveRecipientsAreCutToFiveWithAWarning) {
    // Six recipients, one with a space after the semicolon. The result is still true, since the
    // cut is a warning and not a failure.
    EXPECT_TRUE(SendMail("a@x.example; b@x.example;c@x.example;d@x.example;e@x.example;f@x.example", "", "b", "s"));
    EXPECT_EQ(messages, std::vector<std::string>{"Too many recipients: Only up to 5 recipients can receive the end of day email."});
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u);
    // The header lists the recipients trimmed and joined with ", ". The line end straight after
    // the fifth shows that the sixth was dropped.
    EXPECT_NE(mails[0].find("To: a@x.example, b@x.example, c@x.example, d@x.example, e@x.example\n"), std::string::npos)
        << mails[0];
    messages.clear();
    // Exactly five is still within the limit and gives no warning.
    EXPECT_TRUE(SendMail("a@x.example;b@x.example;c@x.example;d@x.example;e@x.example", "", "b", "s"));
    EXPECT_TRUE(messages.empty());
}

// The attachment arrives as its own part: its name without the folder, its bytes intact.
// The report mails: subject, attachment and the report's e-mail letter.
using ReportMail = Mail;

TEST_F(ReportMail, AnAttachmentArrivesWithItsNameAndBytes) {
    std::string bytes;
    // 300 bytes cover all 256 values and then 0 to 43 again, so a zero byte, a line break or a
    // high byte altered on the way would show.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
    const std::string file = dir.file("EOD_0001.csv");
    postest::WriteFile(file, bytes);
    EXPECT_TRUE(SendReportMail("a@example.com", file, "The report"));
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u);
    const std::string eml = dir.file("mail.eml");
    postest::WriteFile(eml, mails[0]);
    // Python's email package takes the mail apart and decodes the attachment, so the check does
    // not depend on how the bytes were encoded for the journey.
    const auto r = postest::RunProgram({"/usr/bin/python3", "-c", R"PY(
import sys, email
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
print(m['Subject'])
for p in m.walk():
    if p.get_filename():
        print(p.get_filename(), p.get_payload(decode=True) == bytes(i % 256 for i in range(300)))
    elif p.get_content_type() == 'text/plain':
        print(p.get_payload(decode=True).decode().strip())
)PY", eml});
    // The first line is the subject, which is the attachment's file name without its folder. The
    // body comes next, then the attachment with the result of comparing its bytes.
    EXPECT_EQ(r.out, "EOD_0001.csv\nThe report\nEOD_0001.csv True\n") << mails[0];
}

TEST_F(ReportMail, WithoutAttachmentItIsAPosNotification) {
    // An empty file name means no attachment. The subject, otherwise the file's name, is then the
    // fixed "POS Notification".
    EXPECT_TRUE(SendReportMail("a@example.com", "", "Text"));
    const auto mails = sink->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("Subject: POS Notification"), std::string::npos) << mails[0];
    EXPECT_NE(mails[0].find("Content-Type: text/plain"), std::string::npos) << mails[0];
}

// An attachment that cannot be read fails the send: no mail goes out without it.
TEST_F(ReportMail, AnUnreadableAttachmentSendsNothing) {
    // Two ways to be unreadable: a file that does not exist, and a path that exists but is a
    // folder.
    for (const std::string& file : {dir.file("missing.csv"), dir.path()}) {
        messages.clear();
        // Without this the log line of the first file would satisfy the check for the second.
        bugs.clear();
        EXPECT_FALSE(SendReportMail("a@example.com", file, "b"));
        ASSERT_EQ(messages.size(), 1u);
        // rfind with position 0 can match only at the start, so this tests how the message begins
        // and leaves the rest open.
        EXPECT_EQ(messages[0].rfind("Email Error: ", 0), 0u) << messages[0];
        EXPECT_TRUE(Logged("Email Error - attachment")) << file;
    }
    EXPECT_TRUE(sink->Messages().empty());
}

TEST_F(Mail, AStoppedSinkGivesTheEmailErrorAndALogLine) {
    // The settings keep the stopped sink's port, so the send goes to an address where the sink no
    // longer answers.
    sink->Stop();
    EXPECT_FALSE(SendMail("a@example.com", "", "b", "s"));
    ASSERT_EQ(messages.size(), 1u);
    // The operator is told the error number and the server as configured; the log line carries the
    // same number.
    EXPECT_EQ(messages[0], "Email Error: Error sending mail (7), server was \"" + Config().Smtp.Host + "\"");
    EXPECT_TRUE(Logged("Email Error - 7"));
}

TEST_F(Mail, ALoginWithoutTlsSendsNoPassword) {
    // The sink offers no STARTTLS: with a login the mail is not sent at all.
    Config().Smtp.Username = "shop@example.com";
    // Any login will do, as the send must fail before a password is of use. TearDown clears it
    // again.
    Config().Smtp.Password = "secret";
    EXPECT_FALSE(SendMail("a@example.com", "", "b", "s"));
    EXPECT_TRUE(sink->Messages().empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Email Error: Error sending mail (64)", 0), 0u) << messages[0];
}

} // namespace

namespace {

// The X report mailed as its EMAIL letter says, to the store's report address.
TEST_F(ReportMail, FollowsTheReportsLetter) {
    StartPrintPeer();
    printer->Echo = true;
    // gross sales, so that the report runs
    DM->AppendRecord(DM->tTrSum, {"CATEG", "NUMBR", "DESCRIP", "DYES", "QYES"}, {"2", "   01", "Gross Sales", C("10"), C("1")});
    // The answers are queued for the yes/no question. asked says whether that question appears,
    // mailed whether one more mail arrives.
    struct TCase {
        const char *letter, *address;
        std::deque<bool> answers;
        bool asked, mailed;
    };
    // "+" mails without asking, "?" asks first, and blank or "-" does neither. Without a store
    // address nothing is sent: "+" stays silent, while "?" still asks, and a yes then brings no
    // further message.
    const TCase cases[] = {
        {"+", "shop@example.com", {}, false, true},   {"+", "", {}, false, false},
        {"?", "shop@example.com", {true}, true, true}, {"?", "shop@example.com", {false}, true, false},
        {"?", "", {true}, true, false},               {"", "shop@example.com", {}, false, false},
        {"-", "shop@example.com", {}, false, false},
    };
    // The sink is not emptied between cases, so each case is judged by how far the count moved
    // from here.
    size_t before = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + " to '" + c.address + "'");
        // First and Next lead to record 2, the report that RunReport(2) runs below. The letter
        // must be posted before the run for the run to read it.
        TDMTable& r = DM->tReports;
        r.Open();
        r.First();
        r.Next();
        r.Edit();
        r.FieldByName("EMAIL").SetAsString(c.letter);
        r.Post();
        r.Close();
        Ini->WriteString("Store", "Email", c.address);
        yesNo = c.answers;
        messages.clear();
        // The mail's text is built from memo, so lines left from the case before would end up in
        // this one's mail.
        memo.clear();
        printer->ConnectReceiptPrinter();   // output "P": the receipt printer, its drawer
        TZelEndOfDay run(*printer, false);
        // Supplies the printed report as mail text: each line without its markup, ended by CR LF.
        // It reads memo when called, not now, so it sees what the run has printed.
        run.PrintedText = [this] {
            std::string text;
            for (const auto& l : memo) text += TPosPrinter::StripMarkup(l) + "\r\n";
            return text;
        };
        run.RunReport(2);
        // The whole list is compared, so an unexpected error message fails the case as well as a
        // missing question.
        EXPECT_EQ(messages, c.asked ? std::vector<std::string>{"Report: Send to email?"} : std::vector<std::string>{});
        const auto mails = sink->Messages();
        ASSERT_EQ(mails.size(), before + (c.mailed ? 1 : 0));
        if (c.mailed) {
            // The newest mail is taken to be the last in the list; the earlier ones belong to
            // cases already checked.
            const std::string& m = mails.back();
            EXPECT_NE(m.find("Subject: POS Notification"), std::string::npos) << m;
            EXPECT_NE(m.find("To: shop@example.com"), std::string::npos) << m;
            EXPECT_NE(m.find("DURING DAY X"), std::string::npos) << m;
            EXPECT_NE(m.find("----------- END OF REPORT -------------"), std::string::npos) << m;
        }
        before = mails.size();
    }
}

} // namespace
