/*
 * Sends bare Fn presses and releases as input reports of a virtual HID device and remembers each
 * one, so that the resulting key event can be told from a foreign one. `start` creates the device,
 * `post` refuses until the device has been marked ready, and `consumesExpectedEvent` matches an
 * event against the remembered posts. The device's callbacks share this state under one lock and
 * hold it weakly, so a late callback does not touch a destroyed keyboard.
 */
#include "Tavrin/Keyboard/VirtualKeyboard.h"

#include <algorithm>

namespace Tavrin {

namespace {

constexpr std::uint16_t functionKeyCode = SystemValues::KeyCode::Function;
constexpr int firstVirtualDeviceSystem = 15;
constexpr std::size_t reportLength = 65;
constexpr std::uint8_t functionReportID = 3;
constexpr std::uint8_t functionUsage = 3; // the keyboard Fn usage of the vendor top-case page

} // namespace

VirtualKeyboard::VirtualKeyboard(Platform::Desktop &desktop, std::string uniqueID)
    : desktop_(desktop), uniqueID_(std::move(uniqueID)) {}

VirtualKeyboard::~VirtualKeyboard() {
    stop();
}

const std::vector<std::uint8_t> &VirtualKeyboard::reportDescriptor() {
    static const std::vector<std::uint8_t> descriptor{
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x05, 0x0C, 0x95, 0x20, 0x75, 0x10, 0x15, 0x00, 0x26,
        0x00, 0x03, 0x19, 0x00, 0x2A, 0x00, 0x03, 0x81, 0x00, 0xC0, 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
        0x85, 0x03, 0x05, 0xFF, 0x95, 0x20, 0x75, 0x10, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x19, 0x00, 0x2A, 0xFF,
        0x00, 0x81, 0x00, 0xC0, 0x06, 0x00, 0xFF, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x04, 0x06, 0x01, 0xFF, 0x95,
        0x20, 0x75, 0x10, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0};
    return descriptor;
}

std::vector<std::uint8_t> VirtualKeyboard::functionReport(bool keyDown) {
    std::vector<std::uint8_t> report(reportLength, 0);
    report[0] = functionReportID;
    // A release is the same report with the usage byte left at zero.
    report[1] = keyDown ? functionUsage : 0;
    return report;
}

Platform::VirtualHidProperties VirtualKeyboard::properties() const {
    return {reportDescriptor(),
            0x05AC,
            0x024F,
            productName,
            "Orvane",
            uniqueID_,
            {"AppleVendorSupported", "Built-In", "HIDDefaultBehavior", "RegisterService"}};
}

bool VirtualKeyboard::systemOffersDevices() {
    return desktop_.hid() && desktop_.settings().operatingSystemVersion().major >= firstVirtualDeviceSystem;
}

void VirtualKeyboard::start() {
    if (started_)
        return;
    // Set even when the system offers no devices, so later calls return at once until `stop`
    // clears it.
    started_ = true;
    if (!systemOffersDevices())
        return;
    std::weak_ptr<State> weak = state_;
    auto device = desktop_.hid()->createVirtualDevice(properties(), [weak] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->lock);
            // A notice that arrives after `stop` has taken the device away must not mark the
            // keyboard ready.
            state->ready = state->device != nullptr;
        }
    });
    std::lock_guard lock(state_->lock);
    state_->device = std::move(device);
}

void VirtualKeyboard::stop() {
    started_ = false;
    // Declared outside the locked block so that the device is destroyed after the lock is
    // released; its callbacks take the same lock.
    std::unique_ptr<Platform::VirtualHidDevice> released;
    {
        std::lock_guard lock(state_->lock);
        released = std::move(state_->device);
        state_->ready = false;
        state_->expected.clear();
    }
}

bool VirtualKeyboard::isReady() const {
    std::lock_guard lock(state_->lock);
    return state_->ready;
}

bool VirtualKeyboard::post(const LunketCore::Shortcut &shortcut, bool keyDown,
                           std::function<void()> onFailure) {
    // Only Fn without modifiers goes this way; false tells the caller that nothing was sent.
    if (shortcut.keyCode() != functionKeyCode || shortcut.modifiers() != 0)
        return false;
    const ExpectedEvent expectation{functionKeyCode, keyDown,
                                    desktop_.clock().uptime() + expectationLifetime};
    std::weak_ptr<State> weak = state_;
    std::lock_guard lock(state_->lock);
    if (!state_->ready)
        return false;
    // Recorded before the dispatch, so the event cannot arrive ahead of its entry.
    state_->expected.push_back(expectation);
    state_->device->dispatchInputReport(
        functionReport(keyDown), desktop_.clock().uptimeNanoseconds(),
        [weak, expectation, onFailure = std::move(onFailure)](bool dispatched) {
            if (dispatched)
                return;
            // A failed report brings no event. Left in place, its entry could claim a foreign Fn
            // event of the same direction until it expired.
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->lock);
                auto &expected = state->expected;
                if (auto it = std::find(expected.begin(), expected.end(), expectation); it != expected.end())
                    expected.erase(it);
            }
            // Runs outside the lock, so it may call back into this class, and runs even when the
            // shared state is gone. As the failure comes through here, a true result from `post`
            // means only that the report was handed over.
            if (onFailure)
                onFailure();
        });
    return true;
}

bool VirtualKeyboard::consumesExpectedEvent(std::uint16_t keyCode, bool keyDown) {
    const double now = desktop_.clock().uptime();
    std::lock_guard lock(state_->lock);
    auto &expected = state_->expected;
    // Expired entries go first, so a post whose event never came cannot claim a much later key
    // press.
    std::erase_if(expected, [now](const ExpectedEvent &e) { return e.expiresAt < now; });
    auto it = std::find_if(expected.begin(), expected.end(), [&](const ExpectedEvent &e) {
        return e.keyCode == keyCode && e.keyDown == keyDown;
    });
    if (it == expected.end())
        return false;
    // One event uses up one entry, the oldest that matches: after two posted presses, two press
    // events are claimed and a third is not.
    expected.erase(it);
    return true;
}

} // namespace Tavrin
