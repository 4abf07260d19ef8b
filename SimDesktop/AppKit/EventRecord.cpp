/*
 * Turns a delivered event into the JSON record that both kits store: the event's own `toJson`,
 * extended with fields that matter only for certain types.
 */
#include "SimDesktop/AppKit/EventRecord.h"

#include "SimDesktop/Protocol/SystemValues.h"

namespace SimDesktopAppKit {

nlohmann::json eventRecord(const SimDesktop::DeliveredEvent &d) {
    nlohmann::json j = d.toJson();
    const auto type = d.event.type;
    using namespace SimDesktop::EventType;
    // Moves and drags get the number too, not only presses; scroll events get none from here.
    if (type == LeftMouseDown || type == LeftMouseUp || type == RightMouseDown || type == RightMouseUp ||
        type == OtherMouseDown || type == OtherMouseUp || type == LeftMouseDragged ||
        type == RightMouseDragged || type == OtherMouseDragged || type == MouseMoved)
        j["button"] = d.event.integerField(SimDesktop::EventField::MouseButtonNumber);
    if (type == KeyDown || type == KeyUp)
        j["autorepeat"] = d.event.integerField(SimDesktop::EventField::KeyboardAutorepeat);
    return j;
}

} // namespace SimDesktopAppKit
