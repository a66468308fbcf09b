#include "bpl/shell/ZelCommandLine.h"

#include <strings.h>

#include <charconv>
#include <filesystem>

#include "bpl/sale/ZelClerk.h"
#include "bpl/sale/zelCards.h"
#include "bpl/tender/ZelEftSeam.h"
#include "dbf/DbfAliases.h"
#include "common/FileNames.h"

namespace {

std::string Trim(std::string s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string Param(const std::vector<std::string>& p, size_t i) { return i < p.size() ? p[i] : std::string(); }

bool IsFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(ResolveTerminalPath(folder), ec);
}

// The masked prompt "Please enter manager code"; a cancel is an empty code.
bool ManagerIdentified() {
    std::string code;
    if (!PlainDialogs().InputQuery("Authentication", "Please enter manager code", true, code)) code.clear();
    code = Trim(code);
    auto& check = CommandLineServices().SignOnManager;
    if (check) return check(code);
    // The store's own clerks decide: a clerk with the Manager right.
    try {
        TPosClerk clerk;
        return clerk.IsManager(code);
    } catch (const std::exception& e) {
        PlainDialogs().Error(e.what(), "POS");
        return false;
    }
}

bool ParseCardIndex(const std::string& text, int& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+') ++b;
    auto [ptr, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && ptr == e && b != e;
}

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
    std::unique_ptr<TfEftPos> form = CreateEftPosForm ? CreateEftPosForm() : std::make_unique<TEftPosPlain>();
    fEftPos = form.get();
    form->CurrentCard = card;
    int code = kEftNotApproved;
    try {
        code = form->Purchase(amount, Currency(), Currency()) ? kEftApproved : kEftNotApproved;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        // A purchase that failed is never reported as approved.
        globals.MessageOk(e.what(), "POS");
    }
    fEftPos = nullptr;
    return code;
}

} // namespace

TCommandLineServices& CommandLineServices() {
    static TCommandLineServices s;
    return s;
}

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
    int kind = -1;
    const char* names[] = {"offers", "clerks", "eftpay"};
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(command.c_str(), names[i]) == 0) kind = i;
    const bool eftpay = kind == 2;
    // Until the purchase has run, an "eftpay" that ends early has not been approved.
    const int failed = eftpay ? kEftNotApproved : 0;

    job.Globals = std::make_unique<TPosGlobals>();
    TPosGlobals& g = *job.Globals;
    PosGlobals = &g;
    g.CommandLineMode = true;

    std::string folder;
    if (kind == 0 || kind == 1) {
        folder = Param(Params, 2);
    } else {
        TDbfAliases::Instance().Load();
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
        CheckStoreNumber(store);
        if (!SetupLinks.StoreNumber) SetupLinks.StoreNumber = [store] { return store; };
        if (CommandLineServices().SelectStore) CommandLineServices().SelectStore(store);
    } catch (const std::exception& e) {
        g.MessageOk("Failed to select store " + QuotedStr(store) + "\r\n" + e.what(), "POS");
        job.ExitCode = failed;
        return job;
    }

    switch (kind) {
    case 0:
        if (ManagerIdentified()) job.MainForm = TCommandLineForm::Offers;
        break;
    case 1:
        if (ManagerIdentified()) job.MainForm = TCommandLineForm::Clerks;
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
