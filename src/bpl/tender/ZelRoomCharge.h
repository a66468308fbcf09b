#pragma once
// The hotel room-charge interfaces: the classes of OZWIZ, RoomMaster and RPS, the guest
// and charge files of HIRUM, SATIN, RMS and MILLENIUM, and the room-charge tender routine
// without its dialogs (the tender area's TfRoomCharge gives those).
#include <functional>
#include <string>
#include <vector>

#include "bpl/tender/ZelTenderServices.h"
#include "common/Currency.h"

// RoomChargePath from POSSETUP's ROOMCHGPTH: trimmed, "." when empty, a trailing '/';
// a relative folder lies in the terminal folder.
void SetRoomChargePath(const std::string& Setting);

// Fields joined by Separator; a field holding a blank or any character below it, the
// separator or a double quote is enclosed in double quotes, inner ones doubled.
std::string DelimitedText(const std::vector<std::string>& Fields, char Separator);
// Free text inside a HIRUM, SATIN or RMS record: the separator, CR and LF become blanks.
std::string RecordText(const std::string& Text, char Separator);
// An amount as currency text: "." and no trailing zeros ("12.5", "-3").
std::string CurrencyText(Currency Value);

// One guest list entry: name, a tab, room, a tab, key.
std::string GuestEntry(const std::string& Name, const std::string& Room, const std::string& Key);

// Room-charge categories of the store (setting 191), one per line, blank lines kept.
std::vector<std::string> RoomChargeCategories();

class TOzwiz : public TCustomRoomCharge {
public:
    void LoadGuests(std::vector<std::string>& List) override;
    bool PostCharge() override;
    void PostTenders() override;
    // The terminal's own file for tenders the hotel's folder could not take.
    static std::string LocalChargesFile();
};

// A posting over TCP to setting 197's "host:port".
class TCustomTcpRoomCharge : public TCustomRoomCharge {
public:
    ~TCustomTcpRoomCharge() override;
    bool PostCharge() override;
    // The request of one posting; empty Text sends nothing.
    virtual void BuildRequest(std::string& Text) = 0;
    virtual bool ReadReply() = 0;
    int ConnectTimeoutMs = 10000;

protected:
    void SendText(const std::string& Text);
    int Socket = -1;
};

class TRoomMaster : public TCustomTcpRoomCharge {
public:
    void BuildRequest(std::string& Text) override;
    bool ReadReply() override { return true; }
};

class TRPS : public TCustomTcpRoomCharge {
public:
    void BuildRequest(std::string& Text) override;
    bool ReadReply() override;
    // What arrives until a carriage return, or ReplyTimeoutMs passed.
    std::string ReadLine();
    int ReplyTimeoutMs = 10000;

private:
    static std::vector<std::string> Fields(const std::string& Reply);
    static std::string Quoted(const std::string& Text);
};

// Guest lists of the systems without a class; false after telling the operator why.
bool LoadHirumGuests(std::vector<std::string>& List);
bool LoadSatinGuests(std::vector<std::string>& List);
bool LoadRmsGuests(std::vector<std::string>& List);
// MILLGUES.dbf or Guest.dbf: NAME, ROOM and the record number.
bool LoadDbfGuests(const std::string& Table, std::vector<std::string>& List);

// Their postings of the current sale.
void PostHirumCharge();
void PostSatinCharge(int GuestKey);
bool PostRmsCharge(int GuestKey);
void PostMilleniumCharge(int GuestKey, const std::string& Category);

// What the room-charge routine asks of the screens.
struct TRoomChargeDialogs {
    // The guest dialog: true after OK with a guest; GuestKey and CategoryIndex chosen.
    std::function<bool(const std::string& System, const std::vector<std::string>& Guests, int& GuestKey,
                       int& CategoryIndex)>
        ShowGuests;
    std::function<int(const std::vector<std::string>& Items)> SelectFromList;
    // "Enter Guest Room" on the on-screen keyboard, opened at Start; nullopt when left.
    std::function<std::optional<std::string>(const std::string& Start, const std::string& Title)> EnterText;
};

// The room-charge tender of the current sale; true (and Done) when charged.
bool ChargeRoomSale(bool& Done, const TRoomChargeDialogs& Dialogs);
