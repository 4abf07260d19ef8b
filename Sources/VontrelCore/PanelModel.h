#pragma once

#include "VontrelCore/IconImage.h"
#include "VontrelCore/SwitchSession.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace VontrelCore {

// What the switcher panel draws. The presenter creates it and shares it with its content view for
// its whole life; the view observes it through `onChange` and calls `onSelect` when a tile is
// clicked. Main thread only.
class PanelModel {
public:
    enum class Property { session, failedID, needsSelectionScrolling, icons };

    // An empty session without selection, no failed tile, no icons, no scrolling, no callbacks.
    PanelModel();
    PanelModel(const PanelModel &) = delete;
    PanelModel &operator=(const PanelModel &) = delete;

    const SwitchSession &session() const { return session_; }
    void setSession(SwitchSession session);
    // The tile whose activation failed (marked until the next `show`).
    std::optional<std::int32_t> failedID() const { return failedID_; }
    void setFailedID(std::optional<std::int32_t> id);
    // The tiles do not all fit, so the strip scrolls to keep the selected tile in view.
    bool needsSelectionScrolling() const { return needsSelectionScrolling_; }
    void setNeedsSelectionScrolling(bool needsScrolling);
    const IconMap &icons() const { return icons_; }
    void setIcons(IconMap icons);

    // Called after every assignment of a property, changed or not, with the new value in place.
    // The one observer is the panel's content view.
    std::function<void(Property)> onChange;
    // Called with the process identifier of a clicked tile; installed by the controller.
    std::function<void(std::int32_t)> onSelect;

private:
    void changed(Property property);

    SwitchSession session_;
    std::optional<std::int32_t> failedID_;
    bool needsSelectionScrolling_ = false;
    IconMap icons_;
};

} // namespace VontrelCore
