#pragma once

#include "SystemValues/KeyTranslator.h"

#include <memory>

namespace Platform {

class InputSources {
public:
    virtual ~InputSources() = default;

    // The current ASCII-capable keyboard layout; null when there is none.
    virtual std::shared_ptr<const SystemValues::KeyTranslator> currentKeyboardLayout() = 0;
    // True while any process holds secure keyboard entry. Polled; there is no notification.
    virtual bool isSecureEventInputEnabled() = 0;
    // Holds or releases secure entry for this process (holds are counted).
    virtual void enableSecureEventInput() = 0;
    virtual void disableSecureEventInput() = 0;
};

} // namespace Platform
