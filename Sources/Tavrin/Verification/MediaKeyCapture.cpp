/*
 * Records the data of media key events that carry the program's own keyboard marker and swallows
 * them, while other events pass on unchanged. `install` puts the tap on the main run loop and
 * reports whether it could be created; `remove` takes it down again.
 */
#include "Tavrin/Verification/MediaKeyCapture.h"

#include "Platform/EventConstants.h"
#include "Platform/OwnEventMarkers.h"
#include "Platform/RunLoop.h"

namespace Tavrin {

namespace {

namespace EventType = Platform::EventType;
namespace EventField = Platform::EventField;

} // namespace

bool MediaKeyCapture::install() {
    // The callback holds the list weakly: once the list is gone, a marked event passes instead of
    // being swallowed unrecorded.
    std::weak_ptr<std::vector<std::int64_t>> values = values_;
    Platform::EventSystem &events = events_;
    tap_ = events_.createTap(
        Platform::TapPoint::Session, Platform::TapPlacement::Head, Platform::TapOptions::Default,
        Platform::eventMaskBit(EventType::SystemDefined), [values, &events](Platform::Event &event) {
            if (event.integerField(EventField::SourceUserData) != Platform::EventMarker::Keyboard)
                return Platform::TapVerdict::pass;
            const auto appEvent = events.appEvent(event);
            const auto recorded = values.lock();
            if (!appEvent || !recorded || appEvent->type != EventType::SystemDefined ||
                appEvent->subtype != SystemValues::MediaKey::Subtype)
                return Platform::TapVerdict::pass;
            recorded->push_back(appEvent->data1);
            return Platform::TapVerdict::swallow;
        });
    if (!tap_)
        return false;
    tap_->attach(Platform::RunLoop::main());
    tap_->enable(true);
    return true;
}

void MediaKeyCapture::remove() {
    // Makes a second call, or one after a failed `install`, do nothing.
    if (!tap_)
        return;
    tap_->invalidate();
    tap_->detach();
    tap_.reset();
}

} // namespace Tavrin
