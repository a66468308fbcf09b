#pragma once
// The root of the program's exceptions and the few that belong to no business area.
#include <stdexcept>
#include <string>

// Base of every exception the program raises on purpose.
class EPosError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text that should have been a number, a date or a time and is not.
class EConvertError : public EPosError {
public:
    using EPosError::EPosError;
};

// A value that does not fit its type (money beyond the 64-bit range, a field too narrow).
class EOverflow : public EPosError {
public:
    using EPosError::EPosError;
};

// The silent abort: the operator declined; callers unwind without a message.
class EAbort : public EPosError {
public:
    EAbort() : EPosError("Operation aborted") {}
};

// The general error of the business layer ("CashRound error", "Cash Out Amount is not a
// legal value", ...). Declared here so the shared utilities below the business layer can
// raise it too.
class EZelGeneralError : public EPosError {
public:
    using EPosError::EPosError;
};
