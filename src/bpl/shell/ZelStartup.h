#pragma once
// Small pieces of the terminal's start-up that need no screen: the start-up trace, the
// place of the alias file, the store-server address in "Server.INI", the data-path check
// and the media files written beside the program.
#include <string>
#include <vector>

// --- The start-up trace. Off unless a file is named (the program takes it from the
// environment variable POS_START_LOG); each line is the time, the indent and the text.
extern bool StartLogEnabled;
extern std::string StartLogFileName;
extern std::string StartLogIndentText;
void StartLog(const std::string& Text);
void StartLogIndent();
void StartLogOutdent();

// --- The alias file "halcyon.cfg". It lives in the common application-data folder's
// "Orvane" sub-folder; an older copy directly in the common folder (where a terminal of the
// previous layout kept it) seeds it once and never overwrites it.
std::string AliasFileFolder();     // with a trailing separator; created when missing
std::string LegacyAliasFileName();
// Seeds the file when missing and (re)loads the engine's alias list from it.
void LoadAliasFile();

// --- "Server.INI" beside the program, section [Store].
std::string ReadServerIni(const std::string& Key, const std::string& Default);
// The port of a link: key + "Port" ("ServerPort", "ShopServerPort"); Default when absent
// or not a port number.
int ReadServerPort(const std::string& Key, int Default);

// True when the data-path form can be skipped: both texts are set and the file named by
// the path followed directly by "PosSetup.dbf" exists (a path without its trailing
// separator therefore does not count).
bool DataPathReady(const std::string& Path, const std::string& Server);

// --- Media files: button backgrounds and their masks, GIF pictures written into the
// "media" folder beside the program when missing.
struct TMediaFile {
    std::string Name;
    int Width = 0;
    int Height = 0;
};
const std::vector<TMediaFile>& MediaFiles();
// The GIF bytes of one media file (its picture is drawn from its name and size).
std::string MediaFileBytes(const TMediaFile& File);
// Writes each media file that does not exist in Folder; existing files stay as they are.
// Returns how many were written.
int SaveMediaFiles(const std::string& Folder);

// A GIF picture of Width x Height with a palette of up to 256 RGB entries ("r g b" bytes)
// and one palette index per pixel, rows top to bottom.
std::string EncodeGif(int Width, int Height, const std::string& Palette, const std::string& Pixels);

// The terminal setting General:TaskBarPixels, read once at start-up.
extern int TaskBarPixels;

// Opens a file with the desktop's default program (xdg-open with an argument list, never a
// shell line). False when the file is missing or the opener cannot be started.
bool ShellOpen(const std::string& File);
