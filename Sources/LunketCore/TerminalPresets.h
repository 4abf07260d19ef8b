#pragma once

#include "LunketCore/Configuration.h"
#include "LunketCore/MappingRule.h"

#include <cstdint>
#include <vector>

// The built-in text-editing rules (start of line, end of line, delete the previous word), offered
// disabled, and the upgrade of older keyboard configurations to the current preset generation.
namespace LunketCore::TerminalPresets {

// The generation recorded in `Configuration::terminalPresetsVersion` once installed.
constexpr std::int64_t currentVersion = 3;

// The three presets: global, disabled, sending their target, each with a fresh id.
std::vector<MappingRule> rules();

// Brings `configuration` to the current generation: adds the presets the first time, rewrites the
// old delete-word rule of generation 1, removes the retired terminal rules and renames the old
// terminal-named presets. `apps` and `enabled` are never touched and nothing is validated here.
void install(Configuration &configuration);

} // namespace LunketCore::TerminalPresets
