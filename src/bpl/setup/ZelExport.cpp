#include "bpl/setup/ZelExport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "bpl/setup/ZelBiFiles.h"
#include "bpl/setup/ZelFtp.h"
#include "bpl/setup/ZelStoreList.h"
#include "bpl/shell/CliConfig.h"
#include "bpl/shell/ZelData.h"
#include "bpl/shell/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelIni.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/IniObjectStorage.h"

namespace fs = std::filesystem;
using zeldata::TrimText;

namespace {
constexpr TSettingId sidExportToSumma = 14, sidFtpUrl = 54, sidFtpLogin = 55, sidFtpPassword = 56,
                     sidUseCsvReports = 57, sidUpdHost = 61, sidUpdUser = 62, sidUpdPassword = 63,
                     sidUpdFolder = 65, sidPassiveFtp = 95, sidFtpFolder = 132;
const char* const kPathFields[6] = {"INI1", "DIAL2", "DIAL3", "DIAL4", "DIAL5", "DIAL6"};

std::string DataFolder() { return PosGlobals ? PosGlobals->DataPath() : std::string("./"); }
std::string Terminal(TSettingId Id) { return LIni ? TrimText(LIni->ReadStringSetting(Id)) : std::string(); }
std::string Shared(TSettingId Id) { return Ini ? TrimText(Ini->ReadStringSetting(Id)) : std::string(); }

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= Text.size()) {
        size_t end = Text.find('\n', start);
        if (end == std::string::npos) end = Text.size();
        std::string l = TrimText(Text.substr(start, end - start));
        if (!l.empty()) out.push_back(l);
        start = end + 1;
    }
    return out;
}

void Message(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

std::string NameOf(const std::string& Path) {
    const size_t at = Path.find_last_of("/\\");
    return at == std::string::npos ? Path : Path.substr(at + 1);
}
} // namespace

std::string MapStorePath(const std::string& Field, const std::string& Value) {
    const std::string v = TrimText(Value);
    auto invalid = [&] {
        return EPosError("Invalid path in field \"" + Field + "\": \"" + v + "\"");
    };
    if (!v.empty() && v[0] == '/') return v.back() == '/' ? v : v + "/";
    const bool drive = v.size() >= 3 && v[1] == ':' && v[2] == '\\';
    const bool share = v.rfind("\\\\", 0) == 0;
    if (!drive && !share) throw invalid();
    const TIniFile map(Config().FileName());
    std::string best, target;
    for (const auto& key : map.ReadSection("PathMap"))
        if (key.size() > best.size() && Lower(v).rfind(Lower(key), 0) == 0) {
            best = key;
            target = map.ReadString("PathMap", key, "");
        }
    if (best.empty() || target.empty() || target[0] != '/')
        throw EPosError("No [PathMap] entry of the client configuration maps field \"" + Field + "\": \"" + v + "\"");
    std::string rest = v.substr(best.size());
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.find("..") != std::string::npos) throw invalid();
    std::string path = target;
    if (path.back() != '/' && !rest.empty() && rest.front() != '/') path += '/';
    path += rest;
    return path.back() == '/' ? path : path + "/";
}

TExportJobs::TExportJobs() : FFtp(std::make_unique<TFtpClient>()) {}
TExportJobs::~TExportJobs() = default;

void TExportJobs::Log(const std::string& Text, bool AppendToLine) {
    if (OnLog) OnLog(Text, AppendToLine);
}

std::string TExportJobs::HistoryFolder() { return DataFolder() + "ftphist/"; }

std::string TExportJobs::LocalPath(const std::string& File) const {
    return !File.empty() && File[0] == '/' ? File : ResolveFileName(DataFolder(), File);
}

// ------------------------------------------------------------------ ftp steps

void TExportJobs::Connect(const std::string& Host, const std::string& User, const std::string& Password) {
    FFtp->Passive = Ini && Ini->ReadBoolSetting(sidPassiveFtp);
    Log("Connecting to ftp host " + Host);
    FFtp->Connect(Host, User, Password);
}

void TExportJobs::Disconnect() {
    Log("Disconnecting");
    FFtp->Disconnect();
}

void TExportJobs::ChangeFtpFolder(const std::string& Folder) {
    Log("Changing directory to " + Folder);
    bool found = false;
    for (const auto& n : FFtp->List()) found = found || n == Folder;
    if (!found) FFtp->MakeFolder(Folder);
    FFtp->ChangeFolder(Folder);
}

