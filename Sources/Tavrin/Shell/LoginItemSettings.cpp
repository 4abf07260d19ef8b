/*
 * Mirrors the system's login item state in cached flags: `setEnabled` attempts a change, then
 * reads the state again and emits `changed`, whether or not the attempt succeeded.
 */
#include "Tavrin/Shell/LoginItemSettings.h"

#include <stdexcept>

namespace Tavrin {

LoginItemSettings::LoginItemSettings(Platform::LoginItems *items, QObject *parent)
    : QObject(parent), items_(items) {
    refresh();
}

void LoginItemSettings::refresh() {
    using Platform::LoginItemStatus;
    const auto status = items_ ? items_->mainAppStatus() : LoginItemStatus::notFound;
    // An item awaiting approval counts as on: `requiresApproval` sets both flags, `notFound`
    // neither.
    enabled_ = status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
    needsApproval_ = status == LoginItemStatus::requiresApproval;
    emit changed();
}

void LoginItemSettings::setEnabled(bool on) {
    error_.reset();
    try {
        if (!items_)
            throw std::runtime_error("no login items");
        if (on)
            items_->registerMainApp();
        else
            items_->unregisterMainApp();
    } catch (const std::exception &) {
        // The system's own reason means nothing to the user; the sentence says what to do.
        error_ = failureMessage;
    }
    // Leaves `error_` alone, so a failure message stays until the next `setEnabled`.
    refresh();
}

} // namespace Tavrin
