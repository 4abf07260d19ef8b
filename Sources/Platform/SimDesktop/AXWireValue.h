#pragma once

#include "Platform/AXElement.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

// Accessibility values in their wire form (WindowMessages.h), for the callers of other processes'
// elements and for our own process answering its controls to them.
namespace Platform::Simulated::AXWireValue {

// The wire reference {pid, window, node?} of an element; none for an element that has none.
using ElementReference = std::function<std::optional<nlohmann::json>(const AXElementRef &)>;
// The element of a wire reference.
using ElementOf = std::function<AXElementRef(pid_t pid, std::uint32_t window, std::uint64_t node)>;

// None for a value that has no wire form (nothing, or an element without a reference).
std::optional<nlohmann::json> encode(const AXValue &value, const ElementReference &reference = {});
// Nothing for a malformed value.
AXValue decode(const nlohmann::json &value, const ElementOf &element);

} // namespace Platform::Simulated::AXWireValue
