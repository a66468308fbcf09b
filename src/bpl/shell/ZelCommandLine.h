#pragma once
// The command-line jobs of the program: "offers" and "clerks" open one setup page as the
// main form after a manager identified; "eftpay" runs one EFTPOS purchase whose result is
// the process exit code.
#include <functional>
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

struct TCommandLineJob {
    int ExitCode = 0;
    TCommandLineForm MainForm = TCommandLineForm::None;
    // The job's global state; it lives as long as the main form.
    std::unique_ptr<TPosGlobals> Globals;
};

// What the jobs need of units built beside them. Start-up (or a test) sets them.
struct TCommandLineServices {
    // TStore.Select: raises when the store cannot be selected. Unset: only the store
    // number is checked.
    std::function<void(const std::string& Store)> SelectStore;
    // Signs a clerk on with the typed code (TPosClerk.SignOn) and tells whether that clerk
    // has a number and option right 15 (Manager). A code not on file or an inactive clerk
    // is false, never an error. Unset: the store's clerk table decides (TPosClerk.IsManager).
    std::function<bool(const std::string& Code)> SignOnManager;
};
TCommandLineServices& CommandLineServices();

// Runs the job named by Params (the program's arguments without the program name).
// Messages go through the job's global state, which has no screen handlers: the plain
// dialogs show them.
TCommandLineJob RunCommandLine(const std::vector<std::string>& Params);

// Text in single quotes, a quote inside doubled.
std::string QuotedStr(const std::string& Text);
