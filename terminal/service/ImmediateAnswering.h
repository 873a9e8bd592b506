#pragma once

#include "TerminalPolling.h"

#include <atomic>
#include <functional>

namespace precivox {

// Answers scans as they arrive rather than one per Timer1 tick: the terminal server wakes
// the main thread, which takes the waiting scans one at a time, in arrival order, with the
// polling's own guard (never inside a running tick; the scans that arrive meanwhile wait
// for its end, and go on under the boxes it raised). One scan per wake-up, so that timers,
// the window and the console go on between them.
class ImmediateAnswering {
public:
    // `post` has a function run later on the main thread (a queued call); it is called from
    // the terminal server's I/O thread as well.
    using Post = std::function<void(std::function<void()>)>;

    explicit ImmediateAnswering(Post post) : post_(std::move(post)) {}
    ImmediateAnswering(const ImmediateAnswering&) = delete;
    ImmediateAnswering& operator=(const ImmediateAnswering&) = delete;

    // Main thread: from now on scans are answered through `polling`, those waiting first.
    void answerThrough(TerminalPolling& polling);
    // From any thread: a scan waits.
    void scanArrived();

private:
    void answerNext();

    Post post_;
    // One wake-up on its way at most, however fast the scans come.
    std::atomic<bool> wakePending_{false};
    // Main thread only.
    TerminalPolling* polling_ = nullptr;
    bool answering_ = false;
};

} // namespace precivox
