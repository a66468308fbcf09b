/*
 * Runs one job from the program's arguments. RunCommandLine matches the first parameter to a
 * command, makes the global state, data module and store, and publishes them through the
 * process-wide pointers that other units read. Only when the folder exists and the store is
 * selected does the command itself run: a manager sign-on that chooses the main form, or
 * RunEftPay, whose result becomes the exit code. The returned job owns what was made, so the
 * pointers stay valid just as long as the caller keeps it.
 */
#include "bpl/shell/ZelCommandLine.h"
#include "bpl/shell/FailureText.h"

#include <strings.h>

#include <charconv>
#include <filesystem>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/zelCards.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelStartup.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelEftSeam.h"
#include "dbf/DbfAliases.h"
#include "common/FileNames.h"

// The destructor frees in the reverse order of making, and clears each process-wide pointer before
// its object goes. The comparisons leave a pointer alone when it has since been aimed at another
// object, or when the job never made one, as with an Ini that already existed.
struct TCommandLineObjects {
    std::unique_ptr<TIni> IniObj;
    std::unique_ptr<TDM> DataModule;
    std::unique_ptr<TStore> StoreObj;
    std::unique_ptr<TPosClerk> ClerkObj;

    ~TCommandLineObjects() {
        if (Clerk == ClerkObj.get()) Clerk = nullptr;
        ClerkObj.reset();
        if (Store == StoreObj.get()) Store = nullptr;
        StoreObj.reset();
        if (DM == DataModule.get()) DM = nullptr;
        DataModule.reset();
        if (Ini == IniObj.get()) Ini = nullptr;
        IniObj.reset();
    }
};

// Defaulted here and not in the header, because the unique_ptr member needs the complete
// TCommandLineObjects to delete it.
TCommandLineJob::TCommandLineJob() = default;
TCommandLineJob::TCommandLineJob(TCommandLineJob&&) noexcept = default;
TCommandLineJob& TCommandLineJob::operator=(TCommandLineJob&&) noexcept = default;
TCommandLineJob::~TCommandLineJob() = default;

