#pragma once
// A lock another user holds, apart from the engine's other errors: a screen tells it in
// plain words (the row is in use elsewhere, try again) where any other fault is logged.
#include "dbf/DbfErrors.h"

// A record or the table's header another user holds: the lock was not granted in time.
class EDbfLocked : public EDbfError {
public:
    using EDbfError::EDbfError;
};
