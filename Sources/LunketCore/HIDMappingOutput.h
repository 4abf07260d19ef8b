#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the system tool `hidutil property --get UserKeyMapping` prints, read as the system key
// mapping, and the canonical form in which two mappings are compared.
namespace LunketCore::HIDMappingOutput {

// One entry: key name -> HID usage (usage page in the upper 32 bits). A dictionary rather than a
// pair, so that malformed output with other keys can be recognised and refused.
using Entry = std::map<std::string, std::uint64_t>;
using Mapping = std::vector<Entry>;

inline constexpr std::string_view source = "HIDKeyboardModifierMappingSrc";
inline constexpr std::string_view destination = "HIDKeyboardModifierMappingDst";

// The errors, as `Base::DomainError`. Invalid output carries the property-list parse error's domain
// and code, which tells the caller to run the tool once more.
inline constexpr std::string_view invalidOutputDomain = "NSCocoaErrorDomain";
inline constexpr std::int64_t invalidOutputCode = 3840;
inline constexpr std::string_view devicesDisagreeDomain = "Tavrin.Caps";
inline constexpr std::int64_t devicesDisagreeCode = 2;

// The canonical mapping printed by the tool: one value, or a table with one row per HID service
// whose non-empty mappings must all agree. "(null)" is no mapping. Throws `Base::DomainError`.
Mapping parse(std::string_view output);

// Every entry exactly `source` and `destination`, sources distinct, sorted by source. Throws the
// invalid-output error otherwise.
Mapping canonical(Mapping mapping);

} // namespace LunketCore::HIDMappingOutput
