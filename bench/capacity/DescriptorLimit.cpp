/*
 * Raises the soft open-files limit to the terminal count plus 32 spare descriptors, when the hard
 * limit allows it.
 */
#include "DescriptorLimit.h"

#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace precivox::capacity {

void raiseDescriptorLimit(int terminals) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // For example, 1024 terminals want 1056 descriptors; a soft limit already at least that high
    // is left alone.
    const rlim_t wanted = static_cast<rlim_t>(terminals) + 32;
    if (limit.rlim_cur >= wanted)
        return;
    // Only the soft limit is raised here, so a hard limit below the need raises
    // std::runtime_error.
    if (limit.rlim_max < wanted)
        throw std::runtime_error("the open-files limit is " + std::to_string(limit.rlim_max) +
                                 "; " + std::to_string(wanted) + " are needed (ulimit -n)");
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace precivox::capacity
