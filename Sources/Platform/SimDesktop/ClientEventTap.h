#pragma once

#include "Platform/EventTap.h"

#include <memory>

namespace SimDesktop {
class Tap;
}

namespace Platform::Simulated {

// A tap with its own connection. Attached to a loop, a socket notifier in that loop's thread
// reads the connection, so the callback runs there and only while that loop runs.
class ClientEventTap : public EventTap {
public:
    explicit ClientEventTap(std::unique_ptr<SimDesktop::Tap> tap);
    ~ClientEventTap() override;

    std::uint32_t identifier() const override { return id_; }
    void enable(bool enabled) override;
    bool isEnabled() const override;
    bool isValid() const override;
    void invalidate() override;
    void attach(RunLoop &loop) override;
    void detach() override;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::uint32_t id_ = 0;
};

} // namespace Platform::Simulated
