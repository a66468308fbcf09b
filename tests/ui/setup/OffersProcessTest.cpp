// `posclient offers 100 <folder>` as a real process on its own X display (Xvfb), driven
// as a person would through the X test extension: the manager's code typed into its
// prompt, a discount typed into the offer and the window closed. Then a terminal started
// on the same store prices a sale by the saved offer.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "SetupFixture.h"
#include "../sale/HeadlessSale.h"
#include "ui/setup/Offers.h"

using namespace setuptest;
using namespace headless;
namespace fs = std::filesystem;

namespace {

// Waits for a window by title, types into it, clicks a point of another and closes it.
const char* kDriver = R"PY(
import sys, time
from Xlib import X, XK, display, protocol
from Xlib.ext import xtest
d = display.Display(sys.argv[1])
root = d.screen().root

def find(name):
    end = time.time() + 60
    while time.time() < end:
        for w in root.query_tree().children:
            try:
                if w.get_wm_name() == name and w.get_attributes().map_state == X.IsViewable:
                    return w
            except Exception:
                pass
        time.sleep(0.1)
    sys.exit('no window ' + name)

def key(sym, mods=()):
    for m in mods: xtest.fake_input(d, X.KeyPress, d.keysym_to_keycode(XK.string_to_keysym(m)))
    code = d.keysym_to_keycode(XK.string_to_keysym(sym))
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    for m in mods: xtest.fake_input(d, X.KeyRelease, d.keysym_to_keycode(XK.string_to_keysym(m)))
    d.sync()
    time.sleep(0.05)

def type_text(text):
    for ch in text: key({'.': 'period'}.get(ch, ch))

def focus(w):
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.5)

auth = find('Authentication')
focus(auth)
type_text(sys.argv[2])
key('Return')
editor = find('Offers Editor')
time.sleep(1.0)
focus(editor)
at = editor.translate_coords(root, 0, 0)
x, y = -at.x + int(sys.argv[3]), -at.y + int(sys.argv[4])
xtest.fake_input(d, X.MotionNotify, x=x, y=y)
xtest.fake_input(d, X.ButtonPress, 1)
xtest.fake_input(d, X.ButtonRelease, 1)
d.sync()
time.sleep(0.3)
key('a', ('Control_L',))
type_text(sys.argv[5])
time.sleep(0.3)
protocols = d.intern_atom('WM_PROTOCOLS')
close = d.intern_atom('WM_DELETE_WINDOW')
editor.send_event(protocol.event.ClientMessage(window=editor, client_type=protocols,
                                               data=(32, [close, X.CurrentTime, 0, 0, 0])))
d.flush()
print('driven')
)PY";

struct TXvfb {
    pid_t Pid = -1;
    std::string Display;
    TXvfb() {
        for (int n = 90 + getpid() % 400;; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            Display = ":" + std::to_string(n);
            Pid = fork();
            if (Pid == 0) {
                execl("/usr/bin/Xvfb", "Xvfb", Display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fs::exists(socket)) return;
            Stop();
        }
    }
    void Stop() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        Pid = -1;
    }
    ~TXvfb() { Stop(); }
};

} // namespace

struct OffersProcess : SetupFixture {};

TEST_F(OffersProcess, AnOfferEditedInTheOffersJobPricesTheNextSale) {
    MakeStore();
    StartPeer();
    WriteServerIni("127.0.0.1", peer->Port());
    // Group A holds item 4 (Long Black, 4.00); its every-day offer takes 10 % off.
    AppendRow(JoinPath(data, "OFF_NAME.DBF"), {{"STORE", "100"}, {"MIXID", "A"}, {"OFFERNAME", "Coffee"}});
    AppendRow(JoinPath(data, "offers.dbf"),
              {{"TYPE", "0"}, {"OFFERNAME", "Coffee day"}, {"OFFERID", "A"}, {"MIX1", "A"}, {"DISC", "10"},
               {"STORE", "100"}, {"SUN", "T"}, {"MON", "T"}, {"TUE", "T"}, {"WED", "T"}, {"THU", "T"}, {"FRI", "T"},
               {"SAT", "T"}});
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        t.GoTo(4);
        t.Edit();
        t.FieldByName("MIXMATCH").SetAsString("A");
        t.Post();
        t.Close();
    }
    // Where the discount box of a day-of-week offer is in the editor's window.
    QPoint disc;
    {
        TfOffers shape;
        shape.show();
        auto* e = shape.findChild<QLineEdit*>("DISC_0");
        ASSERT_NE(e, nullptr);
        disc = e->mapTo(&shape, e->rect().center());
    }

    TXvfb x;
    ASSERT_GT(x.Pid, 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t job = fork();
    if (job == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        setenv("DISPLAY", x.Display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The X platform's D-Bus library keeps one allocation to the end, as the tests' own
        // sanitizer settings allow.
        setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
        const std::string exe = postest::ProgramPath("posclient");
        execl(exe.c_str(), exe.c_str(), "offers", "100", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    const std::string script = dir.file("drive.py");
    postest::WriteFile(script, kDriver);
    const auto driven = postest::RunProgram({"/usr/bin/python3", script, x.Display, "1", std::to_string(disc.x()),
                                             std::to_string(disc.y()), "25"});
    int status = -1;
    for (int i = 0; i < 600 && waitpid(job, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(job, &status, WNOHANG) == 0) {
        kill(job, SIGKILL);
        waitpid(job, &status, 0);
        ADD_FAILURE() << "the offers job did not end when its window was closed";
    }
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(out[0]);
    ASSERT_EQ(driven.exitCode, 0) << driven.out << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << said;
    EXPECT_EQ(ReadRows(JoinPath(data, "offers.dbf"), "OFFERNAME,DISC"),
              std::vector<std::string>{"OFFERNAME=Coffee day|DISC=25.0"});

    // A terminal on the same store: the Long Black at 4.00 less 25 % is 3.00.
    ASSERT_TRUE(StartOnStore());
    THeadlessSale sale;
    EXPECT_EQ(sale.SellOne("4"), C("3.00"));
}
