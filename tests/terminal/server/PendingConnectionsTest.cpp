/*
 * Table-driven test of `PendingConnections`, which tracks connections not yet registered, keyed by
 * source address, and names the one to close when a limit is exceeded. The limits are silent
 * connections per address, silent connections overall, and all pending connections. Each step
 * calls `add`, `markSilent`, `pickToMakeRoom` or `remove`. The returned id is compared with the
 * expected one, where 0 stands for none; this works because every id used is nonzero. After each
 * case, the size and silent count must lie within the limits.
 */
#include "PendingConnections.h"

#include <gtest/gtest.h>

namespace precivox {
namespace {

constexpr uint32_t kA = 1, kB = 2, kC = 3;

// The steps of one case, each with the connection it must close (0: none).
struct Step {
    enum { add, silent, room, remove } what;
    ConnectionId id;
    uint32_t address;
    ConnectionId closes;
};

TEST(PendingConnections, ClosesTheOldestOfWhoHoldsTooMany) {
    // All limits are small so that a handful of steps reaches each of them.
    const PendingLimits limits{.silentPerAddress = 2, .silent = 3, .all = 4};
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"all too many: the oldest of the address with the most",
         {{Step::add, 1, kA, 0},
          {Step::add, 2, kB, 0},
          {Step::add, 3, kB, 0},
          {Step::add, 4, kC, 0},
          {Step::add, 5, kC, 2},
          {Step::add, 6, kA, 4},
          {Step::room, 0, 0, 1}}},
        {"as many from each: the address whose oldest is oldest",
         {{Step::add, 1, kB, 0},
          {Step::add, 2, kA, 0},
          {Step::add, 3, kA, 0},
          {Step::add, 4, kB, 0},
          {Step::add, 5, kC, 1}}},
        {"a newcomer from another address is never the one closed",
         {{Step::add, 1, kA, 0},
          {Step::add, 2, kA, 0},
          {Step::add, 3, kA, 0},
          {Step::add, 4, kA, 0},
          {Step::add, 5, kB, 1},
          {Step::add, 6, kA, 2},
          {Step::add, 7, kA, 3},
          {Step::room, 0, 0, 4}}},
        {"silent ones per address: the oldest silent, not a young one",
         {{Step::add, 1, kA, 0},
          {Step::add, 2, kA, 0},
          {Step::add, 3, kA, 0},
          {Step::silent, 2, kA, 0},
          {Step::silent, 3, kA, 0},
          {Step::silent, 1, kA, 1}}},
        {"silent ones in all: the oldest silent anywhere",
         {{Step::add, 1, kA, 0},
          {Step::add, 2, kB, 0},
          {Step::add, 3, kC, 0},
          {Step::add, 4, kC, 0},
          {Step::silent, 2, kB, 0},
          {Step::silent, 1, kA, 0},
          {Step::silent, 4, kC, 0},
          {Step::silent, 3, kC, 1}}},
        {"registered or gone: no longer counted",
         {{Step::add, 1, kA, 0},
          {Step::add, 2, kA, 0},
          {Step::silent, 1, kA, 0},
          {Step::silent, 2, kA, 0},
          {Step::remove, 1, kA, 0},
          {Step::add, 3, kA, 0},
          {Step::silent, 3, kA, 0},
          {Step::remove, 2, kA, 0},
          {Step::remove, 3, kA, 0},
          {Step::room, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        PendingConnections pending(limits);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            std::optional<ConnectionId> closed;
            switch (step.what) {
            case Step::add:
                closed = pending.add(step.id, step.address);
                break;
            case Step::silent:
                closed = pending.markSilent(step.id);
                break;
            case Step::room:
                closed = pending.pickToMakeRoom();
                break;
            case Step::remove:
                pending.remove(step.id);
                break;
            }
            // `closed` stays empty for `remove`, so `value_or(0)` checks that nothing was closed.
            EXPECT_EQ(closed.value_or(0), step.closes) << c.name << ", step " << i + 1;
        }
        EXPECT_LE(pending.size(), limits.all) << c.name;
        EXPECT_LE(pending.silentCount(), limits.silent) << c.name;
    }
}

} // namespace
} // namespace precivox
