#pragma once

#include "HistorySchema.h"
#include "Sqlite.h"
#include "UtcClock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace precivox::test {

// The history's "now", set by the test and read from the writer's thread.
class ManualUtcClock : public UtcClock {
public:
    explicit ManualUtcClock(UtcTime start) : ms_(millisecondsOf(start)) {}
    UtcTime now() const override { return timeOf(ms_.load()); }
    void set(UtcTime time) { ms_ = millisecondsOf(time); }

private:
    std::atomic<std::int64_t> ms_;
};

// 2026-03-10 13:00 UTC, a Tuesday.
inline UtcTime testNoon() {
    return timeOf(1773147600000);
}

// Polls `done` for up to 20 s: far more than the second a commit may take, even under a
// sanitizer on a loaded machine. True when it came true.
inline bool eventually(const std::function<bool()>& done) {
    for (int tries = 0; tries < 400; ++tries) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// One figure read by a connection of the test's own, as another program would; -1 while
// the file or its tables are not there.
inline std::int64_t countOf(const std::filesystem::path& file, const char* sql) {
    if (!std::filesystem::exists(file))
        return -1;
    try {
        SqliteDatabase database(file, SqliteDatabase::Access::read);
        database.waitWhenBusy(5000);
        SqliteStatement count(database, sql);
        return count.step() ? count.integer(0) : -1;
    } catch (const SqliteError&) {
        return -1;
    }
}

inline HistoryScan scanAt(UtcTime at, std::optional<std::int32_t> terminal = 1,
                          std::string barcode = "7891000100103",
                          HistoryScan::Answer answer = HistoryScan::Answer::price) {
    HistoryScan scan;
    scan.at = at;
    scan.terminal = terminal;
    scan.address = "127.0.0.2";
    scan.barcode = std::move(barcode);
    scan.answer = answer;
    return scan;
}

// The process's time zone for the life of the object, as a POSIX TZ rule.
class TimeZone {
public:
    explicit TimeZone(const char* rule) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    ~TimeZone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace precivox::test
