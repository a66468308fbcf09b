#pragma once
// The error class of the xBase engine: bad files, bad expressions, bad index pages.
#include "common/Errors.h"

class EDbfError : public EPosError {
public:
    using EPosError::EPosError;
};
