// mkstore <folder> [--store NNN] [--items N] [--debtors FOLDER] [--alias-file FILE | --default-alias | --no-alias]
//         [--no-indexes] [--choice-menus] [--terminal FOLDER [--term-id NNN]] [--industry N]
//         [--sales-days N --sales-per-day M [--seed S] [--term-ids 001,002] [--with-z]]
// mkstore --fsserver FOLDER [--debtor-count N] [--allow ADDR[/BITS],...]
// Writes a complete store folder and points the alias file at it: the one --alias-file
// names, else the default one of the common data folder when POS_COMMON_DATA names that
// folder or --default-alias asks for it (an entry it replaces is told); with --terminal, also
// the terminal settings of a terminal folder (its number, store, main menu, receipt and
// kitchen printers) and the store's second menu column. --industry sets the store's kind
// (Reg:Industry: 0 general retail, 1 fine dining, 2 clerk interrupt, 3 bistro).
// --sales-days posts M sales a day through the sale engine for the N days before today, a
// seeded mix of kinds spread over the terminal ids, and prints the rate and the count of
// each kind; with --with-z the daily Z closes each of those days at 21:00, confirmed as
// printed. --allow writes the terminals' addresses into the shopper server's ALLOW.TXT.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>


#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "mkstore/MkSales.h"
#include "mkstore/MkStore.h"

