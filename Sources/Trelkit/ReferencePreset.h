#pragma once

#include "Trelkit/Mapping.h"

#include <span>
#include <vector>

namespace Trelkit::ReferencePreset {

// The built-in global mappings, 19 rows of which 9 are enabled, each time with fresh identifiers.
// Rows are addressed by index elsewhere, so their order never changes.
std::vector<Mapping> mappings();

// The mapping list to adopt when settings written before the preset existed are loaded. The
// untouched older built-in set (or no global mapping at all) is replaced by the preset; anything the
// user changed is kept, and preset rows are added after it: skipped when already present, disabled
// when they would compete with an enabled mapping of the user's. Migrating twice adds nothing.
std::vector<Mapping> migrate(std::span<const Mapping> mappings);

} // namespace Trelkit::ReferencePreset
