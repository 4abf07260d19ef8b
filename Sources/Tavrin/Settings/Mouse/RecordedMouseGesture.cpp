/*
 * Names a recorded stroke by enlarging its points and running the path recognizer on them.
 */
#include "Tavrin/Settings/Mouse/RecordedMouseGesture.h"

#include "Sorvik/MousePathRecognizer.h"

#include <vector>

namespace Tavrin {

std::optional<Sorvik::MousePattern> RecordedMouseGesture::pattern() const {
    std::vector<Sorvik::MousePoint> scaled;
    scaled.reserve(stroke.points().size());
    // A span of 0.5 becomes 100, well above the distance of 28.
    for (const auto &p : stroke.points())
        scaled.push_back({p.x * recognitionScale, p.y * recognitionScale});
    return Sorvik::MousePathRecognizer::recognize(scaled, recognitionDistance);
}

} // namespace Tavrin
