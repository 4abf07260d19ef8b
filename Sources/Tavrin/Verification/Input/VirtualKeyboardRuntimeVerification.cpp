/*
 * Posts one key press through the virtual keyboard, then compares what the event tap recorded and
 * how the system lists the device with what is expected. `run` sets everything up and starts a
 * chain of timers; each step holds the shared pointer, which keeps the object alive between steps.
 * The tap callback and the send-failure callback write into one shared `Capture`, which the
 * verdict reads at the end. Failure leaves through `_Exit`, so whatever has been started must be
 * taken down before it.
 */
#include "Tavrin/Verification/Input/VirtualKeyboardRuntimeVerification.h"

#include "Base/Json.h"
#include "Tavrin/Verification/VerificationEnding.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace Tavrin {

namespace {

constexpr const char *tool = "/usr/bin/hidutil";
// 0x1000 is 1 << 12, the mask bit of the flags-changed event type.
constexpr std::uint64_t flagsChangedMask = 0x1000;
constexpr std::size_t reportLength = 65;
constexpr int appleVendor = 1452;
constexpr int internalKeyboardProduct = 591;
constexpr auto firstAttempt = std::chrono::milliseconds(500);
constexpr auto retryDelay = std::chrono::milliseconds(100);
// This and the verdict delay both count from the successful key-down, so the release at 50 ms has
// about 450 ms to arrive before the verdict starts.
constexpr auto keyUpDelay = std::chrono::milliseconds(50);
constexpr auto verdictDelay = std::chrono::milliseconds(500);
const Platform::ToolLimits listLimits{std::chrono::seconds(5), SIGTERM, std::chrono::seconds(1)};

const LunketCore::Shortcut function(SystemValues::KeyCode::Function, 0, "fn");

// The application object is the timer's context: the step runs on its thread and is dropped if the
// application is gone.
void later(std::chrono::milliseconds delay, std::function<void()> step) {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(step));
}

} // namespace

VirtualKeyboardRuntimeVerification::VirtualKeyboardRuntimeVerification(Platform::Desktop &desktop)
    : desktop_(desktop),
      keyboard_(desktop, desktop.workspace().ownBundleIdentifier().value_or("") + ".virtual-keyboard") {}

void VirtualKeyboardRuntimeVerification::run(Platform::Desktop &desktop) {
    // The constructor is private, which rules out `std::make_shared` here.
    std::shared_ptr<VirtualKeyboardRuntimeVerification> self(new VirtualKeyboardRuntimeVerification(desktop));
    self->setUp();
    later(firstAttempt, [self] { postWhenReady(self, attempts); });
}

Platform::TapVerdict VirtualKeyboardRuntimeVerification::listen(Capture &capture,
                                                                const SystemValues::Event &event) {
    if (event.type != SystemValues::EventType::FlagsChanged ||
        event.integerField(SystemValues::EventField::KeyboardKeycode) != SystemValues::KeyCode::Function)
        return Platform::TapVerdict::pass;
    // The flag gives the state after the change, so a press records true and a release false.
    capture.transitions.push_back((event.flags & SystemValues::EventFlag::SecondaryFn) != 0);
    return Platform::TapVerdict::swallow;
}

// With one recorded press, one failed send and no identity this gives "FAIL: fn=[true] fallbacks=1
// appleBuiltIn=false".
std::string VirtualKeyboardRuntimeVerification::failureLine(const Capture &capture, bool appleBuiltIn) {
    std::string listing = "[";
    for (std::size_t i = 0; i < capture.transitions.size(); ++i)
        listing += std::string(i ? ", " : "") + (capture.transitions[i] ? "true" : "false");
    return "FAIL: fn=" + listing + "] fallbacks=" + std::to_string(capture.fallbackCount) +
           " appleBuiltIn=" + (appleBuiltIn ? "true" : "false");
}

