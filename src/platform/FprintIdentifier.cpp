/*
 * Runs one fingerprint session at a time, either identification or enrolment, on a worker thread
 * that owns the libfprint context, device and prints. Start and Enrol first end any earlier
 * session, then block until the worker reports through a promise whether the reader opened; after
 * that, results flow only through the callbacks. The cancellable is the one object both threads
 * use: it is made before the worker starts and released after it is joined. Stop must be called
 * from a thread other than the worker, so not from inside a callback.
 */
#include "platform/FprintIdentifier.h"

#include <fprint.h>

#include <poll.h>

#include <future>
#include <thread>

namespace {

// The caller owns the returned print. Empty or unreadable bytes both give null, and the reason is
// dropped.
FpPrint* ReadPrint(const std::string& Bytes) {
    if (Bytes.empty()) return nullptr;
    GError* error = nullptr;
    FpPrint* p = fp_print_deserialize(reinterpret_cast<const guchar*>(Bytes.data()), Bytes.size(), &error);
    if (error) g_error_free(error);
    return p;
}

// Clears the error as well as reading it, since GLib expects a null error pointer when the same
// variable is passed to the next call.
std::string TakeMessage(GError*& e) {
    std::string m = e ? e->message : "unknown error";
    if (e) g_clear_error(&e);
    return m;
}

}  // namespace

struct TFprintIdentifier::TImpl {
    std::thread Worker;
    GCancellable* Cancel = nullptr;

    // The first reader of the context, opened; null with the reason in Failure.
    FpDevice* OpenFirst(FpContext* context, std::string& Failure) {
        // The array and its devices belong to the context, so the device returned here is borrowed
        // and must be closed before the context is released.
        GPtrArray* devices = fp_context_get_devices(context);
        if (!devices || devices->len == 0) {
            Failure = "No fingerprint reader found";
            return nullptr;
        }
        FpDevice* device = FP_DEVICE(g_ptr_array_index(devices, 0));
        // A print is only of use when the reader can match it later.
        if (!fp_device_has_feature(device, FP_DEVICE_FEATURE_IDENTIFY) &&
            !fp_device_has_feature(device, FP_DEVICE_FEATURE_VERIFY)) {
            Failure = std::string("The fingerprint reader ") + fp_device_get_name(device) +
                      " cannot identify a finger";
            return nullptr;
        }
        GError* e = nullptr;
        if (!fp_device_open_sync(device, Cancel, &e)) {
            Failure = "The fingerprint reader did not open: " + TakeMessage(e);
            return nullptr;
        }
        return device;
    }

    // Lives on RunEnrol's stack and reaches Progress as its user data; that holds because the
    // enrolment call is synchronous.
    struct TStages {
        TOnStage OnStage;
        int Of = 0;
    };
    static void Progress(FpDevice*, gint Done, FpPrint*, gpointer Data, GError* Error) {
        auto* s = static_cast<TStages*>(Data);
        if (s->OnStage) s->OnStage(Done, s->Of, Error ? Error->message : "");
    }

    // One enrolment, on the worker thread; the print is written in the form LoadTemplate
    // and the identification read back (libfprint's own serialisation).
    void RunEnrol(TOnStage OnStage, TOnEnrolled OnDone, std::promise<std::string> Opened) {
        FpContext* context = fp_context_new();
        std::string failure;
        FpDevice* device = OpenFirst(context, failure);
        // Releases the caller waiting in Enrol. A failure to open is reported only this way;
        // OnDone is called only when the device opened.
        Opened.set_value(failure);
        if (device) {
            GError* e = nullptr;
            TStages stages{std::move(OnStage), fp_device_get_nr_enroll_stages(device)};
            FpPrint* print = fp_device_enroll_sync(device, fp_print_new(device), Cancel, &TImpl::Progress, &stages, &e);
            std::string bytes, error;
            if (print) {
                // GLib allocates the buffer, so the bytes are copied out before g_free.
                guchar* data = nullptr;
                gsize size = 0;
                if (fp_print_serialize(print, &data, &size, &e)) bytes.assign(reinterpret_cast<char*>(data), size);
                else error = TakeMessage(e);
                g_free(data);
                g_object_unref(print);
            } else {
                // A cancelled enrolment gets a fixed text, so that it can be told from a reader
                // fault.
                error = g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? "Cancelled" : TakeMessage(e);
                g_clear_error(&e);
            }
            fp_device_close_sync(device, nullptr, nullptr);
            if (OnDone) OnDone(bytes, bytes.empty() && error.empty() ? "No print was made" : error);
        }
        g_object_unref(context);
    }