void TExportJobs::UploadFile(const std::string& File, const std::string& RemoteName) {
    const std::string local = LocalPath(File);
    Log("Uploading file " + RemoteName);
    if (!KeepHistory) {
        if (!fs::exists(local)) {
            Log("File does not exist");
            return;
        }
        if (fs::file_size(local) > 0) {
            FFtp->Put(local, RemoteName, Append);
            TDM::BugTrack("tVidevORSender sent file: " + File);
        }
        Log("  Done");
        return;
    }
    // A batch a failed send left goes first, then what was appended since.
    for (int round = 0; round < 2; ++round) {
        const TBiBatch batch = BiTakeBatch(local);
        if (batch.Path.empty()) {
            if (round == 0) Log("File does not exist");
            return;
        }
        if (batch.Fresh) {
            fs::create_directories(HistoryFolder());
            const std::string stamp = FormatDateTime("yy-mm-dd hh-nn-ss ", TClock::Now());
            fs::copy_file(batch.Path, HistoryFolder() + stamp + RemoteName, fs::copy_options::overwrite_existing);
        }
        if (fs::file_size(batch.Path) > 0) {
            FFtp->Put(batch.Path, RemoteName, Append);
            TDM::BugTrack("tVidevORSender sent file: " + File);
        }
        fs::remove(batch.Path);
        if (batch.Fresh) break;
    }
    Log("  Done");
}

void TExportJobs::UploadFileByName(const std::string& File) { UploadFile(File, NameOf(File)); }

void TExportJobs::DownloadFile(const std::string& Name) {
    const std::string local = ResolveFileName(DataFolder(), Name);
    Log("Downloading file " + Name);
    const std::string tmpDir = fs::temp_directory_path().string();
    std::string pattern = tmpDir + "/zelXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) throw EPosError("Could not make a temporary file");
    ::close(fd);
    const std::string temp(buf.data());
    try {
        TDM::BugTrack("Downloading file: " + Name);
        FFtp->Get(Name, temp);
        if (fs::exists(local)) fs::rename(local, fs::path(local).replace_extension(".bak"));
        fs::copy_file(temp, local, fs::copy_options::overwrite_existing);
    } catch (...) {
        fs::remove(temp);
        throw;
    }
    fs::remove(temp);
    Log("  Done");
}

// ------------------------------------------------------------------ jobs

TExportJobs::TEnd TExportJobs::SendZReport() {
    if (Terminal(sidFtpUrl).empty()) return TEnd::CloseNow;
    TDM::BugTrack("VidevOR: ftp upload");
    try {
        UploadZFiles();
        return TEnd::CloseLater;
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("VidevOR error: ") + e.what());
        Message(std::string("VidevOR sending error: ") + e.what(), "VidevOR");
        return TEnd::Stay;
    }
}

void TExportJobs::UploadZFiles() {
    try {
        Connect(Terminal(sidFtpUrl), Terminal(sidFtpLogin), LIni ? LIni->ReadStringSetting(sidFtpPassword) : "");
        if (const std::string folder = Terminal(sidFtpFolder); !folder.empty()) ChangeFtpFolder(folder);
        if (LIni && LIni->ReadBoolSetting(sidExportToSumma)) {
            UploadFileByName(kBiTransactionFile);
            UploadFileByName(kBiDetailsFile);
            UploadFileByName(kBiPaymentsFile);
        }
        if (LIni && LIni->ReadBoolSetting(sidUseCsvReports))
            UploadFile("sales.ecr", "sales.csv");
        else
            UploadFileByName("sales.ecr");
        Disconnect();
    } catch (...) {
        FFtp->Disconnect();
        throw;
    }
}

