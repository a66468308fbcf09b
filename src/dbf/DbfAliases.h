#pragma once
// Folder aliases of the engine, kept in the alias file "halcyon.cfg" ([Alias] section,
// one name=folder line each: POSPATH, DEBTORSPATH). The file lives in the common
// application-data folder's "Orvane" sub-folder unless SetFileName names another.
// The list is loaded from the file on first use; Set changes the list only, Write
// changes both. Names compare without regard to case. A DatabaseName that holds a path
// separator (or is empty, ".") is a folder, anything else an alias; relative folders
// resolve against the terminal folder.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDbfAliases {
public:
    static TDbfAliases& Instance();

    static std::string DefaultFileName();   // CommonDataDir()/Orvane/halcyon.cfg
    void SetFileName(std::string path);     // and reloads
    const std::string& FileName() const { return FFileName; }

    void Load();                            // replaces the list with the file's [Alias] lines
    bool Find(std::string_view name, std::string& folder);
    std::string Get(std::string_view name); // "" when missing
    void Set(std::string_view name, std::string_view folder);
    void Write(std::string_view name, std::string_view folder);   // list and file

    // A folder for a DatabaseName: an alias's folder (separators normalised) or the text
    // itself. EDatabaseError for an unknown alias.
    std::string ResolveFolder(std::string_view databaseName);

private:
    TDbfAliases();
    void EnsureLoaded();
    std::string FFileName;
    bool FLoaded = false;
    std::vector<std::pair<std::string, std::string>> FList;
};
