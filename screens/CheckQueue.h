#pragma once

#include "AskedPrices.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

namespace precivox {

// How many prices asked by address may wait for the pricing thread.
struct CheckLimits {
    std::size_t perAddress = 8;
    std::size_t total = 64;
};

// The prices asked by address (GET /check) waiting for the pricing thread, bounded per
// source address and in all, in the order asked. One is priced per turn of the pricing
// thread's event loop, as a terminal's scan is when scans are answered as they arrive, so
// that the two take turns and a terminal's answer waits for one asked price at most. None is
// priced while a tick runs; they go on once it has ended. Pricing thread only.
class CheckQueue {
public:
    // Has a function run later on the pricing thread (a queued call).
    using Post = std::function<void(std::function<void()>)>;
    using Answered = std::function<void(const ScanReport&)>;

    CheckQueue(AskedPrices& prices, Post post, CheckLimits limits = {});
    CheckQueue(const CheckQueue&) = delete;
    CheckQueue& operator=(const CheckQueue&) = delete;

    // `barcode` (Latin-1) asked from `address` (network byte order), counted for `terminal`
    // (kNoTerminal: none): `answered` is called with its report once priced, unless
    // `wanted` says by then that nobody waits for it any more. False: the bound of its
    // address or of all is reached, and nothing waits.
    bool ask(uint32_t address, int32_t terminal, std::string barcode, Answered answered,
             std::function<bool()> wanted);
    // A tick of the pricing thread has ended: what waited for it goes on.
    void tickEnded();

    std::size_t waiting() const { return waiting_.size(); }
    const CheckLimits& limits() const { return limits_; }

private:
    struct Waiting {
        uint32_t address;
        int32_t terminal;
        std::string barcode;
        std::chrono::steady_clock::time_point arrived;
        Answered answered;
        std::function<bool()> wanted;
    };

    void scheduleTurn();
    void takeTurn();
    void removeFront();

    AskedPrices& prices_;
    Post post_;
    const CheckLimits limits_;
    std::deque<Waiting> waiting_;
    std::unordered_map<uint32_t, std::size_t> waitingFrom_; // only addresses with some waiting
    bool turnPosted_ = false;
    bool tickInTheWay_ = false; // the last turn found a tick running
};

} // namespace precivox
