#pragma once

#include "SystemValues/Event.h"
#include "SystemValues/EventConstants.h"

#include <cstdint>
#include <functional>

namespace Platform {

class RunLoop;

enum class TapVerdict { pass, swallow };

// Called with the event as it stands at the tap's place in the chain. An active tap may change it
// in place or assign another event (both travel on) or swallow it; a listen-only tap's verdict is
// ignored. After the tap was switched off, the callback gets an empty event of type
// `TapDisabledByTimeout` or `TapDisabledByUserInput`, whose verdict is ignored too.
using TapCallback = std::function<TapVerdict(SystemValues::Event &event)>;

// One event tap of this process. A tap is created enabled, but its callback runs only once it is
// attached to a loop, on that loop's thread, and only while that loop runs.
class EventTap {
public:
    virtual ~EventTap() = default;

    virtual std::uint32_t identifier() const = 0;
    virtual void enable(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // False once the tap was invalidated here, by the desktop (process trust revoked, desktop
    // restarted) or because its connection broke.
    virtual bool isValid() const = 0;
    // Removes the tap from the list; pending requests are dropped. Idempotent.
    virtual void invalidate() = 0;
    // The tap's source: attaching starts reading on that loop, detaching stops it. A tap is attached
    // to at most one loop; attaching again moves it.
    virtual void attach(RunLoop &loop) = 0;
    virtual void detach() = 0;
};

} // namespace Platform
