#pragma once
// The card types and the set-up rows of the running-totals table.
//
// Card types, discount keys, custom tenders and clerks are rows of TRSUM<store> (category
// "3" and "5") whose parameter columns hold their set-up. Every terminal of the store
// posts its totals into the same rows at the same time, so a set-up save never writes the
// whole row back: it locks the row, reads it again, changes only DESCRIP and its own
// columns and writes. A missing row is appended under the table lock after a second look,
// so two terminals never add the same row twice.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bpl/settings/ZelSetupList.h"

#include "common/Currency.h"

class TDbfTable;

// What the set-up rows read from units built beside them. Start-up points these at the
// data module and the settings; tests set them directly.
struct TSetupLinks {
    std::function<std::string()> DataPath;      // folder of TRSUM<store>; unset: the hub's DataPath
    std::function<std::string()> StoreNumber;   // three digits; unset: an error
    std::function<bool()> TrSumActive;          // the data module's tTrSum is open
    // Terminal settings (LIni), Section:Key; unset reads the default and writes nothing.
    std::function<std::string(const std::string& Section, const std::string& Key, const std::string& Default)>
        ReadTerminal;
    std::function<void(const std::string& Section, const std::string& Key, const std::string& Value)> WriteTerminal;
};
extern TSetupLinks SetupLinks;

// Boolean text of the set-up rows: written "-1" and "0"; read true for any non-zero
// number, "True" (any case) or "T", Default when blank, else false.
std::string SetupBoolToStr(bool Value);
bool SetupStrToBool(std::string_view Text, bool Default = false);
// A decimal number of a parameter column: 0 when empty or not a number.
Currency SetupStrToCurr(std::string_view Text);
// An integer of a parameter column: Default when empty or not a whole number.
int SetupStrToInt(std::string_view Text, int Default);
// The shortest decimal text of a value ("2.5", "10", "-0.25").
std::string SetupCurrToStr(Currency Value);

// TRSUM<store> opened for one look-up or save and closed again by the destructor. Only
// one is open at a time in the process, and never while the data module has the table.
class TTrSumRows {
public:
    // Unit names the caller in the assertion when the table is already open.
    explicit TTrSumRows(std::string_view Unit);
    ~TTrSumRows();
    TTrSumRows(const TTrSumRows&) = delete;
    TTrSumRows& operator=(const TTrSumRows&) = delete;

    TDbfTable& Table() { return *FTable; }
    // Scans from the first row for CATEG = Categ and trimmed NUMBR = trimmed Number.
    bool FindRow(std::string_view Categ, std::string_view Number);
    // Positions on the row, appending it under the table lock when it is still missing
    // after a second look. Defaults are extra columns of a new row (name, value).
    void FindOrAppendRow(std::string_view Categ, std::string_view Number,
                         const std::vector<std::pair<std::string, std::string>>& Defaults = {});
    // Locks the current row (10 tries), reads it again, lets Change set its columns and
    // writes it. A row that stays locked raises EZelGeneralError and writes nothing.
    void SaveRow(const std::function<void(TDbfTable&)>& Change);

    static bool IsOpen();

private:
    std::unique_ptr<TDbfTable> FTable;
};

// NUMBR as written: padded on the left with blanks to five.
std::string PadNumbr(std::string_view Number);

// One card type (1..6) on its row of category "3".
class TPosCard {
public:
    static constexpr const char* kUnit = "Source/Client/PosBPL/dbf/zelCards";
    static int RowNumber(int N);   // 76, 77, 78, 82, 83, 84

    explicit TPosCard(int N);

    int Number() const { return FNumber; }
    const std::string& Name() const { return FName; }
    Currency Minimum() const { return FMinimum; }
    Currency Surcharge() const { return FSurcharge; }
    int SurchargeType() const { return FSurchargeType; }   // 0 percent, other fixed
    bool CashOut() const { return FCashOut; }
    bool Sign() const { return FSign; }
    bool Linked2EftDefault() const { return FLinked2EftDefault; }
    Currency SurchargeThreshold() const { return FThreshold; }
    bool Updating() const { return FUpdating; }

    void SetName(const std::string& Value);
    void SetMinimum(Currency Value);
    void SetSurcharge(Currency Value);
    void SetSurchargeType(int Value);
    void SetCashOut(bool Value);
    void SetSign(bool Value);
    void SetSurchargeThreshold(Currency Value);
    void SetUpdating(bool Value);

    // The terminal setting Cards:Linked2Eft<row>, default the row's parameter 6.
    bool GetLinked2Eft() const;
    void SetLinked2Eft(bool Value);

    void Load();
    void Save();

private:
    void Locate(bool Saving);

    int FNumber;
    std::string FName;
    Currency FMinimum, FSurcharge, FThreshold;
    int FSurchargeType = 0;
    bool FCashOut = false, FSign = false, FLinked2EftDefault = false;
    bool FUpdating = false;
};

class TPosCards : public TSetupList<TPosCard, 6> {
public:
    TPosCards() : TSetupList("card number out of range") {}
};

// Points the money's card-surcharge seam at Cards (the hub calls it after making Cards).
void ConnectCardSurcharges();
