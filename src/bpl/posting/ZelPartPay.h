#pragma once
// Part payments. Each is posted when it is taken, with a "DPY" record of its own tenders
// on the drawer, clerk and day it is taken in; the sale's header carries only what the
// sale took when it ended, and its "PP" lines are every payment.
#include <string>

#include "common/Currency.h"

class TCalc;
class TSell;

// What of a part payment's records goes back into the sale money: the money taken (cash,
// cards, ... and cash out), or the tip and dollar discount, which are the whole sale's.
enum class TPartPayKinds { All, Tenders, SaleFigures };
// Adds records First..Last (1-based; Last -1: to the end) of the sale into the sale money.
void ApplyPartPays(TSell& Sale, int First, int Last, TPartPayKinds Kinds);

// The running-total rows of a payment's tenders: those of TCalc::AddTenders, and the cash
// handed out with a card (cash out), which leaves the drawer as a sale's does.
class TPostingPlan;
void AddPartPayTenders(TCalc& Calc, TPostingPlan& Plan);
// The money's tenders as one posting: their rows and the "DPY" record, under a number of
// its own from the store server.
void PostPartPayment(TCalc& Calc, Currency TotalDue);
// The "DPY" record of the money's tenders: no sale.
void WritePartPayHead(const std::string& Number);
// The sale's POSHEAD record; PartPaidSurcharge set: a part-paid sale's, whose money holds
// what it took when it ended: INVTOTAL with the surcharges of all its cards, no change (its
// cash is net of change, as each payment's is).
void WriteSaleHead(const std::string& Comment, const std::string& LaybyAccount, const Currency* PartPaidSurcharge);
