#include "Tavrin/Switcher/ApplicationSwitcherInput.h"

namespace Tavrin {

ApplicationSwitcherInput::ApplicationSwitcherInput(ApplicationSwitcherModel &model,
                                                   std::shared_ptr<ApplicationSwitcherTap> tap,
                                                   std::shared_ptr<KeyboardTap> fallback)
    : model_(model), tap_(std::move(tap)), fallback_(std::move(fallback)) {
    const auto sessionOpen = [this] { return model_.session().has_value(); };
    tap_->onSecureInputChange = [this](bool on) { model_.setSecureInputActive(on); };
    tap_->isSessionOpen = sessionOpen;
    tap_->onInput = [this](const VontrelCore::KeyboardGesture::Action &action) { return route(action); };
    tap_->onHealthCheck = [this](bool enabled) {
        if (model_.runtimeEnabled())
            useFallbackUnless(enabled);
    };
    if (fallback_) {
        fallback_->outputs().isAppSwitcherSessionOpen = sessionOpen;
        fallback_->outputs().onAppSwitcherInput = [this](const VontrelCore::KeyboardGesture::Action &action) {
            route(action);
        };
    }
    model_.onAvailabilityChange = [this] { apply(); };
    sessionWatch_ = QObject::connect(&model_, &ApplicationSwitcherModel::sessionChanged,
                                     [this] { tap_->sessionChanged(model_.session().has_value()); });
}

ApplicationSwitcherInput::~ApplicationSwitcherInput() {
    model_.onAvailabilityChange = nullptr;
    QObject::disconnect(sessionWatch_);
    tap_->stop();
    tap_->onSecureInputChange = nullptr;
    tap_->isSessionOpen = nullptr;
    tap_->onInput = nullptr;
    tap_->onHealthCheck = nullptr;
    if (fallback_) {
        setFallback(false);
        fallback_->outputs().isAppSwitcherSessionOpen = nullptr;
        fallback_->outputs().onAppSwitcherInput = nullptr;
    }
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
    setFallback(!installed && !tap_->secureInput());
}

void ApplicationSwitcherInput::setFallback(bool on) {
    if (!fallback_ || fallback_->appSwitcherEnabled == on)
        return;
    fallback_->appSwitcherEnabled = on;
    fallback_->resetInterruptedAppSwitcher();
}

bool ApplicationSwitcherInput::route(const VontrelCore::KeyboardGesture::Action &action) {
    return model_.runtimeEnabled() && model_.switcher().route(action);
}

} // namespace Tavrin
