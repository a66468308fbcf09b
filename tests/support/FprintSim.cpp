/*
 * Drives libfprint's virtual readers from the test side. Environment variables select the reader,
 * and text commands travel to it over a Unix socket, one connection per command. Enrolment uses
 * both ends at once: libfprint's blocking call runs on the caller's thread while a second thread
 * feeds scans through the socket.
 */
#include "FprintSim.h"

#include <fprint.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace postest {

void UseSimulatedFingerReader(const std::string& Socket) { setenv("FP_VIRTUAL_DEVICE_STORAGE", Socket.c_str(), 1); }

void UseSimulatedVerifyOnlyReader(const std::string& Socket) { setenv("FP_VIRTUAL_DEVICE", Socket.c_str(), 1); }

void StopUsingSimulatedFingerReader() {
    unsetenv("FP_VIRTUAL_DEVICE_STORAGE");
    unsetenv("FP_VIRTUAL_DEVICE");
}

bool TryFingerCommand(const std::string& Socket, const std::string& Text) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // std::string::copy adds no terminator; the zeroed struct and the spared last byte supply it.
    // A longer path is cut to fit.
    Socket.copy(a.sun_path, sizeof a.sun_path - 1);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return false;
    }
    const bool sent = write(s, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    // Ends the command with end-of-file while the read side stays open, so the loop below can wait
    // for the reader to hang up. A read that gets nothing for five seconds also ends the wait, and
    // the result still depends only on the write.
    shutdown(s, SHUT_WR);
    timeval tv{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char b[64];
    while (read(s, b, sizeof b) > 0) {
    }
    close(s);
    return sent;
}

bool FingerCommand(const std::string& Socket, const std::string& Text) {
    // Thirty seconds: a loaded machine is slow to open a reader.
    for (int attempt = 0; attempt < 1200; ++attempt) {
        if (TryFingerCommand(Socket, Text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::string EnrolFinger(const std::string& Socket, const std::string& Id) {
    std::string bytes;
    FpContext* context = fp_context_new();
    GPtrArray* devices = fp_context_get_devices(context);
    GError* e = nullptr;
    if (devices && devices->len == 1) {
        FpDevice* device = FP_DEVICE(g_ptr_array_index(devices, 0));
        if (fp_device_open_sync(device, nullptr, &e)) {
            // The enrol call below blocks until its stages are scanned, so the scans must come
            // from another thread, one command per stage.
            std::thread finger([&] {
                for (int i = 0; i < fp_device_get_nr_enroll_stages(device); ++i) FingerCommand(Socket, "SCAN " + Id);
            });
            FpPrint* print = fp_device_enroll_sync(device, fp_print_new(device), nullptr, nullptr, nullptr, &e);
            finger.join();
            if (print) {
                guchar* data = nullptr;
                gsize size = 0;
                // On failure bytes stays empty, which is how callers see any failed enrolment.
                if (fp_print_serialize(print, &data, &size, &e)) bytes.assign(reinterpret_cast<char*>(data), size);
                g_free(data);
                g_object_unref(print);
            }
            fp_device_close_sync(device, nullptr, nullptr);
        }
    }
    if (e) g_error_free(e);
    g_object_unref(context);
    return bytes;
}

} // namespace postest
