/*
 * Captures fingers, keeps each clerk's print in a .fpt file named after the clerk's code, and
 * finds the code that belongs to a finger. A sample from a TFingerReader goes through
 * ExtractFeatures, and IdentifyFinger then tries the result against the files one by one. Removals
 * are noted in FPGONE.TXT in the data folder; DropRemovedTemplates compares those times with the
 * local files and deletes the outdated ones before a capture or a search. The libfprint reader
 * hands its events on through MainThread::Post, guarded by a shared flag that StopCapture clears.
 */
#include "bpl/clerks/ZelFingerReader.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>

#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "platform/FprintIdentifier.h"

namespace fs = std::filesystem;

// While an enrolment is running a touch counts as one of its stages and gives no sample. The last
// touch first reports its stage, then ends the enrolment with Finger as the print.
void TSimulatedFingerReader::Touch(const std::string& Finger) {
    if (FOnEnrolled) {
        const int done = ++FTouched;
        if (FOnStage) FOnStage(done, EnrolTouches, "");
        if (done < EnrolTouches) return;
        // The handler is moved to a local and called last, so it may start a new capture or
        // enrolment without this method disturbing it afterwards.
        auto finished = std::move(FOnEnrolled);
        StopCapture();
        finished(Finger, "");
        return;
    }
    if (FOnSample) FOnSample(Finger);
}

bool TSimulatedFingerReader::StartEnrol(TStageEvent OnStage, TEnrolledEvent OnDone, std::string& Error) {
    if (FailStart) {
        Error = "No fingerprint reader";
        return false;
    }
    // Comes before the new handlers are stored, so that it ends what ran before and not the
    // enrolment being set up.
    StopCapture();
    FTouched = 0;
    FOnStage = std::move(OnStage);
    FOnEnrolled = std::move(OnDone);
    return true;
}

bool TSimulatedFingerReader::StartCapture(TSampleEvent OnSample, std::string& Error) {
    if (FailStart) {
        Error = "No fingerprint reader";
        return false;
    }
    FOnSample = std::move(OnSample);
    return true;
}

// The simulated sample serves as its own features. A nonzero ExtractError is returned as it is,
// and Features is left unchanged.
int TSimulatedFingerReader::ExtractFeatures(const std::string& Sample, std::string& Features) {
    if (ExtractError != 0) return ExtractError;
    Features = Sample;
    return 0;
}

bool TSimulatedFingerReader::LoadTemplate(const std::string& Bytes) {
    FTemplate = Bytes;
    return !Bytes.empty();
}

