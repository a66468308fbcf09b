#pragma once
// The shared business-intelligence files: every terminal of the store appends to them and
// the Z-report send moves them aside. Appends use O_APPEND under an fcntl write lock on
// the whole file; the send renames a file under that same lock, so a line lands either
// in the batch being sent or in the new file, never in both and never lost.
#include <string>
#include <utility>
#include <vector>

class TDbfTable;

inline constexpr const char* kBiTransactionFile = "sbiTransaction.txt";
inline constexpr const char* kBiPaymentsFile = "sbiTransactionPaymentMethods.txt";
inline constexpr const char* kBiDetailsFile = "sbiTransactionDetails.txt";

struct TBiContext {
    std::string StoreId;  // VidevOR:StoreId as BiValue writes it
    std::string TermId;   // Store:TermID
};

// One value as written: trimmed, a comma or line break made a blank (the importers split
// fields at commas and records at line ends, and know no quoting).
std::string BiValue(const std::string& Text);
// A number in its plain decimal form: "." and no trailing zeros (16.5, -20, 0).
std::string BiNumber(const std::string& FieldText);

// The lines of a posted sales header: (file name, line without CR LF); none for a zero
// INVTOTAL. The transaction line first, then one per tender with an amount.
std::vector<std::pair<std::string, std::string>> BiTransactionLines(TDbfTable& Header, const TBiContext& C);
// The line of a posted sales line; none for a zero QTY.
std::vector<std::pair<std::string, std::string>> BiDetailLines(TDbfTable& Line, const TBiContext& C);

// Appends Line + CR LF to Path: up to 10 tries 33 ms apart for the lock. False (Error
// filled) when it could not be written; nothing partial is left in the file.
bool BiAppendLine(const std::string& Path, const std::string& Line, std::string& Error);

// Lines that could not be written wait in Pending ("<file name>|<line>") and go out,
// in order, before the next line. Nothing here throws: a posting never fails for them.
void BiAppendLines(const std::string& DataFolder, const std::string& Pending,
                   const std::vector<std::pair<std::string, std::string>>& Lines);

// The pending file of this terminal, beside the program.
std::string BiPendingFile();

// The batch of Path to send: Path + ".send". A batch left by a failed send is returned
// as it is (Fresh false); otherwise Path is renamed to it under the writers' lock (Fresh
// true). No file: Path empty. Throws EPosError when the lock cannot be had.
struct TBiBatch {
    std::string Path;
    bool Fresh = false;
};
TBiBatch BiTakeBatch(const std::string& Path);
