#pragma once

namespace Domvel {

// The scope of a rule that holds in every application. Keyboard rules, mouse-gesture rules and
// trackpad mappings all name it so in their files and their pages.
inline constexpr const char *globalScope = "*";

} // namespace Domvel
