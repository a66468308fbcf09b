/*
 * Carries the store's files outwards: sales and business-intelligence files to an ftp host, update
 * files to the store's paths and a second host, changed items to other terminals. One ftp client
 * is shared by the ftp jobs, which connect, enter a folder, transfer and disconnect in that order.
 * KeepHistory and Append decide how an upload treats its file, and jobs that store plainly switch
 * both off for their duration. Store paths are mapped to local directories before the first copy.
 * Item sending works on a snapshot of the item table and resets the update flags after delivery.
 */
#include "bpl/setup/ZelExport.h"
#include "bpl/shell/FailureText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bpl/setup/ZelBiFiles.h"
#include "bpl/setup/ZelFtp.h"
#include "bpl/setup/ZelStoreList.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/IniObjectStorage.h"
#include "dbf/DbfTable.h"

namespace fs = std::filesystem;
using zeldata::TrimText;

namespace {
constexpr TSettingId sidExportToSumma = 14, sidFtpUrl = 54, sidFtpLogin = 55, sidFtpPassword = 56,
                     sidUseCsvReports = 57, sidUpdHost = 61, sidUpdUser = 62, sidUpdPassword = 63,
                     sidUpdFolder = 65, sidBiStoreIdSetting = 71, sidPassiveFtp = 95, sidFtpFolder = 132;
// Runs parallel to the Paths of a store list record: ForEachStorePath uses one index for both, so
// a changed order would put the wrong field name into path errors.
const char* const kPathFields[6] = {"INI1", "DIAL2", "DIAL3", "DIAL4", "DIAL5", "DIAL6"};

// Callers append names such as "ftphist/" directly, so the result has to end in a slash, as the
// fallback does.
std::string DataFolder() { return PosGlobals ? PosGlobals->DataPath() : std::string("./"); }
// Reads from LIni, while Shared below reads from Ini. A missing settings object gives the same
// empty text as an unset value, which the jobs take as "not configured".
std::string Terminal(TSettingId Id) { return LIni ? TrimText(LIni->ReadStringSetting(Id)) : std::string(); }
std::string Shared(TSettingId Id) { return Ini ? TrimText(Ini->ReadStringSetting(Id)) : std::string(); }

// Changes A to Z and leaves other bytes alone, so the length stays the same. MapStorePath depends
// on that when it cuts the original text by the length of a key matched in lower case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The trimmed, non-empty lines of a text. For "a\n\nb" the starts are 0, 2 and 3, giving "a",
// nothing and "b"; the last line has no line feed, so its end becomes 4 and the next start 5 ends
// the loop.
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

// Cuts after the last slash or backslash, as names may come in either style. A path ending in a
// separator gives an empty name.
std::string NameOf(const std::string& Path) {
    const size_t at = Path.find_last_of("/\\");
    return at == std::string::npos ? Path : Path.substr(at + 1);
}
} // namespace

