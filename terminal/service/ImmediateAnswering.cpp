#include "ImmediateAnswering.h"

namespace precivox {

void ImmediateAnswering::answerThrough(TerminalPolling& polling) {
    polling_ = &polling;
    // Scans that arrived during a tick, or under a box opened inside one, go on at its end.
    polling.setTickEnded([this] {
        if (!answering_)
            scanArrived();
    });
    scanArrived();
}

void ImmediateAnswering::scanArrived() {
    if (!wakePending_.exchange(true))
        post_([this] { answerNext(); });
}

void ImmediateAnswering::answerNext() {
    wakePending_ = false;
    if (!polling_)
        return; // answerThrough wakes it once the polling is there
    // Inside a running tick nothing is taken: the tick's end wakes it again.
    answering_ = true;
    const bool taken = polling_->answerWaitingScan();
    answering_ = false;
    if (taken)
        scanArrived();
}

} // namespace precivox
