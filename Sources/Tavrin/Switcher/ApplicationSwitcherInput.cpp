/*
 * Sends the key actions of two taps through one `route` into the model's controller, which gets
 * them only while the model's runtime flag is on. `apply` brings both taps in line with that flag:
 * the own tap is started first, and whether that worked decides about the fallback. Later health
 * checks of the own tap go through the same decision, and session changes in the model are passed
 * back to it.
 */
#include "Tavrin/Switcher/ApplicationSwitcherInput.h"

#include <QPointer>

namespace Tavrin {

namespace {

bool route(ApplicationSwitcherModel &model, const VontrelCore::KeyboardGesture::Action &action) {
    return model.runtimeEnabled() && model.switcher().route(action);
}

} // namespace

// The keyboard tap may outlive the model (it is shared): its hooks hold the model weakly.
void ApplicationSwitcherInput::routeFallback(ApplicationSwitcherModel &model, KeyboardTap::Outputs &outputs) {
    const QPointer<ApplicationSwitcherModel> weak(&model);
    outputs.isAppSwitcherSessionOpen = [weak] { return weak && weak->session().has_value(); };
    outputs.onAppSwitcherInput = [weak](const VontrelCore::KeyboardGesture::Action &action) {
        if (weak)
            route(*weak, action);
    };
}

// The tap is this object's alone and goes with it, so its outputs may hold `this`.
ApplicationSwitcherInput::ApplicationSwitcherInput(Platform::Desktop &desktop,
                                                   ApplicationSwitcherModel &model,
                                                   std::shared_ptr<KeyboardTap> fallback,
                                                   std::function<bool()> secureInputEnabled)
    : model_(model), fallback_(std::move(fallback)) {
    ApplicationSwitcherTap::Outputs outputs;
    outputs.onSecureInputChange = [this](bool on) { model_.setSecureInputActive(on); };
    outputs.isSessionOpen = [this] { return model_.session().has_value(); };
    outputs.onInput = [this](const VontrelCore::KeyboardGesture::Action &action) {
        return route(model_, action);
    };
    outputs.onHealthCheck = [this](bool enabled) {
        // A health check that comes while the model is disabled must not switch on the fallback
        // that `apply` switched off.
        if (model_.runtimeEnabled())
            useFallbackUnless(enabled);
    };
    tap_ = ApplicationSwitcherTap::create(desktop, std::move(outputs), std::move(secureInputEnabled));
    sessionWatch_ = QObject::connect(&model_, &ApplicationSwitcherModel::sessionChanged,
                                     [this] { tap_->sessionChanged(model_.session().has_value()); });
}

ApplicationSwitcherInput::~ApplicationSwitcherInput() {
    // The connection has no context object that would end it with this object; left in place, a
    // later session change would call through a dead `this`.
    QObject::disconnect(sessionWatch_);
    tap_->stop();
    setFallback(false);
}

void ApplicationSwitcherInput::start() {
    model_.start();
    apply();
}

void ApplicationSwitcherInput::stop() {
    tap_->stop();
    setFallback(false);
    model_.stop();
}

void ApplicationSwitcherInput::refresh(bool desiredEnabled, bool trusted) {
    model_.setDesiredEnabled(desiredEnabled);
    model_.setTrusted(trusted);
    model_.refreshConflictStatus();
    // Needed although the conflict check can do the same: that check returns early when the
    // conflict did not change, and a new wish or trust would then have no effect.
    model_.refreshRuntimeState();
    apply();
}

void ApplicationSwitcherInput::apply() {
    if (!model_.runtimeEnabled()) {
        tap_->stop();
        setFallback(false);
        return;
    }
    useFallbackUnless(tap_->start());
}

void ApplicationSwitcherInput::useFallbackUnless(bool installed) {
    // A failed start without secure input gives true && true, so the fallback goes on; the same
    // failure during secure input gives true && false, so it stays off.
    setFallback(!installed && !tap_->secureInput());
}

void ApplicationSwitcherInput::setFallback(bool on) {
    // An unchanged state returns before the reset below, so repeated refreshes and health checks
    // do not reset the keyboard tap again.
    if (!fallback_ || fallback_->appSwitcherEnabled == on)
        return;
    fallback_->appSwitcherEnabled = on;
    fallback_->resetInterruptedAppSwitcher();
}

} // namespace Tavrin
