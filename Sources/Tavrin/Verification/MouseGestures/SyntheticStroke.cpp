/*
 * Posts one button's press, drags and release, and makes up for a release that did not happen. The
 * held position is the state that ties these together: a successful press or drag sets it, a
 * successful release clears it, and the destructor posts a button-up there if it is still set.
 */
#include "Tavrin/Verification/MouseGestures/SyntheticStroke.h"

#include "SystemValues/EventConstants.h"

namespace Tavrin {

namespace {

struct ButtonTypes {
    std::uint32_t down;
    std::uint32_t dragged;
    std::uint32_t up;
};

ButtonTypes typesOf(std::uint32_t button) {
    if (button == SystemValues::MouseButton::Right)
        return {SystemValues::EventType::RightMouseDown, SystemValues::EventType::RightMouseDragged,
                SystemValues::EventType::RightMouseUp};
    return {SystemValues::EventType::OtherMouseDown, SystemValues::EventType::OtherMouseDragged,
            SystemValues::EventType::OtherMouseUp};
}

} // namespace

SyntheticStroke::SyntheticStroke(Platform::EventSystem &events, std::uint32_t button, std::uint64_t flags)
    : events_(events), button_(button), flags_(flags) {}

SyntheticStroke::~SyntheticStroke() {
    if (held_)
        release(*held_);
}

bool SyntheticStroke::press(SystemValues::Point location) {
    if (!post(typesOf(button_).down, location))
        return false;
    // Set only after the post, so a press that failed leaves nothing for the destructor to undo.
    held_ = location;
    return true;
}

bool SyntheticStroke::drag(SystemValues::Point location) {
    if (!post(typesOf(button_).dragged, location))
        return false;
    held_ = location;
    return true;
}

bool SyntheticStroke::release(SystemValues::Point location) {
    // A failed release keeps the position, and the destructor then tries once more.
    if (!post(typesOf(button_).up, location))
        return false;
    held_.reset();
    return true;
}

bool SyntheticStroke::post(std::uint32_t type, SystemValues::Point location) {
    auto event = events_.createMouseEvent(nullptr, type, location, button_);
    if (!event)
        return false;
    event->flags = flags_;
    events_.post(SystemValues::TapPoint::HID, *event);
    return true;
}

} // namespace Tavrin
