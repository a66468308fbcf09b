#pragma once
// The terminal's start-up after the single-instance guard: the start menu and keyboard,
// the data folder and server address, the process-wide objects, the splash, the store
// server link, and behind the splash the data modules, the store, the working forms,
// the printers and the other links. Everything it makes lives in one TTerminal until
// the program ends.
#include <memory>
#include <string>

#include "ui/shell/WorkingForms.h"

class TDM;
class TDMS;
class TDMR;
class TfWelcome;
class TfKeyBoard;
class TfSplash;
class TfChat;
class TfImageBrowser;
class TfPrinterPortForm;

struct TStartOptions {
    // How long the first connect to the store server keeps trying before the connect
    // dialog asks the operator.
    int ConnectWindowMs = 20000;
};

class TTerminal {
public:
    TTerminal();
    ~TTerminal();  // frees in the reverse order of making
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    // StartClient after the guard: true once the message loop may run (Ended tells
    // whether the operator chose to end the program instead); false when a step failed.
    bool Start(const TStartOptions& Options = {});
    // The second half behind the splash.
    void RunStartup();

    bool Ended = false;
    std::string StoreError;  // why the store did not open at start-up ("" = open)
    std::string Failure;     // the error that ended a failed start ("" when the operator declined)

    std::unique_ptr<TfWelcome> Welcome;
    std::unique_ptr<TfImageBrowser> ImageBrowser;
    std::unique_ptr<TfKeyBoard> KeyBoard;
    std::unique_ptr<TfSplash> Splash;
    std::unique_ptr<TfChat> Chat;
    std::unique_ptr<TfPrinterPortForm> PrinterPort;
    std::unique_ptr<TDM> DataModule;
    std::unique_ptr<TDMS> ItemCache;
    std::unique_ptr<TDMR> RemoteData;
    std::unique_ptr<TWorkingForms> Forms = std::make_unique<TWorkingForms>();

    // Selects the terminal's store again when it is not open; "" when it is.
    std::string EnsureStoreOpen();

private:
    void SelectStore();
};

extern TTerminal* Terminal;