namespace {
int Usage() {
    std::cerr << "usage: mkstore <folder> [--store NNN] [--items N] [--debtors FOLDER]"
                 " [--alias-file FILE | --default-alias | --no-alias] [--no-indexes] [--choice-menus] [--terminal FOLDER [--term-id NNN]] [--industry N]\n"
                 "               [--sales-days N --sales-per-day M [--seed S] [--term-ids 001,002] [--with-z]]\n"
                 "       mkstore --fsserver FOLDER [--debtor-count N] [--allow ADDR[/BITS],...]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string folder, terminal, termId = "001", fsserver, allow;
    int industry = -1;
    int debtorCount = 1;
    mkstore::TOptions options;
    mkstore::TSalesOptions sales;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            if (a == "--store") options.Store = next();
            else if (a == "--items") options.Items = std::stoi(next());
            else if (a == "--debtors") options.DebtorsFolder = next();
            else if (a == "--alias-file") options.AliasFile = next();
            else if (a == "--no-alias") options.AliasFile = "-";
            else if (a == "--default-alias") options.DefaultAlias = true;
            else if (a == "--no-indexes") options.WriteIndexes = false;
            else if (a == "--choice-menus") options.ChoiceMenus = true;
            else if (a == "--terminal") terminal = next();
            else if (a == "--term-id") termId = next();
            else if (a == "--industry") industry = std::stoi(next());
            else if (a == "--sales-days") sales.Days = std::stoi(next());
            else if (a == "--sales-per-day") sales.PerDay = std::stoi(next());
            else if (a == "--with-z") sales.WithZ = true;
            else if (a == "--seed") sales.Seed = static_cast<unsigned>(std::stoul(next()));
            else if (a == "--term-ids") {
                sales.TermIds.clear();
                std::istringstream ids(next());
                for (std::string id; std::getline(ids, id, ',');) sales.TermIds.push_back(id);
            }
            else if (a == "--fsserver") fsserver = next();
            else if (a == "--debtor-count") debtorCount = std::stoi(next());
            else if (a == "--allow") allow += next() + "\n";
            else if (!a.empty() && a[0] == '-') return Usage();
            else if (folder.empty()) folder = a;
            else return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "mkstore: " << e.what() << "\n";
        return Usage();
    }
    // Every argument is checked before the first file is written: a refused run leaves nothing behind.
    if (industry < -1 || industry > 3) return Usage();
    auto threeDigits = [](const std::string& id) {
        return id.size() == 3 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    if (!threeDigits(termId)) {
        std::cerr << "mkstore: a terminal id is three digits: \"" << termId << "\"\n";
        return Usage();
    }
    for (const std::string& id : sales.TermIds)
        if (!threeDigits(id)) {
            std::cerr << "mkstore: a terminal id is three digits: \"" << id << "\"\n";
            return Usage();
        }
    if (!terminal.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(terminal, ec)) {
            std::cerr << "mkstore: the terminal folder " << terminal << " does not exist; nothing was written\n";
            return 1;
        }
        if (::access(terminal.c_str(), W_OK) != 0) {
            std::cerr << "mkstore: the terminal folder " << terminal << " cannot be written to; nothing was written\n";
            return 1;
        }
    }
    if (!fsserver.empty()) {
        if (!folder.empty()) return Usage();
        try {
            mkstore::MakeFsServerFolder(fsserver, debtorCount);
            if (!allow.empty()) {
                std::ofstream out(JoinPath(fsserver, "ALLOW.TXT"), std::ios::binary | std::ios::trunc);
                out << allow;
                if (!out.flush()) throw std::runtime_error("cannot write " + JoinPath(fsserver, "ALLOW.TXT"));
            }
        } catch (const std::exception& e) {
            std::cerr << "mkstore: " << e.what() << "\n";
            return 1;
        }
        std::cout << "shopper server folder written to " << fsserver << "\n";
        return 0;
    }
    if (folder.empty() || !allow.empty()) return Usage();
    options.Tell = [](const std::string& text) { std::cout << "mkstore: " << text << "\n"; };
    try {
        mkstore::MakeStore(folder, options);
    } catch (const std::exception& e) {
        std::cerr << "mkstore: " << e.what() << "\n";
        return 1;
    }
    if (industry >= 0) {
        try {
            TDBFIni store;
            store.SetFileName(JoinPath(std::filesystem::absolute(folder).string(), "Tovrin.INI"));
            store.WriteInteger("Reg", "Industry", industry);
        } catch (const std::exception& e) {
            std::cerr << "mkstore: " << e.what() << "\n";
            return 1;
        }
    }
    std::cout << "store " << options.Store << " written to " << folder << "\n";
    if (!terminal.empty()) {
        try {
            TLIni settings;
            settings.SetFileName(JoinPath(terminal, "TovrinL.INI"));
            settings.WriteString("Store", "TermID", termId);
            settings.WriteString("Store", "Number", options.Store);
            settings.WriteString("Store", "MainMenu", "00001");
            // The demo has no pole display unless its device simulator plays one.
            settings.WriteString("Rear Display", "Port", "None");
            // The receipt printer: jobs go through the store server to "NRECEIPT".
            settings.SetPrinterPort(1, "NRECEIPT");
            settings.SetPrinterOutput(1, "Printer");
            // The cash drawer hangs off the receipt printer.
            settings.SetPrinterPort(20, "NRECEIPT");
            // Kitchen slot 1 (food) prints on "NKITCHEN".
            settings.SetPrinterPort(11, "NKITCHEN");
            settings.SetPrinterOutput(11, "Printer");
            mkstore::CopyReportTemplates(terminal);
            // The demo's store shows the second menu column and the specials board button.
            TDBFIni store;
            store.SetFileName(JoinPath(folder, "Tovrin.INI"));
            store.WriteInteger("Store", "SecCols", 1);
            store.WriteBool("UI", "ShowSpecials", true);
        } catch (const std::exception& e) {
            std::cerr << "mkstore: " << e.what() << "\n";
            return 1;
        }
        std::cout << "terminal " << termId << " of store " << options.Store << " written to " << terminal << "\n";
    }
    if (sales.Days > 0 || sales.PerDay > 0) {
        try {
            sales.Store = options.Store;
            if (!terminal.empty()) sales.JournalPath = JoinPath(terminal, "POSTJRNL.DAT");
            sales.Tell = [](const std::string& text) { std::cout << "mkstore: the sale engine said: " << text << "\n"; };
            const mkstore::TSalesResult r = mkstore::PostSales(std::filesystem::absolute(folder).string(), sales);
            std::cout << r.Sales << " sales posted in " << r.Seconds << " s";
            if (r.Seconds > 0) std::cout << " (" << static_cast<long>(r.Sales / r.Seconds) << " sales per second)";
            std::cout << "\n";
            for (const auto& [kind, count] : r.Kinds) std::cout << "  " << kind << ": " << count << "\n";
            if (sales.WithZ) std::cout << r.Zs << " days closed by the daily Z\n";
        } catch (const std::exception& e) {
            std::cerr << "mkstore: " << e.what() << "\n";
            return 1;
        }
    }
    return 0;
}
