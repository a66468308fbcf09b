#pragma once
// Secrets kept in settings files (passwords) are stored sealed with libsodium's
// secretbox under a key file of this terminal ("SecretBox.key", mode 0600, in the
// terminal folder). A sealed value is a text "{sb1}" followed by base64 of nonce and
// cipher text, so it fits a DBF character field or an INI line. Values written by older
// versions in clear are still read as they are; callers seal them at the next write.
#include <string>
#include <string_view>

#include "Errors.h"

// A sealed value that cannot be opened here: made with another terminal's key, or damaged.
class ESecretBox : public EPosError {
public:
    using EPosError::EPosError;
};

inline constexpr std::string_view kSealedPrefix = "{sb1}";

// True when text carries the sealed form (not a clear value).
bool IsSealedSecret(std::string_view text);

// Seals a clear text. An empty text stays empty, so an unset password reads as unset.
std::string SealSecret(std::string_view clear);

// The clear text of a stored value: sealed values are opened, anything else is taken as a
// clear value of an older file. Raises ESecretBox when a sealed value cannot be opened.
std::string OpenSecret(std::string_view stored);

// Path of the key file in the terminal folder; the key is made on first use.
std::string SecretKeyPath();
