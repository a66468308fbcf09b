/*
 * Gathers start-up work that needs no screen. The trace functions share the three StartLog
 * variables, and the text of each trace line is prefixed with the current indent. LoadAliasFile
 * finds or seeds the alias file before handing its name to the table engine, and the Server.INI
 * readers fall back to the caller's default. SaveMediaFiles walks the list from MediaFiles, has
 * MediaFileBytes draw each missing picture pixel by pixel, and EncodeGif packs the pixels into GIF
 * data through TBitWriter. ShellOpen starts a viewer as a separate process.
 */
#include "bpl/shell/ZelStartup.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/FileNames.h"
#include "common/IniObjectStorage.h"
#include "dbf/DbfAliases.h"

namespace fs = std::filesystem;

bool StartLogEnabled = false;
std::string StartLogFileName;
// Changed in steps of two blanks by StartLogIndent and StartLogOutdent, so each indent needs its
// outdent to bring the trace back to the margin.
std::string StartLogIndentText;
int TaskBarPixels = 0;

void StartLog(const std::string& Text) {
    if (!StartLogEnabled || StartLogFileName.empty()) return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The time takes 8 characters and a terminator, so 16 bytes are ample.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    // Opened and closed per line, so the trace survives a crash half-way.
    std::ofstream out(StartLogFileName, std::ios::binary | std::ios::app);
    out << stamp << ' ' << StartLogIndentText << Text << "\r\n";
}

void StartLogIndent() { StartLogIndentText += "  "; }

// Removes at most what is there, so an outdent without an indent leaves the text empty instead of
// failing.
void StartLogOutdent() { StartLogIndentText.erase(0, std::min<size_t>(2, StartLogIndentText.size())); }

// ------------------------------------------------------------------ alias file

std::string AliasFileFolder() {
    std::string folder = JoinPath(CommonDataDir(), "Orvane");
    // The error code keeps a failed creation from throwing; the folder name is returned either
    // way.
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder + "/";
}

std::string LegacyAliasFileName() { return JoinPath(CommonDataDir(), "halcyon.cfg"); }

void LoadAliasFile() {
    const std::string file = AliasFileFolder() + "halcyon.cfg";
    std::error_code ec;
    // The old file is copied only while the new one is missing. With skip_existing, a file that
    // appears between the test and the copy is kept.
    if (!fs::exists(file, ec) && fs::is_regular_file(LegacyAliasFileName(), ec))
        fs::copy_file(LegacyAliasFileName(), file, fs::copy_options::skip_existing, ec);
    TDbfAliases::Instance().SetFileName(file);
}

// ------------------------------------------------------------------ Server.INI

std::string ReadServerIni(const std::string& Key, const std::string& Default) {
    TIniFile ini(ResolveFileName(TerminalDir(), "Server.INI"));
    return ini.ReadString("Store", Key, Default);
}

int ReadServerPort(const std::string& Key, int Default) {
    // The key "Server" therefore reads the entry "ServerPort". An empty text counts as absent.
    const std::string text = ReadServerIni(Key + "Port", "");
    if (text.empty()) return Default;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "9000" is taken, "9000x" stops at the x and gives Default.
    // The limit is 65534 because P + 1 must still fit a 16-bit port number.
    if (!end || *end != '\0' || v < 1 || v > 65534) return Default;  // the exchange port is P + 1
    return static_cast<int>(v);
}

bool DataPathReady(const std::string& Path, const std::string& Server) {
    if (Path.empty() || Server.empty()) return false;
    const char last = Path.back();
    if (last != '/' && last != '\\') return false;
    std::string found;
    const std::string folder = NormalizeSeparators(Path);
    std::error_code ec;
    return FindFileNoCase(folder, "PosSetup.dbf", found) && fs::is_regular_file(found, ec);
}

// ------------------------------------------------------------------ media

