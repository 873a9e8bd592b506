#include "ImmediateAnswering.h"

namespace precivox {

void ImmediateAnswering::answerThrough(TerminalPolling& polling) {
    polling_ = &polling;
    // Scans that arrived during a tick go on at its end, under the boxes it raised; after
    // a scan of its own the next one waiting goes on too.
    polling.addTickEnded([this](bool scanTaken) {
        if (scanTaken || !answering_)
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
    polling_->answerWaitingScan();
    answering_ = false;
}

} // namespace precivox
