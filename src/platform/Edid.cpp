/*
 * Decodes monitor identification blocks and ties the kernel's connector folders to display outputs
 * by name. ListDrmConnectors gathers the status and raw EDID bytes of each connector without
 * decoding them; the bytes are in the form ParseEdid takes. A refused block comes back with Valid
 * false and the reason in Error, and a folder that cannot be opened gives an empty list.
 */
#include "platform/Edid.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as empty, just like an empty file, so callers cannot tell the
// two apart.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TEdidInfo ParseEdid(const std::string& bytes) {
    TEdidInfo info;
    if (bytes.size() < 128) {
        info.Error = "EDID block too short (" + std::to_string(bytes.size()) + " bytes)";
        return info;
    }
    // Plain char may be signed; without the cast, bytes from 0x80 up would turn negative and spoil
    // the sum and the shifts below.
    auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (size_t i = 0; i < 8; ++i)
        if (b(i) != header[i]) {
            info.Error = "not an EDID block (bad header)";
            return info;
        }
    // The last of the 128 bytes is chosen so that the whole block adds up to a multiple of 256.
    unsigned sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += b(i);
    if (sum % 256 != 0) {
        info.Error = "EDID checksum mismatch";
        return info;
    }
    // Three five-bit letters, high byte first, with 1 for A: bytes 0x04 0x43 make 0x0443, which
    // splits into 1, 2, 3 and gives "ABC".
    const unsigned id = (unsigned(b(8)) << 8) | b(9);
    for (int shift : {10, 5, 0}) info.Manufacturer += char('A' - 1 + ((id >> shift) & 0x1F));
    info.ProductCode = uint16_t(b(10) | (b(11) << 8));
    info.SerialNumber = uint32_t(b(12)) | (uint32_t(b(13)) << 8) | (uint32_t(b(14)) << 16) | (uint32_t(b(15)) << 24);
    // Image size of the first detailed timing descriptor (bytes 54..71).
    info.WidthMM = ((b(68) & 0xF0) * 16) + b(66);
    // Byte 68 carries the upper four bits of both sizes, the width's in its high half. With bytes
    // 66 to 68 as 9, 37 and 0x21, the width is 512 + 9 = 521 and the height 256 + 37 = 293.
    info.HeightMM = ((b(68) & 0x0F) * 256) + b(67);
    // The descriptors start at 54, 72, 90 and 108. Two leading zero bytes mark one that is not a
    // timing.
    for (size_t d = 54; d + 18 <= 126; d += 18) {
        if (b(d) == 0 && b(d + 1) == 0 && b(d + 3) == 0xFC) {
            std::string name;
            // The text ends at a line feed or fills all 13 bytes.
            for (size_t i = d + 5; i < d + 18 && b(i) != 0x0A; ++i) name += char(b(i));
            info.MonitorName = Trim(name);
        }
    }
    info.Valid = true;
    return info;
}

std::vector<TDrmConnector> ListDrmConnectors(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<TDrmConnector> out;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return out;
    for (const fs::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        // Connector folders are "cardN-<port>"; plain "cardN" is the device itself.
        if (name.rfind("card", 0) != 0 || name.find('-') == std::string::npos) continue;
        TDrmConnector c;
        c.Name = name;
        c.Connected = Trim(ReadAll(e.path() / "status")) == "connected";
        c.Edid = ReadAll(e.path() / "edid");
        out.push_back(std::move(c));
    }
    // Directory order is unspecified, so sorting keeps the result stable between calls.
    std::sort(out.begin(), out.end(), [](const TDrmConnector& a, const TDrmConnector& b) { return a.Name < b.Name; });
    return out;
}

bool DrmConnectorMatchesOutput(const std::string& connector, const std::string& output) {
    const size_t dash = connector.find('-');
    if (dash == std::string::npos || output.empty()) return false;
    std::string port = Upper(connector.substr(dash + 1));
    std::string want = Upper(output);
    if (port == want) return true;
    // X11 names "HDMI-A-1" as "HDMI-1" and "DisplayPort-0" styles vary; compare the
    // kind and the number only.
    auto kindAndNumber = [](const std::string& s) {
        // "HDMI-A-1" and "HDMI-1" both become "HDMI" with "1"; whatever stands between the leading
        // letters and the trailing digits is ignored.
        std::string kind, number;
        size_t i = 0;
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) kind += s[i++];
        const size_t last = s.find_last_not_of("0123456789");
        number = last == std::string::npos ? s : s.substr(last + 1);
        return std::make_pair(kind, number);
    };
    return kindAndNumber(port) == kindAndNumber(want) && !kindAndNumber(port).second.empty();
}
