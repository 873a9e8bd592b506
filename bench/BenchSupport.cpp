/*
 * Measurement helpers for the benchmarks: readings of the process's page faults and thread CPU
 * time, and a terminal library that only timestamps answers. There is also a raw MySQL session for
 * baseline queries and for the server's row-read counters. StatementLog turns the server's general
 * log on for its lifetime and uses its own session to read back what chosen connections sent. Last
 * comes a nearest-rank percentile.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <mysql.h>
#include <stdexcept>
#include <sys/resource.h>
#include <time.h>

namespace precivox::bench {

double microsBetween(Clock_::time_point start, Clock_::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The count runs from process start, so the faults of a span are the difference between two
    // readings.
    return usage.ru_minflt;
}

double threadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Example: 2 s and 500,000 ns give 2,000,000 + 500 = 2,000,500 µs.
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

bool StampingLibrary::bSendProdPrice(int32_t, const char*, int32_t, const char*, int32_t) {
    answeredAt = Clock_::now();
    return true;
}

bool StampingLibrary::bSendProdNotFound(int32_t) {
    answeredAt = Clock_::now();
    return true;
}

void StampingLibrary::TCinet_ntoa(uint32_t, char* buffer, int32_t size) {
    // Leaves an empty string, so any address printed from the buffer is blank. A size of zero or
    // less leaves the buffer untouched.
    if (size > 0)
        buffer[0] = 0;
}

struct BareSession::Handle {
    MYSQL* mysql = nullptr;
    ~Handle() {
        if (mysql)
            mysql_close(mysql);
    }
};

BareSession::BareSession(const ConnectionParameters& p) : handle_(std::make_unique<Handle>()) {
    handle_->mysql = mysql_init(nullptr);
    if (!handle_->mysql)
        throw std::runtime_error("mysql_init failed");
    // The character set must be set before connecting to apply to this session. If the connect
    // below throws, handle_ is already built, and its destructor closes the handle.
    mysql_options(handle_->mysql, MYSQL_SET_CHARSET_NAME, "latin1");
    if (!mysql_real_connect(handle_->mysql, p.host.c_str(), p.user.c_str(), p.password.c_str(),
                            p.database.c_str(), p.port, nullptr, 0))
        throw std::runtime_error(mysql_error(handle_->mysql));
}

BareSession::~BareSession() = default;

uint64_t BareSession::send(const std::string& sql) {
    MYSQL* mysql = handle_->mysql;
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw std::runtime_error(mysql_error(mysql));
    MYSQL_RES* result = mysql_store_result(mysql);
    // A statement with no result columns, such as set or truncate, yields no result set and
    // returns 0. A nonzero field count means a result was due and fetching it failed.
    if (!result) {
        if (mysql_field_count(mysql) != 0)
            throw std::runtime_error(mysql_error(mysql));
        return 0;
    }
    const uint64_t rows = mysql_num_rows(result);
    mysql_free_result(result);
    return rows;
}

std::vector<std::string> BareSession::firstColumn(const std::string& sql) {
    MYSQL* mysql = handle_->mysql;
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw std::runtime_error(mysql_error(mysql));
    MYSQL_RES* result = mysql_store_result(mysql);
    if (!result)
        throw std::runtime_error(mysql_error(mysql));
    std::vector<std::string> values;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        unsigned long* lengths = mysql_fetch_lengths(result);
        // Using the lengths keeps values that contain zero bytes whole.
        values.emplace_back(row[0], lengths[0]);
    }
    mysql_free_result(result);
    return values;
}

uint64_t BareSession::handlerReads() {
    uint64_t reads = 0;
    // Sums every Handler_read_* counter of this session. The LIKE pattern escapes the underscores
    // so that they match literally instead of any single character.
    for (const std::string& value :
         firstColumn("select variable_value from information_schema.session_status where "
                     "variable_name like 'HANDLER\\_READ\\_%'"))
        reads += std::stoull(value);
    return reads;
}

uint64_t BareSession::rowsReadBy(const std::function<void()>& work) {
    // Asking reads rows too: as many each time, taken off.
    if (!costOfAsking_) {
        // Example: if two back-to-back readings differ by 6, each reading costs 6 reads. The span
        // between `before` and the final reading then has 6 taken off.
        const uint64_t first = handlerReads();
        costOfAsking_ = handlerReads() - first;
    }
    const uint64_t before = handlerReads();
    work();
    return handlerReads() - before - *costOfAsking_;
}

StatementLog::StatementLog(const ConnectionParameters& parameters,
                           std::vector<std::string> threadIds)
    : admin_(parameters) {
    // Example: ids 12 and 15 give "12, 15" for the in list.
    for (const std::string& id : threadIds)
        filter_ += (filter_.empty() ? "" : ", ") + id;
    // Sends the log to the mysql.general_log table so that capture can select from it. Both
    // settings are global, for the whole server.
    admin_.send("set global log_output = 'TABLE'");
    admin_.send("set global general_log = 1");
}

StatementLog::~StatementLog() {
    try {
        admin_.send("set global general_log = 0");
    } catch (const std::exception&) {
        // The private server is thrown away after the run.
    }
}

std::vector<std::string> StatementLog::capture(const std::function<void()>& work) {
    // Emptying the table first leaves only what arrives during `work`. The thread filter keeps out
    // the admin session's own queries unless its id was passed in.
    admin_.send("truncate table mysql.general_log");
    work();
    // The log table keeps the rows in the order they were written.
    return admin_.firstColumn("select argument from mysql.general_log where thread_id in (" +
                              filter_ + ") and command_type = 'Query'");
}

std::string connectionId(Connection& connection) {
    return std::string(connection.execute("select connection_id()").cell(0, 0).value());
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Nearest rank on a sorted copy. Ten values at 0.99 give index min(9, 9) = 9, and at 1.0 the
    // index 10 is clamped to 9.
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()));
    return values[index];
}

} // namespace precivox::bench
