#pragma once
// What the posting units read of their neighbours, each through CalcLinks first, then the
// sale hooks, then the process-wide object, then the default.
#include <cstdint>
#include <functional>
#include <string>

#include "common/Currency.h"

class TDbfTable;
class TDMTable;

bool CalcIncludeSurcharge();
bool CalcTraining();
std::string CalcClerkNumber();
// Refuses (EZelGeneralError) a posting of What ("sale", "cancellation") while no clerk is
// signed on, before anything is written.
void RequirePostingClerk(const char* What);
std::string CalcClerkDrawer();
std::string CalcStoreNumber();
std::string CalcCardName(int Card);
std::string CalcCustomTenderName(int Tender);
bool CalcExportSale();
struct TCalcShopper {
    std::string Account;
    std::string Club;
    int ClubNumber = 0;
};
TCalcShopper CalcShopper();
std::string CalcDebtorAccount();
std::string CalcSaleFlag();
// A new transaction number (the data module's, from the store server); Silent: failures
// raise the silent abort.
std::string CalcNextTransNo(bool Silent);

// The signed-on clerk's drawer record of PRNTPORT, held under its record lock from the
// check of the new cash until it is written (or the object goes). Nothing is held when
// the clerk has no drawer, the drawer has no record, or the amount is 0.
class TDrawerCash {
public:
    explicit TDrawerCash(Currency Amount);
    ~TDrawerCash();
    TDrawerCash(const TDrawerCash&) = delete;
    TDrawerCash& operator=(const TDrawerCash&) = delete;
    // "cash" := the new cash; DrawerOverLimit of the hub: the new cash when above a
    // non-zero "maxcash", else 0.
    void Write();

private:
    void Release();
    TDMTable* FTable = nullptr;
    bool FOpened = false, FLocked = false;
    uint32_t FRec = 0;
    Currency FCash, FMax;
};
