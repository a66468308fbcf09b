#pragma once
// A terminal in remote debtor mode (Debtors:Remote) with fsserver, on its folder made
// already, as its frequent-shopper server; the link is up when it returns true.
#include "bpl/settings/ZelIni.h"
#include "ui/sale/ShopperServerTerminal.h"

namespace accountstest {

inline bool StartRemoteDebtors(shoppertest::TShopperServerTerminal& T) {
    TDBFIni store;
    store.SetFileName(JoinPath(T.data, "Tovrin.INI"));
    store.WriteBoolSetting(202, true);
    store.WriteString("Store", "ShopServer", "127.0.0.1");
    return T.StartTerminal("", "") && T.WaitConnected();
}

}  // namespace accountstest
