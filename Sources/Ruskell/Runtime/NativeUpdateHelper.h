#pragma once

#include <string_view>

namespace Ruskell {

// The install helper: the staged build, started with this option, the bundle to replace and the
// old process's id, waits for that process to end, swaps the bundles and relaunches.
class NativeUpdateHelper {
public:
    static constexpr std::string_view argument = "--native-update-helper";
};

} // namespace Ruskell
