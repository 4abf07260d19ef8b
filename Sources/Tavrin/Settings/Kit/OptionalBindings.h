#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <optional>
#include <string>

namespace Tavrin {

// The editors' bindings of a rule's optional fields, so an untouched rule keeps them absent.
// An emptied text removes the field again.
inline Binding<std::string> orEmpty(Binding<std::optional<std::string>> binding) {
    return {[read = binding.read] { return read().value_or(std::string()); },
            [write = binding.write](const std::string &text) {
                write(text.empty() ? std::nullopt : std::optional(text));
            }};
}

// A switch that was touched stores what it shows, false included.
inline Binding<bool> orFalse(Binding<std::optional<bool>> binding) {
    return {[read = binding.read] { return read().value_or(false); },
            [write = binding.write](const bool &value) { write(value); }};
}

} // namespace Tavrin
