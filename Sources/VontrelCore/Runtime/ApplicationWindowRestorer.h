#pragma once

#include "Platform/Accessibility.h"
#include "Platform/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace VontrelCore {

// Brings back a window of the application being switched to when all of them are minimised, and
// tells whether the application shows no window at all (it should then be reopened). The
// Accessibility work runs on a serial thread of its own, each message bounded by a short time-out,
// so an application that does not answer never stalls the main thread.
//
// `restoreIfNeeded` and `cancel` are called on the main thread; the completion runs there, at most
// once, and never after the request was cancelled or superseded.
class ApplicationWindowRestorer {
public:
    enum class Result { ready, reopen, failed };
    static constexpr float messagingTimeout = 0.2f;
    static constexpr const char *threadName = "com.orvane.vontrel.restore-window";

    explicit ApplicationWindowRestorer(Platform::Accessibility *accessibility);
    ~ApplicationWindowRestorer();
    ApplicationWindowRestorer(const ApplicationWindowRestorer &) = delete;
    ApplicationWindowRestorer &operator=(const ApplicationWindowRestorer &) = delete;

    void restoreIfNeeded(std::int32_t pid, std::function<void(Result)> completion);
    void cancel();

private:
    class Request {
    public:
        bool cancelled() const;
        void cancel();

    private:
        mutable std::mutex lock_;
        bool cancelled_ = false;
    };

    // None when the request was cancelled on the way.
    static std::optional<Result> restore(Platform::Accessibility *accessibility, std::int32_t pid,
                                         const Request &request);

    Platform::Accessibility *accessibility_;
    std::shared_ptr<Request> request_;
    // Last, so it is joined before anything it reads goes.
    Platform::RunLoop queue_;
};

} // namespace VontrelCore
