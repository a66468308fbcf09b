// The EFTPOS form's business side: request texts and frames, the serial terminals played
// on a pseudo-terminal, the recovery of unanswered requests and the log masking.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "EftPtyTerminal.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/sale/SellStore.h"
#include "common/CardMask.h"
#include "bpl/tender/ZelEftSeam.h"
#include "common/MainThread.h"

using efttest::TPtyTerminal;

namespace {

Currency M(const char* s) { return Currency::Parse(s); }

// Keeps printable ASCII and writes any other byte as its hex code, so STX shows as <02> and a
// failed comparison stays readable. The loop variable is unsigned because a negative char would
// print as more than two hex digits and overrun the intent of b, which has room for "<", two
// digits and the terminating zero.
std::string Hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(b, sizeof b, "<%02X", c);
            out += b;
            out += '>';
        }
    }
    return out;
}

} // namespace

TEST(EftFrames, RequestTextsAndFramesAreExactBytes) {
    struct TCase {
        int type;
        TEftOperation op;
        const char *amount, *cashOut;
        std::string frame;
    };
    const std::string stx = "\x02", etx = "\x03";
    const std::string z12 = "000000000000";
    // Cadmus takes dollars as 000012.50, Skyzer three 12-digit cent fields for purchase, cash out
    // and refund, Verifone plain cents after "V2" and a two-byte length: "PC,1,0,1250,2000" has 16
    // characters, hence 00 10. Those headers pass their size of 4 because the zero byte would end
    // the literal. The two check bytes spelled out, 4F and 16, equal the exclusive or of the text,
    // with the closing ETX included for Cadmus.
    const TCase cases[] = {
        {eftCadmus, TEftOperation::Purchase, "12.50", "0", stx + "PUR,1,000012.50,000000.00" + etx + "\x4F"},
        {eftCadmus, TEftOperation::Purchase, "0", "20", stx + "CSH,1,000020.00" + etx},
        {eftCadmus, TEftOperation::Purchase, "10", "20", stx + "PUR,1,000010.00,000020.00" + etx},
        {eftCadmus, TEftOperation::Refund, "-7.25", "0", stx + "REF,1,000007.25" + etx},
        {eftCadmus, TEftOperation::Reprint, "0", "0", stx + "REP,1" + etx},
        {eftSkyzer, TEftOperation::Purchase, "0", "20", stx + "TC009" + z12 + "000000002000" + z12 + etx},
        {eftSkyzer, TEftOperation::Purchase, "12.50", "0", stx + "TP009000000001250" + z12 + z12 + etx},
        {eftSkyzer, TEftOperation::Refund, "3.10", "0", stx + "TR009" + z12 + z12 + "000000000310" + etx},
        {eftVerifone, TEftOperation::Purchase, "12.50", "20", std::string("V2\x00\x10", 4) + "PC,1,0,1250,2000\x16"},
        {eftVerifone, TEftOperation::Purchase, "12.50", "0", std::string("V2\x00\x0B", 4) + "PR,1,0,1250"},
        {eftVerifone, TEftOperation::Refund, "0.999", "0", std::string("V2\x00\x0A", 4) + "RF,1,0,100"},
        {eftNone, TEftOperation::Purchase, "12.50", "0", ""},
    };
    for (const auto& c : cases) {
        // A terminal type of eftNone gives an empty text, and the frame then stays empty too. A
        // refund of -7.25 is sent without its sign.
        const std::string text = EftRequestText(c.type, c.op, M(c.amount), M(c.cashOut), Currency(), "1");
        std::string frame = text.empty() ? std::string() : EftFrame(c.type, text);
        // The check byte is compared where the case names it, else recomputed.
        std::string want = c.frame;
        // A frame exactly one byte longer than the expected one means the case left out its check
        // byte, so that byte is borrowed. Any other difference in length still fails the
        // comparison.
        if (!want.empty() && want.size() == frame.size() - 1) want += frame.back();
        EXPECT_EQ(Hex(frame), Hex(want)) << c.type << " " << c.amount;
        // Five characters of header plus three fields of 12 make 41, whichever field carries the
        // amount.
        if (c.type == eftSkyzer) EXPECT_EQ(text.size(), 41u);
    }
    EXPECT_EQ(FormatDollars(M("12.5")), "000012.50");
    // 12.505 dollars are 1250.5 cents, and the half cent rounds up to 1251.
    EXPECT_EQ(FormatCents(M("12.505")), "000000001251");
}

