// "posclient eftpay" as a real process paying on a Cadmus terminal played on a
// pseudo-terminal: its exit code is the terminal's answer.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/tender/EftPtyTerminal.h"
#include "common/FileNames.h"

TEST(EftPayProcess, ACadmusTerminalsAnswerIsTheExitCode) {
    postest::TTempDir dir;
    const std::string store = dir.path() + "/store";
    postest::TRunResult made = postest::RunProgram({postest::ProgramPath("mkstore"), store});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    {
        TDBFIni settings;
        settings.SetFileName(JoinPath(store, "Tovrin.INI"));
        settings.WriteBoolSetting(19, false);   // wait for the terminal
        settings.WriteIntSetting(17, 2);        // two seconds
    }
    struct TCase {
        const char* name;
        std::vector<std::string> answer;
        int exitCode;
        const char* says;
    };
    // The control bytes are separate literals because a hex escape would swallow a following A or
    // D as another digit. The declined answer comes in two pieces, so the client has to join them
    // before it can judge the frame.
    const TCase cases[] = {
        {"approves", {"\x02" "APPROVED TRAN 000123 \x03"}, 0, ""},
        {"declines", {"\x02" "DECLI", "NED 51\x03"}, 1, ""},
        {"stays silent", {}, 1, "Eftpos: The EFTPOS terminal did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        efttest::TPtyTerminal pty;
        ASSERT_TRUE(pty.Ok());
        const auto answer = c.answer;
        pty.Script = [answer](const std::string&) { return answer; };
        {
            // Each case opens its own pseudo-terminal, so the port name must be written again
            // before the client starts.
            TLIni terminal;
            terminal.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
            terminal.WriteIntSetting(58, 0);
            terminal.WriteString("Store", "EFTPOS Port", pty.Name());
        }
        // A client that hangs is ended after 60 seconds with exit code 124, which matches no case
        // and so fails the test.
        postest::TRunResult r =
            postest::RunProgram({"/usr/bin/timeout", "60", postest::ProgramPath("posclient"), "eftpay", "100", "12.50", "1"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        // Exactly one purchase frame may arrive, with 12.50 padded to 000012.50, even when the
        // terminal stays silent.
        EXPECT_EQ(pty.Frames(), std::vector<std::string>{"PUR,1,000012.50,000000.00"});
        if (*c.says) EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Assertion"), std::string::npos) << r.out;
    }
}
