#pragma once
// The first fingerprint reader libfprint finds, identifying fingers against a gallery of
// enrolled prints (the bytes libfprint serialised them to); a reader that can only verify
// checks the finger against each print in turn. The reader runs on a worker thread with
// its own GLib context, so the caller's event loop is never held up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TFprintResult {
    enum TKind { Match, NoMatch, Retry, Failed } Kind = NoMatch;
    int Index = -1;        // the gallery entry that matched
    int RetryCode = 0;     // libfprint's retry reason (finger too short, centre it ...)
    std::string Error;
};

class TFprintIdentifier {
public:
    using TOnResult = std::function<void(const TFprintResult&)>;
    TFprintIdentifier();
    ~TFprintIdentifier();
    TFprintIdentifier(const TFprintIdentifier&) = delete;
    TFprintIdentifier& operator=(const TFprintIdentifier&) = delete;

    // Opens the reader and identifies one finger after another until Stop. Results arrive
    // on the worker thread. False, with the reason in Error, when no reader opens or the
    // reader can neither identify nor verify; entries of the gallery that are no print
    // are left out.
    bool Start(const std::vector<std::string>& Gallery, TOnResult OnResult, std::string& Error);
    void Stop();

    // Enrols one finger on the reader (as many touches as the reader asks for). OnStage
    // gets the touches done and needed after each touch (Retry results carry the reason
    // of a touch that did not count); OnDone gets the serialised print, or empty bytes
    // and the reason. Both run on the worker thread; Stop cancels. False, with the reason
    // in Error, when no reader opens or it cannot enrol.
    using TOnStage = std::function<void(int Done, int Of, const std::string& Retry)>;
    using TOnEnrolled = std::function<void(const std::string& Print, const std::string& Error)>;
    bool Enrol(TOnStage OnStage, TOnEnrolled OnDone, std::string& Error);

    // Whether the bytes are a print libfprint can read back.
    static bool IsPrint(const std::string& Bytes);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
