/*
 * Turns an item table into the text of the scales' price file, puts that text on disk and launches
 * the program that loads it. The three public functions share no state: the caller passes the text
 * from ScaleFileText to WriteScaleFile, and calls StartScaleProgram only once the file is in
 * place. Items that don't qualify are passed over one at a time, while a file or start failure
 * ends the call with EFileError.
 */
#include "bpl/setup/ZelScaleFile.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "bpl/sale/ZelItemExtras.h"
#include "bpl/setup/ZelItemEdit.h"
#include "common/Currency.h"
#include "common/Errors.h"
#include "common/FileError.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

extern char** environ;

namespace {

std::string Zero(const std::string& Text, int Width) { return PadLeft(Text, Width, '0'); }

// A field's value as the file writes it: a number without decimals, text trimmed.
std::string Value(TDbfTable& T, const char* Name) {
    // A table without the field gives empty text, just like a blank field, so the caller's zero
    // padding fills the column either way.
    TDbfField* f = T.FindField(Name);
    if (!f) return {};
    const std::string text = TrimmedText(f->AsString());
    if (text.empty() || (f->DataType() != 'N' && f->DataType() != 'F')) return text;
    return f->AsCurrency().Round(0).ToString(0);
}

// Gives a price as six digits of cents: 12.50 becomes 1250 and then "001250". The range is tested
// after rounding, so 9999.99 gives "999999" and is the largest that fits. Out is left alone when
// the price is refused.
bool Cents(Currency Price, std::string& Out) {
    const Currency cents = (Price * Currency(100)).Round(0);
    if (cents < Currency() || cents >= Currency(1000000)) return false;
    Out = Zero(cents.ToString(0), 6);
    return true;
}

} // namespace

// Walks the table from first to last and leaves it at the end, so a caller that needs its position
// must keep it. Log may be empty.
std::string ScaleFileText(TDbfTable& Items, const TScaleFileSettings& S, TDateTime Today,
                          const std::function<void(const std::string&)>& Log) {
    std::string out;
    for (Items.First(); !Items.Eof(); Items.Next()) {
        if (Items.Deleted()) continue;
        const std::string plu = TrimmedText(Items.FieldByName("PLU_NUM").AsString());
        // The code goes into the line unpadded, so its length must be exact or every later column
        // would shift.
        if (static_cast<int>(plu.size()) != S.PluLength) continue;
        const Currency scale = Items.FieldByName("PRNSCALE").AsCurrency();
        if (scale <= Currency()) continue;
        Currency second = Items.FieldByName("PRICE2").AsCurrency();
        const Currency special = Items.FieldByName("SPECIAL1").AsCurrency();
        const TDateTime from = Items.FieldByName("STARTDATE").AsDateTime(), to = Items.FieldByName("ENDDATE").AsDateTime();
        // labelled as the till sells it: the special only where it is below the price
        if (SpecialSells(special, Items.FieldByName("PRICE1").AsCurrency(), from, to, Today)) second = special;
        std::string price1, price2;
        // Both prices are converted before anything is appended, so a refused item leaves neither
        // of its two lines behind.
        if (!Cents(Items.FieldByName("PRICE1").AsCurrency(), price1) || !Cents(second, price2)) {
            if (Log) Log("Item " + plu + " skipped: its price does not fit the scale (0.00 to 9,999.99)");
            continue;
        }
        const std::string best = Value(Items, "BESTBEFORE");
        // The order and width of these pieces are the file format. Blank CONTENT, CSYM and
        // TAREWEIGHT come out as "00000", "00" and "000".
        std::string line = "NAA001000" + plu + "0000" + price1 + price2 + "00" + Zero(Value(Items, "CONTENT"), 5) +
                           Zero(Value(Items, "CSYM"), 2) + Zero(Value(Items, "TAREWEIGHT"), 3) +
                           (scale == Currency(1) ? "0000" : "0001") + Zero(best, 3) + "000" +
                           Zero(std::to_string(S.BarcodeFmt), 2) + Zero(std::to_string(S.FlagCode), 2);
        // Both formats add ten characters: code 1234 gives "0012340000" for format 4 and
        // "1234000000" for format 8. Other formats add nothing here.
        if (S.BarcodeFmt == 4) line += Zero(plu, 6) + "0000";
        else if (S.BarcodeFmt == 8) line += Zero(plu, 4) + "000000";
        // Tests the text before padding, because a blank BESTBEFORE has already become "000" in
        // the line.
        line += std::string(best.empty() ? "0" : "7") + "0" + "0000000000" + "000000";
        out += line + "\r\n";
        out += "NAB001000" + plu + "0000000000" + TrimmedText(Items.FieldByName("CAPTION").AsString()) + "\r\n";
    }
    return out;
}

std::string WriteScaleFile(const std::string& WedderburnDir, const std::string& Text,
                           const std::function<void(const std::string&)>& Log) {
    const std::string base = ResolveTerminalPath(WedderburnDir);
    std::string folder = ResolveFileName(base, "APPINOUT");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        if (Log) Log("Warning: directory " + folder + " did not exist and will be created...");
        std::filesystem::create_directories(folder, ec);
        if (ec) throw EFileError("Cannot create " + folder + ": " + ec.message());
    }
    const std::string path = ResolveFileName(folder, "POS.GEN");
    // the scale program never reads half a file
    const std::string temp = JoinPath(folder, "POS.GEN.tmp");
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) throw EFileError("Cannot write " + temp + ": " + std::strerror(errno));
    // The order matters: fflush hands the buffered text to the system, then fsync puts it on disk,
    // so the rename below can't expose a name whose contents were still unwritten.
    const bool ok = std::fwrite(Text.data(), 1, Text.size(), f) == Text.size() && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    // Kept now because fclose and remove may change errno.
    const int err = errno;
    // fclose stands first so that the file is closed even when the write has already failed.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(temp.c_str());
        throw EFileError("Cannot write " + path + ": " + std::strerror(err));
    }
    // The temporary file is in the same folder, so the rename stays on one file system and
    // replaces an existing POS.GEN in one step.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        std::remove(temp.c_str());
        throw EFileError("Cannot write " + path + ": " + std::strerror(e));
    }
    return path;
}

void StartScaleProgram(const std::string& WedderburnDir) {
    const std::string folder = ResolveTerminalPath(WedderburnDir);
    std::string program;
    // When nothing is found the plain path is used, so the error below can name the file that was
    // expected.
    if (!FindFileNoCase(folder, "WCCP.exe", program)) program = JoinPath(folder, "WCCP.exe");
    if (::access(program.c_str(), X_OK) != 0) throw EFileError(program + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sets the folder for the child only; this process keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string name = "WCCP.exe", arg = "/S:POS.GEN";
    char* argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number, so the text comes from rc and not from errno.
    if (rc != 0) throw EFileError(program + ": " + std::strerror(rc));
    // not waited for; reaped when it ends
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}
