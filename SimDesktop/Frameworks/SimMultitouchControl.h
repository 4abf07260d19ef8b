/*
 * Feeding the multitouch framework from inside the process that loaded it: plug and unplug
 * devices, send frames, well-formed or not. Tests of a client use this; a session feeds the
 * same device table from the server.
 */
#ifndef SIMDESKTOP_SIMMULTITOUCHCONTROL_H
#define SIMDESKTOP_SIMMULTITOUCHCONTROL_H

#include "SimDesktop/Frameworks/MultitouchSupport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One contact as a test describes it; packed into a full record when sent. */
typedef struct SimMTContact {
    int32_t state;
    int32_t identifier;
    float x;
    float y;
} SimMTContact;

enum {
    SimMTDimensionsFail = 1 /* MTDeviceGetSensorDimensions fails for the device */
};

/* Plugs a device; the handle is owned by the caller (release it with MTRelease). */
MT_EXPORT MTDeviceRef SimMTAddDevice(int32_t first, int32_t second, uint32_t flags);
/* Unplugs it: no longer listed, no more frames. Handles stay valid until released. */
MT_EXPORT void SimMTRemoveDevice(MTDeviceRef device);
/* Queues a frame of `count` contacts (0 to SimMTMaximumSentRecords); 0, or -1 for a bad count. */
MT_EXPORT int32_t SimMTSendFrame(MTDeviceRef device, const SimMTContact *contacts, int32_t count,
                                 double timestamp);
/* Queues raw records exactly as given: with null `records` the callback sees null and `count`. */
MT_EXPORT int32_t SimMTSendRawFrame(MTDeviceRef device, const void *records, int32_t count, double timestamp);
/* Makes MTDeviceCreateList answer null (non-zero) or a list again (0). */
MT_EXPORT void SimMTSetDeviceListUnavailable(int32_t unavailable);
/* Returns once every frame sent so far has been delivered or dropped. */
MT_EXPORT void SimMTFlush(void);
/* Unplugs every device and clears the hooks. */
MT_EXPORT void SimMTReset(void);

enum { SimMTMaximumSentRecords = 1024 };

#ifdef __cplusplus
}
#endif

#endif
