#pragma once
// A redone layby's sales header keeps saying how its deposit was paid: the redo posts no
// tender for what was paid before, so the earlier header's tender columns, read as its
// removal is planned, are added to the new header's, and the journal's cash agrees with
// the drawer and a deletion gives back and takes back what that deposit brought.
#include <string>

class TDbfTable;
struct TSalePosting;

// The tender columns of the earlier version's header (Head stands on it), for the next
// CarryPreviousTenders.
void KeepPreviousTenders(TDbfTable& Head);
// Adds them to the new POSHEAD record of Posting.Head, and forgets them.
void CarryPreviousTenders(TSalePosting& Posting);
