#pragma once

#include <string>

#include "common/Currency.h"

// An amount of money is kept in cents, while the money pad and the boxes take up to 4
// decimals: a third decimal would be rounded away unseen. Empty when Value holds whole
// cents, else "<Label> takes at most 2 decimals" for the caller to show before it asks again.
std::string CentsComplaint(const std::string& Label, Currency Value);
