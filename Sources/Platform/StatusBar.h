#pragma once

#include "Platform/StatusItem.h"
#include "Platform/Subscription.h"
#include "SystemValues/Point.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// The menu bar: status items, and the main-menu titles it shows while this application is in front.
class StatusBar {
public:
    // As wide as the menu bar is high.
    static constexpr double squareLength = -2;

    virtual ~StatusBar() = default;

    // A new item, `squareLength` or 1 to 1000 points wide, right of nothing that is newer: the
    // newest item is the leftmost. Null when the desktop cannot be reached.
    virtual std::shared_ptr<StatusItem> createItem(double length) = 0;
    virtual void setMainMenuTitles(const std::vector<std::string> &titles) = 0;
    // A click on one of this application's menu titles, with the title's index and the point
    // under which its menu opens; on the main queue.
    virtual Subscription
    observeMainMenuClicks(std::function<void(int index, SystemValues::Point location)> callback) = 0;
};

} // namespace Platform
