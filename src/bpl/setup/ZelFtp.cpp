/*
 * Runs FTP transfers over one libcurl handle, so the login and the connection carry over from step
 * to step. Connect creates the handle and proves the login with a listing. After that each
 * transfer calls Reset to drop the options of the one before, sets its own and goes through
 * Perform, which turns libcurl failures into exceptions. The current folder is only text in FBase:
 * ChangeFolder extends it and the transfer URLs are built on it. Reset throws while there is no
 * handle, so Connect comes first.
 */
#include "bpl/setup/ZelFtp.h"
#include "bpl/shell/FailureText.h"

#include <curl/curl.h>

#include <cstdio>
#include <sstream>

#include "common/Errors.h"

namespace {
const char* const kNotRead = "The file to send could not be read: nothing was sent. The details are in the log.";
const char* const kNotWritten = "The file received could not be written. The details are in the log.";

CURL* H(void* p) { return static_cast<CURL*>(p); }

size_t ToString(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// fwrite counts whole items, so the product is in bytes. A short count, as on a full disk, makes
// libcurl end the transfer with a write error.
size_t ToFile(char* data, size_t size, size_t n, void* out) {
    return std::fwrite(data, size, n, static_cast<FILE*>(out)) * size;
}

// Percent-encodes a name for use in a URL: "a #1" becomes "a%20%231". Unescaped, the "#" would
// start a URL fragment and cut the name.
std::string Escape(CURL* c, const std::string& Name) {
    char* e = curl_easy_escape(c, Name.c_str(), static_cast<int>(Name.size()));
    std::string s = e ? e : "";
    curl_free(e);
    return s;
}

// A folder or file name from settings or a file list: one path component, no control bytes.
void CheckName(const std::string& Name) {
    // MakeFolder puts the name unescaped into a command line, where a CR or LF would end the
    // command early.
    if (Name.empty() || Name == "." || Name == ".." || Name.find_first_of("/\\\r\n") != std::string::npos)
        throw EPosError("Invalid ftp name \"" + Name + "\"");
}
} // namespace

TFtpClient::TFtpClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }
TFtpClient::~TFtpClient() { Disconnect(); }

void TFtpClient::Connect(const std::string& Host, const std::string& User, const std::string& Password) {
    // A host refused below therefore leaves the client disconnected, not on the former server.
    Disconnect();
    std::string host = Host;
    if (host.rfind("ftp://", 0) == 0) host.erase(0, 6);
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty() || host.find_first_of("/@\r\n ") != std::string::npos)
        ThrowTold<EPosError>("The ftp host in the settings is not a host name: nothing was sent. The details are in the "
                             "log.",
                             "Invalid ftp host \"" + Host + "\"");
    FCurl = curl_easy_init();
    if (!FCurl) throw EPosError("Could not start the ftp client");
    FBase = "ftp://" + host + "/";
    FPassword = Password;
    curl_easy_setopt(H(FCurl), CURLOPT_USERNAME, User.c_str());
    curl_easy_setopt(H(FCurl), CURLOPT_PASSWORD, Password.c_str());
    List();   // logs in
}

