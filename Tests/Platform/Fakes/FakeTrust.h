/*
 * Holds the trust state as a flag that starts out granted, and counts prompts requested while it
 * is not.
 */
#pragma once

#include "Platform/Trust.h"

#include <functional>

namespace PlatformFakes {

class FakeTrust : public Platform::Trust {
public:
    bool isProcessTrusted() override { return trusted_; }
    bool isProcessTrustedWithPrompt(bool prompt) override {
        if (prompt && !trusted_)
            ++prompts_;
        return trusted_;
    }

    // Revoking also invalidates this process's taps, as the desktop does.
    void setTrusted(bool trusted) {
        trusted_ = trusted;
        // Runs after the flag has changed, and again on a repeated revoke.
        if (!trusted && onRevoke)
            onRevoke();
    }
    int prompts() const { return prompts_; }

    std::function<void()> onRevoke;

private:
    bool trusted_ = true;
    int prompts_ = 0;
};

} // namespace PlatformFakes
