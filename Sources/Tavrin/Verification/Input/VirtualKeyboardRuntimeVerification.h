#pragma once

#include "Platform/ActiveTap.h"
#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/VirtualKeyboard.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace Tavrin {

// `--verify-virtual-fn`: the program's virtual HID keyboard sends one bare Fn press, which must come
// back as a Fn down and a Fn up (flags-changed events of key code 63) at the HID tap point without
// any failed send, and the system's device list must show the device as a built-in Apple keyboard.
// Set-up runs synchronously; the rest is a chain of main-queue steps that always ends the process:
// 21 attempts 0.1 s apart while the device becomes ready, then the verdict. Every line goes to
// standard output.
//
// Main thread only: the set-up, the verification tap, the scheduled steps and the device's failure
// callback. The device-list tool runs with a bound, off the main thread.
class VirtualKeyboardRuntimeVerification {
public:
    static constexpr const char *passLine =
        "VIRTUAL FN VERIFY PASS: built-in Apple HID identity and Fn down/up reached the HID event stream";
    static constexpr int attempts = 21;

    // What the verification tap saw and how many sends the device reported as failed.
    struct Capture {
        std::vector<bool> transitions;
        int fallbackCount = 0;
    };

    static void run(Platform::Desktop &desktop);

    // The verification tap's callback body: a Fn change is recorded and swallowed, the rest passes.
    static Platform::TapVerdict listen(Capture &capture, const SystemValues::Event &event);
    // The verdict's failure line.
    static std::string failureLine(const Capture &capture, bool appleBuiltIn);
    // Whether one line of the device list (`hidutil list --ndjson`) is the virtual keyboard with the
    // identity of a built-in Apple keyboard.
    static bool isInternalAppleKeyboard(const std::string &line);

private:
    explicit VirtualKeyboardRuntimeVerification(Platform::Desktop &desktop);

    void setUp();
    static void postWhenReady(std::shared_ptr<VirtualKeyboardRuntimeVerification> self, int remaining);
    static QCoro::Task<> verdict(std::shared_ptr<VirtualKeyboardRuntimeVerification> self);
    QCoro::Task<bool> virtualDeviceHasInternalAppleIdentity();
    void cleanUp();
    [[noreturn]] static void fail(const std::string &line);

    Platform::Desktop &desktop_;
    std::shared_ptr<Capture> capture_ = std::make_shared<Capture>();
    Platform::ActiveTap tap_;
    VirtualKeyboard keyboard_;
};

} // namespace Tavrin
