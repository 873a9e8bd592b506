#pragma once

#include "Errors.h"

#include <functional>
#include <string>

namespace precivox::test {

// The message of the error the action raises, or a text saying it raised none.
template <typename Raised = DatabaseError>
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Raised& error) {
        return error.what();
    }
    return "(no error raised)";
}

} // namespace precivox::test
