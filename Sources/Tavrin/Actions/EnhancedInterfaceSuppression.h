#pragma once

#include "Platform/AXElement.h"

namespace Tavrin {

// While alive, an application's enhanced user interface (which makes it animate and second-guess
// frame writes) is off; it is put back on at the end of the scope, after success, failure or
// cancellation alike. With VoiceOver running the attribute is never touched: the screen reader
// relies on it.
class EnhancedInterfaceSuppression {
public:
    EnhancedInterfaceSuppression(Platform::AXElementRef application, bool voiceOverRunning);
    ~EnhancedInterfaceSuppression();

    EnhancedInterfaceSuppression(const EnhancedInterfaceSuppression &) = delete;
    EnhancedInterfaceSuppression &operator=(const EnhancedInterfaceSuppression &) = delete;

private:
    Platform::AXElementRef application_;
    bool restore_ = false;
};

} // namespace Tavrin
