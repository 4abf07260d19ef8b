#pragma once

#include "LunketCore/Shortcut.h"
#include "Platform/Desktop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavrin {

// A virtual HID keyboard that produces a real Fn key (from a keyboard device, not a synthetic
// event) as a rule's output, on systems that offer virtual devices (OS version 15 and later).
//
// Each accepted Fn report leaves an expected event for one second: the device's Fn comes back
// through the keyboard tap, which must let it pass instead of remapping it a second time.
//
// Threading: `start` and `stop` on the main thread; `post` from the main thread or the double-press
// timer thread; `consumesExpectedEvent` from the tap callback. One lock guards the expectations and
// the device; `post` holds it while it hands the report to the device's queue (which never waits),
// so reports leave in the order they were posted and a key-up never overtakes its key-down.
class VirtualKeyboard {
public:
    // How long an accepted report waits for its event to come back.
    static constexpr double expectationLifetime = 1.0;
    // The device's "Product": the Fn diagnostics leave presses of this keyboard out of the real ones.
    static constexpr const char *productName = "Tavrin Virtual Keyboard";

    // `uniqueID` names the device (the bundle identifier plus ".virtual-keyboard").
    VirtualKeyboard(Platform::Desktop &desktop, std::string uniqueID);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard &) = delete;
    VirtualKeyboard &operator=(const VirtualKeyboard &) = delete;

    // Creates the device when the system offers one; does nothing when already started. A refused
    // creation is not retried until `stop` and the next `start`.
    void start();
    // Releases the device and forgets every expectation.
    void stop();

    // Takes a bare Fn (key code 63, no modifiers) while the device is ready: true means it will
    // arrive through the device, or `onFailure` runs on the main thread when the report could not be
    // dispatched. False: the caller posts a synthetic event itself.
    bool post(const LunketCore::Shortcut &shortcut, bool keyDown, std::function<void()> onFailure);
    // Whether the event is the echo of an accepted report (consumed when it is). Expired
    // expectations are dropped first.
    bool consumesExpectedEvent(std::uint16_t keyCode, bool keyDown);

    // Whether the device exists and the system activated it.
    bool isReady() const;

    // The device's report descriptor (84 bytes) and the 65-byte Fn input report.
    static const std::vector<std::uint8_t> &reportDescriptor();
    static std::vector<std::uint8_t> functionReport(bool keyDown);

private:
    struct ExpectedEvent {
        std::uint16_t keyCode;
        bool keyDown;
        double expiresAt;
        bool operator==(const ExpectedEvent &) const = default;
    };
    // Shared with the device's callbacks, which may outlive this object.
    struct State {
        mutable std::mutex lock;
        std::vector<ExpectedEvent> expected;
        std::unique_ptr<Platform::VirtualHidDevice> device;
        bool ready = false;
    };

    bool systemOffersDevices();
    Platform::VirtualHidProperties properties() const;

    Platform::Desktop &desktop_;
    std::string uniqueID_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool started_ = false;
};

} // namespace Tavrin