const std::vector<TMediaFile>& MediaFiles() {
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // run.
    static const std::vector<TMediaFile> files = [] {
        const TMediaFile pictures[] = {{"3D Gradient", 61, 216},  {"3D Rectangle", 214, 214}, {"3D Round", 215, 216},
                                       {"Gradient", 61, 216},     {"Round Gradient", 220, 220}};
        std::vector<TMediaFile> out;
        // Each picture gives a ".gib" entry here and a ".gim" mask of the same size below, ten
        // entries in all.
        for (const auto& p : pictures) out.push_back({p.Name + ".gib", p.Width, p.Height});
        for (const auto& p : pictures) out.push_back({p.Name + ".gim", p.Width, p.Height});
        return out;
    }();
    return files;
}

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Inside the button's shape: rectangles fill the picture, round ones an ellipse.
bool InShape(const std::string& name, int x, int y, int w, int h) {
    if (name.find("Round") == std::string::npos) return true;
    // Measured between pixel centres. With w = h = 5 the centre is 2; pixel (0, 2) gives 0.64 and
    // is inside, the corner (0, 0) gives 0.64 + 0.64 = 1.28 and is outside.
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const double dx = (x - cx) / (w / 2.0), dy = (y - cy) / (h / 2.0);
    return dx * dx + dy * dy <= 1.0;
}

// Packs codes of varying width into bytes, lowest bit first, and the bytes into GIF sub-blocks
// with a length byte in front. Finish must be called once after the last code, or the waiting bits
// and the open block are lost.
class TBitWriter {
public:
    explicit TBitWriter(std::string& out) : FOut(out) {}
    void Put(int code, int width) {
        // At most 7 bits wait here, so a 12-bit code still fits the 32. Code 256 at width 9 sends
        // byte 0 and leaves one set bit; code 65 after it sends 65 * 2 + 1 = 131.
        FAcc |= static_cast<uint32_t>(code) << FBits;
        FBits += width;
        while (FBits >= 8) {
            Byte(static_cast<char>(FAcc & 0xFF));
            FAcc >>= 8;
            FBits -= 8;
        }
    }
    void Finish() {
        if (FBits > 0) Byte(static_cast<char>(FAcc & 0xFF));
        FAcc = 0;
        FBits = 0;
        Flush();
        FOut.push_back('\0');  // block terminator
    }

private:
    void Byte(char c) {
        FBlock.push_back(c);
        // 255 is the most a one-byte length can announce.
        if (FBlock.size() == 255) Flush();
    }
    void Flush() {
        // An empty block would write length 0, which a reader takes as the terminator.
        if (FBlock.empty()) return;
        FOut.push_back(static_cast<char>(FBlock.size()));
        FOut += FBlock;
        FBlock.clear();
    }
    std::string& FOut;
    std::string FBlock;
    uint32_t FAcc = 0;
    int FBits = 0;
};

// Low byte first, as GIF stores its numbers: 300 goes out as 2C 01.
void PutWord(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

} // namespace

