/*
 * Composes a complete mail in memory and sends it over SMTP with libcurl. SendMail first checks
 * the settings, reads the attachment and tests the addresses, so a refusal there happens before
 * any connection is made. It then joins headers, text and an optional base64 attachment into one
 * string, which ReadPart hands to libcurl piece by piece. The call blocks until the transfer ends,
 * and true means that libcurl reported success. SendReportMail is the same send with a subject
 * taken from the attachment's name.
 */
#include "bpl/reports/ZelSendMail.h"

#include <curl/curl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"

namespace {

constexpr size_t kMaxRecipients = 5;

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

void Tell(const std::string& Text, const std::string& Caption) {
    // Without PosGlobals nothing is shown, and the caller learns of the failure from the return
    // value alone.
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

void Log(const std::string& Text) { GlobalsBugTrack(Text); }

std::string Base64(const std::string& In) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < In.size(); i += 3) {
        // Three bytes make 24 bits, written as four groups of six: "Man" becomes "TWFu". The casts
        // to unsigned char keep bytes from 0x80 up from spreading their sign into the other
        // groups.
        const unsigned v = (static_cast<unsigned char>(In[i]) << 16) | (static_cast<unsigned char>(In[i + 1]) << 8) |
                           static_cast<unsigned char>(In[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One byte left over gives two letters and "==", two give three letters and "=": "M" becomes
    // "TQ==" and "Ma" becomes "TWE=".
    if (i + 1 == In.size()) {
        const unsigned v = static_cast<unsigned char>(In[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == In.size()) {
        const unsigned v = (static_cast<unsigned char>(In[i]) << 16) | (static_cast<unsigned char>(In[i + 1]) << 8);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// A header value: line ends become blanks, so a value can never add a header; text
// beyond ASCII is encoded.
std::string HeaderText(const std::string& Ansi) {
    // Line ends are replaced before the plain test, so a subject with a line break but otherwise
    // ASCII stays readable instead of being encoded.
    std::string s = Ansi;
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    bool plain = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 127 || static_cast<unsigned char>(c) < 32) plain = false;
    // One byte outside 32 to 126 has the whole value encoded: "Café" becomes
    // "=?UTF-8?B?Q2Fmw6k=?=".
    return plain ? s : "=?UTF-8?B?" + Base64(Cp1252ToUtf8(s)) + "?=";
}

// The body with CR LF line ends; other control bytes (a NUL, a printer's escape) are no
// text and are left out.
std::string BodyText(const std::string& Ansi) {
    // Converting first does not disturb the filter below, as the bytes of a multi-byte UTF-8
    // character are all 0x80 or above.
    const std::string utf8 = Cp1252ToUtf8(Ansi);
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) continue;
        if (utf8[i] == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair, so the pair gives one line end and not two.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else if (utf8[i] == '\n') {
            out += "\r\n";
        } else {
            out += utf8[i];
        }
    }
    // The closing line end is needed because SendMail puts the boundary straight after the body,
    // and a boundary must start its own line. An empty body becomes a single line end.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

// Data is borrowed: the string must stay alive and unchanged until the transfer is over.
struct TUpload {
    const std::string* Data;
    size_t Done = 0;
};

size_t ReadPart(char* Buffer, size_t Size, size_t Count, void* User) {
    auto* u = static_cast<TUpload*>(User);
    // Takes the smaller of libcurl's buffer and what is left; once everything is handed over this
    // is 0, which tells libcurl that the data has ended.
    const size_t n = std::min(Size * Count, u->Data->size() - u->Done);
    std::memcpy(Buffer, u->Data->data() + u->Done, n);
    u->Done += n;
    return n;
}

} // namespace

std::string AttachmentName(const std::string& Attachment) {
    const std::string file = Trim(Attachment);
    // Both kinds of slash end a folder, so "C:\out\z.txt" and "out/z.txt" each give "z.txt". A
    // path that ends in a slash gives an empty name.
    const auto slash = file.find_last_of("/\\");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

bool IsMailAddress(const std::string& Address) {
    // Wants exactly one "@" and no blank or control byte: "a@b" passes, "a@b@c" and "a b@c" do
    // not. As line ends are refused too, an address cannot break the To line or the envelope.
    const auto at = Address.find('@');
    if (Address.empty() || at == std::string::npos || Address.find('@', at + 1) != std::string::npos) return false;
    for (char c : Address)
        if (static_cast<unsigned char>(c) <= 32 || c == 127) return false;
    return true;
}

bool SendMail(const std::string& Recipients, const std::string& Attachment, const std::string& Body,
              const std::string& Subject) {
    // An empty recipient list returns false without a message or a log entry, unlike the failures
    // below.
    if (Trim(Recipients).empty()) return false;
    const TCfgSmtp& smtp = Config().Smtp;
    // Mail switched off is a send that failed: the operator and the log say so.
    if (!smtp.Enabled || Trim(smtp.Host).empty()) {
        Tell("Error sending mail (mail is not set up on this terminal)", "Email Error");
        Log("Email Error - mail is not set up");
        return false;
    }
    // The attachment is read whole first: a mail never goes out without it.
    std::string attachment, attachmentName;
    if (!Trim(Attachment).empty()) {
        const std::string path = ResolveTerminalPath(Trim(Attachment));
        std::error_code ec;
        std::ifstream in;
        // The form with ec reports an error instead of throwing. A folder or a missing file leaves
        // the stream closed, which the check below turns into the refusal.
        if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
        std::string bytes;
        if (in.is_open()) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            Tell("Error sending mail (the attachment " + Trim(Attachment) + " cannot be read)", "Email Error");
            Log("Email Error - attachment " + Trim(Attachment) + " cannot be read");
            return false;
        }
        attachment = std::move(bytes);
        attachmentName = AttachmentName(Attachment);
    }
    std::vector<std::string> to;
    // Splits at semicolons and trims each piece. "a@x; b@y" gives two addresses; a semicolon at
    // the end adds an empty one, which the address check then refuses.
    for (size_t from = 0;;) {
        const auto semi = Recipients.find(';', from);
        to.push_back(Trim(Recipients.substr(from, semi == std::string::npos ? std::string::npos : semi - from)));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    if (to.size() > kMaxRecipients) {
        Tell("Only up to 5 recipients can receive the end of day email.", "Too many recipients");
        // The first five are kept and the send goes on. Cutting before the address check means
        // that a malformed sixth address does not stop the mail.
        to.resize(kMaxRecipients);
    }
    // One bad address stops the mail for every recipient.
    for (const auto& a : to)
        if (!IsMailAddress(a)) {
            Tell("Check email address", "POS");
            return false;
        }
    const std::string user = Trim(smtp.Username);
    // A login that contains "@" serves as the sender; otherwise the store's address is used, if a
    // store is loaded.
    std::string sender = user.find('@') != std::string::npos ? user : (Store ? Trim(Store->GetEmail()) : std::string());
    if (!IsMailAddress(sender)) sender.clear();   // an empty envelope sender rather than a broken one

    std::string host = Trim(smtp.Host);
    std::string message = "From: " + (sender.empty() ? std::string("<>") : sender) + "\r\nTo: ";
    // The full list goes into the To line, so the recipients see one another.
    for (size_t i = 0; i < to.size(); ++i) message += (i ? ", " : "") + to[i];
    message += "\r\nSubject: " + HeaderText(Subject) + "\r\nMIME-Version: 1.0\r\n";
    // The blank line at its end closes a header block. Without an attachment these lines complete
    // the mail's own headers; with one they head the first part.
    const char* textPart = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    if (attachmentName.empty()) {
        message += textPart + BodyText(Body);
    } else {
        // "=_" never occurs in base64 and a body line would need to start with it.
        const std::string boundary = "=_PosMailPart_1";
        // The name is placed between double quotes below, so a quote or backslash in it would
        // upset the header; both become "_".
        std::string name = HeaderText(attachmentName);
        for (char& c : name)
            if (c == '"' || c == '\\') c = '_';
        message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n" +
                   textPart + BodyText(Body) + "--" + boundary +
                   "\r\nContent-Type: application/octet-stream; name=\"" + name +
                   "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
                   "\"\r\n\r\n";
        const std::string encoded = Base64(attachment);
        // MIME limits an encoded line to 76 characters: 100 bytes encode to 136, sent as lines of
        // 76 and 60.
        for (size_t i = 0; i < encoded.size(); i += 76) message += encoded.substr(i, 76) + "\r\n";
        // The two dashes after the boundary mark the end of the last part.
        message += "--" + boundary + "--\r\n";
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        Tell("Error sending mail (" + std::to_string(CURLE_FAILED_INIT) + "), server was \"" + host + "\"", "Email Error");
        Log("Email Error - " + std::to_string(CURLE_FAILED_INIT));
        return false;
    }
    // Port 25 is added when the setting names none; a host that contains a colon is taken as it
    // stands.
    const std::string url = "smtp://" + (host.find(':') == std::string::npos ? host + ":25" : host);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Limits the whole transfer, connecting included, so a large attachment on a slow line must
    // also get through within 60 seconds.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A password only ever travels inside TLS; without a login TLS is used when offered.
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.Password.c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    // Without a sender this gives "<>", the empty return path of SMTP.
    const std::string envelopeFrom = "<" + sender + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
    curl_slist* rcpt = nullptr;
    // libcurl copies the text, so the temporary string may go, but the list itself must last until
    // the transfer is done.
    for (const auto& a : to) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    TUpload upload{&message};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadPart);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Announces the size in advance, so message must not change after this point.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    const CURLcode rc = curl_easy_perform(curl);
    // The list and the handle are released before the result is looked at, so both outcomes free
    // them.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        Tell("Error sending mail (" + std::to_string(static_cast<int>(rc)) + "), server was \"" + host + "\"", "Email Error");
        Log("Email Error - " + std::to_string(static_cast<int>(rc)));
        return false;
    }
    return true;
}

bool SendReportMail(const std::string& Recipients, const std::string& Attachment, const std::string& Body) {
    const std::string name = AttachmentName(Attachment);
    // "out/z.txt" is sent with the subject "z.txt"; with no attachment name the fixed text is
    // used.
    return SendMail(Recipients, Attachment, Body, name.empty() ? "POS Notification" : name);
}
