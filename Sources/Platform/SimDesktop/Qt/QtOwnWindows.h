#pragma once

#include "Platform/OwnWindows.h"

namespace Platform::Simulated {

// The level and collection behaviour of a Qt program's own windows: kept on the Qt window as the
// `simdesktop` plugin's traits, so the plugin sends them now and with every later change it makes
// to the window (its flags, a sheet's parent) instead of putting back what Qt's flags imply.
class QtOwnWindows : public OwnWindows {
public:
    void setLevel(std::uint32_t window, std::int32_t level) override;
    void setCollectionBehavior(std::uint32_t window, std::uint64_t behavior) override;
};

} // namespace Platform::Simulated