TExportJobs::TEnd TExportJobs::ResendDaysData() {
    std::vector<std::string> files;
    if (!OnChooseFiles || !OnChooseFiles(files)) return TEnd::Stay;
    if (Terminal(sidFtpUrl).empty()) return TEnd::CloseNow;
    const bool keep = KeepHistory, append = Append;
    KeepHistory = Append = false;
    try {
        Connect(Terminal(sidFtpUrl), Terminal(sidFtpLogin), LIni ? LIni->ReadStringSetting(sidFtpPassword) : "");
        if (const std::string folder = Terminal(sidFtpFolder); !folder.empty()) ChangeFtpFolder(folder);
        for (const auto& f : files) {
            const std::string name = NameOf(f);
            UploadFile(f, name.substr(name.rfind(' ') == std::string::npos ? 0 : name.rfind(' ') + 1));
        }
        Disconnect();
        KeepHistory = keep, Append = append;
        return TEnd::CloseLater;
    } catch (const std::exception& e) {
        FFtp->Disconnect();
        KeepHistory = keep, Append = append;
        Message(std::string("VidevOR sending error: ") + e.what(), "VidevOR");
        return TEnd::Stay;
    }
}

void TExportJobs::ForEachStorePath(TStorePathData Data, const std::function<void(const TStorePathData&)>& Callback) {
    const std::string store = TrimText(LIni ? LIni->GetStoreNumber() : std::string("100"));
    const auto list = ReadStoreList();
    const TStoreListRecord* row = nullptr;
    for (const auto& r : list)
        if (TrimText(r.StoreNum) == store) row = &r;
    if (!row) throw EPosError("Locate store num");
    // Every path is checked before the first one gets anything.
    std::vector<std::pair<int, std::string>> paths;
    for (int i = 0; i < 6; ++i)
        if (!TrimText(row->Paths[i]).empty()) paths.emplace_back(i, MapStorePath(kPathFields[i], row->Paths[i]));
    for (const auto& [i, path] : paths) {
        fs::create_directories(path);
        Data.Path = path;
        Data.Index = i;
        Callback(Data);
    }
}

void TExportJobs::CopyFileToPath(const TStorePathData& Data) {
    fs::copy_file(LocalPath(Data.FileName), Data.Path + NameOf(Data.FileName), fs::copy_options::overwrite_existing);
}

void TExportJobs::CopyToStorePaths(const std::string& File) {
    Log("Copying to local paths file: " + File);
    TStorePathData d;
    d.FileName = File;
    ForEachStorePath(d, [this](const TStorePathData& p) {
        Log("  " + p.Path);
        CopyFileToPath(p);
    });
}

void TExportJobs::OnlineUpdate() {
    try {
        const auto sent = Lines(Config().OnlineUpdate.SentFiles);
        const auto received = Lines(Config().OnlineUpdate.ReceivedFiles);
        for (const auto& f : sent) CopyToStorePaths(f);
        const std::string host = Shared(sidUpdHost);
        if (host.empty()) {
            Log("Ftp host not configured. Update complete.");
            return;
        }
        std::string password = Ini ? Ini->ReadStringSetting(sidUpdPassword) : "";
        // The store's copy is per terminal: a terminal without one asks once and keeps it.
        if (password.empty()) {
            if (!OnAskPassword || !OnAskPassword(password)) return;
            if (Ini) Ini->WriteStringSetting(sidUpdPassword, password);
        }
        const bool keep = KeepHistory, append = Append;
        KeepHistory = Append = false;
        try {
            Connect(host, Shared(sidUpdUser), password);
            if (const std::string folder = Shared(sidUpdFolder); !folder.empty()) ChangeFtpFolder(folder);
            for (const auto& f : sent) UploadFileByName(f);
            for (const auto& f : received) DownloadFile(f);
        } catch (...) {
            KeepHistory = keep, Append = append;
            Disconnect();
            throw;
        }
        KeepHistory = keep, Append = append;
        Disconnect();
    } catch (const std::exception& e) {
        ReportError(std::string("Update error: ") + e.what());
    }
}

void TExportJobs::ReportError(const std::string& Text) {
    Log("");
    Log("Operation cancelled because of an error");
    TDM::BugTrack(Text);
    Message(Text, "Export");
}

std::string TExportJobs::JournalFileName(const std::string& Suffix) {
    const std::string folder = DataFolder() + "Journals/";
    fs::create_directories(folder);
    const TDateTime day(TClock::Now().Value - 5.0 / 24.0);
    const std::string id = Ini ? TrimText(Ini->ReadString("Store", "ID", "")) : std::string();
    if (id.find_first_of("/\\") != std::string::npos) throw EPosError("Invalid Store:ID \"" + id + "\"");
    return folder + "s" + FormatDateTime("ddmmyy", day) + "_" + Suffix + "." + id;
}
