/*
 * Passes closures from the calling thread to an installed hook, or to a first-in, first-out queue
 * that Pump drains. One mutex guards the hook, the queue and the recorded thread id.
 */
#include "MainThread.h"

#include <deque>
#include <mutex>
#include <thread>

namespace {
std::mutex gMutex;
MainThread::TPostHook gHook;
std::deque<MainThread::TTask> gQueue;
std::thread::id gMainId = std::this_thread::get_id();
} // namespace

namespace MainThread {

void Post(TTask task) {
    TPostHook hook;
    {
        std::lock_guard<std::mutex> l(gMutex);
        if (!gHook) {
            gQueue.push_back(std::move(task));
            return;
        }
        hook = gHook;
    }
    // Runs on a copy after the mutex is released, so the hook may call Post or SetPostHook without
    // deadlock.
    hook(std::move(task));
}

void SetPostHook(TPostHook hook) {
    std::lock_guard<std::mutex> l(gMutex);
    gHook = std::move(hook);
}

int Pump() {
    int ran = 0;
    for (;;) {
        TTask t;
        {
            std::lock_guard<std::mutex> l(gMutex);
            if (gQueue.empty()) break;
            t = std::move(gQueue.front());
            gQueue.pop_front();
        }
        // Runs unlocked, so a task may post again; without a hook this same loop runs the new task
        // too.
        t();
        ++ran;
    }
    return ran;
}

void MarkCurrentAsMain() {
    std::lock_guard<std::mutex> l(gMutex);
    gMainId = std::this_thread::get_id();
}

bool IsMain() {
    std::lock_guard<std::mutex> l(gMutex);
    return std::this_thread::get_id() == gMainId;
}

} // namespace MainThread
