#include "Sorvik/MouseDirection.h"

#include <array>

namespace Sorvik {

namespace {

struct Entry {
    std::string_view name;
    std::string_view arrow;
    MousePoint step;
};

// In sector order.
constexpr std::array<Entry, 8> entries{{
    {"R", "→", {1, 0}},
    {"DR", "↘", {1, 1}},
    {"D", "↓", {0, 1}},
    {"DL", "↙", {-1, 1}},
    {"L", "←", {-1, 0}},
    {"UL", "↖", {-1, -1}},
    {"U", "↑", {0, -1}},
    {"UR", "↗", {1, -1}},
}};

const Entry &entry(MouseDirection direction) {
    return entries[static_cast<std::size_t>(static_cast<MouseDirection::Case>(direction))];
}

} // namespace

MouseDirection MouseDirection::sector(int index) {
    return static_cast<Case>(((index % 8) + 8) % 8);
}

std::optional<MouseDirection> MouseDirection::fromName(std::string_view name) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return static_cast<Case>(i);
    return std::nullopt;
}

std::string_view MouseDirection::name() const {
    return entry(*this).name;
}

std::string_view MouseDirection::arrow() const {
    return entry(*this).arrow;
}

MousePoint MouseDirection::step() const {
    return entry(*this).step;
}

} // namespace Sorvik
