#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace Tavrin {

// How often the keyboard tap may reinstall itself at the head of the tap list. Each rebuild posts a
// new "tap added" notice; another process that also keeps itself at the head (a second copy of the
// program, a verification mode) answers with its own rebuild, and without a limit the two would
// rebuild each other's taps forever. So: at most one rebuild a second, and after three within a
// minute none until the oldest of them is a minute old; the 2 s health check keeps the tap working
// meanwhile. A value: every time is given by the caller (uptime seconds).
class PriorityRebuildLimit {
public:
    static constexpr double spacing = 1.0;
    static constexpr double window = 60.0;
    static constexpr int perWindow = 3;

    enum class Answer { rebuild, later, suspended };

    // Whether a rebuild may happen at `now`; `rebuild` is counted as done.
    Answer ask(double now);
    // When a deferred rebuild may be tried again.
    double nextAllowed() const;
    // Runs `retry` on the main loop once the wait until `nextAllowed()` has passed (`now` in the
    // same uptime seconds), unless a retry is already waiting.
    void retryWhenAllowed(double now, std::function<void()> retry);

private:
    std::deque<double> rebuilds_;
    std::shared_ptr<bool> retryWaiting_ = std::make_shared<bool>(false);
};

} // namespace Tavrin
