/*
 * Forwards the C entry points to the process-wide DeviceTable, which keeps the devices and
 * callbacks. Listing devices is the one call that first brings in the session's changes through
 * SessionFeed; the others act on the table as it stands.
 */
#include "SimDesktop/Frameworks/MultitouchSupport.h"

#include "SimDesktop/Frameworks/DeviceTable.h"
#include "SimDesktop/Frameworks/SessionFeed.h"

using SimDesktop::Frameworks::DeviceTable;

extern "C" {

MTListRef MTDeviceCreateList(void) {
    SimDesktop::Frameworks::SessionFeed::shared().sync();
    return DeviceTable::shared().createList();
}

void MTRegisterContactFrameCallback(MTDeviceRef device, MTContactFrameCallback callback) {
    DeviceTable::shared().registerCallback(device, callback);
}

void MTUnregisterContactFrameCallback(MTDeviceRef device, MTContactFrameCallback callback) {
    DeviceTable::shared().unregisterCallback(device, callback);
}

// Non-zero options give -1 without reaching the table, so the device stays as it was.
int32_t MTDeviceStart(MTDeviceRef device, int32_t options) {
    return options == 0 ? DeviceTable::shared().start(device) : -1;
}

#ifndef SIMMT_WITHOUT_DEVICE_STOP
int32_t MTDeviceStop(MTDeviceRef device) {
    return DeviceTable::shared().stop(device);
}
#endif

int32_t MTDeviceGetSensorDimensions(MTDeviceRef device, int32_t *first, int32_t *second) {
    return DeviceTable::shared().dimensions(device, first, second);
}

} // extern "C"
