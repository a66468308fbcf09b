#pragma once
// The crash reporter: a report file with a backtrace for a fatal signal, for an error the
// program hands it, and for a main thread that stopped answering (the freeze watchdog).
// Reports go to one folder, the data folder's "Debug" folder once start-up knows it.
#include <string>

class TCrashReporter {
public:
    // Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: the report is written, then the
    // signal takes its normal course (the process ends with it).
    static void InstallSignalHandlers();

    // Until set, reports go to the terminal folder's "Debug" folder.
    static void SetReportFolder(const std::string& Folder);
    static std::string ReportFolder();

    // A report of a general error with Text and the calling thread's backtrace; the
    // program carries on. Returns the report's file name ("" when it could not be written).
    static std::string ReportError(const std::string& Text);

    // The freeze watchdog. The main thread calls Heartbeat regularly; when no heartbeat
    // comes for the time-out, one report is written for that freeze. 0 seconds switches
    // the watchdog off. CheckMs is how often the watchdog looks (tests shorten it).
    // A freeze report carries the backtrace of the thread that called StartWatchdog (the
    // main thread), taken by a signal (SIGUSR2) the watchdog sends it.
    static void SetFreezeTimeout(int Seconds);
    static int FreezeTimeout();
    static void StartWatchdog(int CheckMs = 1000);
    static void StopWatchdog();
    static void Heartbeat();
};
