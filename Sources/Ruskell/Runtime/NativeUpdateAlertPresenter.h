#pragma once

#include "Platform/Alerts.h"
#include "Ruskell/NativeUpdatePrompt.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Ruskell {

// Shows one update prompt at a time through the system's alerts. The completion is called once:
// true for the primary button, false for any other answer or when a newer prompt replaces this
// one, which is closed: at most one update alert is on screen. An alert the system could not show
// answers false too, after `notShown`.
class NativeUpdateAlertPresenter {
public:
    using Completion = std::function<void(bool)>;

    explicit NativeUpdateAlertPresenter(Platform::Alerts &alerts) : alerts_(alerts) {}
    ~NativeUpdateAlertPresenter();

    void present(const NativeUpdatePrompt &prompt, Platform::AlertStyle style, Completion completion,
                 std::function<void()> notShown = {});
    bool showing() const { return static_cast<bool>(completion_); }

private:
    void finish(bool answer);

    Platform::Alerts &alerts_;
    Completion completion_;
    std::shared_ptr<Platform::CancelToken> dismissal_;
    std::uint64_t shown_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Ruskell
