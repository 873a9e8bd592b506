#pragma once

#include <string>
#include <vector>

namespace precivox::bench {

// The answers a benchmark's scans got, one line each, so that a run can be compared with
// one recorded before a change that must not alter them. Control characters and
// backslashes are escaped, so a line is one line whatever the answer holds.
class AnswerList {
public:
    // `key` names the scan (e.g. size, kind, barcode); the fields are what it answered.
    void add(const std::string& key, const std::vector<std::string>& fields);

    void write(const std::string& path) const;
    // The lines of `path` whose key begins with `keyPrefix`.
    static std::vector<std::string> read(const std::string& path, const std::string& keyPrefix);

    // What differs from `expected`, as lines for the reader: empty when nothing does.
    std::vector<std::string> differences(const std::vector<std::string>& expected) const;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

} // namespace precivox::bench
