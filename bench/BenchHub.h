#pragma once
// The hub of a screen benchmark: the store folder, and boxes that print instead of waiting
// for an operator.
#include <cstdio>
#include <string>

#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"

inline void QuietHub(TPosGlobals& hub, const std::string& data) {
    hub.SetDataPath(data);
    hub.OnMessageOk = [](const std::string& t, const std::string& c) {
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
        return true;
    };
    hub.OnYieldFor = [](int) {};
    hub.OnBugTrack = [](const std::string&) {};
    hub.OnBadBeep = [] {};
    hub.OnGoodBeep = [] {};
    hub.OnMessageYesNo = [](const std::string&, const std::string&) { return false; };
    hub.CommandLineMode = true;
}

// The quiet hub, the process's, with the process-wide objects of terminal 001.
inline void QuietTerminal(TPosGlobals& hub, const std::string& data) {
    PosGlobals = &hub;
    QuietHub(hub, data);
    hub.CreateGlobals(true);
    hub.TerminalID = "001";
}

// The data module of store 100 on the data folder, as the program's.
inline void UseDataModule(TDM& dm, const std::string& data) {
    dm.SetDataPath(data);
    dm.OnGetStoreNumber = [] { return std::string("100"); };
    DM = &dm;
}
