// The demo's device simulator (scripts/devsim) with the whole terminal: it points the
// terminal's settings at its pseudo-terminals, a line typed into it sells on the sales
// screen, and it prints what the rear display shows.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "SalesScreenFixture.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"

namespace {

using namespace saletest;

// Owns one run of the script as a child process: typed lines go down one pipe, and what it prints
// comes back up another. If either pipe fails, the members keep their -1 and the destructor has
// nothing to close or wait for.
class TDevSim {
public:
    explicit TDevSim(const std::string& TerminalFolder) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        FPid = postest::SpawnProgram(
            {"/usr/bin/python3", postest::SourceDir() + "/scripts/devsim", "--terminal", TerminalFolder}, {},
            out[1], in[0]);
        // The child's ends are closed here so that closing FIn leaves no writer on its input; a
        // copy kept open would hide the end of input from it.
        close(in[0]);
        close(out[1]);
        FIn = in[1];
        FOut = out[0];
        // Output() is polled from inside a wait, so a read on an empty pipe must return at once
        // instead of blocking.
        fcntl(FOut, F_SETFL, O_NONBLOCK);
    }
    ~TDevSim() {
        if (FIn >= 0) close(FIn);   // end of input ends it
        if (FPid > 0) {
            // Polls for at most 100 x 20 ms = 2 s.
            for (int i = 0; i < 100 && waitpid(FPid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut >= 0) close(FOut);
    }
    void Type(const std::string& Line) { (void)!write(FIn, (Line + "\n").data(), Line.size() + 1); }
    // Everything printed so far.
    const std::string& Output() {
        char buf[4096];
        // Stops at end of file (0) or when nothing is waiting (-1). The text accumulates, so
        // Printed() also matches what was printed before it was called.
        for (ssize_t n; (n = read(FOut, buf, sizeof buf)) > 0;) FText.append(buf, static_cast<size_t>(n));
        return FText;
    }
    bool Printed(const std::string& Text, int Ms = 30000) {
        return uitest::WaitFor([&] { return Output().find(Text) != std::string::npos; }, Ms);
    }

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    std::string FText;
};

struct DevSim : TSalesScreen {
    std::unique_ptr<TDevSim> sim;
    // The ports are taken out of the settings while the terminal still exists, and the simulator
    // goes last, so its pseudo-terminals outlast the terminal using them.
    void TearDown() override {
        if (terminal && Store) {
            Store->SetScannerEnabled(false);
            Store->SetScannerPort("");
            Store->SetScalePort("None");
            Store->SetRearPort("None");
            Store->SetRearType(0);
        }
        TSalesScreen::TearDown();
        sim.reset();
    }
};

TEST_F(DevSim, TypedCodesSellAndTheRearDisplayIsPrinted) {
    Open(true, true, [this] {
        sim = std::make_unique<TDevSim>(TerminalDir());
        // Waiting for the prompt ensures the script is ready before the setup goes on.
        ASSERT_TRUE(sim->Printed("devsim: type a code")) << sim->Output();
    });
    ASSERT_TRUE(fMain->ScannerOpen());
    Ini->WriteInteger("FuelPump", "Count", 1);
    Ini->WriteString("FuelPump", "Data1", "01=1");
    Ini->LoadFuelPumps();

    sim->Type("3");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 1; })) << sim->Output();
    EXPECT_TRUE(sim->Printed("rear display: |" + Sale().Line(1).DisplayDescription())) << sim->Output();

    // The ticket alone adds no line; "Total" turns it into one: 20 x 1.450 = 29.00.
    sim->Type("P01 UNLEADED 91 @$1.450/L 20.00L $29.00");
    sim->Type("Total");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 2; })) << sim->Output();
    EXPECT_EQ(Sale().Line(2).QTY, C("20"));
    EXPECT_EQ(Sale().Line(2).LINETOT, C("29.00"));

    const Currency total = Sale().Line(1).LINETOT + C("29.00");
    payResults = {0};
    tendered = C("50");
    fMain->ID_TotalClick();
    // Label and amount fill a 20-character row: a 6-character amount gets 20 - 6 - 6 = 8 spaces.
    const std::string change = FormatMoney(C("50") - total, true);
    EXPECT_TRUE(sim->Printed("|Change" + std::string(20 - 6 - change.size(), ' ') + change + "|")) << sim->Output();
}

}  // namespace
