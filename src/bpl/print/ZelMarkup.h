#pragma once
// The print markup of job files and its translation into a printer's own bytes: "¦B1"
// double size on, "¦C" cut, "¦O" open drawer and so on, each looked up in the printer's
// code list, a row of the code table PRNTCODE as comma-separated decimal bytes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TDbfTable;

// Checks a code list as typed: decimal bytes 0..255 separated by commas, blanks allowed
// around each; "" is no code. True and the bytes when it is well formed.
bool ParsePrintCode(const std::string& Value, std::string& Bytes);

// A printer's codes: "NAME=value" lines, looked up by the first matching name (case
// ignored). Values hold only well-formed byte lists: a bad item is logged and dropped
// when the list is filled.
class TPrintCodeList {
public:
    // The trimmed value is checked item by item: each must be a decimal number.
    void Add(const std::string& Name, const std::string& Value);
    // "O=0" first: a drawer driver fires whatever it is given.
    void Insert(const std::string& Name, const std::string& Value);
    // The value of the first line of that name; empty when none.
    std::string Value(const std::string& Name) const;
    // The bytes of a code; empty when missing or blank.
    std::string Bytes(const std::string& Name) const;
    bool Empty() const { return FLines.empty(); }
    void Clear() { FLines.clear(); }
    std::vector<std::string> Lines() const;
    // Every column of the row of Table whose trimmed NAME equals CodeSet; false when none.
    bool LoadCodeSet(TDbfTable& Table, const std::string& CodeSet);

private:
    std::string Clean(const std::string& Name, const std::string& Value) const;
    std::vector<std::pair<std::string, std::string>> FLines;
};

// Translates the lines of one job, handing every piece to Write (false: the job failed,
// the rest is not translated).
class TMarkupTranslator {
public:
    using TWrite = std::function<bool(const std::string& Bytes)>;
    TMarkupTranslator(const TPrintCodeList& Codes, TWrite Write) : FCodes(Codes), FWrite(std::move(Write)) {}
    // A fresh job: at line start, nothing held back. The set's INIT bytes (the printer's
    // reset and code table; none when the set has no such column) go out before the
    // job's first byte, so a job that never gets its content sends nothing.
    void StartJob();
    // Sends the INIT bytes now unless sent already; false when the write failed.
    bool Init();
    // Prints one line of the job (without its CR LF); false when a write failed.
    bool PrintLine(const std::string& Line);
    // Sends the codes still held back (after a CR LF unless at a line start).
    bool EndJob();
    bool Failed() const { return FFailed; }

private:
    bool Put(const std::string& Bytes);
    bool Code(const std::string& Name);
    const TPrintCodeList& FCodes;
    TWrite FWrite;
    bool FAtLineStart = true;
    bool FNoLineEnd = false;
    bool FFailed = false;
    bool FInitPending = false;
    std::string FHeld;
};
