#pragma once
// A file or folder the system would not read or write: the text names it with the
// system's reason, words for the log rather than for the person at the counter.
#include "common/Errors.h"

class EFileError : public EPosError {
public:
    using EPosError::EPosError;
};