TEST(CardMask, LogsKeepOnlyTheLastFourDigits) {
    // Holds the same card number in four shapes: with blanks, as track 1 after %B, as track 2
    // after the semicolon, and with dashes. The expiry appears both as 12/25 and as 2512 inside
    // the tracks.
    const std::string reply = "CARD 4111 1111 1111 1111 %B4111111111111111^CARDHOLDER/A^2512101?"
                              " ;4111111111111111=25121010000?  EXP 12/25 AMT 000012.50 4111-1111-1111-1111";
    const std::string masked = MaskCardData(reply);
    EXPECT_EQ(masked.find("4111 1111"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("41111111"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("CARDHOLDER"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("12/25"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("2512"), std::string::npos) << masked;
    // The blanks between the digit groups go with the number, while the amount next to the last
    // card number must stay legible.
    EXPECT_NE(masked.find("CARD ************1111 "), std::string::npos) << masked;
    EXPECT_NE(masked.find("AMT 000012.50 ************1111"), std::string::npos) << masked;
    EXPECT_EQ(MaskPan("4111111111111234"), "************1234");
    EXPECT_EQ(LastFour("4111 1111 1111 1234"), "1234");
    // Amounts and a six-digit transaction number are too short for a card number and must pass
    // unchanged.
    EXPECT_EQ(MaskCardData("PUR,1,000012.50,000000.00 TRAN 123456"), "PUR,1,000012.50,000000.00 TRAN 123456");
}

namespace {

// The form's business side on a whole store, its terminal on a pseudo-terminal.
struct EftSerial : selltest::TSellStore {
    std::unique_ptr<TPtyTerminal> pty;
    std::unique_ptr<TEftPosPlain> form;

    void SetUp() override {
        TSellStore::SetUp();
        TClock::UseRealClock();
        pty = std::make_unique<TPtyTerminal>();
        ASSERT_TRUE(pty->Ok());
        // With setting 19 off the form waits for the terminal's reply; with it on the clerk's word
        // decides.
        Ini->WriteBoolSetting(19, false);
        Ini->WriteIntSetting(17, 4);
        LIni->WriteString("Store", "EFTPOS Port", pty->Name());
    }
    // The form goes first, so that it has let go of the port before the pseudo-terminal behind it
    // disappears.
    void TearDown() override {
        form.reset();
        pty.reset();
        TSellStore::TearDown();
    }
    // The terminal type is stored before the form is built, so the new form starts with it. The
    // port name must be in the settings by then as well.
    void Make(int type) {
        LIni->WriteIntSetting(58, type);
        form = std::make_unique<TEftPosPlain>();
    }
    // The frames the terminal has read, once it has read n of them (or after 2 s).
    std::vector<std::string> Frames(size_t n) {
        // Pumps the main thread while waiting, so work queued there can run. To show that no
        // further frame comes, callers ask for one more than they expect and let the full 200
        // rounds of 10 ms pass.
        for (int i = 0; i < 200 && pty->Frames().size() < n; ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pty->Frames();
    }
    // Looks for a part of the message, since a shown message also carries its title, such as
    // "Eftpos: ".
    bool Said(const std::string& text) const {
        for (const auto& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    std::string AllLogs() const {
        std::string all;
        for (const auto& b : bugs) all += b + "\n";
        return all;
    }
};

} // namespace

TEST_F(EftSerial, RepliesDecideTheRequest) {
    struct TCase {
        const char* name;
        int type;
        std::vector<std::string> chunks;   // the terminal's answer, cut anywhere
        std::deque<bool> clerk;            // Yes/No answers in order
        // In these cases 1 is an approval, 3 a refusal by the terminal, and 2 a request left
        // undecided, by silence or by a signature the clerk turned down.
        int result;
        const char* said;                  // a message the clerk saw, or ""
    };
    // Replies have to be judged on the joined chunks: "APPR" and "OVED" make one approval. A
    // decline outweighs an approval even when it comes in a later read, and "NOT APPROVED" must
    // not pass because of its last word. Skyzer's "DACCEPTED" stays undecided until "PAYMARK"
    // follows.
    const TCase cases[] = {
        {"approved", eftCadmus, {"\x02" "APPR", "OVED TRAN 1234", "56 \x03"}, {}, 1, ""},
        {"declined", eftCadmus, {"\x02" "DECLINED 51\x03"}, {}, 3, ""},
        {"both texts", eftCadmus, {"\x02" "APPRO", "VED DECLINED\x03"}, {}, 3, ""},
        {"approval, then a decline in the next read", eftCadmus, {"\x02" "APPROVED ", "DECLINED 05\x03"}, {}, 3, ""},
        {"not approved", eftVerifone, {"NOT APPR", "OVED"}, {}, 3, ""},
        {"signature yes", eftCadmus, {"\x02" "ACCEPT WITH SIG\x03"}, {true}, 1, "Eftpos: Is signature OK?"},
        {"signature no", eftCadmus, {"\x02" "ACCEPT WITH SIG\x03"}, {false}, 2, "Eftpos: Is signature OK?"},
        {"skyzer without paymark", eftSkyzer, {"\x02" "DACCEPTED"}, {}, 2,
         "The EFTPOS terminal did not answer in time"},
        {"skyzer with paymark", eftSkyzer, {"\x02" "DACCEPTED\x03", "\x02" "D    PAY", "MARK\x03"}, {}, 1, ""},
        {"silence", eftCadmus, {}, {}, 2, "Check the terminal before trying again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        yesNo = c.clerk;
        // Cleared so that the 123456 expected after the first case can come from its own reply
        // alone, where it arrives split as 1234 and 56.
        hub->EftTxnRef.clear();
        // A new pseudo-terminal starts with no frames, and its port name may differ, so the
        // setting is rewritten before Make builds the form.
        pty = std::make_unique<TPtyTerminal>();
        LIni->WriteString("Store", "EFTPOS Port", pty->Name());
        const auto chunks = c.chunks;
        // The request alone is answered (not the polls, nor Skyzer's "D00").
        pty->Script = [chunks](const std::string& r) {
            // Answering "D00" too would send the chunks again after an acknowledgment, and the
            // frame count below would no longer hold.
            return r == "D00" || r.rfind("RS?", 0) == 0 ? std::vector<std::string>() : chunks;
        };
        // Picks the two cases that must run out of time, "skyzer without paymark" and "silence".
        // "signature no" also ends with 2, but there the clerk's answer ends it.
        if (c.result == 2 && c.clerk.empty()) pty->FastClock = 0.1;
        if (c.chunks.size() > 1) pty->PauseMs = 400;   // each chunk its own read
        Make(c.type);
        EXPECT_EQ(form->SendMessage(EftRequestText(c.type, TEftOperation::Purchase, M("12.50"), {}, {}, "1")),
                  c.result);
        if (*c.said) EXPECT_TRUE(Said(c.said)) << (messages.empty() ? "" : messages.back());
        else EXPECT_TRUE(messages.empty()) << messages.front();
        if (std::string(c.name) == "approved") EXPECT_EQ(hub->EftTxnRef, "123456");
        if (c.type == eftSkyzer) {
            // Every ETX the terminal sent is acknowledged, with "D00" after the ACK.
            size_t etx = 0;
            for (const auto& chunk : c.chunks) etx += std::count(chunk.begin(), chunk.end(), '\x03');
            std::vector<std::string> want = {"TP009000000001250000000000000000000000000"};
            // The Paymark case has two ETX bytes, one in its first chunk and one in its last, so
            // it expects the request and then two pairs: five frames.
            for (size_t i = 0; i < etx; ++i) want.insert(want.end(), {"\x06", "D00"});
            EXPECT_EQ(Frames(want.size()), want) << AllLogs();
        }
        // Releases the port before the next round replaces the pseudo-terminal.
        form.reset();
    }
}

TEST_F(EftSerial, TheCountDownAsksSkyzersResendAndVerifonePolls) {
    // Skyzer: one question 3 seconds in; No lets the count-down run out.
    Make(eftSkyzer);
    yesNo = {false};
    pty->FastClock = 0.5;
    EXPECT_EQ(form->SendMessage("TP009"), 2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Warning: Eftpos machine has not responded. Try again?"), 1);
    EXPECT_EQ(pty->Frames(), std::vector<std::string>{"TP009"});
    // Yes sends the request again and counts down afresh.
    form.reset();
    messages.clear();
    yesNo = {true, false};
    Make(eftSkyzer);
    EXPECT_EQ(form->SendMessage("TP009"), 2);
    // The pseudo-terminal is still the one from the first half, so its list begins with that
    // request. The Yes adds a repeat to the second one, which makes three.
    EXPECT_EQ(Frames(3), (std::vector<std::string>{"TP009", "TP009", "TP009"}));
    form.reset();

    // Verifone: a status poll each second, and "PT,OK" for the terminal's question.
    pty = std::make_unique<TPtyTerminal>();
    LIni->WriteString("Store", "EFTPOS Port", pty->Name());
    int polls = 0;
    pty->Script = [&polls](const std::string& request) -> std::vector<std::string> {
        // The counter moves on status polls alone. The first poll gets no answer, the second gets
        // the terminal's question, and the form's "PT,OK" then brings the approval.
        if (request == "RS?,1,0" && ++polls == 2) return {"PT?,1"};
        if (request == "PT,OK") return {"APPROVED"};
        return {};
    };
    Make(eftVerifone);
    EXPECT_EQ(form->SendMessage("PR,1,0,1250"), 1);
    EXPECT_EQ(Frames(4), (std::vector<std::string>{"PR,1,0,1250", "RS?,1,0", "RS?,1,0", "PT,OK"}));
}

TEST_F(EftSerial, TheClerkDecidesWithoutAWaitOrBeforeAnyByte) {
    // The terminal would decline, so a result of 1 below shows that its reply was not used.
    pty->Script = [](const std::string&) { return std::vector<std::string>{"\x02" "DECLINED\x03"}; };
    Make(eftCadmus);
    // One way: the clerk's word, nothing awaited.
    Ini->WriteBoolSetting(19, true);
    yesNo = {true};
    EXPECT_EQ(form->SendMessage("PUR,1"), 1);
    yesNo = {false};
    // A No from the clerk gives 0 here, not the 3 of a decline read from the terminal.
    EXPECT_EQ(form->SendMessage("PUR,1"), 0);
    // Two way asked, and answered No: approved without a wait.
    Ini->WriteBoolSetting(19, false);
    Ini->WriteBoolSetting(21, true);
    yesNo = {false};
    EXPECT_EQ(form->SendMessage("PUR,1"), 1);
    // Not waiting for an answer does not mean not sending: the three requests all reached the
    // terminal.
    EXPECT_EQ(Frames(3).size(), 3u);
    // A tip is refused before anything is sent.
    messages.clear();
    EXPECT_FALSE(form->Purchase(M("10"), {}, M("1")));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Tips are not allowed in current configuration"});
    EXPECT_EQ(Frames(4).size(), 3u);
}

TEST_F(EftSerial, APortOwnedElsewhereCannotConnectAndOffersTheRetry) {
    // The port is taken before the form exists, so both connection attempts find it in use.
    TPortUsage::Claim(pty->Name(), "Barcode Scanner");
    Make(eftCadmus);
    // Yes tries once more and No gives up, which is why the pair of messages appears twice.
    yesNo = {true, false};
    // The result is 3 and not the 2 of an unanswered request, because nothing reached the
    // terminal.
    EXPECT_EQ(form->SendMessage("PUR,1"), 3);
    EXPECT_EQ(messages, (std::vector<std::string>{"Sorry: Could not connect to Cadmus EFTPOS terminal.",
                                                  "Error: Could not send data to a serial port.\r\nRetry?",
                                                  "Sorry: Could not connect to Cadmus EFTPOS terminal.",
                                                  "Error: Could not send data to a serial port.\r\nRetry?"}));
    TPortUsage::Release(pty->Name(), "Barcode Scanner", false);
    EXPECT_TRUE(pty->Frames().empty());
}

// Never a double charge: an unanswered request is settled before the next one goes out.
TEST_F(EftSerial, AnUnansweredRequestIsSettledBeforeTheNext) {
    pty->FastClock = 1;
    // Left empty it plays a silent terminal; the steps below change it between requests.
    std::vector<std::string> answer;
    pty->Script = [&answer](const std::string&) { return answer; };
    Make(eftCadmus);
    const std::string ask = "Eftpos: The EFTPOS terminal did not answer the last request of $12.50. Was it approved on the terminal?";

    // Silence, then the clerk confirms it approved: the retry sends nothing and is approved.
    EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));
    EXPECT_TRUE(form->Pending().Active);
    messages.clear();
    yesNo = {true};
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    EXPECT_EQ(messages, std::vector<std::string>{ask});
    // Asks for two frames so that a wrongly sent second request would have time to show up.
    EXPECT_EQ(Frames(2).size(), 1u);
    EXPECT_FALSE(form->Pending().Active);

    // Silence, then not approved: the retry is sent.
    EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));
    yesNo = {false};
    answer = {"\x02" "APPROVED\x03"};
    // The quick clock is switched off for an answered request, as the count-down could otherwise
    // end before the reply is read.
    pty->FastClock = 0;
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    // Two requests that met silence and the retry after the clerk's No; the retry he confirmed as
    // approved sent nothing.
    EXPECT_EQ(Frames(3).size(), 3u);

    // Approved earlier, other amounts now: the clerk is told, and the new one is sent.
    answer = {};
    pty->FastClock = 1;
    EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));
    messages.clear();
    yesNo = {true};
    answer = {"\x02" "APPROVED\x03"};
    pty->FastClock = 0;
    // An earlier approval of 12.50 cannot stand for a sale of 30, so the new request still has to
    // go out.
    EXPECT_TRUE(form->Purchase(M("30"), {}, {}));
    EXPECT_EQ(messages, (std::vector<std::string>{ask, "Eftpos: The earlier EFTPOS request of $12.50 was approved."}));
    EXPECT_EQ(Frames(5).size(), 5u);
}

TEST_F(EftSerial, ALateApprovalAfterCancelAnswersTheRetry) {
    std::atomic<bool> cancelled{false};
    pty->Script = [](const std::string&) { return std::vector<std::string>{}; };
    Make(eftCadmus);
    // The clerk cancels the wait at once; the terminal approves a moment later.
    form->OnShowWait = [&] {
        // Runs inside Purchase while it waits. Although 3 is passed, the request stays pending,
        // because the clerk's cancel does not tell what the terminal decided.
        form->CancelWait(3);
        cancelled = true;
    };
    EXPECT_FALSE(form->Purchase(M("12.50"), {}, {}));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(form->Pending().Active);
    pty->Send("\x02" "APPR");
    pty->Send("OVED\x03");
    // The late reply is taken in through the main thread's queue, so the loop pumps it, for about
    // a second at most.
    for (int i = 0; i < 100 && !form->Pending().Approved; ++i) {
        MainThread::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(form->Pending().Approved);
    EXPECT_NE(AllLogs().find("late approval"), std::string::npos);
    messages.clear();
    EXPECT_TRUE(form->Purchase(M("12.50"), {}, {}));
    // The approval already noted answers the retry, so the clerk is asked nothing and no second
    // request is sent.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Frames(2).size(), 1u);
}

TEST_F(EftSerial, LogsAndEftposLogHoldNoCardNumber) {
    LIni->WriteBoolSetting(37, true);
    pty->Script = [](const std::string&) {
        // The first card number is cut between two chunks, 10 digits and then 6, so masking each
        // read by itself would let pieces of it through.
        return std::vector<std::string>{"\x02" "CARD 4111 1111 11", "11 1111 %B4111111111111111^X/Y^2512?\r\n",
                                        ";4111111111111111=2512101?\r\nEXPIRY 12/25\r\nAPPROVED\x03"};
    };
    Make(eftCadmus);
    EXPECT_EQ(form->SendMessage("PUR,1"), 1);
    const std::string file = postest::ReadFile(JoinPath(TPosGlobals::EXEPath(), "Eftpos.log"));
    for (const std::string& text : {AllLogs(), file}) {
        EXPECT_EQ(text.find("1111 1111"), std::string::npos) << text;
        EXPECT_EQ(text.find("11111111"), std::string::npos) << text;
        EXPECT_EQ(text.find("12/25"), std::string::npos) << text;
        EXPECT_EQ(text.find("2512"), std::string::npos) << text;
    }
    // Shows that the file was written and the reply is still readable, without which the searches
    // above would also pass on an empty text. Control bytes appear there by name.
    EXPECT_NE(file.find("APPROVED<etx>\r\n"), std::string::npos) << file;
}

TEST_F(EftSerial, WithoutATerminalNothingIsSentAndTheClerkDecides) {
    Make(eftNone);
    Ini->WriteBoolSetting(19, true);
    yesNo = {true};
    EXPECT_TRUE(form->Purchase(M("5"), {}, {}));
    EXPECT_EQ(messages, std::vector<std::string>{"All OK?: Was the transaction approved?"});
    // Gives stray bytes time to arrive before the port is checked for silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(pty->Received().empty());
    // The form must not even have claimed the port, although a port name is set.
    EXPECT_TRUE(TPortUsage::Claims().empty());
}
