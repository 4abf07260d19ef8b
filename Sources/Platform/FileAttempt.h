#pragma once

#include "Platform/FileWork.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace Platform {

// The answer of file work that may fail. What the work threw is carried to the thread that waits
// for the answer and thrown there, where the failure can be told, instead of ending unseen on the
// worker. The future is awaited as a named value in a statement of its own, and the answer taken
// in the next: the compiler in use destroys a temporary awaited within a larger expression twice.
template <class T> class FileAttempt {
public:
    // `work` on `line` (`FileWork::answer`). Not a coroutine: a callable handed to a coroutine by
    // value is destroyed twice by the compiler in use.
    static QFuture<FileAttempt> on(const std::string &line, std::function<T()> work,
                                   const char *threadName = "file work") {
        return FileWork::answer<FileAttempt>(
            line,
            [work = std::move(work)]() -> FileAttempt {
                try {
                    return FileAttempt(work(), nullptr);
                } catch (...) {
                    return FileAttempt(std::nullopt, std::current_exception());
                }
            },
            threadName);
    }

    FileAttempt() = default;

    // The work's answer; what it threw is thrown here.
    T value() && {
        if (failure_)
            std::rethrow_exception(failure_);
        return std::move(*value_);
    }

private:
    FileAttempt(std::optional<T> value, std::exception_ptr failure)
        : value_(std::move(value)), failure_(std::move(failure)) {}

    std::optional<T> value_;
    std::exception_ptr failure_;
};

} // namespace Platform
