/*
 * Drives the process-wide DeviceTable directly: the calls check their arguments, pack contacts
 * into records, and plug devices or queue frames. SessionFeed is not involved. Frames are only
 * queued by the send calls, so a test calls SimMTFlush() before it looks at what arrived.
 */
#include "SimDesktop/Frameworks/SimMultitouchControl.h"

#include "SimDesktop/Frameworks/DeviceTable.h"

#include <cstring>

using SimDesktop::Frameworks::DeviceTable;

extern "C" {

MTDeviceRef SimMTAddDevice(int32_t first, int32_t second, uint32_t flags) {
    return DeviceTable::shared().plug(first, second, (flags & SimMTDimensionsFail) != 0);
}

void SimMTRemoveDevice(MTDeviceRef device) {
    if (device)
        DeviceTable::shared().unplug(device);
}

int32_t SimMTSendFrame(MTDeviceRef device, const SimMTContact *contacts, int32_t count, double timestamp) {
    if (!device || count < 0 || count > SimMTMaximumSentRecords || (count > 0 && !contacts))
        return -1;
    // The vector starts zeroed, so the bytes outside the four fields are 0. Two contacts take 192
    // bytes; the second record starts at 96 and its x at 128.
    std::vector<unsigned char> records(static_cast<std::size_t>(count) * MTRecordStride);
    for (int32_t i = 0; i < count; ++i) {
        unsigned char *record = records.data() + static_cast<std::size_t>(i) * MTRecordStride;
        std::memcpy(record + MTRecordStateOffset, &contacts[i].state, sizeof(int32_t));
        std::memcpy(record + MTRecordIdentifierOffset, &contacts[i].identifier, sizeof(int32_t));
        std::memcpy(record + MTRecordXOffset, &contacts[i].x, sizeof(float));
        std::memcpy(record + MTRecordYOffset, &contacts[i].y, sizeof(float));
    }
    DeviceTable::shared().send(device, std::move(records), false, count, timestamp);
    return 0;
}

int32_t SimMTSendRawFrame(MTDeviceRef device, const void *records, int32_t count, double timestamp) {
    if (!device)
        return -1;
    // Null records pass with any count, even a negative one, since no bytes are read.
    if (!records) {
        DeviceTable::shared().send(device, {}, true, count, timestamp);
        return 0;
    }
    if (count < 0 || count > SimMTMaximumSentRecords)
        return -1;
    const auto *bytes = static_cast<const unsigned char *>(records);
    // Copies count * 96 bytes, so the caller's buffer must be that long and may be reused
    // afterwards.
    DeviceTable::shared().send(device, {bytes, bytes + static_cast<std::size_t>(count) * MTRecordStride},
                               false, count, timestamp);
    return 0;
}

void SimMTSetDeviceListUnavailable(int32_t unavailable) {
    DeviceTable::shared().setListUnavailable(unavailable != 0);
}

void SimMTFlush(void) {
    DeviceTable::shared().flush();
}

void SimMTReset(void) {
    DeviceTable::shared().unplugAll();
    // Waits for frames queued before the unplugging, so none reaches a callback after the reset.
    DeviceTable::shared().flush();
}

} // extern "C"