// Turns a path field into a local directory that ends in "/", so callers can append a file name
// directly. With the entry "S:\" mapped to "/mnt/s", the value "S:\Store\Data" leaves "Store\Data"
// and becomes "/mnt/s/Store/Data/". An empty value is refused as invalid, so ForEachStorePath
// leaves empty fields out first.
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
    // The longest matching key wins whatever the order of the entries, so "S:\pos\" goes before
    // "S:\". Of two matching keys of equal length the first stays, and an empty key is passed
    // over.
    for (const auto& key : map.ReadSection("PathMap"))
        if (key.size() > best.size() && Lower(v).rfind(Lower(key), 0) == 0) {
            best = key;
            target = map.ReadString("PathMap", key, "");
        }
    // A relative target is refused like a missing entry, because it would depend on the directory
    // the program was started in.
    if (best.empty() || target.empty() || target[0] != '/')
        throw EPosError("No [PathMap] entry of the client configuration maps field \"" + Field + "\": \"" + v + "\"");
    std::string rest = v.substr(best.size());
    for (char& c : rest)
        if (c == '\\') c = '/';
    // Parent steps would lead out of the mapped folder. The test is on the two characters, so a
    // name such as "a..b" is refused as well.
    if (rest.find("..") != std::string::npos) throw invalid();
    std::string path = target;
    // The slash between target and rest is added when neither brings one. With an empty rest, the
    // return line adds the closing slash instead.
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
    // Both options are set before each connect, so a changed setting counts from the next
    // connection on.
    FFtp->Passive = Ini && Ini->ReadBoolSetting(sidPassiveFtp);
    // TLS is required unless the setting says otherwise: a missing key and a missing Ini both give
    // true.
    FFtp->RequireTls = !Ini || Ini->ReadBool(kFtpTlsSection, kFtpTlsKey, true);
    Log("Connecting to ftp host " + Host);
    try {
        FFtp->Connect(Host, User, Password);
    } catch (const EPosError&) {
        // A refusal of TLS while TLS is required gets the longer explanation; other failures go on
        // unchanged.
        if (!FFtp->RequireTls || !FFtp->TlsRefused()) throw;
        // said where the manager looks, with the way out
        const std::string text = "The ftp server " + Host +
                                 " does not offer TLS, so nothing was sent. To send to it without encryption, untick "
                                 "\"FTP requires TLS\" on the Online Update tab (Setup, Store Options, General).";
        Log(text);
        throw EPosError(text);
    }
    if (!FFtp->Encrypted()) Log("Warning: the ftp login to " + Host + " was not encrypted (FTP requires TLS is off)");
}

void TExportJobs::Disconnect() {
    Log("Disconnecting");
    FFtp->Disconnect();
}

// Makes the folder when the current directory's list does not show it, then enters it. The
// comparison is exact, so another letter case counts as a different folder.
void TExportJobs::ChangeFtpFolder(const std::string& Folder) {
    Log("Changing directory to " + Folder);
    bool found = false;
    for (const auto& n : FFtp->List()) found = found || n == Folder;
    if (!found) FFtp->MakeFolder(Folder);
    FFtp->ChangeFolder(Folder);
}

// Has two ways of sending. Without KeepHistory the file is sent as it stands and remains in place.
// With it, BiTakeBatch hands over a batch, which is copied to the history, sent and then deleted.
// A missing file is logged and is no error, and an empty one is not transferred.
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
        // The history copy is made before the transfer, so it exists even when the send fails. A
        // batch left over from an earlier try was copied then and is not copied again.
        if (batch.Fresh) {
            fs::create_directories(HistoryFolder());
            // The stamp ends in a blank, and ResendDaysData relies on it: it takes what follows
            // the last blank as the remote name.
            const std::string stamp = FormatDateTime("yy-mm-dd hh-nn-ss ", TClock::Now());
            fs::copy_file(batch.Path, HistoryFolder() + stamp + RemoteName, fs::copy_options::overwrite_existing);
        }
        if (fs::file_size(batch.Path) > 0) {
            SendBatch(batch.Path, RemoteName);
            TDM::BugTrack("tVidevORSender sent file: " + File);
        }
        // Reached when the send went through or the batch was empty. An exception from SendBatch
        // leaves the batch and its note for the next try. Without Append there is no note, and
        // removing a missing file is no error.
        fs::remove(batch.Path);
        fs::remove(batch.Path + ".at");
        if (batch.Fresh) break;
    }
    Log("  Done");
}

