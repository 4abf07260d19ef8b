#pragma once

#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// This process's own Accessibility tree as the bridge answers it, walked the way the checks walk it.
namespace OwnTree {

inline Platform::AXElementRef application() {
    Platform::Simulated::AccessibilityAdapter::install();
    return Platform::OwnProcessAccessibility::installed()->applicationElement(nullptr);
}

inline std::vector<Platform::AXElementRef> children(const Platform::AXElementRef &e) {
    Platform::AXValue v;
    e->copyAttribute("AXChildren", v);
    auto *list = std::get_if<std::vector<Platform::AXElementRef>>(&v);
    return list ? *list : std::vector<Platform::AXElementRef>{};
}

// An attribute as a screen reader speaks it: text as it is, a number as written; "<none>" when the
// element answers none.
inline std::string text(const Platform::AXElementRef &e, const std::string &attribute) {
    Platform::AXValue v;
    if (e->copyAttribute(attribute, v) != Platform::AXError::success)
        return "<none>";
    if (auto *s = std::get_if<std::string>(&v))
        return *s;
    if (auto *d = std::get_if<double>(&v))
        return QString::number(*d).toStdString();
    return "<not text>";
}

// The first element in tree order with that identifier; null when none.
inline Platform::AXElementRef find(const std::string &identifier) {
    std::function<Platform::AXElementRef(const Platform::AXElementRef &)> walk =
        [&](const Platform::AXElementRef &e) -> Platform::AXElementRef {
        if (text(e, "AXIdentifier") == identifier)
            return e;
        for (const auto &child : children(e))
            if (auto found = walk(child))
                return found;
        return nullptr;
    };
    return walk(application());
}

} // namespace OwnTree
