#pragma once

#include "Base/Error.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace TestSupport {

// Runs the event loop until `task` ends; returns its value or rethrows its failure. (QCoro's own
// `waitFor` never returns from a task that ended in an exception.)
template <typename T> T finish(QCoro::Task<T> task) {
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value = co_await std::move(task);
            }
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
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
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

} // namespace TestSupport
