#pragma once
// A command-line job of `posclient` as a real process on its own X display (Xvfb), driven
// as a person would through the X test extension by a python3-xlib script.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QPoint>

#include "TestSupport.h"

namespace xjob {
namespace fs = std::filesystem;

// The driver scripts' helpers: find a window by title, keys, typing, focus.
inline const std::string kPrelude = R"PY(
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

def manager_code(code):
    auth = find('Authentication')
    focus(auth)
    type_text(code)
    key('Return')

def click_in(w, x, y):
    at = w.translate_coords(root, 0, 0)
    xtest.fake_input(d, X.MotionNotify, x=-at.x + x, y=-at.y + y)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    time.sleep(0.3)

def click_window(title, x, y):
    w = find(title)
    time.sleep(1.0)
    focus(w)
    click_in(w, x, y)
    return w

def replace_text(text):
    key('a', ('Control_L',))
    type_text(text)

def close(w):
    protocols = d.intern_atom('WM_PROTOCOLS')
    delete = d.intern_atom('WM_DELETE_WINDOW')
    w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    d.flush()
    print('driven')
)PY";

struct TXvfb {
    pid_t Pid = -1;
    std::string Display;
    // The server picks a free display itself and says which once it takes connections:
    // a number chosen here and checked by its lock file could be taken by another test's
    // server meanwhile, and both jobs would then share one display.
    TXvfb() {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        const std::string fdText = std::to_string(ready[1]);
        Pid = fork();
        if (Pid == 0) {
            fcntl(ready[1], F_SETFD, 0);   // the server's copy stays open across exec: it writes there
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        // A loaded machine may take its time; a server that ended closes the pipe.
        while (Pid > 0 && number.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
            char buf[16];
            const ssize_t n = read(ready[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(ready[0]);
        if (number.find('\n') == std::string::npos) {
            Stop();
            return;
        }
        Display = ":" + number.substr(0, number.find('\n'));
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


// `posclient <Args>` on the display; the script (after the prelude) runs with its own
// arguments. Out: the job's own output; the job's wait status, or -1 when it had to be
// killed because it did not end.
struct TJobRun {
    postest::TRunResult Driven;
    std::string Said;
    int Status = -1;
};
inline TJobRun RunJob(const TXvfb& X, const std::vector<std::string>& Args, const std::string& ScriptPath,
                      const std::string& Script, const std::vector<std::string>& ScriptArgs) {
    TJobRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    std::vector<std::string> argv{postest::ProgramPath("posclient")};
    argv.insert(argv.end(), Args.begin(), Args.end());
    // The X platform's D-Bus library keeps one allocation to the end, as the tests' own
    // sanitizer settings allow.
    const pid_t job = postest::SpawnProgram(
        argv, {"DISPLAY=" + X.Display, "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"}, out[1]);
    close(out[1]);
    if (job < 0) {
        close(out[0]);
        return run;
    }
    postest::WriteFile(ScriptPath, kPrelude + Script);
    std::vector<std::string> py = {"/usr/bin/python3", ScriptPath, X.Display};
    py.insert(py.end(), ScriptArgs.begin(), ScriptArgs.end());
    run.Driven = postest::RunProgram(py);
    int status = -1;
    for (int i = 0; i < 600 && waitpid(job, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(job, &status, WNOHANG) == 0) {
        kill(job, SIGKILL);
        waitpid(job, &status, 0);
        status = -1;
    }
    run.Status = status;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.Said.append(buf, size_t(n));
    close(out[0]);
    return run;
}

// `posclient <Job> 100 <Data>` on a display of its own, driven by Script (after the
// prelude) with the manager's code "1", a point of the window and a text; the driver must
// finish and the job end by itself with exit code 0.
inline void DriveJob(const std::string& Job, const std::string& Data, const std::string& ScriptPath,
                     const std::string& Script, const QPoint& At, const std::string& Text) {
    TXvfb x;
    ASSERT_GT(x.Pid, 0);
    const auto run = RunJob(x, {Job, "100", Data}, ScriptPath, Script,
                            {"1", std::to_string(At.x()), std::to_string(At.y()), Text});
    ASSERT_EQ(run.Driven.exitCode, 0) << run.Driven.out << run.Said;
    ASSERT_NE(run.Status, -1) << "the " << Job << " job did not end when its window was closed";
    EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status << run.Said;
}

} // namespace xjob