bool TFtpClient::Encrypted() const {
    // Asks libcurl about the live connection, so the answer means something only after a transfer.
    // With RequireTls off, this tells whether the login was encrypted or plain.
    curl_tlssessioninfo* tls = nullptr;
    return FCurl && curl_easy_getinfo(H(FCurl), CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
           tls->backend != CURLSSLBACKEND_NONE && tls->internals;
}

void TFtpClient::Disconnect() {
    if (FCurl) curl_easy_cleanup(H(FCurl));
    FCurl = nullptr;
    FPassword.clear();
}

void TFtpClient::Reset(const std::string& Url) {
    if (!FCurl) throw EPosError("Not connected");
    CURL* c = H(FCurl);
    // Keep the login and the connection, drop what the previous transfer set.
    curl_easy_setopt(c, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_APPEND, 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    // ALL fails the transfer when the server offers no TLS; TRY carries on in plain text.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(RequireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // No port string means passive mode; "-" means active mode on the machine's default address.
    curl_easy_setopt(c, CURLOPT_FTPPORT, Passive ? nullptr : "-");
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    // With the next line: under 1 byte per second for 60 seconds aborts a stalled transfer, while
    // a slow one may run on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
}

bool TFtpClient::Perform(const std::string& What, bool MissingOk) {
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(H(FCurl), CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(H(FCurl));
    // The buffer is local to this call, so the handle must not keep pointing at it.
    curl_easy_setopt(H(FCurl), CURLOPT_ERRORBUFFER, nullptr);
    // Set anew by each transfer, so it speaks only of the latest one.
    FTlsRefused = rc == CURLE_USE_SSL_FAILED;
    if (rc == CURLE_OK) return true;
    if (MissingOk && rc == CURLE_REMOTE_FILE_NOT_FOUND) return false;
    std::string text = *error ? error : curl_easy_strerror(rc);
    if (!FPassword.empty())
        for (size_t at; (at = text.find(FPassword)) != std::string::npos;) text.replace(at, FPassword.size(), "****");
    ThrowTold<EPosError>(What + " failed at the ftp server. The details are in the log.", What + ": " + text);
}

std::vector<std::string> TFtpClient::List() {
    Reset(FBase);
    std::string listing;
    curl_easy_setopt(H(FCurl), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(H(FCurl), CURLOPT_WRITEFUNCTION, ToString);
    curl_easy_setopt(H(FCurl), CURLOPT_WRITEDATA, &listing);
    Perform("List " + FBase.substr(FBase.find('/', 6)));
    std::vector<std::string> names;
    std::istringstream in(listing);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Some servers answer with paths; only the part after the last "/" is kept.
        if (const auto slash = l.rfind('/'); slash != std::string::npos) l.erase(0, slash + 1);
        if (!l.empty()) names.push_back(l);
    }
    return names;
}

void TFtpClient::MakeFolder(const std::string& Name) {
    CheckName(Name);
    Reset(FBase);
    // libcurl does not copy this list, so it has to outlive Perform and is freed on both ways out.
    curl_slist* quote = curl_slist_append(nullptr, ("MKD " + Name).c_str());
    curl_easy_setopt(H(FCurl), CURLOPT_QUOTE, quote);
    curl_easy_setopt(H(FCurl), CURLOPT_NOBODY, 1L);
    try {
        Perform("Make folder " + Name);
    } catch (...) {
        curl_slist_free_all(quote);
        throw;
    }
    curl_easy_setopt(H(FCurl), CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
}

void TFtpClient::ChangeFolder(const std::string& Name) {
    CheckName(Name);
    // FBase moves first because List reads it; if the server refuses the folder, the old value
    // comes back.
    const std::string old = FBase;
    FBase += Escape(H(FCurl), Name) + "/";
    try {
        List();   // CWD into it
    } catch (...) {
        FBase = old;
        throw;
    }
}

// From skips bytes of the local file only. To resume after 1000 bytes arrived, pass From 1000 with
// Append true; Append false would replace the remote file with just the rest.
void TFtpClient::Put(const std::string& LocalPath, const std::string& RemoteName, bool Append, long long From) {
    CheckName(RemoteName);
    FILE* f = std::fopen(LocalPath.c_str(), "rb");
    if (!f) ThrowTold<EPosError>(kNotRead, "Cannot open \"" + LocalPath + "\"");
    if (From > 0 && fseeko(f, static_cast<off_t>(From), SEEK_SET) != 0) {
        std::fclose(f);
        ThrowTold<EPosError>(kNotRead, "Cannot read \"" + LocalPath + "\"");
    }
    Reset(FBase + Escape(H(FCurl), RemoteName));
    curl_easy_setopt(H(FCurl), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(H(FCurl), CURLOPT_APPEND, Append ? 1L : 0L);
    curl_easy_setopt(H(FCurl), CURLOPT_READDATA, f);
    try {
        Perform("Upload " + RemoteName);
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
}

// Returns -1 for a missing file and 0 for an empty one; other failures throw, so they can't be
// mistaken for "not there".
long long TFtpClient::Size(const std::string& RemoteName) {
    CheckName(RemoteName);
    Reset(FBase + Escape(H(FCurl), RemoteName));
    std::string headers;   // what curl tells of the file as text: not needed
    curl_easy_setopt(H(FCurl), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(H(FCurl), CURLOPT_WRITEFUNCTION, ToString);
    curl_easy_setopt(H(FCurl), CURLOPT_WRITEDATA, &headers);
    if (!Perform("Size of " + RemoteName, true)) return -1;
    curl_off_t size = -1;
    curl_easy_getinfo(H(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    if (size < 0) throw EPosError("Size of " + RemoteName + ": the server does not tell it");
    return size;
}

void TFtpClient::Get(const std::string& RemoteName, const std::string& LocalPath) {
    CheckName(RemoteName);
    // Opening empties an existing local file before the transfer starts, so a failed download does
    // not leave the former content.
    FILE* f = std::fopen(LocalPath.c_str(), "wb");
    if (!f) ThrowTold<EPosError>(kNotWritten, "Cannot write \"" + LocalPath + "\"");
    Reset(FBase + Escape(H(FCurl), RemoteName));
    curl_easy_setopt(H(FCurl), CURLOPT_WRITEFUNCTION, ToFile);
    curl_easy_setopt(H(FCurl), CURLOPT_WRITEDATA, f);
    bool ok = false;
    try {
        Perform("Download " + RemoteName);
        // Buffered bytes may reach the disk only on closing, so this result counts as part of the
        // write.
        ok = std::fclose(f) == 0;
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (!ok) ThrowTold<EPosError>(kNotWritten, "Cannot write \"" + LocalPath + "\"");
}
