#pragma once
// Answers every keyboard event of the global state with the on-screen keyboard.
class TPosGlobals;
class TfKeyBoard;

// Assigns OnKeyBoardMoney, OnKeyBoardFloat, OnKeyBoardPercent, OnKeyBoardText,
// OnKeyBoardPassword and OnKeyBoardClerkNumber; the keyboard's sounds and the prompts'
// messages then go through the hub's beeps and OnMessageOk. The keyboard must outlive
// the hub's use of them (both live as long as the program).
void InstallKeyboardHandlers(TPosGlobals& globals, TfKeyBoard& keyboard);
