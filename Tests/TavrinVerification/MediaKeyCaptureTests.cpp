/*
 * Runs a media key capture on a fake desktop and follows each injected event to one of two places:
 * the capture's values or the desktop's deliveries. Settling after the installation and after each
 * injection lets the desktop finish its work before the next step.
 */
#include "Tavrin/Verification/Actions/MediaKeyCapture.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

namespace {

using SystemValues::Event;
namespace MediaKey = SystemValues::MediaKey;

Event media(std::int32_t type, bool down, std::int64_t marker) {
    Event event = Event::mediaKey(type, down);
    event.setIntegerField(SystemValues::EventField::SourceUserData, marker);
    return event;
}

// Only the program's own media keys are recorded and kept from the system; everything else of
// the system-defined stream passes as it came.
TEST(MediaKeyCapture, RecordsAndSwallowsOnlyTheProgramsOwnMediaKeys) {
    PlatformFakes::FakeDesktop desktop;
    Tavrin::MediaKeyCapture capture(desktop.events());
    ASSERT_TRUE(capture.install());
    desktop.settle();

    const Event own = media(MediaKey::Mute, true, Platform::EventMarker::Keyboard);
    const Event ownUp = media(MediaKey::Mute, false, Platform::EventMarker::Keyboard);
    const Event foreign = media(MediaKey::Play, true, 0);
    // This event bears the program's own marker but has subtype 7, so it proves that the marker
    // alone is not enough to be captured.
    Event otherSubtype = Event::systemDefined(7, 1, 0, 0);
    otherSubtype.setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::Keyboard);
    for (const Event &event : {own, foreign, otherSubtype, ownUp}) {
        desktop.events().inject(event);
        desktop.settle();
    }

    EXPECT_EQ(capture.values(), (std::vector<std::int64_t>{MediaKey::data1(MediaKey::Mute, true),
                                                           MediaKey::data1(MediaKey::Mute, false)}));
    std::vector<Event> arrived;
    for (const auto &delivery : desktop.events().deliveries())
        arrived.push_back(delivery.event);
    // Own events sit first and last in the injected sequence, yet only the two between them
    // arrive, in their original order.
    EXPECT_EQ(arrived, (std::vector<Event>{foreign, otherSubtype}));

    // Once removed, the capture keeps its two values, and the same own event now gets through as
    // the third delivery.
    capture.remove();
    desktop.events().inject(own);
    desktop.settle();
    EXPECT_EQ(capture.values().size(), 2u);
    EXPECT_EQ(desktop.events().deliveries().size(), 3u);
}

} // namespace