// Appending, the remote file's size before the batch's first try is noted beside the batch
// ("<batch>.at", synced): a later try sends only the bytes the server does not hold yet, so
// an upload cut by a dropped connection never leaves a row twice on the server.
void TExportJobs::SendBatch(const std::string& Path, const std::string& RemoteName) {
    if (!Append) return FFtp->Put(Path, RemoteName, false);
    const std::string note = Path + ".at";
    const long long size = static_cast<long long>(fs::file_size(Path));
    // A negative size from the server counts as 0, so the first append to a file it lacks starts
    // from nothing.
    const long long remote = std::max(FFtp->Size(RemoteName), 0LL);
    long long start = -1;
    // A failed number extraction can set the variable to 0, which would pass for a real size, so
    // -1 is put back to mean "no usable note".
    if (std::ifstream in(note); !(in >> start)) start = -1;
    long long from = 0;
    // With 1000 noted, a batch of 500 bytes and 1200 on the server, 200 bytes have arrived and the
    // send goes on from byte 200. At 1500 nothing is left to send. Below 1000 or above 1500 the
    // remote file cannot be explained by this batch, so a new note is written and the whole batch
    // goes.
    if (start >= 0 && remote >= start && remote - start <= size) {
        from = remote - start;
        if (from > 0) Log("  " + std::to_string(from) + " bytes of " + std::to_string(size) + " were sent before", true);
    } else {
        if (start >= 0)
            TDM::BugTrack("tVidevORSender: " + RemoteName + " changed on the server since the last try; the whole batch is sent");
        const std::string text = std::to_string(remote);
        // The note must be on disk before the first byte leaves. Otherwise a crash during the
        // upload would leave part of the batch on the server with no way to tell how much.
        const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                        ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok)
            ThrowTold<EPosError>("The note of what was sent could not be written: nothing more was sent. The details "
                                 "are in the log.",
                                 "Could not write \"" + note + "\": " + std::strerror(errno));
    }
    if (from < size) FFtp->Put(Path, RemoteName, true, from);
}

void TExportJobs::UploadFileByName(const std::string& File) { UploadFile(File, NameOf(File)); }

void TExportJobs::DownloadFile(const std::string& Name) {
    const std::string local = ResolveFileName(DataFolder(), Name);
    Log("Downloading file " + Name);
    // The transfer goes to a temporary file first, so a broken download leaves the present local
    // file untouched.
    std::string temp = (fs::temp_directory_path() / "zelXXXXXX").string();
    // mkstemp replaces the X's in the string and creates the file. The descriptor is not needed,
    // since Get works with the name.
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw EPosError("Could not make a temporary file");
    ::close(fd);
    try {
        TDM::BugTrack("Downloading file: " + Name);
        FFtp->Get(Name, temp);
        // The present file is kept under the extension ".bak", taking the place of an earlier one:
        // "plu.dbf" becomes "plu.bak".
        if (fs::exists(local)) fs::rename(local, fs::path(local).replace_extension(".bak"));
        // Copied rather than renamed, because the temporary folder may be on another file system,
        // which a rename cannot cross.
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
    // Without an ftp address there is nothing to do and no message appears. Below, success ends as
    // CloseLater, and a failure is logged, shown and ends as Stay.
    if (Terminal(sidFtpUrl).empty()) return TEnd::CloseNow;
    TDM::BugTrack("VidevOR: ftp upload");
    try {
        UploadZFiles();
        return TEnd::CloseLater;
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("VidevOR error: ") + e.what());
        Message("VidevOR sending error: " + FailureReason(e, "VidevOR error"), "VidevOR");
        return TEnd::Stay;
    }
}

// The flags of page 0 off for a job that stores plainly; back when the job ends.
struct TExportJobs::TPlainSends {
    TExportJobs& J;
    // J has to be declared before these two, as members are initialised in order of declaration.
    // They take the old flags before the constructor's body clears them, and the destructor puts
    // them back on an exception too.
    const bool Keep = J.KeepHistory, Appending = J.Append;
    explicit TPlainSends(TExportJobs& j) : J(j) { J.KeepHistory = J.Append = false; }
    ~TPlainSends() { J.KeepHistory = Keep, J.Append = Appending; }
};

void TExportJobs::ConnectZHost() {
    // The password is passed untrimmed, unlike address and login, since blanks may belong to it.
    Connect(Terminal(sidFtpUrl), Terminal(sidFtpLogin), LIni ? LIni->ReadStringSetting(sidFtpPassword) : "");
    if (const std::string folder = Terminal(sidFtpFolder); !folder.empty()) ChangeFtpFolder(folder);
}

void TExportJobs::UploadZFiles() {
    try {
        ConnectZHost();
        if (LIni && LIni->ReadBoolSetting(sidExportToSumma)) {
            UploadFileByName(kBiTransactionFile);
            UploadFileByName(kBiDetailsFile);
            UploadFileByName(kBiPaymentsFile);
        }
        // The same local file goes out either way; the setting changes just its name on the
        // server.
        if (LIni && LIni->ReadBoolSetting(sidUseCsvReports))
            UploadFile("sales.ecr", "sales.csv");
        else
            UploadFileByName("sales.ecr");
        Disconnect();
    } catch (...) {
        // Closes the connection before the exception goes on to SendZReport, which reports it.
        FFtp->Disconnect();
        throw;
    }
}

