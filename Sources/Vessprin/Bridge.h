/*
 * The multitouch bridge: the only code that touches the multitouch framework. `tavrin_start`
 * loads the framework (once per process, never linked), starts every device with a real sensor
 * and registers one contact-frame callback; each frame's touching contacts reach the sink as a
 * compact array. `tavrin_stop` undoes that.
 *
 * Threading: `tavrin_start`, `tavrin_stop` and `Vessprin::setSystemRoot` on the main thread only.
 * The sink runs on the framework's callback thread; it must not block.
 */
#ifndef VESSPRIN_BRIDGE_H
#define VESSPRIN_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TavrinPoint {
    int32_t id;
    float x; /* 0...1 left to right */
    float y; /* 0...1 growing upwards */
} TavrinPoint;

/* The device handle, `count` records (0 to 32; 0 when every finger lifted), the frame's time. */
typedef void (*TavrinSink)(uintptr_t device, const TavrinPoint *points, int32_t count, double timestamp);

/* The number of devices started, or -1 when the framework or one of its functions is missing. */
int32_t tavrin_start(TavrinSink sink);
/* Safe at any time; no sink call begins after it returns. */
void tavrin_stop(void);

#ifdef __cplusplus
}

#include <filesystem>

namespace Vessprin {

// The folder the framework's system paths are resolved into (the desktop session's root); an
// empty path leaves them as they are. Only the first successful load uses it.
void setSystemRoot(std::filesystem::path root);

} // namespace Vessprin
#endif

#endif
