/*
 * Maps eight mouse directions to their names, arrows and grid steps through one constant table.
 * The sector number, the direction and the table row share one order, clockwise from right on a
 * screen where y grows downwards.
 */
#include "Sorvik/MouseDirection.h"

#include "Base/EnumTable.h"

namespace Sorvik {

namespace {

struct Entry {
    MouseDirection value;
    std::string_view rawValue; // the name
    std::string_view arrow;
    MousePoint step;
};

// In sector order.
constexpr Base::EnumTable<Entry, 8> entries{{
    {MouseDirection::right, "R", "→", {1, 0}},
    {MouseDirection::downRight, "DR", "↘", {1, 1}},
    {MouseDirection::down, "D", "↓", {0, 1}},
    {MouseDirection::downLeft, "DL", "↙", {-1, 1}},
    {MouseDirection::left, "L", "←", {-1, 0}},
    {MouseDirection::upLeft, "UL", "↖", {-1, -1}},
    {MouseDirection::up, "U", "↑", {0, -1}},
    {MouseDirection::upRight, "UR", "↗", {1, -1}},
}};

} // namespace

MouseDirection MouseDirection::sector(int index) {
    // The remainder of a negative number is negative in C++, so 8 is added before the second
    // remainder: -1 becomes 7 (up-right), and 9 becomes 1 (down-right).
    return static_cast<Case>(((index % 8) + 8) % 8);
}

std::optional<MouseDirection> MouseDirection::fromName(std::string_view name) {
    return entries.find(name);
}

std::string_view MouseDirection::name() const {
    return entries[*this].rawValue;
}

std::string_view MouseDirection::arrow() const {
    return entries[*this].arrow;
}

// Diagonal steps move one unit on both axes, so they are longer than straight ones.
MousePoint MouseDirection::step() const {
    return entries[*this].step;
}

} // namespace Sorvik
