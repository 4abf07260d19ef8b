/*
 * Computes the next luminance and parses the tool's numbers; failures come back as empty
 * optionals, leaving the error to the caller.
 */
#include "Tavrin/Actions/BrightnessAdjustment.h"

#include <algorithm>
#include <charconv>

namespace Tavrin {

std::optional<std::int64_t> BrightnessAdjustment::target(std::int64_t current, std::int64_t maximum,
                                                         bool up) {
    if (maximum < 1 || maximum > largestMaximum || current < 0 || current > maximum)
        return std::nullopt;
    // With a maximum of 100, 98 steps up to 100 and 3 steps down to 0.
    return std::clamp(up ? current + step : current - step, std::int64_t{0}, maximum);
}

std::optional<std::int64_t> BrightnessAdjustment::parse(std::string_view text) {
    // `std::from_chars` accepts a leading minus but no plus.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace Tavrin
