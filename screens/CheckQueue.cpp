/*
 * ask appends a request and counts it against its address. scheduleTurn posts at most one takeTurn
 * at a time, and posts none while a tick is in the way. takeTurn drops unwanted requests, then
 * prices the front one or notes that a tick is running, after which tickEnded resumes the queue.
 */
#include "CheckQueue.h"

namespace precivox {

CheckQueue::CheckQueue(AskedPrices& prices, Post post, CheckLimits limits)
    : prices_(prices), post_(std::move(post)), limits_(limits) {}

bool CheckQueue::ask(uint32_t address, int32_t terminal, std::string barcode, Answered answered,
                     std::function<bool()> wanted) {
    const auto from = waitingFrom_.find(address);
    // An address with no entry in waitingFrom_ has none waiting, so only the total bounds it.
    if (waiting_.size() >= limits_.total ||
        (from != waitingFrom_.end() && from->second >= limits_.perAddress))
        return false;
    ++waitingFrom_[address];
    waiting_.push_back({address, terminal, std::move(barcode), std::chrono::steady_clock::now(),
                        std::move(answered), std::move(wanted)});
    scheduleTurn();
    return true;
}

void CheckQueue::tickEnded() {
    tickInTheWay_ = false;
    scheduleTurn();
}

void CheckQueue::scheduleTurn() {
    if (waiting_.empty() || turnPosted_ || tickInTheWay_)
        return;
    // Together with the check above, this keeps at most one queued turn at any time.
    turnPosted_ = true;
    post_([this] { takeTurn(); });
}

void CheckQueue::takeTurn() {
    turnPosted_ = false;
    // Nobody would read the answers of those whose clients have gone.
    while (!waiting_.empty() && !waiting_.front().wanted())
        removeFront();
    if (waiting_.empty())
        return;
    const Waiting& next = waiting_.front();
    auto report = prices_.answerAsked(next.terminal, next.address, next.barcode, next.arrived);
    // No report means a tick is running: the front request stays and waits for tickEnded.
    if (!report) {
        tickInTheWay_ = true;
        return;
    }
    // The callback is taken and the entry removed before it runs, so a callback that asks again
    // sees the queue without this request.
    const Answered answered = std::move(waiting_.front().answered);
    removeFront();
    scheduleTurn();
    answered(*report);
}

void CheckQueue::removeFront() {
    const auto from = waitingFrom_.find(waiting_.front().address);
    // Each waiting entry was counted in ask, so the address is always found; reaching zero erases
    // it.
    if (--from->second == 0)
        waitingFrom_.erase(from);
    waiting_.pop_front();
}

} // namespace precivox
