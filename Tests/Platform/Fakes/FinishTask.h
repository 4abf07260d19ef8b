#pragma once

#include "Base/Error.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace PlatformFakes {

// Runs the event loop until `task` ends and returns its value or rethrows its failure. (QCoro's
// own `waitFor` never returns from a task that ended in an exception.)
template <typename T> T finish(QCoro::Task<T> task) {
    std::exception_ptr error;
    std::optional<T> value;
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto wrapper = body();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void finish(QCoro::Task<void> task) {
    finish([](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

// The description of the `Base::Error` the task ended with; empty when it succeeded.
inline std::string failureOf(QCoro::Task<void> task) {
    try {
        finish(std::move(task));
    } catch (const Base::Error &error) {
        return error.description();
    }
    return {};
}

} // namespace PlatformFakes
