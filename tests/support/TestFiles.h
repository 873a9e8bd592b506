#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace precivox::test {

// A whole file as bytes; a file that cannot be read fails the test rather than reading as
// empty.
inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace precivox::test
