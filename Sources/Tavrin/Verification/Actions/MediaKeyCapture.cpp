/*
 * Registers an event tap whose callback lets unmarked events through and takes marked media keys
 * out of the stream, keeping each data1 word for the check to count.
 */
#include "Tavrin/Verification/Actions/MediaKeyCapture.h"

#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"

namespace Tavrin {

bool MediaKeyCapture::install() {
    // Held weakly by the callback: once the vector is gone the lock fails and the event passes,
    // where a plain pointer would write to freed memory.
    std::weak_ptr<std::vector<std::int64_t>> values = values_;
    Platform::EventSystem &events = events_;
    auto tap = events_.createTap(
        SystemValues::TapPoint::Session, SystemValues::TapPlacement::Head, SystemValues::TapOptions::Default,
        SystemValues::eventMaskBit(SystemValues::EventType::SystemDefined),
        [values, &events](SystemValues::Event &event) {
            // Tested first, so unmarked keys pass before their event is converted.
            if (event.integerField(SystemValues::EventField::SourceUserData) !=
                Platform::EventMarker::Keyboard)
                return Platform::TapVerdict::pass;
            const auto appEvent = events.appEvent(event);
            const auto recorded = values.lock();
            if (!appEvent || !recorded || appEvent->type != SystemValues::EventType::SystemDefined ||
                appEvent->subtype != SystemValues::MediaKey::Subtype)
                return Platform::TapVerdict::pass;
            recorded->push_back(appEvent->data1);
            return Platform::TapVerdict::swallow;
        });
    if (!tap)
        return false;
    tap_.adopt(std::move(tap));
    return true;
}

} // namespace Tavrin