// Sends chosen files again, whole. With both flags off they are neither taken as batches nor
// copied to the history, and they stay where they are.
TExportJobs::TEnd TExportJobs::ResendDaysData() {
    std::vector<std::string> files;
    if (!OnChooseFiles || !OnChooseFiles(files)) return TEnd::Stay;
    if (Terminal(sidFtpUrl).empty()) return TEnd::CloseNow;
    TPlainSends plain(*this);
    try {
        ConnectZHost();
        for (const auto& f : files) {
            const std::string name = NameOf(f);
            // Takes the history stamp off: "yy-mm-dd hh-nn-ss sales.ecr" goes out as "sales.ecr".
            // A name without a blank is used as it is.
            UploadFile(f, name.substr(name.rfind(' ') == std::string::npos ? 0 : name.rfind(' ') + 1));
        }
        Disconnect();
        return TEnd::CloseLater;
    } catch (const std::exception& e) {
        FFtp->Disconnect();
        Message("VidevOR sending error: " + FailureReason(e, "VidevOR error"), "VidevOR");
        return TEnd::Stay;
    }
}

// Calls Callback once per filled path of this store's row, with Path and Index set in its own copy
// of Data. An exception from Callback ends the walk, so a job that wants the remaining paths
// served must catch its own errors, as SendItemsToPath does.
void TExportJobs::ForEachStorePath(TStorePathData Data, const std::function<void(const TStorePathData&)>& Callback) {
    const std::string store = TrimText(LIni ? LIni->GetStoreNumber() : std::string("100"));
    const auto list = ReadStoreList();
    const TStoreListRecord* row = nullptr;
    // The search does not stop at a match, so of several rows with this store number the last one
    // counts. The pointer refers into list, which must stay unchanged while row is used.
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

// The local copies come first and are made even when no ftp host is set. On the host, the sent
// files go up before the received ones come down. An error at any step skips the rest and is
// reported here, not thrown on.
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
            // A refused password prompt ends the job without an error; the local copies are
            // already made by then.
            if (!OnAskPassword || !OnAskPassword(password)) return;
            if (Ini) Ini->WriteStringSetting(sidUpdPassword, password);
        }
        TPlainSends plain(*this);
        try {
            Connect(host, Shared(sidUpdUser), password);
            if (const std::string folder = Shared(sidUpdFolder); !folder.empty()) ChangeFtpFolder(folder);
            for (const auto& f : sent) UploadFileByName(f);
            for (const auto& f : received) DownloadFile(f);
        } catch (...) {
            Disconnect();
            throw;
        }
        Disconnect();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

// Writes the exception's own text to the log and shows the operator what FailureReason makes of
// it. It does not throw again, so the caller decides how to go on.
void TExportJobs::ReportError(const std::exception& E) {
    Log("");
    Log("Operation cancelled because of an error");
    TDM::BugTrack(std::string("Update error: ") + E.what());
    Message("Update error: " + FailureReason(E, "Update error"), "Export");
}

