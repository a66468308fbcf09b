#pragma once
// Worker threads (printer spooler, serial readers) hand work to the main thread
// through one post hook. The Qt program installs a hook that posts to its event loop;
// without a hook the work is queued and run by Pump(), which tests call.
#include <functional>

namespace MainThread {

using TTask = std::function<void()>;
using TPostHook = std::function<void(TTask)>;

// Queues task for the main thread (any thread may call it).
void Post(TTask task);
// The screens' hook; an empty hook restores the queue.
void SetPostHook(TPostHook hook);
// Runs the queued tasks in order; returns how many ran. Main thread only.
int Pump();
// Marks the calling thread as the main thread (the entry point does it once).
void MarkCurrentAsMain();
bool IsMain();

} // namespace MainThread
