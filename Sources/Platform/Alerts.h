#pragma once

#include "Platform/CancelToken.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>
#include <vector>

namespace Platform {

enum class AlertStyle { informational, warning, critical };

struct AlertOptions {
    AlertStyle style = AlertStyle::informational;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons; // the first is the default; none gives one "好" button
    // Text shown in a scrolling view below the texts (release notes); none when empty.
    std::string accessoryText;
    // The same text styled, in Qt's rich-text subset: what a view that draws fonts shows.
    std::string accessoryRichText;
};

// Modal alerts, awaited rather than run in a nested loop. The answer is the index of the button
// chosen, or `notShown` when the alert could not be shown or ended without a button: an alert
// nobody saw never consents to anything, whichever button would have. A cancelled `dismissal`
// closes the alert unanswered (a newer alert of the same asker replaces it).
class Alerts {
public:
    static constexpr int notShown = -1;

    virtual ~Alerts() = default;

    virtual QCoro::Task<int> run(AlertOptions options, std::shared_ptr<CancelToken> dismissal = nullptr) = 0;
};

} // namespace Platform