// Builds the four lists in memory and appends them in one call, so a failure while collecting them
// leaves the file as it was. Does nothing unless the export setting is on.
void TExportJobs::AppendMasterData(const std::string& FileName) {
    if (!LIni || !LIni->ReadBoolSetting(sidExportToSumma)) return;
    const std::string storeId = BiValue(Terminal(sidBiStoreIdSetting));
    std::string block;
    // One row is kind, number, name and store id, as in "11,3,Dairy,001" with a CRLF. The store id
    // has been through BiValue already, so it is added as it is.
    auto line = [&](const char* kind, const std::string& number, const std::string& name) {
        block += std::string(kind) + "," + BiValue(number) + "," + BiValue(name) + "," + storeId + "\r\n";
    };
    std::vector<std::string> names, numbers;
    block += "\r\nDepartments\r\n";
    DM->AddDepartments(names, &numbers);
    for (size_t i = 0; i < names.size(); ++i) line("11", numbers[i], names[i]);
    block += "\r\nGroups\r\n";
    DM->AddGroups(names, &numbers);
    for (size_t i = 0; i < names.size(); ++i) line("18", numbers[i], names[i]);
    block += "\r\nClerks\r\n";
    DM->FillClerkList(names);
    for (const auto& entry : names) {
        // An entry reads "number=name": "7=Day shift" gives 7 and "Day shift". Without "=" the
        // whole entry is the number and the name stays empty.
        const size_t eq = entry.find('=');
        line("15", entry.substr(0, eq), eq == std::string::npos ? std::string() : entry.substr(eq + 1));
    }
    block += "\r\nItems (plu's)\r\n";
    std::vector<std::string> items;
    if (DMS) DMS->GetItemExportLines(items);
    for (const auto& l : items) block += l + "\r\n";
    const std::string path = ResolveFileName(DataFolder(), FileName);
    // The file has to exist already; a missing one is an error and is not created here.
    if (!fs::exists(path))
        ThrowTold<EPosError>("The business-intelligence file could not be opened. The details are in the log.",
                             "Cannot open \"" + path + "\"");
    std::string error;
    // The block ends in CRLF even when the lists are empty, so cutting two characters removes just
    // that last line end.
    if (!BiAppendLine(path, block.substr(0, block.size() - 2), error))
        ThrowTold<EPosError>("The business-intelligence file could not be written. The details are in the log.",
                             "Cannot write \"" + path + "\": " + error);
}

std::string TExportJobs::JournalFileName(const std::string& Suffix) {
    const std::string folder = DataFolder() + "Journals/";
    fs::create_directories(folder);
    // The day changes at five in the morning: 04:30 less five hours is 23:30 of the day before, so
    // late work stays in the journal of the evening it began.
    const TDateTime day(TClock::Now().Value - 5.0 / 24.0);
    // The store facade's default: a store that never set its id is "001" here too.
    const std::string id = Ini ? TrimText(Ini->ReadString("Store", "ID", "001")) : std::string("001");
    // The id becomes the file's extension, and a separator in it would point to another folder.
    if (id.find_first_of("/\\") != std::string::npos) throw EPosError("Invalid Store:ID \"" + id + "\"");
    return folder + "s" + FormatDateTime("ddmmyy", day) + "_" + Suffix + "." + id;
}

// ------------------------------------------------------------------ item send

namespace {
bool Flagged(const TDbfField& Flag) { return TrimText(Flag.AsString()) == "U"; }
bool Flagged(TDbfTable& T) { return Flagged(T.FieldByName("UPDATEFLAG")); }

const char* const kCopyNotWritten = "The copy of the item table could not be written. The details are in the log.";

// A file copied through an fd opened before the table lock was taken: closing an fd of a
// locked file would drop the lock, so the source fds close only after the lock is gone.
void CopyFd(int From, const std::string& To) {
    // Written under a temporary name and renamed at the end, so To holds either its old content or
    // the complete new one.
    const std::string tmp = To + ".tmp";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) ThrowTold<EPosError>(kCopyNotWritten, "Could not write \"" + tmp + "\": " + std::strerror(errno));
    char buf[65536];
    off_t at = 0;
    bool ok = true;
    for (;;) {
        // pread takes its own offset, so the copy starts at byte 0 wherever the descriptor stands.
        const ssize_t n = ::pread(From, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // write may accept fewer bytes than asked, so the rest is offered again until the block is
        // out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
        at += n;
    }
    // close stands first so that it runs even after a failed write. Its result counts, because a
    // write error may show up only there.
    ok = ::close(out) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), To.c_str()) != 0) {
        ::unlink(tmp.c_str());
        ThrowTold<EPosError>(kCopyNotWritten, "Could not copy to \"" + To + "\"");
    }
}

