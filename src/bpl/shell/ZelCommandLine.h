#pragma once
// The command-line jobs of the program: "offers" and "clerks" open one setup page as the
// main form after a manager identified; "eftpay" runs one EFTPOS purchase whose result is
// the process exit code.
#include <memory>
#include <string>
#include <vector>

#include "bpl/shell/ZelGlobals.h"

enum class TCommandLineForm { None, Offers, Clerks };

// Exit codes of "eftpay".
inline constexpr int kEftApproved = 0;
inline constexpr int kEftNotApproved = 1;
inline constexpr int kEftBadAmount = 2;
inline constexpr int kEftBadCard = 3;

// The process-wide objects a job makes (data module, store, store settings and per job
// the clerk, or the terminal settings and cards); freed with the job, newest first.
struct TCommandLineObjects;

struct TCommandLineJob {
    TCommandLineJob();
    TCommandLineJob(TCommandLineJob&&) noexcept;
    TCommandLineJob& operator=(TCommandLineJob&&) noexcept;
    ~TCommandLineJob();

    int ExitCode = 0;
    TCommandLineForm MainForm = TCommandLineForm::None;
    // The job's global state; it lives as long as the main form.
    std::unique_ptr<TPosGlobals> Globals;
    std::unique_ptr<TCommandLineObjects> Objects;
};

// Runs the job named by Params (the program's arguments without the program name).
// Messages go through the job's global state, which has no screen handlers: the plain
// dialogs show them. The store opens through StoreLinks, which the program wires first.
TCommandLineJob RunCommandLine(const std::vector<std::string>& Params);

// Text in single quotes, a quote inside doubled.
std::string QuotedStr(const std::string& Text);