namespace {

// A folder that cannot be read gives an empty list. The ending is compared in lower case, and a
// file named just ".fpt" is left out because it holds no code.
std::vector<std::string> TemplateNames(const std::string& Folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fpt") == 0) names.push_back(name);
    }
    // The directory's own order is not stable; byte order makes the first match repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// An empty file counts as read; judging the bytes is left to LoadTemplate.
bool ReadTemplate(const std::string& Folder, const std::string& Name, std::string& Bytes) {
    std::ifstream in(fs::path(Folder) / Name, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    Bytes = bytes.str();
    return in && !in.bad();
}

// libfprint captures and matches in one call, against all enrolled prints at once. A
// sample is therefore the matched template's own bytes, which IdentifyFinger then finds
// again file by file; a finger that matched nothing is a sample no template equals.
class TLibFprintReader : public TFingerReader {
public:
    explicit TLibFprintReader(std::string Folder) : FFolder(std::move(Folder)) {}
    // The class is named because virtual dispatch does not reach further derived classes from a
    // destructor. Stopping here clears the flag, so events still waiting do not call a handler.
    ~TLibFprintReader() override { TLibFprintReader::StopCapture(); }

    bool StartCapture(TSampleEvent OnSample, std::string& Error) override {
        StopCapture();
        // Done before the gallery is built, so that a removed clerk's print is not enrolled for
        // matching.
        if (PosGlobals) DropRemovedTemplates(FFolder, PosGlobals->DataPath());
        std::vector<std::string> gallery;
        for (const std::string& name : TemplateNames(FFolder)) {
            std::string bytes;
            if (ReadTemplate(FFolder, name, bytes)) gallery.push_back(std::move(bytes));
        }
        // The callbacks own a share of the flag and not a pointer to the reader, so they can still
        // test it after the reader is gone. It is tested when the posted call runs, which also
        // stops events queued before StopCapture.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        // The result names a print by its index, so the callback keeps its own copy of the list in
        // the same order; gallery itself ends with this method.
        auto prints = std::make_shared<const std::vector<std::string>>(gallery);
        const bool started = FIdentifier.Start(gallery, [alive, prints, OnSample](const TFprintResult& r) {
            // A retry carries its code plus 1, so that code 0 does not reach ExtractFeatures as 0,
            // its value for success: code 2 becomes 3. Any other kind of result becomes -1.
            std::string sample;
            if (r.Kind == TFprintResult::Match) sample = (*prints)[static_cast<size_t>(r.Index)];
            else if (r.Kind == TFprintResult::NoMatch) sample = kNoMatch;
            else sample = kRetry + std::to_string(r.Kind == TFprintResult::Retry ? r.RetryCode + 1 : -1);
            // A form closed meanwhile gets nothing.
            MainThread::Post([alive, OnSample, sample] {
                if (*alive) OnSample(sample);
            });
        }, Error);
        if (started) FAlive = alive;
        return started;
    }
    void StopCapture() override {
        // The flag goes down before the identifier is stopped, so an event arriving during the
        // stop is dropped as well.
        if (FAlive) *FAlive = false;
        FAlive.reset();
        FIdentifier.Stop();
    }
    int ExtractFeatures(const std::string& Sample, std::string& Features) override {
        // Turns a retry sample back into its number as the error. The no-match marker passes as
        // ordinary features and then equals no template.
        if (Sample.rfind(kRetry, 0) == 0) return std::stoi(Sample.substr(kRetry.size()));
        Features = Sample;
        return 0;
    }
    bool LoadTemplate(const std::string& Bytes) override {
        FTemplate = Bytes;
        return TFprintIdentifier::IsPrint(Bytes);
    }
    // Plain equality is enough because the sample already is the matched file's bytes. An empty
    // template matches nothing.
    bool Verify(const std::string& Features) override { return !FTemplate.empty() && Features == FTemplate; }
    bool StartEnrol(TStageEvent OnStage, TEnrolledEvent OnDone, std::string& Error) override {
        StopCapture();
        // Both handlers share this one flag, so StopCapture silences the stages and the final
        // result together.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        const bool started = FIdentifier.Enrol(
            [alive, OnStage](int Done, int Of, const std::string& Retry) {
                MainThread::Post([alive, OnStage, Done, Of, Retry] {
                    if (*alive && OnStage) OnStage(Done, Of, Retry);
                });
            },
            [alive, OnDone](const std::string& Print, const std::string& Failure) {
                MainThread::Post([alive, OnDone, Print, Failure] {
                    if (*alive && OnDone) OnDone(Print, Failure);
                });
            },
            Error);
        if (started) FAlive = alive;
        return started;
    }

private:
    // Neither marker is a print libfprint could have written.
    inline static const std::string kNoMatch = std::string("\x01no match", 9);
    // The length counts the leading control byte: 1 and the 6 characters of "retry ".
    // ExtractFeatures reads the number from right behind them.
    inline static const std::string kRetry = std::string("\x01retry ", 7);
    std::string FFolder;
    std::string FTemplate;
    std::shared_ptr<std::atomic<bool>> FAlive;
    TFprintIdentifier FIdentifier;
};

}  // namespace

std::unique_ptr<TFingerReader> MakeFingerReader() {
    return std::make_unique<TLibFprintReader>(FingerPrintFolder(TerminalDir()));
}

// One factory for the whole program, created empty on the first call; callers get a reference and
// can replace it.
TFingerReaderFactory& FingerReaderFactory() {
    static TFingerReaderFactory factory;
    return factory;
}

// Owner-only permissions are set just when the folder is created here; an existing one keeps its
// own. The path is returned even when creating it fails.
std::string FingerPrintFolder(const std::string& ProgramDir) {
    const fs::path dir = fs::path(ProgramDir) / "FingerPrints";
    std::error_code ec;
    if (!fs::exists(dir, ec) && fs::create_directories(dir, ec))
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return dir.string();
}

namespace {

// The code names the file, and the log-on reads the name up to its first dot.
bool CodeNamesAFile(const std::string& Code) {
    // A dot would cut the name short: "1.2.fpt" would be read back as code "1". A slash would lead
    // into another folder.
    return !Code.empty() && Code.front() != ' ' && Code.back() != ' ' &&
           std::none_of(Code.begin(), Code.end(), [](char c) {
               return c == '/' || c == '\\' || c == '.' || static_cast<unsigned char>(c) < 32;
           });
}

} // namespace

