#include "Tavrin/Actions/MediaActions.h"

#include "Platform/OwnEventMarkers.h"
#include "Tavrin/Actions/ActionFailure.h"

#include <optional>

namespace Tavrin {

namespace MediaKey = SystemValues::MediaKey;
using Domvel::Action;
namespace EventField = Platform::EventField;
namespace EventType = Platform::EventType;

namespace {

std::optional<std::int32_t> keyType(Action action) {
    switch (action) {
    case Action::volumeUp:
        return MediaKey::SoundUp;
    case Action::volumeDown:
        return MediaKey::SoundDown;
    case Action::mute:
        return MediaKey::Mute;
    case Action::playPause:
        return MediaKey::Play;
    case Action::nextTrack:
        return MediaKey::Next;
    case Action::previousTrack:
        return MediaKey::Previous;
    default:
        return std::nullopt;
    }
}

} // namespace

MediaActions::MediaActions(Platform::EventSystem &events, Platform::Clock &clock)
    : events_(events), clock_(clock) {}

std::vector<Platform::Event> MediaActions::events(Action action) {
    const auto type = keyType(action);
    if (!type)
        throw ActionFailure("不是媒体动作");
    return {event(*type, true), event(*type, false)};
}

Platform::Event MediaActions::event(std::int32_t keyType, bool down) {
    const auto appEvent = events_.createOtherEvent(EventType::SystemDefined, {0, 0}, MediaKey::state(down),
                                                   clock_.uptimeNanoseconds(), 0, MediaKey::Subtype,
                                                   MediaKey::data1(keyType, down), -1);
    if (!appEvent)
        throw ActionFailure("无法创建媒体按键事件");
    Platform::Event quartz = appEvent->event();
    quartz.setIntegerField(EventField::SourceUserData, Platform::EventMarker::Keyboard);
    return quartz;
}

void MediaActions::run(Action action) {
    for (const auto &event : events(action))
        events_.post(Platform::TapPoint::HID, event);
}

} // namespace Tavrin
