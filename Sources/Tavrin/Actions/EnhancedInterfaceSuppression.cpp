/*
 * Switches the attribute off in the constructor and back on in the destructor, with `restore_`
 * carrying the decision between them.
 */
#include "Tavrin/Actions/EnhancedInterfaceSuppression.h"

namespace Tavrin {

namespace {

constexpr auto attribute = "AXEnhancedUserInterface";

} // namespace

EnhancedInterfaceSuppression::EnhancedInterfaceSuppression(Platform::AXElementRef application,
                                                           bool voiceOverRunning)
    : application_(std::move(application)) {
    if (voiceOverRunning)
        return;
    Platform::AXValue value;
    if (application_->copyAttribute(attribute, value) != Platform::AXError::success)
        return;
    const bool *on = std::get_if<bool>(&value);
    if (on && *on) {
        application_->setAttribute(attribute, false);
        // Set only after the attribute was read as true, so one that was off or unreadable is not
        // turned on later.
        restore_ = true;
    }
}

EnhancedInterfaceSuppression::~EnhancedInterfaceSuppression() {
    if (restore_)
        application_->setAttribute(attribute, true);
}

} // namespace Tavrin
