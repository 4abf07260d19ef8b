/*
 * Builds a gesture's display title and converts the gesture to and from a JSON object.
 */
#include "Trelkit/Gesture.h"

namespace Trelkit {

std::string Gesture::title() const {
    if (motion == Motion::unassigned)
        return std::string(motion.title());
    std::string word;
    switch (fingers) {
    case 3:
        word = "三";
        break;
    case 4:
        word = "四";
        break;
    case 5:
        word = "五";
        break;
    default:
        // Stored gestures may hold a count outside 3 to 5, which is then written in digits: 7 with
        // a tap gives "7指轻点".
        word = std::to_string(fingers);
    }
    return word + "指" + std::string(motion.title());
}

Base::Json::Value Gesture::toJson() const {
    return {{"fingers", fingers}, {"motion", motion.toJson()}};
}

Gesture Gesture::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto fingers = reader.requiredInteger<std::int64_t>("fingers");
    const auto motion = Motion::fromJson(reader.required("motion"));
    return {fingers, motion};
}

} // namespace Trelkit
