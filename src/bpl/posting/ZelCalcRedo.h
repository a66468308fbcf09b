#pragma once
// A redone layby keeps each deposit on the drawer and day it was taken. The earlier
// version's header is not removed but re-typed where it lies: "LBD" under a number of its
// own, linked to the layby (LAYBY_ACC), its tenders, drawer, clerk and day as stored. An
// "LBR" record on the redo's day and drawer takes its sale value back out, moving no
// money. The new version's header carries only what was tendered at the redo, so every
// report read from the journal counts each deposit once, where it was taken, and a
// deletion reads the deposit from the layby's header and its earlier versions.
#include <cstddef>

class TDMTable;
struct TSalePosting;

// Turns the removal steps of earlier layby headers (Posting.Cleanup from From on, records
// of Head) into their re-typing, and appends their take-back records to Posting.Head.
void KeepEarlierVersions(TDMTable& Head, size_t From, TSalePosting& Posting);
