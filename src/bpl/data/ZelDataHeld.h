#pragma once
// The data module's refusal when another terminal holds what it needs (a table's lock, the
// invoice counter's record): its text is written for the person at the counter, where the
// module's other errors carry a file's path or the engine's words.
#include "bpl/data/ZelData.h"

class ETableHeld : public EDataModule {
public:
    using EDataModule::EDataModule;
};
