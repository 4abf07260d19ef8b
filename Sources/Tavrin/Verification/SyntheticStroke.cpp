/*
 * Posts one mouse button's press, drags and release as synthetic events at the HID tap and
 * remembers the last posted point while the button is down. Each step changes that memory only
 * after its event was created, so a failed step leaves the stroke as it was.
 */
#include "Tavrin/Verification/SyntheticStroke.h"

#include "Platform/EventConstants.h"

namespace Tavrin {

namespace {

namespace EventType = Platform::EventType;

struct ButtonTypes {
    std::uint32_t down;
    std::uint32_t dragged;
    std::uint32_t up;
};

ButtonTypes typesOf(std::uint32_t button) {
    if (button == Platform::MouseButton::Right)
        return {EventType::RightMouseDown, EventType::RightMouseDragged, EventType::RightMouseUp};
    return {EventType::OtherMouseDown, EventType::OtherMouseDragged, EventType::OtherMouseUp};
}

} // namespace

SyntheticStroke::SyntheticStroke(Platform::EventSystem &events, std::uint32_t button, std::uint64_t flags)
    : events_(events), button_(button), flags_(flags) {}

// Keeps an abandoned stroke from leaving the button down: after a press at (10, 10) and a drag to
// (40, 10), the release is posted at (40, 10).
SyntheticStroke::~SyntheticStroke() {
    if (held_)
        release(*held_);
}

bool SyntheticStroke::press(Platform::Point location) {
    if (!post(typesOf(button_).down, location))
        return false;
    held_ = location;
    return true;
}

bool SyntheticStroke::drag(Platform::Point location) {
    if (!post(typesOf(button_).dragged, location))
        return false;
    held_ = location;
    return true;
}

bool SyntheticStroke::release(Platform::Point location) {
    if (!post(typesOf(button_).up, location))
        return false;
    held_.reset();
    return true;
}

bool SyntheticStroke::post(std::uint32_t type, Platform::Point location) {
    auto event = events_.createMouseEvent(nullptr, type, location, button_);
    if (!event)
        return false;
    event->flags = flags_;
    events_.post(Platform::TapPoint::HID, *event);
    return true;
}

} // namespace Tavrin
