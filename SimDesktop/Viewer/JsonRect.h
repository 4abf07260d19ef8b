#pragma once

#include <QRectF>

#include <nlohmann/json.hpp>

namespace SimDesktopViewer {

// A frame as the session's answers give it: [x, y, width, height] in global CG points.
inline QRectF rectOf(const nlohmann::json &f) {
    return QRectF(f.at(0).get<double>(), f.at(1).get<double>(), f.at(2).get<double>(), f.at(3).get<double>());
}

} // namespace SimDesktopViewer
