#pragma once
// The accounts-area forms the start-up makes.
#include "ui/accounts/DebtorPay.h"
#include "ui/accounts/FreqRemote.h"
#include "ui/accounts/FreqShop.h"
