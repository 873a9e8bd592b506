#pragma once

namespace precivox::capacity {

// A load generator holds one descriptor a terminal: raises the soft open-files limit to
// that and a few more, or raises std::runtime_error when the hard limit is lower.
void raiseDescriptorLimit(int terminals);

} // namespace precivox::capacity
