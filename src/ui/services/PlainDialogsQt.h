#pragma once
// The class library's plain boxes for the Qt program: the business layer's plain dialogs
// (used when no screen handler is assigned, as in the command-line jobs) become message
// boxes and an input dialog. On a platform without a screen (offscreen, minimal) nobody
// could answer a box, so the standard-error fallbacks stay.
void InstallQtPlainDialogs();
// True when the program runs on a platform that shows nothing.
bool IsHeadlessPlatform();
