/*
 * The multitouch framework of the simulated desktop, as a client that loads it at run time sees
 * it: the contact-record layout, the device list and handle objects with their retain and
 * release, and the six entry points (also as pointer types for lookup by name).
 *
 * There is no CoreFoundation here, so objects carry their own class: retain and release go
 * through it, and a client can release a handle without linking the library that made it.
 * Device handles may be retained and released on any thread; a list belongs to one thread.
 */
#ifndef SIMDESKTOP_MULTITOUCHSUPPORT_H
#define SIMDESKTOP_MULTITOUCHSUPPORT_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MT_EXPORT __attribute__((visibility("default")))
#else
#define MT_EXPORT
#endif

/* One contact record of a frame; frames are arrays of these, MTRecordStride bytes apart. */
enum {
    MTRecordStride = 96,
    MTRecordStateOffset = 20,      /* int32 */
    MTRecordIdentifierOffset = 24, /* int32 */
    MTRecordXOffset = 32,          /* float, 0...1 left to right */
    MTRecordYOffset = 36,          /* float, 0...1 growing upwards */
    MTContactStateMakingTouch = 3, /* 3 and 4: the finger is on the surface */
    MTContactStateTouching = 4,
    MTMinimumSensorDimension = 10, /* a first sensor dimension below this is no trackpad */
    MTMaximumFrameRecords = 32     /* a frame with more records is not a real frame */
};

static inline int32_t MTRecordInt32(const void *records, int32_t index, int32_t offset) {
    int32_t value;
    memcpy(&value, (const unsigned char *)records + (size_t)index * MTRecordStride + offset, sizeof value);
    return value;
}

static inline float MTRecordFloat(const void *records, int32_t index, int32_t offset) {
    float value;
    memcpy(&value, (const unsigned char *)records + (size_t)index * MTRecordStride + offset, sizeof value);
    return value;
}

/* Objects. */
typedef struct MTClass {
    void (*retain)(void *object);
    void (*release)(void *object);
} MTClass;

typedef struct MTObject {
    const MTClass *isa;
} MTObject;

typedef struct MTDevice *MTDeviceRef; /* begins with an MTObject; otherwise opaque */

static inline void *MTRetain(void *object) {
    if (object)
        ((MTObject *)object)->isa->retain(object);
    return object;
}

static inline void MTRelease(void *object) {
    if (object)
        ((MTObject *)object)->isa->release(object);
}

/* A list of device handles that holds a reference to each. */
typedef struct MTList {
    MTObject base;
    int32_t retainCount;
    int32_t count;
    int32_t capacity;
    MTDeviceRef *items;
} MTList;
typedef MTList *MTListRef;

static inline void MTListRetainObject(void *object) {
    ((MTList *)object)->retainCount++;
}

static inline void MTListReleaseObject(void *object) {
    MTList *list = (MTList *)object;
    if (--list->retainCount > 0)
        return;
    for (int32_t i = 0; i < list->count; ++i)
        MTRelease(list->items[i]);
    free(list->items);
    free(list);
}

static inline const MTClass *MTListClass(void) {
    static const MTClass listClass = {MTListRetainObject, MTListReleaseObject};
    return &listClass;
}

/* An empty list owned by the caller (release it with MTRelease); null when memory runs out. */
static inline MTListRef MTListCreateMutable(void) {
    MTList *list = (MTList *)calloc(1, sizeof(MTList));
    if (list) {
        list->base.isa = MTListClass();
        list->retainCount = 1;
    }
    return list;
}

/* Appends and retains the device; 0, or -1 when memory runs out (the list is unchanged). */
static inline int32_t MTListAppend(MTListRef list, MTDeviceRef device) {
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity ? list->capacity * 2 : 4;
        MTDeviceRef *items = (MTDeviceRef *)realloc(list->items, (size_t)capacity * sizeof(MTDeviceRef));
        if (!items)
            return -1;
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = (MTDeviceRef)MTRetain(device);
    return 0;
}

static inline int32_t MTListGetCount(MTListRef list) {
    return list ? list->count : 0;
}

/* The element, not retained for the caller; null outside the list. */
static inline MTDeviceRef MTListGetDevice(MTListRef list, int32_t index) {
    return list && index >= 0 && index < list->count ? list->items[index] : NULL;
}

/* Frames arrive on the framework's own thread: the device, `count` records (or null), the
   frame's timestamp in seconds and its number. */
typedef void (*MTContactFrameCallback)(MTDeviceRef device, const void *records, int32_t count,
                                       double timestamp, int32_t frame);

/* The present devices, owned by the caller; null when the list cannot be made. */
MT_EXPORT MTListRef MTDeviceCreateList(void);
MT_EXPORT void MTRegisterContactFrameCallback(MTDeviceRef device, MTContactFrameCallback callback);
/* Once this returns, the callback is not running for the device and will not be called for it. */
MT_EXPORT void MTUnregisterContactFrameCallback(MTDeviceRef device, MTContactFrameCallback callback);
/* 0 when the device delivers frames from now on; options must be 0. */
MT_EXPORT int32_t MTDeviceStart(MTDeviceRef device, int32_t options);
/* Once this returns, no callback is running for the device and none will be called. */
MT_EXPORT int32_t MTDeviceStop(MTDeviceRef device);
/* 0 and both dimensions, or non-zero with the outputs untouched. */
MT_EXPORT int32_t MTDeviceGetSensorDimensions(MTDeviceRef device, int32_t *first, int32_t *second);

typedef MTListRef (*MTDeviceCreateListFunction)(void);
typedef void (*MTRegisterContactFrameCallbackFunction)(MTDeviceRef, MTContactFrameCallback);
typedef void (*MTUnregisterContactFrameCallbackFunction)(MTDeviceRef, MTContactFrameCallback);
typedef int32_t (*MTDeviceStartFunction)(MTDeviceRef, int32_t);
typedef int32_t (*MTDeviceStopFunction)(MTDeviceRef);
typedef int32_t (*MTDeviceGetSensorDimensionsFunction)(MTDeviceRef, int32_t *, int32_t *);

#ifdef __cplusplus
}
#endif

#endif