    // The whole life of one reader session, on the worker thread. libfprint's synchronous
    // calls turn GLib's global default context, so no other thread may run that context
    // (the program starts Qt with QT_NO_GLIB), and one session runs at a time.
    void Run(std::vector<std::string> Gallery, TOnResult OnResult, std::promise<std::string> Opened) {
        FpContext* context = fp_context_new();
        // The array owns its prints and unrefs them when it is released.
        GPtrArray* prints = g_ptr_array_new_with_free_func(g_object_unref);
        // Unreadable gallery entries are skipped, so positions shift. If entry 1 of four is no
        // print, indexOf is {0, 2, 3}, and a match on print 1 is reported as gallery index 2.
        std::vector<int> indexOf;   // gallery position of each print handed to libfprint
        GError* e = nullptr;
        std::string failure;
        FpDevice* device = OpenFirst(context, failure);
        const bool identify = device && fp_device_has_feature(device, FP_DEVICE_FEATURE_IDENTIFY);
        if (device) {
            for (size_t i = 0; i < Gallery.size(); ++i)
                if (FpPrint* p = ReadPrint(Gallery[i])) {
                    g_ptr_array_add(prints, p);
                    indexOf.push_back(static_cast<int>(i));
                }
        }
        // Start returns from here on, so OnResult may run before the caller has acted on Start's
        // result.
        Opened.set_value(failure);
        // A reader that can only verify is asked about each enrolled print in turn (a
        // touch each) until one matches; with none enrolled it has nothing to ask.
        if (device && !identify && prints->len == 0) {
            // Sleeps until Stop cancels, instead of spinning through empty verify rounds. A poll
            // interrupted by a signal is repeated, and the descriptor taken from the cancellable
            // has to be given back.
            pollfd p{g_cancellable_get_fd(Cancel), POLLIN, 0};
            while (!g_cancellable_is_cancelled(Cancel) && poll(&p, 1, -1) < 0) {
            }
            g_cancellable_release_fd(Cancel);
        }
        while (device && !g_cancellable_is_cancelled(Cancel)) {
            // Starts as NoMatch, which stands when the reader finishes without finding a match.
            TFprintResult r;
            bool done = false;
            if (identify) {
                FpPrint* match = nullptr;
                done = fp_device_identify_sync(device, prints, Cancel, nullptr, nullptr, &match, nullptr, &e);
                // The match is recognised by pointer, as it is one of the prints handed in, and
                // then mapped back to the caller's gallery.
                for (guint i = 0; done && match && i < prints->len; ++i)
                    if (g_ptr_array_index(prints, i) == match) {
                        r.Kind = TFprintResult::Match;
                        r.Index = indexOf[i];
                    }
            } else {
                for (guint i = 0; i < prints->len; ++i) {
                    gboolean matched = FALSE;
                    done = fp_device_verify_sync(device, FP_PRINT(g_ptr_array_index(prints, i)), Cancel, nullptr, nullptr,
                                                 &matched, nullptr, &e);
                    // An error, a bad touch included, abandons the round; after a retry the next
                    // round begins again at the first print.
                    if (!done) break;
                    if (matched) {
                        r.Kind = TFprintResult::Match;
                        r.Index = indexOf[i];
                        break;
                    }
                }
            }
            // A finished scan needs nothing more: r already holds Match or NoMatch.
            if (done) {
            } else if (g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                // Cancelling is the normal end of a session, so no result is sent for it.
                g_clear_error(&e);
                break;
            } else if (e && e->domain == FP_DEVICE_RETRY) {
                r.Kind = TFprintResult::Retry;
                r.RetryCode = e->code;
                r.Error = TakeMessage(e);
            } else {
                r.Kind = TFprintResult::Failed;
                r.Error = TakeMessage(e);
            }
            // Called without a check, unlike OnStage and OnDone, so Start needs a callable
            // OnResult.
            OnResult(r);
            // Other errors end the session after being reported once. The thread then stays
            // joinable until Stop or the next Start.
            if (r.Kind == TFprintResult::Failed) break;
        }
        if (device) fp_device_close_sync(device, nullptr, nullptr);
        g_ptr_array_unref(prints);
        g_object_unref(context);
    }
};

TFprintIdentifier::TFprintIdentifier() : F(std::make_unique<TImpl>()) {}

TFprintIdentifier::~TFprintIdentifier() { Stop(); }

bool TFprintIdentifier::Start(const std::vector<std::string>& Gallery, TOnResult OnResult, std::string& Error) {
    Stop();
    F->Cancel = g_cancellable_new();
    std::promise<std::string> opened;
    std::future<std::string> failure = opened.get_future();
    // The thread gets its own copy of the gallery, so the caller may change or drop the vector
    // afterwards.
    F->Worker = std::thread(&TImpl::Run, F.get(), Gallery, std::move(OnResult), std::move(opened));
    Error = failure.get();
    if (Error.empty()) return true;
    // The worker is already on its way out; this joins it and releases the cancellable.
    Stop();
    return false;
}

bool TFprintIdentifier::Enrol(TOnStage OnStage, TOnEnrolled OnDone, std::string& Error) {
    Stop();
    F->Cancel = g_cancellable_new();
    std::promise<std::string> opened;
    std::future<std::string> failure = opened.get_future();
    F->Worker = std::thread(&TImpl::RunEnrol, F.get(), std::move(OnStage), std::move(OnDone), std::move(opened));
    Error = failure.get();
    if (Error.empty()) return true;
    Stop();
    return false;
}

void TFprintIdentifier::Stop() {
    // The order matters: cancelling wakes the blocking reader call, joining waits for the worker's
    // last use of Cancel, and only then may it be released. A second call finds nothing to do.
    if (F->Cancel) g_cancellable_cancel(F->Cancel);
    if (F->Worker.joinable()) F->Worker.join();
    if (F->Cancel) g_clear_object(&F->Cancel);
}

bool TFprintIdentifier::IsPrint(const std::string& Bytes) {
    FpPrint* p = ReadPrint(Bytes);
    if (!p) return false;
    g_object_unref(p);
    return true;
}
