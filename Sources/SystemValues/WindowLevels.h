#pragma once

#include <cstdint>

// Window levels and collection-behaviour bits, by the numbers the window server gives them.
namespace SystemValues {

namespace WindowLevel {
inline constexpr std::int32_t Normal = 0;
inline constexpr std::int32_t PopUpMenu = 101;
inline constexpr std::int32_t ScreenSaver = 1000;
} // namespace WindowLevel

namespace CollectionBehavior {
inline constexpr std::uint64_t CanJoinAllSpaces = 1;
inline constexpr std::uint64_t MoveToActiveSpace = 2;
inline constexpr std::uint64_t IgnoresCycle = 64;
inline constexpr std::uint64_t FullScreenAuxiliary = 256;
} // namespace CollectionBehavior

} // namespace SystemValues
