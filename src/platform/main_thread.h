// Work that must run on the main thread, which owns the window and the web
// view, handed over from any thread through the main loop.
#ifndef QUORVEL_PLATFORM_MAIN_THREAD_H_
#define QUORVEL_PLATFORM_MAIN_THREAD_H_

#include <functional>

namespace quorvel {

// Records the calling thread as the main thread. Called once, at start.
void mark_main_thread();
bool on_main_thread();

// Queues `work` for the main loop; it runs on the main thread in the order
// queued. Work still queued when the process ends never runs.
void post_to_main(std::function<void()> work);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_MAIN_THREAD_H_