struct TFd {
    int fd = -1;
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Matches fields by name, so the two tables may differ in layout: a field the target lacks is
// skipped, and one the source lacks stays as the append left it.
void CopyRecord(TDbfTable& From, TDbfTable& To) {
    for (int i = 0; i < From.FieldCount(); ++i) {
        TDbfField& f = From.Fields(i);
        TDbfField* t = To.FindField(f.FieldName());
        if (!t) continue;
        if (f.IsNull()) {
            t->Clear();
            continue;
        }
        switch (f.DataType()) {
        // A memo is copied by its text, because the record itself holds just a block number that
        // is valid in its own memo file.
        case 'M': t->SetAsString(f.AsString()); break;
        case 'L': t->SetAsBoolean(f.AsBoolean()); break;
        case 'D': t->SetAsDateTime(f.AsDateTime()); break;
        default: t->SetAsString(f.RawText()); break;
        }
    }
}

// SendItemUpdates takes the store number back out with substr(5), so the prefix must keep its five
// characters.
std::string UpdateName() { return "PLUPD" + TrimText(LIni ? LIni->GetStoreNumber() : std::string("100")); }
} // namespace

void ClearPluUpdateFlags() {
    TDMTable& t = DM->tPLU_;
    if (t.Active()) t.Close();
    t.Open();
    try {
        for (t.First(); !t.Eof(); t.Next())
            if (Flagged(t)) PostRecord(t, false, [&] { t.FieldByName("UPDATEFLAG").SetAsString(" "); });
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
}

// Sent maps record numbers to LASTCHANGE as it was in the snapshot. An item changed since then has
// another value and keeps its flag, so the newer version goes out next time. Returns how many
// flags were cleared.
int ClearPluUpdateFlags(const std::map<uint32_t, std::string>& Sent) {
    TDMTable& t = DM->tPLU_;
    if (t.Active()) t.Close();
    t.Open();
    int cleared = 0;
    try {
        for (const auto& [recNo, lastChange] : Sent) {
            if (!t.RLock(recNo)) continue;   // being edited now: it stays flagged for the next send
            t.GoTo(recNo);                   // read again under the lock
            if (Flagged(t) && t.FieldByName("LASTCHANGE").AsString() == lastChange) {
                PostRecord(t, false, [&] { t.FieldByName("UPDATEFLAG").SetAsString(" "); });
                ++cleared;
            }
            t.RUnlock(recNo);
        }
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
    return cleared;
}

// Copies the item table under its lock, reduces the copy to what is to be sent, delivers it to
// each path and then resets the flags. The slow work runs on the copy, so the item table is free
// again after the first step.
void TExportJobs::SendItemUpdates(bool SendAll) {
    try {
        const std::string name = UpdateName();
        const std::string store = name.substr(5);
        const std::string dbf = JoinPath(TerminalDir(), name + ".dbf");
        const std::string dbt = JoinPath(TerminalDir(), name + ".DBT");
        // The item table and its memo, copied under the table lock held only for the copy,
        // with the flagged records as they were then.
        std::map<uint32_t, std::string> sent;
        uint32_t visible = 0, total = 0;
        {
            // Declared before items, and so destroyed after it: on an exception too, the table
            // goes first and these descriptors close last.
            TFd srcDbf, srcDbt;
            const std::string plu = ResolveFileName(DataFolder(), "PLU__" + store + ".DBF");
            const std::string memo = ResolveFileName(DataFolder(), "PLU__" + store + ".DBT");
            srcDbf.fd = ::open(plu.c_str(), O_RDONLY | O_CLOEXEC);
            if (srcDbf.fd < 0)
                ThrowTold<EPosError>("The item table could not be read for sending. The details are in the log.",
                                     "Could not open \"" + plu + "\": " + std::strerror(errno));
            srcDbt.fd = ::open(memo.c_str(), O_RDONLY | O_CLOEXEC);
            if (srcDbt.fd < 0)
                ThrowTold<EPosError>("Could not copy plupd" + store + ".dbt; the details are in the log.",
                                     "Could not open \"" + memo + "\": " + std::strerror(errno));
            TDbfTable items;
            items.SetDatabaseName(DataFolder());
            items.SetTableName("PLU__" + store);
            items.Open();
            if (!items.FLockWithin(5000)) throw EPosError("The item table is in use");
            TDbfField& flag = items.FieldByName("UPDATEFLAG");
            TDbfField& change = items.FieldByName("LASTCHANGE");
            // Notes the flagged records and counts those the walk shows. The count is compared
            // with RecordCount below to find out whether there are deleted ones.
            for (items.First(); !items.Eof(); items.Next(), ++visible)
                if (Flagged(flag)) sent[items.RecNo()] = change.AsString();
            total = items.RecordCount();
            CopyFd(srcDbf.fd, dbf);
            try {
                CopyFd(srcDbt.fd, dbt);
            } catch (const std::exception& e) {   // other terminals would get wrong notes
                TDM::BugTrack("Could not copy plupd" + store + ".dbt: " + e.what());
                throw EPosError("Could not copy plupd" + store + ".dbt; the details are in the log.");
            }
            items.Close();   // lets go of the lock before the copy fds close
        }
        uint32_t count = visible;
        // With 500 records of which 3 are deleted, visible is 497 and total 500, so even a full
        // send packs the copy first.
        if (!SendAll || visible != total) {   // a whole table without deleted records needs no pack
            TDbfTable upd;
            upd.SetDatabaseName(TerminalDir());
            upd.SetTableName(name + ".dbf");
            upd.SetExclusive(true);
            upd.Open();
            if (!SendAll) {
                Log("Filtering updated records...");
                // The loop has no step of its own: it relies on Delete to move on to the following
                // record, and a Next after it would pass one over.
                for (upd.First(); !upd.Eof();)
                    if (Flagged(upd))
                        upd.Next();
                    else
                        upd.Delete();
            }
            upd.Pack();
            count = upd.RecordCount();
            upd.Close();
        }
        // Byte 0x92 is the apostrophe in Windows-1252. The escape ends before the "s", which is no
        // hex digit.
        Log("Sending " + std::to_string(count) + " plu\x92s to other terminals\r\n");
        bool everyPath = true;
        TStorePathData d;
        d.FileName = dbf;
        d.SendAll = SendAll;
        // The call stands left of &&, so a path that failed does not keep the later ones from
        // being served.
        ForEachStorePath(d, [&](const TStorePathData& p) { everyPath = SendItemsToPath(p) && everyPath; });
        Log("\r\nResetting updated flags...");
        // One failed path keeps all the flags, so the next send offers these items to every path
        // again.
        if (everyPath) {
            ClearPluUpdateFlags(sent);
        } else {
            Log("Not every path got the items: their flags stay set");
        }
        Log("\r\nDone\r\n");
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

// Delivers the update table to one path and turns a failure into a message and false, so that
// ForEachStorePath goes on with the next path.
bool TExportJobs::SendItemsToPath(const TStorePathData& Data) {
    Log("Sending to " + Data.Path + "... ");
    try {
        const std::string name = NameOf(Data.FileName);
        const std::string base = name.substr(0, name.size() - 4);
        std::string there;
        // An update file already waiting there may hold items not yet taken in, so changed items
        // are appended to it. A full send replaces it, as does a first send to an empty folder.
        if (!Data.SendAll && FindFileNoCase(Data.Path, name, there)) {
            TDbfTable src, dest;
            src.SetDatabaseName(TerminalDir());
            src.SetTableName(name);
            src.SetReadOnly(true);
            src.Open();
            dest.SetDatabaseName(Data.Path);
            dest.SetTableName(name);
            dest.Open();
            for (src.First(); !src.Eof(); src.Next()) {
                dest.Append();
                CopyRecord(src, dest);
                dest.Post();
            }
            dest.Close();
            src.Close();
        } else {
            // Table and memo go together, since the records refer to blocks of exactly this memo
            // file.
            fs::copy_file(Data.FileName, Data.Path + name, fs::copy_options::overwrite_existing);
            fs::copy_file(JoinPath(TerminalDir(), base + ".DBT"), Data.Path + base + ".DBT",
                          fs::copy_options::overwrite_existing);
        }
        Log("OK", true);
        if (SendMenu) {
            Log("Sending menu...");
            // The index goes along with its table, as an old index would not fit the new records.
            for (const char* f : {"TOVNMENU.dbf", "TOVNMENU.NTX"})
                fs::copy_file(ResolveFileName(DataFolder(), f), Data.Path + f, fs::copy_options::overwrite_existing);
        }
        return true;
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
}
