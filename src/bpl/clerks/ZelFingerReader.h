#pragma once
// The fingerprint reader as the clerk's finger log-on uses it, and the identification of
// a finger against the enrolled templates ("FingerPrints/<clerk code>.fpt").
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFingerReader {
public:
    using TSampleEvent = std::function<void(const std::string& Sample)>;
    virtual ~TFingerReader() = default;
    // Starts capture; each completed sample arrives on the main thread. False (with the
    // reason in Error) when there is no reader.
    virtual bool StartCapture(TSampleEvent OnSample, std::string& Error) = 0;
    virtual void StopCapture() = 0;
    // Features of a sample for verification: 0, or the kit's error number.
    virtual int ExtractFeatures(const std::string& Sample, std::string& Features) = 0;
    // Loads a serialised template; false when the bytes are not one.
    virtual bool LoadTemplate(const std::string& Bytes) = 0;
    // Whether the features verify against the loaded template.
    virtual bool Verify(const std::string& Features) = 0;

    // Enrols one finger: OnStage after each touch (touches done, touches needed, and why a
    // touch did not count), then OnDone with the template bytes LoadTemplate takes, or
    // empty bytes and the reason. Both arrive on the main thread; StopCapture cancels.
    // False (with the reason in Error) when there is no reader.
    using TStageEvent = std::function<void(int Done, int Of, const std::string& Retry)>;
    using TEnrolledEvent = std::function<void(const std::string& Template, const std::string& Error)>;
    virtual bool StartEnrol(TStageEvent OnStage, TEnrolledEvent OnDone, std::string& Error) = 0;
};

// A reader without a device, for tests and pictures: a finger is a byte string and a
// template verifies when it holds the same bytes.
class TSimulatedFingerReader : public TFingerReader {
public:
    bool FailStart = false;      // StartCapture and StartEnrol fail as with no device
    int ExtractError = 0;        // the error number every extraction gives, 0 none
    int EnrolTouches = 2;        // touches an enrolment takes
    bool Capturing() const { return static_cast<bool>(FOnSample); }
    bool Enrolling() const { return static_cast<bool>(FOnEnrolled); }
    // A finger on the reader: delivered as a completed sample while capturing; while
    // enrolling each touch counts, and the last makes the finger's bytes the template.
    void Touch(const std::string& Finger);

    bool StartCapture(TSampleEvent OnSample, std::string& Error) override;
    void StopCapture() override {
        FOnSample = nullptr;
        FOnStage = nullptr;
        FOnEnrolled = nullptr;
    }
    bool StartEnrol(TStageEvent OnStage, TEnrolledEvent OnDone, std::string& Error) override;
    int ExtractFeatures(const std::string& Sample, std::string& Features) override;
    bool LoadTemplate(const std::string& Bytes) override;
    bool Verify(const std::string& Features) override { return !FTemplate.empty() && Features == FTemplate; }

private:
    TSampleEvent FOnSample;
    TStageEvent FOnStage;
    TEnrolledEvent FOnEnrolled;
    int FTouched = 0;
    std::string FTemplate;
};

// Makes the reader of this terminal; the program sets it, tests install the simulated one.
using TFingerReaderFactory = std::function<std::unique_ptr<TFingerReader>()>;
TFingerReaderFactory& FingerReaderFactory();
// This terminal's reader: libfprint's first device, over the templates of the terminal
// folder's "FingerPrints". Without a device it fails to start.
std::unique_ptr<TFingerReader> MakeFingerReader();

struct TFingerMatch {
    enum TResult { NotFound, Found } Result = NotFound;
    std::string Code;   // the matched clerk code: the file name before its first "."
    std::vector<std::string> Skipped;   // files that could not be read or loaded
};

// The folder of templates under the program folder, made (owner only) when missing.
std::string FingerPrintFolder(const std::string& ProgramDir);
// Writes the template of a clerk (file name: the clerk's sign-on code) into the folder,
// replacing any older one whole. False, with the reason, when the code cannot be a file
// name there (empty, a path separator, a dot, a control byte) or the write fails.
bool SaveFingerTemplate(const std::string& Folder, const std::string& Code, const std::string& Bytes, std::string& Error);
// Removes the template of a clerk's code (a deleted clerk's finger identifies nobody); a
// missing file is no failure. False, with the reason, when the file stays.
bool RemoveFingerTemplate(const std::string& Folder, const std::string& Code, std::string& Error);
// Templates live on each terminal, clerks in the store's shared tables: a clerk removed at
// one terminal is noted in the data folder ("FPGONE.TXT": code, then the time), and every
// terminal drops its template of that code enrolled before then, so a new clerk given the
// code is never signed on by the old clerk's finger.
void NoteFingerRemoved(const std::string& DataFolder, const std::string& Code);
// Removes the templates of Folder whose clerk a note of DataFolder says is gone since they
// were written; each named in the bug log.
void DropRemovedTemplates(const std::string& Folder, const std::string& DataFolder);
// Tries every "*.fpt" of the folder in file-name byte order; the first verified wins. A
// file that cannot be read or loaded is skipped, named in the bug log. Templates of clerks
// removed at any terminal are dropped first (the data folder of the running terminal).
TFingerMatch IdentifyFinger(TFingerReader& Reader, const std::string& Features, const std::string& Folder);
