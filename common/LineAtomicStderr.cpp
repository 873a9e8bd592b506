/*
 * Replaces std::cerr's buffer with one that gathers characters into a per-thread string. Each
 * completed line goes to a single write loop held under a mutex, so lines from concurrent threads
 * reach standard error whole.
 */
#include "LineAtomicStderr.h"

#include <cerrno>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace precivox {

namespace {

void writeWhole(const std::string& line) {
    static std::mutex writing;
    std::lock_guard lock(writing);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        // An interrupted write is retried, and a partial write continues from where it stopped.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nowhere left to report it
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

class LineAtomicBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        line() += traits_type::to_char_type(c);
        if (c == '\n')
            flushLine();
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i)
            overflow(traits_type::to_int_type(text[i]));
        return count;
    }

    int sync() override {
        // A flush in the middle of a line keeps the partial line pending until its line end, so
        // the line is not split.
        if (line().ends_with('\n'))
            flushLine();
        return 0;
    }

private:
    static std::string& line() {
        // thread_local keeps each thread's unfinished line apart, so the one shared buffer needs
        // no lock until the write.
        thread_local std::string pending;
        return pending;
    }

    static void flushLine() {
        writeWhole(line());
        line().clear();
    }
};

} // namespace

void makeStderrLineAtomic() {
    // Being static, the buffer outlives this call and stays installed for every later use of
    // std::cerr.
    static LineAtomicBuffer buffer;
    std::cerr.rdbuf(&buffer);
}

} // namespace precivox
