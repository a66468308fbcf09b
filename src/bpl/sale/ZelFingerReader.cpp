#include "bpl/sale/ZelFingerReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void TSimulatedFingerReader::Touch(const std::string& Finger) {
    // Before a successful StartCapture there is no callback, and the touch is dropped.
    if (FOnSample) FOnSample(Finger);
}

bool TSimulatedFingerReader::StartCapture(TSampleEvent OnSample, std::string& Error) {
    if (FailStart) {
        Error = "No fingerprint reader";
        return false;
    }
    FOnSample = std::move(OnSample);
    return true;
}

int TSimulatedFingerReader::ExtractFeatures(const std::string& Sample, std::string& Features) {
    // On a set error Features is left as it was; otherwise the sample itself serves as the
    // features.
    if (ExtractError != 0) return ExtractError;
    Features = Sample;
    return 0;
}

bool TSimulatedFingerReader::LoadTemplate(const std::string& Bytes) {
    FTemplate = Bytes;
    return !Bytes.empty();
}

namespace {

class TNoFingerReader : public TFingerReader {
public:
    bool StartCapture(TSampleEvent, std::string& Error) override {
        Error = "No fingerprint reader library on this terminal";
        return false;
    }
    void StopCapture() override {}
    int ExtractFeatures(const std::string&, std::string&) override { return -1; }
    bool LoadTemplate(const std::string&) override { return false; }
    bool Verify(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<TFingerReader> MakeFingerReader() { return std::make_unique<TNoFingerReader>(); }

TFingerReaderFactory& FingerReaderFactory() {
    static TFingerReaderFactory factory;
    return factory;
}

std::string FingerPrintFolder(const std::string& ProgramDir) {
    const fs::path dir = fs::path(ProgramDir) / "FingerPrints";
    std::error_code ec;
    // Owner-only rights are set just when the folder is created here; an existing folder keeps its
    // own. Errors land in ec, and the path is returned regardless.
    if (!fs::exists(dir, ec) && fs::create_directories(dir, ec))
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return dir.string();
}

TFingerMatch IdentifyFinger(TFingerReader& Reader, const std::string& Features, const std::string& Folder) {
    TFingerMatch m;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The ending is matched in lower case only, and a file named just ".fpt" is passed over.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fpt") == 0) names.push_back(name);
    }
    // The directory's own order is not stable; byte order makes the first match repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(fs::path(Folder) / name, std::ios::binary);
        std::ostringstream bytes;
        if (in) bytes << in.rdbuf();
        if (!in || in.bad() || !Reader.LoadTemplate(bytes.str())) {
            // One unreadable template ends the search, so later files are not tried.
            m.Result = TFingerMatch::Unreadable;
            return m;
        }
        if (Reader.Verify(Features)) {
            m.Result = TFingerMatch::Found;
            // The code ends at the first dot: "12.left.fpt" gives "12".
            m.Code = name.substr(0, name.find('.'));
            return m;
        }
    }
    return m;
}
