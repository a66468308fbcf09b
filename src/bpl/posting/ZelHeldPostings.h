#pragma once
// The postings a resume left for a manager: their journal or pending marks are damaged,
// the sale and the file are named, and the rows they would write are held until a
// manager decides (see TPostRunner::Held and Decide).
#include <string>
#include <vector>

#include "bpl/posting/ZelPostJournal.h"

class TCalc;

// Those the last TCalc::ResumePostings left.
const std::vector<THeldPosting>& HeldPostings();
// While false, a resume does not tell them in message boxes (the start shows them on
// their own screen).
extern bool TellHeldPostings;
// A manager's decision on one of them; the rest of it, and the sales that waited on its
// rows, are posted at once.
void DecideHeldPosting(TCalc& Calc, const std::string& Id, THeldDecision Decision);
