#pragma once

#include "LunketCore/MappingRule.h"

#include <vector>

// The built-in arrow layer: Control+H, J, K and L, with any further combination of Shift, Option
// and Command, become the arrow keys with that same further combination.
namespace LunketCore::DirectionLayer {

// The 32 global rules, extra-modifier sets in the order none, ⇧, ⌥, ⇧⌥, ⌘, ⇧⌘, ⌥⌘, ⇧⌥⌘ and the keys
// H, J, K, L within each. Every call makes new ids, so two results never compare equal.
std::vector<MappingRule> rules();

} // namespace LunketCore::DirectionLayer
