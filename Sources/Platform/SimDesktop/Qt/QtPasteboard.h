#pragma once

#include "Platform/Pasteboard.h"

namespace Platform::Simulated {

// The answers to a Qt program's copies, as the `simdesktop` plugin's clipboard hears them from the
// desktop.
class QtPasteboard : public Pasteboard {
public:
    void whenCopied(std::function<void(bool taken)> answered) override;
};

} // namespace Platform::Simulated