namespace {

// Points a process-wide pointer at an object for one scope.
template <class T>
struct TScopedGlobal {
    // The pointer's earlier value is not kept: after the scope it is null. It is cleared in the
    // destructor's body, thus before Object is destroyed.
    T*& Global;
    std::unique_ptr<T> Object;
    TScopedGlobal(T*& g, std::unique_ptr<T> o) : Global(g), Object(std::move(o)) { Global = Object.get(); }
    ~TScopedGlobal() {
        if (Global == Object.get()) Global = nullptr;
    }
};

// Also strips tabs and line ends; text of nothing but white space gives an empty string.
std::string Trim(std::string s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// A missing parameter reads as empty text, so the ordinary checks on each value refuse it without
// a separate count of arguments.
std::string Param(const std::vector<std::string>& p, size_t i) { return i < p.size() ? p[i] : std::string(); }

bool IsFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    // The error_code overload makes an unreadable or missing path answer false instead of
    // throwing.
    return std::filesystem::is_directory(ResolveTerminalPath(folder), ec);
}

// The masked prompt "Please enter manager code" (a cancel is an empty code) signs the
// job's clerk on; only a clerk with a number and the Manager right (15) goes on.
bool ManagerIdentified(TCommandLineObjects& Objects) {
    std::string code;
    if (!PlainDialogs().InputQuery("Authentication", "Please enter manager code", true, code)) code.clear();
    Objects.ClerkObj = std::make_unique<TPosClerk>();
    // The clerk stays behind the process-wide pointer after this returns, also when refused; the
    // job's objects free it.
    Clerk = Objects.ClerkObj.get();
    try {
        // Only EClerk counts as a refusal; any other exception leaves this function.
        Clerk->SignOn(Trim(code));
    } catch (const EClerk&) {
        return false;
    }
    return !Clerk->ClerkNumber().empty() && Clerk->HasRight(15);
}

// The whole text must be one integer: "3" and "+3" give 3, while "3x", "" and a number too large
// for int fail. The plus sign is skipped by hand because from_chars does not accept one. The range
// is the caller's check.
bool ParseCardIndex(const std::string& text, int& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto [ptr, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && ptr == e && b != e;
}

// Reads the amount from parameter 2 and the card from parameter 3. The amount is checked first, so
// a job with both wrong ends with kEftBadAmount.
int RunEftPay(TPosGlobals& globals, const std::vector<std::string>& params) {
    // The amount always reads with "." whatever the locale; it must be above zero.
    Currency amount;
    const std::string amountText = Param(params, 2);
    if (!Currency::TryParse(amountText, amount) || amount <= Currency()) {
        PlainDialogs().Error("Invalid currency format: " + QuotedStr(amountText), "Error");
        return kEftBadAmount;
    }
    const std::string cardText = Param(params, 3);
    int card = 0;
    if (!ParseCardIndex(cardText, card)) {
        PlainDialogs().Error("Invalid integer format: " + QuotedStr(cardText), "Error");
        return kEftBadCard;
    }
    if (card < 1 || card > 6) {
        PlainDialogs().Error("Invalid card number: " + QuotedStr(cardText) + " (1 to 6)", "Error");
        return kEftBadCard;
    }
    // The terminal settings and the card list live for the purchase only.
    auto terminal = std::make_unique<TLIni>();
    terminal->SetFileName(TPosGlobals::EXEPath() + "TovrinL.INI");
    // Declared before the cards and the form, so it is destroyed after both: the form goes first,
    // then the card list, then the settings.
    TScopedGlobal<TLIni> terminalSettings(LIni, std::move(terminal));
    TScopedGlobal<TPosCards> cards(Cards, std::make_unique<TPosCards>());
    std::unique_ptr<TfEftPos> form = CreateEftPosForm ? CreateEftPosForm() : std::make_unique<TEftPosPlain>();
    // fEftPos only borrows the form; it is cleared below before the unique_ptr frees it.
    fEftPos = form.get();
    form->CurrentCard = card;
    // Stays like this unless Purchase returns true. An EAbort ends the purchase without a message.
    int code = kEftNotApproved;
    try {
        code = form->Purchase(amount, Currency(), Currency()) ? kEftApproved : kEftNotApproved;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        // A purchase that failed is never reported as approved.
        globals.MessageOk(FailureText(e, "The card payment", "made"), "POS");
    }
    fEftPos = nullptr;
    return code;
}

} // namespace

std::string QuotedStr(const std::string& Text) {
    std::string out = "'";
    for (char c : Text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

TCommandLineJob RunCommandLine(const std::vector<std::string>& Params) {
    TCommandLineJob job;
    const std::string command = Param(Params, 0);
    // Stays -1 for an unknown command, which is reported only after the folder and the store have
    // been opened. Case does not matter: "EftPay" gives 2.
    int kind = -1;
    const char* names[] = {"offers", "clerks", "eftpay"};
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(command.c_str(), names[i]) == 0) kind = i;
    const bool eftpay = kind == 2;
    // Until the purchase has run, an "eftpay" that ends early has not been approved.
    const int failed = eftpay ? kEftNotApproved : 0;

    LoadAliasFile();
    job.Globals = std::make_unique<TPosGlobals>();
    TPosGlobals& g = *job.Globals;
    // The hub lives on the heap, so this address stays good when the job is moved to the caller.
    PosGlobals = &g;
    // Must be on before the data module is made below, whose constructor looks for the data folder
    // itself in the normal mode.
    g.CommandLineMode = true;
    // The job logs like the terminal does: into the bug-tracker file.
    g.OnBugTrack = [](const std::string& Text) { TDM::BugTrack(Text); };
    job.Objects = std::make_unique<TCommandLineObjects>();
    TCommandLineObjects& objects = *job.Objects;
    if (!Ini) {
        objects.IniObj = std::make_unique<TIni>();
        Ini = objects.IniObj.get();
    }
    objects.DataModule = std::make_unique<TDM>();
    DM = objects.DataModule.get();

    std::string folder;
    if (kind == 0 || kind == 1) {
        // Only the two setup pages name their folder on the command line; other commands use the
        // "pospath" alias.
        folder = Param(Params, 2);
    } else {
        folder = TDbfAliases::Instance().Get("pospath");
    }
    // Checked before the hub makes its sub-folders, which would otherwise create a
    // mistyped folder instead of refusing it.
    if (!IsFolder(folder)) {
        g.MessageOk("Invalid path " + QuotedStr(folder), "POS");
        job.ExitCode = failed;
        return job;
    }
    g.SetDataPath(folder);

    const std::string store = Param(Params, 1);
    try {
        // The tables must point at the folder before the store is selected.
        DM->SetDataPath(g.DataPath());
        objects.StoreObj = std::make_unique<TStore>();
        Store = objects.StoreObj.get();
        Store->Select(store);
    } catch (const EAbort&) {
        // An abort ends the job silently; other failures are shown below.
        job.ExitCode = failed;
        return job;
    } catch (const std::exception& e) {
        g.MessageOk("Failed to select store " + QuotedStr(store) + "\r\n" + FailureReason(e, "Failed to select store " + store),
                    "POS");
        job.ExitCode = failed;
        return job;
    }
    // The store settings are those of the alias's folder, whatever folder the job named.
    if (const std::string aliasFolder = TDbfAliases::Instance().Get("pospath"); !aliasFolder.empty())
        Ini->SetFileName(JoinPath(ResolveTerminalPath(NormalizeSeparators(aliasFolder)), "Tovrin.INI"));

    switch (kind) {
    case 0:
        // A refused manager leaves MainForm at None and the exit code at 0.
        if (ManagerIdentified(objects)) job.MainForm = TCommandLineForm::Offers;
        break;
    case 1:
        if (ManagerIdentified(objects)) job.MainForm = TCommandLineForm::Clerks;
        break;
    case 2:
        job.ExitCode = RunEftPay(g, Params);
        break;
    default:
        g.MessageOk("Invalid command " + QuotedStr(command), "POS");
        break;
    }
    return job;
}
