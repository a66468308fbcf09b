#pragma once
// The screens' name for the one way a failure is told; it lives with the business layer,
// whose own messages use it too.
#include "bpl/shell/FailureText.h"
