#pragma once
// The globals of a terminal signed on as clerk 1 over a store folder, for the report
// benchmarks: the data module, the posting links with the journal in the store folder, a
// printer whose lines go into a list (the preview's output "S"), and an operator who says
// a Z report printed.
#include <memory>
#include <string>

#include "BenchHub.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintServices.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfAliases.h"

class TBenchTerminal {
public:
    explicit TBenchTerminal(const std::string& Data) {
        FHub = std::make_unique<TPosGlobals>();
        PosGlobals = FHub.get();
        QuietHub(*FHub, Data);
        FHub->OnMessageOk = [](const std::string&, const std::string&) { return true; };
        FHub->OnMessageYesNo = [](const std::string& Text, const std::string&) {
            return Text == "Did the Report Print Correctly?";
        };
        FHub->TerminalID = "001";
        TDbfAliases::Instance().Set("POSPATH", Data);
        TDbfAliases::Instance().Set("DEBTORSPATH", Data);
        FDM = std::make_unique<TDM>();
        DM = FDM.get();
        DM->OnGetStoreNumber = [] { return std::string("100"); };
        DM->SetDataPath(Data);
        FCalc = std::make_unique<TCalc>();
        Calc = FCalc.get();
        CalcLinks.NextTransNo = [this](bool) { return PadLeft(std::to_string(++FNumber), 9); };
        CalcLinks.StoreNumber = [] { return std::string("100"); };
        CalcLinks.ClerkNumber = [] { return std::string("1"); };
        FinaliseLinks.JournalPath = JoinPath(Data, "POSTJRNL.DAT");
        Printer.CaptureList = &Lines;
    }
    ~TBenchTerminal() {
        FinaliseLinks = TFinaliseLinks{};
        CalcLinks = TCalcLinks{};
        Calc = nullptr;
        FCalc.reset();
        DM = nullptr;
        FDM.reset();
        PosGlobals = nullptr;
        FHub.reset();
    }
    TBenchTerminal(const TBenchTerminal&) = delete;
    TBenchTerminal& operator=(const TBenchTerminal&) = delete;

    TPosPrinter Printer;
    TPosPrinter::TLines Lines;

private:
    std::unique_ptr<TPosGlobals> FHub;
    std::unique_ptr<TDM> FDM;
    std::unique_ptr<TCalc> FCalc;
    long FNumber = 900000000;
};
