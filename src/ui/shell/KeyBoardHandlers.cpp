/*
 * Points the hub's keyboard events at one keyboard object, so that code holding only the hub can
 * ask for an entry and get the result back as the return value. The keyboard's beep and log
 * services are filled only while they are empty, so earlier assignments stay, whereas the prompt
 * hook and the events are replaced on each call. The lambdas keep raw pointers to the hub and the
 * keyboard and copy neither.
 */
#include "ui/shell/KeyBoardHandlers.h"

#include "bpl/shell/ZelGlobals.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/Prompts.h"

void InstallKeyboardHandlers(TPosGlobals& globals, TfKeyBoard& keyboard) {
    TfKeyBoard* kb = &keyboard;
    TPosGlobals* g = &globals;
    // Key sounds and messages go the way of every other screen: through the hub.
    if (!kb->Services.PlayBeep) {
        kb->Services.PlayBeep = [g](bool bad) { bad ? g->BadBeep() : g->GoodBeep(); };
    }
    if (!kb->Services.BugTrack) kb->Services.BugTrack = [](const std::string& text) { GlobalsBugTrack(text); };
    SetPromptMessageHook([g](const std::string& text, const std::string& caption) { g->MessageOk(text, caption); });
    globals.OnKeyBoardClerkNumber = [kb](const std::string& Value, bool PassWord, const std::string& Title) {
        return kb->EnterClerkNumber(Value, PassWord, Title);
    };
    // The number entered, as money with four decimal places.
    globals.OnKeyBoardFloat = [kb](Currency Value, bool AllowNegative, const std::string& Title) {
        return kb->EnterFloat(Value, AllowNegative, Title);
    };
    globals.OnKeyBoardMoney = [kb](Currency Value, const std::string& Title) {
        return kb->EnterMoney(Value, Title, nullptr, 0);
    };
    // With Reset the flag is cleared before it is read, so the answer is false; without it the
    // caller learns whether Cancelled is still set.
    globals.OnKeyBoardLeft = [kb](bool Reset) {
        if (Reset) kb->Cancelled = false;
        return kb->Cancelled;
    };
    globals.OnKeyBoardPercent = [kb](Currency Value, bool AllowNegative, const std::string& Title) {
        return kb->EnterPercent(Value, AllowNegative, Title, nullptr, false, false);
    };
    // An Exit raises the keyboard's silent abort through to the caller.
    globals.OnKeyBoardText = [kb](const std::string& TextIn, int len, const std::string& Title, bool AllowCancel) {
        return kb->EnterText(TextIn, len, Title, AllowCancel, TCharCase::Normal);
    };
    globals.OnKeyBoardPassword = [kb](const std::string& TextIn, int len, const std::string& Title) {
        return kb->EnterPassword(TextIn, len, Title);
    };
}
