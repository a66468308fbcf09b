#pragma once
// The jobs of the data export form without its screen: the Z-report send and its re-send,
// the online update, the local store paths and the FTP steps they share. The form (or a
// test) gives the log line and the questions; messages go through the global state.
#include <exception>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TFtpClient;

// The store switch "FTP requires TLS": on unless a store sets it off for a server that
// cannot encrypt, when every plain login is warned of in the log.
inline constexpr const char* kFtpTlsSection = "OnlineUpdate";
inline constexpr const char* kFtpTlsKey = "RequireTls";

struct TStorePathData {
    std::string Path;       // a local folder, with a trailing "/"
    std::string FileName;   // the file to copy
    bool SendAll = false;
    int Index = 0;          // 0..5: INI1, DIAL2 .. DIAL6
};

// A STORLIST path as a local folder (trailing "/"): "X:\..." and "\\server\share\..."
// through the [PathMap] section of the client configuration, absolute POSIX paths as they
// are. Anything else, or a path no entry maps: EPosError naming the field.
std::string MapStorePath(const std::string& Field, const std::string& Value);

// Every item's "U" flag reset (the item table tPLU_, each record posted).
void ClearPluUpdateFlags();
// Only the records sent: by record number, and only where LASTCHANGE is still the one
// sent, so an item changed during the send stays flagged. Returns how many were cleared.
int ClearPluUpdateFlags(const std::map<uint32_t, std::string>& Sent);

class TExportJobs {
public:
    TExportJobs();
    ~TExportJobs();

    // A line for the page's log; Append adds to the last line instead.
    std::function<void(const std::string& Text, bool Append)> OnLog;
    // The files to re-send (the data folder offered first); false: cancelled.
    std::function<bool(std::vector<std::string>& Files)> OnChooseFiles;
    // The online update password of a terminal that has none yet; false: cancelled.
    std::function<bool(std::string& Password)> OnAskPassword;

    bool KeepHistory = false;   // tab 0: a copy in "ftphist", the local file emptied
    bool Append = false;        // tab 0: APPE instead of STOR

    enum class TEnd { CloseNow, CloseLater, Stay };

    void Connect(const std::string& Host, const std::string& User, const std::string& Password);
    void Disconnect();
    void ChangeFtpFolder(const std::string& Folder);
    void UploadFile(const std::string& File, const std::string& RemoteName);
    // One batch of UploadFile: appended from where an earlier, cut try stopped, or replacing.
    void SendBatch(const std::string& Path, const std::string& RemoteName);
    void UploadFileByName(const std::string& File);
    void DownloadFile(const std::string& Name);

    TEnd SendZReport();
    void UploadZFiles();
    TEnd ResendDaysData();
    void OnlineUpdate();
    void CopyToStorePaths(const std::string& File);
    void CopyFileToPath(const TStorePathData& Data);
    static void ForEachStorePath(TStorePathData Data, const std::function<void(const TStorePathData&)>& Callback);
    void ReportError(const std::exception& E);
    // Data folder + "Journals/s" + business day "ddmmyy_" + Suffix + "." + Store:ID.
    static std::string JournalFileName(const std::string& Suffix);

    static std::string HistoryFolder();
    // With VidevOR:ExportToSumma on: departments, groups, clerks and items appended to the
    // existing file (the Z-report export file). A missing file: EPosError.
    static void AppendMasterData(const std::string& FileName);

    // The item send (tab 2): PLUPD<store> in the program folder, to every store path.
    bool SendMenu = false;   // "Send menu also "
    void SendItemUpdates(bool SendAll);
    // False when the path did not get the table (reported already).
    bool SendItemsToPath(const TStorePathData& Data);

private:
    struct TPlainSends;
    std::unique_ptr<TFtpClient> FFtp;
    void ConnectZHost();   // VidevOR:FtpURL with its login, in VidevOR:FtpFolder
    void Log(const std::string& Text, bool AppendToLine = false);
    std::string LocalPath(const std::string& File) const;
};
