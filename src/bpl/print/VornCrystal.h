#pragma once
// TVornCrystal (unit VornCrystal), the report job object: opens a report template, points
// its tables at a data folder, sets formulas, sends it to the printer or into a preview
// panel and starts it. The engine underneath is the band-report renderer of the screens
// (src/ui/services/BandReport.h), reached through TReportEngine, which the program sets.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

// One opened template.
class TReportJob {
public:
    virtual ~TReportJob() = default;
    virtual int TableCount() = 0;
    // Where table n (from 0) is read from: a path, its file name as the template names it.
    virtual std::string TableLocation(int N) = 0;
    virtual void SetTableLocation(int N, const std::string& Location) = 0;
    // A formula's text as the template's formula field shows it (a quoted literal).
    virtual void SetFormula(const std::string& Name, const std::string& Text) = 0;
    virtual void OutputToPrinter(int Copies) = 0;
    // Parent is the panel (a QWidget) the preview is drawn into.
    virtual void OutputToWindow(void* Parent) = 0;
    // Runs the job to the end; false and ErrorText when it failed.
    virtual bool Start() = 0;
    virtual std::string ErrorText() = 0;
};

class TReportEngine {
public:
    virtual ~TReportEngine() = default;
    // Null and Error ("file, line n: what") when the template cannot be read.
    virtual std::unique_ptr<TReportJob> OpenPrintJob(const std::string& File, std::string& Error) = 0;
    // Ends the engine's work: previews shown in panels are taken down.
    virtual void CloseEngine() = 0;
};

struct TVornCrystalLinks {
    // The renderer; unset: no engine, every report fails as "the engine is not loaded".
    std::function<TReportEngine*()> Engine;
    // The "Print Engine Error" box with OK and Cancel: true for OK. Unset: the hub's
    // yes/no box.
    std::function<bool(const std::string& Text)> ContinueAnyway;
};

class TVornCrystal {
public:
    static constexpr const char* kUnit = "VornCrystal";
    TVornCrystal() = default;
    ~TVornCrystal();
    TVornCrystal(const TVornCrystal&) = delete;
    TVornCrystal& operator=(const TVornCrystal&) = delete;

    void SetRuntimePath(const std::string& Folder) { FRuntimePath = Folder; }
    bool OpenReport(const std::string& File);
    void SetTableLocations(const std::string& Folder);
    void SetEventOptions() {}   // our engine raises no events to enable
    void SetFormula(const std::string& Name, const std::string& Value);
    static std::string CleanFormulaText(const std::string& Value);
    void PrintToPrinter(int Copies);
    void PreviewInPanel(void* Panel);
    void StartJob();
    void ClosePrintJob();
    void CloseReport();

    bool EngineOpen() const { return FEngineOpen; }
    bool JobOpen() const { return FJob != nullptr; }
    const std::string& LastError() const { return FLastError; }
    bool ShowErrors = true;
    TVornCrystalLinks Links;

private:
    // The last error becomes Text; shown with "Continue anyway?", Cancel aborts silently.
    void ReportError(const std::string& Text);
    TReportEngine* Engine();

    bool FEngineOpen = false;
    std::string FRuntimePath;
    std::string FLastError;
    std::unique_ptr<TReportJob> FJob;
};

// The process-wide report job object.
TVornCrystal& VornCrystal();