namespace {

constexpr const char* kGoneFile = "FPGONE.TXT";

// Uses the real-time clock, in nanoseconds since 1970, because DropRemovedTemplates compares the
// value with file modification times.
int64_t NowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// Appends one line, the code, a tab and the time. Earlier lines stay, so a code may occur several
// times.
void NoteFingerRemoved(const std::string& DataFolder, const std::string& Code) {
    if (DataFolder.empty() || !CodeNamesAFile(Code)) return;
    std::ofstream out(fs::path(DataFolder) / kGoneFile, std::ios::binary | std::ios::app);
    out << Code << '\t' << NowNs() << "\r\n";
    // Flushed before the test, because a write error may not show while the text is still
    // buffered.
    out.flush();
    if (!out && PosGlobals) PosGlobals->BugTrack("The removal of clerk " + Code + "'s fingerprint could not be noted for the other terminals");
}

void DropRemovedTemplates(const std::string& Folder, const std::string& DataFolder) {
    if (DataFolder.empty()) return;
    std::string gone;
    if (!FindFileNoCase(DataFolder, kGoneFile, gone)) return;
    std::ifstream in(gone, std::ios::binary);
    std::map<std::string, int64_t> latest;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const int64_t at = std::atoll(line.c_str() + tab + 1);
        // A code seen for the first time starts at 0, and the maximum then keeps its latest
        // removal, whatever the order of the lines. The number parse stops at the carriage return.
        int64_t& was = latest[line.substr(0, tab)];
        was = std::max(was, at);
    }
    for (const auto& [code, at] : latest) {
        // The code becomes part of a path that is deleted, so it is checked again here and not
        // taken from the file as it stands.
        if (!CodeNamesAFile(code)) continue;
        const fs::path file = fs::path(Folder) / (code + ".fpt");
        struct stat st{};
        // Removal lines stay in the note, so on later runs the template is usually gone already;
        // that is passed over without a log line.
        if (::stat(file.c_str(), &st) != 0) continue;
        const int64_t written = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // Removed at time 100, a template written at 90 or at 100 is deleted and one written at
        // 110 stays.
        if (written > at) continue;   // enrolled again after the clerk was removed
        std::error_code ec;
        fs::remove(file, ec);
        if (PosGlobals)
            PosGlobals->BugTrack("Fingerprint template " + file.string() + (ec ? " of a removed clerk cannot be removed: " + ec.message()
                                                                             : " of a removed clerk is removed"));
    }
}

// A template that does not exist counts as removed, since remove reports no error for it. Error is
// set just when the result is false.
bool RemoveFingerTemplate(const std::string& Folder, const std::string& Code, std::string& Error) {
    if (!CodeNamesAFile(Code)) return true;   // such a code never had a file
    std::error_code ec;
    fs::remove(fs::path(Folder) / (Code + ".fpt"), ec);
    if (ec) Error = "The fingerprint of this clerk could not be removed: " + ec.message();
    return !ec;
}

// The print is written to a temporary file and then renamed, so a reader of the folder finds the
// old template or the whole new one, not half of one.
bool SaveFingerTemplate(const std::string& Folder, const std::string& Code, const std::string& Bytes, std::string& Error) {
    if (!CodeNamesAFile(Code)) {
        Error = "This clerk's code cannot name a fingerprint file";
        return false;
    }
    if (Bytes.empty()) {
        Error = "No fingerprint to save";
        return false;
    }
    const fs::path target = fs::path(Folder) / (Code + ".fpt");
    // The process number keeps two running programs apart, and the .tmp ending makes TemplateNames
    // pass over the file. It lies in the same folder because a rename does not work across file
    // systems.
    const fs::path temporary = fs::path(Folder) / (".enrol-" + std::to_string(::getpid()) + ".tmp");
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            Error = "The fingerprint could not be written";
            return false;
        }
    }
    std::error_code ec;
    // Set while the file still has its temporary name; the rename carries the permissions over.
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        Error = "The fingerprint could not be written";
        return false;
    }
    return true;
}

// The files are tried in byte order of their names and the first match ends the search, so if two
// clerks have the same print, the lower name wins each time.
TFingerMatch IdentifyFinger(TFingerReader& Reader, const std::string& Features, const std::string& Folder) {
    TFingerMatch m;
    // Repeated here because a clerk may have been removed since the capture began.
    if (PosGlobals) DropRemovedTemplates(Folder, PosGlobals->DataPath());
    for (const std::string& name : TemplateNames(Folder)) {
        std::string bytes;
        if (!ReadTemplate(Folder, name, bytes) || !Reader.LoadTemplate(bytes)) {
            // an old or damaged file costs its own clerk only
            m.Skipped.push_back(name);
            if (PosGlobals)
                PosGlobals->BugTrack("Fingerprint template " + (fs::path(Folder) / name).string() +
                                     " cannot be read; it is skipped");
            continue;
        }
        if (Reader.Verify(Features)) {
            m.Result = TFingerMatch::Found;
            // "0042.fpt" gives "0042". SaveFingerTemplate refuses codes with a dot, so the part
            // before the first dot is the whole code.
            m.Code = name.substr(0, name.find('.'));
            return m;
        }
    }
    // No match: Result keeps its initial value, and Skipped still names the files that could not
    // be tried.
    return m;
}
