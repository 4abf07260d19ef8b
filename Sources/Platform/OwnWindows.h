#pragma once

#include <cstdint>

namespace Platform {

// What this application tells the window server about its own windows beyond what the toolkit
// says of them: the level a window floats at and how it behaves across Spaces and beside
// full-screen applications (`SystemValues/WindowLevels.h`). A window is named by the server's
// number for it (a Qt window's `winId()`); a number that is not one of this process's windows is
// ignored. What is set stays for the window's life. Main thread only.
class OwnWindows {
public:
    virtual ~OwnWindows() = default;

    virtual void setLevel(std::uint32_t window, std::int32_t level) = 0;
    virtual void setCollectionBehavior(std::uint32_t window, std::uint64_t behavior) = 0;
};

} // namespace Platform
