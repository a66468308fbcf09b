#pragma once
// The store's ten custom tenders: payment kinds the store names itself, each with a
// receipt message and a number of receipt copies, on set-up rows of the running totals.
#include <memory>
#include <string>
#include <vector>

#include "bpl/settings/ZelSetupList.h"

class TPosCustomTender {
public:
    static constexpr const char* kUnit = "Source/Client/PosBPL/dbf/zelCustomTender";
    static constexpr int kMessagePart = 16;
    static constexpr int kMessageLength = 3 * kMessagePart;
    static int RowNumber(int N) { return 101 + N; }

    explicit TPosCustomTender(int N);

    int Number() const { return FNumber; }
    const std::string& Name() const { return FName; }
    int Copies() const { return FCopies; }
    const std::string& Message() const { return FMessage; }
    bool Updating() const { return FUpdating; }

    void SetName(const std::string& Value);
    void SetCopies(int Value);
    // Kept in memory until the next save; cut to 48 characters.
    void SetMessage(const std::string& Value);
    void SetUpdating(bool Value);
    void Reload() { Load(); }

    void Load();
    void Save();

private:
    void Locate(bool Saving);

    int FNumber;
    std::string FName;
    int FCopies = 1;
    std::string FMessage;
    bool FUpdating = false;
};

class TPosCustomTenders : public TSetupList<TPosCustomTender, 10> {
public:
    TPosCustomTenders() : TSetupList("custom tender out of range") {}
};

// Made when the program starts and freed when it ends; tenders load on first use.
extern TPosCustomTenders* CustomTenders;
