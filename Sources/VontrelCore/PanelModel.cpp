/*
 * Holds the panel's state and runs onChange synchronously from each setter, so the observer has
 * reacted by the time the setter returns. Values that a reaction reads must therefore be assigned
 * before the property that triggers it.
 */
#include "VontrelCore/PanelModel.h"

#include <utility>

namespace VontrelCore {

PanelModel::PanelModel() : session_({}, false) {}

void PanelModel::setSession(SwitchSession session) {
    session_ = std::move(session);
    changed(Property::session);
}

void PanelModel::setFailedID(std::optional<std::int32_t> id) {
    failedID_ = id;
    changed(Property::failedID);
}

void PanelModel::setNeedsSelectionScrolling(bool needsScrolling) {
    needsSelectionScrolling_ = needsScrolling;
    changed(Property::needsSelectionScrolling);
}

void PanelModel::setIcons(IconMap icons) {
    icons_ = std::move(icons);
    changed(Property::icons);
}

void PanelModel::changed(Property property) {
    if (onChange)
        onChange(property);
}

} // namespace VontrelCore
