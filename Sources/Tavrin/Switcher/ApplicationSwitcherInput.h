#pragma once

#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"
#include "Tavrin/Switcher/ApplicationSwitcherTap.h"

#include <memory>

namespace Tavrin {

// Connects the switcher's key sources to its model: the switcher's own tap, made here, while the
// switcher may run, and the keyboard tap's fallback when that tap cannot be installed for any
// reason other than secure input. The shape of the other engines: `start`, `stop`, and `refresh`
// with the user's switch and the Accessibility trust. Main thread only.
class ApplicationSwitcherInput {
public:
    // The keyboard tap's two switcher hooks, which hand its keys to `model`: given to the keyboard
    // tap when it is made, before this object, which then only switches the fallback on and off.
    static void routeFallback(ApplicationSwitcherModel &model, KeyboardTap::Outputs &outputs);

    // `fallback` may be null (no keyboard tap); when not, it was made with `routeFallback`.
    // `secureInputEnabled` is the tap's (`ApplicationSwitcherTap::create`).
    ApplicationSwitcherInput(Platform::Desktop &desktop, ApplicationSwitcherModel &model,
                             std::shared_ptr<KeyboardTap> fallback,
                             std::function<bool()> secureInputEnabled = {});
    ~ApplicationSwitcherInput();
    ApplicationSwitcherInput(const ApplicationSwitcherInput &) = delete;
    ApplicationSwitcherInput &operator=(const ApplicationSwitcherInput &) = delete;

    void start();
    void stop();
    // The availability update: the wish and the trust, the conflict re-detected, then the tap
    // started or stopped to match.
    void refresh(bool desiredEnabled, bool trusted);
    // The tap started or stopped (and the fallback switched) to match the model as it stands: what
    // the owner does when the model tells it that the switcher's availability changed.
    void apply();

    ApplicationSwitcherTap &tap() { return *tap_; }
    // Whether the keyboard tap carries the switcher's keys now.
    bool usesFallback() const { return fallback_ && fallback_->appSwitcherEnabled; }

private:
    void setFallback(bool on);
    // A tap paused for secure input does not hand its keys on.
    void useFallbackUnless(bool installed);

    ApplicationSwitcherModel &model_;
    std::shared_ptr<ApplicationSwitcherTap> tap_;
    std::shared_ptr<KeyboardTap> fallback_;
    QMetaObject::Connection sessionWatch_;
};

} // namespace Tavrin
