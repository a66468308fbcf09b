// posclient: the counter terminal. Without parameters it starts the terminal (one
// instance per terminal folder); with parameters it runs one command-line job:
//   posclient offers <store> <data folder>
//   posclient clerks <store> <data folder>
//   posclient eftpay <store> <amount> <card 1..6>   exit code 0 approved, 1 not approved,
//                                                   2 bad amount, 3 bad card
#include <QApplication>
#include <QTimer>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "PosVersion.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelCommandLine.h"
#include "bpl/shell/ZelStartup.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "common/MiscFuncs.h"
#include "common/TextCodec.h"
#include "platform/CrashReport.h"
#include "platform/InstanceLock.h"
#include "ui/services/AnsiText.h"
#include "ui/services/AppLockQt.h"
#include "ui/services/DebugKeyFilter.h"
#include "ui/services/PlainDialogsQt.h"
#include "ui/setup/ZelChild.h"
#include "ui/shell/PosApplication.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/StartClient.h"
#include "ui/shell/Welcome.h"

namespace {

std::string ProgramFile() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Held for the life of the process; the kernel lets go of it however the process ends.
TInstanceLock gInstance;

int RunJob(QApplication& app, const std::vector<std::string>& params) {
    WireCommandLine();
    TCommandLineJob job;
    try {
        job = RunCommandLine(params);
    } catch (const std::exception& e) {
        PlainDialogs().Error(e.what(), "POS");
        TCrashReporter::ReportError(Cp1252ToUtf8(e.what()));
        return job.ExitCode;
    }
    std::unique_ptr<TfZelChild> form(MakeCommandLineForm(job.MainForm));
    if (form) {
        form->OpenPage();
        form->show();
        app.exec();
    }
    const int code = job.ExitCode;
    form.reset();
    job = TCommandLineJob();
    UnwireProgram();
    return code;
}

// The terminal itself; the single-instance guard has passed.
int StartClient(QApplication& app) {
    // The start-up trace is off unless a file is named for it.
    if (const char* trace = std::getenv("POS_START_LOG"); trace && *trace) {
        StartLogFileName = trace;
        StartLogEnabled = true;
    }
    StartLog("Mutex check... ");
    InstallQtAppLock();
    TCrashReporter::SetFreezeTimeout(Config().Debug.FreezeTimeout);
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [] { TCrashReporter::Heartbeat(); });
    heartbeat.start(500);
    TCrashReporter::StartWatchdog();

    int rc = 0;
    {
        TTerminal terminal;
        if (!terminal.Start()) {
            if (!terminal.Failure.empty()) {
                PlainDialogs().Error(terminal.Failure, "POS");
                rc = 1;
            }
        } else if (ApplicationTerminated()) {
            rc = ProgramExitCode();
        } else if (!terminal.Ended) {
            terminal.Welcome->show();
            rc = app.exec();
        }
    }
    TCrashReporter::StopWatchdog();
    FreeConfig();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    MainThread::MarkCurrentAsMain();
    SetThreadName("VCL Thread");
    TCrashReporter::InstallSignalHandlers();
    // A second terminal in the same folder ends at once, without a word and before it
    // touches the screen.
    if (argc <= 1 && !gInstance.Acquire(TInstanceLock::FileIn(TerminalDir()), 200)) return 0;
    // The fingerprint reader's thread runs GLib's default context; Qt keeps its own loop.
    qputenv("QT_NO_GLIB", "1");
    TPosApplication app(argc, argv);
    QApplication::setApplicationName("POS Client");
    QApplication::setApplicationVersion(POS_VERSION);
    InstallQtPlainDialogs();
    TDebugKeyFilter debugKeys(ProgramFile());
    app.installEventFilter(&debugKeys);

    if (argc > 1) {
        std::vector<std::string> params;
        for (int i = 1; i < argc; ++i) params.push_back(QToAnsi(QString::fromLocal8Bit(argv[i])));
        return RunJob(app, params);
    }
    return StartClient(app);
}
