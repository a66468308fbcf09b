#pragma once
// A started terminal's card on a Cadmus EFTPOS terminal played on a pseudo-terminal: the
// terminal settings point at the pty, card n is named, linked to the terminal and allowed
// cash-out, and the port and the card's name are given back when the fixture ends.
#include <string>

#include "bpl/settings/ZelIni.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/EftPtyTerminal.h"
#include "bpl/tender/ZelTenderServices.h"

namespace efttest {

struct TTerminalCard {
    TTerminalCard(const TPtyTerminal& Pty, int Card, const std::string& Name) : FCard(Card) {
        LIni->WriteIntSetting(58, 0);   // Cadmus
        LIni->WriteString("Store", "EFTPOS Port", Pty.Name());
        Ini->WriteBoolSetting(19, false);   // wait for the terminal's answer
        Ini->WriteIntSetting(17, 30);
        Cards->Items(Card).SetName(Name);
        Cards->Items(Card).SetCashOut(true);
        Cards->Items(Card).SetLinked2Eft(true);
    }
    ~TTerminalCard() {
        if (fEftPos) fEftPos->ClosePort();
        Cards->Items(FCard).SetName("");
    }
    TTerminalCard(const TTerminalCard&) = delete;
    TTerminalCard& operator=(const TTerminalCard&) = delete;

private:
    int FCard;
};

} // namespace efttest
