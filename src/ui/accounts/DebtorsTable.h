#pragma once
// A table of the data module opened for one piece of work of the debtors page and closed
// again whatever happens, unless it was open already.
#include "bpl/data/ZelData.h"

template <class F> auto WithTable(TDMTable& t, F&& Use) {
    const bool opened = !t.Active();
    if (opened) t.Open();
    struct TClose {
        TDMTable& t;
        bool on;
        ~TClose() {
            if (!on) return;
            if (t.State() != TDataSetState::Browse) t.Cancel();
            t.Close();
        }
    } close{t, opened};
    return Use(t);
}
