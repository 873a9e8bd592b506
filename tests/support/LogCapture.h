#pragma once

#include "Log.h"

#include <QtGlobal>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace precivox::test {

// What the program logs, from any thread, while the capture lives: the lines as the log
// shows them, without the journal's priorities. Qt's own messages are left out.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        outer_ = std::exchange(current(), this);
        previous_ = qInstallMessageHandler(&LogCapture::record);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        current() = outer_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const {
        std::lock_guard lock(mutex());
        return text_;
    }
    void clear() {
        std::lock_guard lock(mutex());
        text_.clear();
    }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message) {
        const std::string_view category = context.category ? context.category : "";
        std::lock_guard lock(mutex());
        if (current() && category.starts_with("precivox."))
            current()->text_ += logLineText(context, message) + "\n";
    }
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }

    QtMessageHandler previous_ = nullptr;
    LogCapture* outer_ = nullptr;
    std::string text_;
};

} // namespace precivox::test
