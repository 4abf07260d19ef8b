/*
 * Finds the framework's functions by name at run time and passes filtered contact frames to one
 * sink. File-level variables hold the session: the started devices, the functions that stop them
 * and the sink. Starting publishes the sink before any device runs, and stopping clears it before
 * any device is halted. Only the sink is atomic, because it is the only one of these the callback
 * thread reads.
 */
#include "Vessprin/Bridge.h"

#include "SimDesktop/Frameworks/MultitouchSupport.h"

#include <array>
#include <atomic>
#include <cmath>
#include <dlfcn.h>

namespace {

// Tried in order until one opens. They must stay relative: joining an absolute path to
// `systemRoot` would discard the root.
constexpr std::array frameworkPaths = {
    "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport",
    "System/Library/PrivateFrameworks/MultitouchSupport.framework/Versions/A/MultitouchSupport",
    "System/Library/PrivateFrameworks/MultitouchSupportPrivate.framework/MultitouchSupportPrivate",
    "System/Library/PrivateFrameworks/MultitouchSupportPrivate.framework/Versions/A/MultitouchSupportPrivate",
};

std::filesystem::path systemRoot = "/";
void *library = nullptr; // loaded once and kept: frames may still be on their way at exit
MTListRef devices = nullptr;
std::atomic<TavrinSink> sink{nullptr};
// Set before `devices` is, so both are usable whenever `devices` is not null.
MTDeviceStopFunction stopDevice = nullptr;
MTUnregisterContactFrameCallbackFunction unregisterFrame = nullptr;

struct Functions {
    MTDeviceCreateListFunction createList;
    MTRegisterContactFrameCallbackFunction registerFrame;
    MTDeviceStartFunction start;
    MTDeviceStopFunction stop;
    MTUnregisterContactFrameCallbackFunction unregisterFrame;
    MTDeviceGetSensorDimensionsFunction dimensions;

    // Checked before any device is started, so a device is never started without the functions to
    // stop it.
    bool complete() const {
        return createList && registerFrame && start && stop && unregisterFrame && dimensions;
    }
};

// Gives null for a missing name. The cast is unchecked, so `F` must match the function's real
// signature.
template <typename F> F lookup(const char *name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

// A failed load leaves `library` null, and the next start tries all paths again.
bool load() {
    for (const char *path : frameworkPaths)
        if (!library)
            library = dlopen((systemRoot / path).c_str(), RTLD_NOW | RTLD_LOCAL);
    return library != nullptr;
}

Functions functions() {
    return {lookup<MTDeviceCreateListFunction>("MTDeviceCreateList"),
            lookup<MTRegisterContactFrameCallbackFunction>("MTRegisterContactFrameCallback"),
            lookup<MTDeviceStartFunction>("MTDeviceStart"),
            lookup<MTDeviceStopFunction>("MTDeviceStop"),
            lookup<MTUnregisterContactFrameCallbackFunction>("MTUnregisterContactFrameCallback"),
            lookup<MTDeviceGetSensorDimensionsFunction>("MTDeviceGetSensorDimensions")};
}

bool touches(std::int32_t state) {
    return state == MTContactStateMakingTouch || state == MTContactStateTouching;
}

// Runs on the framework's thread: reads only the sink and its own stack, allocates nothing.
void frame(MTDeviceRef device, const void *records, std::int32_t count, double timestamp, std::int32_t) {
    // Loaded once, so the null check and the call use the same value even if the sink is cleared
    // in between.
    const TavrinSink receiver = sink.load(std::memory_order_acquire);
    // A count above the capacity of `kept` drops the whole frame. A count of zero passes even with
    // null records, because the empty frame reports that the fingers have lifted.
    if (count > MTMaximumFrameRecords || !receiver || (count > 0 && !records) || !std::isfinite(timestamp))
        return;
    std::array<TavrinPoint, MTMaximumFrameRecords> kept;
    std::int32_t keptCount = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const float x = MTRecordFloat(records, i, MTRecordXOffset);
        const float y = MTRecordFloat(records, i, MTRecordYOffset);
        if (touches(MTRecordInt32(records, i, MTRecordStateOffset)) && std::isfinite(x) && std::isfinite(y))
            kept[keptCount++] = {MTRecordInt32(records, i, MTRecordIdentifierOffset), x, y};
    }
    // Called even when nothing was kept: three records of which none is touching arrive as a count
    // of 0.
    receiver(reinterpret_cast<std::uintptr_t>(device), kept.data(), keptCount, timestamp);
}

bool hasSensor(const Functions &framework, MTDeviceRef device) {
    std::int32_t first = 0, second = 0;
    return framework.dimensions(device, &first, &second) == 0 && first >= MTMinimumSensorDimension;
}

} // namespace

void Vessprin::setSystemRoot(std::filesystem::path root) {
    systemRoot = root.empty() ? std::filesystem::path("/") : std::move(root);
}

// Stopping first makes a repeated start a restart, so no device is registered twice.
extern "C" std::int32_t tavrin_start(TavrinSink receiver) {
    tavrin_stop();
    if (!load())
        return -1;
    const Functions framework = functions();
    if (!framework.complete())
        return -1;
    stopDevice = framework.stop;
    unregisterFrame = framework.unregisterFrame;
    MTListRef list = framework.createList();
    if (!list)
        return 0;
    MTListRef started = MTListCreateMutable();
    if (!started) {
        MTRelease(list);
        return 0;
    }
    // Frames may arrive on the framework's thread as soon as the first device starts, before this
    // loop ends.
    sink.store(receiver, std::memory_order_release);
    for (std::int32_t i = 0; i < MTListGetCount(list); ++i) {
        MTDeviceRef device = MTListGetDevice(list, i);
        // Kept first, so that every device started is also stopped.
        if (!hasSensor(framework, device) || MTListAppend(started, device) != 0)
            continue;
        framework.registerFrame(device, frame);
        framework.start(device, 0);
    }
    MTRelease(list);
    devices = started;
    return MTListGetCount(devices);
}

extern "C" void tavrin_stop(void) {
    // Cleared first, so that frames arriving while the devices are being stopped find no sink and
    // are dropped.
    sink.store(nullptr, std::memory_order_release);
    if (!devices)
        return;
    for (std::int32_t i = 0; i < MTListGetCount(devices); ++i) {
        MTDeviceRef device = MTListGetDevice(devices, i);
        stopDevice(device);
        unregisterFrame(device, frame);
    }
    MTRelease(devices);
    devices = nullptr;
}
