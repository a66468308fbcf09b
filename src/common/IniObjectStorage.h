#pragma once
// INI files and the walk that stores a tree of named objects in one.
//
// TIniFile reads and writes a text file of [Section] lines and Key=Value lines the way
// the stores' Windows profile functions do: section and key names ignore letter case,
// values are trimmed, unknown lines and sections are kept, a new key goes to the end of
// its section and a new section to the end of the file. Changes stay in memory until
// UpdateFile, which replaces the file in one step (lines end with CR LF).
//
// TIniObject is a section: a name and an ordered list of its properties. The writer and
// reader walk that list, so the file's order is the declaration order.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Errors.h"

// Delphi-style integer text: optional sign, decimal digits, or "$"/"0x" hexadecimal.
// False on anything else or outside 32 bits (hex may name the full 32-bit pattern).
bool TryParseIniInteger(std::string_view text, int32_t& out);
bool TryParseIniInt64(std::string_view text, int64_t& out);
// Float text with "." as the decimal point; the whole text must be a number.
bool TryParseIniFloat(std::string_view text, double& out);
// Shortest float text of up to 15 significant digits, "." as the decimal point.
std::string IniFloatToString(double v);

class TIniFile {
public:
    // Reads the file when it exists; a missing file reads as empty.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;   // key names

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Not a number gives def.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // An integer, non-zero being true; not a number gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;

    // A value holding CR or LF would break the file: EConvertError.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);   // "1" / "0"
    void WriteFloat(std::string_view section, std::string_view key, double value);

    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // The whole text as UpdateFile writes it.
    std::string Text() const;
    // Writes the file through a temporary file renamed over it; raises EPosError on failure.
    void UpdateFile() const;

private:
    struct TLine {
        bool IsKey = false;
        std::string Key;     // trimmed key, when IsKey
        std::string Value;   // trimmed value, when IsKey
        std::string Raw;     // the line as read, when not a key (comments, blank lines)
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };

    const TSection* FindSection(std::string_view section) const;
    TSection* FindSection(std::string_view section);
    const TLine* FindKey(std::string_view section, std::string_view key) const;
    void Parse(std::string_view text);

    std::string FFileName;
    std::vector<std::string> FLeading;   // lines before the first section
    std::vector<TSection> FSections;
};

// ---- the object walk ----

enum class TPropKind { Integer, Color, Char, Boolean, Float, DateTime, Text, Int64, Object };

using TPropValue = std::variant<int64_t, bool, double, std::string>;

class TIniObject;

// One published property: its name, kind, declared default and accessors.
struct TPropRef {
    std::string Name;
    TPropKind Kind = TPropKind::Integer;
    bool HasDefault = false;        // Integer, Color, Boolean: a default is declared
    int64_t Default = 0;            // that default (Boolean: 0 or 1)
    bool Protected = false;         // Text kept sealed in the file (see SecretBox.h)
    bool Stored = true;
    std::function<TPropValue()> Get;
    std::function<void(const TPropValue&)> Set;
    TIniObject* Object = nullptr;   // Kind Object: the nested section
};

// The ordered property list a section declares. Each helper adds one row bound to a field.
class TPropList {
public:
    std::vector<TPropRef> Items;

    TPropList& Int(std::string name, int32_t& field, int32_t def);
    TPropList& IntNoDefault(std::string name, int32_t& field);
    TPropList& Color(std::string name, int32_t& field, int32_t def);
    TPropList& Bool(std::string name, bool& field, bool def);
    TPropList& BoolNoDefault(std::string name, bool& field);
    TPropList& Char(std::string name, char& field);
    TPropList& Float(std::string name, double& field);
    TPropList& DateTime(std::string name, double& field);
    // A date-time with its own read accessor (the writer stores what it returns).
    TPropList& DateTime(std::string name, std::function<double()> get, std::function<void(double)> set);
    TPropList& Text(std::string name, std::string& field);
    TPropList& SecretText(std::string name, std::string& field);
    TPropList& Int64(std::string name, int64_t& field);
    TPropList& Object(std::string name, TIniObject& object);
};

class TIniObject {
public:
    virtual ~TIniObject() = default;
    // The section name; an object without a name is neither written nor read.
    virtual std::string Name() const = 0;
    // The properties in declaration order.
    virtual void DescribeProps(TPropList& props) = 0;
    // Runs after the reader filled the properties.
    virtual void Loaded() {}
    bool Loading() const { return FLoading; }

private:
    friend class TIniObjectReader;
    bool FLoading = false;
};

// "Invalid property value": a character property whose key holds no single character.
class EPropertyError : public EPosError {
public:
    EPropertyError() : EPosError("Invalid property value") {}
};

class TIniObjectWriter {
public:
    explicit TIniObjectWriter(TIniFile& ini) : FIni(ini) {}
    void WriteObject(TIniObject& obj);

private:
    TIniFile& FIni;
};

class TIniObjectReader {
public:
    explicit TIniObjectReader(TIniFile& ini) : FIni(ini) {}
    // Lines "Section.Property=value": defaults of text and date-time properties.
    std::vector<std::string> Defaults;
    void ReadObject(TIniObject& obj);

private:
    std::string DefaultOf(const std::string& section, const std::string& prop, bool& found) const;
    TIniFile& FIni;
};

// CR LF (and a lone CR or LF) become "<br>" and back.
std::string BreaksToTag(std::string_view text);
std::string TagToBreaks(std::string_view text);