bool VirtualKeyboardRuntimeVerification::isInternalAppleKeyboard(const std::string &line) {
    const auto parsed = Base::Json::parseOrNothing(line);
    if (!parsed || !parsed->is_object())
        return false;
    const auto &device = *parsed;
    const auto product = device.find("Product");
    const auto vendor = device.find("VendorID");
    const auto model = device.find("ProductID");
    const auto builtIn = device.find("Built-In");
    if (product == device.end() || vendor == device.end() || model == device.end() || builtIn == device.end())
        return false;
    // Accepts a boolean or a number: true and 1 count as built in, while 0 or a string such as "1"
    // does not.
    const bool internal =
        builtIn->is_boolean() ? builtIn->get<bool>() : builtIn->is_number() && builtIn->get<double>() != 0;
    // Each type test stands before its `get`, which would throw on another type. Numbers are
    // compared as doubles, so 1452 and 1452.0 both match.
    return product->is_string() && *product == VirtualKeyboard::productName && vendor->is_number() &&
           vendor->get<double>() == appleVendor && model->is_number() &&
           model->get<double>() == internalKeyboardProduct && internal;
}

void VirtualKeyboardRuntimeVerification::setUp() {
    if (!desktop_.trust().isProcessTrusted())
        fail("FAIL: accessibility permission is unavailable");
    if (VirtualKeyboard::functionReport(true).size() != reportLength)
        fail("FAIL: virtual keyboard reports do not match the full Apple keyboard layout");
    // The tap exists before the keyboard starts, so no posted key can precede it. The callback
    // owns a share of the capture and does not refer to this object.
    auto tap = desktop_.events().createTap(
        SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head, SystemValues::TapOptions::Default,
        flagsChangedMask,
        [capture = capture_](SystemValues::Event &event) { return listen(*capture, event); });
    if (!tap)
        fail("FAIL: unable to create verification event tap");
    tap_.adopt(std::move(tap));
    keyboard_.start();
}

void VirtualKeyboardRuntimeVerification::postWhenReady(
    std::shared_ptr<VirtualKeyboardRuntimeVerification> self, int remaining) {
    const auto onFailure = [capture = self->capture_] { ++capture->fallbackCount; };
    if (self->keyboard_.post(function, true, onFailure)) {
        // The release's result is not looked at here: if it never arrives, the transitions stay
        // {true} and the verdict fails.
        later(keyUpDelay, [self, onFailure] { self->keyboard_.post(function, false, onFailure); });
        later(verdictDelay, [self] { verdict(self); });
        return;
    }
    // `remaining` counts the current attempt, so 21 attempts have 20 pauses between them and the
    // last comes about 2.5 s after `run`.
    if (remaining <= 1) {
        self->cleanUp();
        fail("FAIL: virtual keyboard did not become ready");
    }
    later(retryDelay, [self, remaining] { postWhenReady(self, remaining - 1); });
}

// `self` is taken by value so that the coroutine's frame keeps the object alive while the tool
// runs.
QCoro::Task<>
VirtualKeyboardRuntimeVerification::verdict(std::shared_ptr<VirtualKeyboardRuntimeVerification> self) {
    const bool identity = co_await self->virtualDeviceHasInternalAppleIdentity();
    const auto &capture = *self->capture_;
    // The list must match exactly: {true}, {false, true} or a second press fails as well.
    const bool passed =
        capture.transitions == std::vector<bool>{true, false} && capture.fallbackCount == 0 && identity;
    self->cleanUp();
    if (!passed)
        fail(failureLine(capture, identity));
    VerificationEnding::succeed(passLine);
}

// The device list comes from the system tool, run off the main thread and bounded, so a tool that
// hangs ends the check instead of freezing it.
QCoro::Task<bool> VirtualKeyboardRuntimeVerification::virtualDeviceHasInternalAppleIdentity() {
    const nlohmann::json matching = {{"Product", VirtualKeyboard::productName}};
    Platform::ToolResult result;
    try {
        std::vector<std::string> arguments{"list", "--ndjson", "--matching", matching.dump()};
        result = co_await desktop_.tools().runLimited(std::string(tool), std::move(arguments), listLimits);
    } catch (const std::exception &) {
        // A tool that cannot be run counts as a missing identity, so the check still reaches its
        // verdict and cleans up.
        co_return false;
    }
    if (result.timedOut || result.crashed || result.exitStatus != 0)
        co_return false;
    // The output holds one JSON object per line. One matching device is enough; empty output gives
    // false.
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && isInternalAppleKeyboard(line))
            co_return true;
    co_return false;
}

void VirtualKeyboardRuntimeVerification::cleanUp() {
    keyboard_.stop();
    tap_.remove();
}

void VirtualKeyboardRuntimeVerification::fail(const std::string &line) {
    // `_Exit` does not flush the streams, so without the explicit flush the line could be lost.
    std::cout << line << '\n' << std::flush;
    std::_Exit(1);
}

} // namespace Tavrin
