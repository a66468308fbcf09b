/*
 * Checks typed times, picks a free file name, writes the attendance CSV and changes one time in
 * the clerk log. The functions share no state and can be called on their own; a caller normally
 * passes the name from SaveName to WriteCsv.
 */
#include "bpl/reports/ZelAttendance.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "bpl/shell/FailureText.h"
#include "bpl/data/ZelData.h"
#include "common/Errors.h"
#include "common/FileNames.h"

namespace attendance {

const char* const kCsvHeading = "Clerk,Payroll number,Logged On,Logged Off,Hours";

std::string CheckTime(const std::string& Text) {
    // The length comes first because the lines below index four characters. "2359" passes, "2400"
    // and "2360" do not.
    if (Text.size() != 4) return "Time number must have 4 digits";
    for (char c : Text)
        if (c < '0' || c > '9') return "This number is not a valid time";
    const int hours = (Text[0] - '0') * 10 + (Text[1] - '0');
    const int minutes = (Text[2] - '0') * 10 + (Text[3] - '0');
    if (hours > 23 || minutes > 59) return "This number is not a valid time";
    return {};
}

std::string SaveName(const std::string& Folder, const std::string& StoreId, TDateTime Today) {
    const std::string base = JoinPath(Folder, "Store" + StoreId + " " + FormatDateTime("yyyy-mm-dd", Today));
    std::error_code ec;
    std::string name = base + ".csv";
    // An error from the existence test counts as a free name, which ends the loop instead of
    // throwing.
    for (int n = 1; std::filesystem::exists(name, ec); ++n) name = base + "_" + std::to_string(n) + ".csv";
    return name;
}

void WriteCsv(const std::string& File, const std::vector<std::string>& Lines) {
    // The temporary file lies beside the target, so the rename stays within one folder, and the
    // process id keeps two processes apart.
    const std::string temp = File + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << kCsvHeading << "\r\n";
        for (const auto& l : Lines) out << l << "\r\n";
        // Flushed before the test, so that a failure in the last buffered bytes is noticed too.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            ThrowTold("The attendance file could not be written: nothing was written. The details are in the log.",
                      "The file " + File + " could not be written");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, File, ec);
    if (ec) {
        std::remove(temp.c_str());
        ThrowTold("The attendance file could not be written: nothing was written. The details are in the log.",
                  "The file " + File + " could not be written: " + ec.message());
    }
}

bool SetLogTime(TDMTable& Log, uint32_t RecNo, const std::string& Field, const std::string& Value) {
    Log.GoTo(RecNo);
    if (!DM->RLock(Log)) return false;
    try {
        // Read again under the lock, so the edit starts from the record as it now stands.
        Log.Refresh();
        Log.Edit();
        Log.FieldByName(Field).SetAsString(Value);
        Log.Post();
    } catch (...) {
        // The lock is released on failure too, or the record would stay held.
        Log.RUnlock(RecNo);
        throw;
    }
    Log.RUnlock(RecNo);
    return true;
}

}  // namespace attendance
