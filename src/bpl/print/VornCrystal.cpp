/*
 * Opens a report template through the linked report engine, points its tables at a data folder,
 * fills in formulas and directs the output to a printer or a window. One shared object holds the
 * open job, and the steps after OpenReport do nothing without it. Errors are kept as text and,
 * when they are to be shown, may end the work with EAbort. CloseReport releases the job before it
 * closes the engine.
 */
#include "bpl/print/VornCrystal.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>

#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "common/FileNames.h"

namespace {

// stat follows symbolic links, so a link to a regular file counts as a file, while a folder does
// not.
bool FileExists(const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string LowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The folder part of a location, with its separator, and the file name without extension.
void SplitLocation(const std::string& Location, std::string& Folder, std::string& Base) {
    const std::string path = NormalizeSeparators(Location);
    const auto slash = path.rfind('/');
    Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    Base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = Base.rfind('.');
    // A leading dot is not taken for an extension: "data/items.dbf" gives "data/" and "items", but
    // ".dbf" stays whole.
    if (dot != std::string::npos && dot > 0) Base.resize(dot);
}

// Whether path, with every symbolic link on its way followed, ends outside folder; false
// for a path that does not exist.
bool LeadsOutOf(const std::string& folder, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) return false;
    const std::filesystem::path base = std::filesystem::canonical(folder, ec);
    if (ec) return true;
    // Both paths are canonical here, so the relative one shows the answer by its first part:
    // /r/a/x against /r gives a/x and is inside, /s/x gives ../s/x and is outside.
    const std::filesystem::path rel = target.lexically_relative(base);
    return rel.empty() || rel == "." || *rel.begin() == "..";
}

} // namespace

TVornCrystal& VornCrystal() {
    static TVornCrystal crystal;
    return crystal;
}

TVornCrystal::~TVornCrystal() {
    try {
        FJob.reset();
        FEngineOpen = false;
    } catch (...) {
    }
}

TReportEngine* TVornCrystal::Engine() { return Links.Engine ? Links.Engine() : nullptr; }

// Returns when the user chooses to continue or errors are not shown, so callers still need their
// own failure path. A refusal, or having no one to ask, throws EAbort.
void TVornCrystal::ReportError(const std::string& Text) {
    FLastError = Text;
    if (Text.empty() || !ShowErrors) return;
    const std::string box = Text + "\r\nContinue anyway?";
    bool ok = false;
    if (Links.ContinueAnyway) ok = Links.ContinueAnyway(box);
    else if (PosGlobals) ok = PosGlobals->MessageYesNo(box, "Print Engine Error");
    if (!ok) throw EAbort();
}

bool TVornCrystal::OpenReport(const std::string& File) {
    FLastError.clear();
    if (!FileExists(File)) {
        if (PosGlobals) PosGlobals->MessageOk("File not found: " + File, "POS");
        return false;
    }
    // a template is a file of its folder: a link to elsewhere is not followed
    const std::string folder = std::filesystem::path(NormalizeSeparators(File)).parent_path().string();
    // A bare file name has no folder part, so it is checked against the current folder.
    if (LeadsOutOf(folder.empty() ? "." : folder, File)) {
        ReportError("The report template " + File + " leads out of the report folder; it is not used");
        return false;
    }
    TReportEngine* engine = Engine();
    if (!FEngineOpen) FEngineOpen = engine != nullptr;
    ClosePrintJob();
    if (!engine) {
        ReportError("The report engine is not available");
        return false;
    }
    std::string error;
    FJob = engine->OpenPrintJob(File, error);
    if (!FJob) ReportError(error.empty() ? "Cannot open " + File : error);
    return FJob != nullptr;
}

void TVornCrystal::SetTableLocations(const std::string& Folder) {
    if (!FJob) return;
    std::string folder = NormalizeSeparators(Folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    const int n = FJob->TableCount();
    for (int i = 0; i < n; ++i) {
        std::string at, base;
        SplitLocation(FJob->TableLocation(i), at, base);
        // Only the folder is replaced, ignoring case in the comparison: old/items.dbf with the
        // folder data/ becomes data/items.dbf.
        if (LowerText(at.substr(0, 256)) != LowerText(folder.substr(0, 256))) FJob->SetTableLocation(i, folder + base + ".dbf");
        // a table of the report folder that is a link to elsewhere is not read
        std::string file;
        // Split again because the location may just have been changed.
        SplitLocation(FJob->TableLocation(i), at, base);
        if (FindFileNoCase(folder, base + ".dbf", file) && LeadsOutOf(folder, file)) {
            ReportError("The report's table " + file + " leads out of the report folder; it is not read");
            // Reached when ReportError returns; the table is then pointed at a .missing subfolder
            // instead of the link.
            FJob->SetTableLocation(i, folder + ".missing/" + base + ".dbf");
        }
    }
}

std::string TVornCrystal::CleanFormulaText(const std::string& Value) {
    std::string text;
    for (size_t i = 0; i < Value.size(); ++i) {
        if (Value[i] == '\r' && i + 1 < Value.size() && Value[i + 1] == '\n') {
            // A line break becomes four visible characters, so neither the trimming nor the filter
            // below removes it. A lone CR or LF inside the text ends up as a blank.
            text += "\\r\\n";
            ++i;
        } else {
            text += Value[i];
        }
    }
    // Trimmed of blanks and control characters at both ends.
    auto low = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && low(text.back())) text.pop_back();
    size_t from = 0;
    while (from < text.size() && low(text[from])) ++from;
    text.erase(0, from);
    // Quotes are left out of this list, so a value cannot end the quoted literal that SetFormula
    // builds: Joe's becomes Joe s. Each byte of a non-ASCII character turns into its own blank.
    static const std::string allowed = " .-/\\[]=&*^!@#$%()_+{};:?";
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool ok = u < 0x80 && (std::isalnum(u) || allowed.find(c) != std::string::npos);
        if (!ok) c = ' ';
    }
    return text;
}

void TVornCrystal::SetFormula(const std::string& Name, const std::string& Value) {
    if (FJob) FJob->SetFormula(Name, "'" + CleanFormulaText(Value) + "'");
}

void TVornCrystal::PrintToPrinter(int Copies) {
    if (FJob) FJob->OutputToPrinter(Copies);
}

void TVornCrystal::PreviewInPanel(void* Panel) {
    if (FJob) FJob->OutputToWindow(Panel);
}

void TVornCrystal::StartJob() {
    if (!FJob) return;
    if (FJob->Start()) return;
    // Unlike ReportError, a failed start is shown without a choice and never throws EAbort from
    // here; the text stays in FLastError.
    FLastError = FJob->ErrorText();
    if (ShowErrors && PosGlobals) PosGlobals->MessageOk(FLastError, "Print Engine Error");
}

void TVornCrystal::ClosePrintJob() { FJob.reset(); }

void TVornCrystal::CloseReport() {
    ClosePrintJob();
    if (FEngineOpen)
        if (TReportEngine* engine = Engine()) engine->CloseEngine();
    FEngineOpen = false;
}
