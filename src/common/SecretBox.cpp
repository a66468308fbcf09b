/*
 * Encrypts short texts under one symmetric key per terminal and decrypts them again. SealSecret
 * and OpenSecret both get the key from LoadKey, which tries the cache, then the key file, and
 * makes a new file only when none exists. OpenSecret hands back text without the prefix unchanged,
 * so sealed and clear values can share a setting. KeyMutex keeps the threads of one process from
 * making two keys, and the link step in MakeKeyFile does the same between processes.
 */
#include "SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "FileNames.h"

namespace {

using TKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

constexpr const char* kKeyFileName = "SecretBox.key";

std::mutex KeyMutex;
// By key file path; never freed, so a save at program end still finds its key.
auto& KeyCache = *new std::map<std::string, TKey>;

// sodium_init returns 1 when the library is already running, so calling this before every use is
// fine and only a negative result is a failure.
void InitSodium() {
    if (sodium_init() < 0) throw ESecretBox("The cryptography library cannot start");
}

// False means only that the file does not exist. Everything else throws, because a new key made
// over a damaged file would leave the values already sealed unreadable.
bool ReadKeyFile(const std::string& path, TKey& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw ESecretBox("Cannot open the key file " + path + ": " + std::strerror(errno));
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key.size())) {
        ::close(fd);
        throw ESecretBox("The key file " + path + " is damaged");
    }
    // Nobody but the owner may read the key; tighten a file copied in with wider rights.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        // A result of 0 is the end of the file: it became shorter after fstat checked its size, so
        // the key would be incomplete.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            ::close(fd);
            throw ESecretBox("Cannot read the key file " + path);
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

// Writes a new key to a private temporary file and links it in place; when another
// process made the key first, its key wins and is read instead.
void MakeKeyFile(const std::string& path, TKey& key) {
    randombytes_buf(key.data(), key.size());
    // The temporary file lies beside the key file because link works only within one file system.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw ESecretBox("Cannot create the key file " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    // The bytes are synced before the link, so the final name never leads to a key that is not yet
    // on disk.
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        throw ESecretBox("Cannot write the key file " + path);
    }
    // Unlike rename, link fails with EEXIST when the name is taken, so an existing key is never
    // replaced. errno is saved next because unlink may change it.
    int rc = ::link(tmp.c_str(), path.c_str());
    int err = errno;
    ::unlink(tmp.c_str());
    if (rc != 0) {
        if (err == EEXIST && ReadKeyFile(path, key)) return;
        throw ESecretBox("Cannot create the key file " + path + ": " + std::strerror(err));
    }
}

TKey LoadKey() {
    InitSodium();
    std::string path = SecretKeyPath();
    std::lock_guard lock(KeyMutex);
    auto it = KeyCache.find(path);
    if (it != KeyCache.end()) return it->second;
    TKey key{};
    if (!ReadKeyFile(path, key)) MakeKeyFile(path, key);
    KeyCache[path] = key;
    return key;
}

} // namespace

std::string SecretKeyPath() { return JoinPath(TerminalDir(), kKeyFileName); }

bool IsSealedSecret(std::string_view text) {
    return text.substr(0, kSealedPrefix.size()) == kSealedPrefix;
}

std::string SealSecret(std::string_view clear) {
    if (clear.empty()) return {};
    TKey key = LoadKey();
    // The box holds nonce, authentication tag and cipher text in that order. A clear text of 10
    // bytes gives 24 + 16 + 10 = 50 bytes, which is 68 characters of base64 and 73 with the
    // prefix.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    std::string out(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    // ENCODED_LEN counts the closing zero byte, which must not become part of the stored text.
    out.resize(std::strlen(out.c_str()));
    return std::string(kSealedPrefix) + out;
}

std::string OpenSecret(std::string_view stored) {
    if (!IsSealedSecret(stored)) return std::string(stored);
    std::string_view b64 = stored.substr(kSealedPrefix.size());
    std::vector<unsigned char> box(b64.size());
    size_t len = 0;
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw ESecretBox("A protected value is damaged");
    TKey key = LoadKey();
    // The length check above keeps this subtraction from wrapping below zero.
    std::string clear(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                        box.data() + crypto_secretbox_NONCEBYTES,
                                        len - crypto_secretbox_NONCEBYTES, box.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) throw ESecretBox("A protected value cannot be opened with this terminal's key");
    return clear;
}
