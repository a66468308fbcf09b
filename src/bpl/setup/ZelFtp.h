#pragma once
// The FTP client of the data export, on libcurl. One connection per job: Connect checks
// the login, the transfers reuse the connection, Disconnect drops it. With RequireTls the
// login fails unless the server takes TLS, so the password never goes in the clear;
// without it TLS is used when the server offers it. The password never reaches an error
// text.
#include <string>
#include <vector>

class TFtpClient {
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    bool Passive = false;
    bool RequireTls = true;

    // Host is "name" or "name:port" (an "ftp://" in front is allowed). EPosError on failure.
    void Connect(const std::string& Host, const std::string& User, const std::string& Password);
    void Disconnect();
    bool Connected() const { return FCurl != nullptr; }
    // Whether the control connection runs under TLS.
    bool Encrypted() const;
    // Whether the last failure was the server's refusal of TLS (RequireTls on).
    bool TlsRefused() const { return FTlsRefused; }
    // Names in the current remote folder.
    std::vector<std::string> List();
    void MakeFolder(const std::string& Name);
    // Enters Name below the current folder (550 when missing: EPosError).
    void ChangeFolder(const std::string& Name);
    // Sends the local file from byte From on as RemoteName, appending to it (APPE) or
    // replacing it (STOR). EPosError when the server refuses it or the connection drops.
    void Put(const std::string& LocalPath, const std::string& RemoteName, bool Append, long long From = 0);
    // The size of RemoteName (SIZE); -1 when there is no such file.
    long long Size(const std::string& RemoteName);
    // Fetches RemoteName into LocalPath (made anew).
    void Get(const std::string& RemoteName, const std::string& LocalPath);

private:
    void* FCurl = nullptr;
    bool FTlsRefused = false;
    std::string FBase;      // "ftp://host/folder/"
    std::string FPassword;  // kept out of every error text
    void Reset(const std::string& Url);
    // false for a missing file when MissingOk; EPosError for any other failure.
    bool Perform(const std::string& What, bool MissingOk = false);
};
