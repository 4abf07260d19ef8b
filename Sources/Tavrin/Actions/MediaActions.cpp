/*
 * Turns a media action into a key-down and key-up pair and posts it. `run` takes the finished pair
 * from `events`, which maps the action to a key type and has `event` build and mark each half.
 */
#include "Tavrin/Actions/MediaActions.h"

#include "Platform/OwnEventMarkers.h"
#include "Tavrin/Actions/ActionFailure.h"

#include <optional>

namespace Tavrin {

using Domvel::Action;

namespace {

std::optional<std::int32_t> keyType(Action action) {
    switch (action) {
    case Action::volumeUp:
        return SystemValues::MediaKey::SoundUp;
    case Action::volumeDown:
        return SystemValues::MediaKey::SoundDown;
    case Action::mute:
        return SystemValues::MediaKey::Mute;
    case Action::playPause:
        return SystemValues::MediaKey::Play;
    case Action::nextTrack:
        return SystemValues::MediaKey::Next;
    case Action::previousTrack:
        return SystemValues::MediaKey::Previous;
    default:
        return std::nullopt;
    }
}

} // namespace

MediaActions::MediaActions(Platform::EventSystem &events, Platform::Clock &clock)
    : events_(events), clock_(clock) {}

std::vector<SystemValues::Event> MediaActions::events(Action action) {
    const auto type = keyType(action);
    if (!type)
        throw ActionFailure("不是媒体动作");
    // Both halves are built before `run` posts the first, so a failure on the second cannot leave
    // a media key pressed.
    return {event(*type, true), event(*type, false)};
}

SystemValues::Event MediaActions::event(std::int32_t keyType, bool down) {
    // The key type and the down or up state are packed together into the event's first data field,
    // and the state is repeated in its flags.
    const auto appEvent = events_.createOtherEvent(
        SystemValues::EventType::SystemDefined, {0, 0}, SystemValues::MediaKey::state(down),
        clock_.uptimeNanoseconds(), 0, SystemValues::MediaKey::Subtype,
        SystemValues::MediaKey::data1(keyType, down), -1);
    if (!appEvent)
        throw ActionFailure("无法创建媒体按键事件");
    // The marker is an event field, so it is set on the underlying event rather than on the
    // application-level wrapper.
    SystemValues::Event quartz = appEvent->event();
    quartz.setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::Keyboard);
    return quartz;
}

void MediaActions::run(Action action) {
    for (const auto &event : events(action))
        events_.post(SystemValues::TapPoint::HID, event);
}

} // namespace Tavrin
