#pragma once
// Where the program's seams are joined: every hook the business units leave to the
// start-up (TDM's hooks, TDMS's seams, the store facade's links, the set-up rows' and the
// clerk's links, the sale line's hooks, the keyboard's services, the global state's reads,
// the settings' links and the start menu's forms) is assigned here and nowhere else. A
// unit that adds a hook adds its line here.
class TTerminal;

// Before CreateGlobals: the links that read settings, clerks and the store lazily.
void WireProgram(TTerminal& T);
// A command-line job: the links between the business units (store, set-up rows, clerk).
void WireCommandLine();
// Once the server-link form exists: what the links read of the store.
void WireChat(TTerminal& T);
// Once the data module exists: its hooks.
void WireDataModule(TTerminal& T);
// Once the item cache exists: its seams.
void WireItemCache(TTerminal& T);
// Once the working forms exist: the start menu's links to them and theirs back.
void WireWorkingForms(TTerminal& T);
// The item editor's links: the scanner prompt, the date prompt, the picture browser,
// the item send and the menus.
void WireItemEditor(TTerminal& T);
// When the sales screen places its sale controller: the controller's links.
class TPosMain;
void WireSaleController(TPosMain& Controller);
// Moves the old discount and card settings into the discount keys and card types.
void MigrateSettings();
// Clears what WireProgram assigned (the program's end, tests).
void UnwireProgram();
// The screen of the postings the last resume left for a manager and of the debtor payments
// kept unposted (none: nothing shown, or TellWhenNone says so).
void ShowHeldPostings(bool TellWhenNone = false);
