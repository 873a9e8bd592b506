#pragma once

#include <string>
#include <string_view>

namespace precivox::capacity {

// A command-line value that must be a whole number within [lowest, highest]; raises
// std::invalid_argument naming the option otherwise.
long long wholeNumber(std::string_view name, const std::string& value, long long lowest,
                      long long highest);

} // namespace precivox::capacity