// Pixels must hold Width * Height indices; the sizes are written as given and not compared with
// it.
std::string EncodeGif(int Width, int Height, const std::string& Palette, const std::string& Pixels) {
    std::string out = "GIF89a";
    PutWord(out, Width);
    PutWord(out, Height);
    out.push_back(static_cast<char>(0xF7));  // global table of 256 entries, 8 bits
    out.push_back('\0');
    out.push_back('\0');
    std::string table = Palette.substr(0, 768);
    // The header announces 256 entries, so a short palette is filled up with black. The 6-byte
    // mask palette gets 762 zero bytes.
    table.resize(768, '\0');
    out += table;
    out.push_back(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, Width);
    PutWord(out, Height);
    out.push_back('\0');
    const int minCode = 8;
    out.push_back(static_cast<char>(minCode));

    // LZW with a dictionary of (prefix code, byte) pairs; a clear code starts over when
    // the 12-bit table is full.
    const int clear = 1 << minCode, eoi = clear + 1;
    TBitWriter bits(out);
    std::map<std::pair<int, unsigned char>, int> dict;
    // With 8-bit pixels the clear code is 256, the end code 257 and the first free code 258, so
    // codes start 9 bits wide.
    int next = eoi + 1, width = minCode + 1;
    bits.Put(clear, width);
    int prefix = -1;
    for (char ch : Pixels) {
        const auto c = static_cast<unsigned char>(ch);
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        auto it = dict.find({prefix, c});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        bits.Put(prefix, width);
        if (next < 4095) {
            dict[{prefix, c}] = next++;
            // The reader's table lags one entry behind this one, so the width grows only when next
            // passes the power of two: at 513, not 512, codes become 10 bits wide.
            if (next > (1 << width) && width < 12) ++width;
        } else {
            // The clear code still goes out at the old width; after it both sides start again with
            // an empty table and 9 bits.
            bits.Put(clear, width);
            dict.clear();
            next = eoi + 1;
            width = minCode + 1;
        }
        prefix = c;
    }
    if (prefix >= 0) {
        bits.Put(prefix, width);
        // the reader adds one more entry on this code; the end code follows its width
        if (next + 1 > (1 << width) && width < 12) ++width;
    }
    bits.Put(eoi, width);
    bits.Finish();
    out.push_back(';');
    return out;
}

std::string MediaFileBytes(const TMediaFile& File) {
    const int w = File.Width, h = File.Height;
    std::string palette, pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (EndsWith(File.Name, ".gim")) {
        // The two-colour mask: white where the grid shows through (outside the button),
        // black inside it.
        palette = std::string("\0\0\0\xFF\xFF\xFF", 6);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels.push_back(InShape(File.Name, x, y, w, h) ? 0 : 1);
    } else {
        // A grey ramp; the picture shades from light at the top to dark at the bottom,
        // the "3D" ones lit from the top left.
        for (int i = 0; i < 256; ++i) palette.append(3, static_cast<char>(i));
        const bool lit = File.Name.rfind("3D", 0) == 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
                // Two parts height and one part width: the top right corner of a "3D" picture gets
                // t = 1/3 and the grey 178, while the top left stays at 235.
                if (lit && w > 1) t = (t * 2 + static_cast<double>(x) / (w - 1)) / 3;
                // Runs from 235 down to 65, so index 0 is used only outside the shape.
                int v = static_cast<int>(std::lround(235 - 170 * t));
                pixels.push_back(static_cast<char>(InShape(File.Name, x, y, w, h) ? v : 0));
            }
    }
    return EncodeGif(w, h, palette, pixels);
}

int SaveMediaFiles(const std::string& Folder) {
    std::error_code ec;
    fs::create_directories(Folder, ec);
    int written = 0;
    for (const TMediaFile& f : MediaFiles()) {
        std::string found;
        // Found whatever the case of its name, so an operator's own picture is not replaced.
        if (FindFileNoCase(Folder, f.Name, found)) continue;
        const std::string path = JoinPath(Folder, f.Name);
        // Written under a temporary name first, so a run broken off half-way leaves no partial
        // picture under the final name for the next start to accept.
        const std::string tmp = path + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            const std::string bytes = MediaFileBytes(f);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) throw std::runtime_error("Cannot write " + path);
        }
        // The block above has ended, so the stream is closed before the file gets its final name.
        fs::rename(tmp, path);
        ++written;
    }
    return written;
}

// ------------------------------------------------------------------ shell open

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

// True means that the opener was started, not that the file was shown.
bool ShellOpen(const std::string& File) {
    std::error_code ec;
    if (File.empty() || !fs::exists(File, ec)) return false;
    std::string prog = "xdg-open";
    // The list must end with a null pointer. The file name is one argument, so blanks or quotes in
    // it need no escaping.
    std::vector<char*> argv = {prog.data(), const_cast<char*>(File.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reaped in the background; the program never waits for the viewer.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
