/*
 * Translates between Windows-style port names and Linux device paths, and lists the serial ports
 * the kernel knows. PortDevicePath relies on PortNumber, where 0 means "no such port".
 */
#include "platform/PortNames.h"

#include <algorithm>
#include <filesystem>

namespace {
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
} // namespace

int PortNumber(const std::string& Port, const std::string& Prefix) {
    // Only Port is upper-cased, so Prefix must be given in capitals. A bare "COM" fails the length
    // test, which leaves at least one character to check as a digit.
    if (Port.size() <= Prefix.size() || Upper(Port.substr(0, Prefix.size())) != Prefix) return 0;
    const std::string digits = Port.substr(Prefix.size());
    // Six digits at most keep stoi within int: "COM999999" passes, a seventh digit gives 0.
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
}

std::string PortDevicePath(const std::string& Port) {
    if (!Port.empty() && Port[0] == '/') return Port;
    if (const int n = PortNumber(Port, "COM"); n > 0) return "/dev/ttyS" + std::to_string(n - 1);
    if (const int n = PortNumber(Port, "LPT"); n > 0) return "/dev/lp" + std::to_string(n - 1);
    return {};
}

std::vector<std::string> PresentSerialPorts() {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/sys/class/tty", ec)) {
        const std::string name = e.path().filename().string();
        // Only ttys with hardware behind them have a "device" link; ttyS ports of a
        // driver with no chip answer with type 0.
        if (!fs::exists(e.path() / "device", ec)) continue;
        if (name.rfind("ttyS", 0) == 0) {
            std::error_code tec;
            std::string type;
            if (FILE* f = std::fopen((e.path() / "type").c_str(), "r")) {
                char buf[16] = {};
                if (std::fgets(buf, sizeof buf, f)) type = buf;
                std::fclose(f);
            }
            // A missing or unreadable type file leaves the text empty and the port is kept; only a
            // type that reads as 0 drops it.
            if (!type.empty() && std::atoi(type.c_str()) == 0) continue;
            // The digits after "ttyS" count from 0, so ttyS4 is listed as COM5.
            out.push_back("Communications Port (COM" + std::to_string(std::atoi(name.c_str() + 4) + 1) + ")");
        } else if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) {
            out.push_back("/dev/" + name);
        }
    }
    // Plain text order: device paths come before the "Communications Port" entries, and COM10
    // before COM2.
    std::sort(out.begin(), out.end());
    return out;
}
